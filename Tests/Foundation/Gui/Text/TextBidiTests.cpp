/*
 * Runs the layout's bidirectional text handling at two depths. The lower tests cut a string into
 * measured pieces, hand them to ResolveBidi and read back levels, cuts and widths. The others lay
 * out whole documents and check line direction, alignment and the left-to-right order of glyph
 * runs. Most expected numbers rest on the block face, where every glyph these tests measure
 * advances 10 units, so widths can be counted by hand. The bidi resolver is process-wide state: a
 * test that removes it must put it back before the next one runs.
 */
#include "Foundation/Gui/Text/TextLayout.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body,
// before anything that uses the fonts.
#define BIDI_NEED_FONTS()                                                                                            \
    if (foundation::gui::testing::TextTestFonts() == nullptr)                                                        \
    GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing"

// Pieces cut at spaces, as the layout cuts them, over the block face.
core::Array<detail::TextPiece> BidiPieces(std::string const& text, fonts::CachedFont& face)
{
    // A cut falls before the first non-space that follows a space, so spaces stay at the end of
    // the piece before them: "abc def" gives "abc " at offset 0 and "def" at offset 4.
    core::Array<detail::TextPiece> pieces;
    core::StringView const view = foundation::gui::testing::View(text);
    core::u64 start = 0;
    // The loop runs one past the last byte so that the end of the text closes the last piece; the
    // size test comes first and keeps view[i] in range. Empty text gives no pieces, because the
    // cut at 0 equals start.
    for (core::u64 i = 0; i <= view.Size(); ++i)
    {
        bool const cut = i == view.Size() || (view[i] != u8' ' && i > 0 && view[i - 1] == u8' ');
        if (!cut || i == start)
            continue;
        detail::TextPiece& piece = pieces.EmplaceBack();
        piece.text = view.SubStr(start, i - start);
        piece.offset = start;
        piece.font.primary = &face;
        // Measured here without letter spacing, so a test that passes spacing to ResolveBidi can
        // tell whether cut pieces were measured anew.
        detail::MeasurePiece(piece, 0.0f);
        start = i;
    }
    return pieces;
}

// Takes the resolver away for one scope. The destructor installs it again even when a failed
// ASSERT leaves the test early. Passing true changes nothing on entry and relies on the resolver
// being installed already.
struct ResolverScope
{
    explicit ResolverScope(bool installed)
    {
        if (!installed)
            fonts::BidiAlgorithm::Uninstall();
    }
    ~ResolverScope() { fonts::BidiAlgorithm::Install(); }
};

