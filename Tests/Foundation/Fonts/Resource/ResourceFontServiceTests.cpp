// The font service over cooked fonts: the nearest baked size, scaled views of
// distance-field sizes made once, the default family as fallback.

#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/ResourceFontService.h"

#include <gtest/gtest.h>
#include <limits>

namespace foundation::fonts
{
namespace
{

// Makes a font in memory without any cooked files. Entry indices follow the order of `sizes`, and
// an empty list gives a font with a family but no entries. `distanceField` picks the atlas class,
// which decides whether the service may scale a size or must serve it as baked.
core::RefPtr<Font> MakeFont(char const* family, std::initializer_list<float> sizes, bool distanceField)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    core::RefPtr<Font> font = core::MakeRef<Font>(allocator);
    font->SetFamily(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(family)));
    for (float size : sizes)
    {
        Font::Entry entry;
        entry.pixelHeight = size;
        entry.font = core::MakeUnique<BakedFont>(allocator);
        entry.font->SetPixelHeight(size);
        core::u8 const pixels[4] = {0, 0, 0, 0};
        if (distanceField)
            entry.atlas = core::UniquePtr<IFontAtlas>(core::MakeUnique<DistanceFieldFontAtlas>(allocator));
        else
            entry.atlas = core::UniquePtr<IFontAtlas>(core::MakeUnique<BakedFontAtlas>(allocator));
        // Each entry gets an image of its own, so comparing image pointers tells which baked size
        // answered.
        entry.atlasImage = core::MakeUnique<image::OwnedImageData>(allocator, 1u, 1u, image::PixelFormat::RGBA8,
                                                                   core::Span<core::u8 const>(pixels, 4),
                                                                   image::ImageColorSpace::Srgb);
        font->AddEntry(std::move(entry));
    }
    return font;
}

// Lookups on a service without fonts return null, with or without a family name, and a null cached
// font is accepted as well.
TEST(ResourceFontServiceTests, AnEmptyServiceAnswersNothing)
{
    ResourceFontService service(core::DefaultAllocator());
    EXPECT_EQ(service.GetFont(16.0f), nullptr);
    EXPECT_EQ(service.GetFont(u8"Any", 16.0f), nullptr);
    EXPECT_EQ(service.GetAtlasTexture(u8"Any", 16.0f), nullptr);
    EXPECT_EQ(service.GetAtlasTexture(nullptr), nullptr);
    EXPECT_FALSE(service.HasFamily(u8"Any"));
}

TEST(ResourceFontServiceTests, CoverageSizesAreServedAtTheNearestBakedHeight)
{
    ResourceFontService service(core::DefaultAllocator());
    core::RefPtr<Font> const font = MakeFont("Ui", {16.0f, 24.0f}, false);
    service.AddFont(font.Get());
    // Nobody set a default family: the first font added that has a size supplies it.
    EXPECT_EQ(service.DefaultFontFamily(), core::BasicStringView<char8_t>(u8"Ui"));
    CachedFont* const sixteen = service.GetFont(u8"Ui", 16.0f);
    CachedFont* const twentyFour = service.GetFont(u8"Ui", 24.0f);
    ASSERT_NE(sixteen, nullptr);
    ASSERT_NE(twentyFour, nullptr);
    EXPECT_NE(sixteen, twentyFour);
    EXPECT_EQ(sixteen->font, font->EntryAt(0).font.Get());
    // 20 is 4 away from both 16 and 24, and the tie goes to the earlier entry. 23 is only 1 away
    // from 24.
    EXPECT_EQ(service.GetFont(u8"Ui", 20.0f), sixteen);
    EXPECT_EQ(service.GetFont(u8"Ui", 23.0f), twentyFour);
    EXPECT_EQ(service.GetFont(u8"Ui", 16.0005f), sixteen);
    // Comparisons with NaN are false, so no size can win by distance. The first entry is expected
    // instead of null.
    EXPECT_EQ(service.GetFont(u8"Ui", std::numeric_limits<float>::quiet_NaN()), sixteen);
    EXPECT_EQ(service.GetAtlasTexture(sixteen), font->EntryAt(0).atlasImage.Get());
    EXPECT_EQ(service.GetAtlasTexture(u8"Ui", 23.0f), font->EntryAt(1).atlasImage.Get());
    // Case matters here.
    EXPECT_FALSE(service.HasFamily(u8"ui"));
    // Unknown families fall back to the default one.
    EXPECT_EQ(service.GetFont(u8"Other", 23.0f), twentyFour);
}

