// The tooltip widget.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Tooltip.h"

namespace foundation::gui
{

// Shrinks the rectangle by the node's padding: 100 by 30 with 8 at the sides and 4 above and below
// gives 84 by 22 at an offset of (8, 4).
Rect TextBoxOf(Node const& node, Rect const& rect)
{
    Thickness const padding = node.GetPadding();
    return Rect(rect.x + padding.left, rect.y + padding.top, rect.width - padding.left - padding.right,
                rect.height - padding.top - padding.bottom);
}

void StyleText(Text& text, UINode::TextStyle const& style, fonts::IFontService* fonts)
{
    // Choosing by family needs both a font service and a family name; if either is missing, the
    // style's own font is used.
    if (fonts != nullptr && !style.Family.IsEmpty())
        text.SetFontSelection(fonts, style.Family, style.Selection);
    else
        text.SetFont(style.Font);
    text.SetColor(style.Color);
    text.SetAlignment(style.AlignH, style.AlignV);
    text.SetWhiteSpace(style.WhiteSpace);
    text.SetLineHeight(style.LineHeightPixels());
    text.SetLetterSpacing(style.LetterSpacing);
    text.SetBreakWords(style.BreakWords);
}

// Starts without a font; OnTextStyleChange supplies it with the rest of the text style.
Tooltip::Tooltip() : m_text(core::StringView(), nullptr, core::Color(0.0f, 0.0f, 0.0f, 1.0f)) {}

Tooltip::~Tooltip() = default;

core::TypeInfo const& Tooltip::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Tooltip> builder("Tooltip", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<Tooltip>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void Tooltip::SetText(core::StringView text)
{
    // Setting the same text again costs no layout or redraw.
    if (m_text.GetString() == text)
        return;
    m_text.SetString(text);
    RequestLayout();
    Invalidate();
}

core::Float2 Tooltip::MeasureContent(core::Float2 available)
{
    if (m_text.GetString().IsEmpty())
        return core::Float2(0.0f, 0.0f);
    // A width of 0 or less counts as no limit, so the text is measured without wrapping to a
    // width.
    return available.x > 0.0f ? m_text.MeasureWrapped(available.x) : m_text.Measure();
}

void Tooltip::OnTextStyleChange()
{
    StyleText(m_text, GetTextStyle(), GetFontService());
}

void Tooltip::OnDraw(DrawContext& ctx, Rect const& rect)
{
    // Draws inside the padding, which MeasureContent leaves out of its result.
    if (!m_text.GetString().IsEmpty())
        m_text.Draw(ctx, TextBoxOf(*this, rect));
}

} // namespace foundation::gui
