#pragma once
// What a refresh of a content database found: assets that appeared, changed
// or went away, and envelopes whose header did not read.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::content
{

struct ContentChanges
{
    // Each Guid at most once per list.
    core::Array<core::Guid> added;
    // The header re-read with the same Guid, or a data stream file changed.
    core::Array<core::Guid> changed;
    core::Array<core::Guid> removed;
    // Envelope paths; a path may repeat.
    core::Array<core::BasicString<char8_t>> failed;

    bool IsEmpty() const noexcept { return added.IsEmpty() && changed.IsEmpty() && removed.IsEmpty() && failed.IsEmpty(); }
    void Clear()
    {
        added.Clear();
        changed.Clear();
        removed.Clear();
        failed.Clear();
    }
};

} // namespace foundation::content
