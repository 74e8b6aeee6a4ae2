// TrueType fonts and atlases held against FreeType reading the same font file:
// vertical metrics and their scaling, advances and bearings, the character
// map, kerning, the boxes and pixels of rasterised glyphs and the atlas
// regions that address them. The font scales by ascender minus descender (not
// by units per em), so FreeType is asked for that "real dimension" size.

#include "Foundation/Fonts/ScaledViews.h"
#include "Foundation/Fonts/TrueType/TrueTypeFont.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontAtlas.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Fonts/TrueType/TrueTypeTextShaper.h"
#include "TestFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::fonts
{
namespace
{

// These system paths exist only where the font packages are installed. A path that can't be read
// makes Load return an empty pair, so the test passes over that font; the test reports a skip only
// when no font loaded.
inline char const* const kDroidFallbackPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
inline char const* const kDejaVuMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

char const* const kFontPaths[] = {testing::kRobotoPath, testing::kDejaVuPath, kDroidFallbackPath};
// 24.5 checks a fractional size. FreeType takes sizes in 64ths of a pixel, so it becomes 24.5 * 64
// = 1568 with nothing lost to rounding.
float const kPixelHeights[] = {11.0f, 16.0f, 24.5f, 32.0f, 64.0f};

// One FreeType face over a copy of the file, with the size set as the font
// under test scales: pixel height over ascender minus descender.
class FreeTypeFace
{
public:
    // A constructor can't return an error, so a failure leaves m_face null and callers test Face()
    // before they use the object. The bytes are taken by value and moved in, because the face goes
    // on reading them after this returns.
    explicit FreeTypeFace(testing::Bytes bytes) : m_bytes(std::move(bytes))
    {
        if (FT_Init_FreeType(&m_library) != 0)
            return;
        // FT_New_Memory_Face does not copy the buffer: m_bytes must stay alive and unchanged until
        // FT_Done_Face. Index 0 picks the first face in the file.
        if (FT_New_Memory_Face(m_library, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), 0, &m_face) != 0)
            m_face = nullptr;
    }
    // The face goes before the library, since FT_Done_FreeType also destroys the faces it still
    // holds and a later FT_Done_Face would touch freed memory. The body runs before the members
    // are destroyed, so m_bytes is still there while the face closes.
    ~FreeTypeFace()
    {
        if (m_face != nullptr)
            FT_Done_Face(m_face);
        if (m_library != nullptr)
            FT_Done_FreeType(m_library);
    }
    // A copy would hold the same FreeType handles and release them a second time. Deleting the
    // copy also means no implicit move, which is why LoadedFont keeps this class behind a
    // unique_ptr.
    FreeTypeFace(FreeTypeFace const&) = delete;
    FreeTypeFace& operator=(FreeTypeFace const&) = delete;

    FT_Face Face() const { return m_face; }

    // Const only in that the pointer does not change: the call alters the size stored in the face,
    // and Scaled, FreeTypeBitmap and linearHoriAdvance follow the size set last. Returns false
    // when FreeType refuses the size.
    bool SetPixelHeight(float pixelHeight) const
    {
        FT_Size_RequestRec request{};
        // REAL_DIM makes FreeType fit ascender minus descender to the height, the same rule as the
        // font under test. The more usual nominal request would fit the em square instead and give
        // a different scale.
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        // Zero width means the horizontal scale is taken from the height. The resolutions left at
        // zero by the braces mean that the height is in 26.6 pixels and not in points.
        request.width = 0;
        request.height = static_cast<FT_Long>(std::lround(pixelHeight * 64.0f));
        return FT_Request_Size(m_face, &request) == 0;
    }

    // Font units to pixels as FreeType scales them at the current size.
    double Scaled(FT_Long units) const
    {
        // y_scale is 16.16 and turns font units into 26.6 pixels; the division by 64 gives pixels.
        // With ascender 1900, descender -500 and a height of 24 px, y_scale is 24 * 64 * 65536 /
        // 2400 = 41943, FT_MulFix(1900, 41943) is 1216, and 1216 / 64 is 19 px.
        return static_cast<double>(FT_MulFix(units, m_face->size->metrics.y_scale)) / 64.0;
    }
    double ScaledX(FT_Long units) const
    {
        return static_cast<double>(FT_MulFix(units, m_face->size->metrics.x_scale)) / 64.0;
    }

private:
    // Backing store of m_face, not a spare copy: clearing or resizing it would leave the face
    // reading freed memory.
    testing::Bytes m_bytes;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Both pointers are set or both are null, so a test needs to check only one of them. The two sides
// share no state: each has its own copy or reading of the file.
struct LoadedFont
{
    std::unique_ptr<FreeTypeFace> reference;
    std::unique_ptr<TrueTypeFont> font;
};

// Null members when the file is missing.
LoadedFont Load(char const* path, float pixelHeight)
{
    LoadedFont loaded;
    testing::Bytes const bytes = testing::ReadFile(path);
    // An unreadable file and an empty one look the same here, and both give the empty pair.
    if (bytes.empty())
        return loaded;
    auto reference = std::make_unique<FreeTypeFace>(bytes);
    auto font = std::make_unique<TrueTypeFont>();
    // The order matters: the face is checked before a size is requested on it, and the tested font
    // loads last. A failure at any step returns the pair still empty, because the members are
    // assigned only after all three succeed.
    if (reference->Face() == nullptr || !reference->SetPixelHeight(pixelHeight) ||
        !testing::LoadTestFont(*font, path, pixelHeight))
        return loaded;
    loaded.reference = std::move(reference);
    loaded.font = std::move(font);
    return loaded;
}

// Printable ASCII, Latin-1, a few Latin Extended, Greek, Cyrillic, Hebrew,
// Arabic and CJK letters, and code points no font here maps.
std::vector<int> SampleCodepoints()
{
    // The ranges leave out the control codes 0x00 to 0x1F and 0x7F to 0x9F. They do include the
    // space and U+00A0, which have an advance but no ink, so tests over this sample must cope with
    // blank glyphs.
    std::vector<int> codepoints;
    for (int c = 0x20; c <= 0x7E; ++c)
        codepoints.push_back(c);
    for (int c = 0xA0; c <= 0xFF; ++c)
        codepoints.push_back(c);
    // U+0378 is unassigned, U+E000 and U+10FFFD are private use, and U+1F600 lies above 0xFFFF, so
    // a lookup that cut code points to 16 bits would show up as a wrong glyph.
    for (int c : {0x0100, 0x0152, 0x017D, 0x0192, 0x01FA, 0x0301, 0x0391, 0x03A9, 0x03B1, 0x03C9, 0x0410, 0x044F,
                  0x05D0, 0x05EA, 0x0627, 0x0644, 0x064A, 0x1E9E, 0x2014, 0x20AC, 0x2122, 0x4E00, 0x4E2D, 0x6587,
                  0xAC00, 0xFB01, 0xFFFD, 0x0378, 0xE000, 0x10FFFD, 0x1F600})
        codepoints.push_back(c);
    return codepoints;
}

// The font's metrics are in pixels and FreeType's header values in font units, so each value is
// scaled by FreeType itself before the comparison. Only the scale is worked out here by hand, in
// double.
TEST(TrueTypeFreeTypeReferenceTests, VerticalMetricsScaleAsFreeTypeScalesTheHorizontalHeader)
{
    // Counts the font and size pairs really compared, so that a machine without fonts reports a
    // skip and not an empty pass.
    int compared = 0;
    for (char const* path : kFontPaths)
    {
        for (float pixelHeight : kPixelHeights)
        {
            LoadedFont const loaded = Load(path, pixelHeight);
            if (!loaded.font)
                continue;
            FT_Face const face = loaded.reference->Face();
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(pixelHeight));
            FontMetrics const metrics = loaded.font->Metrics();
            // The descender is negative below the baseline, so the subtraction adds the two
            // extents: 1900 - (-500) = 2400 units for the full height.
            double const scale = pixelHeight / static_cast<double>(face->ascender - face->descender);
            // FreeType's height is the distance between baselines, that is ascender minus
            // descender plus the gap. Solved for the gap, a height of 2500 with 1900 and -500
            // gives 2500 - 1900 - 500 = 100 units.
            double const lineGap = face->height - face->ascender + face->descender;
            // FreeType keeps its scale in 16.16 and its results in 26.6.
            double const tolerance = 1.0 / 32.0;
            EXPECT_NEAR(metrics.scale, scale, 1e-6);
            EXPECT_NEAR(metrics.ascent, loaded.reference->Scaled(face->ascender), tolerance);
            EXPECT_NEAR(metrics.descent, loaded.reference->Scaled(face->descender), tolerance);
            EXPECT_NEAR(metrics.lineGap, loaded.reference->Scaled(static_cast<FT_Long>(lineGap)), tolerance);
            EXPECT_NEAR(metrics.lineHeight, loaded.reference->Scaled(face->height), tolerance);
            // This follows from the definition of the scale and holds without FreeType: ascent and
            // descent together fill the requested pixel height. It has a tighter tolerance because
            // no fixed-point rounding comes in.
            EXPECT_NEAR(metrics.ascent - metrics.descent, pixelHeight, 1e-3);
            EXPECT_EQ(metrics.pixelHeight, pixelHeight);
            ++compared;
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "no test font is installed";
}

// The map does not depend on the size, so one size is enough. The lookups rely on FreeType
// choosing a Unicode map by itself when it opens a face.
TEST(TrueTypeFreeTypeReferenceTests, CharacterMapMatchesFreeTypeAlsoForCodepointsTheFontLacks)
{
    bool any = false;
    for (char const* path : kFontPaths)
    {
        LoadedFont const loaded = Load(path, 32.0f);
        if (!loaded.font)
            continue;
        any = true;
        SCOPED_TRACE(path);
        int mapped = 0;
        int missing = 0;
        for (int codepoint : SampleCodepoints())
        {
            FT_UInt const expected = FT_Get_Char_Index(loaded.reference->Face(), static_cast<FT_ULong>(codepoint));
            GlyphInfo const info = loaded.font->GetGlyphInfo(codepoint);
            // FreeType returns 0 for a code point without a glyph, and the font must give the same
            // 0 as its index. The stream stays in hexadecimal only for this one message.
            EXPECT_EQ(info.glyphIndex, static_cast<int>(expected)) << "U+" << std::hex << codepoint;
            EXPECT_EQ(loaded.font->HasGlyph(codepoint), expected != 0) << "U+" << std::hex << codepoint;
            if (expected == 0)
            {
                ++missing;
                // A missing code point must have no width and no image. The advance and box of
                // glyph 0, the font's own missing-glyph picture, must not leak through here.
                EXPECT_EQ(info.advanceWidth, 0.0f);
                EXPECT_FALSE(info.hasBitmap);
            }
            else
                ++mapped;
        }
        // Every font here maps some of the sample and lacks U+0378 (unassigned).
        EXPECT_GT(mapped, 0);
        EXPECT_GT(missing, 0);
    }
    if (!any)
        GTEST_SKIP() << "no test font is installed";
}

// Every code point FreeType finds in the font's Unicode map, and every code
// point of the first two planes, maps to the same glyph.
TEST(TrueTypeFreeTypeReferenceTests, TheWholeCharacterMapMatchesFreeTypes)
{
    bool any = false;
    for (char const* path : kFontPaths)
    {
        LoadedFont const loaded = Load(path, 16.0f);
        if (!loaded.font)
            continue;
        any = true;
        SCOPED_TRACE(path);
        FT_Face const face = loaded.reference->Face();
        // The walk below covers whichever map is selected, so the Unicode one is chosen
        // explicitly. Without it the code points could come from another encoding, hence the
        // ASSERT.
        ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
        int mapped = 0;
        int differing = 0;
        FT_UInt glyph = 0;
        // FreeType marks the end of the walk by setting glyph to 0, not by the code point it
        // returns. This direction visits only what FreeType maps, and compares the glyph numbers.
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph))
        {
            ++mapped;
            if (loaded.font->GetGlyphInfo(static_cast<int>(c)).glyphIndex != static_cast<int>(glyph))
            {
                // A misread table could differ at thousands of code points. The walk stops at the
                // eleventh difference, and the count carries over, so the second loop does not
                // start when the limit is already passed.
                ++differing;
                ADD_FAILURE() << "U+" << std::hex << c << " maps to "
                              << loaded.font->GetGlyphInfo(static_cast<int>(c)).glyphIndex << ", not " << glyph;
                if (differing > 10)
                    break;
            }
        }
        EXPECT_GT(mapped, 200);
        // The other direction: it finds code points that the font claims to have and FreeType does
        // not. 0x20000 is the end of plane 1. Presence is enough here, as the walk above has
        // compared the indices.
        for (int c = 0; c < 0x20000 && differing <= 10; ++c)
        {
            bool const expected = FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0;
            if (loaded.font->HasGlyph(c) != expected)
            {
                ++differing;
                ADD_FAILURE() << "U+" << std::hex << c << (expected ? " is mapped" : " is not mapped");
            }
        }
    }
    if (!any)
        GTEST_SKIP() << "no test font is installed";
}

// FreeType's unscaled values are multiplied by the font's own scale, so an error here points to
// how the metrics tables are read, not to the scale, which has its own test.
TEST(TrueTypeFreeTypeReferenceTests, AdvancesAndLeftSideBearingsAreFreeTypesScaledMetrics)
{
    bool any = false;
    for (char const* path : {testing::kRobotoPath, testing::kDejaVuPath, kDroidFallbackPath, kDejaVuMonoPath})
    {
        for (float pixelHeight : {16.0f, 32.0f})
        {
            LoadedFont const loaded = Load(path, pixelHeight);
            if (!loaded.font)
                continue;
            any = true;
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(pixelHeight));
            FT_Face const face = loaded.reference->Face();
            double const scale = loaded.font->Metrics().scale;
            for (int codepoint : SampleCodepoints())
            {
                FT_UInt const glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(codepoint));
                if (glyph == 0)
                    continue;
                // FT_LOAD_NO_SCALE leaves the metrics in font units, whatever size the face is set
                // to. Each load overwrites the face's single glyph slot, so the values must be
                // read before the next load.
                ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
                // The unscaled advance is the horizontal metrics table's; the
                // bearing FreeType reports is the outline's left edge, which
                // the table's bearing equals in these fonts.
                double const advance = face->glyph->metrics.horiAdvance * scale;
                double const bearing = face->glyph->metrics.horiBearingX * scale;
                GlyphInfo const info = loaded.font->GetGlyphInfo(codepoint);
                EXPECT_NEAR(info.advanceWidth, advance, 1e-3) << "U+" << std::hex << codepoint;
                EXPECT_NEAR(info.leftSideBearing, bearing, 1e-3) << "U+" << std::hex << codepoint;
            }
        }
    }
    if (!any)
        GTEST_SKIP() << "no test font is installed";
}

