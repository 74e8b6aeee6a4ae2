// The number field: its value and limits, formatting and typed
// expressions, stepping, scrubbing, the arrow column, and the spin button.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Gui/Widgets/ExpressionParser.h"
#include "Foundation/Gui/Widgets/NumberField.h"
#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::gui
{

namespace
{
// The column and its gap together take 18 px. ShowsArrows, EditBounds and OnLayout all build on
// these two values and must agree on them.
constexpr f32 kNumberArrowWidth = 16.0f;
constexpr f32 kNumberArrowGap = 2.0f;
// From here on a double has no fraction, and no 64-bit integer holds all.
constexpr f64 kNumberWholeFrom = 4503599627370496.0;

// NaN counts as different from everything, itself included, so Reconstrained tests for it
// separately.
bool NumberDiffers(f64 a, f64 b)
{
    return !(a == b);
}
} // namespace

// ---- SpinButton ----

SpinButton::SpinButton(bool up) : m_up(up)
{
    SetTag(u8"spinbutton");
    AddClass(up ? u8"up" : u8"down");
    // Tab skips the arrows and stays with the field, whose own Up and Down keys do the same
    // stepping.
    SetTabFocusable(false);
    SetRepeat(true);
    SetRepeatDelay(0.4f);
    SetRepeatInterval(0.06f);
}

SpinButton::~SpinButton() = default;

core::TypeInfo const& SpinButton::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator: only its number field makes an arrow.
        core::TypeBuilder<SpinButton> builder("SpinButton", "rtti::gui", &ButtonBase::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void SpinButton::CollectStyleParts(core::Array<core::String>& parts) const
{
    ButtonBase::CollectStyleParts(parts);
    parts.PushBack(core::String(u8"arrow"));
}

void SpinButton::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const box = GetContentBounds();
    PartStyle const& part = GetPartStyle(u8"arrow");
    // The part's opacity also applies to the built-in colour used when the style sets no
    // background.
    core::Color color = part.backgroundSet ? part.box.background : core::Color(0.7f, 0.74f, 0.8f, 1.0f);
    color.a *= part.opacity;
    // The triangle is 60% of the content width but at most 8 wide, and a little over half as high,
    // centred in the box. A width of 10 gives 6 by 3.3; a width of 16 would give 9.6 and is held
    // to 8 by 4.4.
    f32 const s = core::Min(box.width * 0.6f, 8.0f);
    f32 const t = s * 0.55f;
    f32 const x0 = box.x + (box.width - s) * 0.5f;
    f32 const y0 = box.y + (box.height - t) * 0.5f;
    vg::PathBuilder path;
    if (m_up)
    {
        path.MoveTo(x0, y0 + t);
        path.LineTo(x0 + s, y0 + t);
        path.LineTo(x0 + s * 0.5f, y0);
    }
    else
    {
        path.MoveTo(x0, y0);
        path.LineTo(x0 + s, y0);
        path.LineTo(x0 + s * 0.5f, y0 + t);
    }
    path.Close();
    ctx.VG().FillPath(path.ToPath(), color, static_cast<vg::FillRule>(0), true);
}

// ---- NumberField: value and limits ----

NumberField::NumberField()
{
    m_range.max = 100.0;
    m_range.step = 1.0;
    SetTag(u8"numberfield");
    m_upButton = core::MakeRef<SpinButton>(MemoryAllocator(), true);
    m_downButton = core::MakeRef<SpinButton>(MemoryAllocator(), false);
    // The step is read at each click, so a later SetStep takes effect without setting the handlers
    // again.
    m_upButton->SetOnClick([this] { StepValue(m_range.KeyStep()); });
    m_downButton->SetOnClick([this] { StepValue(-m_range.KeyStep()); });
    AddChild(m_upButton.Get());
    AddChild(m_downButton.Get());
    // Comes after the range is set up, because the text is formatted from it.
    ShowValue();
}

NumberField::~NumberField() = default;

core::TypeInfo const& NumberField::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<NumberField> builder("NumberField", "rtti::gui", &TextField::StaticType());
        builder.Attribute("accessRole", core::String(u8"spinbutton"));
        builder.creator = core::TypeBuilder<NumberField>::Creator();
        // Writes through this property use SetValue, so bound or styled values arrive without
        // change events.
        builder.AccessorProperty<&NumberField::GetValue, &NumberField::SetValue>("value")
            .PropAttribute("css", core::String(u8"value"))
            .PropAttribute("access", core::String(u8"value"))
            .PropAttribute("twoWay", true);
        builder.AccessorProperty<&NumberField::GetMin, &NumberField::SetMin>("min")
            .PropAttribute("css", core::String(u8"min"))
            .PropAttribute("access", core::String(u8"min"));
        builder.AccessorProperty<&NumberField::GetMax, &NumberField::SetMax>("max")
            .PropAttribute("css", core::String(u8"max"))
            .PropAttribute("access", core::String(u8"max"));
        builder.AccessorProperty<&NumberField::GetStep, &NumberField::SetStep>("step")
            .PropAttribute("css", core::String(u8"step"))
            .PropAttribute("access", core::String(u8"step"));
        builder.AccessorProperty<&NumberField::GetPage, &NumberField::SetPage>("page")
            .PropAttribute("css", core::String(u8"page"));
        builder.AccessorProperty<&NumberField::IsInteger, &NumberField::SetInteger>("integer")
            .PropAttribute("css", core::String(u8"integer"));
        builder.AccessorProperty<&NumberField::GetPrefix, &NumberField::SetPrefix>("prefix")
            .PropAttribute("css", core::String(u8"prefix"));
        builder.AccessorProperty<&NumberField::GetSuffix, &NumberField::SetSuffix>("suffix")
            .PropAttribute("css", core::String(u8"suffix"));
        builder.AccessorProperty<&NumberField::AllowsGreater, &NumberField::SetAllowGreater>("allowGreater")
            .PropAttribute("css", core::String(u8"allow-greater"));
        builder.AccessorProperty<&NumberField::AllowsLesser, &NumberField::SetAllowLesser>("allowLesser")
            .PropAttribute("css", core::String(u8"allow-lesser"));
        builder.Method<&ElementCast<NumberField>, NumberField, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// Code in this class reads m_range.value directly, which gets the number without subscribing
// anyone.
f64 NumberField::GetValue() const
{
    m_valueObservable.Track();
    return m_range.value;
}

// The single gate for new values from SetValue, typing, stepping and scrubbing. It neither
// refreshes the text nor reports to the callables; callers do that.
bool NumberField::Apply(f64 x)
{
    if (std::isnan(x))
        return false;
    // Rounding comes before constraining, so the limits have the last word on an integer field.
    if (m_integer)
        x = RangeValue::RoundHalfAway(x);
    f64 const v = m_range.Constrain(x);
    // A mixed field accepts even the number it already holds, since leaving the mixed state is
    // itself a change. Mixed with a stored 5, Apply(5) returns true.
    if (std::isnan(v) || (v == m_range.value && !m_mixed))
        return false;
    m_mixed = false;
    m_range.value = v;
    m_valueObservable.Notify();
    return true;
}

void NumberField::SetValue(f64 value)
{
    // Mixed is cleared first, so setting the stored number again is not a change for Apply.
    // ShowValue still runs, to replace the blank text or anything half typed.
    m_mixed = false;
    m_pendingChange = false;
    if (Apply(value))
        m_committedValue = m_range.value;
    ShowValue();
}

// Every setter of a limit ends here to bring the current value back within the new rules. The
// committed value follows, so no change event results. The mixed state is kept and the field stays
// blank.
void NumberField::Reconstrained()
{
    f64 const v = m_range.Constrain(m_range.value);
    if (NumberDiffers(v, m_range.value) && !std::isnan(v))
    {
        m_range.value = v;
        m_committedValue = v;
        m_valueObservable.Notify();
    }
    ShowValue();
}

void NumberField::SetMin(f64 value)
{
    m_range.min = value;
    Reconstrained();
}

void NumberField::SetMax(f64 value)
{
    m_range.max = value;
    Reconstrained();
}

void NumberField::SetStep(f64 value)
{
    // Negative values and NaN both become 0. A zero step makes scrubbing take its speed from the
    // range instead.
    m_range.step = value > 0.0 ? value : 0.0;
    Reconstrained();
}

void NumberField::SetPage(f64 value)
{
    m_range.pageSize = value > 0.0 ? value : 0.0;
    Reconstrained();
}

void NumberField::SetAllowGreater(bool allow)
{
    m_range.allowGreater = allow;
    Reconstrained();
}

void NumberField::SetAllowLesser(bool allow)
{
    m_range.allowLesser = allow;
    Reconstrained();
}

void NumberField::SetInteger(bool integer)
{
    m_integer = integer;
    // Sends the current number through SetValue so that a fraction is rounded at once. This also
    // ends the mixed state, whichever way the flag is switched.
    SetValue(m_range.value);
}

void NumberField::SetPrefix(core::String const& prefix)
{
    m_prefix = prefix;
    ShowValue();
}

void NumberField::SetSuffix(core::String const& suffix)
{
    m_suffix = suffix;
    ShowValue();
}

bool NumberField::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    if (name == core::StringView(u8"prefix"))
        SetPrefix(core::String(value));
    else if (name == core::StringView(u8"suffix"))
        SetSuffix(core::String(value));
    else
        return UINode::SetMarkupAttribute(name, value);
    return true;
}

