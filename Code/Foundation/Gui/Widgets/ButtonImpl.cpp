// The push button, check box, radio button and toggle switch.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

namespace foundation::gui
{

namespace
{
// Builds the button family: constructors that configure ButtonBase, type records registered
// through one shared template, and the drawing of each toggle's indicator. A DrawIndicator reads
// the current state, works out geometry from the rectangle it is given, and passes default boxes
// to named part styles, which do the drawing; the check mark is stroked directly instead. Colour
// setters only store their value and call Invalidate, so a new colour shows at the next draw. The
// part names listed by CollectStyleParts are the same ones DrawIndicator looks up, so a rename has
// to change both.
NodeBox RoundBox(core::Color background, f32 radius)
{
    NodeBox box;
    box.background = background;
    box.radii = vg::CornerRadii{radius, radius, radius, radius};
    return box;
}

NodeBox RingBox(core::Color border, f32 width, f32 radius)
{
    // The background is fully transparent, so only the border shows and whatever lies beneath
    // stays visible inside the ring.
    NodeBox box = RoundBox(core::Color(0.0f, 0.0f, 0.0f, 0.0f), radius);
    box.borderWidths = vg::BorderWidths{width, width, width, width};
    box.borderColors = vg::BorderColors{border, border, border, border};
    return box;
}

// The role, when given, replaces the base's; `extra` adds the type's own
// properties before the cast.
template <class T, class Extra>
core::TypeInfo const& ButtonTypeOf(char const* name, char8_t const* role, Extra extra)
{
    // Each T has its own instantiation and therefore its own static record. The lambda runs on the
    // first call only; later calls return the same record and ignore their arguments.
    static core::TypeData const data = [name, role, &extra]
    {
        core::TypeBuilder<T> builder(name, "rtti::gui", &ButtonBase::StaticType());
        // Button passes null here, so no accessRole is written on its own record.
        if (role != nullptr)
            builder.Attribute("accessRole", core::String(role));
        builder.creator = core::TypeBuilder<T>::Creator();
        extra(builder);
        builder.template Method<&ElementCast<T>, T, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

template <class T>
void NoExtra(core::TypeBuilder<T>&)
{
}

// Toggles start their text at the start edge, as a style write.
void ToggleDefaults(ButtonBase& button)
{
    Node::StyleWriteScope const scope(button);
    button.SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
}
} // namespace

Button::Button()
{
    SetTag(u8"button");
    StyleWriteScope const scope(*this);
    LayoutStyle layout = GetLayoutStyle();
    layout.justifyContent = Justify::Center;
    SetLayoutStyle(layout);
}

Button::~Button() = default;

core::TypeInfo const& Button::StaticType()
{
    return ButtonTypeOf<Button>("Button", nullptr, &NoExtra<Button>);
}

CheckBox::CheckBox()
{
    SetTag(u8"checkbox");
    ToggleDefaults(*this);
    SetToggle(true);
    MakeIndicator();
}

CheckBox::~CheckBox() = default;

core::TypeInfo const& CheckBox::StaticType()
{
    return ButtonTypeOf<CheckBox>("CheckBox", u8"checkbox", [](core::TypeBuilder<CheckBox>& builder) {
        builder.AccessorProperty<&CheckBox::IsIndeterminate, &CheckBox::SetIndeterminate>("indeterminate")
            .PropAttribute("css", core::String(u8"indeterminate"));
    });
}

void CheckBox::SetBoxColor(core::Color color)
{
    m_boxColor = color;
    Invalidate();
}

void CheckBox::SetCheckColor(core::Color color)
{
    m_checkColor = color;
    Invalidate();
}

void CheckBox::CollectStyleParts(core::Array<core::String>& parts) const
{
    // DrawIndicator fetches the tick and the indeterminate bar alike under "mark"; only one of the
    // two is drawn at a time.
    parts.PushBack(core::String(u8"box"));
    parts.PushBack(core::String(u8"mark"));
}

void CheckBox::DrawIndicator(DrawContext& ctx, Rect const& rect) const
{
    f32 const x = rect.x;
    f32 const y = rect.y;
    f32 const w = rect.width;
    f32 const h = rect.height;
    GetPartStyle(u8"box").Draw(ctx, rect, RingBox(m_boxColor, 2.0f, 3.0f));
    PartStyle const& mark = GetPartStyle(u8"mark");
    // Indeterminate is tested before checked and returns, so a box in both states shows the bar
    // and no tick.
    if (IsIndeterminateState())
    {
        // The bar is 18% of the height but at least 2 units: a height of 16 gives 2.88, a height
        // of 10 gives 2 rather than 1.8. It is inset 4 units on each side, and the width stops at
        // 0 for boxes narrower than 8.
        f32 const mh = core::Max(0.18f * h, 2.0f);
        mark.Draw(ctx, Rect(x + 4.0f, y + (h - mh) / 2.0f, core::Max(w - 8.0f, 0.0f), mh), RoundBox(m_checkColor, 1.0f));
        return;
    }
    if (!IsChecked())
        return;
    // The tick is laid out in the largest centred square, so it keeps its shape in an oblong box.
    // For 20 by 16, s is 16 and the square starts 2 units in from the left.
    f32 const s = core::Min(w, h);
    f32 const ox = x + (w - s) / 2.0f;
    f32 const oy = y + (h - s) / 2.0f;
    vg::PathBuilder builder;
    builder.MoveTo(ox + 0.24f * s, oy + 0.52f * s);
    builder.LineTo(ox + 0.43f * s, oy + 0.70f * s);
    builder.LineTo(ox + 0.77f * s, oy + 0.31f * s);
    vg::StrokeStyle stroke;
    stroke.width = core::Max(0.12f * s, 2.0f);
    stroke.cap = vg::VGLineCap::Round;
    stroke.join = vg::VGLineJoin::Round;
    stroke.miterLimit = 4.0f;
    // The tick is a stroked path, not a box, so the part's Draw is not used. Its background, if
    // set, becomes the stroke colour, and its opacity has to be multiplied in by hand.
    core::Color color = mark.backgroundSet ? mark.box.background : m_checkColor;
    color.a *= mark.opacity;
    ctx.VG().StrokePath(builder.ToPath(), color, stroke, {}, true);
}

RadioButton::RadioButton()
{
    SetTag(u8"radio");
    ToggleDefaults(*this);
    SetToggle(true);
    SetKeepsChecked(true);
    MakeIndicator();
}

RadioButton::~RadioButton() = default;

core::TypeInfo const& RadioButton::StaticType()
{
    return ButtonTypeOf<RadioButton>("RadioButton", u8"radio", &NoExtra<RadioButton>);
}

void RadioButton::SetRingColor(core::Color color)
{
    m_ringColor = color;
    Invalidate();
}

void RadioButton::SetDotColor(core::Color color)
{
    m_dotColor = color;
    Invalidate();
}

void RadioButton::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"ring"));
    parts.PushBack(core::String(u8"dot"));
}

