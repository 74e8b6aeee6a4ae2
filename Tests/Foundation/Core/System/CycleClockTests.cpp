#include "Foundation/Core/System/CycleClock.h"
#include "Foundation/Core/System/System.h"

#include <gtest/gtest.h>

namespace sys = foundation::core::sys;

namespace
{

// Cycles turn into ticks at the rate between the two readings; a reading
// behind another (counters of two cores, a clock read first) is no time
// rather than a wrapped, huge one.
TEST(CycleClockTests, TurnsCyclesIntoTicksAtTheRateBetweenTwoReadings)
{
    struct Case
    {
        uint64_t start;
        sys::CycleReading from;
        sys::CycleReading now;
        uint64_t ticks;
    };
    Case const cases[] = {
        {2000, {1000, 500}, {3000, 1500}, 500},  // half a tick per cycle
        {1000, {1000, 500}, {3000, 4500}, 4000}, // two ticks per cycle, from the reading itself
        {3000, {1000, 500}, {3000, 1500}, 0},    // started now
        {3500, {1000, 500}, {3000, 1500}, 0},    // started behind the counter read now
        {2000, {3000, 500}, {3000, 1500}, 0},    // the counter did not move on
        {2000, {4000, 500}, {3000, 1500}, 0},    // nor here
        {2000, {1000, 1500}, {3000, 1400}, 0},   // the clock went back
    };
    for (Case const& c : cases)
        EXPECT_EQ(sys::CyclesToTicks(c.start, c.from, c.now), c.ticks) << "start " << c.start;
}

// Where the counter is the clock, a pair read now is in step with the
// clock: its cycles since an earlier pair turn into the ticks between them.
TEST(CycleClockTests, PairsReadTogetherKeepTheClocksRate)
{
    if (!sys::CycleCounterIsTheClock())
        GTEST_SKIP() << "the counter is not the clock here";
    sys::CycleReading const first = sys::ReadCyclesAndTicks();
    // A third pair between them: read together, so that a preemption on a
    // loaded machine cannot fall between its two halves.
    sys::CycleReading const mid = sys::ReadCyclesAndTicks();
    sys::SleepMilliseconds(20);
    sys::CycleReading const last = sys::ReadCyclesAndTicks();
    EXPECT_GE(last.ticks - first.ticks, 20'000'000u);
    uint64_t const since = sys::CyclesToTicks(mid.cycles, first, last);
    uint64_t const expected = last.ticks - mid.ticks;
    EXPECT_LE(since, expected + 5'000'000u);
    EXPECT_GE(since + 5'000'000u, expected);
}

} // namespace