void NumberField::SetOnValueChanging(core::Function<void(f64)> f)
{
    if (&f != &m_onValueChanging)
        m_onValueChanging = std::move(f);
}

void NumberField::SetOnValueChanged(core::Function<void(f64)> f)
{
    if (&f != &m_onValueChanged)
        m_onValueChanged = std::move(f);
}

void NumberField::SetOnValueCancelled(core::Function<void()> f)
{
    if (&f != &m_onValueCancelled)
        m_onValueCancelled = std::move(f);
}

// The stored number survives the mixed state and is shown again when it ends. Resetting the
// committed value and the pending flag means that neither switch leads to a change report.
void NumberField::SetMixed(bool mixed)
{
    if (mixed == m_mixed)
        return;
    m_mixed = mixed;
    m_pendingChange = false;
    m_committedValue = m_range.value;
    ShowValue();
}

// Rounds half away from zero at the number of decimals in use. With two decimals, 1.239 scales to
// 123.9, gains 0.5, is cut to 124 and is written as 1.24; a negative value subtracts 0.5 instead.
// The size test must come before the cast to a 64-bit integer, which is undefined for values out
// of range. The negated test sends NaN down the same path as the huge values.
core::String NumberField::FormatValue(f64 v) const
{
    int const d = m_integer ? 0 : m_range.Decimals();
    f64 f = 1.0;
    for (int k = 0; k < d; ++k)
        f *= 10.0;
    core::String text = m_prefix;
    f64 const scaled = v * f;
    // Huge and infinite values have no fraction to round, and no integer
    // holds them: they are written as they are.
    if (!(std::fabs(scaled) < kNumberWholeFrom))
        text.Append(core::Format(u8"{}", v).View());
    else
    {
        f64 const r = static_cast<f64>(static_cast<i64>(v >= 0.0 ? scaled + 0.5 : scaled - 0.5)) / f;
        if (d == 0)
            text.Append(core::Format(u8"{}", static_cast<i64>(r)).View());
        else
            text.Append(core::Format(u8"{}", r).View());
    }
    text.Append(m_suffix.View());
    return text;
}

