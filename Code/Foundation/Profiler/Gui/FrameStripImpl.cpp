/*
 * Draws frame times as bars and describes single frames for the tooltip. OnDraw runs a fixed
 * chain: GetColumns splits the window into columns, GetColumnTimes reduces each column's records
 * to maxima, ScaleMs picks the height of the plot from them, and the bars are drawn from both
 * arrays by the same index. Nothing is cached between draws, so a changed budget or choice only
 * needs Invalidate. The share of a chosen name comes from NameTicks, in the bars and in the
 * tooltip alike.
 */
#include "Foundation/Profiler/Gui/FrameStrip.h"

#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

FrameStrip::FrameStrip()
{
    SetTag(u8"framestrip");
    // Changes a copy of the current style, so everything but the height stays as the base set it.
    fgui::LayoutStyle style = GetLayoutStyle();
    style.height = fgui::LayoutLength::Points(64.0f);
    SetLayoutStyle(style);
}

FrameStrip::~FrameStrip() = default;

core::TypeInfo const& FrameStrip::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<FrameStrip> builder("FrameStrip", "rtti::profiler::gui", &FrameAxisView::StaticType());
        builder.creator = core::TypeBuilder<FrameStrip>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void FrameStrip::SetBudgetMs(float ms)
{
    // NaN fails the comparison too and is stored as no budget.
    m_budgetMs = ms > 0.0f ? ms : 0.0f;
    Invalidate();
}

// Needs x above 0 because of the logarithm; ScaleMs passes at least 1. For 16.7, p is 10 and the
// steps are 10, 20 and 50, so the result is 20.
float FrameStrip::NiceCeiling(float x)
{
    float const p = std::pow(10.0f, std::floor(std::log(x) / 2.3025851f));
    float const t = x * 0.9999f;
    for (float const step : {p, 2.0f * p, 5.0f * p})
        if (step >= t)
            return step;
    return 10.0f * p;
}

float FrameStrip::ScaleMs(core::Span<FrameColumnTimes const> times) const
{
    // A fixed scale keeps bars comparable while frames come and go; taller ones are cut off and
    // marked in OnDraw.
    if (m_budgetMs > 0.0f)
        return 2.0f * m_budgetMs;
    float tallest = 1.0f;
    for (FrameColumnTimes const& time : times)
        tallest = std::max(tallest, time.frameMs);
    return NiceCeiling(tallest);
}

// Sums over all threads, so a name that runs on several at once can exceed the frame's own time.
// GPU passes are added up without a check for nesting.
u64 FrameStrip::NameTicks(FrameRecord const& record, ChosenName name)
{
    u64 ticks = 0;
    if (name.gpu)
    {
        for (GpuPassEvent const& pass : record.gpuPasses)
            if (pass.nameId == name.name && pass.endTicks > pass.startTicks)
                ticks += pass.endTicks - pass.startTicks;
        return ticks;
    }
    for (ThreadFrame const& thread : record.threads)
    {
        // Events are stored as they ended, so an enclosing occurrence comes
        // after the ones it holds: walking backwards, the last counted
        // occurrence is the only one that can enclose the next.
        bool counted = false;
        ScopeEvent outer;
        for (usize i = thread.events.Size(); i > 0; --i)
        {
            ScopeEvent const& event = thread.events[i - 1];
            if (event.nameId != name.name)
                continue;
            // A scope from 10 to 50 that holds a deeper one of the same name from 20 to 30 gives
            // 40 ticks, not 50. Skipped events don't replace outer, so further levels are still
            // compared with the outermost one.
            if (counted && outer.depth < event.depth && outer.startTicks <= event.startTicks && outer.endTicks >= event.endTicks)
                continue;
            // The test guards the unsigned subtraction, which would wrap for an end before the
            // start.
            if (event.endTicks > event.startTicks)
                ticks += event.endTicks - event.startTicks;
            outer = event;
            counted = true;
        }
    }
    return ticks;
}

