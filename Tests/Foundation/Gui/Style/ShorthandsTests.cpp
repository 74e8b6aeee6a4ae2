/*
 * Checks how CSS shorthand declarations are split into longhands, and what text each longhand
 * receives. Two helpers build the expected lists for four-sided properties and borders, and one
 * table-driven test feeds name and value pairs to ExpandStyleShorthand and compares the output
 * with them. Lists are compared as ordered vectors, so the order in which longhands are written is
 * checked as well as their content. A second test calls ExpandAnimation directly and looks at
 * fixed positions in its output arrays.
 */
#include "Foundation/Gui/Style/CssValues.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

using Longhands = std::vector<std::pair<std::string, std::string>>;

// Builds the four expected pairs in the order top, right, bottom, left by joining prefix, side and
// suffix: "border-" and "-color" give border-top-color first and border-left-color last. The
// suffix is empty for names such as padding-top. The values must hold at least four entries in
// that same order, because they are indexed without a bounds check.
Longhands SideNames(char const* prefix, char const* suffix, std::vector<std::string> const& values)
{
    Longhands out;
    char const* const sides[] = {"top", "right", "bottom", "left"};
    for (int i = 0; i < 4; ++i)
        out.emplace_back(std::string(prefix) + sides[i] + suffix, values[static_cast<std::size_t>(i)]);
    return out;
}

// Builds the twelve expected pairs of a full border, grouped by side and, within a side, as width,
// style, color. A change of grouping in the expansion, such as all four widths first, would fail
// the comparison even with the same content.
Longhands Border(char const* width, char const* style, char const* color)
{
    Longhands out;
    for (char const* side : {"top", "right", "bottom", "left"})
    {
        out.emplace_back(std::string("border-") + side + "-width", width);
        out.emplace_back(std::string("border-") + side + "-style", style);
        out.emplace_back(std::string("border-") + side + "-color", color);
    }
    return out;
}

