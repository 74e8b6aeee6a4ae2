/*
 * Pins down how numbers cross between Variant and double: ScriptNumbers::Of reads a Variant into a
 * double and reports whether it held a number, and ScriptNumbers::As turns a double into a Variant
 * of a requested type. The cases for As cover wrapping, truncation and saturation, and targets
 * that are no number. Held unpacks the results, checking the stored type before the value is
 * compared.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/ScriptNumbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::script
{
namespace
{

using core::TypeOf;
using core::Variant;

// A reflected class that is no number, used as a conversion target.
class Reflected final : public core::Object
{
public:
    static core::TypeInfo const& StaticType()
    {
        // A function-local static gives one TypeInfo with a stable address, which callers can pass
        // on as a pointer.
        static core::TypeInfo const info =
            core::MakeTypeInfo<Reflected>("Reflected", "rtti::scripttest", &core::Object::StaticType(), 0);
        return info;
    }
};

// Falls back to T{} on a type mismatch, so storage of another type is not read through the wrong
// pointer. The EXPECT above it still fails the test, even where the expected value happens to be
// zero.
template <class T>
T Held(Variant const& value)
{
    EXPECT_TRUE(value.Is<T>());
    return value.Is<T>() ? *static_cast<T const*>(value.Data()) : T{};
}

TEST(ScriptNumbers, OfReadsEveryNumericTypeAndRefusesTheRest)
{
    struct Case
    {
        Variant value;
        double expected;
        bool ok;
    };
    // The largest u64, 2^64 - 1, has no exact double and rounds up to 2^64, hence the expected
    // value ending in 616. A String holding "12" is refused because text is not parsed.
    Case const cases[] = {
        {Variant::From<core::u8>(200), 200.0, true},
        {Variant::From<core::i8>(-5), -5.0, true},
        {Variant::From<core::u16>(65535), 65535.0, true},
        {Variant::From<core::i16>(-300), -300.0, true},
        {Variant::From<core::i32>(-7), -7.0, true},
        {Variant::From<core::u32>(4000000000u), 4000000000.0, true},
        {Variant::From<core::i64>(-9000000000ll), -9000000000.0, true},
        {Variant::From<core::u64>(18446744073709551615ull), 18446744073709551616.0, true},
        {Variant::From<float>(1.5f), 1.5, true},
        {Variant::From<double>(-2.25), -2.25, true},
        {Variant::From<bool>(true), 1.0, true},
        {Variant::From<bool>(false), 0.0, true},
        {Variant::From(core::String(u8"12")), 0.0, false},
        {Variant(), 0.0, false},
        {Variant::From(core::Float3{1.0f, 2.0f, 3.0f}), 0.0, false},
    };
    for (Case const& item : cases)
    {
        // Starts as the opposite of the expected answer, so Of must write the flag on success and
        // on refusal alike.
        bool ok = !item.ok;
        EXPECT_EQ(ScriptNumbers::Of(item.value, ok), item.expected);
        EXPECT_EQ(ok, item.ok);
    }
}

TEST(ScriptNumbers, AsConvertsToEachTargetAsListed)
{
    // Wraps modulo 2^32: 2^32 + 7 leaves 7. The narrower types wrap too, for example 300 - 256 =
    // 44 for u8.
    EXPECT_EQ(Held<core::u32>(ScriptNumbers::As(4294967296.0 + 7.0, &TypeOf<core::u32>())), 7u);
    EXPECT_EQ(Held<core::u8>(ScriptNumbers::As(300.0, &TypeOf<core::u8>())), 44);
    // Fractions are cut toward zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(-2.9, &TypeOf<core::i32>())), -2);
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(2.9, &TypeOf<core::i32>())), 2);
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(-1.0, &TypeOf<core::i32>())), -1);
    EXPECT_EQ(Held<core::i64>(ScriptNumbers::As(-9000000000.5, &TypeOf<core::i64>())), -9000000000ll);
    // 1.5 times 2^63 lies above the i64 maximum but fits u64, so this value must not be clamped to
    // the signed range.
    EXPECT_EQ(Held<core::u64>(ScriptNumbers::As(9223372036854775808.0 * 1.5, &TypeOf<core::u64>())),
              13835058055282163712ull);
    EXPECT_EQ(Held<core::u64>(ScriptNumbers::As(-1.0, &TypeOf<core::u64>())), 18446744073709551615ull);
    // 40000 - 65536 = -25536: the low 16 bits are kept and read as signed. The i8 case works
    // alike, 200 - 256 = -56.
    EXPECT_EQ(Held<core::i16>(ScriptNumbers::As(40000.0, &TypeOf<core::i16>())), -25536);
    EXPECT_EQ(Held<core::u16>(ScriptNumbers::As(-1.0, &TypeOf<core::u16>())), 65535);
    EXPECT_EQ(Held<core::i8>(ScriptNumbers::As(200.0, &TypeOf<core::i8>())), -56);
    EXPECT_EQ(Held<float>(ScriptNumbers::As(0.1, &TypeOf<float>())), 0.1f);
    // Bool asks whether the number differs from zero, with no truncation first: 0.5 is true,
    // negative zero equals zero and is false, and NaN is unequal to zero and so true.
    EXPECT_TRUE(Held<bool>(ScriptNumbers::As(0.5, &TypeOf<bool>())));
    EXPECT_FALSE(Held<bool>(ScriptNumbers::As(-0.0, &TypeOf<bool>())));
    EXPECT_TRUE(Held<bool>(ScriptNumbers::As(std::nan(""), &TypeOf<bool>())));
}

TEST(ScriptNumbers, AsKeepsTheDoubleForTargetsThatAreNoNumber)
{
    // A null target is allowed and gives a double, just like an unsuitable type.
    core::TypeInfo const* const targets[] = {&Reflected::StaticType(), nullptr, &TypeOf<double>(),
                                             &TypeOf<core::String>()};
    for (core::TypeInfo const* target : targets)
        EXPECT_EQ(Held<double>(ScriptNumbers::As(1.5, target)), 1.5);
}

// Out of every integer's range: defined results, no undefined conversion
// (the sanitizer build traps on one).
TEST(ScriptNumbers, AsGivesDefinedResultsOutsideTheIntegerRanges)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    // NaN becomes 0 for integers, unlike bool, where it is true.
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(nan, &TypeOf<core::i32>())), 0);
    EXPECT_EQ(Held<core::u64>(ScriptNumbers::As(nan, &TypeOf<core::u64>())), 0u);
    EXPECT_EQ(Held<core::u8>(ScriptNumbers::As(nan, &TypeOf<core::u8>())), 0);
    // Values beyond i32, i64 and u64 stop at the nearest limit.
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(inf, &TypeOf<core::i32>())), std::numeric_limits<core::i32>::max());
    EXPECT_EQ(Held<core::i32>(ScriptNumbers::As(-inf, &TypeOf<core::i32>())), std::numeric_limits<core::i32>::min());
    EXPECT_EQ(Held<core::i64>(ScriptNumbers::As(1e300, &TypeOf<core::i64>())), std::numeric_limits<core::i64>::max());
    EXPECT_EQ(Held<core::i64>(ScriptNumbers::As(-1e300, &TypeOf<core::i64>())), std::numeric_limits<core::i64>::min());
    EXPECT_EQ(Held<core::u64>(ScriptNumbers::As(1e300, &TypeOf<core::u64>())), std::numeric_limits<core::u64>::max());
    // The 32-bit intermediate saturates to 0x7FFFFFFF, whose low bits remain.
    EXPECT_EQ(Held<core::u8>(ScriptNumbers::As(1e300, &TypeOf<core::u8>())), 0xFF);
    // The lower 32-bit limit is 0x80000000, whose low 16 bits are all zero.
    EXPECT_EQ(Held<core::u16>(ScriptNumbers::As(-inf, &TypeOf<core::u16>())), 0);
    // A signed 32-bit limit would give 0x7FFFFFFF here; the low half of a saturated 64-bit value
    // gives all ones.
    EXPECT_EQ(Held<core::u32>(ScriptNumbers::As(1e300, &TypeOf<core::u32>())), 0xFFFFFFFFu);
    EXPECT_TRUE(std::isinf(Held<float>(ScriptNumbers::As(1e300, &TypeOf<float>()))));
}

} // namespace
} // namespace foundation::script
