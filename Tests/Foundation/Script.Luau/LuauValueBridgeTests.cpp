/*
 * Checks what values become when they cross between C++ Variants and Luau, in both directions.
 * Engine values go in through SetGlobal and come back through GetGlobal, which takes no type hint.
 * Values that start as Luau expressions go through Converted, which evaluates the text and
 * converts it under a hint chosen by the test. As then requires an exact held type before reading
 * the value, so a case fails on a wrong type as well as on a wrong number.
 */
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/LuauContextFixture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <lua.hpp>
#include <string>

namespace foundation::script::testing
{
namespace
{

using core::ErrorCode;
using core::TypeInfo;
using core::Variant;

enum class Mood : int
{
    Calm = 0,
    Cross = 2,
};

// The static initialiser runs the enum builder on the first call only, so several tests can use
// the type without building it twice. The build comes before the lookup, so a caller that passes
// the result as a hint passes a described enum.
TypeInfo const& MoodType()
{
    static bool const built = []
    {
        core::EnumBuilder<Mood>("Mood", "rtti::luautest").Value("Calm", 0).Value("Cross", 2).Build();
        return true;
    }();
    (void)built;
    return core::TypeOf<Mood>();
}

// An engine object kept alive by the script values that hold it.
class Holder final : public core::Object
{
public:
    static TypeInfo const& StaticType()
    {
        // A function-local static keeps the record at one address, which matters because types are
        // handed around as pointers to their records.
        static TypeInfo const info =
            core::MakeTypeInfo<Holder>("LuauBridgeHolder", "rtti::luautest", &core::Object::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }

    // The four components are different and exact in binary, so a mixed-up component or a rounding
    // error would show in a plain equality check. The member-reference test borrows this field.
    core::Float4 tint{0.25f, 0.5f, 0.75f, 1.0f};
};

class LuauValueBridge : public LuauContextFixture
{
protected:
    // What the value at the top of the stack after running `source` as an
    // expression converts to, with `hint`.
    Variant Converted(char const* source, TypeInfo const* hint)
    {
        // The source lands on the right of an assignment, so it must be a Luau expression. The
        // global stays set after the call, until the next call overwrites it; the container test
        // relies on that to read the same table again.
        std::string const chunk = std::string("bridged = ") + source;
        Define(chunk);
        Variant result;
        // Capturing by reference lets the callback write into the local result; RunProtected has
        // finished with it before the function returns.
        auto read = [&](lua_State* state)
        {
            // The global is pushed last, so index -1 in the conversion below refers to it.
            lua_getfield(state, LUA_GLOBALSINDEX, "bridged");
            result = context->ToVariantForParam(state, -1, hint);
        };
        // EXPECT is needed here because ASSERT can't be used in a function that returns a value.
        // If the read fails before the assignment, the Variant stays empty and the type check in
        // As reports a second failure.
        EXPECT_EQ(context->RunProtected(read), 0);
        return result;
    }
};

// Reads a Variant as exactly T, with no conversion: an int held where a double is expected is a
// failure. T must be default-constructible for the fallback value.
template <class T>
T As(Variant const& value)
{
    // An empty Variant may have no type, so the null check keeps the failure message itself from
    // dereferencing null.
    EXPECT_TRUE(value.Is<T>()) << "held type: " << (value.Type() != nullptr ? value.Type()->name : "(none)");
    // The cast is reached only when the held type matches; otherwise the test goes on with T{}
    // after the recorded failure.
    return value.Is<T>() ? *static_cast<T const*>(value.Data()) : T{};
}

TEST_F(LuauValueBridge, NumbersArriveAsDoublesAndTakeTheHintedType)
{
    // An int goes in, yet GetGlobal gives back a double, because nothing records that the script
    // number began as an integer.
    context->SetGlobal(u8"seven", Variant::From(7));
    Define("function kind() return type(seven) .. ' ' .. tostring(seven) end");
    EXPECT_EQ(TextOf(Call("kind").Value()), "number 7");
    EXPECT_EQ(As<double>(context->GetGlobal(u8"seven")), 7.0);

    EXPECT_EQ(As<int>(Converted("7", &core::TypeOf<int>())), 7);
    // A bool hint leaves the number a double instead of turning it into true.
    EXPECT_EQ(As<double>(Converted("7", &core::TypeOf<bool>())), 7.0);
    EXPECT_EQ(As<double>(Converted("7", &core::TypeOf<double>())), 7.0);
    EXPECT_EQ(As<double>(Converted("7", nullptr)), 7.0);
    // 300 is 256 + 44, and only the low eight bits are kept, so the u8 is 44 and not the type's
    // maximum of 255.
    EXPECT_EQ(As<core::u8>(Converted("300", &core::TypeOf<core::u8>())), 44);
    EXPECT_EQ(As<float>(Converted("2.5", &core::TypeOf<float>())), 2.5f);
}

// Mood is declared over int, but a number converted under its hint is held as an i64. That is why
// 1e300 stops at the i64 maximum here and at the i32 maximum in the int test below.
TEST_F(LuauValueBridge, EnumHintsTruncateTowardZeroIntoSixtyFourBitsWithNaNAsZeroAndTheEndsHeld)
{
    struct Case
    {
        char const* source;
        core::i64 value;
    };
    // None of these inputs has to name an enumerator: -2 matches neither Calm nor Cross and still
    // comes through as a number. 0/0 is NaN in Luau, and math.huge is infinity.
    Case const cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"0/0", 0},
        {"1e300", std::numeric_limits<core::i64>::max()},
        {"-1e300", std::numeric_limits<core::i64>::min()},
        {"math.huge", std::numeric_limits<core::i64>::max()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(As<core::i64>(Converted(c.source, &MoodType())), c.value) << c.source;

    // Engine enums arrive as their numbers.
    context->SetGlobal(u8"mood", Variant::From(Mood::Cross));
    EXPECT_EQ(As<double>(context->GetGlobal(u8"mood")), 2.0);
}

TEST_F(LuauValueBridge, IntHintsTruncateTowardZeroWithNaNAsZeroAndTheEndsHeld)
{
    struct Case
    {
        char const* source;
        core::i32 value;
    };
    // 2147483648 is 2^31, one past the largest i32. It must stop at 2147483647 and not wrap round
    // to the minimum, which separates the held ends from plain low-bit truncation.
    Case const cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"0/0", 0},
        {"1e300", std::numeric_limits<core::i32>::max()},
        {"-1e300", std::numeric_limits<core::i32>::min()},
        {"2147483648", std::numeric_limits<core::i32>::max()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(As<core::i32>(Converted(c.source, &core::TypeOf<core::i32>())), c.value) << c.source;
}

// Script numbers for each numeric parameter type, the expectations worked out
// apart from the engine with exact rational arithmetic: truncation toward
// zero, the low bits of the 32-bit (16- and 8-bit types) or 64-bit (uint)
// truncation, the 2^63 rule for uint64, round-to-nearest-even for float.
// Beyond the range of a type's intermediate integer the ends are held and
// NaN is 0, the defined results the conversion gives instead of undefined
// C++ conversions. The literals also pass through the script lexer.
TEST_F(LuauValueBridge, ScriptNumbersTakeEachNumericParameterTypeByTheTruncationRule)
{
    constexpr core::i32 kInt32Min = std::numeric_limits<core::i32>::min();
    constexpr core::i64 kInt64Min = std::numeric_limits<core::i64>::min();
    // Infinity is the expected float for doubles too large to round to a finite float, such as
    // 1e300, as well as for math.huge.
    constexpr float kInff = std::numeric_limits<float>::infinity();
    constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
    // Each row gives one script literal and what it must become for every numeric target, so a new
    // row needs all the columns worked out.
    struct Case
    {
        char const* source;
        // The 8- and 16-bit columns take the low bits of the i32 result, after its ends are held.
        // For 70000 that gives 70000 - 65536 = 4464 in 16 bits and 112 in 8. For 2147483648 the
        // i32 is first held at 0x7FFFFFFF, whose low byte is 0xFF, so the i8 is -1 and the u8 is
        // 255.
        core::i8 i8;
        core::u8 u8;
        core::i16 i16;
        core::u16 u16;
        core::i32 i32;
        // The u32 column takes its low bits from a 64-bit truncation, so it can differ from the
        // i32 column: 4294967303 is 2^32 + 7 and gives 7 here, while the i32 is held at
        // 2147483647.
        core::u32 u32;
        core::i64 i64;
        // Below 2^63 the value is truncated as a signed 64-bit integer and its bits are reused, so
        // -1 gives 18446744073709551615 and -1e300 gives 2^63, the bits of the i64 minimum. From
        // 2^63 upward it is read as unsigned and held at 2^64 - 1.
        core::u64 u64;
        // Hexadecimal literals state the expected float exactly. 7.006492321624085e-46 falls on
        // the zero side of the rounding boundary, and 7.006492321624087e-46 rounds up to the
        // smallest subnormal, 2^-149.
        float f32;
        // Truth comes from the double and not from the rounded float: 5e-324 is true though its
        // float is zero. Both zeros are false, and NaN is true.
        bool truth;
    };
    // The rows cluster around the edges where a rule changes: the limits of each integer width,
    // 2^53, 2^63, 2^64 and the float range. 9007199254740993 is 2^53 + 1, which no double can
    // hold, so the literal is already 2^53 when the conversion sees it.
    Case const cases[] = {
        {"0", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0.0f, false},
        {"-0.0", 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0.0f, false},
        {"5e-324", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {"-5e-324", 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0x0.0p+0f, true},
        {"2.2250738585072014e-308", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {"0.5", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-1f, true},
        {"-0.5", 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0x1.0000000000000p-1f, true},
        {"1.5", 1, 1, 1, 1, 1, 1u, 1ll, 1u, 0x1.8000000000000p+0f, true},
        {"-1.5", -1, 255, -1, 65535, -1, 4294967295u, -1ll, 18446744073709551615ull, -0x1.8000000000000p+0f, true},
        {"2.5", 2, 2, 2, 2, 2, 2u, 2ll, 2u, 0x1.4000000000000p+1f, true},
        {"-2.9", -2, 254, -2, 65534, -2, 4294967294u, -2ll, 18446744073709551614ull, -0x1.7333340000000p+1f, true},
        {"127.5", 127, 127, 127, 127, 127, 127u, 127ll, 127u, 0x1.fe00000000000p+6f, true},
        {"128", -128, 128, 128, 128, 128, 128u, 128ll, 128u, 0x1.0000000000000p+7f, true},
        {"-128.5", -128, 128, -128, 65408, -128, 4294967168u, -128ll, 18446744073709551488ull, -0x1.0100000000000p+7f,
         true},
        {"-129", 127, 127, -129, 65407, -129, 4294967167u, -129ll, 18446744073709551487ull, -0x1.0200000000000p+7f,
         true},
        {"255.5", -1, 255, 255, 255, 255, 255u, 255ll, 255u, 0x1.ff00000000000p+7f, true},
        {"256", 0, 0, 256, 256, 256, 256u, 256ll, 256u, 0x1.0000000000000p+8f, true},
        {"300", 44, 44, 300, 300, 300, 300u, 300ll, 300u, 0x1.2c00000000000p+8f, true},
        {"32767.9", -1, 255, 32767, 32767, 32767, 32767u, 32767ll, 32767u, 0x1.ffff9a0000000p+14f, true},
        {"32768", 0, 0, -32768, 32768, 32768, 32768u, 32768ll, 32768u, 0x1.0000000000000p+15f, true},
        {"-32769", -1, 255, 32767, 32767, -32769, 4294934527u, -32769ll, 18446744073709518847ull,
         -0x1.0002000000000p+15f, true},
        {"65535.9", -1, 255, -1, 65535, 65535, 65535u, 65535ll, 65535u, 0x1.ffffcc0000000p+15f, true},
        {"65536", 0, 0, 0, 0, 65536, 65536u, 65536ll, 65536u, 0x1.0000000000000p+16f, true},
        {"70000", 112, 112, 4464, 4464, 70000, 70000u, 70000ll, 70000u, 0x1.1170000000000p+16f, true},
        {"2147483647.5", -1, 255, -1, 65535, 2147483647, 2147483647u, 2147483647ll, 2147483647u, 0x1.0000000000000p+31f,
         true},
        {"2147483648", -1, 255, -1, 65535, 2147483647, 2147483648u, 2147483648ll, 2147483648u, 0x1.0000000000000p+31f,
         true},
        {"-2147483648.9", 0, 0, 0, 0, kInt32Min, 2147483648u, -2147483648ll, 18446744071562067968ull,
         -0x1.0000000000000p+31f, true},
        {"-2147483649", 0, 0, 0, 0, kInt32Min, 2147483647u, -2147483649ll, 18446744071562067967ull,
         -0x1.0000000000000p+31f, true},
        {"4294967295.5", -1, 255, -1, 65535, 2147483647, 4294967295u, 4294967295ll, 4294967295u, 0x1.0000000000000p+32f,
         true},
        {"4294967296", -1, 255, -1, 65535, 2147483647, 0u, 4294967296ll, 4294967296u, 0x1.0000000000000p+32f, true},
        {"4294967303", -1, 255, -1, 65535, 2147483647, 7u, 4294967303ll, 4294967303u, 0x1.0000000000000p+32f, true},
        {"9007199254740991", -1, 255, -1, 65535, 2147483647, 4294967295u, 9007199254740991ll, 9007199254740991u,
         0x1.0000000000000p+53f, true},
        {"9007199254740992", -1, 255, -1, 65535, 2147483647, 0u, 9007199254740992ll, 9007199254740992u,
         0x1.0000000000000p+53f, true},
        {"9007199254740993", -1, 255, -1, 65535, 2147483647, 0u, 9007199254740992ll, 9007199254740992u,
         0x1.0000000000000p+53f, true},
        {"9007199254740994", -1, 255, -1, 65535, 2147483647, 2u, 9007199254740994ll, 9007199254740994u,
         0x1.0000000000000p+53f, true},
        {"-9007199254740993", 0, 0, 0, 0, kInt32Min, 0u, -9007199254740992ll, 18437736874454810624ull,
         -0x1.0000000000000p+53f, true},
        {"9223372036854774784", -1, 255, -1, 65535, 2147483647, 4294966272u, 9223372036854774784ll,
         9223372036854774784u, 0x1.0000000000000p+63f, true},
        {"9223372036854775808", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         9223372036854775808ull, 0x1.0000000000000p+63f, true},
        {"-9223372036854775808", 0, 0, 0, 0, kInt32Min, 0u, kInt64Min, 9223372036854775808ull, -0x1.0000000000000p+63f,
         true},
        {"-9223372036854777856", 0, 0, 0, 0, kInt32Min, 0u, kInt64Min, 9223372036854775808ull, -0x1.0000000000000p+63f,
         true},
        {"18446744073709549568", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         18446744073709549568ull, 0x1.0000000000000p+64f, true},
        {"18446744073709551616", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         18446744073709551615ull, 0x1.0000000000000p+64f, true},
        {"-1", -1, 255, -1, 65535, -1, 4294967295u, -1ll, 18446744073709551615ull, -0x1.0000000000000p+0f, true},
        {"-4294967295", 0, 0, 0, 0, kInt32Min, 1u, -4294967295ll, 18446744069414584321ull, -0x1.0000000000000p+32f,
         true},
        {"-1e300", 0, 0, 0, 0, kInt32Min, 0u, kInt64Min, 9223372036854775808ull, -kInff, true},
        {"1e300", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll, 18446744073709551615ull, kInff,
         true},
        {"0/0", 0, 0, 0, 0, 0, 0u, 0ll, 0u, kNaNf, true},
        {"math.huge", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         kInff, true},
        {"-math.huge", 0, 0, 0, 0, kInt32Min, 0u, kInt64Min, 9223372036854775808ull, -kInff, true},
        {"0.1", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.99999a0000000p-4f, true},
        {"3.4028234663852886e38", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         18446744073709551615ull, 0x1.fffffe0000000p+127f, true},
        {"3.4028235677973366e38", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         18446744073709551615ull, kInff, true},
        {"3.402823567797337e38", -1, 255, -1, 65535, 2147483647, 4294967295u, 9223372036854775807ll,
         18446744073709551615ull, kInff, true},
        {"1.401298464324817e-45", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-149f, true},
        {"7.006492321624085e-46", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {"7.006492321624087e-46", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-149f, true},
        {"1e-46", 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
    };
    for (Case const& c : cases)
    {
        // Every row fails at the same source lines, so the trace adds the literal to the message.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(As<core::i8>(Converted(c.source, &core::TypeOf<core::i8>())), c.i8);
        EXPECT_EQ(As<core::u8>(Converted(c.source, &core::TypeOf<core::u8>())), c.u8);
        EXPECT_EQ(As<core::i16>(Converted(c.source, &core::TypeOf<core::i16>())), c.i16);
        EXPECT_EQ(As<core::u16>(Converted(c.source, &core::TypeOf<core::u16>())), c.u16);
        EXPECT_EQ(As<core::i32>(Converted(c.source, &core::TypeOf<core::i32>())), c.i32);
        EXPECT_EQ(As<core::u32>(Converted(c.source, &core::TypeOf<core::u32>())), c.u32);
        EXPECT_EQ(As<core::i64>(Converted(c.source, &core::TypeOf<core::i64>())), c.i64);
        EXPECT_EQ(As<core::u64>(Converted(c.source, &core::TypeOf<core::u64>())), c.u64);
        float const single = As<float>(Converted(c.source, &core::TypeOf<float>()));
        // NaN never equals itself, and its bits may vary, so NaN rows only ask for some NaN.
        if (std::isnan(c.f32))
            EXPECT_TRUE(std::isnan(single));
        else
            EXPECT_EQ(std::bit_cast<core::u32>(single), std::bit_cast<core::u32>(c.f32)) << single << " " << c.f32;
        // Of reports through this flag whether the Variant held a number, so the flag is asserted
        // before the result is used.
        bool ok = false;
        // A bool parameter keeps the double (the invoker decides); its truth
        // is what the number gives a bool target.
        f64 const kept = ScriptNumbers::Of(Converted(c.source, &core::TypeOf<bool>()), ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(As<bool>(ScriptNumbers::As(kept, &core::TypeOf<bool>())), c.truth);
    }
}

// Engine integers wider than a double's 53 bits arrive as the nearest double
// (ties to even), exactly as C converts them; narrower ones exactly.
TEST_F(LuauValueBridge, EngineNumbersArriveAsTheNearestDouble)
{
    struct Case
    {
        Variant value;
        double expected;
    };
    // 2^53 + 1 lies midway between 2^53 and 2^53 + 2 and goes to the even neighbour, 2^53; 2^53 +
    // 3 goes up to 2^53 + 4 by the same rule. Near 2^63 doubles are 2048 apart, so an excess of
    // 1025 is just over half and rounds up to 2^63 + 2048. The float 0.1f widens without change,
    // so its own rounding error appears in the expected digits.
    Case const cases[] = {
        {Variant::From<core::i64>((core::i64(1) << 53) + 1), 9007199254740992.0},
        {Variant::From<core::i64>((core::i64(1) << 53) + 3), 9007199254740996.0},
        {Variant::From<core::i64>(-(core::i64(1) << 53) - 1), -9007199254740992.0},
        {Variant::From<core::i64>(std::numeric_limits<core::i64>::min()), -9223372036854775808.0},
        {Variant::From<core::i64>(std::numeric_limits<core::i64>::max()), 9223372036854775808.0},
        {Variant::From<core::u64>(std::numeric_limits<core::u64>::max()), 18446744073709551616.0},
        {Variant::From<core::u64>((core::u64(1) << 63) + 1025), 9223372036854777856.0},
        {Variant::From<core::u32>(4294967295u), 4294967295.0},
        {Variant::From<core::i8>(-128), -128.0},
        {Variant::From<core::u16>(65535), 65535.0},
        {Variant::From<float>(0.1f), 0.100000001490116119384765625},
        {Variant::From<core::i32>(std::numeric_limits<core::i32>::min()), -2147483648.0},
    };
    for (Case const& c : cases)
    {
        // The same global is overwritten for each case, so the value must be read back before the
        // next turn of the loop.
        context->SetGlobal(u8"number", c.value);
        Variant const back = context->GetGlobal(u8"number");
        EXPECT_EQ(As<double>(back), c.expected);
    }
    // The script sees the same double: 2^53 + 1 is not told from 2^53.
    context->SetGlobal(u8"wide", Variant::From<core::i64>((core::i64(1) << 53) + 1));
    // The second comparison shows that the value did not round up to the next double, 2^53 + 2.
    Define("function same() return wide == 9007199254740992 and wide ~= 9007199254740994 end");
    core::Result<Variant, ErrorCode> const same = Call("same");
    // A failed call has no value to read, so the test stops here before Value() is used.
    ASSERT_TRUE(same.HasValue());
    EXPECT_TRUE(As<bool>(same.Value()));
}

TEST_F(LuauValueBridge, ContainersBecomeTablesAndTablesContainersOnlyWithAHint)
{
    core::RegisterArrayType<core::String>();
    core::RegisterArrayType<float>();
    core::Array<core::String> names;
    names.PushBack(core::String(u8"a"));
    names.PushBack(core::String(u8"b"));
    names.PushBack(core::String(u8"c"));
    context->SetGlobal(u8"names", Variant::From(names));
    // pairs promises no order, so the keys are sorted before joining. Listing them as well as the
    // elements shows that the table is numbered from 1 and has no extra keys.
    Define("function joined()\n"
           "  local keys = {}\n"
           "  for key in pairs(names) do table.insert(keys, key) end\n"
           "  table.sort(keys)\n"
           "  return table.concat(keys, ',') .. '=' .. table.concat(names, ',')\n"
           "end");
    EXPECT_EQ(TextOf(Call("joined").Value()), "1,2,3=a,b,c");

    Variant const list = Converted("{1, 2, 3}", &core::TypeOf<core::Array<float>>());
    // The hint sets the type of each element, not of the container: the result is an array of
    // Variants that each hold a float, not an Array<float>.
    auto const elements = As<core::Array<Variant>>(list);
    ASSERT_EQ(elements.Size(), 3u);
    for (core::usize i = 0; i < elements.Size(); ++i)
        EXPECT_EQ(As<float>(elements[i]), static_cast<float>(i + 1));
    // The table from the conversion above is still in this global, so the only difference is the
    // missing hint, and without one a table comes back empty.
    EXPECT_TRUE(context->GetGlobal(u8"bridged").IsEmpty());
    // A hint that is not a container type gives an empty result too; the first element is not
    // picked out as the float.
    EXPECT_TRUE(Converted("{1, 2, 3}", &core::TypeOf<float>()).IsEmpty());

    // A nil inside the sequence is an empty element.
    auto const holed = As<core::Array<Variant>>(Converted("{1, nil, 3}", &core::TypeOf<core::Array<float>>()));
    // The hole keeps its place, so the size stays 3 and later elements do not move down. The
    // assertion also guards the index used next.
    ASSERT_EQ(holed.Size(), 3u);
    EXPECT_TRUE(holed[1].IsEmpty());
}

TEST_F(LuauValueBridge, EachCrossingOfAFunctionMakesItsOwnDelegate)
{
    Define("function add(a, b) return a + b end");
    // Both reads name the same Luau function, yet each one wraps it in a new delegate, so
    // comparing delegate pointers can't tell whether two script functions are the same.
    Variant const first = context->GetGlobal(u8"add");
    Variant const second = context->GetGlobal(u8"add");
    // These are raw pointers taken from the two Variants, which stay in scope until the last
    // Invoke.
    auto* one = first.AsObject<IScriptDelegate>();
    auto* two = second.AsObject<IScriptDelegate>();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(first.Type(), &IScriptDelegate::StaticType());
    // The arguments are ints, but the sum is a script number returned without a hint, so 5 comes
    // back as a double.
    Variant args[] = {Variant::From(2), Variant::From(3)};
    EXPECT_EQ(As<double>(one->Invoke(SpanOf(args)).Value()), 5.0);
    EXPECT_EQ(As<double>(two->Invoke(SpanOf(args)).Value()), 5.0);
}

TEST_F(LuauValueBridge, VectorsAndStringsRoundTripExactly)
{
    // 1.0e-3f has no exact binary form, so equality on z shows that the float itself survived and
    // was not rounded again on the way.
    core::Float3 const vector(1.5f, -2.25f, 1.0e-3f);
    context->SetGlobal(u8"v", Variant::From(vector));
    // The length is given because a plain C string would end at the embedded zero and lose the
    // last character.
    core::String const zeroed(core::StringView(u8"a\0b", 3));
    context->SetGlobal(u8"s", Variant::From(zeroed));
    // Luau strings count from 1, so byte 2 is the embedded zero; a length of 3 shows that the text
    // was not cut there.
    Define("function shapes() return typeof(v) .. ' ' .. #s .. ' ' .. string.byte(s, 2) end");
    EXPECT_EQ(TextOf(Call("shapes").Value()), "vector 3 0");
    core::Float3 const back = As<core::Float3>(context->GetGlobal(u8"v"));
    EXPECT_EQ(back.x, vector.x);
    EXPECT_EQ(back.y, vector.y);
    EXPECT_EQ(back.z, vector.z);
    Variant const text = context->GetGlobal(u8"s");
    ASSERT_TRUE(text.Is<core::String>());
    EXPECT_EQ(static_cast<core::String const*>(text.Data())->View(), zeroed.View());
}

TEST_F(LuauValueBridge, OtherValuesAreLockedUserdataThatKeepTheirObjectAlive)
{
    core::RefPtr<Holder> holder = core::MakeRef<Holder>(core::DefaultAllocator());
    context->SetGlobal(u8"held", Variant::From(holder));
    // One reference is the local pointer and the other belongs to the script value; the temporary
    // Variant has already been destroyed.
    EXPECT_EQ(holder->RefCount(), 2u);
    // Indexing the userdata raises an error, which pcall turns into false. getmetatable gives the
    // string 'locked' in place of the real metatable, so a script can't reach or change it.
    Define("function probe()\n"
           "  local readable = pcall(function() return held.anything end)\n"
           "  local protected = getmetatable(held)\n"
           "  return type(held) .. ' ' .. tostring(readable) .. ' ' .. tostring(protected)\n"
           "end\n"
           "function drop() held = nil end");
    EXPECT_EQ(TextOf(Call("probe").Value()), "userdata false locked");
    Variant const back = context->GetGlobal(u8"held");
    // The same address comes back, so the object crossed by reference and was not copied.
    EXPECT_EQ(back.AsObject<Holder>(), holder.Get());

    // Clearing the global only makes the userdata unreachable. Its reference is released when it
    // is collected, so the collection must run before the count is checked.
    ASSERT_TRUE(Call("drop").HasValue());
    manager->CollectGarbage();
    EXPECT_EQ(holder->RefCount(), 2u); // `back` still holds one
    EXPECT_EQ(context->GetGlobal(u8"held").IsEmpty(), true);
}

TEST_F(LuauValueBridge, MemberReferencesHandedBackArriveDetached)
{
    core::RegisterCoreTypes();
    core::RefPtr<Holder> holder = core::MakeRef<Holder>(core::DefaultAllocator());
    Variant const owner = Variant::From(holder);
    // The Variant points straight at the field inside the Holder and is given the owner along with
    // it.
    Variant const reference = Variant::Borrow(&holder->tint, &core::TypeOf<core::Float4>(), owner);
    // Without a member reference to start from, the detachment check below would pass without
    // proving anything.
    ASSERT_TRUE(reference.IsMember());
    context->SetGlobal(u8"tint", reference);

    Variant detached;
    auto read = [&](lua_State* state)
    {
        lua_getfield(state, LUA_GLOBALSINDEX, "tint");
        detached = context->ToVariantForParam(state, -1, &core::TypeOf<core::Float4>());
    };
    ASSERT_EQ(context->RunProtected(read), 0);
    EXPECT_FALSE(detached.IsMember());
    // The field changes after the conversion, so a result that still pointed into the Holder would
    // read 9; the detached copy keeps 0.25.
    holder->tint.x = 9.0f;
    EXPECT_EQ(As<core::Float4>(detached).x, 0.25f);
    // Without a hint the reference stays a reference.
    EXPECT_TRUE(context->GetGlobal(u8"tint").IsMember());
}

} // namespace
} // namespace foundation::script::testing
