// Coverage atlases of a TrueType font: one record per distinct glyph, empty
// records for glyphs without an image, the white block, packing that does not
// fit, oversampled quads, the baker's choice of fonts and the RGBA texels
// made from the coverage.

#include "../FakeFonts.h"
#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "Foundation/Image/ImageData.h"
#include "TestFonts.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Bakes a real font into coverage atlases and checks them from two sides: the records against the
// font's own glyph indices and advances, and the texels against the rectangles those records
// claim. SetUp loads the font at 32 pixels before each test; if the load fails, the test is
// skipped and its body does not run. Each test creates its own atlas from that font, looks glyphs
// up by codepoint, and uses the glyph index it gets to ask for regions, packed records and quads.
// The last test loads the font again for each size it bakes, and follows the coverage on into the
// RGBA image.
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
    // Extra glyphs are given by index, not by codepoint. None of these four may add a record: 0 is
    // the missing glyph, -4 is negative, 1 << 20 lies above the 16-bit glyph indices of TrueType,
    // and the glyph of 'A' is already in the range.
    int const extra[] = {0, -4, 1 << 20, font.GetGlyphInfo('A').glyphIndex};
    ASSERT_EQ(atlas.Create(font, FontLoadOptions::ExtendedLatin(), core::Span<int const>(extra, 4)),
              core::ErrorCode::Ok);
    // A set, because two codepoints may map to the same glyph, which must still get a single
    // record.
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
            // A codepoint the font does not map has glyph index 0 in the font, but -1 in the
            // atlas.
            EXPECT_EQ(atlas.GlyphFor(codepoint), -1) << codepoint;
        }
    }
    // The count is compared before the contents: a glyph recorded twice would vanish in the set
    // below, but makes the array longer than the set.
    EXPECT_EQ(atlas.Glyphs().Size(), distinct.size());
    EXPECT_EQ(std::set<int>(atlas.Glyphs().Data(), atlas.Glyphs().Data() + atlas.Glyphs().Size()), distinct);

    // The space: no image, but an advance.
    int const space = atlas.GlyphFor(' ');
    EXPECT_FALSE(atlas.Contains(space));
    AtlasRegion region;
    // A leftover value, so that the check below proves that a failed lookup resets the region
    // instead of leaving it untouched.
    region.x = 9;
    EXPECT_FALSE(atlas.TryGetRegion(space, region));
    EXPECT_EQ(region.x, 0);
    float pen = 10.0f;
    GlyphQuad quad;
    // A glyph without an image still succeeds here, since text layout needs its advance: the pen
    // moves on and the quad has no width.
    EXPECT_TRUE(atlas.GetGlyphQuad(space, pen, 0.0f, quad));
    EXPECT_FLOAT_EQ(pen, 10.0f + font.GetGlyphInfo(' ').advanceWidth);
    EXPECT_EQ(quad.x1 - quad.x0, 0.0f);
    // -1 is what GlyphFor returns for an unmapped codepoint, so its result can be passed on
    // unchecked and is refused here.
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
    // The block covers texels 510 and 511 each way, and 510.5 is the centre of the first of them.
    // Dividing by 512 is exact in a float, so the comparison needs no tolerance.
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
            // Only the 2 by 2 corner is white. The rest of the last two columns and rows must stay
            // zero, so no glyph may reach into those strips.
            if (corner)
                EXPECT_EQ(value, 255) << x << "," << y;
            else if (x >= side - 2 || y >= side - 2)
            {
                EXPECT_EQ(value, 0) << x << "," << y;
            }
            covered += value != 0 ? 1 : 0;
        }
    }
    // The white block adds just 4 to this count, so an atlas without glyphs cannot pass.
    EXPECT_GT(covered, 1000u);
}

TEST_F(TrueTypeFontAtlasTests, GlyphsThatDoNotFitAskForALargerAtlas)
{
    FontLoadOptions options = FontLoadOptions::ExtendedLatin();
    // Starts as Ok so that the check after the loop also fails if the very first size, 32, already
    // fits; at least one size must be refused.
    core::ErrorCode previous = core::ErrorCode::Ok;
    int side = 32;
    // Doubles the side until the glyphs fit. If none fits, side leaves the loop as 4096 and fails
    // the limit of 1024 below.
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
    // AlreadyExists is the code that tells a caller to try again with a larger atlas, in contrast
    // to InvalidArgument for a size that cannot be used.
    EXPECT_EQ(previous, core::ErrorCode::AlreadyExists);

    // The white block needs two pixels each way.
    options.atlasWidth = 1;
    // The height keeps the side at which the loop stopped, so the width of 1 is what gets refused.
    TrueTypeFontAtlas tiny;
    EXPECT_EQ(tiny.Create(font, options, {}), core::ErrorCode::InvalidArgument);
}

