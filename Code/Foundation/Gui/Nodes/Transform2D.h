#pragma once
// A 2-D affine matrix: (x, y) maps to (a·x + c·y + e, b·x + d·y + f). M * N
// applies N first, then M.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Rectangle.h"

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

    static constexpr Transform2D Translation(float x, float y) { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }
    static constexpr Transform2D Scaling(float x, float y) { return {x, 0.0f, 0.0f, y, 0.0f, 0.0f}; }

    constexpr bool IsIdentity() const
    {
        return a == 1.0f && b == 0.0f && c == 0.0f && d == 1.0f && e == 0.0f && f == 0.0f;
    }

    constexpr core::Float2 Apply(core::Float2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    // Multiplies a rotation on the right; the translation stays. A positive
    // angle turns clockwise on the y-down screen.
    Transform2D& Rotate(float radians)
    {
        float const s = std::sin(radians);
        float const k = std::cos(radians);
        float const a0 = a;
        float const b0 = b;
        a = k * a0 + s * c;
        b = k * b0 + s * d;
        c = -s * a0 + k * c;
        d = -s * b0 + k * d;
        return *this;
    }

    // The rotation about a centre: this · T(centre) · R · T(−centre).
    Transform2D& Rotate(float radians, float cx, float cy);
    Transform2D& Rotate(float radians, core::Float2 centre) { return Rotate(radians, centre.x, centre.y); }

    // A near-singular matrix (|det| <= 1e-6) inverts to the identity, so
    // conversions into a collapsed space leave points unchanged.
    Transform2D GetInverse() const;
};

constexpr Transform2D operator*(Transform2D const& m, Transform2D const& n)
{
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

constexpr bool operator==(Transform2D const& m, Transform2D const& n)
{
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f;
}

// The axis-aligned bounds of a rectangle's four mapped corners: what a
// node's screen bounds are, so walks that carry transforms down agree with
// per-node queries bit for bit.
inline core::Rectangle MapBounds(Transform2D const& m, core::Rectangle const& r)
{
    core::Float2 const corners[4] = {m.Apply({r.x, r.y}), m.Apply({r.x + r.width, r.y}),
                                     m.Apply({r.x + r.width, r.y + r.height}), m.Apply({r.x, r.y + r.height})};
    core::Float2 low = corners[0];
    core::Float2 high = corners[0];
    for (core::Float2 const c : corners)
    {
        low = {core::Min(low.x, c.x), core::Min(low.y, c.y)};
        high = {core::Max(high.x, c.x), core::Max(high.y, c.y)};
    }
    return core::Rectangle(low.x, low.y, high.x - low.x, high.y - low.y);
}

} // namespace foundation::gui
