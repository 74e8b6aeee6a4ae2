#pragma once
// Whole-file operations over the platform layer: reading a file into memory,
// writing one so that readers never see a half-written version, moving a
// damaged file out of the way, directory chains and listings, and the
// executable's directory. They never log; callers decide what a failure means.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::core
{

enum class FileAccess : u32
{
    // 0644 reduced by the file-creation mask.
    Shared = 0,
    // 0600, set before any byte is written.
    OwnerOnly = 1,
};

// The name is valid only during the call.
using DirectoryEntryCallback = void (*)(void* userData, BasicStringView<char8_t> name, bool isDirectory);

// Without a trailing separator; empty when it cannot be determined (and for a
// program in the root directory).
BasicString<char8_t> GetExecutableDirectory();

// NotFound when the file cannot be opened; Internal when its size cannot be
// read or fewer bytes than that size arrive in one read.
Result<Array<std::byte>, ErrorCode> ReadFile(BasicStringView<char8_t> path, IAllocator& allocator);

// True when the directory and every missing ancestor exist afterwards. Stops
// at the first failure and leaves what it made.
bool CreateDirectories(BasicStringView<char8_t> path);

// Renames the file to the first free name of "<path>.unreadable",
// "<path>.unreadable-2", "-3" ... and returns that name; Internal (the file
// left in place) when the rename fails. The free-name test and the rename are
// separate steps, so another process can race them.
Result<BasicString<char8_t>, ErrorCode> SetAsideUnreadable(BasicStringView<char8_t> path, IAllocator& allocator);

// Writes the bytes to a fresh temporary file beside the target, flushes it to
// the device and renames it over the target, so readers see the old or the
// new content and never a mixture. On any failure the temporary file is
// removed, the target is untouched and the result is Internal.
ErrorCode WriteFileAtomic(BasicStringView<char8_t> path, Span<std::byte const> bytes, IAllocator& allocator,
                          FileAccess access);

// As WriteFileAtomic with FileAccess::Shared, for a cache: missing folders
// of the path are made first, and nothing is flushed to the device, since
// losing the file only costs work done again. After a crash the file may
// be empty or cut short, so its reader must check that it is whole.
ErrorCode WriteCacheFile(BasicStringView<char8_t> path, Span<std::byte const> bytes, IAllocator& allocator);

// "<path>.<process id>-<n>.tmp" with n from a process-wide counter, so no two
// calls (of one process or of two running at once) share a name.
BasicString<char8_t> TemporaryPathFor(BasicStringView<char8_t> path, IAllocator& allocator);

// Every entry but "." and "..", unsorted; false (and no call) when the
// directory cannot be opened.
bool ListDirectory(BasicStringView<char8_t> path, DirectoryEntryCallback callback, void* userData);

namespace detail
{

// Everything before the last '/' or '\\'; empty without one.
BasicStringView<char8_t> ParentDirectoryOf(BasicStringView<char8_t> path);

} // namespace detail

} // namespace foundation::core
