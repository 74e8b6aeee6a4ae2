/*
 * Exercises calls, construction, casts and typed access made through reflection records, using the
 * fixture types and a few records built on the spot. Most tests find a MethodInfo by name, pack
 * the arguments into an Array of Variants, hand a Span over it to invoke, and check either the
 * returned Variant or the ErrorCode. The typed-form tests pass raw pointers to arguments and
 * results instead and expect the outcome the Variant route gives. The Invocation fixture registers
 * its types before a test body runs, since the lookups read the method and property tables of
 * those records.
 */
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Reflection/ReflectedTypes.h"

#include "Foundation/Core/Support/VariantValues.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::Args;

using reflection_fixtures::AudioComponent;
using reflection_fixtures::Component;
using reflection_fixtures::LightComponent;
using reflection_fixtures::MarkerComponent;
using reflection_fixtures::ReverbComponent;
using reflection_fixtures::Unrelated;
using reflection_fixtures::Vec2;

// Scans the table in order and returns the first match. A null overloaded name accepts any method
// with the right name, so pass one where a name is shared, as in "Mul" with "MulScalar". The
// reference points into the type's own table.
MethodInfo const& MethodNamed(TypeInfo const& type, char const* name, char const* overloaded = nullptr)
{
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        MethodInfo const& method = type.methods[i];
        if (NameEquals(method.name, name) && (overloaded == nullptr || NameEquals(method.overloadedName, overloaded)))
            return method;
    }
    // ADD_FAILURE marks the test as failed without leaving it, so a reference must still be
    // returned and the caller carries on with the first method of the type.
    ADD_FAILURE() << "no method " << name;
    return type.methods[0];
}

// The span views the array's storage and owns nothing, so the array must stay alive and keep its
// size until the call is over.
Span<Variant> SpanOf(Array<Variant>& args)
{
    return Span<Variant>(args.Data(), args.Size());
}

// The cast checks nothing: the caller must already know that the value holds a Vec2, and must keep
// the Variant alive while it uses the reference.
Vec2 const& AsVec2(Variant const& value)
{
    return *static_cast<Vec2 const*>(value.Data());
}

class Invocation : public ::testing::Test
{
protected:
    // GoogleTest runs this before each test of the fixture, so registration is requested many
    // times in one process.
    void SetUp() override { reflection_fixtures::RegisterFixtureTypes(); }
    // Bound while the fixture object is constructed, which is before SetUp runs. The tests still
    // find methods through it, so registration has to be visible through the very record TypeOf
    // returned here.
    TypeInfo const& vec2 = TypeOf<Vec2>();
};

// A static method takes an empty Instance, and both operands travel as arguments: 1 + 10 gives 11
// and 2 + 20 gives 22.
TEST_F(Invocation, StaticOperatorAddsTwoVectors)
{
    MethodInfo const& add = MethodNamed(vec2, "Add");
    EXPECT_TRUE(add.isStatic);
    EXPECT_EQ(add.operatorKind, MethodOperator::Add);
    Array<Variant> args = Args(Vec2{1.0f, 2.0f}, Vec2{10.0f, 20.0f});
    Result<Variant, ErrorCode> result = add.invoke(Instance(), SpanOf(args));
    ASSERT_TRUE(result.HasValue());
    ASSERT_TRUE(result.Value().Is<Vec2>());
    EXPECT_EQ(AsVec2(result.Value()).x, 11.0f);
    EXPECT_EQ(AsVec2(result.Value()).y, 22.0f);
}

TEST_F(Invocation, RefusesArgumentsOfAnyOtherTypeWithoutCalling)
{
    struct Case
    {
        char const* what;
        Array<Variant> args;
    };
    // Add takes two vectors. The rows give a wrong type in the second place, one argument, three
    // arguments, and an empty Variant, which does not stand for a default vector.
    Case cases[] = {
        {"a float for a vector", Args(Vec2{}, 1.0f)},
        {"too few", Args(Vec2{})},
        {"too many", Args(Vec2{}, Vec2{}, Vec2{})},
        {"empty argument", Args(Vec2{}, Variant())},
    };
    MethodInfo const& add = MethodNamed(vec2, "Add");
    // The loop variable is not const because SpanOf needs a mutable array.
    for (Case& c : cases)
    {
        Result<Variant, ErrorCode> result = add.invoke(Instance(), SpanOf(c.args));
        ASSERT_FALSE(result.HasValue()) << c.what;
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument) << c.what;
    }
}