// The reference's unscaled kerning from the font's kerning table.
TEST(TrueTypeFreeTypeReferenceTests, KerningPairsAreFreeTypesKerningTableScaled)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 32.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    FT_Face const face = loaded.reference->Face();
    // FT_HAS_KERNING speaks of the kerning table alone. Without that table FreeType would report
    // zero for each pair and there would be nothing to compare with.
    if (!FT_HAS_KERNING(face))
        GTEST_SKIP() << "this DejaVu build has no kerning table";
    double const scale = loaded.font->Metrics().scale;
    std::string const letters = "AVTWYLPFakoyv.,'\"-";
    int kerned = 0;
    // Both orders of each pair are tried, since kerning depends on which glyph comes first: 18
    // characters give 324 ordered pairs, many of them with no kerning.
    for (char first : letters)
    {
        for (char second : letters)
        {
            FT_Vector delta{};
            ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<unsigned char>(first)),
                                     FT_Get_Char_Index(face, static_cast<unsigned char>(second)), FT_KERNING_UNSCALED,
                                     &delta),
                      0);
            float const kerning = loaded.font->GetKerning(first, second);
            EXPECT_NEAR(kerning, delta.x * scale, 1e-3) << first << second;
            if (delta.x != 0)
                ++kerned;
        }
    }
    // If both sides returned zero everywhere, the loop would pass without proving anything. This
    // demands that more than ten pairs are really kerned.
    EXPECT_GT(kerned, 10);
}

