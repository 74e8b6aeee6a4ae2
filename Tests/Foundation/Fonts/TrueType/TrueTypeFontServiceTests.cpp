// The TrueType font service: families from memory and files, sizes baked on
// first request with growing atlases, the closest size or the first font when
// nothing can be baked, and atlas images by font and by family.

#include "Foundation/Fonts/Factories.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeFonts.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/TempFolder.h"
#include "TestFonts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Stands first in the baker registry and records every bake it forwards.
class RecordingBaker final : public IFontAtlasBaker
{
public:
    core::Span<core::BasicStringView<char8_t> const> SupportedExtensions() const override
    {
        return m_inner.SupportedExtensions();
    }
    bool SupportsExtension(core::BasicStringView<char8_t> extension) const override
    {
        return m_inner.SupportsExtension(extension);
    }
    bool CanBake(IFont const& font) const override { return m_inner.CanBake(font); }
    // Both overloads forward, so the recorder accepts exactly the fonts and options that the real
    // baker accepts.
    bool CanBake(IFont const& font, FontLoadOptions const& options) const override
    {
        return m_inner.CanBake(font, options);
    }
    core::Result<IFontAtlas*, core::ErrorCode> Bake(IFont& font, FontLoadOptions options,
                                                    core::IAllocator& allocator) override
    {
        // Recorded before the bake runs, so attempts that fail are in the list too; the test of a
        // size too large for any atlas depends on that.
        bakes.emplace_back(options.pixelHeight, options.atlasWidth);
        return m_inner.Bake(font, options, allocator);
    }

    // Pixel height and atlas width of each attempt, in call order.
    std::vector<std::pair<float, core::i32>> bakes;

private:
    TrueTypeFontAtlasBaker m_inner;
};

class TrueTypeFontServiceTests : public foundation::testing::TempFolderTest
{
protected:
    TrueTypeFontServiceTests() : TempFolderTest("font-service") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        roboto = testing::ReadFile(testing::kRobotoPath);
        if (roboto.empty())
            GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
        // Shutdown empties the baker registry of what earlier tests left there. It has to come
        // before the registration, or the recorder would not stand first and could miss bakes.
        TrueTypeFonts::Shutdown();
        FontAtlasBakerFactory::RegisterBaker(&recorder);
    }

    // Runs after a skipped SetUp as well, when the recorder was not registered. The recorder is a
    // member of the fixture, so the registry must drop its pointer before the fixture is
    // destroyed.
    void TearDown() override
    {
        FontAtlasBakerFactory::UnregisterBaker(&recorder);
        TrueTypeFonts::Shutdown();
        TempFolderTest::TearDown();
    }

    // A view into roboto, valid only while that member is unchanged.
    core::Span<core::u8 const> Bytes() const { return {roboto.data(), roboto.size()}; }

    testing::Bytes roboto;
    RecordingBaker recorder;
};

TEST_F(TrueTypeFontServiceTests, TheFirstFamilyLoadedIsTheDefault)
{
    TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    // Without a loaded family there is nothing to fall back to, so both lookups give null.
    EXPECT_EQ(service.GetFont(20.0f), nullptr);
    EXPECT_EQ(service.GetAtlasTexture(u8"Roboto", 20.0f), nullptr);
    // A default chosen before anything is loaded does not last: the first load replaces it with
    // its own family. The same call after the load, further down, does hold.
    service.SetDefaultFamily(u8"Other");
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Bytes(), FontLoadOptions::ExtendedLatin()), core::ErrorCode::Ok);
    EXPECT_EQ(service.DefaultFontFamily(), core::BasicStringView<char8_t>(u8"Roboto"));
    // Family names match whatever their case, but only as a whole.
    EXPECT_TRUE(service.HasFamily(u8"roboto"));
    EXPECT_FALSE(service.HasFamily(u8"Robot"));
    // Asks by size alone, which means the default family. 32 is the size the load itself baked.
    CachedFont* const loaded = service.GetFont(32.0f);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->font->PixelHeight(), 32.0f);
    image::ImageData* image = service.GetAtlasTexture(loaded);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 1024u);
    EXPECT_EQ(image->Format(), image::PixelFormat::RGBA8);
    service.SetDefaultFamily(u8"Other");
    EXPECT_EQ(service.DefaultFontFamily(), core::BasicStringView<char8_t>(u8"Other"));

    // Unknown families get the first font ever loaded and its image.
    EXPECT_EQ(service.GetFont(u8"Unknown", 20.0f), loaded);
    EXPECT_EQ(service.GetAtlasTexture(u8"Unknown", 20.0f), image);
    // One bake for the whole test so far: the unknown family at 20 pixels got the 32 pixel font
    // instead of a new size.
    EXPECT_EQ(recorder.bakes.size(), 1u);

    TrueTypeFontService other(core::DefaultAllocator(), nullptr);
    // A service answers only for its own fonts; one that came from another service has no image
    // here.
    EXPECT_EQ(other.GetAtlasTexture(loaded), nullptr);
}

