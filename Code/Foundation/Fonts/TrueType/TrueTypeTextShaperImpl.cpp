/*
 * Turns UTF-8 text into positioned glyphs by walking a pen along the line: each code point is
 * decoded, kerned against the one before it, placed at the pen, and the pen moves on by its
 * advance. ShapeRun splits a range of code points into stretches of one font, sends each through
 * ShapeText and renumbers the results to fit the whole text. Wrapping has its own loop, because it
 * may have to move glyphs already placed. Apart from ShapeRun, which appends, the methods empty
 * the output array first.
 */
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"

namespace foundation::fonts
{

namespace
{

using core::u32;
using core::u64;
using StringView = core::BasicStringView<char8_t>;

// Keeps the whole GlyphInfo, since wrapping later reads the code point back from a placed glyph.
// Font index and direction stay at their defaults until ShapeRun sets them.
GlyphPosition GlyphOf(GlyphInfo const& info, core::i32 cluster, float x, float y)
{
    GlyphPosition glyph;
    glyph.cluster = cluster;
    glyph.glyphIndex = info.glyphIndex;
    glyph.x = x;
    glyph.y = y;
    glyph.advance = info.advanceWidth;
    glyph.info = info;
    return glyph;
}

} // namespace

core::Result<float, core::ErrorCode> TrueTypeTextShaper::ShapeText(IFont& font, StringView text,
                                                                   core::Array<GlyphPosition>& glyphs)
{
    return ShapeText(font, text, 0.0f, 0.0f, glyphs);
}

core::Result<float, core::ErrorCode> TrueTypeTextShaper::ShapeText(IFont& font, StringView text, float x, float y,
                                                                   core::Array<GlyphPosition>& glyphs)
{
    glyphs.Clear();
    float pen = x;
    u32 previous = 0;
    core::i32 index = 0;
    for (u64 position = 0; position < text.Size(); ++index)
    {
        u64 length = 1;
        u32 const codepoint = DecodeUtf8(text, position, length);
        position += length;
        GlyphInfo const info = font.GetGlyphInfo(static_cast<int>(codepoint));
        // Zero stands for no previous code point. Kerning moves the pen before the glyph is
        // placed: from x = 100, with two advances of 10 and a kerning of -1, the glyphs land at
        // 100 and 109 and the returned width is 19.
        if (previous != 0)
            pen += font.GetKerning(static_cast<int>(previous), static_cast<int>(codepoint));
        glyphs.PushBack(GlyphOf(info, index, pen, y));
        pen += info.advanceWidth;
        previous = codepoint;
    }
    return pen - x;
}

core::Result<float, core::ErrorCode> TrueTypeTextShaper::ShapeRun(ShapeRequest const& request,
                                                                  core::Array<u32> const& codepoints,
                                                                  core::Array<u64> const& offsets, u64 start, u64 end,
                                                                  RunDirection direction, float x, float y,
                                                                  core::Array<GlyphPosition>& glyphs)
{
    core::Array<u32> localCodepoints;
    core::Array<u64> localOffsets;
    for (u64 index = start; index < end; ++index)
        localCodepoints.PushBack(codepoints[index]);
    // Runs up to and including end, so the local list also holds the offset where the last code
    // point stops, provided the caller's array has it.
    for (u64 index = start; index <= end && index < offsets.Size(); ++index)
        localOffsets.PushBack(offsets[index]);
    core::Array<FontRun> runs;
    ItemizeByFont(request.fonts, localCodepoints, localOffsets, runs);

    // The array may already hold earlier runs; mirroring must start at this run's first glyph.
    u64 const first = glyphs.Size();
    float pen = x;
    core::Array<GlyphPosition> shaped;
    for (FontRun const& run : runs)
    {
        IFont* font = request.fonts[run.fontIndex];
        // A stretch whose font is null yields no glyphs and takes no width.
        if (font == nullptr)
            continue;
        StringView const bytes(request.text.Data() + run.byteStart, run.byteEnd - run.byteStart);
        // ShapeText clears its output, hence the separate array. Every stretch starts without a
        // previous code point, so no kerning is applied across a font change. On an error, glyphs
        // appended from earlier stretches stay in the output.
        core::Result<float, core::ErrorCode> const width = ShapeText(*font, bytes, pen, y, shaped);
        if (!width.HasValue())
            return width.Error();
        for (GlyphPosition glyph : shaped)
        {
            // ShapeText counts clusters from 0 within the stretch. With start 10 and run.start 3,
            // its cluster 2 becomes 15.
            glyph.cluster += static_cast<core::i32>(run.start + start);
            glyph.fontIndex = run.fontIndex;
            glyph.rightToLeft = direction == RunDirection::RightToLeft;
            glyphs.PushBack(glyph);
        }
        pen += width.Value();
    }
    float const width = pen - x;
    // Glyphs are laid out left to right first, because mirroring needs the total width.
    if (direction == RunDirection::RightToLeft)
        MirrorLine(glyphs, first, x, width);
    return width;
}

core::ErrorCode TrueTypeTextShaper::ShapeTextWrapped(IFont& font, StringView text, float maxWidth,
                                                     core::Array<GlyphPosition>& glyphs, float& height)
{
    glyphs.Clear();
    height = 0.0f;
    float const lineHeight = font.Metrics().lineHeight;
    float pen = 0.0f;
    float lineY = 0.0f;
    u32 previous = 0;
    core::i32 index = 0;
    // The glyph index of the last space on the current line, or none.
    constexpr u64 kNone = ~u64(0);
    u64 breakAt = kNone;
    u64 lineFirst = 0;
    for (u64 position = 0; position < text.Size(); ++index)
    {
        u64 length = 1;
        u32 const codepoint = DecodeUtf8(text, position, length);
        position += length;
        // Carriage returns and line feeds produce no glyph, but the loop still advances index, so
        // later clusters keep counting them.
        if (codepoint == 0x0D)
            continue;
        if (codepoint == 0x0A)
        {
            lineY += lineHeight;
            pen = 0.0f;
            previous = 0;
            breakAt = kNone;
            lineFirst = glyphs.Size();
            continue;
        }
        GlyphInfo const info = font.GetGlyphInfo(static_cast<int>(codepoint));
        float kern = previous != 0 ? font.GetKerning(static_cast<int>(previous), static_cast<int>(codepoint)) : 0.0f;
        if (codepoint == 0x20)
            breakAt = glyphs.Size();
        // The pen test lets a glyph wider than maxWidth stand alone at the start of a line instead
        // of wrapping again.
        if (pen + kern + info.advanceWidth > maxWidth && pen > 0.0f)
        {
            lineY += lineHeight;
            kern = 0.0f;
            // An earlier space helps only if a glyph follows it on this line. If the space is the
            // last glyph placed, or is itself the one that overflows, the current glyph simply
            // opens the new line.
            bool const earlierSpace =
                breakAt != kNone && breakAt != glyphs.Size() && breakAt >= lineFirst && breakAt + 1 < glyphs.Size();
            if (earlierSpace)
            {
                // Carries the unfinished word down. With maxWidth 50, advances of 10 and no
                // kerning, the second b of "aaa bbb" would end at 60; the first b, glyph 4, moves
                // to x = 0 on the next line and the second follows at 10.
                float moved = 0.0f;
                for (u64 glyph = breakAt + 1; glyph < glyphs.Size(); ++glyph)
                {
                    glyphs[glyph].x = moved;
                    glyphs[glyph].y = lineY;
                    moved += glyphs[glyph].advance;
                }
                core::i32 const last = glyphs.Back().info.codepoint;
                kern = last != 0 ? font.GetKerning(last, static_cast<int>(codepoint)) : 0.0f;
                pen = moved;
                lineFirst = breakAt + 1;
            }
            else
            {
                pen = 0.0f;
                lineFirst = glyphs.Size();
            }
            breakAt = kNone;
        }
        glyphs.PushBack(GlyphOf(info, index, pen + kern, lineY));
        pen = pen + kern + info.advanceWidth;
        previous = codepoint;
    }
    // Counts the line in progress, so empty text is one line high and a trailing line feed adds
    // another.
    height = lineY + lineHeight;
    return core::ErrorCode::Ok;
}

void TrueTypeTextShaper::CollectReachableGlyphs(IFont const&, core::Span<int const>, core::Array<int>& glyphs)
{
    glyphs.Clear();
}

} // namespace foundation::fonts