// Measuring and the one-glyph-per-code-point shaper walk the pen as FreeType's
// advances and kerning table do; the family is FreeType's family name.
// FreeType's pair kerning reads only the kerning table, so faces that kern in
// their positioning table alone (Roboto) are held against HarfBuzz instead.
TEST(TrueTypeFreeTypeReferenceTests, MeasuredTextWalksFreeTypesAdvancesAndKerning)
{
    bool any = false;
    for (char const* path : {testing::kDejaVuPath, kDejaVuMonoPath})
    {
        LoadedFont const loaded = Load(path, 19.0f);
        if (!loaded.font)
            continue;
        any = true;
        SCOPED_TRACE(path);
        FT_Face const face = loaded.reference->Face();
        // The font's name is compared byte by byte through its data and size, without relying on a
        // terminator.
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(loaded.font->FamilyName().Data()),
                              loaded.font->FamilyName().Size()),
                  std::string(face->family_name));
        double const scale = loaded.font->Metrics().scale;
        // The strings bring capitals that kern, kerning against spaces and punctuation, and
        // "office", where a ligature would give fewer glyphs than characters and fail the size
        // checks below.
        for (char const* text : {"AVATAR", "Type WAVE, To Yo.", "LT'V \"Fa\" P.", "office"})
        {
            SCOPED_TRACE(text);
            std::vector<double> pens;
            double pen = 0.0;
            FT_UInt previous = 0;
            for (char const* at = text; *at != 0; ++at)
            {
                FT_UInt const glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(*at));
                // previous is 0 at the start of the text, so the first glyph takes no kerning.
                // Glyph 0 stands for an unmapped character too, and nothing is kerned after one.
                if (previous != 0 && FT_HAS_KERNING(face))
                {
                    FT_Vector delta{};
                    FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &delta);
                    pen += delta.x * scale;
                }
                // The pen is recorded after the kerning and before the advance. With two advances
                // of 20 and a kerning of -2, the positions are 0 and 18 and the total width is 38.
                pens.push_back(pen);
                ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
                pen += face->glyph->metrics.horiAdvance * scale;
                previous = glyph;
            }
            // The cast only changes the character type; the text is not copied. It is plain ASCII,
            // so one byte is one code point and one expected pen.
            core::BasicStringView<char8_t> const view(reinterpret_cast<char8_t const*>(text), std::strlen(text));
            core::Array<GlyphPosition> positions;
            EXPECT_NEAR(loaded.font->MeasureString(view), pen, 1e-3);
            // Measuring alone, measuring with positions and shaping must agree on the width,
            // otherwise text would be laid out in a different space from the one measured for it.
            EXPECT_NEAR(loaded.font->MeasureString(view, positions), pen, 1e-3);
            TrueTypeTextShaper shaper;
            core::Array<GlyphPosition> shaped;
            core::Result<float, core::ErrorCode> const width = shaper.ShapeText(*loaded.font, view, shaped);
            ASSERT_TRUE(width.HasValue());
            EXPECT_NEAR(width.Value(), pen, 1e-3);
            // The sizes are asserted, not just expected, because the loop below indexes both
            // arrays by pens.size().
            ASSERT_EQ(positions.Size(), pens.size());
            ASSERT_EQ(shaped.Size(), pens.size());
            for (std::size_t index = 0; index < pens.size(); ++index)
            {
                EXPECT_NEAR(positions[index].x, pens[index], 1e-3) << index;
                EXPECT_NEAR(shaped[index].x, pens[index], 1e-3) << index;
            }
        }
    }
    if (!any)
        GTEST_SKIP() << "no test font is installed";
}

