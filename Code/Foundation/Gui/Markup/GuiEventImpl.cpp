/*
 * Flattens the different GUI event classes into one plain value for scripts, and registers that
 * value's fields with reflection. ScriptEventOf first fills what is common to all events: type,
 * phase and target id. A switch on the event type then casts to the matching class and copies what
 * it carries, with positions going through PlaceScriptEvent and enums through the word functions.
 * Fields that a kind does not fill keep their defaults from GuiEvent.
 */
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

void RttiRegisterValue_GuiEvent()
{
    // The static initialiser runs once, so later calls do nothing.
    static bool const once = []
    {
        using Self = GuiEvent;
        // Comes first because the properties below are of core types such as String, f32 and i32.
        core::RegisterCoreTypes();
        core::TypeBuilder<Self> builder("GuiEvent", "rtti::gui");
        builder.Property<&Self::type>("type")
            .Property<&Self::phase>("phase")
            .Property<&Self::pointer>("pointer")
            .Property<&Self::x>("x")
            .Property<&Self::y>("y")
            .Property<&Self::localX>("localX")
            .Property<&Self::localY>("localY")
            .Property<&Self::button>("button")
            .Property<&Self::clickCount>("clickCount")
            .Property<&Self::key>("key")
            .Property<&Self::modifiers>("modifiers")
            .Property<&Self::text>("text")
            .Property<&Self::deltaX>("deltaX")
            .Property<&Self::deltaY>("deltaY")
            .Property<&Self::scale>("scale")
            .Property<&Self::rotation>("rotation")
            .Property<&Self::translationX>("translationX")
            .Property<&Self::translationY>("translationY")
            .Property<&Self::scaleDelta>("scaleDelta")
            .Property<&Self::rotationDelta>("rotationDelta")
            .Property<&Self::index>("index")
            .Property<&Self::id>("id")
            .Property<&Self::dragType>("dragType")
            .Property<&Self::effect>("effect")
            .Property<&Self::elapsed>("elapsed")
            .Constructor<>();
        // Static so that the record outlives this lambda and what is filled in from data.info
        // stays valid.
        static core::TypeData data = builder.Build();
        core::FillInternedRecord<Self>(data.info);
        return true;
    }();
    (void)once;
}

namespace
{

void PlaceScriptEvent(GuiEvent& out, core::Float2 position, Node& listener)
{
    // The listener must have a root, since it is used directly. Both results are converted from
    // the same starting position, not one from the other. With the root at the origin and the
    // listener offset by (100, 40), position (130, 50) gives x 130, y 50, localX 30 and localY 10.
    Node* root = listener.GetRootNode();
    core::Float2 const inRoot = root->ConvertToNodeSpace(position);
    core::Float2 const local = listener.ConvertToNodeSpace(position);
    out.x = inRoot.x;
    out.y = inRoot.y;
    out.localX = local.x;
    out.localY = local.y;
}

char8_t const* PointerWord(PointerType type)
{
    // Every pointer type other than Touch reads as "mouse".
    return type == PointerType::Touch ? u8"touch" : u8"mouse";
}

char8_t const* DropEffectWord(DropEffect effect)
{
    // The words are what scripts see, so changing one changes the script interface. Values not
    // listed read as "none".
    switch (effect)
    {
    case DropEffect::Copy:
        return u8"copy";
    case DropEffect::Move:
        return u8"move";
    case DropEffect::Link:
        return u8"link";
    default:
        return u8"none";
    }
}

// Gives the text of a Toggle event that closes. Reasons without a case of their own read as
// "code".
char8_t const* CloseReasonWord(PopupCloseReason reason)
{
    switch (reason)
    {
    case PopupCloseReason::Back:
        return u8"escape";
    case PopupCloseReason::Outside:
        return u8"outside-press";
    case PopupCloseReason::Replaced:
        return u8"replaced";
    case PopupCloseReason::Removed:
        return u8"owner-removed";
    default:
        return u8"code";
    }
}

} // namespace

