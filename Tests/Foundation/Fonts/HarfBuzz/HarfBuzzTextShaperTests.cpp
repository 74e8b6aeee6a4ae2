// HarfBuzz shaping: ligatures as one cluster, script items with their own
// direction, the glyphs substitutions can reach, one HarfBuzz font per byte
// block that the font service keeps alive, wrapping, and the installation in
// the shaper factory.

#include "../TrueType/TestFonts.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/Coverage/BakedFontAtlas.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzTextShaper.h"
#include "Foundation/Fonts/Resource/Font.h"
#include "Foundation/Fonts/Resource/ResourceFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <harfbuzz/hb.h>
#include <vector>

namespace foundation::fonts
{
namespace
{


// A font that gives no bytes, so that shaping falls back to the TrueType way.
class BytelessFont final : public IFont
{
public:
    explicit BytelessFont(IFont& inner) : m_inner(inner) {}
    core::BasicStringView<char8_t> FamilyName() const override { return m_inner.FamilyName(); }
    // The empty span is the only answer that differs from the wrapped font. The other calls are
    // forwarded, so widths from the fallback can be compared with those of the wrapped font.
    core::Span<core::u8 const> SourceData() const override { return {}; }
    FontMetrics Metrics() const override { return m_inner.Metrics(); }
    float PixelHeight() const override { return m_inner.PixelHeight(); }
    GlyphInfo GetGlyphInfo(int codepoint) const override { return m_inner.GetGlyphInfo(codepoint); }
    float GetKerning(int first, int second) const override { return m_inner.GetKerning(first, second); }
    bool HasGlyph(int codepoint) const override { return m_inner.HasGlyph(codepoint); }
    float MeasureString(core::BasicStringView<char8_t> text) const override { return m_inner.MeasureString(text); }
    float MeasureString(core::BasicStringView<char8_t> text, core::Array<GlyphPosition>& positions) const override
    {
        return m_inner.MeasureString(text, positions);
    }

private:
    // Borrowed, not owned: the wrapped font must outlive this wrapper.
    IFont& m_inner;
};

// Each test gets its own fonts and shaper, so no HarfBuzz font found in one test carries over to
// the next.
class HarfBuzzTextShaperTests : public ::testing::Test
{
protected:
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests use both
    // fonts without checking that they loaded.
    void SetUp() override
    {
        if (!testing::LoadTestFont(roboto, testing::kRobotoPath, 24.0f))
            GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
        if (!testing::LoadTestFont(dejavu, testing::kDejaVuPath, 24.0f))
            GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    }

