#pragma once
// Byte-exact text tests and joins on the '/'-separated paths of a mount,
// shared by the database's scan, its envelopes and its data streams.
#include "Foundation/Core/Text/String.h"

#include <cstring>

namespace foundation::content::detail
{

inline bool EndsWith(core::StringView text, core::StringView ending) noexcept
{
    return text.Size() >= ending.Size() &&
           std::memcmp(text.Data() + text.Size() - ending.Size(), ending.Data(), ending.Size()) == 0;
}

inline bool StartsWith(core::StringView text, core::StringView start) noexcept
{
    return text.Size() >= start.Size() && std::memcmp(text.Data(), start.Data(), start.Size()) == 0;
}

// `directory`, "/" and `name`; `name` alone when the directory is empty.
inline core::String JoinPath(core::StringView directory, core::StringView name, core::IAllocator& allocator)
{
    core::String joined(allocator);
    joined.Reserve(directory.Size() + 1 + name.Size());
    if (!directory.IsEmpty())
    {
        joined.Append(directory);
        joined.PushBack(u8'/');
    }
    joined.Append(name);
    return joined;
}

} // namespace foundation::content::detail
