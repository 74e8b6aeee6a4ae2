/*
 * Turns a particle effect into bytes and back, in binary or XML, for tests that compare the two
 * ends. StoreEffect and LoadEffect both run SerializeEffect over a memory stream and differ in the
 * mode they open the serializer with, so bytes must be loaded with the form they were stored in. A
 * failed store is reported as a gtest expectation, while a failed load comes back as an error code
 * for the caller to check. BuildRichEffect supplies an effect with many settings to send through
 * them.
 */
#pragma once
// Effects written and read through either serializer form, and an effect
// that sets every stored field and holds every module type.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Particles/Resource/ParticleEffectResource.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::particles::testing
{

enum class EffectForm
{
    Binary,
    Xml,
};

// The effect is taken by non-const reference because SerializeEffect is one function for both
// directions: it writes or reads depending on the mode of the serializer.
inline std::string StoreEffect(EffectForm form, ParticleEffect& effect)
{
    core::MemoryStream stream(core::DefaultAllocator());
    core::SerializerFactory const factory =
        form == EffectForm::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Write);
    SerializeEffect(*context->serializer, effect);
    // An EXPECT is used since ASSERT macros need a function returning void. After a failure the
    // bytes are still returned.
    EXPECT_TRUE(context->serializer->IsPayloadOk());
    // The context has to be flushed before the bytes are taken, or output it still holds would be
    // absent from the result.
    context->Flush(stream);
    core::Span<std::byte const> const bytes = stream.Bytes();
    // The length is passed explicitly because binary data may contain zero bytes. The string is a
    // copy, so it stays valid after the stream is destroyed.
    return std::string(reinterpret_cast<char const*>(bytes.Data()), bytes.Size());
}

inline core::ErrorCode LoadEffect(EffectForm form, std::string const& bytes, ParticleEffect& effect)
{
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so without the seek the reader would find nothing to
    // read.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    core::SerializerFactory const factory =
        form == EffectForm::Binary ? core::BinarySerializerFactory() : xml::XmlSerializerFactory();
    core::UniquePtr<core::SerializerContext> context = factory(stream, core::SerializeMode::Read);
    // A factory may give no context or no serializer for bytes it cannot open. The effect is then
    // left untouched.
    if (!context || !context->serializer)
        return core::ErrorCode::Unknown;
    SerializeEffect(*context->serializer, effect);
    // The status is read after the whole effect has been visited, so it covers errors in the
    // payload too. On an error the effect may be partly filled.
    return static_cast<core::Serializer*>(context->serializer)->GetStatus();
}

// T appears in no parameter, so callers have to name it, as in Made<DragBehavior>().
template <class T>
RefPtr<T> Made()
{
    return core::MakeRef<T>(core::DefaultAllocator());
}

