/*
 * Turns the newest frames of a profile source into cached text, rows and graph points, then paints
 * them as one panel with a fixed vertical layout. A change of source or frames goes through
 * Refresh, where Compute rebuilds the caches and Invalidate asks for a repaint. OnDraw reads those
 * caches rather than the source, so painting between two refreshes shows the same numbers. Section
 * offsets are constants spread over DrawTop, OnDraw and PanelHeight, and have to change together.
 */
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"

#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Profiler/CounterFormat.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

namespace
{

// The graph and the min, median and max figures cover the longer window; the scope, pass and
// counter rows cover the shorter one, so the rows follow a change sooner.
constexpr u64 kOverlayGraphFrames = 120;
constexpr u64 kOverlayListFrames = 30;
constexpr float kOverlayPlotHeight = 64.0f;
constexpr float kOverlayLine = 15.0f;
constexpr float kOverlayMaxScale = 10240.0f;
constexpr float kOverlayBudget60 = 16.667f;
constexpr float kOverlayBudget30 = 33.333f;

core::String OverlayFixed(double value, int decimals)
{
    core::String text;
    AppendFixed(text, value, decimals);
    return text;
}

// Leaves 8 px on both sides and stops at 360: an area 300 wide gives 284, one 1000 wide gives 360,
// and one under 16 gives 0, which OnDraw treats as nothing to paint.
float OverlayPanelWidth(float areaWidth)
{
    return std::min(std::max(areaWidth - 16.0f, 0.0f), 360.0f);
}

} // namespace

ProfilerOverlay::ProfilerOverlay()
    : m_frameTimes(MemoryAllocator()), m_cpuPoints(MemoryAllocator()), m_gpuPoints(MemoryAllocator()),
      m_statLines(MemoryAllocator()), m_scopes(MemoryAllocator()), m_passes(MemoryAllocator()),
      m_counters(MemoryAllocator()), m_topScratch(MemoryAllocator()), m_readings(MemoryAllocator())
{
    SetTag(u8"profileroverlay");
    SetTabFocusable(false);
    SetHitTestVisible(false);
    // Row height is the constant kOverlayLine, 15 px, so a larger font would not make the panel
    // grow.
    SetInlineStyle(u8"font-size", u8"11px");
}

ProfilerOverlay::~ProfilerOverlay() = default;

core::TypeInfo const& ProfilerOverlay::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ProfilerOverlay> builder("ProfilerOverlay", "rtti::profiler::gui", &ProfilerWidget::StaticType());
        builder.creator = core::TypeBuilder<ProfilerOverlay>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void ProfilerOverlay::Refresh()
{
    Compute();
    Invalidate();
}

void ProfilerOverlay::OnProfileSourceChanged()
{
    Refresh();
}

void ProfilerOverlay::OnProfileFramesChanged()
{
    Refresh();
}

void ProfilerOverlay::SetCorner(OverlayCorner corner)
{
    // Compute does not depend on the corner, so a repaint is enough here.
    m_corner = corner;
    Invalidate();
}

