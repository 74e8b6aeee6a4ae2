/*
 * Turns layout lengths into numbers and finds which style slots differ between two layout styles.
 * ChangedLayoutSlots walks the fields that ForEachLayoutField hands it and compares each pair
 * through the SameField overloads. It then checks margins, gap percents and the grid auto repeat
 * by explicit slot number, adding to the same set.
 */
#include "Foundation/Gui/LayoutStyle.h"

namespace foundation::gui
{

core::Optional<f32> LayoutLength::Resolve(f32 base) const
{
    // Points ignore the base. The other two need a base of at least 0 and give an empty result
    // otherwise. With base 200, 25 percent gives 50, and Mixed with percent 50 and value -10 gives
    // 90.
    switch (unit)
    {
        case LayoutUnit::Points:
            return value;
        case LayoutUnit::Percent:
            if (base >= 0.0f)
                return base * value / 100.0f;
            return {};
        case LayoutUnit::Mixed:
            if (base >= 0.0f)
                return base * percent / 100.0f + value;
            return {};
        default:
            return {};
    }
}

namespace detail
{

bool SameField(LayoutLength const& a, LayoutLength const& b)
{
    // Exact comparison of all three members, including a percent that the unit does not use.
    return a.unit == b.unit && a.value == b.value && a.percent == b.percent;
}

bool SameField(GridTrack const& a, GridTrack const& b)
{
    return SameField(a.min, b.min) && SameField(a.max, b.max) && a.fr == b.fr;
}

bool SameField(GridPlacement const& a, GridPlacement const& b)
{
    return a.start == b.start && a.span == b.span;
}

bool SameField(core::Array<GridTrack> const& a, core::Array<GridTrack> const& b)
{
    if (a.Size() != b.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        if (!SameField(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace detail

StyleSlotSet ChangedLayoutSlots(LayoutStyle const& a, LayoutStyle const& b)
{
    StyleSlotSet changed;
    ForEachLayoutField(
        [&](StyleSlot slot, auto member)
        {
            if (!detail::SameField(a.*member, b.*member))
                changed.Set(slot);
        });
    auto side = [&](StyleSlot slot, f32 Thickness::*field)
    {
        // The fixed part and the percent part of a side share one slot, so a change in either
        // marks it.
        if (a.margin.*field != b.margin.*field || a.marginPercent.*field != b.marginPercent.*field)
            changed.Set(slot);
    };
    side(5, &Thickness::top);
    side(6, &Thickness::right);
    side(7, &Thickness::bottom);
    side(8, &Thickness::left);
    if (a.rowGapPercent != b.rowGapPercent)
        changed.Set(24);
    if (a.columnGapPercent != b.columnGapPercent)
        changed.Set(25);
    if (a.gridAutoRepeat.index != b.gridAutoRepeat.index || a.gridAutoRepeat.count != b.gridAutoRepeat.count)
        changed.Set(41);
    return changed;
}

} // namespace foundation::gui
