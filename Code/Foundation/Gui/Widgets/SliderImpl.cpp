// The slider.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Widgets/Slider.h"

namespace foundation::gui
{

namespace
{
// Maps a value range onto a track and back: a pointer position becomes a ratio handed to
// ChangeByUser, and OnDraw turns the ratio into a thumb position. Both directions take their end
// points from Travel, so the thumb is drawn where the pointer put it. A press saves the value and
// starts a drag; moves pass false to ChangeByUser, and release or pointer cancel calls Commit.
// Escape ends the drag and puts the saved value back. Wheel and key steps pass true and make no
// Commit call.
NodeBox SliderBox(core::Color background, f32 radius)
{
    NodeBox box;
    box.background = background;
    box.radii = vg::CornerRadii{radius, radius, radius, radius};
    return box;
}
} // namespace

Slider::Slider()
{
    SetTag(u8"slider");
    SetTabFocusable(true);
}

Slider::~Slider() = default;

core::TypeInfo const& Slider::StaticType()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // files are set up.
    static core::TypeData const data = []
    {
        core::TypeBuilder<Slider> builder("Slider", "rtti::gui", &RangeWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"slider"));
        builder.creator = core::TypeBuilder<Slider>::Creator();
        builder.AccessorProperty<&Slider::GetPage, &Slider::SetPage>("page").PropAttribute("css", core::String(u8"page"));
        builder.AccessorProperty<&Slider::GetOrientationName, &Slider::SetOrientationName>("orientation")
            .PropAttribute("css", core::String(u8"orientation"));
        builder.AccessorProperty<&Slider::GetTicks, &Slider::SetTicks>("ticks").PropAttribute("css", core::String(u8"ticks"));
        builder.Method<&ElementCast<Slider>, Slider, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void Slider::SetOrientation(Orientation orientation)
{
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    // MeasureContent swaps width and height with the orientation, so a repaint alone would keep
    // the old box.
    RequestLayout();
    Invalidate();
}

void Slider::SetOrientationName(core::String const& name)
{
    SetOrientation(name == core::StringView(u8"vertical") ? Orientation::Vertical : Orientation::Horizontal);
}

core::String Slider::GetOrientationName() const
{
    return core::String(m_orientation == Orientation::Vertical ? u8"vertical" : u8"horizontal");
}

void Slider::SetTicks(int ticks)
{
    m_ticks = ticks > 0 ? ticks : 0;
    // Ticks do not affect the measured size, so a repaint is enough.
    Invalidate();
}

void Slider::SetTrackColor(core::Color color)
{
    m_trackColor = color;
    Invalidate();
}

void Slider::SetFillColor(core::Color color)
{
    m_fillColor = color;
    Invalidate();
}

void Slider::SetHandleColor(core::Color color)
{
    m_handleColor = color;
    Invalidate();
}

void Slider::SetFocusColor(core::Color color)
{
    m_focusColor = color;
    Invalidate();
}

bool Slider::Reversed() const
{
    return m_orientation == Orientation::Horizontal && IsRightToLeft();
}

f32 Slider::HandleRadius(Rect const& content) const
{
    bool const horizontal = m_orientation == Orientation::Horizontal;
    f32 const cross = horizontal ? content.height : content.width;
    PartStyle const& thumb = GetPartStyle(u8"thumb");
    // The thumb's styled width wins over its height, and the cross size stands in when neither is
    // set. In a box 24 high, a width of 16 gives radius 8, and a width of 40 is cut to the box and
    // gives 12.
    f32 const size = thumb.widthSet ? thumb.width : (thumb.heightSet ? thumb.height : cross);
    return core::Min(cross, size) * 0.5f;
}

void Slider::Travel(Rect const& content, f32& lo, f32& hi) const
{
    bool const horizontal = m_orientation == Orientation::Horizontal;
    f32 const r = HandleRadius(content);
    // Inset by the radius so that the whole thumb stays inside the content at both ends: x 0,
    // width 160 and radius 12 give 12 to 148.
    lo = (horizontal ? content.x : content.y) + r;
    hi = (horizontal ? content.x + content.width : content.y + content.height) - r;
}

void Slider::UpdateFromEvent(MouseEvent const& event)
{
    Rect const content = GetContentBounds();
    f32 lo = 0.0f;
    f32 hi = 0.0f;
    Travel(content, lo, hi);
    core::Float2 const local = ConvertToNodeSpace(event.m_position);
    f32 const p = m_orientation == Orientation::Horizontal ? local.x : local.y;
    // Without any travel the ratio is 0, which avoids dividing by zero. The ratio is not clamped
    // here: with a travel of 12 to 148, p = 80 gives 0.5, and p = 0 gives about -0.09, passed on
    // as it is.
    f64 t = hi > lo ? static_cast<f64>((p - lo) / (hi - lo)) : 0.0;
    // The low end of the range is at the bottom when vertical and at the right when reversed,
    // while coordinates grow down and to the right.
    if (m_orientation == Orientation::Vertical || Reversed())
        t = 1.0 - t;
    ChangeByUser(GetRange().FromRatio(t), false);
}

core::Float2 Slider::MeasureContent(core::Float2 available)
{
    (void)available;
    return m_orientation == Orientation::Horizontal ? core::Float2(160.0f, 24.0f) : core::Float2(24.0f, 160.0f);
}

bool Slider::OwnsPressDrag(core::Float2 point) const
{
    (void)point;
    // True for every point, because a press anywhere on the slider starts a drag, not just one on
    // the thumb.
    return true;
}

void Slider::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    m_dragging = true;
    // Must come before UpdateFromEvent, which already moves the value; otherwise Escape would
    // return to the pressed point.
    m_dragStartValue = GetValue();
    UpdateFromEvent(event);
    event.m_stopped = true;
}

