// The font vocabulary: metrics and their decoration, ranges, regions, cache
// keys, the RGBA8 expansion of a coverage atlas and the CachedFont bundle.

#include "FakeFonts.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Image/ImageData.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Checks the value types of the font library against numbers worked out by hand, then the coverage
// expansion against plain texel loops, and last the order in which a CachedFont lets go of its
// parts. The expansion tests feed FakeAtlas with chosen or pseudo-random bytes and compare every
// output byte; each returned image is deleted through the allocator that was passed in. The
// large-size test also needs a global job system and starts one only if none is running. Two
// recording doubles at the end write to a shared list when they are destroyed.
TEST(FontTypesTests, MetricsComputeLineHeightAndDecoration)
{
    FontMetrics const small(10.0f, -3.0f, 1.0f, 16.0f, 0.5f);
    // Ascent minus descent plus line gap: 10 + 3 + 1 = 14. The descent is negative, so it is
    // subtracted.
    EXPECT_FLOAT_EQ(small.lineHeight, 14.0f);
    EXPECT_FLOAT_EQ(small.decoration.underlineOffset, 1.92f);
    EXPECT_FLOAT_EQ(small.decoration.underlineThickness, 1.0f);
    EXPECT_FLOAT_EQ(small.decoration.strikethroughThickness, 1.0f);
    // The strikethrough offset is negative and the underline offset positive, which puts the two
    // lines on opposite sides of the baseline.
    EXPECT_FLOAT_EQ(small.decoration.strikethroughOffset, -3.5f);
    EXPECT_FLOAT_EQ(small.scale, 0.5f);

    // Thickness follows the metrics: 1 for the font of 16 pixels above, 2 for this one of 40.
    FontMetrics const large(30.0f, -10.0f, 0.0f, 40.0f, 1.0f);
    EXPECT_FLOAT_EQ(large.decoration.underlineThickness, 2.0f);
    EXPECT_FLOAT_EQ(large.decoration.strikethroughThickness, 2.0f);

    // The default metrics are zero in every length, but scale and both thicknesses stay at 1.
    FontMetrics const fallback = FontMetrics::Default();
    EXPECT_FLOAT_EQ(fallback.scale, 1.0f);
    EXPECT_FLOAT_EQ(fallback.decoration.underlineThickness, 1.0f);
    EXPECT_FLOAT_EQ(fallback.decoration.strikethroughThickness, 1.0f);
    for (float value : {fallback.ascent, fallback.descent, fallback.lineGap, fallback.lineHeight, fallback.pixelHeight,
                        fallback.decoration.underlineOffset, fallback.decoration.strikethroughOffset})
        EXPECT_EQ(value, 0.0f);

    // A decoration passed in replaces the computed one: the thickness is 4 where the same metrics
    // gave 1 above. The line height is still derived.
    TextDecorationMetrics const given{1.0f, 2.0f, 3.0f, 4.0f};
    FontMetrics const explicitDecoration(10.0f, -3.0f, 1.0f, 16.0f, 0.5f, given);
    EXPECT_FLOAT_EQ(explicitDecoration.decoration.strikethroughThickness, 4.0f);
    EXPECT_FLOAT_EQ(explicitDecoration.lineHeight, 14.0f);
}

TEST(FontTypesTests, PresetsCountTheirCodePoints)
{
    // Both ends of a range count, so 32 to 126 makes 95 code points and 32 to 255 makes 224.
    EXPECT_EQ(FontLoadOptions::ExtendedLatin().CharacterCount(), 224);
    EXPECT_EQ(FontLoadOptions::Default().CharacterCount(), 95);
    EXPECT_EQ(FontLoadOptions().atlasWidth, FontLoadOptions::Default().atlasWidth);
    FontLoadOptions const field = FontLoadOptions::DistanceField();
    EXPECT_TRUE(field.distanceField);
    EXPECT_EQ(field.oversampleX, 1);
    EXPECT_EQ(field.padding, 4);
    EXPECT_EQ(FontLoadOptions::Large().atlasHeight, 1024);
    EXPECT_FLOAT_EQ(FontLoadOptions::Small().pixelHeight, 16.0f);
    FontLoadOptions backwards;
    backwards.firstCodepoint = 100;
    backwards.lastCodepoint = 50;
    // The count is last minus first plus one with no clamping: 50 - 100 + 1 = -49. A caller that
    // sizes something by it has to expect a negative number.
    EXPECT_EQ(backwards.CharacterCount(), -49);
}

