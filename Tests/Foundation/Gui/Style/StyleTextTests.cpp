/*
 * Checks how text declarations end up in a node's TextStyle. Declarations are collected into a
 * ResolvedStyle, ApplyStyle writes them to a UINode, and the test reads GetTextStyle. A parent has
 * to be styled before its child, because inherited values and relative sizes or weights come from
 * the parent's finished style. Real font files back the family and size tests, which skip when
 * StyleTextFonts returns null.
 */
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Fonts/TrueType/TrueTypeFontService.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

// Roboto as "B" and DejaVu Sans as "C"; "A" is unknown.
fonts::TrueTypeFontService* StyleTextFonts()
{
    // Built once, on the first call. A failed load is remembered as null, so later calls do not
    // try again. On success the service is never deleted, which keeps the font pointers held by
    // nodes valid for the whole run.
    static fonts::TrueTypeFontService* service = [] {
        auto* made = new fonts::TrueTypeFontService(core::DefaultAllocator(), nullptr);
        std::pair<char const*, char const*> const faces[] = {
            {"B", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf"},
            {"C", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}};
        for (auto const& [family, path] : faces)
        {
            // The file is opened first, so a missing font ends the setup before LoadFont is asked
            // for it. One missing face discards the whole service.
            if (!std::ifstream(path).good() ||
                made->LoadFont(View(family), View(path), fonts::FontLoadOptions::Default()) != core::ErrorCode::Ok)
            {
                delete made;
                return static_cast<fonts::TrueTypeFontService*>(nullptr);
            }
        }
        return made;
    }();
    return service;
}

// Declarations are set in the order listed, none of them important.
ResolvedStyle TextStyleOf(std::vector<std::pair<char const*, char const*>> const& declarations)
{
    ResolvedStyle style;
    for (auto const& [name, value] : declarations)
        style.Set(View(name), View(value), false);
    return style;
}

// The base is 10 while TextPair's parent uses 20px, so the result tells which one a percentage
// used: 150% gives 15 from here and 30 from the parent.
LengthContext TextLengths()
{
    LengthContext lengths;
    lengths.rootFontSize = 10.0f;
    lengths.fontSize = 10.0f;
    return lengths;
}

// A styled parent (20 px "B", weight given) and a child under it.
struct TextPair
{
    core::RefPtr<UINode> parent = core::MakeRef<UINode>(core::DefaultAllocator());
    core::RefPtr<UINode> child = core::MakeRef<UINode>(core::DefaultAllocator());

    // The child is attached first and left unstyled; each test styles it through Child. The
    // parent's values are chosen to stand out from a default, so that inheriting them is visible.
    TextPair(char const* parentWeight = "400", char const* parentAlign = "right")
    {
        parent->AddChild(child.Get());
        ApplyStyle(*parent,
                   TextStyleOf({{"font-family", "B"},
                                {"font-size", "20px"},
                                {"font-weight", parentWeight},
                                {"text-align", parentAlign},
                                {"vertical-align", "bottom"}}),
                   nullptr, StyleTextFonts(), TextLengths());
    }

    // Restyles the same child on each call and returns a reference, which must not be used after
    // the pair is gone. A later call may change what an earlier reference shows.
    UINode::TextStyle const& Child(std::vector<std::pair<char const*, char const*>> const& declarations)
    {
        ApplyStyle(*child, TextStyleOf(declarations), nullptr, StyleTextFonts(), TextLengths());
        return child->GetTextStyle();
    }
};

TEST(StyleText, FamiliesAreChosenByTheService)
{
    if (StyleTextFonts() == nullptr)
        GTEST_SKIP() << "Roboto or DejaVu Sans is not installed";
    core::String chosen;
    core::String fallbacks;
    // "A" is unknown and is dropped, "B" is the first family the service has, and only the names
    // after it become fallbacks.
    detail::ChooseFamily(View("\"A\", 'B', C"), StyleTextFonts(), chosen, fallbacks);
    EXPECT_EQ(Text(chosen.View()), "B");
    EXPECT_EQ(Text(fallbacks.View()), "C");
    // With no service to ask, the first name is taken as it is and the rest are kept, stripped of
    // their quotes.
    detail::ChooseFamily(View("\"A\", 'B', C"), nullptr, chosen, fallbacks);
    EXPECT_EQ(Text(chosen.View()), "A");
    EXPECT_EQ(Text(fallbacks.View()), "B, C");
    // When no name is known the first is still chosen. The fallbacks held "B, C" from the call
    // before, so this also shows that the output is overwritten.
    detail::ChooseFamily(View("X, Y"), StyleTextFonts(), chosen, fallbacks);
    EXPECT_EQ(Text(chosen.View()), "X");
    EXPECT_EQ(Text(fallbacks.View()), "");

    TextPair pair;
    UINode::TextStyle const& parent = pair.parent->GetTextStyle();
    EXPECT_EQ(Text(parent.Family.View()), "B");
    EXPECT_EQ(parent.Size, 20.0f);
    EXPECT_EQ(parent.Font, StyleTextFonts()->GetFont(u8"B", 20.0f));
    // The comparison above would also hold if both pointers were null.
    EXPECT_NE(parent.Font, nullptr);
    UINode::TextStyle const& child = pair.Child({{"font-family", "\"A\", 'B', C"}});
    EXPECT_EQ(Text(child.Family.View()), "B");
    EXPECT_EQ(Text(child.Selection.families.View()), "C");
}

TEST(StyleText, SizesResolveAgainstTheParentOrTheRemBase)
{
    if (StyleTextFonts() == nullptr)
        GTEST_SKIP() << "Roboto or DejaVu Sans is not installed";
    {
        TextPair pair;
        // 150% of the parent's 20 is 30; the 10 in the length context is not used here.
        EXPECT_EQ(pair.Child({{"font-size", "150%"}}).Size, 30.0f);
        EXPECT_EQ(pair.child->GetTextStyle().Font, StyleTextFonts()->GetFont(u8"B", 30.0f));
    }
    {
        TextPair pair;
        // A zero size is not accepted, so the inherited 20 stays.
        EXPECT_EQ(pair.Child({{"font-size", "0px"}}).Size, 20.0f);
    }
    // With no parent the percentage falls back to the length context: 150% of 10 is 15.
    UINode top;
    ApplyStyle(top, TextStyleOf({{"font-family", "C"}, {"font-size", "150%"}}), nullptr, StyleTextFonts(),
               TextLengths());
    EXPECT_EQ(top.GetTextStyle().Size, 15.0f);
    UINode zero;
    ApplyStyle(zero, TextStyleOf({{"font-family", "C"}, {"font-size", "0px"}}), nullptr, StyleTextFonts(),
               TextLengths());
    // A zero size without a parent gives 16, not the context's 10, while the family beside it
    // still applies.
    EXPECT_EQ(zero.GetTextStyle().Size, 16.0f);
    EXPECT_EQ(Text(zero.GetTextStyle().Family.View()), "C");
    // Without a service nothing is looked up and the font fields stay.
    UINode unserved;
    ApplyStyle(unserved, TextStyleOf({{"font-family", "C"}, {"font-size", "12px"}}), nullptr, nullptr, TextLengths());
    EXPECT_EQ(unserved.GetTextStyle().Size, 0.0f);
    EXPECT_EQ(unserved.GetTextStyle().Font, nullptr);
}

TEST(StyleText, KeywordsWeightsAndLineHeights)
{
    struct WeightRow
    {
        char const* parent;
        char const* child;
        u16 expected;
    };
    // "bolder" and "lighter" step from the parent's weight: 300 goes up to 400, but 600 goes up to
    // 900. A weight of 1200 is out of range, so the parent's 500 is kept, and 650.7 loses its
    // fraction.
    WeightRow const weights[] = {{"400", "bolder", 700}, {"800", "lighter", 700}, {"300", "bolder", 400},
                                 {"600", "bolder", 900}, {"500", "lighter", 100}, {"700", "lighter", 400},
                                 {"500", "1200", 500},   {"500", "650.7", 650},   {"500", "bold", 700}};
    for (WeightRow const& row : weights)
    {
        TextPair pair(row.parent);
        EXPECT_EQ(pair.Child({{"font-weight", row.child}}).Selection.weight, row.expected)
            << row.parent << " " << row.child;
    }

    struct LineRow
    {
        char const* text;
        f32 height;
        bool multiple;
    };
    // A bare number stays a multiple and is flagged as one, while 150% is turned into pixels at
    // once from the inherited size: 1.5 times 20 is 30. A negative number becomes 0 but keeps the
    // flag, which tells it apart from "normal".
    LineRow const lines[] = {{"1.5", 1.5f, true}, {"150%", 30.0f, false}, {"24px", 24.0f, false},
                             {"-2", 0.0f, true},  {"normal", 0.0f, false}};
    for (LineRow const& row : lines)
    {
        TextPair pair;
        UINode::TextStyle const& text = pair.Child({{"line-height", row.text}});
        EXPECT_EQ(text.LineHeight, row.height) << row.text;
        EXPECT_EQ(text.LineHeightRelative, row.multiple) << row.text;
    }

    struct AlignRow
    {
        char const* text;
        TextHAlign expected;
    };
    // Never styled, so it supplies the default values to compare with and the test need not spell
    // them out.
    UINode probe;
    TextHAlign const unstyledAlign = probe.GetTextStyle().AlignH;
    // The parent is right-aligned, so Right means inherited: both for a child that declares
    // nothing and for the unknown word "sideways". "justify" becomes Left.
    AlignRow const aligns[] = {{"centre", TextHAlign::Center}, {"center", TextHAlign::Center},
                               {"justify", TextHAlign::Left},  {"end", TextHAlign::End},
                               {"", TextHAlign::Right},        {"initial", unstyledAlign},
                               {"sideways", TextHAlign::Right}};
    for (AlignRow const& row : aligns)
    {
        TextPair pair;
        std::vector<std::pair<char const*, char const*>> declarations;
        // An empty text stands for no declaration at all, not for a declaration with an empty
        // value.
        if (*row.text != 0)
            declarations.push_back({"text-align", row.text});
        EXPECT_EQ(pair.Child(declarations).AlignH, row.expected) << row.text;
    }
    // Vertical alignment never inherits.
    TextPair pair;
    EXPECT_EQ(pair.parent->GetTextStyle().AlignV, TextVAlign::Bottom);
    EXPECT_EQ(pair.Child({}).AlignV, probe.GetTextStyle().AlignV);
    EXPECT_EQ(pair.Child({{"vertical-align", "middle"}}).AlignV, TextVAlign::Middle);

    // "pre-line" is treated as PreWrap, and an oblique style counts as italic whatever its angle
    // is here. Letter spacing may be negative, unlike line height.
    UINode::TextStyle const& other = pair.Child({{"white-space", "pre-line"}, {"font-style", "oblique 10deg"},
                                                 {"overflow-wrap", "anywhere"}, {"letter-spacing", "-2px"}});
    EXPECT_EQ(other.WhiteSpace, TextWhiteSpace::PreWrap);
    EXPECT_TRUE(other.Selection.italic);
    EXPECT_TRUE(other.BreakWords);
    EXPECT_EQ(other.LetterSpacing, -2.0f);
}

} // namespace
namespace
{
// Each inherited text property: a child that declares nothing takes the
// parent's value, one that declares "initial" the value of a node no style
// reached, whatever the other properties do.
TEST(StyleText, InitialTakesTheUnstyledValueAndNothingTheParents)
{
    // Turns the property's value into a string, so colours, enums, numbers and flags can all be
    // compared by the same code. A property stored in two fields, such as line height with its
    // relative flag, joins both.
    struct Row
    {
        char const* property;
        std::function<std::string(UINode::TextStyle const&)> field;
    };
    auto const number = [](f32 value) { return std::to_string(value); };
    Row const rows[] = {
        {"color", [&](UINode::TextStyle const& t) { return number(t.Color.r) + number(t.Color.g) + number(t.Color.b); }},
        {"text-align", [](UINode::TextStyle const& t) { return std::to_string(static_cast<int>(t.AlignH)); }},
        {"white-space", [](UINode::TextStyle const& t) { return std::to_string(static_cast<int>(t.WhiteSpace)); }},
        {"line-height", [&](UINode::TextStyle const& t) { return number(t.LineHeight) + std::to_string(t.LineHeightRelative); }},
        {"font-weight", [](UINode::TextStyle const& t) { return std::to_string(t.Selection.weight); }},
        {"font-style", [](UINode::TextStyle const& t) { return std::to_string(t.Selection.italic); }},
        {"overflow-wrap", [](UINode::TextStyle const& t) { return std::to_string(t.BreakWords); }},
        {"letter-spacing", [&](UINode::TextStyle const& t) { return number(t.LetterSpacing); }},
    };
    // Each value has to differ from the unstyled one; otherwise inheriting and "initial" would
    // give the same result and the row would prove nothing. Family and size are left out, since
    // these nodes are styled without a font service.
    std::vector<std::pair<char const*, char const*>> const parentStyle = {
        {"color", "#ff0000"},     {"text-align", "right"},       {"white-space", "pre"},
        {"line-height", "24px"},  {"font-weight", "700"},        {"font-style", "italic"},
        {"overflow-wrap", "anywhere"}, {"letter-spacing", "3px"}};
    UINode probe;
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.property);
        core::RefPtr<UINode> parent = core::MakeRef<UINode>(core::DefaultAllocator());
        core::RefPtr<UINode> child = core::MakeRef<UINode>(core::DefaultAllocator());
        parent->AddChild(child.Get());
        ApplyStyle(*parent, TextStyleOf(parentStyle), nullptr, nullptr, TextLengths());
        // Guards the row: if a default ever changed to equal the parent's value, the test stops
        // here instead of passing emptily.
        ASSERT_NE(row.field(parent->GetTextStyle()), row.field(probe.GetTextStyle())) << "the parent sets it";
        // Another property declared beside it changes nothing of this one.
        char const* const other = std::string(row.property) == "color" ? "letter-spacing" : "color";
        // The companion is never the property under test: the color row uses letter-spacing and
        // the others use color. Its "initial" must not spill over, so the tested property still
        // inherits.
        ApplyStyle(*child, TextStyleOf({{other, "initial"}}), nullptr, nullptr, TextLengths());
        EXPECT_EQ(row.field(child->GetTextStyle()), row.field(parent->GetTextStyle()));
        // The same child is styled again, so "initial" must also replace the value inherited in
        // the step before.
        ApplyStyle(*child, TextStyleOf({{row.property, "initial"}, {other, "initial"}}), nullptr, nullptr, TextLengths());
        EXPECT_EQ(row.field(child->GetTextStyle()), row.field(probe.GetTextStyle()));
        parent->RemoveChild(child.Get());
    }
}
} // namespace