// Gives one entry per column, in order, as OnDraw relies on when it indexes both arrays. Without a
// source the result is empty.
void FrameStrip::GetColumnTimes(core::Span<FrameColumn const> columns, core::Array<FrameColumnTimes>& times) const
{
    times.Clear();
    IProfileSource const* source = Source();
    if (source == nullptr)
        return;
    u64 const freq = source->TickFrequency();
    ProfileFocus const* focus = GetProfileFocus();
    FrameRange const chosen = focus != nullptr ? focus->Frames() : FrameRange{0, 0, true};
    ChosenName const name = focus != nullptr ? focus->Name() : ChosenName{};
    for (FrameColumn const& column : columns)
    {
        FrameColumnTimes time;
        // The test sits at the end of the body because f <= column.last would hold forever if last
        // were the largest u64.
        for (u64 f = column.first;; ++f)
        {
            if (FrameRecord const* record = source->Frame(f))
            {
                time.recorded = true;
                u64 const cpu = record->endTicks > record->startTicks ? record->endTicks - record->startTicks : 0;
                // Takes the maximum, so a single slow frame stays visible when zoomed out: 4, 9
                // and 6 ms show as 9. The share and GPU maxima are taken separately and may stem
                // from other frames of the column.
                time.frameMs = std::max(time.frameMs, TicksToMs(cpu, freq));
                if (name.chosen)
                    time.shareMs = std::max(time.shareMs, TicksToMs(NameTicks(*record, name), freq));
                if (record->hasGpu && !record->gpuPasses.IsEmpty())
                    time.gpuMs = std::max(time.gpuMs, TicksToMs(GpuSpanTicks(*record), freq));
                // Reached only for recorded frames, so a chosen gap in the recording isn't
                // highlighted.
                if (!chosen.empty && chosen.first <= f && f <= chosen.last)
                    time.chosen = true;
            }
            if (f >= column.last)
                break;
        }
        times.PushBack(time);
    }
}

core::String FrameStrip::DescribeFrame(u64 frame) const
{
    core::String text;
    IProfileSource const* source = Source();
    // No source and a frame without a record both end in the same text.
    FrameRecord const* record = source != nullptr ? source->Frame(frame) : nullptr;
    if (record == nullptr)
    {
        core::FormatToV(text, u8"Frame {}: not recorded", frame);
        return text;
    }
    u64 const freq = source->TickFrequency();
    core::FormatToV(text, u8"Frame {}: ", frame);
    AppendFixed(text, TicksToMs(record->endTicks > record->startTicks ? record->endTicks - record->startTicks : 0, freq), 2);
    text.Append(core::StringView(u8" ms"));
    ProfileFocus const* focus = GetProfileFocus();
    if (focus != nullptr && focus->Name().chosen)
    {
        text.Append(core::StringView(u8", "));
        text.Append(source->NameOf(focus->Name().name));
        text.Append(core::StringView(u8" "));
        AppendFixed(text, TicksToMs(NameTicks(*record, focus->Name()), freq), 2);
        text.Append(core::StringView(u8" ms"));
    }
    return text;
}

