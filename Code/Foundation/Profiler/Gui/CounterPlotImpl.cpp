/*
 * Draws one counter as a row of bars over the columns supplied by the frame axis base class.
 * Drawing reduces each column to its largest sample, takes the low and high of those results,
 * scales the bars between them and prints the same two figures as text. The mean in that text
 * comes from the chosen frames instead, which may lie outside the columns on view. The source and
 * the focus are fetched anew on each use, and a missing source or an unknown counter index leaves
 * the texts empty and the plot without bars.
 */
#include "Foundation/Profiler/Gui/CounterPlot.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Profiler/CounterFormat.h"
#include "Foundation/Vg/Context.h"

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

CounterPlot::CounterPlot()
{
    SetTag(u8"counterplot");
    // The style is read, changed and written back so that settings other than the height survive.
    fgui::LayoutStyle style = GetLayoutStyle();
    style.height = fgui::LayoutLength::Points(26.0f);
    SetLayoutStyle(style);
}

CounterPlot::~CounterPlot() = default;

core::TypeInfo const& CounterPlot::StaticType()
{
    // Built once, on the first call; later calls return the same object, so the reference stays
    // valid.
    static core::TypeData const data = []
    {
        core::TypeBuilder<CounterPlot> builder("CounterPlot", "rtti::profiler::gui", &FrameAxisView::StaticType());
        builder.creator = core::TypeBuilder<CounterPlot>::Creator();
        return builder.Build();
    }();
    return data.info;
}

void CounterPlot::SetCounter(u32 counter)
{
    // The index is checked in Info() on each use, so a counter may be chosen before the source
    // knows it.
    m_counter = counter;
    Invalidate();
}

// The result points into the source's own table, so use it at once instead of keeping it.
CounterInfo const* CounterPlot::Info() const
{
    IProfileSource const* source = Source();
    if (source == nullptr)
        return nullptr;
    core::Span<CounterInfo const> const counters = source->Counters();
    return m_counter < counters.Size() ? &counters[m_counter] : nullptr;
}

// `value` is written only when a sample is found; on false it keeps what the caller put in.
bool CounterPlot::ColumnValue(FrameColumn const& column, double& value) const
{
    IProfileSource const* source = Source();
    if (source == nullptr)
        return false;
    bool found = false;
    for (u64 f = column.first;; ++f)
    {
        if (FrameRecord const* record = source->Frame(f))
        {
            for (CounterValue const& sample : record->counters)
            {
                if (sample.counter != m_counter)
                    continue;
                // The first sample is taken as it is, so a counter with only negative values still
                // yields its true maximum.
                if (!found || sample.value > value)
                    value = sample.value;
                found = true;
            }
        }
        // Testing before the increment visits a one-frame column once and cannot wrap when last is
        // the largest u64.
        if (f >= column.last)
            break;
    }
    return found;
}

// Averages samples, not frames, so a frame with two samples weighs twice. `mean` is left untouched
// on false.
bool CounterPlot::ChosenMean(double& mean) const
{
    IProfileSource const* source = Source();
    ProfileFocus const* focus = GetProfileFocus();
    if (focus == nullptr || source == nullptr || focus->Frames().empty)
        return false;
    FrameRange const chosen = focus->Frames();
    if (!source->HasFrames())
        return false;
    // Chosen frames set from code may reach far past what the source holds.
    u64 const first = std::max(chosen.first, source->OldestFrame());
    // Chosen frames 0 to 1,000,000 against held frames 500 to 799 leave 300 to visit. If the two
    // do not meet, first ends up past last, the loop does not run and the count of 0 reports
    // false.
    u64 const last = std::min(chosen.last, source->NewestFrame());
    double sum = 0.0;
    u64 count = 0;
    for (u64 f = first; f <= last; ++f)
    {
        if (FrameRecord const* record = source->Frame(f))
        {
            for (CounterValue const& sample : record->counters)
            {
                if (sample.counter == m_counter)
                {
                    sum += sample.value;
                    ++count;
                }
            }
        }
        if (f == last)
            break;
    }
    if (count == 0)
        return false;
    mean = sum / static_cast<double>(count);
    return true;
}

core::String CounterPlot::RangeText(double low, double high) const
{
    core::String text;
    CounterInfo const* info = Info();
    if (info == nullptr)
        return text;
    core::IAllocator& allocator = MemoryAllocator();
    text.Append(FormatCounter(low, info->unit, allocator).View());
    text.Append(core::StringView(u8" to "));
    text.Append(FormatCounter(high, info->unit, allocator).View());
    double mean = 0.0;
    if (ChosenMean(mean))
    {
        text.Append(core::StringView(u8", mean "));
        text.Append(FormatCounter(mean, info->unit, allocator).View());
    }
    return text;
}

