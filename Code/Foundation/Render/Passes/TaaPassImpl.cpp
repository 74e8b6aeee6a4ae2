/*
 * Keeps a view's colour steady by drawing one full-screen pass that mixes it with the result
 * stored in that view's history slot. Setup has two steps: BeginInitialize makes the layouts and
 * samplers and queues the pipeline, and FinishInitialize checks the pipeline once the batch has
 * run. DeclareTaa refreshes the pipeline, the history and the bind-group cache before it records
 * the pass. The bind group itself is fetched later, inside the execute callback, where the graph's
 * views are looked up. When the pass cannot be declared, the caller gets its own colour handle
 * back and the frame goes on without it.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Gpu/ScreenPipelines.h"
#include "Foundation/Render/Passes/TaaPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;
using rhi::TextureFormat;

namespace
{

constexpr StringView kTaaShader = u8"taa";
// Idle age, in frames, that DeclareTaa passes to the bind-group cache's eviction.
constexpr u32 kTaaIdleFrames = 64;

} // namespace

TaaPass::TaaPass(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

TaaPass::~TaaPass()
{
    Shutdown();
}

void TaaPass::QueuePipeline(PipelineBatch& batch)
{
    // Target 0 is the resolved colour and target 1 the new history, so these formats must stay
    // equal to those of the textures DeclareTaa attaches.
    TextureFormat const targets[2] = {TextureFormat::RGBA16Float, TextureFormat::RGBA16Float};
    FullscreenPipelineDesc desc;
    desc.shader = kTaaShader;
    desc.label = kTaaShader;
    desc.layout = m_pipelineLayout;
    desc.targets = {targets, 2};
    batch.Queue(*m_device, *m_shaders, desc, m_pipeline);
}

int TaaPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

int TaaPass::FinishInitialize()
{
    // Only meaningful after the batch handed to BeginInitialize has run, since the pipeline is
    // built there.
    return m_pipeline == nullptr ? 1 : 0;
}

int TaaPass::BeginInitialize(PipelineBatch& batch)
{
    // The order is colour, previous history, velocity, depth, and EnsureBindGroup must list its
    // entries the same way. Only depth is marked unfilterable; it pairs with the first sampler,
    // the non-filtering point one.
    ScreenTextureBinding const textures[4] = {{}, {}, {}, {true, false}};
    bool const samplers[2] = {true, false};
    m_groupLayout = CreateScreenGroupLayout(*m_device, {textures, 4}, {samplers, 2}, u8"taa");
    m_pipelineLayout = CreateFullscreenPipelineLayout(*m_device, m_groupLayout, sizeof(TaaPushBlock), u8"taa");
    m_point = CreatePointClampSampler(*m_device, {});
    m_linear = CreateLinearClampSampler(*m_device, {});
    // On failure, whatever was created stays in the members for Shutdown to release.
    if (m_pipelineLayout == nullptr || m_point == nullptr || m_linear == nullptr)
        return 1;
    QueuePipeline(batch);
    // Remembered so that DeclareTaa rebuilds the pipeline only when the shader system reports
    // another version.
    m_version = m_shaders->Version(kTaaShader);
    return 0;
}

void TaaPass::Shutdown()
{
    // The groups go first because they refer to the history views, the samplers and the layout
    // destroyed below.
    m_groups.Clear([this](rhi::BindGroup* group) { m_device->DestroyBindGroup(group); });
    for (ViewHistory& history : m_history)
        DestroyHistory(*m_device, history);
    m_device->DestroyRenderPipeline(m_pipeline);
    // Cleared pointers keep a second run, such as the destructor's after an explicit Shutdown,
    // from destroying the same object twice.
    m_pipeline = nullptr;
    m_device->DestroySampler(m_point);
    m_point = nullptr;
    m_device->DestroySampler(m_linear);
    m_linear = nullptr;
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_pipelineLayout = nullptr;
    m_device->DestroyBindGroupLayout(m_groupLayout);
    m_groupLayout = nullptr;
}

void TaaPass::InvalidateHistory(u32 slot) noexcept
{
    m_history.Invalidate(slot);
}

RGHandle TaaPass::DeclareTaa(RenderGraph& graph, RGHandle color, RGHandle velocity, RGHandle depth, u32 historySlot,
                             u32 width, u32 height, f32 blend, f32 varianceGamma, f32 motionScale, f32 nearZ,
                             f32 farZ, bool orthographic)
{
    // The slot indexes the history array, and the sizes are divisors further down, so both are
    // checked before anything is touched.
    if (historySlot >= kMaxHistorySlots || width == 0 || height == 0)
        return color;
    u64 const version = m_shaders->Version(kTaaShader);
    if (version != m_version)
    {
        m_device->DestroyRenderPipeline(m_pipeline);
        PipelineBatch batch;
        QueuePipeline(batch);
        batch.Run();
        m_version = version;
    }
    if (m_pipeline == nullptr)
        return color;
    ViewHistory& history = *m_history.At(historySlot);
    if (!EnsureHistory(*m_device, history, width, height, u8"taa.history", m_retire))
        return color;

    // The cache's current frame is set before the eviction that measures idleness against it.
    // Evicted groups go through the retire queue's path because earlier frames may still be using
    // them.
    m_groups.SetFrame(AgingFrame(graph));
    m_groups.EvictIdle(kTaaIdleFrames, [this](rhi::BindGroup* group) { RetireBindGroup(*m_device, m_retire, group); });

    RGHandle const resolved =
        graph.CreateTransient(u8"taa.resolved", RGTextureDesc(TextureFormat::RGBA16Float, width, height));
    HistoryImport const imported = ImportHistory(graph, history, u8"taa.histPrev", u8"taa.histCur");

    TaaPushBlock push;
    // One texel in texture coordinates: a width of 1920 gives about 0.00052.
    push.texelSize[0] = 1.0f / f32(width);
    push.texelSize[1] = 1.0f / f32(height);
    push.blend = blend;
    push.historyWeight = imported.weight;
    push.varianceGamma = varianceGamma;
    push.motionScale = motionScale;
    push.nearZ = nearZ;
    // A far plane that does not lie beyond the near one is replaced: near 0.1 with far 500 keeps
    // 500, near 0.1 with far 0 sends 1000.
    push.farZ = nearZ < farZ ? farZ : 1000.0f;
    push.orthographic = orthographic ? 1u : 0u;
    m_lastPush = push;

    rendergraph::RenderGraphPass* pass = graph.AddPass(u8"taa", RGPassType::Render);
    if (pass == nullptr)
        return color;
    rhi::RenderPipeline* const pipeline = m_pipeline;
    // The previous history's view doubles as the cache key, so views with different history slots
    // get bind groups of their own.
    rhi::TextureView* const key = imported.previousView;
    rhi::ClearColor const black{0.0f, 0.0f, 0.0f, 1.0f};
    // The new history is read by the next frame, a use this frame's graph cannot see, hence
    // NeverCull.
    PassBuilder(*pass)
        .SetColorTarget(0, resolved, rhi::LoadOp::Clear, rhi::StoreOp::Store, black)
        .SetColorTarget(1, imported.current, rhi::LoadOp::Clear, rhi::StoreOp::Store, black)
        .ReadTexture(color)
        .ReadTexture(imported.previous)
        .ReadTexture(velocity)
        .ReadTexture(depth)
        .NeverCull()
        .SetExecute(
            [this, &graph, pipeline, key, color, velocity, depth, push](rhi::RenderPassEncoder& encoder)
            {
                // Runs when the graph executes, so both the graph and this pass must outlive the
                // declaration. Generations travel with the views so that a recreated texture can
                // be told from its predecessor at the same address.
                BindGroupInputs<3> inputs;
                inputs.views[0] = graph.GetTextureView(color);
                inputs.views[1] = graph.GetTextureView(velocity);
                inputs.views[2] = SampledView(graph, depth);
                inputs.generations[0] = graph.GetTextureGeneration(color);
                inputs.generations[1] = graph.GetTextureGeneration(velocity);
                inputs.generations[2] = graph.GetTextureGeneration(depth);
                rhi::BindGroup* group = EnsureBindGroup(key, inputs);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
    return resolved;
}

rhi::BindGroup* TaaPass::EnsureBindGroup(rhi::TextureView* key, BindGroupInputs<3> const& inputs)
{
    if (key == nullptr || inputs.views[0] == nullptr || inputs.views[1] == nullptr || inputs.views[2] == nullptr)
        return nullptr;
    // The key is also a bound texture: it fills binding 1, between colour and velocity, which is
    // why the inputs carry three views while the layout has four.
    rhi::BindGroupEntry const entries[6] = {
        rhi::BindGroupEntry::TextureEntry(inputs.views[0]), rhi::BindGroupEntry::TextureEntry(key),
        rhi::BindGroupEntry::TextureEntry(inputs.views[1]), rhi::BindGroupEntry::TextureEntry(inputs.views[2]),
        rhi::BindGroupEntry::SamplerEntry(m_point),         rhi::BindGroupEntry::SamplerEntry(m_linear)};
    return EnsureCachedGroup(*m_device, m_retire, m_groups, key, inputs, m_groupLayout, {entries, 6}, kTaaShader);
}

} // namespace foundation::render
