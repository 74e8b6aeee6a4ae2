/*
 * Checks how reflected values become text, numbers and values of other types, first through
 * FormatVariant, NumberOf and ConvertVariant and then through ParseForProperty, which reads style
 * texts. The conversion tables keep their expected results as f64, so integers, floats and flags
 * share one table; NumberIn brings a converted variant back to that form, and NaN marks a row that
 * must come out empty. ParseForProperty takes its target type from a PropertyInfo, so
 * ConvertedThing and its type record supply properties of several types, fetched by name.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Style/CssValues.h"

#include "Foundation/Gui/GuiTestSupport.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

namespace
{

using namespace foundation;
using namespace foundation::gui;
using foundation::gui::testing::Text;
using foundation::gui::testing::View;

core::Variant TextVariant(char const* text)
{
    return core::Variant::From<String>(String(View(text)));
}

std::string Formatted(core::Variant const& value)
{
    return Text(FormatVariant(value));
}

// The number a converted variant holds as a double, NaN when it holds none.
f64 NumberIn(core::Variant const& value)
{
    // NumberOf leaves its output alone when it finds no number, so this NaN survives as the answer
    // for such a variant.
    f64 x = std::numeric_limits<f64>::quiet_NaN();
    detail::NumberOf(value, x);
    return x;
}

TEST(ValueConversion, FormatVariantWritesWholeNumbersWithoutFraction)
{
    EXPECT_EQ(Formatted(core::Variant::From<f32>(2.0f)), "2");
    EXPECT_EQ(Formatted(core::Variant::From<f32>(0.5f)), "0.5");
    // This row and the next sit on both sides of a switch in notation: 1e15 is written with an
    // exponent, while the whole number just below it still gets its fifteen digits.
    EXPECT_EQ(Formatted(core::Variant::From<f64>(1e15)), "1e+15");
    EXPECT_EQ(Formatted(core::Variant::From<f64>(999999999999999.0)), "999999999999999");
    EXPECT_EQ(Formatted(core::Variant::From<i32>(-7)), "-7");
    EXPECT_EQ(Formatted(core::Variant::From<u64>(42)), "42");
    EXPECT_EQ(Formatted(core::Variant::From<bool>(true)), "true");
    // A colour has no text form here and gives the same empty string as an empty variant, so empty
    // output does not tell the two apart.
    EXPECT_EQ(Formatted(core::Variant::From<Color>(Color::Red)), "");
    EXPECT_EQ(Formatted(core::Variant()), "");
    // Text passes through with its outer spaces; trimming belongs to the conversion to a number,
    // as the " 42 " row further down shows.
    EXPECT_EQ(Formatted(TextVariant(" as is ")), " as is ");
    // A float far beyond the 64-bit range is whole: formatted as a double,
    // without a detour through an integer.
    EXPECT_EQ(Formatted(core::Variant::From<f32>(1e30f)), Text(core::Format(u8"{}", f64(1e30f))));
    // The expected text comes from Format, so the test holds the two to the same spelling of NaN
    // without fixing what that spelling is.
    EXPECT_EQ(Formatted(core::Variant::From<f32>(std::numeric_limits<f32>::quiet_NaN())),
              Text(core::Format(u8"{}", std::numeric_limits<f32>::quiet_NaN())));
}

// The inline tests for i32 and f64 answer what the full chain of tests
// answers, and leave the number alone where it finds none.
TEST(ValueConversion, NumberOfReadsAsTheFullTestsDo)
{
    // Source for the CopyOf row, which builds its i32 variant from a type record and a pointer
    // instead of through From.
    i32 const copied = -12;
    core::Variant const rows[] = {
        core::Variant::From<i32>(-7),
        core::Variant::From<i32>(std::numeric_limits<i32>::max()),
        core::Variant::From<i32>(std::numeric_limits<i32>::min()),
        core::Variant::From<f64>(2.5),
        core::Variant::From<f64>(-0.0),
        core::Variant::From<f64>(0.1),
        core::Variant::From<f64>(std::numeric_limits<f64>::infinity()),
        core::Variant::From<f64>(std::numeric_limits<f64>::quiet_NaN()),
        core::Variant::CopyOf(core::TypeOf<i32>(), &copied),
        core::Variant::From<f32>(0.25f),
        core::Variant::From<i64>(-(i64(1) << 40)),
        core::Variant::From<u32>(4000000000u),
        core::Variant::From<u64>(u64(1) << 63),
        core::Variant::From<bool>(true),
        core::Variant::From<Float2>(Float2{1.0f, 2.0f}),
        TextVariant("3"),
        core::Variant(),
    };
    for (usize i = 0; i < std::size(rows); ++i)
    {
        // Both outputs start from the same value, which no row holds. If one of the two functions
        // writes to its output where the other leaves it alone, the bytes compared below differ.
        f64 const untouched = -1234.5;
        f64 fast = untouched;
        f64 full = untouched;
        bool const fastFound = detail::NumberOf(rows[i], fast);
        bool const fullFound = detail::NumberOfOther(rows[i], full);
        EXPECT_EQ(fastFound, fullFound) << "row " << i;
        // Bytes are compared because == would fail the NaN row, where nothing equals itself, and
        // would let 0.0 pass for -0.0.
        EXPECT_EQ(std::memcmp(&fast, &full, sizeof fast), 0) << "row " << i << ": " << fast << " against " << full;
    }
}

// Halves round away from zero (2.5 to 3, -2.5 to -3), and texts must be a number as a whole: outer
// spaces are dropped, but a leading plus or a trailing unit gives an empty result. A NaN held as
// f64 becomes 0 for an integer target, whereas the text "nan" is refused.
TEST(ValueConversion, ConvertVariantRoundsReadsAndRefuses)
{
    core::TypeInfo const& toInt = core::TypeOf<i32>();
    core::TypeInfo const& toLong = core::TypeOf<i64>();
    core::TypeInfo const& toUnsigned = core::TypeOf<u32>();
    core::TypeInfo const& toUnsignedLong = core::TypeOf<u64>();
    core::TypeInfo const& toDouble = core::TypeOf<f64>();
    core::TypeInfo const& toFloat = core::TypeOf<f32>();
    core::TypeInfo const& toBool = core::TypeOf<bool>();
    f64 const nan = std::numeric_limits<f64>::quiet_NaN();
    f64 const inf = std::numeric_limits<f64>::infinity();
    struct Case
    {
        core::Variant value;
        core::TypeInfo const* target;
        // NaN for an empty result.
        f64 expected;
    };
    // The 64-bit limits cannot be held exactly in f64: 9223372036854775807.0 is really 2 to the
    // power of 63. NumberIn rounds the converted i64 in the same way, so the saturated rows
    // compare equal, but neighbouring integers that round to the same double cannot be told apart
    // here.
    Case const cases[] = {
        {TextVariant(" 42 "), &toInt, 42},
        {TextVariant("2.5"), &toInt, 3},
        {TextVariant("-2.5"), &toInt, -3},
        {TextVariant("1e3"), &toDouble, 1000},
        {TextVariant("abc"), &toInt, nan},
        {TextVariant("-5"), &toUnsigned, 0},
        {TextVariant("true"), &toBool, 1},
        {TextVariant("1"), &toBool, 1},
        {TextVariant("0.0"), &toBool, 0},
        {TextVariant("yes"), &toBool, nan},
        {TextVariant(""), &toBool, nan},
        {TextVariant("TRUE"), &toBool, nan},
        {TextVariant("+1"), &toInt, nan},
        {TextVariant("1px"), &toInt, nan},
        // Texts that read as not-a-number or infinite are no numbers.
        {TextVariant("nan"), &toDouble, nan},
        {TextVariant("NaN"), &toInt, nan},
        {TextVariant("inf"), &toFloat, nan},
        {TextVariant("-Infinity"), &toLong, nan},
        {core::Variant::From<f64>(3.7), &toLong, 4},
        {core::Variant::From<bool>(false), &toFloat, 0},
        {core::Variant::From<f32>(0.49f), &toInt, 0},
        {core::Variant::From<Color>(Color::Red), &toFloat, nan},
        {core::Variant(), &toInt, nan},
        // Integer targets: NaN and infinities give 0, out-of-range values
        // saturate, unsigned targets take no negatives.
        {core::Variant::From<f64>(nan), &toInt, 0},
        {core::Variant::From<f64>(inf), &toLong, 0},
        {core::Variant::From<f64>(-inf), &toUnsigned, 0},
        {core::Variant::From<f64>(1e10), &toInt, 2147483647.0},
        {core::Variant::From<f64>(-1e10), &toInt, -2147483648.0},
        {core::Variant::From<f64>(1e10), &toUnsigned, 4294967295.0},
        {core::Variant::From<f64>(4294967296.0), &toUnsigned, 4294967295.0},
        {TextVariant("1e30"), &toLong, 9223372036854775807.0},
        {TextVariant("-1e30"), &toLong, -9223372036854775808.0},
        {TextVariant("1e30"), &toUnsignedLong, 18446744073709551615.0},
        {core::Variant::From<f64>(-0.4), &toUnsignedLong, 0},
        {core::Variant::From<i64>(-3), &toUnsignedLong, 0},
    };
    for (Case const& c : cases)
    {
        core::Variant const converted = ConvertVariant(c.value, *c.target);
        // The name in a type record may be null, and appending a null pointer to a string is
        // undefined.
        std::string const what = Formatted(c.value) + " to " + (c.target->name != nullptr ? c.target->name : "?");
        // Needs isnan, since a comparison with NaN by == is false even for NaN itself.
        if (std::isnan(c.expected))
        {
            EXPECT_TRUE(converted.IsEmpty()) << what;
            continue;
        }
        ASSERT_FALSE(converted.IsEmpty()) << what;
        // The number alone would hide a wrong type, as an f64 holding 42 reads the same as an i32
        // holding 42. The emptiness check above has to come first, because Type() is dereferenced
        // here.
        ASSERT_EQ(converted.Type()->id, c.target->id) << what;
        EXPECT_EQ(NumberIn(converted), c.expected) << what;
    }

    // Text targets and same-type copies.
    core::Variant const five = ConvertVariant(core::Variant::From<i32>(5), core::TypeOf<String>());
    ASSERT_TRUE(five.Is<String>());
    EXPECT_EQ(Text(*static_cast<String const*>(five.Data())), "5");
    core::Variant const red = ConvertVariant(core::Variant::From<Color>(Color::Red), core::TypeOf<Color>());
    ASSERT_TRUE(red.Is<Color>());
    EXPECT_TRUE(gui::testing::NearColor(*static_cast<Color const*>(red.Data()), Color::Red));
    // ConvertVariant gives nothing for text to colour; ParseForProperty is what reads "#0f0"
    // further down.
    EXPECT_TRUE(ConvertVariant(TextVariant("1"), core::TypeOf<Color>()).IsEmpty());
}

// Exists for its property types; the tests read its type record and create no object of it.
struct ConvertedThing
{
    f32 size = 0.0f;
    Color tint;
    bool flag = false;
    String label;
    i32 count = 0;
    f64 ratio = 0.0;
};

// The record is built on the first call and kept in a static, so the PropertyInfo references that
// PropertyNamed returns stay good until the program ends.
core::TypeInfo const& ConvertedThingType()
{
    static core::TypeData const data = [] {
        core::TypeBuilder<ConvertedThing> builder("ConvertedThing", "rtti::test");
        builder.Property<&ConvertedThing::size>("size")
            .Property<&ConvertedThing::tint>("tint")
            .Property<&ConvertedThing::flag>("flag")
            .Property<&ConvertedThing::label>("label")
            .Property<&ConvertedThing::count>("count")
            .Property<&ConvertedThing::ratio>("ratio");
        return builder.Build();
    }();
    return data.info;
}

// Searches the record by name. An unknown name is reported as a failure and the first property
// returned, so the caller still gets a usable reference.
core::PropertyInfo const& PropertyNamed(char const* name)
{
    core::TypeInfo const& type = ConvertedThingType();
    for (u32 i = 0; i < type.propertyCount; ++i)
    {
        if (std::string(type.properties[i].name) == name)
            return type.properties[i];
    }
    ADD_FAILURE() << name;
    return type.properties[0];
}

TEST(ValueConversion, ParseForPropertyReadsStyleTexts)
{
    // The two font sizes differ so that mixing them up shows: 1.5em is 1.5 * 16 = 24 and 2rem +
    // 4px is 2 * 10 + 4 = 24, while the wrong base would give 15 and 36.
    LengthContext context;
    context.fontSize = 16.0f;
    context.rootFontSize = 10.0f;
    f64 const nan = std::numeric_limits<f64>::quiet_NaN();
    struct Case
    {
        char const* property;
        char const* text;
        f64 expected;
    };
    // Style texts follow other rules than ConvertVariant: "yes" and "no" are flags here, and "1e3"
    // is refused as a length. A percentage is accepted but yields 0, as the context is given no
    // size to take it of. A whole-number property still rounds, 7.6 to 8.
    Case const cases[] = {
        {"size", "12", 12},
        {"size", "1.5em", 24},
        {"size", "50%", 0},
        {"size", "calc(2rem + 4px)", 24},
        {"size", "1e3", nan},
        {"size", "wide", nan},
        {"flag", "no", 0},
        {"flag", " yes ", 1},
        {"flag", "maybe", nan},
        {"count", "7.6", 8},
        {"count", "seven", nan},
        {"ratio", " 0.25 ", 0.25},
    };
    for (Case const& c : cases)
    {
        core::Variant const value = detail::ParseForProperty(PropertyNamed(c.property), View(c.text), context);
        if (std::isnan(c.expected))
        {
            EXPECT_TRUE(value.IsEmpty()) << c.property << " " << c.text;
            continue;
        }
        ASSERT_FALSE(value.IsEmpty()) << c.property << " " << c.text;
        EXPECT_EQ(value.Type()->id, PropertyNamed(c.property).type->id) << c.text;
        EXPECT_NEAR(NumberIn(value), c.expected, 1e-6) << c.property << " " << c.text;
    }

    core::Variant const green = detail::ParseForProperty(PropertyNamed("tint"), u8"#0f0", context);
    ASSERT_TRUE(green.Is<Color>());
    EXPECT_TRUE(gui::testing::NearColor(*static_cast<Color const*>(green.Data()), Color::Green));
    EXPECT_TRUE(detail::ParseForProperty(PropertyNamed("tint"), u8"not-a-colour", context).IsEmpty());
    core::Variant const label = detail::ParseForProperty(PropertyNamed("label"), u8" a b ", context);
    ASSERT_TRUE(label.Is<String>());
    // The outer spaces go and the inner one stays.
    EXPECT_EQ(Text(*static_cast<String const*>(label.Data())), "a b");
}

} // namespace
