#pragma once
// Body descriptions for the physics world from a rigid body, its colliders,
// its material and heightfield; and the local box of a component's shape.
#include "Engine/Physics/RigidBodyComponent.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::physics
{

// Fills desc in place (callers start from the default BodyDesc with motion
// and layer Dynamic); false when the body is to be skipped. Heightfield
// shapes point into heights, which must outlive the body's creation.
bool DescribeBody(foundation::scene::Scene& scene, RigidBodyComponent& component,
                  foundation::scene::EntityHandle entity, foundation::physics::BodyDesc& desc,
                  core::Array<core::Array<float>>& heights);

// A box about the local origin; false for planes, heightfields and cooked
// shapes without outline points.
bool LocalShapeBounds(ShapeKind kind, core::Float3 halfExtents, float radius, float halfHeight,
                      foundation::physics::CollisionShape const* shape, core::AABB& out);

// The landed decomposition cannot fail outright; a matrix it cannot split
// shows as values that are not numbers, and this is false.
bool DecomposeWorld(core::Float4x4 const& matrix, core::Float3& position, core::Quaternion& rotation,
                    core::Float3& scale);

// The default description DescribeBody's callers start from.
foundation::physics::BodyDesc DefaultBodyDesc();

} // namespace engine::physics
