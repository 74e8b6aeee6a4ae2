#pragma once
// Text layout: a TextDocument and a style to lines, positioned glyph runs,
// icon boxes, underlines and link rectangles in pixels, with the run fonts
// (faces by family, weight and italic, fallbacks) and piece measuring it
// rests on. Origin at the top-left of the layout box, y down.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Fonts/Bidi.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Gui/Text/TextRuns.h"
#include "Foundation/Vg/GlyphRunHandle.h"

#include <utility>

namespace foundation::gui
{

// Start and End follow the line's direction.
enum class TextHAlign : core::u32
{
    Left = 0,
    Center = 1,
    Right = 2,
    Start = 3,
    End = 4,
};

enum class TextVAlign : core::u32
{
    Top = 0,
    Middle = 1,
    Bottom = 2,
};

// Normal and NoWrap collapse white space; Normal and PreWrap wrap.
enum class TextWhiteSpace : core::u8
{
    Normal = 0,
    NoWrap = 1,
    Pre = 2,
    PreWrap = 3,
};

enum class TextOverflow : core::u8
{
    Clip = 0,
    Ellipsis = 1,
    EllipsisStart = 2,
    EllipsisMiddle = 3,
};

struct ParagraphDirection
{
    // 0 automatic, 1 left to right, 2 right to left.
    core::u8 mode = 1;
    // The surrounding context runs right to left.
    bool rtlContext = false;
};

struct FontSelection
{
    // Comma-separated family names: the fallback list.
    core::String families;
    core::u16 weight = 400;
    bool italic = false;

    bool operator==(FontSelection const& other) const;
};

struct TextLayoutStyle
{
    // Not owned. The face of runs that ask for nothing special, and of empty lines.
    fonts::CachedFont* font = nullptr;
    fonts::IFontService* fontService = nullptr;
    core::String family;
    core::String fallbacks;
    core::u16 weight = 400;
    bool italic = false;
    core::f32 size = 16.0f;
    core::Color color = core::Color::White;
    TextHAlign align = TextHAlign::Left;
    bool wrap = true;
    // 0 or less: unbounded, no wrapping and no alignment.
    core::f32 maxWidth = 0.0f;
    // 0 or less: the fonts' own.
    core::f32 lineHeight = 0.0f;
    core::f32 letterSpacing = 0.0f;
    bool breakWords = false;
    core::u32 maxLines = 0;
    TextOverflow overflow = TextOverflow::Clip;
    ParagraphDirection direction;
};

// The faces of one run: face 0 the primary, 1 to 4 the fallbacks.
struct ResolvedRunFont
{
    fonts::CachedFont* primary = nullptr;
    fonts::CachedFont* fallbacks[4] = {};
    core::u8 fallbackCount = 0;
    core::f32 size = 16.0f;
    bool syntheticBold = false;
    bool syntheticItalic = false;

    fonts::CachedFont* Face(core::u64 index) const;
    core::u64 FaceCount() const;
    // The first face that has the glyph; 0 when none has it.
    core::u64 FaceFor(int codePoint) const;
};

struct LaidOutLine
{
    core::f32 top = 0.0f;
    core::f32 height = 0.0f;
    core::f32 baseline = 0.0f;
    // Added by alignment.
    core::f32 x = 0.0f;
    // Without the trailing spaces of its last piece.
    core::f32 width = 0.0f;
    core::u64 start = 0;
    // A line ended by a line feed ends before it.
    core::u64 end = 0;
    bool ellipsized = false;
    bool rtl = false;
};

// Shared by runs of a text's kept states once found to hold the same
// glyphs, so that flipping back between the states swaps their arrays
// without comparing them again. A copy starts unmarked: only the runs
// compared hold the mark, and nothing changes their glyphs in place.
class SameGlyphsMark
{
public:
    SameGlyphsMark() noexcept = default;
    SameGlyphsMark(SameGlyphsMark const&) noexcept {}
    SameGlyphsMark& operator=(SameGlyphsMark const&) noexcept
    {
        m_value = 0;
        return *this;
    }

