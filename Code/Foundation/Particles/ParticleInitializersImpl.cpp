/*
 * Fills in the starting values of one particle slot: position, velocity, lifetime, color, size,
 * rotation and mesh axis. Streams are declared first, the emitter state is handed over before a
 * batch of spawns, and then each initializer writes its own streams at the given index. Streams
 * are dereferenced without a null check, so they must exist by then, including positions,
 * lifetimes and ages, which no initializer here declares. All randomness comes from the generator
 * passed in, so the number and order of draws are part of the result.
 */
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Particles/ParticleModules.h"

#include <cmath>

namespace foundation::particles
{

namespace fields = core::fields;

namespace
{

// A range member stands inline after its key: its own keys follow at once.
void SerializeInline(ISerializer& serializer, char const* key, RangeFloat& range)
{
    serializer.Key(key);
    fields::ScalarField(serializer, "min", range.min);
    fields::ScalarField(serializer, "max", range.max);
}

void SerializeInline(ISerializer& serializer, char const* key, RangeFloat2& range)
{
    serializer.Key(key);
    fields::ObjectField(serializer, "min", range.min);
    fields::ObjectField(serializer, "max", range.max);
}

} // namespace

// Ignored by default; only the position and velocity initializers here keep what they are given.
void ParticleInitializer::SetEmitterState(Float3, Float3) {}

void PositionInitializer::Serialize(ISerializer& serializer)
{
    particles::Serialize(serializer, "shape", shape);
    fields::ScalarField(serializer, "localSpace", localSpace);
}

void PositionInitializer::SetEmitterState(Float3 position, Float3)
{
    m_emitterPosition = position;
}

void PositionInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    Float3 p;
    Float3 d;
    // The direction d goes unused here, but the sample must be taken whole because it yields both
    // values.
    shape.Sample(random, p, d);
    (*streams.Positions())[index] = localSpace ? p : p + m_emitterPosition;
}

void VelocityInitializer::Serialize(ISerializer& serializer)
{
    fields::ObjectField(serializer, "baseVelocity", baseVelocity);
    fields::ObjectField(serializer, "randomness", randomness);
    fields::ScalarField(serializer, "shapeDirectionSpeed", shapeDirectionSpeed);
    fields::ScalarField(serializer, "velocityInheritance", velocityInheritance);
    particles::Serialize(serializer, "shape", shape);
}

void VelocityInitializer::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
    // Holds the spawn velocity unchanged while forces alter the other stream, so later code can
    // still refer to the starting speed.
    streams.EnsureStream(ParticleStreamId::StartVelocity, StreamElementType::Float3);
}

void VelocityInitializer::SetEmitterState(Float3, Float3 velocity)
{
    m_emitterVelocity = velocity;
}

void VelocityInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    Float3 p;
    Float3 d;
    shape.Sample(random, p, d);
    // Drawn one per statement, after the shape sample, to keep a fixed order.
    float const rx = random.NextFloat(-randomness.x, randomness.x);
    float const ry = random.NextFloat(-randomness.y, randomness.y);
    float const rz = random.NextFloat(-randomness.z, randomness.z);
    // Base (0, 1, 0), no randomness, direction (1, 0, 0) at speed 3 and half of an emitter
    // velocity of (4, 0, 0) add up to (5, 1, 0).
    Float3 const v =
        baseVelocity + Float3(rx, ry, rz) + d * shapeDirectionSpeed + m_emitterVelocity * velocityInheritance;
    (*streams.Velocities())[index] = v;
    (*streams.StartVelocities())[index] = v;
}

void LifetimeInitializer::Serialize(ISerializer& serializer)
{
    SerializeInline(serializer, "lifetime", lifetime);
}

void LifetimeInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    float const u = random.NextFloat();
    // A range of 2 to 4 with u = 0.25 gives 2.5 s. The floor applied when storing keeps the
    // lifetime above zero, so age can be divided by it.
    float const life = lifetime.min + (lifetime.max - lifetime.min) * u;
    (*streams.Lifetimes())[index] = life > 0.01f ? life : 0.01f;
    (*streams.Ages())[index] = 0.0f;
}

void ColorInitializer::Serialize(ISerializer& serializer)
{
    // This overload takes no key, unlike the one for shapes, so the key has to be issued
    // beforehand.
    serializer.Key("color");
    particles::Serialize(serializer, color);
}

void ColorInitializer::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
}

void ColorInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    float const u = random.NextFloat();
    (*streams.Colors())[index] = color.min + (color.max - color.min) * u;
}

void SizeInitializer::Serialize(ISerializer& serializer)
{
    SerializeInline(serializer, "size", size);
}

void SizeInitializer::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Size, StreamElementType::Float2);
}

void SizeInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    // A single draw moves both components together: from (1, 2) to (3, 6), u = 0.5 gives (2, 4),
    // so equal ends in X and Y always give square particles.
    float const u = random.NextFloat();
    (*streams.Sizes())[index] = size.min + (size.max - size.min) * u;
}

void RotationInitializer::Serialize(ISerializer& serializer)
{
    SerializeInline(serializer, "rotation", rotation);
    // Both ranges reuse the keys min and max; only the range's own key ahead of them tells the
    // pairs apart.
    SerializeInline(serializer, "rotationSpeed", rotationSpeed);
}

void RotationInitializer::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Rotation, StreamElementType::Float);
    streams.EnsureStream(ParticleStreamId::RotationSpeed, StreamElementType::Float);
}

void RotationInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    float const u1 = random.NextFloat();
    (*streams.Rotations())[index] = rotation.min + (rotation.max - rotation.min) * u1;
    // A second draw keeps the spin independent of the starting angle.
    float const u2 = random.NextFloat();
    (*streams.RotationSpeeds())[index] = rotationSpeed.min + (rotationSpeed.max - rotationSpeed.min) * u2;
}

void MeshOrientationInitializer::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "randomAxis", randomAxis);
    fields::ObjectField(serializer, "fixedAxis", fixedAxis);
}

void MeshOrientationInitializer::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Axis, StreamElementType::Float3);
}

void MeshOrientationInitializer::Initialize(ParticleStreamContainer& streams, int index, Random& random)
{
    Float3 axis;
    if (randomAxis)
    {
        // Uniform height and uniform angle give directions spread evenly over the sphere, without
        // crowding at the poles. s is the radius of the circle at that height: z = 0.6 gives s =
        // 0.8, so the axis has unit length.
        float const z = random.NextFloat(-1.0f, 1.0f);
        float const phi = random.NextFloat(0.0f, 6.2831855f);
        // May come out slightly negative if z lands just past 1 by rounding, hence the clamp
        // before the root.
        float const rest = 1.0f - z * z;
        float const s = std::sqrt(rest > 0.0f ? rest : 0.0f);
        axis = Float3(std::cos(phi) * s, std::sin(phi) * s, z);
    }
    else
    {
        // This branch draws nothing, so switching randomAxis shifts every later draw from the same
        // generator. An axis no longer than about 0.001 falls back to +Y rather than being divided
        // by a near-zero length.
        float const lengthSquared = core::Dot(fixedAxis, fixedAxis);
        axis = lengthSquared > 0.000001f ? fixedAxis / std::sqrt(lengthSquared) : Float3::UnitY;
    }
    (*streams.Axes())[index] = axis;
}

} // namespace foundation::particles
