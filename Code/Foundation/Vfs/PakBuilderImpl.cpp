/*
 * Assembles the whole archive in memory and only then writes it to disk. Add queues a copy of each
 * entry; Write runs over the queue to reject long paths, again to lay down the data and note where
 * each entry begins, and a last time to write the index from those offsets. The header goes in
 * twice, since the position and size of the index are known only after the data.
 */
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/PakBuilder.h"
#include "Foundation/Vfs/PakFormat.h"

#include <bit>

namespace foundation::vfs
{

static_assert(std::endian::native == std::endian::little, "the archive is written in the machine's byte order");

using core::Array;
using core::BinaryWriter;
using core::ErrorCode;
using core::u16;
using core::u32;
using core::u64;

namespace
{

// Copies the value's bytes as they lie in memory, so the type of the argument sets the width of
// the field; callers cast to pick it.
template <typename T>
void Put(BinaryWriter& writer, T value)
{
    writer.WriteBytes(&value, sizeof(T));
}

} // namespace

PakBuilder::PakBuilder(core::IAllocator& allocator) : m_allocator(allocator), m_entries(allocator) {}

void PakBuilder::Add(core::StringView path, core::Span<std::byte const> bytes)
{
    PendingEntry entry{core::String(path, m_allocator), Array<std::byte>(m_allocator)};
    entry.bytes.Resize(bytes.Size());
    for (core::usize i = 0; i < bytes.Size(); ++i)
        entry.bytes[i] = bytes[i];
    m_entries.PushBack(static_cast<PendingEntry&&>(entry));
}

void PakBuilder::WriteHeader(BinaryWriter& writer, u32 magic, u32 version, u64 entryCount, u64 indexOffset,
                             u64 indexSize)
{
    Put(writer, magic);
    Put(writer, version);
    Put(writer, entryCount);
    Put(writer, indexOffset);
    Put(writer, indexSize);
}

ErrorCode PakBuilder::Write(core::StringView path) const
{
    // A longer path would keep only the low 16 bits of its length, and every
    // record after it would be read from the wrong place.
    for (PendingEntry const& entry : m_entries)
    {
        if (entry.path.Size() > kPakMaxPathBytes)
            return ErrorCode::InvalidArgument;
    }

    core::MemoryStream stream(m_allocator);
    BinaryWriter writer(stream);
    // Holds the first 32 bytes, with zeros in the index fields, so that Tell gives 32 for the
    // first entry.
    WriteHeader(writer, kPakMagic, kPakVersion, m_entries.Size(), 0, 0);

    Array<u64> offsets(m_allocator);
    offsets.Reserve(m_entries.Size());
    for (PendingEntry const& entry : m_entries)
    {
        // Entries of 5, 0 and 3 bytes get offsets 32, 37 and 37, and the index then starts at 40.
        offsets.PushBack(static_cast<u64>(stream.Tell()));
        if (!entry.bytes.IsEmpty())
            writer.WriteBytes(entry.bytes.Data(), entry.bytes.Size());
    }

    u64 const indexOffset = static_cast<u64>(stream.Tell());
    for (core::usize i = 0; i < m_entries.Size(); ++i)
    {
        PendingEntry const& entry = m_entries[i];
        Put(writer, static_cast<u16>(entry.path.Size()));
        if (!entry.path.IsEmpty())
            writer.WriteBytes(entry.path.Data(), entry.path.Size());
        Put(writer, offsets[i]);
        Put(writer, static_cast<u64>(entry.bytes.Size()));
        Put(writer, static_cast<u64>(entry.bytes.Size()));
        Put(writer, static_cast<u16>(0));
    }
    u64 const indexSize = static_cast<u64>(stream.Tell()) - indexOffset;

    // The index size had to be taken before this, since seeking moves Tell; the second header
    // covers the first exactly.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    WriteHeader(writer, kPakMagic, kPakVersion, m_entries.Size(), indexOffset, indexSize);
    if (!writer.IsOk())
        return ErrorCode::Internal;
    return core::WriteFileAtomic(path, stream.Bytes(), m_allocator, core::FileAccess::Shared);
}

} // namespace foundation::vfs
