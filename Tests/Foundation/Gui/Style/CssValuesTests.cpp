/*
 * Pins down how style text becomes numbers, lengths, colours, booleans, angles and times, mostly
 * through tables that pair a text with whether it reads and what it gives. The parsers return an
 * Optional that is empty for a refused text, so the tests check for a value before they look at
 * it. A calc() length keeps one amount per unit, and ResolveLengthValue later turns it into pixels
 * with the font and viewport sizes of a LengthContext. The colour tables share ExpectColors, while
 * a large grid of hsl() colours comes from an included fixture.
 */
#include "Foundation/Gui/Style/CssValues.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <cmath>
#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::NearColor;
using foundation::gui::testing::View;

// ParseLength reads the number a text starts with and ignores what follows: "12px" gives 12,
// "1.2.3" gives 1.2, and "1e3" gives 1 because exponents are not read. At least one digit is
// required, before or after the point.
TEST(CssValues, DecimalReadingAndItsEdges)
{
    struct Case
    {
        char const* text;
        bool reads;
        float value;
    };
    Case const cases[] = {
        {"5.", true, 5.0f},         {".5", true, 0.5f},      {"-.5", true, -0.5f},    {"12px", true, 12.0f},
        {"1e3", true, 1.0f},        {" +7 ", true, 7.0f},    {"", false, 0},          {"+", false, 0},
        {"-", false, 0},            {"abc", false, 0},       {".", false, 0},         {"1.2.3", true, 1.2f},
        // Forty digits are no f32; the reading fails instead of giving inf.
        {"1000000000000000000000000000000000000000", false, 0},
        {"-1000000000000000000000000000000000000000", false, 0},
        {"340000000000000000000000000000000000000", true, 3.4e38f},
    };
    for (Case const& c : cases)
    {
        Optional<f32> const value = ParseLength(View(c.text));
        EXPECT_EQ(value.HasValue(), c.reads) << c.text;
        // The check above does not stop the test, so this condition keeps a missing value from
        // being dereferenced.
        if (value && c.reads)
        {
            EXPECT_FLOAT_EQ(*value, c.value) << c.text;
        }
    }
    // A fraction of hundreds of digits still reads as the number it starts with.
    std::string const longFraction = "0." + std::string(400, '5');
    ASSERT_TRUE(ParseLength(View(longFraction)));
    EXPECT_FLOAT_EQ(*ParseLength(View(longFraction)), 0.5555556f);
}

// Unlike ParseLength, ParseLengthValue must account for the whole text, so "10pixels" and "10pt"
// fail here. Units are lower case, a space may stand before them, and a number without one counts
// as px.
TEST(CssValues, LengthsReadWithTheirUnits)
{
    struct Case
    {
        char const* text;
        bool reads;
        float value;
        LengthUnit unit;
    };
    Case const cases[] = {
        {"10px", true, 10, LengthUnit::Px},    {"10", true, 10, LengthUnit::Px},
        {"10 px", true, 10, LengthUnit::Px},   {"+10px", true, 10, LengthUnit::Px},
        {"-2.5em", true, -2.5f, LengthUnit::Em}, {"50%", true, 50, LengthUnit::Percent},
        {"3rem", true, 3, LengthUnit::Rem},    {"4vw", true, 4, LengthUnit::Vw},
        {"5vh", true, 5, LengthUnit::Vh},      {"5.px", true, 5, LengthUnit::Px},
        {"10PX", false, 0, LengthUnit::Px},    {"10pt", false, 0, LengthUnit::Px},
        {"", false, 0, LengthUnit::Px},        {" \t ", false, 0, LengthUnit::Px},
        {"px", false, 0, LengthUnit::Px},      {"10pixels", false, 0, LengthUnit::Px},
        {"1000000000000000000000000000000000000000px", false, 0, LengthUnit::Px},
    };
    for (Case const& c : cases)
    {
        Optional<LengthValue> const length = ParseLengthValue(View(c.text));
        ASSERT_EQ(length.HasValue(), c.reads) << c.text;
        // Refused rows end here; their value and unit columns are not compared.
        if (!c.reads)
            continue;
        EXPECT_FLOAT_EQ(length->value, c.value) << c.text;
        EXPECT_EQ(length->unit, c.unit) << c.text;
    }
}

