#pragma once
// The processor's cycle counter as a stand-in for the monotonic clock, where
// the system keeps that clock with it: one read of the counter costs about
// half a read of the clock, so a start that is seldom looked at again can be
// noted in cycles and turned into ticks only when it is.

#include <cstdint>

namespace foundation::core::sys
{

// A counter reading and a clock reading (GetTicks) taken together.
struct CycleReading
{
    uint64_t cycles = 0;
    uint64_t ticks = 0;
};

// Whether the counter runs at one rate on every core in every power and
// sleep state and the system's monotonic clock is kept with it (so the
// system found it in step across the cores). Asked once per process.
bool CycleCounterIsTheClock();

[[gnu::always_inline]] inline uint64_t ReadCycles() noexcept
{
#if defined(__x86_64__)
    return __builtin_ia32_rdtsc();
#else
    return 0;
#endif
}

// Both readings at the same moment: a pair read around a preemption is read
// again.
CycleReading ReadCyclesAndTicks();

// The ticks from `startCycles` to `now`, at the rate the counter and the
// clock kept from `from` to `now`. A counter or clock read behind the other
// reading counts as no time.
inline uint64_t CyclesToTicks(uint64_t startCycles, CycleReading from, CycleReading now) noexcept
{
    uint64_t const span = now.cycles > from.cycles ? now.cycles - from.cycles : 0;
    uint64_t const since = now.cycles > startCycles ? now.cycles - startCycles : 0;
    uint64_t const spanTicks = now.ticks > from.ticks ? now.ticks - from.ticks : 0;
    double const ticksPerCycle = span == 0 ? 0.0 : static_cast<double>(spanTicks) / static_cast<double>(span);
    return static_cast<uint64_t>(static_cast<double>(since) * ticksPerCycle);
}

} // namespace foundation::core::sys
