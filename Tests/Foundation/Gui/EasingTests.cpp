/*
 * Parses easing text and checks the fields of each result, then checks the text helpers for
 * function calls, separated lists and lengths. Tables of cases drive most of it. A row that should
 * be refused ends once the refusal is seen, and the others go on to compare what was read. The
 * row's text is streamed into the checks made inside the loops, so a failure names its case.
 */
#include "Foundation/Gui/Easing.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <string>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

TEST(Easing, TextReadsAsTimingFunctions)
{
    // A refused row gives just the text and false. The fields left out are zero, and the loop
    // never compares them.
    struct Case
    {
        char const* text;
        bool reads;
        // In the rows below 0 is linear, 1 a curve, 2 steps and 3 a named family.
        int kind;
        float x1, y1, x2, y2;
        int steps;
        // 0 for start, 1 for the end (also when nothing is given) and 2 for jump-none.
        int jump;
        int family;
        // 0 for in, 1 for out and 2 for in-out. Kinds without a family expect 1 here and in the
        // family.
        int mode;
    };
    // The y values of a curve may leave 0 to 1, but an x of 1.5 is refused. jump-none needs more
    // than one step. 2147483520 is 2^31 - 128, the largest f32 below 2^31.
    Case const cases[] = {
        {" ease-in-out ", true, 1, 0.42f, 0, 0.58f, 1, 1, 1, 1, 1},
        {"ease", true, 1, 0.25f, 0.1f, 0.25f, 1, 1, 1, 1, 1},
        {"linear", true, 0, 0, 0, 1, 1, 1, 1, 1, 1},
        {"step-start", true, 2, 0, 0, 1, 1, 1, 0, 1, 1},
        {"ease-in-quad", true, 3, 0, 0, 1, 1, 1, 1, 1, 0},
        {"ease-in-out-elastic", true, 3, 0, 0, 1, 1, 1, 1, 8, 2},
        {"ease-out-bounce", true, 3, 0, 0, 1, 1, 1, 1, 9, 1},
        {"steps(4)", true, 2, 0, 0, 1, 1, 4, 1, 1, 1},
        {"steps(4, jump-none)", true, 2, 0, 0, 1, 1, 4, 2, 1, 1},
        {"steps(3, start)", true, 2, 0, 0, 1, 1, 3, 0, 1, 1},
        {"cubic-bezier(0.1, -2, 0.9, 3)", true, 1, 0.1f, -2, 0.9f, 3, 1, 1, 1, 1},
        {"Ease", false},
        {"ease-in-foo", false},
        {"ease-quad", false},
        {"steps(1, jump-none)", false},
        {"steps(2.5)", false},
        {"steps(0)", false},
        {"steps(3, middle)", false},
        {"steps(3000000000)", false},
        // Rounds to 2^31 as an f32: one past the largest count.
        {"steps(2147483648)", false},
        {"steps(2147483520)", true, 2, 0, 0, 1, 1, 2147483520, 1, 1, 1},
        {"cubic-bezier(1.5, 0, 0.5, 1)", false},
        {"cubic-bezier(0, 0, 1)", false},
        {"", false},
    };
    for (Case const& c : cases)
    {
        Optional<Easing> const easing = ParseEasing(View(c.text));
        // Stops the test on a mismatch, since the checks below read through the optional.
        ASSERT_EQ(easing.HasValue(), c.reads) << c.text;
        if (!c.reads)
            continue;
        EXPECT_EQ(easing->m_kind, c.kind) << c.text;
        EXPECT_FLOAT_EQ(easing->m_x1, c.x1) << c.text;
        EXPECT_FLOAT_EQ(easing->m_y1, c.y1) << c.text;
        EXPECT_FLOAT_EQ(easing->m_x2, c.x2) << c.text;
        EXPECT_FLOAT_EQ(easing->m_y2, c.y2) << c.text;
        EXPECT_EQ(easing->m_steps, c.steps) << c.text;
        EXPECT_EQ(easing->m_jump, c.jump) << c.text;
        EXPECT_EQ(easing->m_family, c.family) << c.text;
        EXPECT_EQ(easing->m_mode, c.mode) << c.text;
    }
}

TEST(Easing, TextHelpersSplitAndRead)
{
    StringView name;
    StringView args;
    EXPECT_FALSE(SplitFunction(u8"(1)", name, args));
    EXPECT_FALSE(SplitFunction(u8"steps(2", name, args));
    // Spaces around the name, the brackets and the arguments are trimmed off.
    ASSERT_TRUE(SplitFunction(u8" steps ( 2, end ) ", name, args));
    EXPECT_EQ(Text(name), "steps");
    EXPECT_EQ(Text(args), "2, end");

    // Brackets and quotes shield the separator inside them, a space also splits at tabs and line
    // ends, and empty pieces are dropped, so " , ," gives none.
    struct Split
    {
        char const* text;
        char8_t separator;
        std::vector<std::string> pieces;
    };
    Split const splits[] = {
        {"a, (b, c), 'd, e'", u8',', {"a", "(b, c)", "'d, e'"}},
        {"a\tb\n c", u8' ', {"a", "b", "c"}},
        {" , ,", u8',', {}},
        {"rgb(1, 2) red", u8' ', {"rgb(1, 2)", "red"}},
    };
    for (Split const& c : splits)
    {
        Array<StringView> const pieces = SplitTopLevel(View(c.text), c.separator);
        ASSERT_EQ(pieces.Size(), c.pieces.size()) << c.text;
        for (usize i = 0; i < pieces.Size(); ++i)
            EXPECT_EQ(Text(pieces[i]), c.pieces[i]) << c.text;
    }
    EXPECT_FLOAT_EQ(*ParseLength(u8"12px"), 12.0f);
    EXPECT_FLOAT_EQ(*ParseLength(u8"-.5"), -0.5f);
    EXPECT_FLOAT_EQ(*ParseLength(u8"5."), 5.0f);
    // A sign alone has no digits to read.
    EXPECT_FALSE(ParseLength(u8"+"));
    EXPECT_FALSE(ParseLength(u8"abc"));
}

} // namespace
