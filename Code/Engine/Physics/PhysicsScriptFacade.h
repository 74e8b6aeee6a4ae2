#pragma once
// How game scripts reach a scene's physics: the scene's "physics" property
// yields a ScenePhysics, which casts rays and spheres, finds overlaps, sets
// gravity and drives bodies and characters. It holds only a weak reference
// to its scene and resolves the scene, its physics system and world at
// every call; whatever is missing gives an empty answer.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Physics/PhysicsWorld.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::physics
{

namespace core = foundation::core;

class PhysicsSceneSystem;
struct RigidBodyComponent;
struct CharacterComponent;

struct RayCastHit
{
    foundation::scene::WeakSceneRef scene;
    foundation::physics::BodyId body;
    core::u64 userData = 0;
    bool hit = false;
    float distance = -1.0f;
    core::Float3 position;
    core::Float3 normal;
    core::i32 surface = 0;

    // The empty Entity unless the hit's entity lives in the scene.
    foundation::script::Entity entity() const;
    // The rigid body's material asset, or the zero Guid.
    core::Guid material() const;
    void impulse(float x, float y, float z) const;
};

class ScenePhysics
{
public:
    constexpr ScenePhysics() = default;
    explicit ScenePhysics(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "physics".
    static ScenePhysics ForScene(foundation::script::Scene const& scene);

    RayCastHit rayCast(core::Float3 from, core::Float3 direction, float maxDistance) const;
    RayCastHit rayCast(core::Float3 from, core::Float3 direction, float maxDistance, core::u32 groupMask) const;
    RayCastHit rayCast(float fromX, float fromY, float fromZ, float dirX, float dirY, float dirZ,
                       float maxDistance) const;
    RayCastHit sphereCast(core::Float3 from, core::Float3 direction, float maxDistance, float radius) const;
    RayCastHit sphereCast(core::Float3 from, core::Float3 direction, float maxDistance, float radius,
                          core::u32 groupMask) const;
    RayCastHit sphereCast(float fromX, float fromY, float fromZ, float dirX, float dirY, float dirZ, float maxDistance,
                          float radius) const;
    RayCastHit nearestOverlap(core::Float3 center, float radius) const;
    RayCastHit nearestOverlap(core::Float3 center, float radius, core::u32 groupMask) const;
    // The i32's bits are the mask: -1 admits every group.
    RayCastHit nearestOverlap(float x, float y, float z, float radius, core::i32 groupMask) const;
    core::Array<foundation::script::Entity> overlapSphere(core::Float3 center, float radius) const;
    core::Array<foundation::script::Entity> overlapSphere(core::Float3 center, float radius,
                                                          core::u32 groupMask) const;
    core::Array<foundation::script::Entity> overlapSphere(float x, float y, float z, float radius,
                                                          core::i32 groupMask) const;
    void setGravity(core::Float3 gravity);
    void setGravity(float x, float y, float z);
    core::Float3 gravity() const;
    float gravityY() const;
    float bodyCount() const;
    // Before the body exists impulses add up and wait for it.
    void applyImpulse(foundation::script::Entity entity, core::Float3 impulse);
    void applyImpulse(foundation::script::Entity entity, float x, float y, float z);
    // Before the body exists the last velocity waits for it.
    void setVelocity(foundation::script::Entity entity, core::Float3 velocity);
    void setVelocity(foundation::script::Entity entity, float x, float y, float z);
    core::Float3 velocity(foundation::script::Entity entity) const;
    // Acts at every fixed step until set back to zero.
    void setForce(foundation::script::Entity entity, core::Float3 force);
    void setForce(foundation::script::Entity entity, float x, float y, float z);
    void moveCharacter(foundation::script::Entity entity, float velocityX, float velocityZ) const;
    void jumpCharacter(foundation::script::Entity entity, float speed) const;
    void launchCharacter(foundation::script::Entity entity, float speed) const;
    void setCharacterPosition(foundation::script::Entity entity, core::Float3 position) const;
    bool isCharacterGrounded(foundation::script::Entity entity) const;

    // Native: null when the scene, its system or its world is missing.
    PhysicsSceneSystem* System() const;
    foundation::physics::PhysicsWorld* World() const;
    // The component of an entity of this facade's scene, or null.
    RigidBodyComponent* Body(foundation::script::Entity entity) const;
    CharacterComponent* Character(foundation::script::Entity entity) const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    RayCastHit Miss() const;

    foundation::scene::WeakSceneRef m_scene;
};

// "RayCastHit" and "ScenePhysics" in "rtti::engine::physics", once each.
void RttiRegisterValue_RayCastHit();
void RttiRegisterValue_ScenePhysics();

// The two physics components, RayCastHit, ScenePhysics and the scene
// property "physics" for scripts; repeat calls do no harm.
void RegisterPhysicsScriptFacade();

} // namespace engine::physics
