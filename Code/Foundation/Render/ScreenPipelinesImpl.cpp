#include "Foundation/Render/ScreenPipelines.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

rhi::RenderPipeline* CreateScreenPipeline(rhi::Device& device, shaders::ShaderSystem& shaders,
                                          ScreenPipelineDesc const& desc)
{
    rhi::ShaderModule* vertex = shaders.GetVariant(desc.shader, shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = shaders.GetVariant(desc.shader, shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr || desc.layout == nullptr || desc.targets.Size() > 8)
        return nullptr;
    rhi::ColorTargetState targets[8];
    for (usize i = 0; i < desc.targets.Size(); ++i)
    {
        targets[i].format = desc.targets[i];
        targets[i].writeMask = rhi::ColorWriteMask::All;
    }
    rhi::RenderPipelineDesc pipeline;
    pipeline.layout = desc.layout;
    pipeline.vertexModule = vertex;
    pipeline.fragment = rhi::FragmentState{pixel, {}, {targets, desc.targets.Size()}};
    pipeline.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    pipeline.primitive.cullMode = rhi::CullMode::None;
    pipeline.depthStencil = desc.depthStencil;
    pipeline.label = desc.shader;
    rhi::RenderPipeline* out = nullptr;
    if (device.CreateRenderPipeline(pipeline, out) != core::ErrorCode::Ok)
        return nullptr;
    return out;
}

rhi::PipelineLayout* CreateScreenPipelineLayout(rhi::Device& device, rhi::BindGroupLayout* group, u32 pushBytes,
                                                StringView label)
{
    if (group == nullptr)
        return nullptr;
    rhi::PushConstantRange const push{rhi::ShaderStage::Fragment, 0, pushBytes, 0};
    rhi::PipelineLayoutDesc desc;
    desc.bindGroupLayouts = {&group, 1};
    if (pushBytes != 0)
        desc.pushConstantRanges = {&push, 1};
    desc.label = label;
    rhi::PipelineLayout* layout = nullptr;
    if (device.CreatePipelineLayout(desc, layout) != core::ErrorCode::Ok)
        return nullptr;
    return layout;
}

rhi::BindGroupLayout* CreateScreenGroupLayout(rhi::Device& device, core::Span<ScreenTextureBinding const> textures,
                                              core::Span<bool const> samplerNonFiltering, StringView label,
                                              bool storageBuffer, u32 bufferStride)
{
    rhi::BindGroupLayoutEntry entries[16];
    usize count = 0;
    if (textures.Size() + samplerNonFiltering.Size() + 1 > 16)
        return nullptr;
    for (usize i = 0; i < textures.Size(); ++i)
    {
        rhi::BindGroupLayoutEntry entry = rhi::BindGroupLayoutEntry::SampledTexture(
            u32(i), rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2);
        entry.multisampled = textures[i].multisampled;
        if (textures[i].unfilterable || textures[i].multisampled)
            entry.sampleType = rhi::TextureSampleType::UnfilterableFloat;
        entries[count++] = entry;
    }
    for (usize i = 0; i < samplerNonFiltering.Size(); ++i)
    {
        rhi::BindGroupLayoutEntry entry = rhi::BindGroupLayoutEntry::Sampler(u32(i), rhi::ShaderStage::Fragment);
        entry.nonFiltering = samplerNonFiltering[i];
        entries[count++] = entry;
    }
    if (storageBuffer)
        entries[count++] = rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Fragment, true, bufferStride);
    rhi::BindGroupLayout* layout = nullptr;
    if (device.CreateBindGroupLayout({{entries, count}, label}, layout) != core::ErrorCode::Ok)
        return nullptr;
    return layout;
}

void DrawScreen(rhi::RenderPassEncoder& encoder, rhi::RenderPipeline* pipeline, rhi::BindGroup* group,
                void const* push, u32 pushBytes)
{
    encoder.SetPipeline(pipeline);
    encoder.SetBindGroup(0, group, {});
    if (pushBytes != 0)
        encoder.SetPushConstants(rhi::ShaderStage::Fragment, 0, pushBytes, push);
    encoder.Draw(3, 1, 0, 0);
}

u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept
{
    u64 sum = 0;
    for (StringView name : names)
        sum += shaders.Version(name);
    return sum;
}

} // namespace foundation::render