core::String CounterPlot::DescribeFrame(u64 frame) const
{
    core::String text;
    CounterInfo const* info = Info();
    if (info == nullptr)
        return text;
    text.Append(info->name.View());
    double value = 0.0;
    // A column of a single frame lets ColumnValue do the lookup; it reads only the first two
    // fields, so the other two are mere fillers.
    if (ColumnValue(FrameColumn{frame, frame, 0.0f, 1.0f}, value))
    {
        core::FormatToV(text, u8" at frame {}: ", frame);
        text.Append(FormatCounter(value, info->unit, MemoryAllocator()).View());
    }
    else
    {
        core::FormatToV(text, u8" at frame {}: not set", frame);
    }
    return text;
}

void CounterPlot::OnDraw(fgui::DrawContext& context, fgui::Rect const& rect)
{
    // The base class draws first, so that the plot and its bars land on top of its output.
    FrameAxisView::OnDraw(context, rect);
    fgui::Rect const plot = PlotBounds();
    vg::VGContext& vg = context.VG();
    vg.FillRect(plot, PartColor(u8"plot", core::Color{0.0f, 0.0f, 0.0f, 0.18f}));
    CounterInfo const* info = Info();
    if (info == nullptr)
        return;
    // The name sits left of the plot, in a box 122 wide that ends 6 short of the plot's edge.
    DrawLabel(context, info->name.View(), fgui::Rect{plot.x - 128.0f, plot.y, 122.0f, plot.height}, PartTextColor(u8"name"),
              fgui::TextHAlign::End);

    core::Array<FrameColumn> columns(MemoryAllocator());
    GetColumns(columns);
    core::Array<double> values(MemoryAllocator());
    core::Array<bool> has(MemoryAllocator());
    values.Resize(columns.Size(), 0.0);
    has.Resize(columns.Size(), false);
    bool any = false;
    double low = 0.0;
    double high = 0.0;
    for (usize i = 0; i < columns.Size(); ++i)
    {
        has[i] = ColumnValue(columns[i], values[i]);
        if (!has[i])
            continue;
        // The first value seeds both limits. Starting from 0 would stretch a counter running from
        // 100 to 120 down to 0 and flatten its bars. As each value is a column's maximum, `low` is
        // the smallest of those maxima.
        low = any ? std::min(low, values[i]) : values[i];
        high = any ? std::max(high, values[i]) : values[i];
        any = true;
    }
    if (!any)
        return;
    core::Color const bar = PartColor(u8"bar", core::Color{0.44f, 0.53f, 0.72f, 1.0f});
    core::Color const chosenColor = PartColor(u8"chosen", core::Color{0.18f, 0.43f, 0.87f, 1.0f});
    ProfileFocus const* focus = GetProfileFocus();
    // Without a focus the range must be flagged empty, because a default FrameRange would mean
    // frame 0.
    FrameRange const chosen = focus != nullptr ? focus->Frames() : FrameRange{0, 0, true};

    context.PushClip(plot);
    // When all columns hold the same value the span is 0; the tiny floor avoids dividing by it,
    // and every bar gets the minimum height.
    double const span = std::max(1e-9, high - low);
    for (usize i = 0; i < columns.Size(); ++i)
    {
        if (!has[i])
            continue;
        // In a plot 26 high the lowest value gives a bar of 2 and the highest one of 24, so the
        // smallest value stays visible and the tallest keeps a gap of 2 at the top.
        float const h = (plot.height - 4.0f) * static_cast<float>((values[i] - low) / span) + 2.0f;
        // Bars grow up from the bottom edge, and columns narrower than 1 are widened to 1 so that
        // they do not vanish.
        vg.FillRect(core::Rectangle{plot.x + columns[i].x, plot.y + plot.height - h, std::max(1.0f, columns[i].width), h},
                    Overlaps(columns[i], chosen) ? chosenColor : bar);
    }
    context.PopClip();

    core::String const text = RangeText(low, high);
    // The 8 extra units are the 4 of padding on each side of the label; the cap keeps the backing
    // inside the plot.
    float const tw = std::min(plot.width, LabelWidth(text) + 8.0f);
    vg.FillRoundedRect(core::Rectangle{plot.x + plot.width - tw, plot.y + 2.0f, tw, plot.height - 4.0f}, 3.0f,
                       PartColor(u8"range-backing", core::Color{0.10f, 0.10f, 0.12f, 0.85f}));
    DrawLabel(context, text, fgui::Rect{plot.x + plot.width - tw + 4.0f, plot.y, tw - 8.0f, plot.height}, PartTextColor(u8"range"),
              fgui::TextHAlign::End);
}

void CounterPlot::CollectStyleParts(core::Array<core::String>& parts) const
{
    FrameAxisView::CollectStyleParts(parts);
    // These names must match the ones OnDraw passes to PartColor and PartTextColor, so rename them
    // in both places.
    for (char8_t const* name : {u8"name", u8"bar", u8"chosen", u8"range", u8"range-backing"})
        parts.PushBack(core::String(name));
}

} // namespace foundation::profiler::gui