void ProfilerOverlay::Compute()
{
    // Cleared before the source is checked, so a missing or empty source leaves no stale rows
    // behind.
    m_frameTimes.Clear();
    m_statLines.Clear();
    m_scopes.Clear();
    m_passes.Clear();
    m_counters.Clear();
    core::IAllocator& allocator = MemoryAllocator();

    IProfileSource const* source = Source();
    if (source != nullptr && source->HasFrames())
    {
        u64 const newest = source->NewestFrame();
        u64 const oldest = source->OldestFrame();
        // newest - oldest + 1 without wrapping for a source holding every u64.
        u64 const held = newest - oldest;
        // With frames 0 to 500 held, first is 381, and 381 to 500 are 120 frames. With 119 or
        // fewer between the ends, everything held is used.
        u64 const first = held < kOverlayGraphFrames ? oldest : newest - (kOverlayGraphFrames - 1);
        // A frequency of 0 would make the factor below infinite. CPU and GPU spans are both
        // converted with this one factor.
        u64 freq = source->TickFrequency();
        if (freq == 0)
            freq = 1;
        double const msPerTick = 1000.0 / static_cast<double>(freq);
        // The exit test sits at the end of the body because a condition of f <= newest could never
        // fail if newest were the largest u64.
        for (u64 f = first;; ++f)
        {
            // A frame without a record is skipped, so m_frameTimes can have gaps in its frame
            // numbers or even stay empty, which the code below allows for.
            if (FrameRecord const* record = source->Frame(f))
            {
                FrameTime time;
                time.frame = f;
                // An end at or before the start counts as 0 ticks; the unsigned subtraction would
                // otherwise wrap to a huge time and blow up the scale.
                u64 const cpuTicks = record->endTicks > record->startTicks ? record->endTicks - record->startTicks : 0;
                time.cpuMs = static_cast<float>(static_cast<double>(cpuTicks) * msPerTick);
                if (record->hasGpu && !record->gpuPasses.IsEmpty())
                {
                    time.gpuMs = static_cast<float>(static_cast<double>(GpuSpanTicks(*record)) * msPerTick);
                    time.hasGpu = true;
                }
                m_frameTimes.PushBack(time);
            }
            if (f == newest)
                break;
        }

        FrameTimeStats const stats = StatsOf(core::Span<FrameTime const>(m_frameTimes.Data(), m_frameTimes.Size()), allocator);
        float const cpuNow = m_frameTimes.IsEmpty() ? 0.0f : m_frameTimes.Back().cpuMs;
        float gpuNow = 0.0f;
        // The newest frames may have no GPU timings, so the search runs backwards to the latest
        // frame that has them.
        for (usize i = m_frameTimes.Size(); i > 0; --i)
        {
            if (m_frameTimes[i - 1].hasGpu)
            {
                gpuNow = m_frameTimes[i - 1].gpuMs;
                break;
            }
        }
        // The rate comes from the mean frame time, not from a mean of per-frame rates: a mean of
        // 20 ms gives 50 fps. A mean of 0 gives 0 instead of a division by zero.
        double const fps = stats.cpu.mean > 0.0f ? 1000.0 / static_cast<double>(stats.cpu.mean) : 0.0;
        // The order CPU, GPU, rate is fixed, since OnDraw picks the swatch colour by index. That
        // is why a GPU line is added even without timings.
        m_statLines.PushBack(StatLine(u8"CPU", cpuNow, stats.cpu));
        if (stats.gpu.count != 0)
            m_statLines.PushBack(StatLine(u8"GPU", gpuNow, stats.gpu));
        else
            m_statLines.PushBack(core::String(u8"GPU  no timings"));
        core::String rate = OverlayFixed(fps, 0);
        core::FormatToV(rate, u8" fps over {} frames", stats.cpu.count);
        m_statLines.PushBack(std::move(rate));

        FrameRange const range{held < kOverlayListFrames ? oldest : newest - (kOverlayListFrames - 1), newest, false};
        CollectTopRows(*source, range, TopLane::Cpu, 6, m_scopes);
        CollectTopRows(*source, range, TopLane::Gpu, 5, m_passes);
        CollectCounters(*source, range, m_readings);
        core::Span<CounterInfo const> const counters = source->Counters();
        for (CounterReading const& reading : m_readings)
        {
            // Readings refer to counters by index, so one that was not sampled or lies outside the
            // source's list is dropped before the lookup.
            if (!reading.sampled || reading.counter >= counters.Size())
                continue;
            CounterInfo const& info = counters[reading.counter];
            // Byte counters show their latest value, as a level; the other units show the mean
            // over the range.
            double const value = info.unit == CounterUnit::Bytes ? reading.last : reading.mean;
            m_counters.PushBack(CounterRow{core::String(info.name.View()), FormatCounter(value, info.unit, allocator)});
        }
    }

    float peak = 0.0f;
    for (FrameTime const& time : m_frameTimes)
    {
        peak = std::max(peak, time.cpuMs);
        if (time.hasGpu)
            peak = std::max(peak, time.gpuMs);
    }
    // The scale has to be set before PlaceGraph, because YOf divides by it. With no frames the
    // peak is 0 and the scale 20, so the divisor is never 0.
    m_scale = ScaleFor(peak);
    PlaceGraph(OverlayPanelWidth(GetContentBounds().width) - 16.0f);
}