void Slider::OnMouseMove(MouseEvent const& event)
{
    if (m_dragging)
        UpdateFromEvent(event);
}

void Slider::OnMouseUp(MouseEvent const& event)
{
    (void)event;
    // Escape clears m_dragging, so the button release that follows it commits nothing.
    if (m_dragging)
        Commit();
    m_dragging = false;
}

void Slider::OnPointerCancel(MouseEvent const& event)
{
    (void)event;
    // Losing the pointer keeps the value reached so far, as a release does.
    if (m_dragging)
        Commit();
    m_dragging = false;
}

void Slider::OnMouseWheel(WheelEvent const& event)
{
    f32 const a = event.m_delta.y != 0.0f ? event.m_delta.y : event.m_delta.x;
    if (a == 0.0f || !m_stepsOnWheel)
        return;
    f64 const before = GetRange().value;
    ChangeByUser(before + GetRange().KeyStep() * static_cast<f64>(a), true);
    // If the value did not move, the event is not marked as stopped and stays free for other
    // handlers.
    if (GetRange().value != before)
        event.m_stopped = true;
}

void Slider::OnKeyDown(KeyEvent const& event)
{
    // This holds during a drag too: Escape together with a modifier does not cancel it.
    if (event.m_modifiers != 0)
        return;
    KeyCode const key = static_cast<KeyCode>(event.m_key);
    if (m_dragging)
    {
        if (key != KeyCode::Escape)
            return;
        // Cleared before the value changes, so code run by SetValue or the callback sees the drag
        // as over.
        m_dragging = false;
        // Keeps the node alive until the return, since the callback may drop the last other
        // reference to it.
        core::RefPtr<Node> const pin = PinWhileLive();
        SetValue(m_dragStartValue);
        if (m_onValueCancelled)
            m_onValueCancelled();
        event.m_stopped = true;
        return;
    }
    RangeValue const& range = GetRange();
    f64 const v = range.value;
    bool const horizontal = m_orientation == Orientation::Horizontal;
    // Left and Right follow the screen: in a reversed slider at 5 with a step of 1, Left gives 6.
    f64 const forward = Reversed() ? -1.0 : 1.0;
    f64 target = 0.0;
    // Arrows of the other axis return at once and leave the event unstopped.
    switch (key)
    {
    case KeyCode::Left:
        if (!horizontal)
            return;
        target = v - forward * range.KeyStep();
        break;
    case KeyCode::Right:
        if (!horizontal)
            return;
        target = v + forward * range.KeyStep();
        break;
    case KeyCode::Up:
        if (horizontal)
            return;
        target = v + range.KeyStep();
        break;
    case KeyCode::Down:
        if (horizontal)
            return;
        target = v - range.KeyStep();
        break;
    case KeyCode::Home: target = range.min; break;
    case KeyCode::End: target = range.Upper(); break;
    case KeyCode::PageUp: target = v + range.PageStep(); break;
    case KeyCode::PageDown: target = v - range.PageStep(); break;
    default: return;
    }
    // Targets are not limited here and may lie past an end. Unlike the wheel, a handled key stops
    // the event even when the value stays the same.
    ChangeByUser(target, true);
    event.m_stopped = true;
}

