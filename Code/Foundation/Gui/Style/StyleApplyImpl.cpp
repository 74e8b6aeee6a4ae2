// A computed style written into node state: opacity, direction, paddings,
// the layout style, clipping, enabled, visibility and the style transform.
// Pinned slots stay as code set them; what the style leaves out falls back
// to the node's unstyled values, so removing a declaration restores them.
#include "Foundation/Gui/Style/StyleManager.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace foundation::gui
{

namespace
{
// Writes a computed style into a node, skipping pinned slots and falling back to captured unstyled
// values. ApplyStyle first tries a short path that only captures; otherwise it finalizes a copy
// where needed and hands it to ApplyFinalizedStyle. That captures before its first write, settles
// the direction before the logical sides, and builds a layout that StoreLayout merges into the
// node. The keyword tables pair names with values by index. The bitwise comparisons at the end
// decide whether a node can take over another's capture instead of making its own.
constexpr char8_t const* kApplyDisplayNames[] = {u8"flex", u8"grid", u8"stack", u8"dock", u8"none", u8"block"};
constexpr Display kApplyDisplayValues[] = {Display::Flex, Display::Grid, Display::Stack,
                                      Display::Dock, Display::None, Display::Flex};
// The word clip is stored as Hidden, in the same way as block above is stored as Flex.
constexpr char8_t const* kApplyOverflowNames[] = {u8"visible", u8"hidden", u8"clip", u8"scroll", u8"auto"};
constexpr Overflow kApplyOverflowValues[] = {Overflow::Visible, Overflow::Hidden, Overflow::Hidden, Overflow::Scroll,
                                        Overflow::Auto};
// Serves both justify-content and align-content; normal becomes Stretch for either.
constexpr char8_t const* kApplyJustifyNames[] = {u8"start",         u8"flex-start",   u8"end",          u8"flex-end",
                                            u8"center",        u8"space-between", u8"space-around", u8"space-evenly",
                                            u8"stretch",       u8"normal"};
constexpr Justify kApplyJustifyValues[] = {Justify::Start,        Justify::Start,       Justify::End,
                                      Justify::End,          Justify::Center,      Justify::SpaceBetween,
                                      Justify::SpaceAround,  Justify::SpaceEvenly, Justify::Stretch,
                                      Justify::Stretch};
// Serves the items and self properties of both axes. Here normal becomes Stretch, while auto keeps
// a value of its own.
constexpr char8_t const* kApplyAlignNames[] = {u8"auto",   u8"start",   u8"flex-start", u8"end",   u8"flex-end",
                                          u8"center", u8"stretch", u8"baseline",   u8"normal"};
constexpr Align kApplyAlignValues[] = {Align::Auto,   Align::Start,   Align::Start,    Align::End,    Align::End,
                                  Align::Center, Align::Stretch, Align::Baseline, Align::Stretch};
constexpr char8_t const* kApplyDockNames[] = {u8"fill", u8"left", u8"top", u8"right", u8"bottom", u8"start", u8"end"};
constexpr Dock kApplyDockValues[] = {Dock::Fill, Dock::Left, Dock::Top, Dock::Right, Dock::Bottom, Dock::Start, Dock::End};
constexpr char8_t const* kApplyPositionNames[] = {u8"static", u8"relative", u8"absolute"};
constexpr Position kApplyPositionValues[] = {Position::Static, Position::Relative, Position::Absolute};
constexpr char8_t const* kApplyBoxSizingNames[] = {u8"border-box", u8"content-box"};
constexpr BoxSizing kApplyBoxSizingValues[] = {BoxSizing::BorderBox, BoxSizing::ContentBox};
constexpr char8_t const* kApplyScrollBehaviorNames[] = {u8"auto", u8"smooth"};
constexpr ScrollBehavior kApplyScrollBehaviorValues[] = {ScrollBehavior::Auto, ScrollBehavior::Smooth};
// The words contain and none both end as Contain.
constexpr char8_t const* kApplyOverscrollNames[] = {u8"auto", u8"contain", u8"none"};
constexpr OverscrollBehavior kApplyOverscrollValues[] = {OverscrollBehavior::Auto, OverscrollBehavior::Contain,
                                                    OverscrollBehavior::Contain};
constexpr char8_t const* kApplyScrollbarWidthNames[] = {u8"auto", u8"thin", u8"none"};
constexpr ScrollbarWidth kApplyScrollbarWidthValues[] = {ScrollbarWidth::Auto, ScrollbarWidth::Thin, ScrollbarWidth::None};
constexpr char8_t const* kApplyScrollbarVisibilityNames[] = {u8"auto", u8"overlay"};
constexpr ScrollbarVisibility kApplyScrollbarVisibilityValues[] = {ScrollbarVisibility::Auto, ScrollbarVisibility::Overlay};
constexpr char8_t const* kApplyDirectionNames[] = {u8"row", u8"column", u8"row-reverse", u8"column-reverse"};
constexpr Direction kApplyDirectionValues[] = {Direction::Row, Direction::Column, Direction::RowReverse,
                                          Direction::ColumnReverse};
constexpr char8_t const* kApplyWrapNames[] = {u8"nowrap", u8"wrap", u8"wrap-reverse"};
constexpr Wrap kApplyWrapValues[] = {Wrap::NoWrap, Wrap::Wrap, Wrap::WrapReverse};
constexpr char8_t const* kApplyAutoFlowNames[] = {u8"row", u8"column"};
constexpr AutoFlow kApplyAutoFlowValues[] = {AutoFlow::Row, AutoFlow::Column};

// The word auto is not listed: Layout starts from Auto and keeps it for a word it does not find
// here.
constexpr char8_t const* kApplyLengthWordNames[] = {u8"none", u8"min-content", u8"max-content", u8"fit-content"};
constexpr LayoutUnit kApplyLengthWordValues[] = {LayoutUnit::None, LayoutUnit::MinContent, LayoutUnit::MaxContent,
                                                 LayoutUnit::FitContent};
constexpr char8_t const* kApplyLayoutDirectionNames[] = {u8"ltr", u8"rtl", u8"auto"};
constexpr LayoutDirection kApplyLayoutDirectionValues[] = {LayoutDirection::Ltr, LayoutDirection::Rtl,
                                                           LayoutDirection::Auto};
// Index of the percentage among the terms of a calc length.
constexpr usize kApplyPercentTerm = static_cast<usize>(LengthUnit::Percent);

// The pieces of one application: the style, the lengths, and the node's
// unstyled values.
struct StyleApplyReader
{
    // Both are held by reference, so a reader must not outlive the style and the lengths it was
    // made from.
    ResolvedStyle const& style;
    LengthContext const& lengths;
    // No longhand declared: every read finds nothing, which a fresh node's
    // empty inline style makes the common case.
    bool empty = style.Properties().IsEmpty();

    // Null stands for an absent longhand and for one whose value is of kind None, so callers take
    // their fallback in either case.
    StyleValue const* Value(detail::LonghandName const& name) const
    {
        ResolvedProperty const* const found = empty ? nullptr : style.FindLonghand(name);
        return found != nullptr && found->value.kind != StyleValueKind::None ? &found->value : nullptr;
    }
    // Gives the declared text even where the parsed value is of kind None. It serves the
    // properties whose text is parsed during the application itself, such as enabled, aspect-ratio
    // and the grid tracks.
    StringView Declared(detail::LonghandName const& name) const
    {
        ResolvedProperty const* const found = empty ? nullptr : style.FindLonghand(name);
        return found != nullptr ? StringView(found->text) : StringView();
    }

    // A value of another kind, such as a length, counts as absent.
    Optional<f32> Number(detail::LonghandName const& name) const
    {
        StyleValue const* value = Value(name);
        if (value == nullptr || value->kind != StyleValueKind::Number)
            return Optional<f32>();
        return value->number;
    }

    // The keyword text of a property; empty when absent.
    StringView Text(detail::LonghandName const& name) const
    {
        StyleValue const* value = Value(name);
        return value != nullptr ? StringView(value->text) : StringView();
    }

    // Both tables share N, so a pair of different lengths does not compile. The field is written
    // only on a match; an absent or unknown word leaves what the caller put there, which in the
    // layout block is the unstyled value.
    template <class T, usize N>
    void Keyword(detail::LonghandName const& name, char8_t const* const (&names)[N], T const (&values)[N], T& field) const
    {
        StringView const text = Text(name);
        if (text.IsEmpty())
            return;
        if (Optional<T> const found = detail::KeywordNamed(text, names, values))
            field = *found;
    }

    // Pixel and percentage parts of an edge length; false when the value is
    // no length.
    bool Edge(detail::LonghandName const& name, f32& pixels, f32& percent) const
    {
        StyleValue const* value = Value(name);
        // Tested before anything is written, so on false both outputs keep their values. The
        // margins rely on this to keep the unstyled ones.
        if (value == nullptr || value->kind != StyleValueKind::Length)
            return false;
        LengthValue const& length = value->length;
        // Reset first, so that a pixel length replaces a percentage completely: a margin of 8px
        // over an unstyled 10 percent ends as 8 pixels and 0 percent.
        percent = 0.0f;
        if (length.unit == LengthUnit::Percent && length.value != 0.0f)
            percent = length.value;
        else if (length.unit == LengthUnit::Calc && length.terms[kApplyPercentTerm] != 0.0f)
            percent = length.terms[kApplyPercentTerm];
        pixels = ResolveLengthValue(length, lengths, 0.0f);
        return true;
    }

    // Words, percentages, calc values and plain lengths each end in a LayoutLength of a fitting
    // unit. No value, or one of another kind, leaves the field alone.
    void Layout(detail::LonghandName const& name, LayoutLength& field) const
    {
        StyleValue const* value = Value(name);
        if (value == nullptr)
            return;
        if (value->kind == StyleValueKind::Text)
        {
            // The starting value is also the answer for auto and for words outside the table,
            // since Keyword then leaves unit untouched.
            LayoutUnit unit = LayoutUnit::Auto;
            Keyword(name, kApplyLengthWordNames, kApplyLengthWordValues, unit);
            field = LayoutLength{unit, 0.0f, 0.0f};
            return;
        }
        if (value->kind != StyleValueKind::Length)
            return;
        LengthValue const& length = value->length;
        if (length.unit == LengthUnit::Percent)
        {
            // A pure percentage is stored unresolved, as its base is not known here: 50% becomes
            // Percent with 50.
            field = LayoutLength{LayoutUnit::Percent, length.value, 0.0f};
            return;
        }
        f32 const pixels = ResolveLengthValue(length, lengths, 0.0f);
        // A calc with a percentage keeps both parts side by side as Mixed; one whose percentage
        // term is 0 is plain points.
        if (length.unit == LengthUnit::Calc && length.terms[kApplyPercentTerm] != 0.0f)
            field = LayoutLength{LayoutUnit::Mixed, pixels, length.terms[kApplyPercentTerm]};
        else
            field = LayoutLength{LayoutUnit::Points, pixels, 0.0f};
    }
};

// Toward zero into the 32-bit range; NaN gives 0.
i32 StyleApplySaturatedInt(f32 x)
{
    if (std::isnan(x))
        return 0;
    // Worked in f64, where both limits are exact; as f32, 2147483647 would round up to 2147483648.
    // The limits are tested before the cast, because casting an out-of-range value is undefined.
    // So -2.9 gives -2 and 1e10 gives the largest i32.
    f64 const t = std::trunc(static_cast<f64>(x));
    if (t >= 2147483647.0)
        return std::numeric_limits<i32>::max();
    if (t <= -2147483648.0)
        return std::numeric_limits<i32>::min();
    return static_cast<i32>(t);
}

// Numbers the sides 0 to 3 as top, right, bottom, left. The name and slot arrays below follow the
// same order; any other number means left.
f32& ThicknessSideRef(Thickness& t, int side)
{
    switch (side)
    {
    case 0:
        return t.top;
    case 1:
        return t.right;
    case 2:
        return t.bottom;
    default:
        return t.left;
    }
}

// Works on a copy so that the one switch above serves const values too.
f32 ThicknessSideOf(Thickness const& t, int side)
{
    Thickness copy = t;
    return ThicknessSideRef(copy, side);
}

// Indexed by the side numbers of ThicknessSideRef, as are the three arrays after it; a new order
// would have to reach all of them.
constexpr detail::LonghandName kApplyPaddingNames[4] = {u8"padding-top", u8"padding-right", u8"padding-bottom", u8"padding-left"};
constexpr detail::LonghandName kApplyMarginNames[4] = {u8"margin-top", u8"margin-right", u8"margin-bottom", u8"margin-left"};
constexpr StyleSlot kApplyPaddingSlots[4] = {1, 2, 3, 4};
constexpr StyleSlot kApplyMarginSlots[4] = {5, 6, 7, 8};
// Every longhand the layout block below reads: a style with none of them
// leaves the unstyled layout as it is.
constexpr detail::LonghandSet kApplyLayoutNames = {
    u8"width", u8"height", u8"min-width", u8"min-height", u8"max-width", u8"max-height", u8"top", u8"right",
    u8"bottom", u8"left", u8"inset-inline-start", u8"inset-inline-end", u8"flex-basis", u8"margin-top",
    u8"margin-right", u8"margin-bottom", u8"margin-left", u8"margin-inline-start", u8"margin-inline-end",
    u8"flex-grow", u8"flex-shrink", u8"order", u8"z-index", u8"row-gap", u8"column-gap", u8"display", u8"position",
    u8"box-sizing", u8"overflow-x", u8"overflow-y", u8"scroll-behavior", u8"overscroll-behavior",
    u8"scrollbar-width", u8"scrollbar-visibility", u8"flex-direction", u8"flex-wrap", u8"justify-content",
    u8"align-content", u8"align-items", u8"justify-items", u8"align-self", u8"justify-self", u8"grid-auto-flow",
    u8"dock", u8"aspect-ratio", u8"grid-template-columns", u8"grid-template-rows", u8"grid-auto-rows",
    u8"grid-auto-columns", u8"grid-column", u8"grid-row",
};
// Side numbers as ThicknessSideRef takes them, used to map inline start and end to a physical
// side.
constexpr int kApplySideRight = 1;
constexpr int kApplySideLeft = 3;
} // namespace

namespace
{
// The overflow of both axes after pinned slots had their say, handed back for the clipping step.
struct LayoutOverflow
{
    Overflow x;
    Overflow y;
};

// Into the node's layout style, slot by slot, leaving pinned slots; the
// overflow the node ends with.
LayoutOverflow StoreLayout(UINode& node, LayoutStyle const& computed)
{
    LayoutStyle const& current = node.GetLayoutStyle();
    // Every compared field equal: the mix of the two below, pinned slots or
    // not, equals the current style too, so nothing is copied.
    if (ChangedLayoutSlots(computed, current).IsEmpty())
        return LayoutOverflow{computed.overflowX, computed.overflowY};
    // Changes gather in a copy, so the node gets one SetLayoutStyle call however many slots
    // differ.
    LayoutStyle next = current;
    ForEachLayoutField([&](StyleSlot slot, auto member) {
        if (!node.IsStylePinned(slot))
            next.*member = computed.*member;
    });
    // Margins are pinned side by side, one slot covering both the pixels and the percentage of its
    // side, so they are merged here and not in the field walk.
    for (int side = 0; side < 4; ++side)
    {
        if (node.IsStylePinned(kApplyMarginSlots[side]))
            continue;
        ThicknessSideRef(next.margin, side) = ThicknessSideOf(computed.margin, side);
        ThicknessSideRef(next.marginPercent, side) = ThicknessSideOf(computed.marginPercent, side);
    }
    // The next three values are copied apart from the field walk, each under the pin of one slot:
    // with slot 24 pinned, rowGapPercent stays as the node has it.
    if (!node.IsStylePinned(24))
        next.rowGapPercent = computed.rowGapPercent;
    if (!node.IsStylePinned(25))
        next.columnGapPercent = computed.columnGapPercent;
    if (!node.IsStylePinned(41))
        next.gridAutoRepeat = computed.gridAutoRepeat;
    // Read from next, so a pinned overflow is reported with the node's value and not the style's.
    LayoutOverflow const overflow{next.overflowX, next.overflowY};
    // The differences may all have sat in pinned slots, in which case next equals current and
    // nothing is set.
    if (!ChangedLayoutSlots(next, current).IsEmpty())
        node.SetLayoutStyle(next);
    return overflow;
}

// Expects a finalized style, which ApplyStyle sees to; memo may be null. The order of the steps
// counts: the capture comes before the first setter, the direction before the logical sides, and
// the layout before the clipping that depends on its overflow.
void ApplyFinalizedStyle(UINode& node, ResolvedStyle const& style, IResourceProvider* resources,
                         fonts::IFontService* fonts, LengthContext const& lengths, detail::TextStyleMemo* memo,
                         u64 serial)
{
    StyleApplyReader const read{style, lengths};
    // Lives until the method returns, so the setters below all run inside it.
    Node::StyleWriteScope const scope(node);
    // Only the first capture writes these, so a reference stays valid through the setters below.
    Node::UnstyledValues const& unstyled = node.CaptureUnstyledValues();

    // Opacity, unclamped.
    if (!node.IsStylePinned(0))
    {
        StyleValue const* opacity = read.Value(u8"opacity");
        f32 const alpha = opacity != nullptr ? opacity->number : unstyled.alpha;
        if (alpha != node.GetAlpha())
            node.SetAlpha(alpha);
    }

    if (!node.IsStylePinned(61))
    {
        // Undeclared means Inherit and not a captured value, which is why CapturesOnlyInItsState
        // asks for Inherit before the short path may run.
        LayoutDirection value = LayoutDirection::Inherit;
        read.Keyword(u8"direction", kApplyLayoutDirectionNames, kApplyLayoutDirectionValues, value);
        node.SetLayoutDirection(value);
    }
    // Read after the direction is stored, so the logical sides follow this style's own direction.
    // Inline start is side 1 in a right-to-left node and side 3 otherwise.
    bool const rtl = node.IsRightToLeft();
    int const inlineStart = rtl ? kApplySideRight : kApplySideLeft;
    int const inlineEnd = rtl ? kApplySideLeft : kApplySideRight;

    // Paddings: the physical sides, then the logical ones over them.
    Thickness pixels = node.GetPaddingLengths();
    // Both thicknesses start from the node's present values, so a pinned side is written back
    // unchanged.
    Thickness percents = node.GetPaddingPercent();
    for (int side = 0; side < 4; ++side)
    {
        if (node.IsStylePinned(kApplyPaddingSlots[side]))
            continue;
        f32 px = 0.0f;
        f32 pc = 0.0f;
        if (read.Edge(kApplyPaddingNames[side], px, pc))
        {
            ThicknessSideRef(pixels, side) = px;
            ThicknessSideRef(percents, side) = pc;
        }
        else
        {
            // The unstyled fallback is in pixels alone, so the percentage goes back to 0.
            ThicknessSideRef(pixels, side) = ThicknessSideOf(unstyled.padding, side);
            ThicknessSideRef(percents, side) = 0.0f;
        }
    }
    auto const logicalPadding = [&](detail::LonghandName const& name, int side) {
        f32 px = 0.0f;
        f32 pc = 0.0f;
        if (node.IsStylePinned(kApplyPaddingSlots[side]) || !read.Edge(name, px, pc))
            return;
        ThicknessSideRef(pixels, side) = px;
        ThicknessSideRef(percents, side) = pc;
    };
    // With padding-left 4 and padding-inline-start 10, a left-to-right node gets 10 on the left; a
    // right-to-left node gets 10 on the right and keeps 4 on the left.
    logicalPadding(u8"padding-inline-start", inlineStart);
    logicalPadding(u8"padding-inline-end", inlineEnd);
    if (!(pixels == node.GetPaddingLengths()))
        node.SetPadding(pixels);
    node.SetPaddingPercent(percents);

    // Layout: the unstyled layout with what the style sets over it; a style
    // with no layout longhand leaves the unstyled one, compared in place.
    Optional<LayoutStyle> built;
    // A longhand read in this block but absent from kApplyLayoutNames could be ignored in a style
    // that holds no other layout longhand, so a new read needs its name in that set.
    if (!read.empty && style.MayHoldAny(kApplyLayoutNames))
    {
        built = unstyled.layoutStyle;
        LayoutStyle& computed = *built;
        read.Layout(u8"width", computed.width);
        read.Layout(u8"height", computed.height);
        read.Layout(u8"min-width", computed.minWidth);
        read.Layout(u8"min-height", computed.minHeight);
        read.Layout(u8"max-width", computed.maxWidth);
        read.Layout(u8"max-height", computed.maxHeight);
        read.Layout(u8"top", computed.top);
        read.Layout(u8"right", computed.right);
        read.Layout(u8"bottom", computed.bottom);
        read.Layout(u8"left", computed.left);
        // Comes after the physical insets, so a logical one wins on the side it maps to.
        read.Layout(u8"inset-inline-start", rtl ? computed.right : computed.left);
        read.Layout(u8"inset-inline-end", rtl ? computed.left : computed.right);
        read.Layout(u8"flex-basis", computed.flexBasis);
        // The result of Edge is not needed: a side without a length keeps its unstyled margin. The
        // logical margins follow, so they win over the physical ones.
        for (int side = 0; side < 4; ++side)
            read.Edge(kApplyMarginNames[side], ThicknessSideRef(computed.margin, side), ThicknessSideRef(computed.marginPercent, side));
        read.Edge(u8"margin-inline-start", ThicknessSideRef(computed.margin, inlineStart), ThicknessSideRef(computed.marginPercent, inlineStart));
        read.Edge(u8"margin-inline-end", ThicknessSideRef(computed.margin, inlineEnd), ThicknessSideRef(computed.marginPercent, inlineEnd));
        if (Optional<f32> const grow = read.Number(u8"flex-grow"))
            computed.flexGrow = *grow;
        if (Optional<f32> const shrink = read.Number(u8"flex-shrink"))
            computed.flexShrink = *shrink;
        // The parsed number is a float and the field an integer: an order of 1.7 is stored as 1,
        // and a huge one stops at the i32 limit.
        if (Optional<f32> const order = read.Number(u8"order"))
            computed.order = StyleApplySaturatedInt(*order);
        if (Optional<f32> const z = read.Number(u8"z-index"))
            computed.zIndex = StyleApplySaturatedInt(*z);
        auto const gap = [&](detail::LonghandName const& name, f32& px, f32& pc) {
            f32 p = 0.0f;
            f32 c = 0.0f;
            if (!read.Edge(name, p, c))
                return;
            px = p;
            if (c != 0.0f)
                pc = c;
        };
        gap(u8"row-gap", computed.rowGap, computed.rowGapPercent);
        gap(u8"column-gap", computed.columnGap, computed.columnGapPercent);
        read.Keyword(u8"display", kApplyDisplayNames, kApplyDisplayValues, computed.display);
        read.Keyword(u8"position", kApplyPositionNames, kApplyPositionValues, computed.position);
        read.Keyword(u8"box-sizing", kApplyBoxSizingNames, kApplyBoxSizingValues, computed.boxSizing);
        read.Keyword(u8"overflow-x", kApplyOverflowNames, kApplyOverflowValues, computed.overflowX);
        read.Keyword(u8"overflow-y", kApplyOverflowNames, kApplyOverflowValues, computed.overflowY);
        read.Keyword(u8"scroll-behavior", kApplyScrollBehaviorNames, kApplyScrollBehaviorValues, computed.scrollBehavior);
        read.Keyword(u8"overscroll-behavior", kApplyOverscrollNames, kApplyOverscrollValues, computed.overscrollBehavior);
        read.Keyword(u8"scrollbar-width", kApplyScrollbarWidthNames, kApplyScrollbarWidthValues, computed.scrollbarWidth);
        read.Keyword(u8"scrollbar-visibility", kApplyScrollbarVisibilityNames, kApplyScrollbarVisibilityValues,
                     computed.scrollbarVisibility);
        read.Keyword(u8"flex-direction", kApplyDirectionNames, kApplyDirectionValues, computed.flexDirection);
        read.Keyword(u8"flex-wrap", kApplyWrapNames, kApplyWrapValues, computed.flexWrap);
        read.Keyword(u8"justify-content", kApplyJustifyNames, kApplyJustifyValues, computed.justifyContent);
        read.Keyword(u8"align-content", kApplyJustifyNames, kApplyJustifyValues, computed.alignContent);
        read.Keyword(u8"align-items", kApplyAlignNames, kApplyAlignValues, computed.alignItems);
        read.Keyword(u8"justify-items", kApplyAlignNames, kApplyAlignValues, computed.justifyItems);
        read.Keyword(u8"align-self", kApplyAlignNames, kApplyAlignValues, computed.alignSelf);
        read.Keyword(u8"justify-self", kApplyAlignNames, kApplyAlignValues, computed.justifySelf);
        read.Keyword(u8"grid-auto-flow", kApplyAutoFlowNames, kApplyAutoFlowValues, computed.gridAutoFlow);
        read.Keyword(u8"dock", kApplyDockNames, kApplyDockValues, computed.dock);
        auto const declared = [&](detail::LonghandName const& name) { return read.Declared(name); };
        if (StringView const text = declared(u8"aspect-ratio"); !text.IsEmpty())
        {
            // Text that does not parse keeps the unstyled ratio; the grid properties below treat
            // their text the same way.
            if (Optional<f32> const ratio = detail::ParseAspectRatio(text))
                computed.aspectRatio = *ratio;
        }
        if (StringView const text = declared(u8"grid-template-columns"); !text.IsEmpty())
        {
            // The repeat data comes out of parsing the columns and is stored only together with
            // them, so the two stay in step. The rows pass null and leave it alone.
            GridAutoRepeat repeat;
            if (Optional<Array<GridTrack>> tracks = detail::ParseGridTracks(text, lengths, &repeat))
            {
                computed.gridTemplateColumns = std::move(*tracks);
                computed.gridAutoRepeat = repeat;
            }
        }
        if (StringView const text = declared(u8"grid-template-rows"); !text.IsEmpty())
        {
            if (Optional<Array<GridTrack>> tracks = detail::ParseGridTracks(text, lengths, nullptr))
                computed.gridTemplateRows = std::move(*tracks);
        }
        auto const implicitTrack = [&](detail::LonghandName const& name, GridTrack& field) {
            StringView const text = declared(name);
            if (text.IsEmpty())
                return;
            Optional<Array<GridTrack>> const tracks = detail::ParseGridTracks(text, lengths, nullptr);
            // Takes exactly one track; a list of several leaves the unstyled one in place.
            if (tracks && tracks->Size() == 1)
                field = (*tracks)[0];
        };
        implicitTrack(u8"grid-auto-rows", computed.gridAutoRows);
        implicitTrack(u8"grid-auto-columns", computed.gridAutoColumns);
        auto const placement = [&](detail::LonghandName const& name, GridPlacement& field) {
            StringView const text = declared(name);
            if (text.IsEmpty())
                return;
            if (Optional<GridPlacement> const parsed = detail::ParseGridPlacement(text))
                field = *parsed;
        };
        placement(u8"grid-column", computed.gridColumn);
        placement(u8"grid-row", computed.gridRow);
    }

    // A style without layout longhands sends the unstyled layout through the same merge, which
    // takes back what an earlier style had set.
    LayoutOverflow const overflow = StoreLayout(node, built ? *built : unstyled.layoutStyle);

    if (!node.IsStylePinned(29) && !node.IsStylePinned(30))
    {
        // The words only tell whether the style declares overflow at all; the values tested next
        // are those StoreLayout returned.
        bool const declared = !read.Text(u8"overflow-x").IsEmpty() || !read.Text(u8"overflow-y").IsEmpty();
        // The node has a single flag for both axes, so one axis that is not Visible is enough:
        // overflow-x visible with overflow-y scroll clips.
        bool const clip = declared ? (overflow.x != Overflow::Visible || overflow.y != Overflow::Visible)
                                   : unstyled.clipChildren;
        node.SetClipChildren(clip);
    }

    if (!node.IsStylePinned(51))
    {
        bool enabled = unstyled.enabled;
        StringView const text = read.Declared(u8"enabled");
        if (!text.IsEmpty())
        {
            // Text that ParseBool rejects keeps the unstyled state.
            if (Optional<bool> const parsed = ParseBool(text))
                enabled = *parsed;
        }
        if (enabled != node.IsEnabled())
            node.SetEnabled(enabled);
    }

    if (!node.IsStylePinned(52))
    {
        StringView const visibility = read.Text(u8"visibility");
        // Stays in force for an absent value and for words other than the two below.
        bool visible = unstyled.visible;
        if (visibility == StringView(u8"visible"))
            visible = true;
        else if (visibility == StringView(u8"hidden"))
            visible = false;
        if (visible != node.IsVisible())
            node.SetVisible(visible);
    }

    detail::ApplyTextProperties(node, style, fonts, lengths, memo, serial);

    // One declared box property rebuilds the whole box. With none declared, the box is emptied
    // only if a style had set it, so a box set by code stays.
    if (detail::AnyBoxProperty(style))
        node.SetBox(detail::BuildBox(node, style, resources, lengths, memo, serial), true);
    else if (node.IsBoxFromStyle())
        node.SetBox(NodeBox(), true);

    StyleValue const* const transform = read.Value(u8"transform");
    StyleValue const* const origin = read.Value(u8"transform-origin");
    LengthValue const centre{50.0f, LengthUnit::Percent, {}};
    // Either property is enough: an origin alone is stored with an empty function list, and a
    // transform alone turns about the centre. With neither, a transform is cleared only if it came
    // from a style.
    if (transform != nullptr || origin != nullptr)
    {
        Array<TransformFunction> functions;
        if (transform != nullptr)
            functions = transform->transforms;
        node.SetStyleTransform(std::move(functions), origin != nullptr ? origin->originX : centre,
                               origin != nullptr ? origin->originY : centre, true);
    }
    else if (node.IsTransformFromStyle())
        node.SetStyleTransform(Array<TransformFunction>(), centre, centre, true);

    detail::ApplyReflected(node, style, lengths);
}

// Each field compared as ChangedLayoutSlots compares it, against itself:
// only a NaN among the numbers makes one differ. The numbers are tested
// without branches, the other fields not at all.
bool IsNaN(f32 x)
{
    return x != x;
}
bool HasSelfUnequal(f32 x)
{
    return IsNaN(x);
}
bool HasSelfUnequal(LayoutLength const& x)
{
    // The single bar evaluates both sides, so no branch depends on the first; for bools the result
    // is the same as with a double bar.
    return IsNaN(x.value) | IsNaN(x.percent);
}
bool HasSelfUnequal(GridTrack const& x)
{
    return HasSelfUnequal(x.min) | HasSelfUnequal(x.max) | IsNaN(x.fr);
}
bool HasSelfUnequal(core::Array<GridTrack> const& tracks)
{
    bool unequal = false;
    // Runs through all the tracks without an early exit; an empty list gives false.
    for (GridTrack const& track : tracks)
        unequal |= HasSelfUnequal(track);
    return unequal;
}
template <class T>
bool HasSelfUnequal(T const& x)
{
    // Enums and integers cannot differ from themselves, so they are settled at compile time.
    if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
        return false;
    else
        return !detail::SameField(x, x);
}

} // namespace

bool detail::IsSelfEqualLayout(LayoutStyle const& style)
{
    // Gathers a flag over the whole layout; one NaN turns the answer to false and keeps the node
    // off the short path.
    bool unequal = false;
    ForEachLayoutField([&](StyleSlot, auto member)
                           __attribute__((always_inline)) { unequal |= HasSelfUnequal(style.*member); });
    // The margins and the gap percentages are not covered by the field walk, as in StoreLayout, so
    // they are added by hand.
    for (Thickness const* sides : {&style.margin, &style.marginPercent})
        unequal |= IsNaN(sides->top) | IsNaN(sides->right) | IsNaN(sides->bottom) | IsNaN(sides->left);
    unequal |= IsNaN(style.rowGapPercent) | IsNaN(style.columnGapPercent);
    return !unequal;
}

namespace
{

// What AppliesAsCaptureOnly asks of the node apart from its numbers: no
// parent, no captures yet, no pins, and nothing a style put there.
bool CapturesOnlyInItsState(UINode const& node)
{
    // Each test rules out a node that has captures or that the full path would change. For an
    // empty style that path writes an inherited direction and zero padding percentages, and it
    // clears a box or transform that came from a style, so the node must already be in that state.
    return node.GetParent() == nullptr && !node.HasUnstyledValues() && !node.HasUnstyledText() &&
           node.GetStylePins() == StyleSlotSet{} && node.GetLayoutDirection() == LayoutDirection::Inherit &&
           node.GetPaddingPercent() == Thickness{} && !node.IsBoxFromStyle() && !node.IsTransformFromStyle() &&
           node.StyledProperties().IsEmpty();
}

// A parentless node that no style has reached and no code has pinned, given
// a style that declares nothing: every slot would be written back with the
// value it has now, which the captures take as the unstyled one, so only the
// captures are left to do. Markup builds most nodes so. The self-comparisons
// keep NaN fields, which never compare equal, on the full path.
bool AppliesAsCaptureOnly(UINode const& node, ResolvedStyle const& style)
{
    // The state tests come first, so the numbers are compared only for a node that can still take
    // the short path.
    if (style.Count() != 0 || !CapturesOnlyInItsState(node))
        return false;
    f32 const alpha = node.GetAlpha();
    return alpha == alpha && node.GetPaddingLengths() == node.GetPaddingLengths() &&
           detail::IsSelfEqualLayout(node.GetLayoutStyle()) && node.GetTextStyle() == node.GetTextStyle();
}
} // namespace

void ApplyStyle(UINode& node, ResolvedStyle const& given, IResourceProvider* resources, fonts::IFontService* fonts,
                LengthContext const& lengths)
{
    // Serves callers that keep no memo, such as the animation's ApplyNow.
    ApplyStyle(node, given, resources, fonts, lengths, nullptr, 0);
}

void ApplyStyle(UINode& node, ResolvedStyle const& given, IResourceProvider* resources, fonts::IFontService* fonts,
                LengthContext const& lengths, detail::TextStyleMemo* memo, u64 serial)
{
    // Tried before finalizing, so an empty style on a fresh node costs neither a copy of the style
    // nor a run through the setters.
    if (AppliesAsCaptureOnly(node, given))
    {
        node.CaptureUnstyledShareably();
        return;
    }
    if (given.IsFinalized())
    {
        ApplyFinalizedStyle(node, given, resources, fonts, lengths, memo, serial);
        return;
    }
    // The caller's style stays as it is; only the copy is finalized, and it needs to live no
    // longer than this call.
    ResolvedStyle finalized = given;
    finalized.Finalize(nullptr);
    ApplyFinalizedStyle(node, finalized, resources, fonts, lengths, memo, serial);
}

namespace
{
// Equal bit for bit: a shared capture must give back exactly what the
// node's own would have (a negative zero stays negative). The differences
// are gathered without branches; the layout's fields are many and equal.
u32 BitsOf(f32 value)
{
    // Copying the bytes reads the bits without breaking the aliasing rules. The numbers 0.0 and
    // -0.0 compare equal but differ here in the sign bit, while a NaN matches another with the
    // same bits.
    u32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
bool SameBits(f32 a, f32 b)
{
    return BitsOf(a) == BitsOf(b);
}
bool SameBits(Thickness const& a, Thickness const& b)
{
    // XOR leaves a set bit wherever two numbers differ and OR gathers them, so one test against 0
    // covers the four sides.
    return ((BitsOf(a.left) ^ BitsOf(b.left)) | (BitsOf(a.top) ^ BitsOf(b.top)) | (BitsOf(a.right) ^ BitsOf(b.right)) |
            (BitsOf(a.bottom) ^ BitsOf(b.bottom))) == 0;
}

// Walks a pair of layout values down to what SameBits compares: each
// number's bits, each enum and integer, and the track lists, which the leaf
// takes whole.
template <class Leaf>
struct LayoutLeaves
{
    // Held by reference, so that what the leaf gathers is still with the caller after the walk.
    Leaf& leaf;

    // Values are passed on by reference because LeafMarker needs their address inside the probe,
    // which a copy would not have.
    void operator()(f32 const& a, f32 const& b) { leaf(a, b); }
    void operator()(LayoutLength const& a, LayoutLength const& b)
    {
        leaf(a.unit, b.unit);
        leaf(a.value, b.value);
        leaf(a.percent, b.percent);
    }
    void operator()(GridTrack const& a, GridTrack const& b)
    {
        (*this)(a.min, b.min);
        (*this)(a.max, b.max);
        (*this)(a.fr, b.fr);
    }
    void operator()(GridPlacement const& a, GridPlacement const& b)
    {
        leaf(a.start, b.start);
        leaf(a.span, b.span);
    }
    void operator()(Thickness const& a, Thickness const& b)
    {
        leaf(a.left, b.left);
        leaf(a.top, b.top);
        leaf(a.right, b.right);
        leaf(a.bottom, b.bottom);
    }
    // The lists go to the leaf together with this walker: BitsDifference uses it to walk the
    // tracks inside, while LeafMarker marks the array object alone.
    void operator()(core::Array<GridTrack> const& a, core::Array<GridTrack> const& b) { leaf.Tracks(a, b, *this); }
    template <class T>
    void operator()(T const& a, T const& b)
    {
        // Numbers, lengths, tracks, placements and thicknesses are taken by the overloads above. A
        // field of a new struct type stops the build here instead of going uncompared.
        static_assert(std::is_enum_v<T> || std::is_integral_v<T>, "a layout field of a new kind needs its comparison");
        leaf(a, b);
    }
};

// Every field of the layout: the slot fields, then the ones ChangedLayoutSlots
// takes apart.
template <class Leaf>
void EachLayoutLeaf(LayoutStyle const& a, LayoutStyle const& b, Leaf& leaf)
{
    LayoutLeaves<Leaf> walk{leaf};
    ForEachLayoutField([&](StyleSlot, auto member) __attribute__((always_inline)) { walk(a.*member, b.*member); });
    // What the field walk leaves out is listed by hand. The mask and the leaf comparison both come
    // from this walk, so a field missing here would be missed by both, and two different layouts
    // could pass as equal.
    walk(a.rowGapPercent, b.rowGapPercent);
    walk(a.columnGapPercent, b.columnGapPercent);
    walk(a.gridAutoRepeat.index, b.gridAutoRepeat.index);
    walk(a.gridAutoRepeat.count, b.gridAutoRepeat.count);
    walk(a.margin, b.margin);
    walk(a.marginPercent, b.marginPercent);
}

// Gathers differences over a whole walk; bits still at 0 afterwards means equal. Numbers add the
// XOR of their bits, so 0.0 against -0.0 leaves 0x80000000, and other leaves add a 1 when they
// differ.
struct BitsDifference
{
    u32 bits = 0;

    void operator()(f32 a, f32 b) { bits |= BitsOf(a) ^ BitsOf(b); }
    template <class T>
    void operator()(T a, T b)
    {
        bits |= u32(a != b);
    }
    template <class Walk>
    void Tracks(core::Array<GridTrack> const& a, core::Array<GridTrack> const& b, Walk& walk)
    {
        // Lists of different length are settled here, since the loop indexes both by the size of
        // the first.
        if (a.Size() != b.Size())
        {
            bits |= 1;
            return;
        }
        for (usize i = 0; i < a.Size(); ++i)
            walk(a[i], b[i]);
    }
};

// Marks the bytes of each leaf of a probe layout in a mask laid over it.
struct LeafMarker
{
    unsigned char* mask;
    LayoutStyle const& probe;

    void Mark(void const* at, usize size)
    {
        // Holds only for an address inside the probe, so the walk must get the probe itself as its
        // first layout.
        usize const offset = static_cast<usize>(static_cast<unsigned char const*>(at) -
                                                reinterpret_cast<unsigned char const*>(&probe));
        std::memset(mask + offset, 0xFF, size);
    }
    template <class T>
    void operator()(T const& a, T const&)
    {
        Mark(&a, sizeof(T));
    }
    template <class Walk>
    void Tracks(core::Array<GridTrack> const& a, core::Array<GridTrack> const&, Walk&)
    {
        // Marks the array object as it lies in the layout and does not go into its tracks.
        Mark(&a, sizeof a);
    }
};

// The bytes of a layout its leaves lie in, a track list's being the array
// itself: layouts equal there are equal leaf by leaf, since the same array
// holds the same tracks. The padding between is left out: a node's memory
// keeps there what it held before, so nodes built alike would differ in it.
struct LayoutLeafBytes
{
    // Its arrays align it to words.
    static_assert(sizeof(LayoutStyle) % sizeof(u64) == 0);
    // The assertion above guarantees that whole words cover the layout with no bytes left over.
    static constexpr usize kWords = sizeof(LayoutStyle) / sizeof(u64);
    // Starts at 0 and gets 0xFF for each byte of a leaf, so bytes that no leaf marks are ignored.
    u64 mask[kWords] = {};

    LayoutLeafBytes()
    {
        // Only the positions of the fields matter and not their values, so the probe can stand on
        // both sides of the walk.
        LayoutStyle const probe;
        LeafMarker marker{reinterpret_cast<unsigned char*>(mask), probe};
        EachLayoutLeaf(probe, probe, marker);
    }

    bool Same(LayoutStyle const& a, LayoutStyle const& b) const
    {
        auto const* const x = reinterpret_cast<unsigned char const*>(&a);
        auto const* const y = reinterpret_cast<unsigned char const*>(&b);
        u64 difference = 0;
        for (usize i = 0; i < kWords; ++i)
        {
            u64 p = 0;
            u64 q = 0;
            std::memcpy(&p, x + i * sizeof(u64), sizeof(u64));
            std::memcpy(&q, y + i * sizeof(u64), sizeof(u64));
            // The mask drops padding: if p and q differ in a padding byte alone, the masked result
            // is 0 and the words count as equal.
            difference |= (p ^ q) & mask[i];
        }
        return difference == 0;
    }
};

bool SameBits(LayoutStyle const& a, LayoutStyle const& b)
{
    // Nodes built alike agree byte for byte outside the padding: one masked
    // pass over the words, and the leaf walk only after it finds a difference,
    // which may be equal tracks held in another array.
    static LayoutLeafBytes const leafBytes;
    if (leafBytes.Same(a, b))
        return true;
    BitsDifference difference;
    EachLayoutLeaf(a, b, difference);
    return difference.bits == 0;
}

bool SameBits(UINode::TextStyle const& a, UINode::TextStyle const& b)
{
    // Numbers go by their bits, the two family strings by their text and the rest by ==. A field
    // added to TextStyle needs its comparison here, or nodes that differ in it could share one
    // capture.
    return SameBits(a.Color.r, b.Color.r) && SameBits(a.Color.g, b.Color.g) && SameBits(a.Color.b, b.Color.b) &&
           SameBits(a.Color.a, b.Color.a) && a.Font == b.Font && SameBits(a.Size, b.Size) && a.AlignH == b.AlignH &&
           a.AlignV == b.AlignV && a.WhiteSpace == b.WhiteSpace && SameBits(a.LineHeight, b.LineHeight) &&
           a.LineHeightRelative == b.LineHeightRelative && SameBits(a.LetterSpacing, b.LetterSpacing) &&
           a.BreakWords == b.BreakWords && a.Selection.weight == b.Selection.weight &&
           a.Selection.italic == b.Selection.italic && a.Family.View() == b.Family.View() &&
           a.Selection.families.View() == b.Selection.families.View();
}
} // namespace

// Lets this node take over the capture of source instead of making its own, provided both stand
// for the same unstyled values. The tests change nothing, so on false this node is as it was and
// still has no part in the block.
bool UINode::ShareUnstyledCapture(UINode& source)
{
    UnstyledValues* const block = source.m_unstyled;
    // The source must hold a shareable block with its text, and this node neither, since the
    // assignments below would overwrite its own capture. Sharing with itself is refused, which
    // would count a holder twice.
    if (block == nullptr || !block->shareable || source.m_unstyledText == nullptr || &source == this ||
        m_unstyled != nullptr || m_unstyledText != nullptr || m_unstyledTail != source.m_unstyledTail)
        return false;
    // AppliesAsCaptureOnly's tests; its self-comparisons hold as the block's
    // did when it was taken, the numbers being the same bits.
    if (!CapturesOnlyInItsState(*this))
        return false;
    // Compares this node's live values with those in the block, not with the source's live ones,
    // which a style may have changed since the capture.
    if (!SameBits(m_alpha, block->alpha) || !SameBits(GetPaddingLengths(), block->padding) ||
        m_visible != block->visible || m_enabled != block->enabled || m_clipChildren != block->clipChildren ||
        !SameBits(m_textStyle, *source.m_unstyledText) || !SameBits(m_layoutStyle, block->layoutStyle))
        return false;
    // The block counts its holders, so the count has to rise with each node that points to it.
    // From here on the block and the text belong to several nodes, and a write through one would
    // show in the others.
    ++block->holders;
    m_unstyled = block;
    m_unstyledText = source.m_unstyledText;
    return true;
}

} // namespace foundation::gui