TEST(FontTypesTests, RangesRegionsAndHitResults)
{
    // The constructor puts the ends in order, and the range is half open: 3 is inside, 7 is not,
    // and the length is 7 - 3 = 4.
    SelectionRange const range(7, 3);
    EXPECT_EQ(range.start, 3);
    EXPECT_EQ(range.end, 7);
    EXPECT_EQ(range.Length(), 4);
    EXPECT_TRUE(range.Contains(3));
    EXPECT_FALSE(range.Contains(7));
    EXPECT_TRUE(SelectionRange(5, 5).IsEmpty());
    // An anchor behind the active end is a selection made backwards; the range still starts at the
    // smaller index.
    EXPECT_EQ(SelectionRange::FromAnchorActive(9, 2).start, 2);

    HitTestResult hit;
    hit.position = 4;
    // A value of 6 rather than 5 shows that a trailing hit takes the stored index and not position
    // plus one, as a cluster of several code points needs.
    hit.after = 6;
    hit.trailing = true;
    EXPECT_EQ(hit.InsertionIndex(), 6);
    hit.trailing = false;
    EXPECT_EQ(hit.InsertionIndex(), 4);

    AtlasRegion region;
    region.x = 10;
    region.y = 20;
    region.width = 5;
    // A width alone is not enough: with the height still at its default the region counts as
    // empty.
    EXPECT_TRUE(region.IsEmpty());
    region.height = 8;
    EXPECT_FALSE(region.IsEmpty());
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    // Edges are divided by the atlas size: 10/100 and 20/200 for the near corner, (10 + 5)/100 =
    // 0.15 and (20 + 8)/200 = 0.14 for the far one.
    region.GetUVs(100, 200, s0, t0, s1, t1);
    EXPECT_FLOAT_EQ(s0, 0.1f);
    EXPECT_FLOAT_EQ(t0, 0.1f);
    EXPECT_FLOAT_EQ(s1, 0.15f);
    EXPECT_FLOAT_EQ(t1, 0.14f);
}

TEST(FontTypesTests, CacheKeysMatchFamiliesExactlyAndSizesClosely)
{
    FontCacheKey const key(u8"Roboto", 16.0f);
    // Sizes 0.0005 apart are the same key and sizes 0.002 apart are not, so the tolerance lies
    // between the two. Family names differ by case alone.
    EXPECT_TRUE(key.Equals(FontCacheKey(u8"Roboto", 16.0005f)));
    EXPECT_FALSE(key.Equals(FontCacheKey(u8"roboto", 16.0f)));
    EXPECT_FALSE(key.Equals(FontCacheKey(u8"Roboto", 16.002f)));

    core::Hash<FontCacheKey> const hash;
    core::u64 const family = core::Fnv1a64("Roboto", 6);
    // The hash is the family's hash times 31 plus the size in hundredths, in wrapping unsigned
    // arithmetic: 16.0 adds 1600.
    EXPECT_EQ(hash(key), family * 31u + 1600u);
    // Hundredths are cut off, not rounded: 16.509 gives 1650.9 and adds 1650.
    EXPECT_EQ(hash(FontCacheKey(u8"Roboto", 16.509f)), family * 31u + 1650u);
    // Sizes whose product has no 64-bit value neither trap nor wander.
    EXPECT_EQ(hash(FontCacheKey(u8"Roboto", std::numeric_limits<float>::quiet_NaN())), family * 31u);
    // A size of zero adds nothing, so it hashes like NaN above.
    EXPECT_EQ(hash(FontCacheKey(u8"Roboto", 0.0f)), family * 31u);
    EXPECT_EQ(hash(FontCacheKey(u8"Roboto", std::numeric_limits<float>::infinity())),
              family * 31u + static_cast<core::u64>(INT64_MAX));
    // The size is a finite float, but a hundred times it lies far below the 64-bit range, so it is
    // held at the lowest value, as infinity is held at the highest.
    EXPECT_EQ(hash(FontCacheKey(u8"Roboto", -3e38f)), family * 31u + static_cast<core::u64>(INT64_MIN));
}

