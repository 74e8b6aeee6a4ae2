/*
 * Checks keyframe curves and colour gradients against values worked out by hand. Small helpers
 * turn braced lists of keys or stops into spans for the free evaluation functions, while other
 * tests build a Curve and look at how it orders, clears and rewrites its keys. EvaluateCurveFrom
 * takes a segment index by reference; the tests carry it from sample to sample and also start it
 * stale or out of range, since the value must not depend on it. Gradients are checked as final
 * colours through EvaluateGradient and as stop indices with a fraction through detail::Bracket.
 * Empty lists, coincident times and NaN have their own cases.
 */
#include "Foundation/Core/Math/Curve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{

using namespace foundation::core;

// The defaults give a linear key with zero tangents. Broken is the default mode because
// ApplyTangentModes leaves such a key's tangents as they were given.
CurveKey Key(float time, float value, CurveKeyInterpolation interpolation = CurveKeyInterpolation::Linear,
             float tangentIn = 0.0f, float tangentOut = 0.0f, CurveTangentMode mode = CurveTangentMode::Broken)
{
    CurveKey key;
    key.time = time;
    key.value = value;
    key.interpolation = interpolation;
    key.tangentIn = tangentIn;
    key.tangentOut = tangentOut;
    key.tangentMode = mode;
    return key;
}

float Evaluate(std::initializer_list<CurveKey> keys, float t)
{
    // The span does not own the keys. The array behind a braced argument lives until the end of
    // the caller's full expression, which covers this call, and the result is a plain float.
    return EvaluateCurve(Span<CurveKey const>(keys.begin(), keys.size()), t);
}

TEST(MathCurve, LinearSegmentsHoldFlatOutsideTheKeys)
{
    struct Case
    {
        float t;
        float value;
    };
    // Times before the first key and after the last take that key's value instead of extending the
    // slope: at 5 the line through the keys would reach 50, but the curve stays at 10. Inside,
    // 0.25 gives 0 + 0.25 * 10 = 2.5.
    Case const cases[] = {{-1, 0}, {0, 0}, {0.25f, 2.5f}, {1, 10}, {5, 10}};
    for (Case const& c : cases)
    {
        EXPECT_FLOAT_EQ(Evaluate({Key(0, 0), Key(1, 10)}, c.t), c.value) << c.t;
    }
}

TEST(MathCurve, EmptyAndSingleKeyCurves)
{
    // A curve without keys evaluates to 0 at a time that is not 0, so the result is a fixed
    // fallback and not the time passed through.
    EXPECT_EQ(EvaluateCurve({}, 3.0f), 0.0f);
    EXPECT_EQ(Evaluate({Key(2, 7)}, -5), 7.0f);
    EXPECT_EQ(Evaluate({Key(2, 7)}, 50), 7.0f);
}

TEST(MathCurve, CubicSegmentsUseTangentsScaledBySegmentLength)
{
    CurveKeyInterpolation const cubic = CurveKeyInterpolation::Cubic;
    // The first key's mode governs the segment: the second key is linear here, yet the blend is
    // cubic. With zero tangents the midpoint is halfway between the values, 0.5.
    EXPECT_FLOAT_EQ(Evaluate({Key(0, 0, cubic), Key(2, 1)}, 1.0f), 0.5f);
    // At the midpoint of a Hermite segment the outgoing tangent adds length * tangent / 8. The
    // segment is 2 long, so slope 1 adds 0.25 to 0.5; without the length factor the result would
    // be 0.625.
    EXPECT_FLOAT_EQ(Evaluate({Key(0, 0, cubic, 0, 1), Key(2, 1)}, 1.0f), 0.75f);
    // The incoming tangent of the end key counts with the opposite sign at the midpoint: 0.5 - 2 *
    // 1 / 8 = 0.25.
    EXPECT_FLOAT_EQ(Evaluate({Key(0, 0, cubic), Key(2, 1, cubic, 1, 0)}, 1.0f), 0.25f);
    // Smoothstep shape: a quarter of the way in is 3s^2 - 2s^3.
    EXPECT_FLOAT_EQ(Evaluate({Key(0, 0, cubic), Key(2, 1)}, 0.5f), 0.15625f);
    // An ease-in: flat start, slope 2 arriving at the end.
    EXPECT_FLOAT_EQ(Evaluate({Key(0, 0, cubic), Key(1, 1, cubic, 2, 0)}, 0.5f), 0.25f);
}

