/*
 * Drives TypeBuilder and EnumBuilder by hand and inspects the records they produce. Most tests
 * keep the result of Build() in a local TypeData and read its info. The registration tests go
 * through TypeOf instead, whose records are shared by the whole process, so what they fill stays
 * visible to tests that run later. Misuse is checked in two ways: captured assertions let a test
 * go on, while an uncaptured one is expected to end the process.
 */
#include "Foundation/Core/Reflection/ReflectedTypes.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Text/String.h"

#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

using reflection_fixtures::Mode;
using reflection_fixtures::Vec2;

// Holds plain integers only, so it is trivially copyable and Build() gives it value operations.
// Make is a static and Sum a member, a difference Operator() checks.
struct Three
{
    i32 a = 0;
    i32 b = 0;
    i32 c = 0;
    static Three Make() { return {}; }
    i32 Sum() const { return a + b + c; }
};

// The String member makes this type not trivially copyable, so Build() leaves its value operations
// null.
struct NotCopyable
{
    String text;
};

// The values run from 0 without gaps, so each equals its index in the registration order.
enum class LogLevel : i32
{
    Trace,
    Debug,
    Info,
    Warning,
    Error,
    Fatal,
    Off
};

TEST(TypeBuilder, EachPropertyPointsAtItsOwnAttributeList)
{
    TypeBuilder<Three> builder("Three", "rtti::tests");
    builder.Property<&Three::a>("a");
    // Only the middle property gets attributes, so a list that spilled over to a neighbour would
    // show up in the counts for a or c.
    builder.Property<&Three::b>("b")
        .PropAttribute("displayName", String(u8"Bee"))
        .PropAttribute("range", 1.0f)
        .PropAttribute("twoWay", true);
    builder.Property<&Three::c>("c");
    TypeData data = builder.Build();
    ASSERT_EQ(data.info.propertyCount, 3u);
    EXPECT_EQ(data.info.properties[0].attributeCount, 0u);
    EXPECT_EQ(data.info.properties[1].attributeCount, 3u);
    EXPECT_EQ(data.info.properties[2].attributeCount, 0u);
    Attribute const* range = FindAttribute(data.info.properties[1].attributes, 3, "range");
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->value.Is<float>());
    // "rang" is a prefix of "range", so this fails if names are matched on less than their full
    // length.
    EXPECT_EQ(FindAttribute(data.info.properties[1].attributes, 3, "rang"), nullptr);
}

TEST(TypeBuilder, PropAttributeBeforeAnyPropertyIsIgnored)
{
    TypeBuilder<Three> builder("Three", "rtti::tests");
    // With no property to attach to, the attribute is dropped and does not slip into the type's
    // own list, which ends up with "category" alone. The chain still continues.
    builder.PropAttribute("displayName", 1).Attribute("category", "Tests");
    builder.Property<&Three::a>("a");
    TypeData data = builder.Build();
    EXPECT_EQ(data.info.properties[0].attributeCount, 0u);
    ASSERT_EQ(data.info.attributeCount, 1u);
    EXPECT_STREQ(data.info.attributes[0].name, "category");
}

TEST(TypeBuilder, BuildFillsIdentityAndMovesTheLists)
{
    TypeBuilder<Three> builder("Three", "rtti::tests", &Object::StaticType());
    // These fields are set straight on the builder, and Build() carries them into the record.
    builder.dataVersion = 3;
    builder.minDataVersion = 1;
    builder.readsOlderVersions = true;
    builder.byReference = true;
    builder.Property<&Three::a>("a").Method<&Three::Sum>("Sum").Constant("Answer", 42).Constructor<>();
    TypeData data = builder.Build();
    TypeInfo const& info = data.info;
    EXPECT_EQ(info.id, ComputeTypeId("rtti::tests", "Three"));
    EXPECT_EQ(info.size, sizeof(Three));
    EXPECT_EQ(info.alignment, alignof(Three));
    EXPECT_EQ(info.base, &Object::StaticType());
    EXPECT_EQ(info.dataVersion, 3u);
    EXPECT_EQ(info.minDataVersion, 1u);
    EXPECT_TRUE(info.readsOlderVersions);
    EXPECT_TRUE(info.byReference);
    EXPECT_TRUE(info.triviallyCopyable);
    EXPECT_EQ(info.valueOps, &detail::kVariantVTable<Three>);
    // No creator was set on the builder, and Build() does not supply one.
    EXPECT_EQ(info.creator, nullptr);
    ASSERT_EQ(info.constantCount, 1u);
    EXPECT_EQ(info.constants[0].type, &TypeOf<int>());
    EXPECT_EQ(*static_cast<int const*>(info.constants[0].value.Data()), 42);
    EXPECT_EQ(info.methodCount, 1u);
    EXPECT_EQ(info.constructorCount, 1u);

    // The info reference still names the moved-from record, so equal pointers show that the
    // property list changed hands without being reallocated. StaticType() relies on such pointers
    // staying good, as it returns a TypeData out of a lambda.
    TypeData moved = std::move(data);
    EXPECT_EQ(moved.info.properties, info.properties);
    EXPECT_STREQ(moved.info.properties[0].name, "a");

    TypeBuilder<NotCopyable> other("NotCopyable", "rtti::tests");
    TypeData plain = other.Build();
    EXPECT_FALSE(plain.info.triviallyCopyable);
    EXPECT_EQ(plain.info.valueOps, nullptr);
}

TEST(TypeBuilder, OverloadedNameAfterOperatorStillAppliesToTheMethod)
{
    TypeBuilder<Three> builder("Three", "rtti::tests");
    // Both modifiers act on the latest method, in either order; RegisterVec2() uses the opposite
    // one.
    builder.Method<&Three::Make>("Make").Operator(MethodOperator::Neg).OverloadedName("MakeThree");
    TypeData data = builder.Build();
    EXPECT_EQ(data.info.methods[0].operatorKind, MethodOperator::Neg);
    EXPECT_STREQ(data.info.methods[0].overloadedName, "MakeThree");
}

