/*
 * Lists a shader folder once, keeps an index of its stage files, and reads file contents afresh on
 * each request. Source fetches, shader names and change reports all work from that index, so a
 * stage file added later stays unknown until Initialize runs again, whereas include names are
 * gathered from the file system at each call. The file system and its change source are borrowed
 * and must outlive the use of the provider.
 */
#include "Foundation/Shaders/System/FileProvider.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::shaders
{

namespace
{

struct StageSuffix
{
    StringView suffix;
    ShaderStage stage;
};

// The length shared by all three suffixes below. ParseFileName cuts this many characters whichever
// one matched, so a suffix of another length would need its own count.
constexpr usize kSuffixLength = 8;
constexpr StageSuffix kStageSuffixes[3] = {
    {u8".vs.hlsl", ShaderStage::Vertex},
    {u8".ps.hlsl", ShaderStage::Fragment},
    {u8".cs.hlsl", ShaderStage::Compute},
};
constexpr StringView kIncludeSuffix = u8".hlsli";
constexpr StringView kEntryPoint = u8"main";

} // namespace

FileShaderSourceProvider::FileShaderSourceProvider(core::IAllocator& allocator)
    : m_allocator(allocator), m_folder(allocator), m_entries(allocator)
{
}

FileShaderSourceProvider::~FileShaderSourceProvider() = default;

core::ErrorCode FileShaderSourceProvider::Initialize(vfs::IFileSystem& fileSystem, StringView folder)
{
    // The old state goes before the checks, so a failed call leaves no entries and no change
    // source. The file system stays set, which means includes can still be looked up.
    m_fileSystem = &fileSystem;
    m_folder = String(folder, m_allocator);
    m_entries.Clear();
    m_changeSource = nullptr;

    vfs::IEnumerableFileSystem* const enumerable = fileSystem.AsEnumerable();
    if (enumerable == nullptr)
        return core::ErrorCode::NotSupported;
    // An empty folder stands for the file system's root and goes straight to the listing.
    if (!folder.IsEmpty() && !fileSystem.Exists(folder))
        return core::ErrorCode::NotFound;
    core::Array<vfs::DirEntry> items(m_allocator);
    if (enumerable->Enumerate(folder, items) != core::ErrorCode::Ok)
        return core::ErrorCode::NotFound;
    for (vfs::DirEntry const& item : items)
    {
        ShaderStage stage = ShaderStage::Vertex;
        StringView baseName;
        if (item.isDirectory || !ParseFileName(item.name.View(), stage, baseName))
            continue;
        m_entries.PushBack(Entry{String(baseName, m_allocator), stage, Join(folder, item.name.View())});
    }
    if (vfs::IWatchableFileSystem* const watchable = fileSystem.AsWatchable())
    {
        m_changeSource = watchable->ChangeSource();
        if (m_changeSource != nullptr)
            m_changeSource->Track(folder);
    }
    return core::ErrorCode::Ok;
}

bool FileShaderSourceProvider::ParseFileName(StringView fileName, ShaderStage& stage, StringView& baseName) noexcept
{
    // Refuses a bare suffix, which would give an empty name: ".vs.hlsl" has 8 characters and
    // fails, while "sky.vs.hlsl" has 11 and yields its first 3, "sky".
    if (fileName.Size() <= kSuffixLength)
        return false;
    for (StageSuffix const& candidate : kStageSuffixes)
    {
        if (EndsWith(fileName, candidate.suffix))
        {
            stage = candidate.stage;
            baseName = fileName.SubStr(0, fileName.Size() - kSuffixLength);
            return true;
        }
    }
    return false;
}

bool FileShaderSourceProvider::FetchSource(StringView name, ShaderStage stage, String& source, String& entryPoint)
{
    for (Entry const& entry : m_entries)
    {
        if (entry.stage != stage || entry.name.View() != name)
            continue;
        // Set before the read, so the entry point is filled in even when the file then fails to
        // load.
        entryPoint = String(kEntryPoint);
        return ReadWholeFile(entry.path.View(), source);
    }
    return false;
}

void FileShaderSourceProvider::CollectShaderNames(core::Array<String>& names)
{
    // A shader with both a vertex and a pixel file has two entries but is reported once.
    for (Entry const& entry : m_entries)
        AppendUnique(names, entry.name.View());
}

void FileShaderSourceProvider::CollectIncludeNames(core::Array<String>& names)
{
    if (m_fileSystem != nullptr)
        CollectIncludes(StringView(), 0, names);
}

// The directory is relative to the shader folder, and so are the names added, which is the form
// LoadInclude resolves first. A folder that cannot be listed is skipped without an error, and
// names already in the array stay.
void FileShaderSourceProvider::CollectIncludes(StringView dir, u32 depth, core::Array<String>& names) const
{
    vfs::IEnumerableFileSystem* const enumerable = m_fileSystem != nullptr ? m_fileSystem->AsEnumerable() : nullptr;
    if (enumerable == nullptr)
        return;
    String const folder = dir.IsEmpty() ? String(m_folder) : Join(m_folder.View(), dir);
    core::Array<vfs::DirEntry> items(m_allocator);
    if (enumerable->Enumerate(folder.View(), items) != core::ErrorCode::Ok)
        return;
    for (vfs::DirEntry const& item : items)
    {
        String relative = Join(dir, item.name.View());
        if (item.isDirectory)
        {
            // The shader folder itself is depth 0. A folder at depth 7 still descends to 8, and
            // one at depth 8 lists its files but goes no deeper.
            if (depth < kMaxIncludeDepth)
                CollectIncludes(relative.View(), depth + 1, names);
        }
        else if (EndsWith(item.name.View(), kIncludeSuffix))
        {
            names.PushBack(static_cast<String&&>(relative));
        }
    }
}

bool FileShaderSourceProvider::LoadInclude(StringView name, String& text)
{
    if (name.IsEmpty() || m_fileSystem == nullptr)
        return false;
    String const candidate = Locate(name);
    if (m_fileSystem->Exists(candidate.View()) && ReadWholeFile(candidate.View(), text))
        return true;
    // With an empty shader folder both candidates are the same path, so a second try would only
    // repeat the failure.
    if (candidate.View() == name)
        return false;
    // The name "Engine/Shaders/a.hlsli" is first tried as "Engine/Shaders/Engine/Shaders/a.hlsli"
    // and then found here as it stands.
    return m_fileSystem->Exists(name) && ReadWholeFile(name, text);
}

bool FileShaderSourceProvider::ReadWholeFile(StringView path, String& text) const
{
    if (m_fileSystem == nullptr)
        return false;
    core::UniquePtr<core::IStream> stream = m_fileSystem->Open(path, core::sys::FileMode::Read);
    if (!stream)
        return false;
    i64 const size = stream->Size();
    if (size < 0)
        return false;
    // The bytes go through a buffer so that a short read returns false with the caller's text
    // still untouched.
    core::Array<char8_t> buffer(m_allocator);
    buffer.Resize(static_cast<usize>(size));
    if (size != 0 && stream->Read(buffer.Data(), buffer.Size()) != buffer.Size())
        return false;
    text.Clear();
    text.Append(buffer.Data(), buffer.Size());
    return true;
}

bool FileShaderSourceProvider::PollChanges(core::Array<String>& changed)
{
    // Without a change source the counter does not advance. On the calls in between, changes are
    // not asked for at all.
    if (m_changeSource == nullptr || !ThrottleElapsed())
        return false;
    core::Array<String> paths(m_allocator);
    if (!m_changeSource->Poll(paths))
        return false;
    bool noted = false;
    for (String const& path : paths)
    {
        // An include counts wherever it lies, while a stage file is matched by its full path, so
        // the change source has to report paths in the form Join builds.
        if (EndsWith(path.View(), kIncludeSuffix))
        {
            // Which shader includes which file is not tracked: all reload.
            for (Entry const& entry : m_entries)
                AppendUnique(changed, entry.name.View());
            // With no stage files there is nothing to reload, so an edited include alone does not
            // make the result true.
            noted = noted || !m_entries.IsEmpty();
            continue;
        }
        for (Entry const& entry : m_entries)
        {
            if (entry.path.View() != path.View())
                continue;
            AppendUnique(changed, entry.name.View());
            noted = true;
            break;
        }
    }
    return noted;
}

bool FileShaderSourceProvider::ThrottleElapsed() noexcept
{
    // Calls 1 to 59 return false; the 60th returns true and starts the count again.
    if (++m_pollCounter < kPollInterval)
        return false;
    m_pollCounter = 0;
    return true;
}

String FileShaderSourceProvider::Locate(StringView name) const
{
    return Join(m_folder.View(), name);
}

String FileShaderSourceProvider::Join(StringView folder, StringView name) const
{
    String path(m_allocator);
    if (!folder.IsEmpty())
    {
        path.Reserve(folder.Size() + 1 + name.Size());
        path.Append(folder);
        path.PushBack(u8'/');
    }
    path.Append(name);
    return path;
}

bool FileShaderSourceProvider::EndsWith(StringView text, StringView suffix) noexcept
{
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return text.Size() >= suffix.Size() && text.SubStr(text.Size() - suffix.Size(), suffix.Size()) == suffix;
}

void FileShaderSourceProvider::AppendUnique(core::Array<String>& names, StringView name)
{
    for (String const& present : names)
        if (present.View() == name)
            return;
    names.PushBack(String(name));
}

} // namespace foundation::shaders
