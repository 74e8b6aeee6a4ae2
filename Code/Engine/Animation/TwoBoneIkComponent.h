#pragma once
// The IK component that bends a three-bone chain so that its end reaches a
// target entity, a script's point or the component's own entity, stored
// under "two_bone_ik".
#include "Engine/Animation/IkComponent.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Scene/Entity.h"

namespace engine::animation
{

struct TwoBoneIkComponent
{
    foundation::core::BasicString<char8_t> startBone;
    foundation::core::BasicString<char8_t> midBone;
    foundation::core::BasicString<char8_t> endBone;
    foundation::scene::EntityRef target;
    bool matchRotation = false;
    foundation::scene::EntityRef pole;
    foundation::core::Float3 hingeAxis = foundation::core::Float3::Zero;
    float weight = 1.0f;
    float fadeSeconds = 0.2f;
    bool active = true;
    foundation::core::i32 order = 0;
    bool debugDraw = false;
    IkRuntime runtime;
};

void Serialize(foundation::core::ISerializer& serializer, TwoBoneIkComponent& component);

class TwoBoneIkComponentManager final
    : public IkComponentManagerBase<TwoBoneIkComponent, TwoBoneIkComponentManager>
{
public:
    TwoBoneIkComponentManager();
    ~TwoBoneIkComponentManager() override;

    IkStatus Resolve(TwoBoneIkComponent& component, foundation::animation::Skeleton const& skeleton,
                     foundation::core::BasicString<char8_t>& reason);
    bool Fill(TwoBoneIkComponent& component, foundation::scene::EntityHandle entity,
              foundation::core::Float4x4 const& modelFromWorld, float dt);
};

// "TwoBoneIkComponent" in "rtti::engine::animation"; once per process.
void RttiRegisterValue_TwoBoneIkComponent();

} // namespace engine::animation
