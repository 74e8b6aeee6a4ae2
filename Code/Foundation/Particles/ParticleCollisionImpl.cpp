/*
 * Keeps live particles out of planes, spheres and boxes, and serializes those shapes. An update
 * tests each live particle against the planes, then the spheres, then the boxes, and a hit goes to
 * one shared response that moves the particle to the surface, reflects its velocity and may age
 * it. Corrections are written at once, so a later shape tests the position an earlier one left.
 * The simulation loops and the serializer clamp the stored counts in the same way.
 */
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Particles/ParticleModules.h"

#include <cmath>

namespace foundation::particles
{

namespace fields = core::fields;

namespace
{

// Brings a count into 0..kMaxCollisionShapes before it bounds a loop: -3 gives 0, and
// kMaxCollisionShapes + 5 gives kMaxCollisionShapes.
int UsedSlots(int count)
{
    return count < 0 ? 0 : (count > kMaxCollisionShapes ? kMaxCollisionShapes : count);
}

} // namespace

void CollisionBehavior::Serialize(ISerializer& serializer)
{
    // The counts go before the shapes because the loops below take their lengths from them.
    fields::ScalarField(serializer, "planeCount", planeCount);
    fields::ScalarField(serializer, "sphereCount", sphereCount);
    fields::ScalarField(serializer, "boxCount", boxCount);
    for (int j = 0; j < UsedSlots(planeCount); ++j)
    {
        serializer.Key("plane");
        serializer.BeginObject();
        fields::ObjectField(serializer, "normal", planes[j].normal);
        fields::ScalarField(serializer, "distance", planes[j].distance);
        serializer.EndObject();
    }
    for (int j = 0; j < UsedSlots(sphereCount); ++j)
    {
        serializer.Key("sphere");
        serializer.BeginObject();
        fields::ObjectField(serializer, "center", spheres[j].center);
        fields::ScalarField(serializer, "radius", spheres[j].radius);
        serializer.EndObject();
    }
    for (int j = 0; j < UsedSlots(boxCount); ++j)
    {
        serializer.Key("box");
        serializer.BeginObject();
        fields::ObjectField(serializer, "center", boxes[j].center);
        fields::ObjectField(serializer, "halfExtents", boxes[j].halfExtents);
        serializer.EndObject();
    }
    fields::ScalarField(serializer, "radius", radius);
    fields::ScalarField(serializer, "bounce", bounce);
    fields::ScalarField(serializer, "friction", friction);
    fields::ScalarField(serializer, "lifetimeLoss", lifetimeLoss);
}

void CollisionBehavior::DeclareStreams(ParticleStreamContainer& streams)
{
    // The response reflects a velocity, and Update returns early when there is no velocity stream.
    streams.EnsureStream(ParticleStreamId::Velocity, StreamElementType::Float3);
}

void CollisionBehavior::Resolve(Float3& position, Float3& velocity, Float3 const& normal, float signedDistance,
                                CPUStream<float>* ages, CPUStream<float>* lifetimes, int index) const
{
    position = position - normal * signedDistance;
    float const normalSpeed = core::Dot(velocity, normal);
    // A particle already leaving, or sliding along the surface, only has its position corrected;
    // the bounce term would turn a leaving one back inward.
    if (normalSpeed >= 0.0f)
        return;
    Float3 const normalPart = normal * normalSpeed;
    Float3 const tangentPart = velocity - normalPart;
    velocity = tangentPart * (1.0f - friction) - normalPart * bounce;
    if (lifetimeLoss > 0.0f && ages != nullptr && lifetimes != nullptr)
    {
        float& age = (*ages)[index];
        // Takes a share of the life that remains: age 1 of lifetime 5 with a loss of 0.25 becomes
        // 2.
        age = age + ((*lifetimes)[index] - age) * lifetimeLoss;
    }
}

void CollisionBehavior::Update(ParticleStreamContainer& streams, ParticleUpdateContext&)
{
    CPUStream<Float3>* const positions = streams.Positions();
    CPUStream<Float3>* const velocities = streams.Velocities();
    if (positions == nullptr || velocities == nullptr)
        return;
    CPUStream<float>* const ages = streams.Ages();
    CPUStream<float>* const lifetimes = streams.Lifetimes();
    int const usedPlanes = UsedSlots(planeCount);
    int const usedSpheres = UsedSlots(sphereCount);
    int const usedBoxes = UsedSlots(boxCount);
    int const alive = streams.AliveCount();
    for (int i = 0; i < alive; ++i)
    {
        Float3& p = (*positions)[i];
        Float3& v = (*velocities)[i];
        for (int j = 0; j < usedPlanes; ++j)
        {
            // The radius moves the surface outward: at height 0.2 over a ground plane at 0, radius
            // 0.5 gives s = -0.3, and the particle is lifted to 0.5.
            float const s = core::Dot(planes[j].normal, p) - planes[j].distance - radius;
            if (s < 0.0f)
                Resolve(p, v, planes[j].normal, s, ages, lifetimes, i);
        }
        for (int j = 0; j < usedSpheres; ++j)
        {
            Float3 const d = p - spheres[j].center;
            float const length = core::Length(d);
            // Close to the centre there is no usable direction to push along. Written as a
            // negation, the test also skips a NaN length.
            if (!(length > 0.0001f))
                continue;
            float const s = length - spheres[j].radius - radius;
            if (s < 0.0f)
                Resolve(p, v, d / length, s, ages, lifetimes, i);
        }
        for (int j = 0; j < usedBoxes; ++j)
        {
            Float3 const e = boxes[j].halfExtents + Float3(radius, radius, radius);
            Float3 const d = p - boxes[j].center;
            Float3 const a(std::fabs(d.x), std::fabs(d.y), std::fabs(d.z));
            if (!(a.x < e.x && a.y < e.y && a.z < e.z))
                continue;
            // Distance to the nearer face on each axis; the smallest is the shortest way out. With
            // e = (1.5,1.5,1.5) and d = (1.2,0.3,-0.1), q is (0.3,1.2,1.4), so the particle moves
            // 0.3 along +x.
            Float3 const q = e - a;
            Float3 n;
            float depth = 0.0f;
            // Ties prefer x, then y.
            if (q.x <= q.y && q.x <= q.z)
            {
                n = Float3(d.x < 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f);
                depth = q.x;
            }
            else if (q.y <= q.z)
            {
                n = Float3(0.0f, d.y < 0.0f ? -1.0f : 1.0f, 0.0f);
                depth = q.y;
            }
            else
            {
                n = Float3(0.0f, 0.0f, d.z < 0.0f ? -1.0f : 1.0f);
                depth = q.z;
            }
            Resolve(p, v, n, -depth, ages, lifetimes, i);
        }
    }
}

} // namespace foundation::particles