void NumberField::ShowValue()
{
    core::String const text = m_mixed ? core::String() : FormatValue(m_range.value);
    SetText(text.View());
    // Also when the text was already shown: the field reports its own change.
    m_committedText = text;
}

// ---- User changes ----

void NumberField::ChangeByUser(f64 value, bool report)
{
    // Read before Apply, which clears the flag. Leaving the mixed state can land on the number
    // that was already committed, and only the pending flag lets CommitValue report that.
    bool const wasMixed = m_mixed;
    if (!Apply(value))
        return;
    if (wasMixed)
        m_pendingChange = true;
    if (!report)
        return;
    // Reports only when the value really changed, so pushing against a limit stays quiet. The
    // callable runs before the Input event.
    if (m_onValueChanging)
        m_onValueChanging(m_range.value);
    SendEvent(Event(EventType::Input, this));
}

// Closes a run of user changes with one report, however many steps it took. The pending flag and
// committed value are settled before the handlers run, so a nested call finds nothing left to
// report.
void NumberField::CommitValue()
{
    if (!NumberDiffers(m_range.value, m_committedValue) && !m_pendingChange)
        return;
    m_pendingChange = false;
    m_committedValue = m_range.value;
    if (m_onValueChanged)
        m_onValueChanged(m_range.value);
    SendEvent(Event(EventType::Change, this));
}

