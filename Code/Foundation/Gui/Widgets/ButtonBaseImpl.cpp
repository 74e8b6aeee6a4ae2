// The clickable widget base, its exclusive groups and its indicator part.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Widgets/ButtonBase.h"
#include "Foundation/Gui/Widgets/Image.h"
#include "Foundation/Gui/Widgets/Label.h"

namespace foundation::gui
{

// ---- ButtonGroup ----

ButtonGroup::~ButtonGroup()
{
    // A button listed twice is visited twice; the second Forget() finds nothing to remove.
    for (ButtonBase* button : m_buttons)
        button->Forget(this);
}

void ButtonGroup::Join(ButtonBase* button)
{
    if (button == nullptr)
        return;
    // The list may repeat a button, but the button's m_memberOf names each group once, hence the
    // search before the back link is added.
    m_buttons.PushBack(button);
    for (ButtonGroup* group : button->m_memberOf)
    {
        if (group == this)
            return;
    }
    button->m_memberOf.PushBack(this);
}

void ButtonGroup::Leave(ButtonBase* button)
{
    bool still = false;
    bool removed = false;
    // One pass removes the first occurrence and looks for others. From [A, B, A], Leave(A) gives
    // [B, A] and keeps the back link; a second call gives [B] and drops it.
    for (usize i = 0; i < m_buttons.Size();)
    {
        if (m_buttons[i] == button && !removed)
        {
            m_buttons.RemoveAt(i);
            removed = true;
            continue;
        }
        still = still || m_buttons[i] == button;
        ++i;
    }
    if (removed && !still)
        button->Forget(this);
}

void ButtonGroup::RemoveEvery(ButtonBase* button)
{
    // Runs backwards so that a removal does not shift entries still to be visited. It leaves
    // m_memberOf alone, because the button's destructor is iterating that array while it calls
    // this.
    for (usize i = m_buttons.Size(); i-- > 0;)
    {
        if (m_buttons[i] == button)
            m_buttons.RemoveAt(i);
    }
}

// ---- ButtonIndicator ----

ButtonIndicator::ButtonIndicator(ButtonBase* owner) : m_owner(owner)
{
    SetTag(u8"indicator");
    // Keeps the indicator from being the hit target itself, so the pointer finds the button.
    SetHitTestVisible(false);
}

ButtonIndicator::~ButtonIndicator() = default;

core::TypeInfo const& ButtonIndicator::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ButtonIndicator> builder("ButtonIndicator", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::Float2 ButtonIndicator::MeasureContent(core::Float2 available)
{
    (void)available;
    return m_owner != nullptr ? m_owner->IndicatorSize() : core::Float2(0.0f, 0.0f);
}

void ButtonIndicator::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    if (m_owner != nullptr)
        m_owner->DrawIndicator(ctx, GetContentBounds());
}

// ---- ButtonBase ----

ButtonBase::ButtonBase()
{
    SetTabFocusable(true);
    StyleWriteScope const scope(*this);
    SetTextAlignment(TextHAlign::Center, TextVAlign::Middle);
    // Read, changed and written back, so that the other layout fields keep their values. The row
    // direction puts the parts side by side in child order: indicator, icon, text.
    LayoutStyle layout = GetLayoutStyle();
    layout.flexDirection = Direction::Row;
    layout.alignItems = Align::Center;
    layout.columnGap = 6.0f;
    SetLayoutStyle(layout);
}

ButtonBase::~ButtonBase()
{
    // RemoveEvery() and not Leave(), which would call Forget() and edit m_memberOf during this
    // loop. Afterwards no group holds a pointer to the dying button.
    for (ButtonGroup* group : m_memberOf)
        group->RemoveEvery(this);
    m_memberOf.Clear();
}

core::TypeInfo const& ButtonBase::StaticType()
{
    static core::TypeData const data = []
    {
        // Property writes go through the ordinary setters, so their limits hold here too: a
        // repeatInterval of 0 is stored as 0.01, and checked = true is ignored on a button that is
        // no toggle.
        core::TypeBuilder<ButtonBase> builder("ButtonBase", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"button"));
        builder.Attribute("accessActivate", true);
        builder.AccessorProperty<&ButtonBase::GetText, &ButtonBase::SetText>("text")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("translatable", true);
        builder.AccessorProperty<&ButtonBase::IsToggle, &ButtonBase::SetToggle>("toggle")
            .PropAttribute("css", core::String(u8"toggle"));
        builder.AccessorProperty<&ButtonBase::IsChecked, &ButtonBase::SetChecked>("checked")
            .PropAttribute("css", core::String(u8"checked"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&ButtonBase::GetName, &ButtonBase::SetName>("name")
            .PropAttribute("css", core::String(u8"name"));
        builder.AccessorProperty<&ButtonBase::GetActionOnName, &ButtonBase::SetActionOnName>("actionOn")
            .PropAttribute("css", core::String(u8"action-on"));
        builder.AccessorProperty<&ButtonBase::IsRepeat, &ButtonBase::SetRepeat>("repeat")
            .PropAttribute("css", core::String(u8"repeat"));
        builder.AccessorProperty<&ButtonBase::GetRepeatDelay, &ButtonBase::SetRepeatDelay>("repeatDelay")
            .PropAttribute("css", core::String(u8"repeat-delay"));
        builder.AccessorProperty<&ButtonBase::GetRepeatInterval, &ButtonBase::SetRepeatInterval>("repeatInterval")
            .PropAttribute("css", core::String(u8"repeat-interval"));
        builder.AccessorProperty<&ButtonBase::GetIconSource, &ButtonBase::SetIconSource>("icon")
            .PropAttribute("css", core::String(u8"icon"));
        builder.AccessorProperty<&ButtonBase::GetCheckedIconSource, &ButtonBase::SetCheckedIconSource>("checkedIcon")
            .PropAttribute("css", core::String(u8"checked-icon"));
        builder.Method<&ElementCast<ButtonBase>, ButtonBase, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void ButtonBase::Forget(ButtonGroup* group)
{
    for (usize i = m_memberOf.Size(); i-- > 0;)
    {
        if (m_memberOf[i] == group)
            m_memberOf.RemoveAt(i);
    }
}

void ButtonBase::SetActionOnName(core::String const& name)
{
    m_actionOn = name == core::StringView(u8"press") ? ButtonAction::Press : ButtonAction::Release;
}

core::String ButtonBase::GetActionOnName() const
{
    return core::String(m_actionOn == ButtonAction::Press ? u8"press" : u8"release");
}

void ButtonBase::SetRepeatDelay(f32 seconds)
{
    m_repeatDelay = seconds > 0.0f ? seconds : 0.0f;
}

void ButtonBase::SetRepeatInterval(f32 seconds)
{
    // The interval must stay positive, since the loop in StartRepeat() subtracts it until less
    // than one interval is left and would not end with 0. The comparison also turns NaN into 0.01.
    m_repeatInterval = seconds > 0.01f ? seconds : 0.01f;
}

void ButtonBase::SetToggle(bool toggle)
{
    if (m_toggle == toggle)
        return;
    m_toggle = toggle;
    // A button that stops being a toggle must not stay checked, because SetChecked(true) would
    // refuse that state.
    if (!toggle)
        ApplyChecked(false);
}

void ButtonBase::SetChecked(bool checked)
{
    // The toggle test lives here; ApplyChecked() does not repeat it, so its direct callers have to
    // make it themselves.
    if (!checked || m_toggle)
        ApplyChecked(checked);
}

bool ButtonBase::IsChecked() const
{
    m_checkedObservable.Track();
    return m_checked;
}

void ButtonBase::ApplyChecked(bool checked)
{
    // An equal value still goes on while the button is indeterminate, because applying a state
    // also ends the mixed one.
    if (checked == m_checked && !m_indeterminate)
        return;
    bool const changed = checked != m_checked;
    m_indeterminate = false;
    m_checked = checked;
    MarkStyleStateDirty(StyleState::Checked | StyleState::Indeterminate);
    RedrawIndicator();
    if (changed)
    {
        // Without a checked icon the picture does not depend on the state. Calling
        // ShowIconSource() regardless would also remove an icon given through SetIcon() when both
        // sources are empty.
        if (!m_checkedIconSource.IsEmpty())
            ShowIconSource();
        m_checkedObservable.Notify();
        OnCheckedChange();
    }
    // Runs after m_checked is stored. The nested calls pass false and so skip this block, which
    // keeps the recursion one level deep. The others are unchecked silently: their toggle
    // callbacks do not run.
    if (m_checked)
    {
        core::Array<ButtonBase*> group;
        CollectGroup(group);
        for (ButtonBase* other : group)
        {
            if (other != this && other->m_toggle)
                other->ApplyChecked(false);
        }
    }
}

void ButtonBase::NotifyUserToggle(bool was)
{
    if (m_checked == was)
        return;
    if (m_onToggled)
        m_onToggled(m_checked);
    // The group hears only of the button that became checked, so moving from A to B reports B
    // once. m_checked is read again because the toggle callback may have changed it.
    if (m_checked && m_group && m_group->m_onChanged)
        m_group->m_onChanged(this);
    SendEvent(Event(EventType::Change, this));
}

void ButtonBase::ChangeCheckedByUser(bool checked)
{
    // The callbacks may release the last outside reference to this button; the pin holds one until
    // the function returns.
    core::RefPtr<Node> const pin = PinWhileLive();
    bool const was = m_checked;
    ApplyChecked(checked);
    NotifyUserToggle(was);
}

void ButtonBase::SetIndeterminateState(bool indeterminate)
{
    if (m_indeterminate == indeterminate)
        return;
    // m_checked keeps its value and its observers are not notified, so a button can be checked and
    // mixed at once.
    m_indeterminate = indeterminate;
    MarkStyleStateDirty(StyleState::Indeterminate);
    RedrawIndicator();
}

bool ButtonBase::KeepsChecked() const
{
    // An explicit group decides alone; the button's own flag and name count only without one.
    // Activate() computes the exact opposite as mayUncheck, so the two must change together.
    if (m_group)
        return !m_group->AllowsNone();
    return m_keepsChecked || !m_name.IsEmpty();
}

void ButtonBase::SetGroup(core::RefPtr<ButtonGroup> group)
{
    // Setting the same group again must not leave and rejoin, which would move the button to the
    // end of the order that the arrow keys follow.
    if (group.Get() == m_group.Get())
        return;
    if (m_group)
        m_group->Leave(this);
    m_group = std::move(group);
    if (m_group)
        m_group->Join(this);
}

void ButtonBase::CollectGroup(core::Array<ButtonBase*>& out) const
{
    if (m_group)
    {
        // The result includes this button, so callers have to skip it where that matters.
        for (ButtonBase* member : m_group->GetButtons())
            out.PushBack(member);
        return;
    }
    if (m_name.IsEmpty())
        return;
    // Names are matched over the whole tree, from the topmost ancestor down. A button with neither
    // group nor name has already returned with nothing added.
    Node const* top = this;
    while (top->GetParent() != nullptr)
        top = top->GetParent();
    CollectNamed(*top, out);
}

void ButtonBase::CollectNamed(Node const& node, core::Array<ButtonBase*>& out) const
{
    core::TypeInfo const& buttonType = StaticType();
    for (u64 i = 0; i < node.ChildCount(); ++i)
    {
        Node* const child = node.GetChildAt(i);
        if (core::IsSameOrDerivedFrom(&child->GetType(), buttonType))
        {
            auto* const button = static_cast<ButtonBase*>(child);
            if (!button->m_group && button->m_name == m_name)
                out.PushBack(button);
        }
        // Each child is added before its descendants, so the result is in tree order, which
        // OnKeyDown() uses as its order of movement.
        CollectNamed(*child, out);
    }
}

void ButtonBase::Activate()
{
    core::RefPtr<Node> const pin = PinWhileLive();
    // With a bound command the button does not flip itself; its checked state then arrives through
    // OnBoundCommandState().
    if (m_toggle && !HasCommand())
    {
        bool const was = m_checked;
        // A mixed button becomes checked whatever m_checked says. For a checked radio button with
        // a name and no group, target and mayUncheck are both false: it stays checked and no
        // toggle is reported, but the click callback below still runs.
        bool const target = !m_checked || m_indeterminate;
        bool const mayUncheck = m_group ? m_group->AllowsNone() : (!m_keepsChecked && m_name.IsEmpty());
        if (target || mayUncheck)
            ApplyChecked(target);
        NotifyUserToggle(was);
    }
    if (HasCommand())
        RunBoundCommand();
    if (m_onClick)
        m_onClick();
}

void ButtonBase::StartRepeat()
{
    m_repeatHeld = true;
    // Starting below zero by the delay makes the first repeat due after delay plus interval: with
    // 0.5 s and 0.08 s that is about 0.58 s after the press, then every 0.08 s.
    m_repeatElapsed = -static_cast<f64>(m_repeatDelay) * 1e9;
    // A new press while the earlier action still runs only renews the two values above, so one
    // button does not get two repeat actions.
    if (m_repeatRunning || GetActionManager() == nullptr)
        return;
    // The action targets this button weakly: the manager drops it once the
    // button is gone, before the function could run again.
    auto action = core::MakeRef<TickAction>(RefCounted::MemoryAllocator(), [this](core::Duration elapsed) {
        if (!m_repeatHeld || !IsTreeEnabled())
        {
            m_repeatHeld = false;
            // Cleared together with returning false; left set, it would keep later presses from
            // starting an action.
            m_repeatRunning = false;
            return false;
        }
        // Time off the button is not counted: repeating pauses and resumes where it stopped.
        if (!IsHovered())
            return true;
        m_repeatElapsed += static_cast<f64>(elapsed);
        f64 const interval = static_cast<f64>(m_repeatInterval) * 1e9;
        // A long frame catches up: 200 ms against an interval of 80 ms activates twice and keeps
        // 40 ms. The held flag is tested each round because an activation may end the hold.
        while (m_repeatHeld && m_repeatElapsed >= interval)
        {
            m_repeatElapsed -= interval;
            ActivateAsClick();
        }
        return true;
    });
    if (!action)
        return;
    m_repeatRunning = true;
    RunAction(std::move(action));
}

void ButtonBase::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left || (m_actionOn != ButtonAction::Press && !m_repeat))
        return;
    event.m_stopped = true;
    // The press is the activation here, so the click that would follow on release is suppressed
    // first; otherwise one press would activate twice.
    if (EventDispatcher* const dispatcher = GetEventDispatcher())
        dispatcher->SuppressClick();
    core::RefPtr<Node> const pin = PinWhileLive();
    ActivateAsClick();
    // Read after the activation, whose handlers may have switched repeating off.
    if (m_repeat)
        StartRepeat();
}

void ButtonBase::OnMouseUp(MouseEvent const& event)
{
    (void)event;
    // Only the flag is cleared; the running action sees it on its next tick and ends itself.
    m_repeatHeld = false;
}

void ButtonBase::OnPointerCancel(MouseEvent const& event)
{
    (void)event;
    m_repeatHeld = false;
}

void ButtonBase::OnMouseClick(MouseEvent const& event)
{
    event.m_stopped = true;
    Activate();
}

bool ButtonBase::OnActivate()
{
    return ActivateAsClick();
}

void ButtonBase::OnKeyDown(KeyEvent const& event)
{
    if (!m_toggle || event.m_modifiers != 0)
        return;
    KeyCode const key = static_cast<KeyCode>(event.m_key);
    i32 step = 0;
    if (key == KeyCode::Down)
        step = 1;
    else if (key == KeyCode::Up)
        step = -1;
    else if (key == KeyCode::Left || key == KeyCode::Right)
        step = InlineStep(key);
    if (step == 0)
        return;
    core::Array<ButtonBase*> group;
    CollectGroup(group);
    usize const n = group.Size();
    // n stands for "not found" and is tested below together with groups too small to move in.
    usize self = n;
    for (usize i = 0; i < n; ++i)
    {
        if (group[i] == this)
        {
            self = i;
            break;
        }
    }
    if (n < 2 || self == n)
        return;
    event.m_stopped = true;
    for (usize k = 1; k < n; ++k)
    {
        // n is added before subtracting because usize would wrap below zero. With n = 4 and self =
        // 1, stepping back visits 0, 3, 2; k stays below n, so the search does not return to this
        // button.
        usize const at = step > 0 ? (self + k) % n : (self + n - k % n) % n;
        ButtonBase* const member = group[at];
        if (!member->IsTreeEnabled() || !member->IsDisplayed() || !member->IsTabFocusable())
            continue;
        member->RequestFocus();
        // A member already checked only takes the focus; activating it could uncheck it in a group
        // that allows none.
        if (!member->m_checked)
            member->ActivateAsClick();
        return;
    }
}

void ButtonBase::SetText(core::StringView text)
{
    // Marks the text as the caller's own, so a later command label does not replace it unless it
    // is empty.
    m_textFromCommand = false;
    ApplyText(text);
}

void ButtonBase::ApplyText(core::StringView text)
{
    ParsedMnemonic const parsed = ParseMnemonic(text);
    m_mnemonic = parsed.Mnemonic;
    // No label is made for empty text, but an existing one is kept and emptied.
    if (parsed.Text.IsEmpty() && !m_textPart)
        return;
    if (!m_textPart)
    {
        m_textPart = core::MakeRef<Label>(RefCounted::MemoryAllocator());
        if (!m_textPart)
            return;
        m_textPart->SetTag(u8"text");
        m_textPart->SetHitTestVisible(false);
        {
            StyleWriteScope const scope(*m_textPart);
            m_textPart->SetTextAlignment(GetTextAlignH(), TextVAlign::Middle);
            LayoutStyle layout = m_textPart->GetLayoutStyle();
            // The label takes the free width of the row, which gives its horizontal alignment room
            // to act.
            layout.flexGrow = 1.0f;
            m_textPart->SetLayoutStyle(layout);
        }
        ShareTextStyle(*m_textPart, true);
        // Placed after whichever parts exist: index 2 with indicator and icon, 1 with one of them,
        // 0 with neither.
        AddChildAt(m_textPart.Get(), PartIndex() + (m_iconPart ? 1 : 0));
    }
    // Set before the comparison too, so a mnemonic that moves within unchanged text still takes
    // effect; observers are notified only when the text itself differs.
    m_textPart->SetMnemonicRange(parsed.Start, parsed.End);
    if (m_textPart->GetTextLayout().GetString() != parsed.Text.View())
    {
        m_textPart->SetText(parsed.Text);
        m_textPart->SetMnemonicRange(parsed.Start, parsed.End);
        m_textObservable.Notify();
    }
}

core::StringView ButtonBase::GetText() const
{
    m_textObservable.Track();
    return m_textPart ? m_textPart->GetTextLayout().GetString() : core::StringView();
}

void ButtonBase::SetIcon(core::RefPtr<Drawable> icon)
{
    if (icon)
    {
        EnsureIconPart();
        if (m_iconPart)
            m_iconPart->SetDrawable(std::move(icon));
        return;
    }
    if (m_iconPart)
    {
        m_iconPart->RemoveFromParent();
        m_iconPart = nullptr;
    }
}

void ButtonBase::SetIconSource(core::String const& source)
{
    m_iconSource = source;
    ShowIconSource();
}

void ButtonBase::SetCheckedIconSource(core::String const& source)
{
    m_checkedIconSource = source;
    ShowIconSource();
}

void ButtonBase::ShowIconSource()
{
    // The checked source falls back to the normal one when empty. If the chosen source is empty,
    // the icon part is removed, even one that SetIcon() filled.
    core::String const& source = m_checked && !m_checkedIconSource.IsEmpty() ? m_checkedIconSource : m_iconSource;
    if (!source.IsEmpty())
    {
        EnsureIconPart();
        if (m_iconPart)
            m_iconPart->SetSource(source);
        return;
    }
    if (m_iconPart)
    {
        m_iconPart->RemoveFromParent();
        m_iconPart = nullptr;
    }
}

void ButtonBase::EnsureIconPart()
{
    if (m_iconPart)
        return;
    m_iconPart = core::MakeRef<Image>(RefCounted::MemoryAllocator());
    if (!m_iconPart)
        return;
    m_iconPart->SetTag(u8"icon");
    m_iconPart->SetHitTestVisible(false);
    m_iconPart->SetFit(ObjectFit::Contain);
    AddChildAt(m_iconPart.Get(), PartIndex());
}

void ButtonBase::MakeIndicator()
{
    if (m_indicatorPart)
        return;
    m_indicatorPart = core::MakeRef<ButtonIndicator>(RefCounted::MemoryAllocator(), this);
    // Index 0 keeps the indicator in front even when icon or text were made earlier.
    if (m_indicatorPart)
        AddChildAt(m_indicatorPart.Get(), 0);
}

void ButtonBase::RedrawIndicator()
{
    Invalidate();
    if (m_indicatorPart)
        m_indicatorPart->Invalidate();
}

f32 ButtonBase::BaselineAt(core::Float2 size) const
{
    if (!m_textPart || !m_textPart->IsDisplayed())
        return UIWidget::BaselineAt(size);
    Thickness const chrome = GetChrome();
    Thickness const own = m_textPart->GetChrome();
    f32 h = m_textPart->GetHeight();
    // A label without a height yet is taken as one line plus its own chrome.
    if (!(h > 0.0f))
        h = m_textPart->GetTextLayout().GetLineHeight() + own.top + own.bottom;
    // Centres the label in the content box: for height 40, chrome 4 above and below and h = 20,
    // top is (32 - 20) / 2 + 4 = 10. A label taller than the box gives a smaller offset and
    // overflows evenly.
    f32 const top = (core::Max(size.y - chrome.top - chrome.bottom, 0.0f) - h) * 0.5f + chrome.top;
    return top + m_textPart->BaselineAt(core::Float2(m_textPart->GetWidth(), h));
}

bool ButtonBase::IsCurrentInGroup() const
{
    // A checked button that the user can freely uncheck is not the current one of a set.
    return m_checked && KeepsChecked();
}

void ButtonBase::OnBoundCommandState(BoundCommandState const& state)
{
    SetEnabled(state.available);
    // Applied without user notifications: the change comes from the command, not from a click.
    if (m_toggle)
        ApplyChecked(state.checked);
}

void ButtonBase::OnBoundCommandText(core::StringView label, core::StringView icon, core::StringView shortcut)
{
    (void)icon;
    (void)shortcut;
    // A command label fills empty text or replaces an earlier command label. After SetText("Go")
    // the flag is false, so later labels are ignored.
    if (!GetText().IsEmpty() && !m_textFromCommand)
        return;
    ApplyText(label);
    m_textFromCommand = true;
}

bool ButtonBase::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"text"))
    {
        m_textFromCommand = false;
        ApplyText(value);
        return true;
    }
    return UIWidget::SetMarkupAttribute(name, value);
}

void ButtonBase::OnTextStyleChange()
{
    // Without a label there is nothing to update; ApplyText() shares the style when it makes one.
    if (!m_textPart)
        return;
    ShareTextStyle(*m_textPart, true);
    StyleWriteScope const scope(*m_textPart);
    m_textPart->SetTextAlignment(GetTextAlignH(), TextVAlign::Middle);
}

u32 ButtonBase::GetWidgetStates() const
{
    return (m_checked ? WidgetState::Checked : 0u) | (m_indeterminate ? WidgetState::Mixed : 0u);
}

} // namespace foundation::gui
