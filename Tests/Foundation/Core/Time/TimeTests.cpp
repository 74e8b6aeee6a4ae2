/*
 * Checks time point arithmetic, the conversion between clock ticks and nanoseconds, and the
 * stopwatch's running and stopped states. The arithmetic and conversion tests use fixed numbers
 * and exact results. Tests that sleep rely mainly on lower bounds, since a sleep may last longer
 * than asked; exact equality is used only while a stopwatch is stopped.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Time/Time.h"

#include <gtest/gtest.h>

namespace core = foundation::core;

namespace
{

// Durations count nanoseconds, so one millisecond is a million of them.
constexpr core::Duration kMillisecond = 1'000'000;
// Sleeps last at least as long as asked; the upper bounds only catch a clock
// that runs away, not a slow machine.
constexpr core::Duration kGenerousUpperBound = 5'000 * kMillisecond;

TEST(TimePointTests, DifferenceIsSignedByWhichReadingIsLater)
{
    core::TimePoint const a{123'456'789};
    core::TimePoint const b = a + 1'500'000'000;
    EXPECT_EQ(b - a, 1'500'000'000);
    EXPECT_EQ(a - b, -1'500'000'000);
    EXPECT_EQ(a - a, 0);
}

TEST(TimePointTests, AddingAndSubtractingASpanReturnsToTheStart)
{
    // Larger than the size of every span below, so no sum or difference drops under zero; the
    // closest is 5'000'000'000 - 4'999'999'999 = 1.
    core::TimePoint const start{5'000'000'000ull};
    for (core::Duration const span : {core::Duration{0}, core::Duration{1}, core::Duration{-1},
                                      core::Duration{2'750'000'001}, core::Duration{-4'999'999'999}})
    {
        SCOPED_TRACE(span);
        EXPECT_EQ((start + span) - span, start);
        EXPECT_EQ((start - span) + span, start);
        EXPECT_EQ((start + span) - start, span);
        EXPECT_EQ((start - span) - start, -span);
    }
}

TEST(TimePointTests, ReadingsOfTheClockNeverGoBackwards)
{
    core::TimePoint const first = core::TimePoint::Now();
    core::sys::SleepMilliseconds(2);
    core::TimePoint const second = core::TimePoint::Now();
    EXPECT_GE(second - first, 2 * kMillisecond);
}

// One conversion: a tick count at a frequency in ticks per second, and the nanoseconds expected
// from it.
struct ConversionCase
{
    core::u64 ticks;
    core::u64 frequency;
    core::i64 nanoseconds;
};

TEST(TimeConversionTests, TicksBecomeNanosecondsAtAnyFrequency)
{
    // For 7 ticks at 3 per second, 7 / 3 gives 2 whole seconds with 1 tick over, and 1'000'000'000
    // / 3 adds 333'333'333. Scaling whole seconds and remainder apart also keeps 2^62 ticks from
    // overflowing. A frequency of zero must give 0 instead of a division by zero.
    ConversionCase const cases[] = {
        {7, 3, 2'333'333'333},                                     // the remainder is scaled on its own
        {1'000, 1'000'000'000, 1'000},                             // this platform's clock
        {1ull << 62, 1'000'000'000, core::i64(1ull << 62)},        // no overflow in the products
        {3'600ull * 10'000'000ull, 10'000'000, 3'600'000'000'000}, // an hour of 100 ns ticks
        {12'345, 0, 0},                                            // no clock
    };
    for (ConversionCase const& c : cases)
    {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(core::detail::TicksToNanoseconds(c.ticks, c.frequency), c.nanoseconds);
    }
}

TEST(TimeConversionTests, NanosecondsBecomeTicksTruncated)
{
    // 1.5 seconds at 3 ticks per second is 4.5 ticks, cut to 4. The next case falls just short of
    // one tick and gives 0.
    EXPECT_EQ(core::detail::NanosecondsToTicks(1'500'000'000, 3), 4u);
    EXPECT_EQ(core::detail::NanosecondsToTicks(333'333'333, 3), 0u);
    EXPECT_EQ(core::detail::NanosecondsToTicks(1'999, 1'000'000), 1u);
    // Multiplying these nanoseconds by the frequency first would not fit in 64 bits, yet the
    // result must be exact.
    EXPECT_EQ(core::detail::NanosecondsToTicks(5'000'000'000'000'000'000ull, 1'000'000'000),
              5'000'000'000'000'000'000ull);
}

TEST(StopwatchTests, StopAndStartPauseAndAccumulate)
{
    core::Stopwatch stopwatch = core::Stopwatch::StartNew();
    EXPECT_TRUE(stopwatch.IsRunning());
    core::sys::SleepMilliseconds(20);
    stopwatch.Stop();
    EXPECT_FALSE(stopwatch.IsRunning());
    core::Duration const firstRun = stopwatch.Elapsed();
    EXPECT_GE(firstRun, 20 * kMillisecond);

    // Time while stopped is not counted.
    core::sys::SleepMilliseconds(30);
    // Exact equality holds only if a stopped watch returns its stored total without reading the
    // clock.
    EXPECT_EQ(stopwatch.Elapsed(), firstRun);

    stopwatch.Start();
    core::sys::SleepMilliseconds(40);
    stopwatch.Stop();
    // The second run is added to the first, so the total is at least 60 ms.
    EXPECT_GE(stopwatch.Elapsed(), firstRun + 40 * kMillisecond);
    EXPECT_LT(stopwatch.Elapsed(), firstRun + 40 * kMillisecond + kGenerousUpperBound);
}

TEST(StopwatchTests, StartWhileRunningKeepsTheCurrentRun)
{
    core::Stopwatch stopwatch = core::Stopwatch::StartNew();
    core::sys::SleepMilliseconds(20);
    // If this began a new run, the 20 ms already measured would be lost and the check below would
    // fail.
    stopwatch.Start();
    EXPECT_GE(stopwatch.Elapsed(), 20 * kMillisecond);
}

TEST(StopwatchTests, StopWhenStoppedChangesNothing)
{
    core::Stopwatch stopwatch;
    EXPECT_FALSE(stopwatch.IsRunning());
    // Stopping a watch that never ran must not add a span measured from an unset start.
    stopwatch.Stop();
    EXPECT_EQ(stopwatch.Elapsed(), 0);
}

TEST(StopwatchTests, ResetLeavesItStoppedAtZero)
{
    core::Stopwatch stopwatch = core::Stopwatch::StartNew();
    core::sys::SleepMilliseconds(5);
    stopwatch.Reset();
    EXPECT_FALSE(stopwatch.IsRunning());
    EXPECT_EQ(stopwatch.Elapsed(), 0);
    core::sys::SleepMilliseconds(5);
    // The second reading, after another sleep, shows that the run was really ended and not just
    // set back to zero.
    EXPECT_EQ(stopwatch.Elapsed(), 0);
}

TEST(StopwatchTests, RestartClearsTheAccumulatedTimeAndRuns)
{
    core::Stopwatch stopwatch = core::Stopwatch::StartNew();
    // Long enough to tell the cases apart: if Restart kept the old total, the reading below would
    // be at least 100 ms.
    core::sys::SleepMilliseconds(100);
    stopwatch.Stop();
    stopwatch.Restart();
    EXPECT_TRUE(stopwatch.IsRunning());
    EXPECT_LT(stopwatch.Elapsed(), 100 * kMillisecond);
    core::sys::SleepMilliseconds(5);
    core::Duration const afterRestart = stopwatch.Elapsed();
    EXPECT_GE(afterRestart, 5 * kMillisecond);
    // Still running, so a later reading may be equal or larger but not smaller.
    EXPECT_GE(stopwatch.Elapsed(), afterRestart);
}

} // namespace
