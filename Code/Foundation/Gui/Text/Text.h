#pragma once
// The text value that text-bearing GUI elements embed: a plain or markup
// source, the element's font and text style, the runs built from it on
// demand, and two laid-out widths kept side by side. It measures, places,
// hit-tests links and draws itself, effects and inline icons included.
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Gui/Text/TextLayout.h"

namespace foundation::gui
{

class DrawContext;
class IResourceProvider;

class Text
{
public:
    Text(core::StringView text, fonts::CachedFont* font, core::Color color);

    void SetString(core::StringView text);
    void SetMarkup(core::StringView text);
    core::StringView GetString() const { return m_text.View(); }
    bool IsRich() const { return m_rich; }
    bool IsEmpty() const { return m_text.IsEmpty(); }
    TextDocument const& Document() const;
    // Markup removed, icons as U+FFFC.
    core::StringView PlainText() const;

    // Bytes of plain text drawn underlined (a label's mnemonic).
    void SetUnderline(core::u64 begin, core::u64 end);

    void SetFont(fonts::CachedFont* font);
    fonts::CachedFont* GetFont() const { return m_font; }
    bool HasFont() const { return m_font != nullptr && m_font->font != nullptr; }
    void SetFontService(fonts::IFontService* service);
    fonts::IFontService* GetFontService() const { return m_fontService; }
    void SetFontSelection(fonts::IFontService* service, core::StringView family, FontSelection const& selection);
    // Icons are looked up while drawing: the caches stay.
    void SetResourceProvider(IResourceProvider* resources) { m_resources = resources; }
    IResourceProvider* GetResourceProvider() const { return m_resources; }

    void SetColor(core::Color color);
    core::Color GetColor() const { return m_color; }
    void SetAlignment(TextHAlign horizontal, TextVAlign vertical);
    TextHAlign GetHAlign() const { return m_hAlign; }
    TextVAlign GetVAlign() const { return m_vAlign; }
    void SetDirection(ParagraphDirection direction);
    ParagraphDirection GetDirection() const { return m_direction; }
    void SetWhiteSpace(TextWhiteSpace whiteSpace);
    TextWhiteSpace GetWhiteSpace() const { return m_whiteSpace; }
    bool IsWrapping() const { return m_whiteSpace == TextWhiteSpace::Normal || m_whiteSpace == TextWhiteSpace::PreWrap; }
    // 0 or less: the font's.
    void SetLineHeight(float lineHeight);
    float GetLineHeightSetting() const { return m_lineHeight; }
    void SetLetterSpacing(float spacing);
    float GetLetterSpacing() const { return m_letterSpacing; }
    void SetBreakWords(bool breakWords);
    bool GetBreakWords() const { return m_breakWords; }
    void SetOverflow(TextOverflow overflow);
    TextOverflow GetOverflow() const { return m_overflow; }
    void SetMaxLines(core::u32 maxLines);
    core::u32 GetMaxLines() const { return m_maxLines; }

    // Throws away the runs and both layouts.
    void Dirty() const;

    TextLayout const& LayoutAt(float width) const;
    // 0 (unbounded) unless 0 < width < 1e8.
    static float BoundedWidth(float width);
    TextLayout const& LayoutFor(core::Rectangle const& rect) const;
    core::Float2 Measure() const;
    core::Float2 MeasureWrapped(float width) const;
    float GetWidth() const;
    float GetLineHeight() const;
    core::Float2 Origin(core::Rectangle const& rect) const;
    // Origin for a layout already looked up for rect.
    core::Float2 OriginOf(TextLayout const& layout, core::Rectangle const& rect) const;
    float FirstBaseline(core::Rectangle const& rect) const;
    // The link id under the point; empty for plain text.
    core::StringView LinkAt(core::Rectangle const& rect, core::Float2 point) const;