float ProfilerOverlay::ScaleFor(float peakMs)
{
    // A peak of 20 keeps 20, and 25 gives 40. Peaks above 10240 stay at that cap, and YOf then
    // pins them to the top of the plot.
    float scale = 20.0f;
    // A NaN peak compares false and keeps 20.
    while (scale < peakMs && scale < kOverlayMaxScale)
        scale *= 2.0f;
    return scale;
}

float ProfilerOverlay::YOf(float ms) const
{
    // At a scale of 20, 5 ms gives (1 - 0.25) * 64 = 48 px down from the top.
    return (1.0f - std::min(1.0f, ms / m_scale)) * kOverlayPlotHeight;
}

void ProfilerOverlay::PlaceGraph(float width)
{
    m_cpuPoints.Clear();
    m_gpuPoints.Clear();
    if (m_frameTimes.IsEmpty() || !(width > 0.0f))
        return;
    // 120 frames have 119 gaps between them. At a width of 344 the step is about 2.9 px, and the
    // frame 119 before the newest lands on x = 0.
    float const step = width / static_cast<float>(kOverlayGraphFrames - 1);
    u64 const newest = m_frameTimes.Back().frame;
    for (FrameTime const& time : m_frameTimes)
    {
        // Placement goes by frame number, not array index, so a skipped frame keeps its slot and
        // the line simply spans it. Frames are in ascending order, so the unsigned difference
        // cannot wrap.
        float const x = width - static_cast<float>(newest - time.frame) * step;
        m_cpuPoints.PushBack(core::Float2{x, YOf(time.cpuMs)});
        if (time.hasGpu)
            m_gpuPoints.PushBack(core::Float2{x, YOf(time.gpuMs)});
    }
}

float ProfilerOverlay::PanelHeight() const
{
    // Counters sit two to a line, rounded up: 5 take 3 lines. One line is kept even when there are
    // none.
    usize const lines = std::max<usize>(1, (m_counters.Size() + 1) / 2);
    // 344 adds up what OnDraw stacks: 8 margin, 70 plot and gap, 45 for three stat lines, 6 gap,
    // 111 scopes, 96 passes and 8 margin.
    return 344.0f + 15.0f * static_cast<float>(lines);
}

fgui::Rect ProfilerOverlay::PanelIn(fgui::Rect const& area) const
{
    float const width = OverlayPanelWidth(area.width);
    float const height = PanelHeight();
    u8 const corner = static_cast<u8>(m_corner);
    float const x = (corner & 1u) != 0 ? area.x + 8.0f : area.x + std::max(0.0f, area.width - 8.0f - width);
    // In an area shorter than the panel, a bottom corner falls back to the area's top edge, so the
    // overflow is at the bottom and the graph stays in view.
    float const y = (corner & 2u) != 0 ? area.y + std::max(0.0f, area.height - 8.0f - height) : area.y + 8.0f;
    return fgui::Rect{x, y, width, height};
}

core::Color ProfilerOverlay::PartText(core::StringView part, core::Color fallback) const
{
    fgui::PartStyle const& style = GetPartStyle(part);
    return style.colorSet ? style.color : fallback;
}

core::String ProfilerOverlay::StatLine(core::StringView label, float value, TimeStats const& stats) const
{
    // Builds text such as "CPU  16.70 ms   min 15.9  med 16.6  max 21.3", with the current value
    // to two decimals and the statistics to one.
    core::String line(label);
    line.Append(core::StringView(u8"  "));
    AppendFixed(line, value, 2);
    line.Append(core::StringView(u8" ms   min "));
    AppendFixed(line, stats.min, 1);
    line.Append(core::StringView(u8"  med "));
    AppendFixed(line, stats.median, 1);
    line.Append(core::StringView(u8"  max "));
    AppendFixed(line, stats.max, 1);
    return line;
}

