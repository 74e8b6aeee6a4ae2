#pragma once
// Puts one shader system into service over the data root: it owns the
// compiler, the cooked pack "Engine/Shaders/shaders.dpak", the file provider
// of "Engine/Shaders" and the system, and decides once whether shaders come
// from the runtime compiler or from the pack.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Shaders/System/FileProvider.h"

namespace foundation::shaders
{

enum class ShaderPackPolicy : u32
{
    // The environment and the data decide.
    Auto = 0,
    UsePack = 1,
    CompileOnly = 2,
};

class ShaderSystemHost
{
public:
    static constexpr StringView kShaderFolder = u8"Engine/Shaders";
    static constexpr StringView kPackPath = u8"Engine/Shaders/shaders.dpak";
    static constexpr StringView kPackFirstMarker = u8"Engine/Shaders/.pack-first";
    static constexpr char kPackEnvironmentVariable[] = "OPTION_USE_SHADER_PACK";

    explicit ShaderSystemHost(core::IAllocator& allocator = core::DefaultAllocator());
    ~ShaderSystemHost();

    ShaderSystemHost(ShaderSystemHost const&) = delete;
    ShaderSystemHost& operator=(ShaderSystemHost const&) = delete;

    // Where the system made by Initialize keeps compiled modules (empty: nowhere).
    void SetCompileCacheFolder(StringView folder) { m_compileCacheFolder = String(folder); }
    // False only when there is neither a compiler nor a usable pack.
    bool Initialize(rhi::Device& device, vfs::IFileSystem& fileSystem, ShaderPackPolicy policy);
    // Whether "Engine/Shaders" holds any ".hlsl" or ".hlsli" file.
    static bool HasShaderSources(vfs::IFileSystem& fileSystem);
    // Replaces the held pack with the file's; false for a missing,
    // unreadable, malformed or empty one.
    bool LoadPack();

    ShaderSystem* System() noexcept { return m_system.Get(); }
    bool IsReady() const noexcept { return m_system.Get() != nullptr; }
    // A pack is loaded, even when registered sources still compile.
    bool UsingPack() const noexcept { return m_pack.Get() != nullptr; }
    usize PackVariantCount() const noexcept { return m_pack.Get() != nullptr ? m_pack->Count() : 0; }
    Compiler* ShaderCompiler() const noexcept { return m_compiler; }
    rhi::ShaderModule* GetVariant(StringView name, ShaderStage stage, ShaderFlags flags);
    // Destroys the system before what it points to: provider, pack, compiler.
    void Shutdown();

private:
    bool PackRequested(ShaderPackPolicy policy, bool hasSources) const;

    Compiler* m_compiler = nullptr;
    core::UniquePtr<CookedShaderPack> m_pack;
    core::UniquePtr<FileShaderSourceProvider> m_provider;
    core::IAllocator& m_allocator;
    vfs::IFileSystem* m_fileSystem = nullptr;
    core::UniquePtr<ShaderSystem> m_system;
    String m_compileCacheFolder;
};

} // namespace foundation::shaders
