#include "Foundation/Core/Math/FixedStepper.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{

using namespace foundation::core;

FixedStepper Stepper(float step, u32 maxSteps)
{
    FixedStepper stepper;
    stepper.step = step;
    stepper.maxSteps = maxSteps;
    return stepper;
}

TEST(MathFixedStepper, CutsFrameTimeIntoCappedSteps)
{
    struct Case
    {
        float dt;
        u32 steps;
        float left;
    };
    Case const cases[] = {
        {0.6f, 2, 0.1f},  // whole steps run, the rest carries over
        {1.4f, 5, 0.15f}, // 5.6 steps due: under the cap plus one, so all but the fraction run
        {1.6f, 5, 0.1f},  // 6.4 steps due: the cap runs and whole surplus steps are dropped
        {2.0f, 5, 0.0f},  // 8 steps due: nothing survives
        {0.2f, 0, 0.2f},  {0.25f, 1, 0.0f},
    };
    for (Case const& c : cases)
    {
        FixedStepper stepper = Stepper(0.25f, 5);
        EXPECT_EQ(stepper.Advance(c.dt), c.steps) << c.dt;
        EXPECT_NEAR(stepper.accumulator, c.left, 1e-5f) << c.dt;
        EXPECT_NEAR(stepper.Alpha(), c.left / 0.25f, 1e-4f) << c.dt;
    }
}

TEST(MathFixedStepper, CarriesLeftoverAcrossFrames)
{
    FixedStepper stepper = Stepper(0.25f, 5);
    EXPECT_EQ(stepper.Advance(0.2f), 0u);
    EXPECT_EQ(stepper.Advance(0.2f), 1u);
    EXPECT_NEAR(stepper.accumulator, 0.15f, 1e-6f);
    // A backlog under the cap plus one keeps more than a step for the next frame.
    stepper.accumulator = 0.0f;
    stepper.maxSteps = 2;
    EXPECT_EQ(stepper.Advance(0.7f), 2u);
    EXPECT_NEAR(stepper.accumulator, 0.2f, 1e-6f);
    stepper.accumulator = 0.0f;
    EXPECT_EQ(stepper.Advance(0.74f), 2u); // 2.96 due
    EXPECT_NEAR(stepper.accumulator, 0.24f, 1e-6f);
}

// Frames of uneven length adding up to N seconds run N x rate steps: no time
// is lost or made up between frames. The float sums may leave the last step a
// rounding short of due, so the steps run plus the fraction left make up the
// count.
TEST(MathFixedStepper, UnevenFramesOverNSecondsRunNTimesTheRate)
{
    struct Case
    {
        float rate;
        std::vector<float> framesMs;
    };
    Case const cases[] = {
        {60.0f, {16.0f, 17.0f, 17.0f}},       {60.0f, {7.0f, 31.0f, 2.0f, 45.0f, 15.0f}},
        {20.0f, {16.0f, 9.0f, 33.0f, 22.0f}}, {30.0f, {1.0f, 49.0f, 10.0f, 40.0f}},
        {50.0f, {5.0f, 12.5f, 20.0f, 62.5f}},
    };
    for (Case const& c : cases)
    {
        FixedStepper stepper = Stepper(1.0f / c.rate, 8);
        int cycleHalfMs = 0;
        for (float ms : c.framesMs)
            cycleHalfMs += static_cast<int>(ms * 2.0f);
        // Whole cycles that end on a whole second, 10 s or just past it.
        int const cycles = (20000 + cycleHalfMs - 1) / cycleHalfMs;
        double const seconds = cycles * (cycleHalfMs / 2000.0);
        u64 steps = 0;
        for (int i = 0; i < cycles; ++i)
            for (float ms : c.framesMs)
                steps += stepper.Advance(ms / 1000.0f);
        double const due = seconds * c.rate;
        EXPECT_NEAR(static_cast<double>(steps) + stepper.Alpha(), due, 1e-2) << c.rate << " Hz over " << seconds << " s";
        EXPECT_GE(static_cast<double>(steps), std::floor(due + 1e-6) - 1.0) << c.rate;
        EXPECT_LE(static_cast<double>(steps), std::floor(due + 1e-6)) << c.rate;
    }
}

TEST(MathFixedStepper, IgnoresUnusableFrameTimes)
{
    float const cases[] = {-1.0f, 0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float dt : cases)
    {
        FixedStepper stepper = Stepper(0.25f, 5);
        stepper.accumulator = 0.1f;
        EXPECT_EQ(stepper.Advance(dt), 0u) << dt;
        EXPECT_EQ(stepper.accumulator, 0.1f) << dt;
    }
}