GuiEvent ScriptEventOf(Event const& event, core::StringView type, Node& listener)
{
    GuiEvent out;
    // Taken from the caller's argument, not derived from event.m_type.
    out.type = core::String(type);
    // Any phase that is neither Capture nor Bubble is reported as "target".
    out.phase = core::String(event.m_phase == EventPhase::Capture  ? u8"capture"
                             : event.m_phase == EventPhase::Bubble ? u8"bubble"
                                                                   : u8"target");
    Node* const target = event.m_target;
    // The type check makes the static_cast valid, as a target may be a Node that is no UIWidget.
    // In that case, or with no target, id stays empty.
    if (target != nullptr && core::IsSameOrDerivedFrom(&target->GetType(), UIWidget::StaticType()))
        out.id = core::String(static_cast<UIWidget const*>(target)->GetId());
    // The event type picks the case, and the dynamic_cast then confirms the class. An event whose
    // class does not match its type leaves the kind's fields at their defaults instead of being
    // misread.
    switch (event.m_type)
    {
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::MouseMove:
    case EventType::MouseEnter:
    case EventType::MouseLeave:
    case EventType::Click:
    case EventType::PointerCancel:
    case EventType::ContextMenu:
        if (auto const* mouse = dynamic_cast<MouseEvent const*>(&event))
        {
            PlaceScriptEvent(out, mouse->m_position, listener);
            out.pointer = core::String(PointerWord(mouse->m_pointerType));
            out.button = static_cast<i32>(mouse->m_button);
            out.clickCount = mouse->m_clickCount;
            out.modifiers = static_cast<i32>(mouse->m_modifiers);
        }
        break;
    case EventType::Wheel:
        if (auto const* wheel = dynamic_cast<WheelEvent const*>(&event))
        {
            // Wheel events fill the position and the deltas only; pointer stays empty and
            // modifiers stay 0.
            PlaceScriptEvent(out, wheel->m_position, listener);
            out.deltaX = wheel->m_delta.x;
            out.deltaY = wheel->m_delta.y;
        }
        break;
    case EventType::KeyDown:
    case EventType::KeyUp:
        if (auto const* key = dynamic_cast<KeyEvent const*>(&event))
        {
            out.key = static_cast<i32>(key->m_key);
            out.modifiers = static_cast<i32>(key->m_modifiers);
        }
        break;
    case EventType::TextInput:
        if (auto const* text = dynamic_cast<TextInputEvent const*>(&event))
            out.text = core::String(text->m_text);
        break;
    case EventType::Link:
        if (auto const* link = dynamic_cast<LinkEvent const*>(&event))
            out.text = core::String(link->m_link);
        break;
    case EventType::Composition:
        if (auto const* composition = dynamic_cast<CompositionEvent const*>(&event))
            out.text = core::String(composition->m_text);
        break;
    case EventType::DragEnter:
    case EventType::DragOver:
    case EventType::DragLeave:
    case EventType::Drop:
    case EventType::DragStart:
    case EventType::DragEnd:
    case EventType::DragQuery:
        if (auto const* drag = dynamic_cast<DragEvent const*>(&event))
        {
            PlaceScriptEvent(out, drag->m_position, listener);
            // Without a payload, dragType and text stay empty, while effect, index and modifiers
            // are still filled.
            if (drag->m_payload != nullptr)
            {
                out.dragType = drag->m_payload->type;
                core::Variant const& value = drag->m_payload->value;
                // A string value is passed on as the text; for a value of any other type the
                // payload's label stands in. The Is test must come before the cast of the raw
                // value pointer.
                out.text = value.Is<core::String>() ? *static_cast<core::String const*>(value.ValuePointer())
                                                    : drag->m_payload->label;
            }
            out.effect = core::String(DropEffectWord(drag->m_effect));
            out.index = drag->m_place;
            out.modifiers = static_cast<i32>(drag->m_modifiers);
        }
        break;
    case EventType::Toggle:
        // One field tells both state and cause: "open" when it opened, otherwise the reason for
        // closing, such as "outside-press" for Outside.
        if (auto const* toggle = dynamic_cast<ToggleEvent const*>(&event))
            out.text = core::String(toggle->m_open ? u8"open" : CloseReasonWord(toggle->m_reason));
        break;
    case EventType::TabClose:
    case EventType::Activate:
        // These types may come as a TabEvent or an ItemEvent, so both are tried, and either way
        // the position lands in index. If neither matches, index stays -1.
        if (auto const* tab = dynamic_cast<TabEvent const*>(&event))
            out.index = tab->m_index;
        else if (auto const* item = dynamic_cast<ItemEvent const*>(&event))
            out.index = item->m_row;
        break;
    case EventType::GestureStart:
    case EventType::GestureChange:
    case EventType::GestureEnd:
    case EventType::GestureCancel:
        if (auto const* gesture = dynamic_cast<GestureEvent const*>(&event))
        {
            PlaceScriptEvent(out, gesture->m_position, listener);
            out.pointer = core::String(PointerWord(gesture->m_pointerType));
            // For other kinds scale and scaleDelta stay at 1 and the rotations at 0, values that
            // change nothing when multiplied or added.
            out.scale = gesture->m_scale;
            out.rotation = gesture->m_rotation;
            out.translationX = gesture->m_translation.x;
            out.translationY = gesture->m_translation.y;
            out.scaleDelta = gesture->m_scaleDelta;
            out.rotationDelta = gesture->m_rotationDelta;
            out.deltaX = gesture->m_delta.x;
            out.deltaY = gesture->m_delta.y;
        }
        break;
    case EventType::TransitionEnd:
    case EventType::AnimationEnd:
        if (auto const* motion = dynamic_cast<MotionEndEvent const*>(&event))
        {
            // The name of the finished motion travels in text, as there is no field of its own for
            // it.
            out.text = core::String(motion->m_name);
            out.elapsed = motion->m_elapsed;
        }
        break;
    case EventType::Named:
        if (auto const* named = dynamic_cast<NamedEvent const*>(&event))
            out.text = core::String(named->m_detail);
        break;
    default:
        break;
    }
    // Returned by value with its own strings, so it does not depend on the event staying alive.
    return out;
}

} // namespace foundation::gui
