#pragma once
// Fields of the audio asset records: keyed floats, and lists stored as a
// count key followed by their entries' keys in order. Reading empties the
// list and grows it entry by entry while the payload reads, so a count that
// the payload cannot back fails the read instead of allocating for it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Serialization/ISerializer.h"

#include <utility>

namespace foundation::audio
{

inline void FloatField(core::ISerializer& serializer, char const* key, float& value)
{
    serializer.Key(key);
    serializer.Scalar(&value, core::ScalarKind::F32);
}

// `entry(serializer, element)` writes or reads one element's keys; elements
// read start from T's defaults.
template <typename T, typename EntryFn>
void CountedList(core::ISerializer& serializer, char const* countKey, core::Array<T>& list, EntryFn&& entry)
{
    // What reading reserves ahead of the entries at the most.
    constexpr core::u32 kReserveLimit = 256;
    bool const reading = serializer.Mode() == core::SerializeMode::Read;
    core::u32 count = reading ? 0 : static_cast<core::u32>(list.Size());
    serializer.Key(countKey);
    serializer.Scalar(&count, core::ScalarKind::U32);
    if (reading)
    {
        list.Clear();
        list.Reserve(count < kReserveLimit ? count : kReserveLimit);
    }
    for (core::u32 index = 0; index < count; ++index)
    {
        if (!reading)
        {
            entry(serializer, list[index]);
            continue;
        }
        if (!serializer.IsPayloadOk())
            break;
        T element;
        entry(serializer, element);
        if (!serializer.IsPayloadOk())
            break;
        list.PushBack(std::move(element));
    }
}

} // namespace foundation::audio