TEST(FontTypesTests, CoverageBecomesWhiteTexelsWithCoverageAlpha)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    // Two texels with three bytes: the 77 lies past the last texel and must not reach the image,
    // which holds 8 bytes for 2 texels.
    testing::FakeAtlas const atlas(2, 1, {0, 200, 77});
    image::OwnedImageData* image = FontAtlasTexture::ExpandR8ToRGBA8(&atlas, allocator);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 2u);
    EXPECT_EQ(image->Height(), 1u);
    EXPECT_EQ(image->Format(), image::PixelFormat::RGBA8);
    EXPECT_EQ(image->ColorSpace(), image::ImageColorSpace::Srgb);
    core::Span<core::u8 const> const pixels = image->PixelData();
    EXPECT_EQ(std::vector<core::u8>(pixels.Data(), pixels.Data() + pixels.Size()),
              (std::vector<core::u8>{255, 255, 255, 0, 255, 255, 255, 200}));
    // The caller owns the image and gives it back to the allocator that made it.
    allocator.Delete(image);

    // Four texels need four bytes and there are three, so the answer is null and not a partly
    // filled image. An atlas without area and a null atlas are refused the same way.
    testing::FakeAtlas const shortAtlas(2, 2, {1, 2, 3});
    EXPECT_EQ(FontAtlasTexture::ExpandR8ToRGBA8(&shortAtlas, allocator), nullptr);
    testing::FakeAtlas const empty(0, 4, {});
    EXPECT_EQ(FontAtlasTexture::ExpandR8ToRGBA8(&empty, allocator), nullptr);
    EXPECT_EQ(FontAtlasTexture::ExpandR8ToRGBA8(nullptr, allocator), nullptr);
}

// From a megabyte of texels on the expansion is shared out in steps on the
// job system: every texel comes out as one at a time would make it, whether
// the atlas ends on a step, past one, or just short of the size that shares.
TEST(FontTypesTests, LargeCoverageExpandsWholeInSteps)
{
    // The job system is global. One that was already running is used as it is and left running at
    // the end.
    bool const ownJobs = !core::HasGlobalJobSystem();
    if (ownJobs)
        core::InitGlobalJobSystem(3);
    core::IAllocator& allocator = core::DefaultAllocator();
    struct Size
    {
        core::u32 width;
        core::u32 height;
    };
    // At four bytes a texel, 512x512 is exactly one megabyte. 511x512 falls 512 texels short of
    // it, 512x513 goes 512 past it, and 257x1021 goes 253 past it.
    Size const sizes[] = {{511, 512}, {512, 512}, {512, 513}, {1024, 1024}, {1000, 333}, {257, 1021}};
    for (Size const size : sizes)
    {
        std::vector<core::u8> coverage(core::usize(size.width) * size.height);
        // The seed comes from the size alone, so a failure shows up again with the same bytes on
        // the next run.
        core::u32 state = size.width * 2654435761u + size.height;
        for (core::u8& value : coverage)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            value = static_cast<core::u8>(state >> 24);
        }
        testing::FakeAtlas const atlas(size.width, size.height, coverage);
        image::OwnedImageData* image = FontAtlasTexture::ExpandR8ToRGBA8(&atlas, allocator);
        ASSERT_NE(image, nullptr) << size.width << "x" << size.height;
        core::Span<core::u8 const> const texels = image->PixelData();
        // The size has to be right before the loop, which reads four bytes for each coverage byte.
        ASSERT_EQ(texels.Size(), coverage.size() * 4) << size.width << "x" << size.height;
        core::usize wrong = 0;
        // The number of texels stands for no wrong texel yet. Wrong texels are counted and
        // reported once per size, since a check on each would be over a million for 1024x1024.
        core::usize firstWrong = coverage.size();
        for (core::usize index = 0; index < coverage.size(); ++index)
        {
            core::u8 const expected[4] = {255, 255, 255, coverage[index]};
            bool const same = std::equal(expected, expected + 4, texels.Data() + index * 4);
            wrong += same ? 0 : 1;
            if (!same && firstWrong == coverage.size())
                firstWrong = index;
        }
        EXPECT_EQ(wrong, 0u) << size.width << "x" << size.height << ", first at texel " << firstWrong;
        allocator.Delete(image);
    }
    // Only a job system started by this test is shut down.
    if (ownJobs)
        core::ShutdownGlobalJobSystem();
}

