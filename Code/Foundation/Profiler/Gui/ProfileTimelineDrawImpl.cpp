/*
 * Paints the timeline from the layout Compute leaves in m_lanes, m_bars and m_frameEdges, and
 * holds the text and tick rules the painting uses. OnDraw brings that layout up to date first,
 * then paints from back to front: bars, frame lines, marked span, ruler with ticks and frame
 * labels, and last the label column. Ticks and the marked span go through XAt, so they line up
 * with bars placed from the same view. Colours are looked up by part name with fallbacks, and the
 * names must agree with the list CollectStyleParts reports.
 */
#include "Foundation/Profiler/Gui/ProfileTimeline.h"

#include "Foundation/Profiler/Gui/FrameStrip.h"
#include "Foundation/Profiler/Gui/ViewText.h"

#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

#include <algorithm>
#include <cmath>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

namespace
{

// A missing source or a frequency of 0 gives 1, so callers can divide by the result without a
// check.
double DrawFrequency(IProfileSource const* source)
{
    return source != nullptr && source->TickFrequency() != 0 ? static_cast<double>(source->TickFrequency()) : 1.0;
}

// Both ends become doubles before the subtraction, so an end below its begin gives a negative
// length instead of wrapping round in u64. At 10,000,000 ticks a second, 25,000 ticks come out as
// 2.5 ms.
float DrawMs(u64 begin, u64 end, IProfileSource const* source)
{
    return static_cast<float>((static_cast<double>(end) - static_cast<double>(begin)) * 1000.0 / DrawFrequency(source));
}

void DrawHatchLines(fgui::DrawContext& context, fgui::Rect const& rect, core::Color color)
{
    // Doubling the alpha makes the lines stand out from a fill of the same colour beneath them:
    // 0.35 becomes 0.7, and anything from 0.5 up is capped at 1.
    color.a = std::min(1.0f, color.a * 2.0f);
    context.PushClip(rect);
    // Each line rises at 45 degrees from the bottom edge, so the first starts one height left of
    // the rect to cover its upper left corner. For a bar 16 px high at x 100 that is x 84. The
    // clip cuts off what sticks out on both sides.
    for (float lx = rect.x - rect.height; lx < rect.x + rect.width; lx += 5.0f)
        context.VG().DrawLine(core::Float2{lx, rect.y + rect.height}, core::Float2{lx + rect.height, rect.y}, color, 1.0f);
    context.PopClip();
}

} // namespace

// Zero, negatives and NaN fail the comparison and give 1, so DrawTicks, which divides by the step,
// does not get such a value from here.
float ProfileTimeline::PickStep(float raw)
{
    return raw > 0.0f ? FrameStrip::NiceCeiling(raw) : 1.0f;
}

core::String ProfileTimeline::FormatStep(float value, float step)
{
    // Counts how many times the step must be multiplied by ten to reach 1: 0.05 becomes 0.5, then
    // 5, so it gets two decimals. The limit is 0.999 because repeated float products can land just
    // under 1. A step still smaller after five rounds keeps six decimals.
    int decimals = 0;
    if (!(step >= 0.999f))
    {
        decimals = 6;
        float scaled = step;
        for (int d = 1; d <= 5; ++d)
        {
            scaled *= 10.0f;
            if (scaled >= 0.999f)
            {
                decimals = d;
                break;
            }
        }
    }
    core::String text;
    AppendFixed(text, value, decimals);
    return text;
}

core::String ProfileTimeline::BarLabel(core::StringView name, core::StringView full, float width, float fullWidth)
{
    if (!(width > 24.0f))
        return core::String();
    return core::String(width > fullWidth + 8.0f ? full : name);
}

core::String ProfileTimeline::MergedLabel(u32 merged, float width)
{
    core::String text;
    if (width > 28.0f)
        core::FormatToV(text, u8"×{}", merged);
    return text;
}

core::String ProfileTimeline::FrameLabel(FrameEdge const& edge)
{
    core::String text;
    float const width = edge.x1 - edge.x0;
    if (!(width >= 30.0f))
        return text;
    if (width > 150.0f)
    {
        core::String ms;
        AppendFixed(ms, edge.ms, 2);
        core::FormatToV(text, u8"Frame {}  {} ms", edge.frame, ms);
    }
    else
        core::FormatToV(text, u8"{}", edge.frame);
    return text;
}

