#pragma once
// The few Float2 operations the vector layer needs everywhere, kept here so
// that the core vector header stays as its many includers know it.
#include "Foundation/Core/Math/Float.h"

namespace foundation::vg::detail
{

inline constexpr float Dot(core::Float2 a, core::Float2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline constexpr float Cross(core::Float2 a, core::Float2 b)
{
    return a.x * b.y - a.y * b.x;
}
inline constexpr float LengthSquared(core::Float2 v)
{
    return v.x * v.x + v.y * v.y;
}
inline float Length(core::Float2 v)
{
    return core::Sqrt(v.x * v.x + v.y * v.y);
}
inline bool IsFinite(float v)
{
    return __builtin_isfinite(v);
}
inline bool IsFinite(core::Float2 v)
{
    return __builtin_isfinite(v.x) && __builtin_isfinite(v.y);
}

} // namespace foundation::vg::detail
