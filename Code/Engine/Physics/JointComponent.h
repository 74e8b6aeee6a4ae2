#pragma once
// The joint component ("physics.Joint"): the joint between the entity's rigid
// body and another body or the world, as authored; and its manager.
#include "Engine/Physics/PhysicsReleaser.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Entity.h"

namespace engine::physics
{

namespace core = foundation::core;
using foundation::physics::JointKind;

struct JointComponent
{
    JointKind kind = JointKind::Fixed;
    // Nil: the nearest ancestor with a built body, else the world.
    foundation::scene::EntityRef targetEntity;
    core::Float3 localAnchor;
    core::Float3 localAxis{0.0f, 1.0f, 0.0f};
    // Limits apply only when limitMin <= limitMax.
    float limitMin = 1.0f;
    float limitMax = -1.0f;
    // -1 leaves the bound to the world (the distance when the joint is made).
    float minDistance = -1.0f;
    float maxDistance = -1.0f;
    bool motorEnabled = false;
    float motorTargetVelocity = 0.0f;
    float motorLimit = 1000000.0f;

    // Runtime, never stored.
    foundation::physics::JointId joint;
    bool active = false;
};

// "kind" as a raw byte, then the ten other keys in field order.
void Serialize(core::ISerializer& serializer, JointComponent& component);

class JointComponentManager final : public foundation::scene::SerializableComponentManager<JointComponent>
{
public:
    JointComponentManager();
    ~JointComponentManager() override;

    void SetReleaser(IPhysicsReleaser* releaser) { m_releaser = releaser; }

protected:
    void OnComponentDestroyed(JointComponent& component, foundation::scene::EntityHandle entity) override;

private:
    IPhysicsReleaser* m_releaser = nullptr;
};

void RttiRegisterEnum_JointKind();
// "JointComponent", data version 1.
void RttiRegisterValue_JointComponent();

} // namespace engine::physics
