/*
 * Maps relative paths onto a directory of the operating system and refuses those that would leave
 * a non-empty root. Operations first join the path to the root, which is where the textual checks
 * and the link check run, and reach the system only when that succeeds. Saving, creating and
 * moving also make the parent directories of their target. The observer is given the caller's
 * relative path, not the joined one. The change source is built on first request and scans through
 * this same object.
 */
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/NativeChangeSource.h"
#include "Foundation/Vfs/NativeFileSystem.h"

#include <cstring>
#include <sys/stat.h>

namespace foundation::vfs
{

namespace
{

using core::Array;
using core::IAllocator;
using core::UniquePtr;

bool IsSeparator(char8_t unit)
{
    return unit == u8'/' || unit == u8'\\';
}

bool IsSystemSeparator(char8_t unit)
{
    return unit == u8'/';
}

bool IsDotDot(StringView segment)
{
    return segment == StringView(u8"..");
}

// Counts the depth segment by segment, so "a/../b" stays inside while
// "a/../../b" does not. Empty and "." segments do not move.
bool StaysInside(StringView path, bool (*separator)(char8_t))
{
    i64 depth = 0;
    usize start = 0;
    // The index runs to Size() inclusive so that the end of the text closes the last segment like
    // a separator would.
    for (usize i = 0; i <= path.Size(); ++i)
    {
        if (i < path.Size() && !separator(path[i]))
            continue;
        StringView const segment = path.SubStr(start, i - start);
        if (IsDotDot(segment))
        {
            // Tested at each step and not only at the end: "../a" finishes at 0 but passes through
            // -1.
            if (--depth < 0)
                return false;
        }
        else if (!segment.IsEmpty() && !(segment == StringView(u8".")))
        {
            ++depth;
        }
        start = i + 1;
    }
    return true;
}

// Counted both with '\\' as a separator and as the system counts, where
// "a\\b" is one folder and "a\\b/../.." climbs above the root.
bool StaysInsideMount(StringView path)
{
    // This needs its own test because a leading separator only yields an empty segment, so "/etc"
    // would otherwise count as depth 1 and pass.
    if (!path.IsEmpty() && IsSeparator(path[0]))
        return false;
    // For "a\\b/../.." the first count goes 1, 2, 1, 0 and passes, while the second goes 1, 0, -1
    // and refuses. For "a/..\\.." it is the first count that reaches -1, since the second sees
    // "..\\.." as a plain name.
    return StaysInside(path, &IsSeparator) && StaysInside(path, &IsSystemSeparator);
}

// The system would stop at a NUL inside the text and act on a shorter path
// than the one that was checked.
char const* SystemPath(String const& path)
{
    char const* text = reinterpret_cast<char const*>(path.CStr());
    // For "a", NUL, "b" strlen gives 1 against a size of 3, so the result is null. Otherwise the
    // pointer borrows from `path` and lasts only while that string is unchanged.
    return std::strlen(text) == path.Size() ? text : nullptr;
}

bool IsLink(char const* path)
{
    struct stat status;
    // lstat describes the link itself; stat would follow it and never show one. A name that does
    // not exist makes lstat fail and counts as no link.
    return path != nullptr && lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

bool HasDotDot(StringView path)
{
    usize start = 0;
    for (usize i = 0; i <= path.Size(); ++i)
    {
        if (i < path.Size() && !IsSystemSeparator(path[i]))
            continue;
        if (IsDotDot(path.SubStr(start, i - start)))
            return true;
        start = i + 1;
    }
    return false;
}

// The system steps back from wherever the name before a ".." leads: from
// outside the mount when that name is a link. Only called on a path that
// stays inside, so every ".." has a name to step back over. A name that does
// not exist yet is left to the operation, as it would be without the "..".
bool StepsBackOnlyOverFolders(StringView root, StringView path, IAllocator& allocator)
{
    // A stack of the end offsets in `path` of the names not yet stepped back over.
    Array<usize> ends(allocator);
    String name(allocator);
    usize start = 0;
    for (usize i = 0; i <= path.Size(); ++i)
    {
        if (i < path.Size() && !IsSystemSeparator(path[i]))
            continue;
        StringView const segment = path.SubStr(start, i - start);
        start = i + 1;
        if (IsDotDot(segment))
        {
            name.Clear();
            name.Append(root);
            // Indexing the last character relies on a non-empty root, which Join ensures by
            // returning early for an empty one.
            if (!IsSeparator(root[root.Size() - 1]))
                name.PushBack(u8'/');
            // In "a/b/../../c" the stack holds 1 and 3, so the first ".." checks "a/b" below the
            // root and the second checks "a".
            name.Append(path.SubStr(0, ends.Back()));
            ends.PopBack();
            if (IsLink(SystemPath(name)))
                return false;
        }
        else if (!segment.IsEmpty() && !(segment == StringView(u8".")))
        {
            ends.PushBack(i);
        }
    }
    return true;
}

// Carries the output array through the listing callback's untyped pointer; it lives on the stack
// of Enumerate.
struct ListTarget
{
    Array<DirEntry>* out;
};

void AppendListed(void* userData, StringView name, bool isDirectory)
{
    auto* target = static_cast<ListTarget*>(userData);
    DirEntry entry{String(name, target->out->GetAllocator()), isDirectory};
    target->out->PushBack(static_cast<DirEntry&&>(entry));
}

} // namespace

NativeFileSystem::NativeFileSystem(StringView root, IAllocator& allocator)
    : m_root(root, allocator), m_allocator(allocator)
{
}

// Defined here, where NativeChangeSource is complete; the header only declares it, and destroying
// the owning pointer needs the full type.
NativeFileSystem::~NativeFileSystem() = default;

bool NativeFileSystem::Join(StringView path, String& out) const
{
    out.Clear();
    if (m_root.IsEmpty())
    {
        out.Append(path);
        return true;
    }
    // The order matters: the link check pops one name for each "..", so a path that climbs above
    // the root would find its stack empty. Paths without ".." skip the lstat calls. On refusal
    // `out` stays empty.
    if (!StaysInsideMount(path) || (HasDotDot(path) && !StepsBackOnlyOverFolders(m_root.View(), path, m_allocator)))
        return false;
    out.Append(m_root.View());
    if (!IsSeparator(m_root[m_root.Size() - 1]))
        out.PushBack(u8'/');
    out.Append(path);
    return true;
}

UniquePtr<core::IStream> NativeFileSystem::Open(StringView path, core::sys::FileMode mode)
{
    String full(m_allocator);
    if (!Join(path, full))
        return UniquePtr<core::IStream>();
    UniquePtr<core::FileStream> stream = core::MakeUnique<core::FileStream>(m_allocator, full.View(), mode);
    if (!stream || !stream->IsValid())
        return UniquePtr<core::IStream>();
    return UniquePtr<core::IStream>(static_cast<UniquePtr<core::FileStream>&&>(stream));
}

bool NativeFileSystem::Exists(StringView path)
{
    String full(m_allocator);
    if (!Join(path, full))
        return false;
    return core::sys::FileExists(SystemPath(full));
}

bool NativeFileSystem::Stat(StringView path, FileStatInfo& out)
{
    String full(m_allocator);
    if (!Join(path, full))
        return false;
    // Filled through locals so that `out` is left alone when the call fails.
    u64 size = 0;
    i64 modified = 0;
    if (!core::sys::FileStat(SystemPath(full), &size, &modified))
        return false;
    out.size = size;
    out.modifiedTime = modified;
    return true;
}

ErrorCode NativeFileSystem::Enumerate(StringView path, Array<DirEntry>& out)
{
    String full(m_allocator);
    if (!Join(path, full))
        return ErrorCode::InvalidArgument;
    ListTarget target{&out};
    return core::ListDirectory(full.View(), &AppendListed, &target) ? ErrorCode::Ok : ErrorCode::NotFound;
}

ErrorCode NativeFileSystem::Save(StringView path, core::Span<std::byte const> bytes)
{
    String full(m_allocator);
    if (!Join(path, full))
        return ErrorCode::InvalidArgument;
    // Directories made here stay behind even if the write then fails.
    EnsureParentDirectories(full.View());
    ErrorCode const result =
        core::WriteFileAtomic(full.View(), bytes, m_allocator, core::FileAccess::Shared) == ErrorCode::Ok
            ? ErrorCode::Ok
            : ErrorCode::Internal;
    Wrote(path);
    return result;
}

ErrorCode NativeFileSystem::Delete(StringView path)
{
    return RemoveWith(path, &core::sys::FileDelete);
}

ErrorCode NativeFileSystem::CreateDirectory(StringView path)
{
    String full(m_allocator);
    if (!Join(path, full))
        return ErrorCode::InvalidArgument;
    EnsureParentDirectories(full.View());
    if (!core::sys::CreateDirectory(SystemPath(full)))
        return ErrorCode::Unknown;
    Wrote(path);
    return ErrorCode::Ok;
}

ErrorCode NativeFileSystem::Move(StringView from, StringView to)
{
    String fullFrom(m_allocator);
    String fullTo(m_allocator);
    // Both paths are checked before anything is touched, so a refused target creates no
    // directories.
    if (!Join(from, fullFrom) || !Join(to, fullTo))
        return ErrorCode::InvalidArgument;
    EnsureParentDirectories(fullTo.View());
    if (!core::sys::FileMove(SystemPath(fullFrom), SystemPath(fullTo)))
        return ErrorCode::NotFound;
    // A move affects two paths, so the observer is called twice, first with the old name and then
    // with the new one.
    Wrote(from);
    Wrote(to);
    return ErrorCode::Ok;
}

ErrorCode NativeFileSystem::DeleteDirectory(StringView path)
{
    return RemoveWith(path, &core::sys::RemoveDirectory);
}

ErrorCode NativeFileSystem::RemoveWith(StringView path, bool (*remove)(char const*))
{
    String full(m_allocator);
    if (!Join(path, full))
        return ErrorCode::InvalidArgument;
    if (!remove(SystemPath(full)))
        return ErrorCode::NotFound;
    Wrote(path);
    return ErrorCode::Ok;
}

IChangeSource* NativeFileSystem::ChangeSource()
{
    // The change source keeps a reference to this file system and is owned by it. As the last
    // member it is destroyed first, while the root and allocator it uses still exist.
    if (!m_changeSource)
        m_changeSource = core::MakeUnique<NativeChangeSource>(m_allocator, *this, m_allocator);
    return m_changeSource.Get();
}

void NativeFileSystem::Wrote(StringView path)
{
    if (m_writeObserver)
        m_writeObserver(path);
}

void NativeFileSystem::EnsureParentDirectories(StringView fullPath)
{
    String prefix(m_allocator);
    // Starting at 1 skips a leading '/', which would give an empty prefix. "/d/a/f" creates "/d"
    // and then "/d/a", parents before children; the last name is left to the caller.
    for (usize i = 1; i < fullPath.Size(); ++i)
    {
        if (!IsSeparator(fullPath[i]))
            continue;
        prefix.Clear();
        prefix.Append(fullPath.SubStr(0, i));
        core::sys::CreateDirectory(SystemPath(prefix));
    }
}

} // namespace foundation::vfs
