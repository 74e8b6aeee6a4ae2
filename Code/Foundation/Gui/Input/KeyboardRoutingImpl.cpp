// Keys, text and pad buttons into the tree: the key target, drags steered by
// keys, capture of all keys by a focused node, Tab, the keystroke router,
// mnemonics, activation, capture of the next key for rebinding, and the
// queries the host drives its text input with.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{

constexpr u32 kKeyEnter = 1;
constexpr u32 kKeyEscape = 2;
constexpr u32 kKeyTab = 4;
constexpr u32 kKeySpace = 5;

bool KeyboardIsModifierKey(u32 key)
{
    // This range must cover the same keys as the cases of KeyboardOwnBit.
    return key >= 109 && key <= 116;
}

// The modifier bit a modifier key sets itself.
u32 KeyboardOwnBit(u32 key)
{
    // Callers mask this bit off, so that a modifier key pressed alone compares as having no
    // modifiers: key 109 with Ctrl set becomes key 109 with 0.
    switch (key)
    {
    case 109:
    case 113:
        return KeyModifier::Ctrl;
    case 110:
    case 114:
        return KeyModifier::Shift;
    case 111:
    case 115:
        return KeyModifier::Alt;
    case 112:
    case 116:
        return KeyModifier::Super;
    default:
        return 0;
    }
}

bool KeyboardIsAlt(u32 key)
{
    return key == 111 || key == 115;
}

// Searches depth first, parents before children, so of two nodes with the same mnemonic the
// earlier one wins. A hidden or disabled node rules out its whole subtree. The character must not
// be 0, which is what a node without a mnemonic reports.
Node* KeyboardFindMnemonic(Node& node, char32_t ch)
{
    if (!node.IsVisible() || !node.IsDisplayed() || !node.IsTreeEnabled())
        return nullptr;
    if (node.GetMnemonic() == ch)
        return &node;
    for (u64 i = 0; i < node.ChildCount(); ++i)
        if (Node* found = KeyboardFindMnemonic(*node.GetChildAt(i), ch))
            return found;
    return nullptr;
}

void KeyboardInvalidateTree(Node& node)
{
    node.Invalidate();
    for (u64 i = 0; i < node.ChildCount(); ++i)
        KeyboardInvalidateTree(*node.GetChildAt(i));
}

void KeyboardInvalidateMnemonics(Node& node)
{
    if (node.GetMnemonic() != 0)
    {
        // The node's whole subtree is invalidated, so there is no need to search below it for
        // further mnemonics.
        KeyboardInvalidateTree(node);
        return;
    }
    for (u64 i = 0; i < node.ChildCount(); ++i)
        KeyboardInvalidateMnemonics(*node.GetChildAt(i));
}

} // namespace

bool EventDispatcher::InjectKeyDown(u32 key, u32 modifiers)
{
    return KeyDownFrom(InputKind::Keyboard, key, modifiers);
}