TEST(CssValues, CalcReadsTermsAndFailsOnWhatDoesNotAdd)
{
    struct Case
    {
        char const* text;
        bool reads;
        // px, em, rem, vw, vh, %
        float terms[6];
    };
    // Sums are collected per unit, and nested calc() or parentheses merge into the same six
    // amounts: "calc(1em + calc(2vw - 1vh) + 3rem)" gives em 1, rem 3, vw 2 and vh -1. One side of
    // a product must be a plain number, and so must a divisor, which may not be zero. A plain
    // number cannot be added to a length, so "10px + 2" fails. Spaces around the minus are
    // optional.
    Case const cases[] = {
        {"calc(100% - 20px)", true, {-20, 0, 0, 0, 0, 100}},
        {"calc(2 * 10px)", true, {20, 0, 0, 0, 0, 0}},
        {"calc(10px * 2)", true, {20, 0, 0, 0, 0, 0}},
        {"calc((1px + 2px) * 3)", true, {9, 0, 0, 0, 0, 0}},
        {"calc(10px-5px)", true, {5, 0, 0, 0, 0, 0}},
        {"calc(10px / 4)", true, {2.5f, 0, 0, 0, 0, 0}},
        {"calc(1em + calc(2vw - 1vh) + 3rem)", true, {0, 1, 3, 2, -1, 0}},
        {"calc( 10px )", true, {10, 0, 0, 0, 0, 0}},
        {"calc(10px * 2px)", false, {}},
        {"calc(10px + 2)", false, {}},
        {"calc(10px / 0)", false, {}},
        {"calc(10px / 2px)", false, {}},
        {"calc(5)", false, {}},
        {"calc(10pt)", false, {}},
        {"calc(10PX)", false, {}},
        {"calc((10px)", false, {}},
        {"calc(10px))", false, {}},
        {"calc(10px", false, {}},
        {"cal(10px)", false, {}},
        {"calc()", false, {}},
        // Finite terms whose sum or product is not.
        {"calc(300000000000000000000000000000000000000px + 300000000000000000000000000000000000000px)", false, {}},
        {"calc(300000000000000000000000000000000000000px * 10)", false, {}},
        {"calc(1000000000000000000000000000000000000000px - 1000000000000000000000000000000000000000px)", false, {}},
    };
    for (Case const& c : cases)
    {
        Optional<LengthValue> const length = ParseLengthValue(View(c.text));
        ASSERT_EQ(length.HasValue(), c.reads) << c.text;
        if (!c.reads)
            continue;
        // A calc() that reads is marked by its unit and has a value of 1; the amounts are found in
        // terms.
        EXPECT_EQ(length->unit, LengthUnit::Calc) << c.text;
        EXPECT_FLOAT_EQ(length->value, 1.0f) << c.text;
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(length->terms[i], c.terms[i]) << c.text << " term " << i;
    }
    // A plain zero is accepted where "calc(5)" is refused. It comes back as an ordinary 0 px and
    // not as a Calc value, so code that looks at terms must check the unit first.
    Optional<LengthValue> const zero = ParseLengthValue(u8"calc(0)");
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->unit, LengthUnit::Px);
    EXPECT_FLOAT_EQ(zero->value, 0.0f);
}

