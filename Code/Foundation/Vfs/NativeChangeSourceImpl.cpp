/*
 * Detects changes by comparing stored sizes and times with a fresh recursive walk. One walk
 * routine serves both purposes: without an output list it records a baseline silently, and with
 * one it also reports differences. A poll clears the seen marks, walks the roots, and takes
 * entries still unmarked as removed.
 */
#include "Foundation/Vfs/NativeChangeSource.h"

namespace foundation::vfs
{

using core::Array;

NativeChangeSource::NativeChangeSource(IFileSystem& fileSystem, core::IAllocator& allocator)
    : m_fileSystem(fileSystem), m_allocator(allocator), m_roots(allocator), m_snapshot(allocator)
{
}

void NativeChangeSource::Track(StringView root)
{
    for (String const& tracked : m_roots)
    {
        if (tracked.View() == root)
            return;
    }
    m_roots.PushBack(String(root, m_allocator));
    Sweep(root, nullptr);
}

void NativeChangeSource::Untrack(StringView root)
{
    for (usize i = 0; i < m_roots.Size(); ++i)
    {
        if (m_roots[i].View() == root)
        {
            m_roots.RemoveAt(i);
            break;
        }
    }
    RebuildSnapshotFromRoots();
}

void NativeChangeSource::RebuildSnapshotFromRoots()
{
    // Changes not yet polled under the remaining roots become part of the new baseline and are not
    // reported.
    m_snapshot.Clear();
    for (String const& root : m_roots)
        Sweep(root.View(), nullptr);
}

bool NativeChangeSource::Poll(Array<String>& out)
{
    usize const before = out.Size();
    for (auto& entry : m_snapshot)
        entry.value.seen = false;
    for (String const& root : m_roots)
        Sweep(root.View(), &out);

    // Removal waits until the walk is over: erasing while iterating would
    // skip entries.
    Array<String> gone(m_allocator);
    for (auto const& entry : m_snapshot)
    {
        if (!entry.value.seen)
            gone.PushBack(entry.key);
    }
    for (String& path : gone)
    {
        // The key must be used before the next line moves the string away.
        m_snapshot.Remove(path);
        out.PushBack(static_cast<String&&>(path));
    }
    return out.Size() != before;
}

void NativeChangeSource::Sweep(StringView folder, Array<String>* out)
{
    IEnumerableFileSystem* enumerable = m_fileSystem.AsEnumerable();
    IStatFileSystem* stat = m_fileSystem.AsStat();
    if (enumerable == nullptr || stat == nullptr)
        return;
    Array<DirEntry> entries(m_allocator);
    // A folder that has gone adds nothing, so its known files stay unmarked and Poll reports them
    // as removed.
    if (enumerable->Enumerate(folder, entries) != ErrorCode::Ok)
        return;
    for (DirEntry const& listed : entries)
    {
        String path(folder, m_allocator);
        // A separator after an empty folder would make the path begin with '/', which a mounted
        // file system refuses.
        if (!folder.IsEmpty())
            path.PushBack(u8'/');
        path.Append(listed.name.View());
        if (listed.isDirectory)
        {
            Sweep(path.View(), out);
            continue;
        }
        FileStatInfo info;
        if (!stat->Stat(path.View(), info))
            continue;
        Entry* known = m_snapshot.Find(path);
        // Any difference counts, so a file restored with an older time is reported too.
        bool const changed = known == nullptr || known->size != info.size || known->modifiedTime != info.modifiedTime;
        if (known != nullptr)
        {
            // Updating at once means a file reached through two overlapping roots, such as "a" and
            // "a/b", is reported once per poll.
            known->size = info.size;
            known->modifiedTime = info.modifiedTime;
            known->seen = true;
        }
        else
        {
            m_snapshot.InsertOrAssign(path, Entry{info.size, info.modifiedTime, true});
        }
        if (out != nullptr && changed)
            out->PushBack(static_cast<String&&>(path));
    }
}

} // namespace foundation::vfs
