/*
 * Checks the style property table and the code that turns declaration text into typed values. The
 * table is measured first, by size, order and totals, and then single longhands go through
 * ResolvedStyle::ParseLonghand by name, which reports failure as kind None. ParseStyleValue is
 * called with a grammar directly and one StyleValue reused between calls, to show what a later
 * parse leaves behind. The last test compares a fixed list of paint-only names with the table's
 * rows.
 */
#include "Foundation/Gui/Style/ResolvedStyle.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <map>
#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

TEST(StyleProperties, TableHoldsTheLonghandsInOrder)
{
    core::Span<StylePropertySpec const> const table = AllStyleProperties();
    // Stops the test on a shorter table, since the lines below index up to row 113.
    ASSERT_EQ(table.Size(), 114u);
    // The indices are part of the expectation: inserting or moving a row shifts the ones after it
    // and fails here even when the totals still agree.
    EXPECT_EQ(Text(table[0].name), "opacity");
    EXPECT_EQ(Text(table[23].name), "color");
    EXPECT_EQ(Text(table[56].name), "box-shadow");
    EXPECT_EQ(Text(table[101].name), "dock");
    EXPECT_EQ(Text(table[113].name), "animation-play-state");
    // Indexing a map creates a missing entry as zero, so a grammar that no row uses compares as 0
    // instead of failing the lookup.
    std::map<int, int> grammars;
    int inherited = 0;
    int initial = 0;
    std::map<std::string, int> names;
    for (StylePropertySpec const& row : table)
    {
        ++grammars[static_cast<int>(row.grammar)];
        inherited += row.inherited ? 1 : 0;
        initial += row.initialValue != nullptr ? 1 : 0;
        ++names[Text(row.name)];
    }
    // Repeated names would share one map entry, so 114 entries for 114 rows means that no name
    // occurs twice.
    EXPECT_EQ(names.size(), 114u);
    // The eight counts below add up to 109, which leaves five rows whose grammars are not counted
    // here. A row that changes grammar moves two totals.
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Keyword)], 32);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Raw)], 26);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Length)], 23);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::LengthOrKeyword)], 13);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Color)], 6);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Number)], 5);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Shadows)], 2);
    EXPECT_EQ(grammars[static_cast<int>(StyleGrammar::Filters)], 2);
    EXPECT_EQ(inherited, 11);
    EXPECT_EQ(initial, 32);
    EXPECT_EQ(Text(table[5].initialValue), "none");
}