// C++ would convert an int, a double, an unsigned or a bool to float implicitly, but invoke does
// not: the argument's recorded type has to be float itself.
TEST_F(Invocation, FloatParameterTakesOnlyAFloat)
{
    MethodInfo const& scale = MethodNamed(vec2, "Mul", "MulScalar");
    struct Case
    {
        Variant factor;
        bool accepted;
    };
    Case const cases[] = {
        {Variant::From(2.0f), true}, {Variant::From(2), false},    {Variant::From(2.0), false},
        {Variant::From(2u), false},  {Variant::From(true), false},
    };
    for (Case const& c : cases)
    {
        Array<Variant> args;
        args.PushBack(Variant::From(Vec2{1.0f, 3.0f}));
        args.PushBack(c.factor);
        Result<Variant, ErrorCode> result = scale.invoke(Instance(), SpanOf(args));
        EXPECT_EQ(result.HasValue(), c.accepted);
        if (result.HasValue())
        {
            // Reached for the float row alone, where y is 3 times 2.
            EXPECT_EQ(AsVec2(result.Value()).y, 6.0f);
        }
    }
}

// A Variant that borrows a Vec2 reports the right type but points into the holder, and a by-value
// parameter refuses it. The caller has to detach it first.
TEST_F(Invocation, BorrowedArgumentIsNotAnOwnedValue)
{
    RefPtr<reflection_fixtures::Holder> holder = MakeRef<reflection_fixtures::Holder>(DefaultAllocator());
    Array<Variant> args;
    args.PushBack(Variant::Borrow(&holder->position, &TypeOf<Vec2>(), Variant::From(holder)));
    EXPECT_FALSE(MethodNamed(vec2, "Neg").invoke(Instance(), SpanOf(args)).HasValue());
    // The detached value replaces the borrow in the same slot, so the two calls differ in
    // ownership and in nothing else.
    args[0] = DetachedValue(args[0]);
    Result<Variant, ErrorCode> result = MethodNamed(vec2, "Neg").invoke(Instance(), SpanOf(args));
    ASSERT_TRUE(result.HasValue());
    EXPECT_EQ(AsVec2(result.Value()).x, -1.0f);
}

// An Array<float> parameter accepts a native Array<float>, or an Array<Variant> whose elements are
// all exactly float. One element of another type refuses the whole argument.
TEST_F(Invocation, ArrayParameterTakesAnArrayOfExactlyTypedVariants)
{
    MethodInfo const& sumOf = MethodNamed(vec2, "SumOf");
    // The argument array dies when the lambda returns, so the checks below rely on the result not
    // pointing into it.
    auto call = [&](Variant argument)
    {
        Array<Variant> args;
        args.PushBack(std::move(argument));
        return sumOf.invoke(Instance(), SpanOf(args));
    };
    Array<float> native;
    native.PushBack(1.0f);
    native.PushBack(2.0f);
    Result<Variant, ErrorCode> direct = call(Variant::From(native));
    ASSERT_TRUE(direct.HasValue());
    EXPECT_EQ(*static_cast<float const*>(direct.Value().Data()), 3.0f);

    // The Variants are turned into floats before the call: 1.5 + 2.5 + 4 is 8.
    Result<Variant, ErrorCode> converted = call(Variant::From(Args(1.5f, 2.5f, 4.0f)));
    ASSERT_TRUE(converted.HasValue());
    EXPECT_EQ(*static_cast<float const*>(converted.Value().Data()), 8.0f);

    // An empty Array<Variant> has no element that could mismatch, so it is accepted as an empty
    // float array and sums to 0.
    Result<Variant, ErrorCode> empty = call(Variant::From(Array<Variant>()));
    ASSERT_TRUE(empty.HasValue());
    EXPECT_EQ(*static_cast<float const*>(empty.Value().Data()), 0.0f);

    // Two floats followed by a double are refused. So is an Array<double> with no elements,
    // because there the array's own type already differs.
    Array<Variant> mixed = Args(1.0f, 2.0f);
    mixed.PushBack(Variant::From(3.0));
    EXPECT_EQ(call(Variant::From(std::move(mixed))).Error(), ErrorCode::InvalidArgument);
    EXPECT_EQ(call(Variant::From(Array<double>())).Error(), ErrorCode::InvalidArgument);
}

