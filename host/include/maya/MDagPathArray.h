#pragma once
#include <maya/MDagPath.h>
#include <maya/MStatus.h>
#include <vector>

class MDagPathArray {
public:
    MDagPathArray() = default;
    unsigned int length() const { return static_cast<unsigned int>(v_.size()); }
    const MDagPath& operator[](unsigned int i) const { return v_[i]; }
    MDagPath& operator[](unsigned int i) { return v_[i]; }
    MStatus append(const MDagPath& element) {
        v_.push_back(element);
        return MS::kSuccess;
    }
    MStatus setLength(unsigned int length) {
        v_.resize(length);
        return MS::kSuccess;
    }
    MStatus clear() {
        v_.clear();
        return MS::kSuccess;
    }

private:
    std::vector<MDagPath> v_;
};