TEST(MathFixedStepper, WithoutAStepRunsNothingAndClears)
{
    for (float step : {0.0f, -0.5f})
    {
        FixedStepper stepper = Stepper(step, 5);
        stepper.accumulator = 3.0f;
        EXPECT_EQ(stepper.Advance(1.0f), 0u);
        EXPECT_EQ(stepper.accumulator, 0.0f);
        EXPECT_EQ(stepper.Alpha(), 0.0f);
    }
}

TEST(MathFixedStepper, WithNoStepsAllowedDropsWholeSteps)
{
    FixedStepper stepper = Stepper(0.25f, 0);
    EXPECT_EQ(stepper.Advance(0.2f), 0u);
    EXPECT_NEAR(stepper.accumulator, 0.2f, 1e-6f);
    EXPECT_EQ(stepper.Advance(0.2f), 0u); // 1.6 steps due
    EXPECT_NEAR(stepper.accumulator, 0.15f, 1e-6f);
    EXPECT_EQ(stepper.Advance(10.0f), 0u);
    EXPECT_NEAR(stepper.accumulator, 0.15f, 1e-5f);
}

TEST(MathFixedStepper, HugeCapDoesNotWrapOrHang)
{
    // maxSteps + 1 must not wrap to 0 and turn every frame into a capped stall.
    FixedStepper stepper = Stepper(0.25f, std::numeric_limits<u32>::max());
    EXPECT_EQ(stepper.Advance(0.6f), 2u);
    EXPECT_NEAR(stepper.accumulator, 0.1f, 1e-6f);

    // A step below the accumulator's precision still leaves whole: the
    // stepper answers at once with every step due instead of looping without
    // end or keeping a second it can never use up. Extended precision holds
    // both products exactly.
    FixedStepper tiny = Stepper(1e-8f, std::numeric_limits<u32>::max());
    tiny.accumulator = 1.0f;
    long double const due = std::floor(1.0L / static_cast<long double>(1e-8f));
    EXPECT_EQ(tiny.Advance(1e-9f), static_cast<u32>(due));
    EXPECT_EQ(tiny.accumulator, static_cast<float>(1.0L - due * static_cast<long double>(1e-8f)));
}

} // namespace

namespace
{

// A plain accumulator in extended precision over the very float values the
// stepper is handed, with the same rules: it shows what rounding in the
// stepper's own sums does over a long run.
struct PlainStepper
{
    long double step;
    unsigned maxSteps;
    long double accumulator = 0.0L;

    unsigned Advance(float dt)
    {
        accumulator += dt;
        long long const due = static_cast<long long>(std::floor(accumulator / step));
        accumulator -= static_cast<long double>(due) * step;
        return due >= static_cast<long long>(maxSteps) + 1 ? maxSteps : static_cast<unsigned>(due);
    }
};

// Hours of frames at uneven rates with stalls among them: the steps run and
// the time left over keep pace with the plain accumulator all along, stalls
// beyond the cap included.
TEST(MathFixedStepper, LongRunsKeepPaceWithAPlainAccumulator)
{
    struct Case
    {
        char const* name;
        float step;
        unsigned maxSteps;
        std::vector<float> frames;
    };
    Case const cases[] = {
        {"60 Hz at 60 fps", 1.0f / 60, 5, {1.0f / 60}},
        {"60 Hz under jitter", 1.0f / 60, 5, {0.015f, 0.0183333f, 0.016f, 0.0173333f, 1.0f / 60}},
        {"50 Hz at 144 fps", 0.02f, 8, {1.0f / 144}},
        {"120 Hz with a stall", 1.0f / 120, 4, {1.0f / 60, 1.0f / 60, 1.0f / 60, 0.25f, 1.0f / 60}},
        {"30 Hz from a slow display", 1.0f / 30, 3, {0.1f, 0.0416667f}},
    };
    for (Case const& c : cases)
    {
        FixedStepper stepper = Stepper(c.step, c.maxSteps);
        PlainStepper plain{c.step, c.maxSteps};
        long long run = 0;
        long long plainRun = 0;
        long double elapsed = 0.0L;
        double worst = 0.0;
        // About three hours of frames.
        for (long long frame = 0; elapsed < 3.0L * 3600.0L; ++frame)
        {
            float const dt = c.frames[static_cast<size_t>(frame) % c.frames.size()];
            elapsed += dt;
            run += stepper.Advance(dt);
            plainRun += plain.Advance(dt);
            double const behind = static_cast<double>(plainRun - run) +
                                  static_cast<double>(plain.accumulator / plain.step) -
                                  static_cast<double>(stepper.Alpha());
            worst = std::fmax(worst, std::fabs(behind));
            ASSERT_LE(std::llabs(plainRun - run), 1) << c.name << " frame " << frame;
        }
        // The single-precision sums lag or lead by hundredths of a step
        // over the hours, without growing into a lost step.
        EXPECT_LT(worst, 0.1) << c.name;
    }
}

} // namespace

