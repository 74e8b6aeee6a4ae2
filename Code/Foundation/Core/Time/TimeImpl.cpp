/*
 * Converts tick counter readings into signed nanosecond spans and back, and builds a pausable
 * stopwatch on that conversion. Differences go through SpanBetween, which settles the sign and
 * leaves the arithmetic to TicksToNanoseconds; offsets take the other way through Magnitude and
 * NanosecondsToTicks. A Stopwatch keeps the sum of its completed runs and the start tick of the
 * current one, which counts only while m_running is set.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Time/Time.h"

namespace foundation::core
{

namespace
{

constexpr u64 kNanosecondsPerSecond = 1'000'000'000ull;

// The signed span from `from` to `to`, through the unsigned magnitude so
// that readings far apart do not wrap.
Duration SpanBetween(u64 from, u64 to) noexcept
{
    u64 const frequency = sys::GetTickFrequency();
    if (to >= from)
        return detail::TicksToNanoseconds(to - from, frequency);
    return -detail::TicksToNanoseconds(from - to, frequency);
}

u64 Magnitude(Duration span) noexcept
{
    // In unsigned arithmetic, so the most negative span has a magnitude too.
    return span < 0 ? 0u - static_cast<u64>(span) : static_cast<u64>(span);
}

} // namespace

namespace detail
{

Duration TicksToNanoseconds(u64 ticks, u64 frequency) noexcept
{
    if (frequency == 0)
        return 0;
    // At 10 MHz, 25,000,003 ticks are 2 whole seconds and 5,000,003 ticks, giving 2,000,000,000 +
    // 500,000,300 ns. The remainder is below the frequency, so its product fits 64 bits up to
    // about 18 GHz.
    return static_cast<Duration>((ticks / frequency) * kNanosecondsPerSecond +
                                 ((ticks % frequency) * kNanosecondsPerSecond) / frequency);
}

u64 NanosecondsToTicks(u64 nanoseconds, u64 frequency) noexcept
{
    return (nanoseconds / kNanosecondsPerSecond) * frequency +
           ((nanoseconds % kNanosecondsPerSecond) * frequency) / kNanosecondsPerSecond;
}

} // namespace detail

TimePoint TimePoint::Now() noexcept
{
    return TimePoint{sys::GetTicks()};
}

Duration TimePoint::operator-(TimePoint other) const noexcept
{
    return SpanBetween(other.ticks, ticks);
}

TimePoint TimePoint::operator+(Duration span) const noexcept
{
    // The conversion is unsigned, so the sign only chooses between adding and subtracting below.
    u64 const offset = detail::NanosecondsToTicks(Magnitude(span), sys::GetTickFrequency());
    return TimePoint{span >= 0 ? ticks + offset : ticks - offset};
}

TimePoint TimePoint::operator-(Duration span) const noexcept
{
    u64 const offset = detail::NanosecondsToTicks(Magnitude(span), sys::GetTickFrequency());
    return TimePoint{span >= 0 ? ticks - offset : ticks + offset};
}

Stopwatch Stopwatch::StartNew() noexcept
{
    Stopwatch stopwatch;
    stopwatch.Restart();
    return stopwatch;
}

void Stopwatch::Start() noexcept
{
    if (m_running)
        return;
    m_start = sys::GetTicks();
    m_running = true;
}

void Stopwatch::Stop() noexcept
{
    if (!m_running)
        return;
    m_elapsed += SpanBetween(m_start, sys::GetTicks());
    m_running = false;
}

// Drops a run in progress as well and leaves the stopwatch stopped.
void Stopwatch::Reset() noexcept
{
    m_running = false;
    m_elapsed = 0;
}

void Stopwatch::Restart() noexcept
{
    m_elapsed = 0;
    m_running = true;
    m_start = sys::GetTicks();
}

Duration Stopwatch::Elapsed() const noexcept
{
    if (!m_running)
        return m_elapsed;
    // Adds the current run without storing it, so repeated calls do not count it twice.
    return m_elapsed + SpanBetween(m_start, sys::GetTicks());
}

} // namespace foundation::core