void RadioButton::DrawIndicator(DrawContext& ctx, Rect const& rect) const
{
    // Both shapes are squares whose corner radius is half their side, which makes them circles. A
    // 20 by 16 rectangle gives r = 8: a 16-unit ring and, with d = 4, an 8-unit dot on the same
    // centre.
    f32 const r = core::Min(rect.width, rect.height) / 2.0f;
    f32 const cx = rect.x + rect.width / 2.0f;
    f32 const cy = rect.y + rect.height / 2.0f;
    GetPartStyle(u8"ring").Draw(ctx, Rect(cx - r, cy - r, 2.0f * r, 2.0f * r), RingBox(m_ringColor, 2.0f, r));
    if (!IsChecked())
        return;
    f32 const d = r / 2.0f;
    GetPartStyle(u8"dot").Draw(ctx, Rect(cx - d, cy - d, 2.0f * d, 2.0f * d), RoundBox(m_dotColor, d));
}

ToggleSwitch::ToggleSwitch()
{
    SetTag(u8"switch");
    ToggleDefaults(*this);
    SetToggle(true);
    MakeIndicator();
}

ToggleSwitch::~ToggleSwitch() = default;

core::TypeInfo const& ToggleSwitch::StaticType()
{
    return ButtonTypeOf<ToggleSwitch>("ToggleSwitch", u8"switch", &NoExtra<ToggleSwitch>);
}

void ToggleSwitch::SetTrackColor(core::Color off, core::Color on)
{
    m_trackOffColor = off;
    m_trackOnColor = on;
    Invalidate();
}

void ToggleSwitch::SetKnobColor(core::Color color)
{
    m_knobColor = color;
    Invalidate();
}

void ToggleSwitch::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"track"));
    parts.PushBack(core::String(u8"knob"));
}

void ToggleSwitch::DrawIndicator(DrawContext& ctx, Rect const& rect) const
{
    bool const checked = IsChecked();
    // Half the height as corner radius gives the track round ends, and also places the knob's
    // centre that far from either end. At 36 by 20, r is 10, the knob's radius is 7, and its
    // centre is at x + 10 when off and x + 26 when on.
    f32 const r = rect.height / 2.0f;
    GetPartStyle(u8"track").Draw(ctx, rect, RoundBox(checked ? m_trackOnColor : m_trackOffColor, r));
    f32 const k = core::Max(r - 3.0f, 0.0f);
    f32 cx = checked ? rect.x + rect.width - r : rect.x + r;
    // Mirrors the centre about the middle of the track: x + 26 in a 36-unit track becomes x + 10,
    // so in right-to-left layouts "on" is at the left.
    if (IsRightToLeft())
        cx = 2.0f * rect.x + rect.width - cx;
    f32 const cy = rect.y + r;
    GetPartStyle(u8"knob").Draw(ctx, Rect(cx - k, cy - k, 2.0f * k, 2.0f * k), RoundBox(m_knobColor, k));
}

} // namespace foundation::gui
