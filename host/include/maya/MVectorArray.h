#pragma once
#include <maya/MVector.h>
#include <standin/ArrayStorage.h>

class MVectorArray {
public:
    MVectorArray() = default;
    unsigned int length() const { return s_.length(); }
    MVector operator[](unsigned int i) const { return s_[i]; }
    MVector& operator[](unsigned int i) { return s_[i]; }
    MStatus append(const MVector& v) { return s_.append(v); }
    MStatus setLength(unsigned int n) { return s_.setLength(n); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<MVector> s_;
};