TEST(MathCurve, ConstantHoldsUntilTheNextKeyTime)
{
    // The three keys put a constant segment before a linear one, so the test sees both the hold
    // and the switch of interpolation at time 1.
    std::initializer_list<CurveKey> const keys = {Key(0, 1, CurveKeyInterpolation::Constant), Key(1, 5), Key(2, 9)};
    EXPECT_EQ(Evaluate(keys, 0.0f), 1.0f);
    EXPECT_EQ(Evaluate(keys, 0.999f), 1.0f);
    EXPECT_EQ(Evaluate(keys, 1.0f), 5.0f); // the segment that starts at the key
    // The second key has the default linear mode, so its segment blends 5 and 9 halfway to 7; the
    // hold belongs to the first segment alone.
    EXPECT_FLOAT_EQ(Evaluate(keys, 1.5f), 7.0f);
    // An unknown interpolation value evaluates as constant.
    CurveKey odd = Key(0, 3);
    // The cast makes a value outside the named modes, as damaged data could hold. Linear would
    // give 4 at the midpoint, so the expected 3 tells the constant fallback apart.
    odd.interpolation = static_cast<CurveKeyInterpolation>(9);
    EXPECT_EQ(Evaluate({odd, Key(1, 5)}, 0.5f), 3.0f);
}

TEST(MathCurve, CoincidentKeysJumpToTheLaterValue)
{
    // The middle keys are about 5e-7 apart and the time lies between them. Blending would give a
    // value between 3 and 4; a segment this short is instead treated as a jump that has already
    // reached its end key.
    EXPECT_EQ(Evaluate({Key(0, 0), Key(1, 3), Key(1.0000005f, 4), Key(2, 4)}, 1.0000002f), 4.0f);
}

TEST(MathCurve, NaNTimeStaysWithinTheKeys)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a NaN time does not stop at any key by ordering. The
    // expected result is the last key's value, not NaN and not a read beyond the keys.
    EXPECT_EQ(Evaluate({Key(0, 1), Key(1, 2), Key(2, 3)}, nan), 3.0f);
}

