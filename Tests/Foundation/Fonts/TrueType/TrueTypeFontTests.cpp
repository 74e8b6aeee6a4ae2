// TrueType fonts: the table directory, what the reader must refuse, family
// names, glyph metrics, kerning and measurement, and the parser.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Fonts/Factories.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontParser.h"
#include "Foundation/Fonts/TrueType/TrueTypeFonts.h"
#include "TestFonts.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::fonts
{
namespace
{

using testing::Bytes;
using testing::SfntBuilder;

// Initialize takes a core::Array, so the bytes are copied; a test can go on changing its own
// vector after opening a font from it.
core::Array<core::u8> ArrayOf(Bytes const& bytes)
{
    core::Array<core::u8> array;
    for (std::uint8_t byte : bytes)
        array.PushBack(byte);
    return array;
}

core::ErrorCode Open(TrueTypeFont& font, Bytes const& bytes, float pixelHeight = 32.0f)
{
    return font.Initialize(ArrayOf(bytes), pixelHeight);
}

// Turns a char8_t view into a std::string that gtest can compare and print. The length comes from
// the view, so no terminator is needed.
std::string Text(core::BasicStringView<char8_t> text)
{
    return std::string(reinterpret_cast<char const*>(text.Data()), text.Size());
}

// Gives the verdict alone. The offset is dropped here; the collection case at the end of the
// directory test checks it directly.
bool Fits(Bytes const& bytes)
{
    core::u32 offset = 99;
    return TrueTypeFont::SfntDirectoryFits(core::Span<core::u8 const>(bytes.data(), bytes.size()), offset);
}

TEST(TrueTypeFontTests, TheTableDirectoryMustLieWithinTheFile)
{
    // One byte short of the 12-byte header.
    EXPECT_FALSE(Fits(Bytes(11, 0)));
    Bytes collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(Fits(collection));
    // The collection claims one font, whose offset takes four bytes. Now there are three, 15 bytes
    // in all, and still one too few.
    collection.insert(collection.end(), {0, 0, 0});
    EXPECT_FALSE(Fits(collection));
    // The offset is complete this time, but the font count is 0, so there is no first font to use.
    Bytes emptyCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    EXPECT_FALSE(Fits(emptyCollection));
    // A complete header with a table count of 0.
    Bytes noTables = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Fits(noTables));

    // One table whose bytes end exactly at the end of the file, then one past.
    Bytes exact = {0, 1, 0, 0, 0, 1, 0, 0,  0, 0, 0, 0, 'a', 'b', 'c', 'd',
                   0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0, 4, 1,   2,   3,   4};
    // The header takes 12 bytes and the one table record 16, so the data starts at 28 and 28 + 4 =
    // 32 is the file's size.
    EXPECT_TRUE(Fits(exact));
    Bytes past = exact;
    // Byte 27 is the low byte of the table's length: 28 + 5 = 33 passes the end by one.
    past[27] = 5;
    EXPECT_FALSE(Fits(past));
    TrueTypeFont font;
    // Initialize applies the same check, so a bad directory fails before any table is read.
    EXPECT_EQ(Open(font, past), core::ErrorCode::InvalidArgument);
    EXPECT_EQ(Open(font, Bytes(11, 0)), core::ErrorCode::InvalidArgument);

    // A collection points at its first font.
    Bytes inner = SfntBuilder().Build();
    Bytes wrapped = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
    wrapped.insert(wrapped.end(), inner.begin(), inner.end());
    // Starts at 0, so the 16 expected below can only come from the collection's header.
    core::u32 offset = 0;
    EXPECT_TRUE(TrueTypeFont::SfntDirectoryFits(core::Span<core::u8 const>(wrapped.data(), wrapped.size()), offset));
    EXPECT_EQ(offset, 16u);
}

TEST(TrueTypeFontTests, FamilyNamesFallBackFromWindowsEnglishToMacRoman)
{
    SfntBuilder british;
    // Each entry holds platform, encoding, language, name id and text. The family, id 1, exists
    // only in British English (0x809); the American record (0x409) has id 2, the style, and must
    // not be taken for the family.
    british.Names({{3, 1, 0x809, 1, testing::Utf16(u"Brit")}, {3, 1, 0x409, 2, testing::Utf16(u"Regular")}});
    TrueTypeFont font;
    ASSERT_EQ(Open(font, british.Build()), core::ErrorCode::Ok);
    EXPECT_EQ(Text(font.FamilyName()), "Brit");

    SfntBuilder mac;
    // Without a Windows record, the Macintosh one (platform 1) supplies the name. The result is
    // UTF-8, so its last letter takes two bytes.
    mac.Names({{1, 0, 0, 1, Bytes{'C', 'a', 'f', 0xE9}}});
    TrueTypeFont roman;
    ASSERT_EQ(Open(roman, mac.Build()), core::ErrorCode::Ok);
    EXPECT_EQ(Text(roman.FamilyName()), "Caf\xC3\xA9");

    // A name of one byte reads as nothing.
    SfntBuilder odd;
    // Windows names are UTF-16, so one byte is only half a unit. The font still opens, under the
    // fallback name.
    odd.Names({{3, 1, 0x409, 1, Bytes{0x41}}});
    TrueTypeFont unnamed;
    ASSERT_EQ(Open(unnamed, odd.Build()), core::ErrorCode::Ok);
    EXPECT_EQ(Text(unnamed.FamilyName()), "TrueType Font");
    TrueTypeFont plain;
    ASSERT_EQ(Open(plain, SfntBuilder().Build()), core::ErrorCode::Ok);
    EXPECT_EQ(Text(plain.FamilyName()), "TrueType Font");
    EXPECT_EQ(plain.BackendTypeId(), 0x54544646u);
}

TEST(TrueTypeFontTests, TablesTheReaderWouldFollowOutOfBoundsAreRefused)
{
    struct Case
    {
        char const* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*damage)(SfntBuilder&);
    };
    // Each case breaks one rule of an otherwise valid font. Some offsets: hhea 34 counts the long
    // metrics; head is cut just before the location format at byte 50; cmap 11 ends the subtable
    // offset; cmap 18 claims 20 segments and cmap 24 is the search's range shift; the two-byte
    // loca holds one offset where one glyph needs two; kern claims 9 pairs and holds none; GPOS
    // places its lookup list at 200; hhea 6 is the descender.
    Case const cases[] = {
        {"no long horizontal metric", [](SfntBuilder& font) { testing::Set16(font.tables["hhea"], 34, 0); }},
        {"metrics shorter than the glyphs",
         [](SfntBuilder& font)
         {
             // Raises the glyph count to 3.
             testing::Set16(font.tables["maxp"], 4, 3);
             // Three glyphs need four short offsets, 8 bytes. The locations are thus in order, and
             // only the metrics are too short.
             font.tables["loca"] = Bytes(8, 0);
         }},
        {"a short head", [](SfntBuilder& font) { font.tables["head"].resize(50); }},
        {"a cmap subtable past the table", [](SfntBuilder& font) { font.tables["cmap"][11] = 200; }},
        {"cmap segments past the subtable", [](SfntBuilder& font) { testing::Set16(font.tables["cmap"], 18, 40); }},
        {"a cmap search that walks off the end codes",
         [](SfntBuilder& font) { testing::Set16(font.tables["cmap"], 24, 8); }},
        {"glyph locations past the glyph table",
         [](SfntBuilder& font) {
             // Short offsets count words, so 40 puts the end of the glyph at byte 80.
             font.tables["loca"] = Bytes{0, 0, 0, 40};
         }},
        {"a short location table", [](SfntBuilder& font) { font.tables["loca"] = Bytes(2, 0); }},
        {"a name record past the table",
         [](SfntBuilder& font)
         {
             font.Names({{3, 1, 0x409, 1, testing::Utf16(u"x")}});
             // The table header takes 6 bytes and the record 12, so byte 17 is the low byte of the
             // record's text offset.
             font.tables["name"][17] = 90;
         }},
        {"a kerning table shorter than its pairs",
         [](SfntBuilder& font) { font.tables["kern"] = Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 9}; }},
        {"pair positioning past the table",
         [](SfntBuilder& font) { font.tables["GPOS"] = Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 200}; }},
        {"ascender not above descender", [](SfntBuilder& font) { testing::Set16(font.tables["hhea"], 6, 800); }},
    };
    for (Case const& entry : cases)
    {
        // A fresh builder for each case, so that damage does not add up and each refusal has one
        // cause.
        SfntBuilder builder;
        entry.damage(builder);
        TrueTypeFont font;
        EXPECT_EQ(Open(font, builder.Build()), core::ErrorCode::InvalidArgument) << entry.what;
    }
}

