// Solid fills, gradients, stops and spread modes.
#include "Foundation/Vg/Fills.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::vg
{
namespace
{

// Compares each channel on its own, so a failure names the channel but is reported at the lines
// below, not at the calling row.
void ExpectColorNear(Color actual, Color expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// On a ramp from Gray(0) to Gray(1) the colour equals the spread-adjusted parameter, so expected
// colours can be written as plain numbers.
Color Gray(float v)
{
    return {v, v, v, 1.0f};
}

TEST(VGSolidFill, NamedColoursAndNoInterpolation)
{
    struct Row
    {
        VGSolidFill fill;
        Color color;
    };
    Row const rows[] = {
        {VGSolidFill::White(), {1, 1, 1, 1}}, {VGSolidFill::Black(), {0, 0, 0, 1}},
        {VGSolidFill::Red(), {1, 0, 0, 1}},   {VGSolidFill::Green(), {0, 1, 0, 1}},
        {VGSolidFill::Blue(), {0, 0, 1, 1}},  {VGSolidFill::Transparent(), {0, 0, 0, 0}},
    };
    for (Row const& row : rows)
    {
        // Exact comparison is deliberate: a solid fill must hand back its stored colour without
        // any arithmetic, whatever the point or ramp position.
        EXPECT_EQ(row.fill.GetColorAt({3, 4}, {}), row.color);
        EXPECT_EQ(row.fill.BaseColor(), row.color);
        EXPECT_EQ(row.fill.SampleRamp(0.7f), row.color);
        EXPECT_FALSE(row.fill.RequiresInterpolation());
        EXPECT_EQ(row.fill.GradientKind(), 0u);
        EXPECT_EQ(row.fill.GetParameterAt({3, 4}, {}), 0.0f);
        EXPECT_EQ(row.fill.GradientCoord({3, 4}, {}), (Float2{0, 0}));
    }
}

TEST(ColorUtils, StopsInterpolateInTheOrderAdded)
{
    Color const red = Color::Red;
    Color const green = Color::Green;
    Color const blue = Color::Blue;
    Color const white = Color::White;
    GradientStop const hardEdge[] = {{0, red}, {0.5f, green}, {0.5f, blue}, {1, white}};
    // For t = 0.9 the walk ends between green at 0.2 and blue at 1: (0.9 - 0.2) / 0.8 = 0.875,
    // giving {0, 0.125, 0.875}. Sorting the stops first would blend red and blue instead.
    GradientStop const unsorted[] = {{0.8f, red}, {0.2f, green}, {1, blue}};
    GradientStop const single[] = {{0.3f, green}};
    struct Row
    {
        Span<GradientStop const> stops;
        float t;
        Color color;
    };
    // An empty list yields white, and a single stop gives its colour for every t, even -3. The
    // counts beside the arrays are written by hand and must change with them.
    Row const rows[] = {
        {{}, 0.5f, white},
        {{single, 1}, -3, green},
        {{single, 1}, 0.9f, green},
        {{hardEdge, 4}, 0.25f, {0.5f, 0.5f, 0, 1}},
        {{hardEdge, 4}, 0.5f, green}, // at a hard edge the first of the two stops
        {{hardEdge, 4}, 0.75f, {0.5f, 0.5f, 1, 1}},
        {{hardEdge, 4}, 7, white},
        {{unsorted, 3}, 0.5f, red}, // at or below the first offset: the first colour
        {{unsorted, 3}, 0.9f, {0, 0.125f, 0.875f, 1}},
    };
    for (Row const& row : rows)
        ExpectColorNear(ColorUtils::InterpolateStops(row.stops, row.t), row.color);
    // The factor is clamped to 1; extrapolating to 2 would give {-1, 0, 2}.
    ExpectColorNear(ColorUtils::LerpColor(red, blue, 2), blue);
    ExpectColorNear(ColorUtils::LerpColor(Color::Transparent, white, 0.5f), {0.5f, 0.5f, 0.5f, 0.5f});
}

TEST(VGLinearGradientFill, SpreadModesFoldTheParameter)
{
    struct Row
    {
        VGGradientSpread spread;
        float t;
        float expected;
    };
    // Reflect has a period of 2: 1.25 comes back as 2 - 1.25 = 0.75, while 2.5 first drops to 0.5
    // and stays there. Repeat keeps the fraction above the floor, so -0.25 becomes 0.75.
    Row const rows[] = {
        {VGGradientSpread::Pad, 1.25f, 1},         {VGGradientSpread::Repeat, 1.25f, 0.25f},
        {VGGradientSpread::Reflect, 1.25f, 0.75f}, {VGGradientSpread::Pad, -0.25f, 0},
        {VGGradientSpread::Repeat, -0.25f, 0.75f}, {VGGradientSpread::Reflect, -0.25f, 0.25f},
        {VGGradientSpread::Reflect, 2.5f, 0.5f},
    };
    for (Row const& row : rows)
    {
        VGLinearGradientFill fill({0, 0}, {10, 0});
        fill.AddStop(0, Gray(0));
        fill.AddStop(1, Gray(1));
        fill.spread = row.spread;
        // The axis is 10 long, so x = t * 10 lands on parameter t; the y of 3 is perpendicular to
        // it and must have no effect.
        Float2 const p{row.t * 10, 3};
        // The parameter comes back unfolded, for example 1.25 even under Repeat; the spread is
        // applied only on the way to the colour.
        EXPECT_NEAR(fill.GetParameterAt(p, {}), row.t, 1e-6f);
        ExpectColorNear(fill.GetColorAt(p, {}), Gray(row.expected));
        EXPECT_EQ(fill.Spread(), row.spread);

        VGRadialGradientFill radial({0, 0}, 10);
        radial.AddStop(0, Gray(0));
        radial.AddStop(1, Gray(1));
        radial.spread = row.spread;
        // A radial parameter is distance over radius and cannot be negative: t = -0.25 would sit
        // 2.5 from the centre and read as +0.25, so those rows are skipped.
        if (row.t > 0)
            ExpectColorNear(radial.GetColorAt({0, row.t * 10}, {}), Gray(row.expected));
    }
}

TEST(VGLinearGradientFill, ParametersAndDegenerateGradients)
{
    VGLinearGradientFill diagonal({0, 0}, {10, 10});
    // Projection onto the axis: (10 * 10 + 0 * 10) / 200 = 0.5.
    EXPECT_NEAR(diagonal.GetParameterAt({10, 0}, {}), 0.5f, 1e-6f) << "constant across lines perpendicular to it";
    EXPECT_NEAR(diagonal.GetParameterAt({0, 10}, {}), 0.5f, 1e-6f);
    EXPECT_EQ(diagonal.BaseColor(), Color::White) << "no stops";
    EXPECT_TRUE(diagonal.RequiresInterpolation());
    EXPECT_EQ(diagonal.GradientKind(), 1u);

    // The axis is only 0.005 long; dividing by it would send x = 100 to about 19000, so the
    // parameter collapses to 0.
    VGLinearGradientFill point({5, 5}, {5.005f, 5});
    EXPECT_EQ(point.GetParameterAt({100, 0}, {}), 0.0f);
    VGRadialGradientFill tiny({0, 0}, 1e-5f);
    EXPECT_EQ(tiny.GetParameterAt({100, 0}, {}), 0.0f);
    EXPECT_EQ(tiny.GradientCoord({3, 4}, {}), (Float2{3, 4})) << "a radius below 1e-4 divides by 1";

    VGRadialGradientFill radial({10, 10}, 20);
    radial.AddStop(0.2f, Color::Red);
    radial.AddStop(1, Color::Blue);
    EXPECT_EQ(radial.BaseColor(), Color::Red);
    EXPECT_EQ(radial.GradientKind(), 2u);
    EXPECT_EQ(radial.GradientCoord({20, 10}, {}), (Float2{0.5f, 0}));
    // 30 units from the centre over a radius of 20, again not clamped.
    EXPECT_NEAR(radial.GetParameterAt({10, 40}, {}), 1.5f, 1e-6f);
    // Ramp positions are measured between stops: (0.6 - 0.2) / (1 - 0.2) = 0.5, an even mix of red
    // and blue.
    ExpectColorNear(radial.SampleRamp(0.6f), {0.5f, 0, 0.5f, 1});
}

TEST(VGConicGradientFill, AnglesStartAtTheStartAngleAndGrowTowardsY)
{
    VGConicGradientFill fill({0, 0}, core::kHalfPi);
    fill.AddStop(0, Gray(0));
    fill.AddStop(1, Gray(1));
    struct Row
    {
        Float2 p;
        float t;
    };
    // With a start of a quarter turn, +y is 0. The point {10, 0} has angle 0, a quarter turn
    // before the start, and wraps to 0.75.
    Row const rows[] = {{{0, 10}, 0}, {{-10, 0}, 0.25f}, {{0, -10}, 0.5f}, {{10, 0}, 0.75f}};
    for (Row const& row : rows)
    {
        EXPECT_NEAR(fill.GetParameterAt(row.p, {}), row.t, 1e-5f) << row.p.x << "," << row.p.y;
        ExpectColorNear(fill.GetColorAt(row.p, {}), Gray(row.t));
        // The per-pixel coordinate recovers the same parameter from its angle.
        Float2 const coord = fill.GradientCoord(row.p, {});
        // Atan2 covers -pi to pi, so the 0.75 row reads as -0.25 and the difference is -1.
        // Subtracting the rounded value removes whole turns before comparing.
        float const turns = core::Atan2(coord.y, coord.x) / core::kTwoPi - row.t;
        EXPECT_NEAR(turns - core::Round(turns), 0.0f, 1e-5f);
    }
    EXPECT_EQ(fill.GradientKind(), 3u);
    EXPECT_EQ(fill.Spread(), VGGradientSpread::Pad);
}

TEST(VGConicGradientFill, HugeOrNonFiniteStartAnglesReturnAtOnce)
{
    // Near 1e30 neighbouring floats lie far more than a full turn apart, so a loop adding or
    // subtracting 2 pi would never change the angle and never end.
    for (float const start : {1e30f, -1e30f, INFINITY, -INFINITY, std::nanf("")})
    {
        VGConicGradientFill fill({0, 0}, start);
        float const t = fill.GetParameterAt({-3, 7}, {});
        // The range is half open, and NaN fails both comparisons, so these two lines also rule out
        // a NaN parameter.
        EXPECT_GE(t, 0.0f) << start;
        EXPECT_LT(t, 1.0f) << start;
        if (!std::isfinite(start))
        {
            VGConicGradientFill const zero({0, 0}, 0);
            EXPECT_EQ(t, zero.GetParameterAt({-3, 7}, {})) << "a non-finite start angle counts as 0";
        }
    }
}

} // namespace
} // namespace foundation::vg