// Wrapping without a script shaper moves the word that overflows to the next
// line after the space before it, measured by FreeType's advances and
// kerning table.
TEST(TrueTypeFreeTypeReferenceTests, WrappedLinesHoldFreeTypesPensFromTheLastSpace)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 18.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    FT_Face const face = loaded.reference->Face();
    double const scale = loaded.font->Metrics().scale;
    std::string const text = "AVATAR Type WAVE To Yo LT'V Fa P. average Wolf";
    // Returns the value by copy, as the next call reuses the glyph slot. The result is in pixels
    // at the font's scale and does not depend on the size of the face.
    auto advance = [&](char c) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<unsigned char>(c)), FT_LOAD_NO_SCALE);
        return face->glyph->metrics.horiAdvance * scale;
    };
    auto kerning = [&](char a, char b) {
        FT_Vector delta{};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, static_cast<unsigned char>(a)),
                       FT_Get_Char_Index(face, static_cast<unsigned char>(b)), FT_KERNING_UNSCALED, &delta);
        return delta.x * scale;
    };
    // The sum leaves kerning out. It serves only to choose line widths: at most 0.55 of it, so the
    // text cannot fit on one line.
    double total = 0.0;
    for (char c : text)
        total += advance(c);
    for (double fraction : {0.15, 0.3, 0.55})
    {
        float const maxWidth = static_cast<float>(total * fraction);
        SCOPED_TRACE(maxWidth);
        // A glyph that would pass the width starts the next line, taking the
        // glyphs after the line's last space with it; the moved glyphs stand
        // at the sum of their advances (their kerning is not reapplied).
        std::vector<double> expectedX(text.size(), 0.0);
        std::vector<int> expectedLine(text.size(), 0);
        int line = 0;
        double pen = 0.0;
        std::size_t lineStart = 0;
        std::size_t space = std::string::npos;
        for (std::size_t index = 0; index < text.size(); ++index)
        {
            // The first glyph of a line has no neighbour on that line, so it takes no kerning.
            double kern = index > lineStart ? kerning(text[index - 1], text[index]) : 0.0;
            // Noted before the overflow test on purpose. A space that itself overflows then has
            // space equal to index, fails the test for moving a word, and becomes the first glyph
            // of the next line.
            if (text[index] == ' ')
                space = index;
            // The test on pen keeps the first glyph of a line in place even when it is wider than
            // maxWidth. Without it, such a glyph would open a new line with nothing on the one
            // before.
            if (pen > 0.0 && pen + kern + advance(text[index]) > maxWidth)
            {
                ++line;
                kern = 0.0;
                pen = 0.0;
                // A word moves only if the space is on this line and at least one glyph stands
                // between it and the current one. In "To Yo" the space is at 2: overflow at the
                // last "o" (4) moves "Y" (3) down with it, while overflow at "Y" itself moves
                // nothing and takes the else branch.
                if (space != std::string::npos && space >= lineStart && space < index && space + 1 < index)
                {
                    for (std::size_t moved = space + 1; moved < index; ++moved)
                    {
                        expectedX[moved] = pen;
                        expectedLine[moved] = line;
                        pen += advance(text[moved]);
                    }
                    // The left neighbour has moved to the new line as well, so the overflowing
                    // glyph is still kerned against it. In the else branch it opens the line and
                    // keeps the zero set above.
                    kern = kerning(text[index - 1], text[index]);
                    lineStart = space + 1;
                }
                else
                    lineStart = index;
                // The space now belongs to the line before. If no other space follows, the next
                // overflow breaks inside the word.
                space = std::string::npos;
            }
            expectedX[index] = pen + kern;
            expectedLine[index] = line;
            pen = expectedX[index] + advance(text[index]);
        }
        TrueTypeTextShaper shaper;
        core::Array<GlyphPosition> glyphs;
        float height = 0.0f;
        core::BasicStringView<char8_t> const view(reinterpret_cast<char8_t const*>(text.data()), text.size());
        ASSERT_EQ(shaper.ShapeTextWrapped(*loaded.font, view, maxWidth, glyphs, height), core::ErrorCode::Ok);
        ASSERT_EQ(glyphs.Size(), text.size());
        // Confirms that the expected layout wraps at least once; otherwise the test would compare
        // only a single line.
        EXPECT_GT(line, 0);
        // line counts from zero, so three lines end with line equal to 2 and a height of three
        // line heights. The glyphs' y starts at 0 on the first line and grows by one line height
        // each.
        EXPECT_NEAR(height, (line + 1) * loaded.font->Metrics().lineHeight, 1e-3);
        for (std::size_t index = 0; index < text.size(); ++index)
        {
            SCOPED_TRACE("glyph " + std::to_string(index));
            EXPECT_EQ(glyphs[index].cluster, static_cast<int>(index));
            EXPECT_NEAR(glyphs[index].y, expectedLine[index] * loaded.font->Metrics().lineHeight, 1e-3);
            EXPECT_NEAR(glyphs[index].x, expectedX[index], 1e-3);
        }
    }
}