// Success with an empty Variant is how a void call reports. Callers must therefore test HasValue
// to detect failure, not whether the value is empty.
TEST_F(Invocation, VoidFunctionGivesAnEmptyValue)
{
    Array<Variant> none;
    Result<Variant, ErrorCode> result = MethodNamed(vec2, "Nothing").invoke(Instance(), SpanOf(none));
    ASSERT_TRUE(result.HasValue());
    EXPECT_TRUE(result.Value().IsEmpty());
    Array<Variant> one = Args(1);
    EXPECT_FALSE(MethodNamed(vec2, "Nothing").invoke(Instance(), SpanOf(one)).HasValue());
}

// Covers a plain value as receiver, then a counted object whose class derives from the one that
// holds the method.
TEST_F(Invocation, MemberMethodsRunOnTheInstance)
{
    Vec2 value{2.0f, 5.0f};
    Array<Variant> none;
    Result<Variant, ErrorCode> sum = MethodNamed(vec2, "Sum").invoke(Instance::From(&value), SpanOf(none));
    ASSERT_TRUE(sum.HasValue());
    EXPECT_EQ(*static_cast<float const*>(sum.Value().Data()), 7.0f);
    EXPECT_TRUE(MethodNamed(vec2, "Sum").isConst);

    // The Instance carries the address of the local, so Scale changes the local itself and y goes
    // from 5 to 15.
    Array<Variant> factor = Args(3.0f);
    ASSERT_TRUE(MethodNamed(vec2, "Scale").invoke(Instance::From(&value), SpanOf(factor)).HasValue());
    EXPECT_EQ(value.y, 15.0f);

    RefPtr<AudioComponent> audio = MakeRef<AudioComponent>(DefaultAllocator());
    Variant object = Variant::From(audio);
    Array<Variant> count = Args(i32{4});
    // AddHits is looked up on Component while the receiver is an AudioComponent: a derived
    // receiver is accepted for a base method.
    Result<Variant, ErrorCode> hits =
        MethodNamed(Component::StaticType(), "AddHits").invoke(ToInstance(object), SpanOf(count));
    ASSERT_TRUE(hits.HasValue());
    EXPECT_EQ(audio->hits, 4);
    // A base-class method registered on the derived type.
    ASSERT_TRUE(MethodNamed(AudioComponent::StaticType(), "Hit").invoke(ToInstance(object), SpanOf(none)).HasValue());
    EXPECT_EQ(audio->hits, 5);
}

// An invocation needs both an address and a type that is the method's class or derives from it.
// Lacking either gives InvalidArgument, and the method does not run.
TEST_F(Invocation, MemberMethodRefusesAnInstanceOfAnotherClass)
{
    MethodInfo const& addHits = MethodNamed(Component::StaticType(), "AddHits");
    RefPtr<Unrelated> unrelated = MakeRef<Unrelated>(DefaultAllocator());
    Vec2 value{};
    RefPtr<Component> component = MakeRef<Component>(DefaultAllocator());
    // In order: an object of an unrelated class, a value type, the right object with no type, and
    // the right type with no object.
    Instance const wrong[] = {
        Instance::From(unrelated.Get()),
        Instance::From(&value),
        Instance(component.Get(), nullptr),
        Instance(nullptr, &Component::StaticType()),
    };
    for (Instance const& instance : wrong)
    {
        Array<Variant> count = Args(i32{1});
        Result<Variant, ErrorCode> result = addHits.invoke(instance, SpanOf(count));
        ASSERT_FALSE(result.HasValue());
        EXPECT_EQ(result.Error(), ErrorCode::InvalidArgument);
    }
    // Both objects still hold their starting values, which shows that no refused call wrote
    // through the pointer it was given.
    EXPECT_EQ(unrelated->value, 7);
    EXPECT_EQ(component->hits, 0);
    // A method of the derived class refuses its base.
    Array<Variant> none;
    RefPtr<Component> base = MakeRef<Component>(DefaultAllocator());
    EXPECT_FALSE(MethodNamed(AudioComponent::StaticType(), "Hit").invoke(Instance::From(base.Get()), SpanOf(none)));
}

// Three ways for an object to cross a call: HitsOf takes a counted reference that may be null,
// Enable takes a plain reference that cannot be, and Keep returns a counted reference made from a
// plain one.
struct ObjectCalls
{
    // Returns -1 for null so that a null argument can be told apart from a component with 0 hits.
    static i32 HitsOf(RefPtr<Component> component) { return component ? component->hits : -1; }
    static i32 Enable(Component& component)
    {
        component.enabled = true;
        return component.hits;
    }
    static RefPtr<Component> Keep(Component& component) { return RefPtr<Component>(&component); }
};

