/*
 * Connects scene managers, the scene registry and the process-wide contributions. Registering the
 * subsystem gives the contributions a way to visit live scenes, and registering a manager gives it
 * callbacks that compose and announce its scenes. Each frame, BeginFrame computes the frame time
 * and Update reuses it, so BeginFrame has to run first.
 */
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Resource/UnresolvedRecords.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"

#include <utility>

namespace engine::scene
{

namespace fs = foundation::scene;

namespace
{

// Every scene of every registered manager, managers in registration order,
// each manager's scenes in creation order, active or not.
void VisitLiveScenes(void* user, fs::SceneModuleContributions::SceneCallback callback, void* callbackUser)
{
    // `user` is the subsystem's own registry, handed over in OnRegister, so the sink must be
    // cleared before the subsystem goes away.
    auto* registry = static_cast<fs::SceneRegistry*>(user);
    for (fs::SceneManager* manager : registry->Managers())
        for (foundation::core::UniquePtr<fs::Scene> const& scene : manager->Scenes())
            callback(callbackUser, *scene);
}

// The hook is given the scene but not the contribution, so it goes through all of the scene's
// unresolved records.
void ResolveAfterInstall(void*, fs::Scene& scene)
{
    fs::ResolveAllUnresolvedRecords(scene);
}

} // namespace

SceneSubsystem::~SceneSubsystem()
{
    // The contributions outlive the subsystem: they must not reach a
    // registry that is gone.
    if (m_connected)
    {
        fs::SceneModuleContributions::Global().SetLiveSceneSink(nullptr, nullptr);
        fs::SceneModuleContributions::Global().SetLiveInstallHook(nullptr, nullptr);
    }
}

void SceneSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    fs::SceneModuleContributions& contributions = fs::SceneModuleContributions::Global();
    contributions.SetLiveSceneSink(&VisitLiveScenes, &m_registry);
    contributions.SetLiveInstallHook(&ResolveAfterInstall, nullptr);
    m_connected = true;
}

void SceneSubsystem::OnUnregister()
{
    fs::SceneModuleContributions& contributions = fs::SceneModuleContributions::Global();
    contributions.SetLiveSceneSink(nullptr, nullptr);
    contributions.SetLiveInstallHook(nullptr, nullptr);
    // Tells the destructor that nothing is left to disconnect, so it does not clear a sink or hook
    // set by another instance in the meantime.
    m_connected = false;
    Subsystem::OnUnregister();
}

void SceneSubsystem::RegisterObserver(fs::ISceneObserver* observer, fs::SceneLifecycleStage stage)
{
    m_registry.AddObserver(observer, stage);
}

void SceneSubsystem::UnregisterObserver(fs::ISceneObserver* observer)
{
    m_registry.RemoveObserver(observer);
}

void SceneSubsystem::SetComposition(fs::SceneComposition composition)
{
    m_registry.SetComposition(std::move(composition));
}

void SceneSubsystem::RegisterManager(fs::SceneManager* manager)
{
    if (manager == nullptr)
        return;
    m_registry.RegisterManager(manager);
    // Both callbacks capture this subsystem and remain in the manager, so it must outlive every
    // scene the manager creates or destroys through them.
    manager->SetSceneInstaller(
        [this](fs::Scene& scene)
        {
            m_registry.Notify(fs::SceneLifecycleStage{0}, scene);
            // The composition is read at each call, so one set after the manager was registered
            // still applies to scenes installed later.
            m_registry.Composition().Instantiate(scene);
            m_registry.Notify(fs::SceneLifecycleStage{1}, scene);
        });
    manager->SetSceneUninstaller([this](fs::Scene& scene) { m_registry.Notify(fs::SceneLifecycleStage{2}, scene); });
}

void SceneSubsystem::UnregisterManager(fs::SceneManager* manager)
{
    m_registry.UnregisterManager(manager);
}

void SceneSubsystem::BeginFrame(float dt)
{
    foundation::runtime::SubsystemManager* manager = Manager();
    // Without a subsystem manager the time scale is 1 and the fixed step 0.
    float const timeScale = manager != nullptr ? manager->TimeScale() : 1.0f;
    float const fixedStep = manager != nullptr ? manager->FixedTimeStep() : 0.0f;
    m_frameTime = fs::FrameTime(dt, timeScale, 1.0f, 1.0f, fixedStep);
    m_registry.BeginFrame(m_frameTime);
}

void SceneSubsystem::Update(float)
{
    // The argument is ignored so that both phases of a frame see the same time.
    m_registry.Update(m_frameTime);
}

} // namespace engine::scene