// Two systems; the first holds the seven initializers and the thirteen
// behaviors with settings off their defaults, and links to both systems.
inline void BuildRichEffect(ParticleEffect& effect)
{
    effect.name = u8"Sparks";
    ParticleSystem& a = *effect.AddSystem(500, 42);
    a.name = u8"Core";
    a.desiredMode = SimulationMode::Auto;
    a.simulationSpace = ParticleSpace::Local;
    a.blendMode = ParticleBlendMode::Additive;
    a.renderMode = ParticleRenderMode::Mesh;
    a.textureRef = Guid(1, 2);
    a.meshRef = Guid(3, 4);
    a.meshScale = 2.5f;
    a.materialRefs.PushBack(Guid(5, 6));
    // A nil Guid after a real one checks that an empty material slot is stored as a slot and not
    // skipped.
    a.materialRefs.PushBack(Guid());
    a.sortParticles = true;
    a.softParticles = false;
    a.softDistance = 1.25f;
    a.trail.enabled = true;
    a.trail.maxPoints = 9;
    a.trail.trailColor = Float4(0.5f, 0.25f, 1, 0.75f);
    a.flipbook.enabled = false;
    a.flipbook.columns = 4;
    a.flipbook.rows = 2;
    a.flipbook.startFrame = -1;
    a.prewarmTime = 0.5f;
    a.lodStartDistance = 10;
    a.lodCullDistance = 30;
    a.lodMinRate = 0.2f;
    a.emitter.mode = EmissionMode::ContinuousAndBurst;
    a.emitter.spawnRate = 33;
    a.emitter.burstCount = 7;
    a.emitter.burstInterval = 0.5f;
    a.emitter.burstCycles = 3;
    a.emitter.isEmitting = false;
    a.emitter.duration = 4;
    a.emitter.looping = false;

    RefPtr<PositionInitializer> position = Made<PositionInitializer>();
    position->shape = EmissionShape::Cone(2, 0.3f);
    a.AddInitializer(position);
    RefPtr<VelocityInitializer> velocity = Made<VelocityInitializer>();
    velocity->randomness = Float3(1, 2, 3);
    a.AddInitializer(velocity);
    RefPtr<LifetimeInitializer> lifetime = Made<LifetimeInitializer>();
    lifetime->lifetime = RangeFloat{2, 3};
    a.AddInitializer(lifetime);
    RefPtr<ColorInitializer> color = Made<ColorInitializer>();
    // One end of the range is changed here and the other keeps its default, so a mix-up of min and
    // max in storage would show.
    color->color.min = Float4(0, 0, 0, 0.5f);
    a.AddInitializer(color);
    RefPtr<SizeInitializer> size = Made<SizeInitializer>();
    size->size.max = Float2(1, 2);
    a.AddInitializer(size);
    RefPtr<RotationInitializer> rotation = Made<RotationInitializer>();
    rotation->rotationSpeed = RangeFloat{-1, 1};
    a.AddInitializer(rotation);
    RefPtr<MeshOrientationInitializer> orientation = Made<MeshOrientationInitializer>();
    orientation->randomAxis = false;
    a.AddInitializer(orientation);

    RefPtr<GravityBehavior> gravity = Made<GravityBehavior>();
    gravity->multiplier = 0.5f;
    a.AddBehavior(gravity);
    RefPtr<DragBehavior> drag = Made<DragBehavior>();
    drag->drag = 0.3f;
    a.AddBehavior(drag);
    RefPtr<WindBehavior> wind = Made<WindBehavior>();
    wind->turbulence = 0.1f;
    a.AddBehavior(wind);
    RefPtr<TurbulenceBehavior> turbulence = Made<TurbulenceBehavior>();
    turbulence->speed = 3;
    a.AddBehavior(turbulence);
    RefPtr<VortexBehavior> vortex = Made<VortexBehavior>();
    vortex->center = Float3(1, 1, 1);
    a.AddBehavior(vortex);
    RefPtr<AttractorBehavior> attractor = Made<AttractorBehavior>();
    attractor->radius = 5;
    a.AddBehavior(attractor);
    RefPtr<RadialForceBehavior> radial = Made<RadialForceBehavior>();
    radial->strength = -2;
    a.AddBehavior(radial);
    RefPtr<CollisionBehavior> collision = Made<CollisionBehavior>();
    // The count must be 2 for the sphere at index 1 to be in use. The sphere at index 0 keeps its
    // defaults.
    collision->sphereCount = 2;
    collision->spheres[1].radius = 3;
    collision->bounce = 0.8f;
    a.AddBehavior(collision);
    RefPtr<ColorOverLifetimeBehavior> colorCurve = Made<ColorOverLifetimeBehavior>();
    colorCurve->curve = ParticleCurveColor::FadeAlpha(Float4(1, 0.5f, 0, 1), 0.6f);
    a.AddBehavior(colorCurve);
    RefPtr<AlphaOverLifetimeBehavior> alphaCurve = Made<AlphaOverLifetimeBehavior>();
    alphaCurve->curve = ParticleCurveFloat::PeakAt(1, 0.2f);
    a.AddBehavior(alphaCurve);
    RefPtr<SizeOverLifetimeBehavior> sizeCurve = Made<SizeOverLifetimeBehavior>();
    sizeCurve->size = ParticleCurveFloat::EaseIn(0.1f, 1);
    // The size curve for the second axis differs from the first, one rising from 0.1 to 1 and the
    // other falling from 1 to 0, so swapped curves can be told apart.
    sizeCurve->separateAxes = true;
    sizeCurve->sizeY = ParticleCurveFloat::Linear(1, 0);
    a.AddBehavior(sizeCurve);
    RefPtr<RotationOverLifetimeBehavior> spin = Made<RotationOverLifetimeBehavior>();
    spin->curve = ParticleCurveFloat::Constant(2);
    a.AddBehavior(spin);
    RefPtr<SpeedOverLifetimeBehavior> speed = Made<SpeedOverLifetimeBehavior>();
    speed->curve = ParticleCurveFloat::FadeOut(1, 0.5f);
    a.AddBehavior(speed);

    SubEmitterLink toSecond = SubEmitterLink::Default();
    toSecond.trigger = ParticleEventType::OnBirth;
    // Index 1 is the second system, which is added further down; the link is a plain index, so it
    // can be set before its target exists.
    toSecond.childSystemIndex = 1;
    toSecond.spawnCount = 3;
    toSecond.probability = 0.5f;
    toSecond.inheritVelocity = true;
    toSecond.velocityInheritFactor = 0.25f;
    toSecond.inheritColor = true;
    a.subEmitters.PushBack(toSecond);
    SubEmitterLink toSelf = SubEmitterLink::Default();
    // Index 0 is this system itself. The fields not set here keep the values of Default, unlike
    // the first link, which overrides most of them.
    toSelf.childSystemIndex = 0;
    toSelf.inheritPosition = false;
    a.subEmitters.PushBack(toSelf);

    // Left mostly at its defaults, next to the heavily edited first system. It carries no
    // behaviors and a single initializer.
    ParticleSystem& b = *effect.AddSystem(64, 7);
    b.name = u8"Smoke";
    b.emitter.spawnRate = 5;
    b.AddInitializer(Made<LifetimeInitializer>());
}

} // namespace foundation::particles::testing
