/*
 * Changes particle velocities once per step according to simple force models; positions are read
 * but not written here. Each behavior asks for the velocity stream up front, and its update then
 * fetches raw arrays through two shared helpers and leaves early if one it needs is missing.
 * Factors common to all particles are computed before the loop. The behaviors keep no state
 * between steps, so time, step length, emitter position and the random generator all come from the
 * context. Since they all modify the same velocities, their order matters: drag also scales what
 * earlier forces added in that step.
 */
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Particles/ParticleModules.h"

#include <cmath>

namespace foundation::particles
{

namespace fields = core::fields;

namespace
{

// Every behavior here goes through this one declaration, so a force does not depend on a velocity
// initializer being present in the effect.
void DeclareVelocity(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
}

// Null when the behavior has nothing to act on.
Float3* LiveVelocities(ParticleStreamContainer& streams)
{
    CPUStream<Float3>* const velocities = streams.Velocities();
    return velocities != nullptr && streams.AliveCount() > 0 ? velocities->Data() : nullptr;
}

// Does not look at the alive count; callers pair it with LiveVelocities, whose null result already
// covers an empty system.
Float3 const* LivePositions(ParticleStreamContainer& streams)
{
    CPUStream<Float3>* const positions = streams.Positions();
    return positions != nullptr ? positions->Data() : nullptr;
}

} // namespace

void GravityBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "multiplier", multiplier);
    fields::ObjectField(serializer, "direction", direction);
}

void GravityBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void GravityBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    if (v == nullptr)
        return;
    // The same for every particle, so it is built once. With the default direction, multiplier 1
    // and a step of 0.5 s, it is -4.905 along Y.
    Float3 const added = direction * (multiplier * 9.81f * context.deltaTime);
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
        v[i] += added;
}

void DragBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "drag", drag);
}

void DragBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void DragBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    if (v == nullptr)
        return;
    float const kept = 1.0f - drag * context.deltaTime;
    // Without the floor at zero a long step would reverse the motion: drag 4 over 0.5 s gives 1 -
    // 2 = -1. Drag 1 over 0.25 s keeps 0.75 of the velocity.
    float const factor = kept > 0.0f ? kept : 0.0f;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
        v[i] *= factor;
}

void WindBehavior::Serialize(ISerializer& serializer)
{
    fields::ObjectField(serializer, "force", force);
    fields::ScalarField(serializer, "turbulence", turbulence);
}

void WindBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void WindBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    // Without a generator even the steady force is skipped.
    if (v == nullptr || context.random == nullptr)
        return;
    Random& random = *context.random;
    float const dt = context.deltaTime;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        // Three separate statements fix the order of the draws. As constructor arguments they
        // could be evaluated in any order, and a replay might differ between compilers.
        float const rx = random.NextFloat(-turbulence, turbulence);
        float const ry = random.NextFloat(-turbulence, turbulence);
        float const rz = random.NextFloat(-turbulence, turbulence);
        v[i] += (force + Float3(rx, ry, rz)) * dt;
    }
}

void TurbulenceBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "strength", strength);
    fields::ScalarField(serializer, "frequency", frequency);
    fields::ScalarField(serializer, "speed", speed);
}

void TurbulenceBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void TurbulenceBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    Float3 const* const p = LivePositions(streams);
    if (v == nullptr || p == nullptr)
        return;
    float const t = context.time * speed;
    float const scale = strength * context.deltaTime;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        float const a = p[i].x * frequency + t;
        float const b = p[i].y * frequency + t;
        float const c = p[i].z * frequency + t;
        // No component depends on its own coordinate (x uses only b and c, and so on), so at any
        // moment the field swirls without sources or sinks where particles would bunch up. Each
        // sine stays within -1..1, which limits the change per axis to the size of scale.
        Float3 const n(std::sin(1.70000005f * b + c), std::sin(1.29999995f * c + a), std::sin(1.89999998f * a + b));
        v[i] += n * scale;
    }
}

void VortexBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "strength", strength);
    fields::ObjectField(serializer, "center", center);
    fields::ObjectField(serializer, "axis", axis);
}

void VortexBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void VortexBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    Float3 const* const p = LivePositions(streams);
    if (v == nullptr || p == nullptr)
        return;
    float const lengthSquared = core::Dot(axis, axis);
    Float3 const unitAxis = lengthSquared > 0.000001f ? axis / std::sqrt(lengthSquared) : Float3::UnitY;
    float const push = strength * context.deltaTime;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        Float3 const d = p[i] - center;
        float const distance = core::Length(d);
        // The cross product grows with distance and this divisor cancels that, so the change never
        // exceeds push. Axis +Y, push 1 and d = (2, 0, 0) give (0, 0, -2) * 0.5 = (0, 0, -1).
        // Closer than 0.1 the divisor is held, so the swirl fades to nothing at the center instead
        // of dividing by zero: d = (0.05, 0, 0) gives only -0.5 along Z.
        float const s = push / (distance > 0.1f ? distance : 0.1f);
        v[i] += core::Cross(unitAxis, d) * s;
    }
}

void AttractorBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "strength", strength);
    fields::ObjectField(serializer, "position", position);
    fields::ScalarField(serializer, "radius", radius);
}

void AttractorBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void AttractorBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    Float3 const* const p = LivePositions(streams);
    if (v == nullptr || p == nullptr)
        return;
    float const dt = context.deltaTime;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        Float3 const d = position - p[i];
        float const distance = core::Length(d);
        // A particle on the attractor has no direction to it, and the division below would blow
        // up.
        if (distance < 0.0001f)
            continue;
        // Strength 10 and radius 2 at distance 5 give 10 * 2 / 5 = 4. At the radius itself both
        // branches agree, so the pull has no jump there.
        float const f = radius > 0.0f && distance > radius ? strength * radius / distance : strength;
        v[i] += (d / distance) * (f * dt);
    }
}

void RadialForceBehavior::Serialize(ISerializer& serializer)
{
    fields::ScalarField(serializer, "strength", strength);
}

void RadialForceBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    DeclareVelocity(streams);
}

void RadialForceBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    Float3* const v = LiveVelocities(streams);
    Float3 const* const p = LivePositions(streams);
    if (v == nullptr || p == nullptr)
        return;
    float const push = strength * context.deltaTime;
    // Local positions already have the emitter at their origin; subtracting its world position
    // would move the center of the push away from it.
    Float3 const center = context.localSpace ? Float3() : context.emitterPosition;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        Float3 const d = p[i] - center;
        float const lengthSquared = core::Dot(d, d);
        // Compares squares, so the limit is a distance of 0.0001. Particles that close have no
        // outward direction and keep their velocity.
        if (lengthSquared < 0.00000001f)
            continue;
        v[i] += (d / std::sqrt(lengthSquared)) * push;
    }
}

} // namespace foundation::particles
