/*
 * Builds the runtime type descriptions of the particle initializers and behaviors and enters them
 * in the global registries. A module's `StaticType` builds its description on first use: it
 * registers the value types that members may have, then lets a `Describe...` function add the
 * display name and members. Value types such as ranges, shapes and curves go through
 * `RttiRegisterValue_...` functions, which do their work once and can be called repeatedly.
 * `RegisterParticleModules` is the entry that runs it all: value types and array types first, then
 * the two bases, the concrete modules and the effect. The CPU simulator's two small methods also
 * live here.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Particles/ParticleEffect.h"
#include "Foundation/Particles/ParticleModules.h"

namespace foundation::particles
{

namespace
{

// Shared by modules, bases and value types alike. It is half of a type's id, so changing the
// string changes the id of everything described here.
constexpr char const* kParticlesNamespace = "rtti::particles";

// The cast reads the same bytes as UTF-8 without converting them. That holds for the plain ASCII
// literals passed here; text in another encoding would come out wrong. The pointer must lead to a
// null-terminated string.
core::String ModuleText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// The "range" attribute: lowest, highest, step, 0.
core::Float4 ModuleRange(float lowest, float highest, float step)
{
    return core::Float4(lowest, highest, step, 0.0f);
}

// A module's description is final in its id (namespace and name) and base;
// `describe` adds its display name and members.
template <class T, class Describe>
core::TypeData BuildModuleType(char const* name, TypeInfo const& base, Describe describe)
{
    // The value types come before `describe`, which adds members of those types. Because this
    // happens here, a module's `StaticType` can be called on its own, before
    // `RegisterParticleModuleReflection` has run. Later modules repeat the calls at little cost,
    // as the registrations guard themselves. A new value type used by a module member needs a line
    // here too.
    core::RegisterCoreTypes();
    RttiRegisterValue_RangeFloat();
    RttiRegisterValue_RangeFloat2();
    RttiRegisterValue_RangeColor();
    RttiRegisterEnum_EmissionShapeType();
    RttiRegisterValue_EmissionShape();
    RttiRegisterValue_CollisionPlane();
    RttiRegisterValue_CollisionSphere();
    RttiRegisterValue_CollisionBox();
    RttiRegisterValue_ParticleCurveFloat();
    RttiRegisterValue_ParticleCurveColor();
    // The base goes in by address. The references passed here come from `StaticType` functions
    // that return function-local statics, so the address stays valid after this call.
    core::TypeBuilder<T> builder(name, kParticlesNamespace, &base);
    describe(builder);
    return builder.Build();
}

// Attaches the name to the type itself, through `Attribute`, whereas `PropAttribute` in the
// functions below describes a member.
template <class T>
void ModuleDisplayName(core::TypeBuilder<T>& builder, char const* displayName)
{
    builder.Attribute("displayName", ModuleText(displayName));
}

void DescribePosition(core::TypeBuilder<PositionInitializer>& b)
{
    using T = PositionInitializer;
    ModuleDisplayName(b, "Position");
    // `Nested` is used for members that are records with members of their own, such as a shape, a
    // range or a curve; `Property` takes the members that are edited as one value.
    b.Nested<&T::shape>("shape").Property<&T::localSpace>("localSpace");
}

void DescribeVelocity(core::TypeBuilder<VelocityInitializer>& b)
{
    using T = VelocityInitializer;
    ModuleDisplayName(b, "Velocity");
    // Order matters in these chains: a `PropAttribute` belongs to the member added just before it.
    // The range of 0 to 1 in steps of 0.01 is therefore that of `velocityInheritance`, and moving
    // the line below `shape` would put it on the wrong member.
    b.Property<&T::baseVelocity>("baseVelocity")
        .Property<&T::randomness>("randomness")
        .Property<&T::shapeDirectionSpeed>("shapeDirectionSpeed")
        .Property<&T::velocityInheritance>("velocityInheritance")
        .PropAttribute("range", ModuleRange(0.0f, 1.0f, 0.01f))
        .Nested<&T::shape>("shape");
}

void DescribeLifetime(core::TypeBuilder<LifetimeInitializer>& b)
{
    ModuleDisplayName(b, "Lifetime");
    b.Nested<&LifetimeInitializer::lifetime>("lifetime");
}

void DescribeColor(core::TypeBuilder<ColorInitializer>& b)
{
    ModuleDisplayName(b, "Color");
    b.Nested<&ColorInitializer::color>("color");
}

void DescribeSize(core::TypeBuilder<SizeInitializer>& b)
{
    ModuleDisplayName(b, "Size");
    b.Nested<&SizeInitializer::size>("size");
}

void DescribeRotation(core::TypeBuilder<RotationInitializer>& b)
{
    ModuleDisplayName(b, "Rotation");
    // Two separate records: the starting angle and the speed. The speed is also what
    // `RotationOverLifetimeBehavior` reads back from its stream and scales by its curve.
    b.Nested<&RotationInitializer::rotation>("rotation").Nested<&RotationInitializer::rotationSpeed>("rotationSpeed");
}

void DescribeMeshOrientation(core::TypeBuilder<MeshOrientationInitializer>& b)
{
    ModuleDisplayName(b, "Mesh Orientation");
    b.Property<&MeshOrientationInitializer::randomAxis>("randomAxis")
        .Property<&MeshOrientationInitializer::fixedAxis>("fixedAxis");
}

void DescribeGravity(core::TypeBuilder<GravityBehavior>& b)
{
    ModuleDisplayName(b, "Gravity");
    b.Property<&GravityBehavior::multiplier>("multiplier").Property<&GravityBehavior::direction>("direction");
}

void DescribeDrag(core::TypeBuilder<DragBehavior>& b)
{
    ModuleDisplayName(b, "Drag");
    b.Property<&DragBehavior::drag>("drag");
}

void DescribeWind(core::TypeBuilder<WindBehavior>& b)
{
    ModuleDisplayName(b, "Wind");
    b.Property<&WindBehavior::force>("force").Property<&WindBehavior::turbulence>("turbulence");
}

void DescribeTurbulence(core::TypeBuilder<TurbulenceBehavior>& b)
{
    using T = TurbulenceBehavior;
    ModuleDisplayName(b, "Turbulence");
    b.Property<&T::strength>("strength").Property<&T::frequency>("frequency").Property<&T::speed>("speed");
}

void DescribeVortex(core::TypeBuilder<VortexBehavior>& b)
{
    using T = VortexBehavior;
    ModuleDisplayName(b, "Vortex");
    b.Property<&T::strength>("strength").Property<&T::center>("center").Property<&T::axis>("axis");
}

void DescribeAttractor(core::TypeBuilder<AttractorBehavior>& b)
{
    using T = AttractorBehavior;
    ModuleDisplayName(b, "Attractor");
    b.Property<&T::strength>("strength").Property<&T::position>("position").Property<&T::radius>("radius");
}

void DescribeCollision(core::TypeBuilder<CollisionBehavior>& b)
{
    using T = CollisionBehavior;
    ModuleDisplayName(b, "Collision");
    // Each array is described together with the member that counts its used elements, so with a
    // `planeCount` of 2 only the first two planes are part of the value. The counts are not listed
    // as properties of their own here, unlike those of the curve records further down.
    b.BoundedArray<&T::planes, &T::planeCount>("planes")
        .BoundedArray<&T::spheres, &T::sphereCount>("spheres")
        .BoundedArray<&T::boxes, &T::boxCount>("boxes")
        .Property<&T::radius>("radius")
        .PropAttribute("description", ModuleText("A particle's, as it meets them"))
        .Property<&T::bounce>("bounce")
        .PropAttribute("range", ModuleRange(0.0f, 1.0f, 0.01f))
        .Property<&T::friction>("friction")
        .PropAttribute("range", ModuleRange(0.0f, 1.0f, 0.01f))
        .Property<&T::lifetimeLoss>("lifetimeLoss")
        .PropAttribute("description", ModuleText("The fraction of its life a hit takes"))
        .PropAttribute("range", ModuleRange(0.0f, 1.0f, 0.01f));
}

void DescribeColorOverLifetime(core::TypeBuilder<ColorOverLifetimeBehavior>& b)
{
    ModuleDisplayName(b, "Color over Lifetime");
    // This curve keeps colors and alphas as separate key lists, so its record is
    // `ParticleCurveColor`; the other over-lifetime modules use a curve with a single `keyCount`.
    b.Nested<&ColorOverLifetimeBehavior::curve>("curve");
}

void DescribeAlphaOverLifetime(core::TypeBuilder<AlphaOverLifetimeBehavior>& b)
{
    ModuleDisplayName(b, "Alpha over Lifetime");
    b.Nested<&AlphaOverLifetimeBehavior::curve>("curve");
}

void DescribeSizeOverLifetime(core::TypeBuilder<SizeOverLifetimeBehavior>& b)
{
    using T = SizeOverLifetimeBehavior;
    ModuleDisplayName(b, "Size over Lifetime");
    // `visibleWhen` names the flag that `sizeY` depends on. It matches
    // `SizeOverLifetimeBehavior::Update`, which reads `sizeY` only while `separateAxes` is set and
    // otherwise uses `size` for both axes.
    b.Nested<&T::size>("size")
        .Property<&T::separateAxes>("separateAxes")
        .Nested<&T::sizeY>("sizeY")
        .PropAttribute("visibleWhen", ModuleText("separateAxes"));
}

void DescribeRotationOverLifetime(core::TypeBuilder<RotationOverLifetimeBehavior>& b)
{
    ModuleDisplayName(b, "Rotation over Lifetime");
    b.Nested<&RotationOverLifetimeBehavior::curve>("curve");
}

void DescribeSpeedOverLifetime(core::TypeBuilder<SpeedOverLifetimeBehavior>& b)
{
    ModuleDisplayName(b, "Speed over Lifetime");
    b.Nested<&SpeedOverLifetimeBehavior::curve>("curve");
}

void DescribeRadialForce(core::TypeBuilder<RadialForceBehavior>& b)
{
    ModuleDisplayName(b, "Radial Force");
    b.Property<&RadialForceBehavior::strength>("strength");
}

// Enters one module in both global registries, the one for types and the one for serializable
// classes. Asking for `T::StaticType()` is also what builds the module's description if nothing
// has needed it before.
template <class T>
void RegisterModule()
{
    core::GlobalTypeRegistry().Register(T::StaticType(), core::kRuntimeTypeDomain);
    core::RegisterSerializable<T>(core::GlobalSerializableRegistry());
}

} // namespace

// The two bases have no members to describe, so they skip `BuildModuleType` and its value types.
// The static gives the info a fixed address, which the derived modules pass on as their base.
TypeInfo const& ParticleInitializer::StaticType()
{
    static TypeInfo const info = core::MakeTypeInfo<ParticleInitializer>(
        "ParticleInitializer", kParticlesNamespace, &core::ISerializable::StaticType(), 0);
    return info;
}

TypeInfo const& ParticleBehavior::StaticType()
{
    static TypeInfo const info = core::MakeTypeInfo<ParticleBehavior>("ParticleBehavior", kParticlesNamespace,
                                                                      &core::ISerializable::StaticType(), 0);
    return info;
}

// Defines `StaticType` for one module. The type's name is the class name turned into text by
// `#Type`, so renaming a class also changes its id. The whole `TypeData` is kept in a static
// because the function returns a reference into it; C++ builds it once, even when threads race for
// the first call. A describe function must not ask for the `StaticType` of its own module, since
// that would re-enter the static's initialization.
#define QUORAVEL_PARTICLE_MODULE_TYPE(Type, Base, Describe)                                                            \
    TypeInfo const& Type::StaticType()                                                                                 \
    {                                                                                                                  \
        static core::TypeData const data = BuildModuleType<Type>(#Type, Base::StaticType(), Describe);                 \
        return data.info;                                                                                              \
    }

// A module needs two entries: a line here, which defines its `StaticType`, and a `RegisterModule`
// call in `RegisterParticleModules`, which puts it in the registries. The second argument must be
// the base the class really derives from.
QUORAVEL_PARTICLE_MODULE_TYPE(PositionInitializer, ParticleInitializer, DescribePosition)
QUORAVEL_PARTICLE_MODULE_TYPE(VelocityInitializer, ParticleInitializer, DescribeVelocity)
QUORAVEL_PARTICLE_MODULE_TYPE(LifetimeInitializer, ParticleInitializer, DescribeLifetime)
QUORAVEL_PARTICLE_MODULE_TYPE(ColorInitializer, ParticleInitializer, DescribeColor)
QUORAVEL_PARTICLE_MODULE_TYPE(SizeInitializer, ParticleInitializer, DescribeSize)
QUORAVEL_PARTICLE_MODULE_TYPE(RotationInitializer, ParticleInitializer, DescribeRotation)
QUORAVEL_PARTICLE_MODULE_TYPE(MeshOrientationInitializer, ParticleInitializer, DescribeMeshOrientation)
QUORAVEL_PARTICLE_MODULE_TYPE(GravityBehavior, ParticleBehavior, DescribeGravity)
QUORAVEL_PARTICLE_MODULE_TYPE(DragBehavior, ParticleBehavior, DescribeDrag)
QUORAVEL_PARTICLE_MODULE_TYPE(WindBehavior, ParticleBehavior, DescribeWind)
QUORAVEL_PARTICLE_MODULE_TYPE(TurbulenceBehavior, ParticleBehavior, DescribeTurbulence)
QUORAVEL_PARTICLE_MODULE_TYPE(VortexBehavior, ParticleBehavior, DescribeVortex)
QUORAVEL_PARTICLE_MODULE_TYPE(AttractorBehavior, ParticleBehavior, DescribeAttractor)
QUORAVEL_PARTICLE_MODULE_TYPE(RadialForceBehavior, ParticleBehavior, DescribeRadialForce)
QUORAVEL_PARTICLE_MODULE_TYPE(CollisionBehavior, ParticleBehavior, DescribeCollision)
QUORAVEL_PARTICLE_MODULE_TYPE(ColorOverLifetimeBehavior, ParticleBehavior, DescribeColorOverLifetime)
QUORAVEL_PARTICLE_MODULE_TYPE(AlphaOverLifetimeBehavior, ParticleBehavior, DescribeAlphaOverLifetime)
QUORAVEL_PARTICLE_MODULE_TYPE(SizeOverLifetimeBehavior, ParticleBehavior, DescribeSizeOverLifetime)
QUORAVEL_PARTICLE_MODULE_TYPE(RotationOverLifetimeBehavior, ParticleBehavior, DescribeRotationOverLifetime)
QUORAVEL_PARTICLE_MODULE_TYPE(SpeedOverLifetimeBehavior, ParticleBehavior, DescribeSpeedOverLifetime)

#undef QUORAVEL_PARTICLE_MODULE_TYPE

void CPUSimulator::Simulate(ParticleStreamContainer& streams, Array<RefPtr<ParticleBehavior>> const& behaviors,
                            ParticleUpdateContext& context)
{
    // Behaviors run one after another over all particles, in array order, and a later one sees
    // what an earlier one wrote. For example, `ColorOverLifetimeBehavior` writes all four
    // channels, so an `AlphaOverLifetimeBehavior` placed before it has its alpha overwritten.
    // Entries are dereferenced directly and must not be null; an empty array leaves the streams as
    // they are.
    for (usize i = 0; i < behaviors.Size(); ++i)
        behaviors[i]->Update(streams, context);
}

void CPUSimulator::CompactDead(ParticleStreamContainer& streams)
{
    // `Simulate` does not do this itself, so the caller makes it a step of its own.
    streams.CompactDead();
}

void RttiRegisterValue_RangeFloat()
{
    // The pattern of the registrations below: the static flag's initializer is a lambda called on
    // the spot, so its body runs on the first call only, and threads arriving meanwhile wait until
    // it is done. The cast to void only keeps the compiler from warning about an unused variable.
    static bool const once = []
    {
        core::RegisterCoreTypes();
        // Static, so that it outlives the lambda and anything the interned record takes over from
        // `data.info` by pointer stays valid.
        static core::TypeData data = core::TypeBuilder<RangeFloat>("RangeFloat", kParticlesNamespace)
                                         .Property<&RangeFloat::min>("min")
                                         .Property<&RangeFloat::max>("max")
                                         .Build();
        core::FillInternedRecord<RangeFloat>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_RangeFloat2()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        static core::TypeData data = core::TypeBuilder<RangeFloat2>("RangeFloat2", kParticlesNamespace)
                                         .Property<&RangeFloat2::min>("min")
                                         .Property<&RangeFloat2::max>("max")
                                         .Build();
        core::FillInternedRecord<RangeFloat2>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_RangeColor()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        // Both ends carry the `color` attribute, which marks them as colors and not as plain
        // vectors. It has to be repeated, since it applies to one member at a time.
        static core::TypeData data = core::TypeBuilder<RangeColor>("RangeColor", kParticlesNamespace)
                                         .Property<&RangeColor::min>("min")
                                         .PropAttribute("color", true)
                                         .Property<&RangeColor::max>("max")
                                         .PropAttribute("color", true)
                                         .Build();
        core::FillInternedRecord<RangeColor>(data.info);
        return true;
    }();
    (void)once;
}

void RttiRegisterEnum_EmissionShapeType()
{
    static bool const once = []
    {
        // The numbers are written out by hand and must equal those of the C++ enum. The
        // `visibleWhen` texts of `EmissionShape` refer to them as well, so renumbering a shape
        // means changing those texts too.
        core::EnumBuilder<EmissionShapeType>("EmissionShapeType", kParticlesNamespace)
            .Value("Point", 0)
            .Value("Sphere", 1)
            .Value("Hemisphere", 2)
            .Value("Box", 3)
            .Value("Cone", 4)
            .Value("Ring", 5)
            .Value("Circle", 6)
            .Value("Edge", 7)
            .Build();
        return true;
    }();
    (void)once;
}

void RttiRegisterValue_EmissionShape()
{
    static bool const once = []
    {
        core::RegisterCoreTypes();
        // The enum goes first because the record's first member, `type`, is of that type.
        RttiRegisterEnum_EmissionShapeType();
        using T = EmissionShape;
        // The `visibleWhen` lists hold the enum's numbers and decide which members matter for a
        // shape. A cone, 4, shows `radius`, `angle` and `arc`; a box, 3, shows only its half
        // extents; a point, 0, is in no list and shows nothing but `type`. An edge, 7, reuses
        // `radius` as half its length, so a radius of 2 gives an edge 4 long. A new shape has to
        // be added to each list that applies to it.
        static core::TypeData data =
            core::TypeBuilder<T>("EmissionShape", kParticlesNamespace)
                .Property<&T::type>("type")
                .PropAttribute("displayName", ModuleText("Shape"))
                .Property<&T::radius>("radius")
                .PropAttribute("visibleWhen", ModuleText("type=1,2,4,5,6,7"))
                .PropAttribute("description", ModuleText("An edge's half its length"))
                .Property<&T::extents>("extents")
                .PropAttribute("displayName", ModuleText("Half Extents"))
                .PropAttribute("visibleWhen", ModuleText("type=3"))
                .Property<&T::angle>("angle")
                .PropAttribute("description", ModuleText("The cone's half angle, in radians"))
                .PropAttribute("visibleWhen", ModuleText("type=4"))
                .Property<&T::arc>("arc")
                .PropAttribute("description", ModuleText("How much of the way round it emits"))
                .PropAttribute("range", ModuleRange(0.0f, 1.0f, 0.01f))
                .PropAttribute("visibleWhen", ModuleText("type=1,2,4,5,6"))
                .Property<&T::emitFromShell>("emitFromShell")
                .PropAttribute("displayName", ModuleText("From Its Surface"))
                .PropAttribute("visibleWhen", ModuleText("type=1,2,6"))
                .Build();
        core::FillInternedRecord<T>(data.info);
        return true;
    }();
    (void)once;
}

// A plain value record of the particle namespace, filled into its interned
// record once.
template <class T, class Describe>
void RegisterParticleValue(char const* name, Describe describe)
{
    core::RegisterCoreTypes();
    // Each pair of `T` and `Describe` has its own static, built by the first call; the arguments
    // of later calls are ignored. Capturing by reference is fine here, as the lambda runs before
    // the function returns.
    static core::TypeData data = [&]
    {
        core::TypeBuilder<T> builder(name, kParticlesNamespace);
        describe(builder);
        return builder.Build();
    }();
    // The comma expression calls `FillInternedRecord` for its effect and then yields `true` for
    // the flag. It must stay below `data`, which has to be built before it can be copied from.
    static bool const once = (core::FillInternedRecord<T>(data.info), true);
    (void)once;
}

void RttiRegisterValue_CollisionPlane()
{
    RegisterParticleValue<CollisionPlane>("CollisionPlane", [](core::TypeBuilder<CollisionPlane>& b)
                                          { b.Property<&CollisionPlane::normal>("normal").Property<&CollisionPlane::distance>("distance"); });
}

void RttiRegisterValue_CollisionSphere()
{
    RegisterParticleValue<CollisionSphere>("CollisionSphere", [](core::TypeBuilder<CollisionSphere>& b)
                                           { b.Property<&CollisionSphere::center>("center").Property<&CollisionSphere::radius>("radius"); });
}

void RttiRegisterValue_CollisionBox()
{
    RegisterParticleValue<CollisionBox>("CollisionBox", [](core::TypeBuilder<CollisionBox>& b)
                                        { b.Property<&CollisionBox::center>("center").Property<&CollisionBox::halfExtents>("halfExtents"); });
}

void RttiRegisterValue_ParticleCurveFloat()
{
    using T = ParticleCurveFloat;
    // `keyCount` appears twice on purpose of the two roles it has: as the bound of `keys` and as a
    // readable member in its own right.
    RegisterParticleValue<T>("ParticleCurveFloat", [](core::TypeBuilder<T>& b)
                             { b.BoundedArray<&T::keys, &T::keyCount>("keys").Property<&T::keyCount>("keyCount"); });
}

void RttiRegisterValue_ParticleCurveColor()
{
    using T = ParticleCurveColor;
    RegisterParticleValue<T>("ParticleCurveColor",
                             [](core::TypeBuilder<T>& b)
                             {
                                 // Colors and alphas are two lists with independent counts, so a
                                 // curve may have keys in one and none in the other.
                                 // `ColorOverLifetimeBehavior::Update` relies on this and gives up
                                 // only when both are empty.
                                 b.BoundedArray<&T::colors, &T::colorCount>("colors")
                                     .Property<&T::colorCount>("colorCount")
                                     .BoundedArray<&T::alphas, &T::alphaCount>("alphas")
                                     .Property<&T::alphaCount>("alphaCount")
                                     .Property<&T::interpolation>("interpolation");
                             });
}

void RegisterParticleModuleReflection()
{
    static bool const once = []
    {
        // The value types are needed by the modules' members. `BuildModuleType` registers them
        // too, but here they become available even if no module type has been asked for yet.
        RttiRegisterValue_RangeFloat();
        RttiRegisterValue_RangeFloat2();
        RttiRegisterValue_RangeColor();
        RttiRegisterEnum_EmissionShapeType();
        RttiRegisterValue_EmissionShape();
        RttiRegisterValue_CollisionPlane();
        RttiRegisterValue_CollisionSphere();
        RttiRegisterValue_CollisionBox();
        core::RegisterCoreTypes();
        RttiRegisterValue_ParticleCurveFloat();
        RttiRegisterValue_ParticleCurveColor();
        // An array of initializers or behaviors holds elements of different derived classes, so
        // knowing the base is not enough to make one. The registration therefore gets two
        // functions for each base: one that creates an element and one that tells whether it can
        // be created.
        core::RegisterPolymorphicArrayType<ParticleInitializer>(&core::CreateSerializableElement<ParticleInitializer>,
                                                                &core::CanCreateSerializableElement<ParticleInitializer>);
        core::RegisterPolymorphicArrayType<ParticleBehavior>(&core::CreateSerializableElement<ParticleBehavior>,
                                                             &core::CanCreateSerializableElement<ParticleBehavior>);
        return true;
    }();
    (void)once;
}

// Unlike the reflection step it starts with, this function has no once flag: a second call hands
// the same types to the registries again.
void RegisterParticleModules()
{
    RegisterParticleModuleReflection();
    // The bases enter the registry ahead of the modules whose descriptions point to them.
    core::GlobalTypeRegistry().Register(ParticleInitializer::StaticType(), core::kRuntimeTypeDomain);
    core::GlobalTypeRegistry().Register(ParticleBehavior::StaticType(), core::kRuntimeTypeDomain);
    RegisterModule<PositionInitializer>();
    RegisterModule<VelocityInitializer>();
    RegisterModule<LifetimeInitializer>();
    RegisterModule<ColorInitializer>();
    RegisterModule<SizeInitializer>();
    RegisterModule<RotationInitializer>();
    RegisterModule<MeshOrientationInitializer>();
    RegisterModule<GravityBehavior>();
    RegisterModule<DragBehavior>();
    RegisterModule<WindBehavior>();
    RegisterModule<TurbulenceBehavior>();
    RegisterModule<VortexBehavior>();
    RegisterModule<AttractorBehavior>();
    RegisterModule<RadialForceBehavior>();
    RegisterModule<CollisionBehavior>();
    RegisterModule<ColorOverLifetimeBehavior>();
    RegisterModule<AlphaOverLifetimeBehavior>();
    RegisterModule<SizeOverLifetimeBehavior>();
    RegisterModule<RotationOverLifetimeBehavior>();
    RegisterModule<SpeedOverLifetimeBehavior>();
    // Left until last, so the module types are already in the registries when the effect's own
    // reflection is set up.
    RegisterParticleEffectReflection();
}

} // namespace foundation::particles