void Slider::CollectStyleParts(core::Array<core::String>& parts) const
{
    // These are the names OnDraw and HandleRadius look up, so a part added there belongs here too.
    for (char8_t const* name : {u8"track", u8"fill", u8"thumb", u8"focus", u8"tick"})
        parts.PushBack(core::String(name));
}

void Slider::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const content = GetContentBounds();
    f32 const x = content.x;
    f32 const y = content.y;
    f32 const w = content.width;
    f32 const h = content.height;
    bool const horizontal = m_orientation == Orientation::Horizontal;
    f32 const r = HandleRadius(content);
    f32 lo = 0.0f;
    f32 hi = 0.0f;
    Travel(content, lo, hi);
    f32 const q = static_cast<f32>(GetRatio());
    // The same flip as in UpdateFromEvent. With lo 12, hi 148 and ratio 0.25 the centre is at 46,
    // or at 114 when reversed.
    f32 const along = (!horizontal || Reversed()) ? hi - q * (hi - lo) : lo + q * (hi - lo);
    f32 const cx = horizontal ? along : x + w * 0.5f;
    f32 const cy = horizontal ? y + h * 0.5f : along;
    PartStyle const& trackPart = GetPartStyle(u8"track");
    f32 const t = horizontal ? (trackPart.heightSet ? trackPart.height : 4.0f)
                             : (trackPart.widthSet ? trackPart.width : 4.0f);

    // The track covers the full content length, one radius more at each end than the thumb centre
    // travels.
    Rect const track = horizontal ? Rect(x, cy - t / 2.0f, w, t) : Rect(cx - t / 2.0f, y, t, h);
    trackPart.Draw(ctx, track, SliderBox(m_trackColor, t / 2.0f));

    Rect fill;
    // The fill runs from the low end of the range to the thumb centre.
    if (!horizontal)
        fill = Rect(track.x, cy, t, y + h - cy);
    else if (Reversed())
        fill = Rect(cx, track.y, x + w - cx, t);
    else
        fill = Rect(x, track.y, cx - x, t);
    GetPartStyle(u8"fill").Draw(ctx, fill, SliderBox(m_fillColor, t / 2.0f));

    if (m_ticks >= 2)
    {
        PartStyle const& tick = GetPartStyle(u8"tick");
        for (i32 i = 0; i < m_ticks; ++i)
        {
            // At least two ticks are certain here, so the divisor is never 0; five ticks give 0,
            // 0.25, 0.5, 0.75 and 1.
            f32 const f = static_cast<f32>(i) / static_cast<f32>(m_ticks - 1);
            // Marks are spread over the thumb's travel, not the track, so the thumb centre lines
            // up with them; the 0.5 centres a mark 1 wide.
            Rect const mark = horizontal ? Rect(lo + f * (hi - lo) - 0.5f, cy + t, 1.0f, 4.0f)
                                         : Rect(cx + t, hi - f * (hi - lo) - 0.5f, 4.0f, 1.0f);
            tick.Draw(ctx, mark, SliderBox(m_trackColor, 0.0f));
        }
    }

    if (IsFocusVisible())
    {
        PartStyle const& focus = GetPartStyle(u8"focus");
        // The ring has one colour for all four sides, so only the top border colour of the style
        // is read.
        core::Color const ring = focus.borderSet || focus.borderColorSet ? focus.box.borderColors.top : m_focusColor;
        f32 const side = 2.0f * (r + 3.0f);
        NodeBox box = SliderBox(core::Color(0.0f, 0.0f, 0.0f, 0.0f), r + 3.0f);
        box.borderWidths = vg::BorderWidths{2.0f, 2.0f, 2.0f, 2.0f};
        box.borderColors = vg::BorderColors{ring, ring, ring, ring};
        core::Color glow = ring;
        glow.a *= 0.45f;
        box.shadows.PushBack(BoxShadow{core::Float2(0.0f, 0.0f), 6.0f, 1.0f, glow, false});
        focus.Draw(ctx, Rect(cx - side / 2.0f, cy - side / 2.0f, side, side), box);
    }

    // Drawn last so that it covers the end of the fill and the middle of the focus ring.
    GetPartStyle(u8"thumb").Draw(ctx, Rect(cx - r, cy - r, 2.0f * r, 2.0f * r), SliderBox(m_handleColor, r));
}

} // namespace foundation::gui