// The typed forms answer as the Variant entries, refuse the receivers they
// refuse, and are found only for the entry and the types they take.
TEST_F(Invocation, TypedFormsAnswerAsTheVariantEntriesForTheirOwnTypes)
{
    MethodInfo const& sum = MethodNamed(vec2, "Sum");
    // A typed call takes the receiver, an array of pointers to the arguments in parameter order,
    // and a pointer to storage for the result. It returns false when it refuses.
    MethodCallFunction const sumCall = TypedCallOf(sum);
    ASSERT_NE(sumCall, nullptr);
    Vec2 value{2.0f, 5.0f};
    float total = 0.0f;
    // Sum has no parameters, so the argument array may be null. The result storage must be of the
    // exact return type, here a float.
    EXPECT_TRUE(sumCall(Instance::From(&value), nullptr, &total));
    EXPECT_EQ(total, 7.0f);

    MethodCallFunction const scale = TypedCallOf(MethodNamed(vec2, "Scale"));
    ASSERT_NE(scale, nullptr);
    float factor = 3.0f;
    void* factorArg[] = {&factor};
    // Scale returns nothing, so there is no result to store and the last pointer is null.
    EXPECT_TRUE(scale(Instance::From(&value), factorArg, nullptr));
    EXPECT_EQ(value.y, 15.0f);

    MethodCallFunction const add = TypedCallOf(MethodNamed(vec2, "Add"));
    ASSERT_NE(add, nullptr);
    Vec2 a{1.0f, 2.0f};
    Vec2 b{3.0f, 4.0f};
    void* pair[] = {&a, &b};
    Vec2 made;
    // As with invoke, a static method gets an empty Instance. The pointers follow parameter order,
    // and the sums are 1 + 3 and 2 + 4.
    EXPECT_TRUE(add(Instance(), pair, &made));
    EXPECT_EQ(made.x, 4.0f);
    EXPECT_EQ(made.y, 6.0f);

    MethodCallFunction const addHits = TypedCallOf(MethodNamed(Component::StaticType(), "AddHits"));
    ASSERT_NE(addHits, nullptr);
    RefPtr<AudioComponent> audio = MakeRef<AudioComponent>(DefaultAllocator());
    Variant object = Variant::From(audio);
    i32 count = 4;
    void* countArg[] = {&count};
    i32 hits = 0;
    EXPECT_TRUE(addHits(ToInstance(object), countArg, &hits));
    EXPECT_EQ(hits, 4);
    // Leaving out the result does not skip the call: the object gains 4 more hits and reaches 8.
    EXPECT_TRUE(addHits(ToInstance(object), countArg, nullptr)) << "a result nobody takes is dropped";
    EXPECT_EQ(audio->hits, 8);
    RefPtr<Unrelated> unrelated = MakeRef<Unrelated>(DefaultAllocator());
    RefPtr<Component> component = MakeRef<Component>(DefaultAllocator());
    Instance const wrong[] = {
        Instance::From(unrelated.Get()),
        Instance::From(&value),
        Instance(component.Get(), nullptr),
        Instance(nullptr, &Component::StaticType()),
    };
    // The same four receivers that invoke refuses are refused here too, again without touching the
    // objects.
    for (Instance const& instance : wrong)
        EXPECT_FALSE(addHits(instance, countArg, nullptr));
    EXPECT_EQ(unrelated->value, 7);
    EXPECT_EQ(component->hits, 0);

    // Records put together by hand find no typed form that reads other types.
    MethodInfo otherResult = sum;
    // The altered records are copies, so the registered ones stay as they were. Each differs in
    // one respect, and that is enough for the lookup to give null.
    otherResult.returnType = &detail::ReturnTypeInfo<i32>;
    MethodInfo otherParams = MethodNamed(vec2, "Scale");
    static ParamInfo const intParam[] = {ParamInfo{&detail::ParamTypeOf<i32>, "factor"}};
    otherParams.params = intParam;
    MethodInfo fewerParams = MethodNamed(vec2, "Add");
    // The entry and the parameter table are still those of Add, but a count of 1 no longer agrees
    // with its two parameters.
    fewerParams.paramCount = 1;
    MethodInfo otherInvoker = sum;
    // A lambda without captures converts to a plain function pointer. All the types still match
    // Sum, so this shows that the lookup depends on the invoke entry as well.
    otherInvoker.invoke = [](Instance const&, Span<Variant>) -> Result<Variant, ErrorCode> { return Variant(); };
    MethodInfo const* refused[] = {&otherResult, &otherParams, &fewerParams, &otherInvoker};
    for (MethodInfo const* method : refused)
        EXPECT_EQ(TypedCallOf(*method), nullptr);
    EXPECT_EQ(TypedCallOf(sum), sumCall) << "found again for the registered record";

    // A counted reference and a reference to its element are named alike:
    // only the reference, which the name says, has a typed form.
    static TypeData objectCalls = TypeBuilder<ObjectCalls>("ObjectCalls", "rtti::tests")
                                      .Method<&ObjectCalls::HitsOf>("HitsOf")
                                      .Method<&ObjectCalls::Enable>("Enable")
                                      .Method<&ObjectCalls::Keep>("Keep")
                                      .Build();
    EXPECT_EQ(TypedCallOf(MethodNamed(objectCalls.info, "HitsOf")), nullptr) << "a counted reference taken";
    EXPECT_EQ(TypedCallOf(MethodNamed(objectCalls.info, "Keep")), nullptr) << "a counted reference given";
    MethodCallFunction const enable = TypedCallOf(MethodNamed(objectCalls.info, "Enable"));
    ASSERT_NE(enable, nullptr);
    component->hits = 5;
    component->enabled = false;
    // For a reference parameter the slot holds the address of the object itself, not the address
    // of a pointer to it.
    void* componentArg[] = {component.Get()};
    EXPECT_TRUE(enable(Instance(), componentArg, &hits));
    EXPECT_TRUE(component->enabled);
    // Enable returns the component's hits, set to 5 just above, and the typed call overwrites the
    // 4 left from before.
    EXPECT_EQ(hits, 5);

    PropertyInfo const* x = nullptr;
    // Searching by name keeps the test independent of the order in which the properties were
    // registered.
    for (u32 i = 0; i < vec2.propertyCount; ++i)
        if (NameEquals(vec2.properties[i].name, "x"))
            x = &vec2.properties[i];
    ASSERT_NE(x, nullptr);
    PropertyReadFunction const readX = TypedReadOf(*x);
    ASSERT_NE(readX, nullptr);
    Vec2 point{2.5f, 1.0f};
    float read = 0.0f;
    EXPECT_TRUE(readX(Instance::From(&point), &read));
    EXPECT_EQ(read, 2.5f);
    // The type is right but there is no object, so the read is refused instead of following the
    // null address.
    EXPECT_FALSE(readX(Instance(nullptr, &vec2), &read));
    PropertyInfo otherType = *x;
    // The getter is still the one for a float, but the record now claims i32. Finding no typed
    // read keeps a caller from passing i32 storage for it.
    otherType.type = &TypeOf<i32>();
    EXPECT_EQ(TypedReadOf(otherType), nullptr);
}

