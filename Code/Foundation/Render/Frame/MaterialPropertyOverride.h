#pragma once
// One per-slot material property override of a mesh: what a mesh component
// keeps and the mesh renderer applies on top of the slot's material.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::render
{

struct MaterialPropertyOverride
{
    static constexpr core::u32 kFloat = 4;

    // The submesh material index it applies to.
    core::u32 slot = 0;
    // kFloat: a float, the first component of `value`; any other value (16
    // as written): all four.
    core::u32 kind = kFloat;
    core::Float4 value{0.0f, 0.0f, 0.0f, 0.0f};
    // As the material names the property.
    core::BasicString<char8_t> name;
};

} // namespace foundation::render
