#pragma once
// The styled element base: a node with the inline style declarations that
// code and markup set on it, and its text style. The text style's code
// setters and the part styles join it with the widgets that draw text.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Text/TextLayout.h"

namespace foundation::gui
{

struct InlineStyleDeclaration
{
    core::String Name;
    core::String Value;
};

// One style property a tween animates on a node: the style manager lays
// the value between start and end at the progress over the computed style.
struct MotionValue
{
    core::String m_name;
    // Empty: the computed value is the start.
    core::Optional<StyleValue> m_from;
    StyleValue m_to;
    // Eased; springs and overshooting curves leave [0, 1].
    f32 m_progress = 0.0f;
    // What the last restyle laid over the style, and the start it used
    // (empty when that restyle had no start and showed m_to).
    core::Optional<StyleValue> m_current;
    core::Optional<StyleValue> m_resolvedFrom;
    u64 m_owner = 0;
};

class UINode : public Node
{
public:
    struct TextStyle
    {
        core::Color Color = core::Color::White;
        // Not owned.
        fonts::CachedFont* Font = nullptr;
        core::String Family;
        FontSelection Selection;
        // Pixels; 0 is not set.
        f32 Size = 0.0f;
        TextHAlign AlignH = TextHAlign::Start;
        TextVAlign AlignV = TextVAlign::Top;
        TextWhiteSpace WhiteSpace = TextWhiteSpace::NoWrap;
        f32 LineHeight = 0.0f;
        bool LineHeightRelative = false;
        f32 LetterSpacing = 0.0f;
        bool BreakWords = false;

        bool operator==(TextStyle const& other) const;
        f32 LineHeightPixels() const { return LineHeightRelative ? LineHeight * Size : LineHeight; }
    };

    UINode();
    ~UINode() override;

    TextStyle const& GetTextStyle() const { return m_textStyle; }
    core::Color GetTextColor() const { return m_textStyle.Color; }
    fonts::CachedFont* GetFont() const { return m_textStyle.Font; }
    TextHAlign GetTextAlignH() const { return m_textStyle.AlignH; }
    TextVAlign GetTextAlignV() const { return m_textStyle.AlignV; }
    TextWhiteSpace GetWhiteSpace() const { return m_textStyle.WhiteSpace; }

    // Code setters: each pins its style slots (outside a style write) so
    // later style passes leave the value as code set it.
    void SetTextColor(core::Color color);
    // Family and size come from the font's face; the requested family is cleared.
    void SetFont(fonts::CachedFont* font);
    void SetTextAlignment(TextHAlign horizontal, TextVAlign vertical);
    void SetWhiteSpace(TextWhiteSpace whiteSpace);
    // Negative and NaN give 0.
    void SetLineHeight(f32 value, bool relative);
    void SetLetterSpacing(f32 spacing);
    void SetBreakWords(bool breakWords);
    // Kept within 1 to 1000.
    void SetFontWeight(u16 weight);
    void SetFontItalic(bool italic);

    // The direction text laid out in this node takes.
    ParagraphDirection TextDirectionFor() const;
    void OnDirectionChange(bool rightToLeft, bool automatic) override;
    // The "backdrop" part over a 45 % black default.
    void DrawBackdrop(DrawContext& ctx, Rect const& rect) const override;
    // Stores a whole text style when it differs, restyling the subtree
    // unless the style manager is writing.
    void ChangeTextStyle(TextStyle const& style);
    void ApplyTextStyle(TextStyle const& style) { ChangeTextStyle(style); }
    // The text style before the first style pass, taken on the first call.
    TextStyle const& CaptureUnstyledText();
    bool HasUnstyledText() const { return m_unstyledText != nullptr; }
    // What ApplyStyle with a style that declares nothing does to this node,
    // done by holding `source`'s unstyled block: only where that application
    // would just capture, and `source`'s block (shareable) holds, bit for
    // bit, what this node would capture. False, with nothing done, otherwise.
    bool ShareUnstyledCapture(UINode& source);
    // Both captures, the block marked as one ShareUnstyledCapture may hand
    // on: for a node whose empty style only captures.
    void CaptureUnstyledShareably();
    virtual void OnTextStyleChange() {}
    // Hands this node's font (and colour when asked) to `target` as a style
    // write: nothing is pinned on it.
    void ShareTextStyle(UINode& target, bool alsoColor) const;

