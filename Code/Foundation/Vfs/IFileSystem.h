#pragma once
// The engine's view of files: '/'-separated relative paths under some root,
// with optional capabilities asked for through the "As..." queries. File
// systems never log; they answer with results and callers decide what to
// report.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::core
{
class IStream;
}

namespace foundation::vfs
{

using core::ErrorCode;
using core::i64;
using core::String;
using core::StringView;
using core::u16;
using core::u32;
using core::u64;
using core::usize;

struct DirEntry
{
    // Without any separator.
    String name;
    // False for anything that is not a directory (files, links, devices).
    bool isDirectory = false;
};

struct FileStatInfo
{
    u64 size = 0;
    // Whole seconds since the Unix epoch.
    i64 modifiedTime = 0;
};

class IEnumerableFileSystem;
class IWritableFileSystem;
class IWatchableFileSystem;
class IStatFileSystem;
class IChangeSource;

class IFileSystem
{
public:
    virtual ~IFileSystem() = default;

    // Empty when the file cannot be opened in that mode.
    virtual core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) = 0;
    virtual bool Exists(StringView path) = 0;

    virtual IEnumerableFileSystem* AsEnumerable() { return nullptr; }
    virtual IWritableFileSystem* AsWritable() { return nullptr; }
    virtual IWatchableFileSystem* AsWatchable() { return nullptr; }
    virtual IStatFileSystem* AsStat() { return nullptr; }
};

class IEnumerableFileSystem
{
public:
    virtual ~IEnumerableFileSystem() = default;

    // Appends to `out` without clearing it.
    virtual ErrorCode Enumerate(StringView path, core::Array<DirEntry>& out) = 0;
};

class IWritableFileSystem
{
public:
    virtual ~IWritableFileSystem() = default;

    virtual ErrorCode Save(StringView path, core::Span<std::byte const> bytes) = 0;
    virtual ErrorCode Delete(StringView path) = 0;
    virtual ErrorCode CreateDirectory(StringView /*path*/) { return ErrorCode::NotSupported; }
    virtual ErrorCode Move(StringView /*from*/, StringView /*to*/) { return ErrorCode::NotSupported; }
    virtual ErrorCode DeleteDirectory(StringView /*path*/) { return ErrorCode::NotSupported; }
};

class IStatFileSystem
{
public:
    virtual ~IStatFileSystem() = default;

    // True only for a regular file; `out` is left alone otherwise.
    virtual bool Stat(StringView path, FileStatInfo& out) = 0;
};

class IWatchableFileSystem
{
public:
    virtual ~IWatchableFileSystem() = default;

    // Owned by the file system; the same object on every call.
    virtual IChangeSource* ChangeSource() = 0;
};

// Tells which files below the tracked folders were added, modified or
// removed since the last poll. The list carries no kind of change.
class IChangeSource
{
public:
    virtual ~IChangeSource() = default;

    virtual void Track(StringView root) = 0;
    virtual void Untrack(StringView root) = 0;
    // Appends without clearing; true when anything was appended.
    virtual bool Poll(core::Array<String>& out) = 0;
};

} // namespace foundation::vfs
