/*
 * Checks how LayOutText shortens a line that is too wide or is the last one allowed, and what then
 * happens to its glyphs, icons, underlines and links. The tests lay out text in a block face whose
 * letters are 10 wide, so the expected positions can be worked out by hand. EllipsisOf reduces a
 * finished layout to the kept byte offsets, the place of the ellipsis and the line width, which
 * the tests compare with their tables. A stub atlas decides whether the ellipsis character is
 * available, and the last test covers lines that are left whole although they are too wide.
 */
#include "Foundation/Gui/Text/Text.h"
#include "Foundation/Gui/Text/TextTestFonts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;

// Has every glyph but, when asked, the ellipsis character.
class EllipsisAtlas final : public fonts::IFontAtlas
{
public:
    explicit EllipsisAtlas(bool hasEllipsis) : m_hasEllipsis(hasEllipsis) {}

    core::u32 Width() const override { return 1; }
    core::u32 Height() const override { return 1; }
    core::Span<core::u8 const> PixelData() const override { return {}; }
    // -1 marks a missing glyph and also fails Contains. Other code points map to glyph 1, so a
    // full stop is available even when the ellipsis character is not.
    int GlyphFor(int codepoint) const override { return codepoint == 0x2026 && !m_hasEllipsis ? -1 : 1; }
    bool TryGetRegion(int, fonts::AtlasRegion&) const override { return false; }
    bool GetGlyphQuad(int, float&, float, fonts::GlyphQuad&) const override { return false; }
    bool GetGlyphQuadAt(int, float, float, fonts::GlyphQuad&) const override { return false; }
    bool Contains(int glyph) const override { return glyph > 0; }
    core::Float2 WhitePixelUV() const override { return {}; }

private:
    bool m_hasEllipsis;
};

struct EllipsisOutcome
{
    // Byte offsets of the kept glyphs from left to right.
    std::vector<core::u64> kept;
    // Stays negative when no ellipsis is found; zero would not do, since an ellipsis at the start
    // of a line stands at 0.
    float ellipsisX = -1.0f;
    core::u64 ellipsisGlyphs = 0;
    float width = 0.0f;
};

// Splits the glyph runs of one line into the ellipsis and the document's own text. The width is
// taken from the line record rather than added up from the glyphs, so both can be checked
// independently.
EllipsisOutcome EllipsisOf(TextLayout const& layout, core::u64 line)
{
    EllipsisOutcome outcome;
    std::vector<std::pair<float, core::u64>> glyphs;
    for (LaidOutGlyphs const& run : layout.glyphRuns)
    {
        if (run.line != line)
            continue;
        // A negative run index marks glyphs that belong to no run of the document, which here is
        // the ellipsis.
        if (run.run < 0)
        {
            outcome.ellipsisX = run.x;
            outcome.ellipsisGlyphs = run.glyphs.Size();
            continue;
        }
        for (core::u64 g = 0; g < run.glyphs.Size(); ++g)
            glyphs.emplace_back(run.glyphs[g].x, run.clusterStarts[g]);
    }
    // Sorting by x gives the order seen on screen whatever the order of the runs, so right-to-left
    // text shows up with falling byte offsets.
    std::sort(glyphs.begin(), glyphs.end());
    for (auto const& glyph : glyphs)
        outcome.kept.push_back(glyph.second);
    outcome.width = layout.lines[line].width;
    return outcome;
}

