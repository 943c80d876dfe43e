#pragma once
#include <maya/MStatus.h>
#include <algorithm>
#include <memory>

namespace standin {

// Not part of the application's interface: the storage of the stand-in's arrays, with
// room for a few elements inline, since the arrays that hold one polygon's corners are
// made afresh for every polygon and then need no heap.
template <class T, unsigned int Inline = 4>
class ArrayStorage {
public:
    ArrayStorage() = default;
    ArrayStorage(const ArrayStorage& o) { assign(o); }
    ArrayStorage& operator=(const ArrayStorage& o) { if (this != &o) assign(o); return *this; }
    ~ArrayStorage() = default;

    unsigned int length() const { return n_; }
    const T& operator[](unsigned int i) const { return data()[i]; }
    T& operator[](unsigned int i) { return data()[i]; }
    MStatus append(const T& v) { reserve(n_ + 1); data()[n_++] = v; return MS::kSuccess; }
    MStatus setLength(unsigned int n) {
        reserve(n);
        for (unsigned int i = n_; i < n; ++i) data()[i] = T();
        n_ = n;
        return MS::kSuccess;
    }
    MStatus clear() { n_ = 0; return MS::kSuccess; }

private:
    T* data() { return heap_ ? heap_.get() : inline_; }
    const T* data() const { return heap_ ? heap_.get() : inline_; }
    void reserve(unsigned int n) {
        if (n <= cap_) return;
        unsigned int cap = std::max(n, cap_ * 2);
        std::unique_ptr<T[]> grown(new T[cap]);
        std::copy(data(), data() + n_, grown.get());
        heap_ = std::move(grown);
        cap_ = cap;
    }
    void assign(const ArrayStorage& o) {
        n_ = 0;
        reserve(o.n_);
        std::copy(o.data(), o.data() + o.n_, data());
        n_ = o.n_;
    }

    T inline_[Inline];
    std::unique_ptr<T[]> heap_;
    unsigned int n_ = 0;
    unsigned int cap_ = Inline;
};

}  // namespace standin