    // Whether both hold one mark, so the same glyphs.
    bool Matches(SameGlyphsMark const& other) const noexcept { return m_value != 0 && m_value == other.m_value; }
    // Marks both with a mark no other pair holds.
    static void Pair(SameGlyphsMark& a, SameGlyphsMark& b) noexcept;

private:
    core::u64 m_value = 0;
};

struct LaidOutGlyphs
{
    fonts::CachedFont* font = nullptr;
    // Pen x and baseline y in layout coordinates.
    core::Array<fonts::GlyphPosition> glyphs;
    core::Array<core::u64> clusterStarts;
    core::Array<core::u64> clusterEnds;
    core::Color color = core::Color::White;
    core::f32 size = 0.0f;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    // Placed one per code point without a shaper: drawn from the text bytes.
    bool unshaped = false;
    core::f32 baseline = 0.0f;
    core::f32 x = 0.0f;
    core::f32 width = 0.0f;
    core::u64 start = 0;
    core::u64 end = 0;
    core::u64 line = 0;
    // -1 for an ellipsis.
    core::i32 run = 0;
    // The drawing context's entry for `glyphs`; empty in every copy.
    mutable vg::GlyphRunHandle drawn;
    SameGlyphsMark same;
};

struct LaidOutBox
{
    core::f32 x = 0.0f;
    core::f32 y = 0.0f;
    core::f32 width = 0.0f;
    core::f32 height = 0.0f;
    core::i32 run = 0;
    core::u64 line = 0;
    core::Color color = core::Color::White;
};

struct TextLayout
{
    core::Array<LaidOutLine> lines;
    core::Array<LaidOutGlyphs> glyphRuns;
    core::Array<LaidOutBox> icons;
    core::Array<LaidOutBox> decorations;
    core::Array<LaidOutBox> links;
    // The document's plain text; every offset refers to it.
    core::String text;
    core::Float2 size;
    bool truncated = false;

    // Each array's buffer changes hands and no element moves. A member added
    // above must be swapped here too.
    void Swap(TextLayout& other) noexcept
    {
        lines.Swap(other.lines);
        glyphRuns.Swap(other.glyphRuns);
        icons.Swap(other.icons);
        decorations.Swap(other.decorations);
        links.Swap(other.links);
        text.Swap(other.text);
        std::swap(size, other.size);
        std::swap(truncated, other.truncated);
    }

    // Queries in layout coordinates. A caret is an offset and an affinity:
    // upstream belongs to the character ending at the offset. Ellipsis runs
    // (run -1) are never caret places.
    // The run of the first link box under the point; -1 when none.
    core::i32 LinkAt(core::Float2 point) const;
    // A wrapped line's end offset belongs to the next line.
    core::u64 LineOf(core::u64 offset) const;
    core::f32 CaretX(core::u64 offset, bool upstream) const;
    core::f32 CaretXOnLine(core::u64 offset, core::u64 line, bool upstream) const;
    core::u64 OffsetAt(core::Float2 point, bool* upstream) const;
    core::u64 OffsetOnLine(core::u64 line, float x, bool* upstream) const;
    // One caret step left (direction < 0, or 0) or right; false when there
    // is nowhere to go.
    bool OffsetVisually(core::u64 offset, bool upstream, int direction, core::u64& outOffset,
                        bool& outUpstream) const;
    // The x intervals [from, to) covers on the line, sorted and merged.
    void RangeOnLine(core::u64 from, core::u64 to, core::u64 line, core::Array<core::Float2>& out) const;
};

TextLayout LayOutText(TextDocument const& document, TextLayoutStyle const& style);

ResolvedRunFont ResolveRunFont(TextRun const& run, TextLayoutStyle const& style);
void AddFallbacks(ResolvedRunFont& font, TextLayoutStyle const& style, bool withStyleFamily);

// Names of a comma-separated family list, trimmed and unquoted; empty ones skipped.
template <class F>
void ForEachFamily(core::StringView list, F&& fn)
{
    auto const blank = [](char8_t unit) { return unit == u8' ' || unit == u8'\t' || unit == u8'\n' || unit == u8'\r'; };
    auto const trim = [&blank](core::StringView item) {
        core::u64 first = 0;
        core::u64 last = item.Size();
        while (first < last && blank(item[first]))
            ++first;
        while (last > first && blank(item[last - 1]))
            --last;
        return item.SubStr(first, last - first);
    };
    core::u64 start = 0;
    for (core::u64 i = 0; i <= list.Size(); ++i)
    {
        if (i < list.Size() && list[i] != u8',')
            continue;
        core::StringView item = trim(list.SubStr(start, i - start));
        start = i + 1;
        if (item.Size() >= 2 && item[0] == item[item.Size() - 1] && (item[0] == u8'\'' || item[0] == u8'"'))
            item = trim(item.SubStr(1, item.Size() - 2));
        if (!item.IsEmpty())
            fn(item);
    }
}

namespace detail
{

// One break-free stretch of one run (a word with its trailing spaces), an
// inline icon or a line feed.
struct TextPiece
{
    core::i32 run = 0;
    core::StringView text;
    core::u64 offset = 0;
    ResolvedRunFont font;
    // Letter spacing and trailing spaces included.
    core::f32 width = 0.0f;
    core::f32 trailing = 0.0f;
    core::f32 ascent = 0.0f;
    // Positive.
    core::f32 descent = 0.0f;
    core::f32 lineGap = 0.0f;
    bool icon = false;
    bool hardBreak = false;
    core::f32 x = 0.0f;
    core::u64 line = 0;
    core::u8 level = 0;
    core::u8 paragraphLevel = 0;
    core::u8 direction = 0;
};

struct FaceChoice
{
    core::String name;
    bool syntheticBold = false;
    bool syntheticItalic = false;
};

FaceChoice ChooseFace(fonts::IFontService const& service, core::StringView family, core::u16 weight, bool italic);
void MeasurePiece(TextPiece& piece, float letterSpacing);
// What one text object's layouts shaped, kept by the object while its
// fonts stay: laying out again (a new colour, another width) finds each
// piece's glyphs here instead of shaping it again.
struct ShapedPiece
{
    bool plain = false;
    fonts::ITextShaper* shaper = nullptr;
    fonts::IFont* faces[5] = {};
    core::u64 faceCount = 0;
    core::u8 direction = 0;
    float x = 0.0f;
    float y = 0.0f;
    core::String text;
    core::Array<fonts::GlyphPosition> glyphs;
};
struct ShapeMemo
{
    core::Array<ShapedPiece> pieces;
    // Each piece's hash, side by side: a look-up reads these and compares
    // the one piece whose hash agrees.
    core::Array<core::u64> keys;

