/*
 * Builds one physics scene directly, without subsystems, and drives it by hand. The constructor
 * registers reflection and installs the managers; a test then adds bodies through the helpers,
 * calls Start, and advances with Steps. The scene owns its managers and systems, so the references
 * and the system pointer handed out are good only while the PhysicsRun lives. The listener is
 * independent of it and can also write to a log shared with other listeners.
 */
#pragma once
// A running scene with the physics domain's systems, stepped at 60 Hz, with
// helpers that add bodies, characters and joints, and a listener that keeps
// every contact it hears.
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Foundation/Scene/Scene.h"
#include "PhysicsScene.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace engine::physics::testing
{

inline constexpr float kStep = 1.0f / 60.0f;

struct PhysicsRun
{
    // AddPhysicsSceneManagers must run before GetSystem, since it is what puts PhysicsSceneSystem
    // into the scene.
    PhysicsRun()
    {
        RegisterPhysicsComponentReflection();
        scene = std::make_unique<Scene>(core::DefaultAllocator(), u8"physics run");
        AddPhysicsSceneManagers(*scene);
        system = scene->GetSystem<PhysicsSceneSystem>();
        scene->SetFixedTiming(kStep, 8);
    }

    // ManagerOf aborts if the manager is missing, so these accessors never return a null
    // reference.
    RigidBodyComponentManager& Bodies() { return ManagerOf<RigidBodyComponentManager>(*scene); }
    CharacterComponentManager& Characters() { return ManagerOf<CharacterComponentManager>(*scene); }
    JointComponentManager& Joints() { return ManagerOf<JointComponentManager>(*scene); }

    EntityHandle Entity(char8_t const* name, core::Float3 position, EntityHandle parent = {})
    {
        EntityHandle const entity = scene->CreateEntity(core::BasicStringView<char8_t>(name));
        // The parent is set before the position, which is therefore relative to the parent;
        // rotation and scale keep the values they had.
        if (!parent.IsNull())
            scene->SetParent(entity, parent);
        core::Transform local = scene->GetLocalTransform(entity);
        local.position = position;
        scene->SetLocalTransform(entity, local);
        return entity;
    }

    // A static plane through the origin facing up.
    EntityHandle Ground(core::u8 group = 0)
    {
        EntityHandle const ground = Entity(u8"Ground", {0.0f, 0.0f, 0.0f});
        RigidBodyComponent& body = Bodies().Add(ground);
        body.motion = MotionKind::Static;
        body.layer = PhysicsLayer::Static;
        body.shape = ShapeKind::Plane;
        body.planeHalfExtent = 50.0f;
        body.collisionGroup = group;
        return ground;
    }

    // A dynamic box of half extent 0.5.
    RigidBodyComponent& Box(char8_t const* name, core::Float3 position, EntityHandle* out = nullptr)
    {
        EntityHandle const entity = Entity(name, position);
        if (out != nullptr)
            *out = entity;
        return Bodies().Add(entity);
    }

    void Start()
    {
        scene->Start();
    }

    // Runs n fixed steps through the scene's time advance.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            scene->UpdateTransforms();
            // Each advance must yield exactly one fixed step. A failed ASSERT returns from Steps
            // alone, so the calling test carries on unless it checks for fatal failures.
            ASSERT_EQ(scene->AdvanceTime(kStep), 1u);
        }
    }

    std::unique_ptr<Scene> scene;
    PhysicsSceneSystem* system = nullptr;
};

class RecordingListener final : public IContactListener
{
public:
    explicit RecordingListener(std::vector<std::pair<int, EntityContact>>* log = nullptr, int tag = 0)
        : m_log(log), m_tag(tag)
    {
    }
    // The listener's own list is filled whether or not a log was given; the log adds the tag and
    // shows the order across listeners.
    void OnContact(EntityContact const& contact) override
    {
        contacts.push_back(contact);
        if (m_log != nullptr)
            m_log->push_back({m_tag, contact});
    }

    std::vector<EntityContact> contacts;

private:
    // Borrowed and possibly null; a log that is given must outlive the listener's last contact.
    std::vector<std::pair<int, EntityContact>>* m_log;
    int m_tag;
};

} // namespace engine::physics::testing
