// libFuzzer target of capture streams. Beyond "no crash", a capture that was
// read is written out again, and that stream reads back and writes out to
// the very same bytes.

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Profiler/Capture/ChromeTrace.h"
#include "Foundation/Profiler/FrameStatistics.h"
#include "Foundation/Profiler/Gui/CounterPlot.h"
#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/Gui/ProfileTimeline.h"
#include "Foundation/Profiler/Gui/ScopeTable.h"
#include "Foundation/Profiler/Gui/ScopeTree.h"
#include "Foundation/Profiler/ProfileStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

using namespace foundation;

// A trap rather than an assert also stands in builds that define NDEBUG, and the fuzzer reports it
// as a crash together with the input.
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Of the header only the tick frequency is carried over; the other fields keep their defaults. The
// result can therefore be compared with another stream written here, not with the fuzzer's input.
// Every number from the oldest to the newest frame is visited, so the caller has to bound that
// distance first.
void WriteAll(profiler::IProfileSource const& source, core::MemoryStream& out)
{
    profiler::ProfileStreamWriter writer(core::DefaultAllocator(), out);
    profiler::StreamHeader header;
    header.tickFrequency = source.TickFrequency();
    writer.WriteHeader(header);
    if (source.HasFrames())
    {
        for (core::u64 number = source.OldestFrame(); number <= source.NewestFrame(); ++number)
        {
            // Numbers inside the range may have no frame; those are skipped and leave no record in
            // the stream.
            if (profiler::FrameRecord const* frame = source.Frame(number))
                writer.WriteFrame(source, *frame);
            // The loop has to leave before the increment: with a newest frame of 2^64 - 1,
            // ++number would wrap to 0 and the condition would hold forever.
            if (number == source.NewestFrame())
                break;
        }
    }
    Require(writer.IsOk());
}

// The views read whatever the capture holds: the overlay's refresh, and the
// strip's and a plot's columns over an 800 px plot, fitted and zoomed.
void ViewAll(profiler::IProfileSource const& source)
{
    namespace pgui = profiler::gui;
    core::RefPtr<pgui::ProfileFocus> focus = core::MakeRef<pgui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<pgui::ProfilerOverlay> overlay = core::MakeRef<pgui::ProfilerOverlay>(core::DefaultAllocator());
    core::RefPtr<pgui::FrameAxis> axis = core::MakeRef<pgui::FrameAxis>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<pgui::FrameStrip> strip = core::MakeRef<pgui::FrameStrip>(core::DefaultAllocator());
    core::RefPtr<pgui::CounterPlot> plot = core::MakeRef<pgui::CounterPlot>(core::DefaultAllocator());
    overlay->SetSize(core::Float2{400.0f, 600.0f});
    strip->SetSize(core::Float2{928.0f, 64.0f});
    plot->SetSize(core::Float2{928.0f, 26.0f});
    overlay->SetProfileFocus(focus);
    strip->SetProfileFocus(focus);
    plot->SetProfileFocus(focus);
    strip->SetFrameAxis(axis);
    plot->SetFrameAxis(axis);
    // The source comes last, when the views have their sizes and share the focus and the axis.
    focus->SetSource(&source);
    overlay->Refresh();
    Require(overlay->CpuPoints().Size() <= 120 && overlay->Scopes().Size() <= 6);
    // Index 0 exists only when the capture holds at least one name.
    if (source.NameCount() != 0)
        focus->ChooseName(0, false);
    core::Array<pgui::FrameColumn> columns(core::DefaultAllocator());
    core::Array<pgui::FrameColumnTimes> times(core::DefaultAllocator());
    for (double zoom : {1.0, 64.0})
    {
        // The first pass zooms by 1 and so keeps the fitted view; the second goes in 64 times
        // about the first visible frame.
        axis->ZoomAbout(axis->First(), zoom);
        strip->GetColumns(columns);
        // One column per pixel of the 800 px plot, with two to spare. The views are 928 px wide,
        // which leaves 128 px outside the plot.
        Require(columns.Size() <= 802);
        // A column of a forged capture may span up to 2^64 frames: read few.
        core::u64 frames = 0;
        // Both ends of a column count, so 5 to 9 gives 5 frames. The difference is tested before 1
        // is added, because a column from 0 to 2^64 - 1 would otherwise wrap to 0. With at most
        // 802 columns the sum stays within 16,040,000.
        for (pgui::FrameColumn const& column : columns)
            frames += column.last - column.first < 20000 ? column.last - column.first + 1 : 20000;
        if (frames <= 20000)
        {
            strip->GetColumnTimes(columns, times);
            Require(times.Size() == columns.Size());
            double value = 0.0;
            for (pgui::FrameColumn const& column : columns)
                plot->ColumnValue(column, value);
        }
    }
}