// One composite glyph (and one simple square) whose first component names
// `component`.
Bytes CompositeFont(unsigned component)
{
    SfntBuilder builder;
    testing::Set16(builder.tables["maxp"], 4, 2);
    Bytes glyf;
    // Glyph 0: a composite with byte offsets.
    for (unsigned value : {0xFFFFu, 0u, 0u, 10u, 10u, 0x0002u, component})
        testing::Put16(glyf, value);
    // The component's two offsets, one byte each. They bring glyph 0 to 16 bytes.
    glyf.push_back(0);
    glyf.push_back(0);
    // Glyph 1: one contour of four on-curve points.
    for (unsigned value : {1u, 0u, 0u, 10u, 10u, 3u, 0u})
        testing::Put16(glyf, value);
    // 0x37 marks a point on the curve whose x and y deltas are each one positive byte.
    for (std::uint8_t flag : {0x37, 0x37, 0x37, 0x37})
        glyf.push_back(flag);
    // All four x deltas come first, then the four y deltas.
    for (std::uint8_t delta : {0, 10, 0, 10, 0, 0, 10, 0})
        glyf.push_back(delta);
    // Short offsets count two-byte words.
    Bytes loca;
    // Glyph 0 is 16 bytes, or 8 words. Glyph 1 is 14 + 4 + 8 = 26 bytes, or 13 words, and ends at
    // 21. A change to either glyph must be carried over here.
    for (unsigned value : {0u, 8u, 21u})
        testing::Put16(loca, value);
    builder.tables["glyf"] = glyf;
    builder.tables["loca"] = loca;
    // One full metric, advance 256 and bearing 0, then a bare bearing for the second glyph, which
    // shares the advance.
    builder.tables["hmtx"] = Bytes{1, 0, 0, 0, 0, 0};
    return builder.Build();
}