void ProfileTimeline::DrawArrow(fgui::DrawContext& context, core::Float2 c, bool folded, core::Color color)
{
    DrawFoldArrow(context, c, folded, color);
}

void ProfileTimeline::DrawHatch(fgui::DrawContext& context, fgui::Rect const& rect, core::Color color)
{
    context.VG().FillRect(rect, color);
    DrawHatchLines(context, rect, color);
}

// Expects the caller to have clipped to the ruler, since the first labels may begin left of the
// plot. Times count from the earliest start among the chosen frames, so ticks before that frame
// carry negative values.
void ProfileTimeline::DrawTicks(fgui::DrawContext& context, fgui::Rect const& plot, core::Color text) const
{
    IProfileSource const* source = Source();
    ProfileFocus const* focus = GetProfileFocus();
    if (source == nullptr || focus == nullptr || focus->Frames().empty)
        return;
    bool found = false;
    u64 origin = 0;
    FrameRange const range = focus->Frames();
    // The condition does not depend on f: it just rejects a reversed range. The break at the last
    // frame ends the loop, which lets a range finish at the largest u64 without f wrapping to 0.
    for (u64 f = range.first; range.first <= range.last; ++f)
    {
        if (FrameRecord const* record = source->Frame(f))
        {
            origin = found ? std::min(origin, record->startTicks) : record->startTicks;
            found = true;
        }
        if (f == range.last)
            break;
    }
    if (!found)
        return;
    // A frequency of 0 counts as 1, as in every other conversion.
    double const freq = DrawFrequency(source);
    // The milliseconds that 72 px cover, 72 being the width of a label's box. A view of 20 ms on a
    // plot 1440 px wide gives 20 / 1440 * 72 = 1 ms.
    float const raw = static_cast<float>(((m_viewEnd - m_viewBegin) / freq * 1000.0) / std::max(1.0, static_cast<double>(plot.width)) * 72.0);
    float const step = PickStep(raw);
    double const perMs = freq / 1000.0;
    double const first = (m_viewBegin - static_cast<double>(origin)) / perMs;
    double const last = (m_viewEnd - static_cast<double>(origin)) / perMs;
    double const start = first / static_cast<double>(step);
    // Beyond 2^53 the tick index is no longer a whole number of steps.
    if (!std::isfinite(start) || std::fabs(start) > 9007199254740992.0 || !std::isfinite(last))
        return;
    core::Color const tick = PartColor(u8"tick", text);
    // trunc rounds towards zero, so the extra step back is what puts the first tick at or before
    // the left edge when start is negative: -2.5 gives -2, then -3. Each tick is k times the step,
    // not a running sum, so rounding errors do not build up. The check on 2^53 above also matters
    // here, as adding 1 to a larger k could leave it unchanged and the loop would not end.
    for (double k = std::trunc(start) - 1.0; k * static_cast<double>(step) <= last; k += 1.0)
    {
        double const v = k * static_cast<double>(step);
        float const x = XAt(v * perMs + static_cast<double>(origin));
        context.VG().FillRect(fgui::Rect{std::floor(x), plot.y + 10.0f, 1.0f, 10.0f}, tick);
        core::String label;
        core::FormatToV(label, u8"{} ms", FormatStep(static_cast<float>(v), step));
        DrawLabel(context, label, fgui::Rect{x + 3.0f, plot.y, 72.0f, 12.0f}, text, fgui::TextHAlign::Start);
    }
}