void ProfilerOverlay::CollectTopRows(IProfileSource const& source, FrameRange range, TopLane lane, unsigned n,
                                     core::Array<TopRow>& rows)
{
    CollectTop(source, range, lane, n, m_topScratch);
    // Shares are relative to the first entry: after a first row of 4 ms, one of 1 ms gets 0.25. A
    // first entry of 0 gives every row 0. Rows are appended, so the caller clears the array
    // beforehand.
    float const first = m_topScratch.IsEmpty() ? 0.0f : m_topScratch[0].selfMs;
    for (TopEntry const& entry : m_topScratch)
        rows.PushBack(TopRow{core::String(source.NameOf(entry.name)), entry.selfMs, first > 0.0f ? entry.selfMs / first : 0.0f});
}

void ProfilerOverlay::StrokeLine(vg::VGContext& vg, core::Span<core::Float2 const> points, core::Float2 origin, core::Color color)
{
    if (points.IsEmpty())
        return;
    vg.BeginPath();
    // Points are relative to the plot's corner; the origin moves them into panel position.
    vg.MoveTo(core::Float2{points[0].x + origin.x, points[0].y + origin.y});
    for (usize i = 1; i < points.Size(); ++i)
        vg.LineTo(core::Float2{points[i].x + origin.x, points[i].y + origin.y});
    vg.Stroke(color, 1.5f);
}

float ProfilerOverlay::DrawTop(fgui::DrawContext& context, core::StringView title, core::Span<TopRow const> rows,
                               unsigned maxRows, core::Color bar, fgui::Rect const& at, core::Color text, core::Color note) const
{
    DrawLabel(context, title, fgui::Rect{at.x, at.y, at.width, kOverlayLine}, note, fgui::TextHAlign::Start);
    core::Color fill = bar;
    fill.a *= 0.35f;
    for (usize k = 1; k <= rows.Size(); ++k)
    {
        TopRow const& row = rows[k - 1];
        float const ry = at.y + static_cast<float>(k) * kOverlayLine;
        context.VG().FillRect(core::Rectangle{at.x, ry + 2.0f, at.width * row.share, 11.0f}, fill);
        DrawLabel(context, row.name, fgui::Rect{at.x + 4.0f, ry, at.width - 64.0f, kOverlayLine}, text, fgui::TextHAlign::Start);
        DrawLabel(context, OverlayFixed(row.ms, 2), fgui::Rect{at.x + at.width - 58.0f, ry, 56.0f, kOverlayLine}, text,
                  fgui::TextHAlign::Right);
    }
    // Uses maxRows, not the rows present, so the sections below do not jump as entries come and
    // go: 6 rows give 7 * 15 + 6 = 111.
    return at.y + static_cast<float>(maxRows + 1) * kOverlayLine + 6.0f;
}