// One glyph image in coordinates shared by both rasterisers: the origin is the pen on the baseline
// and y grows downwards. pixels holds width * height coverage values, row by row without padding.
struct Bitmap
{
    int left = 0;
    int top = 0; // y of the first row, relative to the baseline, down positive
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    // Takes glyph coordinates, not array indices. With left -1, top -10 and width 8, At(2, -9) is
    // column 3 of row 1, so index 11. Outside the box it returns 0, which lets two images with
    // different boxes be compared point by point.
    int At(int x, int y) const
    {
        int const col = x - left;
        int const row = y - top;
        if (col < 0 || row < 0 || col >= width || row >= height)
            return 0;
        return pixels[static_cast<std::size_t>(row * width + col)];
    }
};

// Renders at the size set last on the face and returns an empty bitmap if the load fails. It also
// leaves the glyph in the face's slot, and several tests read linearHoriAdvance from there right
// after this call.
Bitmap FreeTypeBitmap(FT_Face face, FT_UInt glyph)
{
    Bitmap bitmap;
    // Hinting would shift the outline towards the pixel grid, and the boxes and pixels would then
    // differ from an unhinted rendering for that reason alone.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
        return bitmap;
    FT_GlyphSlot const slot = face->glyph;
    bitmap.left = slot->bitmap_left;
    // FreeType gives bitmap_top as a distance upwards from the baseline, so it changes sign here:
    // a glyph that rises 18 pixels starts at y = -18.
    bitmap.top = -slot->bitmap_top;
    bitmap.width = static_cast<int>(slot->bitmap.width);
    bitmap.height = static_cast<int>(slot->bitmap.rows);
    // Rows are stepped by pitch, which can be larger than the width because of padding; the copy
    // drops the padding, as At expects rows of exactly width bytes.
    for (int row = 0; row < bitmap.height; ++row)
        for (int col = 0; col < bitmap.width; ++col)
            bitmap.pixels.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
    return bitmap;
}

// Sum of |ours − reference| over the union of both boxes, as a share of the
// reference's ink: two antialiasing rasterisers of one outline stay close.
// The font's rasteriser flattens curves into chords up to 0.35 px off the
// outline, which at 12 px costs a round glyph up to about a quarter of its
// edge coverage; a box off by a pixel costs far more.
double const kCoverageTolerance = 0.3;
// If the reference has pixels 100 and 200 and ours are 130 and 180, the difference is 30 + 20 = 50
// over an ink of 300, about 0.17, which is under the tolerance. When the reference has no ink, the
// plain difference is returned, so stray pixels still count and nothing is divided by zero.
double CoverageDifference(Bitmap const& ours, Bitmap const& reference)
{
    // The union of the boxes is needed so that ink on either side alone is counted. Over the
    // reference's box only, pixels drawn beyond it would go unnoticed.
    int const x0 = std::min(ours.left, reference.left);
    int const y0 = std::min(ours.top, reference.top);
    int const x1 = std::max(ours.left + ours.width, reference.left + reference.width);
    int const y1 = std::max(ours.top + ours.height, reference.top + reference.height);
    double difference = 0.0;
    double ink = 0.0;
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            difference += std::abs(ours.At(x, y) - reference.At(x, y));
            ink += reference.At(x, y);
        }
    }
    return ink > 0.0 ? difference / ink : difference;
}

