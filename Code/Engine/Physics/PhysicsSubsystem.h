#pragma once
// The runtime subsystem of physics: it tracks the running scenes that have
// a physics scene system, writes their interpolated motion back once per
// frame, draws their physics when their settings ask for it, and holds the
// contact listeners that every scene's system calls after each fixed step.
#include "Engine/Physics/ContactListener.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::render::debug
{
class DebugDraw;
}

namespace engine
{
struct DomainModule;
}

namespace engine::physics
{

class PhysicsSceneSystem;

class PhysicsSubsystem final : public foundation::runtime::Subsystem, public foundation::scene::ISceneObserver
{
public:
    struct SceneEntry
    {
        foundation::scene::Scene* scene = nullptr;
        PhysicsSceneSystem* system = nullptr;
    };

    int UpdateOrder() const override { return -600; }
    // Interpolation of every tracked scene, then its debug drawing.
    void Update(float dt) override;
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;

    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    // Null and a listener already registered are ignored. A listener may
    // register or unregister listeners from inside OnContact: a new one
    // hears from the next event on, a removed one is not called again.
    void RegisterContactListener(IContactListener* listener);
    // The first entry equal to the pointer; the others keep their order.
    void UnregisterContactListener(IContactListener* listener);
    // In registration order: what the scene systems call. An entry emptied
    // during a dispatch shows as null until the dispatch ends.
    foundation::core::Span<IContactListener* const> ContactListeners() const noexcept
    {
        return {m_contactListeners.entries.Data(), m_contactListeners.entries.Size()};
    }
    foundation::core::Span<SceneEntry const> Systems() const noexcept { return {m_scenes.Data(), m_scenes.Size()}; }

private:
    foundation::core::Array<SceneEntry> m_scenes;
    ContactListenerList m_contactListeners;
};

// A scene's physics into its debug drawing: bodies by their own shape,
// characters as capsules, coloured by state.
void DrawPhysicsDebug(PhysicsSceneSystem& system, foundation::render::debug::DebugDraw& debugDraw);

// Adds the rigid body, collider, joint and character managers and then the
// physics scene system.
void AddPhysicsSceneManagers(foundation::scene::Scene& scene);

// "physics"; the same record at every call.
engine::DomainModule const& PhysicsDomain();

} // namespace engine::physics
