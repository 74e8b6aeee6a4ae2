/*
 * Maps the axis window to drawable columns and mouse input to chosen frames, zooming and panning.
 * Picks go to the ProfileFocus, while zooms and pans go to the shared axis, which calls back
 * OnFrameAxisChanged on every joined view so that all of them repaint. A drag spans several
 * events: OnMouseDown records where it began, OnMouseMove works from that record, and OnMouseUp or
 * OnPointerCancel ends it. Without an axis the view yields no columns and no frame under the
 * mouse.
 */
#include "Foundation/Profiler/Gui/FrameAxis.h"

#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/Event.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::profiler::gui
{

namespace fgui = foundation::gui;

FrameAxisView::FrameAxisView()
{
    SetTabFocusable(false);
}

// The axis is reference counted and may outlive this view, and it holds a plain pointer to it, so
// the view has to leave.
FrameAxisView::~FrameAxisView()
{
    if (m_axis)
        m_axis->Leave(this);
}

core::TypeInfo const& FrameAxisView::StaticType()
{
    static core::TypeInfo const info =
        core::MakeTypeInfo<FrameAxisView>("FrameAxisView", "rtti::profiler::gui", &ProfilerWidget::StaticType(), 0);
    return info;
}

// Leaves the old axis while m_axis still refers to it. Joining before Track means that this view
// also hears of a window change Track causes. A null axis is allowed.
void FrameAxisView::SetFrameAxis(core::RefPtr<FrameAxis> axis)
{
    if (m_axis)
        m_axis->Leave(this);
    m_axis = std::move(axis);
    if (m_axis)
    {
        m_axis->Join(this);
        m_axis->Track(Source());
    }
    Invalidate();
}

fgui::Rect FrameAxisView::PlotBounds() const
{
    fgui::Rect const content = GetContentBounds();
    // A content width of 600 gives a plot of 472; at 128 or less the plot has no width and
    // GetColumns returns nothing.
    float const label = std::min(content.width, 128.0f);
    return fgui::Rect{content.x + label, content.y, std::max(0.0f, content.width - label), content.height};
}

// Positions outside the plot give the nearest recorded frame, so a drag may run past its edges. On
// false, frame is left untouched.
bool FrameAxisView::FrameAtX(float x, u64& frame) const
{
    IProfileSource const* source = Source();
    if (source == nullptr || !source->HasFrames() || !m_axis)
        return false;
    fgui::Rect const plot = PlotBounds();
    double const at = FrameAxis::Whole(m_axis->FrameAt(x - plot.x, plot.width));
    u64 const f = FrameAxis::ToFrame(at);
    u64 const oldest = source->OldestFrame();
    u64 const newest = source->NewestFrame();
    frame = f < oldest ? oldest : (f > newest ? newest : f);
    return true;
}

void FrameAxisView::GetColumns(core::Array<FrameColumn>& columns) const
{
    columns.Clear();
    IProfileSource const* source = Source();
    fgui::Rect const plot = PlotBounds();
    if (source == nullptr || !source->HasFrames() || !m_axis || !(plot.width > 0.0f))
        return;
    u64 const oldest = source->OldestFrame();
    u64 const newest = source->NewestFrame();
    double const first = m_axis->First();
    double const count = m_axis->Count();
    double const width = plot.width;
    double const perPixel = std::max(1.0, width);
    if (count / width > 1.0)
    {
        u64 const pixels = static_cast<u64>(std::ceil(width));
        for (u64 i = 0; i < pixels; ++i)
        {
            double const from = FrameAxis::Whole(static_cast<double>(i) / perPixel * count + first);
            // Ends just short of the next column, so that a boundary on a whole frame doesn't take
            // that frame in. With 250 frames from 0 on 100 pixels, column 0 holds 0 to 2 and
            // column 1 holds 2 to 4: neighbours may share a frame that straddles their edge.
            double const to = FrameAxis::Whole(static_cast<double>(i + 1) / perPixel * count + first - 1e-9);
            // ToFrame would turn a negative end into 0 and show frame 0 in columns that lie before
            // it.
            if (to < 0.0)
                continue;
            u64 const a = std::max(oldest, FrameAxis::ToFrame(from));
            u64 const b = std::min(newest, FrameAxis::ToFrame(to));
            if (a <= b)
                columns.PushBack(FrameColumn{a, b, static_cast<float>(i), 1.0f});
        }
        return;
    }
    // Integer steps: a double k stops moving past 2^53. A window of at most
    // one frame a pixel also never holds more than ceil(count) + 1 columns.
    double const end = first + count;
    u64 const limit = static_cast<u64>(std::ceil(count)) + 1;
    u64 k = std::max(oldest, FrameAxis::ToFrame(FrameAxis::Whole(first)));
    for (u64 made = 0; made < limit && k <= newest && static_cast<double>(k) < end; ++made)
    {
        // The first column may begin left of the plot: from 100.5 with 50 frames on 400 pixels,
        // frame 100 has x -4 and width 8. Drawing relies on a clip to the plot.
        double const x = (static_cast<double>(k) - first) / count * width;
        double const right = (static_cast<double>(k) + 1.0 - first) / count * width;
        columns.PushBack(FrameColumn{k, k, static_cast<float>(x), static_cast<float>(right - x)});
        // Stops before the increment: if newest is the largest u64, ++k would wrap to 0 and pass
        // the loop's test again.
        if (k == newest)
            break;
        ++k;
    }
}

void FrameAxisView::ChooseFrames(u64 first, u64 last)
{
    if (ProfileFocus* focus = GetProfileFocus())
    {
        // SetFrames tells its clients only of a real change, whereas onPick below runs even if the
        // same frames are chosen again.
        focus->SetFrames(FrameRange{first, last, false});
        if (onPick)
            onPick();
    }
}

void FrameAxisView::Pick(u64 first, u64 last)
{
    ChooseFrames(first, last);
}

bool FrameAxisView::Overlaps(FrameColumn const& column, FrameRange chosen)
{
    return !chosen.empty && column.last >= chosen.first && column.first <= chosen.last;
}

float FrameAxisView::TicksToMs(u64 ticks, u64 frequency)
{
    // Multiplying as doubles avoids the overflow that large tick counts times 1000 would cause in
    // u64. At a frequency of 1000000, 16700 ticks give 16.7 ms.
    return static_cast<float>(static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency == 0 ? 1 : frequency));
}

