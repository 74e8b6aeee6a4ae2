/*
 * Checks how values change type as they pass between reflected C++ methods and AngelScript code:
 * as arguments, as results, as writes into script globals and arrays, and inside reference-counted
 * boxes. A reflected type is put together by hand so that its methods can record their arguments
 * or return a Variant that does not match the declared result type. Most tests bind the types,
 * compile a small script against them, run it, and then look at the recorded arguments, the
 * returned value or the raw memory of the script's globals. The record of arguments is shared
 * between tests, so each test that reads it empties it first and again at the end.
 */
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Script.AngelScript/AngelScriptScript.h"
#include "Foundation/Script/ScriptNumbers.h"
#include "Support/Binding.h"
#include "Support/LogCapture.h"
#include "Support/ScriptRun.h"

#include <angelscript.h>
#include <angelscript/scriptarray.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::script::angelscript::values_tests
{
namespace
{

using namespace AngelScript;
using core::i64;
using core::TypeInfo;
using core::Variant;
using testing::AsManager;
using testing::BindTypes;
using testing::ScriptModule;

constexpr char kValuesNs[] = "rtti::asvalues";

// A plain value type that scripts hold by value; two separate floats let a test change one field
// and see which copy was touched.
struct Pair
{
    float a = 0;
    float b = 0;
};

// The mismatching type: it is returned where Pair is declared and offered to a global of type
// Pair, to see that neither its bytes nor its fields end up there.
struct Other
{
    int v = 0;
};

// Angry is negative on purpose: read as an unsigned 32-bit number, -5 would turn up as 4294967291,
// so a lost sign is visible in the checks.
enum class Mood : int
{
    Calm = 0,
    Angry = -5,
};

// The object type of the tests. Scripts hold it by handle and C++ holds it by RefPtr, so it is the
// one that shows null handles, object identity and reference counts.
class Item final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    int value = 0;
};

TypeInfo const& Item::StaticType()
{
    // Built on the first call and kept for the whole run, because the reference handed out points
    // into this object.
    static core::TypeData const data =
        core::TypeBuilder<Item>("Item", kValuesNs, &core::Object::StaticType()).Property<&Item::value>("value").Build();
    return data.info;
}

core::RefPtr<Item> MakeItem(int value)
{
    // The number is set after creation, since MakeRef is given nothing but the allocator here.
    // Tests tell the items apart by this value.
    core::RefPtr<Item> item = core::MakeRef<Item>(core::DefaultAllocator());
    item->value = value;
    return item;
}

// What reflected methods received, in order.
std::vector<Variant> g_seen;

// ---- the methods of "Conv", made by hand so that their results can be any
// Variant under the declared result type

template <class T>
TypeInfo const* TypeGetter()
{
    // The method table stores pointers to these getters instead of type records, so a record is
    // looked up when the getter is called and not when the table is written.
    return &core::TypeOf<T>();
}

// Shared by all the "see" methods. It copies each argument into g_seen, so a test can examine them
// after the script has ended; with one argument per call, the index in g_seen is the position of
// the call.
core::Result<Variant, core::ErrorCode> Record(core::Instance const&, core::Span<Variant> args)
{
    for (Variant const& arg : args)
        g_seen.push_back(arg);
    return Variant();
}

// Answers its first argument as it came, whatever the declared result.
core::Result<Variant, core::ErrorCode> Echo(core::Instance const&, core::Span<Variant> args)
{
    // The size test keeps a call without arguments from reading args[0]; such a call gives an
    // empty Variant.
    return args.Size() != 0 ? args[0] : Variant();
}

// Hands back a float under an integer result type, so the integer conversion is left to the
// binding. Narrowing to float first does not disturb the cases used: 300.7 is still between 300
// and 301, and 1e30 is well inside the range of a float.
core::Result<Variant, core::ErrorCode> AsFloat(core::Instance const&, core::Span<Variant> args)
{
    bool isNumber = false;
    return Variant::From<float>(static_cast<float>(ScriptNumbers::Of(args[0], isNumber)));
}

// Declared to return a Pair. The value 5 is not zero, so bytes copied across by mistake would give
// a sum other than 0 in wrongPair().
core::Result<Variant, core::ErrorCode> AnOther(core::Instance const&, core::Span<Variant>)
{
    return Variant::From<Other>(Other{5});
}

// An empty result under a declared object type; the script is expected to see a null handle.
core::Result<Variant, core::ErrorCode> Nothing(core::Instance const&, core::Span<Variant>)
{
    return Variant();
}

// The null sits between two real items, so a binding that dropped it would change both the length
// and the position of the item with value 3.
core::Result<Variant, core::ErrorCode> Items(core::Instance const&, core::Span<Variant>)
{
    core::Array<core::RefPtr<Item>> items;
    items.PushBack(MakeItem(1));
    items.PushBack(core::RefPtr<Item>());
    items.PushBack(MakeItem(3));
    // The cast to an rvalue reference lets the Variant take over the array instead of copying it,
    // as std::move would.
    return Variant::From<core::Array<core::RefPtr<Item>>>(static_cast<core::Array<core::RefPtr<Item>>&&>(items));
}

// An array of arrays is a result the binding does not carry over: the script receives null and one
// warning is logged.
core::Result<Variant, core::ErrorCode> Nested(core::Instance const&, core::Span<Variant>)
{
    core::Array<core::Array<float>> nested;
    nested.EmplaceBack().PushBack(1.0f);
    return Variant::From<core::Array<core::Array<float>>>(static_cast<core::Array<core::Array<float>>&&>(nested));
}

// Returns the enum under its own type, so the check is about the sign surviving the way into the
// script and back.
core::Result<Variant, core::ErrorCode> Angry(core::Instance const&, core::Span<Variant>)
{
    return Variant::From<Mood>(Mood::Angry);
}

// One row of the table in ConvType, from which a MethodInfo is filled.
struct Method
{
    char const* name;
    // Null for a method that returns nothing, as in the "see" rows.
    TypeInfo const* (*result)();
    // One getter per parameter, in call order; an empty list means the method takes no arguments.
    std::vector<TypeInfo const* (*)()> params;
    core::MethodInvokeFunction invoke;
};

// Empty because its methods are registered as static and need no instance state; it gives the
// scripts a name to call them through.
struct Conv
{
};

// Builds the type record once, with the methods appended by hand after the builder has made the
// rest. The rows pair a declared result with a function that may return something else: "echoU8"
// takes a double, declares a u8 and returns the double as it came, so the script's value shows
// what the binding's conversion did.
TypeInfo const& ConvType()
{
    // Static because each MethodInfo holds a bare pointer into one of these inner vectors. When
    // the outer vector grows it moves the inner ones, and a moved vector keeps its buffer, so
    // pointers taken earlier stay valid. Copying the inner vectors instead would break them.
    static std::vector<std::vector<core::ParamInfo>> paramLists;
    static core::TypeData data = []
    {
        core::TypeData made = core::TypeBuilder<Conv>("Conv", kValuesNs).Build();
        std::vector<Method> const methods = {
            {"seeVariant", nullptr, {&TypeGetter<Variant>}, &Record},
            {"seeBool", nullptr, {&TypeGetter<bool>}, &Record},
            {"seeU8", nullptr, {&TypeGetter<core::u8>}, &Record},
            {"seeInt64", nullptr, {&TypeGetter<i64>}, &Record},
            {"seeUint64", nullptr, {&TypeGetter<core::u64>}, &Record},
            {"seeFloat", nullptr, {&TypeGetter<float>}, &Record},
            {"seeText", nullptr, {&TypeGetter<core::String>}, &Record},
            {"seePair", nullptr, {&TypeGetter<Pair>}, &Record},
            {"seeMood", nullptr, {&TypeGetter<Mood>}, &Record},
            {"seeItem", nullptr, {&TypeGetter<Item>}, &Record},
            {"seePairs", nullptr, {&TypeGetter<core::Array<Pair>>}, &Record},
            {"seeItems", nullptr, {&TypeGetter<core::Array<core::RefPtr<Item>>>}, &Record},
            {"floatAsInt", &TypeGetter<int>, {&TypeGetter<double>}, &AsFloat},
            {"floatAsUint8", &TypeGetter<core::u8>, {&TypeGetter<double>}, &AsFloat},
            {"floatAsInt64", &TypeGetter<i64>, {&TypeGetter<double>}, &AsFloat},
            {"truth", &TypeGetter<bool>, {&TypeGetter<double>}, &Echo},
            {"int64AsUint8", &TypeGetter<core::u8>, {&TypeGetter<i64>}, &Echo},
            {"exact", &TypeGetter<i64>, {&TypeGetter<i64>}, &Echo},
            {"wrongPair", &TypeGetter<Pair>, {}, &AnOther},
            {"noItem", &TypeGetter<Item>, {}, &Nothing},
            {"items", &TypeGetter<core::Array<core::RefPtr<Item>>>, {}, &Items},
            {"nested", &TypeGetter<core::Array<core::Array<float>>>, {}, &Nested},
            {"angry", &TypeGetter<Mood>, {}, &Angry},
            {"textOf", &TypeGetter<core::String>, {&TypeGetter<double>}, &Echo},
            {"echoI8", &TypeGetter<core::i8>, {&TypeGetter<double>}, &Echo},
            {"echoU8", &TypeGetter<core::u8>, {&TypeGetter<double>}, &Echo},
            {"echoI16", &TypeGetter<core::i16>, {&TypeGetter<double>}, &Echo},
            {"echoU16", &TypeGetter<core::u16>, {&TypeGetter<double>}, &Echo},
            {"echoI32", &TypeGetter<core::i32>, {&TypeGetter<double>}, &Echo},
            {"echoU32", &TypeGetter<core::u32>, {&TypeGetter<double>}, &Echo},
            {"echoI64", &TypeGetter<core::i64>, {&TypeGetter<double>}, &Echo},
            {"echoU64", &TypeGetter<core::u64>, {&TypeGetter<double>}, &Echo},
            {"echoFloat", &TypeGetter<float>, {&TypeGetter<double>}, &Echo},
            {"echoBool", &TypeGetter<bool>, {&TypeGetter<double>}, &Echo},
        };
        for (Method const& method : methods)
        {
            // The reference is good for this turn of the loop; the next emplace_back may move the
            // element it names.
            std::vector<core::ParamInfo>& params = paramLists.emplace_back();
            for (auto const getter : method.params)
                params.push_back({getter, ""});
            core::MethodInfo info{};
            info.name = method.name;
            info.returnType = method.result;
            // Taken after the last push_back, since a growing vector would leave an earlier
            // pointer dangling. Nothing may be added to this list afterwards.
            info.params = params.data();
            info.paramCount = static_cast<core::u32>(params.size());
            // Lets a script write Conv::seeBool(true) without having an object.
            info.isStatic = true;
            info.invoke = method.invoke;
            made.methods.PushBack(info);
        }
        // Pointer and count are set once all the methods are in, because adding another could move
        // the storage and would leave the count short.
        made.info.methods = made.methods.Data();
        made.info.methodCount = static_cast<core::u32>(made.methods.Size());
        return made;
    }();
    return data.info;
}

// Registers the types on the first call and then gives each caller a manager of its own from the
// same five types, so tests share type records but not script state.
core::RefPtr<IScriptManager> Bind()
{
    // The initializer of a local static runs once per process, which keeps a second test from
    // registering the same types again.
    static bool const registered = []
    {
        // The type data is static so that it outlives this lambda, whatever the interned record
        // keeps pointing to.
        static core::TypeData pair =
            core::TypeBuilder<Pair>("Pair", kValuesNs).Property<&Pair::a>("a").Property<&Pair::b>("b").Build();
        core::FillInternedRecord<Pair>(pair.info);
        static core::TypeData other = core::TypeBuilder<Other>("Other", kValuesNs).Property<&Other::v>("v").Build();
        core::FillInternedRecord<Other>(other.info);
        core::EnumBuilder<Mood>("Mood", kValuesNs).Value("Calm", 0).Value("Angry", -5).Build();
        // The template argument is the element type, so the third call covers the array of float
        // arrays that Nested returns.
        core::RegisterArrayType<Pair>();
        core::RegisterArrayType<float>();
        core::RegisterArrayType<core::Array<float>>();
        // Arrays of objects name their element type through the element's record.
        core::RegisterPolymorphicArrayType<Item>(nullptr, nullptr);
        return true;
    }();
    (void)registered;
    return BindTypes(
        {&core::TypeOf<Pair>(), &core::TypeOf<Other>(), &core::TypeOf<Mood>(), &Item::StaticType(), &ConvType()});
}

// Asks for exactly the type T, with no conversion, so a check on Held<double> also proves that the
// value did not arrive as an i64.
template <class T>
T Held(Variant const& value)
{
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function
    // returning T. A mismatch is reported with the type actually held.
    EXPECT_TRUE(value.Is<T>()) << (value.Type() != nullptr && value.Type()->name ? value.Type()->name : "empty");
    // After a mismatch a default T is returned, so the cast is not made on foreign bytes and the
    // test can go on.
    return value.Is<T>() ? *static_cast<T const*>(value.Data()) : T();
}

// ---- coercion of 64-bit integers

TEST(AngelScriptValues, CoercesIntegersByTheirLowBits)
{
    // 300 is 256 + 44, so the low byte is 44.
    EXPECT_EQ(Held<core::u8>(CoerceInteger(Variant::From<i64>(300), &core::TypeOf<core::u8>())), 44);
    EXPECT_EQ(Held<core::u32>(CoerceInteger(Variant::From<i64>(-1), &core::TypeOf<core::u32>())), 4294967295u);
    EXPECT_EQ(Held<core::i8>(CoerceInteger(Variant::From<core::u64>(~0ull), &core::TypeOf<core::i8>())), -1);
    // 70000 - 65536 is 4464, which fits in 16 signed bits.
    EXPECT_EQ(Held<core::i16>(CoerceInteger(Variant::From<i64>(70000), &core::TypeOf<core::i16>())), 4464);
    // The low byte of 256 is 0, yet the result is true: a bool looks at the whole number, not at
    // its low bits.
    EXPECT_TRUE(Held<bool>(CoerceInteger(Variant::From<i64>(256), &core::TypeOf<bool>())));
    // 2^64 - 1 has no exact double. The conversion and the literal both round to 2^64, so the two
    // sides agree.
    EXPECT_EQ(Held<double>(CoerceInteger(Variant::From<core::u64>(~0ull), &core::TypeOf<double>())),
              18446744073709551615.0);
    EXPECT_EQ(Held<float>(CoerceInteger(Variant::From<i64>(-3), &core::TypeOf<float>())), -3.0f);
    // 2^53 + 1 is the smallest positive integer a double cannot hold, so a detour through a double
    // would show. Without a target type the i64 comes back as it was.
    EXPECT_EQ(Held<i64>(CoerceInteger(Variant::From<i64>(9007199254740993), nullptr)), 9007199254740993);
    // A target that is not numeric leaves the integer alone as well, instead of giving an empty
    // value.
    EXPECT_EQ(Held<i64>(CoerceInteger(Variant::From<i64>(7), &core::TypeOf<core::String>())), 7);
}

// ---- arguments

TEST(AngelScriptValues, ArgumentsArriveAsTheReflectedParameterTypes)
{
    core::RefPtr<IScriptManager> manager = Bind();
    // Sixteen calls, checked below by position. Writing to pairs[1] changes that element but
    // neither p nor pairs[0], as the array holds copies.
    ScriptModule module(AsManager(manager), R"(
void run() {
    Conv::seeVariant(true); Conv::seeBool(true); Conv::seeVariant(3);
    Conv::seeU8(200); Conv::seeInt64(-9007199254740993); Conv::seeUint64(18446744073709551615);
    Conv::seeVariant(int64(-9007199254740993)); Conv::seeFloat(2.5f); Conv::seeText("bytes");
    Pair p; p.a = 1; p.b = 2; Conv::seePair(p); Conv::seeMood(Mood::Angry);
    Mood m = Mood::Angry; Conv::seeVariant(m);
    array<Pair> pairs = {p, p}; pairs[1].b = 7; Conv::seePairs(pairs);
    Item@ none; Conv::seeItem(none); Conv::seeVariant(@none);
    Conv::seeVariant("text");
}
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    // Another test may have stopped early at an ASSERT and left its values behind.
    g_seen.clear();
    ASSERT_TRUE(module.Run("void run()").Finished());
    // An ASSERT, since the checks below index up to 15 and would read past the end of a shorter
    // list.
    ASSERT_EQ(g_seen.size(), 16u);
    EXPECT_EQ(Held<double>(g_seen[0]), 1.0) << "a bool for an untyped parameter is a number";
    EXPECT_TRUE(Held<bool>(g_seen[1]));
    // A plain int reaches an untyped parameter as a double, while the int64 at index 6 stays an
    // i64.
    EXPECT_EQ(Held<double>(g_seen[2]), 3.0);
    EXPECT_EQ(Held<core::u8>(g_seen[3]), 200);
    EXPECT_EQ(Held<i64>(g_seen[4]), -9007199254740993) << "64-bit integers never pass through a double";
    EXPECT_EQ(Held<core::u64>(g_seen[5]), 18446744073709551615ull);
    EXPECT_EQ(Held<i64>(g_seen[6]), -9007199254740993);
    EXPECT_EQ(Held<float>(g_seen[7]), 2.5f);
    EXPECT_EQ(foundation::testing::Text(Held<core::String>(g_seen[8]).View()), "bytes");
    EXPECT_EQ(Held<Pair>(g_seen[9]).b, 2.0f);
    EXPECT_EQ(Held<i64>(g_seen[10]), -5) << "enums are signed";
    EXPECT_EQ(Held<i64>(g_seen[11]), -5) << "an enum behind ?&in is read where it lies";
    // The script array arrives as an array of Variants, not as the declared Array<Pair>, so each
    // element is unpacked by itself.
    core::Array<Variant> const pairs = Held<core::Array<Variant>>(g_seen[12]);
    ASSERT_EQ(pairs.Size(), 2u);
    EXPECT_EQ(Held<Pair>(pairs[1]).b, 7.0f);
    EXPECT_TRUE(g_seen[13].IsEmpty()) << "a null handle";
    EXPECT_TRUE(g_seen[14].IsEmpty());
    EXPECT_EQ(foundation::testing::Text(Held<core::String>(g_seen[15]).View()), "text");
    g_seen.clear();
}

// Passes one handle over and over. If a call gave away a reference it did not own, the item could
// be gone before the script reads first.value at the end.
TEST(AngelScriptValues, HandlesPassedAsArgumentsKeepTheirReferences)
{
    core::RefPtr<IScriptManager> manager = Bind();
    ScriptModule module(AsManager(manager), R"(
int run() {
    array<Item@>@ items = Conv::items();
    Item@ first = items[0];
    for (int i = 0; i < 3; ++i) { Conv::seeItem(first); Conv::seeVariant(@first); }
    Conv::seeItems(items);
    return first.value;
}
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    g_seen.clear();
    testing::RunOutcome const outcome = module.Run("int run()");
    ASSERT_TRUE(outcome.Finished()) << outcome.exception;
    EXPECT_EQ(Held<double>(outcome.result), 1.0);
    // Three rounds of two calls, then one call with the whole array.
    ASSERT_EQ(g_seen.size(), 7u);
    Item* item = g_seen[0].AsObject<Item>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, 1);
    // Compares addresses, not values: the six calls must deliver the same object, not equal copies
    // of it.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g_seen[i].AsObject<Item>(), item) << i;
    core::Array<Variant> const items = Held<core::Array<Variant>>(g_seen[6]);
    ASSERT_EQ(items.Size(), 3u);
    EXPECT_EQ(items[0].AsObject<Item>(), item);
    // The null element keeps its place and arrives as an empty Variant.
    EXPECT_TRUE(items[1].IsEmpty());
    EXPECT_EQ(items[2].AsObject<Item>()->value, 3);
    g_seen.clear();
}

// ---- results

TEST(AngelScriptValues, ResultsFollowTheDeclaredType)
{
    core::RefPtr<IScriptManager> manager = Bind();
    foundation::testing::LogCapture log;
    // Each function isolates one conversion. In truncated(), 2.9 gives 2 and -2.9 gives -2, so the
    // sum is 200 - 2 = 198; rounding down would give 197 and rounding to nearest 297. In items(),
    // length 3, values 1 and 3 and the null in the middle add up to 300 + 10 + 3 + 1000 = 1313.
    ScriptModule module(AsManager(manager), R"(
int truncated() { return Conv::floatAsInt(2.9) * 100 + Conv::floatAsInt(-2.9); }
int nan() { return Conv::floatAsInt(parseFloat('nan')); }
int64 huge() { return Conv::floatAsInt64(1e30); }
int hugeInt() { return Conv::floatAsInt(1e30); }
uint8 wrapped() { return Conv::floatAsUint8(300.7); }
uint8 lowBits() { return Conv::int64AsUint8(300); }
int64 exact() { return Conv::exact(9007199254740993); }
bool truthOfNan() { return Conv::truth(parseFloat('nan')); }
bool truthOfHalf() { return Conv::truth(0.5); }
float wrongPair() { Pair p = Conv::wrongPair(); return p.a + p.b; }
bool noItem() { return Conv::noItem() is null; }
int items() { array<Item@>@ all = Conv::items(); return all.length() * 100 + all[0].value * 10 + all[2].value + (all[1] is null ? 1000 : 0); }
bool nested() { return Conv::nested() is null; }
Mood angry() { return Conv::angry(); }
string text() { return Conv::textOf(1.5); }
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    // Runs a function and turns its result into a double, so functions returning bool, float and
    // integers can be compared in the same way; true becomes 1.0.
    auto number = [&](char const* declaration)
    {
        testing::RunOutcome const outcome = module.Run(declaration);
        EXPECT_TRUE(outcome.Finished()) << declaration << ": " << outcome.exception;
        bool isNumber = false;
        return ScriptNumbers::Of(outcome.result, isNumber);
    };
    EXPECT_EQ(number("int truncated()"), 198.0);
    EXPECT_EQ(number("int nan()"), 0.0);
    // Near 2^63 doubles lie far apart, so the literal and the result read back both round to 2^63.
    // The low bits of the held value are checked by hugeInt().
    EXPECT_EQ(number("int64 huge()"), 9223372036854775807.0) << "held at the end of the 64-bit range";
    // 1e30 is held at 2^63 - 1, whose low 32 bits are all ones, which is -1 as an int.
    EXPECT_EQ(number("int hugeInt()"), -1.0) << "the low 32 bits of the held value";
    // 300.7 is cut to 300 first, and the low byte of 300 is 44.
    EXPECT_EQ(number("uint8 wrapped()"), 44.0);
    EXPECT_EQ(number("uint8 lowBits()"), 44.0);
    EXPECT_EQ(number("bool truthOfNan()"), 1.0);
    EXPECT_EQ(number("bool truthOfHalf()"), 1.0);
    EXPECT_EQ(number("float wrongPair()"), 0.0) << "another type gives zero bytes";
    EXPECT_EQ(number("bool noItem()"), 1.0);
    EXPECT_EQ(number("int items()"), 1313.0);
    EXPECT_EQ(number("bool nested()"), 1.0);
    // The whole list is compared, so a further warning from one of the runs above, such as
    // wrongPair() or noItem(), would fail the test too.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Script"),
              std::vector<std::string>{"nested container return (array of arrays) is not marshaled"});
    testing::RunOutcome const exact = module.Run("int64 exact()");
    ASSERT_TRUE(exact.Finished());
    // Results read from script memory are doubles: the exact value reached the
    // script, and its nearest double comes back.
    EXPECT_EQ(Held<double>(exact.result), 9007199254740992.0);
    testing::RunOutcome const angry = module.Run("Mood angry()");
    ASSERT_TRUE(angry.Finished());
    // An enum result is read back as an i64, not as a Mood.
    EXPECT_EQ(Held<i64>(angry.result), -5);
    testing::RunOutcome const text = module.Run("string text()");
    ASSERT_TRUE(text.Finished());
    // Held also checks that the result is a String: the mismatch gives an empty text, not an empty
    // Variant.
    EXPECT_EQ(foundation::testing::Text(Held<core::String>(text.result).View()), "") << "a number is no text";
}

// The comparison is made inside the script, on 64-bit integers. Read back into C++ the number
// would become a double, and 2^53 + 1 could not be told from 2^53.
TEST(AngelScriptValues, TheExactInt64ResultReachesTheScript)
{
    core::RefPtr<IScriptManager> manager = Bind();
    ScriptModule module(AsManager(manager),
                        "bool same() { return Conv::exact(9007199254740993) == 9007199254740993; }");
    ASSERT_TRUE(module.Built());
    testing::RunOutcome const outcome = module.Run("bool same()");
    ASSERT_TRUE(outcome.Finished());
    EXPECT_TRUE(Held<bool>(outcome.result));
}

// ---- script memory

TEST(AngelScriptValues, WritesAndReadsGlobalsByTheirTypes)
{
    core::RefPtr<IScriptManager> manager = Bind();
    AngelScriptManager& as = AsManager(manager);
    // bump() and value() let the script change or read a global itself, so the C++ accessors are
    // checked against what the script sees.
    ScriptModule module(as, "int gi = 7; int64 gl; string gs = 'kept'; Item@ gh; Pair gp; Mood gm = Mood::Angry;\n"
                            "void bump() { gp.a = 9; }\n"
                            "int value() { return gh is null ? -1 : gh.value; }");
    ASSERT_TRUE(module.Built());
    asIScriptModule* m = module.Module();
    // Gives the raw memory of a global. For the handle gh this is the slot holding the pointer,
    // which is why it is read below as a void**.
    auto address = [&](char const* name) { return m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)); };
    // The type id tells the manager how to treat the bare address, so id and address must come
    // from the same global. The name and namespace outputs are not needed and are passed as null.
    auto typeId = [&](char const* name)
    {
        int id = 0;
        m->GetGlobalVar(m->GetGlobalVarIndexByName(name), nullptr, nullptr, &id);
        return id;
    };
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gi"), address("gi"), Variant::From<double>(1.5)));
    EXPECT_EQ(*static_cast<int*>(address("gi")), 1);
    EXPECT_FALSE(as.WriteTypedAddress(typeId("gi"), address("gi"), Variant::From<core::String>(core::String(u8"x"))));
    EXPECT_EQ(*static_cast<int*>(address("gi")), 1) << "refused, unchanged";
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gi"), address("gi"), Variant::From<double>(-1e300)));
    EXPECT_EQ(*static_cast<int*>(address("gi")), 0) << "the low bits of the held minimum";
    // Unlike arguments and results, this path loses the last bit of 2^53 + 1.
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gl"), address("gl"), Variant::From<i64>(9007199254740993)));
    EXPECT_EQ(*static_cast<i64*>(address("gl")), 9007199254740992) << "written through a double";
    // A number is refused for a string, and the text read back next shows that the old value
    // stayed.
    EXPECT_FALSE(as.WriteTypedAddress(typeId("gs"), address("gs"), Variant::From<double>(1.0)));
    EXPECT_EQ(
        foundation::testing::Text(Held<core::String>(as.VariantFromTypedAddress(typeId("gs"), address("gs"))).View()),
        "kept");
    EXPECT_FALSE(as.WriteTypedAddress(typeId("gm"), address("gm"), Variant::From<double>(0.0)))
        << "enums are not written";
    EXPECT_EQ(Held<i64>(as.VariantFromTypedAddress(typeId("gm"), address("gm"))), -5);

    // A handle takes a new box; an empty value releases it again.
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gh"), address("gh"), Variant::From(MakeItem(42))));
    bool isNumber = false;
    // Reads the item through the script, so the handle written from C++ must be one that script
    // code can use.
    EXPECT_EQ(ScriptNumbers::Of(module.Run("int value()").result, isNumber), 42.0);
    EXPECT_EQ(as.VariantFromTypedAddress(typeId("gh"), address("gh")).AsObject<Item>()->value, 42);
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gh"), address("gh"), Variant()));
    EXPECT_EQ(*static_cast<void**>(address("gh")), nullptr);
    EXPECT_EQ(ScriptNumbers::Of(module.Run("int value()").result, isNumber), -1.0);

    // A value read out is a copy of its own.
    Pair pair{1, 2};
    EXPECT_TRUE(as.WriteTypedAddress(typeId("gp"), address("gp"), Variant::From<Pair>(pair)));
    // The refusal must leave gp alone: Other{} is all zero, so a write that slipped through would
    // turn the 1.0 expected in the copy below into 0.
    EXPECT_FALSE(as.WriteTypedAddress(typeId("gp"), address("gp"), Variant::From<Other>(Other{})));
    // Taken before bump() sets a to 9. The copy must still say 1 afterwards, while a fresh read
    // says 9.
    Variant const copy = as.VariantFromTypedAddress(typeId("gp"), address("gp"));
    ASSERT_TRUE(module.Run("void bump()").Finished());
    EXPECT_EQ(Held<Pair>(copy).a, 1.0f);
    EXPECT_EQ(Held<Pair>(as.VariantFromTypedAddress(typeId("gp"), address("gp"))).a, 9.0f);
}

