#pragma once
// The stored form the animator records share for their mesh lists: a count,
// then one GUID per entity reference.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Serialization/Serializer.h"
#include "Foundation/Scene/Entity.h"

namespace engine::animation::detail
{

// Reading empties the list, reserves no more than the core's limit (the count
// comes from the file) and keeps the entries read before a failing one.
inline void EntityRefArrayField(foundation::core::ISerializer& serializer, char const* key,
                                foundation::core::Array<foundation::scene::EntityRef>& references)
{
    namespace core = foundation::core;
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    core::u32 count = static_cast<core::u32>(references.Size());
    serializer.Key(key);
    serializer.BeginArray(count);
    if (!reading)
    {
        for (foundation::scene::EntityRef& reference : references)
        {
            core::Guid id = reference.Id();
            serializer.GuidValue(id);
        }
    }
    else
    {
        references.Clear();
        if (!serializer.IsPayloadOk())
            count = 0;
        references.Reserve(count < core::detail::kArrayReserveLimit ? count : core::detail::kArrayReserveLimit);
        for (core::u32 i = 0; i < count; ++i)
        {
            core::Guid id;
            serializer.GuidValue(id);
            if (!serializer.IsPayloadOk())
                break;
            references.PushBack(foundation::scene::EntityRef(id));
        }
    }
    serializer.EndArray();
}

} // namespace engine::animation::detail