// The box is checked first and the pixels afterwards, since a shifted box would make the pixel
// comparison fail without telling why. Sizes from 4 to 130 px cover glyphs of a few pixels as well
// as large ones.
TEST(TrueTypeFreeTypeReferenceTests, RasterisedGlyphsLieInFreeTypesBoxAtItsOrigin)
{
    bool any = false;
    for (char const* path : kFontPaths)
    {
        for (float pixelHeight : {4.0f, 12.0f, 20.0f, 48.0f, 130.0f})
        {
            LoadedFont const loaded = Load(path, pixelHeight);
            if (!loaded.font)
                continue;
            any = true;
            SCOPED_TRACE(std::string(path) + " at " + std::to_string(pixelHeight));
            FT_Face const face = loaded.reference->Face();
            for (int codepoint : SampleCodepoints())
            {
                FT_UInt const glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(codepoint));
                if (glyph == 0)
                    continue;
                Bitmap const reference = FreeTypeBitmap(face, glyph);
                Bitmap ours;
                core::Array<core::u8> pixels;
                bool const drawn = loaded.font->RasterizeGlyph(codepoint, pixels, ours.width, ours.height, ours.left,
                                                               ours.top);
                GlyphInfo const info = loaded.font->GetGlyphInfo(codepoint);
                // Blank glyphs such as the space: the font must say that nothing was drawn, both
                // from RasterizeGlyph and from the flag in GlyphInfo.
                if (reference.width == 0 || reference.height == 0)
                {
                    EXPECT_FALSE(drawn) << "U+" << std::hex << codepoint;
                    EXPECT_FALSE(info.hasBitmap) << "U+" << std::hex << codepoint;
                    continue;
                }
                ASSERT_TRUE(drawn) << "U+" << std::hex << codepoint;
                EXPECT_TRUE(info.hasBitmap);
                // Left, top, right and bottom edges are each held to one pixel, so the width and
                // height may differ by up to two. The edges are compared, not the sizes, because
                // the position matters as well.
                EXPECT_NEAR(ours.left, reference.left, 1) << "U+" << std::hex << codepoint;
                EXPECT_NEAR(ours.top, reference.top, 1) << "U+" << std::hex << codepoint;
                EXPECT_NEAR(ours.left + ours.width, reference.left + reference.width, 1) << "U+" << std::hex
                                                                                          << codepoint;
                EXPECT_NEAR(ours.top + ours.height, reference.top + reference.height, 1) << "U+" << std::hex
                                                                                          << codepoint;
                // Exact, unlike the comparison with FreeType: both boxes come from the same font,
                // and a layout based on GlyphInfo must fit the image that RasterizeGlyph delivers.
                EXPECT_EQ(info.boundsX, static_cast<float>(ours.left));
                EXPECT_EQ(info.boundsY, static_cast<float>(ours.top));
                EXPECT_EQ(info.boundsWidth, static_cast<float>(ours.width));
                EXPECT_EQ(info.boundsHeight, static_cast<float>(ours.height));
                // At 4 px a dash is a sliver of a fraction of a pixel, whose
                // few grey levels say nothing about placement.
                if (pixelHeight < 8.0f)
                    continue;
                // The pixels arrive in another container type and are copied so that At can read
                // them. The box in ours was already filled by RasterizeGlyph through its reference
                // parameters.
                ours.pixels.assign(pixels.Data(), pixels.Data() + pixels.Size());
                EXPECT_LT(CoverageDifference(ours, reference), kCoverageTolerance) << "U+" << std::hex << codepoint;
            }
        }
    }
    if (!any)
        GTEST_SKIP() << "no test font is installed";
}

