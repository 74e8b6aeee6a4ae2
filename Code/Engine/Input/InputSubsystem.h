#pragma once
// The game layer's input subsystem: the shell's input manager as an input
// source, the process-wide action runtime and input-kind tracker published
// as services of the subsystem manager, and an outside source (the fitted
// source of a game drawn into part of the window) that may stand in front of
// the shell's and be bound to one scene for the game GUI.
#include "Foundation/Core/Function.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Runtime/Subsystem.h"

namespace engine::input
{

namespace core = foundation::core;

// What the GUI does with input while no scene is bound.
enum class UnboundInputScenePolicy : core::u8
{
    ReachAll = 0,
    ReachNone = 1,
};

class InputSubsystem final : public foundation::runtime::Subsystem
{
public:
    // A null manager gives a shell source without devices.
    explicit InputSubsystem(foundation::shell::IInputManager* manager);

    void OnRegister(foundation::runtime::SubsystemManager* manager) override;
    void OnUnregister() override;
    // The tracker observes the active source before the actions are
    // evaluated, so an action pressed this frame already sees its kind.
    void Update(float dt) override;

    foundation::input::ActionRuntime& Runtime() noexcept { return m_runtime; }
    foundation::input::InputKindTracker& InputKinds() noexcept { return m_inputKinds; }
    foundation::input::IInputSourceProvider& ShellSource() noexcept { return m_shellSource; }
    // The outside source when one is set, else the shell source.
    foundation::input::IInputSourceProvider& ActiveSource() noexcept;
    void SetMap(foundation::input::InputMap const& map) { m_runtime.SetMap(map); }

    // Not owned. A null provider clears the key too.
    void SetSourceProvider(foundation::input::IInputSourceProvider* provider, void const* sceneKey);
    // Only the owner of the current outside source can take it away.
    void ClearSourceProviderIf(foundation::input::IInputSourceProvider const* provider);
    foundation::input::IInputSourceProvider* SourceProvider() const noexcept { return m_sourceProvider; }
    void const* BoundSceneKey() const noexcept { return m_boundSceneKey; }
    void SetUnboundScenePolicy(UnboundInputScenePolicy policy) noexcept { m_unboundScenePolicy = policy; }
    UnboundInputScenePolicy UnboundScenePolicy() const noexcept { return m_unboundScenePolicy; }

    // The subsystem's own runtime, then the runtime of every run that has one.
    void ForEachActionRuntime(core::Function<void(foundation::input::ActionRuntime&)> const& fn);

private:
    foundation::input::ShellInputSource m_shellSource;
    foundation::input::IInputSourceProvider* m_sourceProvider = nullptr;
    void const* m_boundSceneKey = nullptr;
    UnboundInputScenePolicy m_unboundScenePolicy = UnboundInputScenePolicy::ReachAll;
    foundation::input::ActionRuntime m_runtime;
    foundation::input::InputKindTracker m_inputKinds;
};

} // namespace engine::input
