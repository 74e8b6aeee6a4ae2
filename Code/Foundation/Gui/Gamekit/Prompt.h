#pragma once
// The prompts' way to the game's action runtime: a GUI-context service under
// "gamekit.input-prompts" whose observers re-run when the runtime or its
// bindings change.
#include "Foundation/Gui/Reactive.h"

namespace foundation::input
{
class ActionRuntime;
}

namespace foundation::gui
{

class GUIContext;

class InputPrompts
{
public:
    static constexpr char8_t kServiceName[] = u8"gamekit.input-prompts";

    // Null allowed; every observer of the prompts re-runs.
    void SetRuntime(input::ActionRuntime const* runtime);
    input::ActionRuntime const* Runtime() const { return m_runtime; }
    // The caller saw ActionRuntime::BindingsVersion move.
    void NotifyBindingsChanged() { m_changed.Notify(); }
    void Install(GUIContext& context);
    static void Uninstall(GUIContext& context);
    Observable const& Changed() const { return m_changed; }

private:
    input::ActionRuntime const* m_runtime = nullptr;
    Observable m_changed;
};

} // namespace foundation::gui
