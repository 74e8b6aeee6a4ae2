#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Support/LuauContextFixture.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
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
        static TypeInfo const info =
            core::MakeTypeInfo<Holder>("LuauBridgeHolder", "rtti::luautest", &core::Object::StaticType(), 0);
        return info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }

    core::Float4 tint{0.25f, 0.5f, 0.75f, 1.0f};
};

class LuauValueBridge : public LuauContextFixture
{
protected:
    // What the value at the top of the stack after running `source` as an
    // expression converts to, with `hint`.
    Variant Converted(char const* source, TypeInfo const* hint)
    {
        std::string const chunk = std::string("bridged = ") + source;
        Define(chunk);
        Variant result;
        auto read = [&](lua_State* state)
        {
            lua_getfield(state, LUA_GLOBALSINDEX, "bridged");
            result = context->ToVariantForParam(state, -1, hint);
        };
        EXPECT_EQ(context->RunProtected(read), 0);
        return result;
    }
};

template <class T>
T As(Variant const& value)
{
    EXPECT_TRUE(value.Is<T>()) << "held type: " << (value.Type() != nullptr ? value.Type()->name : "(none)");
    return value.Is<T>() ? *static_cast<T const*>(value.Data()) : T{};
}

TEST_F(LuauValueBridge, NumbersArriveAsDoublesAndTakeTheHintedType)
{
    context->SetGlobal(u8"seven", Variant::From(7));
    Define("function kind() return type(seven) .. ' ' .. tostring(seven) end");
    EXPECT_EQ(TextOf(Call("kind").Value()), "number 7");
    EXPECT_EQ(As<double>(context->GetGlobal(u8"seven")), 7.0);

    EXPECT_EQ(As<int>(Converted("7", &core::TypeOf<int>())), 7);
    EXPECT_EQ(As<double>(Converted("7", &core::TypeOf<bool>())), 7.0);
    EXPECT_EQ(As<double>(Converted("7", &core::TypeOf<double>())), 7.0);
    EXPECT_EQ(As<double>(Converted("7", nullptr)), 7.0);
    EXPECT_EQ(As<core::u8>(Converted("300", &core::TypeOf<core::u8>())), 44);
    EXPECT_EQ(As<float>(Converted("2.5", &core::TypeOf<float>())), 2.5f);
}

TEST_F(LuauValueBridge, EnumHintsTruncateTowardZeroIntoSixtyFourBitsWithNaNAsZeroAndTheEndsHeld)
{
    struct Case
    {
        char const* source;
        core::i64 value;
    };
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

TEST_F(LuauValueBridge, ContainersBecomeTablesAndTablesContainersOnlyWithAHint)
{
    core::RegisterArrayType<core::String>();
    core::RegisterArrayType<float>();
    core::Array<core::String> names;
    names.PushBack(core::String(u8"a"));
    names.PushBack(core::String(u8"b"));
    names.PushBack(core::String(u8"c"));
    context->SetGlobal(u8"names", Variant::From(names));
    Define("function joined()\n"
           "  local keys = {}\n"
           "  for key in pairs(names) do table.insert(keys, key) end\n"
           "  table.sort(keys)\n"
           "  return table.concat(keys, ',') .. '=' .. table.concat(names, ',')\n"
           "end");
    EXPECT_EQ(TextOf(Call("joined").Value()), "1,2,3=a,b,c");

    Variant const list = Converted("{1, 2, 3}", &core::TypeOf<core::Array<float>>());
    auto const elements = As<core::Array<Variant>>(list);
    ASSERT_EQ(elements.Size(), 3u);
    for (core::usize i = 0; i < elements.Size(); ++i)
        EXPECT_EQ(As<float>(elements[i]), static_cast<float>(i + 1));
    EXPECT_TRUE(context->GetGlobal(u8"bridged").IsEmpty());
    EXPECT_TRUE(Converted("{1, 2, 3}", &core::TypeOf<float>()).IsEmpty());

    // A nil inside the sequence is an empty element.
    auto const holed = As<core::Array<Variant>>(Converted("{1, nil, 3}", &core::TypeOf<core::Array<float>>()));
    ASSERT_EQ(holed.Size(), 3u);
    EXPECT_TRUE(holed[1].IsEmpty());
}

TEST_F(LuauValueBridge, EachCrossingOfAFunctionMakesItsOwnDelegate)
{
    Define("function add(a, b) return a + b end");
    Variant const first = context->GetGlobal(u8"add");
    Variant const second = context->GetGlobal(u8"add");
    auto* one = first.AsObject<IScriptDelegate>();
    auto* two = second.AsObject<IScriptDelegate>();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(first.Type(), &IScriptDelegate::StaticType());
    Variant args[] = {Variant::From(2), Variant::From(3)};
    EXPECT_EQ(As<double>(one->Invoke(SpanOf(args)).Value()), 5.0);
    EXPECT_EQ(As<double>(two->Invoke(SpanOf(args)).Value()), 5.0);
}

TEST_F(LuauValueBridge, VectorsAndStringsRoundTripExactly)
{
    core::Float3 const vector(1.5f, -2.25f, 1.0e-3f);
    context->SetGlobal(u8"v", Variant::From(vector));
    core::String const zeroed(core::StringView(u8"a\0b", 3));
    context->SetGlobal(u8"s", Variant::From(zeroed));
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
    EXPECT_EQ(holder->RefCount(), 2u);
    Define("function probe()\n"
           "  local readable = pcall(function() return held.anything end)\n"
           "  local protected = getmetatable(held)\n"
           "  return type(held) .. ' ' .. tostring(readable) .. ' ' .. tostring(protected)\n"
           "end\n"
           "function drop() held = nil end");
    EXPECT_EQ(TextOf(Call("probe").Value()), "userdata false locked");
    Variant const back = context->GetGlobal(u8"held");
    EXPECT_EQ(back.AsObject<Holder>(), holder.Get());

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
    Variant const reference = Variant::Borrow(&holder->tint, &core::TypeOf<core::Float4>(), owner);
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
    holder->tint.x = 9.0f;
    EXPECT_EQ(As<core::Float4>(detached).x, 0.25f);
    // Without a hint the reference stays a reference.
    EXPECT_TRUE(context->GetGlobal(u8"tint").IsMember());
}

} // namespace
} // namespace foundation::script::testing
