/*
 * Checks how CSS grid text turns into layout data: track templates, single tracks and lengths,
 * placements and aspect ratios. The first three tests call the parsers directly, mostly from
 * tables of input and expected result, and a refused input shows up as an empty Optional. The last
 * one puts the same kinds of text on a ResolvedStyle and lets ApplyStyle write them into a node,
 * where a refused value must leave the node's earlier one in place. Font-relative lengths rest on
 * the font sizes GridLengths supplies.
 */
#include "Foundation/Gui/Style/CssParser.h"
#include "Foundation/Gui/Style/StyleManager.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

// Both font sizes are 16, so 2em comes out as 32. The other members keep their defaults.
LengthContext GridLengths()
{
    LengthContext lengths;
    lengths.rootFontSize = 16.0f;
    lengths.fontSize = 16.0f;
    return lengths;
}

TEST(StyleGrid, TemplatesByTable)
{
    struct Row
    {
        char const* text;
        bool columns;
        int tracks; // -1: refused
        // -1 here and 0 in autoCount mean the template has no auto-fill. In "50px
        // repeat(auto-fill, 100px)" the fixed track takes index 0, so the repeated one is at 1.
        int autoIndex;
        int autoCount;
    };
    // Counts multiply out: three times two tracks is 6, and 2.7 is cut to 2. The limit of 1000 is
    // on the finished list, not on one repeat: repeat(500, 1px 2px) fills it, and the 3px after it
    // makes the template refused. Auto-fill may appear once and needs a length to count by, so 1fr
    // and 25% are refused while minmax(100px, 1fr) passes on its 100px.
    Row const rows[] = {
        {"repeat(3, 10px 1fr)", true, 6, -1, 0},
        {"repeat(2.7, 10px)", true, 2, -1, 0},
        {"repeat(0, 10px)", true, -1, -1, 0},
        {"repeat(-1, 10px)", true, -1, -1, 0},
        {"50px repeat(auto-fill, 100px)", true, 2, 1, 1},
        {"50px repeat(auto-fill, 100px)", false, -1, -1, 0},
        {"repeat(auto-fill, 10px) repeat(auto-fill, 20px)", true, -1, -1, 0},
        {"repeat(auto-fill, 1fr)", true, -1, -1, 0},
        {"repeat(auto-fill, 25%)", true, -1, -1, 0},
        {"repeat(auto-fill, minmax(100px, 1fr))", true, 1, 0, 1},
        {"none", true, 0, -1, 0},
        {"repeat(1000, 1px)", true, 1000, -1, 0},
        {"repeat(1001, 1px)", true, -1, -1, 0},
        {"repeat(100000000, 10px)", true, -1, -1, 0},
        {"repeat(500, 1px 2px) 3px", true, -1, -1, 0},
        {"repeat(2)", true, -1, -1, 0},
        {"10px bogus", true, -1, -1, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.text);
        // Starts at 7 so that a parse which forgot to reset it is noticed: "none" must leave -1
        // and 0 here.
        GridAutoRepeat repeat{7, 7};
        // A null repeat tells the parser that the caller has no place for auto-fill, so the same
        // text that passes as columns is refused.
        Optional<Array<GridTrack>> const tracks =
            detail::ParseGridTracks(View(row.text), GridLengths(), row.columns ? &repeat : nullptr);
        if (row.tracks < 0)
        {
            // Nothing is asked of repeat after a refusal, so its content is not to be relied on
            // then.
            EXPECT_FALSE(tracks.HasValue());
            continue;
        }
        ASSERT_TRUE(tracks.HasValue());
        EXPECT_EQ(static_cast<int>(tracks->Size()), row.tracks);
        EXPECT_EQ(repeat.index, row.autoIndex);
        EXPECT_EQ(repeat.count, row.autoCount);
    }
    // The pattern unrolls to 10px 1fr 10px 1fr 10px 1fr, so indices 4 and 5 are its third copy.
    // Without auto-fill a null repeat is accepted.
    Optional<Array<GridTrack>> const mixed = detail::ParseGridTracks(View("repeat(3, 10px 1fr)"), GridLengths(), nullptr);
    ASSERT_TRUE(mixed.HasValue());
    EXPECT_EQ((*mixed)[4].min.unit, LayoutUnit::Points);
    EXPECT_FLOAT_EQ((*mixed)[4].min.value, 10.0f);
    EXPECT_FLOAT_EQ((*mixed)[5].fr, 1.0f);
}

