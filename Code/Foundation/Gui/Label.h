#pragma once
// A widget that shows one text, plain or rich, and may name the widget it
// labels ("for") so that its mnemonic reaches that widget.
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/UIWidget.h"

namespace foundation::gui
{

class Label : public UIWidget
{
public:
    Label();
    ~Label() override;

    // "Label" in "rtti::gui", base UIWidget; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetText(core::StringView text);
    core::StringView GetText() const { return m_text.GetString(); }
    // Rich text reads the square-bracket markup.
    void SetRich(bool rich);
    bool IsRich() const { return m_rich; }
    void SetFor(core::StringView id) { m_for = core::String(id); }
    core::StringView GetFor() const { return m_for; }
    Text& GetTextObject() { return m_text; }
    Text const& GetTextObject() const { return m_text; }

    // The character after the single '&' of the text, ASCII lowered; "&&"
    // is a literal '&'.
    char32_t GetMnemonic() const override;
    // "text", "rich" ("true" turns it on) and "for".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    core::Float2 MeasureContent(core::Float2 available) override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnTextStyleChange() override;

private:
    void ApplyText();

    Text m_text;
    core::String m_source;
    core::String m_for;
    bool m_rich = false;
};

// The first character after a lone '&', lowered when it is an ASCII letter.
char32_t MnemonicOf(core::StringView text);

} // namespace foundation::gui