// Against a texel-at-a-time reference, over sides whose texel counts fall
// short of, on and past whole steps of the wide loop, with coverage bytes
// past the last texel that must not show.
TEST(FontTypesTests, ExpandMatchesATexelLoopOverOddAndWholeSizes)
{
    struct Size
    {
        core::u32 width;
        core::u32 height;
        core::u32 extra;
    };
    // Texel counts of 15, 16, 17, 31 and 32 lie around powers of two, where a wide loop hands over
    // to its remainder. The larger ones mix many whole steps with a tail.
    Size const sizes[] = {{1, 1, 0},  {3, 5, 0},  {15, 1, 0}, {16, 1, 0}, {17, 1, 0},  {1, 31, 0},
                          {8, 4, 3},  {33, 2, 1}, {7, 9, 0},  {64, 64, 0}, {127, 3, 5}, {255, 1, 0}};
    core::IAllocator& allocator = core::DefaultAllocator();
    // The generator runs on from size to size, so each gets other bytes, yet every run of the test
    // sees the same ones.
    core::u32 seed = 12345;
    for (Size const& size : sizes)
    {
        core::u64 const count = core::u64(size.width) * size.height;
        // 8x4 with 3 extra makes 35 coverage bytes, of which 32 may show, as 128 output bytes.
        std::vector<core::u8> coverage(count + size.extra);
        for (core::u8& value : coverage)
        {
            seed = seed * 1664525u + 1013904223u;
            value = static_cast<core::u8>(seed >> 24);
        }
        std::vector<core::u8> expected;
        for (core::u64 index = 0; index < count; ++index)
            expected.insert(expected.end(), {255, 255, 255, coverage[index]});
        testing::FakeAtlas const atlas(size.width, size.height, coverage);
        image::OwnedImageData* image = FontAtlasTexture::ExpandR8ToRGBA8(&atlas, allocator);
        ASSERT_NE(image, nullptr) << size.width << "x" << size.height;
        core::Span<core::u8 const> const pixels = image->PixelData();
        // Comparing whole vectors checks the length too, so output made from the extra bytes would
        // fail here.
        EXPECT_EQ(std::vector<core::u8>(pixels.Data(), pixels.Data() + pixels.Size()), expected)
            << size.width << "x" << size.height << " +" << size.extra;
        allocator.Delete(image);
    }
}

// Only the destructor matters: it notes when the font went. The other members return empty or zero
// answers to satisfy the interface.
class RecordingFont final : public IFont
{
public:
    explicit RecordingFont(std::vector<std::string>& order) : m_order(order) {}
    ~RecordingFont() override { m_order.push_back("font"); }
    core::BasicStringView<char8_t> FamilyName() const override { return {}; }
    core::Span<core::u8 const> SourceData() const override { return {}; }
    FontMetrics Metrics() const override { return {}; }
    float PixelHeight() const override { return 0.0f; }
    GlyphInfo GetGlyphInfo(int) const override { return {}; }
    float GetKerning(int, int) const override { return 0.0f; }
    bool HasGlyph(int) const override { return false; }
    float MeasureString(core::BasicStringView<char8_t>) const override { return 0.0f; }
    float MeasureString(core::BasicStringView<char8_t>, core::Array<GlyphPosition>&) const override { return 0.0f; }

private:
    // Held by reference, so the list must outlive the font.
    std::vector<std::string>& m_order;
};

// The shaper's counterpart to the recording font; its shaping calls succeed with no glyphs and no
// width.
class DestroyOrderShaper final : public ITextShaper
{
public:
    explicit DestroyOrderShaper(std::vector<std::string>& order) : m_order(order) {}
    ~DestroyOrderShaper() override { m_order.push_back("shaper"); }
    core::Result<float, core::ErrorCode> Shape(ShapeRequest const&, core::Array<GlyphPosition>&) override
    {
        return 0.0f;
    }
    core::Result<float, core::ErrorCode> ShapeText(IFont&, core::BasicStringView<char8_t>,
                                                   core::Array<GlyphPosition>&) override
    {
        return 0.0f;
    }
    core::Result<float, core::ErrorCode> ShapeText(IFont&, core::BasicStringView<char8_t>, float, float,
                                                   core::Array<GlyphPosition>&) override
    {
        return 0.0f;
    }
    core::ErrorCode ShapeTextWrapped(IFont&, core::BasicStringView<char8_t>, float, core::Array<GlyphPosition>&,
                                     float&) override
    {
        return core::ErrorCode::Ok;
    }
    HitTestResult HitTest(IFont&, core::Span<GlyphPosition const>, float, float) override { return {}; }
    HitTestResult HitTestWrapped(IFont&, core::Span<GlyphPosition const>, float, float, float) override { return {}; }
    float GetCursorPosition(IFont&, core::Span<GlyphPosition const>, int) override { return 0.0f; }
    void GetSelectionRects(IFont&, core::Span<GlyphPosition const>, SelectionRange, float,
                           core::Array<Rectangle>&) override
    {
    }
    void CollectReachableGlyphs(IFont const&, core::Span<int const>, core::Array<int>&) override {}

private:
    std::vector<std::string>& m_order;
};

TEST(FontTypesTests, ACachedFontDestroysWhatItHoldsShaperFirst)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    // Declared outside the inner block because both destructors write to it when the bundle goes.
    std::vector<std::string> order;
    {
        // The bundle takes over both objects, which come from the allocator it is given. The atlas
        // is null, so destruction must also work for a bundle without one.
        CachedFont cached(allocator, allocator.New<RecordingFont>(order), nullptr,
                          allocator.New<DestroyOrderShaper>(order));
        EXPECT_EQ(cached.useCount, 1u);
        EXPECT_EQ(&cached.MemoryAllocator(), &allocator);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"shaper", "font"}));
}

} // namespace
} // namespace foundation::fonts
