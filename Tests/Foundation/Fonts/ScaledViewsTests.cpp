// Fonts and atlases shown at another size: measures scale, the atlas image
// and texture coordinates stay.

#include "Foundation/Fonts/ScaledViews.h"

#include <gtest/gtest.h>
#include <map>

namespace foundation::fonts
{
namespace
{

// Regions by glyph; glyph 2 has an empty one.
class RegionAtlas final : public IFontAtlas
{
public:
    // Glyph 1 has a full region with offsets, size and advance. Glyph 2 has only an advance, like
    // a space, and other glyphs have no region at all.
    RegionAtlas()
    {
        AtlasRegion a;
        a.x = 10;
        a.y = 20;
        a.width = 8;
        a.height = 16;
        a.offsetX = 2.0f;
        a.offsetY = -10.0f;
        a.advanceX = 12.0f;
        m_regions[1] = a;
        AtlasRegion empty;
        empty.advanceX = 6.0f;
        m_regions[2] = empty;
    }
    core::u32 Width() const override { return 100; }
    core::u32 Height() const override { return 200; }
    core::Span<core::u8 const> PixelData() const override { return {}; }
    // Code points and glyph indices are the same here, so the tests can pass 1, 2 or 3 for either.
    int GlyphFor(int codepoint) const override { return codepoint; }
    bool TryGetRegion(int glyph, AtlasRegion& region) const override
    {
        auto const found = m_regions.find(glyph);
        if (found == m_regions.end())
            return false;
        region = found->second;
        return true;
    }
    // The base refuses to make quads, so a quad coming out of a view must have been worked out by
    // the view from TryGetRegion().
    bool GetGlyphQuad(int, float&, float, GlyphQuad&) const override { return false; }
    bool GetGlyphQuadAt(int, float, float, GlyphQuad&) const override { return false; }
    bool Contains(int glyph) const override { return m_regions.count(glyph) != 0; }
    core::Float2 WhitePixelUV() const override { return {0.5f, 0.25f}; }
    AtlasMode Mode() const override { return AtlasMode::DistanceField; }
    float DistanceFieldRange() const override { return 4.0f; }

private:
    std::map<int, AtlasRegion> m_regions;
};

// A font with fixed round measures at 32 pixels, so that scaled results can be checked by hand.
// Its height is a public field, which lets a test set it to zero.
class ThirtyTwoPixelFont final : public IFont
{
public:
    core::u32 BackendTypeId() const override { return 0x54544646; }
    core::BasicStringView<char8_t> FamilyName() const override { return u8"Base"; }
    core::Span<core::u8 const> SourceData() const override { return {}; }
    FontMetrics Metrics() const override { return FontMetrics(24.0f, -8.0f, 2.0f, 32.0f, 0.5f); }
    float PixelHeight() const override { return height; }
    GlyphInfo GetGlyphInfo(int codepoint) const override
    {
        GlyphInfo info;
        info.codepoint = codepoint;
        info.glyphIndex = codepoint;
        info.advanceWidth = 10.0f;
        info.boundsY = -20.0f;
        info.hasBitmap = true;
        return info;
    }
    float GetKerning(int first, int second) const override { return first == 'A' && second == 'V' ? -2.0f : 0.0f; }
    bool HasGlyph(int) const override { return true; }
    float MeasureString(core::BasicStringView<char8_t> text) const override
    {
        // Gives 18 for "AV": two advances of 10 less the kerning of 2. The flat -2 stands for that
        // single pair, so other texts would not agree with GetKerning().
        return 10.0f * static_cast<float>(text.Size()) - 2.0f;
    }
    // Returns 0 and fills in no positions, so a view that merely forwarded this call would fail
    // the check for 27.
    float MeasureString(core::BasicStringView<char8_t>, core::Array<GlyphPosition>&) const override { return 0.0f; }

