#pragma once

#include <standin/ArrayStorage.h>

class MFloatArray {
public:
    MFloatArray() = default;
    unsigned int length() const { return s_.length(); }
    float operator[](unsigned int i) const { return s_[i]; }
    float& operator[](unsigned int i) { return s_[i]; }
    MStatus append(const float& v) { return s_.append(v); }
    MStatus setLength(unsigned int n) { return s_.setLength(n); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<float> s_;
};
