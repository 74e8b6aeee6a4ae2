/*
 * Pins the scalar helpers and the Float2, Float3 and Float4 types to hand-worked or bit-exact
 * results, including at halves, NaN, signed zeros, vanishing lengths and interpolation past the
 * end. Small groups of cases sit in a local table that the test loops over, while rounding is
 * compared with the C library on more than a million inputs. The tests share only the constant
 * kNaN, so they can run in any order.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/MathTestSupport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace
{

using namespace foundation::core;
using math_test::Near;

// NaN compares unequal even to itself, so results that should be NaN are checked with std::isnan
// and not with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MathScalars, ConstantsHaveTheirExactSinglePrecisionBits)
{
    struct Case
    {
        char const* name;
        float value;
        std::uint32_t bits;
    };
    Case const cases[] = {
        {"kPi", kPi, 0x40490FDBu},
        {"kTwoPi", kTwoPi, 0x40C90FDBu},
        {"kHalfPi", kHalfPi, 0x3FC90FDBu},
        {"kDegToRad", kDegToRad, 0x3C8EFA35u},
        {"kRadToDeg", kRadToDeg, 0x42652EE0u},
        {"kFloatMax", kFloatMax, 0x7F7FFFFFu},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c.value), c.bits) << c.name;
    }
    // One unit in the last place below the float nearest to 180/pi.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kRadToDeg) + 1u,
              std::bit_cast<std::uint32_t>(static_cast<float>(180.0 / 3.14159265358979323846)));
    // Pi is already rounded to a float before this division, which is why the quotient lands one
    // step below the correctly rounded 180/pi.
    EXPECT_EQ(kRadToDeg, 180.0f / kPi);
}

// Rounding halves to even would give 2 for 2.5, and floor(x + 0.5) would give -2 for -2.5; the
// table rules out both.
TEST(MathScalars, RoundsHalvesAwayFromZero)
{
    struct Case
    {
        float in;
        float out;
    };
    Case const cases[] = {{2.5f, 3.0f},  {-2.5f, -3.0f},  {0.5f, 1.0f}, {-0.5f, -1.0f},
                          {1.49f, 1.0f}, {-1.49f, -1.0f}, {3.0f, 3.0f}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(Round(c.in), c.out) << c.in;
    }
}

// Bit for bit what the C library's roundf gives: across every exponent,
// around each half up to past 2^16, where floats stop holding fractions, and
// at zeros, infinities and NaN.
TEST(MathScalars, RoundIsTheLibrarysRoundfBitForBit)
{
    // The volatile pointer must be read at run time, so the compiler cannot fold the call or swap
    // in its own rounding code.
    float (*volatile library)(float) = &::roundf;
    auto const check = [&](float x)
    {
        float const got = Round(x);
        float const expected = library(x);
        // Any NaN will do here, since its payload bits may differ.
        if (std::isnan(expected))
            return std::isnan(got);
        // Comparing bits rather than values also tells -0.0 from 0.0: -0.3 has to round to -0.0.
        return std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(expected);
    };
    int failures = 0;
    auto const test = [&](float x)
    {
        // Every failure is counted but only the first ten are printed, so a broken Round does not
        // flood the log.
        if (!check(x) && ++failures <= 10)
            ADD_FAILURE() << "Round(" << x << ") bits " << std::hex << std::bit_cast<std::uint32_t>(x);
    };
    // The counter has 64 bits because a 32-bit one would wrap around and never pass the limit. A
    // step of 4099 is far below the 2^23 patterns of one exponent, so each exponent is sampled
    // about 2046 times per sign.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099)
        test(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    for (int k = 0; k <= 70000; ++k)
    {
        float const half = static_cast<float>(k) + 0.5f;
        // The half and its two neighbouring floats: 2.5 and the float above it go to 3, the float
        // below it to 2.
        for (float const x : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e30f)})
        {
            test(x);
            test(-x);
        }
    }
    // Crosses 2^23 = 8388608, where the spacing of floats grows from 0.5 to 1. Beyond it each
    // float is already whole, yet adding 0.5 to 8388609 would round to 8388610.
    for (float x = 8388600.0f; x <= 8388616.0f; x = std::nextafter(x, 1e30f))
    {
        test(x);
        test(-x);
    }
    // 0.49999997 is the largest float below one half. Adding 0.5 to it rounds up to 1.0, so a
    // Round built on that sum would give 1 instead of 0.
    for (float const x : {0.0f, -0.0f, 0.49999997f, -0.49999997f, std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), kNaN, std::numeric_limits<float>::denorm_min(),
                          -std::numeric_limits<float>::denorm_min()})
        test(x);
    EXPECT_EQ(failures, 0);
}

// A comparison with NaN is false, and Min and Max then return their first argument. The order of
// the arguments therefore decides whether a NaN survives.
TEST(MathScalars, MinMaxAndClampKeepTheirComparisonOrderForNaN)
{
    EXPECT_TRUE(std::isnan(Min(kNaN, 2.0f)));
    EXPECT_EQ(Min(2.0f, kNaN), 2.0f);
    EXPECT_TRUE(std::isnan(Max(kNaN, 2.0f)));
    EXPECT_EQ(Max(2.0f, kNaN), 2.0f);
    EXPECT_EQ(Min(3.0f, -1.0f), -1.0f);
    EXPECT_EQ(Max(3.0f, -1.0f), 3.0f);

    EXPECT_EQ(Clamp(0.5f, 1.0f, 0.0f), 1.0f); // min is tested first, min > max unchecked
    EXPECT_EQ(Clamp(-2.0f, -1.0f, 1.0f), -1.0f);
    EXPECT_EQ(Clamp(2.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(0.25f, -1.0f, 1.0f), 0.25f);
    // NaN fails both limit tests and comes back as it is, so Clamp does not guarantee a result
    // within the range.
    EXPECT_TRUE(std::isnan(Clamp(kNaN, 0.0f, 1.0f)));
}

TEST(MathScalars, SqrtOfNegativeIsNaNAndAnglesConvert)
{
    EXPECT_TRUE(std::isnan(Sqrt(-1.0f)));
    // The conversion factors are themselves rounded, so these two allow a few units in the last
    // place.
    EXPECT_FLOAT_EQ(DegreesToRadians(180.0f), kPi);
    EXPECT_FLOAT_EQ(RadiansToDegrees(kHalfPi), 90.0f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 1.5f), 5.0f); // t is not clamped
}

// The six floats read 1 to 6 only if x, y and z lie in that order without padding; a Float3 padded
// to sixteen bytes would shift the second point by one float.
TEST(MathVectors, AreTightlyPackedFloats)
{
    Float3 const points[2] = {{1, 2, 3}, {4, 5, 6}};
    float const* floats = &points[0].x;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(floats[i], static_cast<float>(i + 1));
    }
}

// A squared length up to the threshold of 1e-12 gives the zero vector instead of a division by
// almost nothing, so the result is not always of unit length. An input of 1e-5 squares to 1e-10
// and is normalized as usual.
TEST(MathVectors, NormalizeZeroLengthToZero)
{
    struct Case
    {
        Float3 in;
        Float3 out;
    };
    float const tiny = 1.82574186e-7f; // 3 * tiny^2 = 1e-13
    Case const cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{tiny, tiny, tiny}, {0, 0, 0}},
        {{1e-6f, 0, 0}, {0, 0, 0}}, // squared length exactly at the threshold
        {{0, 3, 4}, {0, 0.6f, 0.8f}}, {{1e-5f, 0, 0}, {1, 0, 0}},
    };
    for (Case const& c : cases)
    {
        EXPECT_TRUE(Near(Normalized(c.in), c.out)) << ::testing::PrintToString(c.in);
    }
}

TEST(MathVectors, CrossFollowsTheRightHandRule)
{
    EXPECT_EQ(Cross(Float3::UnitX, Float3::UnitY), Float3::UnitZ);
    EXPECT_EQ(Cross(Float3::UnitY, Float3::UnitZ), Float3::UnitX);
    EXPECT_EQ(Cross(Float3::UnitZ, Float3::UnitX), Float3::UnitY);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. Swapped arguments would
    // flip each sign.
    EXPECT_EQ(Cross(Float3(1, 2, 3), Float3(4, 5, 6)), Float3(-3, 6, -3));
    EXPECT_EQ(Dot(Float3(1, 2, 3), Float3(4, 5, 6)), 32.0f);
    EXPECT_EQ(Distance(Float3(1, 1, 1), Float3(1, 4, 5)), 5.0f);
}

TEST(MathVectors, EqualityIsExactAndNaNNeverMatches)
{
    // The two zeros differ in their bits but compare equal, so equality cannot be a comparison of
    // raw memory.
    EXPECT_TRUE(Float3(0.0f, 1, 2) == Float3(-0.0f, 1, 2));
    EXPECT_FALSE(Float3(kNaN, 1, 2) == Float3(kNaN, 1, 2));
    // 2.0000002f is the next float above 2, which shows that no tolerance is applied.
    EXPECT_FALSE(Float2(1, 2) == Float2(1, 2.0000002f));
    EXPECT_TRUE(Float4(1, 2, 3, 4) != Float4(1, 2, 3, 5));
}

TEST(MathVectors, OperatorsWorkComponentWise)
{
    EXPECT_EQ(Float3(1, 2, 3) * Float3(2, 3, 4), Float3(2, 6, 12));
    EXPECT_EQ(Float3(2, 6, 12) / Float3(2, 3, 4), Float3(1, 2, 3));
    EXPECT_EQ(Float2(1, 2) * Float2(3, 4), Float2(3, 8));
    EXPECT_EQ(Float2(3, 8) / 2.0f, Float2(1.5f, 4));
    EXPECT_EQ(Float4(1, 2, 3, 4) * 2.0f - Float4(1, 1, 1, 1), Float4(1, 3, 5, 7));
    EXPECT_EQ(-Float4(1, 2, 3, 4), Float4(-1, -2, -3, -4));
    // XYZ drops w without dividing by it.
    EXPECT_EQ(Float4(1, 2, 3, 4).XYZ(), Float3(1, 2, 3));
    EXPECT_EQ(Lerp(Float3(0, 0, 0), Float3(2, 4, 6), 1.5f), Float3(3, 6, 9));
}

} // namespace
