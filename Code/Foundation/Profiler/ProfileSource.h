#pragma once
// Read-only access to recorded frames, whether they come from the running
// profiler or from a capture loaded from disk, so that every reader (capture
// writers, statistics, the profiler views) works on both alike.
#include "Foundation/Profiler/Profiler.h"

namespace foundation::profiler
{

// When HasFrames is false, OldestFrame and NewestFrame mean nothing. Numbers
// between them may still yield no record (frames that ended while disarmed,
// or that a capture lacks): readers skip those.
class IProfileSource
{
public:
    virtual ~IProfileSource() = default;

    // Ticks per second of every tick value the source hands out.
    virtual u64 TickFrequency() const = 0;
    virtual bool HasFrames() const = 0;
    virtual u64 OldestFrame() const = 0;
    virtual u64 NewestFrame() const = 0;
    virtual FrameRecord const* Frame(u64 number) const = 0;
    // Empty for an id outside the source's name table.
    virtual core::BasicStringView<char8_t> NameOf(u32 id) const = 0;
    virtual u32 NameCount() const = 0;
    virtual core::Span<ThreadInfo const> Threads() const = 0;
    virtual core::Span<CounterInfo const> Counters() const = 0;
};

// The records it returns are the profiler's history slots: read them on the
// frame thread and keep no pointer past the next EndFrame or SubmitGpuPasses.
class LiveProfileSource final : public IProfileSource
{
public:
    explicit LiveProfileSource(Profiler const& profiler) : m_profiler(profiler) {}

    u64 TickFrequency() const override;
    bool HasFrames() const override { return m_profiler.HasFrames(); }
    u64 OldestFrame() const override { return m_profiler.OldestKeptFrame(); }
    u64 NewestFrame() const override { return m_profiler.LatestRecordedFrame(); }
    FrameRecord const* Frame(u64 number) const override { return m_profiler.Frame(number); }
    core::BasicStringView<char8_t> NameOf(u32 id) const override { return m_profiler.NameOf(id); }
    u32 NameCount() const override { return m_profiler.NameCount(); }
    core::Span<ThreadInfo const> Threads() const override { return m_profiler.Threads(); }
    core::Span<CounterInfo const> Counters() const override { return m_profiler.Counters(); }

private:
    Profiler const& m_profiler;
};

} // namespace foundation::profiler
