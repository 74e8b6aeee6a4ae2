#include "Foundation/Gui/Style/Easing.h"

#include <cmath>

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
    struct Case
    {
        char const* text;
        bool reads;
        int kind;
        float x1, y1, x2, y2;
        int steps;
        int jump;
        int family;
        int mode;
    };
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
    ASSERT_TRUE(SplitFunction(u8" steps ( 2, end ) ", name, args));
    EXPECT_EQ(Text(name), "steps");
    EXPECT_EQ(Text(args), "2, end");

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
    EXPECT_FALSE(ParseLength(u8"+"));
    EXPECT_FALSE(ParseLength(u8"abc"));
}

} // namespace

namespace
{

// The CSS step function in double precision, without the before flag.
double EasingStepReference(int steps, int jump, double x)
{
    double step = std::floor(x * steps);
    if (jump == 0 || jump == 3)
        step += 1.0;
    if (x >= 0.0 && step < 0.0)
        step = 0.0;
    int const jumps = jump == 3 ? steps + 1 : (jump == 2 ? steps - 1 : steps);
    if (x <= 1.0 && step > jumps)
        step = jumps;
    return step / jumps;
}

Easing EasingOf(char const* text)
{
    Optional<Easing> const easing = ParseEasing(View(text));
    EXPECT_TRUE(easing.HasValue()) << text;
    return easing ? *easing : Easing();
}

} // namespace

TEST(Easing, CubicBeziersMatchTheCssCurves)
{
    struct Row
    {
        char const* text;
        float at25;
        float at50;
        float at75;
    };
    Row const rows[] = {{"ease", 0.4085106f, 0.8024034f, 0.9604590f},
                        {"ease-in", 0.0934647f, 0.3153568f, 0.6218619f},
                        {"ease-out", 0.3781381f, 0.6846432f, 0.9065353f},
                        {"ease-in-out", 0.1291619f, 0.5f, 0.8708381f}};
    for (Row const& row : rows)
    {
        Easing const easing = EasingOf(row.text);
        EXPECT_NEAR(easing.Evaluate(0.25f), row.at25, 1e-5f) << row.text;
        EXPECT_NEAR(easing.Evaluate(0.5f), row.at50, 1e-5f) << row.text;
        EXPECT_NEAR(easing.Evaluate(0.75f), row.at75, 1e-5f) << row.text;
        EXPECT_EQ(easing.Evaluate(-0.5f), easing.Evaluate(0.0f)) << row.text;
        EXPECT_EQ(easing.Evaluate(7.0f), easing.Evaluate(1.0f)) << row.text;
    }
    Easing const diagonal = EasingOf("cubic-bezier(0, 0, 1, 1)");
    for (float x = 0.0f; x <= 1.0f; x += 0.0625f)
        EXPECT_NEAR(diagonal.Evaluate(x), x, 1e-6f) << x;
    EXPECT_EQ(Easing().Evaluate(std::nanf("")), Easing().Evaluate(1.0f));

    // A flat x-slope at t = 0.5 leaves Newton; bisection's first probe is t = x.
    Easing steep;
    steep.m_x1 = 1.0f;
    steep.m_x2 = 0.0f;
    EXPECT_NEAR(Easing::BezierSlope(0.5f, 1.0f, 0.0f), 0.0f, 1e-6f);
    EXPECT_EQ(steep.SolveForX(0.5f), 0.5f);
    // Just off the flat point Newton stops at once; bisection finds the
    // cube-root distance from t = 0.5.
    float const solved = steep.SolveForX(0.500002f);
    EXPECT_NEAR(Easing::BezierAt(solved, 1.0f, 0.0f), 0.500002f, 1e-6f);
    EXPECT_GT(solved, 0.505f);
}

TEST(Easing, StepsFollowTheCssStepFunction)
{
    for (int n = 1; n <= 5; ++n)
    {
        for (int jump = 0; jump < 4; ++jump)
        {
            if (jump == 2 && n == 1)
                continue;
            Easing easing;
            easing.m_kind = 2;
            easing.m_steps = n;
            easing.m_jump = static_cast<u8>(jump);
            for (int k = 0; k <= 20; ++k)
            {
                float const x = static_cast<float>(k) * 0.05f;
                EXPECT_NEAR(easing.Evaluate(x), EasingStepReference(n, jump, static_cast<double>(x)), 1e-6)
                    << n << " " << jump << " " << x;
            }
        }
    }
    struct Row
    {
        char const* text;
        float x;
        float expected;
    };
    Row const rows[] = {{"steps(4, jump-end)", 0.25f, 0.25f},  {"steps(4, jump-end)", 0.2499f, 0.0f},
                        {"steps(4, jump-start)", 0.0f, 0.25f}, {"steps(4, jump-both)", 0.0f, 0.2f},
                        {"steps(4, jump-both)", 1.0f, 1.0f},   {"steps(4, jump-none)", 0.25f, 1.0f / 3.0f},
                        {"steps(4)", -0.5f, 0.0f},             {"steps(4)", 7.0f, 1.0f}};
    for (Row const& row : rows)
        EXPECT_FLOAT_EQ(EasingOf(row.text).Evaluate(row.x), row.expected) << row.text << " " << row.x;

    Easing few;
    few.m_kind = 2;
    few.m_jump = 2;
    for (int steps : {0, -3, 1})
    {
        few.m_steps = steps;
        EXPECT_EQ(few.Evaluate(0.99f), 0.0f) << steps;
        EXPECT_EQ(few.Evaluate(1.0f), 1.0f) << steps;
    }
    few.m_jump = 1;
    few.m_steps = -2;
    EXPECT_EQ(few.Evaluate(0.5f), 0.0f);
}

TEST(Easing, NamedCurves)
{
    EXPECT_NEAR(EasingOf("ease-in-back").Evaluate(0.5f), -0.0876975f, 1e-6f);
    EXPECT_FLOAT_EQ(EasingOf("ease-out-bounce").Evaluate(0.5f), 0.765625f);
    EXPECT_NEAR(EasingOf("ease-out-elastic").Evaluate(0.1f), 1.25f, 1e-5f);
    EXPECT_EQ(EasingOf("ease-in-expo").Evaluate(0.0f), 0.0f);
    EXPECT_EQ(EasingOf("ease-out-expo").Evaluate(1.0f), 1.0f);
    EXPECT_EQ(EasingOf("linear").Evaluate(0.3f), 0.3f);
    EXPECT_EQ(EasingOf("linear").Evaluate(-2.0f), 0.0f);
    for (u8 family = 0; family < 10; ++family)
    {
        for (u8 mode = 0; mode < 3; ++mode)
        {
            Easing easing;
            easing.m_kind = 3;
            easing.m_family = family;
            easing.m_mode = mode;
            EXPECT_NEAR(easing.Evaluate(0.0f), 0.0f, 1e-6f) << int(family) << " " << int(mode);
            EXPECT_NEAR(easing.Evaluate(1.0f), 1.0f, 1e-6f) << int(family) << " " << int(mode);
            EXPECT_EQ(easing.Evaluate(-1.0f), easing.Evaluate(0.0f));
        }
    }
    Easing stray;
    stray.m_kind = 3;
    stray.m_family = 200;
    EXPECT_EQ(stray.Evaluate(0.4f), 0.4f);
    Easing other;
    other.m_kind = 9;
    EXPECT_EQ(other.Evaluate(0.4f), 0.4f);
}