// Compute must run before m_lanes, m_bars and m_frameEdges are read directly. The later call to
// Hovered finds the layout current, so its pointer into m_bars holds for the whole paint.
void ProfileTimeline::OnDraw(fgui::DrawContext& context, fgui::Rect const& dirty)
{
    ProfilerWidget::OnDraw(context, dirty);
    Compute();
    fgui::Rect const content = GetContentBounds();
    float const x = content.x;
    float const y = content.y;
    float const w = content.width;
    float const h = content.height;
    float const label = std::min(w, kLabelWidth);
    float const px = x + label;
    float const pw = std::max(0.0f, w - label);
    fgui::Rect const plot{px, y, pw, h};
    vg::VGContext& vg = context.VG();
    core::Color const separator = PartColor(u8"separator", core::Color{0.5f, 0.5f, 0.5f, 0.25f});
    core::Color const frameEdge = PartColor(u8"frame-edge", core::Color{0.6f, 0.6f, 0.6f, 0.8f});
    core::Color const hover = PartColor(u8"hover", core::Color{1.0f, 1.0f, 1.0f, 0.7f});
    core::Color const chosenColor = PartColor(u8"chosen", core::Color{1.0f, 1.0f, 1.0f, 1.0f});
    core::Color const hatch = PartColor(u8"hatch", core::Color{0.55f, 0.57f, 0.62f, 0.35f});
    core::Color const activity = PartColor(u8"activity", core::Color{0.44f, 0.53f, 0.72f, 0.40f});
    core::Color const rulerText = PartTextColor(u8"ruler");
    core::Color const barText = PartTextColor(u8"bar");
    ProfileFocus const* focus = GetProfileFocus();
    bool const anyChosen = focus != nullptr && focus->Name().chosen;
    Bar const* hovered = Hovered();
    IProfileSource const* source = Source();

    // Lanes scrolled upwards have y values inside the ruler, and this clip keeps their bars out of
    // it. The separators sit 3 px below a lane, in the middle of the 6 px gap.
    context.PushClip(fgui::Rect{px, y + kHeaderHeight, pw, std::max(0.0f, h - kHeaderHeight)});
    for (Lane const& lane : m_lanes)
        vg.FillRect(fgui::Rect{px, lane.y + lane.height + 3.0f, pw, 1.0f}, separator);
    for (Bar const& bar : m_bars)
    {
        if (bar.merged != 0)
        {
            vg.FillRect(bar.rect, hatch);
            DrawHatchLines(context, bar.rect, hatch);
            core::String const count = MergedLabel(bar.merged, bar.rect.width);
            if (!count.IsEmpty())
                DrawLabel(context, count, bar.rect, barText, fgui::TextHAlign::Center);
            continue;
        }
        core::StringView const name = source != nullptr ? source->NameOf(bar.name) : core::StringView();
        bool const folded = m_lanes[bar.lane].folded;
        bool const chosen = IsChosen(bar);
        // A folded lane shows where there was activity, not which scope ran, so its bars share one
        // colour and get no text.
        core::Color fill = folded ? activity : NameColor(name);
        if (anyChosen && !chosen)
            fill.a *= 0.45f;
        vg.FillRect(bar.rect, fill);
        // The chosen outline wins over the hover outline. Hovering outlines all single bars with
        // the same name and the same CPU or GPU side, not just the one under the pointer; a
        // hovered merged bar outlines none, as it stands for several scopes.
        if (chosen)
            vg.StrokeRect(bar.rect, chosenColor, 1.0f);
        else if (hovered != nullptr && hovered->merged == 0 && hovered->name == bar.name && hovered->gpu == bar.gpu)
            vg.StrokeRect(bar.rect, hover, 1.0f);
        // The same 24 px limit as in BarLabel, tested early so that narrow bars skip building and
        // measuring strings.
        if (folded || !(bar.rect.width > 24.0f))
            continue;
        core::String full(name);
        core::String ms;
        AppendFixed(ms, DrawMs(bar.begin, bar.end, source), 2);
        core::FormatToV(full, u8"  {} ms", ms);
        core::String const text = BarLabel(name, full, bar.rect.width, LabelWidth(full));
        core::Color color = barText;
        if (anyChosen && !chosen)
            color.a *= 0.6f;
        DrawLabel(context, text, fgui::Rect{bar.rect.x + 4.0f, bar.rect.y, bar.rect.width - 8.0f, bar.rect.height}, color,
                  fgui::TextHAlign::Center);
    }
    context.PopClip();

    // The ruler has two rows: ticks in the top 20 px and frame labels in the 16 px below. Frame
    // lines start at the second row so that they do not cross the tick labels.
    context.PushClip(fgui::Rect{px, y + 20.0f, pw, std::max(0.0f, h - 20.0f)});
    for (FrameEdge const& edge : m_frameEdges)
        vg.FillRect(fgui::Rect{std::floor(edge.x0), y + 20.0f, 1.0f, h - 20.0f}, frameEdge);
    context.PopClip();

    context.PushClip(plot);
    MarkedSpan const span = focus != nullptr ? focus->Span() : MarkedSpan{};
    float const xb = XAt(static_cast<double>(span.begin));
    float const xe = XAt(static_cast<double>(span.end));
    if (span.marked)
    {
        vg.FillRect(fgui::Rect{xb, y, xe - xb, h}, PartColor(u8"span", core::Color{0.18f, 0.43f, 0.87f, 0.12f}));
        core::Color const edge = PartColor(u8"span-edge", core::Color{0.18f, 0.43f, 0.87f, 1.0f});
        vg.FillRect(fgui::Rect{std::floor(xb), y, 1.0f, h}, edge);
        vg.FillRect(fgui::Rect{std::floor(xe), y, 1.0f, h}, edge);
    }
    context.PopClip();

    fgui::Rect const ruler{px, y, pw, kHeaderHeight};
    vg.FillRect(ruler, PartColor(u8"ruler", core::Color{0.0f, 0.0f, 0.0f, 0.15f}));
    context.PushClip(ruler);
    DrawTicks(context, plot, rulerText);
    if (source != nullptr)
    {
        if (span.marked)
        {
            vg.FillRect(fgui::Rect{xb, y, xe - xb, 20.0f}, PartColor(u8"span-head", core::Color{0.18f, 0.43f, 0.87f, 0.35f}));
            core::String ms;
            AppendFixed(ms, DrawMs(span.begin, span.end, source), 2);
            core::String length;
            core::FormatToV(length, u8"{} ms", ms);
            // The box is at least as wide as the text plus 8 px, so a narrow span still shows its
            // length: with 40 px of text, a 10 px span gets a 48 px box that runs on to the right.
            DrawLabel(context, length, fgui::Rect{xb, y, std::max(LabelWidth(length) + 8.0f, xe - xb), 20.0f},
                      PartTextColor(u8"span-head"), fgui::TextHAlign::Center);
        }
        core::Color const frameText = PartTextColor(u8"frame");
        for (FrameEdge const& edge : m_frameEdges)
        {
            core::String const text = FrameLabel(edge);
            if (text.IsEmpty())
                continue;
            // A frame that starts left of the plot has its label moved to the plot's edge. With a
            // plot from 128 to 928 and a frame from -200 to 500, the text box starts at 131 and is
            // 500 - 131 - 3 = 366 px wide.
            float const left = std::max(px, edge.x0);
            DrawLabel(context, text, fgui::Rect{left + 3.0f, y + 20.0f, std::min(px + pw, edge.x1) - (left + 3.0f) - 3.0f, 16.0f},
                      frameText, fgui::TextHAlign::Start);
        }
    }
    context.PopClip();

    vg.FillRect(fgui::Rect{x, y, label, h}, PartColor(u8"header", core::Color{0.0f, 0.0f, 0.0f, 0.1f}));
    vg.FillRect(fgui::Rect{px - 1.0f, y, 1.0f, h}, separator);
    DrawLabel(context, u8"Fit", fgui::Rect{x, y, label, kHeaderHeight}, PartTextColor(u8"fit"), fgui::TextHAlign::Center);
    vg.FillRect(fgui::Rect{x, y + 35.0f, label, 1.0f}, separator);

    context.PushClip(fgui::Rect{x, y + kHeaderHeight, label, std::max(0.0f, h - kHeaderHeight)});
    core::Color const fold = PartColor(u8"fold", rulerText);
    core::Color const laneName = PartTextColor(u8"lane-name");
    core::Color const gpuName = PartTextColor(u8"gpu-name");
    for (Lane const& lane : m_lanes)
    {
        // The arrow is centred in the leftmost 18 px of the column, the strip where OnMouseDown
        // folds a lane; the name starts right after it.
        DrawArrow(context, core::Float2{x + 9.0f, lane.y + 9.0f}, lane.folded, fold);
        DrawLabel(context, lane.name, fgui::Rect{x + 18.0f, lane.y, label - 22.0f, kRowHeight}, lane.gpu ? gpuName : laneName,
                  fgui::TextHAlign::Start);
    }
    context.PopClip();
}

void ProfileTimeline::CollectStyleParts(core::Array<core::String>& parts) const
{
    ProfilerWidget::CollectStyleParts(parts);
    // A part that OnDraw or DrawTicks looks up by a new name has to be added here too, or it will
    // be absent from the reported list.
    for (char8_t const* name : {u8"separator", u8"frame-edge", u8"ruler", u8"tick", u8"frame", u8"header", u8"fit", u8"fold",
                                u8"lane-name", u8"gpu-name", u8"bar", u8"hover", u8"chosen", u8"hatch", u8"activity", u8"span",
                                u8"span-edge", u8"span-head"})
        parts.PushBack(core::String(name));
}

} // namespace foundation::profiler::gui
