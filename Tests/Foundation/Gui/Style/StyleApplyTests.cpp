#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Markup/ElementTypes.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Label.h"

#include <gtest/gtest.h>
#include <vector>
#include <type_traits>
#include <new>
#include <memory>
#include <functional>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::View;

LengthContext ApplyLengths()
{
    LengthContext lengths;
    lengths.rootFontSize = 10.0f;
    lengths.fontSize = 10.0f;
    return lengths;
}

bool SameLength(LayoutLength const& a, LayoutLength const& b)
{
    return a.unit == b.unit && a.value == b.value && a.percent == b.percent;
}

// What a style can change on a label, read through the public getters.
void ExpectSameStyledState(Label const& styled, Label const& untouched)
{
    EXPECT_EQ(styled.GetAlpha(), untouched.GetAlpha());
    EXPECT_EQ(styled.GetLayoutDirection(), untouched.GetLayoutDirection());
    EXPECT_EQ(styled.GetPaddingLengths(), untouched.GetPaddingLengths());
    EXPECT_EQ(styled.GetPaddingPercent(), untouched.GetPaddingPercent());
    LayoutStyle const& a = styled.GetLayoutStyle();
    LayoutStyle const& b = untouched.GetLayoutStyle();
    EXPECT_TRUE(SameLength(a.width, b.width));
    EXPECT_TRUE(SameLength(a.minHeight, b.minHeight));
    EXPECT_TRUE(SameLength(a.left, b.left));
    EXPECT_EQ(a.margin, b.margin);
    EXPECT_EQ(a.flexGrow, b.flexGrow);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.display, b.display);
    EXPECT_EQ(a.alignSelf, b.alignSelf);
    EXPECT_EQ(a.rowGap, b.rowGap);
    EXPECT_EQ(styled.ClipsChildren(), untouched.ClipsChildren());
    EXPECT_EQ(styled.IsEnabled(), untouched.IsEnabled());
    EXPECT_EQ(styled.IsVisible(), untouched.IsVisible());
    UINode::TextStyle const& ta = styled.GetTextStyle();
    UINode::TextStyle const& tb = untouched.GetTextStyle();
    EXPECT_EQ(ta.Color, tb.Color);
    EXPECT_EQ(ta.AlignH, tb.AlignH);
    EXPECT_EQ(ta.WhiteSpace, tb.WhiteSpace);
    EXPECT_EQ(ta.LineHeight, tb.LineHeight);
    EXPECT_EQ(ta.LetterSpacing, tb.LetterSpacing);
    EXPECT_EQ(ta.Selection.weight, tb.Selection.weight);
    EXPECT_EQ(ta.Selection.italic, tb.Selection.italic);
    EXPECT_EQ(ta.BreakWords, tb.BreakWords);
}

