/*
 * Checks the Log, Time and Random classes that scripts use, partly by direct calls and partly
 * through their reflected methods. A helper finds a static method by name and argument count,
 * invokes it without an instance and returns the result for another helper to unpack. The tests go
 * from no script call at all, to a context whose services hold no binding, to one that finds a
 * ScriptRuntimeBinding. Without a binding, time and random numbers have fixed neutral answers,
 * while logging still works.
 */
#include "Foundation/Core/Reflection/Invocation.h"
#include "Support/FacadeWorld.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::script
{
namespace
{

using core::ErrorCode;
using core::MethodInfo;
using core::TypeInfo;
using core::Variant;

// Overloads are told apart by parameter count alone, and the first match wins. If nothing matches,
// the failure is recorded and the first method stands in, so the type needs at least one method.
MethodInfo const& MethodNamed(TypeInfo const& type, char const* name, core::u32 params)
{
    for (core::u32 i = 0; i < type.methodCount; ++i)
        if (core::NameEquals(type.methods[i].name, name) && type.methods[i].paramCount == params)
            return type.methods[i];
    ADD_FAILURE() << "no method " << name;
    return type.methods[0];
}

// The number of args picks the overload. The Instance is empty because the methods are static. A
// failed call is recorded and gives an empty Variant, so the test goes on.
Variant Call(TypeInfo const& type, char const* name, std::vector<Variant> args = {})
{
    MethodInfo const& method = MethodNamed(type, name, static_cast<core::u32>(args.size()));
    core::Result<Variant, ErrorCode> result = method.invoke(core::Instance(), {args.data(), args.size()});
    EXPECT_TRUE(result.HasValue()) << name;
    return result.HasValue() ? result.Value() : Variant();
}

// The type has to match exactly: a float is not accepted where a double is asked for. A mismatch
// is recorded and gives T{}, so the data is never read as the wrong type.
template <class T>
T As(Variant const& value)
{
    EXPECT_TRUE(value.Is<T>());
    return value.Is<T>() ? *static_cast<T const*>(value.Data()) : T{};
}

// Keeps the order of the method table, so comparing the result with a list fixes the order as well
// as the names.
std::vector<std::string> MethodNames(TypeInfo const& type)
{
    std::vector<std::string> names;
    for (core::u32 i = 0; i < type.methodCount; ++i)
    {
        names.push_back(type.methods[i].name);
        EXPECT_TRUE(type.methods[i].isStatic) << type.methods[i].name;
    }
    return names;
}

TEST(CoreFacades, TypesAreStaticMethodsAndOneConstructor)
{
    testing::RegisterFacadeTestTypes();
    EXPECT_EQ(MethodNames(Log::StaticType()), (std::vector<std::string>{"info", "warn", "error"}));
    EXPECT_EQ(MethodNames(Time::StaticType()), (std::vector<std::string>{"now", "delta"}));
    EXPECT_EQ(MethodNames(Random::StaticType()),
              (std::vector<std::string>{"value", "range", "intRange", "seed", "boolean"}));
    for (TypeInfo const* type : {&Log::StaticType(), &Time::StaticType(), &Random::StaticType()})
    {
        EXPECT_STREQ(type->typeNamespace, "rtti::script");
        EXPECT_EQ(type->base, &core::Object::StaticType());
        // Compares addresses: the registry has to return this very description, not an equal one.
        EXPECT_EQ(core::GlobalTypeRegistry().FindById(type->id), type);
        ASSERT_EQ(type->constructorCount, 1u);
        core::Result<Variant, ErrorCode> made = type->constructors[0].invoke({});
        ASSERT_TRUE(made.HasValue());
        ASSERT_NE(made.Value().AsObject(), nullptr);
        EXPECT_EQ(&made.Value().AsObject()->GetType(), type);
        Variant argument = Variant::From<core::i32>(1);
        // The only constructor takes no arguments, so one argument fits nothing and is refused.
        EXPECT_EQ(core::Construct(*type, {&argument, 1}).Error(), ErrorCode::InvalidArgument);
    }
    MethodInfo const& seed = MethodNamed(Random::StaticType(), "seed", 1);
    EXPECT_STREQ(seed.params[0].name, "seed");
    EXPECT_EQ(seed.params[0].type(), &core::TypeOf<core::i64>());
    MethodInfo const& range = MethodNamed(Random::StaticType(), "range", 2);
    // The parameter of seed carries a name, while this one has none, which shows as an empty
    // string and not as null.
    EXPECT_STREQ(range.params[0].name, "");
    EXPECT_EQ(range.returnType(), &core::TypeOf<float>());
    EXPECT_EQ(MethodNamed(Time::StaticType(), "now", 0).returnType(), &core::TypeOf<double>());
}

TEST(CoreFacades, OutsideAScriptCallTheAnswersAreNeutral)
{
    // The precondition of this test: with a script context still current, the answers below could
    // come from its services.
    EXPECT_EQ(detail::CurrentScriptContextSlot(), nullptr);
    EXPECT_EQ(Time::Resolve(), nullptr);
    EXPECT_EQ(As<double>(Call(Time::StaticType(), "now")), 0.0);
    EXPECT_EQ(As<float>(Call(Time::StaticType(), "delta")), 0.0f);
    EXPECT_EQ(As<float>(Call(Random::StaticType(), "value")), 0.0f);
    // With no random source a range answers its lower bound: range(2, 5) gives 2 and intRange(-4,
    // 9) gives -4, so the answer still lies within the range asked for.
    EXPECT_EQ(As<float>(Call(Random::StaticType(), "range", {Variant::From(2.0f), Variant::From(5.0f)})), 2.0f);
    EXPECT_EQ(As<core::i32>(Call(Random::StaticType(), "intRange", {Variant::From<core::i32>(-4), Variant::From<core::i32>(9)})),
              -4);
    EXPECT_FALSE(As<bool>(Call(Random::StaticType(), "boolean")));
    // seed has no result, so the call succeeds with an empty Variant even when there is nothing to
    // seed.
    EXPECT_TRUE(Call(Random::StaticType(), "seed", {Variant::From<core::i64>(1)}).IsEmpty());

    // Log needs no context.
    foundation::testing::LogCapture log;
    // The braces have to come through unchanged; a message used as a format string would lose them
    // or fail.
    Call(Log::StaticType(), "info", {Variant::From(core::String(u8"{} {}"))});
    ASSERT_EQ(log.Messages(core::LogLevel::Info, "Script").size(), 1u);
    EXPECT_EQ(log.Messages(core::LogLevel::Info, "Script")[0], "{} {}");
}

TEST(CoreFacades, AContextWithoutTheBindingAnswersNeutrallyToo)
{
    testing::TestScriptCatalog catalog;
    core::RefPtr<IScriptManager> manager = testing::MakeTestScriptManager(core::DefaultAllocator(), {&catalog, 0});
    core::RefPtr<IScriptContext> context = manager->CreateContext();
    // Services with nothing in them. The context is asked first with no resolver set and then with
    // this one, which finds no binding.
    ScriptServices empty;
    {
        // Makes the context the current one until the end of the block; the lookups inside depend
        // on it.
        ScriptCallScope scope(context.Get());
        EXPECT_EQ(Time::Resolve(), nullptr);
        context->SetServiceResolver(empty.Resolver());
        EXPECT_EQ(Time::Resolve(), nullptr);
        EXPECT_EQ(Random::range(7.0f, 8.0f), 7.0f);

        ScriptRuntimeBinding binding;
        binding.time = 3.0;
        ScriptServices services;
        services.Add(binding);
        context->SetServiceResolver(services.Resolver());
        // The same address: the services hand out the binding that was added and not a copy, so it
        // has to outlive their use.
        EXPECT_EQ(Time::Resolve(), &binding);
        EXPECT_EQ(Time::now(), 3.0);
        // The lookup is made again on every call.
        context->SetServiceResolver(empty.Resolver());
        // The binding still exists, but the context no longer leads to it, so the time falls from
        // 3.0 back to 0.0.
        EXPECT_EQ(Time::now(), 0.0);
    }
}

} // namespace
} // namespace foundation::script
