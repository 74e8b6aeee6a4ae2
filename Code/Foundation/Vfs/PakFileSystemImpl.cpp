/*
 * Reads an archive's index into memory once and serves lookups, listings and whole-entry reads
 * from it. Both constructors set the region and run Load, which checks the header and then each
 * record against the region's bounds; its failures leave through Refuse, so a refused archive has
 * no entries. Open finds an entry, opens the region anew and copies the entry's bytes into a
 * memory stream. After Load the members are only read, which is what lets calls overlap; running
 * Load again beside them would break that.
 */
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Vfs/PakFileSystem.h"
#include "Foundation/Vfs/PakFormat.h"

#include <bit>
#include <cstring>

namespace foundation::vfs
{

static_assert(std::endian::native == std::endian::little, "the archive is read in the machine's byte order");

using core::Array;
using core::Format;
using core::UniquePtr;

namespace
{

constexpr usize kReadChunk = 64 * 1024;

// The bytes of one index record after its path.
constexpr u64 kRecordTail = 8 + 8 + 8 + 2;

template <typename T>
void Read(core::BinaryReader& reader, T& value)
{
    reader.ReadBytes(&value, sizeof(T));
}

// Zero stands for a file that cannot be opened as well as for an empty one; Load then refuses the
// archive, as there is no room for a header.
u64 FileLength(StringView path)
{
    core::FileStream file(path, core::sys::FileMode::Read);
    if (!file.IsValid())
        return 0;
    i64 const size = file.Size();
    return size > 0 ? static_cast<u64>(size) : 0;
}

} // namespace

PakFileSystem::PakFileSystem(StringView path, core::IAllocator& allocator)
    : m_path(path, allocator), m_allocator(allocator), m_regionSize(FileLength(path)), m_entries(allocator),
      m_loadError(allocator)
{
    Load();
}

PakFileSystem::PakFileSystem(StringView path, u64 offset, u64 size, core::IAllocator& allocator)
    : m_path(path, allocator), m_allocator(allocator), m_regionOffset(offset), m_regionSize(size), m_entries(allocator),
      m_loadError(allocator)
{
    Load();
}

// Drops the entries already gathered, so that damage in a late record does not leave the earlier
// ones to Find, which does not test m_valid.
ErrorCode PakFileSystem::Refuse(ErrorCode code, String reason)
{
    m_entries.Clear();
    m_valid = false;
    m_loadError = static_cast<String&&>(reason);
    return code;
}

ErrorCode PakFileSystem::Load()
{
    m_entries.Clear();
    m_valid = false;
    m_loadError.Clear();

    core::FileRegionStream region(m_path.View(), m_regionOffset, m_regionSize);
    if (!region.IsValid())
        return Refuse(ErrorCode::NotFound,
                      Format(u8"the archive cannot be opened for reading ({} bytes from offset {} of '{}')",
                             m_regionSize, m_regionOffset, m_path.View()));
    core::BufferedStream buffered(region, kReadChunk);
    core::BinaryReader reader(buffered);

    u32 magic = 0;
    u32 version = 0;
    u64 entryCount = 0;
    u64 indexOffset = 0;
    u64 indexSize = 0;
    Read(reader, magic);
    Read(reader, version);
    Read(reader, entryCount);
    Read(reader, indexOffset);
    Read(reader, indexSize);
    if (!reader.IsOk())
        return Refuse(ErrorCode::InvalidArgument,
                      Format(u8"the archive of {} bytes is shorter than its 32-byte header", m_regionSize));
    if (magic != kPakMagic)
        return Refuse(ErrorCode::InvalidArgument, Format(u8"the archive does not begin with the magic \"RPAK\""));
    if (version != kPakVersion)
        return Refuse(ErrorCode::NotSupported,
                      Format(u8"the archive has version {}, but only version 1 can be read", version));
    if (indexOffset < kPakHeaderSize)
        return Refuse(ErrorCode::InvalidArgument,
                      Format(u8"the index offset {} lies inside the 32-byte header", indexOffset));
    if (indexOffset > m_regionSize)
        return Refuse(
            ErrorCode::InvalidArgument,
            Format(u8"the index offset {} lies past the end of the {}-byte archive", indexOffset, m_regionSize));
    // The subtraction cannot wrap, because the offset was just shown to lie within the region; a
    // sum of offset and size could wrap past 64 bits and pass.
    if (indexSize > m_regionSize - indexOffset)
        return Refuse(ErrorCode::InvalidArgument,
                      Format(u8"the index of {} bytes at offset {} reaches past the end of the {}-byte archive",
                             indexSize, indexOffset, m_regionSize));
    // An index of 60 bytes holds at most 60 / 28 = 2 records. Dividing avoids the overflow that
    // entryCount * 28 could have, and a false count is refused before the loop.
    if (entryCount > indexSize / kPakMinRecordSize)
        return Refuse(
            ErrorCode::InvalidArgument,
            Format(u8"the archive claims {} entries, more than an index of {} bytes can hold", entryCount, indexSize));
    if (buffered.Seek(static_cast<i64>(indexOffset), core::sys::SeekOrigin::Begin) != static_cast<i64>(indexOffset))
        return Refuse(ErrorCode::InvalidArgument, Format(u8"the index at offset {} cannot be reached", indexOffset));

    // Records are bounded by the index, not only by the file: a record that
    // runs past the index size is as damaged as one that runs past the end.
    u64 remaining = indexSize;
    Array<char8_t> pathBytes(m_allocator);
    for (u64 i = 0; i < entryCount; ++i)
    {
        u16 pathLength = 0;
        if (remaining < sizeof(pathLength))
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} is cut short by the end of the index", i));
        Read(reader, pathLength);
        remaining -= sizeof(pathLength);
        // A 3-byte path needs 3 + 26 = 29 bytes after its length field, 31 in all. Testing before
        // subtracting keeps the unsigned count from wrapping.
        if (remaining < pathLength + kRecordTail)
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} is cut short by the end of the index", i));
        remaining -= pathLength + kRecordTail;

