// Matrices, transforms and the script math library.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Transform.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/CoreReflectionSupport.h"

namespace foundation::core
{

using namespace core_reflection;

namespace
{

// Gives the matrix operator* one named function per M, so that its address can be a template
// argument of Method. The operands keep their order, a * b; matrix multiplication is not
// commutative, so exchanging them would change the result.
template <class M>
M MatrixProduct(M const& a, M const& b)
{
    return a * b;
}

// Their elements are a reflected container, attached by RegisterMatrixElements.
template <class M>
TypeData DescribeMatrix(char const* name)
{
    TypeBuilder<M> builder(name, kNamespace);
    // M is a template parameter, so the type of builder is dependent. Without the keyword template
    // the compiler would read the following < as a comparison.
    builder.template Method<&M::Identity>("Identity");
    // No operator: scripts multiply matrices only by calling Mul.
    builder.template Method<&MatrixProduct<M>>("Mul");
    // Determinant, Transpose and Inverse are picked by signature: with M = Float4x4, Pick takes
    // the overload whose parameter is Float4x4 const&.
    builder.template Method<Pick<float(M const&)>(&Determinant)>("Determinant");
    builder.template Method<Pick<M(M const&)>(&Transpose)>("Transpose");
    builder.template Method<Pick<M(M const&)>(&Inverse)>("Inverse");
    return builder.Build();
}

// FillOnce takes a TypeData (*)() with no parameters. This function supplies that shape and binds
// the script name to the matrix type.
TypeData DescribeFloat4x4()
{
    return DescribeMatrix<Float4x4>("Float4x4");
}

TypeData DescribeFloat3x3()
{
    return DescribeMatrix<Float3x3>("Float3x3");
}

TypeData DescribeTransform()
{
    TypeBuilder<Transform> builder("Transform", kNamespace);
    builder.Property<&Transform::position>("position")
        .Property<&Transform::rotation>("rotation")
        .Property<&Transform::scale>("scale");
    builder.Method<&Transform::ToMatrix>("ToMatrix");
    // The only constructor registered here takes no arguments; ConstructImpl answers any other
    // count with InvalidArgument.
    builder.Constructor<>();
    return builder.Build();
}

TypeData DescribeMath()
{
    TypeBuilder<Math> builder("Math", kNamespace);
    builder.Constant("Pi", kPi)
        .Constant("TwoPi", kTwoPi)
        .Constant("HalfPi", kHalfPi)
        .Constant("DegToRad", kDegToRad)
        .Constant("RadToDeg", kRadToDeg);
    using Unary = float(float);
    using Binary = float(float, float);
    using Ternary = float(float, float, float);
    // Arguments must already hold a float: AcceptArg compares types exactly, so a Variant with a
    // double is refused, not narrowed.
    builder.Method<Pick<Unary>(&Abs)>("Abs", "x");
    builder.Method<Pick<Unary>(&Sqrt)>("Sqrt", "x");
    builder.Method<Pick<Unary>(&Sin)>("Sin", "x");
    builder.Method<Pick<Unary>(&Cos)>("Cos", "x");
    builder.Method<Pick<Unary>(&Tan)>("Tan", "x");
    builder.Method<Pick<Unary>(&Asin)>("Asin", "x");
    builder.Method<Pick<Unary>(&Acos)>("Acos", "x");
    // y comes before x. Both are floats, so an exchanged pair passes the type check and gives a
    // different angle.
    builder.Method<Pick<Binary>(&Atan2)>("Atan2", "y", "x");
    builder.Method<Pick<Unary>(&Floor)>("Floor", "x");
    builder.Method<Pick<Unary>(&Ceil)>("Ceil", "x");
    builder.Method<Pick<Unary>(&Round)>("Round", "x");
    builder.Method<Pick<Binary>(&Pow)>("Pow", "base", "exp");
    builder.Method<Pick<Unary>(&Log)>("Log", "x");
    builder.Method<Pick<Unary>(&Exp)>("Exp", "x");
    builder.Method<Pick<Unary>(&DegreesToRadians)>("DegreesToRadians", "degrees");
    builder.Method<Pick<Unary>(&RadiansToDegrees)>("RadiansToDegrees", "radians");
    builder.Method<Pick<Ternary>(&Lerp)>("Lerp", "a", "b", "t");
    builder.Method<Pick<Binary>(&Min)>("Min", "a", "b");
    builder.Method<Pick<Binary>(&Max)>("Max", "a", "b");
    builder.Method<Pick<Ternary>(&Clamp)>("Clamp", "x", "lo", "hi");
    return builder.Build();
}

} // namespace

// Repeated calls change nothing: the local statics in FillOnce describe the type and copy the
// record during the first call only.
void RttiRegisterValue_Float4x4()
{
    FillOnce<Float4x4, &DescribeFloat4x4>();
}

void RttiRegisterValue_Float3x3()
{
    FillOnce<Float3x3, &DescribeFloat3x3>();
}

void RttiRegisterValue_Transform()
{
    FillOnce<Transform, &DescribeTransform>();
}

void RttiRegisterValue_Math()
{
    FillOnce<Math, &DescribeMath>();
}

} // namespace foundation::core
