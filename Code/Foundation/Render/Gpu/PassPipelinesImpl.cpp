#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <atomic>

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

namespace
{

std::atomic<bool> g_parallelPassPipelines{false};

// A pipeline description with the colour targets it points at.
struct FullscreenPipelineState
{
    rhi::ColorTargetState targets[8];
    rhi::RenderPipelineDesc pipeline;
};

// False when either stage of the shader is missing or there are too many targets.
bool DescribeFullscreenPipeline(shaders::ShaderSystem& shaders, FullscreenPipelineDesc const& desc,
                                FullscreenPipelineState& state)
{
    StringView const vertexShader = desc.vertexShader.IsEmpty() ? desc.shader : desc.vertexShader;
    rhi::ShaderModule* vertex = shaders.GetVariant(vertexShader, shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = shaders.GetVariant(desc.shader, shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr || desc.targets.Size() > 8)
        return false;
    rhi::ColorTargetState* const targets = state.targets;
    usize count = 1;
    targets[0].format = desc.format;
    targets[0].blend = desc.blend;
    if (!desc.targets.IsEmpty())
    {
        count = desc.targets.Size();
        for (usize i = 0; i < count; ++i)
            targets[i] = rhi::ColorTargetState{desc.targets[i], {}, rhi::ColorWriteMask::All};
    }
    targets[0].writeMask = rhi::ColorWriteMask::All;
    rhi::RenderPipelineDesc& pipeline = state.pipeline;
    pipeline.layout = desc.layout;
    pipeline.vertexModule = vertex;
    pipeline.fragment = rhi::FragmentState{pixel, {}, {targets, count}};
    pipeline.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    pipeline.primitive.cullMode = rhi::CullMode::None;
    pipeline.depthStencil = desc.depthStencil;
    pipeline.label = desc.label;
    return true;
}

rhi::RenderPipeline* CreateDescribed(rhi::Device& device, FullscreenPipelineState const& state)
{
    rhi::RenderPipeline* out = nullptr;
    if (device.CreateRenderPipeline(state.pipeline, out) != core::ErrorCode::Ok)
        return nullptr;
    return out;
}

} // namespace

rhi::RenderPipeline* CreateFullscreenPipeline(rhi::Device& device, shaders::ShaderSystem& shaders,
                                              FullscreenPipelineDesc const& desc)
{
    FullscreenPipelineState state;
    if (!DescribeFullscreenPipeline(shaders, desc, state))
        return nullptr;
    return CreateDescribed(device, state);
}

void SetParallelPassPipelineCreation(bool parallel) noexcept
{
    g_parallelPassPipelines.store(parallel, std::memory_order_relaxed);
}

void CreateFullscreenPipelines(rhi::Device& device, shaders::ShaderSystem& shaders,
                               core::Span<FullscreenPipelineDesc const> descs, rhi::RenderPipeline** out)
{
    constexpr usize kMaxSideBySide = 8;
    core::JobSystem* const jobs = g_parallelPassPipelines.load(std::memory_order_relaxed) ? core::GlobalJobs() : nullptr;
    if (jobs == nullptr || jobs->WorkerCount() == 0 || descs.Size() < 2 || descs.Size() > kMaxSideBySide)
    {
        for (usize i = 0; i < descs.Size(); ++i)
            out[i] = CreateFullscreenPipeline(device, shaders, descs[i]);
        return;
    }
    // The shader system is asked on this thread; only the device calls,
    // each into its own slot, run at once.
    FullscreenPipelineState states[kMaxSideBySide];
    bool described[kMaxSideBySide] = {};
    for (usize i = 0; i < descs.Size(); ++i)
        described[i] = DescribeFullscreenPipeline(shaders, descs[i], states[i]);
    jobs->ParallelFor(
        unsigned(descs.Size()),
        [&](unsigned i) { out[i] = described[i] ? CreateDescribed(device, states[i]) : nullptr; }, 1);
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
