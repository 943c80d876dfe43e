#pragma once
#include <maya/MColor.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <standin/ArrayStorage.h>

class MColorArray {
public:
    MColorArray() = default;
    unsigned int length() const { return s_.length(); }
    const MColor& operator[](unsigned int i) const { return s_[i]; }
    MColor& operator[](unsigned int i) { return s_[i]; }
    MStatus append(const MColor& c) { return s_.append(c); }
    MStatus setLength(unsigned int n) { return s_.setLength(n); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<MColor> s_;
};