TEST(TextEllipsis, SidesKeepWhatFits)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        TextOverflow overflow;
        float maxWidth;
        std::vector<core::u64> kept;
        float ellipsisX;
        float width;
    };
    // At 55 the room for text is 45, so four letters stay and the line is 50 wide. In the middle
    // case the room of 50 gives 25 to each half; two letters fit in each, and the line is 20 + 10
    // + 20 = 50 wide. An ellipsis wider than the limit is still drawn whole, so those lines are 10
    // wide at a limit of 5. An ellipsisX of -1 means that no ellipsis is expected.
    Case const cases[] = {
        // 100 wide at 60 with a 10-wide ellipsis: glyphs ending by 50.01 stay.
        {TextOverflow::Ellipsis, 60.0f, {0, 1, 2, 3, 4}, 50.0f, 60.0f},
        {TextOverflow::Ellipsis, 55.0f, {0, 1, 2, 3}, 40.0f, 50.0f},
        // The kept tail starts where the ellipsis ends.
        {TextOverflow::EllipsisStart, 60.0f, {5, 6, 7, 8, 9}, 0.0f, 60.0f},
        // Each half gets half of the room left for text.
        {TextOverflow::EllipsisMiddle, 60.0f, {0, 1, 8, 9}, 20.0f, 50.0f},
        // Narrower than the ellipsis: only the ellipsis is left.
        {TextOverflow::Ellipsis, 5.0f, {}, 0.0f, 10.0f},
        {TextOverflow::EllipsisStart, 5.0f, {}, 0.0f, 10.0f},
        {TextOverflow::EllipsisMiddle, 5.0f, {}, 0.0f, 10.0f},
        // Fitting lines and Clip keep everything.
        {TextOverflow::Ellipsis, 120.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1.0f, 100.0f},
        {TextOverflow::Clip, 60.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, -1.0f, 100.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "overflow " << int(c.overflow) << " at " << c.maxWidth);
        TextLayoutStyle style = block.Style();
        style.wrap = false;
        style.maxWidth = c.maxWidth;
        style.overflow = c.overflow;
        TextLayout const layout = LayOutText(TextDocument::Plain(u8"abcdefghij"), style);
        ASSERT_EQ(layout.lines.Size(), 1u);
        EllipsisOutcome const outcome = EllipsisOf(layout, 0);
        EXPECT_EQ(outcome.kept, c.kept);
        EXPECT_FLOAT_EQ(outcome.ellipsisX, c.ellipsisX);
        EXPECT_FLOAT_EQ(outcome.width, c.width);
        EXPECT_EQ(layout.lines[0].ellipsized, c.ellipsisX >= 0.0f);
        // The offsets alone would not show whether the tail was moved. Its first letter stood at
        // 50 and must now stand at 10, right after the ellipsis. With nothing kept there is no
        // text glyph to look at.
        if (c.overflow == TextOverflow::EllipsisStart && !c.kept.empty())
        {
            EXPECT_FLOAT_EQ(layout.glyphRuns[0].glyphs[0].x, 10.0f);
        }
    }
}

TEST(TextEllipsis, MiddleKeepsTheIconsUnderlinesAndLinksOfBothHalves)
{
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.wrap = false;
    // The room of 50 again gives each half 25. On the left the icon takes 16 and "a" would end at
    // 26, so only the icon stays; on the right "ij" takes 20 and "h" would make it 30. The line is
    // 16 + 10 + 20 = 46 wide.
    style.maxWidth = 60.0f;
    style.overflow = TextOverflow::EllipsisMiddle;
    // An icon 16 wide, then "abcdefgh" (16 to 96) and an underlined link "ij" (96 to 116).
    TextDocument const document =
        detail::TextMarkupParser(u8"[icon=p.png]abcdefgh[u][link=L]ij[/link][/u]", nullptr).Parse();
    TextLayout const layout = LayOutText(document, style);
    ASSERT_EQ(layout.lines.Size(), 1u);
    EllipsisOutcome const outcome = EllipsisOf(layout, 0);
    // The icon takes three bytes of the document's text, so the eight letters after it are bytes 3
    // to 10 and "ij" is 11 and 12. The icon is not among the glyphs and is checked separately.
    EXPECT_EQ(outcome.kept, (std::vector<core::u64>{11, 12}));
    EXPECT_FLOAT_EQ(outcome.ellipsisX, 16.0f);
    EXPECT_FLOAT_EQ(outcome.width, 46.0f);
    ASSERT_EQ(layout.icons.Size(), 1u);
    EXPECT_FLOAT_EQ(layout.icons[0].x, 0.0f);
    ASSERT_EQ(layout.decorations.Size(), 1u);
    // The underline and the link must move left with their letters, from 96 to 26, and keep their
    // full width of 20.
    EXPECT_FLOAT_EQ(layout.decorations[0].x, 26.0f);
    EXPECT_FLOAT_EQ(layout.decorations[0].width, 20.0f);
    ASSERT_EQ(layout.links.Size(), 1u);
    EXPECT_FLOAT_EQ(layout.links[0].x, 26.0f);
    EXPECT_FLOAT_EQ(layout.links[0].width, 20.0f);
}

TEST(TextEllipsis, CutsDropIconsWholeAndShortenUnderlines)
{
    foundation::gui::testing::BlockFace block;
    TextLayoutStyle style = block.Style();
    style.wrap = false;
    // The ellipsis leaves 40 for text, which "abcd" fills exactly. The icon after it would end at
    // 56 and is dropped whole.
    style.maxWidth = 50.0f;
    style.overflow = TextOverflow::Ellipsis;
    // "ab" then an icon 16 wide crossing the cut at 40, then underlined "cdefg".
    TextDocument const document = detail::TextMarkupParser(u8"ab[u]cd[icon=p.png]efg[/u]", nullptr).Parse();
    TextLayout const layout = LayOutText(document, style);
    EllipsisOutcome const outcome = EllipsisOf(layout, 0);
    EXPECT_EQ(outcome.kept, (std::vector<core::u64>{0, 1, 2, 3}));
    EXPECT_TRUE(layout.icons.IsEmpty());
    ASSERT_FALSE(layout.decorations.IsEmpty());
    EXPECT_FLOAT_EQ(layout.decorations[0].x, 20.0f);
    // The underline starts under "c" at 20 and stops with the last kept letter, so it does not run
    // on below the ellipsis.
    EXPECT_FLOAT_EQ(layout.decorations[0].x + layout.decorations[0].width, 40.0f);
}