        pathBytes.Resize(pathLength);
        if (pathLength > 0)
            reader.ReadBytes(pathBytes.Data(), pathLength);
        Entry entry{String(StringView(pathBytes.Data(), pathLength), m_allocator), 0, 0, 0, 0};
        Read(reader, entry.offset);
        Read(reader, entry.size);
        Read(reader, entry.storedSize);
        Read(reader, entry.flags);
        if (!reader.IsOk())
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} is cut short by the end of the archive", i));
        if (entry.offset < kPakHeaderSize)
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} starts at offset {}, inside the 32-byte header", i, entry.offset));
        // Equality is allowed: an empty entry added last has its offset right where the index
        // begins.
        if (entry.offset > indexOffset)
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} starts at offset {}, past the index at offset {}", i, entry.offset,
                                 indexOffset));
        if (entry.size > indexOffset - entry.offset)
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} of {} bytes at offset {} reaches into the index at offset {}", i,
                                 entry.size, entry.offset, indexOffset));
        if (entry.flags != 0)
            return Refuse(ErrorCode::InvalidArgument,
                          Format(u8"index entry {} has flags {}, but only 0 is defined", i, entry.flags));
        m_entries.PushBack(static_cast<Entry&&>(entry));
    }
    m_valid = true;
    return ErrorCode::Ok;
}

// Walks the entries in order, so the cost grows with their count. The pointer reaches into
// m_entries and holds until Load is run again.
PakFileSystem::Entry const* PakFileSystem::Find(StringView path) const
{
    for (Entry const& entry : m_entries)
    {
        if (entry.path.View() == path)
            return &entry;
    }
    return nullptr;
}

bool PakFileSystem::Exists(StringView path)
{
    return m_valid && Find(path) != nullptr;
}

