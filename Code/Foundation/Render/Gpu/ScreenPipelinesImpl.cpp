/*
 * Stateless helpers for screen-space passes: one builds a fragment-stage bind-group layout, the
 * others derive viewport fractions, projection terms and a version sum. They do not call each
 * other, so they can be used in any order.
 */
#include "Foundation/Render/Gpu/ScreenPipelines.h"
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
    // The extra 1 keeps room for the storage buffer even when none is asked for: 12 textures and 4
    // samplers make 17 and are refused, 15 bindings in total pass.
    if (textures.Size() + samplerNonFiltering.Size() + 1 > 16)
        return nullptr;
    for (usize i = 0; i < textures.Size(); ++i)
    {
        rhi::BindGroupLayoutEntry entry = rhi::BindGroupLayoutEntry::SampledTexture(
            u32(i), rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        entry.multisampled = textures[i].multisampled;
        // Multisampled textures cannot be filtered, so they count as unfilterable whatever their
        // own flag says.
        if (textures[i].unfilterable || textures[i].multisampled)
            entry.sampleType = rhi::TextureSampleType::UnfilterableFloat;
        entries[count++] = entry;
    }
    // A structured buffer is a shader resource like the textures: the next t register.
    if (storageBuffer)
        entries[count++] = rhi::BindGroupLayoutEntry::StorageBuffer(u32(textures.Size()), rhi::ShaderStage::Fragment,
                                                                    true, bufferStride);
    // Binding numbers restart while the array index runs on: 3 textures, a buffer and 2 samplers
    // give bindings 0, 1, 2, then 3, then 0 and 1.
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

void NormalisedViewport(core::f32 (&out)[4], u32 width, u32 height, core::i32 x, core::i32 y, u32 viewportWidth,
                        u32 viewportHeight) noexcept
{
    // Width and height must not be 0. For a 1920 wide target, x = 480 and a 960 wide viewport give
    // 0.25 and 0.5.
    out[0] = core::f32(x) / core::f32(width);
    out[1] = core::f32(y) / core::f32(height);
    out[2] = core::f32(viewportWidth) / core::f32(width);
    out[3] = core::f32(viewportHeight) / core::f32(height);
}

void ProjectionTerms(core::Float4x4 const& projection, core::f32 (&offset)[2], core::f32& scaleX,
                     core::f32& scaleY) noexcept
{
    core::f32 const* p = projection.Data();
    // The offset is added to the clip-space coordinate before dividing by the scale. Orthographic
    // example: scale 2 and p[12] = 0.5 give offset -0.5, so clip x = 1 leads back to view x =
    // 0.25.
    offset[0] = p[15] == 0.0f ? p[8] : -p[12];
    offset[1] = p[15] == 0.0f ? p[9] : -p[13];
    scaleX = p[0];
    scaleY = p[5];
}

u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept
{
    // An empty list gives 0, and a name listed twice counts twice.
    u64 sum = 0;
    for (StringView name : names)
        sum += shaders.Version(name);
    return sum;
}

} // namespace foundation::render
