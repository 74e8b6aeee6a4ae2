#pragma once
// The runtime subsystem through which the game layer reaches scenes: it owns
// the scene registry, installs the composition into every scene a registered
// manager creates, tells observers when scenes are composed, ready and
// destroyed, drives the managers once per frame and connects the process-wide
// scene contributions to the live scenes.
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/FrameTime.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::scene
{
class SceneManager;
}

namespace engine::scene
{

class SceneSubsystem final : public foundation::runtime::Subsystem
{
public:
    SceneSubsystem() = default;
    ~SceneSubsystem() override;

    // Before the other engine subsystems' frame hooks.
    int UpdateOrder() const override { return -500; }
    void OnRegister(foundation::runtime::SubsystemManager* manager) override;
    void OnUnregister() override;
    void BeginFrame(float dt) override;
    // Runs with the frame time of the last BeginFrame.
    void Update(float dt) override;

    void RegisterObserver(foundation::scene::ISceneObserver* observer, foundation::scene::SceneLifecycleStage stage);
    void UnregisterObserver(foundation::scene::ISceneObserver* observer);
    void SetComposition(foundation::scene::SceneComposition composition);
    foundation::scene::SceneComposition& Composition() noexcept { return m_registry.Composition(); }
    foundation::scene::SceneComposition const& Composition() const noexcept { return m_registry.Composition(); }
    foundation::scene::SceneRegistry& Registry() noexcept { return m_registry; }

    // Gives the manager an installer (observers of stage 0, the composition,
    // observers of stage 1) and an uninstaller (observers of stage 2); they
    // stay when the manager is unregistered.
    void RegisterManager(foundation::scene::SceneManager* manager);
    void UnregisterManager(foundation::scene::SceneManager* manager);
    foundation::scene::FrameTime const& LastFrameTime() const noexcept { return m_frameTime; }

private:
    foundation::scene::SceneRegistry m_registry;
    foundation::scene::FrameTime m_frameTime;
    bool m_connected = false;
};

} // namespace engine::scene
