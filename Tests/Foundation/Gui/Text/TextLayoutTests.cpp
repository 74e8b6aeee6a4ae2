/*
 * Pins how LayOutText turns a document and a style into lines, glyph runs, underlines, links and
 * icons, down to exact positions. A block font without a shaper makes each glyph ten units wide,
 * so the expected numbers can be worked out by hand. Tests that need real shaping or a choice of
 * faces borrow a shared TrueType service and skip when it is null. The later tests go below the
 * layout and call the steps it is built from: resolving a run's faces, cutting text into stretches
 * by face, measuring a piece and finding the prefix that fits a width.
 */
#include "Foundation/Gui/Text/TextLayout.h"

#include "Foundation/Fonts/Bidi/BidiAlgorithm.h"
#include "Foundation/Fonts/HarfBuzz/HarfBuzzShaping.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <fstream>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Owns both the font and the cache entry that points at it. The numbers expected below follow from
// its metrics: 10 wide, 12 above the baseline and 4 below it, so a line is 16 high.
struct LayoutBlock
{
    // Without a shaper: its runs are unshaped.
    foundation::gui::testing::BlockFont font;
    fonts::CachedFont cached{core::DefaultAllocator(), nullptr, nullptr, nullptr};

    // With latinOnly the font lacks ideographs, which the fallback test uses to force a second
    // face.
    explicit LayoutBlock(bool latinOnly = false) : font(latinOnly) { cached.font = &font; }
    // The font is a member here and not the entry's to manage, so the pointer is taken out before
    // the entry's own destructor runs. Members go in reverse order, the entry before the font.
    ~LayoutBlock() { cached.font = nullptr; }

    // The style only borrows the entry's address, so the block has to outlive the style and the
    // layouts made with it.
    TextLayoutStyle Style()
    {
        TextLayoutStyle style;
        style.font = &cached;
        return style;
    }
};

// Null when the test fonts are not installed. Tests that dereference the result go through the
// macro below first.
fonts::TrueTypeFontService* LayoutFonts()
{
    return foundation::gui::testing::TextTestFonts();
}

// GTEST_SKIP returns from the function it stands in, so this works only directly in a test body,
// not in a helper. The open if would also capture an else written after it.
#define LAYOUT_NEED_FONTS()                                                                                          \
    if (LayoutFonts() == nullptr)                                                                                    \
    GTEST_SKIP() << "the test fonts (fonts-roboto-unhinted, fonts-dejavu-core, fonts-droid-fallback) are missing"

// Reduces each line to its byte range, end excluded, so that a whole layout compares in one
// EXPECT_EQ.
std::vector<std::pair<core::u64, core::u64>> LayoutLineRanges(TextLayout const& layout)
{
    std::vector<std::pair<core::u64, core::u64>> ranges;
    for (LaidOutLine const& line : layout.lines)
        ranges.emplace_back(line.start, line.end);
    return ranges;
}

// Checks line breaking without a shaper: where the byte ranges are cut, which widths are reported,
// and that the lines stack to the layout's height.
TEST(TextLayout, LinesBreakAtSpacesAndLineFeeds)
{
    LayoutBlock block;
    TextLayoutStyle style = block.Style();
    struct Case
    {
        char const* text;
        // Zero means no limit: "ab cd ef" at 0 stays one line of 80.
        float maxWidth;
        // Allows a cut inside a word. Without it "abcdef " stays whole at 60 although the limit is
        // 30; with it "abcdefg" becomes 30, 30 and 10.
        bool breakWords;
        std::vector<std::pair<core::u64, core::u64>> lines;
        // Trailing spaces belong to a line's range but not to its width: "ab" with six spaces
        // covers bytes 0 to 8 and measures 20.
        std::vector<float> widths;
    };
    // A line feed belongs to no line, so "a\n" gives 0 to 1 and then an empty line at 2. "abc" at
    // a limit of 5 still puts one glyph on each line, although none fits; otherwise breaking could
    // not advance.
    Case const cases[] = {
        {"", 0, false, {{0, 0}}, {0}},
        {"a\n", 0, false, {{0, 1}, {2, 2}}, {10, 0}},
        {"a\n\nb", 0, false, {{0, 1}, {2, 2}, {3, 4}}, {10, 0, 10}},
        // "ab " fits in 35, "ab cd" does not.
        {"ab cd", 35, false, {{0, 3}, {3, 5}}, {20, 20}},
        {"ab      ", 25, false, {{0, 8}}, {20}},
        {"abcdef gh", 30, false, {{0, 7}, {7, 9}}, {60, 20}},
        {"abcdefg", 30, true, {{0, 3}, {3, 6}, {6, 7}}, {30, 30, 10}},
        {"abc", 5, true, {{0, 1}, {1, 2}, {2, 3}}, {10, 10, 10}},
        {"ab cd ef", 0, false, {{0, 8}}, {80}},
    };
    for (Case const& c : cases)
    {
        // The style is shared by the cases, so both fields are set each time and nothing carries
        // over from the case before.
        style.maxWidth = c.maxWidth;
        style.breakWords = c.breakWords;
        TextLayout const layout = LayOutText(TextDocument::Plain(View(c.text)), style);
        EXPECT_EQ(LayoutLineRanges(layout), c.lines) << c.text;
        std::vector<float> widths;
        for (LaidOutLine const& line : layout.lines)
            widths.push_back(line.width);
        EXPECT_EQ(widths, c.widths) << c.text;
        // Lines stack without gaps, each as high as the face.
        float top = 0.0f;
        // Exact float comparison works because the heights are small whole numbers that add up
        // without rounding.
        for (LaidOutLine const& line : layout.lines)
        {
            EXPECT_EQ(line.top, top) << c.text;
            EXPECT_EQ(line.height, 16.0f) << c.text;
            EXPECT_EQ(line.baseline, top + 12.0f) << c.text;
            top += line.height;
        }
        EXPECT_EQ(layout.size.y, top) << c.text;
    }
}