namespace
{

// Exact reference: every value the stepper sees is a whole number of 2^-60 s,
// held as an integer, so taking whole steps out is exact. Only the addition
// of a frame to the single-precision accumulator rounds, as a float sum does.
constexpr int kUnitBits = 60;

// Pedantic C++ has no 128-bit integer; GCC's is marked as its own extension.
__extension__ typedef __int128 Int128;
Int128 ToUnits(float value)
{
    return static_cast<Int128>(std::ldexp(static_cast<long double>(value), kUnitBits));
}

float FromUnits(Int128 units)
{
    return static_cast<float>(std::ldexp(static_cast<long double>(units), -kUnitBits));
}

struct ExactStepper
{
    Int128 step;
    u32 maxSteps;
    Int128 accumulator = 0;

    u32 Advance(float dt)
    {
        if (dt > 0.0f && std::isfinite(dt))
            accumulator = ToUnits(FromUnits(accumulator) + dt);
        Int128 const due = accumulator / step;
        accumulator %= step;
        return due > maxSteps ? maxSteps : static_cast<u32>(due);
    }
};

// Long runs of uneven, pathological frame times: every frame runs exactly the
// steps the exact accumulator makes due and leaves exactly its remainder, so no
// step is lost or doubled however long the run.
TEST(MathFixedStepper, MatchesAnExactAccumulatorOverLongUnevenRuns)
{
    struct Case
    {
        char const* name;
        float step;
        u32 maxSteps;
    };
    Case const cases[] = {
        {"60 Hz", 1.0f / 60.0f, 4},
        {"50 Hz", 0.02f, 8},
        {"144 Hz", 1.0f / 144.0f, 4},
        {"30 Hz", 1.0f / 30.0f, 1},
    };
    float const odd[] = {
        0.0f, -0.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0x1p-30f, 0.25f,
        1.0f, 2.0f};
    for (Case const& c : cases)
    {
        FixedStepper stepper = Stepper(c.step, c.maxSteps);
        ExactStepper exact{ToUnits(c.step), c.maxSteps};
        u64 seed = 0x9E3779B97F4A7C15ull;
        u64 run = 0;
        u64 exactRun = 0;
        for (int frame = 0; frame < 400000; ++frame)
        {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            u32 const r = static_cast<u32>(seed >> 33);
            // Mostly ordinary frames from 0 to 60 ms on a 2^-30 s grid, with
            // zero, negative, non-finite, tiny frames and stalls mixed in.
            float const dt =
                (r % 16 == 0) ? odd[(r >> 4) % 8] : std::ldexp(static_cast<float>((r >> 4) % 64424510u), -30);
            u32 const steps = stepper.Advance(dt);
            u32 const exactSteps = exact.Advance(dt);
            run += steps;
            exactRun += exactSteps;
            ASSERT_EQ(steps, exactSteps) << c.name << " frame " << frame << " dt " << dt;
            ASSERT_EQ(stepper.accumulator, FromUnits(exact.accumulator)) << c.name << " frame " << frame;
        }
        EXPECT_EQ(run, exactRun) << c.name;
    }
}

// A second of frame time at 60 Hz is 59.99999 steps of the float 1/60: the
// capped steps run and the remainder of one step, exactly, is kept.
TEST(MathFixedStepper, StallKeepsTheExactRemainderOfOneStep)
{
    FixedStepper stepper = Stepper(1.0f / 60.0f, 4);
    EXPECT_EQ(stepper.Advance(1.0f), 4u);
    EXPECT_EQ(ToUnits(stepper.accumulator), ToUnits(1.0f) - 59 * ToUnits(1.0f / 60.0f));

    // 1e30 s is 2^76 times an odd integer; its remainder is found by doubling
    // modulo the step's integer mantissa.
    int exponent = 0;
    float const stepMantissa = std::frexp(1.0f / 60.0f, &exponent);
    u64 const s = static_cast<u64>(std::ldexp(stepMantissa, 24));
    int const stepExponent = exponent - 24;
    int hugeExponent = 0;
    float const hugeMantissa = std::frexp(1e30f, &hugeExponent);
    u64 remainder = static_cast<u64>(std::ldexp(hugeMantissa, 24)) % s;
    for (int i = stepExponent; i < hugeExponent - 24; ++i)
        remainder = (remainder * 2) % s;
    FixedStepper huge = Stepper(1.0f / 60.0f, 4);
    EXPECT_EQ(huge.Advance(1e30f), 4u);
    EXPECT_EQ(huge.accumulator, std::ldexp(static_cast<float>(remainder), stepExponent));
}

} // namespace
