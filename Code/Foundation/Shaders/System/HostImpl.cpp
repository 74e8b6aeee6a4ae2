/*
 * Builds the shader system from whatever is available: a compiler, a cooked pack, a folder of
 * sources, or a mix of them. Initialize creates the compiler first, since its presence steers the
 * choice in PackRequested, then tries the pack, then makes the system and attaches the pack or the
 * file provider to it. The system holds plain pointers to these parts, so LoadPack and Shutdown
 * take care never to free one that it still uses.
 */
#include "Foundation/Shaders/System/Host.h"

#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Vfs/IFileSystem.h"

namespace foundation::shaders
{

namespace
{

// Enough for any value the variable is meant to carry; longer ones are cut.
constexpr usize kEnvironmentBufferSize = 1024;

// Only whether the call reports a non-zero result matters; the text in the buffer is not looked
// at.
bool EnvironmentVariableSet(char const* name)
{
    char buffer[kEnvironmentBufferSize];
    return core::sys::GetEnvironmentVariable(name, buffer, sizeof(buffer)) != 0;
}

} // namespace

ShaderSystemHost::ShaderSystemHost(core::IAllocator& allocator) : m_allocator(allocator) {}

ShaderSystemHost::~ShaderSystemHost()
{
    Shutdown();
}

bool ShaderSystemHost::Initialize(rhi::Device& device, vfs::IFileSystem& fileSystem, ShaderPackPolicy policy)
{
    // A second initialisation would otherwise lose the first compiler.
    Shutdown();
    // Has to be set before PackRequested and LoadPack, which both read the member.
    m_fileSystem = &fileSystem;
    // Not fatal by itself: a loaded pack can serve without a compiler.
    if (createCompiler(CompilerDesc{}, m_compiler, core::DefaultAllocator()) != 0)
        m_compiler = nullptr;

    bool const hasSources = HasShaderSources(fileSystem);
    bool const tryPack = PackRequested(policy, hasSources);
    bool const packLoaded = tryPack && LoadPack();
    // Returns before a system exists, so IsReady stays false. The compiler is null here, and the
    // pack was not loaded.
    if (m_compiler == nullptr && !packLoaded)
        return false;

    m_system = m_compiler != nullptr ? core::MakeUnique<ShaderSystem>(m_allocator, *m_compiler, device, m_allocator)
                                     : core::MakeUnique<ShaderSystem>(m_allocator, device, m_allocator);
    m_system->SetCompileCacheFolder(m_compileCacheFolder.View());

    if (packLoaded)
    {
        m_system->SetCookedPack(m_pack.Get());
        rhi::LogInfof("ShaderSystemHost: cooked shader pack (%u variants)%s", u32(m_pack->Count()),
                      m_compiler != nullptr ? " - registered sources still compile" : "");
        // Beside a pack the provider serves only as include resolver, for registered sources that
        // still compile. It is not set as source provider, so edited files in the folder do not
        // take the pack's place.
        if (m_compiler != nullptr && hasSources)
        {
            m_provider = core::MakeUnique<FileShaderSourceProvider>(m_allocator, m_allocator);
            if (m_provider->Initialize(fileSystem, kShaderFolder) == core::ErrorCode::Ok)
                m_system->SetIncludeResolver(m_provider.Get());
            else
                m_provider.Reset();
        }
        return true;
    }

    if (tryPack)
        rhi::LogErrorf("ShaderSystemHost: pack mode requested but no usable Engine/Shaders/shaders.dpak in the data "
                       "root - falling back to dev compilation");
    m_provider = core::MakeUnique<FileShaderSourceProvider>(m_allocator, m_allocator);
    if (m_provider->Initialize(fileSystem, kShaderFolder) != core::ErrorCode::Ok)
    {
        m_provider.Reset();
        rhi::LogErrorf("ShaderSystemHost: no Shaders/ folder in the data root - only explicitly registered shaders "
                       "will resolve");
        // Still a success: the system exists and has a compiler, as the earlier return has ruled
        // out having neither compiler nor pack.
        return true;
    }
    m_system->SetSourceProvider(m_provider.Get());
    m_system->SetIncludeResolver(m_provider.Get());
    return true;
}

// An explicit policy wins over everything else. Under Auto the pack is tried when compiling is
// impossible or has no sources, then when the environment variable is set, then when the marker
// file exists.
bool ShaderSystemHost::PackRequested(ShaderPackPolicy policy, bool hasSources) const
{
    switch (policy)
    {
    // Holds even without a compiler, in which case Initialize fails.
    case ShaderPackPolicy::CompileOnly:
        return false;
    case ShaderPackPolicy::UsePack:
        return true;
    default:
        break;
    }
    if (m_compiler == nullptr || !hasSources)
        return true;
    // Any value asks for the pack, "0" included.
    if (EnvironmentVariableSet(kPackEnvironmentVariable))
        return true;
    return m_fileSystem->Exists(kPackFirstMarker);
}

bool ShaderSystemHost::HasShaderSources(vfs::IFileSystem& fileSystem)
{
    if (!fileSystem.Exists(kShaderFolder))
        return false;
    vfs::IEnumerableFileSystem* const enumerable = fileSystem.AsEnumerable();
    // The folder exists but cannot be listed, so sources are assumed. A wrong "no" would make Auto
    // ask for the pack.
    if (enumerable == nullptr)
        return true;
    core::Array<vfs::DirEntry> items;
    if (enumerable->Enumerate(kShaderFolder, items) != core::ErrorCode::Ok)
        return false;
    // Only files directly in the folder count; includes lying solely in subfolders do not make
    // this true.
    for (vfs::DirEntry const& item : items)
    {
        if (item.isDirectory)
            continue;
        StringView const name = item.name.View();
        if (FileShaderSourceProvider::EndsWith(name, u8".hlsl") || FileShaderSourceProvider::EndsWith(name, u8".hlsli"))
            return true;
    }
    return false;
}

bool ShaderSystemHost::LoadPack()
{
    if (m_fileSystem == nullptr)
        return false;
    core::UniquePtr<core::IStream> stream = m_fileSystem->Open(kPackPath, core::sys::FileMode::Read);
    if (!stream || !stream->IsValid())
        return false;
    // Read into a fresh object, so a failed load keeps the pack now in service.
    core::UniquePtr<CookedShaderPack> pack = core::MakeUnique<CookedShaderPack>(m_allocator, m_allocator);
    if (pack->Read(*stream) != core::ErrorCode::Ok || pack->IsEmpty())
        return false;
    // A system serving the old pack must not keep pointing at freed memory.
    bool const inUse = m_system && m_pack && m_system->CookedPack() == m_pack.Get();
    // Whether the old pack is in use had to be worked out before this line, which frees it.
    m_pack = static_cast<core::UniquePtr<CookedShaderPack>&&>(pack);
    if (inUse)
        m_system->SetCookedPack(m_pack.Get());
    return true;
}

rhi::ShaderModule* ShaderSystemHost::GetVariant(StringView name, ShaderStage stage, ShaderFlags flags)
{
    // Null until Initialize has succeeded and again after Shutdown.
    return m_system ? m_system->GetVariant(name, stage, flags) : nullptr;
}

void ShaderSystemHost::Shutdown()
{
    m_system.Reset();
    m_provider.Reset();
    m_pack.Reset();
    // The compiler is a raw pointer released through its own Destroy. Clearing it lets Shutdown
    // run again without effect, as happens when the destructor follows an explicit call.
    if (m_compiler != nullptr)
    {
        m_compiler->Destroy();
        m_compiler = nullptr;
    }
}

} // namespace foundation::shaders
