#pragma once
#include <maya/MStatus.h>
#include <maya/MTypes.h>
#include <standin/ArrayStorage.h>

class MIntArray {
public:
    MIntArray() = default;
    MIntArray(unsigned int initialSize, int initialValue = 0) {
        s_.setLength(initialSize);
        for (unsigned int i = 0; i < initialSize; ++i) s_[i] = initialValue;
    }
    unsigned int length() const { return s_.length(); }
    int operator[](unsigned int i) const { return s_[i]; }
    int& operator[](unsigned int i) { return s_[i]; }
    MStatus append(int element) { return s_.append(element); }
    MStatus setLength(unsigned int length) { return s_.setLength(length); }
    MStatus clear() { return s_.clear(); }

private:
    standin::ArrayStorage<int> s_;
};