TEST(StyleGrid, TracksAndLengths)
{
    // The fraction goes into fr while max stays Auto, so code reading a track must look at fr
    // before it takes max for its upper bound.
    Optional<GridTrack> const minmax = detail::ParseTrack(View("minmax(100px, 1fr)"), GridLengths());
    ASSERT_TRUE(minmax.HasValue());
    EXPECT_EQ(minmax->min.unit, LayoutUnit::Points);
    EXPECT_FLOAT_EQ(minmax->min.value, 100.0f);
    EXPECT_EQ(minmax->max.unit, LayoutUnit::Auto);
    EXPECT_FLOAT_EQ(minmax->fr, 1.0f);

    // The three keywords give the same track; nothing in the result tells them apart.
    for (char const* text : {"min-content", "max-content", "auto"})
    {
        Optional<GridTrack> const track = detail::ParseTrack(View(text), GridLengths());
        ASSERT_TRUE(track.HasValue()) << text;
        EXPECT_EQ(track->min.unit, LayoutUnit::Auto);
        EXPECT_EQ(track->max.unit, LayoutUnit::Auto);
        EXPECT_EQ(track->fr, 0.0f);
    }
    Optional<LayoutLength> const percent = detail::TrackLength(View("25%"), GridLengths());
    ASSERT_TRUE(percent.HasValue());
    EXPECT_EQ(percent->unit, LayoutUnit::Percent);
    EXPECT_FLOAT_EQ(percent->value, 25.0f);
    // A percentage cannot be added to points before the container's size is known, so both parts
    // are kept: 10 in value and 50 in percent.
    Optional<LayoutLength> const calc = detail::TrackLength(View("calc(10px + 50%)"), GridLengths());
    ASSERT_TRUE(calc.HasValue());
    EXPECT_EQ(calc->unit, LayoutUnit::Mixed);
    EXPECT_FLOAT_EQ(calc->value, 10.0f);
    EXPECT_FLOAT_EQ(calc->percent, 50.0f);
    Optional<LayoutLength> const em = detail::TrackLength(View("2em"), GridLengths());
    ASSERT_TRUE(em.HasValue());
    EXPECT_FLOAT_EQ(em->value, 32.0f);

    // The unit alone or with a bare sign is no number. A negative one is read as it stands, so
    // Fraction itself does no range check.
    EXPECT_FALSE(detail::Fraction(View("fr")).HasValue());
    EXPECT_FALSE(detail::Fraction(View("-fr")).HasValue());
    EXPECT_FLOAT_EQ(*detail::Fraction(View("-2fr")), -2.0f);
    EXPECT_FALSE(detail::ParseTrack(View("minmax(1px)"), GridLengths()).HasValue());
}

TEST(StyleGrid, PlacementsAndAspectRatios)
{
    struct Row
    {
        char const* text;
        bool ok;
        int start;
        int span;
    };
    Row const rows[] = {
        {"2 / 5", true, 2, 3},      {"span 3", true, 0, 3},      {"2 / span 4", true, 2, 4},
        {"5 / 2", false, 0, 0},     {"span 3 / 7", false, 0, 0}, {"2 / auto", false, 0, 0},
        {"0", false, 0, 0},         {"3000", true, 1000, 1},     {"auto", true, 0, 1},
        {"span 5000", true, 0, 1000}, {"1 / 2 / 3", false, 0, 0}, {"span x", false, 0, 0},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.text);
        Optional<GridPlacement> const placement = detail::ParseGridPlacement(View(row.text));
        ASSERT_EQ(placement.HasValue(), row.ok);
        if (!row.ok)
            continue;
        EXPECT_EQ(placement->start, row.start);
        EXPECT_EQ(placement->span, row.span);
    }

    // 16 / 9 is about 1.7778. Auto is a value that was read, 0, and not a refusal, while a zero on
    // either side of the slash is refused.
    EXPECT_NEAR(*detail::ParseAspectRatio(View("16 / 9")), 1.7778f, 1e-3f);
    EXPECT_FLOAT_EQ(*detail::ParseAspectRatio(View("1.5")), 1.5f);
    EXPECT_FLOAT_EQ(*detail::ParseAspectRatio(View("auto")), 0.0f);
    for (char const* text : {"0 / 1", "4 / 0", "x", "1 / 2 / 3"})
        EXPECT_FALSE(detail::ParseAspectRatio(View(text)).HasValue()) << text;
}

// The grid rows of the written layout style, and a refused template leaving
// the unstyled one.
TEST(StyleGrid, ApplyStyleWritesGridMembers)
{
    UINode node;
    LayoutStyle before = node.GetLayoutStyle();
    // Gives the rows one 5-point track beforehand, so that a refused template can be told from one
    // that emptied the list.
    before.gridTemplateRows.PushBack(GridTrack{LayoutLength::Points(5.0f), LayoutLength::Points(5.0f), 0.0f});
    node.SetLayoutStyle(before);
    ResolvedStyle style;
    // Two of these are refused: 1001 rows exceed the track limit, and grid-auto-rows takes a
    // single track, not two.
    std::pair<char const*, char const*> const declarations[] = {
        {"grid-template-columns", "50px repeat(auto-fill, 100px)"},
        {"grid-template-rows", "repeat(1001, 1px)"},
        {"grid-auto-rows", "10px 20px"},
        {"grid-auto-columns", "3fr"},
        {"grid-column", "2 / span 4"},
        {"grid-row", "span 2"},
        {"aspect-ratio", "16 / 9"},
    };
    for (auto const& [name, value] : declarations)
        style.Set(View(name), View(value), false);
    ApplyStyle(node, style, nullptr, nullptr, GridLengths());
    LayoutStyle const& after = node.GetLayoutStyle();
    EXPECT_EQ(after.gridTemplateColumns.Size(), 2u);
    EXPECT_EQ(after.gridAutoRepeat.index, 1);
    EXPECT_EQ(after.gridAutoRepeat.count, 1);
    ASSERT_EQ(after.gridTemplateRows.Size(), 1u);
    EXPECT_FLOAT_EQ(after.gridTemplateRows[0].min.value, 5.0f);
    // The refused pair wrote neither of its tracks, so the automatic row is still Auto.
    EXPECT_EQ(after.gridAutoRows.min.unit, LayoutUnit::Auto);
    EXPECT_FLOAT_EQ(after.gridAutoColumns.fr, 3.0f);
    EXPECT_EQ(after.gridColumn.start, 2);
    EXPECT_EQ(after.gridColumn.span, 4);
    EXPECT_EQ(after.gridRow.span, 2);
    EXPECT_NEAR(after.aspectRatio, 1.7778f, 1e-3f);
}

} // namespace
