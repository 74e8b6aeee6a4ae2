// Vectors, colours, quaternions and GUIDs: the value types whose script
// operators compare and negate component by component.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/CoreReflectionSupport.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

using namespace core_reflection;

namespace
{

TypeData DescribeFloat2()
{
    TypeBuilder<Float2> builder("Float2", kNamespace);
    builder.Property<&Float2::x>("x").Property<&Float2::y>("y");
    // The constants are read when this function runs, which is during the first
    // RttiRegisterValue_Float2 call.
    builder.Constant("Zero", Float2::Zero)
        .Constant("One", Float2::One)
        .Constant("UnitX", Float2::UnitX)
        .Constant("UnitY", Float2::UnitY);
    // Sum has its second type default to the first, so Sum<Float2> is one function of two Float2
    // values. Its address is unambiguous, and no Pick is needed.
    builder.Method<&Sum<Float2>>("Add", "a", "b").Operator(MethodOperator::Add);
    builder.Method<&Difference<Float2>>("Sub", "a", "b").Operator(MethodOperator::Sub);
    builder.Method<&Product<Float2>>("Mul").Operator(MethodOperator::Mul);
    // Shares the name Mul with the entry above; the exact argument types tell them apart. A Float2
    // and a float match this one, two Float2 values match the other, and OverloadedName adds a
    // name that is unique. The scalar must come second, as no entry takes a float first.
    builder.Method<&Product<Float2, float>>("Mul").Operator(MethodOperator::Mul).OverloadedName("MulScalar");
    builder.Method<&Quotient<Float2, float>>("Div").Operator(MethodOperator::Div).OverloadedName("DivScalar");
    builder.Method<&Negated<Float2>>("Neg", "v").Operator(MethodOperator::Neg);
    builder.Method<&EqualValues<Float2>>("Equals", "a", "b").Operator(MethodOperator::Equals);
    builder.Constructor<>().Constructor<float, float>();
    return builder.Build();
}

TypeData DescribeFloat3()
{
    TypeBuilder<Float3> builder("Float3", kNamespace);
    builder.Property<&Float3::x>("x").Property<&Float3::y>("y").Property<&Float3::z>("z");
    builder.Constant("Zero", Float3::Zero)
        .Constant("One", Float3::One)
        .Constant("UnitX", Float3::UnitX)
        .Constant("UnitY", Float3::UnitY)
        .Constant("UnitZ", Float3::UnitZ);
    // The vector functions are overloaded, so Pick names the full signature. A signature that
    // matches no overload fails to compile instead of binding a different function.
    builder.Method<Pick<float(Float3, Float3)>(&Dot)>("Dot");
    // Order matters: exchanging a and b reverses the sign of a cross product.
    builder.Method<Pick<Float3(Float3, Float3)>(&Cross)>("Cross", "a", "b");
    builder.Method<Pick<float(Float3)>(&Length)>("Length");
    builder.Method<Pick<float(Float3)>(&LengthSquared)>("LengthSquared", "v");
    builder.Method<Pick<float(Float3, Float3)>(&Distance)>("Distance", "a", "b");
    builder.Method<Pick<Float3(Float3)>(&Normalized)>("Normalized");
    // The same name is registered on Math with three floats. The signature here selects the
    // overload with Float3 ends and a single float t.
    builder.Method<Pick<Float3(Float3, Float3, float)>(&Lerp)>("Lerp", "a", "b", "t");
    builder.Method<&Sum<Float3>>("Add", "a", "b").Operator(MethodOperator::Add);
    builder.Method<&Difference<Float3>>("Sub", "a", "b").Operator(MethodOperator::Sub);
    builder.Method<&Product<Float3>>("Mul").Operator(MethodOperator::Mul);
    builder.Method<&Product<Float3, float>>("Mul").Operator(MethodOperator::Mul).OverloadedName("MulScalar");
    // Float3 has both divisions, by another Float3 and by a float, whereas Float2 registers only
    // the scalar one.
    builder.Method<&Quotient<Float3>>("Div").Operator(MethodOperator::Div);
    builder.Method<&Quotient<Float3, float>>("Div").Operator(MethodOperator::Div).OverloadedName("DivScalar");
    builder.Method<&Negated<Float3>>("Neg", "v").Operator(MethodOperator::Neg);
    builder.Method<&EqualValues<Float3>>("Equals", "a", "b").Operator(MethodOperator::Equals);
    builder.Constructor<>().Constructor<float, float, float>();
    return builder.Build();
}

TypeData DescribeFloat4()
{
    TypeBuilder<Float4> builder("Float4", kNamespace);
    builder.Property<&Float4::x>("x").Property<&Float4::y>("y").Property<&Float4::z>("z").Property<&Float4::w>("w");
    builder.Constant("Zero", Float4::Zero).Constant("One", Float4::One);
    // A member function, so InvokeMemberImpl needs an instance that views a Float4. Free functions
    // such as Sum ignore the instance and take both operands as arguments.
    builder.Method<&Float4::XYZ>("XYZ");
    builder.Method<&Sum<Float4>>("Add", "a", "b").Operator(MethodOperator::Add);
    builder.Method<&Difference<Float4>>("Sub", "a", "b").Operator(MethodOperator::Sub);
    // The only product registered for Float4, which has no division either. Halving a vector is
    // therefore written as a multiplication by 0.5.
    builder.Method<&Product<Float4, float>>("Mul").Operator(MethodOperator::Mul).OverloadedName("MulScalar");
    builder.Method<&Negated<Float4>>("Neg", "v").Operator(MethodOperator::Neg);
    builder.Method<&EqualValues<Float4>>("Equals", "a", "b").Operator(MethodOperator::Equals);
    builder.Constructor<>().Constructor<float, float, float, float>();
    return builder.Build();
}

TypeData DescribeColor()
{
    TypeBuilder<Color> builder("Color", kNamespace);
    builder.Property<&Color::r>("r").Property<&Color::g>("g").Property<&Color::b>("b").Property<&Color::a>("a");
    builder.Constant("White", Color::White)
        .Constant("Black", Color::Black)
        .Constant("Red", Color::Red)
        .Constant("Green", Color::Green)
        .Constant("Blue", Color::Blue)
        .Constant("Transparent", Color::Transparent);
    builder.Method<&Color::ToRGBA8>("ToRGBA8");
    builder.Method<&Color::FromRGBA8>("FromRGBA8");
    // Colours get addition, scaling and equality, but no subtraction, negation or product of two
    // colours.
    builder.Method<&Sum<Color>>("Add", "a", "b").Operator(MethodOperator::Add);
    builder.Method<&Product<Color, float>>("Mul").Operator(MethodOperator::Mul).OverloadedName("MulScalar");
    builder.Method<&EqualValues<Color>>("Equals", "a", "b").Operator(MethodOperator::Equals);
    builder.Constructor<>().Constructor<float, float, float, float>();
    return builder.Build();
}

TypeData DescribeQuaternion()
{
    TypeBuilder<Quaternion> builder("Quaternion", kNamespace);
    builder.Property<&Quaternion::x>("x")
        .Property<&Quaternion::y>("y")
        .Property<&Quaternion::z>("z")
        .Property<&Quaternion::w>("w");
    builder.Constant("Identity", Quaternion::Identity);
    // The pointer's type decides how a call is made: a static member function has an ordinary
    // function pointer, which FunctionTraits reports as no member, so the call needs no instance.
    builder.Method<&Quaternion::FromAxisAngle>("FromAxisAngle", "axis", "radians");
    builder.Method<&Quaternion::FromYawPitchRoll>("FromYawPitchRoll", "yaw", "pitch", "roll");
    // Quaternion products are not commutative, so a * b and b * a generally describe different
    // rotations.
    builder.Method<&Product<Quaternion>>("Mul", "a", "b").Operator(MethodOperator::Mul);
    // Registered without an operator: rotating a vector is a named call with the quaternion first,
    // and the Mul above accepts only two quaternions.
    builder.Method<Pick<Float3(Quaternion, Float3)>(&RotateVector)>("RotateVector", "q", "v");
    builder.Method<Pick<Quaternion(Quaternion)>(&Normalized)>("Normalized", "q");
    // In quaternion algebra the conjugate equals the inverse only at unit length. With x, y and z
    // zero and w = 2, the conjugate keeps w at 2 while the inverse has w = 0.5.
    builder.Method<Pick<Quaternion(Quaternion)>(&Conjugate)>("Conjugate", "q");
    builder.Method<Pick<Quaternion(Quaternion)>(&Inverse)>("Inverse", "q");
    builder.Method<Pick<Quaternion(Quaternion, Quaternion, float)>(&Slerp)>("Slerp", "a", "b", "t");
    builder.Constructor<>().Constructor<float, float, float, float>();
    return builder.Build();
}

TypeData DescribeGuid()
{
    TypeBuilder<Guid> builder("Guid", kNamespace);
    builder.Property<&Guid::high>("high").Property<&Guid::low>("low");
    builder.Constant("Nil", Guid());
    builder.Method<&Guid::IsNil>("IsNil");
    builder.Method<&EqualValues<Guid>>("Equals", "a", "b").Operator(MethodOperator::Equals);
    // Zero, one and two arguments each lead to a different constructor. The halves must hold
    // exactly u64, so an i64 is refused, and the text must be an owned string: AcceptArg lets a
    // string stand in for a view, but not a view for a string.
    builder.Constructor<>().Constructor<u64, u64>().Constructor<BasicString<char8_t>>("text");
    return builder.Build();
}

} // namespace

// Must run before anything relies on Float2's members being in its record. Later calls neither
// describe the type again nor overwrite the record.
void RttiRegisterValue_Float2()
{
    FillOnce<Float2, &DescribeFloat2>();
}

void RttiRegisterValue_Float3()
{
    FillOnce<Float3, &DescribeFloat3>();
}

void RttiRegisterValue_Float4()
{
    FillOnce<Float4, &DescribeFloat4>();
}

void RttiRegisterValue_Color()
{
    FillOnce<Color, &DescribeColor>();
}

void RttiRegisterValue_Quaternion()
{
    // FillOnce is instantiated for each pair of type and function, so every value type has its own
    // statics and can be registered independently of the others.
    FillOnce<Quaternion, &DescribeQuaternion>();
}

void RttiRegisterValue_Guid()
{
    FillOnce<Guid, &DescribeGuid>();
}

} // namespace foundation::core
