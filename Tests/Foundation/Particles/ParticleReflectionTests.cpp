// The reflected particle types: ranges, the emission shape and its enum,
// the modules with their exact attributes, collision shapes and curves as
// bounded arrays, the module lists, the derived-type order tools and scripts
// see, and what property and element writes take.
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/Invocation.h"
#include "Foundation/Particles/ParticleEffect.h"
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
    // Registering twice must not add properties or attributes a second time; the exact line lists
    // below would show a repeated entry.
    RegisterParticleModules();
    struct Case
    {
        TypeInfo const& type;
        TypeInfo const* base;
        // What Describe must give, in order: the type's line and its own attributes, then a line
        // starting with a dot for each property, with that property's attributes indented below
        // it. The order of attributes counts as well, so swapping a description and a visibleWhen
        // fails the case.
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
        // Names the type in a failure, since the checks in the loop are the same for all cases.
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::particles");
        // Compares addresses, which works because a type has a single record that everyone refers
        // to.
        EXPECT_EQ(item.type.base, item.base);
        EXPECT_EQ(Describe(item.type), item.lines);
    }
    TypeInfo const& shapes = core::TypeOf<EmissionShapeType>();
    EXPECT_STREQ(shapes.name, "EmissionShapeType");
    std::vector<std::string> names;
    for (core::u32 i = 0; i < shapes.enumValueCount; ++i)
    {
        names.push_back(shapes.enumValues[i].name);
        // Values must run from 0 without gaps, because the visibleWhen attributes above name them
        // by number: type=3 shows the extents for Box and type=4 the angle for Cone. Inserting a
        // shape in the middle would silently shift those conditions.
        EXPECT_EQ(shapes.enumValues[i].value, core::i64(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Point", "Sphere", "Hemisphere", "Box", "Cone", "Ring", "Circle",
                                               "Edge"}));

    core::Array<TypeInfo const*> derived;
    // The derived types come back sorted by name, not in the order they were registered, so a menu
    // built from them stays the same when registrations move. A new initializer belongs in the
    // list below at its alphabetical place.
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
    // Shared by all cases, so each one starts from what the last left behind. The order of the
    // cases therefore matters.
    EmissionShape shape;
    struct Case
    {
        char const* what;
        char const* property;
        Variant value;
        bool accepted;
        // The shape's state after the write. For a refused write it repeats the state before it:
        // the text "Box" leaves the Cone that 4.9 had set.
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
        {
            // A value of the wrong type is reported as a bad argument; NotSupported is kept for
            // properties that take no whole value, as below.
            EXPECT_EQ(status, core::detail::ToStatus(core::ErrorCode::InvalidArgument)) << item.what;
        }
        EXPECT_EQ(shape.type, item.type) << item.what;
        EXPECT_EQ(shape.radius, item.radius) << item.what;
    }

    // A nested member is reached through its address, not as a whole.
    PositionInitializer position;
    TypeInfo const& type = PositionInitializer::StaticType();
    core::PropertyInfo const& nested = foundation::testing::PropertyOf(type, "shape");
    core::Instance const self(&position, &type);
    // Reading a nested member as a value gives an empty variant and no error, so a caller has to
    // test for that and go through the address instead.
    EXPECT_TRUE(nested.get(self).IsEmpty());
    EXPECT_EQ(nested.set(self, Variant::From(shape)), core::detail::ToStatus(core::ErrorCode::NotSupported));
    // The function pointer is checked before it is called, as calling a null one would end the
    // whole test run.
    ASSERT_NE(nested.address, nullptr);
    // The address points into position itself and not at a copy, so the write that follows changes
    // the initializer's own shape. The pointer is good only as long as position lives.
    auto* inner = static_cast<EmissionShape*>(nested.address(self));
    ASSERT_EQ(inner, &position.shape);
    EXPECT_EQ(foundation::testing::Write(*inner, "radius", Variant::From(3.0f)),
              core::detail::ToStatus(core::ErrorCode::Ok));
    EXPECT_EQ(position.shape.radius, 3.0f);
}

// Lists the names in the order EnumerateDerived gives them, without sorting, so a comparison with
// a fixed list also checks that order.
std::vector<std::string> DerivedNames(TypeInfo const& base)
{
    core::Array<TypeInfo const*> derived;
    core::EnumerateDerived(base, derived);
    std::vector<std::string> names;
    for (TypeInfo const* type : derived)
        names.push_back(type->name);
    return names;
}

// The error codes as the statuses that property writes and container operations return, so results
// can be compared directly.
core::Status const kOk = core::detail::ToStatus(core::ErrorCode::Ok);
core::Status const kInvalid = core::detail::ToStatus(core::ErrorCode::InvalidArgument);
core::Status const kNotSupported = core::detail::ToStatus(core::ErrorCode::NotSupported);