// Offers the key in a fixed order, and the first taker ends it: key capture, a running drag, a
// focused node that captures all keys, the routed event, Tab, the keystroke router, mnemonics,
// then activation and arrow focus moves. The result tells whether the key was used.
bool EventDispatcher::KeyDownFrom(InputKind kind, u32 key, u32 modifiers)
{
    NoteInput();
    DropHiddenFocus();
    ApplyInputKind(kind);
    // The flag covers one key press only, so each new key down lifts it before the capture below
    // may set it again.
    m_swallowText = false;
    if (KeyboardIsAlt(key) && !m_altHeld)
    {
        m_altHeld = true;
        if (!m_mnemonicsAlwaysShown)
            RedrawMnemonics();
    }
    if (m_capturingKey)
    {
        if (key == kKeyEscape && modifiers == 0 && !m_captureEscape)
            CancelKeyCapture();
        else if (!KeyboardIsModifierKey(key))
        {
            // By the time the host sends the text of this key, m_capturingKey is false again.
            // Without the flag, InjectText would type the captured key into the focused node.
            m_swallowText = true;
            TakeCapturedKey(Keystroke{key, modifiers, false});
        }
        else
            m_captureModifier = KeyCode(key);
        // A modifier key is only remembered here. InjectKeyUp captures it on release, so that Ctrl
        // followed by another key can still be taken as a combination.
        return true;
    }
    if (m_dragging)
    {
        if (key == kKeyEscape)
        {
            FinishDrag(DropEffect::None, nullptr, true);
            return true;
        }
        // In a keyboard drag the remaining keys fall through, so arrows and Tab can still move the
        // focus that steers it. A pointer drag swallows them and asks the drop target again only
        // when the modifiers change.
        if (m_keyboardDrag)
        {
            if ((key == kKeyEnter || key == kKeySpace) && modifiers == 0)
            {
                QueryAtFocus();
                Drop();
                return true;
            }
        }
        else
        {
            if (modifiers != m_dragModifiers)
            {
                m_dragModifiers = modifiers;
                QueryDrop(m_mousePosition);
            }
            return true;
        }
    }
    if (m_focusNode != nullptr && m_focusNode->GetCapturesAllKeys())
    {
        u32 const held = modifiers & ~KeyboardOwnBit(key);
        if (key == m_captureRelease.key && held == m_captureRelease.modifiers && !m_captureRelease.pad)
        {
            // Capture is switched off before the event, so handlers find the keys already
            // released, and the reference keeps the node alive while they run.
            Node* const node = m_focusNode;
            core::RefPtr<Node> const hold = node->PinWhileLive();
            node->SetCapturesAllKeys(false);
            NamedEvent released(node, u8"keysreleased", u8"");
            node->SendEvent(released);
            return true;
        }
        // The key counts as used even if the node ignored it, which keeps Tab, the router and
        // mnemonics from acting during capture.
        RouteKey(EventType::KeyDown, key, modifiers);
        return true;
    }
    if (m_tooltipTarget != nullptr)
        m_tooltipSuppressed = true;
    ClosePopupsOfKind(PopupKind::Tooltip, PopupCloseReason::Explicit);
    if (RouteKey(EventType::KeyDown, key, modifiers))
    {
        // Handling the key may have moved the focus, and a keyboard drag takes its drop target
        // from there.
        if (m_dragging && m_keyboardDrag)
            QueryAtFocus();
        return true;
    }
    // Shift only picks the direction. If the focused node captures Tab, Ctrl+Tab moves the focus
    // and plain Tab or Shift+Tab is used up without moving it; otherwise plain Tab moves it and
    // Ctrl+Tab goes on to the router.
    u32 const withoutShift = modifiers & ~KeyModifier::Shift;
    if (key == kKeyTab)
    {
        bool const captures = m_focusNode != nullptr && m_focusNode->GetTabCaptures();
        if (withoutShift == (captures ? KeyModifier::Ctrl : 0u))
            return (modifiers & KeyModifier::Shift) != 0 ? FocusPrevious() : FocusNext();
        if (captures && withoutShift == 0)
            return true;
    }
    if (m_keystrokeRouter && m_keystrokeRouter(Keystroke{key, modifiers & ~KeyboardOwnBit(key), false}))
        return true;
    // Alt must be the only modifier. The result is final even if no mnemonic matches, so Alt with
    // an arrow does not move the focus.
    if (modifiers == KeyModifier::Alt)
        return ActivateMnemonic(MnemonicOfKey(KeyCode(key)));
    if (modifiers != 0)
        return false;
    switch (key)
    {
    case kKeyEnter:
    case kKeySpace:
        return Activate();
    case 12:
        return MoveFocus(NavDirection::Left);
    case 13:
        return MoveFocus(NavDirection::Right);
    case 14:
        return MoveFocus(NavDirection::Up);
    case 15:
        return MoveFocus(NavDirection::Down);
    default:
        return false;
    }
}

bool EventDispatcher::InjectKeyUp(u32 key, u32 modifiers)
{
    if (KeyboardIsAlt(key) && m_altHeld)
    {
        m_altHeld = false;
        if (!m_mnemonicsAlwaysShown)
            RedrawMnemonics();
    }
    if (m_capturingKey)
    {
        // Only the modifier pressed last completes the capture. After Ctrl down and Shift down,
        // releasing Shift yields Shift with Ctrl held, while releasing Ctrl first captures nothing
        // yet.
        if (m_captureModifier != KeyCode(0) && key == static_cast<u32>(m_captureModifier))
            TakeCapturedKey(Keystroke{key, modifiers & ~KeyboardOwnBit(key), false});
        return true;
    }
    if (m_dragging && !m_keyboardDrag)
    {
        if (modifiers != m_dragModifiers)
        {
            m_dragModifiers = modifiers;
            QueryDrop(m_mousePosition);
        }
        return true;
    }
    return RouteKey(EventType::KeyUp, key, modifiers);
}

