/*
 * Pins the PCG32 stream to known outputs first, then checks the derived draws against those same
 * numbers. Most exact tests seed with 42 and 54, so kReferenceOutputs tells which output each draw
 * consumed and how it was converted. Where no exact value is fixed, the tests use paired
 * generators with equal seeds, bounds over many draws, or goodness-of-fit tests. Each test builds
 * its own generators, so no state passes between them and their order does not matter.
 */
#include "Foundation/Core/Math/Random.h"
#include "Support/SampleStatistics.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::core
{
namespace
{

// The published output of the PCG32 reference demo for seed 42, sequence 54.
constexpr u32 kReferenceOutputs[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};

TEST(RandomTest, MatchesThePcg32ReferenceSequence)
{
    Random random(42, 54);
    for (u32 expected : kReferenceOutputs)
    {
        EXPECT_EQ(random.NextU32(), expected);
    }
}

TEST(RandomTest, DefaultAndSeedOnlyConstructionUseTheReferenceInitializer)
{
    Random byDefault;
    Random seedOnly(Random::kDefaultSeed);
    // This pair spells out both defaults, the seed and the sequence, so changing either one in
    // Random makes the comparison below fail.
    Random explicitBoth(0x853c49e6748fea9bull, 0xda3e39cb94b95bdbull);
    for (int i = 0; i < 8; ++i)
    {
        u32 const expected = explicitBoth.NextU32();
        EXPECT_EQ(byDefault.NextU32(), expected);
        EXPECT_EQ(seedOnly.NextU32(), expected);
    }
}

TEST(RandomTest, SameSeedsRepeatAndOtherSequencesDiffer)
{
    Random first(7, 1);
    Random second(7, 1);
    Random otherSequence(7, 2);
    int differences = 0;
    for (int i = 0; i < 64; ++i)
    {
        u32 const value = first.NextU32();
        EXPECT_EQ(second.NextU32(), value);
        differences += otherSequence.NextU32() != value ? 1 : 0;
    }
    // At least 61 of 64 draws must differ, which leaves room for three chance matches. Streams
    // that ignored the sequence number would give 0 differences.
    EXPECT_GT(differences, 60);
}

TEST(RandomTest, CopyContinuesTheSameStream)
{
    Random original(123, 456);
    // One draw before the copy moves the state off its starting point, so a copy that restarted
    // from the seed would fail.
    original.NextU32();
    Random copy = original;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(copy.NextU32(), original.NextU32());
    }
}

TEST(RandomTest, NextU64JoinsTwoOutputsHighFirst)
{
    Random random(42, 54);
    // The first output is widened to 64 bits before the shift, because shifting a 32-bit value by
    // 32 is undefined. The result here is 0xa15c02b77b47f409, and the second call must go on with
    // outputs 2 and 3.
    EXPECT_EQ(random.NextU64(), (u64{kReferenceOutputs[0]} << 32) | kReferenceOutputs[1]);
    EXPECT_EQ(random.NextU64(), (u64{kReferenceOutputs[2]} << 32) | kReferenceOutputs[3]);
}

TEST(RandomTest, NextFloatUsesTheTop24BitsOfOneOutput)
{
    Random random(42, 54);
    for (u32 output : kReferenceOutputs)
    {
        // For 0xa15c02b7 the top 24 bits are 0xa15c02 = 10574850, and dividing by 2^24 gives about
        // 0.6303. A 24-bit integer fits a float exactly and the divisor is a power of two, so
        // exact equality is right here.
        EXPECT_EQ(random.NextFloat(), static_cast<float>(output >> 8) / 16777216.0f);
    }
}

TEST(RandomTest, NextFloatStaysBelowOne)
{
    Random random(1, 1);
    for (int i = 0; i < 100000; ++i)
    {
        float const value = random.NextFloat();
        // ASSERT ends the test at the first bad draw instead of reporting up to 100000 of them.
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

TEST(RandomTest, NextFloatBetweenBoundsRunsBackwardsWhenMinExceedsMax)
{
    // Three generators with equal seeds stay in step as long as each call consumes one output, so
    // u is the very fraction behind both up and down.
    Random forward(9, 9);
    Random backward(9, 9);
    Random unit(9, 9);
    for (int i = 0; i < 1000; ++i)
    {
        float const u = unit.NextFloat();
        float const up = forward.NextFloat(-2.0f, 6.0f);
        float const down = backward.NextFloat(6.0f, -2.0f);
        // With u = 0.25, up is -2 + 2 = 0 and down is 6 - 2 = 4. The bound that must not be
        // reached is the max argument, which for down is -2.
        EXPECT_EQ(up, -2.0f + u * 8.0f);
        EXPECT_EQ(down, 6.0f + u * -8.0f);
        EXPECT_GE(up, -2.0f);
        EXPECT_LE(up, 6.0f);
        EXPECT_GT(down, -2.0f);
        EXPECT_LE(down, 6.0f);
    }
}

// Seeds (with the default sequence) whose first output has its top 24 bits
// all set or all clear: NextFloat() gives 1 - 2^-24 or 0 on the first draw.
constexpr u64 kTopDrawSeed = 7263974;
constexpr u64 kZeroDrawSeed = 15621964;

// Against the range itself: a draw lies between the bounds, never on max
// (the range is [min, max), or (max, min] when it runs backwards), and a span
// wider than the largest float still gives a finite value.
TEST(RandomTest, NextFloatBetweenBoundsNeverGivesMaxAndStaysFinite)
{
    // The span from -kLargest to kLargest is twice the largest float, so computing max - min in
    // float would give infinity.
    constexpr float kLargest = std::numeric_limits<float>::max();
    struct Range
    {
        float min;
        float max;
    };
    // In the narrow ranges min + u * (max - min) can round up to max when u is just below 1. The
    // ranges around 3e38 and kLargest have spans that overflow a float.
    Range const ranges[] = {{0.9f, 1.1f},   {0.8f, 1.0f},     {0.1f, 0.3f},           {0.95f, 1.05f},
                            {1.1f, 0.9f},   {1.0f, 0.8f},     {-2.0f, 6.0f},          {-3e38f, 3e38f},
                            {3e38f, -3e38f}, {-kLargest, kLargest}, {kLargest, -kLargest}};
    // Both seeds are checked first: if the generator changed and they lost their special first
    // draw, the edge cases below would no longer be reached.
    ASSERT_EQ(Random(kTopDrawSeed).NextFloat(), 1.0f - 0x1.0p-24f);
    ASSERT_EQ(Random(kZeroDrawSeed).NextFloat(), 0.0f);
    for (Range const range : ranges)
    {
        float const low = range.min < range.max ? range.min : range.max;
        float const high = range.min < range.max ? range.max : range.min;
        // These are built anew for each range, because only their first draw is the extreme one.
        Random top(kTopDrawSeed);
        Random zero(kZeroDrawSeed);
        Random any(21, 22);
        float const atTop = top.NextFloat(range.min, range.max);
        EXPECT_NE(atTop, range.max) << range.min << ".." << range.max;
        EXPECT_EQ(zero.NextFloat(range.min, range.max), range.min) << range.min << ".." << range.max;
        int outside = 0;
        for (int i = 0; i <= 1000; ++i)
        {
            // The top draw takes slot 0, so it passes through the same check as the 1000 ordinary
            // draws. Failures are counted to give one message per range.
            float const value = i == 0 ? atTop : any.NextFloat(range.min, range.max);
            bool const inside = std::isfinite(value) && value >= low && value <= high && value != range.max;
            outside += inside ? 0 : 1;
        }
        EXPECT_EQ(outside, 0) << range.min << ".." << range.max;
    }
    Random equal(kTopDrawSeed);
    // With min equal to max, the rule that max is excluded cannot hold, so the single value is
    // returned.
    EXPECT_EQ(equal.NextFloat(5.0f, 5.0f), 5.0f) << "an empty range gives its one value";
}

// Against the uniform distributions: a Kolmogorov-Smirnov test of NextFloat
// against U[0, 1) and of a range against U[min, max), and chi-square tests of
// NextInt and NextBool against equal shares. The seed fixes the sample, so
// the p-values are the same on every run.
TEST(RandomTest, DrawsFollowTheirUniformDistributions)
{
    constexpr int kDraws = 100000;
    Random random(2027, 1);
    std::vector<double> unit;
    std::vector<double> ranged;
    for (int i = 0; i < kDraws; ++i)
    {
        unit.push_back(random.NextFloat());
        // Both samples take turns on one stream. The reversed bounds cover (-2, 6], whose
        // distribution function is (x + 2) / 8, so x = 2 maps to 0.5.
        ranged.push_back(random.NextFloat(6.0f, -2.0f));
    }
    EXPECT_GT(foundation::testing::KolmogorovPValue(unit, [](double x) { return x; }), 1e-6);
    EXPECT_GT(foundation::testing::KolmogorovPValue(ranged, [](double x) { return (x + 2.0) / 8.0; }), 1e-6);

    struct Span
    {
        i32 min;
        i32 max;
    };
    for (Span const span : {Span{-2, 3}, Span{0, 1}, Span{10, 16}})
    {
        // One counter per value, with min at index 0: -2..3 gives 6 counters, each expected to
        // hold a sixth of the draws.
        std::vector<double> counts(static_cast<size_t>(span.max - span.min + 1), 0.0);
        for (int i = 0; i < kDraws; ++i)
            counts[static_cast<size_t>(random.NextInt(span.min, span.max) - span.min)] += 1.0;
        std::vector<double> const equal(counts.size(), 1.0 / double(counts.size()));
        EXPECT_GT(foundation::testing::ChiSquarePValue(counts, equal), 1e-6) << span.min << ".." << span.max;
    }
    std::vector<double> bits(2, 0.0);
    for (int i = 0; i < kDraws; ++i)
        bits[random.NextBool() ? 1 : 0] += 1.0;
    EXPECT_GT(foundation::testing::ChiSquarePValue(bits, {0.5, 0.5}), 1e-6);
}

TEST(RandomTest, NextIntIsTheRemainderOfOneOutput)
{
    Random random(42, 54);
    for (u32 output : kReferenceOutputs)
    {
        // The inclusive range -10..10 has 21 values. Output 0xa15c02b7 is 2707161783, whose
        // remainder by 21 is 18, so the first draw is 8.
        EXPECT_EQ(random.NextInt(-10, 10), -10 + static_cast<i32>(output % 21u));
    }
}

TEST(RandomTest, NextIntStaysWithinInclusiveBounds)
{
    struct Range
    {
        i32 min;
        i32 max;
    };
    constexpr i32 kMin = std::numeric_limits<i32>::min();
    constexpr i32 kMax = std::numeric_limits<i32>::max();
    // The last two ranges hold 2^31 + 1 values, more than an i32 can count, so a signed width
    // would overflow.
    Range const ranges[] = {{5, 5}, {0, 1}, {-3, 3}, {kMin, kMin + 2}, {kMax - 2, kMax}, {kMin, 0}, {-1, kMax}};
    Random random(3, 4);
    for (Range const range : ranges)
    {
        bool sawMin = false;
        bool sawMax = false;
        for (int i = 0; i < 2000; ++i)
        {
            i32 const value = random.NextInt(range.min, range.max);
            ASSERT_GE(value, range.min);
            ASSERT_LE(value, range.max);
            sawMin = sawMin || value == range.min;
            sawMax = sawMax || value == range.max;
        }
        // The width is taken in 64 bits because kMax - (-1) overflows an i32. Only ranges of at
        // most 8 values must show both ends, since 2000 draws would rarely hit the ends of a huge
        // range.
        if (static_cast<i64>(range.max) - range.min < 8)
        {
            EXPECT_TRUE(sawMin && sawMax) << range.min << ".." << range.max;
        }
    }
}

TEST(RandomTest, NextIntOverTheFullRangeIsMinPlusTheWholeOutput)
{
    constexpr i32 kMin = std::numeric_limits<i32>::min();
    constexpr i32 kMax = std::numeric_limits<i32>::max();
    Random random(42, 54);
    bool sawNegative = false;
    bool sawPositive = false;
    for (u32 output : kReferenceOutputs)
    {
        i32 const value = random.NextInt(kMin, kMax);
        // The span 2^32 wraps to 0 in 32 bits; the whole output is the offset.
        EXPECT_EQ(static_cast<u32>(value), output + 0x80000000u);
        // Adding 0x80000000 flips the top bit: 0xa15c02b7 becomes 0x215c02b7, a positive value,
        // and 0x7b47f409 becomes 0xfb47f409, a negative one.
        sawNegative = sawNegative || value < 0;
        sawPositive = sawPositive || value > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive);
}

TEST(RandomTest, NextBoolIsTheLowestBitOfOneOutput)
{
    Random random(42, 54);
    for (u32 output : kReferenceOutputs)
    {
        // 0xa15c02b7 is odd and gives true; 0xba1d3330 is even and gives false.
        EXPECT_EQ(random.NextBool(), (output & 1u) != 0);
    }
}

TEST(RandomTest, GeneratorsSeededFromEntropyDiffer)
{
    Random first = Random::FromSystemEntropy();
    Random second = Random::FromSystemEntropy();
    // Comparing 64 bits makes a chance match of two independent generators negligible.
    EXPECT_NE(first.NextU64(), second.NextU64());
}

} // namespace
} // namespace foundation::core