// Expects columns from left to right: the first overlapping one sets the left edge and the last
// one the right edge. The minimum width of 2 keeps a single one-pixel column visible.
void FrameAxisView::DrawChosenBox(fgui::DrawContext& context, core::Span<FrameColumn const> columns, fgui::Rect const& plot) const
{
    ProfileFocus const* focus = GetProfileFocus();
    if (focus == nullptr || columns.IsEmpty() || focus->Frames().empty)
        return;
    FrameRange const chosen = focus->Frames();
    bool found = false;
    float x0 = 0.0f;
    float x1 = 0.0f;
    for (FrameColumn const& column : columns)
    {
        if (!Overlaps(column, chosen))
            continue;
        if (!found)
            x0 = column.x;
        x1 = column.x + column.width;
        found = true;
    }
    if (!found)
        return;
    core::Rectangle const box{plot.x + x0, plot.y, std::max(2.0f, x1 - x0), plot.height};
    context.VG().FillRect(box, PartColor(u8"chosen-fill", core::Color{0.18f, 0.43f, 0.87f, 0.14f}));
    context.VG().StrokeRect(box, PartColor(u8"chosen-box", core::Color{0.36f, 0.55f, 0.95f, 1.0f}), 1.0f);
}

fgui::Cursor FrameAxisView::GetCursorNow() const
{
    return m_panning ? fgui::Cursor::Grabbing : ProfilerWidget::GetCursorNow();
}

core::StringView FrameAxisView::GetTooltipText() const
{
    return m_tip.IsEmpty() ? ProfilerWidget::GetTooltipText() : m_tip.View();
}

void FrameAxisView::OnMouseLeave(fgui::MouseEvent const& event)
{
    ProfilerWidget::OnMouseLeave(event);
    m_hovering = false;
    m_tip = core::String();
}