TEST(StyleProperties, LonghandsParseByTheirGrammar)
{
    struct Case
    {
        char const* name;
        char const* text;
        StyleValueKind kind;
        // Holds the expected number for Number rows and the expected length.value for Length rows;
        // for other kinds it is not compared.
        float number;
        char const* keyword;
    };
    // Several rows mark where reading stops. "1.5.2" gives 1.5 and "3 4" gives 3, because text
    // after a complete number is tolerated, yet "50%%" and "1px" fail for opacity. Names and
    // keywords are case-sensitive ("Color", "Auto"). Outer spaces are trimmed from font-family
    // while its quotes stay, and "2em" keeps the value 2 without being turned into pixels.
    Case const cases[] = {
        {"opacity", "50%", StyleValueKind::Number, 0.5f, ""},
        {"opacity", "0.5", StyleValueKind::Number, 0.5f, ""},
        {"opacity", "50 %", StyleValueKind::Number, 0.5f, ""},
        {"opacity", "1px", StyleValueKind::None, 0, ""},
        {"opacity", "%", StyleValueKind::None, 0, ""},
        {"opacity", "50%%", StyleValueKind::None, 0, ""},
        {"opacity", "+.5", StyleValueKind::Number, 0.5f, ""},
        {"opacity", "1.5.2", StyleValueKind::Number, 1.5f, ""},
        {"opacity", "3 4", StyleValueKind::Number, 3, ""},
        {"z-index", "2.5", StyleValueKind::Number, 2.5f, ""},
        {"order", "-1", StyleValueKind::Number, -1, ""},
        {"flex-grow", "2.5", StyleValueKind::Number, 2.5f, ""},
        {"width", "fit-content", StyleValueKind::Text, 0, "fit-content"},
        {"width", "Auto", StyleValueKind::None, 0, ""},
        {"width", "10px", StyleValueKind::Length, 10, ""},
        {"width", "  ", StyleValueKind::None, 0, ""},
        {"width", "wide", StyleValueKind::None, 0, ""},
        {"max-width", "none", StyleValueKind::Text, 0, "none"},
        {"font-family", "  'A B', sans  ", StyleValueKind::Text, 0, "'A B', sans"},
        {"display", "flex", StyleValueKind::Text, 0, "flex"},
        {"color", "red", StyleValueKind::Color, 0, ""},
        {"Color", "red", StyleValueKind::None, 0, ""},
        {"caret-color", "red", StyleValueKind::None, 0, ""},
        {"box-shadow", "1px 1px", StyleValueKind::Shadows, 0, ""},
        {"transform", "rotate(1deg)", StyleValueKind::Transforms, 0, ""},
        {"transform-origin", "left", StyleValueKind::Origin, 0, ""},
        {"background-image", "url(a.png)", StyleValueKind::Layers, 0, ""},
        {"filter", "blur(1px)", StyleValueKind::Filters, 0, ""},
        {"text-outline", "1px", StyleValueKind::Shadows, 0, ""},
        {"text-glow", "2px red", StyleValueKind::Shadows, 0, ""},
        {"font-size", "2em", StyleValueKind::Length, 2, ""},
    };
    for (Case const& c : cases)
    {
        StyleValue const value = ResolvedStyle::ParseLonghand(View(c.name), View(c.text));
        // The kind has to agree before a payload is compared, because the checks below read only
        // the member that belongs to that kind.
        ASSERT_EQ(value.kind, c.kind) << c.name << ": " << c.text;
        if (c.kind == StyleValueKind::Number)
        {
            EXPECT_FLOAT_EQ(value.number, c.number) << c.text;
        }
        if (c.kind == StyleValueKind::Length)
        {
            EXPECT_FLOAT_EQ(value.length.value, c.number) << c.text;
        }
        if (c.kind == StyleValueKind::Text)
        {
            EXPECT_EQ(Text(value.text.View()), c.keyword) << c.text;
        }
    }
}

TEST(StyleProperties, GrammarsLeaveTheValueAloneOnFailure)
{
    // One object is reused on purpose: kind says which payload is current, and payloads of earlier
    // parses may still be filled.
    StyleValue value;
    ASSERT_TRUE(ParseStyleValue(StyleGrammar::Shadows, u8"1px 1px, 2px 2px", value));
    EXPECT_EQ(value.shadows.Size(), 2u);
    ASSERT_TRUE(ParseStyleValue(StyleGrammar::Number, u8"3", value));
    EXPECT_EQ(value.kind, StyleValueKind::Number);
    // Other payloads stay as they were.
    EXPECT_EQ(value.shadows.Size(), 2u);
    // A failed parse must change neither kind nor number, so the 3 from the call before is still
    // there.
    EXPECT_FALSE(ParseStyleValue(StyleGrammar::Length, u8"wide", value));
    EXPECT_EQ(value.kind, StyleValueKind::Number);
    EXPECT_EQ(value.number, 3.0f);
    // Grammar numbers are also passed as raw casts: 13 and 200 must return false and leave the
    // stored Number as it was.
    EXPECT_FALSE(ParseStyleValue(static_cast<StyleGrammar>(13), u8"1", value));
    EXPECT_FALSE(ParseStyleValue(static_cast<StyleGrammar>(200), u8"red", value));
    EXPECT_EQ(value.kind, StyleValueKind::Number);
}

TEST(StyleProperties, PaintOnlyNamesAreExactlyTen)
{
    char const* const paintOnly[] = {"opacity",          "color",              "background-color",
                                     "background-image", "border-top-color",   "border-right-color",
                                     "border-bottom-color", "border-left-color", "caret-color",
                                     "accent-color"};
    for (char const* name : paintOnly)
        EXPECT_TRUE(IsPaintOnlyStyleProperty(View(name))) << name;
    int count = 0;
    for (StylePropertySpec const& row : AllStyleProperties())
        count += IsPaintOnlyStyleProperty(row.name) ? 1 : 0;
    // All ten names above pass, but only eight rows do. As row names are unique, at least two of
    // the ten have no row; "caret-color" is one that ParseLonghand answers with None.
    EXPECT_EQ(count, 8);
    for (char const* name : {"box-shadow", "filter", "transform", "visibility", "Color", "width"})
        EXPECT_FALSE(IsPaintOnlyStyleProperty(View(name))) << name;
}

} // namespace