// The limit guards recursion that would otherwise go as deep as the text asks. Each kind of
// nesting is tried at 32 and at 33, so a limit that is off by one fails.
TEST(CssValues, NestingBeyondThirtyTwoLevelsFails)
{
    // The parenthesis of "calc(" is one of the groups, hence groups - 1 more of them: calc(2)
    // builds "calc((1px))". Plain parentheses and nested calc() calls meet the same limit.
    auto const calc = [](int groups) {
        return "calc(" + std::string(static_cast<std::size_t>(groups - 1), '(') + "1px" +
               std::string(static_cast<std::size_t>(groups), ')');
    };
    EXPECT_TRUE(ParseLengthValue(View(calc(32))));
    EXPECT_FALSE(ParseLengthValue(View(calc(33))));
    auto const nestedCalc = [](int levels) {
        std::string text = "1px";
        for (int i = 0; i < levels; ++i)
            text = "calc(" + text + ")";
        return text;
    };
    EXPECT_TRUE(ParseLengthValue(View(nestedCalc(32))));
    EXPECT_FALSE(ParseLengthValue(View(nestedCalc(33))));
    // Far deeper than any stack would hold without the limit.
    EXPECT_FALSE(ParseLengthValue(View(calc(100000))));

    // Nests in the first colour argument: mix(2) builds "color-mix(in srgb, color-mix(in srgb,
    // red, blue), blue)".
    auto const mix = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "color-mix(in srgb, ";
        text += "red";
        for (int i = 0; i < levels; ++i)
            text += ", blue)";
        return text;
    };
    EXPECT_TRUE(ParseColor(View(mix(32))));
    EXPECT_FALSE(ParseColor(View(mix(33))));
    EXPECT_FALSE(ParseColor(View(mix(5000))));
}

// The base is what percentages refer to, so "50%" of 300 gives 150. The other units ignore it.
TEST(CssValues, LengthsResolveAgainstTheirContext)
{
    // In order, the root font size, the element's font size, and the viewport's width and height.
    // The two font sizes differ so that mixing them up shows: 2em gives 32 and 2rem gives 40.
    LengthContext const context{20.0f, 16.0f, 800.0f, 600.0f};
    struct Case
    {
        char const* text;
        float base;
        float pixels;
    };
    // The calc() rows add their parts after each is resolved: 300 - 20 is 280, and 2em with 10vw
    // is 32 + 80, or 112.
    Case const cases[] = {
        {"12px", 0, 12},           {"2em", 0, 32},          {"2rem", 0, 40},
        {"10vw", 0, 80},           {"10vh", 0, 60},         {"50%", 300, 150},
        {"calc(100% - 20px)", 300, 280},
        {"calc(2em + 10vw)", 0, 112},
    };
    for (Case const& c : cases)
    {
        Optional<LengthValue> const length = ParseLengthValue(View(c.text));
        ASSERT_TRUE(length) << c.text;
        EXPECT_FLOAT_EQ(ResolveLengthValue(*length, context, c.base), c.pixels) << c.text;
    }
    // A unit number cast in by hand must not break the resolver: the bare value comes back as
    // pixels, and the base of 100 plays no part.
    LengthValue odd;
    odd.value = 7.0f;
    odd.unit = static_cast<LengthUnit>(9);
    EXPECT_FLOAT_EQ(ResolveLengthValue(odd, context, 100.0f), 7.0f);
}

// One row of a colour table. The colour is ignored when reads is false.
struct ColorCase
{
    char const* text;
    bool reads;
    Color color;
};

// The assertion leaves just this helper, so a wrong reads result skips the remaining rows while
// the calling test goes on. The count is passed along because the array arrives as a plain
// pointer.
void ExpectColors(ColorCase const* cases, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        Optional<Color> const color = ParseColor(View(cases[i].text));
        ASSERT_EQ(color.HasValue(), cases[i].reads) << cases[i].text;
        if (cases[i].reads)
        {
            EXPECT_TRUE(NearColor(*color, cases[i].color)) << cases[i].text;
        }
    }
}