    float height = 32.0f;
};

TEST(ScaledViewsTests, AFontViewScalesEveryMeasure)
{
    ThirtyTwoPixelFont base;
    ScaledFontView const view(base, 48.0f);
    // 48 / 32 = 1.5, the factor behind the scaled values below.
    EXPECT_FLOAT_EQ(view.Scale(), 1.5f);
    // The view does not pass on the id of its base, so it cannot be mistaken for a font of that
    // backend.
    EXPECT_EQ(view.BackendTypeId(), 0u);
    EXPECT_EQ(view.PixelHeight(), 48.0f);
    EXPECT_FLOAT_EQ(view.MeasureString(u8"AV"), 1.5f * base.MeasureString(u8"AV"));
    FontMetrics const metrics = view.Metrics();
    EXPECT_FLOAT_EQ(metrics.lineHeight, 1.5f * base.Metrics().lineHeight);
    EXPECT_FLOAT_EQ(metrics.scale, 0.75f);
    // The decoration follows from the new pixel height: 0.12 x 48 = 5.76.
    EXPECT_FLOAT_EQ(metrics.decoration.underlineOffset, 0.12f * 48.0f);
    GlyphInfo const info = view.GetGlyphInfo('A');
    EXPECT_FLOAT_EQ(info.advanceWidth, 15.0f);
    EXPECT_FLOAT_EQ(info.boundsY, -30.0f);
    EXPECT_EQ(info.glyphIndex, 'A');
    EXPECT_FLOAT_EQ(view.GetKerning('A', 'V'), -3.0f);

    core::Array<GlyphPosition> positions;
    // Each advance is 10 x 1.5 = 15 and the kerning is -2 x 1.5 = -3, so the total is 15 + 15 - 3
    // = 27.
    EXPECT_FLOAT_EQ(view.MeasureString(u8"AV", positions), 27.0f);
    ASSERT_EQ(positions.Size(), 2u);
    // The kerning is applied before the second glyph is placed, at 15 - 3 = 12. Its cluster is its
    // index in the text.
    EXPECT_FLOAT_EQ(positions[1].x, 12.0f);
    EXPECT_EQ(positions[1].cluster, 1);

    // A base height of zero would mean dividing by zero, so the view falls back to a factor of 1.
    base.height = 0.0f;
    EXPECT_FLOAT_EQ(ScaledFontView(base, 48.0f).Scale(), 1.0f);
}

TEST(ScaledViewsTests, AnAtlasViewScalesPlacementButKeepsTheImage)
{
    RegionAtlas base;
    ScaledFontAtlasView const view(base, 0.5f);
    AtlasRegion region;
    ASSERT_TRUE(view.TryGetRegion(1, region));
    EXPECT_FLOAT_EQ(region.offsetX, 1.0f);
    EXPECT_FLOAT_EQ(region.offsetY, -5.0f);
    EXPECT_FLOAT_EQ(region.advanceX, 6.0f);
    // Position and size are pixels of the shared image and stay as they are; only offsets and
    // advance are scaled.
    EXPECT_EQ(region.x, 10);
    EXPECT_EQ(region.width, 8);
    // The range belongs to the stored image, so the view reports the 4 of its base, not 2.
    EXPECT_EQ(view.DistanceFieldRange(), 4.0f);
    EXPECT_EQ(view.Mode(), AtlasMode::DistanceField);
    EXPECT_EQ(view.Width(), 100u);

    float pen = 100.0f;
    GlyphQuad quad;
    ASSERT_TRUE(view.GetGlyphQuad(1, pen, 50.0f, quad));
    // The left edge is 100 + 2 x 0.5 = 101 and the top is 50 - 10 x 0.5 = 45. The region's 8 x 16
    // pixels shrink to 4 x 8, which puts the far corner at 105, 53.
    EXPECT_FLOAT_EQ(quad.x0, 101.0f);
    EXPECT_FLOAT_EQ(quad.y0, 45.0f);
    EXPECT_FLOAT_EQ(quad.x1, 105.0f);
    EXPECT_FLOAT_EQ(quad.y1, 53.0f);
    // Texture coordinates divide unscaled pixels by the atlas size: 10 / 100 = 0.1, and (20 + 16)
    // / 200 = 0.18.
    EXPECT_FLOAT_EQ(quad.s0, 0.1f);
    EXPECT_FLOAT_EQ(quad.t1, 0.18f);
    // The pen moves by the scaled advance, 12 x 0.5 = 6.
    EXPECT_FLOAT_EQ(pen, 106.0f);

    // An empty region moves the pen without a quad; a missing one does not.
    EXPECT_FALSE(view.GetGlyphQuad(2, pen, 0.0f, quad));
    // Glyph 2 adds 6 x 0.5 = 3 to 106.
    EXPECT_FLOAT_EQ(pen, 109.0f);
    // The quad still held 105 from glyph 1, so a zero shows that it is reset even when the call
    // returns false.
    EXPECT_EQ(quad.x1, 0.0f);
    EXPECT_FALSE(view.GetGlyphQuad(3, pen, 0.0f, quad));
    EXPECT_FLOAT_EQ(pen, 109.0f);
    EXPECT_FALSE(view.GetGlyphQuadAt(2, 0.0f, 0.0f, quad));
    // This form takes its position by value, so there is no pen to move. From 0 the left edge is
    // just the scaled offset, 1.
    EXPECT_TRUE(view.GetGlyphQuadAt(1, 0.0f, 0.0f, quad));
    EXPECT_FLOAT_EQ(quad.x0, 1.0f);
}

} // namespace
} // namespace foundation::fonts