// Writes elements directly, without a script, and reads the raw bytes back. Element width and type
// id must match in each call.
TEST(AngelScriptValues, NumericArrayElementsTakeTheirTypesWidth)
{
    core::RefPtr<IScriptManager> manager = Bind();
    AngelScriptManager& as = AsManager(manager);
    foundation::testing::LogCapture log;
    // Create hands over one reference, which the Release below gives back.
    CScriptArray* bools = CScriptArray::Create(as.Engine()->GetTypeInfoByDecl("array<bool>"), 3);
    as.WriteScalarElement(*bools, 0, asTYPEID_BOOL, Variant::From<int>(256));
    as.WriteScalarElement(*bools, 1, asTYPEID_BOOL, Variant::From<double>(0.0));
    as.WriteScalarElement(*bools, 2, asTYPEID_BOOL, Variant::From<core::String>(core::String(u8"no")));
    EXPECT_EQ(*static_cast<core::u8*>(bools->At(0)), 1) << "256 is true, not its low byte";
    EXPECT_EQ(*static_cast<core::u8*>(bools->At(1)), 0);
    EXPECT_EQ(*static_cast<core::u8*>(bools->At(2)), 0);
    bools->Release();
    CScriptArray* ints = CScriptArray::Create(as.Engine()->GetTypeInfoByDecl("array<int16>"), 2);
    // 70000.9 is cut to 70000, and the low 16 bits of that are 4464.
    as.WriteScalarElement(*ints, 0, asTYPEID_INT16, Variant::From<double>(70000.9));
    // NaN counts as a number here: it is written as 0 and adds no warning. The single warning
    // expected below comes from the string "no".
    as.WriteScalarElement(*ints, 1, asTYPEID_INT16, Variant::From<double>(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(*static_cast<core::i16*>(ints->At(0)), 4464);
    EXPECT_EQ(*static_cast<core::i16*>(ints->At(1)), 0);
    ints->Release();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Script"),
              std::vector<std::string>{"non-numeric element written as 0 into a numeric script array"});
}

TEST(AngelScriptValues, BoxesCountTheirReferences)
{
    core::testing::CountingAllocator allocator;
    // The item comes from the default allocator, so the counting allocator sees the box and not
    // the object inside it.
    BoxedVariant* box = NewBox(allocator, Variant::From(MakeItem(1)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->refCount, 1u);
    // Stands for a second owner, so the first ReleaseBox must leave the box alive and the second
    // must free it.
    ++box->refCount;
    ReleaseBox(box);
    EXPECT_EQ(allocator.live, 1);
    ReleaseBox(box);
    EXPECT_EQ(allocator.live, 0);
    // Passing null is allowed and does nothing.
    ReleaseBox(nullptr);
}

// An engine double returned to each numeric result type, the expectations
// worked out apart from the engine with exact rational arithmetic: the value
// truncated toward zero to 64 bits and cut to the width, the 2^63 rule for
// uint64, round-to-nearest-even for float, the truth of the number for bool.
// Past the 64-bit range the ends are held and NaN is 0, the defined results
// the conversion gives instead of undefined C++ conversions.
TEST(AngelScriptValues, DoubleResultsTakeEachNumericTypeByTheTruncationRule)
{
    constexpr core::i32 kInt32Min = std::numeric_limits<core::i32>::min();
    // Taken from numeric_limits because the value cannot be written as a plain literal: the minus
    // sign would be applied to 9223372036854775808, which does not fit in 64 signed bits.
    constexpr core::i64 kInt64Min = std::numeric_limits<core::i64>::min();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr float kInff = std::numeric_limits<float>::infinity();
    constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
    // One input and what each result type must make of it. For -129 the low byte is 0x7F, so both
    // 8-bit fields are 127, while i16 keeps -129 and u16 shows 65536 - 129 = 65407.
    struct Case
    {
        // Written in hexadecimal in the table, so that the bits are exact and values right beside
        // a limit can be given.
        double number;
        core::i8 i8;
        core::u8 u8;
        core::i16 i16;
        core::u16 u16;
        core::i32 i32;
        core::u32 u32;
        // Held at the ends of its range. The narrower fields are cut from this held value, so 2^63
        // gives 2^63 - 1 here and therefore -1, 255 and 65535 in the small types.
        core::i64 i64;
        // From 2^63 upward this differs from i64: 2^63 is kept exactly, and 2^64 or more is held
        // at 2^64 - 1. Negative inputs wrap, so -1.5 becomes -1 and then 2^64 - 1.
        core::u64 u64;
        // A tie goes to the even neighbour: 2^-150 lies halfway between 0 and 2^-149 and becomes
        // 0, while the next double above it becomes 2^-149. At the top, 0x1.ffffffp+127 is such a
        // tie too and becomes infinity.
        float f32;
        // Taken from the double itself, not from a converted integer: the smallest denormal is 0
        // in all the integer fields and in the float, yet true. NaN is true as well, and both
        // zeros are false.
        bool truth;
    };
    Case const cases[] = {
        {0x0.0p+0, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0.0f, false},
        {-0x0.0p+0, 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0.0f, false},
        {0x0.0000000000001p-1022, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {-0x0.0000000000001p-1022, 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0x0.0p+0f, true},
        {0x1.0000000000000p-1022, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {0x1.0000000000000p-1, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-1f, true},
        {-0x1.0000000000000p-1, 0, 0, 0, 0, 0, 0u, 0ll, 0u, -0x1.0000000000000p-1f, true},
        {0x1.8000000000000p+0, 1, 1, 1, 1, 1, 1u, 1ll, 1u, 0x1.8000000000000p+0f, true},
        {-0x1.8000000000000p+0, -1, 255, -1, 65535, -1, 4294967295u, -1ll, 18446744073709551615ull,
         -0x1.8000000000000p+0f, true},
        {0x1.4000000000000p+1, 2, 2, 2, 2, 2, 2u, 2ll, 2u, 0x1.4000000000000p+1f, true},
        {-0x1.7333333333333p+1, -2, 254, -2, 65534, -2, 4294967294u, -2ll, 18446744073709551614ull,
         -0x1.7333340000000p+1f, true},
        {0x1.fe00000000000p+6, 127, 127, 127, 127, 127, 127u, 127ll, 127u, 0x1.fe00000000000p+6f, true},
        {0x1.0000000000000p+7, -128, 128, 128, 128, 128, 128u, 128ll, 128u, 0x1.0000000000000p+7f, true},
        {-0x1.0100000000000p+7, -128, 128, -128, 65408, -128, 4294967168u, -128ll, 18446744073709551488ull,
         -0x1.0100000000000p+7f, true},
        {-0x1.0200000000000p+7, 127, 127, -129, 65407, -129, 4294967167u, -129ll, 18446744073709551487ull,
         -0x1.0200000000000p+7f, true},
        {0x1.ff00000000000p+7, -1, 255, 255, 255, 255, 255u, 255ll, 255u, 0x1.ff00000000000p+7f, true},
        {0x1.0000000000000p+8, 0, 0, 256, 256, 256, 256u, 256ll, 256u, 0x1.0000000000000p+8f, true},
        {0x1.2c00000000000p+8, 44, 44, 300, 300, 300, 300u, 300ll, 300u, 0x1.2c00000000000p+8f, true},
        {0x1.ffff99999999ap+14, -1, 255, 32767, 32767, 32767, 32767u, 32767ll, 32767u, 0x1.ffff9a0000000p+14f, true},
        {0x1.0000000000000p+15, 0, 0, -32768, 32768, 32768, 32768u, 32768ll, 32768u, 0x1.0000000000000p+15f, true},
        {-0x1.0002000000000p+15, -1, 255, 32767, 32767, -32769, 4294934527u, -32769ll, 18446744073709518847ull,
         -0x1.0002000000000p+15f, true},
        {0x1.ffffccccccccdp+15, -1, 255, -1, 65535, 65535, 65535u, 65535ll, 65535u, 0x1.ffffcc0000000p+15f, true},
        {0x1.0000000000000p+16, 0, 0, 0, 0, 65536, 65536u, 65536ll, 65536u, 0x1.0000000000000p+16f, true},
        {0x1.1170000000000p+16, 112, 112, 4464, 4464, 70000, 70000u, 70000ll, 70000u, 0x1.1170000000000p+16f, true},
        {0x1.fffffffe00000p+30, -1, 255, -1, 65535, 2147483647, 2147483647u, 2147483647ll, 2147483647u,
         0x1.0000000000000p+31f, true},
        {0x1.0000000000000p+31, 0, 0, 0, 0, kInt32Min, 2147483648u, 2147483648ll, 2147483648u, 0x1.0000000000000p+31f,
         true},
        {-0x1.00000001ccccdp+31, 0, 0, 0, 0, kInt32Min, 2147483648u, -2147483648ll, 18446744071562067968ull,
         -0x1.0000000000000p+31f, true},
        {-0x1.0000000200000p+31, -1, 255, -1, 65535, 2147483647, 2147483647u, -2147483649ll, 18446744071562067967ull,
         -0x1.0000000000000p+31f, true},
        {0x1.ffffffff00000p+31, -1, 255, -1, 65535, -1, 4294967295u, 4294967295ll, 4294967295u, 0x1.0000000000000p+32f,
         true},
        {0x1.0000000000000p+32, 0, 0, 0, 0, 0, 0u, 4294967296ll, 4294967296u, 0x1.0000000000000p+32f, true},
        {0x1.0000000700000p+32, 7, 7, 7, 7, 7, 7u, 4294967303ll, 4294967303u, 0x1.0000000000000p+32f, true},
        {0x1.fffffffffffffp+52, -1, 255, -1, 65535, -1, 4294967295u, 9007199254740991ll, 9007199254740991u,
         0x1.0000000000000p+53f, true},
        {0x1.0000000000000p+53, 0, 0, 0, 0, 0, 0u, 9007199254740992ll, 9007199254740992u, 0x1.0000000000000p+53f, true},
        {0x1.0000000000000p+53, 0, 0, 0, 0, 0, 0u, 9007199254740992ll, 9007199254740992u, 0x1.0000000000000p+53f, true},
        {0x1.0000000000001p+53, 2, 2, 2, 2, 2, 2u, 9007199254740994ll, 9007199254740994u, 0x1.0000000000000p+53f, true},
        {-0x1.0000000000000p+53, 0, 0, 0, 0, 0, 0u, -9007199254740992ll, 18437736874454810624ull,
         -0x1.0000000000000p+53f, true},
        {0x1.fffffffffffffp+62, 0, 0, -1024, 64512, -1024, 4294966272u, 9223372036854774784ll, 9223372036854774784u,
         0x1.0000000000000p+63f, true},
        {0x1.0000000000000p+63, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 9223372036854775808ull,
         0x1.0000000000000p+63f, true},
        {-0x1.0000000000000p+63, 0, 0, 0, 0, 0, 0u, kInt64Min, 9223372036854775808ull, -0x1.0000000000000p+63f, true},
        {-0x1.0000000000001p+63, 0, 0, 0, 0, 0, 0u, kInt64Min, 9223372036854775808ull, -0x1.0000000000000p+63f, true},
        {0x1.fffffffffffffp+63, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709549568ull,
         0x1.0000000000000p+64f, true},
        {0x1.0000000000000p+64, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         0x1.0000000000000p+64f, true},
        {-0x1.0000000000000p+0, -1, 255, -1, 65535, -1, 4294967295u, -1ll, 18446744073709551615ull,
         -0x1.0000000000000p+0f, true},
        {-0x1.fffffffe00000p+31, 1, 1, 1, 1, 1, 1u, -4294967295ll, 18446744069414584321ull, -0x1.0000000000000p+32f,
         true},
        {-0x1.7e43c8800759cp+996, 0, 0, 0, 0, 0, 0u, kInt64Min, 9223372036854775808ull, -kInff, true},
        {0x1.7e43c8800759cp+996, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         kInff, true},
        {kNaN, 0, 0, 0, 0, 0, 0u, 0ll, 0u, kNaNf, true},
        {kInf, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull, kInff, true},
        {-kInf, 0, 0, 0, 0, 0, 0u, kInt64Min, 9223372036854775808ull, -kInff, true},
        {0x1.999999999999ap-4, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.99999a0000000p-4f, true},
        {0x1.fffffe0000000p+127, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         0x1.fffffe0000000p+127f, true},
        {0x1.ffffff0000000p+127, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         kInff, true},
        {0x1.ffffff0000001p+127, -1, 255, -1, 65535, -1, 4294967295u, 9223372036854775807ll, 18446744073709551615ull,
         kInff, true},
        {0x1.0000000000000p-149, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-149f, true},
        {0x1.0000000000000p-150, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
        {0x1.0000000000001p-150, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x1.0000000000000p-149f, true},
        {0x1.244ce242c5561p-153, 0, 0, 0, 0, 0, 0u, 0ll, 0u, 0x0.0p+0f, true},
    };
    core::RefPtr<IScriptManager> manager = Bind();
    // Compiled once for all the cases. C++ puts the input into given, run() sends it through each
    // echo method, and every result lands in a global of the matching width, where it can be read
    // without the conversion to double that returned values go through.
    ScriptModule module(AsManager(manager), R"(
double given; int8 r8; uint8 ru8; int16 r16; uint16 ru16; int r32; uint ru32; int64 r64; uint64 ru64; float rf; bool rb;
void run() {
    r8 = Conv::echoI8(given); ru8 = Conv::echoU8(given); r16 = Conv::echoI16(given); ru16 = Conv::echoU16(given);
    r32 = Conv::echoI32(given); ru32 = Conv::echoU32(given); r64 = Conv::echoI64(given); ru64 = Conv::echoU64(given);
    rf = Conv::echoFloat(given); rb = Conv::echoBool(given);
}
)");
    ASSERT_TRUE(module.Built()) << (module.errors.texts.empty() ? "" : module.errors.texts[0]);
    asIScriptModule* m = module.Module();
    auto global = [&](char const* name) { return m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)); };
    // The second parameter is unused; its type lets T be deduced, so the caller passes a value of
    // the type to read. T must be as wide as the script global of that name.
    auto read = [&]<class T>(char const* name, T)
    {
        T value{};
        std::memcpy(&value, global(name), sizeof(T));
        return value;
    };
    for (Case const& c : cases)
    {
        // Adds the input to each failure message, since the checks in this loop are the same lines
        // for all rows.
        SCOPED_TRACE(c.number);
        // Copied as bytes, so negative zero, denormals and NaN reach the script unchanged.
        std::memcpy(global("given"), &c.number, sizeof(double));
        ASSERT_TRUE(module.Run("void run()").Finished());
        EXPECT_EQ(read("r8", core::i8()), c.i8);
        EXPECT_EQ(read("ru8", core::u8()), c.u8);
        EXPECT_EQ(read("r16", core::i16()), c.i16);
        EXPECT_EQ(read("ru16", core::u16()), c.u16);
        EXPECT_EQ(read("r32", core::i32()), c.i32);
        EXPECT_EQ(read("ru32", core::u32()), c.u32);
        EXPECT_EQ(read("r64", core::i64()), c.i64);
        EXPECT_EQ(read("ru64", core::u64()), c.u64);
        float const single = read("rf", 0.0f);
        // NaN is unequal to itself and its bits may differ, so being NaN is enough. All other
        // floats are compared bit by bit, because == would take -0.0f and 0.0f for the same.
        if (std::isnan(c.f32))
            EXPECT_TRUE(std::isnan(single));
        else
            EXPECT_EQ(std::bit_cast<core::u32>(single), std::bit_cast<core::u32>(c.f32)) << single;
        // Read as a byte instead of a bool, so a true stored as some value other than 1 would be
        // noticed.
        EXPECT_EQ(read("rb", core::u8()), c.truth ? 1 : 0);
    }
}

} // namespace
} // namespace foundation::script::angelscript::values_tests