bool EventDispatcher::InjectText(core::StringView text)
{
    // The flag is used up by one text event; text that arrives while a capture is pending is
    // dropped too.
    if (m_capturingKey || m_swallowText)
    {
        m_swallowText = false;
        return true;
    }
    Node* const target = KeyTarget();
    if (target == nullptr)
        return false;
    core::RefPtr<Node> const hold = target->PinWhileLive();
    TextInputEvent event(target, text);
    return target->RouteEvent(event);
}

bool EventDispatcher::InjectComposition(core::StringView text, int cursor)
{
    Node* const target = KeyTarget();
    if (target == nullptr)
        return false;
    core::RefPtr<Node> const hold = target->PinWhileLive();
    CompositionEvent event(target, text, cursor);
    return target->RouteEvent(event);
}

void EventDispatcher::InjectPadButton(PadButton button)
{
    // While the focused node captures all keys, a pad button does nothing here, not even note
    // input or change the input kind.
    if (PadCaptured())
        return;
    NoteInput();
    DropHiddenFocus();
    ApplyInputKind(InputKind::Pad);
    m_keyboardCue = true;
    if (m_focusNode != nullptr)
        m_focusNode->SetFocusVisible(true);
    // The last member marks a pad button, whose number could otherwise be mistaken for an equal
    // key code.
    Keystroke const keystroke{static_cast<u32>(button), 0, true};
    if (m_capturingKey)
    {
        TakeCapturedKey(keystroke);
        return;
    }
    if (m_keystrokeRouter && m_keystrokeRouter(keystroke))
        return;
    if (button == PadButton::East)
    {
        // East acts as Escape and takes the full key path, so it also cancels a drag and reaches
        // the focused node as a key down.
        KeyDownFrom(InputKind::Pad, kKeyEscape, 0);
        return;
    }
    if (button != PadButton::South)
        return;
    if (m_dragging && m_keyboardDrag)
    {
        QueryAtFocus();
        Drop();
        return;
    }
    if (m_focusNode != nullptr && m_focusNode->IsTreeEnabled())
    {
        core::RefPtr<Node> const hold = m_focusNode->PinWhileLive();
        m_focusNode->HandleActivate();
    }
}

bool EventDispatcher::Activate()
{
    if (m_dragging && m_keyboardDrag)
    {
        QueryAtFocus();
        Drop();
        return true;
    }
    if (m_focusNode == nullptr || !m_focusNode->IsTreeEnabled())
        return false;
    // Activation may run code that removes the node, so it is pinned for the length of the call.
    core::RefPtr<Node> const hold = m_focusNode->PinWhileLive();
    return m_focusNode->HandleActivate();
}

// ---- Text input of the host ----

bool EventDispatcher::WantsTextInput() const
{
    return m_focusNode != nullptr && m_focusNode->WantsTextInput();
}

bool EventDispatcher::IsTextInputSecret() const
{
    return m_focusNode != nullptr && m_focusNode->IsTextInputSecret();
}

bool EventDispatcher::GetTextInputArea(Rect& area, float& caret) const
{
    if (!WantsTextInput())
        return false;
    Rect local;
    f32 caretX = 0.0f;
    if (!m_focusNode->GetTextInputArea(local, caretX))
        return false;
    // Two opposite corners are converted, then sorted with Min and Abs, since a mirrored node
    // swaps them. Corners at x 140 and 100 give an area at 100 of width 40, and a caret at 130 is
    // then reported as 30 from its left edge. On false, neither output is written.
    core::Float2 const a = m_focusNode->ConvertToWorldSpace(core::Float2(local.x, local.y));
    core::Float2 const b = m_focusNode->ConvertToWorldSpace(core::Float2(local.x + local.width, local.y + local.height));
    core::Float2 const c = m_focusNode->ConvertToWorldSpace(core::Float2(caretX, local.y));
    area = Rect(core::Min(a.x, b.x), core::Min(a.y, b.y), core::Abs(b.x - a.x), core::Abs(b.y - a.y));
    caret = c.x - area.x;
    return true;
}