// Runs one style through several settings in turn, so each block depends on the fields that the
// blocks before it set or reset.
TEST(TextLayout, LineHeightLimitAlignmentAndDecorations)
{
    LayoutBlock block;
    TextLayoutStyle style = block.Style();
    // The 4 units beyond the face's 16 are split evenly above and below: the first baseline is 12
    // + 2 = 14, the second 20 + 14 = 34.
    style.lineHeight = 20.0f;
    TextLayout const tall = LayOutText(TextDocument::Plain(View("a\nb")), style);
    ASSERT_EQ(tall.lines.Size(), 2u);
    EXPECT_EQ(tall.lines[0].height, 20.0f);
    EXPECT_EQ(tall.lines[0].baseline, 14.0f);
    EXPECT_EQ(tall.lines[1].baseline, 34.0f);

    // Zero returns to the face's own height, so the two lines kept are 32 high in total.
    style.lineHeight = 0.0f;
    style.maxLines = 2;
    TextLayout const limited = LayOutText(TextDocument::Plain(View("a\nb\nc\nd")), style);
    EXPECT_EQ(limited.lines.Size(), 2u);
    EXPECT_TRUE(limited.truncated);
    EXPECT_EQ(limited.size.y, 32.0f);
    // The lines cut off leave no glyph runs behind: one run for each of the two lines kept.
    EXPECT_EQ(limited.glyphRuns.Size(), 2u);

    // A 60-wide line centred in 100 moves by 20.
    style.maxLines = 0;
    style.maxWidth = 100.0f;
    style.align = TextHAlign::Center;
    TextLayout const sixty = LayOutText(TextDocument::Plain(View("abcdef")), style);
    EXPECT_EQ(sixty.lines[0].x, 20.0f);
    EXPECT_EQ(sixty.glyphRuns[0].x, 20.0f);
    // Glyph positions include the line's shift: 20 + 5 * 10 = 70.
    EXPECT_EQ(sixty.glyphRuns[0].glyphs[5].x, 70.0f);

    // Boxes move with the glyphs: a 96-wide line of words, a space and an icon.
    TextDocument const document =
        detail::TextMarkupParser(View("[u][link=l]abc def[/link][/u] [icon=i.png]"), nullptr).Parse();
    // The width is 40 for "abc ", 30 for "def", 10 for the space and 16 for the icon, 96 in all,
    // so centring in 100 moves it by 2.
    TextLayout const centred = LayOutText(document, style);
    ASSERT_EQ(centred.lines.Size(), 1u);
    EXPECT_EQ(centred.lines[0].width, 96.0f);
    EXPECT_EQ(centred.lines[0].x, 2.0f);
    // The linked words make one run each, and the space after the markup is a third, because it
    // carries neither underline nor link.
    ASSERT_EQ(centred.glyphRuns.Size(), 3u);
    EXPECT_EQ(centred.glyphRuns[0].x, 2.0f);
    EXPECT_EQ(centred.glyphRuns[0].glyphs[1].x, 12.0f);
    EXPECT_TRUE(centred.glyphRuns[0].unshaped);
    EXPECT_EQ(centred.glyphRuns[1].x, 42.0f);
    // A word followed on its line is underlined with its space.
    ASSERT_EQ(centred.decorations.Size(), 2u);
    EXPECT_EQ(centred.decorations[0].x, 2.0f);
    EXPECT_EQ(centred.decorations[0].width, 40.0f);
    EXPECT_EQ(centred.decorations[1].x, 42.0f);
    EXPECT_EQ(centred.decorations[1].width, 30.0f);
    EXPECT_EQ(centred.decorations[0].y, 18.0f); // the icon raises the ascent to 16
    ASSERT_EQ(centred.links.Size(), 2u);
    EXPECT_EQ(centred.links[1].x, 42.0f);
    // A link's box is as high as its line: the icon's 16 above the baseline plus the face's 4
    // below it.
    EXPECT_EQ(centred.links[0].height, 20.0f);
    // The icon: 16 square on the baseline, three bytes of text.
    ASSERT_EQ(centred.icons.Size(), 1u);
    // The shift of 2 plus the 80 of text before the icon.
    EXPECT_EQ(centred.icons[0].x, 82.0f);
    EXPECT_EQ(centred.icons[0].y, 0.0f);
    EXPECT_EQ(centred.icons[0].width, 16.0f);
    // The icon stands in the text as U+FFFC, three bytes in UTF-8, so the line ends at 8 + 3 = 11.
    EXPECT_EQ(Text(centred.text.View()), "abc def \xEF\xBF\xBC");
    EXPECT_EQ(centred.lines[0].end, 11u);

    // The last word of a line is underlined without its spaces.
    style.align = TextHAlign::Left;
    TextLayout const last = LayOutText(detail::TextMarkupParser(View("[u]ab  [/u]"), nullptr).Parse(), style);
    ASSERT_EQ(last.decorations.Size(), 1u);
    EXPECT_EQ(last.decorations[0].width, 20.0f);

    // For left-to-right text the end is the right side: 100 - 60 = 40.
    style.align = TextHAlign::End;
    TextLayout const right = LayOutText(TextDocument::Plain(View("abcdef")), style);
    EXPECT_EQ(right.lines[0].x, 40.0f);
    // Without a width there is nothing to align within, so the line stays at 0 even with End.
    style.maxWidth = 0.0f;
    TextLayout const unbounded = LayOutText(TextDocument::Plain(View("abcdef")), style);
    EXPECT_EQ(unbounded.lines[0].x, 0.0f);
    EXPECT_EQ(unbounded.size.x, 60.0f);

    // The style's colour applies to runs that name none; a colour in the markup wins for its own
    // run and splits the text in two.
    style.color = core::Color{0, 1, 0, 1};
    TextLayout const coloured = LayOutText(detail::TextMarkupParser(View("a[color=red]b"), nullptr).Parse(), style);
    ASSERT_EQ(coloured.glyphRuns.Size(), 2u);
    EXPECT_EQ(coloured.glyphRuns[0].color.g, 1.0f);
    EXPECT_EQ(coloured.glyphRuns[1].color.r, 1.0f);

    // Without any face, lines are still made, empty of glyphs.
    TextLayoutStyle bare;
    TextLayout const faceless = LayOutText(TextDocument::Plain(View("a b")), bare);
    EXPECT_EQ(faceless.lines.Size(), 1u);
    EXPECT_EQ(faceless.lines[0].height, 0.0f);
    EXPECT_TRUE(faceless.glyphRuns.IsEmpty());
}

