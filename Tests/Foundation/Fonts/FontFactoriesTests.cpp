// The parser and baker registries: registration order decides, duplicates
// and strangers are ignored, the atlas cache answers before baking.

#include "FakeFonts.h"
#include "Foundation/Fonts/Factories.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::fonts
{
namespace
{

using StringView = core::BasicStringView<char8_t>;

// Drives the static parser and baker factories with hand-made doubles: parsers whose error code is
// their own id, bakers that count their calls, and a cache with one fixed answer. No font file is
// read, so what comes back tells which double the factory chose. Registrations outlive a single
// call and are shared by the tests, so each test empties the registry again before its stack-held
// doubles go away. The last test checks how an extension is cut from a path.
class NamedParser final : public IFontParser
{
public:
    explicit NamedParser(int id) : m_id(id) {}
    // The span points at the member itself, so it is valid only while the parser lives.
    core::Span<StringView const> SupportedExtensions() const override { return {&m_extension, 1}; }
    bool SupportsExtension(StringView extension) const override { return extension == m_extension; }
    core::Result<IFont*, core::ErrorCode> ParseFromStream(core::IStream&, FontLoadOptions, core::IAllocator&) override
    {
        return Answer();
    }
    core::Result<IFont*, core::ErrorCode> ParseFromMemory(core::Span<core::u8 const>, FontLoadOptions,
                                                          core::IAllocator&) override
    {
        return Answer();
    }
    core::Result<IFont*, core::ErrorCode> ParseFromFile(StringView, FontLoadOptions, core::IAllocator&) override
    {
        return Answer();
    }

private:
    // The error names the parser that answered.
    core::Result<IFont*, core::ErrorCode> Answer() const { return static_cast<core::ErrorCode>(m_id); }

    int m_id;
    StringView m_extension = u8".ttf";
};

// Bake hands back the code given at construction and counts the call, so a test can tell both who
// answered and who was left alone.
class CountingBaker final : public IFontAtlasBaker
{
public:
    CountingBaker(bool canBake, core::ErrorCode result) : m_canBake(canBake), m_result(result) {}
    core::Span<StringView const> SupportedExtensions() const override { return {}; }
    bool SupportsExtension(StringView extension) const override { return extension == StringView(u8".ttf"); }
    bool CanBake(IFont const&) const override { return m_canBake; }
    bool CanBake(IFont const&, FontLoadOptions const&) const override { return m_canBake; }
    core::Result<IFontAtlas*, core::ErrorCode> Bake(IFont&, FontLoadOptions, core::IAllocator&) override
    {
        ++bakes;
        return m_result;
    }
    int bakes = 0;

private:
    bool m_canBake;
    core::ErrorCode m_result;
};

class FixedCache final : public IFontAtlasCache
{
public:
    explicit FixedCache(IFontAtlas* atlas) : m_atlas(atlas) {}
    // The same atlas comes back for whatever font and options are asked for, so with a non-null
    // atlas every lookup is a hit.
    IFontAtlas* Find(IFont const&, FontLoadOptions const&, core::IAllocator&) override { return m_atlas; }
    void Store(IFont const&, FontLoadOptions const&, IFontAtlas*) override { ++stores; }
    int stores = 0;

private:
    IFontAtlas* m_atlas;
};

TEST(FontFactoriesTests, TheFirstRegisteredParserOfAnExtensionParses)
{
    NamedParser first(11);
    NamedParser second(12);
    FontParserFactory::RegisterParser(&first);
    FontParserFactory::RegisterParser(&second);
    // Registering first again, now behind second, must neither raise the count nor change the
    // order: the file below is still answered with 11.
    FontParserFactory::RegisterParser(&first);
    FontParserFactory::RegisterParser(nullptr);
    EXPECT_EQ(FontParserFactory::ParserCount(), 2u);
    core::IAllocator& allocator = core::DefaultAllocator();
    EXPECT_EQ(static_cast<int>(FontParserFactory::ParseFromFile(u8"fonts/Regular.ttf", {}, allocator).Error()), 11);
    // Without an extension in the path no parser can be matched, and the factory itself answers
    // OutOfRange. The .otf case below ends the same way.
    EXPECT_EQ(FontParserFactory::ParseFromFile(u8"fonts/Regular", {}, allocator).Error(), core::ErrorCode::OutOfRange);
    EXPECT_EQ(FontParserFactory::ParseFromMemory({}, u8".otf", {}, allocator).Error(), core::ErrorCode::OutOfRange);

    // The stranger supports .ttf just as the others do, so removal has to go by the pointer and
    // not by the extension.
    NamedParser stranger(13);
    FontParserFactory::UnregisterParser(&stranger);
    EXPECT_EQ(FontParserFactory::ParserCount(), 2u);
    FontParserFactory::UnregisterParser(&first);
    EXPECT_EQ(FontParserFactory::GetParserForExtension(u8".ttf"), &second);
    FontParserFactory::UnregisterParser(&second);
    EXPECT_FALSE(FontParserFactory::HasParsers());
}

TEST(FontFactoriesTests, ShutdownDestroysTheRegisteredParsers)
{
    // This parser comes from the default allocator and the test never deletes it; that is left to
    // Shutdown.
    FontParserFactory::RegisterParser(core::DefaultAllocator().New<NamedParser>(1));
    EXPECT_TRUE(FontParserFactory::HasParsers());
    FontParserFactory::Shutdown();
    EXPECT_FALSE(FontParserFactory::HasParsers());
}

TEST(FontFactoriesTests, TheChosenBakerDecidesAndACachedAtlasSkipsBaking)
{
    testing::FakeFont font;
    core::IAllocator& allocator = core::DefaultAllocator();
    // Nothing is registered yet, so the factory has no baker to ask.
    EXPECT_EQ(FontAtlasBakerFactory::Bake(font, {}, allocator).Error(), core::ErrorCode::OutOfRange);

    // The codes differ so that the answer names the baker: Internal means failing was asked,
    // NotFound would mean working was.
    CountingBaker unable(false, core::ErrorCode::Ok);
    CountingBaker failing(true, core::ErrorCode::Internal);
    CountingBaker working(true, core::ErrorCode::NotFound);
    FontAtlasBakerFactory::RegisterBaker(&unable);
    FontAtlasBakerFactory::RegisterBaker(&failing);
    FontAtlasBakerFactory::RegisterBaker(&working);
    // The unable baker stands first but is passed over because CanBake is false. The next one is
    // final: its error is returned and working is not tried.
    EXPECT_EQ(FontAtlasBakerFactory::GetBakerForFont(font), &failing);
    EXPECT_EQ(FontAtlasBakerFactory::Bake(font, {}, allocator).Error(), core::ErrorCode::Internal);
    EXPECT_EQ(working.bakes, 0);
    // By extension the first one bakes, able or not.
    FontAtlasBakerFactory::BakeFromExtension(u8".ttf", font, {}, allocator);
    EXPECT_EQ(unable.bakes, 1);

    testing::FakeAtlas atlas(1, 1, {0});
    IFontAtlas* cachedAtlas = &atlas;
    FixedCache cache(cachedAtlas);
    FontAtlasBakerFactory::SetAtlasCache(&cache);
    // The failing baker would still answer Internal here, so a value can only come from the cache.
    core::Result<IFontAtlas*, core::ErrorCode> const cached = FontAtlasBakerFactory::Bake(font, {}, allocator);
    ASSERT_TRUE(cached.HasValue());
    EXPECT_EQ(cached.Value(), cachedAtlas);
    // Still the one call from before the cache was set; a hit is not stored again either.
    EXPECT_EQ(failing.bakes, 1);
    EXPECT_EQ(cache.stores, 0);
    // The cache lives on this test's stack and must be detached before it goes.
    FontAtlasBakerFactory::SetAtlasCache(nullptr);

    FontAtlasBakerFactory::UnregisterBaker(&unable);
    FontAtlasBakerFactory::UnregisterBaker(&failing);
    FontAtlasBakerFactory::UnregisterBaker(&working);
    EXPECT_FALSE(FontAtlasBakerFactory::HasBakers());
}

TEST(FontFactoriesTests, TheExtensionOfAPathIsThatOfItsFileName)
{
    struct Case
    {
        char const* path;
        char const* extension;
    };
    // The last dot of the file name counts: x.tar.gz gives .gz, and name. gives the bare dot. A
    // dot in a directory (a.b/font) or at the start of the name (dir/.ttf) gives nothing, and the
    // case of the letters is kept.
    Case const cases[] = {
        {"fonts/Regular.ttf", ".ttf"}, {"a.b/font", ""},    {".ttf", ""}, {"dir/.ttf", ""},
        {"C:\\fonts\\x.OTF", ".OTF"},  {"x.tar.gz", ".gz"}, {"", ""},     {"name.", "."},
    };
    for (Case const& entry : cases)
    {
        StringView const extension = PathExtension(StringView(reinterpret_cast<char8_t const*>(entry.path)));
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(extension.Data()), extension.Size()), entry.extension)
            << entry.path;
    }
}

} // namespace
} // namespace foundation::fonts