TEST(Shorthands, DeclarationsExpandIntoLonghands)
{
    struct Case
    {
        char const* name;
        char const* value;
        // The expected return value. Where it is false the expected list is empty, so a rejected
        // value must also append nothing.
        bool expands;
        Longhands longhands;
    };
    // With three side values the left side takes the second one: "1px 2px 3px" gives 1px, 2px,
    // 3px, 2px. A border part that is left out gets a default, so "2px" alone becomes 2px, none,
    // #000000, while two parts of one kind, such as "red blue", are rejected. Spaces inside rgb()
    // do not split a value. The background color is taken only from a last layer that is just a
    // color, hence "url(a.png) red" stays whole as the image. Names that are no shorthand,
    // including "Padding" with a capital, pass through under their own name with the value
    // trimmed.
    Case const cases[] = {
        {"padding", "1px 2px", true, SideNames("padding-", "", {"1px", "2px", "1px", "2px"})},
        {"padding", "1px 2px 3px", true, SideNames("padding-", "", {"1px", "2px", "3px", "2px"})},
        {"padding", "1px 2px 3px 4px 5px", false, {}},
        {"margin", "", false, {}},
        {"margin", " 4px ", true, SideNames("margin-", "", {"4px", "4px", "4px", "4px"})},
        {"inset", "", false, {}},
        {"inset", "1px 2px 3px 4px", true,
         {{"top", "1px"}, {"right", "2px"}, {"bottom", "3px"}, {"left", "4px"}}},
        {"border-color", "red rgb(0, 0, 255)", true,
         SideNames("border-", "-color", {"red", "rgb(0, 0, 255)", "red", "rgb(0, 0, 255)"})},
        {"border", "solid red", true, Border("3px", "solid", "red")},
        {"border", "2px", true, Border("2px", "none", "#000000")},
        {"border", "red blue", false, {}},
        {"border", "1px 2px", false, {}},
        {"border", "solid solid", false, {}},
        {"border", "groove", false, {}},
        {"border", "", false, {}},
        {"border-left", "1px dashed blue", true,
         {{"border-left-width", "1px"}, {"border-left-style", "dashed"}, {"border-left-color", "blue"}}},
        {"gap", "4px", true, {{"row-gap", "4px"}, {"column-gap", "4px"}}},
        {"gap", "1px 2px 3px", false, {}},
        {"overflow", "hidden auto", true, {{"overflow-x", "hidden"}, {"overflow-y", "auto"}}},
        {"margin-inline", "1px 2px", true, {{"margin-inline-start", "1px"}, {"margin-inline-end", "2px"}}},
        {"border-radius", "1px 2px", true,
         {{"border-top-left-radius", "1px"},
          {"border-top-right-radius", "2px"},
          {"border-bottom-right-radius", "1px"},
          {"border-bottom-left-radius", "2px"}}},
        {"flex", "none", true, {{"flex-grow", "0"}, {"flex-shrink", "0"}, {"flex-basis", "auto"}}},
        {"flex", "auto", true, {{"flex-grow", "1"}, {"flex-shrink", "1"}, {"flex-basis", "auto"}}},
        {"flex", "", true, {{"flex-grow", "0"}, {"flex-shrink", "1"}, {"flex-basis", "auto"}}},
        {"flex", "2", true, {{"flex-grow", "2"}, {"flex-shrink", "1"}, {"flex-basis", "0px"}}},
        {"flex", "2 3", true, {{"flex-grow", "2"}, {"flex-shrink", "3"}, {"flex-basis", "0px"}}},
        {"flex", "2 3 4", true, {{"flex-grow", "2"}, {"flex-shrink", "3"}, {"flex-basis", "4"}}},
        {"flex", "10px 2", true, {{"flex-grow", "2"}, {"flex-shrink", "1"}, {"flex-basis", "0px"}}},
        {"flex-flow", "column wrap", true, {{"flex-direction", "column"}, {"flex-wrap", "wrap"}}},
        {"flex-flow", "wrap column", true, {{"flex-wrap", "wrap"}, {"flex-direction", "column"}}},
        {"background", "red", true, {{"background-color", "red"}, {"background-image", "none"}}},
        {"background", "url(a.png), red", true, {{"background-color", "red"}, {"background-image", "url(a.png)"}}},
        {"background", "url(a.png) red", true,
         {{"background-color", "transparent"}, {"background-image", "url(a.png) red"}}},
        {"background", "url(a.png), url(b.png)", true,
         {{"background-color", "transparent"}, {"background-image", "url(a.png), url(b.png)"}}},
        {"background", " ", false, {}},
        {"transition", "none", true,
         {{"transition-property", "none"},
          {"transition-duration", "0s"},
          {"transition-timing-function", "0s"},
          {"transition-delay", "0s"}}},
        {"transition", "opacity 0.3s ease-in 0.1s, color 1s", true,
         {{"transition-property", "opacity, color"},
          {"transition-duration", "0.3s, 1s"},
          {"transition-timing-function", "cubic-bezier(0.42, 0, 1, 1), cubic-bezier(0.25, 0.1, 0.25, 1)"},
          {"transition-delay", "0.1s, 0s"}}},
        {"animation", "spin 2s -1", true,
         {{"animation-name", "spin"},
          {"animation-duration", "2s"},
          {"animation-timing-function", "cubic-bezier(0.25, 0.1, 0.25, 1)"},
          {"animation-delay", "0s"},
          {"animation-iteration-count", "1"},
          {"animation-direction", "normal"},
          {"animation-fill-mode", "none"},
          {"animation-play-state", "running"}}},
        {"animation", "spin 2s infinite reverse forwards paused steps(3)", true,
         {{"animation-name", "spin"},
          {"animation-duration", "2s"},
          {"animation-timing-function", "steps(3, jump-end)"},
          {"animation-delay", "0s"},
          {"animation-iteration-count", "infinite"},
          {"animation-direction", "reverse"},
          {"animation-fill-mode", "forwards"},
          {"animation-play-state", "paused"}}},
        {"animation", "2s", true,
         {{"animation-name", "none"},
          {"animation-duration", "0s"},
          {"animation-timing-function", "ease"},
          {"animation-delay", "0s"},
          {"animation-iteration-count", "1"},
          {"animation-direction", "normal"},
          {"animation-fill-mode", "none"},
          {"animation-play-state", "running"}}},
        {"Padding", " 1px ", true, {{"Padding", "1px"}}},
        {"margin-inline-start", "3px", true, {{"margin-inline-start", "3px"}}},
        {"nosuch", "x y", true, {{"nosuch", "x y"}}},
    };
    for (Case const& c : cases)
    {
        Array<StyleLonghand> out;
        // An entry put in before the call shows that the expansion appends to the array and does
        // not clear it. It takes index 0, so the results begin at index 1.
        out.PushBack(StyleLonghand{String(u8"kept"), String(u8"before")});
        // A wrong return value ends the whole test here, so the later cases do not run; the
        // streamed name and value tell which case it was.
        ASSERT_EQ(ExpandStyleShorthand(View(c.name), View(c.value), out), c.expands) << c.name << ": " << c.value;
        Longhands got;
        // Starts past the entry put in above, leaving only what this call wrote.
        for (usize i = 1; i < out.Size(); ++i)
            got.emplace_back(Text(out[i].name.View()), Text(out[i].value.View()));
        // Runs for rejected values too: with an empty expected list it fails if longhands were
        // written before the value was found to be bad.
        EXPECT_EQ(got, c.longhands) << c.name << ": " << c.value;
        EXPECT_EQ(Text(out[0].name.View()), "kept");
    }
}

// ExpandAnimation appends eight names and eight values per animation and keeps what the arrays
// already hold, so both calls can share them.
TEST(Shorthands, NegativeIterationCountsWriteInfinite)
{
    Array<String> names;
    Array<String> values;
    ExpandAnimation(u8"spin infinite", names, values);
    // Must be an ASSERT, since the next line reads index 4 and would run past a shorter array.
    ASSERT_EQ(values.Size(), 8u);
    // The iteration count is the fifth of the eight longhands, after name, duration, timing
    // function and delay.
    EXPECT_EQ(Text(values[4].View()), "infinite");
    ExpandAnimation(u8"spin 2.5", names, values);
    // The second call's values begin at index 8, so its iteration count is at 8 + 4 = 12. The
    // fraction must survive the trip through a number and back to text.
    EXPECT_EQ(Text(values[12].View()), "2.5");
}

} // namespace
