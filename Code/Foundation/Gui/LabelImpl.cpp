// Labels and the drag preview built on them.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/DragPreview.h"
#include "Foundation/Gui/Label.h"
#include "Foundation/Gui/Tooltip.h"

namespace foundation::gui
{

// Gives 0 when no lone '&' has a character after it. The loop stops one short of the end, so
// text[i + 1] stays in range and a trailing '&' names nothing. "A&&B &Cut" passes over the pair,
// then finds "&C" and gives 'c'.
char32_t MnemonicOf(core::StringView text)
{
    for (usize i = 0; i + 1 < text.Size(); ++i)
    {
        if (text[i] != u8'&')
            continue;
        char8_t const next = text[i + 1];
        if (next == u8'&')
        {
            // Steps past the second '&' as well; otherwise "&&x" would be read again from that '&'
            // and give 'x'.
            ++i;
            continue;
        }
        if (next >= u8'A' && next <= u8'Z')
            return static_cast<char32_t>(next - u8'A' + u8'a');
        // Only the lead byte of a longer character: enough to tell there is one.
        return static_cast<char32_t>(next);
    }
    return 0;
}

Label::Label() : m_text(core::StringView(), nullptr, core::Color(0.0f, 0.0f, 0.0f, 1.0f)) {}

Label::~Label() = default;

core::TypeInfo const& Label::StaticType()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid. The base's StaticType runs inside it, so the base record exists first.
    static core::TypeData const data = []
    {
        core::TypeBuilder<Label> builder("Label", "rtti::gui", &UIWidget::StaticType());
        builder.creator = core::TypeBuilder<Label>::Creator();
        builder.AccessorProperty<&Label::GetText, &Label::SetText>("text").PropAttribute("translatable", true);
        builder.AccessorProperty<&Label::IsRich, &Label::SetRich>("rich");
        return builder.Build();
    }();
    return data.info;
}

void Label::ApplyText()
{
    // Always starts from m_source, so switching between plain and rich loses nothing of what was
    // set.
    if (m_rich)
        m_text.SetMarkup(m_source);
    else
        m_text.SetString(m_source);
    RequestLayout();
    Invalidate();
}

void Label::SetText(core::StringView text)
{
    // Equal text returns early, which spares a layout request and a redraw.
    if (core::StringView(m_source) == text)
        return;
    m_source = core::String(text);
    ApplyText();
}

void Label::SetRich(bool rich)
{
    if (m_rich == rich)
        return;
    m_rich = rich;
    ApplyText();
}

char32_t Label::GetMnemonic() const
{
    return MnemonicOf(m_source);
}

bool Label::SetMarkupAttribute(core::StringView name, core::StringView value)
{
    // Only the exact value "true" turns rich on; "True" or "1" turns it off and still counts as a
    // handled attribute.
    if (name == core::StringView(u8"text"))
        SetText(value);
    else if (name == core::StringView(u8"rich"))
        SetRich(value == core::StringView(u8"true"));
    else if (name == core::StringView(u8"for"))
        SetFor(value);
    else
        return false;
    return true;
}

core::Float2 Label::MeasureContent(core::Float2 available)
{
    if (m_source.IsEmpty())
        return core::Float2(0.0f, 0.0f);
    // A width of zero or less sets no limit to wrap at, so the text is measured unwrapped.
    return available.x > 0.0f ? m_text.MeasureWrapped(available.x) : m_text.Measure();
}

void Label::OnDraw(DrawContext& ctx, Rect const& rect)
{
    if (!m_source.IsEmpty())
        m_text.Draw(ctx, TextBoxOf(*this, rect));
}

void Label::OnTextStyleChange()
{
    StyleText(m_text, GetTextStyle(), GetFontService());
}

DragPreview::~DragPreview() = default;

core::TypeInfo const& DragPreview::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<DragPreview> builder("DragPreview", "rtti::gui", &Label::StaticType());
        builder.creator = core::TypeBuilder<DragPreview>::Creator();
        return builder.Build();
    }();
    return data.info;
}

} // namespace foundation::gui
