#include "Foundation/Gui/Text/Text.h"

#include "Foundation/Profiler/ScopedProfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

namespace foundation::gui
{

using core::f32;
using core::u64;

namespace
{

bool IsCollapsible(char8_t unit)
{
    return unit == u8' ' || unit == u8'\t' || unit == u8'\n' || unit == u8'\r';
}

void SplitUnderline(TextDocument& document, u64 begin, u64 end)
{
    TextRun const whole = std::move(document.runs[0]);
    document.runs.Clear();
    core::StringView const text = whole.text.View();
    u64 const cuts[] = {0, begin, end, text.Size()};
    for (int part = 0; part < 3; ++part)
    {
        if (cuts[part + 1] <= cuts[part])
            continue;
        TextRun& run = document.runs.PushBack(whole);
        run.text = core::String(text.SubStr(cuts[part], cuts[part + 1] - cuts[part]));
        run.underline = whole.underline || part == 1;
    }
}

// Inner white space becomes one space, also across runs; leading and
// trailing white space goes.
void CollapseWhiteSpace(TextDocument& document)
{
    bool lastWasSpace = true;
    for (TextRun& run : document.runs)
    {
        if (run.IsIcon())
        {
            lastWasSpace = false;
            continue;
        }
        core::String collapsed;
        for (char8_t unit : run.text)
        {
            if (IsCollapsible(unit))
            {
                if (!lastWasSpace)
                    collapsed.PushBack(u8' ');
                lastWasSpace = true;
                continue;
            }
            collapsed.PushBack(unit);
            lastWasSpace = false;
        }
        run.text = std::move(collapsed);
    }
    for (u64 r = document.runs.Size(); r-- > 0;)
    {
        TextRun& run = document.runs[r];
        if (run.IsIcon())
            break;
        u64 kept = run.text.Size();
        while (kept > 0 && run.text[kept - 1] == u8' ')
            --kept;
        if (kept < run.text.Size())
            run.text = core::String(run.text.View().SubStr(0, kept));
        if (kept > 0)
            break;
    }
    u64 kept = 0;
    for (u64 r = 0; r < document.runs.Size(); ++r)
    {
        if (!document.runs[r].IsIcon() && document.runs[r].text.IsEmpty())
            continue;
        if (kept != r)
            document.runs[kept] = std::move(document.runs[r]);
        ++kept;
    }
    document.runs.Resize(kept);
}

// No run names a colour of its own: every glyph run and decoration of a
// layout is in the text's colour.
bool TakesTextColor(TextDocument const& document)
{
    for (TextRun const& run : document.runs)
        if (run.color)
            return false;
    return true;
}

void Recolor(TextLayout& layout, core::Color color)
{
    for (LaidOutGlyphs& run : layout.glyphRuns)
        run.color = color;
    for (LaidOutBox& box : layout.decorations)
        box.color = color;
}

// The records of a layout's glyph runs, asked for ahead of a pass over them.
void PrefetchRuns(core::Array<LaidOutGlyphs> const& runs)
{
    char const* const at = reinterpret_cast<char const*>(runs.Data());
    core::usize const all = runs.Size() * sizeof(LaidOutGlyphs);
    core::usize const bytes = all < 1024 ? all : 1024;
    for (core::usize b = 0; b < bytes; b += 64)
        __builtin_prefetch(at + b);
}

// Where a view starts inside a string's bytes, or -1 when it lies elsewhere.
core::usize OffsetInside(core::String const& string, core::StringView view)
{
    char8_t const* const data = string.Data();
    bool const inside = view.Data() >= data && view.Data() + view.Size() <= data + string.Size();
    return inside ? static_cast<core::usize>(view.Data() - data) : core::usize(-1);
}

} // namespace

Text::Text(core::StringView text, fonts::CachedFont* font, core::Color color)
    : m_text(text), m_font(font), m_color(color)
{
}

void Text::SetString(core::StringView text)
{
    if (!m_rich && m_text.View() == text)
        return;
    Replace(text, false);
}

void Text::SetMarkup(core::StringView text)
{
    if (m_rich && m_text.View() == text)
        return;
    Replace(text, true);
}

void Text::Replace(core::StringView text, bool rich)
{
    // A label flipping between two states parses and lays out each once:
    // the state it leaves is kept, and taken up again when its text comes
    // back with nothing else changed. Swapped rather than moved, so the
    // layouts laid out anew still hold glyph arrays to keep drawn ones from.
    // The same bytes read the other way (plain after markup) are parsed anew.
    bool const keep = m_synced;
    if (!m_retired && !keep)
    {
        // Nothing kept before and nothing to keep now: what the swap would
        // leave behind is a state that was never laid out.
        if (m_built)
        {
            m_document = TextDocument();
            m_plain = core::String();
            m_effectRuns = false;
            m_layouts[0] = CachedLayout();
            m_layouts[1] = CachedLayout();
            m_nextLayout = 0;
            m_built = false;
        }
        // Copied into the room the string has: no temporary string.
        m_text.Assign(text);
        m_rich = rich;
        Reparse();
        return;
    }
    if (!m_retired)
        m_retired = core::MakeUnique<Retired>(core::DefaultAllocator());
    Retired& retired = *m_retired;
    bool const cameBack = retired.valid && retired.rich == rich && retired.text.View() == text &&
                          m_text.View() != text;
    // The runs the states share are handed back below, from records far
    // from here and from each other: asked for now, they arrive while the
    // states swap.
    if (cameBack)
    {
        for (u64 k = 0; k < 2; ++k)
        {
            PrefetchRuns(m_layouts[k].layout.glyphRuns);
            PrefetchRuns(retired.layouts[k].layout.glyphRuns);
        }
    }
    // A view of the text itself (its own text set the other way) or of its
    // plain text follows its bytes into the kept state: a short string's
    // swap moves them.
    core::usize const ownAt = OffsetInside(m_text, text);
    core::usize const plainAt = OffsetInside(m_plain, text);
    retired.text.Swap(m_text);
    if (ownAt != core::usize(-1))
        text = core::StringView(retired.text.Data() + ownAt, text.Size());
    std::swap(retired.rich, m_rich);
    retired.document.Swap(m_document);
    retired.plain.Swap(m_plain);
    if (plainAt != core::usize(-1))
        text = core::StringView(retired.plain.Data() + plainAt, text.Size());
    std::swap(retired.effectRuns, m_effectRuns);
    for (u64 k = 0; k < 2; ++k)
    {
        retired.layouts[k].layout.Swap(m_layouts[k].layout);
        std::swap(retired.layouts[k].width, m_layouts[k].width);
        std::swap(retired.layouts[k].valid, m_layouts[k].valid);
        std::swap(retired.layouts[k].leftPlain, m_layouts[k].leftPlain);
        std::swap(retired.layouts[k].widest, m_layouts[k].widest);
    }
    std::swap(retired.nextLayout, m_nextLayout);
    m_built = true;
    retired.valid = keep;
    if (cameBack)
    {
        m_synced = true;
        // Runs the two states share were drawn last from the state just
        // left: those arrays come along, so the drawing context keeps one
        // entry per shared run.
        // A label's few runs are marked on the stack.
        bool few[16];
        core::Array<bool> many;
        for (CachedLayout& entry : m_layouts)
        {
            if (!entry.valid)
                continue;
            u64 const runs = entry.layout.glyphRuns.Size();
            bool* kept = few;
            if (runs > sizeof(few) / sizeof(few[0]))
            {
                many.Clear();
                many.Resize(runs);
                kept = many.Data();
            }
            std::fill(kept, kept + runs, false);
            for (CachedLayout& left : retired.layouts)
                KeepDrawnGlyphs(entry.layout, left.layout, kept);
        }
        return;
    }
    m_text.Assign(text);
    m_rich = rich;
    Reparse();
}

TextDocument const& Text::Document() const
{
    Sync();
    return m_document;
}

core::StringView Text::PlainText() const
{
    Sync();
    return m_plain.View();
}

void Text::SetUnderline(u64 begin, u64 end)
{
    if (m_underlineBegin == begin && m_underlineEnd == end)
        return;
    m_underlineBegin = begin;
    m_underlineEnd = end;
    m_synced = false;
    Invalidate(false);
}

void Text::SetFont(fonts::CachedFont* font)
{
    if (m_font == font)
        return;
    m_font = font;
    Dirty();
}

void Text::SetFontService(fonts::IFontService* service)
{
    if (m_fontService == service)
        return;
    m_fontService = service;
    Dirty();
}

void Text::SetFontSelection(fonts::IFontService* service, core::StringView family, FontSelection const& selection)
{
    // A default selection needs no service: it leaves the stored one alone.
    if (!(selection == FontSelection{}) && service != m_fontService)
    {
        m_fontService = service;
        Dirty();
    }
    if (selection == m_selection && family == m_family.View())
        return;
    m_selection = selection;
    m_family = core::String(family);
    Dirty();
}

void Text::SetColor(core::Color color)
{
    if (m_color == color)
        return;
    m_color = color;
    // The colour moves no glyph: where every run takes the text's colour,
    // the layouts kept are painted over rather than laid out again.
    if (m_synced && TakesTextColor(m_document))
    {
        for (CachedLayout& entry : m_layouts)
            if (entry.valid)
                Recolor(entry.layout, color);
        if (m_retired && m_retired->valid && TakesTextColor(m_retired->document))
        {
            for (CachedLayout& entry : m_retired->layouts)
                if (entry.valid)
                    Recolor(entry.layout, color);
        }
        else if (m_retired)
            m_retired->valid = false;
        return;
    }
    Invalidate(false);
}

void Text::SetAlignment(TextHAlign horizontal, TextVAlign vertical)
{
    if (m_hAlign == horizontal && m_vAlign == vertical)
        return;
    m_hAlign = horizontal;
    m_vAlign = vertical;
    Invalidate(false);
}

void Text::SetDirection(ParagraphDirection direction)
{
    if (m_direction.mode == direction.mode && m_direction.rtlContext == direction.rtlContext)
        return;
    m_direction = direction;
    Invalidate(false);
}

void Text::SetWhiteSpace(TextWhiteSpace whiteSpace)
{
    if (m_whiteSpace == whiteSpace)
        return;
    m_whiteSpace = whiteSpace;
    m_synced = false;
    Invalidate(false);
}

void Text::SetLineHeight(float lineHeight)
{
    float const stored = lineHeight > 0.0f ? lineHeight : 0.0f;
    if (m_lineHeight == stored)
        return;
    m_lineHeight = stored;
    Invalidate(false);
}

void Text::SetLetterSpacing(float spacing)
{
    if (m_letterSpacing == spacing)
        return;
    m_letterSpacing = spacing;
    Invalidate(false);
}

void Text::SetBreakWords(bool breakWords)
{
    if (m_breakWords == breakWords)
        return;
    m_breakWords = breakWords;
    Invalidate(false);
}

void Text::SetOverflow(TextOverflow overflow)
{
    if (m_overflow == overflow)
        return;
    m_overflow = overflow;
    Invalidate(false);
}

void Text::SetMaxLines(core::u32 maxLines)
{
    if (m_maxLines == maxLines)
        return;
    m_maxLines = maxLines;
    Invalidate(false);
}

void Text::Dirty() const
{
    Invalidate(true);
}

void Text::Reparse() const
{
    // Remembered pieces are keyed by their own text, so a text that comes
    // back (a label flipping between states) finds its glyphs still there;
    // a text that is new every time (a counter) would only lengthen the
    // search, so past a few texts' worth they go.
    constexpr u64 kKeptPieces = 32;
    m_synced = false;
    // The state just left stays: only a change to the text is made here.
    bool const retired = m_retired && m_retired->valid;
    Invalidate(m_shapes.pieces.Size() > kKeptPieces);
    if (m_retired)
        m_retired->valid = retired;
}

void Text::Invalidate(bool forgetShapes) const
{
    m_layouts[0].valid = false;
    m_layouts[1].valid = false;
    if (m_retired)
        m_retired->valid = false;
    // The glyphs shaped so far stay while the fonts do; the document is
    // parsed again only when what it is built from changes.
    if (forgetShapes)
    {
        m_synced = false;
        m_shapes.Clear();
    }
}

void Text::Sync() const
{
    if (m_synced)
        return;
    m_synced = true;
    m_built = true;
    TextDocument document = m_rich ? detail::TextMarkupParser(m_text.View(), nullptr).Parse()
                                   : TextDocument::Plain(m_text.View());
    if (!m_rich && m_underlineBegin < m_underlineEnd && m_underlineEnd <= m_text.Size() && document.runs.Size() == 1)
        SplitUnderline(document, m_underlineBegin, m_underlineEnd);
    if (m_whiteSpace == TextWhiteSpace::Normal || m_whiteSpace == TextWhiteSpace::NoWrap)
        CollapseWhiteSpace(document);
    m_document = std::move(document);
    m_plain = m_document.PlainText();
    m_effectRuns = false;
    for (TextRun const& run : m_document.runs)
        m_effectRuns = m_effectRuns || run.effectMask != 0;
}

TextLayout const& Text::LayoutAt(float width) const
{
    Sync();
    for (CachedLayout const& entry : m_layouts)
        if (entry.valid && entry.width == width)
            return entry.layout;
    // A text that does not wrap lies the same at every width that neither
    // shortens nor moves a line: a label measured unbounded and drawn in its
    // box lays out once.
    if (!IsWrapping())
    {
        for (CachedLayout const& entry : m_layouts)
            if (entry.valid && LiesAsUnbounded(entry, entry.width) && LiesAsUnbounded(entry, width))
                return entry.layout;
    }
    profiler::ScopedProfile const scope("GUI.TextLayout");
    TextLayoutStyle style;
    style.font = m_font;
    style.fontService = m_fontService;
    style.family = m_family;
    if (m_family.IsEmpty() && HasFont())
        style.family = core::String(m_font->font->FamilyName());
    style.fallbacks = m_selection.families;
    style.weight = m_selection.weight;
    style.italic = m_selection.italic;
    style.size = HasFont() ? m_font->font->PixelHeight() : 16.0f;
    style.color = m_color;
    style.align = m_hAlign;
    style.wrap = IsWrapping();
    style.maxWidth = width;
    style.lineHeight = m_lineHeight;
    style.letterSpacing = m_letterSpacing;
    style.breakWords = m_breakWords;
    style.maxLines = m_maxLines;
    style.overflow = m_overflow;
    style.direction = m_direction;
    CachedLayout& entry = m_layouts[m_nextLayout];
    CachedLayout& other = m_layouts[m_nextLayout ^ 1];
    detail::ShapeMemoScope const shapes(&m_shapes);
    TextLayout laidOut = LayOutText(m_document, style);
    // The other layout is the later one, but still in use while valid.
    core::Array<bool> kept;
    kept.Resize(laidOut.glyphRuns.Size());
    if (!other.valid)
        KeepDrawnGlyphs(laidOut, other.layout, kept.Data());
    KeepDrawnGlyphs(laidOut, entry.layout, kept.Data());
    m_built = true;
    entry.layout = std::move(laidOut);
    entry.width = width;
    entry.valid = true;
    NoteLines(entry);
    m_nextLayout ^= 1;
    return entry.layout;
}

void SameGlyphsMark::Pair(SameGlyphsMark& a, SameGlyphsMark& b) noexcept
{
    static std::atomic<core::u64> next{0};
    a.m_value = b.m_value = next.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Text::KeepDrawnGlyphs(TextLayout& laidOut, TextLayout& before, bool* kept)
{
    // The drawing context knows a drawn run by the address of its glyphs: a
    // run laid out again with the same glyphs takes the array it was drawn
    // from, and its claim on the context's entry, and leaves its own, equal
    // one behind. Runs seldom move far in
    // the order, so only near ones are compared.
    constexpr u64 kReach = 4;
    u64 const count = before.glyphRuns.Size();
    if (count == 0)
        return;
    for (u64 i = 0; i < laidOut.glyphRuns.Size(); ++i)
    {
        LaidOutGlyphs& run = laidOut.glyphRuns[i];
        u64 const size = run.glyphs.Size();
        if (size == 0 || kept[i])
            continue;
        for (u64 step = 0; step <= 2 * kReach; ++step)
        {
            // i, i + 1, i - 1, i + 2, ...
            u64 const offset = (step + 1) / 2;
            bool const later = step % 2 == 1;
            if (!later && offset > i)
                continue;
            u64 const at = later ? i + offset : i - offset;
            if (at >= count)
                continue;
            LaidOutGlyphs& old = before.glyphRuns[at];
            if (old.font != run.font || old.glyphs.Size() != size || old.glyphs.Data() == run.glyphs.Data())
                continue;
            // A pair compared before holds the same glyphs still: their
            // arrays are only ever swapped for each other.
            bool const marked = run.same.Matches(old.same);
            if (!marked &&
                std::memcmp(old.glyphs.Data(), run.glyphs.Data(), size * sizeof(fonts::GlyphPosition)) != 0)
                continue;
            old.glyphs.Swap(run.glyphs);
            run.drawn.TakeFrom(old.drawn);
            if (!marked)
                SameGlyphsMark::Pair(run.same, old.same);
            kept[i] = true;
            break;
        }
    }
}

bool Text::LiesAsUnbounded(CachedLayout const& entry, float width) const
{
    // Mirrors what LayOutText does with a positive width once the lines are
    // broken: the ellipsis and the alignment.
    if (!(width > 0.0f))
        return true;
    return entry.leftPlain && (m_overflow == TextOverflow::Clip || !(entry.widest > width + 0.01f));
}

void Text::NoteLines(CachedLayout& entry) const
{
    // The overflow and the alignment read here are the layout's own: a
    // change to either throws the layouts away.
    TextLayout const& layout = entry.layout;
    u64 const count = layout.lines.Size();
    bool leftPlain = !(m_overflow != TextOverflow::Clip && layout.truncated && count > 0);
    float widest = -std::numeric_limits<float>::infinity();
    for (u64 k = 0; k < count; ++k)
    {
        LaidOutLine const& line = layout.lines[k];
        // A NaN width is never wider than a width checked against.
        if (line.width > widest)
            widest = line.width;
        TextHAlign const align = m_hAlign;
        bool const left = align == TextHAlign::Left || (align == TextHAlign::Start && !line.rtl) ||
                          (align == TextHAlign::End && line.rtl);
        if (line.ellipsized || !left)
            leftPlain = false;
    }
    entry.leftPlain = leftPlain;
    entry.widest = widest;
}

float Text::BoundedWidth(float width)
{
    return width > 0.0f && width < 1e8f ? width : 0.0f;
}

TextLayout const& Text::LayoutFor(core::Rectangle const& rect) const
{
    return LayoutAt(BoundedWidth(rect.width));
}

core::Float2 Text::Measure() const
{
    return HasFont() ? LayoutAt(0.0f).size : core::Float2();
}

core::Float2 Text::MeasureWrapped(float width) const
{
    if (!HasFont() || IsEmpty())
        return core::Float2();
    float const bounded = IsWrapping() && width < 1e8f ? (width > 0.01f ? width : 0.01f) : 0.0f;
    return LayoutAt(bounded).size;
}

float Text::GetWidth() const
{
    return HasFont() ? LayoutAt(0.0f).size.x : 0.0f;
}

float Text::GetLineHeight() const
{
    if (!HasFont())
        return 0.0f;
    if (m_lineHeight > 0.0f)
        return m_lineHeight;
    fonts::FontMetrics const metrics = m_font->font->Metrics();
    return metrics.ascent - metrics.descent + metrics.lineGap;
}

core::Float2 Text::Origin(core::Rectangle const& rect) const
{
    return OriginOf(LayoutFor(rect), rect);
}

core::Float2 Text::OriginOf(TextLayout const& layout, core::Rectangle const& rect) const
{
    float y = rect.y;
    if (m_vAlign == TextVAlign::Bottom)
        y += rect.height - layout.size.y;
    else if (m_vAlign == TextVAlign::Middle)
        y += (rect.height - layout.size.y) * 0.5f;
    return core::Float2(rect.x, y);
}

float Text::FirstBaseline(core::Rectangle const& rect) const
{
    if (!HasFont())
        return rect.y + rect.height;
    TextLayout const& layout = LayoutFor(rect);
    core::Float2 const origin = OriginOf(layout, rect);
    return origin.y + (layout.lines.IsEmpty() ? m_font->font->Metrics().ascent : layout.lines[0].baseline);
}

core::StringView Text::LinkAt(core::Rectangle const& rect, core::Float2 point) const
{
    if (!m_rich || !HasFont())
        return {};
    core::Float2 const origin = Origin(rect);
    core::i32 const run = LayoutFor(rect).LinkAt(core::Float2(point.x - origin.x, point.y - origin.y));
    if (run < 0 || static_cast<u64>(run) >= m_document.runs.Size())
        return {};
    return m_document.runs[static_cast<u64>(run)].link.View();
}

} // namespace foundation::gui
