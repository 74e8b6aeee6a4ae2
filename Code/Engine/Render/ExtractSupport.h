#pragma once
// What the extraction units share: the walk over the components of entities
// that are not leaving, and the small conversions of their values.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Scene/Entity.h"

namespace engine::render::detail
{

template <class Manager, class Visit>
void ForEachComponent(Manager& manager, Visit const& visit)
{
    foundation::core::Span<foundation::scene::EntityHandle const> const owners = manager.OwnerHandles();
    for (foundation::core::u32 i = 0; i < owners.Size(); ++i)
        if (auto* component = manager.GetAt(i, owners[i]))
            visit(*component, owners[i]);
}

// Red, green and blue to linear light; alpha unchanged.
inline foundation::core::Float4 LinearColor(foundation::core::Color const& color) noexcept
{
    foundation::core::Color const linear = foundation::core::SrgbToLinear(color);
    return {linear.r, linear.g, linear.b, linear.a};
}

inline foundation::core::Float3 Translation(foundation::core::Float4x4 const& m) noexcept
{
    return {m.m[12], m.m[13], m.m[14]};
}

// Row `row` of the upper 3 x 3 part.
inline foundation::core::Float3 Axis(foundation::core::Float4x4 const& m, int row) noexcept
{
    return {m.m[4 * row], m.m[4 * row + 1], m.m[4 * row + 2]};
}

} // namespace engine::render::detail
