/*
 * Each layout input of a node is a plain value, and a numbering of style slots ties those inputs
 * to CSS properties. ForEachLayoutField pairs slot numbers with LayoutStyle members, and
 * ChangedLayoutSlots walks the pairs to report how two styles differ as a StyleSlotSet. The
 * visitor, the name table behind StyleSlotName and the literals in ChangedLayoutSlots share that
 * numbering, so a renumbered slot has to change in all of them. Lengths stay symbolic until
 * LayoutLength::Resolve is given a base; LayoutConstraints carries one in percentBase, negative
 * when there is none.
 */
#pragma once
// The layout properties of a node and their value types, the style slots that
// pin them against the style sheet, and the constraints a parent offers a
// child when it measures it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::f32;
using core::i32;
using core::u32;
using core::u64;
using core::u8;

// x, y, width, height in the parent's content coordinates.
using Rect = core::Rectangle;

// Only Points, Percent and Mixed resolve to a number; for the others Resolve comes back empty and
// the caller has to act on the unit itself.
enum class LayoutUnit : u8
{
    Auto = 0,
    Points = 1,
    Percent = 2,
    FitContent = 3,
    MinContent = 4,
    MaxContent = 5,
    None = 6,
    // value points plus percent percent of the base.
    Mixed = 7,
};

// Brace initialisers such as the one of maxWidth rely on the field order unit, value, percent.
struct LayoutLength
{
    LayoutUnit unit = LayoutUnit::Auto;
    // Holds points for Points and Mixed, but the percentage itself for Percent: Percent(50) stores
    // 50, not 0.5. The field below counts only for Mixed.
    f32 value = 0.0f;
    f32 percent = 0.0f;

    static constexpr LayoutLength Points(f32 v) { return {LayoutUnit::Points, v, 0.0f}; }
    static constexpr LayoutLength Percent(f32 v) { return {LayoutUnit::Percent, v, 0.0f}; }

    // A negative base means percentages have nothing to resolve against.
    // Inline: layout resolves several lengths of every node it measures.
    core::Optional<f32> Resolve(f32 base) const
    {
        // With a base of 200, Percent 25 gives 50, and Mixed with value -10 and percent 50 gives
        // 100 - 10 = 90.
        switch (unit)
        {
            case LayoutUnit::Points:
                return value;
            case LayoutUnit::Percent:
                // A base of zero is a real base: the result is then 0, not empty.
                if (base >= 0.0f)
                    return base * value / 100.0f;
                return {};
            case LayoutUnit::Mixed:
                if (base >= 0.0f)
                    return base * percent / 100.0f + value;
                return {};
            // An unresolvable percentage and a keyword both end up empty, so only the unit tells
            // them apart.
            default:
                return {};
        }
    }
};

struct Thickness
{
    f32 left = 0.0f;
    f32 top = 0.0f;
    f32 right = 0.0f;
    f32 bottom = 0.0f;

    bool operator==(Thickness const&) const = default;
};

struct GridTrack
{
    LayoutLength min;
    LayoutLength max;
    f32 fr = 0.0f;
};

// Has no slot of its own: ChangedLayoutSlots reports a difference here as slot 41,
// grid-template-columns.
struct GridAutoRepeat
{
    i32 index = -1;
    i32 count = 0;
};

struct GridPlacement
{
    i32 start = 0;
    i32 span = 1;
};

enum class Display : u8 { Flex = 0, Grid = 1, Stack = 2, Dock = 3, None = 4 };
enum class Overflow : u8 { Visible = 0, Hidden = 1, Scroll = 2, Auto = 3 };
enum class Justify : u8 { Start = 0, End = 1, Center = 2, SpaceBetween = 3, SpaceAround = 4, SpaceEvenly = 5, Stretch = 6 };
enum class Align : u8 { Auto = 0, Start = 1, End = 2, Center = 3, Stretch = 4, Baseline = 5 };
enum class Dock : u8 { Fill = 0, Left = 1, Top = 2, Right = 3, Bottom = 4, Start = 5, End = 6 };
enum class Position : u8 { Static = 0, Relative = 1, Absolute = 2 };
enum class BoxSizing : u8 { BorderBox = 0, ContentBox = 1 };
enum class ScrollBehavior : u8 { Auto = 0, Instant = 1, Smooth = 2 };
enum class OverscrollBehavior : u8 { Auto = 0, Contain = 1 };
enum class ScrollbarWidth : u8 { Auto = 0, Thin = 1, None = 2 };
enum class ScrollbarVisibility : u8 { Auto = 0, Overlay = 1 };
enum class Direction : u8 { Row = 0, Column = 1, RowReverse = 2, ColumnReverse = 3 };
enum class Wrap : u8 { NoWrap = 0, Wrap = 1, WrapReverse = 2 };
enum class AutoFlow : u8 { Row = 0, Column = 1 };

