#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Gui/Widgets/Label.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