void NumberField::StepValue(f64 delta)
{
    if (!IsTreeEnabled())
        return;
    // A handler may drop the last reference to the field, and members are still used after the
    // handlers return.
    core::RefPtr<Node> const hold(this);
    ChangeByUser(m_range.value + delta, true);
    // A step ends typing. It starts from the last applied value, and ShowValue then replaces
    // whatever text was in the field.
    m_editing = false;
    ShowValue();
    CommitValue();
}

// Takes a drag back to the number and mixed state saved at the press. The flags are cleared before
// the pointer is released, so that if this leads to OnPointerCancel, it finds no scrub to commit.
// A press that never became a drag only loses the pointer.
void NumberField::CancelScrub()
{
    bool const wasScrubbing = m_scrubbing;
    m_pressed = false;
    m_scrubbing = false;
    if (EventDispatcher* const dispatcher = GetEventDispatcher())
        dispatcher->ReleasePointer(*this);
    if (!wasScrubbing)
        return;
    (void)Apply(m_scrubStartValue);
    // Set after Apply, which may have cleared it. Together with the committed value below, this
    // leaves nothing for CommitValue to report.
    m_mixed = m_mixedAtPress;
    m_pendingChange = false;
    m_committedValue = m_range.value;
    ShowValue();
    if (m_onValueCancelled)
        m_onValueCancelled();
}

// Turns the typed text into a value. The prefix and suffix are optional and are cut off with the
// blanks around them: with prefix "$" and suffix "kg", "$ 2+3 kg" is evaluated as "2+3" and gives
// 5. The trimmed text is a view into the model, so it must be evaluated before ShowValue replaces
// the text.
void NumberField::OnCommitting()
{
    core::StringView t = core::Trim(m_model.GetText());
    if (!m_prefix.IsEmpty() && t.Size() >= m_prefix.Size() && t.SubStr(0, m_prefix.Size()) == m_prefix.View())
        t = core::Trim(t.SubStr(m_prefix.Size(), t.Size() - m_prefix.Size()));
    if (!m_suffix.IsEmpty() && t.Size() >= m_suffix.Size() &&
        t.SubStr(t.Size() - m_suffix.Size(), m_suffix.Size()) == m_suffix.View())
        t = core::Trim(t.SubStr(0, t.Size() - m_suffix.Size()));
    f64 result = 0.0;
    bool const accepted = detail::ExpressionParser::Evaluate(t.Data(), t.Size(), result);
    if (accepted)
    {
        bool const wasMixed = m_mixed;
        if (Apply(result) && wasMixed)
            m_pendingChange = true;
    }
    else if (m_mixed)
    {
        // The typed text stays; the field's own "change" is for numbers only.
        m_committedText = core::String(m_model.GetText());
        return;
    }
    // Rejected text in a field that is not mixed ends up here too, and is replaced by the current
    // value.
    ShowValue();
    CommitValue();
}