    // What the style last did to one reflected property with a css name.
    struct StyledProperty
    {
        core::String name;
        // Read before the style first wrote the property.
        core::Variant unstyledValue;
        // Empty while the style does not set the property.
        core::String appliedText;
        // Code changed the property behind the style: it stays as code set it.
        bool pinned = false;
    };
    core::Array<StyledProperty>& StyledProperties() { return m_styledProperties; }
    core::Array<StyledProperty> const& StyledProperties() const { return m_styledProperties; }

    // ---- Part styles: pieces the widget draws itself, styled by name ----
    // The part names this widget reports; scroll containers get "scrollbar"
    // and "scrollbar-thumb" from the style pass on top.
    virtual void CollectStyleParts(core::Array<core::String>& parts) const { (void)parts; }
    // Stores the record under the part's name, replacing one of that name;
    // every call counts as a change.
    void SetPartStyle(core::StringView part, PartStyle const& style);
    // As GetPartStyle: never null.
    PartStyle const* FindPartStyle(core::StringView part) const override;
    // The stored record of the part, else one shared record with every value
    // at its default.
    PartStyle const& GetPartStyle(core::StringView part) const;
    virtual void OnPartStyleChange(core::StringView part) { (void)part; }

    // "UINode" in "rtti::gui", base Node.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // A markup attribute that is neither a style nor a property; true when
    // the node took it. The base takes none.
    virtual bool SetMarkupAttribute(core::StringView name, core::StringView value)
    {
        (void)name;
        (void)value;
        return false;
    }

    // A row template of a markup element: its "type" attribute and its first
    // child element as XML text. Item views keep it; the base ignores it.
    virtual bool SetMarkupTemplate(core::StringView type, core::StringView markup)
    {
        (void)type;
        (void)markup;
        return false;
    }

    // Adds or replaces a declaration; only this node is restyled.
    void SetInlineStyle(core::StringView name, core::StringView value);
    void RemoveInlineStyle(core::StringView name);
    core::Span<InlineStyleDeclaration const> GetInlineStyle() const
    {
        return core::Span<InlineStyleDeclaration const>(m_inlineStyle.Data(), m_inlineStyle.Size());
    }

    // ---- Style motion: one record per property name, in insertion order ----
    core::Span<MotionValue> MotionValues() { return core::Span<MotionValue>(m_motion.Data(), m_motion.Size()); }
    core::Span<MotionValue const> MotionValues() const
    {
        return core::Span<MotionValue const>(m_motion.Data(), m_motion.Size());
    }
    bool HasMotion() const { return !m_motion.IsEmpty(); }
    MotionValue* FindMotion(core::StringView property);
    // Replaces the record of that name or appends it; always marks motion.
    MotionValue& SetMotion(MotionValue motion);
    // False (and nothing marked) when there is none.
    bool RemoveMotion(core::StringView property);

protected:
    // SetTextAlignment for a constructor whose own text already shows the
    // whole text style with this alignment: the style is stored and the node
    // marked as SetTextAlignment does, with no OnTextStyleChange to copy
    // into the text what it holds.
    void SetInitialTextAlignment(TextHAlign horizontal, TextVAlign vertical);

private:
    void PinTextSlots(std::initializer_list<StyleSlot> slots);
    void StoreTextAlignment(TextHAlign horizontal, TextVAlign vertical, bool copyToText);
    // What follows a stored change of the text style; copyToText false
    // leaves out OnTextStyleChange.
    void TextStyleChanged(bool sizes, bool copyToText = true);

    TextStyle m_textStyle;
    ParagraphDirection m_direction;
    // Taken by the first style pass that reaches the node, in the tail of
    // the unstyled values' block: a node no style reaches never needs it.
    TextStyle* m_unstyledText = nullptr;
    core::Array<InlineStyleDeclaration> m_inlineStyle;
    core::Array<StyledProperty> m_styledProperties;
    core::Array<MotionValue> m_motion;
    struct NamedPartStyle
    {
        core::String name;
        PartStyle style;
    };
    core::Array<NamedPartStyle> m_partStyles;
};

} // namespace foundation::gui
