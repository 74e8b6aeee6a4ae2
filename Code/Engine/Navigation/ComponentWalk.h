#pragma once
// What the navigation scene system and subsystem both do with components and
// their entities' frames.
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Scene/Scene.h"

namespace engine::navigation::detail
{

// The entity's world frame with its scale dropped: meshes are baked unscaled.
inline foundation::core::Float4x4 UnscaledFrame(foundation::core::Float4x4 const& world)
{
    foundation::core::Transform transform = foundation::core::Transform::FromMatrix(world);
    transform.scale = foundation::core::Float3::One;
    return transform.ToMatrix();
}

template <class Manager, class Visit>
void ForEachComponent(Manager& manager, Visit visit)
{
    foundation::core::Span<foundation::scene::EntityHandle const> const owners = manager.OwnerHandles();
    for (foundation::core::u32 i = 0; i < owners.Size(); ++i)
        if (auto* component = manager.GetAt(i, owners[i]))
            visit(*component, owners[i]);
}

} // namespace engine::navigation::detail