// ---- Input ----

void NumberField::OnKeyDown(KeyEvent const& event)
{
    // With any modifier held, keys belong to text editing, as do keys aimed at another node.
    if (event.m_target != this || event.m_modifiers != 0 || !IsTreeEnabled())
    {
        TextField::OnKeyDown(event);
        return;
    }
    u32 const key = event.m_key;
    // Escape is taken only while the pointer is pressed; otherwise it goes on to the text field.
    if (key == static_cast<u32>(KeyCode::Escape) && m_pressed)
    {
        CancelScrub();
        event.m_stopped = true;
        return;
    }
    f64 step = 0.0;
    if (key == static_cast<u32>(KeyCode::Up))
        step = m_range.KeyStep();
    else if (key == static_cast<u32>(KeyCode::Down))
        step = -m_range.KeyStep();
    else if (key == static_cast<u32>(KeyCode::PageUp))
        step = m_range.PageStep();
    else if (key == static_cast<u32>(KeyCode::PageDown))
        step = -m_range.PageStep();
    // A step of zero or NaN is not consumed, and the key goes on to the text field.
    if (step != 0.0 && !std::isnan(step))
    {
        StepValue(step);
        event.m_stopped = true;
        return;
    }
    // The range test relies on the letters and digits lying together in KeyCode, from A to Digit9.
    // Marking the field as edited makes the next mouse press go to the text instead of starting a
    // scrub.
    if (key == static_cast<u32>(KeyCode::Space) ||
        (key >= static_cast<u32>(KeyCode::A) && key <= static_cast<u32>(KeyCode::Digit9)))
        m_editing = true;
    TextField::OnKeyDown(event);
}

void NumberField::OnTextInput(TextInputEvent const& event)
{
    m_editing = true;
    TextField::OnTextInput(event);
}

void NumberField::OnMouseWheel(WheelEvent const& event)
{
    // Requiring focus keeps the wheel from changing a field the pointer merely passes over. The
    // event is left unstopped then, so something else can scroll.
    if (!m_stepsOnWheel || !IsFocused() || event.m_delta.y == 0.0f)
        return;
    // The wheel delta scales the step, so a delta of 2 asks for two key steps at once.
    StepValue(m_range.KeyStep() * static_cast<f64>(event.m_delta.y));
    event.m_stopped = true;
}

void NumberField::OnMouseDown(MouseEvent const& event)
{
    // Once typing has begun, presses place the caret and select text as in any text field.
    if (m_editing || event.m_button != MouseButton::Left)
    {
        TextField::OnMouseDown(event);
        return;
    }
    RequestFocus();
    event.m_stopped = true;
    // From here until release, moves and the release belong to the scrub. The value and mixed
    // state are saved for CancelScrub, and the drag also measures from this value.
    m_pressed = true;
    m_scrubbing = false;
    m_pressX = event.m_position.x;
    m_scrubStartValue = m_range.value;
    m_mixedAtPress = m_mixed;
}

void NumberField::OnMouseMove(MouseEvent const& event)
{
    if (!m_pressed)
    {
        TextField::OnMouseMove(event);
        return;
    }
    f32 dx = event.m_position.x - m_pressX;
    // The 4 px threshold separates a click from a drag. It applies only until scrubbing starts, so
    // afterwards the pointer can return to the press point and bring the old value back.
    if (!m_scrubbing && std::fabs(dx) < 4.0f)
        return;
    if (IsRightToLeft())
        dx = -dx;
    m_scrubbing = true;
    // Change per pixel: a quarter step, or without a step, a quarter of 1/200 of the range. A step
    // of 1 gives 0.25, so 8 px add 2; no step over 0 to 100 gives 0.125. Shift makes it ten times
    // finer and ctrl ten times coarser, while both together leave it unchanged.
    f64 p = m_range.step > 0.0 ? m_range.step * 0.25 : (m_range.max - m_range.min) / 200.0 * 0.25;
    bool const shift = (event.m_modifiers & 1u) != 0;
    bool const ctrl = (event.m_modifiers & 2u) != 0;
    if (shift && !ctrl)
        p *= 0.1;
    else if (ctrl && !shift)
        p *= 10.0;
    // Counted from the value at the press, not the last move, so rounding or limits along the way
    // do not add up.
    ChangeByUser(m_scrubStartValue + static_cast<f64>(dx) * p, true);
    ShowValue();
}