// A field added here needs an entry in ForEachLayoutField or a comparison of its own in
// ChangedLayoutSlots; without either, a change to it goes unreported.
struct LayoutStyle
{
    // What measure, the flow and drawing read of every node comes first.
    Display display = Display::Flex;
    Position position = Position::Static;
    Overflow overflowX = Overflow::Visible;
    Overflow overflowY = Overflow::Visible;
    // CSS starts from content-box, and from row for the direction below; a style ported from CSS
    // that relies on those defaults must set both.
    BoxSizing boxSizing = BoxSizing::BorderBox;
    Direction flexDirection = Direction::Column;
    Wrap flexWrap = Wrap::NoWrap;
    Justify justifyContent = Justify::Start;
    Align alignItems = Align::Stretch;
    Justify alignContent = Justify::Stretch;
    Align alignSelf = Align::Auto;
    i32 order = 0;
    f32 flexGrow = 0.0f;
    f32 flexShrink = 1.0f;
    LayoutLength flexBasis;
    LayoutLength width;
    LayoutLength height;
    LayoutLength minWidth;
    LayoutLength minHeight;
    // An unset maximum is None rather than Auto, so it differs from a default LayoutLength under
    // SameField although both resolve to empty.
    LayoutLength maxWidth{LayoutUnit::None, 0.0f, 0.0f};
    LayoutLength maxHeight{LayoutUnit::None, 0.0f, 0.0f};
    f32 aspectRatio = 0.0f;
    Thickness margin;
    // The percentage part of each margin side. It shares slots 5 to 8 with the points in margin,
    // so a change in either part marks the same slot.
    Thickness marginPercent;
    f32 rowGap = 0.0f;
    f32 columnGap = 0.0f;
    f32 rowGapPercent = 0.0f;
    f32 columnGapPercent = 0.0f;
    // Rarer: scrolling, insets, stacking and the grid.
    ScrollBehavior scrollBehavior = ScrollBehavior::Auto;
    OverscrollBehavior overscrollBehavior = OverscrollBehavior::Auto;
    ScrollbarWidth scrollbarWidth = ScrollbarWidth::Auto;
    ScrollbarVisibility scrollbarVisibility = ScrollbarVisibility::Auto;
    Align justifyItems = Align::Stretch;
    Align justifySelf = Align::Auto;
    AutoFlow gridAutoFlow = AutoFlow::Row;
    Dock dock = Dock::Fill;
    i32 zIndex = 0;
    // Declared left first, while the slots run top, right, bottom, left (15 to 18), so a slot
    // cannot be worked out from a field's position.
    LayoutLength left;
    LayoutLength top;
    LayoutLength right;
    LayoutLength bottom;
    GridPlacement gridColumn;
    GridPlacement gridRow;
    GridAutoRepeat gridAutoRepeat;
    core::Array<GridTrack> gridTemplateColumns;
    core::Array<GridTrack> gridTemplateRows;
    GridTrack gridAutoRows;
    GridTrack gridAutoColumns;
};

// Style slot numbers (bits of StyleSlotSet).
using StyleSlot = u32;

// A set of style slots, 0 to 127.
struct StyleSlotSet
{
    // Slots 0 to 63 live in the first word, 64 to 127 in the second.
    u64 bits[2] = {0, 0};

    // Slot 65 goes to word 1, bit 1 (65 >> 6 is 1, 65 & 63 is 1). The one is widened to u64 first
    // because shifting a plain int by 32 or more is undefined.
    void Set(StyleSlot slot) { bits[(slot >> 6) & 1] |= u64(1) << (slot & 63); }
    // The range test comes first, so a slot past 127 answers false without indexing the words.
    bool Has(StyleSlot slot) const { return slot < 128 && (bits[slot >> 6] >> (slot & 63) & 1) != 0; }
    bool IsEmpty() const { return bits[0] == 0 && bits[1] == 0; }

    StyleSlotSet& operator|=(StyleSlotSet const& o)
    {
        bits[0] |= o.bits[0];
        bits[1] |= o.bits[1];
        return *this;
    }
    // Flips all 128 bits, including those past kStyleSlotCount, so a complement is mainly useful
    // as a mask: a & ~b leaves the slots of a that b lacks.
    StyleSlotSet operator~() const { return {{~bits[0], ~bits[1]}}; }
    StyleSlotSet operator&(StyleSlotSet const& o) const { return {{bits[0] & o.bits[0], bits[1] & o.bits[1]}}; }
    bool operator==(StyleSlotSet const&) const = default;

    static StyleSlotSet Of(std::initializer_list<StyleSlot> slots)
    {
        StyleSlotSet set;
        for (StyleSlot slot : slots)
            set.Set(slot);
        return set;
    }
};

// The CSS property each slot stands for, slot i at index i.
inline constexpr StyleSlot kStyleSlotCount = 66;
// Null past the last slot.
char8_t const* StyleSlotName(StyleSlot slot);
core::Optional<StyleSlot> StyleSlotNamed(core::StringView name);

