#pragma once
// One scene's physics while it runs: the world built from the physics
// components and the static capsules other features hand out, stepped on
// the scene's fixed step, kept in line with entity activity and removals,
// with its contacts handed to the listeners and its motion written back to
// the entities between steps.
#include "Engine/Physics/CharacterComponent.h"
#include "Engine/Physics/ContactListener.h"
#include "Engine/Physics/JointComponent.h"
#include "Engine/Physics/PhysicsReleaser.h"
#include "Engine/Physics/PhysicsSceneSettings.h"
#include "Engine/Physics/RigidBodyComponent.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/SceneCapabilities.h"
#include "Foundation/Scene/SceneSystem.h"

namespace engine::physics
{

// A body's user value: the entity handle with its two halves exchanged.
inline core::u64 PackEntity(foundation::scene::EntityHandle entity) noexcept
{
    return (core::u64(entity.index) << 32) | entity.generation;
}

inline foundation::scene::EntityHandle UnpackEntity(core::u64 value) noexcept
{
    foundation::scene::EntityHandle entity;
    entity.index = core::u32(value >> 32);
    entity.generation = core::u32(value & 0xFFFFFFFFu);
    return entity;
}

// The settings record's keys, in order, without a version.
void Serialize(core::ISerializer& serializer, PhysicsSceneSettings& settings);

class PhysicsSceneSystem final : public foundation::scene::SceneSystem,
                                 public foundation::scene::ISceneRayQuery,
                                 public IPhysicsReleaser
{
public:
    PhysicsSceneSystem();
    ~PhysicsSceneSystem() override;

    foundation::scene::ISceneRayQuery* AsRayQuery() override { return this; }
    void OnSceneCreate(foundation::scene::Scene& scene) override;
    void OnSceneStarted() override;
    void OnSceneStopped() override;
    void OnFixedUpdate(float dt) override;
    core::TypeInfo const* SettingsType() const override;
    void* SettingsInstance() override { return &m_settings; }
    core::BasicStringView<char8_t> SettingsId() const override;
    void SerializeSettings(core::ISerializer& serializer) override;
    bool IsSimulationOnly() const override { return true; }

    void ReleaseBody(foundation::physics::BodyId body) override { m_releasedBodies.PushBack(body); }
    void ReleaseCharacter(foundation::physics::CharacterId character) override
    {
        m_releasedCharacters.PushBack(character);
    }
    void ReleaseJoint(foundation::physics::JointId joint) override { m_releasedJoints.PushBack(joint); }

    // Triggers are not hit.
    bool CastRay(core::Float3 origin, core::Float3 direction, float maxDistance, core::u32 mask,
                 foundation::scene::SceneRayHit& hit) override;

    // Once per frame, with the scene's fixed alpha.
    void ApplyInterpolation(float alpha);

    PhysicsSceneSettings& Settings() noexcept { return m_settings; }
    foundation::physics::PhysicsWorld* World() const noexcept { return m_world.Get(); }
    foundation::scene::Scene* ScenePtr() const noexcept { return m_scene; }
    // What the last fixed step drained.
    core::Span<foundation::physics::ContactEvent const> Events() const noexcept
    {
        return {m_events.Data(), m_events.Size()};
    }
    // Not owned; read at every dispatch.
    void SetContactListeners(ContactListenerList* listeners) noexcept { m_listeners = listeners; }
    void SetReleasers(IPhysicsReleaser* releaser);

    void CreateBodyForEntity(RigidBodyComponent& component, foundation::scene::EntityHandle entity);
    void CreateCharacterForEntity(CharacterComponent& component, foundation::scene::EntityHandle entity);
    bool CreateJointForEntity(JointComponent& joint, foundation::scene::EntityHandle entity, bool logFailures);
    void CreateCapsuleBody(foundation::scene::StaticCapsule const& capsule);
    // False when the source was not ready (it then waits in the pending list).
    bool CollectCapsules(foundation::scene::IStaticColliderSource& source);
    bool JointBodyReady(foundation::scene::EntityHandle entity);
    bool JointTargetReady(JointComponent& joint);
    bool HoldsReleasedBody(foundation::physics::JointId joint) const;

private:
    void RetryStaticCapsules(float dt);
    void ReconcileActiveState();
    void DispatchContacts();
    void UpdateCharacters(float dt);
    void DestroyWorld();

    foundation::scene::Scene* m_scene = nullptr;
    PhysicsSceneSettings m_settings;
    core::UniquePtr<foundation::physics::PhysicsWorld> m_world;
    core::Array<foundation::physics::ContactEvent> m_events;
    core::Array<foundation::physics::BodyId> m_releasedBodies;
    core::Array<foundation::physics::CharacterId> m_releasedCharacters;
    core::Array<foundation::physics::JointId> m_releasedJoints;
    core::Array<foundation::scene::IStaticColliderSource*> m_pendingSources;
    float m_pendingSeconds = 0.0f;
    bool m_pendingWarned = false;
    ContactListenerList* m_listeners = nullptr;
};

} // namespace engine::physics