// Accessors that count their calls, for typed writes beside Variant ones.
struct TypedWriteTarget
{
    f32 GetLevel() const { return level; }
    void SetLevel(f32 value)
    {
        level = value;
        ++writes;
    }
    StringView GetLabel() const { return label.View(); }
    void SetLabel(StringView value)
    {
        // Builds an owned String from the view, so the label does not depend on the caller's text
        // after the call.
        label = String(value);
        ++writes;
    }

    f32 level = 0.0f;
    String label;
    // Both setters raise this counter, so a value of 1 after one write proves that the setter ran,
    // and ran once.
    int writes = 0;
};

// Writes the same value into two fresh targets, one through the typed writer and one through the
// record's Variant setter, and expects the same stored bits and the same number of setter calls.
TEST(TypedWrites, AccessorWritesDoWhatTheVariantSetterDoes)
{
    static TypeData const data =
        TypeBuilder<TypedWriteTarget>("TypedWriteTarget", "rtti::tests")
            .AccessorProperty<&TypedWriteTarget::GetLevel, &TypedWriteTarget::SetLevel>("level")
            .AccessorProperty<&TypedWriteTarget::GetLabel, &TypedWriteTarget::SetLabel>("label")
            .Build();
    // Properties are stored in the order they were added to the builder, so level is 0 and label
    // is 1.
    PropertyInfo const& level = data.info.properties[0];
    PropertyInfo const& label = data.info.properties[1];
    PropertyWriteFunction const writeLevel = TypedWriteOf(level);
    PropertyWriteFunction const writeLabel = TypedWriteOf(label);
    ASSERT_NE(writeLevel, nullptr);
    ASSERT_NE(writeLabel, nullptr);
    // 0.1 has no exact binary form, and negative zero and NaN are values that an ordinary float
    // comparison handles badly.
    for (f32 const value : {0.1f, -3.5f, -0.0f, 1e30f, std::nanf("")})
    {
        TypedWriteTarget typed;
        TypedWriteTarget variant;
        EXPECT_TRUE(writeLevel(Instance(&typed, &data.info), &value));
        EXPECT_EQ(level.set(Instance(&variant, &data.info), Variant::From<f32>(value)), detail::kStatusOk);
        // Compares bit patterns because NaN is unequal to itself, which would fail a correct
        // write, while -0.0 equals 0.0, which would hide a lost sign.
        EXPECT_EQ(std::bit_cast<u32>(typed.level), std::bit_cast<u32>(variant.level)) << value;
        EXPECT_EQ(typed.writes, 1);
        EXPECT_EQ(variant.writes, 1);
    }
    // A setter taking a view is handed the owned string's.
    String const text(u8"tweened");
    TypedWriteTarget typed;
    EXPECT_TRUE(writeLabel(Instance(&typed, &data.info), &text));
    EXPECT_EQ(typed.label.View(), text.View());
    EXPECT_EQ(typed.writes, 1);
    // No instance: refused, nothing called.
    f32 const one = 1.0f;
    EXPECT_FALSE(writeLevel(Instance(nullptr, &data.info), &one));
    // Another setter function, or another declared type, finds none.
    PropertyInfo replaced = level;
    replaced.set = [](Instance const&, Variant const&) { return detail::kStatusOk; };
    EXPECT_EQ(TypedWriteOf(replaced), nullptr);
    PropertyInfo otherType = level;
    otherType.type = &TypeOf<f64>();
    EXPECT_EQ(TypedWriteOf(otherType), nullptr);
    EXPECT_EQ(TypedWriteOf(level), writeLevel) << "found again for the registered record";
}

