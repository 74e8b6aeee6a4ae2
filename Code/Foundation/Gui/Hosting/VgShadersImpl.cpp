/*
 * Fills the GUI's set of shader modules from a shader system host. The host is started first, then
 * a table pairs each shader name and stage with the field it fills. The table is walked twice:
 * once to prepare the variants as one batch, once to store each module. The stored pointers lead
 * into that host, so they are of use only while the library lives.
 */
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::gui
{

VgShaderLibrary::VgShaderLibrary(core::IAllocator& allocator) : m_host(allocator) {}

bool VgShaderLibrary::Load(rhi::Device& device, vfs::IFileSystem& files, core::StringView cacheFolder)
{
    // Cleared before anything can fail, so a failed reload leaves no pointers from the earlier
    // load.
    m_set = {};
    m_host.SetCompileCacheFolder(cacheFolder);
    if (!m_host.Initialize(device, files, shaders::ShaderPackPolicy::Auto))
        return false;
    using shaders::ShaderStage;
    struct Entry
    {
        core::StringView name;
        ShaderStage stage;
        rhi::ShaderModule* VgShaderSet::*field;
    };
    Entry const entries[] = {
        {u8"vg", ShaderStage::Vertex, &VgShaderSet::vertex},
        {u8"vg", ShaderStage::Fragment, &VgShaderSet::pixel},
        {u8"vg_grad_radial", ShaderStage::Fragment, &VgShaderSet::gradRadial},
        {u8"vg_grad_conic", ShaderStage::Fragment, &VgShaderSet::gradConic},
        {u8"vg_df", ShaderStage::Fragment, &VgShaderSet::distanceField},
        {u8"vg_shadow", ShaderStage::Fragment, &VgShaderSet::shadow},
        {u8"vg_box", ShaderStage::Vertex, &VgShaderSet::boxVertex},
        {u8"vg_box", ShaderStage::Fragment, &VgShaderSet::boxPixel},
        {u8"vg_layer", ShaderStage::Fragment, &VgShaderSet::layer},
        {u8"vg_blur", ShaderStage::Vertex, &VgShaderSet::blurVertex},
        {u8"vg_blur", ShaderStage::Fragment, &VgShaderSet::blurPixel},
    };
    // The first start compiles them all; they are made at once and then
    // asked for in turn.
    if (shaders::ShaderSystem* const system = m_host.System())
    {
        constexpr core::usize kCount = sizeof(entries) / sizeof(entries[0]);
        shaders::ShaderSystem::VariantRequest requests[kCount];
        for (core::usize i = 0; i < kCount; ++i)
            requests[i] = {entries[i].name, entries[i].stage, 0};
        system->PrepareVariants(core::Span<shaders::ShaderSystem::VariantRequest const>(requests, kCount));
    }
    for (Entry const& entry : entries)
        m_set.*entry.field = m_host.GetVariant(entry.name, entry.stage, 0);
    // Only the vertex and pixel fields decide the result: with shadow null, for example, Load
    // still returns true.
    return m_set.IsUsable();
}

} // namespace foundation::gui
