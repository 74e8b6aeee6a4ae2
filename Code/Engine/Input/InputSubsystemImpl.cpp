/*
 * Picks one input source per frame and feeds it to the input-kind tracker and then to the action
 * runtime, which other code can also reach as services while the subsystem is registered. An
 * outside source replaces the shell's for as long as it is set, and its scene key is stored and
 * dropped with it. Runs may have action runtimes of their own, which are found through the run
 * manager.
 */
#include "Engine/Input/InputSubsystem.h"

#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunManager.h"
#include "Foundation/Runtime/SubsystemManager.h"

namespace engine::input
{

using foundation::input::ActionRuntime;
using foundation::input::IInputSourceProvider;
using foundation::input::InputKindTracker;

InputSubsystem::InputSubsystem(foundation::shell::IInputManager* manager) : m_shellSource(manager) {}

void InputSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    if (manager == nullptr)
        return;
    manager->RegisterService<ActionRuntime>(m_runtime);
    manager->RegisterService<InputKindTracker>(m_inputKinds);
}

void InputSubsystem::OnUnregister()
{
    // The services are withdrawn before the base call, so nothing here depends on what Manager()
    // returns after it.
    if (foundation::runtime::SubsystemManager* manager = Manager())
    {
        manager->UnregisterService<ActionRuntime>();
        manager->UnregisterService<InputKindTracker>();
    }
    Subsystem::OnUnregister();
}

void InputSubsystem::Update(float dt)
{
    // Set before the runtime's update so that this frame already uses the current scale; without a
    // manager the last scale stays.
    if (foundation::runtime::SubsystemManager* manager = Manager())
        m_runtime.SetTimeScale(manager->TimeScale());
    IInputSourceProvider& source = ActiveSource();
    m_inputKinds.Update(source);
    m_runtime.Update(source, dt);
}

IInputSourceProvider& InputSubsystem::ActiveSource() noexcept
{
    return m_sourceProvider != nullptr ? *m_sourceProvider : m_shellSource;
}

void InputSubsystem::SetSourceProvider(IInputSourceProvider* provider, void const* sceneKey)
{
    m_sourceProvider = provider;
    m_boundSceneKey = provider != nullptr ? sceneKey : nullptr;
}

void InputSubsystem::ClearSourceProviderIf(IInputSourceProvider const* provider)
{
    // If B has replaced A, a late clear from A changes nothing and B keeps its scene key.
    if (provider != m_sourceProvider)
        return;
    m_sourceProvider = nullptr;
    m_boundSceneKey = nullptr;
}

void InputSubsystem::ForEachActionRuntime(core::Function<void(ActionRuntime&)> const& fn)
{
    fn(m_runtime);
    foundation::runtime::SubsystemManager* manager = Manager();
    foundation::run::IRunManager* runs = manager != nullptr ? manager->RunManager() : nullptr;
    if (runs == nullptr)
        return;
    core::u64 const runtimeType = core::TypeOf<ActionRuntime>().id;
    runs->ForEachRun(
        [&](foundation::run::IRun& run)
        {
            if (auto* runtime = static_cast<ActionRuntime*>(run.FindService(runtimeType)))
                fn(*runtime);
        });
}

} // namespace engine::input
