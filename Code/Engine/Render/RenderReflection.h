#pragma once
// What the registration routines of the render types share: their
// reflection namespace and the attribute values editors read.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"

namespace engine::render::detail
{

inline constexpr char const* kReflectionNamespace = "rtti::engine::render";

inline foundation::core::String AttributeText(char const* text)
{
    return foundation::core::String(reinterpret_cast<char8_t const*>(text));
}

// The "range" attribute: minimum, maximum, step and a trailing 0.
inline foundation::core::Float4 Range(float minimum, float maximum, float step)
{
    return {minimum, maximum, step, 0.0f};
}

} // namespace engine::render::detail
