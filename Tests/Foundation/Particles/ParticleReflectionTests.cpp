// The reflected particle types: ranges, the emission shape and its enum,
// the initializers and the force behaviors with their exact attributes, the
// derived-type order tools and scripts see, and what property writes take.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Particles/ParticleModules.h"
#include "Support/ReflectionLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::particles
{
namespace
{

using core::TypeInfo;
using core::Variant;
using foundation::testing::Describe;

TEST(ParticleReflection, RangesShapesInitializersAndForces)
{
    RegisterParticleModules();
    RegisterParticleModules();
    struct Case
    {
        TypeInfo const& type;
        TypeInfo const* base;
        std::vector<std::string> lines;
    } const cases[] = {
        {core::TypeOf<RangeFloat>(), nullptr, {"RangeFloat v0 min0 value", ".min", ".max"}},
        {core::TypeOf<RangeFloat2>(), nullptr, {"RangeFloat2 v0 min0 value", ".min", ".max"}},
        {core::TypeOf<RangeColor>(),
         nullptr,
         {"RangeColor v0 min0 value", ".min", "  color=true", ".max", "  color=true"}},
        {core::TypeOf<EmissionShape>(),
         nullptr,
         {"EmissionShape v0 min0 value", ".type", "  displayName=Shape", ".radius", "  visibleWhen=type=1,2,4,5,6,7",
          "  description=An edge's half its length", ".extents", "  displayName=Half Extents",
          "  visibleWhen=type=3", ".angle", "  description=The cone's half angle, in radians",
          "  visibleWhen=type=4", ".arc", "  description=How much of the way round it emits",
          "  range=(0, 1, 0.01, 0)", "  visibleWhen=type=1,2,4,5,6", ".emitFromShell",
          "  displayName=From Its Surface", "  visibleWhen=type=1,2,6"}},
        {PositionInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"PositionInitializer v0 min0", "displayName=Position", ".shape nested", ".localSpace"}},
        {VelocityInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"VelocityInitializer v0 min0", "displayName=Velocity", ".baseVelocity", ".randomness",
          ".shapeDirectionSpeed", ".velocityInheritance", "  range=(0, 1, 0.01, 0)", ".shape nested"}},
        {LifetimeInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"LifetimeInitializer v0 min0", "displayName=Lifetime", ".lifetime nested"}},
        {ColorInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"ColorInitializer v0 min0", "displayName=Color", ".color nested"}},
        {SizeInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"SizeInitializer v0 min0", "displayName=Size", ".size nested"}},
        {RotationInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"RotationInitializer v0 min0", "displayName=Rotation", ".rotation nested", ".rotationSpeed nested"}},
        {MeshOrientationInitializer::StaticType(),
         &ParticleInitializer::StaticType(),
         {"MeshOrientationInitializer v0 min0", "displayName=Mesh Orientation", ".randomAxis", ".fixedAxis"}},
        {GravityBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"GravityBehavior v0 min0", "displayName=Gravity", ".multiplier", ".direction"}},
        {DragBehavior::StaticType(), &ParticleBehavior::StaticType(), {"DragBehavior v0 min0", "displayName=Drag", ".drag"}},
        {WindBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"WindBehavior v0 min0", "displayName=Wind", ".force", ".turbulence"}},
        {TurbulenceBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"TurbulenceBehavior v0 min0", "displayName=Turbulence", ".strength", ".frequency", ".speed"}},
        {VortexBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"VortexBehavior v0 min0", "displayName=Vortex", ".strength", ".center", ".axis"}},
        {AttractorBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"AttractorBehavior v0 min0", "displayName=Attractor", ".strength", ".position", ".radius"}},
        {RadialForceBehavior::StaticType(),
         &ParticleBehavior::StaticType(),
         {"RadialForceBehavior v0 min0", "displayName=Radial Force", ".strength"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::particles");
        EXPECT_EQ(item.type.base, item.base);
        EXPECT_EQ(Describe(item.type), item.lines);
    }
    TypeInfo const& shapes = core::TypeOf<EmissionShapeType>();
    EXPECT_STREQ(shapes.name, "EmissionShapeType");
    std::vector<std::string> names;
    for (core::u32 i = 0; i < shapes.enumValueCount; ++i)
    {
        names.push_back(shapes.enumValues[i].name);
        EXPECT_EQ(shapes.enumValues[i].value, core::i64(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Point", "Sphere", "Hemisphere", "Box", "Cone", "Ring", "Circle",
                                               "Edge"}));

    core::Array<TypeInfo const*> derived;
    core::EnumerateDerived(ParticleInitializer::StaticType(), derived);
    std::vector<std::string> initializers;
    for (TypeInfo const* type : derived)
        initializers.push_back(type->name);
    EXPECT_EQ(initializers, (std::vector<std::string>{"ColorInitializer", "LifetimeInitializer",
                                                      "MeshOrientationInitializer", "PositionInitializer",
                                                      "RotationInitializer", "SizeInitializer",
                                                      "VelocityInitializer"}));
}

TEST(ParticleReflection, WritesTakeExactTypesAndTheShapeTypeTakesNumbers)
{
    RegisterParticleModules();
    EmissionShape shape;
    struct Case
    {
        char const* what;
        char const* property;
        Variant value;
        bool accepted;
        EmissionShapeType type;
        float radius;
    } const cases[] = {
        {"type from i64 3", "type", Variant::From(core::i64{3}), true, EmissionShapeType::Box, 1.0f},
        {"type from 4.9", "type", Variant::From(4.9), true, EmissionShapeType::Cone, 1.0f},
        {"type from a text", "type", Variant::From(core::String(u8"Box")), false, EmissionShapeType::Cone, 1.0f},
        {"radius from an integer", "radius", Variant::From(core::i32{2}), false, EmissionShapeType::Cone, 1.0f},
        {"radius from a float", "radius", Variant::From(2.0f), true, EmissionShapeType::Cone, 2.0f},
    };
    for (Case const& item : cases)
    {
        core::Status const status = foundation::testing::Write(shape, item.property, item.value);
        EXPECT_EQ(status == core::detail::ToStatus(core::ErrorCode::Ok), item.accepted) << item.what;
        if (!item.accepted)
            EXPECT_EQ(status, core::detail::ToStatus(core::ErrorCode::InvalidArgument)) << item.what;
        EXPECT_EQ(shape.type, item.type) << item.what;
        EXPECT_EQ(shape.radius, item.radius) << item.what;
    }

    // A nested member is reached through its address, not as a whole.
    PositionInitializer position;
    TypeInfo const& type = PositionInitializer::StaticType();
    core::PropertyInfo const& nested = foundation::testing::PropertyOf(type, "shape");
    core::Instance const self(&position, &type);
    EXPECT_TRUE(nested.get(self).IsEmpty());
    EXPECT_EQ(nested.set(self, Variant::From(shape)), core::detail::ToStatus(core::ErrorCode::NotSupported));
    ASSERT_NE(nested.address, nullptr);
    auto* inner = static_cast<EmissionShape*>(nested.address(self));
    ASSERT_EQ(inner, &position.shape);
    EXPECT_EQ(foundation::testing::Write(*inner, "radius", Variant::From(3.0f)),
              core::detail::ToStatus(core::ErrorCode::Ok));
    EXPECT_EQ(position.shape.radius, 3.0f);
}

} // namespace
} // namespace foundation::particles