    TrueTypeFont roboto;
    TrueTypeFont dejavu;
    // Declared after the fonts and therefore destroyed before them. That order matters because its
    // HarfBuzz fonts view the bytes of these fonts in place.
    HarfBuzzTextShaper shaper;
    // Output shared by the calls within a test. Shaping replaces the contents instead of
    // appending, so sizes and indices refer to the latest call.
    core::Array<GlyphPosition> glyphs;
};

TEST_F(HarfBuzzTextShaperTests, ALigatureIsOneGlyphOfTwoCodePoints)
{
    // The letters f and i merge into glyph 0, which covers code points 0 and 1. The t becomes
    // glyph 1 with cluster 2, so three code points give two glyphs.
    core::Result<float, core::ErrorCode> const width = shaper.ShapeText(roboto, u8"fit", glyphs);
    ASSERT_EQ(glyphs.Size(), 2u);
    EXPECT_EQ(glyphs[0].cluster, 0);
    EXPECT_EQ(glyphs[0].clusterLength, 2);
    // A ligature has no code point of its own here and reports that of its first character.
    EXPECT_EQ(glyphs[0].info.codepoint, 'f');
    EXPECT_EQ(glyphs[1].cluster, 2);
    EXPECT_EQ(glyphs[1].clusterLength, 1);
    EXPECT_FLOAT_EQ(glyphs[1].x, glyphs[0].advance);
    EXPECT_FLOAT_EQ(width.Value(), glyphs[0].advance + glyphs[1].advance);
    // The caret inside the ligature stands at its leading edge.
    EXPECT_EQ(shaper.GetCursorPosition(roboto, core::Span<GlyphPosition const>(glyphs.Data(), glyphs.Size()), 1), 0.0f);
}

TEST_F(HarfBuzzTextShaperTests, LatinAndArabicBecomeTwoItemsTheArabicRightToLeft)
{
    // The request only holds a span over this array, so the array has to stay alive until Shape
    // returns.
    IFont* const fonts[] = {&dejavu};
    ShapeRequest request;
    // Clusters count code points, not UTF-8 bytes: a, b and the space are 0 to 2 and the five
    // Arabic letters 3 to 7. Byte offsets would put the last letter at 11.
    request.text = u8"ab \u0645\u0631\u062D\u0628\u0627";
    request.fonts = core::Span<IFont* const>(fonts, 1);
    ASSERT_TRUE(shaper.Shape(request, glyphs).HasValue());
    // Splitting the output by direction keeps the visual order within each list. The space between
    // the words is expected on the Latin side.
    std::vector<core::i32> latin;
    std::vector<core::i32> arabic;
    for (GlyphPosition const& glyph : glyphs)
        (glyph.rightToLeft ? arabic : latin).push_back(glyph.cluster);
    EXPECT_EQ(latin, (std::vector<core::i32>{0, 1, 2}));
    ASSERT_FALSE(arabic.empty());
    // Visual order: the last letter leftmost.
    EXPECT_TRUE(std::is_sorted(arabic.rbegin(), arabic.rend()));
    // The first Arabic letter, cluster 3, comes last in the output because it stands rightmost.
    // The final letter, cluster 7, comes first.
    EXPECT_EQ(arabic.back(), 3);
    EXPECT_EQ(arabic.front(), 7);
    // Positions run left to right across both items, whatever their direction. Equal values are
    // allowed, as a glyph may have no advance.
    for (core::u64 index = 1; index < glyphs.Size(); ++index)
        EXPECT_GE(glyphs[index].x, glyphs[index - 1].x);
}

TEST_F(HarfBuzzTextShaperTests, ARightToLeftRunOfNeutralsIsShapedRightToLeft)
{
    IFont* const fonts[] = {&dejavu};
    ShapeRequest request;
    // None of these characters has a strong direction, so the direction set in the request
    // decides. The bracket, cluster 2, then lands leftmost.
    request.text = u8"!?(";
    request.fonts = core::Span<IFont* const>(fonts, 1);
    request.direction = TextDirection::RightToLeft;
    ASSERT_TRUE(shaper.Shape(request, glyphs).HasValue());
    ASSERT_EQ(glyphs.Size(), 3u);
    EXPECT_EQ(glyphs[0].cluster, 2);
    EXPECT_EQ(glyphs[2].cluster, 0);
    // The bracket is mirrored in a right-to-left run.
    EXPECT_EQ(glyphs[0].glyphIndex, dejavu.GetGlyphInfo(')').glyphIndex);
    for (GlyphPosition const& glyph : glyphs)
        EXPECT_TRUE(glyph.rightToLeft);
}

TEST_F(HarfBuzzTextShaperTests, ReachableGlyphsIncludeTheArabicFormsAndNoNominalOnes)
{
    int const codepoints[] = {0x0644, 0x0627, 0x0628};
    core::Array<int> reachable;
    shaper.CollectReachableGlyphs(dejavu, core::Span<int const>(codepoints, 3), reachable);
    // A lower bound rather than an exact count, since the number of forms depends on the tables of
    // the installed font.
    EXPECT_GE(reachable.Size(), 5u);
    // Glyphs that the code points map to directly are left out, so a caller needs those as well as
    // this set to cover what shaping can produce.
    for (int codepoint : codepoints)
        EXPECT_EQ(std::count(reachable.begin(), reachable.end(), dejavu.GetGlyphInfo(codepoint).glyphIndex), 0);
    EXPECT_TRUE(std::is_sorted(reachable.begin(), reachable.end()));

    // Every glyph that shaping a lam-alef word produces is nominal or reachable.
    core::Array<GlyphPosition> shaped;
    // The word uses only the three collected letters but puts lam both at the start and at the
    // end, so different joining forms of it are needed.
    shaper.ShapeText(dejavu, u8"\u0644\u0627\u0628\u0644", shaped);
    for (GlyphPosition const& glyph : shaped)
    {
        bool const nominal = glyph.glyphIndex == dejavu.GetGlyphInfo(0x0644).glyphIndex ||
                             glyph.glyphIndex == dejavu.GetGlyphInfo(0x0627).glyphIndex ||
                             glyph.glyphIndex == dejavu.GetGlyphInfo(0x0628).glyphIndex;
        // A count of exactly one also rules out duplicates of that glyph in the sorted list.
        EXPECT_TRUE(nominal || std::count(reachable.begin(), reachable.end(), glyph.glyphIndex) == 1)
            << glyph.glyphIndex;
    }
}

TEST_F(HarfBuzzTextShaperTests, OneHarfBuzzFontPerSourceByteBlock)
{
    hb_font_t* first = shaper.FontFor(roboto);
    ASSERT_NE(first, nullptr);
    // Shaping between the two lookups must reuse the font already made for these bytes, not
    // replace it.
    shaper.ShapeText(roboto, u8"abc", glyphs);
    EXPECT_EQ(shaper.FontFor(roboto), first);
    EXPECT_NE(shaper.FontFor(dejavu), first);
    EXPECT_EQ(shaper.FontFor(dejavu), shaper.FontFor(dejavu));

    BytelessFont byteless(roboto);
    EXPECT_EQ(shaper.FontFor(byteless), nullptr);
    // Without bytes there is no HarfBuzz font and no ligature: "fit" gives three glyphs instead of
    // two, and its width is the plain measured one.
    core::Result<float, core::ErrorCode> const width = shaper.ShapeText(byteless, u8"fit", glyphs);
    EXPECT_EQ(glyphs.Size(), 3u);
    EXPECT_FLOAT_EQ(width.Value(), roboto.MeasureString(u8"fit"));
    core::Array<int> reachable;
    // The array starts with an entry to show that the output is emptied even when there are no
    // tables to search.
    reachable.PushBack(1);
    int const codepoint = 'f';
    shaper.CollectReachableGlyphs(byteless, core::Span<int const>(&codepoint, 1), reachable);
    EXPECT_TRUE(reachable.IsEmpty());
}

TEST_F(HarfBuzzTextShaperTests, SpacesAtTheEndOfALineNeverBreakIt)
{
    float const lineHeight = roboto.Metrics().lineHeight;
    float height = 0.0f;
    float const word = roboto.MeasureString(u8"ab");
    // The line has room for "ab" and one more pixel, so the five spaces overflow it. They still
    // stay on the first line as glyphs 2 to 6, and "cd" starts the second line as glyphs 7 and 8.
    ASSERT_EQ(shaper.ShapeTextWrapped(roboto, u8"ab     cd", word + 1.0f, glyphs, height), core::ErrorCode::Ok);
    ASSERT_EQ(glyphs.Size(), 9u);
    for (core::u64 index = 0; index < 7; ++index)
        EXPECT_EQ(glyphs[index].y, 0.0f) << index;
    EXPECT_EQ(glyphs[7].y, lineHeight);
    EXPECT_EQ(glyphs[7].x, 0.0f);
    EXPECT_FLOAT_EQ(height, 2 * lineHeight);

    // Each line feed starts a new line, including the one at the end: "ab", an empty line, "cd"
    // and another empty line make four.
    shaper.ShapeTextWrapped(roboto, u8"ab\n\ncd\n", 1000.0f, glyphs, height);
    EXPECT_FLOAT_EQ(height, 4 * lineHeight);
    // Empty text still takes up the height of one line.
    shaper.ShapeTextWrapped(roboto, u8"", 1000.0f, glyphs, height);
    EXPECT_FLOAT_EQ(height, lineHeight);
}

TEST_F(HarfBuzzTextShaperTests, WrappedRightToLeftLinesAreReorderedByTheParagraph)
{
    BidiAlgorithm::Install();
    float height = 0.0f;
    shaper.ShapeTextWrapped(dejavu, u8"\u05E9\u05DC\u05D5\u05DD ab", 1000.0f, glyphs, height);
    // Uninstalled before the assertion, which leaves the test on failure and would otherwise keep
    // the algorithm installed for later tests.
    BidiAlgorithm::Uninstall();
    ASSERT_EQ(glyphs.Size(), 7u);
    // A Hebrew paragraph: the Latin word stands leftmost, the first letter
    // rightmost.
    EXPECT_EQ(glyphs[0].cluster, 5);
    // The Hebrew letters are clusters 0 to 3, the space 4 and "ab" 5 and 6. In visual order that
    // reads 5, 6, 4, 3, 2, 1, 0.
    EXPECT_EQ(glyphs[6].cluster, 0);
}

// Only the address of this function matters: it is registered and unregistered by pointer to
// occupy a place in the factory.
ITextShaper* OtherShaper(core::IAllocator&)
{
    return nullptr;
}

// Glyph ids straight from HarfBuzz over a copy of the bytes.
std::vector<core::u32> HarfBuzzGlyphIds(testing::Bytes bytes, char const* text)
{
    // Read-only mode with no destroy callback makes the blob a view of the parameter, which lives
    // until the function returns and so outlasts the HarfBuzz objects.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, -1, 0, -1);
    // Sets script, direction and language from the text. HarfBuzz needs a direction before it can
    // shape the buffer.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    // The array belongs to the buffer, so the ids are copied out before the buffer is destroyed.
    // After shaping, the codepoint field holds a glyph id, not a character.
    hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<core::u32> ids;
    for (unsigned index = 0; index < count; ++index)
        ids.push_back(infos[index].codepoint);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return ids;
}

// A shaper's HarfBuzz fonts view the font bytes in place, found again by their
// address: the bytes must outlive every shaper that saw them, even once the
// service is the font's only owner, or a later font of the same size at the
// freed address would be shaped with the old font's tables.
TEST(HarfBuzzFontLifetimeTests, TheServiceKeepsTheBytesItsShapersViewWhenItIsTheOnlyOwner)
{
    testing::Bytes const bytes = testing::ReadFile(testing::kRobotoPath);
    if (bytes.empty())
        GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
    char const* const text = "office fit";
    std::vector<core::u32> const expected = HarfBuzzGlyphIds(bytes, text);
    // The text has ten characters, so fewer glyphs prove that the expected ids contain
    // substitutions, which a plain character lookup would not reproduce.
    ASSERT_LT(expected.size(), 10u); // the ligatures did form

    core::IAllocator& allocator = core::DefaultAllocator();
    HarfBuzzShaping::Install();
    ResourceFontService service(allocator);
    // A plain pointer that owns nothing. Once the block below ends, it is valid only through the
    // reference the service holds.
    Font const* kept = nullptr;
    {
        core::RefPtr<Font> font = core::MakeRef<Font>(allocator);
        font->SetFamily(u8"Roboto");
        core::Array<core::u8> source;
        for (std::uint8_t byte : bytes)
            source.PushBack(byte);
        font->SetSourceData(std::move(source));
        Font::Entry entry;
        entry.pixelHeight = 24.0f;
        entry.font = core::MakeUnique<BakedFont>(allocator);
        // The entry is given the bytes the font now holds, so this has to follow the SetSourceData
        // call on the font.
        entry.font->SetSourceData(font->SourceData());
        entry.font->SetPixelHeight(24.0f);
        entry.font->SetMetrics(FontMetrics(22.0f, -6.0f, 0.0f, 24.0f, 24.0f / 2048.0f));
        entry.atlas = core::UniquePtr<IFontAtlas>(core::MakeUnique<BakedFontAtlas>(allocator));
        // One RGBA8 pixel takes four bytes, which is enough of an image here because the test
        // compares glyph ids and not pixels.
        core::u8 const pixels[4] = {0, 0, 0, 0};
        entry.atlasImage = core::MakeUnique<image::OwnedImageData>(allocator, 1u, 1u, image::PixelFormat::RGBA8,
                                                                   core::Span<core::u8 const>(pixels, 4),
                                                                   image::ImageColorSpace::Srgb);
        font->AddEntry(std::move(entry));
        service.AddFont(font.Get());
        kept = font.Get();
    }

    // Asks the service again on each call, so the second use gets a shaper made after Clear. If
    // anything is missing it returns an empty list, which fails the comparison instead of
    // following a null pointer.
    auto const shapedIds = [&]
    {
        std::vector<core::u32> ids;
        CachedFont* const cached = service.GetFont(u8"Roboto", 24.0f);
        if (cached == nullptr || cached->shaper == nullptr || cached->font == nullptr)
            return ids;
        core::Array<GlyphPosition> glyphs;
        cached->shaper->ShapeText(*cached->font, core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text)),
                                  glyphs);
        for (GlyphPosition const& glyph : glyphs)
            ids.push_back(static_cast<core::u32>(glyph.glyphIndex));
        return ids;
    };
    EXPECT_EQ(shapedIds(), expected);