// The table sets an explicit mode against the context flag: left to right wins over a
// right-to-left context, while automatic text without letters, such as "123", follows the context
// and gets paragraph level 1 with its digits at level 2.
TEST(TextBidi, ParagraphDirectionAndLevels)
{
    BIDI_NEED_FONTS();
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* text;
        fonts::TextDirection mode;
        bool context;
        bool resolver;
        bool answer;
        int paragraphLevel;
        // Per piece; -1 leaves it unchecked.
        std::vector<int> levels;
    };
    auto const ltr = fonts::TextDirection::LeftToRight;
    auto const rtl = fonts::TextDirection::RightToLeft;
    auto const automatic = fonts::TextDirection::Auto;
    Case const cases[] = {
        {"abc def", automatic, false, true, false, 0, {0, 0}},
        {"abc def", rtl, false, true, true, 1, {2, 2}},
        {"abc def", ltr, true, true, false, 0, {0, 0}},
        {"12, !\u05d0", automatic, false, true, true, 1, {2, 1, 1}},
        {"123", automatic, false, true, false, 0, {0}},
        {"123", automatic, true, true, true, 1, {2}},
        {"\u05e9\u05dc\u05d5\u05dd abc", automatic, false, true, true, 1, {1, 2}},
        // Without a resolver nothing is reordered, yet the paragraph still
        // runs right to left.
        {"\u05e9\u05dc\u05d5\u05dd abc", automatic, false, false, true, 1, {0, 0}},
        {"abc \u05e9\u05dc\u05d5\u05dd", automatic, false, false, false, 0, {0, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Lives for one round of the loop, so a case without the resolver cannot affect the next
        // case.
        ResolverScope const scope(c.resolver);
        std::string const text = c.text;
        core::Array<detail::TextPiece> pieces = BidiPieces(text, block.cached);
        EXPECT_EQ(detail::ResolveBidi(pieces, c.mode, c.context, 0.0f), c.answer);
        // Has to stop the test on a mismatch, since the loop below indexes c.levels by piece.
        ASSERT_EQ(pieces.Size(), c.levels.size());
        for (core::u64 i = 0; i < pieces.Size(); ++i)
        {
            EXPECT_EQ(pieces[i].paragraphLevel, c.paragraphLevel) << "piece " << i;
            if (c.levels[i] >= 0)
            {
                EXPECT_EQ(pieces[i].level, c.levels[i]) << "piece " << i;
            }
        }
    }
}

TEST(TextBidi, LevelChangesCutPiecesAndMeasureThemAgain)
{
    BIDI_NEED_FONTS();
    foundation::gui::testing::BlockFace block;
    // One piece whose letters change direction in the middle.
    std::string const text = "ab\u05d0\u05d1 ";
    core::Array<detail::TextPiece> pieces = BidiPieces(text, block.cached);
    ASSERT_EQ(pieces.Size(), 1u);
    // The answer is true although the paragraph runs left to right: a right-to-left stretch inside
    // it is enough.
    EXPECT_TRUE(detail::ResolveBidi(pieces, fonts::TextDirection::LeftToRight, false, 2.0f));
    ASSERT_EQ(pieces.Size(), 3u);
    struct Part
    {
        core::u64 offset;
        core::u64 length;
        int level;
        int direction;
        float width;
    };
    // Offsets and lengths are bytes, so the two Hebrew letters take 4. With spacing 2 each glyph
    // measures 12, giving 24, 24 and 12; widths left over from the first measuring would be
    // multiples of 10. The final space returns to the paragraph's level 0 and becomes a piece of
    // its own.
    Part const parts[] = {{0, 2, 0, 1, 24.0f}, {2, 4, 1, 2, 24.0f}, {6, 1, 0, 1, 12.0f}};
    for (core::u64 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(pieces[i].offset, parts[i].offset) << i;
        EXPECT_EQ(pieces[i].text.Size(), parts[i].length) << i;
        EXPECT_EQ(pieces[i].level, parts[i].level) << i;
        EXPECT_EQ(pieces[i].direction, parts[i].direction) << i;
        EXPECT_FLOAT_EQ(pieces[i].width, parts[i].width) << i;
    }
    // The last piece is nothing but a space, so its whole width counts as trailing.
    EXPECT_FLOAT_EQ(pieces[2].trailing, 12.0f);
}

TEST(TextBidi, LinesOrderVisuallyAndAlign)
{
    BIDI_NEED_FONTS();
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* text;
        core::u8 mode;
        bool context;
        // Line directions, then the byte offsets of the glyph runs from left
        // to right on the first line.
        std::vector<bool> rtl;
        std::vector<core::u64> visual;
        // Start alignment puts a right-to-left line at 200 minus its width: seven glyphs of 10
        // give 130, and an empty line stands at 200 itself.
        float firstLineX;
    };
    // In the mixed case the space after the Hebrew word starts a run at byte 10, because it takes
    // the paragraph's level and not the word's.
    Case const cases[] = {
        // Automatic ASCII stays left to right, Start aligns left.
        {"abc def", 0, false, {false}, {0, 4}, 0.0f},
        // Right to left: the letters keep their order, Start aligns right.
        {"abc def", 2, false, {true}, {0, 4}, 200.0f - 70.0f},
        // English, a Hebrew word, English, from left to right.
        {"one \u05d0\u05d1\u05d2 two", 1, false, {false}, {0, 4, 10, 11}, 0.0f},
        {"\u05d0\u05d1 \u05d2\u05d3", 0, false, {true}, {5, 0}, 200.0f - 50.0f},
        // Two line feeds give an empty line marked right to left.
        {"\n\n", 2, false, {true, true, true}, {}, 200.0f},
        {"12\n", 0, true, {true, true}, {0}, 200.0f - 20.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextLayoutStyle style = block.Style();
        style.maxWidth = 200.0f;
        style.align = TextHAlign::Start;
        style.direction.mode = c.mode;
        style.direction.rtlContext = c.context;
        std::string const text = c.text;
        TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
        ASSERT_EQ(layout.lines.Size(), c.rtl.size());
        for (core::u64 i = 0; i < layout.lines.Size(); ++i)
            EXPECT_EQ(layout.lines[i].rtl, c.rtl[i]) << "line " << i;
        EXPECT_FLOAT_EQ(layout.lines[0].x, c.firstLineX);
        std::vector<std::pair<float, core::u64>> runs;
        for (LaidOutGlyphs const& run : layout.glyphRuns)
            if (run.line == 0)
                runs.emplace_back(run.x, run.start);
        // Sorting by x turns the runs into screen order, whatever order the layout stores them in;
        // the start offsets then tell which run stands where.
        std::sort(runs.begin(), runs.end());
        std::vector<core::u64> visual;
        for (auto const& run : runs)
            visual.push_back(run.second);
        EXPECT_EQ(visual, c.visual);
    }
}

TEST(TextBidi, HebrewWordReadsRightToLeftBetweenEnglishWords)
{
    BIDI_NEED_FONTS();
    fonts::CachedFont* face = foundation::gui::testing::TextTestFonts()->GetFont(u8"DejaVu Sans", 16.0f);
    ASSERT_NE(face, nullptr);
    TextLayoutStyle style;
    style.font = face;
    std::string const text = "one \u05d0\u05d1\u05d2 two";
    TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    // The extremes start out of range so the first glyph replaces them. Should no Hebrew glyph
    // turn up, both letter positions stay 0 and the last expectation fails.
    float hebrewLeft = 1e9f;
    float hebrewRight = -1e9f;
    float firstLetterX = 0.0f;
    float lastLetterX = 0.0f;
    float oneRight = 0.0f;
    float twoLeft = 1e9f;
    for (LaidOutGlyphs const& run : layout.glyphRuns)
        for (core::u64 g = 0; g < run.glyphs.Size(); ++g)
        {
            float const x = run.glyphs[g].x;
            core::u64 const cluster = run.clusterStarts[g];
            // Clusters are byte offsets: "one" covers 0 to 2, the Hebrew letters start at 4, 6 and
            // 8, and "two" starts at 11. The spaces at 3 and 10 match no branch.
            if (cluster < 3)
                oneRight = std::max(oneRight, x + run.glyphs[g].advance);
            else if (cluster >= 4 && cluster < 10)
            {
                hebrewLeft = std::min(hebrewLeft, x);
                hebrewRight = std::max(hebrewRight, x + run.glyphs[g].advance);
                EXPECT_TRUE(run.glyphs[g].rightToLeft);
                if (cluster == 4)
                    firstLetterX = x;
                if (cluster == 8)
                    lastLetterX = x;
            }
            else if (cluster >= 11)
                twoLeft = std::min(twoLeft, x);
        }
    EXPECT_LT(oneRight, hebrewLeft);
    EXPECT_LT(hebrewRight, twoLeft);
    // The first Hebrew letter stands rightmost.
    EXPECT_GT(firstLetterX, lastLetterX);
}

TEST(TextBidi, RightToLeftLineHangsItsTrailingSpacesOnTheLeft)
{
    BIDI_NEED_FONTS();
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.maxWidth = 100.0f;
    style.align = TextHAlign::Start;
    style.direction.mode = 0;
    std::string const text = "\u05d0\u05d1\u05d2  ";
    TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    LaidOutLine const& line = layout.lines[0];
    EXPECT_TRUE(line.rtl);
    // Three letters of 10; the two trailing spaces are not counted, so the line starts at 100 - 30
    // = 70 and the run, which includes them, at 70 - 20 = 50.
    EXPECT_FLOAT_EQ(line.width, 30.0f);
    EXPECT_FLOAT_EQ(line.x, 70.0f);
    ASSERT_EQ(layout.glyphRuns.Size(), 1u);
    // The spaces lie left of x, the letters fill the line.
    EXPECT_FLOAT_EQ(layout.glyphRuns[0].x, 50.0f);
    float lettersLeft = 1e9f;
    for (core::u64 g = 0; g < layout.glyphRuns[0].glyphs.Size(); ++g)
        if (layout.glyphRuns[0].clusterStarts[g] < 6)
            lettersLeft = std::min(lettersLeft, layout.glyphRuns[0].glyphs[g].x);
    EXPECT_FLOAT_EQ(lettersLeft, 70.0f);
}

TEST(TextBidi, WithoutAResolverAHebrewParagraphStillAlignsRightToLeft)
{
    BIDI_NEED_FONTS();
    foundation::gui::testing::BlockFace block;
    ResolverScope const scope(false);
    TextLayoutStyle style = block.Style();
    style.maxWidth = 100.0f;
    style.align = TextHAlign::Start;
    style.direction.mode = 0;
    std::string const text = "\u05d0\u05d1 \u05d2";
    TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    EXPECT_TRUE(layout.lines[0].rtl);
    EXPECT_FLOAT_EQ(layout.lines[0].x, 100.0f - 40.0f);
    // Logical order kept.
    ASSERT_EQ(layout.glyphRuns.Size(), 2u);
    EXPECT_LT(layout.glyphRuns[0].x, layout.glyphRuns[1].x);
}

} // namespace

