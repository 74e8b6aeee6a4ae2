// The simple TrueType shaper: one glyph per code point with pair kerning,
// right-to-left runs mirrored into visual order, and wrapping at spaces.

#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"
#include "TestFonts.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Each test gets a fresh font, shaper and output array, since gtest builds a new fixture object
// per test. Expected positions are computed from the loaded font's own advances, kerning and line
// height, so no font measurements are written into the tests.
class TrueTypeTextShaperTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no test shapes with a font
        // that failed to load.
        if (!testing::LoadTestFont(font, testing::kRobotoPath, 20.0f))
            GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
    }

    float Advance(int codepoint) { return font.GetGlyphInfo(codepoint).advanceWidth; }

    TrueTypeFont font;
    TrueTypeTextShaper shaper;
    // Reused by successive calls within a test, so the later size checks also show that old glyphs
    // are replaced, not appended to.
    core::Array<GlyphPosition> glyphs;
};

TEST_F(TrueTypeTextShaperTests, KerningMovesTheSecondGlyphAndTheOriginIsExcluded)
{
    core::Result<float, core::ErrorCode> const width = shaper.ShapeText(font, u8"AV", 10.0f, 20.0f, glyphs);
    ASSERT_EQ(glyphs.Size(), 2u);
    EXPECT_EQ(glyphs[0].x, 10.0f);
    EXPECT_FLOAT_EQ(glyphs[1].x, 10.0f + Advance('A') + font.GetKerning('A', 'V'));
    EXPECT_EQ(glyphs[0].y, 20.0f);
    EXPECT_EQ(glyphs[1].y, 20.0f);
    // The width is the pen's travel only: the starting x of 10 is not in it.
    EXPECT_FLOAT_EQ(width.Value(), Advance('A') + font.GetKerning('A', 'V') + Advance('V'));
    EXPECT_EQ(glyphs[1].cluster, 1);
    EXPECT_EQ(glyphs[1].info.codepoint, 'V');
    core::Array<int> reachable;
    // Seeded with a stale 7 so that an empty result proves the call clears the array, not merely
    // that it adds nothing for f and i.
    reachable.PushBack(7);
    int const codepoints[] = {'f', 'i'};
    shaper.CollectReachableGlyphs(font, core::Span<int const>(codepoints, 2), reachable);
    EXPECT_TRUE(reachable.IsEmpty());
}

TEST_F(TrueTypeTextShaperTests, ARightToLeftRunComesOutInVisualOrder)
{
    IFont* const fonts[] = {&font};
    ShapeRequest request;
    request.text = u8"abc";
    request.fonts = core::Span<IFont* const>(fonts, 1);
    request.direction = TextDirection::RightToLeft;
    core::Result<float, core::ErrorCode> const width = shaper.Shape(request, glyphs);
    ASSERT_EQ(glyphs.Size(), 3u);
    // Visual order puts c, at offset 2, leftmost, while clusters still point into the logical
    // text.
    EXPECT_EQ(glyphs[0].cluster, 2);
    EXPECT_EQ(glyphs[2].cluster, 0);
    EXPECT_NEAR(glyphs[0].x, 0.0f, 1e-4f);
    for (GlyphPosition const& glyph : glyphs)
        EXPECT_TRUE(glyph.rightToLeft);
    EXPECT_FLOAT_EQ(glyphs[2].x + glyphs[2].advance, width.Value());
}

TEST_F(TrueTypeTextShaperTests, WrappingMovesTheWordAfterTheLastSpace)
{
    float const lineHeight = font.Metrics().lineHeight;
    float height = 0.0f;
    float const first = font.MeasureString(u8"hello ");
    // The limit has room for "hello " and the w but not the following o, so the overflow comes
    // inside the word and the w must move down with it. Glyph 5, the space, stays on the first
    // line.
    ASSERT_EQ(shaper.ShapeTextWrapped(font, u8"hello world", first + Advance('w'), glyphs, height),
              core::ErrorCode::Ok);
    ASSERT_EQ(glyphs.Size(), 11u);
    EXPECT_EQ(glyphs[5].y, 0.0f);
    EXPECT_EQ(glyphs[6].x, 0.0f);
    EXPECT_EQ(glyphs[6].y, lineHeight);
    EXPECT_EQ(glyphs[10].y, lineHeight);
    EXPECT_FLOAT_EQ(height, 2 * lineHeight);

    // A word wider than the line breaks between glyphs, one at least a line.
    shaper.ShapeTextWrapped(font, u8"WWW", 1.0f, glyphs, height);
    // Even when nothing fits, each line takes one glyph, giving y of 0, 1 and 2 line heights.
    ASSERT_EQ(glyphs.Size(), 3u);
    for (core::u64 index = 0; index < 3; ++index)
    {
        EXPECT_EQ(glyphs[index].x, 0.0f);
        EXPECT_EQ(glyphs[index].y, lineHeight * static_cast<float>(index));
    }
}

TEST_F(TrueTypeTextShaperTests, LineEndsCountAsCodePointsAndAsLines)
{
    float const lineHeight = font.Metrics().lineHeight;
    float height = 0.0f;
    shaper.ShapeTextWrapped(font, u8"a\r\nb", 1000.0f, glyphs, height);
    ASSERT_EQ(glyphs.Size(), 2u);
    // The \r and \n produce no glyphs but take offsets 1 and 2, so b is at 3; together they make a
    // single line break.
    EXPECT_EQ(glyphs[1].cluster, 3);
    EXPECT_EQ(glyphs[1].x, 0.0f);
    EXPECT_EQ(glyphs[1].y, lineHeight);
    EXPECT_FLOAT_EQ(height, 2 * lineHeight);
    shaper.ShapeTextWrapped(font, u8"a\r\nb\n", 1000.0f, glyphs, height);
    // A trailing \n opens a third, empty line that adds height without a glyph.
    EXPECT_FLOAT_EQ(height, 3 * lineHeight);
    shaper.ShapeTextWrapped(font, u8"", 1000.0f, glyphs, height);
    EXPECT_TRUE(glyphs.IsEmpty());
    // Empty text still measures one line high.
    EXPECT_FLOAT_EQ(height, lineHeight);
}

} // namespace
} // namespace foundation::fonts
