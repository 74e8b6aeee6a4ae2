/*
 * Translates between slot numbers and CSS names through one table, and works out which slots
 * separate two layout styles. ChangedLayoutSlots lets the header's visitor compare the
 * single-field properties, then adds the parts the visitor leaves out. Nothing is kept between
 * calls.
 */
#include "Foundation/Gui/Nodes/LayoutStyle.h"

namespace foundation::gui
{

namespace
{
// Position is the slot number: "width" sits at index 9 because ForEachLayoutField visits width as
// slot 9. Inserting a name in the middle would shift every later slot.
constexpr char8_t const* kStyleSlotNames[kStyleSlotCount] = {
    u8"opacity", u8"padding-top", u8"padding-right", u8"padding-bottom", u8"padding-left", u8"margin-top",
    u8"margin-right", u8"margin-bottom", u8"margin-left", u8"width", u8"height", u8"min-width", u8"min-height",
    u8"max-width", u8"max-height", u8"top", u8"right", u8"bottom", u8"left", u8"flex-basis", u8"flex-grow",
    u8"flex-shrink", u8"order", u8"z-index", u8"row-gap", u8"column-gap", u8"display", u8"position",
    u8"box-sizing", u8"overflow-x", u8"overflow-y", u8"flex-direction", u8"flex-wrap", u8"justify-content",
    u8"align-content", u8"align-items", u8"justify-items", u8"align-self", u8"justify-self", u8"grid-auto-flow",
    u8"dock", u8"grid-template-columns", u8"grid-template-rows", u8"grid-auto-rows", u8"grid-auto-columns",
    u8"grid-column", u8"grid-row", u8"scroll-behavior", u8"overscroll-behavior", u8"scrollbar-width",
    u8"scrollbar-visibility", u8"enabled", u8"visibility", u8"color", u8"font-family", u8"font-size",
    u8"text-align", u8"vertical-align", u8"white-space", u8"line-height", u8"letter-spacing", u8"direction",
    u8"font-weight", u8"font-style", u8"overflow-wrap", u8"aspect-ratio"};
} // namespace

char8_t const* StyleSlotName(StyleSlot slot)
{
    return slot < kStyleSlotCount ? kStyleSlotNames[slot] : nullptr;
}

// Scans the table from slot 0 and needs the CSS spelling: "flex-grow" gives 20, "flexGrow" gives
// an empty result.
core::Optional<StyleSlot> StyleSlotNamed(core::StringView name)
{
    for (StyleSlot slot = 0; slot < kStyleSlotCount; ++slot)
    {
        if (name == core::StringView(kStyleSlotNames[slot]))
            return slot;
    }
    return core::Optional<StyleSlot>();
}

namespace detail
{

bool SameField(LayoutLength const& a, LayoutLength const& b)
{
    // Compares the numbers whatever the unit, so two Auto lengths with different values count as
    // different.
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
    // Equal sizes are settled first, which keeps b[i] in range below.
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
            // The type of the member picks the SameField overload anew for each field.
            if (!detail::SameField(a.*member, b.*member))
                changed.Set(slot);
        });
    auto side = [&](StyleSlot slot, f32 Thickness::*field)
    {
        // Going from 0 points to 0 points plus 10 percent changes only marginPercent, and still
        // marks the side.
        if (a.margin.*field != b.margin.*field || a.marginPercent.*field != b.marginPercent.*field)
            changed.Set(slot);
    };
    side(5, &Thickness::top);
    side(6, &Thickness::right);
    side(7, &Thickness::bottom);
    side(8, &Thickness::left);
    // Slot 24 may already be set by the points of the gap; setting it again changes nothing.
    if (a.rowGapPercent != b.rowGapPercent)
        changed.Set(24);
    if (a.columnGapPercent != b.columnGapPercent)
        changed.Set(25);
    if (a.gridAutoRepeat.index != b.gridAutoRepeat.index || a.gridAutoRepeat.count != b.gridAutoRepeat.count)
        changed.Set(41);
    return changed;
}

} // namespace foundation::gui
