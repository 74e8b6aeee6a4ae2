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
    // Particle positions are relative to the system: its emitter is then
    // the origin of their space, not emitterPosition.
    bool localSpace = false;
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

// Force behaviors: each adds to the velocities of the live particles, in
// the system's particle space.

class GravityBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    float multiplier = 1.0f;
    // Not normalized: its length scales the pull.
    Float3 direction{0.0f, -1.0f, 0.0f};
};

class DragBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Linear: a step of 1 / drag seconds or longer stops the particles.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    float drag = 1.0f;
};

class WindBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Draws three numbers per particle, also without turbulence.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    Float3 force{1.0f, 0.0f, 0.0f};
    float turbulence = 0.0f;
};

class TurbulenceBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::CPU; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // A deterministic sine field scrolling with the system's time.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    float strength = 1.0f;
    float frequency = 1.0f;
    float speed = 1.0f;
};

class VortexBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Counter-clockwise seen from the tip of the axis for positive strength.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    float strength = 1.0f;
    Float3 center;
    // Normalized when used; a zero axis swirls about +Y.
    Float3 axis{0.0f, 1.0f, 0.0f};
};

class AttractorBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    // Negative repels.
    float strength = 1.0f;
    Float3 position;
    // Full strength inside, falling off as radius / distance outside; 0 is
    // full strength everywhere.
    float radius = 0.0f;
};

class RadialForceBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Pushes away from the context's emitter position, the same at every
    // distance (negative pulls in).
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    float strength = 1.0f;
};

// Collision with the effect's own obstacles.

struct CollisionPlane
{
    // Used as stored: a longer normal scales both the test and the push.
    Float3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
};

struct CollisionSphere
{
    Float3 center;
    float radius = 1.0f;
};

struct CollisionBox
{
    Float3 center;
    Float3 halfExtents{0.5f, 0.5f, 0.5f};
};

inline constexpr int kMaxCollisionShapes = 4;

// Keeps particles out of up to four planes, spheres and boxes, each grown by
// the particles' radius. Only current positions are tested: a particle that
// crosses an obstacle within one step passes through it.
class CollisionBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;
    // The response to one hit: signedDistance is negative inside. ages and
    // lifetimes may be null.
    void Resolve(Float3& position, Float3& velocity, Float3 const& normal, float signedDistance,
                 CPUStream<float>* ages, CPUStream<float>* lifetimes, int index) const;

    CollisionPlane planes[kMaxCollisionShapes];
    CollisionSphere spheres[kMaxCollisionShapes];
    CollisionBox boxes[kMaxCollisionShapes];
    // Clamped into 0..4 wherever they are used.
    int planeCount = 1;
    int sphereCount = 0;
    int boxCount = 0;
    float radius = 0.0f;
    float bounce = 0.5f;
    float friction = 0.1f;
    // Fraction of the remaining life a hit takes.
    float lifetimeLoss = 0.0f;
};

// Over-lifetime behaviors: curves sampled at each particle's life ratio at
// the start of the step.

class ColorOverLifetimeBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Replaces all four channels.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    ParticleCurveColor curve;
};

class AlphaOverLifetimeBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    ParticleCurveFloat curve;
};

class SizeOverLifetimeBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    ParticleCurveFloat size;
    // Height follows sizeY when it has keys.
    bool separateAxes = false;
    ParticleCurveFloat sizeY;
};

class RotationOverLifetimeBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Advances rotations by their speed, scaled by the curve when it has keys.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    ParticleCurveFloat curve;
};

class SpeedOverLifetimeBehavior final : public ParticleBehavior
{
public:
    static TypeInfo const& StaticType();
    TypeInfo const& GetType() const override { return StaticType(); }
    void Serialize(ISerializer& serializer) override;
    SimulationMode Support() const override { return SimulationMode::Auto; }
    void DeclareStreams(ParticleStreamContainer& streams) override;
    // Sets the speed to the curve times the start speed, keeping the
    // current direction.
    void Update(ParticleStreamContainer& streams, ParticleUpdateContext& context) override;

    ParticleCurveFloat curve;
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
// The ranges, the emission shape and its enum in "rtti::particles"; each
// once per process.
void RttiRegisterValue_RangeFloat();
void RttiRegisterValue_RangeFloat2();
void RttiRegisterValue_RangeColor();
void RttiRegisterEnum_EmissionShapeType();
void RttiRegisterValue_EmissionShape();
// The collision shapes and the two curves, each once per process.
void RttiRegisterValue_CollisionPlane();
void RttiRegisterValue_CollisionSphere();
void RttiRegisterValue_CollisionBox();
void RttiRegisterValue_ParticleCurveFloat();
void RttiRegisterValue_ParticleCurveColor();
// The reflected descriptions of the value records the modules hold and of
// the two module lists, which scripts fill with modules named by type.
void RegisterParticleModuleReflection();

} // namespace foundation::particles