bool EventDispatcher::PadCaptured() const
{
    return m_focusNode != nullptr && m_focusNode->GetCapturesAllKeys();
}

// ---- Capture of the next key ----

void EventDispatcher::CaptureNextKey(core::Function<void(Keystroke const&)> onKey, core::Function<void()> onCancel,
                                     bool captureEscape)
{
    // A pending capture is cancelled first, so its cancel callback runs before the new callbacks
    // replace it.
    CancelKeyCapture();
    m_onCapturedKey = std::move(onKey);
    m_onCaptureCancelled = std::move(onCancel);
    m_captureEscape = captureEscape;
    m_capturingKey = true;
    m_captureModifier = KeyCode(0);
}

void EventDispatcher::CancelKeyCapture()
{
    if (!m_capturingKey)
        return;
    m_capturingKey = false;
    // The callback is moved out and both members are emptied before the call, so it may start a
    // new capture without that one being wiped afterwards.
    core::Function<void()> cancel = std::move(m_onCaptureCancelled);
    m_onCaptureCancelled = {};
    m_onCapturedKey = {};
    if (cancel)
        cancel();
}

void EventDispatcher::TakeCapturedKey(Keystroke const& keystroke)
{
    // The state is reset before the callback for the same reason as in CancelKeyCapture. A capture
    // ends in one of its two callbacks, not both.
    m_capturingKey = false;
    core::Function<void(Keystroke const&)> onKey = std::move(m_onCapturedKey);
    m_onCapturedKey = {};
    m_onCaptureCancelled = {};
    if (onKey)
        onKey(keystroke);
}

// ---- Mnemonics ----

char32_t EventDispatcher::MnemonicOfKey(KeyCode key)
{
    u32 const code = static_cast<u32>(key);
    for (u32 i = 0; i < 26; ++i)
        if (kLetterKeys[i] == code)
            return char32_t(U'a' + i);
    // These codes map onto the digits by a fixed offset: 42 + 6 is 48, '0', and 51 + 6 is 57, '9'.
    if (code >= 42 && code <= 51)
        return char32_t(code + 6);
    return 0;
}

bool EventDispatcher::ActivateMnemonic(char32_t ch)
{
    if (ch == 0)
        return false;
    Node* scope = nullptr;
    // The last popup that is not a tooltip limits the search. If it lacks the mnemonic, nothing
    // outside it is tried. The decrement inside the condition lets the unsigned index stop cleanly
    // at 0.
    for (usize i = m_popups.Size(); i-- > 0 && scope == nullptr;)
        if (m_popups[i].options.kind != PopupKind::Tooltip)
            scope = m_popups[i].popup.Get();
    if (scope == nullptr)
        scope = FocusScopeRoot();
    if (scope == nullptr)
        return false;
    Node* const found = KeyboardFindMnemonic(*scope, ch);
    if (found == nullptr)
        return false;
    core::RefPtr<Node> const hold = found->PinWhileLive();
    UseKeyboard();
    // A node that Tab cannot reach is still activated, but the focus stays where it was.
    if (found->IsTabFocusable())
        SetFocusNode(found);
    found->HandleActivate();
    return true;
}

void EventDispatcher::SetAltHeld(bool held)
{
    if (held == m_altHeld)
        return;
    // Visibility is compared before and after the change, so nothing is redrawn when Alt makes no
    // visible difference, for instance with mnemonics always shown.
    bool const shown = AreMnemonicsShown();
    m_altHeld = held;
    if (AreMnemonicsShown() != shown)
        RedrawMnemonics();
}

void EventDispatcher::SetMnemonicsAlwaysShown(bool shown)
{
    if (shown == m_mnemonicsAlwaysShown)
        return;
    bool const before = AreMnemonicsShown();
    m_mnemonicsAlwaysShown = shown;
    if (AreMnemonicsShown() != before)
        RedrawMnemonics();
}

void EventDispatcher::RedrawMnemonics()
{
    if (m_root != nullptr)
        KeyboardInvalidateMnemonics(*m_root);
    // Popups are walked in addition to the root's tree, so their mnemonics change together with
    // the rest.
    for (PopupEntry const& entry : m_popups)
        KeyboardInvalidateMnemonics(*entry.popup);
}

} // namespace foundation::gui
