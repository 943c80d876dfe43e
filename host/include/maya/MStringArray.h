#pragma once
#include <maya/MString.h>
#include <vector>

class MStringArray {
public:
    MStringArray() = default;
    unsigned int length() const { return static_cast<unsigned int>(v_.size()); }
    MString operator[](unsigned int i) const { return v_[i]; }
    MString& operator[](unsigned int i) { return v_[i]; }
    MStatus append(const MString& s) { v_.push_back(s); return MS::kSuccess; }
    MStatus setLength(unsigned int n) { v_.resize(n); return MS::kSuccess; }
    MStatus clear() { v_.clear(); return MS::kSuccess; }

private:
    std::vector<MString> v_;
};