// An empty style still writes every unpinned slot back to the node's
// unstyled value: a style that loses all its declarations leaves the node as
// if it had never been styled. The reference is a label no style touched.
TEST(StyleApply, AnEmptyStyleRestoresWhatAnEarlierStyleSet)
{
    struct Case
    {
        char const* name;
        char const* value;
    };
    Case const cases[] = {
        {"opacity", "0.25"},         {"direction", "rtl"},        {"padding-left", "4px"},
        {"padding-top", "10%"},      {"width", "30px"},           {"min-height", "50%"},
        {"left", "3px"},             {"margin-right", "2px"},     {"flex-grow", "2"},
        {"order", "5"},              {"display", "grid"},         {"align-self", "center"},
        {"row-gap", "6px"},          {"overflow-x", "hidden"},    {"enabled", "false"},
        {"visibility", "hidden"},    {"color", "#ff0000"},        {"text-align", "right"},
        {"white-space", "pre"},      {"line-height", "2"},        {"letter-spacing", "1px"},
        {"font-weight", "bold"},     {"font-style", "italic"},    {"overflow-wrap", "anywhere"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const untouched = core::MakeRef<Label>(core::DefaultAllocator());
        auto const styled = core::MakeRef<Label>(core::DefaultAllocator());
        // The unstyled values are taken at the first application.
        ApplyStyle(*styled, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
        ResolvedStyle style;
        style.Set(View(c.name), View(c.value), false);
        ApplyStyle(*styled, style, nullptr, nullptr, ApplyLengths());
        ApplyStyle(*styled, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
        ExpectSameStyledState(*styled, *untouched);
    }
}

// The declaration did take effect before it was removed, so the comparison
// above is not between two untouched labels.
TEST(StyleApply, EachRestoredDeclarationFirstChangedTheLabel)
{
    auto const untouched = core::MakeRef<Label>(core::DefaultAllocator());
    auto const styled = core::MakeRef<Label>(core::DefaultAllocator());
    ResolvedStyle style;
    style.Set(View("opacity"), View("0.25"), false);
    style.Set(View("width"), View("30px"), false);
    style.Set(View("text-align"), View("right"), false);
    style.Set(View("font-weight"), View("bold"), false);
    ApplyStyle(*styled, style, nullptr, nullptr, ApplyLengths());
    EXPECT_EQ(styled->GetAlpha(), 0.25f);
    EXPECT_EQ(styled->GetLayoutStyle().width.unit, LayoutUnit::Points);
    EXPECT_EQ(styled->GetLayoutStyle().width.value, 30.0f);
    EXPECT_NE(untouched->GetLayoutStyle().width.unit, LayoutUnit::Points);
    EXPECT_EQ(styled->GetTextStyle().AlignH, TextHAlign::Right);
    EXPECT_NE(untouched->GetTextStyle().AlignH, TextHAlign::Right);
    EXPECT_EQ(styled->GetTextStyle().Selection.weight, 700u);
    ApplyStyle(*styled, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
    ExpectSameStyledState(*styled, *untouched);
}

core::RefPtr<UINode> MakeStyled(core::TypeInfo const& type)
{
    core::RefPtr<core::Object> made = type.creator->create(core::DefaultAllocator());
    if (!made || !core::IsSameOrDerivedFrom(&made->GetType(), UINode::StaticType()))
        return {};
    return core::RefPtr<UINode>(static_cast<UINode*>(made.Get()));
}

// All a style application can leave on a node, compared field by field.
void ExpectSameNodeState(UINode const& a, UINode const& b)
{
    EXPECT_EQ(a.GetAlpha(), b.GetAlpha());
    EXPECT_EQ(a.GetLayoutDirection(), b.GetLayoutDirection());
    EXPECT_EQ(a.GetPaddingLengths(), b.GetPaddingLengths());
    EXPECT_EQ(a.GetPaddingPercent(), b.GetPaddingPercent());
    EXPECT_TRUE(ChangedLayoutSlots(a.GetLayoutStyle(), b.GetLayoutStyle()).IsEmpty());
    EXPECT_TRUE(a.GetTextStyle() == b.GetTextStyle());
    EXPECT_EQ(a.ClipsChildren(), b.ClipsChildren());
    EXPECT_EQ(a.IsEnabled(), b.IsEnabled());
    EXPECT_EQ(a.IsVisible(), b.IsVisible());
    EXPECT_TRUE(a.GetStylePins() == b.GetStylePins());
    EXPECT_EQ(a.IsStyleDirty(), b.IsStyleDirty());
    EXPECT_EQ(a.IsStyleSubtreeDirty(), b.IsStyleSubtreeDirty());
    EXPECT_EQ(a.IsLayoutDirty(), b.IsLayoutDirty());
    EXPECT_EQ(a.NeedsRedraw(), b.NeedsRedraw());
    EXPECT_EQ(a.IsAccessDirty(), b.IsAccessDirty());
    EXPECT_EQ(a.HasUnstyledValues(), b.HasUnstyledValues());
    EXPECT_EQ(a.HasUnstyledText(), b.HasUnstyledText());
    EXPECT_EQ(a.IsBoxFromStyle(), b.IsBoxFromStyle());
    EXPECT_EQ(a.IsTransformFromStyle(), b.IsTransformFromStyle());
    EXPECT_EQ(a.StyledProperties().Size(), b.StyledProperties().Size());
}

// A fresh node given an empty style, for every element type, against the same
// node given a style that holds only a custom property: that one declares no
// longhand either but takes the whole application, so both must end alike,
// now and after a later style is laid over them and taken away again.
TEST(StyleApply, AnEmptyStyleOnAFreshNodeEndsAsTheFullApplicationDoes)
{
    RegisterGuiElements();
    ResolvedStyle customOnly;
    customOnly.Set(View("--unused"), View("1"), false);
    ASSERT_TRUE(customOnly.Properties().IsEmpty());
    ResolvedStyle later;
    later.Set(View("opacity"), View("0.5"), false);
    later.Set(View("width"), View("12px"), false);
    later.Set(View("text-align"), View("right"), false);
    later.Set(View("padding-left"), View("10%"), false);
    later.Set(View("direction"), View("rtl"), false);
    usize compared = 0;
    ElementTypes::ForEach([&](core::StringView tag, core::TypeInfo const& type) {
        core::RefPtr<UINode> const quick = MakeStyled(type);
        core::RefPtr<UINode> const full = MakeStyled(type);
        if (!quick || !full)
            return;
        SCOPED_TRACE(std::string(reinterpret_cast<char const*>(tag.Data()), tag.Size()));
        ++compared;
        ApplyStyle(*quick, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
        ApplyStyle(*full, customOnly, nullptr, nullptr, ApplyLengths());
        ExpectSameNodeState(*quick, *full);
        for (UINode* node : {quick.Get(), full.Get()})
        {
            ApplyStyle(*node, later, nullptr, nullptr, ApplyLengths());
            ApplyStyle(*node, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
        }
        ExpectSameNodeState(*quick, *full);
    });
    EXPECT_GE(compared, 30u);
}

// A pinned slot or a parent sends the node down the full application; the
// results still match a node styled by the full application alone.
TEST(StyleApply, PinnedOrParentedNodesKeepTheirValues)
{
    auto const pinned = core::MakeRef<Label>(core::DefaultAllocator());
    pinned->SetAlpha(0.25f);
    ApplyStyle(*pinned, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
    EXPECT_EQ(pinned->GetAlpha(), 0.25f);
    EXPECT_TRUE(pinned->HasUnstyledValues());

    auto const parent = core::MakeRef<Label>(core::DefaultAllocator());
    ResolvedStyle aligned;
    aligned.Set(View("text-align"), View("right"), false);
    ApplyStyle(*parent, aligned, nullptr, nullptr, ApplyLengths());
    auto const child = core::MakeRef<Label>(core::DefaultAllocator());
    parent->AddChild(child.Get());
    ApplyStyle(*child, ResolvedStyle(), nullptr, nullptr, ApplyLengths());
    // Text alignment inherits from a styled parent.
    EXPECT_EQ(child->GetTextStyle().AlignH, TextHAlign::Right);
}

// The unstyled values and text are taken in either order, or only one of
// them, and keep what the node had at each one's capture whatever follows;
// a family too long for a string's inline room checks the text's release.
TEST(StyleApply, UnstyledCapturesKeepTheirValuesInAnyOrder)
{
    enum class Order
    {
        None,
        ValuesOnly,
        TextOnly,
        ValuesThenText,
        TextThenValues,
    };
    for (Order const order :
         {Order::None, Order::ValuesOnly, Order::TextOnly, Order::ValuesThenText, Order::TextThenValues})
    {
        SCOPED_TRACE(static_cast<int>(order));
        auto const label = core::MakeRef<Label>(core::DefaultAllocator());
        label->SetAlpha(0.375f);
        label->SetPadding(Thickness{1.0f, 2.0f, 3.0f, 4.0f});
        UINode::TextStyle text = label->GetTextStyle();
        text.Family = core::String(u8"A family name longer than any inline room");
        text.Color = core::Color(0.25f, 0.5f, 0.75f, 1.0f);
        label->ChangeTextStyle(text);
        // The expected captures: copies of the state each one reads.
        UINode::TextStyle const textBefore = label->GetTextStyle();
        f32 const alphaBefore = label->GetAlpha();
        Thickness const paddingBefore = label->GetPaddingLengths();
        LayoutStyle const layoutBefore = label->GetLayoutStyle();

        auto captureValues = [&] {
            Node::UnstyledValues const& values = label->CaptureUnstyledValues();
            EXPECT_EQ(values.alpha, alphaBefore);
            EXPECT_EQ(values.padding, paddingBefore);
        };
        auto captureText = [&] { EXPECT_TRUE(label->CaptureUnstyledText() == textBefore); };
        switch (order)
        {
        case Order::None: break;
        case Order::ValuesOnly: captureValues(); break;
        case Order::TextOnly: captureText(); break;
        case Order::ValuesThenText: captureValues(); captureText(); break;
        case Order::TextThenValues: captureText(); captureValues(); break;
        }
        bool const values = order != Order::None && order != Order::TextOnly;
        bool const texts = order != Order::None && order != Order::ValuesOnly;
        EXPECT_EQ(label->HasUnstyledValues(), values);
        EXPECT_EQ(label->HasUnstyledText(), texts);

        // Later writes reach neither capture.
        label->SetAlpha(0.875f);
        label->SetPadding(Thickness{9.0f, 9.0f, 9.0f, 9.0f});
        UINode::TextStyle changed = label->GetTextStyle();
        changed.Family = core::String(u8"Another family name, also longer than inline room");
        changed.Size = 31.0f;
        label->ChangeTextStyle(changed);
        if (values)
        {
            Node::UnstyledValues const& kept = label->CaptureUnstyledValues();
            EXPECT_EQ(kept.alpha, alphaBefore);
            EXPECT_EQ(kept.padding, paddingBefore);
            EXPECT_TRUE(ChangedLayoutSlots(kept.layoutStyle, layoutBefore).IsEmpty());
            EXPECT_TRUE(kept.visible);
            EXPECT_TRUE(kept.enabled);
        }
        if (texts)
        {
            UINode::TextStyle const& kept = label->CaptureUnstyledText();
            EXPECT_TRUE(kept == textBefore);
            EXPECT_EQ(kept.Family.View(), textBefore.Family.View());
        }
    }

    // A node with no text of its own keeps only the values.
    auto const plain = core::MakeRef<Node>(core::DefaultAllocator());
    plain->SetAlpha(0.125f);
    EXPECT_FALSE(plain->HasUnstyledValues());
    EXPECT_EQ(plain->CaptureUnstyledValues().alpha, 0.125f);
    plain->SetAlpha(1.0f);
    EXPECT_EQ(plain->CaptureUnstyledValues().alpha, 0.125f);
    EXPECT_TRUE(plain->HasUnstyledValues());
}

} // namespace
namespace
{
// The layout style a node under a parent gets from the declarations.
LayoutStyle LayoutFrom(std::initializer_list<std::pair<char const*, char const*>> declarations)
{
    core::RefPtr<UINode> parent = core::MakeRef<UINode>(core::DefaultAllocator());
    core::RefPtr<UINode> node = core::MakeRef<UINode>(core::DefaultAllocator());
    parent->AddChild(node.Get());
    ResolvedStyle style;
    for (auto const& [name, value] : declarations)
        style.Set(View(name), View(value), false);
    LengthContext lengths;
    ApplyStyle(*node, style, nullptr, nullptr, lengths);
    LayoutStyle const layout = node->GetLayoutStyle();
    parent->RemoveChild(node.Get());
    return layout;
}

// Every layout longhand alone reaches the node's layout as it does beside
// another layout longhand that changes nothing, and changes it.
TEST(StyleApply, EachLayoutLonghandAloneGivesWhatItGivesBesideAnother)
{
    std::pair<char const*, char const*> const rows[] = {
        {"width", "5px"}, {"height", "5px"}, {"min-width", "5px"}, {"min-height", "5px"}, {"max-width", "5px"},
        {"max-height", "5px"}, {"top", "5px"}, {"right", "5px"}, {"bottom", "5px"}, {"left", "5px"},
        {"inset-inline-start", "5px"}, {"inset-inline-end", "5px"}, {"flex-basis", "5px"}, {"margin-top", "5px"},
        {"margin-right", "5px"}, {"margin-bottom", "5px"}, {"margin-left", "5px"}, {"margin-inline-start", "5px"},
        {"margin-inline-end", "5px"}, {"flex-grow", "2"}, {"flex-shrink", "3"}, {"order", "4"}, {"z-index", "4"},
        {"row-gap", "5px"}, {"column-gap", "5px"}, {"display", "grid"}, {"position", "absolute"},
        {"box-sizing", "content-box"}, {"overflow-x", "hidden"}, {"overflow-y", "hidden"},
        {"scroll-behavior", "smooth"}, {"overscroll-behavior", "contain"}, {"scrollbar-width", "thin"},
        {"scrollbar-visibility", "overlay"}, {"flex-direction", "row-reverse"}, {"flex-wrap", "wrap"},
        {"justify-content", "center"}, {"align-content", "center"}, {"align-items", "center"},
        {"justify-items", "center"}, {"align-self", "center"}, {"justify-self", "center"},
        {"grid-auto-flow", "column"}, {"dock", "left"}, {"aspect-ratio", "2"},
        {"grid-template-columns", "10px 20px"}, {"grid-template-rows", "10px"}, {"grid-auto-rows", "10px"},
        {"grid-auto-columns", "10px"}, {"grid-column", "2"}, {"grid-row", "2"}};
    LayoutStyle const unstyled = LayoutFrom({});
    for (auto const& [name, value] : rows)
    {
        SCOPED_TRACE(name);
        // The other longhand sets what the node has anyway.
        char const* const other = std::string(name) == "order" ? "z-index" : "order";
        ASSERT_TRUE(ChangedLayoutSlots(LayoutFrom({{other, "0"}}), unstyled).IsEmpty());
        LayoutStyle const alone = LayoutFrom({{name, value}});
        EXPECT_FALSE(ChangedLayoutSlots(alone, unstyled).IsEmpty()) << "the value changes the layout";
        EXPECT_TRUE(ChangedLayoutSlots(alone, LayoutFrom({{name, value}, {other, "0"}})).IsEmpty());
    }
}

// A grid track with one of its numbers (min value and percent, max value
// and percent, fr) set.
GridTrack TrackWith(f32 value, int at)
{
    GridTrack track;
    (at == 0   ? track.min.value
     : at == 1 ? track.min.percent
     : at == 2 ? track.max.value
     : at == 3 ? track.max.percent
               : track.fr) = value;
    return track;
}

// The capture check's NaN scan against the slot comparison it stands for:
// a NaN in each number ChangedLayoutSlots compares, alone, in grid tracks
// inside a list and past its first entry, and numbers that are no NaN
// (infinities, negative zero, set values) which leave both sides equal.
TEST(StyleApply, TheSelfEqualLayoutScanAgreesWithTheSlotComparison)
{
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    f32 const inf = std::numeric_limits<f32>::infinity();
    using Change = void (*)(LayoutStyle&, f32);
    Change const changes[] = {
        [](LayoutStyle& s, f32 v) { s.flexGrow = v; },
        [](LayoutStyle& s, f32 v) { s.flexShrink = v; },
        [](LayoutStyle& s, f32 v) { s.flexBasis.value = v; },
        [](LayoutStyle& s, f32 v) { s.flexBasis.percent = v; },
        [](LayoutStyle& s, f32 v) { s.width.value = v; },
        [](LayoutStyle& s, f32 v) { s.height.percent = v; },
        [](LayoutStyle& s, f32 v) { s.minWidth.value = v; },
        [](LayoutStyle& s, f32 v) { s.minHeight.percent = v; },
        [](LayoutStyle& s, f32 v) { s.maxWidth.value = v; },
        [](LayoutStyle& s, f32 v) { s.maxHeight.percent = v; },
        [](LayoutStyle& s, f32 v) { s.top.value = v; },
        [](LayoutStyle& s, f32 v) { s.right.percent = v; },
        [](LayoutStyle& s, f32 v) { s.bottom.value = v; },
        [](LayoutStyle& s, f32 v) { s.left.percent = v; },
        [](LayoutStyle& s, f32 v) { s.aspectRatio = v; },
        [](LayoutStyle& s, f32 v) { s.margin.top = v; },
        [](LayoutStyle& s, f32 v) { s.margin.right = v; },
        [](LayoutStyle& s, f32 v) { s.margin.bottom = v; },
        [](LayoutStyle& s, f32 v) { s.margin.left = v; },
        [](LayoutStyle& s, f32 v) { s.marginPercent.top = v; },
        [](LayoutStyle& s, f32 v) { s.marginPercent.right = v; },
        [](LayoutStyle& s, f32 v) { s.marginPercent.bottom = v; },
        [](LayoutStyle& s, f32 v) { s.marginPercent.left = v; },
        [](LayoutStyle& s, f32 v) { s.rowGap = v; },
        [](LayoutStyle& s, f32 v) { s.columnGap = v; },
        [](LayoutStyle& s, f32 v) { s.rowGapPercent = v; },
        [](LayoutStyle& s, f32 v) { s.columnGapPercent = v; },
        [](LayoutStyle& s, f32 v) { s.gridAutoRows = TrackWith(v, 0); },
        [](LayoutStyle& s, f32 v) { s.gridAutoRows = TrackWith(v, 3); },
        [](LayoutStyle& s, f32 v) { s.gridAutoColumns = TrackWith(v, 1); },
        [](LayoutStyle& s, f32 v) { s.gridAutoColumns = TrackWith(v, 4); },
        [](LayoutStyle& s, f32 v) { s.gridTemplateColumns.PushBack(TrackWith(v, 2)); },
        [](LayoutStyle& s, f32 v)
        {
            s.gridTemplateRows.PushBack(TrackWith(1.0f, 4));
            s.gridTemplateRows.PushBack(TrackWith(v, 4));
        },
        [](LayoutStyle& s, f32 v)
        {
            s.gridTemplateColumns.PushBack(TrackWith(2.0f, 0));
            s.gridTemplateColumns.PushBack(TrackWith(3.0f, 1));
            s.gridTemplateColumns.PushBack(TrackWith(v, 1));
        },
    };
    usize unequal = 0;
    for (usize i = 0; i < std::size(changes); ++i)
    {
        for (f32 const value : {nan, -nan, inf, -inf, -0.0f, 7.5f})
        {
            SCOPED_TRACE(std::to_string(i) + " " + std::to_string(value));
            LayoutStyle style;
            changes[i](style, value);
            bool const reference = ChangedLayoutSlots(style, style).IsEmpty();
            EXPECT_EQ(detail::IsSelfEqualLayout(style), reference);
            EXPECT_EQ(reference, value == value);
            unequal += reference ? 0 : 1;
            // Two changes at once, the NaN in either.
            LayoutStyle both;
            changes[i](both, value);
            changes[(i + 1) % std::size(changes)](both, 1.0f);
            EXPECT_EQ(detail::IsSelfEqualLayout(both), ChangedLayoutSlots(both, both).IsEmpty());
        }
    }
    EXPECT_EQ(unequal, 2 * std::size(changes));
    EXPECT_TRUE(detail::IsSelfEqualLayout(LayoutStyle()));
}
// A parentless widget takes a shareable capture's block only when its
// layout is the capture's bit for bit. Each case changes one compared value
// of the capture (one bit of a number, an enum or integer by one, a track
// list by a track); none of them may share. The widgets are built on memory
// filled differently, so their padding never agrees, and equal tracks in
// two arrays still share.
TEST(StyleApplySharing, ACaptureIsSharedExactlyWhenEveryLayoutValueHasItsBits)
{
    using Change = std::function<void(LayoutStyle&)>;
    std::vector<std::pair<std::string, Change>> changes;
    auto flip = [](f32& value)
    {
        u32 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        bits ^= 1u;
        std::memcpy(&value, &bits, sizeof bits);
    };
    int field = 0;
    // `at` finds the value in a layout; nested values are reached through it.
    auto addChanges = [&](auto at, std::string const& name, auto& self) -> void
    {
        using T = std::remove_cvref_t<decltype(at(std::declval<LayoutStyle&>()))>;
        auto below = [at](auto part) { return [at, part](LayoutStyle& s) -> auto& { return at(s).*part; }; };
        if constexpr (std::is_same_v<T, f32>)
            changes.push_back({name, [=](LayoutStyle& s) { flip(at(s)); }});
        else if constexpr (std::is_same_v<T, LayoutLength>)
        {
            self(below(&LayoutLength::unit), name + " unit", self);
            self(below(&LayoutLength::value), name + " value", self);
            self(below(&LayoutLength::percent), name + " percent", self);
        }
        else if constexpr (std::is_same_v<T, GridTrack>)
        {
            self(below(&GridTrack::min), name + " min", self);
            self(below(&GridTrack::max), name + " max", self);
            self(below(&GridTrack::fr), name + " fr", self);
        }
        else if constexpr (std::is_same_v<T, GridPlacement>)
        {
            self(below(&GridPlacement::start), name + " start", self);
            self(below(&GridPlacement::span), name + " span", self);
        }
        else if constexpr (std::is_same_v<T, Thickness>)
        {
            for (f32 Thickness::*side : {&Thickness::left, &Thickness::top, &Thickness::right, &Thickness::bottom})
                self(below(side), name + " side", self);
        }
        else if constexpr (std::is_same_v<T, core::Array<GridTrack>>)
            changes.push_back({name + " tracks", [=](LayoutStyle& s) { at(s).PushBack(GridTrack{}); }});
        else if constexpr (std::is_enum_v<T>)
            changes.push_back({name, [=](LayoutStyle& s) { at(s) = T(std::underlying_type_t<T>(at(s)) + 1); }});
        else
        {
            static_assert(std::is_integral_v<T>, "a layout field of a new kind needs its case");
            changes.push_back({name, [=](LayoutStyle& s) { ++at(s); }});
        }
    };
    auto addMember = [&](auto member)
    {
        addChanges([member](LayoutStyle& s) -> auto& { return s.*member; }, "field " + std::to_string(field++),
                   addChanges);
    };
    ForEachLayoutField([&](StyleSlot, auto member) { addMember(member); });
    addMember(&LayoutStyle::rowGapPercent);
    addMember(&LayoutStyle::columnGapPercent);
    addMember(&LayoutStyle::margin);
    addMember(&LayoutStyle::marginPercent);
    changes.push_back({"auto-repeat index", [](LayoutStyle& s) { ++s.gridAutoRepeat.index; }});
    changes.push_back({"auto-repeat count", [](LayoutStyle& s) { ++s.gridAutoRepeat.count; }});

    // Each widget on its own memory, filled with its own byte first.
    struct Placed
    {
        alignas(UIWidget) unsigned char room[sizeof(UIWidget)];
        UIWidget* widget = nullptr;
        explicit Placed(unsigned char fill)
        {
            std::memset(room, fill, sizeof room);
            widget = ::new (static_cast<void*>(room)) UIWidget();
        }
        ~Placed() { widget->~UIWidget(); }
    };
    auto share = [](Change const& onSource, Change const& onTarget, unsigned char fill)
    {
        auto source = std::make_unique<Placed>(0x5A);
        auto target = std::make_unique<Placed>(fill);
        for (auto [widget, change] : {std::pair{source->widget, &onSource}, std::pair{target->widget, &onTarget}})
        {
            if (!*change)
                continue;
            LayoutStyle style = widget->GetLayoutStyle();
            (*change)(style);
            Node::StyleWriteScope const scope(*widget);
            widget->SetLayoutStyle(style);
        }
        source->widget->CaptureUnstyledShareably();
        bool const shared = target->widget->ShareUnstyledCapture(*source->widget);
        EXPECT_EQ(shared, target->widget->HasUnstyledValues());
        return shared;
    };
    for (unsigned char const fill : {0x00, 0xA5, 0xFF})
    {
        EXPECT_TRUE(share({}, {}, fill)) << "padding alone";
        Change const tracks = [](LayoutStyle& s)
        {
            s.gridTemplateColumns.PushBack(GridTrack{LayoutLength::Points(4.0f), LayoutLength::Percent(50.0f), 1.0f});
            s.gridTemplateColumns.PushBack(GridTrack{});
        };
        EXPECT_TRUE(share(tracks, tracks, fill)) << "equal tracks in two arrays";
        for (auto const& [name, change] : changes)
            EXPECT_FALSE(share(change, {}, fill)) << name << ", fill " << int(fill);
    }
    EXPECT_GT(changes.size(), 60u);
}
} // namespace
