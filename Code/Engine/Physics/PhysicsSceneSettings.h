#pragma once
// The per-scene physics settings record.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"

namespace engine::physics
{

struct PhysicsSceneSettings
{
    foundation::core::Float3 gravity{0.0f, -9.81f, 0.0f};
    // Below 2 steps once.
    foundation::core::i32 collisionSteps = 1;
    bool debugDraw = false;
    // Only stored.
    foundation::core::Array<foundation::core::String> groupNames;
    // Entry i: the groups group i collides with.
    foundation::core::Array<foundation::core::u32> groupCollides;
};

// "PhysicsSceneSettings": "gravity", "collisionSteps", "debugDraw".
void RttiRegisterValue_PhysicsSceneSettings();

} // namespace engine::physics
