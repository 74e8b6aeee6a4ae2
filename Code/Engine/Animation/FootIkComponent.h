/*
 * Declares the authored settings, their serialization and the manager that carries them into the
 * solver's IkModifier. Resolve turns bone names into indices, and Fill then copies the tunable
 * values and finds a source of ground rays.
 */
#pragma once
// The IK component that plants up to four feet on the ground probed under
// them, turns them to its slope and lowers the pelvis so they reach, stored
// under "foot_ik".
#include "Engine/Animation/IkComponent.h"
#include "Foundation/Core/Serialization/ISerializer.h"

namespace engine::animation
{

// One leg by bone names, from the hip down. Resolve rejects names that do not form a leg.
struct FootIkLegBones
{
    foundation::core::BasicString<char8_t> startBone;
    foundation::core::BasicString<char8_t> midBone;
    foundation::core::BasicString<char8_t> endBone;
    // Given in the thigh's space, and refreshed by Fill without resolving the bones again.
    foundation::core::Float3 hingeAxis = foundation::core::Float3::Zero;
};

struct FootIkComponent
{
    foundation::core::Array<FootIkLegBones> legs;
    foundation::core::BasicString<char8_t> pelvisBone;
    float rayUp = 0.5f;
    float rayDown = 0.75f;
    foundation::core::u32 groupMask = 0xFFFFFFFFu;
    float pelvisDropMax = 0.3f;
    // Degrees.
    float maxTilt = 30.0f;
    float liftHeight = 0.15f;
    float groundHeight = 0.0f;
    float raiseRate = 20.0f;
    float lowerRate = 8.0f;
    float weight = 1.0f;
    float fadeSeconds = 0.2f;
    bool active = true;
    foundation::core::i32 order = 0;
    bool debugDraw = false;
    // Working state, not serialized. Its modifier must exist before Resolve or Fill is called, as
    // both dereference it.
    IkRuntime runtime;
};

void Serialize(foundation::core::ISerializer& serializer, FootIkComponent& component);

class FootIkComponentManager final : public IkComponentManagerBase<FootIkComponent, FootIkComponentManager>
{
public:
    FootIkComponentManager();
    ~FootIkComponentManager() override;

    // Sets the message on failure only.
    IkStatus Resolve(FootIkComponent& component, foundation::animation::Skeleton const& skeleton,
                     foundation::core::BasicString<char8_t>& message);
    bool Fill(FootIkComponent& component, foundation::scene::EntityHandle entity,
              foundation::core::Float4x4 const& world, float dt);
};

void RttiRegisterValue_FootIkLegBones();
void RttiRegisterValue_FootIkComponent();

} // namespace engine::animation

namespace foundation::core
{
void Serialize(ISerializer& serializer, Array<engine::animation::FootIkLegBones>& legs);
} // namespace foundation::core