// A kept segment, whatever it holds (none yet, any key, past the end), and
// times walked forward, backward and across the ends: the values of the
// piecewise curve worked out by hand in double precision, a constant step
// holding until its next key, and a time on a key taking the segment that
// starts there.
TEST(MathCurve, AKeptSegmentGivesThePiecewiseValuesWhereverItPoints)
{
    // The slopes change sign at 1, and the constant segment from 2 to 3 ends in a jump from -10 to
    // 5, so picking a neighbouring segment gives a clearly different value. The last segment is
    // flat at 5.
    CurveKey const keys[] = {Key(0, 0), Key(1, 10), Key(2, -10, CurveKeyInterpolation::Constant), Key(3, 5),
                             Key(4, 5)};
    Span<CurveKey const> const span(keys, 5);
    // Each comparison is strict at the upper end, so a time equal to a key falls through to the
    // segment starting there: 3.0 gives 5, not -10.
    auto const expected = [](double t)
    {
        if (t <= 0.0)
            return 0.0;
        if (t < 1.0)
            return 10.0 * t;
        if (t < 2.0)
            return 10.0 - 20.0 * (t - 1.0);
        if (t < 3.0)
            return -10.0;
        return 5.0;
    };
    double const times[] = {-1.0, 0.0, 0.3, 1.0, 1.25, 1.999, 2.0, 2.5, 3.0, 3.5, 4.0, 7.0};
    // Five keys make segments 0 to 3. Index 4 is the last key, which starts no segment, and 5, 9
    // and 0xFFFF lie past the keys, so the lookup must check the index before using it.
    u16 const kept[] = {0, 1, 2, 3, 4, 5, 9, 0xFFFF};
    for (u16 const start : kept)
        for (double const t : times)
        {
            // A fresh copy for each time, because the call may change the index and the next time
            // must again begin from the start under test.
            u16 segment = start;
            SCOPED_TRACE(::testing::Message() << "segment " << start << " at " << t);
            EXPECT_NEAR(EvaluateCurveFrom(span, float(t), segment), expected(t), 1e-5);
            // What it kept serves the next sample.
            EXPECT_NEAR(EvaluateCurveFrom(span, float(t), segment), expected(t), 1e-5);
        }
    // The small steps stay in one segment for many samples; 0.7 and -1.9 can skip over segments,
    // so moving to the neighbour alone would not be enough.
    for (double const step : {0.01, -0.013, 0.7, -1.9})
    {
        // The index is declared outside the inner loop so that it carries over from one sample to
        // the next. The backward walks begin with 0 although the first time is past the last key.
        u16 segment = 0;
        double t = step > 0.0 ? -0.5 : 4.5;
        // The reference is taken at float(t), the time the curve really sees. The sum in double
        // may sit a hair below 3 and round up to 3 as a float, where the value jumps from -10 to
        // 5.
        for (int i = 0; i < 400 && t >= -0.5 && t <= 4.5; ++i, t += step)
            EXPECT_NEAR(EvaluateCurveFrom(span, float(t), segment), expected(float(t)), 1e-5) << step << " " << t;
    }
    float const nan = std::numeric_limits<float>::quiet_NaN();
    u16 segment = 2;
    EXPECT_EQ(EvaluateCurveFrom(span, nan, segment), 5.0f) << "a NaN time takes the last key, as the scan does";
    // The index left by the call above is passed on with no keys at all; the answer is the empty
    // curve's 0.
    EXPECT_EQ(EvaluateCurveFrom(Span<CurveKey const>(), 1.0f, segment), 0.0f);
}