void ProfilerOverlay::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    (void)rect;
    fgui::Rect const panel = Panel();
    if (panel.width <= 16.0f)
        return;
    core::Color const panelColor = PartColor(u8"panel", core::Color{0.05f, 0.06f, 0.08f, 0.82f});
    core::Color const plotColor = PartColor(u8"plot", core::Color{1.0f, 1.0f, 1.0f, 0.05f});
    core::Color const cpuColor = PartColor(u8"cpu", core::Color{0.36f, 0.70f, 1.0f, 1.0f});
    core::Color const gpuColor = PartColor(u8"gpu", core::Color{1.0f, 0.64f, 0.26f, 1.0f});
    core::Color const budgetColor = PartColor(u8"budget", core::Color{1.0f, 1.0f, 1.0f, 0.28f});
    core::Color const noteColor = PartText(u8"note", core::Color{0.66f, 0.69f, 0.74f, 1.0f});
    core::Color const textColor = PartText(u8"text", core::Color{0.94f, 0.95f, 0.97f, 1.0f});

    vg::VGContext& vg = context.VG();
    vg.FillRoundedRect(panel, 6.0f, panelColor);
    float const x0 = panel.x + 8.0f;
    float const y0 = panel.y + 8.0f;
    float const w = panel.width - 16.0f;
    // The content width may have changed since Compute ran, so the points are placed again for the
    // width being painted.
    PlaceGraph(w);
    vg.FillRect(core::Rectangle{x0, y0, w, kOverlayPlotHeight}, plotColor);

    for (float budget : {kOverlayBudget60, kOverlayBudget30})
    {
        // The smallest scale is 20, so the 16.667 line is always drawn; the 33.333 line appears
        // once the scale reaches 40.
        if (!(m_scale > budget))
            continue;
        float const yb = y0 + YOf(budget);
        vg.DrawLine(core::Float2{x0, yb}, core::Float2{x0 + w, yb}, budgetColor, 1.0f);
        DrawLabel(context, OverlayFixed(budget, 1), fgui::Rect{x0 + 2.0f, yb - kOverlayLine, 60.0f, kOverlayLine}, noteColor,
                  fgui::TextHAlign::Start);
    }

    core::Float2 const origin{x0, y0};
    if (m_cpuPoints.Size() >= 2)
    {
        core::Color fill = cpuColor;
        fill.a *= 0.22f;
        vg.BeginPath();
        // The filled shape starts on the baseline under the first point, follows the curve and
        // drops back to the baseline under the last one, so a short history fills only its own
        // part of the plot.
        vg.MoveTo(core::Float2{m_cpuPoints[0].x + x0, kOverlayPlotHeight + y0});
        for (core::Float2 const& point : m_cpuPoints)
            vg.LineTo(core::Float2{point.x + x0, point.y + y0});
        vg.LineTo(core::Float2{m_cpuPoints.Back().x + x0, kOverlayPlotHeight + y0});
        vg.ClosePath();
        vg.Fill(fill, vg::FillRule::EvenOdd, true);
        StrokeLine(vg, m_cpuPoints, origin, cpuColor);
    }
    if (m_gpuPoints.Size() >= 2)
        StrokeLine(vg, m_gpuPoints, origin, gpuColor);

    DrawLabel(context, OverlayFixed(m_scale, 0), fgui::Rect{x0 + w - 62.0f, y0, 60.0f, kOverlayLine}, noteColor,
              fgui::TextHAlign::Right);

    float y = y0 + 70.0f;
    for (usize i = 0; i < m_statLines.Size(); ++i)
    {
        core::Color const swatch = i == 0 ? cpuColor : (i == 1 ? gpuColor : textColor);
        vg.FillRect(core::Rectangle{x0, y + 4.0f, 3.0f, 7.0f}, swatch);
        DrawLabel(context, m_statLines[i], fgui::Rect{x0 + 8.0f, y, w - 8.0f, kOverlayLine}, textColor, fgui::TextHAlign::Start);
        y += kOverlayLine;
    }
    y += 6.0f;
    // The limits 6 and 5 must match those Compute passes to CollectTopRows; extra rows would run
    // into the next section.
    y = DrawTop(context, u8"CPU scopes (self), ms a frame", m_scopes, 6, cpuColor, fgui::Rect{x0, y, w, 0.0f}, textColor, noteColor);
    y = DrawTop(context, u8"GPU passes, ms a frame", m_passes, 5, gpuColor, fgui::Rect{x0, y, w, 0.0f}, textColor, noteColor);

    // Each column is half the inner width. At 172 px the name gets 98, the value starts at 100 and
    // is 68 wide, and 4 px remain before the next column. Counter 3 lands in the right column of
    // the second line.
    float const k = w * 0.5f;
    for (usize i = 0; i < m_counters.Size(); ++i)
    {
        float const x = x0 + static_cast<float>(i % 2) * k;
        float const ry = y + static_cast<float>(i / 2) * kOverlayLine;
        DrawLabel(context, m_counters[i].name, fgui::Rect{x, ry, k - 74.0f, kOverlayLine}, noteColor, fgui::TextHAlign::Start);
        DrawLabel(context, m_counters[i].value, fgui::Rect{x + k - 72.0f, ry, 68.0f, kOverlayLine}, textColor,
                  fgui::TextHAlign::Right);
    }
}

void ProfilerOverlay::CollectStyleParts(core::Array<core::String>& parts) const
{
    ProfilerWidget::CollectStyleParts(parts);
    // These are the names OnDraw looks up through PartColor and PartText; a part added there
    // belongs in this list too.
    for (char8_t const* name : {u8"panel", u8"plot", u8"cpu", u8"gpu", u8"budget", u8"note", u8"text"})
        parts.PushBack(core::String(name));
}

} // namespace foundation::profiler::gui
