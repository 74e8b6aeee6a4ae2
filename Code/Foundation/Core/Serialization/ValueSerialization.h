#pragma once
// The stored forms of the core value types, as array elements and as single
// fields: vectors and quaternions are objects of "x", "y", "z", "w", colours
// of "r", "g", "b", "a" (all F32), and a Float4x4 is an array of its 16
// floats in memory order without keys. Each writes the fields only; the
// array helpers put the object around an element.

#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Serialization/Serializer.h"

namespace foundation::core
{

void Serialize(ISerializer& serializer, Float2& value);
void Serialize(ISerializer& serializer, Float3& value);
void Serialize(ISerializer& serializer, Float4& value);
void Serialize(ISerializer& serializer, Quaternion& value);
void Serialize(ISerializer& serializer, Color& value);
// A stored count below 16 reads only that many floats, one above 16 reads 16.
void Serialize(ISerializer& serializer, Float4x4& value);

namespace detail
{

template <>
inline constexpr bool kSerializesAsValue<Float4x4> = true;

} // namespace detail

} // namespace foundation::core
