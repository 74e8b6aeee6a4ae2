/*
 * Links a profiler view to the shared focus and supplies its colours and labels. SetProfileFocus
 * swaps the link and then reports a source change, so a derived view can drop what it cached from
 * the old focus. Colours come from named style parts, with scope names hashed onto eight hue
 * parts. Labels share one text object that has no font until OnTextStyleChange sets it; before
 * that they are neither drawn nor measured.
 */
#include "Foundation/Profiler/Gui/ProfilerWidget.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

ProfilerWidget::ProfilerWidget() : m_label(core::StringView(), nullptr, core::Color::White) {}

// The focus is shared and can outlive this widget, so the widget must leave its client list before
// it goes.
ProfilerWidget::~ProfilerWidget()
{
    if (m_focus)
        m_focus->Leave(this);
}

core::TypeInfo const& ProfilerWidget::StaticType()
{
    static core::TypeInfo const info = core::MakeTypeInfo<ProfilerWidget>(
        "ProfilerWidget", "rtti::profiler::gui", &fgui::UIWidget::StaticType(), 0);
    return info;
}

void ProfilerWidget::SetProfileFocus(core::RefPtr<ProfileFocus> focus)
{
    if (m_focus)
        m_focus->Leave(this);
    // The old focus is left before this assignment, which may drop the last reference to it.
    // Passing the same focus again works because the parameter holds a reference of its own.
    m_focus = std::move(focus);
    if (m_focus)
        m_focus->Join(this);
    OnProfileSourceChanged();
    Invalidate();
}

u32 ProfilerWidget::HueOf(core::StringView name)
{
    // Only the low three bits are kept, so u32 wrap-around does not disturb the result. For "ab":
    // 97 * 31 + 98 = 3105, and 3105 & 7 = 1, which NameColor turns into "hue-1". An empty name
    // gives 0.
    u32 h = 0;
    for (usize i = 0; i < name.Size(); ++i)
        h = h * 31u + static_cast<u8>(name[i]);
    return h & 7u;
}

core::Color ProfilerWidget::PartColor(core::StringView part, core::Color fallback) const
{
    fgui::PartStyle const& style = GetPartStyle(part);
    core::Color color = style.backgroundSet ? style.box.background : fallback;
    // Opacity scales alpha alone: a fallback alpha of 0.18 at opacity 0.5 becomes 0.09.
    color.a *= style.opacity;
    return color;
}

core::Color ProfilerWidget::PartTextColor(core::StringView part) const
{
    fgui::PartStyle const& style = GetPartStyle(part);
    return style.colorSet ? style.color : GetTextColor();
}

core::Color ProfilerWidget::NameColor(core::StringView name) const
{
    static char8_t const* const kHues[8] = {u8"hue-0", u8"hue-1", u8"hue-2", u8"hue-3",
                                            u8"hue-4", u8"hue-5", u8"hue-6", u8"hue-7"};
    return PartColor(kHues[HueOf(name)], core::Color{0.55f, 0.65f, 0.80f, 1.0f});
}

void ProfilerWidget::DrawLabel(fgui::DrawContext& context, core::StringView text, fgui::Rect const& rect,
                               core::Color color, fgui::TextHAlign align) const
{
    // The negated >= also skips a NaN width, which a plain < 4 test would let through.
    if (!m_label.HasFont() || text.IsEmpty() || !(rect.width >= 4.0f))
        return;
    m_label.SetString(text);
    m_label.SetColor(color);
    m_label.SetAlignment(align, fgui::TextVAlign::Middle);
    m_label.Draw(context, rect);
}

float ProfilerWidget::LabelWidth(core::StringView text) const
{
    if (!m_label.HasFont())
        return 0.0f;
    // This replaces the text held by the shared label; DrawLabel sets its own text first, so
    // measuring between draws changes nothing.
    m_label.SetString(text);
    return m_label.GetWidth();
}

void ProfilerWidget::DrawFoldArrow(fgui::DrawContext& context, core::Float2 c, bool closed, core::Color color)
{
    vg::PathBuilder path;
    if (closed)
    {
        path.MoveTo(c.x - 2.0f, c.y - 4.0f);
        path.LineTo(c.x + 3.0f, c.y);
        path.LineTo(c.x - 2.0f, c.y + 4.0f);
    }
    else
    {
        path.MoveTo(c.x - 4.0f, c.y - 2.0f);
        path.LineTo(c.x + 4.0f, c.y - 2.0f);
        path.LineTo(c.x, c.y + 3.0f);
    }
    path.Close();
    context.VG().FillPath(path.ToPath(), color, static_cast<vg::FillRule>(0), true);
}

void ProfilerWidget::CollectStyleParts(core::Array<core::String>& parts) const
{
    for (char8_t const* name : {u8"hue-0", u8"hue-1", u8"hue-2", u8"hue-3", u8"hue-4", u8"hue-5", u8"hue-6", u8"hue-7"})
        parts.PushBack(core::String(name));
}

void ProfilerWidget::OnTextStyleChange()
{
    TextStyle const& style = GetTextStyle();
    m_label.SetFont(GetFont());
    m_label.SetFontSelection(GetFontService(), style.Family, style.Selection);
    m_label.SetWhiteSpace(fgui::TextWhiteSpace::NoWrap);
    m_label.SetOverflow(fgui::TextOverflow::Ellipsis);
}

void ProfilerWidget::OnProfileSourceChanged()
{
    Invalidate();
}

void ProfilerWidget::OnProfileFramesChanged()
{
    Invalidate();
}

void ProfilerWidget::OnProfileChoiceChanged()
{
    Invalidate();
}

} // namespace foundation::profiler::gui