// Types are stored as functions that return a record's address, so comparing pointers is enough to
// compare types.
TEST_F(Invocation, StoredParameterNamesAndTypes)
{
    MethodInfo const& add = MethodNamed(vec2, "Add");
    ASSERT_EQ(add.paramCount, 2u);
    EXPECT_STREQ(add.params[0].name, "a");
    EXPECT_STREQ(add.params[1].name, "b");
    EXPECT_EQ(add.params[0].type(), &vec2);
    EXPECT_EQ(add.returnType(), &vec2);
    MethodInfo const& scale = MethodNamed(vec2, "Mul", "MulScalar");
    // A parameter without a recorded name gives an empty string, not null, so it can be compared
    // or printed directly.
    EXPECT_STREQ(scale.params[1].name, "");
    EXPECT_EQ(scale.params[1].type(), &TypeOf<float>());
    // A void method has no record for its result, so callers must check returnType() for null
    // before using it.
    EXPECT_EQ(MethodNamed(vec2, "Nothing").returnType(), nullptr);
}

// Vec2 can be built from no arguments or from two floats. The number of arguments picks the
// constructor, and the types must then match exactly.
TEST_F(Invocation, ConstructPicksTheConstructorByArity)
{
    Array<Variant> none;
    Result<Variant, ErrorCode> zero = Construct(vec2, SpanOf(none));
    ASSERT_TRUE(zero.HasValue());
    EXPECT_EQ(AsVec2(zero.Value()).x, 0.0f);
    EXPECT_EQ(AsVec2(zero.Value()).y, 0.0f);

    Array<Variant> two = Args(3.0f, 4.0f);
    Result<Variant, ErrorCode> made = Construct(vec2, SpanOf(two));
    ASSERT_TRUE(made.HasValue());
    EXPECT_EQ(AsVec2(made.Value()).y, 4.0f);

    // One argument fits neither constructor, and two ints have the right count but are not turned
    // into floats. Both end in InvalidArgument.
    Array<Variant> one = Args(3.0f);
    EXPECT_EQ(Construct(vec2, SpanOf(one)).Error(), ErrorCode::InvalidArgument);
    Array<Variant> wrongTypes = Args(3, 4);
    EXPECT_EQ(Construct(vec2, SpanOf(wrongTypes)).Error(), ErrorCode::InvalidArgument);
}