struct LayoutConstraints
{
    core::Float2 min{0.0f, 0.0f};
    // Effectively no limit, yet finite: subtracting it from itself gives 0, where infinity would
    // give NaN.
    core::Float2 max{1e30f, 1e30f};
    // Negative matches the test in LayoutLength::Resolve, so percentages stay empty until a base
    // is supplied.
    core::Float2 percentBase{-1.0f, -1.0f};
    bool fixedWidth = false;
    bool fixedHeight = false;

    // Leaves one possible size: with 100 by 40, min and max are both 100 by 40 and both axes are
    // marked fixed.
    static LayoutConstraints Tight(core::Float2 size, core::Float2 percentBase)
    {
        return {size, size, percentBase, true, true};
    }
    // Compares floats exactly, so constraints that differ by a rounding error count as different.
    bool operator==(LayoutConstraints const& o) const
    {
        return min.x == o.min.x && min.y == o.min.y && max.x == o.max.x && max.y == o.max.y &&
               percentBase.x == o.percentBase.x && percentBase.y == o.percentBase.y &&
               fixedWidth == o.fixedWidth && fixedHeight == o.fixedHeight;
    }
};

namespace detail
{

// These overloads serve the field types without an operator==; scalars and enums fall to the
// template below. A new struct type used as a field needs one or the other.
bool SameField(LayoutLength const& a, LayoutLength const& b);
bool SameField(GridTrack const& a, GridTrack const& b);
bool SameField(GridPlacement const& a, GridPlacement const& b);
bool SameField(core::Array<GridTrack> const& a, core::Array<GridTrack> const& b);
template <class T>
bool SameField(T const& a, T const& b)
{
    return a == b;
}

} // namespace detail

// Visits (slot, member pointer) for the fields the style manager copies field
// by field: slots 9 to 46 in slot order, then 65, then 47 to 50. Margins, gap
// percentages and the auto-repeat record are left out (they go slot by slot).
template <class Visit>
void ForEachLayoutField(Visit&& visit)
{
    using S = LayoutStyle;
    // The member pointers differ in type, so the visitor must be generic, like the auto lambda in
    // ChangedLayoutSlots.
    visit(StyleSlot(9), &S::width);
    visit(StyleSlot(10), &S::height);
    visit(StyleSlot(11), &S::minWidth);
    visit(StyleSlot(12), &S::minHeight);
    visit(StyleSlot(13), &S::maxWidth);
    visit(StyleSlot(14), &S::maxHeight);
    visit(StyleSlot(15), &S::top);
    visit(StyleSlot(16), &S::right);
    visit(StyleSlot(17), &S::bottom);
    visit(StyleSlot(18), &S::left);
    visit(StyleSlot(19), &S::flexBasis);
    visit(StyleSlot(20), &S::flexGrow);
    visit(StyleSlot(21), &S::flexShrink);
    visit(StyleSlot(22), &S::order);
    visit(StyleSlot(23), &S::zIndex);
    // Covers only the points of the gap; its percentage is compared separately under the same
    // slot.
    visit(StyleSlot(24), &S::rowGap);
    visit(StyleSlot(25), &S::columnGap);
    visit(StyleSlot(26), &S::display);
    visit(StyleSlot(27), &S::position);
    visit(StyleSlot(28), &S::boxSizing);
    visit(StyleSlot(29), &S::overflowX);
    visit(StyleSlot(30), &S::overflowY);
    visit(StyleSlot(31), &S::flexDirection);
    visit(StyleSlot(32), &S::flexWrap);
    visit(StyleSlot(33), &S::justifyContent);
    visit(StyleSlot(34), &S::alignContent);
    visit(StyleSlot(35), &S::alignItems);
    visit(StyleSlot(36), &S::justifyItems);
    visit(StyleSlot(37), &S::alignSelf);
    visit(StyleSlot(38), &S::justifySelf);
    visit(StyleSlot(39), &S::gridAutoFlow);
    visit(StyleSlot(40), &S::dock);
    visit(StyleSlot(41), &S::gridTemplateColumns);
    visit(StyleSlot(42), &S::gridTemplateRows);
    visit(StyleSlot(43), &S::gridAutoRows);
    visit(StyleSlot(44), &S::gridAutoColumns);
    visit(StyleSlot(45), &S::gridColumn);
    visit(StyleSlot(46), &S::gridRow);
    // Out of numeric order, so a visitor must not assume that slots ascend.
    visit(StyleSlot(65), &S::aspectRatio);
    visit(StyleSlot(47), &S::scrollBehavior);
    visit(StyleSlot(48), &S::overscrollBehavior);
    visit(StyleSlot(49), &S::scrollbarWidth);
    visit(StyleSlot(50), &S::scrollbarVisibility);
}

// The slots of every field that differs between a and b.
StyleSlotSet ChangedLayoutSlots(LayoutStyle const& a, LayoutStyle const& b);

} // namespace foundation::gui