    void Draw(DrawContext& context, core::Float2 position) const;
    void Draw(DrawContext& context, core::Rectangle const& rect) const;
    void DrawLayout(DrawContext& context, TextLayout const& layout, core::Float2 origin) const;
    void DrawRun(DrawContext& context, LaidOutGlyphs const& run, core::Float2 origin) const;

private:
    struct CachedLayout
    {
        TextLayout layout;
        float width = 0.0f;
        bool valid = false;
        // What LiesAsUnbounded reads of the lines, noted when laid out: the
        // check then stays off the line array, cold by the time a frame
        // draws the text. No line is ellipsized or off the left, and no
        // last line is cut short under an ellipsis.
        bool leftPlain = false;
        // The widest line; -infinity for none.
        float widest = 0.0f;
    };

    // What the text last showed before the current one, kept whole while
    // nothing else changes.
    struct Retired
    {
        core::String text;
        bool rich = false;
        TextDocument document;
        core::String plain;
        bool effectRuns = false;
        CachedLayout layouts[2];
        core::u64 nextLayout = 0;
        bool valid = false;
    };

    void Replace(core::StringView text, bool rich);
    void Sync() const;
    void Reparse() const;
    // Whether laying out at width gives what an unbounded layout gives, for
    // text that does not wrap; entry is one laid out at a width that does.
    bool LiesAsUnbounded(CachedLayout const& entry, float width) const;
    // Notes in entry what LiesAsUnbounded reads of its lines.
    void NoteLines(CachedLayout& entry) const;
    // `kept` marks laidOut's runs, one flag each.
    static void KeepDrawnGlyphs(TextLayout& laidOut, TextLayout& before, bool* kept);
    void Invalidate(bool forgetShapes) const;

    core::String m_text;
    bool m_rich = false;
    fonts::CachedFont* m_font = nullptr;
    fonts::IFontService* m_fontService = nullptr;
    FontSelection m_selection;
    core::String m_family;
    IResourceProvider* m_resources = nullptr;
    core::Color m_color;
    TextHAlign m_hAlign = TextHAlign::Start;
    ParagraphDirection m_direction;
    core::u64 m_underlineBegin = 0;
    core::u64 m_underlineEnd = 0;
    TextVAlign m_vAlign = TextVAlign::Top;
    TextWhiteSpace m_whiteSpace = TextWhiteSpace::NoWrap;
    float m_lineHeight = 0.0f;
    float m_letterSpacing = 0.0f;
    bool m_breakWords = false;
    core::u32 m_maxLines = 0;
    TextOverflow m_overflow = TextOverflow::Clip;
    mutable bool m_synced = false;
    mutable TextDocument m_document;
    // Some run of m_document has effects of its own: drawing reads this
    // rather than every run.
    mutable bool m_effectRuns = false;
    mutable core::String m_plain;
    mutable CachedLayout m_layouts[2];
    mutable core::u64 m_nextLayout = 0;
    // Set once the document, plain text or a layout holds anything: a text
    // replaced before any of them was built has nothing to reset.
    mutable bool m_built = false;
    mutable detail::ShapeMemo m_shapes;
    // Allocated when a laid-out text is first replaced: most texts are set
    // once, before anything laid them out, and never keep a state.
    mutable core::UniquePtr<Retired> m_retired;
};

namespace detail
{

// Shortens line k to maxWidth with an ellipsis on the visual side given;
// a forced line (the last one kept under a line limit) gets it at its
// logical end.
void Ellipsize(TextLayout& layout, core::u64 line, float maxWidth, TextOverflow side, bool forced, bool rtl);
// Keeps what of line k lies within [from, to]; answers the kept right edge
// and stores the left one.
float KeepSpan(TextLayout& layout, core::u64 line, float from, float to, float* left);
void AddEllipsis(TextLayout& layout, core::u64 line, float x, LaidOutGlyphs const& model, core::u64 offset);
// U+2026, or three full stops when the face's atlas lacks it.
core::StringView EllipsisText(fonts::CachedFont const* face);

} // namespace detail

} // namespace foundation::gui
