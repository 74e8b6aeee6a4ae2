/*
 * Turns the latest recorded frame into indented text: a header line, one block per thread with its
 * scopes nested by depth, then the GPU passes once submitted. Events, names and the thread table
 * are read without a lock, so a report must not overlap EndFrame, which rewrites them.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Profiler/Profiler.h"

#include <cstring>

namespace foundation::profiler
{

namespace
{

double TicksToMs(u64 start, u64 end)
{
    // Ticks are unsigned, so a reversed pair would wrap to a huge duration; it reads as zero.
    if (end < start)
        return 0.0;
    return static_cast<double>(end - start) / static_cast<double>(core::sys::GetTickFrequency()) * 1000.0;
}

} // namespace

core::BasicString<char8_t> Profiler::BuildReport() const
{
    core::BasicString<char8_t> report(m_allocator);
    FrameRecord const* frame = LatestFrame();
    if (frame == nullptr)
    {
        report.Append(Armed() ? core::BasicStringView<char8_t>(u8"=== Profile: no frame recorded yet ===\n")
                              : core::BasicStringView<char8_t>(u8"=== Profile: not armed ===\n"));
        return report;
    }

    u64 scopes = 0;
    for (ThreadFrame const& thread : frame->threads)
        scopes += thread.events.Size();
    core::FormatToV(report, u8"=== Profile: frame {}  {} ms (avg {} ms)  {} scopes ===\n", frame->number, frame->Ms(),
                    AverageFrameMs(), scopes);

    // The frame only points into the recorder's segments, so events are sorted in a copy.
    core::Array<ScopeEvent> ordered(m_allocator);
    core::Array<ScopeEvent> scratch(m_allocator);
    for (ThreadFrame const& thread : frame->threads)
    {
        core::BasicStringView<char8_t> const name =
            thread.thread < m_threadTable.Size() ? m_threadTable[thread.thread].name.View() : u8"?";
        core::FormatToV(report, u8"  [{}]", name);
        if (thread.dropped != 0)
            core::FormatToV(report, u8" ({} dropped)", thread.dropped);
        report.PushBack(u8'\n');

        // Stable, so events alike in start and depth keep their ring order.
        ordered.Clear();
        if (!thread.events.IsEmpty())
            std::memcpy(ordered.AppendUninitialized(thread.events.Size()), thread.events.Data(),
                        thread.events.Size() * sizeof(ScopeEvent));
        // A scope is recorded when it closes, so a parent opened at tick 100 and its child at 110
        // arrive child first; ordering by start puts the parent back on top.
        ordered.Sort(&Profiler::Before, scratch);
        for (ScopeEvent const& event : ordered)
        {
            report.Append(u8"    ");
            for (u32 level = 0; level < event.depth; ++level)
                report.Append(u8"  ");
            core::FormatToV(report, u8"{}: {} ms\n", NameOf(event.nameId), TicksToMs(event.startTicks, event.endTicks));
        }
    }

    // SubmitGpuPasses sets this only after EndFrame has recorded the frame, so an earlier report
    // lacks the block.
    if (frame->hasGpu)
    {
        report.Append(u8"  [GPU]\n");
        for (GpuPassEvent const& pass : frame->gpuPasses)
            core::FormatToV(report, u8"    {}: {} ms\n", NameOf(pass.nameId),
                            TicksToMs(pass.startTicks, pass.endTicks));
    }
    return report;
}

} // namespace foundation::profiler
