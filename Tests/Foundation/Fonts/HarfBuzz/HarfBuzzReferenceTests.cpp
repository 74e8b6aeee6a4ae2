// Shaping held against HarfBuzz's own API on the same font file: glyph ids,
// clusters, advances and offsets of ligatures, combining marks, kerned pairs
// and right-to-left runs; the pair kerning the TrueType font reads; and the
// fallback chain picking the font that maps each code point.

#include "../TrueType/TestFonts.h"
#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzTextShaper.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <harfbuzz/hb.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::fonts
{
namespace
{

// Shapes the same text twice, once with HarfBuzz directly and once with the library's shaper, and
// compares the two glyph by glyph. Load opens one file for both sides; ReferenceShape gives
// HarfBuzz's result in font units, and the tests bring it to pixels with the scale from the font's
// metrics. Clusters are code point indices on both sides, although the library takes UTF-8. Tests
// leave out fonts that are not installed and skip when none they need is there. Bidi and shaping
// support are installed globally, around the code that needs them.
inline char const* const kDroidFallbackPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// A HarfBuzz font over a copy of the file, in font units.
class ReferenceFont
{
public:
    explicit ReferenceFont(testing::Bytes bytes) : m_bytes(std::move(bytes))
    {
        // HarfBuzz reads the bytes in place and gets no destroy callback, so they must stay put
        // for as long as the font lives. That is why they are moved into a member first.
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<char const*>(m_bytes.data()),
                                         static_cast<unsigned>(m_bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                         nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        // A new HarfBuzz font has the face's units per em as its scale, so advances and offsets
        // come out in font units.
        m_font = hb_font_create(face);
        // The font keeps a reference to the face, and the face to the blob, so both can be let go
        // here and live on until the font is destroyed.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // The destructor body runs before the members are destroyed, so the bytes are still there
    // while HarfBuzz lets go of them.
    ~ReferenceFont() { hb_font_destroy(m_font); }
    // A copy would hold the same font pointer and destroy it a second time.
    ReferenceFont(ReferenceFont const&) = delete;
    ReferenceFont& operator=(ReferenceFont const&) = delete;
    hb_font_t* Font() const { return m_font; }

private:
    testing::Bytes m_bytes;
    hb_font_t* m_font = nullptr;
};

// One shaped glyph as HarfBuzz reports it: distances in font units with y pointing up, and the
// cluster as an index into the text that was shaped.
struct ReferenceGlyph
{
    unsigned glyph;
    int cluster;
    hb_position_t advance;
    hb_position_t offsetX;
    hb_position_t offsetY;
};

// HarfBuzz takes 32-bit integers, and char32_t is a type of its own, so the text is copied and not
// cast.
std::vector<std::uint32_t> CodePoints(std::u32string const& text)
{
    return std::vector<std::uint32_t>(text.begin(), text.end());
}

// HarfBuzz's glyphs for the whole text, one segment, characters kept as
// separate clusters where HarfBuzz can.
std::vector<ReferenceGlyph> ReferenceShape(hb_font_t* font, std::u32string const& text, char const* features = "",
                                           bool* rightToLeft = nullptr)
{
    std::vector<std::uint32_t> const codepoints = CodePoints(text);
    hb_buffer_t* buffer = hb_buffer_create();
    // HarfBuzz's default level merges a combining mark into the cluster of its base. This level
    // keeps them apart, so the marks can be compared one by one.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // With UTF-32 input the clusters are code point indices.
    hb_buffer_add_utf32(buffer, codepoints.data(), static_cast<int>(codepoints.size()), 0,
                        static_cast<int>(codepoints.size()));
    // Script and direction are guessed from the buffer's contents, so the text must be in it
    // already. The guess holds for the whole buffer, so a text of mixed directions has to be
    // passed run by run.
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> parsed;
    std::string const list = features;
    std::size_t start = 0;
    // Cuts the list at commas: for "-liga,-clig" the first piece is 0 to 5 and the next starts at
    // 6. The last piece ends at the list's end, which puts start past it and stops the loop. An
    // empty list never enters it.
    while (start < list.size())
    {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        hb_feature_t feature{};
        if (hb_feature_from_string(list.data() + start, static_cast<int>(end - start), &feature))
            parsed.push_back(feature);
        start = end + 1;
    }
    // Shaping replaces the code points in the buffer by glyphs in visual order, so a right-to-left
    // text comes out with falling clusters.
    hb_shape(font, buffer, parsed.data(), static_cast<unsigned>(parsed.size()));
    if (rightToLeft != nullptr)
        *rightToLeft = hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL;
    unsigned count = 0;
    // Both arrays belong to the buffer and are copied out before it is destroyed. After shaping,
    // the field called codepoint holds the glyph id.
    hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t const* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::vector<ReferenceGlyph> glyphs;
    for (unsigned index = 0; index < count; ++index)
        glyphs.push_back({infos[index].codepoint, static_cast<int>(infos[index].cluster), positions[index].x_advance,
                          positions[index].x_offset, positions[index].y_offset});
    hb_buffer_destroy(buffer);
    return glyphs;
}

// Encodes by hand what the library's shaper takes as input. U+05E9 goes to two bytes, D7 A9, and
// U+4E2D to three, E4 B8 AD.
std::u8string Utf8(std::u32string const& text)
{
    std::u8string out;
    for (char32_t c : text)
    {
        if (c < 0x80)
            out += static_cast<char8_t>(c);
        else if (c < 0x800)
        {
            out += static_cast<char8_t>(0xC0 | (c >> 6));
            out += static_cast<char8_t>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char8_t>(0xE0 | (c >> 12));
            out += static_cast<char8_t>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char8_t>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char8_t>(0xF0 | (c >> 18));
            out += static_cast<char8_t>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char8_t>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char8_t>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The view does not own its text, so callers keep the string in a local that outlives every use of
// the view.
core::BasicStringView<char8_t> View(std::u8string const& text)
{
    return core::BasicStringView<char8_t>(text.data(), text.size());
}

// Both pointers are set or both are null, so the tests need to check only font.
struct LoadedFont
{
    std::unique_ptr<ReferenceFont> reference;
    std::unique_ptr<TrueTypeFont> font;
};

// A file that cannot be read or loaded gives an empty result, not a failure; the caller decides
// whether to pass over it or to skip the test.
LoadedFont Load(char const* path, float pixelHeight)
{
    LoadedFont loaded;
    testing::Bytes const bytes = testing::ReadFile(path);
    if (bytes.empty())
        return loaded;
    auto font = std::make_unique<TrueTypeFont>();
    if (!testing::LoadTestFont(*font, path, pixelHeight))
        return loaded;
    // The bytes are copied into the reference font, which has to keep its own for as long as it
    // lives.
    loaded.reference = std::make_unique<ReferenceFont>(bytes);
    loaded.font = std::move(font);
    return loaded;
}

struct ShapeCase
{
    char const* path;
    float pixelHeight;
    std::u32string text;
    char const* what;
};

TEST(HarfBuzzReferenceTests, SingleScriptTextShapesAsHarfBuzzShapesIt)
{
    // Each text keeps to one script and one direction, because the reference shapes it as a single
    // segment with guessed properties.
    ShapeCase const cases[] = {
        {testing::kRobotoPath, 24.0f, U"office fit", "ligatures"},
        {testing::kRobotoPath, 17.0f, U"AVATAR Type, WAVE.", "kerned pairs"},
        {testing::kRobotoPath, 32.0f, U"e\u0301a\u0308o\u0302\u0323", "combining marks"},
        {testing::kDejaVuPath, 24.0f, U"e\u0301 n\u0303 A\u030A", "combining marks"},
        {testing::kDejaVuPath, 20.0f, U"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", "Hebrew with points"},
        {testing::kDejaVuPath, 24.0f, U"\u0645\u0631\u062D\u0628\u0627 \u0644\u0627", "Arabic joining, lam-alef"},
        {testing::kDejaVuPath, 16.0f, U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", "Arabic word"},
        {kDroidFallbackPath, 30.0f, U"\u4E2D\u6587\u5B57", "CJK"},
    };
    // Counts the cases that really ran, so that a machine without any of the fonts reports a skip
    // and not a pass.
    int compared = 0;
    for (ShapeCase const& shapeCase : cases)
    {
        LoadedFont const loaded = Load(shapeCase.path, shapeCase.pixelHeight);
        if (!loaded.font)
            continue;
        SCOPED_TRACE(std::string(shapeCase.path) + ": " + shapeCase.what);
        bool rightToLeft = false;
        std::vector<ReferenceGlyph> const expected =
            ReferenceShape(loaded.reference->Font(), shapeCase.text, "", &rightToLeft);
        HarfBuzzTextShaper shaper;
        core::Array<GlyphPosition> glyphs;
        BidiAlgorithm::Install();
        std::u8string const text = Utf8(shapeCase.text);
        core::Result<float, core::ErrorCode> const width = shaper.ShapeText(*loaded.font, View(text), 5.0f, 7.0f,
                                                                            glyphs);
        // Uninstalled before the first ASSERT, which leaves the test at once when it fails and
        // would otherwise leave the algorithm installed for later tests.
        BidiAlgorithm::Uninstall();
        ASSERT_TRUE(width.HasValue());
        ASSERT_EQ(glyphs.Size(), expected.size());
        // Pixels per font unit; it turns every HarfBuzz distance below into the library's.
        double const scale = loaded.font->Metrics().scale;
        std::vector<int> clusters;
        for (ReferenceGlyph const& glyph : expected)
            clusters.push_back(glyph.cluster);
        // In right-to-left text the glyphs come with falling clusters, while the search for the
        // next cluster needs them rising.
        std::sort(clusters.begin(), clusters.end());
        // The pen starts at the x passed to ShapeText, 5, and y stays at 7 throughout.
        double pen = 5.0;
        for (std::size_t index = 0; index < expected.size(); ++index)
        {
            GlyphPosition const& ours = glyphs[index];
            ReferenceGlyph const& theirs = expected[index];
            SCOPED_TRACE("glyph " + std::to_string(index));
            EXPECT_EQ(ours.glyphIndex, static_cast<int>(theirs.glyph));
            EXPECT_EQ(ours.cluster, theirs.cluster);
            // A cluster spans the code points up to the next cluster's start.
            auto const next = std::upper_bound(clusters.begin(), clusters.end(), theirs.cluster);
            // If the ffi of "office" becomes one glyph at cluster 1, the next cluster starts at 4
            // and the length is 3. Glyphs sharing a cluster are passed over together, and the last
            // cluster runs to the end of the text.
            int const end = next == clusters.end() ? static_cast<int>(shapeCase.text.size()) : *next;
            EXPECT_EQ(ours.clusterLength, end - theirs.cluster);
            // A glyph made of several code points reports the first of its cluster.
            EXPECT_EQ(ours.info.codepoint, static_cast<int>(shapeCase.text[static_cast<std::size_t>(theirs.cluster)]));
            // The position is the bare pen; a mark's shift is kept apart in the offsets and not
            // added to x or y.
            EXPECT_NEAR(ours.x, pen, 1e-3);
            EXPECT_EQ(ours.y, 7.0f);
            EXPECT_NEAR(ours.advance, theirs.advance * scale, 1e-4);
            EXPECT_NEAR(ours.offsetX, theirs.offsetX * scale, 1e-4);
            // HarfBuzz's y points up and the library's points down, hence the sign.
            EXPECT_NEAR(ours.offsetY, -theirs.offsetY * scale, 1e-4);
            EXPECT_EQ(ours.rightToLeft, rightToLeft);
            EXPECT_EQ(ours.fontIndex, 0);
            pen += theirs.advance * scale;
        }
        // The returned width is the distance the pen moved, without the starting x of 5.
        EXPECT_NEAR(width.Value(), pen - 5.0, 1e-3);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no test font is installed";
}

// A line of mixed directions is HarfBuzz's shaping of each level run in its
// own direction, the runs in the visual order the bidi rules give (levels
// worked out by hand from the rules for these short texts).
TEST(HarfBuzzReferenceTests, MixedDirectionLinesAreHarfBuzzRunsInVisualOrder)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 22.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    struct Run
    {
        int start; // code point index of the run's first code point
        int length;
    };
    struct Case
    {
        std::u32string text;
        std::vector<Run> visual; // left to right
    };
    // Together the runs of a case cover each code point once. In the last one the reading starts
    // at the right, so the second Arabic word with the space before it, 6 to 8, stands leftmost,
    // then "fit", then the first word with its space.
    Case const cases[] = {
        // Left-to-right paragraph: the Hebrew word alone is level 1.
        {U"abc \u05E9\u05DC\u05D5\u05DD def", {{0, 4}, {4, 4}, {8, 4}}},
        // Right-to-left paragraph: the space joins the Arabic run, the Latin
        // word is level 2 and stands leftmost.
        {U"\u0645\u0631\u062D\u0628\u0627 abc", {{6, 3}, {0, 6}}},
        // Arabic, Latin, Arabic in a right-to-left paragraph.
        {U"\u0644\u0627 fit \u0628\u0627", {{6, 3}, {3, 3}, {0, 3}}},
    };
    // Needed for the whole loop: the shaper gets each line in logical order and has to find the
    // runs itself.
    BidiAlgorithm::Install();
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(reinterpret_cast<char const*>(Utf8(c.text).c_str())));
        std::vector<ReferenceGlyph> expected;
        std::vector<bool> expectedRightToLeft;
        for (Run const& run : c.visual)
        {
            bool rightToLeft = false;
            std::u32string const part = c.text.substr(static_cast<std::size_t>(run.start),
                                                      static_cast<std::size_t>(run.length));
            // Each run is shaped alone, so HarfBuzz guesses the direction from that run's own
            // letters.
            for (ReferenceGlyph glyph : ReferenceShape(loaded.reference->Font(), part, "", &rightToLeft))
            {
                // HarfBuzz counts from the start of the run: the d of " def" is cluster 1 there
                // and 1 + 8 = 9 in the line.
                glyph.cluster += run.start;
                expected.push_back(glyph);
                expectedRightToLeft.push_back(rightToLeft);
            }
        }
        std::u8string const text = Utf8(c.text);
        HarfBuzzTextShaper shaper;
        core::Array<GlyphPosition> glyphs;
        // This overload takes no starting point, so the pen begins at 0.
        ASSERT_TRUE(shaper.ShapeText(*loaded.font, View(text), glyphs).HasValue());
        ASSERT_EQ(glyphs.Size(), expected.size());
        double const scale = loaded.font->Metrics().scale;
        double pen = 0.0;
        for (std::size_t index = 0; index < expected.size(); ++index)
        {
            SCOPED_TRACE("glyph " + std::to_string(index));
            EXPECT_EQ(glyphs[index].glyphIndex, static_cast<int>(expected[index].glyph));
            EXPECT_EQ(glyphs[index].cluster, expected[index].cluster);
            EXPECT_EQ(glyphs[index].rightToLeft, expectedRightToLeft[index]);
            EXPECT_NEAR(glyphs[index].x, pen, 1e-3);
            EXPECT_NEAR(glyphs[index].advance, expected[index].advance * scale, 1e-4);
            // The pen runs on over the run borders; the runs stand next to each other without a
            // gap.
            pen += expected[index].advance * scale;
        }
    }
    BidiAlgorithm::Uninstall();
}

// Wrapped lines break where the paragraph's shaped widths pass the width,
// after the line's last space, and each line is HarfBuzz's shaping of its
// own text (spaces kept at its end) one line height below the last.
TEST(HarfBuzzReferenceTests, WrappedLinesBreakByHarfBuzzWidthsAndShapeAsHarfBuzzLines)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 20.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    std::u32string const text = U"The office fit, WAVE and AVATAR bring type together finally at last";
    double const scale = loaded.font->Metrics().scale;
    double const lineHeight = loaded.font->Metrics().lineHeight;
    // Width of each code point in the paragraph's shaping, a cluster's on its
    // first code point.
    std::vector<double> widths(text.size(), 0.0);
    double total = 0.0;
    for (ReferenceGlyph const& glyph : ReferenceShape(loaded.reference->Font(), text))
    {
        // Added up, not assigned, because several glyphs can share a cluster. The later code
        // points of a ligature keep a width of zero.
        widths[static_cast<std::size_t>(glyph.cluster)] += glyph.advance * scale;
        total += glyph.advance * scale;
    }
    std::u8string const utf8 = Utf8(text);
    // The small fractions force several lines, while 1.5 leaves room to spare and must give a
    // single line.
    for (double fraction : {0.2, 0.33, 0.5, 0.9, 1.5})
    {
        float const maxWidth = static_cast<float>(total * fraction);
        SCOPED_TRACE(maxWidth);
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        std::size_t start = 0;
        while (start < text.size())
        {
            double running = 0.0;
            std::size_t end = start;
            // Zero stands for no space seen on this line yet.
            std::size_t afterSpace = 0;
            while (end < text.size())
            {
                // The first code point of a line is taken whatever its width, or a narrow limit
                // would never move on. A space is taken as well, even past the limit, so it stays
                // at the end of its line and does not open the next one.
                bool const fits = end == start || text[end] == U' ' || running + widths[end] <= maxWidth;
                if (!fits)
                    break;
                running += widths[end];
                if (text[end] == U' ')
                    afterSpace = end + 1;
                ++end;
            }
            // When the limit falls inside "office", the line goes back to just after the space
            // before it: "The " is 0 to 4 and the next line starts at 4. Without a space on the
            // line the word is broken where it stopped fitting. At the end of the text nothing is
            // taken back.
            if (end < text.size() && afterSpace > start)
                end = afterSpace;
            lines.emplace_back(start, end);
            start = end;
        }
        HarfBuzzTextShaper shaper;
        core::Array<GlyphPosition> glyphs;
        float height = 0.0f;
        ASSERT_EQ(shaper.ShapeTextWrapped(*loaded.font, View(utf8), maxWidth, glyphs, height), core::ErrorCode::Ok);
        EXPECT_NEAR(height, lines.size() * lineHeight, 1e-3);
        // Runs through the library's glyphs across all lines, since they come in one array.
        std::size_t at = 0;
        for (std::size_t line = 0; line < lines.size(); ++line)
        {
            SCOPED_TRACE("line " + std::to_string(line));
            double pen = 0.0;
            std::u32string const part = text.substr(lines[line].first, lines[line].second - lines[line].first);
            // The line is shaped anew and not cut out of the paragraph's glyphs, as a break can
            // part a kerned pair or a ligature.
            for (ReferenceGlyph const& glyph : ReferenceShape(loaded.reference->Font(), part))
            {
                ASSERT_LT(at, glyphs.Size());
                // The library's clusters count from the start of the paragraph, HarfBuzz's from
                // the start of the line.
                EXPECT_EQ(glyphs[at].cluster, static_cast<int>(lines[line].first) + glyph.cluster);
                EXPECT_EQ(glyphs[at].glyphIndex, static_cast<int>(glyph.glyph));
                EXPECT_NEAR(glyphs[at].x, pen, 1e-3);
                EXPECT_NEAR(glyphs[at].y, line * lineHeight, 1e-3);
                pen += glyph.advance * scale;
                ++at;
            }
        }
        // Glyphs left over after the last line would be missed by the loop, which only asks for
        // those HarfBuzz made.
        EXPECT_EQ(at, glyphs.Size());
    }
}

// A request's language and script reach HarfBuzz: the Serbian and
// Macedonian forms of Cyrillic letters come from the font's localized forms.
TEST(HarfBuzzReferenceTests, RequestLanguageSelectsHarfBuzzsLocalizedForms)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 24.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    std::u32string const text = U"\u0431\u0433\u0434\u043F\u0442";
    std::u8string const utf8 = Utf8(text);
    // Filled by the empty language, which therefore has to come first in the list below.
    std::vector<unsigned> plain;
    for (char const* language : {"", "sr", "mk", "ru"})
    {
        SCOPED_TRACE(language);
        std::vector<std::uint32_t> const codepoints = CodePoints(text);
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_buffer_add_utf32(buffer, codepoints.data(), static_cast<int>(codepoints.size()), 0,
                            static_cast<int>(codepoints.size()));
        // Script and direction are set outright, to match the request further down. Guessing would
        // also fill in a language, and the first pass needs none.
        hb_buffer_set_script(buffer, HB_SCRIPT_CYRILLIC);
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        // The empty string leaves the buffer without a language; -1 tells HarfBuzz that the tag
        // ends at its null character.
        if (*language != 0)
            hb_buffer_set_language(buffer, hb_language_from_string(language, -1));
        hb_shape(loaded.reference->Font(), buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t const* infos = hb_buffer_get_glyph_infos(buffer, &count);
        std::vector<unsigned> expected;
        for (unsigned index = 0; index < count; ++index)
            expected.push_back(infos[index].codepoint);
        hb_buffer_destroy(buffer);
        if (*language == 0)
            plain = expected;
        else if (std::string(language) == "sr")
        {
            // Without this the test would pass with a font that has no localized forms, and would
            // then show nothing about the language.
            EXPECT_NE(expected, plain); // the font does localize these letters
        }

        IFont* const fonts[] = {loaded.font.get()};
        ShapeRequest request;
        request.text = View(utf8);
        // The request only points at the font array, the text and the language tag, so all three
        // are locals that live until Shape returns.
        request.fonts = core::Span<IFont* const>(fonts, 1);
        request.script = 0x4379726C; // Cyrl
        std::string const tag = language;
        request.language = core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(tag.data()), tag.size());
        HarfBuzzTextShaper shaper;
        core::Array<GlyphPosition> glyphs;
        ASSERT_TRUE(shaper.Shape(request, glyphs).HasValue());
        std::vector<unsigned> ours;
        for (GlyphPosition const& glyph : glyphs)
            ours.push_back(static_cast<unsigned>(glyph.glyphIndex));
        // Only the glyph ids are compared, since the choice of letter form is what the language
        // changes.
        EXPECT_EQ(ours, expected);
    }
}

// An atlas baked for a code point range holds every glyph HarfBuzz makes of
// text in that range: ligatures, the joining forms of every Arabic letter
// alone and between others, lam with each alef, and marks.
TEST(HarfBuzzReferenceTests, AnAtlasHoldsEveryGlyphHarfBuzzMakesOfItsRange)
{
    struct Case
    {
        char const* path;
        int first;
        int last;
        std::vector<std::u32string> texts;
    };
    std::vector<std::u32string> arabic = {U"\u0644\u0627 \u0644\u0623 \u0644\u0625 \u0644\u0622",
                                          U"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064E\u0647"};
    // 42 code points in three texts each: the letter alone, three in a row for its forms at the
    // start, middle and end of a word, and one between two letters U+0628 that join with it.
    for (char32_t letter = 0x0621; letter <= 0x064A; ++letter)
    {
        arabic.push_back(std::u32string(1, letter));
        arabic.push_back(std::u32string(3, letter));
        arabic.push_back(std::u32string{0x0628, letter, 0x0628});
    }
    Case const cases[] = {
        {testing::kRobotoPath, 32, 255, {U"office affluent fjord ffi ffl fi fl", U"e\u0301 \u00E9 Th"}},
        {testing::kDejaVuPath, 32, 126, {U"office affluent fi fl ffi ffl"}},
        {testing::kDejaVuPath, 0x0600, 0x06FF, arabic},
    };
    // Stays installed while ReachableGlyphs runs for each case, and is taken out again after the
    // last.
    HarfBuzzShaping::Install();
    for (Case const& c : cases)
    {
        LoadedFont const loaded = Load(c.path, 20.0f);
        if (!loaded.font)
            continue;
        SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(c.first));
        FontLoadOptions options = FontLoadOptions::Default();
        options.pixelHeight = 20.0f;
        options.firstCodepoint = c.first;
        options.lastCodepoint = c.last;
        options.atlasWidth = 1024;
        options.atlasHeight = 1024;
        // Ligatures and joining forms are reached by shaping and need not belong to a code point
        // of the range, so their glyph ids are collected first and handed to the atlas as extras.
        core::Array<int> const extra = ReachableGlyphs(*loaded.font, options, core::DefaultAllocator());
        TrueTypeFontAtlas atlas;
        ASSERT_EQ(atlas.Create(*loaded.font, options, core::Span<int const>(extra.Data(), extra.Size())),
                  core::ErrorCode::Ok);
        // Counts the glyphs that were really looked up; the filter below could otherwise leave
        // nothing to check without anyone noticing.
        int glyphs = 0;
        for (std::u32string const& text : c.texts)
        {
            for (ReferenceGlyph const& glyph : ReferenceShape(loaded.reference->Font(), text))
            {
                // The missing glyph and glyphs of code points beyond the range
                // (the spaces between Arabic words) are not baked.
                int const codepoint = static_cast<int>(text[static_cast<std::size_t>(glyph.cluster)]);
                // The range is judged by the first code point of the glyph's cluster: a space,
                // U+0020, lies below 0x0600 and is passed over in the Arabic case.
                if (glyph.glyph == 0 || codepoint < c.first || codepoint > c.last)
                    continue;
                // The lookup goes by glyph id, not by code point, as a ligature has no code point
                // of its own here.
                EXPECT_NE(atlas.Packed(static_cast<int>(glyph.glyph)), nullptr)
                    << "glyph " << glyph.glyph << " of text " << std::string(reinterpret_cast<char const*>(Utf8(text).c_str()));
                ++glyphs;
            }
        }
        EXPECT_GT(glyphs, 10);
    }
    HarfBuzzShaping::Uninstall();
}

// The font's pair kerning is what HarfBuzz's kerning adds to the first glyph
// of the pair (ligatures and contextual forms off, so the pair stays two
// glyphs), in the font's kerning table or its positioning table alike.
TEST(HarfBuzzReferenceTests, PairKerningIsHarfBuzzsKerningOfThePair)
{
    int compared = 0;
    for (char const* path : {testing::kRobotoPath, testing::kDejaVuPath})
    {
        LoadedFont const loaded = Load(path, 32.0f);
        if (!loaded.font)
            continue;
        SCOPED_TRACE(path);
        double const scale = loaded.font->Metrics().scale;
        // Printable ASCII and some accented letters: every class pair of the
        // positioning table that these reach.
        std::u32string letters = U"\u00C0\u00C5\u00C7\u00D6\u00DD\u00E9\u00F4\u00FD\u0152\u0153\u201C\u201D";
        // 94 printable characters and the 12 above make 106 letters, so each font is checked on
        // 106 x 106 = 11236 ordered pairs.
        for (char32_t c = 0x21; c <= 0x7E; ++c)
            letters += c;
        int kerned = 0;
        for (char32_t first : letters)
        {
            for (char32_t second : letters)
            {
                std::u32string const pair = {first, second};
                // The kern feature is left on. With the others off, the only thing meant to change
                // the first advance is kerning.
                std::vector<ReferenceGlyph> const shaped =
                    ReferenceShape(loaded.reference->Font(), pair, "-liga,-clig,-calt,-ccmp,-locl,-mark,-mkmk");
                // With exactly two glyphs, the first one surely belongs to the first letter.
                ASSERT_EQ(shaped.size(), 2u);
                hb_position_t const nominal = hb_font_get_glyph_h_advance(loaded.reference->Font(), shaped[0].glyph);
                // Kerning is the shaped advance less the glyph's plain one: 1250 against 1300
                // would be -50 font units, times the scale for pixels.
                double const expected = (shaped[0].advance - nominal) * scale;
                // GetKerning is asked with code points and answers in pixels, so the caller does
                // not look up glyphs first.
                float const kerning = loaded.font->GetKerning(static_cast<int>(first), static_cast<int>(second));
                EXPECT_NEAR(kerning, expected, 1e-3)
                    << "U+" << std::hex << static_cast<unsigned>(first) << " U+" << static_cast<unsigned>(second);
                if (expected != 0.0)
                    ++kerned;
            }
        }
        // Most pairs may well have no kerning, and a font read as having none at all would agree
        // with zeros. Over 200 kerned pairs per font rule that out.
        EXPECT_GT(kerned, 200);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no test font is installed";
}

// Code points the first font lacks go to the first later font that maps them,
// each glyph the id that font's own character map gives.
TEST(HarfBuzzReferenceTests, TheFallbackChainShapesEachCodePointInTheFirstFontThatMapsIt)
{
    LoadedFont const roboto = Load(testing::kRobotoPath, 24.0f);
    LoadedFont const droid = Load(kDroidFallbackPath, 24.0f);
    if (!roboto.font || !droid.font)
        GTEST_SKIP() << "Roboto or Droid Sans Fallback is not installed";
    std::u32string const text = U"ab\u4E2D\u6587 cd\u5B57";
    std::u8string const utf8 = Utf8(text);
    // The order is the priority: Roboto is font 0 and is asked first, Droid is font 1 and takes
    // what Roboto lacks.
    IFont* const fonts[] = {roboto.font.get(), droid.font.get()};
    ShapeRequest request;
    request.text = View(utf8);
    request.fonts = core::Span<IFont* const>(fonts, 2);
    HarfBuzzTextShaper shaper;
    core::Array<GlyphPosition> glyphs;
    ASSERT_TRUE(shaper.Shape(request, glyphs).HasValue());
    // The text is chosen to give one glyph for each of its 8 code points, so a glyph's index is
    // also its cluster and its place in the text.
    ASSERT_EQ(glyphs.Size(), text.size());
    float pen = 0.0f;
    for (std::size_t index = 0; index < glyphs.Size(); ++index)
    {
        GlyphPosition const& glyph = glyphs[index];
        ASSERT_EQ(glyph.cluster, static_cast<int>(index));
        char32_t const c = text[index];
        hb_codepoint_t inRoboto = 0;
        // A code point counts as mapped only if the glyph is not 0, the missing glyph.
        bool const robotoHas = hb_font_get_nominal_glyph(roboto.reference->Font(), c, &inRoboto) && inRoboto != 0;
        // The space after a CJK run stays in that run's font.
        int const expectedFont = robotoHas && !(c == U' ' && index > 0 && glyphs[index - 1].fontIndex == 1) ? 0 : 1;
        SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned>(c)));
        EXPECT_EQ(glyph.fontIndex, expectedFont);
        // A glyph id means something only within its own font, so the id and the advance are both
        // looked up in the font that was chosen.
        LoadedFont const& chosen = expectedFont == 0 ? roboto : droid;
        hb_codepoint_t expectedGlyph = 0;
        ASSERT_TRUE(hb_font_get_nominal_glyph(chosen.reference->Font(), c, &expectedGlyph));
        EXPECT_EQ(glyph.glyphIndex, static_cast<int>(expectedGlyph));
        // Each font has its own scale, since fonts can differ in their units per em at the same
        // pixel height.
        double const scale = (expectedFont == 0 ? roboto : droid).font->Metrics().scale;
        EXPECT_NEAR(glyph.advance, hb_font_get_glyph_h_advance(chosen.reference->Font(), expectedGlyph) * scale, 1e-3);
        // One pen serves both fonts: a run in the second font starts where the first one's ended.
        EXPECT_NEAR(glyph.x, pen, 1e-3);
        pen += glyph.advance;
    }
}

} // namespace
} // namespace foundation::fonts