// One glyph of two one-point contours whose flags are given.
Bytes TwoPointFont(std::uint8_t first, std::uint8_t second)
{
    SfntBuilder builder;
    Bytes glyf;
    // Two contours, a bounding box, the last point of each contour (0 and 1) and no instructions.
    for (unsigned value : {2u, 0u, 0u, 10u, 10u, 0u, 1u, 0u})
        testing::Put16(glyf, value);
    // Short positive coordinates: one byte each.
    glyf.push_back(static_cast<std::uint8_t>(first | 0x36));
    // 0x36 sets everything but the lowest bit, so the caller's value decides only whether the
    // point is on the curve.
    glyf.push_back(static_cast<std::uint8_t>(second | 0x36));
    for (std::uint8_t delta : {1, 2, 3, 4})
        glyf.push_back(delta);
    Bytes loca;
    // 16 bytes of header, 2 flags and 4 deltas make 22 bytes, or 11 words.
    for (unsigned value : {0u, 11u})
        testing::Put16(loca, value);
    builder.tables["glyf"] = glyf;
    builder.tables["loca"] = loca;
    return builder.Build();
}

// A contour that starts off the curve needs the point after it to find its real start. The second
// contour consists of the glyph's last point alone, so such a read would pass the end of the
// points.
TEST(TrueTypeFontTests, AContourMayNotStartOffTheCurveAtTheLastPoint)
{
    TrueTypeFont onCurve;
    EXPECT_EQ(Open(onCurve, TwoPointFont(1, 1)), core::ErrorCode::Ok);
    TrueTypeFont offCurve;
    EXPECT_EQ(Open(offCurve, TwoPointFont(1, 0)), core::ErrorCode::InvalidArgument);
}