// Values as CSS Color 4 and 5 define them.
TEST(CssValues, ColoursAgreeWithTheCssColourModules)
{
    // The first mix works out as follows: 25% of alpha 0.7 is 0.175 and 75% of alpha 0.2 is 0.15,
    // so the alpha is 0.325, red is 0.175 / 0.325 = 0.53846 and green 0.15 / 0.325 = 0.46154. Two
    // shares of 80% are scaled back to half each. Two shares of 20% also mix half and half, but
    // their sum of 40% becomes an alpha of 0.4. Mixing transparent with itself gives alpha 0,
    // where there is nothing to divide by, and the result is all zeros.
    ColorCase const cases[] = {
        {"#f00", true, {1, 0, 0, 1}},
        {"#ff0000", true, {1, 0, 0, 1}},
        {"#ff0000ff", true, {1, 0, 0, 1}},
        {"#ff000080", true, {1, 0, 0, 128.0f / 255.0f}},
        {"#1a2B3c", true, {26 / 255.0f, 43 / 255.0f, 60 / 255.0f, 1}},
        {"#abc", true, {0xaa / 255.0f, 0xbb / 255.0f, 0xcc / 255.0f, 1}},
        {"rgb(255,0,0)", true, {1, 0, 0, 1}},
        {"rgb(127, 64, 32)", true, {127 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1}},
        {"rgba(0,0,255,0.5)", true, {0, 0, 1, 0.5f}},
        {"rgba(10, 20, 30, 0)", true, {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 0}},
        {"red", true, {1, 0, 0, 1}},
        {"blue", true, {0, 0, 1, 1}},
        {"white", true, {1, 1, 1, 1}},
        {"black", true, {0, 0, 0, 1}},
        {"yellow", true, {1, 1, 0, 1}},
        {"cyan", true, {0, 1, 1, 1}},
        {"magenta", true, {1, 0, 1, 1}},
        {"transparent", true, {0, 0, 0, 0}},
        {"hsl(120, 100%, 50%)", true, {0, 1, 0, 1}},
        {"hsl(120deg, 100%, 50%)", true, {0, 1, 0, 1}},
        {"hsl(0, 100%, 50%)", true, {1, 0, 0, 1}},
        {"hsla(240, 100%, 50%, 0.25)", true, {0, 0, 1, 0.25f}},
        {"hsl(120deg 100% 50% / 0.5)", true, {0, 1, 0, 0.5f}},
        {"hsl(30, 100%, 50%)", true, {1, 0.5f, 0, 1}},
        // CSS Color 5: mixing premultiplied, then dividing back.
        {"color-mix(in srgb, rgba(255, 0, 0, 0.7) 25%, rgba(0, 255, 0, 0.2))", true, {0.53846f, 0.46154f, 0, 0.325f}},
        {"color-mix(in srgb, red, blue)", true, {0.5f, 0, 0.5f, 1}},
        {"color-mix(in srgb, red 25%, blue)", true, {0.25f, 0, 0.75f, 1}},
        {"color-mix(in srgb, red, blue 75%)", true, {0.25f, 0, 0.75f, 1}},
        {"color-mix(in srgb, red 80%, blue 80%)", true, {0.5f, 0, 0.5f, 1}},
        // Percentages summing below 100 scale the alpha.
        {"color-mix(in srgb, red 20%, blue 20%)", true, {0.5f, 0, 0.5f, 0.4f}},
        {"color-mix(in srgb, red 30%, blue 20%)", true, {0.6f, 0, 0.4f, 0.5f}},
        {"color-mix(in srgb, red, transparent)", true, {1, 0, 0, 0.5f}},
        {"color-mix(in srgb, transparent, transparent)", true, {0, 0, 0, 0}},
    };
    ExpectColors(cases, std::size(cases));
}

TEST(CssValues, HslGridAgreesWithColorsys)
{
    struct Row
    {
        char8_t const* text;
        float r;
        float g;
        float b;
    };
    // The include places its lines straight into this initialiser, so the fixture may hold nothing
    // but rows of a text and three channels. The alpha is not stored, and 1 is expected below.
    static constexpr Row kGrid[] = {
#include "Foundation/Gui/Style/Fixtures/HslGrid.inc"
    };
    // A fixture that lost or gained rows stops the build instead of quietly changing what is
    // covered.
    static_assert(std::size(kGrid) == 450);
    for (Row const& row : kGrid)
    {
        Optional<Color> const color = ParseColor(row.text);
        // Streams do not accept char8_t text, hence the casts for the message.
        ASSERT_TRUE(color) << reinterpret_cast<char const*>(row.text);
        EXPECT_TRUE(NearColor(*color, Color(row.r, row.g, row.b, 1.0f))) << reinterpret_cast<char const*>(row.text);
    }
}