// With no oversampling an atlas pixel is a screen pixel: the region's UVs
// address exactly the glyph's image, which is FreeType's bitmap placed at the
// region's offset, and no ink lies outside the regions.
TEST(TrueTypeFreeTypeReferenceTests, AtlasRegionsAddressExactlyTheGlyphsPixels)
{
    // One atlas to build: the code points from first to last, both included, in a square of
    // atlasSide pixels.
    struct Case
    {
        char const* path;
        int first;
        int last;
        int atlasSide;
        int regions; // at least
    };
    // The monospaced face stores four advances for its 3377 glyphs and the
    // fallback face 28492 for 49382: the rest take the last stored advance.
    Case const cases[] = {
        {testing::kRobotoPath, 32, 255, 512, 150},
        {testing::kDejaVuPath, 32, 255, 512, 150},
        {kDejaVuMonoPath, 32, 0x17F, 512, 250},
        {kDroidFallbackPath, 0x4E00, 0x4EFF, 1024, 200},
    };
    for (Case const& c : cases)
    {
        char const* const path = c.path;
        float const pixelHeight = 24.0f;
        LoadedFont const loaded = Load(path, pixelHeight);
        if (!loaded.font)
            continue;
        SCOPED_TRACE(path);
        FontLoadOptions options = FontLoadOptions::ExtendedLatin();
        options.pixelHeight = pixelHeight;
        options.firstCodepoint = c.first;
        options.lastCodepoint = c.last;
        options.atlasWidth = c.atlasSide;
        options.atlasHeight = c.atlasSide;
        options.oversampleX = 1;
        options.oversampleY = 1;
        TrueTypeFontAtlas atlas;
        ASSERT_EQ(atlas.Create(*loaded.font, options, {}), core::ErrorCode::Ok);
        FT_Face const face = loaded.reference->Face();
        int const width = static_cast<int>(atlas.Width());
        int const height = static_cast<int>(atlas.Height());
        core::Span<core::u8 const> const pixels = atlas.PixelData();
        // One flag per atlas pixel. Those that a region or the white block accounts for are set,
        // and what remains must be black at the end.
        std::vector<bool> covered(pixels.Size(), false);
        // The white block is not a glyph's.
        for (int y = height - 2; y < height; ++y)
            for (int x = width - 2; x < width; ++x)
                covered[static_cast<std::size_t>(y * width + x)] = true;
        int regions = 0;
        for (int codepoint = options.firstCodepoint; codepoint <= options.lastCodepoint; ++codepoint)
        {
            int const glyph = atlas.GlyphFor(codepoint);
            FT_UInt const expectedGlyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(codepoint));
            // The atlas says -1 for a code point without a glyph where FreeType says 0, so the
            // expected value is translated first.
            EXPECT_EQ(glyph, expectedGlyph == 0 ? -1 : static_cast<int>(expectedGlyph)) << codepoint;
            if (glyph <= 0)
                continue;
            Bitmap const reference = FreeTypeBitmap(face, static_cast<FT_UInt>(glyph));
            AtlasRegion region;
            bool const has = atlas.TryGetRegion(glyph, region);
            if (reference.width == 0 || reference.height == 0)
            {
                EXPECT_FALSE(has) << codepoint;
                continue;
            }
            ASSERT_TRUE(has) << codepoint;
            ++regions;
            float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
            region.GetUVs(atlas.Width(), atlas.Height(), s0, t0, s1, t1);
            GlyphQuad quad;
            // With the pen at (0, 0) the quad's corners are relative to the baseline origin, the
            // same coordinates as in Bitmap, and can be compared with FreeType's box directly.
            ASSERT_TRUE(atlas.GetGlyphQuadAt(glyph, 0.0f, 0.0f, quad));
            // The quad samples the region's texels and spans as many screen
            // pixels as it has texels.
            EXPECT_FLOAT_EQ(quad.s0 * width, static_cast<float>(region.x)) << codepoint;
            EXPECT_FLOAT_EQ(quad.t0 * height, static_cast<float>(region.y)) << codepoint;
            EXPECT_FLOAT_EQ(quad.s1 * width, static_cast<float>(region.x + region.width)) << codepoint;
            EXPECT_FLOAT_EQ(quad.t1 * height, static_cast<float>(region.y + region.height)) << codepoint;
            EXPECT_FLOAT_EQ(s0, quad.s0);
            EXPECT_FLOAT_EQ(t1, quad.t1);
            EXPECT_FLOAT_EQ(quad.x1 - quad.x0, static_cast<float>(region.width)) << codepoint;
            EXPECT_FLOAT_EQ(quad.y1 - quad.y0, static_cast<float>(region.height)) << codepoint;
            // Placed where FreeType places its bitmap, within a pixel.
            EXPECT_NEAR(quad.x0, reference.left, 1.0) << codepoint;
            EXPECT_NEAR(quad.y0, reference.top, 1.0) << codepoint;
            EXPECT_NEAR(quad.x1, reference.left + reference.width, 1.0) << codepoint;
            EXPECT_NEAR(quad.y1, reference.top + reference.height, 1.0) << codepoint;
            // linearHoriAdvance is the unhinted advance in 16.16 pixels: 851968 / 65536 is 13 px.
            // It belongs to the glyph that FreeTypeBitmap has just loaded, so no other load may
            // come in between.
            EXPECT_NEAR(region.advanceX, face->glyph->linearHoriAdvance / 65536.0, 1.0 / 32.0) << codepoint;
            Bitmap ours;
            // The quad holds floats while Bitmap needs whole pixels. lround goes to the nearest
            // one, where a plain cast would turn -0.99 into 0.
            ours.left = static_cast<int>(std::lround(quad.x0));
            ours.top = static_cast<int>(std::lround(quad.y0));
            ours.width = region.width;
            ours.height = region.height;
            for (int y = 0; y < region.height; ++y)
            {
                for (int x = 0; x < region.width; ++x)
                {
                    // Atlas rows are as wide as the atlas, not the region. In a 512 atlas, pixel
                    // (2, 1) of a region at (10, 20) is 21 * 512 + 12 = 10764.
                    std::size_t const at = static_cast<std::size_t>((region.y + y) * width + region.x + x);
                    covered[at] = true;
                    ours.pixels.push_back(pixels[at]);
                }
            }
            EXPECT_LT(CoverageDifference(ours, reference), kCoverageTolerance) << codepoint;
        }
        // Guards against a run in which nearly every glyph was passed over as blank or missing.
        // The count has to exceed the number in the table.
        EXPECT_GT(regions, c.regions);
        // Ink outside each region would be cut off when its glyph is drawn, or could show up at
        // the edge of a neighbour.
        int stray = 0;
        for (std::size_t at = 0; at < pixels.Size(); ++at)
            if (pixels[at] != 0 && !covered[at])
                ++stray;
        EXPECT_EQ(stray, 0);
    }
}

