#pragma once
// Input prompts: a label showing the binding of one game action for the input
// kind in use, and the GUI-context service under "gamekit.input-prompts"
// through which prompts reach the game's action runtime; its observers re-run
// when the runtime or its bindings change.
#include "Foundation/Core/Result.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Reactive.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Input/InputMap.h"

namespace foundation::input
{
class ActionRuntime;
enum class InputKind : core::u8;
} // namespace foundation::input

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
    // The binding shown for the action; the current observer follows changes.
    core::Optional<input::Binding> Find(core::StringView action, core::StringView set, InputKind kind) const;
    static input::InputKind ToInputKind(InputKind kind);

private:
    input::ActionRuntime const* m_runtime = nullptr;
    Observable m_changed;
};

class Prompt : public Label
{
public:
    Prompt();
    ~Prompt() override;

    // "Prompt" in "rtti::gui::gamekit", base Label.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    core::StringView GetAction() const { return m_action.View(); }
    void SetAction(core::StringView action);
    core::StringView GetSet() const { return m_set.View(); }
    void SetSet(core::StringView set);
    // The description lower-cased with spaces as "-", for style rules.
    core::StringView GetBinding() const { return m_binding.View(); }
    // "keyboard", "pad" or "pointer"; empty when nothing is shown.
    core::StringView GetBindingKind() const { return m_bindingKind.View(); }
    void Refresh();

private:
    core::String m_action;
    core::String m_set;
    core::String m_binding;
    core::String m_bindingKind;
    Observable m_changed;
};

} // namespace foundation::gui
