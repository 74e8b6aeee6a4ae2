/*
 * Tests which names scripts see for reflected types and methods, and how clashes between those
 * names are found and reported. Small static type records supply the cases: one plain struct under
 * several names and aliases, and two classes whose methods share a script name. The search for a
 * type clash returns the shared name, while the validators log an error and fail an assert. The
 * tests capture both, so they can compare the texts and count the failures.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Script/RegisterTypes.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::script
{
namespace
{

using core::TypeInfo;
using Types = core::Span<TypeInfo const* const>;

template <core::usize N>
Types List(TypeInfo const* const (&types)[N])
{
    return Types(types, N);
}

struct Plain
{
    int value = 0;
};

TypeInfo const& NamedOnly()
{
    // Built on the first call and kept for the whole run, so the address stays the same; the lists
    // below hold pointers to these records.
    static core::TypeData const data = core::TypeBuilder<Plain>("NamedOnly", "rtti::registertest").Build();
    return data.info;
}

TypeInfo const& Aliased()
{
    static core::TypeData const data =
        core::TypeBuilder<Plain>("Aliased", "rtti::registertest").Attribute("scriptName", "Shown").Build();
    return data.info;
}

TypeInfo const& EmptyAlias()
{
    static core::TypeData const data =
        core::TypeBuilder<Plain>("EmptyAlias", "rtti::registertest").Attribute("scriptName", "").Build();
    return data.info;
}

TypeInfo const& NumberAlias()
{
    static core::TypeData const data =
        core::TypeBuilder<Plain>("NumberAlias", "rtti::registertest").Attribute("scriptName", 7).Build();
    return data.info;
}

class Calls final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }

    int One(int a) { return a; }
    int Two(int a, int b) { return a + b; }
    static int Other(int a) { return a; }
};

// OverloadedName applies to the method added just before it, so it is "addStatic" that scripts see
// as "add".
TypeInfo const& Calls::StaticType()
{
    // "add" with one and two parameters, and a static "add" with one: all
    // distinguishable, so no collision.
    static core::TypeData const data = core::TypeBuilder<Calls>("Calls", "rtti::registertest")
                                           .Method<&Calls::One>("add")
                                           .Method<&Calls::Two>("add")
                                           .Method<&Calls::Other>("addStatic")
                                           .OverloadedName("add")
                                           .Build();
    return data.info;
}

class Clashing final : public core::Object
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }

    int One(int a) { return a; }
    int Twice(int a) { return a * 2; }
    int Third(int a) { return a * 3; }
};

// All three methods are non-static and take one parameter, so only the script name could tell them
// apart. Each ends up as "scale": One by its own name, Twice and Third through OverloadedName.
TypeInfo const& Clashing::StaticType()
{
    // Two pairs collide; only the first is reported.
    static core::TypeData const data = core::TypeBuilder<Clashing>("Clashing", "rtti::registertest")
                                           .Method<&Clashing::One>("scale")
                                           .Method<&Clashing::Twice>("twice")
                                           .OverloadedName("scale")
                                           .Method<&Clashing::Third>("third")
                                           .OverloadedName("scale")
                                           .Build();
    return data.info;
}

TEST(ScriptTypeNames, TakeANonEmptyTextAliasElseTheReflectedName)
{
    EXPECT_STREQ(ScriptTypeName(NamedOnly()), "NamedOnly");
    EXPECT_STREQ(ScriptTypeName(Aliased()), "Shown");
    // An empty alias and an alias that holds a number are both passed over in favour of the
    // reflected name.
    EXPECT_STREQ(ScriptTypeName(EmptyAlias()), "EmptyAlias");
    EXPECT_STREQ(ScriptTypeName(NumberAlias()), "NumberAlias");
}

TEST(ScriptTypeNames, CollisionIsTheFirstNameTwoTypesShare)
{
    // The null entry shows that gaps in the list are skipped.
    TypeInfo const* none[] = {&NamedOnly(), &EmptyAlias(), nullptr, &Calls::StaticType()};
    EXPECT_EQ(FindScriptTypeNameCollision(List(none)), nullptr);

    // An alias equal to another type's reflected name collides with it.
    static TypeInfo aliasLikeCalls = NamedOnly();
    static core::Attribute const alias[] = {{"scriptName", core::Variant::From<char const*>("Calls")}};
    // The record holds a pointer and a count, so the two are set together, and the array is static
    // like the copied record that points to it.
    aliasLikeCalls.attributes = alias;
    aliasLikeCalls.attributeCount = 1;
    TypeInfo const* clash[] = {&NamedOnly(), &Calls::StaticType(), &EmptyAlias(), &aliasLikeCalls};
    EXPECT_STREQ(FindScriptTypeNameCollision(List(clash)), "Calls");
    // Unfilled records of native types share the placeholder name, and are
    // never bound.
    struct UnfilledOne
    {
    };
    struct UnfilledTwo
    {
    };
    TypeInfo const* placeholders[] = {&core::TypeOf<UnfilledOne>(), &NamedOnly(), &core::TypeOf<UnfilledTwo>(),
                                      &core::TypeOf<int>()};
    EXPECT_EQ(FindScriptTypeNameCollision(List(placeholders)), nullptr);
    // The first type is compared with every later one before the second is.
    TypeInfo const* both[] = {&NamedOnly(), &Calls::StaticType(), &aliasLikeCalls, &NamedOnly()};
    // The "Calls" pair at 1 and 2 is complete sooner in the list, but the "NamedOnly" pair at 0
    // and 3 has the lower first index, so its name is returned.
    EXPECT_STREQ(FindScriptTypeNameCollision(List(both)), "NamedOnly");
}

TEST(ScriptTypeNames, ValidationLogsAndFailsTheFatalCheckOnACollision)
{
    // One record listed twice already counts as a clash, since the check goes by name and not by
    // identity.
    TypeInfo const* types[] = {&NamedOnly(), &NamedOnly()};
    foundation::testing::LogCapture log;
    // Has to be in place before the validator runs, so that the failed check is counted here and
    // the test can go on.
    core::testing::ScopedAssertCapture asserts;
    ValidateScriptTypeNames(List(types));
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_EQ(asserts.Last().expression,
              "collision == nullptr && \"duplicate script-facing type name (class name or scriptName)\"");
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Script"),
              std::vector<std::string>{"two reflected types bind to the same script name 'NamedOnly' (a class name or "
                                       "a scriptName alias) - names must be unique across the bound surface"});

    TypeInfo const* distinct[] = {&NamedOnly(), &EmptyAlias()};
    ValidateScriptTypeNames(List(distinct));
    // The count carries over from the first validation, so it stays at 1 when the second list adds
    // no failure.
    EXPECT_EQ(asserts.Count(), 1);
}

TEST(ScriptMethodNames, CollideOnlyWithEqualStaticnessArityAndScriptName)
{
    foundation::testing::LogCapture log;
    core::testing::ScopedAssertCapture asserts;
    TypeInfo const* fine[] = {&Calls::StaticType()};
    ValidateScriptMethodNames(List(fine));
    // The three methods named "add" differ in pairs: One and Two in the number of parameters,
    // Other from both in being static.
    EXPECT_EQ(asserts.Count(), 0);

    TypeInfo const* clashing[] = {&Clashing::StaticType(), &Calls::StaticType()};
    ValidateScriptMethodNames(List(clashing));
    // Three methods share the name, yet the type gives one assert and one message, because
    // reporting stops at its first clash.
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_NE(asserts.Last().expression.find("overloaded methods need distinct overloadedName for scripting"),
              std::string::npos);
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Script"),
              std::vector<std::string>{"reflected type 'Clashing' binds two methods to the script name 'scale' - give "
                                       "each overload a distinct .OverloadedName(...)"});
}

} // namespace
} // namespace foundation::script
