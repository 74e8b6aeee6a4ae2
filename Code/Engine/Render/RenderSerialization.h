#pragma once
// The stored forms the render components and settings share: the keyed
// fields of every component record, and arrays of references and values.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Core/Serialization/KeyedFields.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Core/Serialization/ValueSerialization.h"

namespace engine::render::detail
{

namespace core = foundation::core;

using core::fields::EnumField;
using core::fields::ObjectField;
using core::fields::RefField;
using core::fields::ScalarField;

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
