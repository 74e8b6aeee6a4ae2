/*
 * Reads and writes the math value types with the same code: each float is handed over by address,
 * and the serializer's mode decides which way it goes. The order of the calls is part of the
 * stored form, because a form that ignores keys tells the fields apart by position alone.
 */
#include "Foundation/Core/Serialization/ValueSerialization.h"

namespace foundation::core
{

namespace
{

void Field(ISerializer& serializer, char const* name, f32& value)
{
    serializer.Key(name);
    serializer.Scalar(&value, ScalarKind::F32);
}

// Shared by Float4 and Quaternion, which keeps their stored forms identical.
template <typename T>
void XYZW(ISerializer& serializer, T& value)
{
    Field(serializer, "x", value.x);
    Field(serializer, "y", value.y);
    Field(serializer, "z", value.z);
    Field(serializer, "w", value.w);
}

} // namespace

void Serialize(ISerializer& serializer, Float2& value)
{
    Field(serializer, "x", value.x);
    Field(serializer, "y", value.y);
}

void Serialize(ISerializer& serializer, Float3& value)
{
    Field(serializer, "x", value.x);
    Field(serializer, "y", value.y);
    Field(serializer, "z", value.z);
}

void Serialize(ISerializer& serializer, Float4& value)
{
    XYZW(serializer, value);
}

void Serialize(ISerializer& serializer, Quaternion& value)
{
    XYZW(serializer, value);
}

void Serialize(ISerializer& serializer, Color& value)
{
    Field(serializer, "r", value.r);
    Field(serializer, "g", value.g);
    Field(serializer, "b", value.b);
    Field(serializer, "a", value.a);
}

void Serialize(ISerializer& serializer, Float4x4& value)
{
    constexpr u32 kCount = 16;
    // Goes in as 16 for a writer; a reader replaces it with the stored count.
    u32 count = kCount;
    serializer.BeginArray(count);
    // Keeps the index inside the matrix whatever count was stored. With 12 stored, m[0] to m[11]
    // are read and the last four floats keep their old values.
    u32 const stored = count < kCount ? count : kCount;
    for (u32 index = 0; index < stored; ++index)
        serializer.Scalar(&value.m[index], ScalarKind::F32);
    serializer.EndArray();
}

} // namespace foundation::core
