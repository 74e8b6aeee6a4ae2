#pragma once
// Particle modules: initializers set up each particle as it spawns,
// behaviors act on all live particles once per step. Both are serializable
// objects created by type id when an effect asset is read; each system
// draws every random number of its modules from its one generator, in
// module order, so a reset system replays the same particles.
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Particles/ParticleStreams.h"
#include "Foundation/Particles/ParticleTypes.h"

namespace foundation::particles
{

using core::ISerializer;
using core::RefPtr;
using core::TypeInfo;

// What a particle system hands every behavior for one step.
struct ParticleUpdateContext
{
    // Simulated time of the system, the current step included.
    float time = 0.0f;
    float deltaTime = 0.0f;
    // The system's world position, also for systems that simulate locally.
    Float3 emitterPosition;
    Random* random = nullptr;
};

class ParticleInitializer : public core::ISerializable
{
public:
    // "ParticleInitializer" in "rtti::particles", based on ISerializable.
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer&) override {}

    virtual SimulationMode Support() const = 0;
    virtual void DeclareStreams(ParticleStreamContainer& streams) = 0;
    // Slot index is live and positioned at the emitter origin already.
    virtual void Initialize(ParticleStreamContainer& streams, int index, Random& random) = 0;
    // Once per spawn call that spawns anything, before its first particle.
    virtual void SetEmitterState(Float3 position, Float3 velocity);
};

class ParticleBehavior : public core::ISerializable
{
public:
    // "ParticleBehavior" in "rtti::particles", based on ISerializable.
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer&) override {}

    virtual SimulationMode Support() const = 0;
    virtual void DeclareStreams(ParticleStreamContainer& streams) = 0;
    // Acts on the live particles 0..AliveCount()-1.
    virtual void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) = 0;
};

class ParticleSimulator
{
public:
    virtual ~ParticleSimulator() = default;
    virtual void Simulate(ParticleStreamContainer& streams, Array<RefPtr<ParticleBehavior>> const& behaviors,
                          ParticleUpdateContext& context) = 0;
    virtual void CompactDead(ParticleStreamContainer& streams) = 0;
};

class CPUSimulator final : public ParticleSimulator
{
public:
    void Simulate(ParticleStreamContainer& streams, Array<RefPtr<ParticleBehavior>> const& behaviors,
                  ParticleUpdateContext& context) override;
    void CompactDead(ParticleStreamContainer& streams) override;
};

// Initializers

class PositionInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer&) override {}
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;
    void SetEmitterState(Float3 position, Float3 velocity) override;

    EmissionShape shape = EmissionShape::Point();
    Float3 m_emitterPosition;
    // The shape sample alone is the position; otherwise it is offset by the
    // emitter position.
    bool localSpace = false;
};

class VelocityInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Samples its own shape for the direction, independently of the
    // position initializer's sample.
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;
    void SetEmitterState(Float3 position, Float3 velocity) override;

    Float3 baseVelocity{0.0f, 1.0f, 0.0f};
    // Per-axis half-width of a uniform addition; drawn also when zero.
    Float3 randomness;
    float shapeDirectionSpeed = 0.0f;
    float velocityInheritance = 0.0f;
    EmissionShape shape = EmissionShape::Point();
    Float3 m_emitterVelocity;
};

class LifetimeInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer&) override {}
    // Lifetimes below 0.01 s become 0.01; the age starts at 0.
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;

    RangeFloat lifetime{1.0f, 1.0f};
};

class ColorInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // One draw for all four channels: the colour lies on the line between
    // the two ends.
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;

    RangeColor color{Float4(1.0f, 1.0f, 1.0f, 1.0f), Float4(1.0f, 1.0f, 1.0f, 1.0f)};
};

class SizeInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;

    RangeFloat2 size{Float2(0.1f, 0.1f), Float2(0.1f, 0.1f)};
};

class RotationInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;

    RangeFloat rotation{0.0f, 6.2831855f};
    RangeFloat rotationSpeed{-2.0f, 2.0f};
};

class MeshOrientationInitializer final : public ParticleInitializer
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Initialize(ParticleStreamContainer& streams, int index, Random& random) override;

    bool randomAxis = true;
    Float3 fixedAxis{0.0f, 1.0f, 0.0f};
};

// Stored forms of the value types modules share. None opens an object of its
// own: the caller's key (for the shape, the key given) names the first field.
void Serialize(ISerializer& serializer, char const* key, EmissionShape& shape);
void Serialize(ISerializer& serializer, ParticleCurveFloat& curve);
void Serialize(ISerializer& serializer, RangeColor& range);
void Serialize(ISerializer& serializer, ParticleCurveColor& curve);

// Registers the module base types and every module type in the type
// registry and the serializable registry; later calls change nothing.
void RegisterParticleModules();
// The reflected descriptions of the module types and value records.
void RegisterParticleModuleReflection();

} // namespace foundation::particles
