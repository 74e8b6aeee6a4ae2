#pragma once
// The IK component that turns a chain of one to sixteen bones so that the
// last one points an axis at a target, within turn and tilt limits, stored
// under "aim_ik".
#include "Engine/Animation/IkComponent.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/Entity.h"

namespace engine::animation
{

enum class AimBeyondLimits : foundation::core::u8
{
    Hold = 0,
    Release = 1,
};

struct AimIkBone
{
    foundation::core::BasicString<char8_t> bone;
    float share = 1.0f;
};

struct AimIkComponent
{
    foundation::core::Array<AimIkBone> bones;
    foundation::scene::EntityRef target;
    foundation::scene::EntityRef up;
    foundation::core::Float3 aimAxis = foundation::core::Float3::UnitZ;
    foundation::core::Float3 upAxis = foundation::core::Float3::UnitY;
    // Degrees.
    float maxTurn = 60.0f;
    float maxTilt = 45.0f;
    AimBeyondLimits beyondLimits = AimBeyondLimits::Hold;
    float weight = 1.0f;
    float fadeSeconds = 0.2f;
    bool active = true;
    foundation::core::i32 order = 0;
    bool debugDraw = false;
    IkRuntime runtime;
};

// Version 0 stored one "maxAngle" for both limits.
void Serialize(foundation::core::ISerializer& serializer, AimIkComponent& component);

class AimIkComponentManager final : public IkComponentManagerBase<AimIkComponent, AimIkComponentManager>
{
public:
    AimIkComponentManager();
    ~AimIkComponentManager() override;

    IkStatus Resolve(AimIkComponent& component, foundation::animation::Skeleton const& skeleton,
                     foundation::core::BasicString<char8_t>& reason);
    bool Fill(AimIkComponent& component, foundation::scene::EntityHandle entity,
              foundation::core::Float4x4 const& modelFromWorld, float dt);
    // Release with the last solve past the limits: the weight eases off
    // while the solve keeps judging the target.
    bool HeldOff(AimIkComponent const& component) const;
};

void RttiRegisterEnum_AimBeyondLimits();
void RttiRegisterValue_AimIkBone();
// "AimIkComponent", data version 1 reading 0 and 1; once per process.
void RttiRegisterValue_AimIkComponent();

} // namespace engine::animation

namespace foundation::core
{
void Serialize(ISerializer& serializer, Array<engine::animation::AimIkBone>& bones);
} // namespace foundation::core
