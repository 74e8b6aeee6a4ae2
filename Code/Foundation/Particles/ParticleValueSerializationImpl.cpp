/*
 * Stores emission shapes, float curves, colour ranges and colour curves as keyed fields. One
 * sequence of calls serves reading and writing, so a field added or moved here changes both
 * directions together. In the curves each count goes before its stops, because on a read it
 * decides how many follow.
 */
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Particles/ParticleModules.h"

namespace foundation::particles
{

namespace fields = core::fields;

namespace
{

int ClampedStopCount(int count)
{
    return count < 0 ? 0 : (count > kMaxCurveKeys ? kMaxCurveKeys : count);
}

} // namespace

// Names its own key, while the other overloads here leave that to their caller.
void Serialize(ISerializer& serializer, char const* key, EmissionShape& shape)
{
    serializer.Key(key);
    fields::EnumField<u8>(serializer, "type", shape.type);
    fields::ScalarField(serializer, "radius", shape.radius);
    fields::ObjectField(serializer, "extents", shape.extents);
    fields::ScalarField(serializer, "angle", shape.angle);
    fields::ScalarField(serializer, "arc", shape.arc);
    fields::ScalarField(serializer, "shell", shape.emitFromShell);
}

void Serialize(ISerializer& serializer, ParticleCurveFloat& curve)
{
    // Has to come before the loop: on a read this call fills keyCount, and the loop limit is taken
    // from it.
    fields::ScalarField(serializer, "keyCount", curve.keyCount);
    // A count outside 0..8 (set through reflection) is kept as stored, and
    // only the eight slots travel.
    int const count = ClampedStopCount(curve.keyCount);
    for (int i = 0; i < count; ++i)
    {
        // A reference, so a read lands directly in the slot. Keys keep their stored order and are
        // not sorted again.
        CurveKey& key = curve.keys[i];
        // The name repeats for each entry, so position alone tells the keys apart.
        serializer.Key("key");
        serializer.BeginObject();
        fields::ScalarField(serializer, "t", key.time);
        fields::ScalarField(serializer, "v", key.value);
        fields::ScalarField(serializer, "in", key.tangentIn);
        fields::ScalarField(serializer, "out", key.tangentOut);
        fields::EnumField<u8>(serializer, "interp", key.interpolation);
        fields::EnumField<u8>(serializer, "mode", key.tangentMode);
        serializer.EndObject();
    }
}

void Serialize(ISerializer& serializer, RangeColor& range)
{
    fields::ObjectField(serializer, "min", range.min);
    fields::ObjectField(serializer, "max", range.max);
}

void Serialize(ISerializer& serializer, ParticleCurveColor& curve)
{
    fields::EnumField<u8>(serializer, "interpolation", curve.interpolation);
    fields::ScalarField(serializer, "colorCount", curve.colorCount);
    for (int i = 0; i < ClampedStopCount(curve.colorCount); ++i)
    {
        GradientColorStop& stop = curve.colors[i];
        serializer.Key("color");
        serializer.BeginObject();
        fields::ScalarField(serializer, "t", stop.time);
        fields::ObjectField(serializer, "c", stop.color);
        serializer.EndObject();
    }
    // The second count follows the last colour stop; the lists are independent, so two colours and
    // three alphas are fine.
    fields::ScalarField(serializer, "alphaCount", curve.alphaCount);
    for (int i = 0; i < ClampedStopCount(curve.alphaCount); ++i)
    {
        GradientAlphaStop& stop = curve.alphas[i];
        serializer.Key("alpha");
        serializer.BeginObject();
        fields::ScalarField(serializer, "t", stop.time);
        fields::ScalarField(serializer, "a", stop.alpha);
        serializer.EndObject();
    }
}

} // namespace foundation::particles
