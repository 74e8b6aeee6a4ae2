// The colour picker's plane and strips: pointer positions to colour
// components, and their gradients, checkerboard and markers.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/ColorPicker.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Fills.h"
#include "Foundation/Vg/Shapes.h"

namespace foundation::gui
{

// Turns pointer positions into hue, saturation, value or alpha, and draws the area those positions
// refer to. The area stores no colour: a left press starts a drag, and each position is written
// into the picker's HSV, shown through ShowFields and then reported, as changing during the drag
// and as final on release. OnDraw reads the same HSV back, so its marker placement has to stay the
// inverse of ApplyPointer's mapping, including the right-to-left mirroring of the strips. The
// picker is held by reference and must outlive every call that uses it.
ColorPickerArea::ColorPickerArea(ColorPicker& picker, Kind kind) : m_picker(picker), m_kind(kind)
{
    switch (kind)
    {
    case Kind::Plane: SetTag(u8"colorplane"); break;
    case Kind::Hue: SetTag(u8"huestrip"); break;
    case Kind::Alpha: SetTag(u8"alphastrip"); break;
    }
}

ColorPickerArea::~ColorPickerArea() = default;

core::TypeInfo const& ColorPickerArea::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator is set; constructing an area takes a picker and a kind.
        core::TypeBuilder<ColorPickerArea> builder("ColorPickerArea", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void ColorPickerArea::ApplyPointer(MouseEvent const& event)
{
    core::Float2 const p = ConvertToNodeSpace(event.m_position);
    Rect const box = GetContentBounds();
    f32 fx = box.width > 0.0f ? (p.x - box.x) / box.width : 0.0f;
    // Only the strips are mirrored. The plane is drawn the same way in both directions, so its
    // fractions must not be flipped.
    if (m_kind != Kind::Plane && IsRightToLeft())
        fx = 1.0f - fx;
    fx = fx < 0.0f ? 0.0f : (fx > 1.0f ? 1.0f : fx);
    // A NaN fails both comparisons of the clamp and comes through unchanged; this self-comparison
    // catches it, so the picker never receives a NaN fraction.
    if (!(fx == fx))
        fx = 0.0f;
    f32 fy = box.height > 0.0f ? (p.y - box.y) / box.height : 0.0f;
    fy = fy < 0.0f ? 0.0f : (fy > 1.0f ? 1.0f : fy);
    if (!(fy == fy))
        fy = 0.0f;
    // The whole HSV is read, changed in this area's components and written back, so the others
    // survive. In a 200 by 140 plane, a pointer at (50, 35) from the corner gives saturation 0.25
    // and value 0.75, since value falls downwards.
    core::Float4 hsv = m_picker.GetHsv();
    if (m_kind == Kind::Hue)
        hsv.x = 360.0f * fx;
    else if (m_kind == Kind::Alpha)
        hsv.w = fx;
    else
    {
        hsv.y = fx;
        hsv.z = 1.0f - fy;
    }
    // SetHsv only stores, so it must come before ShowFields, which derives the colour of every
    // view from the stored HSV.
    m_picker.SetHsv(hsv);
    m_picker.ShowFields(-1);
    m_picker.Invalidate();
}

void ColorPickerArea::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button != MouseButton::Left)
        return;
    event.m_stopped = true;
    m_dragging = true;
    // The press itself picks a colour, so a click without movement still has an effect.
    ApplyPointer(event);
    m_picker.Report(false);
}

void ColorPickerArea::OnMouseMove(MouseEvent const& event)
{
    if (!m_dragging)
        return;
    ApplyPointer(event);
    m_picker.Report(false);
}

void ColorPickerArea::OnMouseUp(MouseEvent const& event)
{
    if (!m_dragging)
        return;
    // Cleared before Report, so a callback that asks IsDragging during the final report gets
    // false.
    m_dragging = false;
    ApplyPointer(event);
    m_picker.Report(true);
}

void ColorPickerArea::OnPointerCancel(MouseEvent const& event)
{
    (void)event;
    m_dragging = false;
}

void ColorPickerArea::DrawStripMarker(DrawContext& ctx, Rect const& box, f32 t) const
{
    // The inverse of the mapping in ApplyPointer: t = 0.25 on a 200-unit strip is 50 units from
    // the left, or 150 in right-to-left layouts. The white bar is one unit smaller on every side
    // than the dark one, which leaves a rim visible against any colour.
    f32 const xm = IsRightToLeft() ? box.x + box.width - t * box.width : box.x + t * box.width;
    ctx.VG().FillRect(Rect(xm - 3.0f, box.y - 2.0f, 6.0f, box.height + 4.0f), core::Color(0.0f, 0.0f, 0.0f, 0.6f));
    ctx.VG().FillRect(Rect(xm - 2.0f, box.y - 1.0f, 4.0f, box.height + 2.0f), core::Color::White);
}

