/*
 * Maps the data streams of an asset to files beside its envelope, and file names back to their
 * asset. DataPath builds a file's path, and ReadData, WriteData and DeleteData reach the mount
 * with it. In the other direction, MatchSidecar tests a file name against a known asset, and
 * OwnerPathOf finds the asset path from the file path alone. Both directions rest on
 * IsStreamName's rule: as a stream name holds no dot, the last dot before the ending marks where
 * the asset's name stops, even if that name has dots itself.
 */
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Content/DataStreams.h"
#include "Foundation/Content/Instance.h"
#include "Foundation/Content/PathText.h"
#include "Foundation/Core/IO/Stream.h"

namespace foundation::content
{

using core::ErrorCode;
using core::String;
using core::StringView;
using core::UniquePtr;
using core::usize;

namespace
{

constexpr StringView kDataExtension = u8".data";
constexpr StringView kBinExtension = u8".bin";

bool IsPathSeparator(char8_t unit) noexcept
{
    return unit == u8'/' || unit == u8'\\';
}

} // namespace

StringView StreamExtension(StreamEncoding encoding) noexcept
{
    return encoding == StreamEncoding::Data ? kDataExtension : kBinExtension;
}

bool IsStreamName(StringView stream) noexcept
{
    if (stream.IsEmpty())
        return false;
    for (char8_t const unit : stream)
    {
        if (unit == u8'.' || IsPathSeparator(unit))
            return false;
    }
    return true;
}

bool MatchSidecar(StringView assetName, StringView fileName, StringView& stream, StreamEncoding& encoding) noexcept
{
    StreamEncoding found;
    StringView rest;
    if (detail::EndsWith(fileName, kDataExtension))
    {
        found = StreamEncoding::Data;
        rest = fileName.SubStr(0, fileName.Size() - kDataExtension.Size());
    }
    else if (detail::EndsWith(fileName, kBinExtension))
    {
        found = StreamEncoding::Bin;
        rest = fileName.SubStr(0, fileName.Size() - kBinExtension.Size());
    }
    else
    {
        return false;
    }
    // The size test demands at least one unit after the dot and keeps the index within bounds. For
    // the asset "tree", "tree.bin" leaves "tree", and 4 <= 5 turns it down; "tree.mesh.bin" leaves
    // "tree.mesh" and passes.
    if (rest.Size() <= assetName.Size() + 1 || !detail::StartsWith(rest, assetName) || rest[assetName.Size()] != u8'.')
        return false;
    StringView const name = rest.SubStr(assetName.Size() + 1, rest.Size() - assetName.Size() - 1);
    if (!IsStreamName(name))
        return false;
    // The outputs are set only on success, so a failed match leaves the caller's values alone.
    stream = name;
    encoding = found;
    return true;
}

// For "props/tree.mesh.bin" the file starts at 6 and the ending at 15. The last dot before that is
// at 10, so the stream is "mesh" and the result is "props/tree". The result is a view into the
// path and lives no longer than it does.
StringView OwnerPathOf(StringView path, StringView extension) noexcept
{
    usize fileStart = 0;
    for (usize i = path.Size(); i > 0; --i)
    {
        if (path[i - 1] == u8'/')
        {
            fileStart = i;
            break;
        }
    }
    usize const fileLength = path.Size() - fileStart;

    // A file named just like the extension has no instance name in front of it, so it isn't taken
    // as an envelope.
    if (!extension.IsEmpty() && detail::EndsWith(path, extension) && fileLength > extension.Size())
        return path.SubStr(0, path.Size() - extension.Size());

    usize rest = 0;
    if (detail::EndsWith(path, kDataExtension))
        rest = path.Size() - kDataExtension.Size();
    else if (detail::EndsWith(path, kBinExtension))
        rest = path.Size() - kBinExtension.Size();
    else
        return StringView();

    // The last '.' before the ending separates the owner from the stream.
    for (usize dot = rest; dot > fileStart + 1; --dot)
    {
        // The loop stops before the file's first unit, so ".mesh.bin", with nothing ahead of the
        // dot, has no owner.
        if (path[dot - 1] != u8'.')
            continue;
        usize const streamStart = dot;
        // Two dots in a row, as in "tree..bin", leave an empty stream name.
        if (streamStart == rest)
            return StringView();
        // The file start was found by '/' alone, so a backslash can still turn up here.
        // MatchSidecar refuses such names too.
        for (usize i = streamStart; i < rest; ++i)
        {
            if (IsPathSeparator(path[i]))
                return StringView();
        }
        return path.SubStr(0, dot - 1);
    }
    return StringView();
}

// Doesn't check the stream name. The callers here run IsStreamName first, which keeps a name like
// "../x" from pointing into another folder.
String Instance::DataPath(StringView stream, StreamEncoding encoding) const
{
    String path = Path();
    path.PushBack(u8'.');
    path.Append(stream);
    path.Append(StreamExtension(encoding));
    return path;
}

UniquePtr<core::IStream> Instance::ReadData(StringView stream) const
{
    if (!IsStreamName(stream))
        return UniquePtr<core::IStream>();
    vfs::IFileSystem& mount = m_database.Mount();
    // ".data" is tried first, so it wins if both files exist.
    UniquePtr<core::IStream> data =
        mount.Open(DataPath(stream, StreamEncoding::Data).View(), core::sys::FileMode::Read);
    if (data)
        return data;
    return mount.Open(DataPath(stream, StreamEncoding::Bin).View(), core::sys::FileMode::Read);
}

ErrorCode Instance::WriteData(StringView stream, core::Span<std::byte const> bytes, StreamEncoding encoding)
{
    if (!IsStreamName(stream))
        return ErrorCode::InvalidArgument;
    vfs::IWritableFileSystem* const writable = m_database.Mount().AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;
    ErrorCode const saved = writable->Save(DataPath(stream, encoding).View(), bytes);
    if (saved != ErrorCode::Ok)
        return saved;
    // The other encoding's file has to go: after a write as Bin, an old ".data" file would still
    // win in ReadData and return the old bytes. It goes only after the save succeeded, so a failed
    // save costs nothing.
    StreamEncoding const other = encoding == StreamEncoding::Data ? StreamEncoding::Bin : StreamEncoding::Data;
    String const otherPath = DataPath(stream, other);
    if (m_database.Mount().Exists(otherPath.View()))
        (void)writable->Delete(otherPath.View());
    return ErrorCode::Ok;
}

ErrorCode Instance::DeleteData(StringView stream)
{
    if (!IsStreamName(stream))
        return ErrorCode::InvalidArgument;
    vfs::IWritableFileSystem* const writable = m_database.Mount().AsWritable();
    if (writable == nullptr)
        return ErrorCode::NotSupported;
    vfs::IFileSystem& mount = m_database.Mount();
    // Both files are tried even if the first deletion fails, and an error from the second is the
    // one returned. A stream with neither file gives Ok.
    ErrorCode first = ErrorCode::Ok;
    String const dataPath = DataPath(stream, StreamEncoding::Data);
    if (mount.Exists(dataPath.View()))
        first = writable->Delete(dataPath.View());
    String const binPath = DataPath(stream, StreamEncoding::Bin);
    if (mount.Exists(binPath.View()))
    {
        ErrorCode const deleted = writable->Delete(binPath.View());
        if (deleted != ErrorCode::Ok)
            return deleted;
    }
    return first;
}

} // namespace foundation::content
