// The drag preview label and its drop-effect badge.
#include <cmath>

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/DragPreview.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

namespace foundation::gui
{

DragPreview::DragPreview()
{
    SetTag(u8"dragpreview");
    // Both setters below have to run while this scope is alive, since it is what makes their
    // values style-level defaults.
    StyleWriteScope const scope(*this);
    SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
    SetPadding(Thickness{8.0f, 4.0f, 24.0f, 4.0f});
}

DragPreview::~DragPreview() = default;

core::TypeInfo const& DragPreview::StaticType()
{
    // Built once, on the first call; passing the base's StaticType() makes sure Label's type data
    // exists before this one's.
    static core::TypeData const data = []
    {
        // No creator: previews are made by the node being dragged.
        core::TypeBuilder<DragPreview> builder("DragPreview", "rtti::gui", &Label::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void DragPreview::OnDragPreviewEffect(DropEffect effect)
{
    if (effect == m_effect)
        return;
    m_effect = effect;
    Invalidate();
}

void DragPreview::CollectStyleParts(core::Array<core::String>& parts) const
{
    // Must stay the same text that OnDraw passes to GetPartStyle.
    parts.PushBack(core::String(u8"effect"));
}

void DragPreview::OnDraw(DrawContext& ctx, Rect const& rect)
{
    // The label draws first so that the badge lies on top of it.
    Label::OnDraw(ctx, rect);
    if (m_effect == DropEffect::Move)
        return;
    PartStyle const& part = GetPartStyle(u8"effect");
    // The badge is only stroked, so the part's background serves as its line colour, with the text
    // colour as fallback; the part's opacity scales either one.
    core::Color color = part.backgroundSet ? part.box.background : GetTextColor();
    color.a *= part.opacity;
    Rect const bounds = GetLocalBounds();
    // 8 is the right margin and 6 the badge's half size: at x 0 and width 100 the centre is 86 and
    // the badge spans 80 to 92, clear of text that the default padding ends at 76.
    f32 const cx = bounds.x + bounds.width - 8.0f - 6.0f;
    f32 const cy = bounds.y + bounds.height * 0.5f;
    vg::PathBuilder builder;
    if (m_effect == DropEffect::Copy)
    {
        builder.MoveTo(cx - 6.0f, cy);
        builder.LineTo(cx + 6.0f, cy);
        builder.MoveTo(cx, cy - 6.0f);
        builder.LineTo(cx, cy + 6.0f);
    }
    else if (m_effect == DropEffect::Link)
    {
        builder.MoveTo(cx - 6.0f, cy + 6.0f);
        builder.LineTo(cx + 6.0f, cy - 6.0f);
        // The arrow head is one subpath bent at the shaft's tip, so the two legs meet in a join.
        builder.MoveTo(cx + 1.0f, cy - 6.0f);
        builder.LineTo(cx + 6.0f, cy - 6.0f);
        builder.LineTo(cx + 6.0f, cy - 1.0f);
    }
    else
    {
        // 4.2 is about 6 * cos(45°), so the slash ends on the circle of radius 6.
        builder.MoveTo(cx - 4.2f, cy - 4.2f);
        builder.LineTo(cx + 4.2f, cy + 4.2f);
        builder.MoveTo(cx + 6.0f, cy);
        // Steps of 15 degrees from the angle 0 point set above; i = 24 comes back to it and closes
        // the ring.
        for (i32 i = 1; i <= 24; ++i)
        {
            f32 const a = static_cast<f32>(i) / 24.0f * 2.0f * 3.14159265358979f;
            builder.LineTo(cx + 6.0f * std::cos(a), cy + 6.0f * std::sin(a));
        }
    }
    vg::StrokeStyle stroke;
    stroke.width = 1.8f;
    stroke.cap = vg::VGLineCap::Round;
    stroke.join = vg::VGLineJoin::Round;
    stroke.miterLimit = 4.0f;
    ctx.VG().StrokePath(builder.ToPath(), color, stroke, {}, true);
}

} // namespace foundation::gui
