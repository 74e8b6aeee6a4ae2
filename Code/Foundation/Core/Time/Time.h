#pragma once
// Intervals on the monotonic clock of the platform layer. Plain values
// without locks; reading the clock is safe from any thread.
#include "Foundation/Core/Base.h"

namespace foundation::core
{

// A signed span in nanoseconds; seconds are the count divided by 1e9 in
// double precision.
using Duration = i64;

// One reading of sys::GetTicks. Differences and offsets go through the tick
// frequency, so they hold for any clock rate.
struct TimePoint
{
    u64 ticks = 0;

    static TimePoint Now() noexcept;

    // Negative when `other` is later.
    Duration operator-(TimePoint other) const noexcept;
    TimePoint operator+(Duration span) const noexcept;
    TimePoint operator-(Duration span) const noexcept;

    friend bool operator==(TimePoint, TimePoint) noexcept = default;
};

namespace detail
{
// Whole seconds and the remainder are converted apart, so the products do
// not overflow for any realistic span. A frequency of 0 gives 0.
Duration TicksToNanoseconds(u64 ticks, u64 frequency) noexcept;
u64 NanosecondsToTicks(u64 nanoseconds, u64 frequency) noexcept;
} // namespace detail

// Accumulates the length of its runs; a Stop and a Start pause it.
class Stopwatch
{
public:
    Stopwatch() noexcept = default;

    static Stopwatch StartNew() noexcept;

    // Keeps the accumulated time; does nothing while a run is in progress.
    void Start() noexcept;
    void Stop() noexcept;
    void Reset() noexcept;
    void Restart() noexcept;

    bool IsRunning() const noexcept { return m_running; }
    // Reads the clock only while running.
    Duration Elapsed() const noexcept;

private:
    u64 m_start = 0;
    Duration m_elapsed = 0;
    bool m_running = false;
};

} // namespace foundation::core
