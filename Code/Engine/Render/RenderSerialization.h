#pragma once
// The stored forms the render components and settings share: keyed scalars,
// enums stored wider or narrower than their fields, value objects (colours
// as "r", "g", "b", "a", vectors as "x", "y", "z", "w") and resource
// references as their GUIDs.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

#include <type_traits>

namespace engine::render::detail
{

namespace core = foundation::core;

template <class T>
void ScalarField(core::ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::detail::ScalarKindOf<T>::kKind);
}

// An enum travels as `Stored`; reading stores the value back into the field
// as read, narrowed to the field's width.
template <class Stored, class E>
void EnumField(core::ISerializer& serializer, char const* key, E& value)
{
    static_assert(std::is_enum_v<E>);
    Stored stored = static_cast<Stored>(value);
    ScalarField(serializer, key, stored);
    if (serializer.Mode() == core::SerializeMode::Read)
        value = static_cast<E>(static_cast<std::underlying_type_t<E>>(stored));
}

// A colour or vector as an object of its components.
template <class V>
void ObjectField(core::ISerializer& serializer, char const* key, V& value)
{
    serializer.Key(key);
    serializer.BeginObject();
    core::Serialize(serializer, value);
    serializer.EndObject();
}

// Reading another GUID than the one held releases the bound handle and the
// direct object, so that the next resolve binds the new asset; the same GUID
// keeps both.
template <class T>
void RefField(core::ISerializer& serializer, char const* key, foundation::resource::Ref<T>& reference)
{
    core::Guid id = reference.GetGuid();
    serializer.Key(key);
    serializer.GuidValue(id);
    if (serializer.Mode() == core::SerializeMode::Read && !(id == reference.GetGuid()))
    {
        reference.Unbind();
        reference.SetGuid(id);
    }
}

// The count, then one GUID per entry. Reading rebuilds the array with
// unbound references and keeps the entries read before a failing one.
template <class T>
void RefArrayField(core::ISerializer& serializer, char const* key, core::Array<foundation::resource::Ref<T>>& references)
{
    core::Array<core::Guid> ids;
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    if (!reading)
    {
        ids.Reserve(references.Size());
        for (foundation::resource::Ref<T> const& reference : references)
            ids.PushBack(reference.GetGuid());
    }
    serializer.Key(key);
    core::Serialize(serializer, ids);
    if (!reading)
        return;
    references.Clear();
    references.Reserve(ids.Size());
    for (core::Guid const& id : ids)
        references.PushBack(foundation::resource::Ref<T>(id));
}

template <class T>
void ArrayField(core::ISerializer& serializer, char const* key, core::Array<T>& values)
{
    serializer.Key(key);
    core::Serialize(serializer, values);
}

} // namespace engine::render::detail
