#pragma once
#include <maya/MPoint.h>
#include <standin/ArrayStorage.h>

class MPointArray {
public:
    MPointArray() = default;
    unsigned int length() const { return s_.length(); }
    MPoint operator[](unsigned int i) const { return s_[i]; }
    MPoint& operator[](unsigned int i) { return s_[i]; }
    MStatus append(const MPoint& v) { return s_.append(v); }
    MStatus setLength(unsigned int n) { return s_.setLength(n); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<MPoint> s_;
};