    // Clearing drops the shapers; blocks of the font's size made now would
    // take its bytes' place were they freed.
    service.Clear();
    // These blocks stay allocated until the last shaping. Their filler is no font, so if one took
    // over the address of the old bytes, the ids would no longer match.
    std::vector<testing::Bytes> const others(4, testing::Bytes(bytes.size(), 0xEE));
    // Adding the font again through the plain pointer relies on the service having kept its
    // reference across Clear.
    service.AddFont(kept);
    EXPECT_EQ(kept->SourceData().Size(), bytes.size());
    EXPECT_EQ(shapedIds(), expected);
    // From Install on, the test uses only EXPECT checks, so a failure still reaches this line and
    // the factory is left without the constructor.
    HarfBuzzShaping::Uninstall();
}

TEST(HarfBuzzShapingTests, InstallingRegistersOneConstructor)
{
    core::IAllocator& allocator = core::DefaultAllocator();
    HarfBuzzShaping::Install();
    // The second call must add nothing. The count of one also requires that the factory was empty
    // before, which is why tests that install have to uninstall.
    HarfBuzzShaping::Install();
    EXPECT_TRUE(HarfBuzzShaping::IsInstalled());
    EXPECT_EQ(TextShaperFactory::Count(), 1u);
    ITextShaper* made = TextShaperFactory::Create(allocator);
    EXPECT_NE(dynamic_cast<HarfBuzzTextShaper*>(made), nullptr);
    // The caller owns what Create returns and gives it back to the allocator it was made with.
    allocator.Delete(made);
    HarfBuzzShaping::Uninstall();
    EXPECT_FALSE(HarfBuzzShaping::IsInstalled());
    // With no constructor registered, Create reports null.
    EXPECT_EQ(TextShaperFactory::Create(allocator), nullptr);
    TextShaperFactory::Register(&OtherShaper);
    // Uninstalling when HarfBuzz is not installed must leave a constructor registered by others in
    // place.
    HarfBuzzShaping::Uninstall();
    EXPECT_EQ(TextShaperFactory::Count(), 1u);
    TextShaperFactory::Unregister(&OtherShaper);
}

} // namespace
} // namespace foundation::fonts