namespace
{

// Each advance is 10 plus the spacing of 2, so three glyphs make 36 with spacing after the last
// one too. Clusters fall from 4 to 0 because each letter takes two bytes and the glyphs are stored
// left to right.
TEST(TextBidi, LetterSpacingSpreadsBetweenRightToLeftGlyphs)
{
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.direction.mode = 0;
    style.letterSpacing = 2.0f;
    TextLayout const layout = LayOutText(TextDocument::Plain(u8"\u05d0\u05d1\u05d2"), style);
    ASSERT_EQ(layout.glyphRuns.Size(), 1u);
    LaidOutGlyphs const& run = layout.glyphRuns[0];
    ASSERT_EQ(run.glyphs.Size(), 3u);
    EXPECT_FLOAT_EQ(run.width, 36.0f);
    // Visual order: the last letter leftmost; each glyph starts where the one
    // left of it ends, spacing included.
    float const expected[] = {0.0f, 12.0f, 24.0f};
    core::u64 const clusters[] = {4, 2, 0};
    for (core::u64 g = 0; g < 3; ++g)
    {
        EXPECT_FLOAT_EQ(run.glyphs[g].x, expected[g]) << g;
        EXPECT_FLOAT_EQ(run.glyphs[g].advance, 12.0f) << g;
        EXPECT_EQ(run.clusterStarts[g], clusters[g]) << g;
    }
}

} // namespace