TEST_F(TrueTypeFontServiceTests, SizesAreBakedOnceOnFirstRequestWithGrowingAtlases)
{
    TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Bytes(), FontLoadOptions::ExtendedLatin()), core::ErrorCode::Ok);
    CachedFont* const base = service.GetFont(u8"Roboto", 32.0f);
    // Drops the bake done by the load, so that the list holds only what the requests below cause.
    recorder.bakes.clear();

    // Capitals, a size within 0.001 and one that rounds to 32 bake nothing.
    EXPECT_EQ(service.GetFont(u8"ROBOTO", 32.0005f), base);
    EXPECT_EQ(service.GetFont(u8"Roboto", 31.6f), base);
    EXPECT_TRUE(recorder.bakes.empty());

    // 16 pixels is no larger than the loaded 32, so the atlas keeps its width of 1024. 64 pixels
    // is twice as large and gets 2048.
    CachedFont* const small = service.GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(small, base);
    EXPECT_EQ(small->font->PixelHeight(), 16.0f);
    EXPECT_EQ(service.GetFont(u8"Roboto", 16.0f), small);
    CachedFont* const large = service.GetFont(u8"Roboto", 64.0f);
    EXPECT_EQ(large->atlas->Width(), 2048u);
    CachedFont* const tiny = service.GetFont(u8"Roboto", 2.0f);
    // Requests below 4 pixels are raised to 4, and the font reports the size really baked.
    EXPECT_EQ(tiny->font->PixelHeight(), 4.0f);
    EXPECT_EQ(recorder.bakes, (std::vector<std::pair<float, core::i32>>{{16.0f, 1024}, {64.0f, 2048}, {4.0f, 1024}}));

    // Too large for any atlas: 256 pixels at 4096 only, then the closest size.
    recorder.bakes.clear();
    // 1000 is lowered to 256, whose bake fails. Of the sizes at hand, 32, 16, 64 and 4, the
    // closest is 64.
    EXPECT_EQ(service.GetFont(u8"Roboto", 1000.0f), large);
    EXPECT_EQ(recorder.bakes, (std::vector<std::pair<float, core::i32>>{{256.0f, 4096}}));

    // A size that is not a number bakes nothing and gets the closest size.
    recorder.bakes.clear();
    // NaN has no distance to any size, so the size loaded first is pinned as the answer. For
    // infinity the test asks only for some font.
    EXPECT_EQ(service.GetFont(u8"Roboto", std::numeric_limits<float>::quiet_NaN()), base);
    EXPECT_NE(service.GetFont(u8"Roboto", std::numeric_limits<float>::infinity()), nullptr);
    EXPECT_TRUE(recorder.bakes.empty());
}

TEST_F(TrueTypeFontServiceTests, TheFirstSourceOfAFamilyStays)
{
    TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    FontLoadOptions first = FontLoadOptions::Default();
    first.pixelHeight = 20.0f;
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", Bytes(), first), core::ErrorCode::Ok);
    // A second load under the same name, in other capitals, reports Ok although its options are
    // not adopted.
    ASSERT_EQ(service.LoadFontFromMemory(u8"roboto", Bytes(), FontLoadOptions::ExtendedLatin()), core::ErrorCode::Ok);
    recorder.bakes.clear();
    CachedFont* const baked = service.GetFont(u8"Roboto", 24.0f);
    ASSERT_NE(baked, nullptr);
    // The first options' range and atlas: 32 to 126, 512 pixels grown for
    // a size 1.2 times as large.
    EXPECT_EQ(recorder.bakes, (std::vector<std::pair<float, core::i32>>{{24.0f, 1024}}));
    // 0xE9 is 233, outside 32 to 126 but inside the range of the second load, so a glyph here
    // would mean that the later options had won.
    EXPECT_EQ(baked->atlas->GlyphFor(0xE9), -1);
}

TEST_F(TrueTypeFontServiceTests, AFailedLoadLeavesNothingBehind)
{
    TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    // The font itself is valid, but no baker takes distance field options, so the load fails as a
    // whole and the family must not appear.
    EXPECT_EQ(service.LoadFontFromMemory(u8"Roboto", Bytes(), FontLoadOptions::DistanceField()),
              core::ErrorCode::OutOfRange);
    EXPECT_FALSE(service.HasFamily(u8"Roboto"));
    EXPECT_EQ(service.GetFont(32.0f), nullptr);
    EXPECT_EQ(service.LoadFont(u8"Roboto", u8"/no/such/font.ttf", {}), core::ErrorCode::Unknown);
    // Neither file exists, yet the codes differ: a path without a known extension is refused
    // before any attempt to open it.
    EXPECT_EQ(service.LoadFont(u8"Roboto", u8"/no/such/font", {}), core::ErrorCode::OutOfRange);
    // Nothing was remembered: no size can be baked for the family.
    EXPECT_EQ(service.BakeSize(u8"Roboto", 20.0f), nullptr);
}

TEST_F(TrueTypeFontServiceTests, FilesOpenThroughTheFileSystemWhateverTheExtensionsCase)
{
    std::filesystem::copy_file(testing::kRobotoPath, m_folder + "/Roboto.TTF");
    // Rooted at the test's folder, so the service can be given the bare file name.
    vfs::NativeFileSystem files(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(m_folder.c_str())),
                                core::DefaultAllocator());
    // Declared after the file system it points to, and so destroyed before it.
    TrueTypeFontService service(core::DefaultAllocator(), &files);
    ASSERT_EQ(service.LoadFont(u8"Roboto", u8"Roboto.TTF", FontLoadOptions::Small()), core::ErrorCode::Ok);
    EXPECT_EQ(service.LoadFont(u8"Missing", u8"Missing.ttf", {}), core::ErrorCode::Unknown);
    // Further sizes are baked from the remembered path.
    CachedFont* const baked = service.GetFont(u8"Roboto", 20.0f);
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(baked->font->PixelHeight(), 20.0f);
}

} // namespace
} // namespace foundation::fonts
