/*
 * Carries UTF-8 text to positioned glyphs and answers geometric questions about them. Shape
 * decodes the text into code points with byte offsets, asks for levels and passes everything to
 * ShapeLine, which calls the derived class's ShapeRun for each visual run while a pen moves right.
 * Hit tests, cursor positions and selection rectangles work from the finished glyph array, which
 * they expect in visual order, and keep nothing between calls. The list of shaper constructors is
 * separate, process-wide state.
 */
#include "Foundation/Fonts/ClusterTextShaper.h"

#include <cmath>

namespace foundation::fonts
{

namespace
{

using core::u32;
using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

// FontRun::fontIndex is a u8, so 0 to 255 are the indices it can hold; with a higher limit the
// casts in ItemizeByFont would wrap to another font.
constexpr usize kMostFallbackFonts = 256;

// Tab, spaces, ASCII digits and ASCII punctuation. ItemizeByFont leaves these in the current font
// where it can, so that they do not split a run.
bool IsNeutral(u32 codepoint)
{
    return codepoint == 0x0009 || codepoint == 0x0020 || codepoint == 0x00A0 ||
           (codepoint >= 0x0021 && codepoint <= 0x0040) || (codepoint >= 0x005B && codepoint <= 0x0060) ||
           (codepoint >= 0x007B && codepoint <= 0x007E);
}

core::i32 ClusterEnd(GlyphPosition const& glyph)
{
    return glyph.cluster + glyph.clusterLength;
}

// The position stays the cluster's start even for a trailing hit; a cluster at 3 of length 2 gives
// position 3 and after 5.
HitTestResult Result(GlyphPosition const& glyph, bool trailing, bool inside, core::i32 line)
{
    HitTestResult result;
    result.position = glyph.cluster;
    result.trailing = trailing;
    result.inside = inside;
    result.line = line;
    result.after = ClusterEnd(glyph);
    return result;
}

// Needs first <= last, both valid indices, and the glyphs from left to right. An x that no glyph
// covers gives the last glyph, unless it lies left of the first.
HitTestResult HitTestLine(core::Span<GlyphPosition const> glyphs, usize first, usize last, float x, core::i32 line)
{
    if (x < glyphs[first].x)
        return Result(glyphs[first], false, false, line);
    for (usize index = first; index <= last; ++index)
    {
        // The interval is half open: an x on the border of two glyphs belongs to the right one,
        // and a glyph without advance is never hit.
        GlyphPosition const& glyph = glyphs[index];
        if (glyph.x <= x && x < glyph.x + glyph.advance)
            return Result(glyph, ClusterTextShaper::TrailingHalf(glyph, x), true, line);
    }
    return Result(glyphs[last], true, false, line);
}

// The wanted line from a y and a line height: 0 without a positive line
// height (NaN included) or above the first line, saturated far below the
// last one, so that no quotient reaches an undefined conversion.
core::i32 LineAt(float y, float lineHeight)
{
    if (!(lineHeight > 0.0f))
        return 0;
    float const line = y / lineHeight;
    if (!(line > 0.0f))
        return 0;
    // As a float this constant rounds to 2147483648, so each quotient that passes the test fits
    // the conversion below.
    if (line >= 2147483647.0f)
        return 2147483647;
    return static_cast<core::i32>(line);
}

} // namespace

// The position must lie inside the text, since the lead byte is read unchecked. The length is at
// least 1 on every path, which keeps the decoding loop moving.
u32 DecodeUtf8(StringView text, u64 position, u64& length)
{
    char8_t const* data = text.Data();
    u32 const lead = data[position];
    length = 1;
    if (lead < 0x80)
        return lead;
    u64 needed = 0;
    u32 value = 0;
    // The smallest value that needs this many bytes; a lower result is an overlong form. C0 80
    // decodes to 0, below 0x80, and is replaced.
    u32 lowest = 0;
    if ((lead & 0xE0) == 0xC0)
    {
        needed = 1;
        value = lead & 0x1F;
        lowest = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        needed = 2;
        value = lead & 0x0F;
        lowest = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        needed = 3;
        value = lead & 0x07;
        lowest = 0x10000;
    }
    else
    {
        // A stray continuation byte, or a byte that cannot lead a sequence, is replaced on its own
        // with length 1.
        return kReplacementCharacter;
    }
    for (u64 index = 1; index <= needed; ++index)
    {
        if (position + index >= text.Size() || (data[position + index] & 0xC0) != 0x80)
        {
            // Only the lead and the good continuation bytes are consumed; the offending byte is
            // decoded again as a new lead. E2 82 41 gives one replacement of length 2, then 41 as
            // a letter.
            length = index;
            return kReplacementCharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (data[position + index] & 0x3F);
    }
    length = needed + 1;
    // A well-formed sequence that names no scalar value (an overlong form, a
    // surrogate, beyond U+10FFFF) is one replacement, so that the code point
    // count stays what the bytes say.
    if (value < lowest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return kReplacementCharacter;
    return value;
}

void ClusterTextShaper::DecodeWithOffsets(StringView text, core::Array<u32>& codepoints, core::Array<u64>& offsets)
{
    codepoints.Clear();
    offsets.Clear();
    u64 position = 0;
    while (position < text.Size())
    {
        u64 length = 1;
        u32 const codepoint = DecodeUtf8(text, position, length);
        offsets.PushBack(position);
        codepoints.PushBack(codepoint);
        position += length;
    }
    // The closing entry lets an exclusive end index be turned into a byte offset. A one-byte
    // letter followed by a two-byte one gives 0, 1, 3.
    offsets.PushBack(text.Size());
}

bool ClusterTextShaper::ResolveLevels(TextDirection direction, core::Array<u32> const& codepoints, u64 start, u64 end,
                                      BidiLevels& levels)
{
    IBidiResolver* resolver = BidiResolverFactory::Resolver();
    if (resolver == nullptr || !(end > start) || end > codepoints.Size())
        return false;
    resolver->Resolve(core::Span<u32 const>(codepoints.Data() + start, end - start), direction, levels);
    // Resolve returns nothing, so the number of levels is the only sign of success.
    return levels.levels.Size() == end - start;
}

core::Result<float, core::ErrorCode> ClusterTextShaper::Shape(ShapeRequest const& request,
                                                              core::Array<GlyphPosition>& glyphs)
{
    glyphs.Clear();
    core::Array<u32> codepoints;
    core::Array<u64> offsets;
    DecodeWithOffsets(request.text, codepoints, offsets);
    BidiLevels levels;
    // Empty text and unusable levels both reach ShapeLine as null, which leads to a single
    // ShapeRun call; for empty text its range is 0 to 0.
    bool const usable =
        !codepoints.IsEmpty() && ResolveLevels(request.direction, codepoints, 0, codepoints.Size(), levels);
    return ShapeLine(request, codepoints, offsets, 0, codepoints.Size(), usable ? &levels : nullptr, request.x,
                     request.y, glyphs, 0);
}

core::Result<float, core::ErrorCode> ClusterTextShaper::ShapeLine(ShapeRequest const& request,
                                                                  core::Array<u32> const& codepoints,
                                                                  core::Array<u64> const& offsets, u64 start, u64 end,
                                                                  BidiLevels const* levels, float x, float y,
                                                                  core::Array<GlyphPosition>& glyphs, u64 lineBase)
{
    if (levels == nullptr)
    {
        // With no levels the line is not split: the requested direction applies to all of it, and
        // Auto leaves the choice to ShapeRun.
        RunDirection direction = RunDirection::Auto;
        if (request.direction == TextDirection::LeftToRight)
            direction = RunDirection::LeftToRight;
        else if (request.direction == TextDirection::RightToLeft)
            direction = RunDirection::RightToLeft;
        return ShapeRun(request, codepoints, offsets, start, end, direction, x, y, glyphs);
    }
    core::Array<BidiRun> runs;
    // Clamped so that neither the pointer nor the remaining size below goes out of range.
    u64 const base = lineBase < codepoints.Size() ? lineBase : codepoints.Size();
    ReorderLine(*levels, core::Span<u32 const>(codepoints.Data() + base, codepoints.Size() - base), start - lineBase,
                end - lineBase, runs);
    float pen = x;
    for (BidiRun const& run : runs)
    {
        RunDirection const direction = run.RightToLeft() ? RunDirection::RightToLeft : RunDirection::LeftToRight;
        core::Result<float, core::ErrorCode> const width =
            ShapeRun(request, codepoints, offsets, run.start + lineBase, run.end + lineBase, direction, pen, y, glyphs);
        // Glyphs appended by earlier runs stay in the array, so after an error it may hold part of
        // a line.
        if (!width.HasValue())
            return width.Error();
        pen += width.Value();
    }
    return pen - x;
}

void ClusterTextShaper::ItemizeByFont(core::Span<IFont* const> fonts, core::Array<u32> const& codepoints,
                                      core::Array<u64> const& offsets, core::Array<FontRun>& runs)
{
    runs.Clear();
    if (codepoints.IsEmpty() || fonts.Size() == 0)
        return;
    usize const candidates = fonts.Size() < kMostFallbackFonts ? fonts.Size() : kMostFallbackFonts;
    // Each search begins at the first font, so text returns to the preferred font as soon as that
    // has the glyph. When no font has it, the current one is kept and the missing glyph does not
    // split the run.
    auto const search = [&](u32 codepoint, usize current) -> usize
    {
        for (usize index = 0; index < candidates; ++index)
        {
            if (fonts[index] != nullptr && fonts[index]->HasGlyph(static_cast<int>(codepoint)))
                return index;
        }
        return current;
    };
    usize current = search(codepoints[0], 0);
    u64 runStart = 0;
    for (u64 index = 1; index < codepoints.Size(); ++index)
    {
        u32 const codepoint = codepoints[index];
        usize chosen = current;
        // The null test is needed because current starts as 0 even when no font has the first code
        // point, and that entry may be null.
        bool const keeps =
            IsNeutral(codepoint) && fonts[current] != nullptr && fonts[current]->HasGlyph(static_cast<int>(codepoint));
        if (!keeps)
            chosen = search(codepoint, current);
        if (chosen != current)
        {
            // The runs are adjacent and half open: the code point that needs another font ends
            // this run and starts the next.
            runs.PushBack(FontRun{runStart, index, offsets[runStart], offsets[index], static_cast<core::u8>(current)});
            runStart = index;
            current = chosen;
        }
    }
    runs.PushBack(FontRun{runStart, codepoints.Size(), offsets[runStart], offsets[codepoints.Size()],
                          static_cast<core::u8>(current)});
}

void ClusterTextShaper::MirrorLine(core::Array<GlyphPosition>& glyphs, u64 first, float x, float width)
{
    for (u64 index = first; index < glyphs.Size(); ++index)
    {
        GlyphPosition& glyph = glyphs[index];
        // Reflects the glyph within [x, x + width]. With x 10 and width 30, a glyph at 10 with
        // advance 12 moves to 28, so its right edge lands on 40.
        glyph.x = (x + width) - (glyph.x - x) - glyph.advance;
    }
    // Must come before the swap loop, where Size() - 1 would wrap for an empty array.
    if (first >= glyphs.Size())
        return;
    // The positions now fall from right to left; reversing the storage makes the array run left to
    // right again, as HitTestLine expects.
    for (u64 low = first, high = glyphs.Size() - 1; low < high; ++low, --high)
    {
        GlyphPosition const swapped = glyphs[low];
        glyphs[low] = glyphs[high];
        glyphs[high] = swapped;
    }
}

bool ClusterTextShaper::TrailingHalf(GlyphPosition const& glyph, float x)
{
    // For a glyph at 10 with advance 8 the middle is 14: x 12 is in the leading half left to
    // right, but in the trailing half right to left.
    float const middle = glyph.x + 0.5f * glyph.advance;
    return glyph.rightToLeft ? x < middle : x >= middle;
}

// The side where reading enters the glyph, which is the right one in right-to-left text.
float ClusterTextShaper::LeadingEdge(GlyphPosition const& glyph)
{
    return glyph.rightToLeft ? glyph.x + glyph.advance : glyph.x;
}

float ClusterTextShaper::TrailingEdge(GlyphPosition const& glyph)
{
    return glyph.rightToLeft ? glyph.x : glyph.x + glyph.advance;
}

// The y is ignored: all glyphs count as one line, number 0.
HitTestResult ClusterTextShaper::HitTest(IFont&, core::Span<GlyphPosition const> glyphs, float x, float)
{
    if (glyphs.Size() == 0)
    {
        HitTestResult empty;
        empty.after = 1;
        return empty;
    }
    return HitTestLine(glyphs, 0, glyphs.Size() - 1, x, 0);
}

HitTestResult ClusterTextShaper::HitTestWrapped(IFont& font, core::Span<GlyphPosition const> glyphs, float x, float y,
                                                float lineHeight)
{
    if (glyphs.Size() == 0)
        return HitTest(font, glyphs, x, y);
    core::i32 const wanted = LineAt(y, lineHeight);
    core::i32 line = 0;
    usize lineStart = 0;
    for (usize index = 1; index <= glyphs.Size(); ++index)
    {
        // A line ends where y has grown by more than half a line height since the line's first
        // glyph, so small vertical offsets do not break it. With height 20 and y values 0, 6, 20,
        // the break comes before the third glyph. The index one past the end closes the last line.
        bool const breaks = index == glyphs.Size() || glyphs[index].y - glyphs[lineStart].y > 0.5f * lineHeight;
        if (!breaks)
            continue;
        if (line == wanted)
            return HitTestLine(glyphs, lineStart, index - 1, x, wanted);
        ++line;
        lineStart = index;
    }
    // Below the last line the hit is the trailing side of the last glyph, but the line reported is
    // the wanted one.
    return Result(glyphs[glyphs.Size() - 1], true, false, wanted);
}

float ClusterTextShaper::GetCursorPosition(IFont&, core::Span<GlyphPosition const> glyphs, int position)
{
    if (glyphs.Size() == 0)
        return 0.0f;
    // Candidates in order of preference, gathered in one pass because clusters need not ascend in
    // visual order. Where several glyphs share a cluster, the first in the array counts as exact.
    GlyphPosition const* exact = nullptr;
    GlyphPosition const* enclosing = nullptr;
    GlyphPosition const* preceding = nullptr;
    GlyphPosition const* lowest = nullptr;
    for (GlyphPosition const& glyph : glyphs)
    {
        if (exact == nullptr && glyph.cluster == position)
            exact = &glyph;
        if (enclosing == nullptr && glyph.cluster < position && position < ClusterEnd(glyph))
            enclosing = &glyph;
        if (ClusterEnd(glyph) <= position && (preceding == nullptr || ClusterEnd(glyph) > ClusterEnd(*preceding)))
            preceding = &glyph;
        if (lowest == nullptr || glyph.cluster < lowest->cluster)
            lowest = &glyph;
    }
    if (exact != nullptr)
        return LeadingEdge(*exact);
    // A position inside a cluster snaps to its start: with a cluster at 4 of length 3, position 5
    // gives the same edge as 4.
    if (enclosing != nullptr)
        return LeadingEdge(*enclosing);
    // Past the end of the text this is the trailing edge of the glyph whose cluster ends last.
    if (preceding != nullptr)
        return TrailingEdge(*preceding);
    // Reached when the position is before every cluster; not null, since the array has at least
    // one glyph.
    return LeadingEdge(*lowest);
}

void ClusterTextShaper::GetSelectionRects(IFont&, core::Span<GlyphPosition const> glyphs, SelectionRange range,
                                          float lineHeight, core::Array<Rectangle>& rects)
{
    rects.Clear();
    // The range may be given backwards, as when a selection is dragged towards the start.
    core::i32 const low = range.start < range.end ? range.start : range.end;
    core::i32 const high = range.start < range.end ? range.end : range.start;
    if (glyphs.Size() == 0 || low == high)
        return;
    bool open = false;
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    // Closes the rectangle being built; one without width is dropped, and the first call finds
    // none open.
    auto const emit = [&]
    {
        if (open && right > left)
            rects.PushBack(Rectangle{left, top, right - left, lineHeight});
    };
    for (GlyphPosition const& glyph : glyphs)
    {
        if (glyph.cluster < low || glyph.cluster >= high)
            continue;
        // The same half line height tolerance as in HitTestWrapped, here in either direction,
        // decides whether the glyph extends the open rectangle or starts a new one.
        if (open && std::fabs(glyph.y - top) <= 0.5f * lineHeight)
        {
            right = glyph.x + glyph.advance;
            continue;
        }
        emit();
        open = true;
        left = glyph.x;
        right = glyph.x + glyph.advance;
        top = glyph.y;
    }
    // The loop emits a rectangle only when the next one starts, so the last is still open here.
    emit();
}

core::Array<TextShaperFactory::Constructor>& TextShaperFactory::Store()
{
    static core::Array<Constructor> constructors(core::DefaultAllocator());
    return constructors;
}

void TextShaperFactory::Register(Constructor constructor)
{
    core::Array<Constructor>& list = Store();
    if (constructor == nullptr || (!list.IsEmpty() && list.Back() == constructor))
        return;
    // Removing an earlier entry first keeps the list free of duplicates and moves the constructor
    // to the end: with A, B registered, registering A again gives B, A.
    Unregister(constructor);
    list.PushBack(constructor);
}

void TextShaperFactory::Unregister(Constructor constructor)
{
    core::Array<Constructor>& list = Store();
    for (usize index = 0; index < list.Size(); ++index)
    {
        if (list[index] == constructor)
        {
            list.RemoveAt(index);
            // One removal is enough, since Register keeps entries unique. If the last entry was
            // removed, the one before it is in force again.
            return;
        }
    }
}

ITextShaper* TextShaperFactory::Create(core::IAllocator& allocator)
{
    core::Array<Constructor>& list = Store();
    return list.IsEmpty() ? nullptr : list.Back()(allocator);
}

} // namespace foundation::fonts