// One baked size of 32 serves other heights through views. 48 gives a view 1.5 times as large that
// still draws from the image of the baked entry.
TEST(ResourceFontServiceTests, DistanceFieldSizesAreScaledOnceAndShareTheImage)
{
    ResourceFontService service(core::DefaultAllocator());
    core::RefPtr<Font> const font = MakeFont("Field", {32.0f}, true);
    service.AddFont(font.Get());
    CachedFont* const base = service.GetFont(u8"Field", 32.0f);
    ASSERT_NE(base, nullptr);
    CachedFont* const scaled = service.GetFont(u8"Field", 48.0f);
    ASSERT_NE(scaled, nullptr);
    EXPECT_NE(scaled, base);
    EXPECT_EQ(scaled->font->PixelHeight(), 48.0f);
    // The same pointer shows that the view was kept from the first request and not made again.
    EXPECT_EQ(service.GetFont(u8"Field", 48.0f), scaled);
    // Heights that differ by less than about a thousandth share one view, so rounding noise in a
    // size does not add views.
    EXPECT_EQ(service.GetFont(u8"Field", 48.0009f), scaled);
    EXPECT_EQ(service.GetAtlasTexture(scaled), font->EntryAt(0).atlasImage.Get());
    EXPECT_EQ(service.GetAtlasTexture(u8"Field", 48.0f), font->EntryAt(0).atlasImage.Get());
    EXPECT_TRUE(service.HasFamily(u8"Field"));
    // A size that is not a number adds nothing: the same answer each time.
    CachedFont* const notANumber = service.GetFont(u8"Field", std::numeric_limits<float>::quiet_NaN());
    // NaN is not equal to itself, so a view stored under it would not be found again and each
    // request would add another. The baked size is returned instead.
    EXPECT_EQ(notANumber, base);
    EXPECT_EQ(service.GetFont(u8"Field", std::numeric_limits<float>::quiet_NaN()), base);
}

TEST(ResourceFontServiceTests, FontsAreKeptAndRegisteredInTheOrderAdded)
{
    ResourceFontService service(core::DefaultAllocator());
    core::RefPtr<Font> const empty = MakeFont("Empty", {}, false);
    // A font without sizes does not become the default family, and a null font is ignored.
    service.AddFont(empty.Get());
    service.AddFont(nullptr);
    EXPECT_TRUE(service.DefaultFontFamily().IsEmpty());
    // An empty family name matches nothing here, and there is no default to fall back on.
    EXPECT_EQ(service.GetFont(u8"", 12.0f), nullptr);

    core::RefPtr<Font> const first = MakeFont("Twice", {12.0f}, false);
    service.AddFont(first.Get());
    // Adding the same font twice does no harm: lookups still give one answer, and 13 goes to the
    // only size, 12.
    service.AddFont(first.Get());
    CachedFont* const twelve = service.GetFont(u8"Twice", 12.0f);
    EXPECT_EQ(service.GetFont(u8"Twice", 13.0f), twelve);
    // An empty default turns the fallback off, so an unknown family gets null although "Twice" is
    // still registered.
    service.SetDefaultFamily(u8"");
    EXPECT_EQ(service.GetFont(u8"Nobody", 12.0f), nullptr);

    service.Clear();
    EXPECT_FALSE(service.HasFamily(u8"Twice"));
    // The fonts stay alive with the service.
    EXPECT_EQ(first->EntryCount(), 1u);
}

} // namespace
} // namespace foundation::fonts