TEST(TypeBuilder, MisplacedMethodModifiersAreAssertions)
{
    // Has to be in place before the first misplaced call, so that each failed assertion is
    // recorded and the test runs on to the next.
    testing::ScopedAssertCapture capture(false);
    TypeBuilder<Three> builder("Three", "rtti::tests");
    builder.OverloadedName("X");
    EXPECT_EQ(capture.Last().message, "OverloadedName() must follow a Method()");
    builder.Operator(MethodOperator::Add);
    EXPECT_EQ(capture.Last().message, "Operator() must follow a Method()");
    // Sum is a member function, so it has no first parameter to serve as the left operand. This is
    // the third assertion counted below.
    builder.Method<&Three::Sum>("Sum").Operator(MethodOperator::Add);
    EXPECT_EQ(capture.Last().message, "an operator is a static whose first parameter is the left operand");
    EXPECT_EQ(capture.Count(), 3);
}

TEST(TypeBuilder, StoreNamedParamsWithMoreNamesThanParametersIsAnAssertion)
{
    TypeBuilder<Three> builder("Three", "rtti::tests");
    ParamInfo const one[] = {ParamInfo{&detail::ParamTypeOf<int>, ""}};
    char const* const names[] = {"first", "second"};
    // One parameter gets two names: index 0 passes, then index 1 fails the check against a size of
    // 1. EXPECT_DEATH runs the call in a child process, so this process survives.
    EXPECT_DEATH(builder.StoreNamedParams(Span<ParamInfo const>(one, 1), names), "index < m_size");
}

TEST(TypeBuilder, CreatorMakesACountedInstance)
{
    TypeCreator const* creator = TypeBuilder<reflection_fixtures::Component>::Creator();
    // Repeated calls return the same creator, so comparing addresses is enough.
    EXPECT_EQ(creator, TypeBuilder<reflection_fixtures::Component>::Creator());
    RefPtr<Object> object = creator->create(DefaultAllocator());
    ASSERT_TRUE(object);
    // The returned RefPtr is the sole owner, so creation leaves no extra reference behind.
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(&object->GetType(), &reflection_fixtures::Component::StaticType());
}

TEST(TypeBuilder, MakeTypeInfoHasNoMembersOrOperations)
{
    TypeInfo const info = MakeTypeInfo<Vec2>("Plain", "rtti::tests", nullptr, 2);
    EXPECT_EQ(info.id, ComputeTypeId("rtti::tests", "Plain"));
    EXPECT_EQ(info.dataVersion, 2u);
    EXPECT_EQ(info.size, sizeof(Vec2));
    EXPECT_EQ(info.creator, nullptr);
    EXPECT_EQ(info.valueOps, nullptr);
    // Vec2 is in fact trivially copyable, but MakeTypeInfo does not record that, so the flag stays
    // false.
    EXPECT_FALSE(info.triviallyCopyable);
}

TEST(ValueRegistration, FillsTheRecordEveryEarlierHolderSees)
{
    // Taken before the registration ran, as another unit would.
    TypeInfo const* early = &TypeOf<Vec2>();
    reflection_fixtures::RegisterVec2();
    // The second call must change nothing: a repeated fill could move the record or double its two
    // properties.
    reflection_fixtures::RegisterVec2();
    EXPECT_EQ(&TypeOf<Vec2>(), early);
    EXPECT_STREQ(early->name, "Vec2");
    EXPECT_EQ(early->id, ComputeTypeId("rtti::tests", "Vec2"));
    EXPECT_EQ(early->propertyCount, 2u);
    EXPECT_EQ(early->valueOps, &detail::kVariantVTable<Vec2>);
    // The constants and operators name the same record.
    EXPECT_EQ(early->constants[0].type, early);
    EXPECT_TRUE(early->constants[1].value.Is<Vec2>());
}

TEST(EnumRegistration, FillsNameIdAndValuesInOrder)
{
    EnumBuilder<LogLevel> builder("LogLevel", "rtti::tests");
    char const* const names[] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal", "Off"};
    for (i64 i = 0; i < 7; ++i)
        builder.Value(names[i], i);
    builder.Build();
    TypeInfo const& info = TypeOf<LogLevel>();
    EXPECT_STREQ(info.name, "LogLevel");
    EXPECT_EQ(info.id, ComputeTypeId("rtti::tests", "LogLevel"));
    ASSERT_EQ(info.enumValueCount, 7u);
    for (u32 i = 0; i < 7; ++i)
    {
        EXPECT_STREQ(info.enumValues[i].name, names[i]);
        EXPECT_EQ(info.enumValues[i].value, i);
    }
    EXPECT_EQ(info.size, 4u);
    ASSERT_NE(info.valueOps, nullptr);
    LogLevel const warning = LogLevel::Warning;
    // The copy is made from a record and an untyped pointer, so it works only because the enum's
    // value operations were filled.
    Variant const copy = Variant::CopyOf(info, &warning);
    ASSERT_TRUE(copy.Is<LogLevel>());
    EXPECT_EQ(*static_cast<LogLevel const*>(copy.Data()), LogLevel::Warning);

    reflection_fixtures::RegisterMode();
    // Values keep the order in which they were added: Off is 0, On is 1, and Blink sits at index 2
    // although -1 is the smallest.
    EXPECT_EQ(TypeOf<Mode>().enumValues[2].value, -1);
    EXPECT_EQ(Variant::From(Mode::Blink).AsEnumInt(), -1);
}

} // namespace
} // namespace foundation::core
