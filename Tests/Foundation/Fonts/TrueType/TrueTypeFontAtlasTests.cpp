// Coverage atlases of a TrueType font: one record per distinct glyph, empty
// records for glyphs without an image, the white block, packing that does not
// fit, oversampled quads and the baker's choice of fonts.

#include "../FakeFonts.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "TestFonts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace foundation::fonts
{
namespace
{

class TrueTypeFontAtlasTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testing::LoadTestFont(font, testing::kRobotoPath, 32.0f))
            GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
    }

    TrueTypeFont font;
};

TEST_F(TrueTypeFontAtlasTests, EveryDistinctGlyphOfTheRangeHasOneRecord)
{
    TrueTypeFontAtlas atlas;
    int const extra[] = {0, -4, 1 << 20, font.GetGlyphInfo('A').glyphIndex};
    ASSERT_EQ(atlas.Create(font, FontLoadOptions::ExtendedLatin(), core::Span<int const>(extra, 4)),
              core::ErrorCode::Ok);
    std::set<int> distinct;
    for (int codepoint = 32; codepoint <= 255; ++codepoint)
    {
        int const glyph = font.GetGlyphInfo(codepoint).glyphIndex;
        if (glyph > 0)
        {
            distinct.insert(glyph);
            EXPECT_EQ(atlas.GlyphFor(codepoint), glyph) << codepoint;
        }
        else
        {
            EXPECT_EQ(atlas.GlyphFor(codepoint), -1) << codepoint;
        }
    }
    EXPECT_EQ(atlas.Glyphs().Size(), distinct.size());
    EXPECT_EQ(std::set<int>(atlas.Glyphs().Data(), atlas.Glyphs().Data() + atlas.Glyphs().Size()), distinct);

    // The space: no image, but an advance.
    int const space = atlas.GlyphFor(' ');
    EXPECT_FALSE(atlas.Contains(space));
    AtlasRegion region;
    region.x = 9;
    EXPECT_FALSE(atlas.TryGetRegion(space, region));
    EXPECT_EQ(region.x, 0);
    float pen = 10.0f;
    GlyphQuad quad;
    EXPECT_TRUE(atlas.GetGlyphQuad(space, pen, 0.0f, quad));
    EXPECT_FLOAT_EQ(pen, 10.0f + font.GetGlyphInfo(' ').advanceWidth);
    EXPECT_EQ(quad.x1 - quad.x0, 0.0f);
    EXPECT_FALSE(atlas.GetGlyphQuad(-1, pen, 0.0f, quad));

    int const a = atlas.GlyphFor('A');
    EXPECT_TRUE(atlas.Contains(a));
    ASSERT_TRUE(atlas.TryGetRegion(a, region));
    EXPECT_GT(region.width, 0);
    EXPECT_FLOAT_EQ(region.advanceX, font.GetGlyphInfo('A').advanceWidth);
}

TEST_F(TrueTypeFontAtlasTests, TheWhiteBlockStaysClearOfGlyphs)
{
    TrueTypeFontAtlas atlas;
    ASSERT_EQ(atlas.Create(font, FontLoadOptions::Default(), {}), core::ErrorCode::Ok);
    core::u32 const side = atlas.Width();
    ASSERT_EQ(side, 512u);
    EXPECT_EQ(atlas.WhitePixelUV().x, 510.5f / 512.0f);
    EXPECT_EQ(atlas.WhitePixelUV().y, 510.5f / 512.0f);
    core::Span<core::u8 const> const pixels = atlas.PixelData();
    ASSERT_EQ(pixels.Size(), side * side);
    core::u64 covered = 0;
    for (core::u32 y = 0; y < side; ++y)
    {
        for (core::u32 x = 0; x < side; ++x)
        {
            core::u8 const value = pixels[y * side + x];
            bool const corner = x >= side - 2 && y >= side - 2;
            if (corner)
                EXPECT_EQ(value, 255) << x << "," << y;
            else if (x >= side - 2 || y >= side - 2)
            {
                EXPECT_EQ(value, 0) << x << "," << y;
            }
            covered += value != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(covered, 1000u);
}

TEST_F(TrueTypeFontAtlasTests, GlyphsThatDoNotFitAskForALargerAtlas)
{
    FontLoadOptions options = FontLoadOptions::ExtendedLatin();
    core::ErrorCode previous = core::ErrorCode::Ok;
    int side = 32;
    for (; side <= 2048; side *= 2)
    {
        options.atlasWidth = side;
        options.atlasHeight = side;
        TrueTypeFontAtlas atlas;
        core::ErrorCode const status = atlas.Create(font, options, {});
        if (status == core::ErrorCode::Ok)
            break;
        previous = status;
    }
    EXPECT_LE(side, 1024);
    EXPECT_EQ(previous, core::ErrorCode::AlreadyExists);

    // The white block needs two pixels each way.
    options.atlasWidth = 1;
    TrueTypeFontAtlas tiny;
    EXPECT_EQ(tiny.Create(font, options, {}), core::ErrorCode::InvalidArgument);
}

TEST_F(TrueTypeFontAtlasTests, OversampledQuadsAreInScreenPixelsAndShifted)
{
    TrueTypeFontAtlas atlas;
    ASSERT_EQ(atlas.Create(font, FontLoadOptions::Default(), {}), core::ErrorCode::Ok);
    PackedGlyph const* record = atlas.Packed(atlas.GlyphFor('H'));
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->xoff2 - record->xoff, static_cast<float>(record->x1 - record->x0) / 2.0f);
    float const fraction = record->xoff - std::floor(record->xoff);
    EXPECT_FLOAT_EQ(std::fmod(record->xoff + 0.25f, 0.5f), 0.0f) << fraction;
    GlyphQuad quad;
    EXPECT_TRUE(atlas.GetGlyphQuadAt(atlas.GlyphFor('H'), 100.0f, 50.0f, quad));
    EXPECT_FLOAT_EQ(quad.x0, 100.0f + record->xoff);
    EXPECT_FLOAT_EQ(quad.y1, 50.0f + record->yoff2);
    EXPECT_FLOAT_EQ(quad.s1, static_cast<float>(record->x1) / 512.0f);
}

TEST_F(TrueTypeFontAtlasTests, TheBakerTakesTrueTypeFontsForCoverageOnly)
{
    TrueTypeFontAtlasBaker baker;
    EXPECT_TRUE(baker.CanBake(font));
    EXPECT_FALSE(baker.CanBake(font, FontLoadOptions::DistanceField()));
    EXPECT_TRUE(baker.CanBake(font, FontLoadOptions::Default()));
    testing::FakeFont other;
    EXPECT_FALSE(baker.CanBake(other));
    core::IAllocator& allocator = core::DefaultAllocator();
    EXPECT_EQ(baker.Bake(other, {}, allocator).Error(), core::ErrorCode::OutOfRange);
    core::Result<IFontAtlas*, core::ErrorCode> const baked = baker.Bake(font, FontLoadOptions::Small(), allocator);
    ASSERT_TRUE(baked.HasValue());
    EXPECT_EQ(baked.Value()->Width(), 256u);
    allocator.Delete(baked.Value());
    EXPECT_TRUE(baker.SupportsExtension(u8".TTC"));
    EXPECT_FALSE(baker.SupportsExtension(u8".woff"));
}

} // namespace
} // namespace foundation::fonts
