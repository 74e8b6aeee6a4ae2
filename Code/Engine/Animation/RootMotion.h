#pragma once
// What an animator does with the root motion its player reports each frame:
// nothing, move an entity, drive the physics character at or above it, or
// keep the values for scripts.
#include "Foundation/Animation/RootMotion.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Scene/Entity.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::animation
{

enum class RootMotionMode : foundation::core::u8
{
    Ignore = 0,
    Entity = 1,
    Character = 2,
    Manual = 3,
};

struct RootMotionRuntime
{
    // This frame's root translation in world space.
    foundation::core::Float3 translation{0.0f, 0.0f, 0.0f};
    // Radians, as the player reported it.
    float yaw = 0.0f;
    bool characterHeld = false;
    foundation::scene::EntityHandle character;
};

// How far up the hierarchy Character mode looks for a character.
inline constexpr foundation::core::u32 kMaxCharacterSearchDepth = 1024;

namespace root_motion_apply
{

// Once per simulated animator update, after the player advanced.
void Apply(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
           foundation::core::Span<foundation::scene::EntityRef const> meshEntities,
           foundation::scene::EntityRef const& target, RootMotionMode mode, RootMotionRuntime& runtime,
           foundation::animation::RootMotionDelta const& delta, float dt);
// Stops a held character with a zero velocity and forgets it.
void Release(foundation::scene::Scene& scene, RootMotionRuntime& runtime);

} // namespace root_motion_apply

} // namespace engine::animation
