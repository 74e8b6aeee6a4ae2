// GUI values: printing, conversions and the order rows sort by.
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Items/Variant.h"

#include "ItemModelTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::gui
{
namespace
{

using testing::ModelText;

TEST(GuiVariant, FloatToStringCutsToThreeDecimals)
{
    struct Case
    {
        double value;
        char const* text;
    };
    // Digits past the third are cut, not rounded: 2.0 / 3.0 gives 0.666. A value below zero keeps
    // its sign even if no digit is left, so -0.0001 prints "-0", while negative zero is not below
    // zero and prints "0". The last literal has no exact double and is already ...992 when it is
    // passed in.
    Case const cases[] = {
        {2.0, "2"},      {2.5, "2.5"},     {-1.25, "-1.25"}, {3.14159, "3.141"},
        {2.0 / 3.0, "0.666"}, {0.0001, "0"}, {-0.0001, "-0"}, {-0.0, "0"},
        {123456789.5, "123456789.5"}, {-9007199254740993.0, "-9007199254740992"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ModelText(Variant::FloatToString(c.value)), c.text) << c.value;
}

TEST(GuiVariant, OutOfRangeFloatsPrintThroughTheGeneralFormatter)
{
    // Truncation to 64 bits has no value for these: they must print as the
    // core formatter writes them, never as garbage digits.
    double const inf = std::numeric_limits<double>::infinity();
    // The last value is 2^63, the first positive double too large for 64 signed bits; converting
    // it to an integer would be undefined. Doubles just below it are 1024 apart, which makes
    // 9223372036854774784 the largest that still fits.
    for (double value : {inf, -inf, std::nan(""), 1e300, -1e300, 9223372036854775808.0})
    {
        std::string const text = ModelText(Variant::FloatToString(value));
        // Compared with the formatter's own output and not with fixed text, so the spelling of
        // infinity and NaN is left to the formatter.
        EXPECT_EQ(text, ModelText(core::Format(u8"{}", value))) << value;
        EXPECT_FALSE(text.empty());
    }
    // The largest magnitude below 2^63 still takes the digit path.
    EXPECT_EQ(ModelText(Variant::FloatToString(9223372036854774784.0)), "9223372036854774784");
}

TEST(GuiVariant, ToStringOfEachType)
{
    ColorGradient gradient;
    gradient.colorStops.PushBack({0.0f, {0, 0, 0, 1}});
    gradient.colorStops.PushBack({1.0f, {1, 1, 1, 1}});
    core::CurveKey const keys[3] = {};
    struct Case
    {
        Variant value;
        char const* text;
    };
    // Colours print as red, green, blue, alpha in two hex digits each, clamped to 0..1 first: 0.5
    // * 255 = 127.5 rounds to 128, or 80, while -1 gives 00 and 2 gives FF. INT64_MIN is listed
    // because its magnitude does not fit in an i64, so it cannot be printed by simply negating it.
    Case const cases[] = {
        {Variant(), ""},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(0), "0"},
        {Variant(-42), "-42"},
        {Variant(INT64_MIN), "-9223372036854775808"},
        {Variant(1.5), "1.5"},
        {Variant(u8"word"), "word"},
        {Variant(core::Color(0, 0.5f, 1, 1)), "#0080FFFF"},
        {Variant(core::Color(-1, 2, 0.5f, 0)), "#00FF8000"},
        {Variant::FromCurve({keys, 3}), "3 keys"},
        {Variant(gradient), "2 colours, 0 alphas"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ModelText(c.value.ToString()), c.text) << c.text;
}

TEST(GuiVariant, ConversionsOnlyWhereTheTypeAllows)
{
    EXPECT_FALSE(Variant(0.5).AsBool());
    EXPECT_TRUE(Variant(3).AsBool());
    EXPECT_FALSE(Variant(u8"true").AsBool());
    // Conversion to an integer cuts toward zero; rounding down would give -3.
    EXPECT_EQ(Variant(-2.7).AsInt(), -2);
    EXPECT_EQ(Variant(2.7).AsInt(), 2);
    // A bool is not a number here: true gives 0, the fallback, and not 1.
    EXPECT_EQ(Variant(true).AsInt(), 0);
    EXPECT_EQ(Variant(7).AsFloat(), 7.0);
    // AsString returns only text that is held as text; turning other types into text is the work
    // of ToString.
    EXPECT_TRUE(Variant(5).AsString().IsEmpty());
    EXPECT_EQ(Variant(u8"x").GetType(), Variant::Type::String);
    // The fallback colour of a value that is not a colour is opaque.
    EXPECT_EQ(Variant(5).AsColor().a, 1.0f);
    EXPECT_EQ(Variant(1.5f).GetType(), Variant::Type::Float);
}

TEST(GuiVariant, AsIntSaturatesOutsideTheIntegerRange)
{
    double const inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double value;
        i64 expected;
    };
    // NaN has no nearest integer and gives 0; other values out of range stop at the nearer limit.
    // -2^63 is exactly INT64_MIN and in range, while +2^63 is one past INT64_MAX and saturates.
    // The last entry, 2^63 - 1024, must come through unchanged.
    Case const cases[] = {
        {std::nan(""), 0},          {inf, INT64_MAX},           {-inf, INT64_MIN},
        {1e300, INT64_MAX},         {-1e300, INT64_MIN},        {9223372036854775808.0, INT64_MAX},
        {-9223372036854775808.0, INT64_MIN}, {9223372036854774784.0, 9223372036854774784LL},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Variant(c.value).AsInt(), c.expected) << c.value;
}

TEST(GuiVariant, CompareOrdersTypesThenValues)
{
    double const nan = std::nan("");
    struct Case
    {
        char const* name;
        Variant a;
        Variant b;
        int expected;
    };
    // Types rank as empty, bool, number, string, colour, and values count only within a rank. Int
    // and Float share one, so 2 equals 2.0. Text compares by unsigned bytes: "B" (0x42) comes
    // before "a" (0x61), and é, which starts with 0xC3 in UTF-8, after "z" (0x7A). Comparisons
    // with NaN give 1 whichever side it is on, so swapping the operands does not flip the sign.
    Case const cases[] = {
        {"Int 2 = Float 2.0", Variant(2), Variant(2.0), 0},
        {"Int 3 > Float 2.5", Variant(3), Variant(2.5), 1},
        {"Float 2.5 < Int 3", Variant(2.5), Variant(3), -1},
        {"empty < bool", Variant(), Variant(false), -1},
        {"bool < number", Variant(true), Variant(-100), -1},
        {"number < string", Variant(1e300), Variant(u8""), -1},
        {"false < true", Variant(false), Variant(true), -1},
        {"B < a", Variant(u8"B"), Variant(u8"a"), -1},
        {"ab < abc", Variant(u8"ab"), Variant(u8"abc"), -1},
        {"bytes unsigned", Variant(u8"\u00e9"), Variant(u8"z"), 1},
        {"equal texts", Variant(u8"x"), Variant(u8"x"), 0},
        {"NaN against 1", Variant(nan), Variant(1.0), 1},
        {"1 against NaN", Variant(1.0), Variant(nan), 1},
        {"NaN against itself", Variant(nan), Variant(nan), 1},
        {"Int against NaN", Variant(1), Variant(nan), 1},
        {"colour by green", Variant(core::Color(1, 0, 0, 1)), Variant(core::Color(1, 0.5f, 0, 1)), -1},
        {"colour NaN", Variant(core::Color(nan, 0, 0, 1)), Variant(core::Color(0, 0, 0, 1)), 1},
        {"string < colour", Variant(u8"z"), Variant(core::Color()), -1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.a.Compare(c.b), c.expected) << c.name;
}

TEST(GuiVariant, CurvesAndGradientsCompareBySizeThenFields)
{
    core::CurveKey a[2] = {};
    core::CurveKey b[2] = {};
    // The shorter curve comes first, before any key is looked at.
    EXPECT_EQ(Variant::FromCurve({a, 1}).Compare(Variant::FromCurve({a, 2})), -1);
    // Two separate arrays with equal keys compare as equal: contents count, not addresses.
    EXPECT_EQ(Variant::FromCurve({a, 2}).Compare(Variant::FromCurve({b, 2})), 0);
    // One differing field in the last key is enough to order curves of equal size.
    b[1].tangentMode = core::CurveTangentMode::Flat;
    EXPECT_EQ(Variant::FromCurve({a, 2}).Compare(Variant::FromCurve({b, 2})), -1);
    EXPECT_EQ(Variant::FromCurve({a, 2}).AsCurve().Size(), 2u);

    ColorGradient x;
    x.colorStops.PushBack({0.0f, {1, 0, 0, 1}});
    ColorGradient y = x;
    EXPECT_TRUE(x == y);
    EXPECT_EQ(Variant(x).Compare(Variant(y)), 0);
    y.interpolation = core::GradientInterpolation::OkLab;
    EXPECT_FALSE(x == y);
    EXPECT_EQ(Variant(x).Compare(Variant(y)), -1);
    y = x;
    // First y has one alpha stop and x none, so the count decides. Once x has a stop too, the
    // counts match and the value decides, 0.25 against 0.5.
    y.alphaStops.PushBack({0.0f, 0.5f});
    EXPECT_EQ(Variant(x).Compare(Variant(y)), -1);
    x.alphaStops.PushBack({0.0f, 0.25f});
    EXPECT_EQ(Variant(x).Compare(Variant(y)), -1);
    // Equality goes field by field with no shortcut for the same object, so a NaN makes a gradient
    // unequal even to itself.
    x.alphaStops[0].time = std::nanf("");
    EXPECT_FALSE(x == x);
}

TEST(GuiVariant, CopiesOwnTheirTextAndMovesLeaveTheSourceEmpty)
{
    // The text is long so that it needs storage of its own; a copy that merely shared it would be
    // caught after the move.
    Variant original(u8"a text long enough to leave the inline storage of a string");
    Variant copy = original;
    Variant moved = std::move(original);
    EXPECT_EQ(ModelText(copy.AsString()), ModelText(moved.AsString()));
    EXPECT_TRUE(original.AsString().IsEmpty()); // NOLINT(bugprone-use-after-move)
    ColorGradient gradient;
    gradient.colorStops.PushBack({0.0f, {1, 0, 0, 1}});
    // A single stop at 0 gives its colour at later positions too, here at 0.5.
    EXPECT_EQ(Variant(gradient).AsGradient().Evaluate(0.5f).r, 1.0f);
}

TEST(GuiVariant, CompareStringsAndFloatsHelpers)
{
    EXPECT_EQ(Variant::CompareStrings(u8"", u8""), 0);
    // When one text is the start of the other, the longer one is greater.
    EXPECT_EQ(Variant::CompareStrings(u8"abc", u8"ab"), 1);
    float const a[3] = {1, 2, 3};
    float const b[3] = {1, 2, 4};
    // The first difference decides, 3 against 4 at index 2. With a count of 2 that element is not
    // reached and the result is 0.
    EXPECT_EQ(Variant::CompareFloats(a, b, 3), -1);
    EXPECT_EQ(Variant::CompareFloats(b, a, 3), 1);
    EXPECT_EQ(Variant::CompareFloats(a, b, 2), 0);
}

} // namespace
} // namespace foundation::gui