// A kept segment on curves of every shape the scan handles at its edges (a
// single key, keys sharing the first, an inner or the last time, a key
// closer than the segment floor, constant and cubic segments), at times on,
// between and around the keys and NaN: the very value of the scan, bit for
// bit, whatever segment was kept, and the segment it keeps serves again.
TEST(MathCurve, AKeptSegmentGivesTheScansValueOnEveryShape)
{
    CurveKeyInterpolation const constant = CurveKeyInterpolation::Constant;
    CurveKeyInterpolation const cubic = CurveKeyInterpolation::Cubic;
    struct Case
    {
        char const* name;
        // A vector owns the keys here, so the span taken in the loop stays valid for all times and
        // starts of a case.
        std::vector<CurveKey> keys;
    };
    Case const cases[] = {
        {"one key", {Key(2, 7)}},
        {"two keys", {Key(0, -1), Key(1, 3)}},
        {"the first time twice", {Key(1, 2), Key(1, 7), Key(3, 9)}},
        {"the first time three times", {Key(1, -0.0f), Key(1, 4), Key(1, 5), Key(2, 6)}},
        {"an inner time twice", {Key(0, 0), Key(1, 3), Key(1, 8), Key(2, 4)}},
        {"the last time twice", {Key(0, 1), Key(2, 5), Key(2, 6)}},
        {"keys closer than the floor", {Key(0, 0), Key(1, 3), Key(1.0000005f, 4), Key(2, 4)}},
        {"constant and cubic",
         {Key(0, 1, constant), Key(0.5f, 2, cubic, 1, -2), Key(1.5f, -1, cubic, 3, 0.5f), Key(2, 4)}},
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Includes 1.0000002, which falls between the two keys closer than the floor, and times before
    // and after the keys of every case.
    float const times[] = {-3.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0000002f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 9.0f, nan};
    for (Case const& c : cases)
    {
        Span<CurveKey const> const span(c.keys.data(), c.keys.size());
        // Runs to two past the last index, so each shape is tried with every valid key index and
        // with two out-of-range ones.
        for (u16 start = 0; start <= u16(c.keys.size() + 1); ++start)
            for (float const t : times)
            {
                SCOPED_TRACE(::testing::Message() << c.name << ", segment " << start << " at " << t);
                // EvaluateCurve takes no kept index, so its result serves as the reference for
                // both calls below.
                float const scan = EvaluateCurve(span, t);
                u16 segment = start;
                float const first = EvaluateCurveFrom(span, t, segment);
                // Passes the index as the first call left it, to show that an updated index gives
                // the same value as the starting one.
                float const again = EvaluateCurveFrom(span, t, segment);
                // Bit for bit: a NaN time gives a key's value, and a -0 stays -0.
                EXPECT_EQ(std::signbit(first), std::signbit(scan));
                // Equality alone treats 0 and -0 as the same, hence the separate sign check. It
                // also fails if either side is NaN, as NaN equals nothing.
                EXPECT_EQ(first, scan);
                EXPECT_EQ(std::signbit(again), std::signbit(scan));
                EXPECT_EQ(again, scan);
            }
    }
}

TEST(MathCurve, AddKeyKeepsTimeOrderAndInsertionOrderOfEqualTimes)
{
    Curve curve;
    EXPECT_TRUE(curve.IsEmpty());
    // With no keys there is no last time to report, and the duration is 0.
    EXPECT_EQ(curve.Duration(), 0.0f);
    curve.AddKey(Key(5, 1));
    curve.AddKey(Key(2, 2));
    curve.AddKey(Key(2, 3));
    // The returned reference must name the inserted key even though it went in before the key at
    // 5. It is read before the next AddKey, which inserts ahead of it.
    CurveKey& added = curve.AddKey(Key(3, 4));
    EXPECT_EQ(added.value, 4.0f);
    curve.AddKey(Key(2, 5));
    // Values double as insertion marks: the three keys at time 2 keep the order 2, 3, 5 in which
    // they were added, followed by the keys at 3 and 5.
    float const expectedValues[] = {2, 3, 5, 4, 1};
    ASSERT_EQ(curve.KeyCount(), 5u);
    for (usize i = 0; i < 5; ++i)
    {
        EXPECT_EQ(curve.Keys()[i].value, expectedValues[i]) << i;
    }
    // Duration is the time of the last key, not the distance from the first, which would be 5 - 2
    // = 3.
    EXPECT_EQ(curve.Duration(), 5.0f);
    // Time 4 is halfway between the key at 3 with value 4 and the key at 5 with value 1, giving
    // 2.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(4.0f), 2.5f);
}

TEST(MathCurve, ClearKeepsTheCapacity)
{
    Curve curve;
    for (int i = 0; i < 10; ++i)
    {
        curve.AddKey(Key(static_cast<float>(i), 0));
    }
    // Read after the inserts, so it is the grown capacity that Clear has to keep for refilling
    // without new storage.
    usize const capacity = curve.Keys().Capacity();
    curve.Clear();
    EXPECT_TRUE(curve.IsEmpty());
    EXPECT_EQ(curve.Keys().Capacity(), capacity);
    EXPECT_EQ(curve.Evaluate(1.0f), 0.0f);
}

TEST(MathCurve, TangentModesRewriteTangents)
{
    Curve curve;
    // The Auto keys start with tangents of 9, a value no expected result shares, so a key that is
    // not rewritten shows up.
    curve.AddKey(Key(0, 0, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    curve.AddKey(Key(1, 2, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    curve.AddKey(Key(3, 2, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    // The last three keys share the tangents 5 and 1 and differ in mode, so their results show the
    // modes' effect alone: Smooth copies the outgoing tangent to the incoming one, Flat clears
    // both, Broken keeps both.
    curve.AddKey(Key(4, 0, CurveKeyInterpolation::Cubic, 5, 1, CurveTangentMode::Smooth));
    curve.AddKey(Key(5, 0, CurveKeyInterpolation::Cubic, 5, 1, CurveTangentMode::Flat));
    curve.AddKey(Key(6, 0, CurveKeyInterpolation::Cubic, 5, 1, CurveTangentMode::Broken));
    curve.ApplyTangentModes();
    struct Expected
    {
        float in;
        float out;
    };
    // Auto takes the slope between the two neighbours. The key at 1 gets (2 - 0) / (3 - 0) = 2/3,
    // and the key at 3 gets (0 - 2) / (4 - 1) = -2/3. The first key has no left neighbour and uses
    // itself: (2 - 0) / (1 - 0) = 2.
    Expected const expected[] = {{2, 2}, {2.0f / 3.0f, 2.0f / 3.0f}, {-2.0f / 3.0f, -2.0f / 3.0f}, {1, 1}, {0, 0},
                                 {5, 1}};
    for (usize i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(curve.Keys()[i].tangentIn, expected[i].in) << i;
        EXPECT_FLOAT_EQ(curve.Keys()[i].tangentOut, expected[i].out) << i;
    }
}

TEST(MathCurve, AutoTangentsAtTheEndsUseTheKeyItself)
{
    Curve curve;
    curve.AddKey(Key(0, 0, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    curve.AddKey(Key(1, 2, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    curve.AddKey(Key(3, 2, CurveKeyInterpolation::Cubic, 9, 9, CurveTangentMode::Auto));
    curve.ApplyTangentModes();
    // The last key stands in for its missing right neighbour, so its slope is (2 - 2) / (3 - 1) =
    // 0; the first key gets 2 by the same rule.
    float const expected[] = {2, 2.0f / 3.0f, 0};
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(curve.Keys()[i].tangentIn, expected[i]) << i;
        EXPECT_FLOAT_EQ(curve.Keys()[i].tangentOut, expected[i]) << i;
    }
}

TEST(MathCurve, AutoTangentOfALoneOrCoincidentKeyIsFlat)
{
    Curve single;
    // A lone key is its own neighbour on both sides, which makes the time difference 0. The
    // tangents must then become 0 and not the NaN of 0 / 0.
    single.AddKey(Key(1, 5, CurveKeyInterpolation::Cubic, 3, 3, CurveTangentMode::Auto));
    single.ApplyTangentModes();
    EXPECT_EQ(single.Keys()[0].tangentIn, 0.0f);
    EXPECT_EQ(single.Keys()[0].tangentOut, 0.0f);

    Curve coincident;
    coincident.AddKey(Key(1, 0, CurveKeyInterpolation::Cubic, 3, 3, CurveTangentMode::Auto));
    coincident.AddKey(Key(1, 4, CurveKeyInterpolation::Cubic, 3, 3, CurveTangentMode::Auto));
    coincident.ApplyTangentModes();
    // Both keys sit at time 1 with values 0 and 4, so the slope would divide 4 by 0. Auto gives a
    // flat tangent instead of infinity.
    EXPECT_EQ(coincident.Keys()[0].tangentOut, 0.0f);
    EXPECT_EQ(coincident.Keys()[1].tangentIn, 0.0f);
}

// A value outside the named modes. The tests below expect it to give white for the colour while
// alpha still blends linearly.
GradientInterpolation const kUnknownMode = static_cast<GradientInterpolation>(7);

// Overload for gradients. Colour and alpha stops are separate lists and either may be empty; both
// arrays outlive the call, as with the curve helper.
Color Evaluate(std::initializer_list<GradientColorStop> colors, std::initializer_list<GradientAlphaStop> alphas,
               GradientInterpolation mode, float t)
{
    return EvaluateGradient(Span<GradientColorStop const>(colors.begin(), colors.size()),
                            Span<GradientAlphaStop const>(alphas.begin(), alphas.size()), mode, t);
}

::testing::AssertionResult ColorNear(Color const& actual, Color const& expected, float tolerance = 2e-4f)
{
    // Written as "within tolerance" so that a NaN channel fails the comparison and is reported as
    // a mismatch.
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
                                         << ") is not near (" << expected.r << ", " << expected.g << ", " << expected.b
                                         << ", " << expected.a << ")";
}

// Black at 0 and white at 1, with stop alphas that must be ignored.
std::initializer_list<GradientColorStop> const kBlackToWhite = {{0.0f, {0, 0, 0, 0.1f}}, {1.0f, {1, 1, 1, 0.3f}}};

TEST(MathGradient, WithoutStopsIsOpaqueWhite)
{
    for (GradientInterpolation mode : {GradientInterpolation::Srgb, GradientInterpolation::OkLab, kUnknownMode})
    {
        EXPECT_TRUE(ColorNear(Evaluate({}, {}, mode, 0.5f), {1, 1, 1, 1}));
    }
}

TEST(MathGradient, BlendsBlackToWhiteInEachMode)
{
    struct Case
    {
        char const* name;
        GradientInterpolation mode;
        float t;
        Color expected;
    };
    // The grey midpoints follow from where the mix happens. Srgb averages the stored values to
    // 0.5. LinearLight averages light and encodes 0.5 as 1.055 * 0.5^(1/2.4) - 0.055 = 0.73536.
    // OkLab averages lightness, whose cube 0.125 is the light, and that encodes to 0.38857. Alpha
    // is 1 throughout because the alpha list is empty.
    Case const cases[] = {
        {"Srgb", GradientInterpolation::Srgb, 0.5f, {0.5f, 0.5f, 0.5f, 1}},
        {"LinearLight", GradientInterpolation::LinearLight, 0.5f, {0.73536f, 0.73536f, 0.73536f, 1}},
        {"OkLab", GradientInterpolation::OkLab, 0.5f, {0.38857f, 0.38857f, 0.38857f, 1}},
        {"Constant", GradientInterpolation::Constant, 0.5f, {0, 0, 0, 1}},
        {"Constant just below the stop", GradientInterpolation::Constant, 0.9999f, {0, 0, 0, 1}},
        {"Constant at the stop", GradientInterpolation::Constant, 1.0f, {1, 1, 1, 1}},
        {"unknown mode", kUnknownMode, 0.5f, {1, 1, 1, 1}},
        {"before the stops", GradientInterpolation::Srgb, -3.0f, {0, 0, 0, 1}},
        {"after the stops", GradientInterpolation::OkLab, 4.0f, {1, 1, 1, 1}},
    };
    for (Case const& c : cases)
    {
        EXPECT_TRUE(ColorNear(Evaluate(kBlackToWhite, {}, c.mode, c.t), c.expected)) << c.name;
    }
}

TEST(MathGradient, AlphaStopsBlendLinearlyExceptInConstantMode)
{
    std::initializer_list<GradientAlphaStop> const alphas = {{0.0f, 0.2f}, {1.0f, 0.6f}};
    for (GradientInterpolation mode :
         {GradientInterpolation::Srgb, GradientInterpolation::LinearLight, GradientInterpolation::OkLab, kUnknownMode})
    {
        // Halfway from 0.2 to 0.6 is 0.4 in each of these modes: the colour space does not affect
        // alpha.
        EXPECT_NEAR(Evaluate(kBlackToWhite, alphas, mode, 0.5f).a, 0.4f, 1e-6f) << static_cast<int>(mode);
    }
    // Constant holds the lower stop's 0.2 until the next stop is reached.
    EXPECT_NEAR(Evaluate(kBlackToWhite, alphas, GradientInterpolation::Constant, 0.5f).a, 0.2f, 1e-6f);
    // Alpha stops alone leave the colour white.
    EXPECT_TRUE(ColorNear(Evaluate({}, alphas, GradientInterpolation::Srgb, 0.5f), {1, 1, 1, 0.4f}));
}

TEST(MathGradient, BlendsRedToBlueInEachMode)
{
    std::initializer_list<GradientColorStop> const redToBlue = {{0.0f, {1, 0, 0, 1}}, {1.0f, {0, 0, 1, 1}}};
    // The channels mix independently here, so red and blue each reach half and green stays 0.
    EXPECT_TRUE(ColorNear(Evaluate(redToBlue, {}, GradientInterpolation::Srgb, 0.5f), {0.5f, 0, 0.5f, 1}));
    EXPECT_TRUE(
        ColorNear(Evaluate(redToBlue, {}, GradientInterpolation::LinearLight, 0.5f), {0.73536f, 0, 0.73536f, 1}));
    // OkLab mixes lightness and two colour axes that each depend on all three channels, so green
    // appears although neither stop has any. The wider tolerance allows for rounding through the
    // conversions.
    EXPECT_TRUE(ColorNear(Evaluate(redToBlue, {}, GradientInterpolation::OkLab, 0.5f), {0.55044f, 0.32562f, 0.6365f, 1},
                          1e-3f));
}

TEST(MathGradient, SingleStopColoursEveryTime)
{
    for (float t : {-1.0f, 0.0f, 0.7f, 9.0f})
    {
        // With one stop, times before, on and after it give the same colour. The stop's own alpha
        // of 0.5 is not used; without alpha stops the result is opaque.
        EXPECT_TRUE(ColorNear(Evaluate({{0.3f, {1, 0, 0, 0.5f}}}, {}, GradientInterpolation::OkLab, t), {1, 0, 0, 1}));
    }
}

TEST(MathGradient, ConstantTakesTheLastStopAtOrBeforeT)
{
    std::initializer_list<GradientColorStop> const stops = {{0.0f, {0, 0, 0, 1}}, {0.5f, {1, 1, 1, 1}}};
    // Just below 0.5 still shows the first stop; the second takes over at exactly its own time.
    EXPECT_TRUE(ColorNear(Evaluate(stops, {}, GradientInterpolation::Constant, 0.49f), {0, 0, 0, 1}));
    EXPECT_TRUE(ColorNear(Evaluate(stops, {}, GradientInterpolation::Constant, 0.5f), {1, 1, 1, 1}));
}

TEST(MathGradient, BracketFindsTheStopsAroundT)
{
    struct Case
    {
        char const* name;
        // The arrays behind these lists live as long as the cases, because the aggregate is
        // initialized in braces. Assigning a temporary list to this member later would leave it
        // dangling.
        std::initializer_list<GradientAlphaStop> stops;
        float t;
        usize lo;
        usize hi;
        float fraction;
    };
    // At or before the first stop both indices are 0, and after the last both are the last index,
    // with fraction 0. Inside, 2.5 between stops at 1 and 3 gives (2.5 - 1) / 2 = 0.75. A time on
    // an inner stop opens the segment starting there. Stops closer than 1e-6 give fraction 1,
    // which selects the later stop without dividing by the tiny gap.
    Case const cases[] = {
        {"inside", {{0, 0}, {1, 0}}, 0.25f, 0, 1, 0.25f},
        {"second segment", {{0, 0}, {1, 0}, {3, 0}}, 2.5f, 1, 2, 0.75f},
        {"on an inner stop", {{0, 0}, {1, 0}, {3, 0}}, 1.0f, 1, 2, 0.0f},
        {"coincident at the first time", {{0, 0}, {0, 0}}, 0.0f, 0, 0, 0.0f},
        {"coincident after", {{0, 0}, {0, 0}}, 0.5f, 1, 1, 0.0f},
        {"same time 0.5", {{0.5f, 0}, {0.5f, 0}}, 0.5f, 0, 0, 0.0f},
        {"closer than 1e-6", {{0, 0}, {1, 0}, {1.0000005f, 0}, {2, 0}}, 1.0000002f, 1, 2, 1.0f},
        {"before", {{1, 0}, {2, 0}}, -4.0f, 0, 0, 0.0f},
        {"after", {{1, 0}, {2, 0}}, 4.0f, 1, 1, 0.0f},
    };
    for (Case const& c : cases)
    {
        // The starting values are ones no case expects, so an output that is not written is
        // noticed.
        usize lo = 99;
        usize hi = 99;
        float fraction = -1.0f;
        ASSERT_TRUE(
            detail::Bracket(Span<GradientAlphaStop const>(c.stops.begin(), c.stops.size()), c.t, lo, hi, fraction))
            << c.name;
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.name;
    }
}

TEST(MathGradient, NaNTimesNeverLeadPastTheLastStop)
{
    float const nan = std::nanf("");
    struct Case
    {
        char const* name;
        std::initializer_list<GradientAlphaStop> stops;
        float t;
        usize lo;
        usize hi;
    };
    // A NaN time ends in the first segment here, unlike the curve, where it takes the last key.
    // For NaN stops the point is that hi stays a valid index: with the last stop NaN the result is
    // 1 and 2, not 3.
    Case const cases[] = {
        {"NaN t", {{0, 0.1f}, {1, 0.2f}, {2, 0.3f}}, nan, 0, 1},
        {"NaN inner stop", {{0, 0.1f}, {nan, 0.2f}, {1, 0.3f}}, 0.5f, 0, 1},
        {"NaN last stop", {{0, 0.1f}, {0.2f, 0.2f}, {nan, 0.3f}}, 0.5f, 1, 2},
        {"NaN first stop", {{nan, 0.1f}, {1, 0.2f}}, 0.5f, 0, 1},
        {"every stop NaN", {{nan, 0.1f}, {nan, 0.2f}, {nan, 0.3f}}, 0.5f, 0, 1},
        {"NaN t and stops", {{nan, 0.1f}, {nan, 0.2f}}, nan, 0, 1},
    };
    for (Case const& c : cases)
    {
        usize lo = 99;
        usize hi = 99;
        // Not compared afterwards: with NaN among the times, these cases fix the indices alone.
        float fraction = 0.0f;
        Span<GradientAlphaStop const> const stops(c.stops.begin(), c.stops.size());
        ASSERT_TRUE(detail::Bracket(stops, c.t, lo, hi, fraction)) << c.name;
        EXPECT_EQ(lo, c.lo) << c.name;
        EXPECT_EQ(hi, c.hi) << c.name;
        // Constant mode takes the lower stop of each list as it stands.
        std::initializer_list<GradientColorStop> const colors = {{0, {0, 0, 0, 1}}, {nan, {1, 1, 1, 1}}};
        // The colour list has its own NaN stop at the end, so its lower stop is index 0, black,
        // for both 0.5 and a NaN time.
        Color const color = Evaluate(colors, c.stops, GradientInterpolation::Constant, c.t);
        // Alpha must be that of the lower stop found above, for example 0.2 at index 1 when the
        // last stop is NaN.
        EXPECT_TRUE(ColorNear(color, {0, 0, 0, c.stops.begin()[c.lo].alpha})) << c.name;
    }
}

TEST(MathGradient, BracketOfNoStopsLeavesTheOutputs)
{
    usize lo = 7;
    usize hi = 8;
    float fraction = 0.5f;
    // Returns false and writes nothing, so a caller has to test the result before using the
    // indices. The colour stop type is used here, the alpha one above.
    EXPECT_FALSE(detail::Bracket(Span<GradientColorStop const>(), 0.5f, lo, hi, fraction));
    EXPECT_EQ(lo, 7u);
    EXPECT_EQ(hi, 8u);
    EXPECT_EQ(fraction, 0.5f);
}

} // namespace