// The call tree, the table's rows in both modes and an 800 x 400 timeline
// over the frames a capture holds (a forged range is bounded by the caller).
void TreeAll(profiler::IProfileSource const& source, profiler::FrameRange range)
{
    namespace pgui = profiler::gui;
    pgui::ScopeTree tree;
    tree.Build(source, range, pgui::MarkedSpan{});
    for (core::usize i = 0; i < tree.nodes.Size(); ++i)
    {
        Require(tree.nodes[i].self <= tree.nodes[i].total);
        // A child stands after its parent in the array, so a walk down the children cannot run in
        // a circle, and the link back up has to agree with the link down.
        for (core::u32 child : tree.nodes[i].children)
            Require(child > i && tree.nodes[child].parent == static_cast<core::i32>(i));
    }
    core::RefPtr<pgui::ProfileFocus> focus = core::MakeRef<pgui::ProfileFocus>(core::DefaultAllocator(), core::DefaultAllocator());
    core::RefPtr<pgui::ScopeTable> table = core::MakeRef<pgui::ScopeTable>(core::DefaultAllocator());
    core::RefPtr<pgui::ProfileTimeline> timeline = core::MakeRef<pgui::ProfileTimeline>(core::DefaultAllocator());
    table->SetSize(core::Float2{800.0f, 400.0f});
    timeline->SetSize(core::Float2{800.0f, 400.0f});
    table->SetProfileFocus(focus);
    timeline->SetProfileFocus(focus);
    focus->SetSource(&source);
    // The same range the tree above was built from, which makes its node count a fair limit for
    // the table's rows.
    focus->SetFrames(range);
    Require(table->Rows().Size() <= tree.nodes.Size());
    table->SortBy(pgui::ScopeColumn::Total, true);
    Require(table->Rows().Size() <= tree.nodes.Size());
    for (pgui::ProfileTimeline::Bar const& bar : timeline->Bars())
        Require(bar.lane < timeline->Lanes().Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    core::MemoryStream input(core::DefaultAllocator());
    input.Write(data, size);
    // Writing leaves the position at the end, so without the seek the reader would find nothing.
    input.Seek(0, core::sys::SeekOrigin::Begin);
    profiler::ProfileCapture capture(core::DefaultAllocator());
    // The result is dropped on purpose: whatever frames a broken stream left in the capture still
    // go through the views and the round trip.
    capture.Read(input);

    if (capture.HasFrames())
    {
        // The distance is compared rather than first + 4096, which could wrap near the top of the
        // number range. Frames 10 to 5000 lie 4990 apart and are cut to 10 to 4106, which is 4097
        // frames.
        core::u64 const first = capture.OldestFrame();
        // Bounded, so that a forged pair of numbers does not walk 2^64 frames.
        core::u64 const last = capture.NewestFrame() - first > 4096 ? first + 4096 : capture.NewestFrame();
        profiler::WriteChromeTrace(capture, first, last, capture.Header().application.View());
        profiler::FrameRange const range{first, last, false};
        core::Array<profiler::CounterReading> readings;
        profiler::CollectCounters(capture, range, readings);
        // Each counter of the capture gets a reading, whether or not the range holds a value for
        // it.
        Require(readings.Size() == capture.Counters().Size());
        profiler::RangeTotals totals(core::DefaultAllocator());
        profiler::CollectTotals(capture, range, totals);
        core::Array<profiler::TopEntry> top;
        profiler::CollectTop(capture, range, profiler::TopLane::Cpu, 6, top);
        Require(top.Size() <= 6);
        // The array still holds the Cpu entries here, so this call also covers a reused output.
        profiler::CollectTop(capture, range, profiler::TopLane::Gpu, 6, top);
        ViewAll(capture);
        // Views rescan the range per change: keep a forged one small.
        TreeAll(capture, profiler::FrameRange{first, last - first > 256 ? first + 256 : last, false});
    }

    // Frame numbers far apart would make the walk below endless.
    if (capture.HasFrames() && capture.NewestFrame() - capture.OldestFrame() > 100000)
        return 0;
    // The first writing brings the capture into the writer's own form; the input may differ from
    // it. Only from there on do the bytes have to stay the same.
    core::MemoryStream once(core::DefaultAllocator());
    WriteAll(capture, once);
    once.Seek(0, core::sys::SeekOrigin::Begin);
    profiler::ProfileCapture again(core::DefaultAllocator());
    Require(again.Read(once));
    Require(again.FrameCount() == capture.FrameCount());
    core::MemoryStream twice(core::DefaultAllocator());
    WriteAll(again, twice);
    // The sizes go first, since memcmp reads the length of the first stream from both.
    Require(once.Bytes().Size() == twice.Bytes().Size());
    Require(std::memcmp(once.Bytes().Data(), twice.Bytes().Data(), once.Bytes().Size()) == 0);
    return 0;
}