// Checks real shaping: spacing is added to the shaped advances, while clusters keep their byte
// ranges in the text.
TEST(TextLayout, ShapedPiecesTakeLetterSpacing)
{
    LAYOUT_NEED_FONTS();
    TextLayoutStyle style;
    style.font = LayoutFonts()->GetFont(u8"Roboto", 16.0f);
    ASSERT_NE(style.font, nullptr);
    // Without a shaper the runs would come out unshaped, and this test would check the wrong path.
    ASSERT_NE(style.font->shaper, nullptr);
    TextLayout const plain = LayOutText(TextDocument::Plain(View("abc")), style);
    style.letterSpacing = 2.0f;
    TextLayout const spaced = LayOutText(TextDocument::Plain(View("abc")), style);
    ASSERT_EQ(plain.glyphRuns.Size(), 1u);
    ASSERT_EQ(spaced.glyphRuns.Size(), 1u);
    EXPECT_FALSE(spaced.glyphRuns[0].unshaped);
    // The spacing follows each glyph, the last one too: 3 * 2 = 6.
    EXPECT_FLOAT_EQ(spaced.glyphRuns[0].width, plain.glyphRuns[0].width + 6.0f);
    ASSERT_EQ(spaced.glyphRuns[0].glyphs.Size(), 3u);
    for (core::u64 i = 0; i < 3; ++i)
    {
        // A glyph moves by the spacing of the glyphs before it: 0, 2 and 4.
        EXPECT_FLOAT_EQ(spaced.glyphRuns[0].glyphs[i].x, plain.glyphRuns[0].glyphs[i].x + 2.0f * i);
        EXPECT_EQ(spaced.glyphRuns[0].clusterStarts[i], i);
        EXPECT_EQ(spaced.glyphRuns[0].clusterEnds[i], i + 1);
    }
    // A shaped word starts at its piece's pen position on the line's baseline.
    TextLayout const words = LayOutText(TextDocument::Plain(View("ab cd")), style);
    // The space stays with the first word, so the second run starts at byte 3.
    ASSERT_EQ(words.glyphRuns.Size(), 2u);
    EXPECT_GT(words.glyphRuns[1].x, 0.0f);
    EXPECT_FLOAT_EQ(words.glyphRuns[1].glyphs[0].x, words.glyphRuns[1].x);
    EXPECT_EQ(words.glyphRuns[1].glyphs[0].y, words.lines[0].baseline);
    EXPECT_EQ(words.glyphRuns[1].clusterStarts[0], 3u);

    // "a" then a line feed: the empty last line has the face's height.
    TextLayout const broken = LayOutText(TextDocument::Plain(View("a\n")), style);
    ASSERT_EQ(broken.lines.Size(), 2u);
    EXPECT_EQ(broken.lines[1].start, 2u);
    EXPECT_EQ(broken.lines[1].height, broken.lines[0].height);
    EXPECT_GT(broken.lines[1].height, 0.0f);
}

