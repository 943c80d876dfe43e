#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <standin/ArrayStorage.h>

class MDoubleArray {
public:
    MDoubleArray() = default;
    MDoubleArray(unsigned int initialSize, double initialValue = 0) {
        s_.setLength(initialSize);
        for (unsigned int i = 0; i < initialSize; ++i) s_[i] = initialValue;
    }
    unsigned int length() const { return s_.length(); }
    double operator[](unsigned int i) const { return s_[i]; }
    double& operator[](unsigned int i) { return s_[i]; }
    MStatus append(double element) { return s_.append(element); }
    MStatus setLength(unsigned int length) { return s_.setLength(length); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<double> s_;
};
