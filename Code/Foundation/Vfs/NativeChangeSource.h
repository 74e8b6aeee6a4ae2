#pragma once
// A change source without operating-system notifications: it keeps every
// file's size and modification time and compares a fresh scan with them on
// each poll. Works over any file system that can enumerate and stat. Not
// thread-safe; one thread owns it.

#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::vfs
{

class NativeChangeSource final : public IChangeSource
{
public:
    struct Entry
    {
        u64 size = 0;
        i64 modifiedTime = 0;
        // Cleared at the start of each poll; set when the scan meets the file.
        bool seen = false;
    };

    explicit NativeChangeSource(IFileSystem& fileSystem, core::IAllocator& allocator = core::DefaultAllocator());

    NativeChangeSource(NativeChangeSource const&) = delete;
    NativeChangeSource& operator=(NativeChangeSource const&) = delete;

    // A root already tracked (same bytes) is ignored; a new one becomes part
    // of the baseline without being reported.
    void Track(StringView root) override;
    // Rebuilds the snapshot from the remaining roots, even for a root that
    // was never tracked.
    void Untrack(StringView root) override;
    // New and modified files in scan order, then removed ones.
    bool Poll(core::Array<String>& out) override;

    void RebuildSnapshotFromRoots();

private:
    void Sweep(StringView folder, core::Array<String>* out);

    IFileSystem& m_fileSystem;
    core::IAllocator& m_allocator;
    core::Array<String> m_roots;
    core::HashMap<String, Entry> m_snapshot;
};

} // namespace foundation::vfs