// Checks the choice of faces in three steps: which name a weight asks for first, what is
// synthesized when no face matches, and which fallbacks join the primary.
TEST(TextLayout, RunFacesByWeightItalicAndFallback)
{
    LAYOUT_NEED_FONTS();
    fonts::TrueTypeFontService& service = *LayoutFonts();

    // The first face name tried shows the weight a bold run asks for.
    class Recording final : public fonts::IFontService
    {
    public:
        // Keeps a reference to the wrapped service and forwards to it; the family lookup is the
        // one call that also records.
        explicit Recording(fonts::IFontService& inner) : m_inner(inner) {}
        fonts::CachedFont* GetFont(float size) override { return m_inner.GetFont(size); }
        fonts::CachedFont* GetFont(core::StringView family, float size) override { return m_inner.GetFont(family, size); }
        image::ImageData* GetAtlasTexture(fonts::CachedFont* font) override { return m_inner.GetAtlasTexture(font); }
        image::ImageData* GetAtlasTexture(core::StringView family, float size) override
        {
            return m_inner.GetAtlasTexture(family, size);
        }
        void ReleaseFont(fonts::CachedFont* font) override { m_inner.ReleaseFont(font); }
        core::StringView DefaultFontFamily() const override { return m_inner.DefaultFontFamily(); }
        bool HasFamily(core::StringView family) const override
        {
            asked.push_back(Text(family));
            return m_inner.HasFamily(family);
        }
        // Mutable because HasFamily is const. The order matters, as the test reads the first name.
        mutable std::vector<std::string> asked;

    private:
        fonts::IFontService& m_inner;
    };
    Recording recording(service);
    struct WeightCase
    {
        core::u16 styleWeight;
        char const* firstAsked;
    };
    // Bold is relative to the text's own weight: 300 leads to the regular name, 400 to Bold and
    // 600 to Black.
    WeightCase const weights[] = {{300, "Body"}, {400, "Body Bold"}, {600, "Body Black"}};
    // With a family of its own: bold at weight 300 would otherwise be the plain case.
    TextRun bold;
    bold.bold = true;
    bold.fontFamily = core::String(u8"Body");
    for (WeightCase const& c : weights)
    {
        TextLayoutStyle style;
        style.fontService = &recording;
        style.family = core::String(u8"Body");
        style.weight = c.styleWeight;
        // The list grows over the cases, so it is emptied before each call; else asked[0] would be
        // the first case's name.
        recording.asked.clear();
        (void)ResolveRunFont(bold, style);
        ASSERT_FALSE(recording.asked.empty());
        EXPECT_EQ(recording.asked[0], c.firstAsked) << c.styleWeight;
    }

    struct FaceCase
    {
        core::u16 weight;
        bool italic;
        char const* name;
        bool syntheticBold;
        bool syntheticItalic;
    };
    // For 700 italic the slanted face wins and the weight is synthesized, rather than the other
    // way round. Weights 600 and 650 already take the bold face, with nothing synthesized.
    FaceCase const faces[] = {
        {650, false, "Body Bold", false, false}, {700, true, "Body Italic", true, false},
        {700, false, "Body Bold", false, false}, {400, true, "Body Italic", false, false},
        {300, false, "Body", false, false},      {600, false, "Body Bold", false, false},
    };
    for (FaceCase const& c : faces)
    {
        detail::FaceChoice const choice = detail::ChooseFace(service, u8"Body", c.weight, c.italic);
        EXPECT_EQ(Text(choice.name.View()), c.name) << c.weight << " " << c.italic;
        EXPECT_EQ(choice.syntheticBold, c.syntheticBold) << c.weight << " " << c.italic;
        EXPECT_EQ(choice.syntheticItalic, c.syntheticItalic) << c.weight << " " << c.italic;
    }
    // This family answers with its regular face, so both traits have to be synthesized.
    detail::FaceChoice const onlyRegular = detail::ChooseFace(service, u8"DejaVu Sans", 600, true);
    EXPECT_EQ(Text(onlyRegular.name.View()), "DejaVu Sans");
    EXPECT_TRUE(onlyRegular.syntheticBold);
    EXPECT_TRUE(onlyRegular.syntheticItalic);

    // A plain run keeps the base font; a run in its own family falls back to
    // the text's family first, then the list, without duplicates.
    TextLayoutStyle style;
    style.fontService = &service;
    style.font = service.GetFont(u8"Roboto", 16.0f);
    style.family = core::String(u8"Body");
    // Quotes, stray spaces and empty entries are dropped while splitting.
    style.fallbacks = core::String(u8" 'Droid' , \"DejaVu Sans\",, Roboto, Missing");
    ResolvedRunFont const plain = ResolveRunFont(TextRun{}, style);
    EXPECT_EQ(plain.primary, style.font);
    TextRun own;
    own.fontFamily = core::String(u8"DejaVu Sans");
    ResolvedRunFont const resolved = ResolveRunFont(own, style);
    // Comparing pointers relies on the service returning the same entry for the same family and
    // size.
    EXPECT_EQ(resolved.primary, service.GetFont(u8"DejaVu Sans", 16.0f));
    // The candidates are Body, Droid, DejaVu Sans, Roboto and Missing. DejaVu Sans is the primary
    // already and Missing is not found, which leaves three.
    ASSERT_EQ(resolved.fallbackCount, 3u);
    EXPECT_EQ(resolved.fallbacks[0], service.GetFont(u8"Body", 16.0f));
    EXPECT_EQ(resolved.fallbacks[1], service.GetFont(u8"Droid", 16.0f));
    EXPECT_EQ(resolved.fallbacks[2], service.GetFont(u8"Roboto", 16.0f));

    // At most four fallbacks.
    style.fallbacks = core::String(u8"Droid, DejaVu Sans, Body Bold, Body Italic, Roboto");
    // Body comes first and DejaVu Sans is skipped again, so Body Italic takes the fourth place and
    // Roboto is left out.
    ResolvedRunFont const capped = ResolveRunFont(own, style);
    EXPECT_EQ(capped.fallbackCount, 4u);
    EXPECT_EQ(capped.fallbacks[3], service.GetFont(u8"Body Italic", 16.0f));
    EXPECT_EQ(capped.FaceCount(), 5u);

    // The fallback face draws what the primary lacks, cut into runs by face.
    style.fallbacks = core::String(u8"Droid");
    ResolvedRunFont const cjk = ResolveRunFont(TextRun{}, style);
    ASSERT_EQ(cjk.fallbackCount, 1u);
    TextLayout const layout = LayOutText(TextDocument::Plain(View("ab\xE6\x97\xA5\xE6\x9C\xAC")), style);
    ASSERT_EQ(layout.glyphRuns.Size(), 2u);
    EXPECT_EQ(layout.glyphRuns[0].font, cjk.primary);
    EXPECT_EQ(layout.glyphRuns[1].font, cjk.fallbacks[0]);
    // "ab" takes two bytes and the two ideographs three each, so the second run covers bytes 2 to
    // 8.
    EXPECT_EQ(layout.glyphRuns[1].start, 2u);
    EXPECT_EQ(layout.glyphRuns[1].end, 8u);
    EXPECT_GT(layout.glyphRuns[1].x, layout.glyphRuns[0].x);
}