TEST_F(TrueTypeFontAtlasTests, OversampledQuadsAreInScreenPixelsAndShifted)
{
    TrueTypeFontAtlas atlas;
    ASSERT_EQ(atlas.Create(font, FontLoadOptions::Default(), {}), core::ErrorCode::Ok);
    PackedGlyph const* record = atlas.Packed(atlas.GlyphFor('H'));
    ASSERT_NE(record, nullptr);
    // Default options oversample twice, so the quad is half as wide as its texels: 40 texels give
    // 20 screen pixels.
    EXPECT_FLOAT_EQ(record->xoff2 - record->xoff, static_cast<float>(record->x1 - record->x0) / 2.0f);
    float const fraction = record->xoff - std::floor(record->xoff);
    // The left edge lies a quarter pixel below a multiple of half a pixel. An xoff of 2.25 passes,
    // as 2.25 + 0.25 = 2.5 leaves no remainder by 0.5.
    EXPECT_FLOAT_EQ(std::fmod(record->xoff + 0.25f, 0.5f), 0.0f) << fraction;
    GlyphQuad quad;
    EXPECT_TRUE(atlas.GetGlyphQuadAt(atlas.GlyphFor('H'), 100.0f, 50.0f, quad));
    // The position is added as it is, without rounding to whole pixels, which would lose the
    // quarter pixel shift.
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
    // Bake checks the font itself and returns an error, so a caller that did not ask CanBake first
    // still gets a defined answer.
    EXPECT_EQ(baker.Bake(other, {}, allocator).Error(), core::ErrorCode::OutOfRange);
    core::Result<IFontAtlas*, core::ErrorCode> const baked = baker.Bake(font, FontLoadOptions::Small(), allocator);
    ASSERT_TRUE(baked.HasValue());
    EXPECT_EQ(baked.Value()->Width(), 256u);
    // The caller owns the baked atlas and deletes it through the allocator it passed to Bake.
    allocator.Delete(baked.Value());
    // Extensions match whatever their case.
    EXPECT_TRUE(baker.SupportsExtension(u8".TTC"));
    EXPECT_FALSE(baker.SupportsExtension(u8".woff"));
}

