#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"

#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::materials
{

PipelineStateCache::PipelineStateCache(shaders::ShaderSystem& shaders, rhi::Device& device, u32 framesInFlight,
                                       core::IAllocator& allocator)
    : m_shaders(shaders), m_device(device), m_framesInFlight(framesInFlight != 0 ? framesInFlight : 1),
      m_entries(allocator), m_retired(allocator)
{
}

PipelineStateCache::~PipelineStateCache()
{
    Clear();
    ReleaseRetired();
}

bool PipelineStateCache::Entry::Matches(PipelineConfig const& request, rhi::PipelineLayout const* requestLayout,
                                        rhi::TextureFormat requestFormat) const noexcept
{
    return layout == requestLayout && format == requestFormat && shaderName.View() == request.shader &&
           config.StateEquals(request);
}

u64 PipelineStateCache::KeyOf(PipelineConfig const& config, rhi::PipelineLayout const* layout,
                              rhi::TextureFormat format) noexcept
{
    return KeyOf(config, shaders::ShaderNameHash(config.shader), layout, format);
}

u64 PipelineStateCache::NameHash(StringView name) noexcept
{
    return core::WordHash64(name.Data(), name.Size());
}

u64 PipelineStateCache::KeyOf(PipelineConfig const& config, u64 nameHash, rhi::PipelineLayout const* layout,
                              rhi::TextureFormat format) noexcept
{
    u64 key = config.HashCode(nameHash);
    key = key * 31 + reinterpret_cast<std::uintptr_t>(layout);
    key = key * 31 + u64(u32(format));
    return key;
}

rhi::CullMode PipelineStateCache::CullFor(CullModeConfig cull) noexcept
{
    switch (cull)
    {
    case CullModeConfig::Back:
        return rhi::CullMode::Back;
    case CullModeConfig::Front:
        return rhi::CullMode::Front;
    default:
        return rhi::CullMode::None;
    }
}

rhi::RenderPipeline* PipelineStateCache::GetPipeline(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                                     rhi::TextureFormat format)
{
    u64 const key = KeyOf(config, NameHash(config.shader), layout, format);
    // No version changed since the entry was last checked: its version is still current.
    u64 const serial = m_shaders.VersionSerial();
    core::Array<Entry>* bucket = m_entries.Find(key);
    if (bucket != nullptr)
    {
        for (Entry& entry : *bucket)
        {
            if (!entry.Matches(config, layout, format))
                continue;
            if (entry.serial == serial)
                return entry.pipeline;
            u64 const version = m_shaders.Version(config.shader);
            entry.serial = serial;
            if (entry.version == version)
                return entry.pipeline;
            if (entry.pipeline != nullptr)
                m_retired.PushBack(Retired{entry.pipeline, m_framesInFlight});
            entry.pipeline = Build(config, layout, format);
            entry.version = version;
            return entry.pipeline;
        }
    }
    else
    {
        bucket = &m_entries.InsertNew(key, core::Array<Entry>(m_entries.GetAllocator()));
    }
    Entry entry;
    entry.shaderName = String(config.shader, m_entries.GetAllocator());
    entry.config = config;
    entry.config.shader = StringView();
    entry.layout = layout;
    entry.format = format;
    entry.version = m_shaders.Version(config.shader);
    entry.serial = serial;
    entry.pipeline = Build(config, layout, format);
    rhi::RenderPipeline* const pipeline = entry.pipeline;
    bucket->PushBack(static_cast<Entry&&>(entry));
    ++m_size;
    return pipeline;
}

rhi::RenderPipeline* PipelineStateCache::Build(PipelineConfig const& config, rhi::PipelineLayout* layout,
                                               rhi::TextureFormat format)
{
    ++m_buildAttempts;
    rhi::RenderPipelineDesc desc;
    desc.layout = layout;
    desc.vertexModule = m_shaders.GetVariant(config.shader, shaders::ShaderStage::Vertex, config.flags);
    if (desc.vertexModule == nullptr)
        return nullptr;

    rhi::VertexBufferLayout buffers[3];
    u32 const bufferCount = VertexLayoutHelper::VertexBuffers(config, buffers);
    desc.vertexBuffers = core::Span<rhi::VertexBufferLayout const>(buffers, bufferCount);

    rhi::ColorTargetState targets[kMaxPipelineColorTargets];
    u32 const targetCount = config.colorCount < kMaxPipelineColorTargets ? config.colorCount : kMaxPipelineColorTargets;
    if (config.depthOnly == 0)
    {
        rhi::FragmentState fragment;
        fragment.fragmentModule = m_shaders.GetVariant(config.shader, shaders::ShaderStage::Fragment, config.flags);
        if (fragment.fragmentModule == nullptr)
            return nullptr;
        auto const writeMask = static_cast<rhi::ColorWriteMask>(config.writeMask & 0x0F);
        for (u32 i = 0; i < targetCount; ++i)
        {
            targets[i].format = config.colorFormats[i];
            targets[i].writeMask = config.writeAllTargets != 0 ? writeMask : rhi::ColorWriteMask::None;
        }
        if (targetCount != 0)
        {
            targets[0].format = format != rhi::TextureFormat::Undefined ? format : config.colorFormats[0];
            targets[0].blend = BlendFor(config.blend);
            targets[0].writeMask = writeMask;
        }
        fragment.colorTargets = core::Span<rhi::ColorTargetState const>(targets, targetCount);
        desc.fragment = fragment;
    }

    desc.primitive.topology = config.topology;
    desc.primitive.frontFace = config.frontFace == 0 ? rhi::FrontFace::CounterClockwise : rhi::FrontFace::Clockwise;
    desc.primitive.cullMode = CullFor(config.cull);
    desc.primitive.fillMode = config.polygonMode == 0 ? rhi::FillMode::Solid : rhi::FillMode::Wireframe;
    desc.primitive.depthClip = true;

    if (config.depth != DepthMode::Disabled)
    {
        rhi::DepthStencilState depth;
        depth.format = config.depthFormat;
        depth.depthTestEnabled = config.depth == DepthMode::ReadWrite || config.depth == DepthMode::ReadOnly;
        depth.depthWriteEnabled = config.depth == DepthMode::ReadWrite || config.depth == DepthMode::WriteOnly;
        depth.depthCompare = config.depthCompare;
        depth.stencilEnabled = false;
        depth.stencilReadMask = 0xFF;
        depth.stencilWriteMask = 0xFF;
        depth.depthBias = config.depthBias;
        depth.depthBiasSlopeScale = config.depthBiasSlopeScale;
        depth.depthBiasClamp = 0.0f;
        desc.depthStencil = depth;
    }

    desc.sampleCount = config.sampleCount;
    desc.sampleMask = 0xFFFFFFFFu;
    desc.alphaToCoverage = false;
    desc.cache = nullptr;

    rhi::RenderPipeline* pipeline = nullptr;
    if (m_device.CreateRenderPipeline(desc, pipeline) != rhi::ErrorCode::Ok)
        return nullptr;
    return pipeline;
}

void PipelineStateCache::TickRetired()
{
    for (usize i = 0; i < m_retired.Size();)
    {
        Retired& retired = m_retired[i];
        if (retired.framesLeft > 1)
        {
            --retired.framesLeft;
            ++i;
            continue;
        }
        m_device.DestroyRenderPipeline(retired.pipeline);
        m_retired.RemoveAtSwap(i);
    }
}

void PipelineStateCache::ReleaseRetired()
{
    for (Retired& retired : m_retired)
        m_device.DestroyRenderPipeline(retired.pipeline);
    m_retired.Clear();
}

void PipelineStateCache::Clear()
{
    for (auto& bucket : m_entries)
        for (Entry& entry : bucket.value)
            if (entry.pipeline != nullptr)
                m_device.DestroyRenderPipeline(entry.pipeline);
    m_entries.Clear();
    m_size = 0;
}

} // namespace foundation::materials