void ColorPickerArea::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const box = GetContentBounds();
    Rect reach;
    if (!detail::ReachableBox(ctx, box, reach))
        return;
    vg::VGContext& vg = ctx.VG();
    core::Float4 const hsv = m_picker.GetHsv();
    bool const rtl = IsRightToLeft();
    core::Float2 const left(box.x, box.y);
    core::Float2 const right(box.x + box.width, box.y);
    if (m_kind == Kind::Plane)
    {
        // Three layers make up the plane: the pure hue, white fading out to the right, black
        // fading in downwards. At hue 0, saturation 0.5 and value 0.5, the white gives (1, 0.5,
        // 0.5) and the black halves it to (0.5, 0.25, 0.25), which is what HsvToRgb returns. The
        // order matters: white on top would lighten the black edge.
        core::Color pure = detail::HsvToRgb(core::Float4(hsv.x, 1.0f, 1.0f, 1.0f));
        vg.FillRect(box, pure);
        vg::VGLinearGradientFill white(left, right);
        white.AddStop(0.0f, core::Color(1.0f, 1.0f, 1.0f, 1.0f));
        white.AddStop(1.0f, core::Color(1.0f, 1.0f, 1.0f, 0.0f));
        vg.FillPath(detail::RectPath(box), white, static_cast<vg::FillRule>(0), true);
        vg::VGLinearGradientFill black(left, core::Float2(box.x, box.y + box.height));
        black.AddStop(0.0f, core::Color(0.0f, 0.0f, 0.0f, 0.0f));
        black.AddStop(1.0f, core::Color(0.0f, 0.0f, 0.0f, 1.0f));
        vg.FillPath(detail::RectPath(box), black, static_cast<vg::FillRule>(0), true);
        vg::PathBuilder circle;
        vg::ShapeBuilder::BuildCircle(
            core::Float2(box.x + hsv.y * box.width, box.y + (1.0f - hsv.z) * box.height), 5.0f, circle);
        vg::Path const marker = circle.ToPath();
        vg::StrokeStyle dark;
        dark.width = 3.0f;
        vg.StrokePath(marker, core::Color(0.0f, 0.0f, 0.0f, 0.6f), dark, {}, true);
        vg::StrokeStyle light;
        light.width = 1.5f;
        vg.StrokePath(marker, core::Color::White, light, {}, true);
        return;
    }
    // Swapping the end points mirrors the whole ramp, so the stops below can be listed in one
    // order for both directions.
    vg::VGLinearGradientFill ramp(rtl ? right : left, rtl ? left : right);
    if (m_kind == Kind::Hue)
    {
        // The stops are 60 degrees apart, where HsvToRgb changes sector, so linear blending
        // between them matches it: green is stop 2 of 6, which is 120 degrees. Red stands at both
        // ends because hue 0 and 360 are the same colour.
        core::Color const stops[] = {{1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 1, 1},
                                     {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 0, 1}};
        for (int i = 0; i < 7; ++i)
            ramp.AddStop(static_cast<f32>(i) / 6.0f, stops[i]);
        vg.FillPath(detail::RectPath(box), ramp, static_cast<vg::FillRule>(0), true);
        DrawStripMarker(ctx, box, hsv.x / 360.0f);
        return;
    }
    vg.FillRect(box, core::Color(0.85f, 0.85f, 0.85f, 1.0f));
    detail::FillCheckerboard(ctx, box, 7.0f, core::Color(0.6f, 0.6f, 0.6f, 1.0f));
    // Alpha is set to 1 and then replaced by the stops. Both stops share one RGB, so along the
    // strip only the opacity over the checkerboard changes.
    core::Color const color = detail::HsvToRgb(core::Float4(hsv.x, hsv.y, hsv.z, 1.0f));
    ramp.AddStop(0.0f, core::Color(color.r, color.g, color.b, 0.0f));
    ramp.AddStop(1.0f, core::Color(color.r, color.g, color.b, 1.0f));
    vg.FillPath(detail::RectPath(box), ramp, static_cast<vg::FillRule>(0), true);
    DrawStripMarker(ctx, box, hsv.w);
}

} // namespace foundation::gui
