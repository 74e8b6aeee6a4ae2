// Input prompts: the binding of an action for the input kind in use.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Gamekit/Prompt.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/BindingNames.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Input/ShownBinding.h"

namespace foundation::gui
{

core::Optional<input::Binding> InputPrompts::Find(core::StringView action, core::StringView set, InputKind kind) const
{
    // Tracked before the null check, so a prompt that finds no runtime yet is run again when one
    // is set.
    m_changed.Track();
    if (m_runtime == nullptr)
        return {};
    return input::ShownBinding::For(*m_runtime, action, set, ToInputKind(kind));
}

input::InputKind InputPrompts::ToInputKind(InputKind kind)
{
    // Kinds other than keyboard and pad are looked up as pointer.
    switch (kind)
    {
    case InputKind::Keyboard: return input::InputKind::Keyboard;
    case InputKind::Pad: return input::InputKind::Gamepad;
    default: return input::InputKind::Pointer;
    }
}

Prompt::Prompt()
{
    SetTag(u8"prompt");
    // Bound as an effect: what Refresh tracks while running makes it run again, so the setters
    // only have to notify.
    Bind([this] { Refresh(); });
}

Prompt::~Prompt() = default;

core::TypeInfo const& Prompt::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Prompt> builder("Prompt", "rtti::gui::gamekit", &Label::StaticType());
        builder.creator = core::TypeBuilder<Prompt>::Creator();
        builder.AccessorProperty<&Prompt::GetAction, &Prompt::SetAction>("action")
            .PropAttribute("css", core::String(u8"action"));
        builder.AccessorProperty<&Prompt::GetSet, &Prompt::SetSet>("set").PropAttribute("css", core::String(u8"set"));
        // Binding and kind are computed, so markup and style rules can read them but only Refresh
        // changes them.
        builder.ComputedProperty<&Prompt::GetBinding>("binding").PropAttribute("css", core::String(u8"binding"));
        builder.ComputedProperty<&Prompt::GetBindingKind>("kind").PropAttribute("css", core::String(u8"kind"));
        builder.Method<&ElementCast<Prompt>, Prompt, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Prompt::SetAction(core::StringView action)
{
    m_action = core::String(action);
    m_changed.Notify();
}

void Prompt::SetSet(core::StringView set)
{
    m_set = core::String(set);
    m_changed.Notify();
}

void Prompt::Refresh()
{
    // Follows this prompt's own action and set, which SetAction and SetSet announce through the
    // same observable.
    m_changed.Track();
    core::Optional<input::Binding> found;
    // Without a root, context or prompts service nothing is found, and the code below then empties
    // the text, binding and kind.
    if (SceneRoot* const root = ObserveSceneRoot())
    {
        EventDispatcher* const dispatcher = root->GetEventDispatcher();
        InputKind const kind = dispatcher != nullptr ? dispatcher->ObserveInputKind() : InputKind::Pointer;
        GUIContext* const context = root->GetContext();
        // The cast relies on InputPrompts::Install having stored an InputPrompts under this name.
        auto const* const prompts = context != nullptr
                                        ? static_cast<InputPrompts const*>(context->GetService(InputPrompts::kServiceName))
                                        : nullptr;
        if (prompts != nullptr)
            found = prompts->Find(m_action.View(), m_set.View(), kind);
    }
    // What follows reads nothing the effect should follow.
    Observer::Scope const untracked(nullptr);
    core::String description;
    core::String binding;
    core::String kindText;
    if (found.HasValue())
    {
        description = input::DescribeBinding(found.Value());
        binding = description;
        // Turns the description into a form that style rules can match: "Left Shift" becomes
        // "left-shift". Only ASCII letters and spaces change; other bytes stay as they are.
        for (usize i = 0; i < binding.Size(); ++i)
        {
            char8_t& c = binding.Data()[i];
            if (c >= u8'A' && c <= u8'Z')
                c = static_cast<char8_t>(c - u8'A' + u8'a');
            else if (c == u8' ')
                c = u8'-';
        }
        // Read from the binding that was found, not from the input kind that was asked for.
        switch (input::ShownBinding::KindOf(found.Value()))
        {
        case input::InputKind::Keyboard: kindText = core::String(u8"keyboard"); break;
        case input::InputKind::Gamepad: kindText = core::String(u8"pad"); break;
        default: kindText = core::String(u8"pointer"); break;
        }
    }
    // Set before the early return below, as two descriptions differing only in letter case give
    // the same binding text.
    SetText(description.View());
    // Restyling is skipped when neither value that style rules can see has changed.
    if (binding.View() == m_binding.View() && kindText.View() == m_bindingKind.View())
        return;
    // Both fields are stored before the style is marked dirty, so matching sees the new values.
    m_binding = static_cast<core::String&&>(binding);
    m_bindingKind = static_cast<core::String&&>(kindText);
    MarkStyleDirty(false);
}

} // namespace foundation::gui
