#pragma once
// Shader sources from one folder of a virtual file system: "<name>.vs.hlsl",
// ".ps.hlsl" and ".cs.hlsl" directly in the folder are the stages (entry
// point "main"), "*.hlsli" in it or up to eight subfolders below are the
// includes. Edits are seen through the file system's change source, polled
// on every 60th call only.
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::vfs
{
class IFileSystem;
class IChangeSource;
} // namespace foundation::vfs

namespace foundation::shaders
{

class FileShaderSourceProvider final : public IShaderSourceProvider, public IShaderIncludeResolver
{
public:
    struct Entry
    {
        String name;
        ShaderStage stage = ShaderStage::Vertex;
        // The folder, "/" and the file name; the file name alone for an empty folder.
        String path;
    };

    static constexpr u32 kPollInterval = 60;
    // Subfolder levels below the shader folder that are searched for includes.
    static constexpr u32 kMaxIncludeDepth = 8;

    explicit FileShaderSourceProvider(core::IAllocator& allocator = core::DefaultAllocator());
    ~FileShaderSourceProvider() override;

    FileShaderSourceProvider(FileShaderSourceProvider const&) = delete;
    FileShaderSourceProvider& operator=(FileShaderSourceProvider const&) = delete;

    // Indexes the folder's stage files; reads none. NotSupported when the
    // file system cannot enumerate, NotFound when the folder cannot be listed.
    core::ErrorCode Initialize(vfs::IFileSystem& fileSystem, StringView folder);

    // True for a name longer than its suffix that ends in one of the three.
    static bool ParseFileName(StringView fileName, ShaderStage& stage, StringView& baseName) noexcept;

    bool FetchSource(StringView name, ShaderStage stage, String& source, String& entryPoint) override;
    void CollectShaderNames(core::Array<String>& names) override;
    void CollectIncludeNames(core::Array<String>& names) override;
    bool PollChanges(core::Array<String>& changed) override;
    // Beside the shaders first, then as a path from the file system's root.
    bool LoadInclude(StringView name, String& text) override;

    void CollectIncludes(StringView dir, u32 depth, core::Array<String>& names) const;
    // The bytes as they are; false when the file cannot be opened or read whole.
    bool ReadWholeFile(StringView path, String& text) const;
    // Counts a call; true on every 60th.
    bool ThrottleElapsed() noexcept;
    String Locate(StringView name) const;

    StringView Folder() const noexcept { return m_folder.View(); }
    usize ShaderFileCount() const noexcept { return m_entries.Size(); }
    core::Span<Entry const> Entries() const noexcept { return core::Span<Entry const>(m_entries); }
    bool SupportsReload() const noexcept { return m_changeSource != nullptr; }

    static bool EndsWith(StringView text, StringView suffix) noexcept;
    static void AppendUnique(core::Array<String>& names, StringView name);

private:
    // `folder` then "/" then `name`; `name` alone when the folder is empty.
    String Join(StringView folder, StringView name) const;

    core::IAllocator& m_allocator;
    vfs::IFileSystem* m_fileSystem = nullptr;
    String m_folder;
    vfs::IChangeSource* m_changeSource = nullptr;
    core::Array<Entry> m_entries;
    u32 m_pollCounter = 0;
};

} // namespace foundation::shaders
