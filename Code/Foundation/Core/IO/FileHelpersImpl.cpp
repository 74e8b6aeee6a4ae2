/*
 * Reads, writes, lists and renames whole files on top of FileStream and the sys layer, reporting
 * failure through results alone. Both writers share WriteThroughTemporary, which fills a temporary
 * file next to the target and then renames it into place; they differ in flushing, permissions and
 * whether missing folders are made. The one piece of shared state is an atomic counter that keeps
 * temporary names apart.
 */
#include "Foundation/Core/IO/FileHelpers.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/Format.h"

#include <atomic>

namespace foundation::core
{

namespace
{

constexpr usize kExecutablePathBufferSize = 4096;

// Makes the temporary names of one process distinct.
std::atomic<u32> g_temporaryWrites{0};

bool IsSeparator(char8_t unit)
{
    return unit == u8'/' || unit == u8'\\';
}

bool CreateOneDirectory(BasicStringView<char8_t> path)
{
    detail::NullTerminated text(path);
    return sys::CreateDirectory(text.CStr());
}

bool Exists(BasicStringView<char8_t> path)
{
    detail::NullTerminated text(path);
    return sys::FileExists(text.CStr());
}

// Carries the caller's callback and its data through the single untyped pointer that
// sys::ListDirectory passes along. It lives on the stack of ListDirectory, so it is valid only
// until that call returns.
struct ListForward
{
    DirectoryEntryCallback callback;
    void* userData;
};

void ForwardEntry(void* record, char const* name, bool isDirectory)
{
    auto const* forward = static_cast<ListForward const*>(record);
    // Without a callback the entries are dropped, but the caller still learns from the result
    // whether the listing worked.
    if (forward->callback == nullptr)
        return;
    auto const* text = reinterpret_cast<char8_t const*>(name);
    BasicStringView<char8_t> const view = text != nullptr ? BasicStringView<char8_t>(text) : BasicStringView<char8_t>();
    forward->callback(forward->userData, view, isDirectory);
}

} // namespace

namespace detail
{

// Scans back from the end and drops the separator itself: "a/b.txt" gives "a", while "/b.txt"
// gives an empty view, just as "b.txt" does.
BasicStringView<char8_t> ParentDirectoryOf(BasicStringView<char8_t> path)
{
    for (usize index = path.Size(); index > 0; --index)
    {
        if (IsSeparator(path[index - 1]))
            return path.SubStr(0, index - 1);
    }
    return BasicStringView<char8_t>();
}

} // namespace detail

BasicString<char8_t> GetExecutableDirectory()
{
    char buffer[kExecutablePathBufferSize];
    u64 const length = sys::GetExecutablePath(buffer, sizeof(buffer));
    // A path cut short would name some other directory: none is better.
    if (length == 0 || length >= sizeof(buffer))
        return BasicString<char8_t>();
    BasicStringView<char8_t> const path(reinterpret_cast<char8_t const*>(buffer), static_cast<usize>(length));
    return BasicString<char8_t>(detail::ParentDirectoryOf(path));
}

Result<Array<std::byte>, ErrorCode> ReadFile(BasicStringView<char8_t> path, IAllocator& allocator)
{
    FileStream stream(path, sys::FileMode::Read);
    if (!stream.IsValid())
        return ErrorCode::NotFound;
    i64 const size = stream.Size();
    if (size < 0)
        return ErrorCode::Internal;
    Array<std::byte> bytes(allocator);
    // An empty file succeeds with an empty array and needs no read.
    if (size == 0)
        return Result<Array<std::byte>, ErrorCode>(std::move(bytes));
    usize const count = static_cast<usize>(size);
    bytes.Reserve(count);
    bytes.Resize(count);
    // The size is taken before the read: a file that shrank meanwhile fails
    // here instead of handing back zeros as content.
    if (bytes.Size() != count || stream.Read(bytes.Data(), count) != count)
        return ErrorCode::Internal;
    return Result<Array<std::byte>, ErrorCode>(std::move(bytes));
}

// Makes each prefix that ends before a separator, then the whole path: "a/b/c" makes "a", "a/b"
// and "a/b/c". Prefixes that already exist are passed on as well, so sys::CreateDirectory has to
// report success for them.
bool CreateDirectories(BasicStringView<char8_t> path)
{
    if (path.IsEmpty())
        return false;
    // Starting at 1 skips a leading separator, whose prefix would be an empty name.
    for (usize index = 1; index < path.Size(); ++index)
    {
        if (!IsSeparator(path[index]))
            continue;
        // Doubled separators and a drive prefix ("C:/") name no directory.
        char8_t const before = path[index - 1];
        if (IsSeparator(before) || before == u8':')
            continue;
        if (!CreateOneDirectory(path.SubStr(0, index)))
            return false;
    }
    return CreateOneDirectory(path);
}

Result<BasicString<char8_t>, ErrorCode> SetAsideUnreadable(BasicStringView<char8_t> path, IAllocator& allocator)
{
    BasicString<char8_t> candidate(path, allocator);
    candidate.Append(u8".unreadable", 11);
    // The plain name is tried first and numbering starts at 2. If ".unreadable" and
    // ".unreadable-2" are both taken, the next pass tries "-3". Each pass rebuilds the name from
    // `path`, so suffixes do not pile up.
    for (u32 counter = 2; Exists(candidate.View()); ++counter)
    {
        candidate.Clear();
        candidate.Append(path);
        FormatToV(candidate, u8".unreadable-{}", counter);
    }
    // Through NullTerminated, not CStr(): a path with a NUL of its own must
    // fail, not rename whatever file its first part names.
    detail::NullTerminated const source(path);
    detail::NullTerminated const target(candidate.View());
    if (!sys::FileMove(source.CStr(), target.CStr()))
        return ErrorCode::Internal;
    return Result<BasicString<char8_t>, ErrorCode>(std::move(candidate));
}

BasicString<char8_t> TemporaryPathFor(BasicStringView<char8_t> path, IAllocator& allocator)
{
    BasicString<char8_t> temporary(path, allocator);
    // Relaxed order is enough: the atomic increment alone makes the numbers distinct, and no other
    // data is published through the counter.
    u32 const write = g_temporaryWrites.fetch_add(1, std::memory_order_relaxed);
    FormatToV(temporary, u8".{}-{}.tmp", static_cast<u64>(sys::ProcessId()), write);
    return temporary;
}

namespace
{

// Writes, optionally flushes, then renames. `opened` and `written` are kept apart because they
// decide different things: whether there is a file to clean up, and whether it may replace the
// target.
ErrorCode WriteThroughTemporary(BasicStringView<char8_t> path, Span<std::byte const> bytes, IAllocator& allocator,
                                FileAccess access, bool flush)
{
    BasicString<char8_t> const temporary = TemporaryPathFor(path, allocator);
    bool opened = false;
    // The inner scope closes the stream before the file is renamed or deleted below.
    bool written = false;
    {
        FileStream stream(temporary.View(), sys::FileMode::Write);
        opened = stream.IsValid();
        // The order matters: permissions are narrowed before any content is in the file, and the
        // flush comes after the last byte. The first step that fails skips the rest.
        written = opened && (access != FileAccess::OwnerOnly || stream.RestrictToOwner()) &&
                  (bytes.IsEmpty() || stream.Write(bytes.Data(), bytes.Size()) == bytes.Size()) &&
                  (!flush || stream.Sync());
    }
    detail::NullTerminated const source(temporary.View());
    if (written)
    {
        detail::NullTerminated const target(path);
        if (sys::FileMove(source.CStr(), target.CStr()))
            return ErrorCode::Ok;
    }
    // A failed open created nothing; whatever stands under that name is not ours.
    if (opened)
        sys::FileDelete(source.CStr());
    return ErrorCode::Internal;
}

} // namespace

ErrorCode WriteFileAtomic(BasicStringView<char8_t> path, Span<std::byte const> bytes, IAllocator& allocator,
                          FileAccess access)
{
    return WriteThroughTemporary(path, bytes, allocator, access, true);
}

ErrorCode WriteCacheFile(BasicStringView<char8_t> path, Span<std::byte const> bytes, IAllocator& allocator)
{
    // An empty folder means a bare file name or a file in the root, where there is nothing to
    // make; CreateDirectories would return false for it.
    BasicStringView<char8_t> const folder = detail::ParentDirectoryOf(path);
    if (!folder.IsEmpty() && !CreateDirectories(folder))
        return ErrorCode::Internal;
    return WriteThroughTemporary(path, bytes, allocator, FileAccess::Shared, false);
}

bool ListDirectory(BasicStringView<char8_t> path, DirectoryEntryCallback callback, void* userData)
{
    detail::NullTerminated text(path);
    ListForward record{callback, userData};
    return sys::ListDirectory(text.CStr(), &ForwardEntry, &record);
}

} // namespace foundation::core