// Where the dialect is not CSS, it does what it says.
TEST(CssValues, ColoursFollowTheDialectWhereItDiffersFromCss)
{
    // rgb() reads the leading number of each comma-separated part, so "0 255 0" is a single part
    // worth 0, and missing channels are 0. Its channels are not clamped, and an alpha of "50%"
    // stays 50, whereas hsl() turns it into 0.5 and limits a saturation of 300% to 100%. A hue of
    // "1turn" is read as 1 degree, which gives a green of 1/60, or 0.016667. An unclosed rgb()
    // still reads; an unclosed hsl() does not. In color-mix() a third colour is ignored, and
    // shares that add up to 0 fail.
    ColorCase const cases[] = {
        {"#ff00", false, {}},
        {"#ggg", false, {}},
        {"#ff00000", false, {}},
        {"#", false, {}},
        {"rgb(255)", true, {1, 0, 0, 1}},
        {"rgb(0 255 0)", true, {0, 0, 0, 1}},
        {"rgb(300,0,0)", true, {300.0f / 255.0f, 0, 0, 1}},
        {"rgb(-10,0,0)", true, {-10.0f / 255.0f, 0, 0, 1}},
        {"rgba(0,0,0,50%)", true, {0, 0, 0, 50}},
        {"rgb(1,2,3,0.5,9)", true, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 0.5f}},
        {"rgb(255,0,0", true, {1, 0, 0, 1}},
        {"rgb(1,2,)", false, {}},
        {"rgb()", false, {}},
        {"rgb(a,0,0)", false, {}},
        {"rgb(1000000000000000000000000000000000000000,0,0)", false, {}},
        {"hsl(120, 100, 50)", true, {0, 1, 0, 1}},
        {"hsl(-240, 100, 50)", true, {0, 1, 0, 1}},
        {"hsl(1turn, 100%, 50%)", true, {1, 0.016667f, 0, 1}},
        {"hsl(120, 100%, 50%, 50%)", true, {0, 1, 0, 0.5f}},
        {"hsl(120, 300%, 50%)", true, {0, 1, 0, 1}},
        {"hsl(120, 100%)", false, {}},
        {"hsl(x, 100%, 50%)", false, {}},
        {"hsl(120, 100%, 50%", false, {}},
        {"color-mix(in srgb, red 0%, blue 0%)", false, {}},
        {"color-mix(in hsl, red, blue)", false, {}},
        {"color-mix(in srgb-linear, red, blue)", true, {0.5f, 0, 0.5f, 1}},
        {"color-mix(in srgb, red, nosuch)", false, {}},
        {"color-mix(in srgb, red)", false, {}},
        {"color-mix(in srgb, red, blue, green)", true, {0.5f, 0, 0.5f, 1}},
        {"color-mix(in srgb, rgb(255, 0, 0) 25%, blue)", true, {0.25f, 0, 0.75f, 1}},
        {"green", true, {0, 1, 0, 1}},
        {"gray", true, {0.5f, 0.5f, 0.5f, 1}},
        {"grey", true, {0.5f, 0.5f, 0.5f, 1}},
        {"orange", true, {1, 0.647f, 0, 1}},
        {"Red", false, {}},
        {"RED", false, {}},
        {"purple", false, {}},
        {"  red  ", true, {1, 0, 0, 1}},
        {"", false, {}},
    };
    ExpectColors(cases, std::size(cases));
    // An exact comparison, because the dialect's gray is 0.5 and the CSS one is 128/255, about
    // 0.502, close enough for a looser check to miss.
    EXPECT_EQ(ParseColor(u8"gray")->r, 0.5f);
}

