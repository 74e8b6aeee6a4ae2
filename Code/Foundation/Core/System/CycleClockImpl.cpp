/*
 * Finds out whether the cycle counter can stand in for the monotonic clock, and takes readings of
 * both that belong together. The counter qualifies only if the processor reports it as invariant
 * and the kernel has chosen it as its clock source.
 */
#include "Foundation/Core/System/CycleClock.h"

#include "Foundation/Core/System/System.h"

#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace foundation::core::sys
{

namespace
{

bool AskCycleCounterIsTheClock()
{
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The invariant counter: one rate in every power and sleep state.
    if (__get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx) == 0 || (edx & (1u << 8)) == 0)
        return false;
    std::FILE* file = std::fopen("/sys/devices/system/clocksource/clocksource0/current_clocksource", "r");
    if (file == nullptr)
        return false;
    char name[16] = {};
    size_t const length = std::fread(name, 1, sizeof(name) - 1, file);
    std::fclose(file);
    // The name must end after "tsc", so a longer one such as "tsc-early" is refused.
    return length >= 3 && std::memcmp(name, "tsc", 3) == 0 && (length == 3 || name[3] == '\n');
#else
    return false;
#endif
}

} // namespace

bool CycleCounterIsTheClock()
{
    // Initialised once even if several threads call at the same time, so the file is not read
    // again.
    static bool const is = AskCycleCounterIsTheClock();
    return is;
}

CycleReading ReadCyclesAndTicks()
{
    constexpr uint64_t kCloseCycles = 100000;
    CycleReading reading;
    for (int attempt = 0;; ++attempt)
    {
        uint64_t const before = ReadCycles();
        reading.ticks = GetTicks();
        uint64_t const after = ReadCycles();
        // The midpoint is the best guess for the moment of the clock reading: 1000 before and 1200
        // after give 1100. Halving the difference avoids the overflow that adding the two readings
        // could cause.
        reading.cycles = before + (after - before) / 2;
        // A counter that went backwards also counts as a bad pair. The fourth attempt is returned
        // however wide its gap, so the loop ends on a busy machine too.
        if ((after >= before && after - before < kCloseCycles) || attempt == 3)
            return reading;
    }
}

} // namespace foundation::core::sys
