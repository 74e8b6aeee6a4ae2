#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

bool StoresLinearValues(rhi::TextureFormat format) noexcept
{
    using F = rhi::TextureFormat;
    switch (format)
    {
    case F::R16Float:
    case F::R32Float:
    case F::RG16Float:
    case F::RG32Float:
    case F::RG11B10Ufloat:
    case F::RGBA16Float:
    case F::RGBA32Float:
    case F::RGBA8UnormSrgb:
    case F::BGRA8UnormSrgb:
    case F::BC1RGBAUnormSrgb:
    case F::BC2RGBAUnormSrgb:
    case F::BC3RGBAUnormSrgb:
    case F::BC7RGBAUnormSrgb:
    case F::ASTC4x4UnormSrgb:
    case F::ASTC5x5UnormSrgb:
    case F::ASTC6x6UnormSrgb:
    case F::ASTC8x8UnormSrgb:
        return true;
    default:
        return false;
    }
}

rhi::RenderPipeline* CreateFullscreenPipeline(rhi::Device& device, shaders::ShaderSystem& shaders,
                                              FullscreenPipelineDesc const& desc)
{
    rhi::RenderPipeline* pipeline = nullptr;
    PipelineBatch batch;
    batch.Queue(device, shaders, desc, pipeline);
    batch.Run();
    return pipeline;
}

rhi::PipelineLayout* CreateFullscreenPipelineLayout(rhi::Device& device, rhi::BindGroupLayout* group, u32 pushBytes,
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

bool CreateFullscreenLayouts(rhi::Device& device, core::Span<rhi::BindGroupLayoutEntry const> entries, StringView label,
                             u32 pushBytes, rhi::BindGroupLayout*& groupLayout, rhi::PipelineLayout*& pipelineLayout)
{
    if (device.CreateBindGroupLayout({entries, label}, groupLayout) != core::ErrorCode::Ok)
        return false;
    pipelineLayout = CreateFullscreenPipelineLayout(device, groupLayout, pushBytes, label);
    return pipelineLayout != nullptr;
}

void DrawFullscreen(rhi::RenderPassEncoder& encoder, rhi::RenderPipeline* pipeline, rhi::BindGroup* group,
                    void const* push, u32 pushBytes)
{
    encoder.SetPipeline(pipeline);
    // Layouts without a group (the BRDF lookup's) bind none.
    if (group != nullptr)
        encoder.SetBindGroup(0, group, {});
    if (pushBytes != 0)
        encoder.SetPushConstants(rhi::ShaderStage::Fragment, 0, pushBytes, push);
    encoder.Draw(3, 1, 0, 0);
}

namespace
{

rhi::Sampler* CreateClampSampler(rhi::Device& device, rhi::FilterMode filter, rhi::MipmapFilterMode mipFilter,
                                 StringView label)
{
    rhi::SamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    desc.mipmapFilter = mipFilter;
    desc.addressModeU = rhi::AddressMode::ClampToEdge;
    desc.addressModeV = rhi::AddressMode::ClampToEdge;
    desc.addressModeW = rhi::AddressMode::ClampToEdge;
    desc.lodMinClamp = 0.0f;
    desc.lodMaxClamp = 1000.0f;
    desc.label = label;
    rhi::Sampler* sampler = nullptr;
    if (device.CreateSampler(desc, sampler) != core::ErrorCode::Ok)
        return nullptr;
    return sampler;
}

} // namespace

rhi::Sampler* CreateLinearClampSampler(rhi::Device& device, StringView label)
{
    return CreateClampSampler(device, rhi::FilterMode::Linear, rhi::MipmapFilterMode::Linear, label);
}

rhi::Sampler* CreatePointClampSampler(rhi::Device& device, StringView label)
{
    return CreateClampSampler(device, rhi::FilterMode::Nearest, rhi::MipmapFilterMode::Nearest, label);
}

rhi::BindGroup* EnsureSingleViewBindGroup(rhi::Device& device, rhi::BindGroupLayout* layout, SingleViewBindSlot& slot,
                                          rhi::TextureView* view, u64 generation, rhi::Sampler* sampler,
                                          StringView label)
{
    if (view == nullptr)
        return nullptr;
    if (slot.group != nullptr && slot.view == view && slot.generation == generation)
        return slot.group;
    // A slot is rewritten only every F frames, so its old group is idle.
    device.DestroyBindGroup(slot.group);
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::TextureEntry(view),
                                           rhi::BindGroupEntry::SamplerEntry(sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = layout;
    desc.entries = {entries, sampler != nullptr ? 2u : 1u};
    desc.label = label;
    if (device.CreateBindGroup(desc, slot.group) != core::ErrorCode::Ok)
    {
        slot = SingleViewBindSlot{};
        return nullptr;
    }
    slot.view = view;
    slot.generation = generation;
    return slot.group;
}

void RetiredPipelines::Retire(rhi::RenderPipeline*& pipeline, u32 frames)
{
    m_list.Retire(pipeline, frames);
    pipeline = nullptr;
}

rhi::RenderPipeline* FormatPipelineCache::Get(rhi::Device& device, shaders::ShaderSystem& shaders,
                                              rhi::PipelineLayout* layout, rhi::TextureFormat format, u32 frame)
{
    m_retired.Tick(device, frame);
    u64 const version = shaders.Version(m_shader);
    Entry* chosen = nullptr;
    for (Entry& entry : m_entries)
    {
        if (entry.pipeline != nullptr && entry.format == format)
        {
            if (entry.version == version)
                return entry.pipeline;
            chosen = &entry;
            break;
        }
    }
    // Both stages first, so that a broken shader leaves every entry as it was.
    if (shaders.GetVariant(m_shader, shaders::ShaderStage::Vertex, 0) == nullptr ||
        shaders.GetVariant(m_shader, shaders::ShaderStage::Fragment, 0) == nullptr)
        return nullptr;
    if (chosen != nullptr)
    {
        device.DestroyRenderPipeline(chosen->pipeline);
    }
    else
    {
        for (Entry& entry : m_entries)
        {
            if (entry.pipeline == nullptr)
            {
                chosen = &entry;
                break;
            }
        }
        if (chosen == nullptr)
        {
            chosen = &m_entries[0];
            m_retired.Retire(chosen->pipeline, m_framesInFlight + 1);
        }
    }
    *chosen = Entry{};
    FullscreenPipelineDesc desc;
    desc.shader = m_shader;
    desc.label = m_label;
    desc.layout = layout;
    desc.format = format;
    rhi::RenderPipeline* pipeline = CreateFullscreenPipeline(device, shaders, desc);
    if (pipeline == nullptr)
        return nullptr;
    *chosen = Entry{pipeline, format, version};
    return pipeline;
}

void FormatPipelineCache::Destroy(rhi::Device& device)
{
    for (Entry& entry : m_entries)
    {
        device.DestroyRenderPipeline(entry.pipeline);
        entry = Entry{};
    }
    m_retired.DestroyAll(device);
}

} // namespace foundation::render
