#pragma once
// A file system over a directory of the operating system.
//
// A non-empty root is a mount: a path that would leave it (one beginning
// with '/' or '\', or one whose ".." segments climb above the root) is
// refused, so paths that came from content, scripts or the network cannot
// reach the rest of the machine. Nor may a ".." step back over a link: the
// system would step back from wherever the link leads. With an empty root
// there is no mount and every path goes to the operating system unchanged.

#include "Foundation/Core/Function.h"
#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::vfs
{

class NativeChangeSource;

class NativeFileSystem final : public IFileSystem,
                               public IEnumerableFileSystem,
                               public IWritableFileSystem,
                               public IStatFileSystem,
                               public IWatchableFileSystem
{
public:
    // Called with the relative path after writes through this file system.
    using WriteObserver = core::Function<void(StringView)>;

    NativeFileSystem(StringView root, core::IAllocator& allocator);
    ~NativeFileSystem() override;

    NativeFileSystem(NativeFileSystem const&) = delete;
    NativeFileSystem& operator=(NativeFileSystem const&) = delete;

    core::UniquePtr<core::IStream> Open(StringView path, core::sys::FileMode mode) override;
    bool Exists(StringView path) override;

    IEnumerableFileSystem* AsEnumerable() override { return this; }
    IWritableFileSystem* AsWritable() override { return this; }
    IWatchableFileSystem* AsWatchable() override { return this; }
    IStatFileSystem* AsStat() override { return this; }

    // NotFound when the directory cannot be listed; nothing is appended then.
    ErrorCode Enumerate(StringView path, core::Array<DirEntry>& out) override;

    // Writable operations answer InvalidArgument for a path that leaves the
    // mount, and tell the observer nothing about it.
    ErrorCode Save(StringView path, core::Span<std::byte const> bytes) override;
    ErrorCode Delete(StringView path) override;
    ErrorCode CreateDirectory(StringView path) override;
    ErrorCode Move(StringView from, StringView to) override;
    ErrorCode DeleteDirectory(StringView path) override;

    bool Stat(StringView path, FileStatInfo& out) override;

    IChangeSource* ChangeSource() override;

    StringView Root() const { return m_root.View(); }
    void SetWriteObserver(WriteObserver observer) { m_writeObserver = static_cast<WriteObserver&&>(observer); }
    // For writes the owner made by other means.
    void Wrote(StringView path);
    // Creates every directory prefix of an already joined path; failures are
    // left for the operation that follows to report.
    void EnsureParentDirectories(StringView fullPath);

private:
    // The native path of `path`, or false when the path leaves the mount.
    bool Join(StringView path, String& out) const;
    // Delete and DeleteDirectory: NotFound when the system call fails.
    ErrorCode RemoveWith(StringView path, bool (*remove)(char const*));

    WriteObserver m_writeObserver;
    String m_root;
    core::IAllocator& m_allocator;
    core::UniquePtr<NativeChangeSource> m_changeSource;
};

} // namespace foundation::vfs
