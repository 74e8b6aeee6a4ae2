// Which cue variant plays: the 64-variant limit, unplayable cues, the three
// modes, and the pitch and volume ranges, each checked beside a second
// generator of the same seed that tells how many numbers were drawn.
#include "Foundation/Audio/Resource/SoundCueChoice.h"
#include "Support/SampleStatistics.h"

#include <gtest/gtest.h>

#include <vector>

namespace foundation::audio
{
namespace
{

using core::Random;

// A fixed seed gives the same draws, and so the same choices, on every run; a failure can be
// repeated.
constexpr core::u64 kChoiceSeed = 0x853c49e6748fea9bull;

// How many 32-bit numbers `used` has drawn beyond `fresh`; -1 beyond 8.
int DrawsBetween(Random const& fresh, Random const& used)
{
    // A copy, so neither generator of the caller moves.
    Random probe = fresh;
    for (int draws = 0; draws <= 8; ++draws)
    {
        // Both sides are copied again in each round, because the comparison itself draws numbers
        // and must not disturb the step-by-step advance of probe. If used has drawn twice, rounds
        // 0 and 1 differ and round 2 matches.
        Random a = probe;
        Random b = used;
        // Two 64-bit outputs have to agree, which makes a match by chance practically impossible.
        if (a.NextU64() == b.NextU64() && a.NextU64() == b.NextU64())
            return draws;
        probe.NextU32();
    }
    return -1;
}

// Weights as given; a negative weight stands for a variant without a clip.
SoundCue CueOf(std::vector<float> const& weights, core::u8 mode)
{
    SoundCue cue;
    cue.mode = mode;
    for (float weight : weights)
    {
        SoundCueVariant variant;
        // A weight of exactly 0 still gets a clip, so the tests can tell the two reasons for being
        // ineligible apart.
        if (weight >= 0.0f)
            variant.clip = core::MakeRef<AudioClip>(core::DefaultAllocator());
        // A variant without a clip gets weight 1, which leaves the missing clip as the only thing
        // that rules it out.
        variant.weight = weight < 0.0f ? 1.0f : weight;
        cue.variants.PushBack(static_cast<SoundCueVariant&&>(variant));
    }
    return cue;
}

TEST(SoundCueChoice, UnplayableCuesGiveMinusOneAndDrawNothing)
{
    // 64 variants of weight 0 and then one of weight 1 at index 64: the only variant with any
    // weight lies just past the limit.
    std::vector<float> beyondTheLimit(64, 0.0f);
    beyondTheLimit.push_back(1.0f);
    struct Case
    {
        char const* what;
        std::vector<float> weights;
        core::u8 mode;
    } const cases[] = {
        {"no variants", {}, 0},
        {"all weight 0", {0.0f, 0.0f, 0.0f}, 1},
        {"no clips", {-1.0f, -1.0f}, 0},
        {"sequential without clips", {-1.0f, 0.0f}, 2},
        {"only the 65th eligible", beyondTheLimit, 1},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        SoundCue const cue = CueOf(item.weights, item.mode);
        Random rng(kChoiceSeed);
        Random const fresh = rng;
        // Starts at a value other than 0, so both a step and a reset would be seen.
        core::u32 sequence = 5;
        SoundCueChoice const choice = ResolveSoundCue(cue, rng, 0, sequence);
        EXPECT_EQ(choice.variant, -1);
        EXPECT_EQ(choice.pitch, 1.0f);
        EXPECT_EQ(choice.volume, 1.0f);
        // A cue that cannot play leaves the generator untouched, so it does not shift the random
        // numbers of later sounds.
        EXPECT_EQ(DrawsBetween(fresh, rng), 0);
        EXPECT_EQ(sequence, 5u);
    }
}

TEST(SoundCueChoice, OnlyTheFirst64VariantsAreEverChosen)
{
    SoundCue const cue = CueOf(std::vector<float>(65, 1.0f), 1);
    Random rng(kChoiceSeed);
    core::u32 sequence = 0;
    bool sawLast = false;
    // Each of the 64 has an equal share, so the chance of never seeing the last in 4000 plays is
    // (63/64)^4000, about e^-63.
    for (int i = 0; i < 4000; ++i)
    {
        core::i32 const variant = ResolveSoundCue(cue, rng, -1, sequence).variant;
        ASSERT_GE(variant, 0);
        ASSERT_LT(variant, 64);
        sawLast = sawLast || variant == 63;
    }
    EXPECT_TRUE(sawLast) << "the 64th still takes part";
}

TEST(SoundCueChoice, SequentialCuesGoInOrderOverEligibleVariantsWithoutDrawingForTheChoice)
{
    // Variant 1 has no clip and variant 3 weight 0: the order is 0, 2, 4.
    SoundCue cue = CueOf({1.0f, -1.0f, 1.0f, 0.0f, 1.0f}, 2);
    cue.pitchMin = 0.5f;
    cue.pitchMax = 1.5f;
    Random rng(kChoiceSeed);
    core::u32 sequence = 0;
    std::vector<core::i32> chosen;
    for (int i = 0; i < 4; ++i)
    {
        // Two copies with different uses: before stays untouched for counting the draws, while
        // expected is advanced to recompute the pitch.
        Random const before = rng;
        Random expected = rng;
        SoundCueChoice const choice = ResolveSoundCue(cue, rng, i == 0 ? -1 : chosen.back(), sequence);
        chosen.push_back(choice.variant);
        EXPECT_EQ(DrawsBetween(before, rng), 2) << "pitch and volume only";
        // The first number drawn already gives the pitch, because a sequential choice takes none.
        // The position comes from sequence modulo the three eligible variants: 0, 1, 2, 0 gives
        // variants 0, 2, 4, 0.
        EXPECT_EQ(choice.pitch, expected.NextFloat(0.5f, 1.5f));
    }
    EXPECT_EQ(chosen, (std::vector<core::i32>{0, 2, 4, 0}));
    EXPECT_EQ(sequence, 4u);

    // The largest counter value is divisible by 3, so it selects the first eligible variant, and
    // the increment after it wraps to 0.
    sequence = 0xFFFFFFFFu;
    EXPECT_EQ(ResolveSoundCue(cue, rng, -1, sequence).variant, 0) << "4294967295 mod 3";
    EXPECT_EQ(sequence, 0u) << "wraps";
}

TEST(SoundCueChoice, ModeZeroNeverRepeatsWhileAnotherIsEligible)
{
    SoundCue const two = CueOf({1.0f, 3.0f}, 0);
    Random rng(kChoiceSeed);
    core::u32 sequence = 0;
    core::i32 last = -1;
    for (int i = 0; i < 20; ++i)
    {
        Random const before = rng;
        Random expected = rng;
        core::i32 const variant = ResolveSoundCue(two, rng, last, sequence).variant;
        // One draw each for the choice, the pitch and the volume. The choice takes its number even
        // when the previous variant is excluded and only one candidate is left, so the count per
        // play stays constant.
        EXPECT_EQ(DrawsBetween(before, rng), 3);
        // Without a previous variant both take part: a draw from [0, 4) below 1 gives variant 0,
        // the rest variant 1. After that the two can only alternate.
        if (last < 0)
            EXPECT_EQ(variant, expected.NextFloat(0.0f, 4.0f) < 1.0f ? 0 : 1) << "weighted first choice";
        else
            EXPECT_EQ(variant, 1 - last) << "call " << i;
        last = variant;
    }

    // Index 0 has weight 0 and index 2 no clip. Excluding the previous variant would leave
    // nothing, so index 1 is played again.
    SoundCue const one = CueOf({0.0f, 2.0f, -1.0f}, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ResolveSoundCue(one, rng, 1, sequence).variant, 1) << "the only eligible variant repeats";
}

TEST(SoundCueChoice, ModeOneWalksTheWeightsAndMayRepeat)
{
    SoundCue const cue = CueOf({1.0f, 3.0f}, 1);
    Random rng(kChoiceSeed);
    core::u32 sequence = 0;
    core::i32 last = -1;
    bool repeated = false;
    for (int i = 0; i < 50; ++i)
    {
        Random expected = rng;
        core::i32 const variant = ResolveSoundCue(cue, rng, last, sequence).variant;
        // The weights are walked as running sums: 0.8 falls within the first weight and gives
        // variant 0, while 2.5 falls beyond it and gives variant 1.
        EXPECT_EQ(variant, expected.NextFloat(0.0f, 4.0f) < 1.0f ? 0 : 1);
        repeated = repeated || variant == last;
        last = variant;
    }
    EXPECT_TRUE(repeated);
}

// Against the weights: over many plays each variant's share is its weight
// over the total of those that may play (without the previous one in mode
// 0), tested by chi-square; the previous variant of mode 0 never plays.
TEST(SoundCueChoice, ChoicesComeInProportionToTheWeights)
{
    // Shares are weight over the eligible total. All four sum to 10; without variant 0 the total
    // is 9, and without variant 3 it is 6.
    struct Case
    {
        char const* what;
        core::u8 mode;
        core::i32 last;
        std::vector<double> shares;
    } const cases[] = {
        {"repeats allowed", 1, 2, {0.1, 0.2, 0.3, 0.4}},
        {"first play of mode 0", 0, -1, {0.1, 0.2, 0.3, 0.4}},
        {"mode 0 after the first", 0, 0, {0.0, 2.0 / 9.0, 3.0 / 9.0, 4.0 / 9.0}},
        {"mode 0 after the heaviest", 0, 3, {1.0 / 6.0, 2.0 / 6.0, 3.0 / 6.0, 0.0}},
    };
    SoundCue cue = CueOf({1.0f, 2.0f, 3.0f, 4.0f}, 1);
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        cue.mode = item.mode;
        Random rng(kChoiceSeed);
        core::u32 sequence = 0;
        std::vector<double> counts(4, 0.0);
        // The previous variant is held at item.last instead of following the choices, so all
        // 60,000 plays are drawn from the same distribution.
        for (int i = 0; i < 60000; ++i)
            counts[static_cast<std::size_t>(ResolveSoundCue(cue, rng, item.last, sequence).variant)] += 1.0;
        std::vector<double> observed;
        std::vector<double> expected;
        for (std::size_t v = 0; v < counts.size(); ++v)
        {
            // A share of 0 cannot enter the chi-square sum, which divides by the expected count,
            // so it is checked exactly: not one play.
            if (item.shares[v] == 0.0)
            {
                EXPECT_EQ(counts[v], 0.0) << "variant " << v;
                continue;
            }
            observed.push_back(counts[v]);
            expected.push_back(item.shares[v]);
        }
        // A very low threshold, so that only a clear departure from the shares fails.
        EXPECT_GT(foundation::testing::ChiSquarePValue(observed, expected), 1e-6);
    }
}

TEST(SoundCueChoice, RangesWithSwappedOrEqualBounds)
{
    SoundCue cue = CueOf({1.0f}, 1);
    cue.pitchMin = 2.0f;
    cue.pitchMax = 1.0f;
    cue.volumeMin = 0.75f;
    cue.volumeMax = 0.75f;
    Random rng(kChoiceSeed);
    core::u32 sequence = 0;
    for (int i = 0; i < 20; ++i)
    {
        Random expected = rng;
        SoundCueChoice const choice = ResolveSoundCue(cue, rng, -1, sequence);
        // Mode 1 spends the first number on the choice, even with a single variant, so the pitch
        // comes from the second.
        expected.NextU32();
        EXPECT_EQ(choice.pitch, expected.NextFloat(1.0f, 2.0f)) << "drawn from the low end up";
        EXPECT_GE(choice.pitch, 1.0f);
        EXPECT_LT(choice.pitch, 2.0f);
        EXPECT_EQ(choice.volume, 0.75f);
    }
}

// Against the stated ranges [min, max): seeds whose first or second output
// gives the largest unit draw, 1 - 2^-24. A sequential cue draws pitch, then
// volume, and both stay below their upper bounds.
TEST(SoundCueChoice, PitchAndVolumeStayBelowTheirUpperBounds)
{
    constexpr core::u64 kTopFirstDraw = 7263974;
    constexpr core::u64 kTopSecondDraw = 14686238;
    // Sequential mode takes no number for the choice, which makes pitch the first draw and volume
    // the second. Each seed therefore pushes one of them to its top.
    SoundCue cue = CueOf({1.0f}, 2);
    cue.pitchMin = 0.9f;
    cue.pitchMax = 1.1f;
    // The volume bounds are reversed, so the top draw is also tried on a range that has to be put
    // in order first.
    cue.volumeMin = 1.0f;
    cue.volumeMax = 0.8f;
    for (core::u64 seed : {kTopFirstDraw, kTopSecondDraw})
    {
        Random rng(seed);
        Random probe = rng;
        if (seed == kTopSecondDraw)
            probe.NextU32();
        // Checks the seed before relying on it: if the generator changes, the test stops here
        // instead of passing without reaching the edge.
        ASSERT_EQ(probe.NextFloat(), 1.0f - 0x1.0p-24f) << "the fixture seed gives the largest draw";
        core::u32 sequence = 0;
        SoundCueChoice const choice = ResolveSoundCue(cue, rng, -1, sequence);
        EXPECT_GE(choice.pitch, 0.9f) << seed;
        // The largest draw lies only about 0.2 * 2^-24 below the bound, less than half a float
        // step near 1.1, so a plain min + unit * (max - min) can round up to the bound itself.
        EXPECT_LT(choice.pitch, 1.1f) << seed;
        EXPECT_GE(choice.volume, 0.8f) << seed;
        EXPECT_LT(choice.volume, 1.0f) << seed;
    }
}

} // namespace
} // namespace foundation::audio
