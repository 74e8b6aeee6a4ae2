#pragma once
// A widget that shows one text, plain or rich, and may caption another
// widget ("for"): then an "&" marks its mnemonic, which moves focus to that
// widget. Rich labels report links.
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

// A text with its "&" marks taken out: "&&" is a literal "&", the first
// "&x" makes x (ASCII letters lowered) the mnemonic at [Start, End) of Text.
struct ParsedMnemonic
{
    core::String Text;
    char32_t Mnemonic = 0;
    u64 Start = 0;
    u64 End = 0;
};
ParsedMnemonic ParseMnemonic(core::StringView text);

class Label : public UIWidget
{
public:
    Label();
    ~Label() override;

    // "Label" in "rtti::gui", base UIWidget; created by markup and scripts.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void SetText(core::StringView text);
    // The displayed text; a reactive read subscribes to it.
    core::StringView GetText() const;
    // Rich text reads the square-bracket markup.
    void SetRich(bool rich);
    bool IsRich() const { return m_rich; }
    // Re-reads the text with or without mnemonic marks.
    void SetFor(core::String const& id);
    core::String GetFor() const { return m_for; }
    void SetFor(core::StringView id) { SetFor(core::String(id)); }
    // The underlined range of an owner's mnemonic (a button's inner label).
    void SetMnemonicRange(u64 start, u64 end);
    void SetTextOverflow(TextOverflow overflow);
    TextOverflow GetTextOverflow() const { return m_text.GetOverflow(); }
    // "clip", "ellipsis", "ellipsis-start", "ellipsis-middle" after trimming.
    void SetTextOverflowName(core::String const& name);
    core::String GetTextOverflowName() const;
    // 0 or less: no limit.
    void SetLineClamp(int lines);
    int GetLineClamp() const { return static_cast<int>(m_text.GetMaxLines()); }
    core::Float2 MeasureText() const { return m_text.Measure(); }
    core::Float2 MeasureWrapped(float width) const { return m_text.MeasureWrapped(width); }
    Text const& GetTextLayout() const { return m_text; }
    Text& GetTextObject() { return m_text; }
    Text const& GetTextObject() const { return m_text; }
    // Rich text finds its fonts and icons through the node's services.
    void SyncServices();

    char32_t GetMnemonic() const override { return m_for.IsEmpty() ? 0 : m_mnemonic; }
    Cursor GetCursorNow() const override;
    Rect GetInkBounds() const override;
    // "text", "rich" ("true" turns it on) and "for".
    bool SetMarkupAttribute(core::StringView name, core::StringView value) override;
    core::Float2 MeasureContent(core::Float2 available) override;
    f32 BaselineAt(core::Float2 size) const override;
    void OnDraw(DrawContext& ctx, Rect const& rect) override;
    void OnMouseLeave(MouseEvent const& event) override;
    void OnMouseMove(MouseEvent const& event) override;
    void OnMouseClick(MouseEvent const& event) override;
    // Focuses the "for" target when it is enabled and tab-focusable.
    bool OnActivate() override;
    void OnTextStyleChange() override;

private:
    void NotifyText();
    Rect TextBounds() const;

    Text m_text;
    core::String m_rawText;
    core::String m_for;
    char32_t m_mnemonic = 0;
    bool m_rich = false;
    bool m_linkHover = false;
    u64 m_mnemonicStart = 0;
    u64 m_mnemonicEnd = 0;
    Observable m_textObservable;
};

// A label that starts in rich mode.
class RichText : public Label
{
public:
    RichText();
    ~RichText() override;

    // "RichText" in "rtti::gui", base Label.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
};

} // namespace foundation::gui