// Component 1 is the simple glyph and resolves in one step. Component 0 is the composite itself,
// so expanding it would never end.
TEST(TrueTypeFontTests, CompositeGlyphsThatReachThemselvesAreRefused)
{
    TrueTypeFont good;
    EXPECT_EQ(Open(good, CompositeFont(1)), core::ErrorCode::Ok);
    TrueTypeFont self;
    EXPECT_EQ(Open(self, CompositeFont(0)), core::ErrorCode::InvalidArgument);
}

class RobotoTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = testing::ReadFile(testing::kRobotoPath);
        if (bytes.empty())
            GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
        ASSERT_EQ(Open(font, bytes), core::ErrorCode::Ok);
    }

    Bytes bytes;
    TrueTypeFont font;
};

TEST_F(RobotoTests, NamesMetricsAndMeasurement)
{
    EXPECT_EQ(Text(font.FamilyName()), "Roboto");
    FontMetrics const metrics = font.Metrics();
    // The pixel height spans ascender to descender, not the em square.
    EXPECT_NEAR(metrics.ascent - metrics.descent, 32.0f, 0.01f);
    EXPECT_FLOAT_EQ(metrics.lineHeight, metrics.ascent - metrics.descent + metrics.lineGap);
    EXPECT_EQ(font.SourceData().Size(), bytes.size());

    GlyphInfo const a = font.GetGlyphInfo('A');
    GlyphInfo const v = font.GetGlyphInfo('V');
    float const kerning = font.GetKerning('A', 'V');
    EXPECT_LT(kerning, 0.0f);
    // The width is the sum of the advances plus the kerning between the pair, with nothing added
    // at the ends.
    EXPECT_FLOAT_EQ(font.MeasureString(u8"AV"), a.advanceWidth + v.advanceWidth + kerning);
    EXPECT_EQ(font.MeasureString(u8""), 0.0f);
    EXPECT_TRUE(a.hasBitmap);
    EXPECT_GT(a.glyphIndex, 0);
    EXPECT_TRUE(font.HasGlyph('A'));

    // A private use codepoint the font does not map. It reports glyph 0 with no advance and no
    // image, but keeps the codepoint that was asked for.
    GlyphInfo const missing = font.GetGlyphInfo(0x10FFFD);
    EXPECT_EQ(missing.glyphIndex, 0);
    EXPECT_EQ(missing.advanceWidth, 0.0f);
    EXPECT_FALSE(missing.hasBitmap);
    EXPECT_EQ(font.GetGlyphInfo(0x10FFFD).codepoint, 0x10FFFD);
    EXPECT_FALSE(font.HasGlyph(0x10FFFD));

    core::Array<GlyphPosition> positions;
    // 0xC3 opens a two-byte sequence that 'b' does not continue, so it becomes U+FFFD and 'b' is
    // still read on its own. The literal is split because \xC3b would be read as one hex escape.
    float const width = font.MeasureString(u8"a\xC3"
                                           "b",
                                           positions);
    ASSERT_EQ(positions.Size(), 3u);
    for (core::i32 index = 0; index < 3; ++index)
        EXPECT_EQ(positions[index].cluster, index);
    EXPECT_EQ(positions[1].info.codepoint, 0xFFFD);
    EXPECT_FLOAT_EQ(positions[2].x + positions[2].advance, width);
    // Measuring empty text must also clear the three positions left from the call before.
    font.MeasureString(u8"", positions);
    EXPECT_TRUE(positions.IsEmpty());
}

