#pragma once
// The read-only file system over a Content.pak archive, or over an archive
// stored as a region of a larger file. The index is read and checked once,
// at construction; a damaged archive is refused as a whole (IsValid false,
// LoadError says why) and no later call reads past the archive's bounds.
// After construction every operation may run on several threads at once:
// each Open opens its own stream and keeps no file open.

#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::vfs
{

class PakFileSystem final : public IFileSystem, public IEnumerableFileSystem
{
public:
    struct Entry
    {
        String path;
        u64 offset = 0;
        u64 size = 0;
        // Written equal to size; kept, never used.
        u64 storedSize = 0;
        u16 flags = 0;
    };

    // The whole file is the archive.
    PakFileSystem(StringView path, core::IAllocator& allocator);
    // `size` bytes from byte `offset` of the file are the archive; the
    // archive's own offsets count from the region's start.
    PakFileSystem(StringView path, u64 offset, u64 size, core::IAllocator& allocator);

    PakFileSystem(PakFileSystem const&) = delete;
    PakFileSystem& operator=(PakFileSystem const&) = delete;

    // Reads and checks the header and the index. NotFound when the region
    // cannot be opened, NotSupported for another version, InvalidArgument
    // for any other damage; the archive is valid only after Ok.
    ErrorCode Load();

    bool IsValid() const { return m_valid; }
    usize EntryCount() const { return m_entries.Size(); }
    // Why Load refused the archive, as one sentence; empty when it is valid.
    StringView LoadError() const { return m_loadError.View(); }

    // Only Read is supported; the entry is read whole into a memory stream.
    core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) override;
    // Folders are not entries: a folder path gives false.
    bool Exists(StringView path) override;

    IEnumerableFileSystem* AsEnumerable() override { return this; }

    // NotFound when the archive is not valid.
    ErrorCode Enumerate(StringView dir, core::Array<DirEntry>& out) override;

    // The first entry in index order whose path equals `path` byte for byte.
    Entry const* Find(StringView path) const;

    // The part of `path` after "<dir>/"; the whole path for an empty `dir`.
    static bool RelativeUnder(StringView path, StringView dir, StringView& rest);
    // Whether `entries` already lists a directory called `name`.
    static bool ContainsDir(core::Array<DirEntry> const& entries, StringView name);

private:
    ErrorCode Refuse(ErrorCode code, String reason);

    String m_path;
    core::IAllocator& m_allocator;
    u64 m_regionOffset = 0;
    u64 m_regionSize = 0;
    core::Array<Entry> m_entries;
    bool m_valid = false;
    String m_loadError;
};

} // namespace foundation::vfs