// Baking neither clears what the glyphs overwrite nor widens the texels in
// more than one pass; the atlas must still read as a cleared image with the
// glyphs and the white block in it, and its RGBA copy as white with the
// coverage as alpha, texel for texel.
TEST_F(TrueTypeFontAtlasTests, BakedTexelsAreTheClearedAtlasWithGlyphsAndTheirPlainExpansion)
{
    struct Case
    {
        float pixelHeight;
        core::i32 first;
        core::i32 last;
        core::i32 side;
        core::u8 oversample;
        // Whether the glyphs are expected to start at more than one height in the atlas. The six
        // capitals 65 to 70 fit side by side, so their case says false.
        bool manyRows;
    };
    Case const cases[] = {
        {12.0f, 32, 126, 128, 1, true},
        {32.0f, 32, 255, 1024, 2, true},
        {64.0f, 65, 70, 1024, 1, false},
        // No glyphs: the white block alone.
        {32.0f, 200, 100, 64, 2, false},
    };
    for (Case const& entry : cases)
    {
        SCOPED_TRACE(entry.pixelHeight);
        // The second and fourth cases are both 32 pixels high, so the first codepoint is needed to
        // tell them apart in a failure.
        SCOPED_TRACE(entry.first);
        FontLoadOptions options = FontLoadOptions::Default();
        options.pixelHeight = entry.pixelHeight;
        options.firstCodepoint = entry.first;
        options.lastCodepoint = entry.last;
        options.atlasWidth = entry.side;
        options.atlasHeight = entry.side;
        options.oversampleX = entry.oversample;
        options.oversampleY = entry.oversample;
        // The fixture's font is fixed at 32 pixels, so each case loads one whose height matches
        // its options.
        TrueTypeFont sized;
        ASSERT_TRUE(testing::LoadTestFont(sized, testing::kRobotoPath, entry.pixelHeight));
        TrueTypeFontAtlas atlas;
        // An empty range is not an error either: the case from 200 to 100 must give a valid atlas.
        ASSERT_EQ(atlas.Create(sized, options, {}), core::ErrorCode::Ok);
        core::u32 const side = static_cast<core::u32>(entry.side);
        ASSERT_EQ(atlas.Width(), side);
        ASSERT_EQ(atlas.Height(), side);
        core::Span<core::u8 const> const coverage = atlas.PixelData();
        ASSERT_EQ(coverage.Size(), core::u64(side) * side);

        // Which texels a glyph or the white block may cover.
        std::vector<bool> owned(core::u64(side) * side, false);
        std::set<core::u16> rowTops;
        for (int const glyph : atlas.Glyphs())
        {
            PackedGlyph const* record = atlas.Packed(glyph);
            ASSERT_NE(record, nullptr);
            if (record->IsEmpty())
                continue;
            // These two stop the test before the loops below could index past the end of owned. x1
            // and y1 are exclusive, so they may equal the side.
            ASSERT_LE(record->x1, side);
            ASSERT_LE(record->y1, side);
            rowTops.insert(record->y0);
            for (core::u32 y = record->y0; y < record->y1; ++y)
            {
                for (core::u32 x = record->x0; x < record->x1; ++x)
                    owned[core::u64(y) * side + x] = true;
            }
        }
        EXPECT_EQ(rowTops.size() > 1, entry.manyRows);
        EXPECT_EQ(atlas.Glyphs().IsEmpty(), entry.first > entry.last);
        core::u64 strays = 0;
        core::u64 covered = 0;
        for (core::u32 y = 0; y < side; ++y)
        {
            for (core::u32 x = 0; x < side; ++x)
            {
                core::u8 const value = coverage[core::u64(y) * side + x];
                // Tested before ownership, so the block must be white whatever the records claim.
                if (x >= side - 2 && y >= side - 2)
                    EXPECT_EQ(value, 255) << x << "," << y;
                else if (!owned[core::u64(y) * side + x])
                    strays += value != 0 ? 1 : 0;
                else
                    covered += value != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(strays, 0u);
        EXPECT_EQ(covered > 0, entry.first <= entry.last);

        // Quads and UVs from the records, as the unchanged packer sets them.
        for (int const glyph : atlas.Glyphs())
        {
            PackedGlyph const* record = atlas.Packed(glyph);
            GlyphQuad quad;
            ASSERT_TRUE(atlas.GetGlyphQuadAt(glyph, 0.0f, 0.0f, quad));
            EXPECT_EQ(quad.s0, static_cast<float>(record->x0) * (1.0f / static_cast<float>(side)));
            EXPECT_EQ(quad.t1, static_cast<float>(record->y1) * (1.0f / static_cast<float>(side)));
            // With the pen at 0 the quad's edge is the record's own offset, so exact equality
            // holds.
            EXPECT_EQ(quad.x1, record->xoff2);
        }

        image::OwnedImageData* const image = FontAtlasTexture::ExpandR8ToRGBA8(&atlas, core::DefaultAllocator());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), side);
        EXPECT_EQ(image->Height(), side);
        EXPECT_EQ(image->Format(), image::PixelFormat::RGBA8);
        EXPECT_EQ(image->ColorSpace(), image::ImageColorSpace::Srgb);
        core::Span<core::u8 const> const texels = image->PixelData();
        ASSERT_EQ(texels.Size(), coverage.Size() * 4);
        // Mismatches are counted and checked once, since a side of 1024 means over four million
        // channel values.
        core::u64 wrong = 0;
        for (core::u64 index = 0; index < coverage.Size(); ++index)
        {
            // A coverage of 128 must become 255, 255, 255, 128.
            core::u8 const expected[4] = {255, 255, 255, coverage[index]};
            for (int channel = 0; channel < 4; ++channel)
                wrong += texels[index * 4 + channel] != expected[channel] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        // The expanded image belongs to the caller, so each case frees its own.
        core::DefaultAllocator().Delete(image);
    }
}

} // namespace
} // namespace foundation::fonts
