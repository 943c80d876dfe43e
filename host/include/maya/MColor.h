#pragma once
#include <maya/MTypes.h>

class MColor {
public:
    MColor() = default;
    MColor(float rr, float gg, float bb = 0.0, float aa = 1.0) : r(rr), g(gg), b(bb), a(aa) {}
    float operator[](unsigned int i) const { return (&r)[i]; }
    float& operator[](unsigned int i) { return (&r)[i]; }
    bool operator==(const MColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