// A single comma switches the whole text to splitting at commas, so "a, b c, d" has three parts
// and "b c" stays together. Empty parts are dropped, which is why "1,,2,3" also gives three.
TEST(CssValues, ColourArgumentsSplitAtCommasElseAtSpacesAndSlashes)
{
    struct Case
    {
        char const* text;
        std::size_t count;
        char const* first;
        char const* last;
    };
    Case const cases[] = {
        {"1,,2,3", 3, "1", "3"},
        {"120 50% 50% / 0.5", 4, "120", "0.5"},
        {"a, b c, d", 3, "a", "d"},
        {"1,2,3,4,5", 4, "1", "4"},
        {"   ", 0, "", ""},
    };
    for (Case const& c : cases)
    {
        // Four is the most the splitter fills in. The row with five numbers checks that it stops
        // there, with "4" as the last part.
        StringView parts[4];
        std::size_t const count = detail::ColorArguments(View(c.text), parts);
        ASSERT_EQ(count, c.count) << c.text;
        // With no parts there is neither a first nor a last, and count - 1 would wrap around.
        if (count == 0)
            continue;
        EXPECT_EQ(foundation::gui::testing::Text(parts[0]), c.first) << c.text;
        EXPECT_EQ(foundation::gui::testing::Text(parts[count - 1]), c.last) << c.text;
    }
}

TEST(CssValues, BooleansAnglesAndTimes)
{
    EXPECT_EQ(*ParseBool(u8"yes"), true);
    EXPECT_EQ(*ParseBool(u8" 1 "), true);
    EXPECT_EQ(*ParseBool(u8"true"), true);
    EXPECT_EQ(*ParseBool(u8"no"), false);
    EXPECT_EQ(*ParseBool(u8"0"), false);
    EXPECT_EQ(*ParseBool(u8"false"), false);
    // These two check that the Optional is empty, not that it holds false. "no" above gives a
    // value; "True" gives none, since the words are case-sensitive.
    EXPECT_FALSE(ParseBool(u8"True"));
    EXPECT_FALSE(ParseBool(u8""));

    constexpr float kPi = 3.1415927f;
    struct Case
    {
        char const* text;
        bool reads;
        float value;
    };
    // Angles come back in radians, so 100grad and 90deg are both a quarter turn, pi / 2. A bare
    // "0" is the one number in this table that reads without a unit; "90" does not.
    Case const angles[] = {
        {"90deg", true, kPi / 2},     {"0.5turn", true, kPi},     {"100grad", true, kPi / 2},
        {"1rad", true, 1.0f},         {"0", true, 0.0f},          {"-45deg", true, -kPi / 4},
        {" 180 deg ", true, kPi},     {"90", false, 0},           {"deg", false, 0},
        {"90DEG", false, 0},          {"", false, 0},
    };
    for (Case const& c : angles)
    {
        Optional<f32> const angle = ParseAngle(View(c.text));
        ASSERT_EQ(angle.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_NEAR(*angle, c.value, 1e-6f) << c.text;
        }
    }
    // Times come back in seconds, so 250ms is 0.25. Here even a zero needs its unit, unlike an
    // angle, and a negative time is passed through.
    Case const times[] = {
        {"250ms", true, 0.25f}, {"2s", true, 2.0f},  {"1.5 s", true, 1.5f}, {"-1s", true, -1.0f},
        {"0s", true, 0.0f},     {"0", false, 0},     {"ms", false, 0},      {"5", false, 0},
        {"xs", false, 0},       {"", false, 0},
    };
    for (Case const& c : times)
    {
        Optional<f32> const time = ParseTime(View(c.text));
        ASSERT_EQ(time.HasValue(), c.reads) << c.text;
        if (c.reads)
        {
            EXPECT_FLOAT_EQ(*time, c.value) << c.text;
        }
    }
}

// A value that nothing has filled in has the kind None, opaque black as its colour, both origins
// at 50 and an empty text. Code that reads a field without setting it depends on these, so
// changing a default changes results elsewhere.
TEST(CssValues, FreshStyleValueHoldsTheDocumentedDefaults)
{
    StyleValue const value;
    EXPECT_EQ(value.kind, StyleValueKind::None);
    EXPECT_EQ(value.color.a, 1.0f);
    EXPECT_EQ(value.color.r, 0.0f);
    EXPECT_EQ(value.originX.unit, LengthUnit::Percent);
    EXPECT_EQ(value.originX.value, 50.0f);
    EXPECT_EQ(value.originY.value, 50.0f);
    EXPECT_EQ(value.length.unit, LengthUnit::Px);
    EXPECT_TRUE(value.text.IsEmpty());
}

} // namespace
