/*
 * Drives particle color, alpha, size, rotation and speed from curves read at each particle's life
 * ratio. `DeclareStreams` has to run before `Update`, as it makes sure the streams exist; `Update`
 * then changes the alive particles in place and returns early if a stream it needs is absent.
 * Color, alpha and size are set outright, rotation is added to, and speed is rescaled from the
 * starting velocity.
 */
#include "Foundation/Particles/ParticleModules.h"

#include <cmath>

namespace foundation::particles
{

void ColorOverLifetimeBehavior::Serialize(ISerializer& serializer)
{
    serializer.Key("curve");
    particles::Serialize(serializer, curve);
}

void ColorOverLifetimeBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
}

void ColorOverLifetimeBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext&)
{
    CPUStream<Float4>* const colors = streams.Colors();
    // One filled list is enough to go on. The whole color is then replaced, alpha included, so
    // whatever color a particle started with is lost.
    if ((curve.colorCount <= 0 && curve.alphaCount <= 0) || colors == nullptr)
        return;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
        (*colors)[i] = curve.Evaluate(streams.GetLifeRatio(i));
}

void AlphaOverLifetimeBehavior::Serialize(ISerializer& serializer)
{
    serializer.Key("curve");
    particles::Serialize(serializer, curve);
}

void AlphaOverLifetimeBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Color, StreamElementType::Float4);
}

void AlphaOverLifetimeBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext&)
{
    CPUStream<Float4>* const colors = streams.Colors();
    if (curve.keyCount <= 0 || colors == nullptr)
        return;
    int const alive = streams.AliveCount();
    // Only `w` changes, which keeps the color set at birth or by an earlier behavior.
    for (int i = 0; i < alive; ++i)
        (*colors)[i].w = curve.Evaluate(streams.GetLifeRatio(i));
}

void SizeOverLifetimeBehavior::Serialize(ISerializer& serializer)
{
    serializer.Key("size");
    serializer.BeginObject();
    particles::Serialize(serializer, size);
    serializer.EndObject();
    serializer.Key("separateAxes");
    serializer.Scalar(&separateAxes, core::ScalarKind::Bool);
    serializer.Key("sizeY");
    serializer.BeginObject();
    particles::Serialize(serializer, sizeY);
    serializer.EndObject();
}

void SizeOverLifetimeBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Size, StreamElementType::Float2);
}

void SizeOverLifetimeBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext&)
{
    CPUStream<Float2>* const sizes = streams.Sizes();
    // `size` is the curve that counts: without keys in it nothing is written, even if `sizeY` has
    // some.
    if (size.keyCount <= 0 || sizes == nullptr)
        return;
    // An empty `sizeY` falls back to uniform size. With `size` at 2 and `sizeY` at 0.5 the result
    // is (2, 0.5); without separate axes it is (2, 2).
    bool const separate = separateAxes && sizeY.keyCount >= 1;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        float const t = streams.GetLifeRatio(i);
        float const w = size.Evaluate(t);
        (*sizes)[i] = Float2(w, separate ? sizeY.Evaluate(t) : w);
    }
}

void RotationOverLifetimeBehavior::Serialize(ISerializer& serializer)
{
    serializer.Key("curve");
    particles::Serialize(serializer, curve);
}

void RotationOverLifetimeBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Rotation, StreamElementType::Float);
    streams.EnsureStream(ParticleStreamId::RotationSpeed, StreamElementType::Float);
}

void RotationOverLifetimeBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext& context)
{
    CPUStream<float>* const rotations = streams.Rotations();
    CPUStream<float> const* const speeds = streams.RotationSpeeds();
    if (rotations == nullptr || speeds == nullptr)
        return;
    float const dt = context.deltaTime;
    int const alive = streams.AliveCount();
    // The curve is a factor on the particle's own rotation speed, not an angle. At a curve value
    // of 0.5, a speed of 4 and a step of 0.1, the rotation grows by 0.2. Without keys the factor
    // counts as 1 and it grows by 0.4.
    if (curve.keyCount > 0)
    {
        for (int i = 0; i < alive; ++i)
            (*rotations)[i] += curve.Evaluate(streams.GetLifeRatio(i)) * (*speeds)[i] * dt;
        return;
    }
    for (int i = 0; i < alive; ++i)
        (*rotations)[i] += (*speeds)[i] * dt;
}

void SpeedOverLifetimeBehavior::Serialize(ISerializer& serializer)
{
    serializer.Key("curve");
    particles::Serialize(serializer, curve);
}

void SpeedOverLifetimeBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
    // The starting velocity is kept apart because the curve scales that, not the current speed;
    // otherwise the factor would compound from frame to frame.
    streams.EnsureStream(ParticleStreamId::StartVelocity, StreamElementType::Float3);
}

void SpeedOverLifetimeBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext&)
{
    CPUStream<Float3>* const velocities = streams.Velocities();
    CPUStream<Float3> const* const starts = streams.StartVelocities();
    if (curve.keyCount <= 0 || velocities == nullptr || starts == nullptr)
        return;
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        Float3& v = (*velocities)[i];
        float const speed = core::Length(v);
        // A velocity this small has no usable direction, and dividing by its length could divide
        // by zero. A particle the curve has brought to rest thus stays at rest until something
        // else moves it.
        if (speed < 0.000001f)
            continue;
        float const target = curve.Evaluate(streams.GetLifeRatio(i)) * core::Length((*starts)[i]);
        // Keeps the direction and replaces the length. A velocity of (3, 4, 0) has length 5; with
        // a starting speed of 20 and a curve value of 0.5 the target is 10, giving (6, 8, 0).
        v = v / speed * target;
    }
}

} // namespace foundation::particles
