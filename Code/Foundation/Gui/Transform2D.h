#pragma once
// A 2-D affine matrix: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
#include "Foundation/Core/Base.h"

#include <cmath>

namespace foundation::gui
{

struct Transform2D
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float e = 0.0f;
    float f = 0.0f;

    // Multiplies a rotation on the right; the translation stays. A positive
    // angle turns clockwise on the y-down screen.
    void Rotate(float radians)
    {
        float const s = std::sin(radians);
        float const k = std::cos(radians);
        float const a0 = a;
        float const b0 = b;
        a = k * a0 + s * c;
        b = k * b0 + s * d;
        c = -s * a0 + k * c;
        d = -s * b0 + k * d;
    }
};

} // namespace foundation::gui
