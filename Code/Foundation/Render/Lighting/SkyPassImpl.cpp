/*
 * Draws the sky in two stages: DeclareSky readies the pipeline and copies the view's values while
 * the graph is built, and the pass's callback fills the uniforms and draws when the graph
 * executes. Initialize must have succeeded first, as the pipeline and the bind groups use its
 * layouts and sampler. Each view and frame has its own bind slot, so a write for one draw does not
 * reach uniforms another still reads. Replaced pipelines are set aside for some frames, because
 * passes already declared or submitted may still use them.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

namespace
{

constexpr StringView kSkyShader = u8"sky";
// Enough for the frames in flight that may still draw with a replaced pipeline.
constexpr u32 kRetireFrames = 3;

} // namespace

SkyPass::SkyPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1)
{
}

SkyPass::~SkyPass()
{
    Shutdown();
}

// Returns 0 on success and 1 when a layout or the sampler could not be made.
int SkyPass::Initialize()
{
    // EnsureBindGroup lists its resources without binding numbers, so this order of uniforms,
    // texture and sampler must be the same there.
    rhi::BindGroupLayoutEntry const entries[] = {
        rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Vertex | rhi::ShaderStage::Fragment),
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::Cube),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (!CreateFullscreenLayouts(*m_device, {entries, 3}, u8"sky", 0, m_groupLayout, m_pipelineLayout))
        return 1;
    m_sampler = CreateLinearClampSampler(*m_device, u8"sky.sampler");
    return m_sampler == nullptr ? 1 : 0;
}

// One pipeline is held at a time, keyed by both formats, the sample count and the shader version;
// a call that differs in one of them replaces it. Returns whether m_pipeline can be used with the
// given targets.
bool SkyPass::EnsurePipeline(rhi::TextureFormat color, rhi::TextureFormat depth, u32 samples)
{
    // Treated as 1 before the comparison, so that 0 and 1 share a pipeline.
    samples = samples == 0 ? 1 : samples;
    u64 const version = m_shaders->Version(kSkyShader);
    if (m_pipeline != nullptr && m_colorFormat == color && m_depthFormat == depth && m_sampleCount == samples &&
        m_version == version)
        return true;
    rhi::ShaderModule* vertex = m_shaders->GetVariant(kSkyShader, shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = m_shaders->GetVariant(kSkyShader, shaders::ShaderStage::Fragment, 0);
    // Without the shader the old pipeline stays, but only for the targets it was made for.
    if (vertex == nullptr || pixel == nullptr)
        return m_pipeline != nullptr && m_colorFormat == color && m_depthFormat == depth && m_sampleCount == samples;
    m_retired.Retire(m_pipeline, kRetireFrames);
    // The second format is fixed and must match the motion texture that DeclareSky attaches as
    // target 1.
    rhi::ColorTargetState const targets[2] = {{color, {}, rhi::ColorWriteMask::All},
                                              {rhi::TextureFormat::RG16Float, {}, rhi::ColorWriteMask::All}};
    rhi::RenderPipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.vertexModule = vertex;
    desc.fragment = rhi::FragmentState{pixel, {}, {targets, 2}};
    desc.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    desc.primitive.cullMode = rhi::CullMode::None;
    desc.primitive.depthClip = true;
    rhi::DepthStencilState depthState;
    depthState.format = depth;
    depthState.depthTestEnabled = true;
    // Writing has to stay off, since DeclareSky attaches the depth as a read-only target.
    depthState.depthWriteEnabled = false;
    // Reversed depth: the sky passes where the cleared far depth 0 is still stored.
    depthState.depthCompare = rhi::CompareFunction::GreaterEqual;
    desc.depthStencil = depthState;
    desc.sampleCount = samples;
    desc.label = u8"sky";
    if (m_device->CreateRenderPipeline(desc, m_pipeline) != core::ErrorCode::Ok)
        m_pipeline = nullptr;
    // The key is stored even after a failed creation; the null pipeline alone makes the next call
    // try again.
    m_colorFormat = color;
    m_depthFormat = depth;
    m_sampleCount = samples;
    m_version = version;
    return m_pipeline != nullptr;
}

// Runs while the pass is being recorded. It refreshes the slot's uniforms on every call but
// remakes the bind group only when the environment changed. Null, for a missing slot or a failed
// creation or mapping, means that the sky is not drawn.
rhi::BindGroup* SkyPass::EnsureBindGroup(BindSlot* slot, rhi::TextureView* environment, u64 key, GpuSky const& block)
{
    if (slot == nullptr)
        return nullptr;
    BindSlot& bind = *slot;
    // The buffer is made on the slot's first use and then kept, so an existing bind group stays
    // valid while the contents change.
    if (bind.uniforms == nullptr)
    {
        rhi::BufferDesc desc;
        desc.size = sizeof(GpuSky);
        desc.usage = rhi::BufferUsage::Uniform;
        desc.memory = rhi::MemoryLocation::CpuToGpu;
        desc.label = u8"sky.ubo";
        if (m_device->CreateBuffer(desc, bind.uniforms) != core::ErrorCode::Ok)
        {
            bind.uniforms = nullptr;
            return nullptr;
        }
    }
    void* mapped = bind.uniforms->Map();
    if (mapped == nullptr)
        return nullptr;
    // The copy comes before the early return below because the camera and the sun can change while
    // the environment stays the same.
    std::memcpy(mapped, &block, sizeof(block));
    bind.uniforms->Unmap();
    // The view's address alone is not enough: a new view may be allocated where a destroyed one
    // was. The key tells the two owners apart.
    if (bind.group != nullptr && bind.environmentView == environment && bind.environmentKey == key)
        return bind.group;
    // The slot was last used F frames ago; that frame has completed.
    m_device->DestroyBindGroup(bind.group);
    rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::BufferEntry(bind.uniforms, 0, sizeof(GpuSky)),
                                           rhi::BindGroupEntry::TextureEntry(environment),
                                           rhi::BindGroupEntry::SamplerEntry(m_sampler)};
    rhi::BindGroupDesc desc;
    desc.layout = m_groupLayout;
    desc.entries = {entries, 3};
    desc.label = u8"sky";
    if (m_device->CreateBindGroup(desc, bind.group) != core::ErrorCode::Ok)
    {
        bind.group = nullptr;
        bind.environmentView = nullptr;
        return nullptr;
    }
    bind.environmentView = environment;
    bind.environmentKey = key;
    return bind.group;
}

void SkyPass::DeclareSky(RenderGraph& graph, SkyDeclaration const& sky)
{
    // Done before the early return, so retired pipelines keep ageing while no sky can be drawn.
    m_retired.Tick(*m_device, AgingFrame(graph));
    if (!EnsurePipeline(sky.colorFormat, sky.depthFormat, sky.sampleCount) || sky.environmentView == nullptr)
        return;
    // With 3 frames in flight, frame 7 and view 2 give 7 % 3 + 2 * 3 = 7. View 16 is past the
    // fixed views and gives 64, which is no fixed slot, so the `own` key serves it instead.
    u32 const slot = SlotFor(sky.frameIndex, sky.viewIndex);
    u32 const viewIndex = sky.viewIndex;
    u64 const own = OwnSlotKey(sky.viewIndex, sky.frameIndex, m_framesInFlight);
    GpuSky block;
    block.inverseViewProjection = sky.inverseViewProjection;
    block.motionMatrix = sky.motionMatrix;
    block.cameraPosition = sky.cameraPosition;
    block.backgroundIntensity = sky.backgroundIntensity;
    block.sunDirection = sky.sunDirection;
    block.sunAngularSize = sky.sunAngularSize;
    block.sunColor = sky.sunColor;
    block.sunIntensity = sky.sunIntensity;
    block.jitter = sky.jitter;
    block.previousJitter = sky.previousJitter;
    block.clipYSign = m_device->NeedsClipSpaceYFlip() ? -1.0f : 1.0f;
    m_lastBlock = block;
    rhi::TextureView* const environment = sky.environmentView;
    // Copied because a later DeclareSky for other targets may replace m_pipeline before this pass
    // executes.
    rhi::RenderPipeline* const pipeline = m_pipeline;
    u64 const key = sky.environmentKey;
    if (rendergraph::RenderGraphPass* pass = graph.AddPass(u8"sky", RGPassType::Render))
    {
        // Both targets are loaded, not cleared, so pixels where the depth test rejects the sky
        // keep the scene's colour and motion. The subresource range applies to the colour target
        // alone.
        PassBuilder(*pass)
            .SetColorTarget(0, sky.color, rhi::LoadOp::Load, rhi::StoreOp::Store, {}, sky.colorRange)
            .SetColorTarget(1, sky.motion, rhi::LoadOp::Load, rhi::StoreOp::Store)
            .SetReadOnlyDepthTarget(sky.depth)
            .ReadTexture(sky.environment)
            .SetViewport(sky.viewportX, sky.viewportY, sky.viewportWidth, sky.viewportHeight)
            .NeverCull()
            .SetExecute(
                [this, environment, pipeline, viewIndex, slot, own, key, block](rhi::RenderPassEncoder& encoder)
                {
                    rhi::BindGroup* group = EnsureBindGroup(m_slots.Get(viewIndex, slot, own), environment, key, block);
                    // Without a bind group the pass still runs but draws nothing, and the loaded
                    // targets are stored unchanged.
                    if (group == nullptr)
                        return;
                    DrawFullscreen(encoder, pipeline, group, nullptr, 0);
                });
    }
}

// Nothing waits here, not even for the retired pipelines' remaining frames, so the GPU must be
// done with all of them. Bind groups go first, before the buffers, sampler and layout they were
// made from.
void SkyPass::Shutdown()
{
    if (m_device == nullptr)
        return;
    m_slots.Clear(
        [this](BindSlot& slot)
        {
            m_device->DestroyBindGroup(slot.group);
            m_device->DestroyBuffer(slot.uniforms);
        });
    m_device->DestroyRenderPipeline(m_pipeline);
    m_retired.DestroyAll(*m_device);
    m_device->DestroySampler(m_sampler);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_groupLayout);
}

} // namespace foundation::render
