/*
 * Turns one frame's counters and timings into a single line, costs first with milliseconds
 * converted to whole microseconds, then each reason that is set, in a fixed order.
 */
#include "Foundation/Gui/Nodes/FrameStats.h"

#include "Foundation/Core/Text/Format.h"

namespace foundation::gui
{

namespace
{

core::u64 Microseconds(double ms)
{
    // Adding a half makes the cast round to nearest: 1.2346 ms becomes 1235.1 and so 1235. A
    // negative sum or NaN fails the test below and gives 0, as casting it to an unsigned type
    // would be undefined.
    double const us = ms * 1000.0 + 0.5;
    return us > 0.0 ? static_cast<core::u64>(us) : 0;
}

} // namespace

core::String FrameStats::Describe() const
{
    core::String out = core::Format(
        u8"style {} us ({} restyled), layout {} us ({} laid out), draw {} us ({} drawn, {} culled, {} vertices, {} commands)",
        Microseconds(styleMs), restyled, Microseconds(layoutMs), laidOut, Microseconds(drawMs), drawn, culled, vertices,
        commands);
    out.Append(core::StringView(u8"; asked by:"));
    if (!reasons.Any())
        out.Append(core::StringView(u8" nothing"));
    if (reasons.redraw)
        out.Append(core::StringView(u8" redraw"));
    if (reasons.layout)
        out.Append(core::StringView(u8" layout"));
    if (reasons.pending)
        out.Append(core::StringView(u8" pending"));
    if (reasons.heldDirection)
        out.Append(core::StringView(u8" held-direction"));
    if (reasons.animation)
    {
        out.Append(core::StringView(u8" animation ("));
        out.Append(reasons.animationName.View());
        out.Append(core::StringView(u8")"));
    }
    if (reasons.overlay)
        out.Append(core::StringView(u8" overlay"));
    return out;
}

} // namespace foundation::gui
