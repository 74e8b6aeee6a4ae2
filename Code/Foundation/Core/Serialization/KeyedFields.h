#pragma once
// The stored forms component and settings records share: keyed scalars,
// enums stored wider or narrower than their fields, value objects (colours
// as "r", "g", "b", "a", vectors as "x", "y", "z", "w") and resource
// references as their GUIDs.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

#include <type_traits>

namespace foundation::core::fields
{

template <class T>
void ScalarField(ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, detail::ScalarKindOf<T>::kKind);
}

// An enum travels as `Stored`; reading stores the value back into the field
// as read, narrowed to the field's width.
template <class Stored, class E>
void EnumField(ISerializer& serializer, char const* key, E& value)
{
    static_assert(std::is_enum_v<E>);
    Stored stored = static_cast<Stored>(value);
    ScalarField(serializer, key, stored);
    if (serializer.Mode() == SerializeMode::Read)
        value = static_cast<E>(static_cast<std::underlying_type_t<E>>(stored));
}

// A colour or vector as an object of its components.
template <class V>
void ObjectField(ISerializer& serializer, char const* key, V& value)
{
    serializer.Key(key);
    serializer.BeginObject();
    Serialize(serializer, value);
    serializer.EndObject();
}

// Reading another GUID than the one held releases the bound handle and the
// direct object, so that the next resolve binds the new asset; the same GUID
// keeps both.
template <class T>
void RefField(ISerializer& serializer, char const* key, resource::Ref<T>& reference)
{
    Guid id = reference.GetGuid();
    serializer.Key(key);
    serializer.GuidValue(id);
    if (serializer.Mode() == SerializeMode::Read && !(id == reference.GetGuid()))
    {
        reference.Unbind();
        reference.SetGuid(id);
    }
}

} // namespace foundation::core::fields
