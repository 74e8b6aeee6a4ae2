// Boxes, planes, rectangles, curve keys and gradient stops.
#include "Foundation/Core/Math/AABB.h"
#include "Foundation/Core/Math/Curve.h"
#include "Foundation/Core/Math/Plane.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/CoreReflectionSupport.h"

namespace foundation::core
{

using namespace core_reflection;

namespace
{

TypeData DescribeAABB()
{
    TypeBuilder<AABB> builder("AABB", kNamespace);
    builder.Property<&AABB::min>("min").Property<&AABB::max>("max");
    // Each name must stand for a single function. If AABB gained a second Contains, this template
    // argument would become ambiguous and would need Pick.
    builder.Method<&AABB::Center>("Center").Method<&AABB::Contains>("Contains");
    // The argument count separates the two constructors. If AABB is an aggregate, the two Float3
    // values fill its members in declaration order, so reordering those members would change what
    // scripts construct.
    builder.Constructor<>().Constructor<Float3, Float3>();
    return builder.Build();
}

TypeData DescribePlane()
{
    TypeBuilder<Plane> builder("Plane", kNamespace);
    builder.Property<&Plane::normal>("normal").Property<&Plane::d>("d");
    builder.Method<&Plane::SignedDistance>("SignedDistance");
    // The second argument must hold exactly a float; a double or an integer makes ConstructImpl
    // return InvalidArgument.
    builder.Constructor<>().Constructor<Float3, float>();
    return builder.Build();
}

TypeData DescribeRectangle()
{
    TypeBuilder<Rectangle> builder("Rectangle", kNamespace);
    builder.Property<&Rectangle::x>("x")
        .Property<&Rectangle::y>("y")
        .Property<&Rectangle::width>("width")
        .Property<&Rectangle::height>("height");
    // All four arguments are floats, so only their position tells them apart and an exchanged pair
    // is not detected.
    builder.Constructor<>().Constructor<float, float, float, float>();
    return builder.Build();
}

TypeData DescribeCurveKey()
{
    TypeBuilder<CurveKey> builder("CurveKey", kNamespace);
    // Having properties is one of the conditions IsPlainValueStructure tests, and so helps decide
    // whether PropertyHandle lends a reference to a CurveKey inside its owner or returns a copy.
    builder.Property<&CurveKey::time>("time")
        .Property<&CurveKey::value>("value")
        .Property<&CurveKey::tangentIn>("tangentIn")
        .Property<&CurveKey::tangentOut>("tangentOut")
        .Property<&CurveKey::interpolation>("interpolation")
        .Property<&CurveKey::tangentMode>("tangentMode");
    return builder.Build();
}

TypeData DescribeGradientColorStop()
{
    TypeBuilder<GradientColorStop> builder("GradientColorStop", kNamespace);
    builder.Property<&GradientColorStop::time>("time").Property<&GradientColorStop::color>("color");
    return builder.Build();
}

TypeData DescribeGradientAlphaStop()
{
    TypeBuilder<GradientAlphaStop> builder("GradientAlphaStop", kNamespace);
    builder.Property<&GradientAlphaStop::time>("time").Property<&GradientAlphaStop::alpha>("alpha");
    return builder.Build();
}

} // namespace

// PropertyHandle reads propertyCount through the type's record, so it can recognise an AABB as a
// plain structure only once this has filled that record.
void RttiRegisterValue_AABB()
{
    FillOnce<AABB, &DescribeAABB>();
}

void RttiRegisterValue_Plane()
{
    // The type and the describing function are separate template arguments, and the describing
    // functions share one signature. The compiler would accept Plane paired with DescribeAABB and
    // write the wrong description into Plane's record, so keep each pair matched.
    FillOnce<Plane, &DescribePlane>();
}

void RttiRegisterValue_Rectangle()
{
    FillOnce<Rectangle, &DescribeRectangle>();
}

void RttiRegisterValue_CurveKey()
{
    FillOnce<CurveKey, &DescribeCurveKey>();
}

void RttiRegisterValue_GradientColorStop()
{
    FillOnce<GradientColorStop, &DescribeGradientColorStop>();
}

void RttiRegisterValue_GradientAlphaStop()
{
    FillOnce<GradientAlphaStop, &DescribeGradientAlphaStop>();
}

} // namespace foundation::core