TEST(TextEllipsis, LastKeptLineEndsWithTheEllipsisAtItsLogicalEnd)
{
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        char const* text;
        core::u8 mode;
        std::vector<core::u64> kept;
        float ellipsisX;
        float width;
    };
    // Both first lines are 20 wide and would fit in 100, so the ellipsis comes from the line limit
    // and not from the width. In the second case each letter takes two bytes. The line fills 70 to
    // 100: the ellipsis at 70, the letter at byte 2 at 80 and the one at byte 0 at 90.
    Case const cases[] = {
        {"ab\ncd", 1, {0, 1}, 20.0f, 30.0f},
        // Right to left: the ellipsis goes to the left, the line aligns right.
        {"\u05d0\u05d1\n\u05d2", 0, {2, 0}, 70.0f, 30.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextLayoutStyle style = block.Style();
        style.maxWidth = 100.0f;
        style.maxLines = 1;
        // Start follows the direction of the text, which is what puts the right-to-left line
        // against the right edge.
        style.align = TextHAlign::Start;
        style.overflow = TextOverflow::Ellipsis;
        style.direction.mode = c.mode;
        std::string const text = c.text;
        TextLayout const layout = LayOutText(TextDocument::Plain(foundation::gui::testing::View(text)), style);
        ASSERT_TRUE(layout.truncated);
        ASSERT_EQ(layout.lines.Size(), 1u);
        EllipsisOutcome const outcome = EllipsisOf(layout, 0);
        EXPECT_EQ(outcome.kept, c.kept);
        EXPECT_FLOAT_EQ(outcome.ellipsisX, c.ellipsisX);
        EXPECT_FLOAT_EQ(outcome.width, c.width);
    }
}

TEST(TextEllipsis, TextOfTheEllipsisFollowsTheAtlas)
{
    foundation::gui::testing::BlockFace block;
    EllipsisAtlas without(false);
    EllipsisAtlas with(true);
    struct Case
    {
        fonts::IFontAtlas* atlas;
        char const* text;
        core::u64 glyphs;
        float width;
    };
    // Without an atlas the ellipsis character is used, just as with an atlas that has it. Only an
    // atlas that lacks it leads to three full stops.
    Case const cases[] = {
        {nullptr, "\u2026", 1, 60.0f},
        {&with, "\u2026", 1, 60.0f},
        {&without, "...", 3, 60.0f},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        block.cached.atlas = c.atlas;
        // The choice is checked directly first; the glyph count below then shows that the layout
        // uses the same text.
        EXPECT_EQ(foundation::gui::testing::Text(detail::EllipsisText(&block.cached)), c.text);
        TextLayoutStyle style = block.Style();
        style.wrap = false;
        style.maxWidth = 60.0f;
        style.overflow = TextOverflow::Ellipsis;
        TextLayout const layout = LayOutText(TextDocument::Plain(u8"abcdefghij"), style);
        EllipsisOutcome const outcome = EllipsisOf(layout, 0);
        EXPECT_EQ(outcome.ellipsisGlyphs, c.glyphs);
        // Only an upper bound, because the point here is that the longer replacement is also
        // counted against the limit.
        EXPECT_LE(outcome.width, c.width);
    }
    // Locals are destroyed in reverse order, so both atlases go before `block`. Clearing the
    // pointer keeps the face from referring to a destroyed atlas.
    block.cached.atlas = nullptr;
}

TEST(TextEllipsis, LinesWithoutShapedTextStayWhole)
{
    foundation::gui::testing::BlockFace unshaped(false);
    foundation::gui::testing::BlockFace block;
    struct Case
    {
        fonts::CachedFont* face;
        char const* source;
    };
    // One line has letters in a face created without shaping, the other has only icons. Neither
    // offers shaped glyphs to cut, so both keep their full width.
    Case const cases[] = {{&unshaped.cached, "abcdefghij"}, {&block.cached, "[icon=a.png][icon=b.png][icon=c.png]"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.source);
        TextLayoutStyle style;
        style.font = c.face;
        style.wrap = false;
        style.maxWidth = 30.0f;
        style.overflow = TextOverflow::Ellipsis;
        std::string const source = c.source;
        TextLayout const layout =
            LayOutText(detail::TextMarkupParser(foundation::gui::testing::View(source), nullptr).Parse(), style);
        ASSERT_EQ(layout.lines.Size(), 1u);
        EXPECT_FALSE(layout.lines[0].ellipsized);
        // Proves that the line really is wider than its limit, so the missing ellipsis cannot be
        // explained by a line that fits.
        EXPECT_GT(layout.lines[0].width, 30.0f);
    }
}

} // namespace
