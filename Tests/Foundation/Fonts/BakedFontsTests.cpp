// Fonts and atlases over tables baked at cook time: measurement with
// kerning, quads with and without oversampling, empty and missing regions.

#include "Foundation/Fonts/Coverage/BakedFont.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"

#include <gtest/gtest.h>
#include <limits>

namespace foundation::fonts
{
namespace
{

GlyphInfo Info(int codepoint, int glyph, float advance)
{
    GlyphInfo info;
    info.codepoint = codepoint;
    info.glyphIndex = glyph;
    info.advanceWidth = advance;
    return info;
}

TEST(BakedFontsTests, MeasurementAddsKerningBetweenCodePoints)
{
    // The second letter starts at the first advance plus the pair's kerning, 10 - 1.5 = 8.5, and
    // its own 12 bring the total to 20.5. Both overloads have to agree on that sum.
    BakedFont font;
    font.SetGlyph('A', Info('A', 36, 10.0f));
    font.SetGlyph('V', Info('V', 57, 12.0f));
    font.SetKerning('A', 'V', -1.5f);
    EXPECT_FLOAT_EQ(font.MeasureString(u8"AV"), 20.5f);
    core::Array<GlyphPosition> positions;
    EXPECT_FLOAT_EQ(font.MeasureString(u8"AV", positions), 20.5f);
    ASSERT_EQ(positions.Size(), 2u);
    EXPECT_FLOAT_EQ(positions[1].x, 8.5f);
    EXPECT_EQ(positions[1].cluster, 1);
    EXPECT_EQ(positions[1].glyphIndex, 57);
    // Kerning belongs to an ordered pair: A before V was set, so V before A stays at 0.
    EXPECT_EQ(font.GetKerning('V', 'A'), 0.0f);

    // The array still holds two entries from the call above, so an empty result shows that
    // measuring replaces the old contents.
    EXPECT_EQ(font.MeasureString(u8"", positions), 0.0f);
    EXPECT_TRUE(positions.IsEmpty());
    // 0xC3 opens a two-byte sequence, but '(' cannot continue it. The lead byte becomes one
    // replacement and '(' is read again by itself, which makes two positions. Neither has a baked
    // glyph, so both report glyph 0.
    font.MeasureString(u8"\xC3(", positions);
    ASSERT_EQ(positions.Size(), 2u);
    EXPECT_EQ(positions[0].info.glyphIndex, 0);
    EXPECT_EQ(positions[1].info.glyphIndex, 0);
    font.MeasureString(u8"A\xE2", positions);
    ASSERT_EQ(positions.Size(), 2u);
    EXPECT_EQ(positions[1].advance, 0.0f);
    // Overlong forms count once, as one replacement.
    font.MeasureString(u8"\xC0\x80"
                       "A",
                       positions);
    EXPECT_EQ(positions.Size(), 2u);

    EXPECT_EQ(BakedFont::PackKey(65, 86), (core::i64(65) << 32) + 86);
    // A negative right-hand value has to be cut to its low 32 bits. Sign extension would otherwise
    // fill the upper half and wipe out the left code point.
    EXPECT_EQ(BakedFont::PackKey(1, -1), (core::i64(1) << 32) | 0xFFFFFFFFll);
    font.ClearForReload();
    EXPECT_FALSE(font.HasGlyph('A'));
    EXPECT_EQ(font.PixelHeight(), 0.0f);
}

TEST(BakedFontsTests, CoverageQuadsDivideByTheOversampling)
{
    BakedFontAtlas atlas;
    atlas.SetOversample(0.0f, -2.0f);
    EXPECT_EQ(atlas.OversampleX(), 1.0f);
    EXPECT_EQ(atlas.OversampleY(), 1.0f);
    atlas.SetOversample(std::numeric_limits<float>::quiet_NaN(), 3.0f);
    EXPECT_EQ(atlas.OversampleX(), 1.0f);
    atlas.SetOversample(2.0f, 3.0f);
    atlas.SetPixels(100, 200, core::Array<core::u8>());
    AtlasRegion region;
    region.x = 10;
    region.y = 20;
    region.width = 8;
    region.height = 12;
    region.offsetX = 1.0f;
    region.offsetY = -9.0f;
    region.advanceX = 7.0f;
    atlas.SetRegion(5, region);
    AtlasRegion flat;
    flat.width = 8;
    flat.advanceX = 4.0f;
    atlas.SetRegion(6, flat);
    atlas.SetGlyphFor('x', 5);

    float pen = 10.0f;
    GlyphQuad quad;
    // The offsets are added as they are, while the region's size is divided: x runs from 10 + 1 =
    // 11 to 11 + 8 / 2 = 15, and y from 30 - 9 = 21 to 21 + 12 / 3 = 25. Texture coordinates use
    // the undivided size, (10 + 8) / 100 and (20 + 12) / 200. The pen moves by the full advance of
    // 7.
    ASSERT_TRUE(atlas.GetGlyphQuad(5, pen, 30.0f, quad));
    EXPECT_FLOAT_EQ(quad.x0, 11.0f);
    EXPECT_FLOAT_EQ(quad.x1, 15.0f);
    EXPECT_FLOAT_EQ(quad.y0, 21.0f);
    EXPECT_FLOAT_EQ(quad.y1, 25.0f);
    EXPECT_FLOAT_EQ(quad.s1, 0.18f);
    EXPECT_FLOAT_EQ(quad.t1, 0.16f);
    EXPECT_FLOAT_EQ(pen, 17.0f);
    // An 8 x 0 region moves the pen without a quad; a missing one does not.
    EXPECT_FALSE(atlas.GetGlyphQuad(6, pen, 0.0f, quad));
    EXPECT_FLOAT_EQ(pen, 21.0f);
    EXPECT_TRUE(atlas.Contains(6));
    EXPECT_FALSE(atlas.GetGlyphQuad(7, pen, 0.0f, quad));
    EXPECT_FLOAT_EQ(pen, 21.0f);
    EXPECT_FALSE(atlas.GetGlyphQuadAt(7, 0.0f, 0.0f, quad));
    EXPECT_EQ(quad.x0, 0.0f);
    EXPECT_EQ(quad.s1, 0.0f);
    EXPECT_EQ(atlas.GlyphFor('x'), 5);
    EXPECT_EQ(atlas.GlyphFor('y'), -1);
    // Regions are keyed by glyph index, not by code point: 'x' maps to glyph 5, and no region was
    // set under the value of 'x' itself.
    EXPECT_FALSE(atlas.Contains('x'));
    EXPECT_EQ(atlas.Mode(), AtlasMode::Coverage);
    EXPECT_EQ(atlas.DistanceFieldRange(), 0.0f);
}

TEST(BakedFontsTests, DistanceFieldQuadsKeepTheAtlasSize)
{
    DistanceFieldFontAtlas atlas;
    EXPECT_EQ(atlas.DistanceFieldRange(), 4.0f);
    EXPECT_EQ(atlas.Mode(), AtlasMode::DistanceField);
    atlas.SetPixels(64, 64, core::Array<core::u8>());
    AtlasRegion region;
    region.width = 8;
    region.height = 12;
    region.advanceX = 9.0f;
    atlas.SetRegion(3, region);
    GlyphQuad quad;
    // No oversampling applies here, so a region of 8 x 12 texels gives a quad of 8 x 12.
    ASSERT_TRUE(atlas.GetGlyphQuadAt(3, 5.0f, 6.0f, quad));
    EXPECT_FLOAT_EQ(quad.x1 - quad.x0, 8.0f);
    EXPECT_FLOAT_EQ(quad.y1 - quad.y0, 12.0f);
    atlas.SetPixelRange(6.0f);
    EXPECT_EQ(atlas.DistanceFieldRange(), 6.0f);
}

} // namespace
} // namespace foundation::fonts
