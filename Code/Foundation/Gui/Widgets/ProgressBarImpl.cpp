// The progress bar.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Widgets/ProgressBar.h"

namespace foundation::gui
{

ProgressBar::ProgressBar()
{
    SetTag(u8"progressbar");
}

ProgressBar::~ProgressBar() = default;

core::TypeInfo const& ProgressBar::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<ProgressBar> builder("ProgressBar", "rtti::gui", &RangeWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"progress"));
        builder.creator = core::TypeBuilder<ProgressBar>::Creator();
        builder.AccessorProperty<&ProgressBar::IsIndeterminate, &ProgressBar::SetIndeterminate>("indeterminate")
            .PropAttribute("css", core::String(u8"indeterminate"));
        builder.Method<&ElementCast<ProgressBar>, ProgressBar, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

void ProgressBar::SetIndeterminate(bool indeterminate)
{
    // Setting the current mode again must not reset the phase, or the running band would jump back
    // to the start.
    if (m_indeterminate == indeterminate)
        return;
    m_indeterminate = indeterminate;
    // A running action is not stopped here: it sees the mode on its next tick. If the mode is back
    // on by then, the same action carries on from phase 0. Starting one is left to OnDraw, which
    // the repaint below leads to.
    m_sweepPhase = 0.0f;
    Invalidate();
}

void ProgressBar::SetTrackColor(core::Color color)
{
    m_trackColor = color;
    Invalidate();
}

void ProgressBar::SetFillColor(core::Color color)
{
    m_fillColor = color;
    Invalidate();
}

void ProgressBar::Sweep()
{
    // The flag keeps it to one action at a time; two would advance the phase twice as fast. OnDraw
    // calls this on each indeterminate draw, so a bar without a manager tries again later.
    if (m_sweeping || GetActionManager() == nullptr)
        return;
    // The action names this bar as its target: the manager resolves the
    // target weakly and drops the action once the bar is gone, so the
    // captured pointer is never used after that.
    auto action = core::MakeRef<TickAction>(RefCounted::MemoryAllocator(), [this](core::Duration elapsed) {
        // The action ends itself once the mode is off. Clearing the flag first lets a later Sweep
        // start a new one.
        if (!m_indeterminate)
        {
            m_sweeping = false;
            return false;
        }
        // The elapsed time is in nanoseconds: 0.7 s is half of the 1.4 s cycle and adds 0.5 to the
        // phase.
        m_sweepPhase += static_cast<f32>(static_cast<f64>(elapsed) / 1e9) / kSweepSeconds;
        // Subtracting whole cycles keeps the remainder, so the motion stays even across the wrap:
        // 1.25 becomes 0.25. The loop covers a tick longer than one cycle.
        while (m_sweepPhase >= 1.0f)
            m_sweepPhase -= 1.0f;
        Invalidate();
        return true;
    });
    // The flag is still false here, so a failed allocation leaves the next draw free to try again.
    if (!action)
        return;
    m_sweeping = true;
    RunAction(std::move(action));
}

core::Float2 ProgressBar::MeasureContent(core::Float2 available)
{
    (void)available;
    return core::Float2(160.0f, 10.0f);
}

void ProgressBar::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"track"));
    parts.PushBack(core::String(u8"fill"));
}

void ProgressBar::OnDraw(DrawContext& ctx, Rect const& rect)
{
    (void)rect;
    Rect const content = GetContentBounds();
    f32 const x = content.x;
    f32 const y = content.y;
    f32 const w = content.width;
    f32 const h = content.height;
    bool const rtl = IsRightToLeft();
    f32 const r = h * 0.5f;
    NodeBox track;
    track.background = m_trackColor;
    track.radii = vg::CornerRadii{r, r, r, r};
    GetPartStyle(u8"track").Draw(ctx, content, track);

    Rect fill;
    if (m_indeterminate)
    {
        Sweep();
        f32 const t = w / 3.0f;
        // The band is a third of the track and travels from just before it to just past it. With x
        // 0 and width 150 the band is 50 long: phase 0 puts it at -50 to 0, phase 0.5 at 50 to
        // 100, and near phase 1 it leaves at 150.
        f32 s = (w + t) * m_sweepPhase + (x - t);
        // Both ends are cut to the track, so a band at -30 to 20 is drawn from 0 to 20.
        f32 const e = core::Min(s + t, x + w);
        s = core::Max(s, x);
        // At phase 0 the band lies wholly before the track and nothing is left to draw.
        if (!(e > s))
            return;
        // Right to left mirrors the band within the track: with x 10 and width 150, a band from 10
        // to 40 starts at 20 + 150 - 40 = 130 and ends at the right edge, 160.
        fill = Rect(rtl ? 2.0f * x + w - e : s, y, e - s, h);
    }
    else
    {
        f32 const p = static_cast<f32>(GetRatio());
        // An empty range has ratio 0 and so shows the bare track.
        if (!(p > 0.0f))
            return;
        // Ratio 0.25 of a 160 wide track fills 40, starting at x, or at x + 120 when laid out
        // right to left.
        fill = Rect(rtl ? x + w - p * w : x, y, p * w, h);
    }
    NodeBox box;
    box.background = m_fillColor;
    box.radii = vg::CornerRadii{r, r, r, r};
    GetPartStyle(u8"fill").Draw(ctx, fill, box);
}

} // namespace foundation::gui
