// The tooltip widget.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/Tooltip.h"

namespace foundation::gui
{

// Shows one unwrapped line of style-following text inside a padded box. SetText and style changes
// feed m_text, MeasureContent reports its natural size, and OnDraw paints it in the rectangle
// TextBoxOf leaves inside the padding. StyleText and FollowTextStyle copy a node's text style into
// a text; the first sets alignment, wrapping and spacing too, the second leaves those as they are.
Rect TextBoxOf(Node const& node, Rect const& rect)
{
    Thickness const padding = node.GetPadding();
    return Rect(rect.x + padding.left, rect.y + padding.top, rect.width - padding.left - padding.right,
                rect.height - padding.top - padding.bottom);
}

void StyleText(Text& text, UINode::TextStyle const& style, fonts::IFontService* fonts)
{
    // Selecting by family needs both a font service and a family name; otherwise the style's
    // single font is used.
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

void FollowTextStyle(Text& text, UINode& node)
{
    UINode::TextStyle const& style = node.GetTextStyle();
    // Set first as the fallback; the selection below replaces it when a service and a family are
    // available.
    text.SetFont(style.Font);
    if (fonts::IFontService* service = node.GetFontService(); service != nullptr && !style.Family.IsEmpty())
        text.SetFontSelection(service, style.Family, style.Selection);
    text.SetDirection(node.TextDirectionFor());
    text.SetColor(style.Color);
}

Tooltip::Tooltip() : m_text(core::StringView(), nullptr, core::Color(0.0f, 0.0f, 0.0f, 1.0f))
{
    SetTag(u8"tooltip");
    // Never the pointer's target: events go to what lies beneath.
    SetHitTestVisible(false);
    StyleWriteScope const scope(*this);
    SetPadding(Thickness{6.0f, 3.0f, 6.0f, 3.0f});
    NodeBox box;
    box.background = m_background;
    SetBox(box, false);
    m_text.SetAlignment(TextHAlign::Start, TextVAlign::Middle);
}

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
    // An unchanged text returns early and costs no new layout or redraw.
    if (m_text.GetString() == text)
        return;
    m_text.SetString(text);
    RequestLayout();
    Invalidate();
}

core::Float2 Tooltip::MeasureContent(core::Float2)
{
    // No wrapping: the text keeps its natural width.
    return m_text.Measure();
}

// With the constructor's padding of 6 and 3, a text of 40 by 14 gives 52 by 20. MeasureContent
// returns the bare 40 by 14.
core::Float2 Tooltip::MeasureText() const
{
    Thickness const padding = GetPadding();
    core::Float2 const size = m_text.Measure();
    return core::Float2(size.x + padding.left + padding.right, size.y + padding.top + padding.bottom);
}

void Tooltip::OnTextStyleChange()
{
    FollowTextStyle(m_text, *this);
}

void Tooltip::OnDraw(DrawContext& ctx, Rect const& rect)
{
    m_text.Draw(ctx, TextBoxOf(*this, rect));
}

} // namespace foundation::gui