    void Clear()
    {
        pieces.Clear();
        keys.Clear();
    }
};
// Makes `memo` the one the shaping below consults on this thread while it
// lives.
class ShapeMemoScope
{
public:
    explicit ShapeMemoScope(ShapeMemo* memo);
    ~ShapeMemoScope();
    ShapeMemoScope(ShapeMemoScope const&) = delete;
    ShapeMemoScope& operator=(ShapeMemoScope const&) = delete;

private:
    ShapeMemo* m_previous;
};
// The shaper's Shape(request) (or, when `plain`, its ShapeText of the
// first face at the request's pen), answered from the current memo when
// the same piece was shaped before.
bool ShapeRemembered(fonts::ITextShaper& shaper, fonts::ShapeRequest const& request, bool plain,
                     core::Array<fonts::GlyphPosition>& glyphs);
bool MeasureShaped(ResolvedRunFont const& font, core::StringView text, core::u64 trailingFrom, float& width,
                   float& trailingWidth, core::u32& faceMask);
float MeasureInFaces(ResolvedRunFont const& font, core::StringView text, core::u32* faceMask);
// Bytes of the longest prefix that fits, never less than one grapheme.
core::u64 FittingPrefix(TextPiece const& piece, float maxWidth, float letterSpacing);
void SplitByFace(TextLayout& layout, LaidOutGlyphs&& run, ResolvedRunFont const& font);

// Embedding levels per piece, cutting pieces where the level changes; true
// when the text needs visual ordering.
bool ResolveBidi(core::Array<TextPiece>& pieces, fonts::TextDirection mode, bool contextRtl, float letterSpacing);
// Visual x of the pieces [start, end) of one line, and its direction.
void OrderLine(core::Array<TextPiece>& pieces, core::u64 start, core::u64 end, core::u8 baseRtl, LaidOutLine& line);

// Spaces, digits and ASCII punctuation stay with the script around them.
bool IsNeutralForFaces(char32_t codePoint);
char32_t DecodeForFaces(core::StringView text, core::u64 offset, core::u64& length);

// Calls fn(face, stretch) for consecutive stretches drawn by one face.
template <class F>
void ForEachFaceStretch(ResolvedRunFont const& font, core::StringView text, F&& fn)
{
    if (text.IsEmpty())
        return;
    if (font.fallbackCount == 0)
    {
        fn(core::u64(0), text);
        return;
    }
    core::u64 length = 0;
    core::u64 current = font.FaceFor(static_cast<int>(DecodeForFaces(text, 0, length)));
    core::u64 stretchStart = 0;
    for (core::u64 position = length; position < text.Size(); position += length)
    {
        char32_t const c = DecodeForFaces(text, position, length);
        fonts::CachedFont const* face = font.Face(current);
        if (IsNeutralForFaces(c) && face != nullptr && face->font != nullptr && face->font->HasGlyph(static_cast<int>(c)))
            continue;
        core::u64 const next = font.FaceFor(static_cast<int>(c));
        if (next != current)
        {
            fn(current, text.SubStr(stretchStart, position - stretchStart));
            stretchStart = position;
            current = next;
        }
    }
    fn(current, text.SubStr(stretchStart, text.Size() - stretchStart));
}

} // namespace detail

} // namespace foundation::gui
