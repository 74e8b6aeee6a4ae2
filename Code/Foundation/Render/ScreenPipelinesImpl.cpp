/*
 * Builds bind-group layouts from lists of texture and sampler flags, and sums shader versions so
 * that a pass can detect a change in several shaders with one comparison.
 */
#include "Foundation/Render/ScreenPipelines.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

rhi::BindGroupLayout* CreateScreenGroupLayout(rhi::Device& device, core::Span<ScreenTextureBinding const> textures,
                                              core::Span<bool const> samplerNonFiltering, StringView label,
                                              bool storageBuffer, u32 bufferStride)
{
    rhi::BindGroupLayoutEntry entries[16];
    usize count = 0;
    // One entry is kept for the storage buffer even when none is asked for: 12 textures and 3
    // samplers fit, 13 and 3 are refused.
    if (textures.Size() + samplerNonFiltering.Size() + 1 > 16)
        return nullptr;
    for (usize i = 0; i < textures.Size(); ++i)
    {
        rhi::BindGroupLayoutEntry entry = rhi::BindGroupLayoutEntry::SampledTexture(
            u32(i), rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        entry.multisampled = textures[i].multisampled;
        // Multisampled textures cannot be filtered, so they count as unfilterable whatever their
        // other flag says.
        if (textures[i].unfilterable || textures[i].multisampled)
            entry.sampleType = rhi::TextureSampleType::UnfilterableFloat;
        entries[count++] = entry;
    }
    // A structured buffer is a shader resource like the textures: the next t register.
    if (storageBuffer)
        entries[count++] = rhi::BindGroupLayoutEntry::StorageBuffer(u32(textures.Size()), rhi::ShaderStage::Fragment,
                                                                    true, bufferStride);
    // Sampler bindings restart at 0, apart from the textures' numbering.
    for (usize i = 0; i < samplerNonFiltering.Size(); ++i)
    {
        rhi::BindGroupLayoutEntry entry = rhi::BindGroupLayoutEntry::Sampler(u32(i), rhi::ShaderStage::Fragment);
        entry.nonFiltering = samplerNonFiltering[i];
        entries[count++] = entry;
    }
    rhi::BindGroupLayout* layout = nullptr;
    if (device.CreateBindGroupLayout({{entries, count}, label}, layout) != core::ErrorCode::Ok)
        return nullptr;
    return layout;
}

u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept
{
    // Versions 3 and 4 give 7, and 8 once the second becomes 5. An empty list gives 0.
    u64 sum = 0;
    for (StringView name : names)
        sum += shaders.Version(name);
    return sum;
}

} // namespace foundation::render
