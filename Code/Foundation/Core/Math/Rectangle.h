#pragma once
// Axis-aligned 2-D rectangle from (x, y) to (x + width, y + height).

#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

struct Rectangle
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectangle() = default;
    constexpr Rectangle(float x_, float y_, float width_, float height_) : x(x_), y(y_), width(width_), height(height_)
    {
    }

    constexpr Float2 Min() const { return {x, y}; }
    constexpr Float2 Max() const { return {x + width, y + height}; }
    constexpr Float2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }

    // Edges included.
    constexpr bool Contains(Float2 p) const { return x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height; }

    // Touching rectangles intersect.
    constexpr bool Intersects(Rectangle const& other) const
    {
        return other.x + other.width >= x && x + width >= other.x && other.y + other.height >= y &&
               y + height >= other.y;
    }

    // Disjoint rectangles give a zero-size rectangle at the larger of the minima,
    // so a scissor built from it clips everything instead of going negative.
    static constexpr Rectangle Intersect(Rectangle const& a, Rectangle const& b)
    {
        float const left = foundation::core::Max(a.x, b.x);
        float const top = foundation::core::Max(a.y, b.y);
        float const right = foundation::core::Min(a.x + a.width, b.x + b.width);
        float const bottom = foundation::core::Min(a.y + a.height, b.y + b.height);
        return {left, top, foundation::core::Max(right - left, 0.0f), foundation::core::Max(bottom - top, 0.0f)};
    }
};

static_assert(sizeof(Rectangle) == 4 * sizeof(float));

inline constexpr bool operator==(Rectangle const& a, Rectangle const& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace foundation::core