UniquePtr<core::IStream> PakFileSystem::Open(StringView path, core::sys::FileMode mode)
{
    if (mode != core::sys::FileMode::Read || !m_valid)
        return UniquePtr<core::IStream>();
    Entry const* entry = Find(path);
    if (entry == nullptr || entry->flags != 0)
        return UniquePtr<core::IStream>();

    // The file may have shrunk since Load: the region stream refuses then,
    // and a short read below gives an empty result.
    core::FileRegionStream region(m_path.View(), m_regionOffset, m_regionSize);
    if (!region.IsValid() ||
        region.Seek(static_cast<i64>(entry->offset), core::sys::SeekOrigin::Begin) != static_cast<i64>(entry->offset))
        return UniquePtr<core::IStream>();

    UniquePtr<core::MemoryStream> stream = core::MakeUnique<core::MemoryStream>(m_allocator, m_allocator);
    if (!stream)
        return UniquePtr<core::IStream>();
    Array<std::byte> chunk(m_allocator);
    // An entry of 100 bytes gets a 100-byte buffer. For an empty entry the buffer has no bytes,
    // the loop is skipped and the caller receives a stream with nothing in it, not a null one.
    chunk.Resize(entry->size < kReadChunk ? static_cast<usize>(entry->size) : kReadChunk);
    u64 remaining = entry->size;
    while (remaining > 0)
    {
        // 150,000 bytes are asked for as 65,536, 65,536 and 18,928 when each read is filled.
        usize const want = remaining < chunk.Size() ? static_cast<usize>(remaining) : chunk.Size();
        usize const got = region.Read(chunk.Data(), want);
        // A short read is fine, since the loop asks for the rest; a read of nothing or a short
        // write gives up the whole result.
        if (got == 0 || stream->Write(chunk.Data(), got) != got)
            return UniquePtr<core::IStream>();
        remaining -= got;
    }
    // Writing left the position at the end, and the caller reads from the start.
    stream->Seek(0, core::sys::SeekOrigin::Begin);
    return UniquePtr<core::IStream>(static_cast<UniquePtr<core::MemoryStream>&&>(stream));
}

// With dir "ui", the path "ui/icons/a.png" gives "icons/a.png", while "uix/a" fails at the slash.
// The separator is expected after dir, so dir is passed without a closing slash. On false, rest is
// left as it was; on true it is a view into path.
bool PakFileSystem::RelativeUnder(StringView path, StringView dir, StringView& rest)
{
    if (dir.IsEmpty())
    {
        rest = path;
        return true;
    }
    // Rules out a path with no name after the slash, and keeps the memcmp and the index below
    // within the path.
    if (path.Size() <= dir.Size() + 1)
        return false;
    if (std::memcmp(path.Data(), dir.Data(), dir.Size()) != 0 || path[dir.Size()] != u8'/')
        return false;
    rest = path.SubStr(dir.Size() + 1, path.Size() - dir.Size() - 1);
    return true;
}

// A file of the same name does not count, so a folder is still listed beside it.
bool PakFileSystem::ContainsDir(Array<DirEntry> const& entries, StringView name)
{
    for (DirEntry const& entry : entries)
    {
        if (entry.isDirectory && entry.name.View() == name)
            return true;
    }
    return false;
}

// Folders are worked out from the entry paths. Entries "a/x", "a/b/y" and "c" listed from the
// empty dir give folder a once and file c. Results are added to what out already holds, and an
// unknown dir gives Ok with nothing added.
ErrorCode PakFileSystem::Enumerate(StringView dir, Array<DirEntry>& out)
{
    if (!m_valid)
        return ErrorCode::NotFound;
    for (Entry const& entry : m_entries)
    {
        StringView rest;
        if (!RelativeUnder(entry.path.View(), dir, rest))
            continue;
        usize slash = 0;
        while (slash < rest.Size() && rest[slash] != u8'/')
            ++slash;
        if (slash == rest.Size())
        {
            out.PushBack(DirEntry{String(rest, out.GetAllocator()), false});
            continue;
        }
        StringView const name = rest.SubStr(0, slash);
        if (!ContainsDir(out, name))
            out.PushBack(DirEntry{String(name, out.GetAllocator()), true});
    }
    return ErrorCode::Ok;
}

} // namespace foundation::vfs