void FrameAxisView::OnMouseDown(fgui::MouseEvent const& event)
{
    if (!m_axis)
        return;
    core::Float2 const p = Local(event.m_position);
    if (event.m_button == fgui::MouseButton::Middle)
    {
        event.m_stopped = true;
        m_panning = true;
        m_panStartX = p.x;
        m_panStartFirst = m_axis->First();
        return;
    }
    if (event.m_button != fgui::MouseButton::Left)
        return;
    event.m_stopped = true;
    // A double click shows the whole history and returns before m_pressed is set, so it starts no
    // drag.
    if (event.m_clickCount == 2)
    {
        IProfileSource const* source = Source();
        if (source != nullptr && source->HasFrames())
            m_axis->Fit(source->OldestFrame(), source->NewestFrame());
        return;
    }
    u64 frame = 0;
    if (!FrameAtX(p.x, frame))
        return;
    m_pressed = true;
    m_pressFrame = frame;
    m_pressX = p.x;
    ChooseFrames(frame, frame);
}

void FrameAxisView::OnMouseMove(fgui::MouseEvent const& event)
{
    core::Float2 const p = Local(event.m_position);
    m_hoverX = p.x;
    m_hovering = true;
    u64 frame = 0;
    // Movement under 3 pixels still counts as a click and keeps the single frame chosen on the
    // press.
    if (m_pressed && std::fabs(p.x - m_pressX) >= 3.0f)
    {
        if (FrameAtX(p.x, frame))
            ChooseFrames(std::min(m_pressFrame, frame), std::max(m_pressFrame, frame));
    }
    else if (m_panning && m_axis)
    {
        double const perPixel = m_axis->Count() / std::max(1.0, static_cast<double>(PlotBounds().width));
        // Measured from where the pan began, so that limiting at the ends of the history adds up
        // no error. With 50 frames on 400 pixels, dragging 80 pixels to the right aims 10 frames
        // before the starting one. PanBy takes a relative step, hence the subtraction below.
        double const target = m_panStartFirst - static_cast<double>(p.x - m_panStartX) * perPixel;
        m_axis->PanBy(target - m_axis->First());
    }
    m_tip = core::String();
    fgui::Rect const content = GetContentBounds();
    // FrameAtX also answers for the label column with a limited frame, so the position is tested
    // first to show no frame's tip there.
    if (m_hovering && p.x >= content.x + std::min(content.width, 128.0f) && FrameAtX(p.x, frame))
        m_tip = DescribeFrame(frame);
}

void FrameAxisView::OnMouseUp(fgui::MouseEvent const& event)
{
    if (event.m_button == fgui::MouseButton::Middle)
        m_panning = false;
    else if (event.m_button == fgui::MouseButton::Left)
        m_pressed = false;
}

void FrameAxisView::OnPointerCancel(fgui::MouseEvent const& event)
{
    (void)event;
    m_pressed = false;
    m_panning = false;
}

void FrameAxisView::OnMouseWheel(fgui::WheelEvent const& event)
{
    if (!m_axis || event.m_delta.y == 0.0f)
        return;
    event.m_stopped = true;
    core::Float2 const p = Local(event.m_position);
    fgui::Rect const plot = PlotBounds();
    // Left unrounded, so the exact point under the mouse stays put rather than the frame's left
    // edge.
    double const frame = static_cast<double>(p.x - plot.x) / std::max(1.0, static_cast<double>(plot.width)) * m_axis->Count() +
                         m_axis->First();
    // One unit of wheel turns 50 frames into 40, and one unit back restores 50 unless a limit was
    // met.
    m_axis->ZoomAbout(frame, static_cast<double>(std::pow(1.25f, event.m_delta.y)));
}

void FrameAxisView::CollectStyleParts(core::Array<core::String>& parts) const
{
    ProfilerWidget::CollectStyleParts(parts);
    for (char8_t const* name : {u8"plot", u8"chosen-box", u8"chosen-fill"})
        parts.PushBack(core::String(name));
}

void FrameAxisView::OnProfileSourceChanged()
{
    if (m_axis)
        m_axis->Track(Source());
    // Needed besides Track, which reports nothing if the window stays the same, although frames
    // inside it may be new.
    Invalidate();
}

void FrameAxisView::OnFrameAxisChanged()
{
    Invalidate();
}

} // namespace foundation::profiler::gui