void FrameStrip::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    FrameAxisView::OnDraw(context, rect);
    fgui::Rect const plot = PlotBounds();
    core::Array<FrameColumn> columns(MemoryAllocator());
    core::Array<FrameColumnTimes> times(MemoryAllocator());
    GetColumns(columns);
    GetColumnTimes(columns, times);
    float const scale = ScaleMs(times);
    vg::VGContext& vg = context.VG();
    vg.FillRect(plot, PartColor(u8"plot", core::Color{0.0f, 0.0f, 0.0f, 0.18f}));

    core::Color const scaleText = PartTextColor(u8"scale");
    core::String label;
    AppendFixed(label, scale, 1);
    // The labels lie in the column left of the plot and end 6 short of it, so they're drawn before
    // the clip is pushed.
    DrawLabel(context, label, fgui::Rect{plot.x - 128.0f, plot.y, 122.0f, 12.0f}, scaleText, fgui::TextHAlign::End);
    DrawLabel(context, u8"0 ms", fgui::Rect{plot.x - 128.0f, plot.y + plot.height - 12.0f, 122.0f, 12.0f}, scaleText,
              fgui::TextHAlign::End);

    core::Color const onTime = PartColor(u8"on-time", core::Color{0.25f, 0.61f, 0.42f, 1.0f});
    core::Color const over = PartColor(u8"over", core::Color{0.79f, 0.60f, 0.18f, 1.0f});
    core::Color const farOver = PartColor(u8"far-over", core::Color{0.78f, 0.31f, 0.25f, 1.0f});
    core::Color const chosen = PartColor(u8"chosen", core::Color{0.18f, 0.43f, 0.87f, 1.0f});
    core::Color const share = PartColor(u8"share", core::Color{0.0f, 0.0f, 0.0f, 0.40f});
    core::Color const clipped = PartColor(u8"clipped", farOver);

    context.PushClip(plot);
    float const budget = m_budgetMs;
    for (usize i = 0; i < columns.Size(); ++i)
    {
        FrameColumnTimes const& time = times[i];
        if (!time.recorded)
            continue;
        float const w = columns[i].width;
        float const x = plot.x + columns[i].x;
        // On a scale of 20 ms and a plot 64 high, a frame of 5 ms is 16 high; anything beyond the
        // scale fills the height.
        float const h = std::min(1.0f, time.frameMs / scale) * plot.height;
        core::Color color = onTime;
        // Being chosen wins over the budget colours. With a budget of 16 ms, exactly 16 is on
        // time, 20 is over and 40 is far over.
        if (time.chosen)
            color = chosen;
        else if (budget > 0.0f && time.frameMs > 2.0f * budget)
            color = farOver;
        else if (budget > 0.0f && time.frameMs > budget)
            color = over;
        // Columns at least 3 wide leave 12 percent free on each side: a width of 10 gives a bar of
        // 7.6. Narrower bars touch.
        float const gap = w >= 3.0f ? 0.12f * w : 0.0f;
        float const bx = x + gap;
        float const bw = std::max(1.0f, w - 2.0f * gap);
        vg.FillRect(core::Rectangle{bx, plot.y + plot.height - h, bw, h}, color);
        if (time.shareMs > 0.0f)
        {
            float const sh = std::min(1.0f, time.shareMs / scale) * plot.height;
            vg.FillRect(core::Rectangle{bx, plot.y + plot.height - sh, bw, sh}, share);
        }
        // Marks a bar that was cut off at the top. Without a budget only the slack in NiceCeiling
        // can bring this about, as with 10.0005 on a scale of 10.
        if (time.frameMs > scale)
            vg.FillRect(core::Rectangle{bx, plot.y, bw, 3.0f}, clipped);
    }
    if (budget > 0.0f)
    {
        // The scale is twice the budget here, so the line falls at half the plot's height.
        float const yb = std::floor(plot.y + plot.height - budget / scale * plot.height);
        vg.FillRect(core::Rectangle{plot.x, yb, plot.width, 1.0f}, PartColor(u8"budget", core::Color{0.6f, 0.6f, 0.6f, 0.9f}));
        // The budget's label lies outside the plot, so the clip is lifted for it and pushed again
        // for the chosen box. This also keeps the last PopClip paired.
        context.PopClip();
        core::String text;
        AppendFixed(text, budget, 1);
        DrawLabel(context, text, fgui::Rect{plot.x - 128.0f, yb - 6.0f, 122.0f, 12.0f}, scaleText, fgui::TextHAlign::End);
        context.PushClip(plot);
    }
    // Comes after the bars so that its translucent fill and outline lie on top of them.
    DrawChosenBox(context, columns, plot);
    context.PopClip();
}

void FrameStrip::CollectStyleParts(core::Array<core::String>& parts) const
{
    FrameAxisView::CollectStyleParts(parts);
    for (char8_t const* name : {u8"scale", u8"on-time", u8"over", u8"far-over", u8"clipped", u8"chosen", u8"share", u8"budget"})
        parts.PushBack(core::String(name));
}

void FrameStrip::OnProfileChoiceChanged()
{
    Invalidate();
}

} // namespace foundation::profiler::gui