// Checks that text stays in the current face while that face has the characters, instead of going
// back to the primary for each digit.
TEST(TextLayout, DigitsAfterIdeographsStayWithTheirFace)
{
    // Only the fallback has the ideographs; both have the digits.
    LayoutBlock latin(true);
    LayoutBlock wide;
    ResolvedRunFont font;
    font.primary = &latin.cached;
    font.fallbacks[0] = &wide.cached;
    font.fallbackCount = 1;
    // Face 0 is the primary and fallbacks count from 1.
    EXPECT_EQ(font.FaceFor(0x65E5), 1u);
    EXPECT_EQ(font.FaceFor('1'), 0u);
    std::vector<std::pair<core::u64, std::string>> stretches;
    // Digits and the space stay in face 1, and the primary resumes at the word "cd". The literal
    // is split before the digits because a hex escape would otherwise swallow them.
    detail::ForEachFaceStretch(font, View("ab \xE6\x97\xA5\xE6\x9C\xAC" "123 cd"),
                               [&](core::u64 face, core::StringView text) { stretches.emplace_back(face, Text(text)); });
    std::vector<std::pair<core::u64, std::string>> const expected = {
        {0, "ab "}, {1, "\xE6\x97\xA5\xE6\x9C\xAC" "123 "}, {0, "cd"}};
    EXPECT_EQ(stretches, expected);
    core::u32 mask = 0;
    // Both characters come from the fallback, 10 wide each. The mask has a bit for each face used,
    // so face 1 alone gives 2.
    EXPECT_EQ(detail::MeasureInFaces(font, View("\xE6\x97\xA5" "1"), &mask), 20.0f);
    EXPECT_EQ(mask, 2u);
}