void NumberField::OnMouseUp(MouseEvent const& event)
{
    if (!m_pressed)
    {
        TextField::OnMouseUp(event);
        return;
    }
    m_pressed = false;
    if (m_scrubbing)
    {
        m_scrubbing = false;
        // The moves reported their changes as they went; the release adds the one final report.
        CommitValue();
        return;
    }
    // Only the release shows that the press was a click. Typing mode starts then, with all the
    // text selected so that the first key replaces it.
    m_editing = true;
    m_model.SelectAll();
    Synced();
}

// Losing the pointer keeps the scrubbed value and commits it, unlike CancelScrub, which restores
// the old one.
void NumberField::OnPointerCancel(MouseEvent const& event)
{
    if (m_scrubbing)
        CommitValue();
    m_pressed = false;
    m_scrubbing = false;
    TextField::OnPointerCancel(event);
}

void NumberField::OnFocusLost()
{
    TextField::OnFocusLost();
    // With typing over, the next left press can start a scrub again.
    m_editing = false;
}

// ---- Arrow column ----

bool NumberField::ShowsArrows() const
{
    Thickness const border = GetBorderThickness();
    Thickness const padding = GetPadding();
    f32 const w = GetSize().x;
    // With a border of 1 and padding of 4 on each side, a width of 60 leaves exactly 32 and shows
    // the arrows, while 59 hides them.
    return w - border.left - border.right - padding.left - padding.right - kNumberArrowWidth - kNumberArrowGap >= 32.0f;
}

Rect NumberField::EditBounds() const
{
    Rect content = GetContentBounds();
    if (!ShowsArrows())
        return content;
    Thickness const border = GetBorderThickness();
    f32 const w = GetSize().x;
    if (!IsRightToLeft())
    {
        // The column sits against the border and so overlaps the padding; only what sticks out
        // past the padding is taken from the text. With a width of 100, border 1 and padding 4,
        // the text ends at 81 instead of 95.
        f32 const right = core::Min(content.x + content.width, w - border.right - kNumberArrowWidth - kNumberArrowGap);
        content.width = core::Max(right - content.x, 0.0f);
    }
    else
    {
        f32 const right = content.x + content.width;
        // The mirrored case moves the left edge and keeps the right one: in the same example the
        // text starts at 19 instead of 5 and is just as wide, 76.
        content.x = core::Max(content.x, border.left + kNumberArrowWidth + kNumberArrowGap);
        content.width = core::Max(right - content.x, 0.0f);
    }
    return content;
}

void NumberField::OnLayout()
{
    bool const arrows = ShowsArrows();
    m_upButton->SetVisible(arrows);
    m_downButton->SetVisible(arrows);
    Thickness const border = GetBorderThickness();
    core::Float2 const size = GetSize();
    // The column must stay on the side that EditBounds keeps free, or the arrows would cover the
    // text.
    f32 const x = IsRightToLeft() ? border.left : size.x - border.right - kNumberArrowWidth;
    f32 const h = core::Max(size.y - border.top - border.bottom, 0.0f);
    m_upButton->Arrange(Rect(x, border.top, kNumberArrowWidth, h * 0.5f));
    // Takes the rest of the height rather than a second half, so the two arrows together fill the
    // column.
    m_downButton->Arrange(Rect(x, border.top + h * 0.5f, kNumberArrowWidth, h - h * 0.5f));
}

} // namespace foundation::gui
