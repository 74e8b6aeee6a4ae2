/*
 * Checks the reflection records of the core value types, enumerations and constants against
 * hand-written tables, then reads, writes, calls and constructs through those records and compares
 * the outcome with native code. ValueCases and EnumCases hold the expected names, sizes, members
 * and values, and small text helpers turn each record into strings so whole lists can be compared
 * in order. The fixture registers the core types before each of its tests and offers helpers that
 * look a method up by name and invoke it with an array of Variants. The two start tests avoid the
 * fixture, because they need records that are not filled yet, and skip themselves when that is no
 * longer the case. A rule that runs through the refusal tests is that argument types must match
 * exactly: a near type gives InvalidArgument and is not converted.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Plane.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/Reflection.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Support/PropertyLookup.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/String.h"

#include "Foundation/Core/Support/VariantValues.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::As;
using testing::Args;

// Every lookup by name and every expected type id here is built from this namespace string plus
// the type's name.
constexpr char kCore[] = "rtti::core";

// Scalars and strings keep placeholder records, so they are named here.
std::string TypeName(TypeInfo const* type)
{
    // A method without a result has a null return type, so null is a legal input and not an error.
    if (type == nullptr)
        return "void";
    struct Scalar
    {
        TypeInfo const* record;
        char const* name;
    };
    // The match is made on the address of the record, not on its name, so it works whatever name a
    // scalar's record carries.
    Scalar const scalars[] = {{&TypeOf<float>(), "float"},
                              {&TypeOf<bool>(), "bool"},
                              {&TypeOf<u32>(), "u32"},
                              {&TypeOf<u64>(), "u64"},
                              {&TypeOf<BasicString<char8_t>>(), "String"}};
    for (Scalar const& scalar : scalars)
    {
        if (scalar.record == type)
            return scalar.name;
    }
    // A type outside the list must already be filled by registration. Before that its record is
    // still called "<value>", and that text would end up in the signature.
    return type->name;
}

// Builds the parenthesised list for methods and constructors alike. A parameter with an empty name
// shows only its type, which is why the tables contain both "(Float2 a, Float2 b)" and "(Float2,
// float)". A count of zero gives "()".
std::string Params(ParamInfo const* params, u32 count)
{
    std::string text = "(";
    for (u32 i = 0; i < count; ++i)
    {
        // The separator goes before each parameter but the first, so no trailing comma has to be
        // removed.
        if (i != 0)
            text += ", ";
        text += TypeName(params[i].type());
        if (params[i].name[0] != '\0')
            text += std::string(" ") + params[i].name;
    }
    return text + ")";
}

// "static Mul(Float2, float) -> Float2 op 3 as MulScalar": kind, name,
// parameters, result, operator and overloaded name in one line.
std::string Signature(MethodInfo const& method)
{
    // Static is tested first, so the const flag matters only for instance methods. No row in the
    // tables says "member", so a method that lost its const would fail the comparison.
    std::string text = method.isStatic ? "static " : (method.isConst ? "const " : "member ");
    text += method.name;
    text += Params(method.params, method.paramCount);
    text += " -> " + TypeName(method.returnType());
    // The operator is printed as its number: in the tables 1 is Add, 2 Sub, 3 Mul, 4 Div, 5 Neg
    // and 6 Equals. Renumbering MethodOperator therefore breaks the expected strings even if the
    // methods stay the same.
    if (method.operatorKind != MethodOperator::None)
        text += " op " + std::to_string(static_cast<int>(method.operatorKind));
    // The plain form of an overloaded pair has a null overloaded name and gets no suffix; only the
    // scalar forms print "as MulScalar" or "as DivScalar".
    if (method.overloadedName != nullptr)
        text += std::string(" as ") + method.overloadedName;
    return text;
}

// The expected content of one value type's record. The four lists are compared as a whole, so a
// missing, extra or reordered member fails just like a renamed one.
struct ValueCase
{
    char const* name;
    // A function instead of a reference, so a row fetches the record at the moment a test uses it.
    TypeInfo const& (*type)();
    u32 size;
    std::vector<std::string> properties;
    std::vector<std::string> constants;
    std::vector<std::string> methods;
    std::vector<std::string> constructors;
};

// Gives each type a function with the same signature, so that its address can be stored in the
// type field of a table row.
template <class T>
TypeInfo const& Record()
{
    return TypeOf<T>();
}

// Built once on the first call and shared by the tests. The number of rows counts too: the first
// start test expects registration to add exactly one type per row here and in EnumCases, so a
// newly registered core type needs a row of its own.
std::vector<ValueCase> const& ValueCases()
{
    // Sizes are in bytes and follow from the members: Transform is 12 + 16 + 12 = 40, Float4x4 is
    // 16 floats and so 64. The matrices list no properties because their elements are reached
    // through the container instead. CurveKey asks sizeof, as its listed members add up to 18
    // bytes and the padding after them is left to the compiler.
    static std::vector<ValueCase> const cases = {
        {"Float2",
         &Record<Float2>,
         8,
         {"x float", "y float"},
         {"Zero Float2", "One Float2", "UnitX Float2", "UnitY Float2"},
         {"static Add(Float2 a, Float2 b) -> Float2 op 1", "static Sub(Float2 a, Float2 b) -> Float2 op 2",
          "static Mul(Float2, Float2) -> Float2 op 3", "static Mul(Float2, float) -> Float2 op 3 as MulScalar",
          "static Div(Float2, float) -> Float2 op 4 as DivScalar", "static Neg(Float2 v) -> Float2 op 5",
          "static Equals(Float2 a, Float2 b) -> bool op 6"},
         {"()", "(float, float)"}},
        {"Float3",
         &Record<Float3>,
         12,
         {"x float", "y float", "z float"},
         {"Zero Float3", "One Float3", "UnitX Float3", "UnitY Float3", "UnitZ Float3"},
         {"static Dot(Float3, Float3) -> float", "static Cross(Float3 a, Float3 b) -> Float3",
          "static Length(Float3) -> float", "static LengthSquared(Float3 v) -> float",
          "static Distance(Float3 a, Float3 b) -> float", "static Normalized(Float3) -> Float3",
          "static Lerp(Float3 a, Float3 b, float t) -> Float3", "static Add(Float3 a, Float3 b) -> Float3 op 1",
          "static Sub(Float3 a, Float3 b) -> Float3 op 2", "static Mul(Float3, Float3) -> Float3 op 3",
          "static Mul(Float3, float) -> Float3 op 3 as MulScalar", "static Div(Float3, Float3) -> Float3 op 4",
          "static Div(Float3, float) -> Float3 op 4 as DivScalar", "static Neg(Float3 v) -> Float3 op 5",
          "static Equals(Float3 a, Float3 b) -> bool op 6"},
         {"()", "(float, float, float)"}},
        {"Float4",
         &Record<Float4>,
         16,
         {"x float", "y float", "z float", "w float"},
         {"Zero Float4", "One Float4"},
         {"const XYZ() -> Float3", "static Add(Float4 a, Float4 b) -> Float4 op 1",
          "static Sub(Float4 a, Float4 b) -> Float4 op 2", "static Mul(Float4, float) -> Float4 op 3 as MulScalar",
          "static Neg(Float4 v) -> Float4 op 5", "static Equals(Float4 a, Float4 b) -> bool op 6"},
         {"()", "(float, float, float, float)"}},
        {"Color",
         &Record<Color>,
         16,
         {"r float", "g float", "b float", "a float"},
         {"White Color", "Black Color", "Red Color", "Green Color", "Blue Color", "Transparent Color"},
         {"const ToRGBA8() -> u32", "static FromRGBA8(u32) -> Color", "static Add(Color a, Color b) -> Color op 1",
          "static Mul(Color, float) -> Color op 3 as MulScalar", "static Equals(Color a, Color b) -> bool op 6"},
         {"()", "(float, float, float, float)"}},
        {"Quaternion",
         &Record<Quaternion>,
         16,
         {"x float", "y float", "z float", "w float"},
         {"Identity Quaternion"},
         {"static FromAxisAngle(Float3 axis, float radians) -> Quaternion",
          "static FromYawPitchRoll(float yaw, float pitch, float roll) -> Quaternion",
          "static Mul(Quaternion a, Quaternion b) -> Quaternion op 3",
          "static RotateVector(Quaternion q, Float3 v) -> Float3", "static Normalized(Quaternion q) -> Quaternion",
          "static Conjugate(Quaternion q) -> Quaternion", "static Inverse(Quaternion q) -> Quaternion",
          "static Slerp(Quaternion a, Quaternion b, float t) -> Quaternion"},
         {"()", "(float, float, float, float)"}},
        {"Transform",
         &Record<Transform>,
         40,
         {"position Float3", "rotation Quaternion", "scale Float3"},
         {},
         {"const ToMatrix() -> Float4x4"},
         {"()"}},
        {"Float4x4",
         &Record<Float4x4>,
         64,
         {},
         {},
         {"static Identity() -> Float4x4", "static Mul(Float4x4, Float4x4) -> Float4x4",
          "static Determinant(Float4x4) -> float", "static Transpose(Float4x4) -> Float4x4",
          "static Inverse(Float4x4) -> Float4x4"},
         {}},
        {"Float3x3",
         &Record<Float3x3>,
         36,
         {},
         {},
         {"static Identity() -> Float3x3", "static Mul(Float3x3, Float3x3) -> Float3x3",
          "static Determinant(Float3x3) -> float", "static Transpose(Float3x3) -> Float3x3",
          "static Inverse(Float3x3) -> Float3x3"},
         {}},
        {"Math",
         &Record<Math>,
         1,
         {},
         {"Pi float", "TwoPi float", "HalfPi float", "DegToRad float", "RadToDeg float"},
         {"static Abs(float x) -> float",
          "static Sqrt(float x) -> float",
          "static Sin(float x) -> float",
          "static Cos(float x) -> float",
          "static Tan(float x) -> float",
          "static Asin(float x) -> float",
          "static Acos(float x) -> float",
          "static Atan2(float y, float x) -> float",
          "static Floor(float x) -> float",
          "static Ceil(float x) -> float",
          "static Round(float x) -> float",
          "static Pow(float base, float exp) -> float",
          "static Log(float x) -> float",
          "static Exp(float x) -> float",
          "static DegreesToRadians(float degrees) -> float",
          "static RadiansToDegrees(float radians) -> float",
          "static Lerp(float a, float b, float t) -> float",
          "static Min(float a, float b) -> float",
          "static Max(float a, float b) -> float",
          "static Clamp(float x, float lo, float hi) -> float"},
         {}},
        {"AABB",
         &Record<AABB>,
         24,
         {"min Float3", "max Float3"},
         {},
         {"const Center() -> Float3", "const Contains(Float3) -> bool"},
         {"()", "(Float3, Float3)"}},
        {"Plane",
         &Record<Plane>,
         16,
         {"normal Float3", "d float"},
         {},
         {"const SignedDistance(Float3) -> float"},
         {"()", "(Float3, float)"}},
        {"Rectangle",
         &Record<Rectangle>,
         16,
         {"x float", "y float", "width float", "height float"},
         {},
         {},
         {"()", "(float, float, float, float)"}},
        {"Guid",
         &Record<Guid>,
         16,
         {"high u64", "low u64"},
         {"Nil Guid"},
         {"const IsNil() -> bool", "static Equals(Guid a, Guid b) -> bool op 6"},
         {"()", "(u64, u64)", "(String text)"}},
        {"CurveKey",
         &Record<CurveKey>,
         sizeof(CurveKey),
         {"time float", "value float", "tangentIn float", "tangentOut float", "interpolation CurveKeyInterpolation",
          "tangentMode CurveTangentMode"},
         {},
         {},
         {}},
        {"GradientColorStop", &Record<GradientColorStop>, 20, {"time float", "color Color"}, {}, {}, {}},
        {"GradientAlphaStop", &Record<GradientAlphaStop>, 8, {"time float", "alpha float"}, {}, {}, {}},
    };
    return cases;
}

// The expected record of one enumeration: its width in bytes and its name and value pairs in order
// of declaration in the record.
struct EnumCase
{
    char const* name;
    TypeInfo const& (*type)();
    u32 size;
    // Values are widened to i64 whatever the width of the enumeration, so one- and four-byte types
    // share the same table.
    std::vector<std::pair<std::string, i64>> values;
};

// Like ValueCases, a static table whose row count is part of the expected number of registered
// types. The width column matters as much as the values, since the first four rows are one byte
// wide and the rest four.
std::vector<EnumCase> const& EnumCases()
{
    static std::vector<EnumCase> const cases = {
        {"CurveKeyInterpolation", &Record<CurveKeyInterpolation>, 1, {{"Constant", 0}, {"Linear", 1}, {"Cubic", 2}}},
        {"CurveTangentMode", &Record<CurveTangentMode>, 1, {{"Broken", 0}, {"Auto", 1}, {"Smooth", 2}, {"Flat", 3}}},
        {"GradientInterpolation",
         &Record<GradientInterpolation>,
         1,
         {{"Srgb", 0}, {"LinearLight", 1}, {"OkLab", 2}, {"Constant", 3}}},
        {"LogLevel",
         &Record<LogLevel>,
         1,
         {{"Trace", 0}, {"Debug", 1}, {"Info", 2}, {"Warning", 3}, {"Error", 4}, {"Fatal", 5}, {"Off", 6}}},
        {"ErrorCode",
         &Record<ErrorCode>,
         4,
         {{"Ok", 0},
          {"Unknown", 1},
          {"InvalidArgument", 2},
          {"OutOfRange", 3},
          {"OutOfMemory", 4},
          {"NotFound", 5},
          {"NotSupported", 6},
          {"AlreadyExists", 7},
          {"Internal", 8}}},
        {"SerializeMode", &Record<SerializeMode>, 4, {{"Read", 0}, {"Write", 1}}},
        {"FileMode", &Record<sys::FileMode>, 4, {{"Read", 0}, {"Write", 1}, {"ReadWrite", 2}, {"Append", 3}}},
        {"SeekOrigin", &Record<sys::SeekOrigin>, 4, {{"Begin", 0}, {"Current", 1}, {"End", 2}}},
        {"FitMode", &Record<FitMode>, 4, {{"Stretch", 0}, {"Letterbox", 1}, {"Crop", 2}, {"IntegerScale", 3}}},
        {"ScreenOrientation", &Record<ScreenOrientation>, 4, {{"Any", 0}, {"Landscape", 1}, {"Portrait", 2}}},
    };
    return cases;
}

// Both names have to match, so a null third argument finds only a method that has no overloaded
// name. On Float2, "Mul" with null gives the vector form and "Mul" with "MulScalar" the float
// form; on Float4, which has only the scalar form, "Mul" with null finds nothing. The result
// points into the record's own method table, and is null if there is no match.
MethodInfo const* FindMethod(TypeInfo const& type, char const* name, char const* overloaded)
{
    for (u32 i = 0; i < type.methodCount; ++i)
    {
        MethodInfo const& method = type.methods[i];
        if (NameEquals(method.name, name) && NameEquals(method.overloadedName, overloaded))
            return &method;
    }
    return nullptr;
}

using testing::PropertyNamed;

// Searches the constants that belong to a type, such as Float3's UnitZ. Free constants such as kPi
// are in the global constant registry and are not found here.
ConstantInfo const* FindConstant(TypeInfo const& type, char const* name)
{
    for (u32 i = 0; i < type.constantCount; ++i)
    {
        if (NameEquals(type.constants[i].name, name))
            return &type.constants[i];
    }
    return nullptr;
}

// CTest runs every test in a process of its own, so here the registration is
// really the first; in a run of the whole binary another test may have done it.
TEST(CoreReflectionStart, ConcurrentFirstCallsFillRecordsTakenEarlierInPlace)
{
    // Taken before anything is registered. Code may hold such a pointer early, so registration has
    // to fill this very record and not create another one.
    TypeInfo const* early = &TypeOf<Float2>();
    if (GlobalTypeRegistry().FindByName(kCore, "Float2") != nullptr)
        GTEST_SKIP() << "the core types were registered by an earlier test";
    // An unfilled record is recognised by the name "<value>" and by missing value operations.
    // These two checks prove that the test really starts from that state.
    EXPECT_STREQ(early->name, "<value>");
    EXPECT_EQ(early->valueOps, nullptr);
    // The growth is measured from here, since the registry need not be empty when the test starts.
    u64 const before = GlobalTypeRegistry().Count();

    // A starting gate: threads that are created first wait for the last one, so the registrations
    // overlap instead of running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        // The index is captured by value because the loop changes it while the threads run. The
        // gate can be captured by reference because all threads are joined before it goes out of
        // scope.
        threads.emplace_back(
            [&go, i]
            {
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                // Threads 0, 2, 4 and 6 first register Float2 alone, so the single-type path
                // competes with the full registration for the same record.
                if (i % 2 == 0)
                    RttiRegisterValue_Float2();
                RegisterCoreTypes();
            });
    }
    // The release store pairs with the acquire load in the waiting loop and lets all eight threads
    // go at once.
    go.store(true, std::memory_order_release);
    // Everything below reads the records without a lock, which is sound only once every thread has
    // finished.
    for (std::thread& thread : threads)
        thread.join();

    // The lookup has to return the address taken before registration, which shows that the record
    // was filled in place.
    EXPECT_EQ(GlobalTypeRegistry().FindByName(kCore, "Float2"), early);
    EXPECT_STREQ(early->name, "Float2");
    EXPECT_EQ(early->id, ComputeTypeId(kCore, "Float2"));
    // Float2 has seven methods: Add, Sub, two forms of Mul, Div, Neg and Equals. If racing threads
    // had each appended their methods, the count would be higher.
    EXPECT_EQ(early->methodCount, 7u);
    // The tables have 16 and 10 rows, so exactly 26 types are added, however many threads took
    // part.
    EXPECT_EQ(GlobalTypeRegistry().Count(), before + ValueCases().size() + EnumCases().size());
}

TEST(CoreReflectionStart, MatrixElementsAttachedBeforeTheRecordIsFilledSurvive)
{
    // The placeholder name shows that the matrix record is untouched. Without this check a record
    // filled earlier would make the test pass without trying the order it is about.
    if (!NameEquals(TypeOf<Float4x4>().name, "<value>"))
        GTEST_SKIP() << "the matrix record was filled by an earlier test";
    // The elements are attached while the record is still a placeholder, and only then are its
    // name and members filled in. This is the reverse of the convenient order, and the later step
    // must not wipe the earlier one.
    RegisterMatrixElements<Float4x4, 4>();
    ContainerInfo const* elements = TypeOf<Float4x4>().container;
    ASSERT_NE(elements, nullptr);
    RttiRegisterValue_Float4x4();
    EXPECT_STREQ(TypeOf<Float4x4>().name, "Float4x4");
    // The same pointer as before is required, not just some container, so the table was kept and
    // not rebuilt elsewhere.
    EXPECT_EQ(TypeOf<Float4x4>().container, elements);
}

// Base of the tests that need filled records. SetUp runs before each test, so in a run of the
// whole binary registration is called many times in one process, which relies on repeated calls
// changing nothing.
class CoreReflection : public ::testing::Test
{
protected:
    void SetUp() override { RegisterCoreTypes(); }

    // A static method or operator of T; the overloaded name tells the two Mul apart.
    template <class T>
    Result<Variant, ErrorCode> CallStatic(char const* name, Array<Variant> args, char const* overloaded = nullptr)
    {
        MethodInfo const* method = FindMethod(TypeOf<T>(), name, overloaded);
        if (method == nullptr)
        {
            // ADD_FAILURE is used because the fatal ASSERT macros cannot be used in a function
            // that returns a value. The test is marked as failed, and the error result then stops
            // the caller at its HasValue check.
            ADD_FAILURE() << "no method " << name;
            return ErrorCode::NotFound;
        }
        // A static method has no object, so an empty Instance is passed. The span only views the
        // arguments; they stay alive because the array is a by-value parameter of this helper.
        return method->invoke(Instance(), Span<Variant>(args.Data(), args.Size()));
    }

    // A const member method called on `value`.
    template <class T>
    Result<Variant, ErrorCode> CallOn(T& value, char const* name, Array<Variant> args = {})
    {
        // No overloaded name is passed, so this helper reaches only methods that have none.
        MethodInfo const* method = FindMethod(TypeOf<T>(), name, nullptr);
        if (method == nullptr)
        {
            ADD_FAILURE() << "no method " << name;
            return ErrorCode::NotFound;
        }
        // The Instance is made from the address of the caller's object, which is why the value
        // comes in as a reference and the tests keep it in a named variable.
        return method->invoke(Instance::From(&value), Span<Variant>(args.Data(), args.Size()));
    }

    // No constructor is named: Construct gets the type and the arguments and has to find the
    // fitting one. Guid, for example, can be built from nothing, from two u64 or from a String.
    template <class T>
    Result<Variant, ErrorCode> ConstructOf(Array<Variant> args)
    {
        return Construct(TypeOf<T>(), Span<Variant>(args.Data(), args.Size()));
    }
};

// Walks through ValueCases and compares each record field by field. SCOPED_TRACE adds the type's
// name to a failure, since all rows share the same lines of code.
TEST_F(CoreReflection, EveryValueTypeIsPublishedUnderItsNameWithItsMembersInOrder)
{
    TypeRegistry const& registry = GlobalTypeRegistry();
    for (ValueCase const& expected : ValueCases())
    {
        SCOPED_TRACE(expected.name);
        TypeInfo const& type = expected.type();
        // Compares addresses, so the registry must hold the very record that TypeOf returns and
        // not an equal copy.
        EXPECT_EQ(registry.FindByName(kCore, expected.name), &type);
        EXPECT_EQ(registry.DomainOf(type.id), kRuntimeTypeDomain);
        EXPECT_STREQ(type.name, expected.name);
        EXPECT_STREQ(type.typeNamespace, kCore);
        // The id must be derivable from namespace and name alone, so renaming a type also changes
        // its id.
        EXPECT_EQ(type.id, ComputeTypeId(kCore, expected.name));
        EXPECT_EQ(type.size, expected.size);
        EXPECT_EQ(type.base, nullptr);
        EXPECT_EQ(type.attributeCount, 0u);
        EXPECT_EQ(type.dataVersion, 0u);
        EXPECT_EQ(type.enumValueCount, 0u);
        EXPECT_TRUE(type.triviallyCopyable);
        EXPECT_NE(type.valueOps, nullptr);

        // Members are first collected as text and then compared as one list, so a failure prints
        // the complete actual and expected lists instead of a single index.
        std::vector<std::string> properties;
        for (u32 i = 0; i < type.propertyCount; ++i)
        {
            PropertyInfo const& property = type.properties[i];
            properties.push_back(std::string(property.name) + " " + TypeName(property.type));
            // These checks run per property and print its name, because flags, attributes and the
            // address function are not part of the compared text.
            EXPECT_EQ(property.flags, PropertyFlags::None) << property.name;
            EXPECT_EQ(property.attributeCount, 0u) << property.name;
            EXPECT_NE(property.address, nullptr) << property.name;
        }
        EXPECT_EQ(properties, expected.properties);

        std::vector<std::string> constants;
        for (u32 i = 0; i < type.constantCount; ++i)
            constants.push_back(std::string(type.constants[i].name) + " " + TypeName(type.constants[i].type));
        EXPECT_EQ(constants, expected.constants);

        // Signature puts kind, parameters, result, operator and overloaded name into one string,
        // so a change in any of them shows up in this comparison.
        std::vector<std::string> methods;
        for (u32 i = 0; i < type.methodCount; ++i)
            methods.push_back(Signature(type.methods[i]));
        EXPECT_EQ(methods, expected.methods);

        // A constructor has neither a name nor a result to compare, so its parameter list is its
        // whole signature: "()" is the default constructor.
        std::vector<std::string> constructors;
        for (u32 i = 0; i < type.constructorCount; ++i)
            constructors.push_back(Params(type.constructors[i].params, type.constructors[i].paramCount));
        EXPECT_EQ(constructors, expected.constructors);
    }
}

// The counterpart for EnumCases. The width is checked twice, in the record and in its value
// operations, since a Variant depends on the latter.
TEST_F(CoreReflection, EveryEnumerationIsPublishedWithItsWidthAndValuesInOrder)
{
    for (EnumCase const& expected : EnumCases())
    {
        SCOPED_TRACE(expected.name);
        TypeInfo const& type = expected.type();
        EXPECT_EQ(GlobalTypeRegistry().FindByName(kCore, expected.name), &type);
        EXPECT_STREQ(type.name, expected.name);
        EXPECT_STREQ(type.typeNamespace, kCore);
        EXPECT_EQ(type.id, ComputeTypeId(kCore, expected.name));
        EXPECT_EQ(type.size, expected.size);
        EXPECT_EQ(type.attributeCount, 0u);
        // A value of the enumeration's width: a Variant can hold a copy.
        ASSERT_NE(type.valueOps, nullptr);
        EXPECT_EQ(type.valueOps->size, expected.size);
        // Names and values are compared as pairs in order, so two names with swapped values are
        // noticed although both sets would still be equal.
        std::vector<std::pair<std::string, i64>> values;
        for (u32 i = 0; i < type.enumValueCount; ++i)
            values.emplace_back(type.enumValues[i].name, type.enumValues[i].value);
        EXPECT_EQ(values, expected.values);
    }
}

TEST_F(CoreReflection, EnumValuesReadAtTheWidthOfTheirType)
{
    // LogLevel is one byte wide, while ErrorCode and ScreenOrientation below take four, so both
    // widths are read through the same function.
    EXPECT_EQ(Variant::From(LogLevel::Warning).AsEnumInt(), 3);
    // One byte of all ones is -1: a 32-bit read would see the neighbouring bytes.
    EXPECT_EQ(Variant::From(static_cast<LogLevel>(0xFF)).AsEnumInt(), -1);
    EXPECT_EQ(Variant::From(ErrorCode::Internal).AsEnumInt(), 8);
    EXPECT_EQ(Variant::From(ScreenOrientation::Portrait).AsEnumInt(), 2);
}

// Compares bit patterns instead of using a tolerance, so a constant computed in another way that
// differs in the last bit is caught.
TEST_F(CoreReflection, NamedConstantsHaveTheirExactBits)
{
    struct ConstantCase
    {
        char const* name;
        u32 bits;
    };
    // The patterns can be checked against each other: doubling a float adds one to its exponent,
    // which is 0x00800000. So 0x40490FDB for kPi becomes 0x40C90FDB for kTwoPi, and one step down
    // gives 0x3FC90FDB for kHalfPi.
    ConstantCase const cases[] = {{"kPi", 0x40490FDB},      {"kTwoPi", 0x40C90FDB},    {"kHalfPi", 0x3FC90FDB},
                                  {"kInvPi", 0x3EA2F983},   {"kDegToRad", 0x3C8EFA35}, {"kRadToDeg", 0x42652EE0},
                                  {"kEpsilon", 0x358637BD}, {"kFloatMax", 0x7F7FFFFF}};
    for (ConstantCase const& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        NamedConstant const* constant = GlobalConstantRegistry().Find(kCore, expected.name);
        // A missing constant ends the whole test here, since the lines below dereference the
        // pointer.
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->type, &TypeOf<float>());
        ASSERT_TRUE(constant->value.Is<float>());
        EXPECT_EQ(std::bit_cast<u32>(As<float>(constant->value)), expected.bits);
    }
    // 180 / kPi in single precision, one unit in the last place below the float nearest to 180/pi.
    float const nearest = static_cast<float>(180.0 / 3.14159265358979323846);
    // The correctly rounded quotient is 0x42652EE1. This line records that the difference from the
    // registered value is expected, so replacing the constant by the nearer float would fail the
    // table above.
    EXPECT_EQ(std::bit_cast<u32>(nearest), 0x42652EE0u + 1u);
    EXPECT_EQ(std::bit_cast<u32>(kFloatMax), std::bit_cast<u32>(std::numeric_limits<float>::max()));
}

TEST_F(CoreReflection, TypeConstantsHoldTheirValues)
{
    // Returns a reference, so the failure path needs an object that outlives the call; that is the
    // static empty Variant. It holds none of the expected types, so the Is check that follows each
    // lookup stops the test.
    auto constantOf = [](TypeInfo const& type, char const* name) -> Variant const&
    {
        static Variant const empty;
        ConstantInfo const* constant = FindConstant(type, name);
        if (constant == nullptr)
        {
            ADD_FAILURE() << "no constant " << name;
            return empty;
        }
        return constant->value;
    };
    Variant const& unitZ = constantOf(TypeOf<Float3>(), "UnitZ");
    ASSERT_TRUE(unitZ.Is<Float3>());
    EXPECT_EQ(As<Float3>(unitZ), Float3(0, 0, 1));
    Variant const& unitY = constantOf(TypeOf<Float2>(), "UnitY");
    ASSERT_TRUE(unitY.Is<Float2>());
    EXPECT_EQ(As<Float2>(unitY), Float2(0, 1));
    Variant const& one = constantOf(TypeOf<Float4>(), "One");
    ASSERT_TRUE(one.Is<Float4>());
    EXPECT_EQ(As<Float4>(one), Float4(1, 1, 1, 1));
    Variant const& black = constantOf(TypeOf<Color>(), "Black");
    ASSERT_TRUE(black.Is<Color>());
    // Black and Transparent have the same red, green and blue and differ only in alpha, so both
    // are checked with all four components.
    EXPECT_EQ(As<Color>(black), Color(0, 0, 0, 1));
    Variant const& transparent = constantOf(TypeOf<Color>(), "Transparent");
    ASSERT_TRUE(transparent.Is<Color>());
    EXPECT_EQ(As<Color>(transparent), Color(0, 0, 0, 0));
    Variant const& identity = constantOf(TypeOf<Quaternion>(), "Identity");
    ASSERT_TRUE(identity.Is<Quaternion>());
    EXPECT_EQ(As<Quaternion>(identity), Quaternion(0, 0, 0, 1));
    Variant const& nil = constantOf(TypeOf<Guid>(), "Nil");
    ASSERT_TRUE(nil.Is<Guid>());
    EXPECT_TRUE(As<Guid>(nil).IsNil());
    Variant const& radToDeg = constantOf(TypeOf<Math>(), "RadToDeg");
    ASSERT_TRUE(radToDeg.Is<float>());
    // The constant of the Math type must have the same bits as the free constant kRadToDeg, so
    // scripts and native code convert alike.
    EXPECT_EQ(std::bit_cast<u32>(As<float>(radToDeg)), 0x42652EE0u);
    Variant const& pi = constantOf(TypeOf<Math>(), "Pi");
    ASSERT_TRUE(pi.Is<float>());
    EXPECT_EQ(std::bit_cast<u32>(As<float>(pi)), 0x40490FDBu);
}

TEST_F(CoreReflection, CallingRegistrationAgainRegistersNothingTwice)
{
    // SetUp has already registered everything, so these numbers describe the finished state and
    // the calls below are all repeats.
    TypeRegistry& registry = GlobalTypeRegistry();
    u64 const count = registry.Count();
    // The generation is compared as well as the count, because a repeat that replaced entries
    // would leave the count as it was.
    u64 const generation = registry.Generation();
    u64 const constants = GlobalConstantRegistry().Count();

    // The full registration and three single ones are repeated: a vector, a matrix with its
    // attached elements, and an enumeration.
    RegisterCoreTypes();
    RttiRegisterValue_Float3();
    RttiRegisterValue_Float4x4();
    RttiRegisterEnum_LogLevel();

    EXPECT_EQ(registry.Count(), count);
    EXPECT_EQ(registry.Generation(), generation);
    EXPECT_EQ(GlobalConstantRegistry().Count(), constants);
    // Refilling must replace the member lists and not extend them: Float3 has seven named
    // functions and eight operator forms, together 15.
    EXPECT_EQ(TypeOf<Float3>().methodCount, 15u);
    EXPECT_EQ(TypeOf<LogLevel>().enumValueCount, 7u);
    // Refilling the matrix record must not drop its element table.
    EXPECT_NE(TypeOf<Float4x4>().container, nullptr);

    // Collects the ids of all 26 expected types, to be searched for in the registry's full list.
    std::vector<u64> ids;
    for (ValueCase const& value : ValueCases())
        ids.push_back(value.type().id);
    for (EnumCase const& enumeration : EnumCases())
        ids.push_back(enumeration.type().id);
    // Scans all entries for each id instead of looking it up, as a lookup returns one record and
    // would hide a second. Two types that happened to share an id would also give a count of 2.
    for (u64 id : ids)
    {
        usize entries = 0;
        for (TypeInfo const* type : registry.All())
            entries += type->id == id ? 1 : 0;
        EXPECT_EQ(entries, 1u) << id;
    }
    // Only constants of the core namespace are counted, so others in the registry do not matter.
    // The eight are those listed in NamedConstantsHaveTheirExactBits; adding one means changing
    // both tests.
    usize named = 0;
    for (NamedConstant const& constant : GlobalConstantRegistry().All())
        named += NameEquals(constant.typeNamespace, kCore) ? 1 : 0;
    EXPECT_EQ(named, 8u);
}

TEST_F(CoreReflection, PropertiesReadAndWriteTheMembersOfARealValue)
{
    Float3 vector(1, 2, 3);
    // The Instance refers to the local vector itself, so a write through the property must be
    // visible in it.
    Instance self = Instance::From(&vector);
    PropertyInfo const& y = PropertyNamed(TypeOf<Float3>(), "y");
    Variant read = y.get(self);
    ASSERT_TRUE(read.Is<float>());
    EXPECT_EQ(As<float>(read), 2.0f);
    EXPECT_EQ(y.set(self, Variant::From(5.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(vector, Float3(1, 5, 3));
    // The address function gives the member inside the object, not the address of a copy.
    EXPECT_EQ(y.address(self), &vector.y);

    Transform transform;
    Instance transformSelf = Instance::From(&transform);
    PropertyInfo const& rotation = PropertyNamed(TypeOf<Transform>(), "rotation");
    Quaternion const turned(0, 0, 1, 0);
    EXPECT_EQ(rotation.set(transformSelf, Variant::From(turned)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(transform.rotation, turned);
    Variant scale = PropertyNamed(TypeOf<Transform>(), "scale").get(transformSelf);
    ASSERT_TRUE(scale.Is<Float3>());
    // Nothing has written the scale, so this reads the default of 1 on each axis and also shows
    // that setting the rotation left its neighbour alone.
    EXPECT_EQ(As<Float3>(scale), Float3(1, 1, 1));

    CurveKey key;
    Instance keySelf = Instance::From(&key);
    PropertyInfo const& interpolation = PropertyNamed(TypeOf<CurveKey>(), "interpolation");
    EXPECT_EQ(interpolation.set(keySelf, Variant::From(CurveKeyInterpolation::Cubic)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(key.interpolation, CurveKeyInterpolation::Cubic);
    Variant mode = interpolation.get(keySelf);
    // The Variant keeps the enumeration's own type and not a plain integer; its number, 2 for
    // Cubic, is available through AsEnumInt.
    ASSERT_TRUE(mode.Is<CurveKeyInterpolation>());
    EXPECT_EQ(mode.AsEnumInt(), 2);

    GradientColorStop stop;
    PropertyInfo const& color = PropertyNamed(TypeOf<GradientColorStop>(), "color");
    EXPECT_EQ(color.set(Instance::From(&stop), Variant::From(Color::Red)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(stop.color, Color::Red);

    Guid guid;
    PropertyInfo const& low = PropertyNamed(TypeOf<Guid>(), "low");
    // The type is spelled out so that the Variant holds exactly u64, as the property demands.
    EXPECT_EQ(low.set(Instance::From(&guid), Variant::From<u64>(0xABCDull)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(guid, Guid(0, 0xABCD));
}

TEST_F(CoreReflection, PropertyWritesOfAnotherTypeAreRefusedAndChangeNothing)
{
    Float3 vector(1, 2, 3);
    Transform transform;
    CurveKey key;
    Guid guid(1, 2);
    // A row keeps a reference to the property and an Instance of one of the locals above, so the
    // refused writes are aimed at objects that can be inspected afterwards.
    struct RefusalCase
    {
        char const* what;
        PropertyInfo const& property;
        Instance self;
        Variant value;
    };
    // Each row is a near miss: a number that C++ would convert, a struct of the same size such as
    // Float4 for Quaternion, the byte under an enumeration, or the signed twin of u64. Equal size
    // or a possible conversion is not enough; the type itself must match.
    RefusalCase const cases[] = {
        {"double for float", PropertyNamed(TypeOf<Float3>(), "y"), Instance::From(&vector), Variant::From(5.0)},
        {"int for float", PropertyNamed(TypeOf<Float3>(), "y"), Instance::From(&vector), Variant::From(5)},
        {"empty for float", PropertyNamed(TypeOf<Float3>(), "y"), Instance::From(&vector), Variant()},
        {"Float4 for Quaternion", PropertyNamed(TypeOf<Transform>(), "rotation"), Instance::From(&transform),
         Variant::From(Float4(0, 0, 1, 0))},
        {"Float2 for Float3", PropertyNamed(TypeOf<Transform>(), "scale"), Instance::From(&transform),
         Variant::From(Float2(2, 2))},
        {"u8 for an 8-bit enum", PropertyNamed(TypeOf<CurveKey>(), "interpolation"), Instance::From(&key),
         Variant::From<u8>(2)},
        {"another enum", PropertyNamed(TypeOf<CurveKey>(), "tangentMode"), Instance::From(&key),
         Variant::From(CurveKeyInterpolation::Cubic)},
        {"i64 for u64", PropertyNamed(TypeOf<Guid>(), "high"), Instance::From(&guid), Variant::From<i64>(7)},
    };
    for (RefusalCase const& refusal : cases)
    {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(refusal.property.set(refusal.self, refusal.value), detail::ToStatus(ErrorCode::InvalidArgument));
    }
    // The status alone would not show a write made before the refusal. Every typed value offered
    // above differs from the one expected here, for example 7 against 1 for the Guid's high half,
    // so such a write would be seen.
    EXPECT_EQ(vector, Float3(1, 2, 3));
    EXPECT_EQ(transform.rotation, Quaternion::Identity);
    EXPECT_EQ(transform.scale, Float3::One);
    EXPECT_EQ(key.interpolation, CurveKeyInterpolation::Linear);
    EXPECT_EQ(key.tangentMode, CurveTangentMode::Broken);
    EXPECT_EQ(guid, Guid(1, 2));
}

TEST_F(CoreReflection, VectorFunctionsGiveTheNativeResults)
{
    // 1*4 + 2*5 + 3*6 = 32. All components differ, so mixing them up would change the sum.
    auto dot = CallStatic<Float3>("Dot", Args(Float3(1, 2, 3), Float3(4, 5, 6)));
    ASSERT_TRUE(dot.HasValue());
    ASSERT_TRUE(dot.Value().Is<float>());
    EXPECT_EQ(As<float>(dot.Value()), 32.0f);

    // X cross Y is +Z, while swapped arguments would give -Z, so this also checks the order in
    // which they are passed.
    auto cross = CallStatic<Float3>("Cross", Args(Float3::UnitX, Float3::UnitY));
    ASSERT_TRUE(cross.HasValue() && cross.Value().Is<Float3>());
    EXPECT_EQ(As<Float3>(cross.Value()), Float3::UnitZ);

    auto length = CallStatic<Float3>("Length", Args(Float3(3, 4, 0)));
    ASSERT_TRUE(length.HasValue() && length.Value().Is<float>());
    EXPECT_EQ(As<float>(length.Value()), 5.0f);

    // The differences are 0, 3 and 4, which gives a distance of exactly 5, so no tolerance is
    // needed.
    auto distance = CallStatic<Float3>("Distance", Args(Float3(1, 1, 1), Float3(1, 4, 5)));
    ASSERT_TRUE(distance.HasValue());
    EXPECT_EQ(As<float>(distance.Value()), 5.0f);

    // A zero vector has no direction. The result is the zero vector and not the NaN that dividing
    // by its length would give.
    auto normalized = CallStatic<Float3>("Normalized", Args(Float3(0, 0, 0)));
    ASSERT_TRUE(normalized.HasValue());
    EXPECT_EQ(As<Float3>(normalized.Value()), Float3::Zero);

    auto lerp = CallStatic<Float3>("Lerp", Args(Float3(0, 0, 0), Float3(2, 4, 8), 0.5f));
    ASSERT_TRUE(lerp.HasValue());
    EXPECT_EQ(As<Float3>(lerp.Value()), Float3(1, 2, 4));

    // Both forms of Div get the same first operand but must give different results: by components
    // 2/2, 6/3, 8/4 = (1, 2, 2), and by the scalar 2 below (1, 3, 4). Picking the wrong overload
    // would be noticed.
    auto byVector = CallStatic<Float3>("Div", Args(Float3(2, 6, 8), Float3(2, 3, 4)));
    ASSERT_TRUE(byVector.HasValue());
    EXPECT_EQ(As<Float3>(byVector.Value()), Float3(1, 2, 2));
    auto byScalar = CallStatic<Float3>("Div", Args(Float3(2, 6, 8), 2.0f), "DivScalar");
    ASSERT_TRUE(byScalar.HasValue());
    EXPECT_EQ(As<Float3>(byScalar.Value()), Float3(1, 3, 4));

    auto scaled = CallStatic<Float2>("Mul", Args(Float2(1, 2), 3.0f), "MulScalar");
    ASSERT_TRUE(scaled.HasValue());
    EXPECT_EQ(As<Float2>(scaled.Value()), Float2(3, 6));

    auto sum = CallStatic<Float2>("Add", Args(Float2(1, 2), Float2(3, 4)));
    ASSERT_TRUE(sum.HasValue());
    EXPECT_EQ(As<Float2>(sum.Value()), Float2(4, 6));

    // Subtraction depends on the order of its operands; swapped, the result would be (0, -1, -2,
    // -3).
    auto difference = CallStatic<Float4>("Sub", Args(Float4(1, 2, 3, 4), Float4(1, 1, 1, 1)));
    ASSERT_TRUE(difference.HasValue());
    EXPECT_EQ(As<Float4>(difference.Value()), Float4(0, 1, 2, 3));

    // A named, non-const variable, because CallOn binds a non-const reference to the object.
    Float4 four(1, 2, 3, 4);
    auto xyz = CallOn(four, "XYZ");
    ASSERT_TRUE(xyz.HasValue() && xyz.Value().Is<Float3>());
    EXPECT_EQ(As<Float3>(xyz.Value()), Float3(1, 2, 3));
}

// Negating +0 must give -0. Computing 0 - x instead would return +0 for that input, so this tells
// the two ways apart.
TEST_F(CoreReflection, NegationFlipsEverySignBit)
{
    auto negated = CallStatic<Float2>("Neg", Args(Float2(0, 1)));
    ASSERT_TRUE(negated.HasValue() && negated.Value().Is<Float2>());
    Float2 const result = As<Float2>(negated.Value());
    EXPECT_TRUE(std::signbit(result.x));
    // -0 and +0 compare equal, so this line holds for either; the signbit check above is what
    // tells them apart.
    EXPECT_EQ(result.x, 0.0f);
    EXPECT_EQ(result.y, -1.0f);

    auto negated4 = CallStatic<Float4>("Neg", Args(Float4(-0.0f, 2, -3, 0)));
    ASSERT_TRUE(negated4.HasValue());
    Float4 const result4 = As<Float4>(negated4.Value());
    // The other direction: -0 becomes +0. The comparison of the whole vector cannot see the sign
    // of a zero, hence the separate checks for x and w.
    EXPECT_FALSE(std::signbit(result4.x));
    EXPECT_EQ(result4, Float4(0, -2, 3, 0));
    EXPECT_TRUE(std::signbit(result4.w));
}

TEST_F(CoreReflection, EqualsComparesComponentsExactly)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct EqualsCase
    {
        char const* what;
        Result<Variant, ErrorCode> result;
        bool expected;
    };
    // The first two rows exclude a comparison of raw bytes: a NaN differs from itself although the
    // bits are equal, and 0 equals -0 although the bits differ. The third uses the next float
    // after 1, so any tolerance in Equals would fail it. The calls are made while the table is
    // built, and the loop only inspects their results.
    EqualsCase const cases[] = {
        {"same Float3 with a NaN", CallStatic<Float3>("Equals", Args(Float3(1, nan, 3), Float3(1, nan, 3))), false},
        {"0 and -0", CallStatic<Float3>("Equals", Args(Float3(0, 1, 2), Float3(-0.0f, 1, 2))), true},
        {"one ulp apart", CallStatic<Float2>("Equals", Args(Float2(1, 1), Float2(1, std::nextafter(1.0f, 2.0f)))),
         false},
        {"equal Float4", CallStatic<Float4>("Equals", Args(Float4(1, 2, 3, 4), Float4(1, 2, 3, 4))), true},
        {"colours differing in alpha", CallStatic<Color>("Equals", Args(Color(1, 1, 1, 1), Color(1, 1, 1, 0))), false},
        {"equal Guids", CallStatic<Guid>("Equals", Args(Guid(1, 2), Guid(1, 2))), true},
        {"Guids differing in low", CallStatic<Guid>("Equals", Args(Guid(1, 2), Guid(1, 3))), false},
    };
    for (EqualsCase const& equals : cases)
    {
        SCOPED_TRACE(equals.what);
        ASSERT_TRUE(equals.result.HasValue());
        ASSERT_TRUE(equals.result.Value().Is<bool>());
        EXPECT_EQ(As<bool>(equals.result.Value()), equals.expected);
    }
}

TEST_F(CoreReflection, QuaternionsComposeAndRotateThroughReflection)
{
    // A quarter turn about Z. Multiplied by itself it is a half turn, which takes the X axis to
    // -X, as checked further down.
    auto quarter = CallStatic<Quaternion>("FromAxisAngle", Args(Float3::UnitZ, kHalfPi));
    ASSERT_TRUE(quarter.HasValue() && quarter.Value().Is<Quaternion>());
    Quaternion const q = As<Quaternion>(quarter.Value());

    auto half = CallStatic<Quaternion>("Mul", Args(q, q));
    ASSERT_TRUE(half.HasValue() && half.Value().Is<Quaternion>());
    // Exact equality is possible here because the native product uses the same operands. The
    // rotated vector below needs a tolerance, as kHalfPi and the sine and cosine are rounded.
    EXPECT_EQ(As<Quaternion>(half.Value()), q * q);

    auto rotated = CallStatic<Quaternion>("RotateVector", Args(As<Quaternion>(half.Value()), Float3::UnitX));
    ASSERT_TRUE(rotated.HasValue() && rotated.Value().Is<Float3>());
    Float3 const v = As<Float3>(rotated.Value());
    EXPECT_NEAR(v.x, -1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);

    // The input is not of unit length, so a mere conjugate would return w = 2. Dividing by the
    // squared length 4 gives 2 / 4 = 0.5.
    auto inverse = CallStatic<Quaternion>("Inverse", Args(Quaternion(0, 0, 0, 2)));
    ASSERT_TRUE(inverse.HasValue());
    EXPECT_EQ(As<Quaternion>(inverse.Value()), Quaternion(0, 0, 0, 0.5f));

    auto conjugate = CallStatic<Quaternion>("Conjugate", Args(Quaternion(1, 2, 3, 4)));
    ASSERT_TRUE(conjugate.HasValue());
    EXPECT_EQ(As<Quaternion>(conjugate.Value()), Quaternion(-1, -2, -3, 4));

    // At t = 1 the interpolation has to arrive at its second argument; only rounding may separate
    // the two.
    auto slerp = CallStatic<Quaternion>("Slerp", Args(Quaternion::Identity, q, 1.0f));
    ASSERT_TRUE(slerp.HasValue());
    Quaternion const end = As<Quaternion>(slerp.Value());
    EXPECT_NEAR(end.z, q.z, 1e-6f);
    EXPECT_NEAR(end.w, q.w, 1e-6f);

    // Three different angles, so passing yaw, pitch and roll in another order would give a
    // different quaternion.
    auto yawPitchRoll = CallStatic<Quaternion>("FromYawPitchRoll", Args(0.5f, 0.25f, 0.125f));
    ASSERT_TRUE(yawPitchRoll.HasValue());
    EXPECT_EQ(As<Quaternion>(yawPitchRoll.Value()), Quaternion::FromYawPitchRoll(0.5f, 0.25f, 0.125f));
}

TEST_F(CoreReflection, ColoursPackAndUnpackThroughReflection)
{
    Color color(1.0f, 0.0f, 0.5f, 1.0f);
    auto packed = CallOn(color, "ToRGBA8");
    ASSERT_TRUE(packed.HasValue() && packed.Value().Is<u32>());
    // Red is in the highest byte and alpha in the lowest: FF, 00, 80, FF. The blue of 0.5 becomes
    // 127.5 on the 0 to 255 scale and is rounded up to 128, which is 0x80.
    EXPECT_EQ(As<u32>(packed.Value()), 0xFF0080FFu);

    // The argument must be a u32. The refusal test passes the same number as an int and is turned
    // down.
    auto unpacked = CallStatic<Color>("FromRGBA8", Args<u32>(0x336699FFu));
    ASSERT_TRUE(unpacked.HasValue() && unpacked.Value().Is<Color>());
    EXPECT_EQ(As<Color>(unpacked.Value()), Color::FromRGBA8(0x336699FFu));
    EXPECT_EQ(As<Color>(unpacked.Value()).ToRGBA8(), 0x336699FFu);

    auto faded = CallStatic<Color>("Mul", Args(Color(1, 1, 1, 1), 0.5f), "MulScalar");
    ASSERT_TRUE(faded.HasValue());
    // The scalar multiplies alpha along with the colour, so half of opaque white is also half
    // transparent.
    EXPECT_EQ(As<Color>(faded.Value()), Color(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST_F(CoreReflection, ShapesAnswerThroughTheirConstMethods)
{
    AABB box(Float3(0, 0, 0), Float3(2, 4, 6));
    auto center = CallOn(box, "Center");
    ASSERT_TRUE(center.HasValue() && center.Value().Is<Float3>());
    EXPECT_EQ(As<Float3>(center.Value()), Float3(1, 2, 3));
    // The point is the box's maximum corner, so the bounds count as inside. The next call moves z
    // from 6 to 6.5 and must fall outside.
    auto inside = CallOn(box, "Contains", Args(Float3(2, 4, 6)));
    ASSERT_TRUE(inside.HasValue() && inside.Value().Is<bool>());
    EXPECT_TRUE(As<bool>(inside.Value()));
    auto outside = CallOn(box, "Contains", Args(Float3(2, 4, 6.5f)));
    ASSERT_TRUE(outside.HasValue());
    EXPECT_FALSE(As<bool>(outside.Value()));

    Plane plane(Float3::UnitY, -1.0f);
    auto distance = CallOn(plane, "SignedDistance", Args(Float3(5, 3, 5)));
    ASSERT_TRUE(distance.HasValue() && distance.Value().Is<float>());
    // The normal is Y and d is -1, so for y = 3 the distance is 3 - 1 = 2; x and z play no part.
    EXPECT_EQ(As<float>(distance.Value()), 2.0f);

    Transform transform(Float3(1, 2, 3), Quaternion::Identity, Float3(2, 2, 2));
    auto matrix = CallOn(transform, "ToMatrix");
    ASSERT_TRUE(matrix.HasValue() && matrix.Value().Is<Float4x4>());
    Float4x4 const& m = As<Float4x4>(matrix.Value());
    // The position is in the row with index 3 and the scale on the diagonal. Code that reads the
    // matrix has to use this layout; a transposed one would have the position in column 3.
    EXPECT_EQ(m(3, 0), 1.0f);
    EXPECT_EQ(m(3, 1), 2.0f);
    EXPECT_EQ(m(3, 2), 3.0f);
    EXPECT_EQ(m(0, 0), 2.0f);

    Guid nil;
    auto isNil = CallOn(nil, "IsNil");
    ASSERT_TRUE(isNil.HasValue() && isNil.Value().Is<bool>());
    EXPECT_TRUE(As<bool>(isNil.Value()));
}

TEST_F(CoreReflection, MatrixElementsAreAContainerInMemoryOrder)
{
    Float4x4 matrix;
    // Each element holds its own index, so a value that is read back tells which slot it came
    // from.
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<float>(i);
    ContainerInfo const* elements = TypeOf<Float4x4>().container;
    ASSERT_NE(elements, nullptr);
    Instance self = Instance::From(&matrix);
    EXPECT_EQ(elements->elementType, &TypeOf<float>());
    EXPECT_EQ(elements->size(self), 16u);
    // A matrix has a fixed number of elements, so the callbacks for inserting, removing and moving
    // are null. The one for an element's address is null as well, which leaves get and set as the
    // way to reach an element; users of a container have to test these pointers before calling
    // them.
    EXPECT_EQ(elements->capacity, 0u);
    EXPECT_EQ(elements->insertDefault, nullptr);
    EXPECT_EQ(elements->removeAt, nullptr);
    EXPECT_EQ(elements->move, nullptr);
    EXPECT_EQ(elements->elementAt, nullptr);

    // Index 5 is row 1, column 1, because 5 = 1*4 + 1 with four elements per row.
    Variant fifth = elements->get(self, 5);
    ASSERT_TRUE(fifth.Is<float>());
    EXPECT_EQ(As<float>(fifth), matrix(1, 1));

    // Elements follow the same strict rule as properties: the int 42 is refused and the slot keeps
    // its 5, while 42.0f is accepted.
    EXPECT_EQ(elements->set(self, 5, Variant::From(42)), detail::ToStatus(ErrorCode::InvalidArgument));
    EXPECT_EQ(matrix.m[5], 5.0f);
    EXPECT_EQ(elements->set(self, 5, Variant::From(42.0f)), detail::ToStatus(ErrorCode::Ok));
    EXPECT_EQ(matrix(1, 1), 42.0f);

    Float3x3 small = Float3x3::Identity();
    ContainerInfo const* smallElements = TypeOf<Float3x3>().container;
    ASSERT_NE(smallElements, nullptr);
    EXPECT_EQ(smallElements->size(Instance::From(&small)), 9u);
    // The last of nine elements, index 8 = 2*3 + 2, is the lower right corner, which is 1 in the
    // identity matrix.
    Variant corner = smallElements->get(Instance::From(&small), 8);
    ASSERT_TRUE(corner.Is<float>());
    EXPECT_EQ(As<float>(corner), 1.0f);
}

TEST_F(CoreReflection, MatrixFunctionsGiveTheNativeResults)
{
    // The two operands do not commute: in scale * translate the entry (3, 0) stays 5, while the
    // reverse product would scale it to 10. Swapped arguments are therefore noticed in the Mul
    // check.
    Float4x4 scale = Float4x4::Identity();
    scale(0, 0) = 2.0f;
    scale(1, 1) = 3.0f;
    scale(2, 2) = 4.0f;
    Float4x4 translate = Float4x4::Identity();
    translate(3, 0) = 5.0f;

    auto identity = CallStatic<Float4x4>("Identity", Args());
    ASSERT_TRUE(identity.HasValue() && identity.Value().Is<Float4x4>());
    EXPECT_EQ(As<Float4x4>(identity.Value()), Float4x4::Identity());

    auto product = CallStatic<Float4x4>("Mul", Args(scale, translate));
    ASSERT_TRUE(product.HasValue() && product.Value().Is<Float4x4>());
    EXPECT_EQ(As<Float4x4>(product.Value()), scale * translate);
    // The matrix product is published as a plain function and not as an operator, unlike the Mul
    // of Float2. The pointer can be used directly because the call above has already found the
    // method.
    EXPECT_EQ(FindMethod(TypeOf<Float4x4>(), "Mul", nullptr)->operatorKind, MethodOperator::None);

    auto determinant = CallStatic<Float4x4>("Determinant", Args(scale));
    ASSERT_TRUE(determinant.HasValue() && determinant.Value().Is<float>());
    // For a diagonal matrix the determinant is the product of the diagonal: 2 * 3 * 4 * 1 = 24.
    EXPECT_EQ(As<float>(determinant.Value()), 24.0f);

    auto transposed = CallStatic<Float4x4>("Transpose", Args(translate));
    ASSERT_TRUE(transposed.HasValue());
    EXPECT_EQ(As<Float4x4>(transposed.Value())(0, 3), 5.0f);

    // The call succeeds and yields the identity, so a caller gets no error from which to learn
    // that a matrix had no inverse.
    auto singular = CallStatic<Float4x4>("Inverse", Args(Float4x4()));
    ASSERT_TRUE(singular.HasValue());
    EXPECT_EQ(As<Float4x4>(singular.Value()), Float4x4::Identity());

    // A shear whose inverse just has -2 in place of the 2. All numbers are small integers, so the
    // product is the identity without rounding.
    Float3x3 small = Float3x3::Identity();
    small(0, 1) = 2.0f;
    auto smallInverse = CallStatic<Float3x3>("Inverse", Args(small));
    ASSERT_TRUE(smallInverse.HasValue() && smallInverse.Value().Is<Float3x3>());
    EXPECT_EQ(As<Float3x3>(smallInverse.Value()) * small, Float3x3::Identity());
}

TEST_F(CoreReflection, MathLibraryCallsTheScalarFunctions)
{
    struct MathCase
    {
        char const* name;
        // The number of arguments varies from one to three between the functions, so it is a
        // vector and the Variants are made in the loop.
        std::vector<float> args;
        float expected;
    };
    // Some inputs are chosen to tell similar rules apart. Floor of -1.5 is -2, where truncation
    // gives -1. Round of -2.5 is -3, away from zero, where rounding to even gives -2. Atan2 of (1,
    // 0) is half pi only if y comes first. Clamp is tried beyond both of its ends.
    MathCase const cases[] = {
        {"Abs", {-2.5f}, 2.5f},
        {"Sqrt", {9.0f}, 3.0f},
        {"Sin", {0.0f}, 0.0f},
        {"Cos", {0.0f}, 1.0f},
        {"Tan", {0.0f}, 0.0f},
        {"Asin", {1.0f}, kHalfPi},
        {"Acos", {1.0f}, 0.0f},
        {"Atan2", {1.0f, 0.0f}, kHalfPi},
        {"Atan2", {0.0f, -1.0f}, kPi},
        {"Floor", {-1.5f}, -2.0f},
        {"Ceil", {1.25f}, 2.0f},
        {"Round", {-2.5f}, -3.0f},
        {"Pow", {2.0f, 10.0f}, 1024.0f},
        {"Log", {1.0f}, 0.0f},
        {"Exp", {0.0f}, 1.0f},
        {"DegreesToRadians", {180.0f}, 180.0f * kDegToRad},
        {"RadiansToDegrees", {kPi}, kPi * kRadToDeg},
        {"Lerp", {2.0f, 4.0f, 0.25f}, 2.5f},
        {"Min", {1.0f, 2.0f}, 1.0f},
        {"Max", {1.0f, 2.0f}, 2.0f},
        {"Clamp", {5.0f, 0.0f, 1.0f}, 1.0f},
        {"Clamp", {-5.0f, 0.0f, 1.0f}, 0.0f},
    };
    for (MathCase const& call : cases)
    {
        SCOPED_TRACE(call.name);
        Array<Variant> args;
        for (float arg : call.args)
            args.PushBack(Variant::From(arg));
        // CallStatic takes the array by value, and it is not needed afterwards, so it is moved
        // instead of copied.
        auto result = CallStatic<Math>(call.name, std::move(args));
        ASSERT_TRUE(result.HasValue());
        ASSERT_TRUE(result.Value().Is<float>());
        // The tolerance is absolute. Near 1024 or 180 neighbouring floats are further apart than
        // 1e-6, so for those results it demands equality; it gives room only to the small ones.
        EXPECT_NEAR(As<float>(result.Value()), call.expected, 1e-6f);
    }
}

TEST_F(CoreReflection, CallsWithWrongArgumentsAreRefused)
{
    struct RefusalCase
    {
        char const* what;
        Result<Variant, ErrorCode> result;
    };
    Float3 notAFloat4;
    // CallOn can only pass an object of the type whose method it looks up. To offer a Float3 to a
    // Float4 method, the method is fetched here and invoked directly in the last row.
    MethodInfo const* xyz = FindMethod(TypeOf<Float4>(), "XYZ", nullptr);
    ASSERT_NE(xyz, nullptr);
    // The rows cover a wrong number of arguments, a wrong type in either position, numbers that
    // C++ would convert silently, and an object of the wrong type. All of them must end in the
    // same error, before any result is produced.
    RefusalCase const cases[] = {
        {"one argument for two", CallStatic<Float2>("Add", Args(Float2(1, 2)))},
        {"Float3 and Float2", CallStatic<Float2>("Add", Args(Float3(1, 2, 3), Float2(1, 2)))},
        {"three arguments for two", CallStatic<Float3>("Dot", Args(Float3(), Float3(), Float3()))},
        {"int for float", CallStatic<Float2>("Mul", Args(Float2(1, 2), 3), "MulScalar")},
        {"double for float", CallStatic<Float3>("Div", Args(Float3(1, 2, 3), 2.0), "DivScalar")},
        {"int for u32", CallStatic<Color>("FromRGBA8", Args(0x336699FF))},
        {"no argument", CallStatic<Math>("Sqrt", Args())},
        {"Float4 for Quaternion", CallStatic<Quaternion>("Mul", Args(Float4(), Quaternion()))},
        {"Float4x4 for Float3x3", CallStatic<Float3x3>("Determinant", Args(Float4x4::Identity()))},
        {"Float3 for Float4", xyz->invoke(Instance::From(&notAFloat4), Span<Variant>())},
    };
    for (RefusalCase const& refusal : cases)
    {
        SCOPED_TRACE(refusal.what);
        // Fatal, because Error may only be read from a result that holds no value.
        ASSERT_FALSE(refusal.result.HasValue());
        EXPECT_EQ(refusal.result.Error(), ErrorCode::InvalidArgument);
    }
}

TEST_F(CoreReflection, DefaultConstructorsGiveTheNativeDefaults)
{
    auto quaternion = ConstructOf<Quaternion>(Args());
    ASSERT_TRUE(quaternion.HasValue() && quaternion.Value().Is<Quaternion>());
    // The default is the identity rotation with w = 1 and not four zeros. The same goes for the
    // opaque alpha of Color and the scale of 1 in Transform below: zeroed memory would be wrong
    // for all three.
    EXPECT_EQ(As<Quaternion>(quaternion.Value()), Quaternion(0, 0, 0, 1));

    auto color = ConstructOf<Color>(Args());
    ASSERT_TRUE(color.HasValue() && color.Value().Is<Color>());
    EXPECT_EQ(As<Color>(color.Value()), Color(0, 0, 0, 1));

    auto transform = ConstructOf<Transform>(Args());
    ASSERT_TRUE(transform.HasValue() && transform.Value().Is<Transform>());
    Transform const& made = As<Transform>(transform.Value());
    EXPECT_EQ(made.scale, Float3(1, 1, 1));
    EXPECT_EQ(made.position, Float3::Zero);
    EXPECT_EQ(made.rotation, Quaternion::Identity);

    auto box = ConstructOf<AABB>(Args());
    ASSERT_TRUE(box.HasValue() && box.Value().Is<AABB>());
    // The two corners coincide at the origin only if max is zero, so a default box must not start
    // out with extreme values there.
    EXPECT_EQ(As<AABB>(box.Value()).max, Float3::Zero);

    auto guid = ConstructOf<Guid>(Args());
    ASSERT_TRUE(guid.HasValue() && guid.Value().Is<Guid>());
    EXPECT_TRUE(As<Guid>(guid.Value()).IsNil());
}

// The components in each accepted call differ from each other, so a constructor that swaps two of
// them fails.
TEST_F(CoreReflection, ConstructorsTakeTheirComponentsInOrder)
{
    auto vector = ConstructOf<Float3>(Args(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(vector.HasValue() && vector.Value().Is<Float3>());
    EXPECT_EQ(As<Float3>(vector.Value()), Float3(1, 2, 3));

    auto color = ConstructOf<Color>(Args(0.1f, 0.2f, 0.3f, 0.4f));
    ASSERT_TRUE(color.HasValue());
    EXPECT_EQ(As<Color>(color.Value()), Color(0.1f, 0.2f, 0.3f, 0.4f));

    auto plane = ConstructOf<Plane>(Args(Float3::UnitY, 2.0f));
    ASSERT_TRUE(plane.HasValue() && plane.Value().Is<Plane>());
    EXPECT_EQ(As<Plane>(plane.Value()), Plane(Float3::UnitY, 2.0f));

    auto rectangle = ConstructOf<Rectangle>(Args(1.0f, 2.0f, 3.0f, 4.0f));
    ASSERT_TRUE(rectangle.HasValue());
    EXPECT_EQ(As<Rectangle>(rectangle.Value()), Rectangle(1, 2, 3, 4));

    // The types are given explicitly because 7 and 9 alone would be int, which does not match the
    // constructor's u64 parameters.
    auto halves = ConstructOf<Guid>(Args<u64, u64>(7, 9));
    ASSERT_TRUE(halves.HasValue() && halves.Value().Is<Guid>());
    EXPECT_EQ(As<Guid>(halves.Value()), Guid(7, 9));

    // Four arguments fit in number, but they are int and not float, so constructors are as strict
    // as methods.
    auto wrong = ConstructOf<Color>(Args(1, 0, 0, 1));
    ASSERT_FALSE(wrong.HasValue());
    EXPECT_EQ(wrong.Error(), ErrorCode::InvalidArgument);
}

TEST_F(CoreReflection, GuidConstructorParsesTheTextForm)
{
    // Upper and lower case digits are mixed on purpose and both accepted. The first three groups
    // form the high half, 01234567 89AB cdef, and the last two the low half, 0123 456789abcdef.
    auto parsed = ConstructOf<Guid>(Args(String(u8"01234567-89AB-cdef-0123-456789abcdef")));
    ASSERT_TRUE(parsed.HasValue() && parsed.Value().Is<Guid>());
    EXPECT_EQ(As<Guid>(parsed.Value()), Guid(0x0123456789abcdefull, 0x0123456789abcdefull));

    // Besides the first entry, the texts are one digit too short, without hyphens, and with a g
    // among the hexadecimal digits.
    char const* const invalid[] = {"", "01234567-89ab-cdef-0123-456789abcde", "0123456789abcdef0123456789abcdef",
                                   "0123456g-89ab-cdef-0123-456789abcdef"};
    for (char const* text : invalid)
    {
        SCOPED_TRACE(text);
        // String is built from char8_t, hence the cast of the plain literals.
        auto result = ConstructOf<Guid>(Args(String(reinterpret_cast<char8_t const*>(text))));
        // Malformed text is not reported as an error: construction succeeds and yields the nil
        // Guid. A caller who has to tell bad input apart must test IsNil.
        ASSERT_TRUE(result.HasValue() && result.Value().Is<Guid>());
        EXPECT_TRUE(As<Guid>(result.Value()).IsNil());
    }
}

} // namespace
} // namespace foundation::core