TEST(ParticleReflection, CollisionCurvesAndOverLifetimeBehaviors)
{
    RegisterParticleModules();
    // A pointer here, as the base column also has to hold null for the plain value types.
    TypeInfo const* behavior = &ParticleBehavior::StaticType();
    struct Case
    {
        TypeInfo const& type;
        TypeInfo const* base;
        std::vector<std::string> lines;
    } const cases[] = {
        {core::TypeOf<CollisionPlane>(), nullptr, {"CollisionPlane v0 min0 value", ".normal", ".distance"}},
        {core::TypeOf<CollisionSphere>(), nullptr, {"CollisionSphere v0 min0 value", ".center", ".radius"}},
        {core::TypeOf<CollisionBox>(), nullptr, {"CollisionBox v0 min0 value", ".center", ".halfExtents"}},
        {core::TypeOf<ParticleCurveFloat>(), nullptr, {"ParticleCurveFloat v0 min0 value", ".keys nested", ".keyCount"}},
        {core::TypeOf<ParticleCurveColor>(),
         nullptr,
         {"ParticleCurveColor v0 min0 value", ".colors nested", ".colorCount", ".alphas nested", ".alphaCount",
          ".interpolation"}},
        {CollisionBehavior::StaticType(),
         behavior,
         {"CollisionBehavior v0 min0", "displayName=Collision", ".planes nested", ".spheres nested", ".boxes nested",
          ".radius", "  description=A particle's, as it meets them", ".bounce", "  range=(0, 1, 0.01, 0)",
          ".friction", "  range=(0, 1, 0.01, 0)", ".lifetimeLoss",
          "  description=The fraction of its life a hit takes", "  range=(0, 1, 0.01, 0)"}},
        {ColorOverLifetimeBehavior::StaticType(),
         behavior,
         {"ColorOverLifetimeBehavior v0 min0", "displayName=Color over Lifetime", ".curve nested"}},
        {AlphaOverLifetimeBehavior::StaticType(),
         behavior,
         {"AlphaOverLifetimeBehavior v0 min0", "displayName=Alpha over Lifetime", ".curve nested"}},
        {SizeOverLifetimeBehavior::StaticType(),
         behavior,
         {"SizeOverLifetimeBehavior v0 min0", "displayName=Size over Lifetime", ".size nested", ".separateAxes",
          ".sizeY nested", "  visibleWhen=separateAxes"}},
        {RotationOverLifetimeBehavior::StaticType(),
         behavior,
         {"RotationOverLifetimeBehavior v0 min0", "displayName=Rotation over Lifetime", ".curve nested"}},
        {SpeedOverLifetimeBehavior::StaticType(),
         behavior,
         {"SpeedOverLifetimeBehavior v0 min0", "displayName=Speed over Lifetime", ".curve nested"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::particles");
        EXPECT_EQ(item.type.base, item.base);
        EXPECT_EQ(Describe(item.type), item.lines);
    }

    // Bounded arrays: their own record, the element type and the capacity.
    struct Bounded
    {
        // The owner and the property name lead to the array's type record, which the test then
        // compares with the element and the capacity.
        TypeInfo const& owner;
        char const* property;
        TypeInfo const& element;
        // The number of elements the array has room for: 4 for collision shapes and 8 for curve
        // keys and gradient stops. Changing the size of one of those arrays has to show up here.
        core::u64 capacity;
    } const bounded[] = {
        {CollisionBehavior::StaticType(), "planes", core::TypeOf<CollisionPlane>(), 4},
        {CollisionBehavior::StaticType(), "spheres", core::TypeOf<CollisionSphere>(), 4},
        {CollisionBehavior::StaticType(), "boxes", core::TypeOf<CollisionBox>(), 4},
        {core::TypeOf<ParticleCurveFloat>(), "keys", core::TypeOf<core::CurveKey>(), 8},
        {core::TypeOf<ParticleCurveColor>(), "colors", core::TypeOf<core::GradientColorStop>(), 8},
        {core::TypeOf<ParticleCurveColor>(), "alphas", core::TypeOf<core::GradientAlphaStop>(), 8},
    };
    for (Bounded const& item : bounded)
    {
        SCOPED_TRACE(item.property);
        // Reached through the property, because the name BoundedArray is shared by all of these
        // types and cannot tell them apart. The element type and the capacity do.
        TypeInfo const& type = *foundation::testing::PropertyOf(item.owner, item.property).type;
        EXPECT_STREQ(type.name, "BoundedArray");
        EXPECT_STREQ(type.typeNamespace, "rtti::core");
        ASSERT_NE(type.container, nullptr);
        EXPECT_EQ(type.container->elementType, &item.element);
        EXPECT_EQ(type.container->capacity, item.capacity);
        // Elements lie in the array by value, so a slot holds exactly its element type and cannot
        // take a derived one. The module lists further down are the opposite case.
        EXPECT_FALSE(type.container->polymorphic);
    }
    EXPECT_STREQ(core::TypeOf<core::CurveKey>().name, "CurveKey");

    // A new behavior has to be added here at its alphabetical place, even when its properties are
    // already covered above.
    EXPECT_EQ(DerivedNames(ParticleBehavior::StaticType()),
              (std::vector<std::string>{"AlphaOverLifetimeBehavior", "AttractorBehavior", "CollisionBehavior",
                                        "ColorOverLifetimeBehavior", "DragBehavior", "GravityBehavior",
                                        "RadialForceBehavior", "RotationOverLifetimeBehavior",
                                        "SizeOverLifetimeBehavior", "SpeedOverLifetimeBehavior",
                                        "TurbulenceBehavior", "VortexBehavior", "WindBehavior"}));
}

// The bounded-array operations on an owner, reached as the script back ends
// reach them: through the property's address and its container record.
struct BoundedView
{
    // Refers to the property's container record, while self below points into the owner. The view
    // owns neither, so the owner must outlive it.
    core::ContainerInfo const& ops;
    core::Instance self;

    // Turns the owner into an instance, asks the property for the member's address and pairs that
    // with the member's type. Operations on the view therefore change the owner's own array and
    // its count.
    template <class T>
    BoundedView(T& owner, TypeInfo const& ownerType, char const* property)
        : ops(*foundation::testing::PropertyOf(ownerType, property).type->container),
          self(foundation::testing::PropertyOf(ownerType, property).address(core::Instance(&owner, &ownerType)),
               foundation::testing::PropertyOf(ownerType, property).type)
    {
    }
    core::u64 Size() const { return ops.size(self); }
    // Adds a default element at the index and returns an instance pointing at it; an empty
    // instance means the insertion was refused.
    core::Instance Insert(core::u64 index) const { return ops.insertDefault(self, index); }
};

TEST(ParticleReflection, BoundedArraysInsertRemoveMoveAndRefuse)
{
    RegisterParticleModules();
    TypeInfo const& collisionType = CollisionBehavior::StaticType();

    // A new behavior holds one plane already, so three more fit.
    CollisionBehavior collision;
    BoundedView planes(collision, collisionType, "planes");
    EXPECT_EQ(planes.Size(), 1u);
    // Starts at 1, the present size, so each insertion lands at the end and the count goes 2, 3,
    // 4.
    for (core::u64 i = 1; i < 4; ++i)
        EXPECT_FALSE(planes.Insert(i).IsEmpty()) << i;
    // The fifth plane is refused because all four places are taken. The index alone would be fine,
    // as it equals the size.
    EXPECT_TRUE(planes.Insert(4).IsEmpty());
    EXPECT_EQ(collision.planeCount, 4);

    // Empties the list by its count alone, which leaves old data lying in the first slot.
    collision.planeCount = 0;
    collision.planes[0] = CollisionPlane{Float3(1.0f, 0.0f, 0.0f), 5.0f};
    // The insertion must overwrite the leftover plane (normal along x, distance 5) with a default
    // one. Merely raising the count would bring the old values back to life.
    core::Instance const plane = planes.Insert(0);
    ASSERT_EQ(plane.Pointer(), &collision.planes[0]);
    EXPECT_EQ(plane.Type(), &core::TypeOf<CollisionPlane>());
    EXPECT_EQ(collision.planes[0].normal, Float3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(collision.planes[0].distance, 0.0f);
    EXPECT_EQ(collision.planeCount, 1);
    // An element of another type is refused and the plane stays.
    EXPECT_EQ(planes.ops.set(planes.self, 0, Variant::From(CollisionSphere{})), kInvalid);
    EXPECT_EQ(collision.planes[0].normal, Float3(0.0f, 1.0f, 0.0f));
    // The right type replaces the whole element in place; compare the sphere above, which was
    // refused without touching the plane.
    EXPECT_EQ(planes.ops.set(planes.self, 0, Variant::From(CollisionPlane{Float3(0.0f, 0.0f, 1.0f), 2.0f})), kOk);
    EXPECT_EQ(collision.planes[0].distance, 2.0f);

    // Insertions keep no order by time; the stored count is clamped.
    struct KeyCase
    {
        char const* what;
        // The raw count placed in the curve before the insertion, including values that no array
        // of eight can have.
        int storedCount;
        core::u64 index;
        // The size the container reports, limited to 0 to 8: a stored 12 reads as 8 and a stored
        // -3 as 0.
        core::u64 sizeBefore;
        bool inserted;
        // A refused insertion leaves the raw count as it was, so 12 stays 12. A successful one
        // counts from the limited size: -3 reads as 0 and becomes 1, not -2.
        int countAfter;
    } const keyCases[] = {
        {"past the end", 2, 3, 2, false, 2},
        {"at the end", 2, 2, 2, true, 3},
        {"count above capacity", 12, 0, 8, false, 12},
        {"negative count", -3, 0, 0, true, 1},
    };
    for (KeyCase const& item : keyCases)
    {
        ParticleCurveFloat curve;
        // Cubic and Smooth differ from a default key's Linear and Broken, so a slot that kept an
        // old key is noticed below.
        curve.AddKey(0.2f, 1.0f, 0.0f, 0.0f, core::CurveKeyInterpolation::Cubic, core::CurveTangentMode::Smooth);
        curve.AddKey(0.8f, 2.0f, 0.0f, 0.0f, core::CurveKeyInterpolation::Cubic, core::CurveTangentMode::Smooth);
        // The property accepts any int as it stands; the limit is applied when the container is
        // used, not when the count is written.
        EXPECT_EQ(foundation::testing::Write(curve, "keyCount", Variant::From(core::i32{item.storedCount})), kOk);
        BoundedView keys(curve, core::TypeOf<ParticleCurveFloat>(), "keys");
        EXPECT_EQ(keys.Size(), item.sizeBefore) << item.what;
        core::Instance const made = keys.Insert(item.index);
        EXPECT_EQ(!made.IsEmpty(), item.inserted) << item.what;
        EXPECT_EQ(curve.keyCount, item.countAfter) << item.what;
        if (item.inserted)
        {
            // Read from the curve's own array and not from the returned instance, to show that the
            // new key really lies at the requested index.
            core::CurveKey const& key = curve.keys[item.index];
            EXPECT_EQ(key.time, 0.0f) << item.what;
            EXPECT_EQ(key.interpolation, core::CurveKeyInterpolation::Linear) << item.what;
            EXPECT_EQ(key.tangentMode, core::CurveTangentMode::Broken) << item.what;
        }
    }
    ParticleCurveFloat twoKeys;
    twoKeys.AddKey(0.2f, 1.0f, 0.0f, 0.0f, core::CurveKeyInterpolation::Cubic, core::CurveTangentMode::Smooth);
    twoKeys.AddKey(0.8f, 2.0f, 0.0f, 0.0f, core::CurveKeyInterpolation::Cubic, core::CurveTangentMode::Smooth);
    // The view is a temporary, but the change is made in twoKeys and stays after the view is gone.
    BoundedView(twoKeys, core::TypeOf<ParticleCurveFloat>(), "keys").Insert(2);
    EXPECT_EQ(twoKeys.keys[0].time, 0.2f);
    EXPECT_EQ(twoKeys.keys[1].time, 0.8f);
    // The new key's time is 0 although it stands behind one at 0.8. Whoever inserts it must set a
    // fitting time, as the container does not sort.
    EXPECT_EQ(twoKeys.keys[2].time, 0.0f);

    ParticleCurveColor gradient;
    gradient.AddColor(0.0f, core::Color(1.0f, 0.0f, 0.0f, 1.0f));
    gradient.AddColor(0.5f, core::Color(0.0f, 1.0f, 0.0f, 1.0f));
    gradient.AddColor(1.0f, core::Color(0.0f, 0.0f, 1.0f, 1.0f));
    BoundedView colors(gradient, core::TypeOf<ParticleCurveColor>(), "colors");
    // Removing the green stop moves the blue one down from index 2 to 1, so the stops left are
    // those at 0 and 1.
    EXPECT_EQ(colors.ops.removeAt(colors.self, 1), kOk);
    EXPECT_EQ(gradient.colorCount, 2);
    EXPECT_EQ(gradient.colors[0].time, 0.0f);
    EXPECT_EQ(gradient.colors[1].time, 1.0f);
    // Index 2 is still inside the storage for eight stops, but the count is now 2. The count sets
    // the bound, not the capacity.
    EXPECT_EQ(colors.ops.removeAt(colors.self, 2), kInvalid);
    EXPECT_EQ(gradient.colorCount, 2);

    // Moves of the spheres (radii 1, 2, 3 stand for a, b, c).
    struct MoveCase
    {
        core::u64 from;
        // The index the element has after the move, once the others have closed up. Moving 0 to 2
        // turns a, b, c into b, c, a, and moving 2 to 0 turns it into c, a, b; neither is a swap.
        // Index 3 is refused, although an insertion could use it as the end.
        core::u64 to;
        core::Status status;
        float radii[3];
    } const moves[] = {
        {0, 2, kOk, {2.0f, 3.0f, 1.0f}},
        {2, 0, kOk, {3.0f, 1.0f, 2.0f}},
        {1, 1, kOk, {1.0f, 2.0f, 3.0f}},
        {0, 3, kInvalid, {1.0f, 2.0f, 3.0f}},
    };
    for (MoveCase const& item : moves)
    {
        // Built anew for each case, so every move starts from the radii 1, 2, 3.
        CollisionBehavior shapes;
        // Set by hand, because the count and not the array's size decides which indices the move
        // accepts.
        shapes.sphereCount = 3;
        for (int i = 0; i < 3; ++i)
            shapes.spheres[i].radius = float(i + 1);
        BoundedView spheres(shapes, collisionType, "spheres");
        EXPECT_EQ(spheres.ops.move(spheres.self, item.from, item.to), item.status) << item.from << "->" << item.to;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(shapes.spheres[i].radius, item.radii[i]) << item.from << "->" << item.to << " at " << i;
    }
}

TEST(ParticleReflection, ModuleListsMakeModulesOfTheirBaseOnly)
{
    RegisterParticleModules();
    using List = core::Array<core::RefPtr<ParticleBehavior>>;
    // The list type's own record, used without any property: the operations need just the list's
    // address and its type.
    core::ContainerInfo const* ops = core::TypeOf<List>().container;
    ASSERT_NE(ops, nullptr);
    EXPECT_TRUE(ops->polymorphic);
    // A capacity of 0 means that there is no fixed limit, not that the list is full: the
    // insertions below succeed. Code that checks for room has to treat 0 apart.
    EXPECT_EQ(ops->capacity, 0u);
    EXPECT_EQ(ops->elementType, &ParticleBehavior::StaticType());
    // No default exists, because the list cannot know which behavior is wanted. Callers must test
    // for null and use insertOfType with a concrete type.
    EXPECT_EQ(ops->insertDefault, nullptr);
    ASSERT_NE(core::TypeOf<core::Array<core::RefPtr<ParticleInitializer>>>().container, nullptr);
    EXPECT_EQ(core::TypeOf<core::Array<core::RefPtr<ParticleInitializer>>>().container->elementType,
              &ParticleInitializer::StaticType());

    List list;
    core::Instance const self(&list, &core::TypeOf<List>());
    // Creates the module and puts a reference to it in the list. The returned instance describes
    // the module itself, with its concrete type, and not the reference in the slot.
    core::Instance const made = ops->insertOfType(self, 0, ColorOverLifetimeBehavior::StaticType());
    EXPECT_EQ(made.Type(), &ColorOverLifetimeBehavior::StaticType());
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(made.Pointer(), list[0].Get());
    // The list has one entry, so index 1 would append, while 2 would leave a gap and is refused.
    EXPECT_TRUE(ops->insertOfType(self, 2, DragBehavior::StaticType()).IsEmpty());

    // canCreate answers yes for an initializer even though this list holds behaviors, so its
    // answer alone does not mean that the type fits. insertOfType compares the base and refuses
    // it.
    EXPECT_TRUE(ops->canCreate(PositionInitializer::StaticType()));
    EXPECT_TRUE(ops->insertOfType(self, 1, PositionInitializer::StaticType()).IsEmpty());
    // The refused insertions must leave nothing behind, not even an empty entry.
    EXPECT_EQ(list.Size(), 1u);

    // Entries are references to modules and cannot be replaced by a value; a caller removes the
    // entry and inserts another.
    EXPECT_EQ(ops->set(self, 0, Variant()), kNotSupported);
    Variant const held = ops->get(self, 0);
    // The variant carries the concrete type and not the list's element type, so a script sees the
    // properties of the derived class.
    EXPECT_EQ(held.Type(), &ColorOverLifetimeBehavior::StaticType());
    EXPECT_EQ(ops->elementAt(self, 0).Pointer(), list[0].Get());

    // A list can hold an empty reference. Reading it must give an empty result and not follow the
    // null pointer.
    list.PushBack(core::RefPtr<ParticleBehavior>());
    EXPECT_TRUE(ops->get(self, 1).IsEmpty());
    EXPECT_TRUE(ops->elementAt(self, 1).IsEmpty());
    // The list has two entries, counting the empty one, so index 2 is just past the end.
    EXPECT_EQ(ops->removeAt(self, 2), kInvalid);
    EXPECT_EQ(ops->removeAt(self, 0), kOk);
    EXPECT_EQ(list.Size(), 1u);
}

TEST(ParticleReflection, RegisteringTheModuleReflectionAgainChangesNothing)
{
    // Makes sure the reflection exists before the snapshot, whatever other tests have run, so the
    // second call really is a repeat.
    RegisterParticleModuleReflection();
    // A copy on purpose: a reference would name the same record as the one read afterwards, and
    // the comparisons could not fail.
    TypeInfo const before = core::TypeOf<ParticleCurveColor>();
    core::ContainerInfo const* list = core::TypeOf<core::Array<core::RefPtr<ParticleBehavior>>>().container;
    RegisterParticleModuleReflection();
    TypeInfo const& after = core::TypeOf<ParticleCurveColor>();
    // The same address means that the property table was not built again, so pointers taken from
    // it earlier stay good.
    EXPECT_EQ(after.properties, before.properties);
    EXPECT_EQ(after.propertyCount, before.propertyCount);
    EXPECT_EQ(core::TypeOf<core::Array<core::RefPtr<ParticleBehavior>>>().container, list);
    EXPECT_EQ(Describe(after), Describe(before));
}

// A module that reached a list without AddInitializer/AddBehavior (as a
// reflected insert does) has not declared its streams: the system declares
// them before it spawns and steps.
TEST(ParticleReflection, ModulesStreamsAreDeclaredBeforeSpawningAndStepping)
{
    RegisterParticleModules();
    struct Case
    {
        char const* what;
        // Chooses the way particles are made: SpawnParticles called directly, or Step, where the
        // emitter does it. Both have to declare missing streams first.
        bool spawnDirectly;
        // A stream that must exist afterwards. For the step it is Rotation: no rotation
        // initializer is added, so it has to come from the behavior, which shows that behaviors
        // are declared as well as initializers.
        ParticleStreamId stream;
    } const cases[] = {
        {"spawn", true, ParticleStreamId::Color},
        {"step", false, ParticleStreamId::Rotation},
    };
    for (Case const& item : cases)
    {
        ParticleSystem system(16, 7);
        auto color = core::MakeRef<ColorInitializer>(core::DefaultAllocator());
        // Both ends are equal, so the particle is exactly red whatever number is drawn.
        color->color = RangeColor{Float4(1.0f, 0.0f, 0.0f, 1.0f), Float4(1.0f, 0.0f, 0.0f, 1.0f)};
        system.AddInitializer(color);
        auto lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
        // Five seconds outlast the half-second step, so the particles are still alive when they
        // are checked.
        lifetime->lifetime = RangeFloat{5.0f, 5.0f};
        system.AddInitializer(lifetime);
        system.AddBehavior(core::MakeRef<RotationOverLifetimeBehavior>(core::DefaultAllocator()));
        // The Add calls above have already declared the streams. Swapping in a fresh container of
        // the same size throws them away, which puts the system in the state a reflected insert
        // leaves it in.
        system.Streams() = ParticleStreamContainer(system.MaxParticles());
        // Guards the test itself: if the colour stream were still there, the checks after the
        // spawn would prove nothing.
        ASSERT_EQ(system.Streams().Colors(), nullptr) << item.what;
        if (item.spawnDirectly)
            system.SpawnParticles(2);
        else
            system.Step(0.5f, Float3());
        EXPECT_GT(system.AliveCount(), 0) << item.what;
        EXPECT_NE(system.Streams().GetStream(item.stream), nullptr) << item.what;
        // A declared stream is not enough. It must also have been there before the initializer
        // ran, or the red below would not have been written.
        ASSERT_NE(system.Streams().Colors(), nullptr) << item.what;
        EXPECT_EQ((*system.Streams().Colors())[0], Float4(1.0f, 0.0f, 0.0f, 1.0f)) << item.what;
    }
}

TEST(ParticleReflection, EffectSystemAndEmitterTypes)
{
    RegisterParticleModules();
    // Counted after the modules are registered. The effect registration that follows must add
    // nothing, so the effect types were in the registry by then.
    core::u64 const entries = core::GlobalTypeRegistry().Count();
    RegisterParticleEffectReflection();
    EXPECT_EQ(core::GlobalTypeRegistry().Count(), entries);
    for (char const* name : {"ParticleEmitter", "ParticleSystem", "ParticleEffect"})
        EXPECT_NE(core::GlobalTypeRegistry().FindByName("rtti::particles", name), nullptr) << name;
    // These are reflected, as TypeOf finds them below, yet the registry does not list them by
    // name. Tools reach them through a property's type instead.
    for (char const* name : {"SubEmitterLink", "TrailSettings", "FlipbookSettings", "SimulationMode"})
        EXPECT_EQ(core::GlobalTypeRegistry().FindByName("rtti::particles", name), nullptr) << name;

    struct Case
    {
        TypeInfo const& type;
        // The numbers in visibleWhen are enum values: mode=0,2 covers the continuous modes,
        // mode=1,2 the burst ones, and renderMode=4 and 5 are Mesh and Trail. A bare name such as
        // softParticles asks for the switch to be on, while useParticleColor=0 asks for it to be
        // off.
        std::vector<std::string> lines;
    } const cases[] = {
        {core::TypeOf<SubEmitterLink>(),
         {"SubEmitterLink v0 min0 value", "displayName=Sub-emitter", ".trigger",
          "  description=When this system's particles spawn it: as they are born, or as they die",
          ".childSystemIndex", "  displayName=Into",
          "  description=The system it spawns into (with Emits off, that system shows only what is spawned)",
          ".spawnCount", "  range=(1, 1000, 1, 0)", ".probability",
          "  description=The chance it spawns at all, for each particle", "  range=(0, 1, 0.01, 0)",
          ".inheritPosition", "  description=Where the particle was; off, where the child system emits",
          ".inheritVelocity", "  visibleWhen=inheritPosition", ".velocityInheritFactor",
          "  displayName=Of Its Velocity", "  range=(0, 1, 0.01, 0)", "  visibleWhen=inheritVelocity",
          ".inheritColor", "  visibleWhen=inheritPosition"}},
        {core::TypeOf<ParticleEmitter>(),
         {"ParticleEmitter v0 min0 value", ".mode", ".spawnRate", "  visibleWhen=mode=0,2",
          "  description=Particles a second", ".burstCount", "  visibleWhen=mode=1,2", ".burstInterval",
          "  visibleWhen=mode=1,2", "  description=Seconds between bursts; 0 bursts once", ".burstCycles",
          "  visibleWhen=mode=1,2", "  description=Bursts in all; 0 bursts on and on", ".isEmitting",
          "  displayName=Emits", "  description=Off: it emits only when another system's sub-emitter link spawns it",
          ".duration", "  description=Seconds it emits; 0 emits on and on", ".looping",
          "  description=With a duration: emits for it again and again"}},
        {core::TypeOf<TrailSettings>(),
         {"TrailSettings v0 min0 value", ".enabled", ".maxPoints", "  range=(2, 256, 1, 0)", ".recordInterval",
          "  description=Seconds at least between the points it records", ".lifetime",
          "  description=Seconds a point takes to fade", ".widthStart", ".widthEnd", ".minVertexDistance",
          "  displayName=Min Point Distance", ".useParticleColor", ".trailColor", "  color=true",
          "  visibleWhen=useParticleColor=0"}},
        {core::TypeOf<FlipbookSettings>(),
         {"FlipbookSettings v0 min0 value", ".enabled", ".columns", "  range=(1, 64, 1, 0)", ".rows",
          "  range=(1, 64, 1, 0)", ".overLifetime",
          "  description=The whole sheet once over a particle's life; off, at its frame rate", ".fps",
          "  displayName=Frame Rate", "  visibleWhen=overLifetime=0", ".startFrame"}},
        {core::TypeOf<ParticleSystem>(),
         {"ParticleSystem v0 min0",
          ".name",
          ".desiredMode",
          "  displayName=Simulation",
          ".simulationSpace",
          "  displayName=Space",
          ".blendMode",
          ".renderMode",
          ".maxParticles",
          "  range=(1, 1e+06, 1, 0)",
          "  description=The most alive at once",
          ".textureRef",
          "  displayName=Texture",
          "  referenceType=Texture",
          "  visibleWhen=renderMode=0,1,2,3,5",
          ".meshRef",
          "  displayName=Mesh",
          "  referenceType=StaticMesh",
          "  visibleWhen=renderMode=4",
          ".meshScale",
          "  visibleWhen=renderMode=4",
          ".materialRefs nested",
          "  displayName=Materials",
          "  referenceType=Material",
          "  description=By the mesh's material slots; the first the whole mesh's",
          "  visibleWhen=renderMode=4",
          ".sortParticles",
          ".softParticles",
          ".softDistance",
          "  range=(0, 10, 0.01, 0)",
          "  visibleWhen=softParticles",
          ".prewarmTime",
          "  description=Seconds run before it shows, so it starts full",
          ".lodStartDistance",
          "  displayName=Fewer From",
          "  description=Its rate falls from this distance; 0 never",
          ".lodCullDistance",
          "  displayName=Hidden From",
          "  description=Not drawn past this distance; 0 always drawn",
          ".lodMinRate",
          "  displayName=Fewest",
          "  description=Its rate at its farthest, as a fraction",
          "  range=(0, 1, 0.01, 0)",
          ".flipbook nested",
          "  visibleWhen=renderMode=0,1,2,3",
          ".trail nested",
          "  visibleWhen=renderMode=5",
          ".emitter nested",
          ".initializers nested",
          ".behaviors nested",
          ".subEmitters nested",
          "  displayName=Sub-emitters"}},
        {core::TypeOf<ParticleEffect>(), {"ParticleEffect v0 min0", ".name", ".systems nested"}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.type.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::particles");
        // None of these types derives from another reflected one, so the base is checked here once
        // and needs no column in the table.
        EXPECT_EQ(item.type.base, nullptr);
        EXPECT_EQ(Describe(item.type), item.lines);
    }
    // The same number as the dotted lines in the table above; a new property has to be added in
    // both places.
    EXPECT_EQ(core::TypeOf<ParticleSystem>().propertyCount, 23u);
    // The property uses the very record of the list type, so what the module list test shows for
    // that type also holds for a system's own behaviors.
    EXPECT_EQ(foundation::testing::PropertyOf(core::TypeOf<ParticleSystem>(), "behaviors").type,
              &core::TypeOf<core::Array<core::RefPtr<ParticleBehavior>>>());

    struct EnumCase
    {
        TypeInfo const& type;
        char const* name;
        // In order of value, because the loop below expects each value to equal its place in the
        // list.
        std::vector<std::string> values;
    } const enums[] = {
        {core::TypeOf<SimulationMode>(), "SimulationMode", {"CPU", "GPU", "Auto"}},
        {core::TypeOf<ParticleSpace>(), "ParticleSpace", {"World", "Local"}},
        {core::TypeOf<ParticleBlendMode>(), "ParticleBlendMode", {"Alpha", "Additive", "Premultiplied", "Multiply"}},
        {core::TypeOf<ParticleRenderMode>(),
         "ParticleRenderMode",
         {"Billboard", "StretchedBillboard", "HorizontalBillboard", "VerticalBillboard", "Mesh", "Trail", "Light"}},
        {core::TypeOf<ParticleEventType>(), "ParticleEventType", {"OnBirth", "OnDeath"}},
        {core::TypeOf<EmissionMode>(), "EmissionMode", {"Continuous", "Burst", "ContinuousAndBurst"}},
    };
    for (EnumCase const& item : enums)
    {
        EXPECT_STREQ(item.type.name, item.name);
        EXPECT_STREQ(item.type.typeNamespace, "rtti::particles");
        // The enums take one byte each; giving one a wider underlying type fails here.
        EXPECT_EQ(item.type.size, 1u) << item.name;
        std::vector<std::string> values;
        for (core::u32 i = 0; i < item.type.enumValueCount; ++i)
        {
            values.push_back(item.type.enumValues[i].name);
            // The visibleWhen conditions count on these numbers, so a name added in the middle
            // would shift them even though the names still read well.
            EXPECT_EQ(item.type.enumValues[i].value, core::i64(i)) << item.name;
        }
        EXPECT_EQ(values, item.values) << item.name;
    }
}

// A system's list property as the script back ends reach it.
struct ListView
{
    core::ContainerInfo const& ops;
    // Points at the owner's list, which must outlive the view.
    core::Instance self;

    // Takes the owner's type record from the argument's static type, so it needs no type argument,
    // but the owner has to be passed as the type that declares the property.
    template <class T>
    ListView(T& owner, char const* property)
        : ops(*foundation::testing::PropertyOf(core::TypeOf<T>(), property).type->container),
          self(foundation::testing::PropertyOf(core::TypeOf<T>(), property)
                   .address(core::Instance(&owner, &core::TypeOf<T>())),
               foundation::testing::PropertyOf(core::TypeOf<T>(), property).type)
    {
    }
};

TEST(ParticleReflection, SystemAndEffectListsAndTheCapacity)
{
    RegisterParticleModules();
    ParticleSystem system(8, 3);
    ListView links(system, "subEmitters");
    // The list is empty, so index 0 is the only place that can take an element. The refusal must
    // not grow the list.
    EXPECT_TRUE(links.ops.insertDefault(links.self, 1).IsEmpty());
    EXPECT_EQ(system.subEmitters.Size(), 0u);
    core::Instance const link = links.ops.insertDefault(links.self, 0);
    ASSERT_EQ(system.subEmitters.Size(), 1u);
    // The instance points at the link inside the system's list, so writing through it edits the
    // system directly.
    EXPECT_EQ(link.Pointer(), &system.subEmitters[0]);
    EXPECT_EQ(system.subEmitters[0].trigger, ParticleEventType::OnDeath);
    // No system has index -1, so a new link leads nowhere until a child is chosen. The other
    // defaults are to fire on death and to pass on half the velocity.
    EXPECT_EQ(system.subEmitters[0].childSystemIndex, -1);
    EXPECT_EQ(system.subEmitters[0].velocityInheritFactor, 0.5f);

    ParticleEffect effect(u8"sparks");
    // The capacities 4 and 5 tell the two systems apart after one of them is removed.
    effect.AddSystem(4, 1);
    effect.AddSystem(5, 1);
    ListView systems(effect, "systems");
    // Either form of refusal will do: no such operation, or one that returns an empty instance.
    // The null test comes first so that a missing operation is not called.
    EXPECT_TRUE(systems.ops.insertDefault == nullptr || systems.ops.insertDefault(systems.self, 0).IsEmpty());
    EXPECT_EQ(effect.SystemCount(), 2);
    // A system is not handed out as a value; elementAt further down gives access to the one in the
    // list.
    EXPECT_TRUE(systems.ops.get(systems.self, 0).IsEmpty());
    EXPECT_EQ(systems.ops.set(systems.self, 0, Variant()), kNotSupported);
    EXPECT_EQ(systems.ops.removeAt(systems.self, 0), kOk);
    ASSERT_EQ(effect.SystemCount(), 1);
    // The remaining system has room for 5, so the first one was removed and the second moved down
    // to index 0.
    EXPECT_EQ(static_cast<ParticleSystem*>(systems.ops.elementAt(systems.self, 0).Pointer())->MaxParticles(), 5);
    EXPECT_EQ(systems.ops.removeAt(systems.self, 1), kInvalid);

    // The capacity is written through its setter, from an int only.
    struct CapacityCase
    {
        Variant value;
        core::Status status;
        // The capacity after the write. The refused float leaves the 8 from the constructor, a
        // written 0 is raised to 1, and 64 is taken as it is. The cases share one system, so the
        // refusal has to come first to find the 8.
        int stored;
    } const capacities[] = {
        {Variant::From(100.0f), kInvalid, 8},
        {Variant::From(core::i32{0}), kOk, 1},
        {Variant::From(core::i32{64}), kOk, 64},
    };
    for (CapacityCase const& item : capacities)
    {
        EXPECT_EQ(foundation::testing::Write(system, "maxParticles", item.value), item.status) << item.stored;
        EXPECT_EQ(system.MaxParticles(), item.stored);
    }
    // The emitter is a nested member like the shape of an initializer: reading it whole gives
    // nothing, and its address leads to the system's own emitter.
    EXPECT_TRUE(foundation::testing::Read(system, "emitter").IsEmpty());
    EXPECT_EQ(foundation::testing::PropertyOf(core::TypeOf<ParticleSystem>(), "emitter")
                  .address(core::Instance(&system, &core::TypeOf<ParticleSystem>())),
              &system.emitter);
}

// Appending an initializer through the reflected list skips AddInitializer;
// the system still declares its stream before the next spawn.
TEST(ParticleReflection, AnInitializerAppendedByTypeColoursTheNextParticles)
{
    RegisterParticleModules();
    ParticleSystem system(8, 3);
    // A rate of 100 over the 0.1 second step asks for about 10 particles, more than the 8 there is
    // room for, so the check that some are alive does not hang on rounding.
    system.emitter.spawnRate = 100.0f;
    auto lifetime = core::MakeRef<LifetimeInitializer>(core::DefaultAllocator());
    // Much longer than the step, so no particle dies before its colour is read.
    lifetime->lifetime = RangeFloat{5.0f, 5.0f};
    system.AddInitializer(lifetime);
    ListView initializers(system, "initializers");
    // Shows that no colour stream exists yet, so the one found after the step must have been
    // declared by the system.
    ASSERT_EQ(system.Streams().Colors(), nullptr);
    // Index 1 is the end of the list, behind the lifetime module added above.
    core::Instance const made = initializers.ops.insertOfType(initializers.self, 1, ColorInitializer::StaticType());
    // Stops the test if the insertion was refused, because the cast on the next line relies on the
    // pointer being a ColorInitializer.
    ASSERT_EQ(made.Type(), &ColorInitializer::StaticType());
    // The settings can still be changed after the insertion, as the list holds this same object.
    // Equal ends make the green exact.
    static_cast<ColorInitializer*>(made.Pointer())->color =
        RangeColor{Float4(0.0f, 1.0f, 0.0f, 1.0f), Float4(0.0f, 1.0f, 0.0f, 1.0f)};
    // The system counts its modules from the list itself, so one inserted by reflection is
    // included without further notice.
    EXPECT_EQ(system.InitializerCount(), 2);
    // Declares the missing stream, spawns and initializes in this one call; the colour is right
    // from the first particle on.
    system.Step(0.1f, Float3());
    ASSERT_GT(system.AliveCount(), 0);
    ASSERT_NE(system.Streams().Colors(), nullptr);
    EXPECT_EQ((*system.Streams().Colors())[0], Float4(0.0f, 1.0f, 0.0f, 1.0f));

    ListView behaviors(system, "behaviors");
    // The behavior list works in the same way: an insertion at 0 into the empty list gives an
    // instance of the concrete type.
    EXPECT_EQ(behaviors.ops.insertOfType(behaviors.self, 0, RadialForceBehavior::StaticType()).Type(),
              &RadialForceBehavior::StaticType());
    EXPECT_EQ(system.BehaviorCount(), 1);
}

} // namespace
} // namespace foundation::particles