TEST_F(Invocation, ConstructingAnObjectGivesAnObjectReference)
{
    Array<Variant> none;
    Result<Variant, ErrorCode> made = Construct(AudioComponent::StaticType(), SpanOf(none));
    ASSERT_TRUE(made.HasValue());
    EXPECT_TRUE(made.Value().IsObject());
    EXPECT_EQ(made.Value().Type(), &AudioComponent::StaticType());
    AudioComponent* audio = made.Value().AsObject<AudioComponent>();
    ASSERT_NE(audio, nullptr);
    // The Variant holds the one reference, and AsObject adds none, so the raw pointer is good for
    // as long as made lives.
    EXPECT_EQ(audio->RefCount(), 1u);
    // The creator can also be called directly, without arguments. It returns a base-typed pointer,
    // and GetType still reports the class that was built.
    RefPtr<Object> created = Component::StaticType().creator->create(DefaultAllocator());
    ASSERT_TRUE(created);
    EXPECT_EQ(&created->GetType(), &Component::StaticType());
}

// Calls the generated entries directly, with no record or lookup in between. HitsOf and Enable get
// the same arguments, so the cases show where a counted reference and a plain reference differ.
TEST_F(Invocation, ObjectArgumentsMatchByClass)
{
    using HitsOf = detail::MethodReflect<&ObjectCalls::HitsOf>;
    using Enable = detail::MethodReflect<&ObjectCalls::Enable>;
    RefPtr<AudioComponent> audio = MakeRef<AudioComponent>(DefaultAllocator());
    audio->hits = 3;
    audio->enabled = false;
    Array<Variant> args;
    args.PushBack(Variant::From(audio));
    EXPECT_EQ(*static_cast<i32 const*>(HitsOf::Invoke(Instance(), SpanOf(args)).Value().Data()), 3);
    ASSERT_TRUE(Enable::Invoke(Instance(), SpanOf(args)).HasValue());
    EXPECT_TRUE(audio->enabled);

    // A null RefPtr is a valid argument for HitsOf, which answers -1. Enable needs an object to
    // refer to, so its entry refuses before the function runs.
    args[0] = Variant::From(RefPtr<Component>());
    EXPECT_EQ(*static_cast<i32 const*>(HitsOf::Invoke(Instance(), SpanOf(args)).Value().Data()), -1);
    EXPECT_FALSE(Enable::Invoke(Instance(), SpanOf(args)).HasValue());
    // A live object of an unrelated class is refused by both; it is not treated as null.
    args[0] = Variant::From(MakeRef<Unrelated>(DefaultAllocator()));
    EXPECT_FALSE(HitsOf::Invoke(Instance(), SpanOf(args)).HasValue());
    EXPECT_FALSE(Enable::Invoke(Instance(), SpanOf(args)).HasValue());
    // An empty value, as the script back ends pass a null, is a null reference.
    args[0] = Variant();
    EXPECT_EQ(*static_cast<i32 const*>(HitsOf::Invoke(Instance(), SpanOf(args)).Value().Data()), -1);
    EXPECT_FALSE(Enable::Invoke(Instance(), SpanOf(args)).HasValue());
    // A number is neither an object nor empty, so even the parameter that accepts null refuses it.
    args[0] = Variant::From<i32>(5);
    EXPECT_FALSE(HitsOf::Invoke(Instance(), SpanOf(args)).HasValue());
}

// Takes and returns bare Variants, so its signature says nothing about real types. The int 1 gives
// an AudioComponent, any other int an Unrelated, and anything else the int 5.
struct Facade
{
    static Variant Of(Variant const& kind)
    {
        // The type test has to come first: the payload may be read as an i32 only once Is has
        // confirmed it.
        if (kind.Is<i32>() && *static_cast<i32 const*>(kind.Data()) == 1)
            return Variant::From(MakeRef<AudioComponent>(DefaultAllocator()));
        if (kind.Is<i32>())
            return Variant::From(MakeRef<Unrelated>(DefaultAllocator()));
        return Variant::From(5);
    }
};

// The types declared at registration are what the record reports. A result that does not fit the
// declared class is replaced by an empty Variant, and the call still counts as a success.
TEST_F(Invocation, ScriptFacingResultTypeDropsOtherResults)
{
    static TypeData data = []
    {
        TypeBuilder<Facade> builder("Facade", "rtti::tests");
        // After the function come the declared result type and then the parameter types, in place
        // of the Variants in the C++ signature.
        builder.Method<&Facade::Of, RefPtr<Component>, i32>("of");
        return builder.Build();
    }();
    MethodInfo const& of = data.info.methods[0];
    EXPECT_EQ(of.returnType(), &Component::StaticType());
    EXPECT_EQ(of.params[0].type(), &TypeOf<i32>());
    auto call = [&](Variant argument)
    {
        Array<Variant> args;
        args.PushBack(std::move(argument));
        return of.invoke(Instance(), SpanOf(args));
    };
    Result<Variant, ErrorCode> audio = call(Variant::From(i32{1}));
    ASSERT_TRUE(audio.HasValue());
    EXPECT_NE(audio.Value().AsObject<AudioComponent>(), nullptr);
    // The int 2 makes an Unrelated, which is not a Component, so the caller gets an empty value
    // and no error.
    Result<Variant, ErrorCode> unrelated = call(Variant::From(i32{2}));
    ASSERT_TRUE(unrelated.HasValue());
    EXPECT_TRUE(unrelated.Value().IsEmpty());
    // A float is not refused although the parameter is declared as i32. Of would answer it with
    // the int 5, which is no Component either and is dropped.
    Result<Variant, ErrorCode> number = call(Variant::From(2.0f));
    ASSERT_TRUE(number.HasValue());
    EXPECT_TRUE(number.Value().IsEmpty());
}