// Checks the helpers that measure a single piece and split family lists, without laying out text.
TEST(TextLayout, PieceMeasuring)
{
    LayoutBlock block;
    detail::TextPiece piece;
    piece.font.primary = &block.cached;
    piece.text = View("ab   ");
    // With a spacing of 1 each glyph takes 11: five make 55, and the three spaces at the end make
    // 33.
    detail::MeasurePiece(piece, 1.0f);
    EXPECT_EQ(piece.width, 55.0f);
    EXPECT_EQ(piece.trailing, 33.0f);
    EXPECT_EQ(piece.ascent, 12.0f);
    EXPECT_EQ(piece.descent, 4.0f);

    detail::TextPiece spaces;
    spaces.font.primary = &block.cached;
    spaces.text = View("   ");
    detail::MeasurePiece(spaces, 0.0f);
    EXPECT_EQ(spaces.trailing, spaces.width);

    detail::TextPiece word;
    word.font.primary = &block.cached;
    word.text = View("abc");
    // At least one character is returned even when it does not fit, so a caller that cuts a word
    // always moves on.
    EXPECT_EQ(detail::FittingPrefix(word, 5.0f, 0.0f), 1u);
    EXPECT_EQ(detail::FittingPrefix(word, 25.0f, 0.0f), 2u);
    EXPECT_EQ(detail::FittingPrefix(word, 99.0f, 0.0f), 3u);
    // An e followed by a combining accent is one unit of three bytes, so the cut does not fall
    // between them.
    word.text = View("e\xCC\x81" "x");
    EXPECT_EQ(detail::FittingPrefix(word, 5.0f, 0.0f), 3u);

    std::vector<std::string> names;
    ForEachFamily(View(" , 'Noto Sans' , , \"Emoji\",,"), [&](core::StringView name) { names.push_back(Text(name)); });
    EXPECT_EQ(names, (std::vector<std::string>{"Noto Sans", "Emoji"}));
    names.clear();
    ForEachFamily(View(""), [&](core::StringView name) { names.push_back(Text(name)); });
    EXPECT_TRUE(names.empty());

    FontSelection a;
    FontSelection b;
    EXPECT_TRUE(a == b);
    b.families = core::String(u8"Body");
    EXPECT_FALSE(a == b);
}

} // namespace
