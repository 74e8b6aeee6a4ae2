#pragma once
// The character component ("physics.Character"): seven capsule settings and
// the requests scripts leave for the physics scene system, with the results
// of the last fixed step; and its manager, the scene's character motion.
#include "Engine/Physics/PhysicsReleaser.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/SceneCapabilities.h"

namespace engine::physics
{

namespace core = foundation::core;

struct CharacterComponent
{
    float radius = 0.35f;
    float halfHeight = 0.55f;
    float maxSlopeDegrees = 50.0f;
    float mass = 70.0f;
    float maxStrength = 500.0f;
    float stepUp = 0.4f;
    float stepDown = 0.5f;

    // Requests and results, never stored.
    core::Float3 moveVelocity;
    float jumpSpeed = 0.0f;
    float launchSpeed = 0.0f;
    bool launchPending = false;
    core::Float3 teleportTarget;
    bool teleportPending = false;
    bool driving = false;
    core::Float3 driveVelocity;
    foundation::physics::CharacterId character;
    bool active = false;
    core::u8 groundState = 3;
    core::Float3 previousPosition;
    core::Float3 currentPosition;
    core::Float3 velocity;
    core::Float3 groundNormal{0.0f, 1.0f, 0.0f};

    void move(float velocityX, float velocityZ);
    void drive(float x, float y, float z);
    void drive(core::Float3 velocity);
    void jump(float speed);
    void launch(float speed);
    void setPosition(float x, float y, float z);
    void setPosition(core::Float3 position);
    core::Float3 currentVelocity() const { return velocity; }
    core::Float3 currentGroundNormal() const { return groundNormal; }
    bool grounded() const { return groundState == 0; }
    float positionX() const { return currentPosition.x; }
    float positionY() const { return currentPosition.y; }
    float positionZ() const { return currentPosition.z; }
};

// The seven settings as f32, in field order.
void Serialize(core::ISerializer& serializer, CharacterComponent& component);

class CharacterComponentManager final : public foundation::scene::SerializableComponentManager<CharacterComponent>,
                                        public foundation::scene::ISceneCharacterMotion
{
public:
    CharacterComponentManager();
    ~CharacterComponentManager() override;

    void SetReleaser(IPhysicsReleaser* releaser) { m_releaser = releaser; }
    foundation::scene::ISceneCharacterMotion* AsCharacterMotion() override { return this; }

    bool HasCharacter(foundation::scene::EntityHandle entity) const override;
    // Walks with (x, 0, z): the y of the velocity is dropped.
    void MoveCharacter(foundation::scene::EntityHandle entity, core::Float3 velocity) override;

protected:
    void OnComponentDestroyed(CharacterComponent& component, foundation::scene::EntityHandle entity) override;

private:
    IPhysicsReleaser* m_releaser = nullptr;
};

// "CharacterComponent", data version 1.
void RttiRegisterValue_CharacterComponent();

} // namespace engine::physics
