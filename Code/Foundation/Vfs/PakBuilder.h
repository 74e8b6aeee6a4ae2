#pragma once
// Writes Content.pak archives: entries in the order they were added, then
// the index. Paths are not checked for duplicates (readers find the first).

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::core
{
class BinaryWriter;
}

namespace foundation::vfs
{

class PakBuilder
{
public:
    struct PendingEntry
    {
        core::String path;
        core::Array<std::byte> bytes;
    };

    explicit PakBuilder(core::IAllocator& allocator = core::DefaultAllocator());

    // Keeps a copy of the bytes.
    void Add(core::StringView path, core::Span<std::byte const> bytes);

    // Ok or Internal from the atomic write; InvalidArgument, with nothing
    // written, when a path is longer than its 16-bit length field can tell.
    core::ErrorCode Write(core::StringView path) const;

    static void WriteHeader(core::BinaryWriter& writer, core::u32 magic, core::u32 version, core::u64 entryCount,
                            core::u64 indexOffset, core::u64 indexSize);

private:
    core::IAllocator& m_allocator;
    core::Array<PendingEntry> m_entries;
};

} // namespace foundation::vfs