TEST_F(RobotoTests, GlyphsRasteriseIntoTheirBox)
{
    core::Array<core::u8> pixels;
    int width = 0, height = 0, x = 0, y = 0;
    ASSERT_TRUE(font.RasterizeGlyph('A', pixels, width, height, x, y));
    // One byte per pixel, with no padding between rows.
    EXPECT_EQ(pixels.Size(), static_cast<core::u64>(width) * height);
    // y grows downwards from the baseline, so a letter standing on it starts at a negative y.
    EXPECT_LT(y, 0);
    core::u64 covered = 0;
    for (core::u8 value : pixels)
        covered += value > 0 ? 1 : 0;
    EXPECT_GT(covered, pixels.Size() / 8);
    // The space has a glyph but no image; the next codepoint has no glyph at all. Both are
    // reported as failures.
    EXPECT_FALSE(font.RasterizeGlyph(' ', pixels, width, height, x, y));
    EXPECT_FALSE(font.RasterizeGlyph(0x10FFFD, pixels, width, height, x, y));
}

TEST(TrueTypeFontParserTests, ParsesByExtensionFromMemoryStreamsAndFiles)
{
    TrueTypeFontParser parser;
    for (char const* accepted : {".ttf", ".TTF", ".OTF", ".ttc", ".oTf"})
        EXPECT_TRUE(
            parser.SupportsExtension(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(accepted))))
            << accepted;
    // The dot is required and the extension must match as a whole.
    for (char const* refused : {"ttf", ".ttfx", ".woff", ""})
        EXPECT_FALSE(
            parser.SupportsExtension(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(refused))))
            << refused;
    EXPECT_EQ(parser.SupportedExtensions().Size(), 3u);

    core::IAllocator& allocator = core::DefaultAllocator();
    Bytes const built = SfntBuilder().Build();
    core::Result<IFont*, core::ErrorCode> const parsed =
        parser.ParseFromMemory(core::Span<core::u8 const>(built.data(), built.size()), {}, allocator);
    ASSERT_TRUE(parsed.HasValue());
    // The caller owns the parsed font and deletes it through the allocator it passed in.
    allocator.Delete(parsed.Value());

    core::MemoryStream stream(allocator);
    // The stream is not rewound between this write and the parse, and an error is expected from
    // it.
    stream.Write(built.data(), built.size());
    EXPECT_EQ(parser.ParseFromStream(stream, {}, allocator).Error(), core::ErrorCode::OutOfMemory);
    EXPECT_EQ(parser.ParseFromFile(u8"/nonexistent/font.ttf", {}, allocator).Error(), core::ErrorCode::Unknown);
    Bytes broken = built;
    // 20 bytes hold the 12-byte header but cut the first table record short, as it would end at
    // 28.
    broken.resize(20);
    EXPECT_EQ(parser.ParseFromMemory(core::Span<core::u8 const>(broken.data(), broken.size()), {}, allocator).Error(),
              core::ErrorCode::InvalidArgument);
}

TEST(TrueTypeFontParserTests, InitializingRegistersOneParserAndOneBaker)
{
    TrueTypeFonts::Initialize();
    // The second call must change nothing: the counts below stay at one each. They also require
    // that earlier tests left both registries empty.
    TrueTypeFonts::Initialize();
    EXPECT_TRUE(TrueTypeFonts::IsInitialized());
    EXPECT_EQ(FontParserFactory::ParserCount(), 1u);
    EXPECT_EQ(FontAtlasBakerFactory::BakerCount(), 1u);
    Bytes const roboto = testing::ReadFile(testing::kRobotoPath);
    // Only this part needs the installed font; the checks of registration and shutdown run without
    // it.
    if (!roboto.empty())
    {
        FontLoadOptions options;
        options.pixelHeight = 16.0f;
        core::Result<IFont*, core::ErrorCode> const loaded =
            FontParserFactory::ParseFromFile(u8"/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                                             options, core::DefaultAllocator());
        ASSERT_TRUE(loaded.HasValue());
        EXPECT_EQ(loaded.Value()->PixelHeight(), 16.0f);
        core::DefaultAllocator().Delete(loaded.Value());
    }
    // One Shutdown undoes both calls of Initialize, so the calls are not counted.
    TrueTypeFonts::Shutdown();
    EXPECT_FALSE(TrueTypeFonts::IsInitialized());
    EXPECT_FALSE(FontParserFactory::HasParsers());
    EXPECT_FALSE(FontAtlasBakerFactory::HasBakers());
}

} // namespace
} // namespace foundation::fonts