// Cast goes by the object's real class, not by the pointer's static type. It succeeds for that
// class and its bases, and gives null for a sibling, an unrelated class or a null pointer.
TEST_F(Invocation, CastFollowsTheBaseChain)
{
    RefPtr<AudioComponent> audio = MakeRef<AudioComponent>(DefaultAllocator());
    Object* object = audio.Get();
    EXPECT_EQ(Cast<Component>(object), audio.Get());
    EXPECT_EQ(Cast<AudioComponent>(object), audio.Get());
    EXPECT_EQ(Cast<Object>(object), object);
    EXPECT_EQ(Cast<ReverbComponent>(object), nullptr);
    EXPECT_EQ(Cast<Unrelated>(object), nullptr);
    EXPECT_EQ(Cast<Component>(nullptr), nullptr);
}

TEST_F(Invocation, EnumerateDerivedSortsByCategoryThenDisplayName)
{
    Array<TypeInfo const*> derived;
    EnumerateDerived(Component::StaticType(), derived);
    // Copying the names into strings makes the comparison below check their text and order, not
    // the addresses of the C strings.
    std::vector<std::string> names;
    for (TypeInfo const* type : derived)
        names.emplace_back(type->name);
    // No category first (by display name, "MarkerComponent" by its name), then
    // "Audio" by display name.
    std::vector<std::string> const expected = {"LightComponent", "MarkerComponent", "AudioComponent",
                                               "ReverbComponent"};
    EXPECT_EQ(names, expected);

    // A class with nothing derived from it gives an empty list, so the starting type is not part
    // of its own result.
    Array<TypeInfo const*> fromAudio;
    EnumerateDerived(AudioComponent::StaticType(), fromAudio);
    EXPECT_TRUE(fromAudio.IsEmpty());
}

// AssignValue returns false and leaves the target alone when the types differ; an int is not
// converted to fit a float. With equal types it works for owned and borrowed values on either
// side.
TEST_F(Invocation, AssignValueNeedsTheSameType)
{
    Variant target = Variant::From(1.0f);
    Variant source = Variant::From(2);
    EXPECT_FALSE(AssignValue(target, source));
    EXPECT_EQ(*static_cast<float const*>(target.Data()), 1.0f);

    RefPtr<reflection_fixtures::Holder> holder = MakeRef<reflection_fixtures::Holder>(DefaultAllocator());
    Variant root = Variant::From(holder);
    Variant position = Variant::Borrow(&holder->position, &vec2, root);
    Variant newValue = Variant::From(Vec2{8.0f, 9.0f});
    // The target borrows the holder's field, so the assignment writes through to the holder
    // itself.
    EXPECT_TRUE(AssignValue(position, newValue));
    EXPECT_EQ(holder->position.x, 8.0f);

    Variant copyTarget = Variant::From(Vec2{});
    // From a borrowed source to an owned target, the vector is copied out, which brings over the 9
    // written above.
    EXPECT_TRUE(AssignValue(copyTarget, position));
    EXPECT_EQ(AsVec2(copyTarget).y, 9.0f);

    RefPtr<reflection_fixtures::Holder> other = MakeRef<reflection_fixtures::Holder>(DefaultAllocator());
    Variant otherPosition = Variant::Borrow(&other->position, &vec2, Variant::From(other));
    // With both sides borrowed, the contents move from one holder's field to the other's. The
    // target is not redirected to the source, which is why other->position changes.
    EXPECT_TRUE(AssignValue(otherPosition, position));
    EXPECT_EQ(other->position.x, 8.0f);
    Variant empty;
    // An empty source has no type to match, so it cannot be used to clear the target.
    EXPECT_FALSE(AssignValue(otherPosition, empty));
}

} // namespace
} // namespace foundation::core