// A view presenting one size at another measures as FreeType does at the
// presented size: metrics, advances and kerning are linear in the size; the
// integer boxes of the base, scaled, stay within the scale of a pixel.
TEST(TrueTypeFreeTypeReferenceTests, ScaledViewsMeasureAsFreeTypeAtThePresentedSize)
{
    LoadedFont const loaded = Load(testing::kDejaVuPath, 32.0f);
    if (!loaded.font)
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    FT_Face const face = loaded.reference->Face();
    for (float size : {12.0f, 48.0f, 77.0f})
    {
        SCOPED_TRACE(size);
        ScaledFontView const view(*loaded.font, size);
        // The face still has the 32 px from Load. It must be resized before anything is read from
        // it, while the font behind the view stays at 32 px.
        ASSERT_TRUE(loaded.reference->SetPixelHeight(size));
        FontMetrics const metrics = view.Metrics();
        EXPECT_NEAR(metrics.ascent, loaded.reference->Scaled(face->ascender), 1.0 / 32.0);
        EXPECT_NEAR(metrics.descent, loaded.reference->Scaled(face->descender), 1.0 / 32.0);
        EXPECT_NEAR(metrics.lineHeight, loaded.reference->Scaled(face->height), 1.0 / 32.0);
        EXPECT_NEAR(metrics.scale, size / static_cast<double>(face->ascender - face->descender), 1e-6);
        // The base boxes are whole pixels at 32 px, so an error of one pixel grows with the scale:
        // 1.5 at 48 px and about 2.4 at 77 px. At 12 px it would be 0.375, but FreeType's own box
        // is rounded to whole pixels, so the slack stays at 1.
        double const slack = std::max(1.0, size / 32.0);
        for (int codepoint = 0x21; codepoint <= 0x7E; ++codepoint)
        {
            FT_UInt const glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(codepoint));
            Bitmap const box = FreeTypeBitmap(face, glyph);
            GlyphInfo const info = view.GetGlyphInfo(codepoint);
            EXPECT_NEAR(info.advanceWidth, face->glyph->linearHoriAdvance / 65536.0, 1.0 / 32.0) << codepoint;
            EXPECT_NEAR(info.boundsX, box.left, slack) << codepoint;
            EXPECT_NEAR(info.boundsY, box.top, slack) << codepoint;
            EXPECT_NEAR(info.boundsX + info.boundsWidth, box.left + box.width, slack) << codepoint;
            EXPECT_NEAR(info.boundsY + info.boundsHeight, box.top + box.height, slack) << codepoint;
        }
        FT_Vector delta{};
        ASSERT_EQ(FT_Get_Kerning(face, FT_Get_Char_Index(face, 'A'), FT_Get_Char_Index(face, 'V'), FT_KERNING_UNSCALED,
                                 &delta),
                  0);
        // A pair without kerning would make the next check compare zero with zero, so the test
        // insists that A and V are kerned.
        ASSERT_NE(delta.x, 0);
        EXPECT_NEAR(view.GetKerning('A', 'V'), delta.x * metrics.scale, 1e-3);
    }
}

// Sizes the service bakes on request, as the game GUI asks for them: each has
// FreeType's metrics at that size, and every glyph's quad (oversampled two by
// two) covers FreeType's bitmap box within a pixel.
TEST(TrueTypeFreeTypeReferenceTests, SizesBakedOnRequestKeepFreeTypesMetricsAndBoxes)
{
    testing::Bytes const bytes = testing::ReadFile(testing::kRobotoPath);
    if (bytes.empty())
        GTEST_SKIP() << "Roboto-Regular.ttf is not installed (fonts-roboto-unhinted)";
    TrueTypeFontService service(core::DefaultAllocator(), nullptr);
    ASSERT_EQ(service.LoadFontFromMemory(u8"Roboto", core::Span<core::u8 const>(bytes.data(), bytes.size()),
                                         FontLoadOptions::ExtendedLatin()),
              core::ErrorCode::Ok);
    // The reference takes its own copy of the bytes, so it shares nothing with the service. It can
    // be const and still change size, because SetPixelHeight is a const method.
    FreeTypeFace const reference(bytes);
    ASSERT_NE(reference.Face(), nullptr);
    FT_Face const face = reference.Face();
    for (float size : {9.0f, 19.0f, 40.0f, 100.0f})
    {
        SCOPED_TRACE(size);
        CachedFont* const cached = service.GetFont(u8"Roboto", size);
        ASSERT_NE(cached, nullptr);
        // The font and the atlas are checked one by one, since the code below dereferences both.
        ASSERT_NE(cached->font, nullptr);
        ASSERT_NE(cached->atlas, nullptr);
        ASSERT_TRUE(reference.SetPixelHeight(size));
        FontMetrics const metrics = cached->font->Metrics();
        // Exact equality: the service must return the size that was asked for, not a nearby one
        // scaled to fit.
        EXPECT_EQ(cached->font->PixelHeight(), size);
        EXPECT_NEAR(metrics.ascent, reference.Scaled(face->ascender), 1.0 / 32.0);
        EXPECT_NEAR(metrics.descent, reference.Scaled(face->descender), 1.0 / 32.0);
        EXPECT_NEAR(metrics.lineHeight, reference.Scaled(face->height), 1.0 / 32.0);
        int drawn = 0;
        for (int codepoint = 32; codepoint <= 255; ++codepoint)
        {
            FT_UInt const glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(codepoint));
            EXPECT_EQ(cached->atlas->GlyphFor(codepoint), glyph == 0 ? -1 : static_cast<int>(glyph)) << codepoint;
            if (glyph == 0)
                continue;
            Bitmap const box = FreeTypeBitmap(face, glyph);
            EXPECT_NEAR(cached->font->GetGlyphInfo(codepoint).advanceWidth, face->glyph->linearHoriAdvance / 65536.0,
                        1.0 / 32.0)
                << codepoint;
            GlyphQuad quad;
            bool const has = cached->atlas->GetGlyphQuadAt(static_cast<int>(glyph), 0.0f, 0.0f, quad);
            // For a blank glyph only its absence from the atlas is checked; the result in has
            // matters just for glyphs with ink.
            if (box.width == 0 || box.height == 0)
            {
                EXPECT_FALSE(cached->atlas->Contains(static_cast<int>(glyph))) << codepoint;
                continue;
            }
            ASSERT_TRUE(has) << codepoint;
            EXPECT_TRUE(cached->atlas->Contains(static_cast<int>(glyph))) << codepoint;
            EXPECT_NEAR(quad.x0, box.left, 1.0) << codepoint;
            EXPECT_NEAR(quad.y0, box.top, 1.0) << codepoint;
            EXPECT_NEAR(quad.x1, box.left + box.width, 1.0) << codepoint;
            EXPECT_NEAR(quad.y1, box.top + box.height, 1.0) << codepoint;
            ++drawn;
        }
        // The range has 224 code points. 33 of them are control codes (0x7F to 0x9F) and two are
        // spaces, which leaves 189 that can have ink; more than 180 must really have been
        // compared.
        EXPECT_GT(drawn, 180);
    }
}

} // namespace
} // namespace foundation::fonts
