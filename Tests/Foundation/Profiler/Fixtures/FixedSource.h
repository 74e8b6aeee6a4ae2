/*
 * Keeps hand-built capture data in plain public containers and serves it through the
 * IProfileSource interface, so code under test reads it like any other source. Tests fill it with
 * the Add methods and Name, then go on editing the returned records in place. Ids are positions: a
 * name, thread or counter is known by its index in its vector, so entries are only appended.
 */
#pragma once
// A profile source whose frames, names, threads and counters the test sets
// by hand, with ticks of its own choosing.
#include "Foundation/Profiler/ProfileSource.h"

#include <deque>
#include <string>
#include <vector>

namespace foundation::profiler::testing
{

class FixedSource final : public IProfileSource
{
public:
    u64 frequency = 1000000000;
    std::vector<std::string> names;
    std::vector<ThreadInfo> threads;
    std::vector<CounterInfo> counters;
    // A deque keeps references to earlier frames valid when another is appended, so a test may
    // hold one AddFrame result across later calls.
    std::deque<FrameRecord> frames;

    // Add frames in ascending number, since OldestFrame and NewestFrame read just the two ends.
    // Gaps are fine: Frame returns null for them.
    FrameRecord& AddFrame(u64 number, u64 start, u64 end)
    {
        FrameRecord& frame = frames.emplace_back(core::DefaultAllocator());
        frame.number = number;
        frame.startTicks = start;
        frame.endTicks = end;
        return frame;
    }

    static ThreadFrame& AddThread(FrameRecord& frame, u32 thread)
    {
        frame.threads.EmplaceBack(core::DefaultAllocator());
        ThreadFrame& entry = frame.threads[frame.threads.Size() - 1];
        entry.thread = thread;
        return entry;
    }

    // The same text gets the same id back, found by linear search.
    u32 Name(std::string const& text)
    {
        for (u32 i = 0; i < names.size(); ++i)
            if (names[i] == text)
                return i;
        names.push_back(text);
        return static_cast<u32>(names.size() - 1);
    }

    void AddThreadInfo(std::string const& name)
    {
        ThreadInfo info;
        info.index = static_cast<u32>(threads.size());
        info.name = core::BasicString<char8_t>(View(name));
        threads.push_back(static_cast<ThreadInfo&&>(info));
    }

    void AddCounter(std::string const& name, CounterUnit unit)
    {
        CounterInfo info;
        info.name = core::BasicString<char8_t>(View(name));
        info.unit = unit;
        counters.push_back(static_cast<CounterInfo&&>(info));
    }

    u64 TickFrequency() const override { return frequency; }
    bool HasFrames() const override { return !frames.empty(); }
    // An empty source also answers 0, which is a valid frame number; HasFrames tells the two
    // apart.
    u64 OldestFrame() const override { return frames.empty() ? 0 : frames.front().number; }
    u64 NewestFrame() const override { return frames.empty() ? 0 : frames.back().number; }
    FrameRecord const* Frame(u64 number) const override
    {
        for (FrameRecord const& frame : frames)
            if (frame.number == number)
                return &frame;
        return nullptr;
    }
    // An id past the table gives an empty view, so events may carry damaged ids.
    core::BasicStringView<char8_t> NameOf(u32 id) const override
    {
        return id < names.size() ? View(names[id]) : core::BasicStringView<char8_t>();
    }
    u32 NameCount() const override { return static_cast<u32>(names.size()); }
    core::Span<ThreadInfo const> Threads() const override { return {threads.data(), threads.size()}; }
    core::Span<CounterInfo const> Counters() const override { return {counters.data(), counters.size()}; }

    static core::BasicStringView<char8_t> View(std::string const& text)
    {
        return {reinterpret_cast<char8_t const*>(text.data()), text.size()};
    }
};

inline ScopeEvent Scope(u32 name, u32 depth, u64 start, u64 end)
{
    return ScopeEvent{name, depth, start, end};
}

} // namespace foundation::profiler::testing
