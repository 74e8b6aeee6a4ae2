/*
 * Renders screen-space reflections in two fullscreen passes that are added to a render graph on
 * each declaration. The trace pass turns colour, depth, normal, material and albedo into a
 * reflection image; the resolve pass combines that image with the slot's history and the scene,
 * writing a new scene image and the next history together. Initialization must create layouts and
 * samplers before pipelines are queued, and the batch must run before the pipelines are checked.
 * Declaring rebuilds pipelines after a shader change and ages the bind group caches, while the
 * groups themselves are looked up later, when the graph executes the passes. A declaration that
 * cannot go ahead returns the input colour, so the caller can use the result either way.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Gpu/ScreenPipelines.h"
#include "Foundation/Render/Passes/SsrPass.h"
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
using rendergraph::RGTextureDesc;
using rhi::TextureFormat;

namespace
{

// Index 0 is the trace shader and index 1 the resolve shader. The same array feeds the pipeline
// descriptions and the version sum, so a change to either shader triggers a rebuild of both
// pipelines.
constexpr StringView kSsrNames[2] = {u8"ssr", u8"ssr_resolve"};
constexpr u32 kSsrIdleFrames = 64;
constexpr rhi::ClearColor kSsrBlack{0.0f, 0.0f, 0.0f, 1.0f};

} // namespace

// Keeps only the addresses, so the device and the shader system must outlive the pass: the
// destructor still destroys objects through the device.
SsrPass::SsrPass(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

SsrPass::~SsrPass()
{
    Shutdown();
}

void SsrPass::QueuePipelines(PipelineBatch& batch)
{
    // The resolve pass writes two targets, the scene and the new history. These formats must match
    // the textures bound as colour targets 0 and 1 in DeclareSsr.
    TextureFormat const formats[2] = {TextureFormat::RGBA16Float, TextureFormat::RGBA16Float};
    FullscreenPipelineDesc descs[2];
    descs[0].shader = kSsrNames[0];
    descs[0].label = kSsrNames[0];
    descs[0].layout = m_traceLayout;
    descs[0].format = TextureFormat::RGBA16Float;
    // The copy has to come before the overrides below; whatever is not overridden, such as the
    // format, stays shared with the trace pipeline.
    descs[1] = descs[0];
    descs[1].shader = kSsrNames[1];
    descs[1].label = kSsrNames[1];
    descs[1].layout = m_resolveLayout;
    descs[1].targets = {formats, 2};
    batch.Queue(*m_device, *m_shaders, descs[0], m_trace);
    batch.Queue(*m_device, *m_shaders, descs[1], m_resolve);
}

// Used for shader reloads. Layouts and samplers are left alone, so only the two pipelines are
// replaced and cached bind groups still fit their layouts.
bool SsrPass::MakePipelines()
{
    PipelineBatch batch;
    QueuePipelines(batch);
    batch.Run();
    return FinishInitialize() == 0;
}

void SsrPass::DestroyPipelines()
{
    m_device->DestroyRenderPipeline(m_trace);
    m_device->DestroyRenderPipeline(m_resolve);
}

int SsrPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Meaningful only once the batch has run, because the pipelines are merely queued before that.
// Returns 0 when both exist and 1 when either is missing.
int SsrPass::FinishInitialize()
{
    return m_trace != nullptr && m_resolve != nullptr ? 0 : 1;
}

int SsrPass::BeginInitialize(PipelineBatch& batch)
{
    // Slot order is colour, depth, normal, material, albedo, matching the entries in
    // EnsureTraceGroup. Only slot 1, the depth image, departs from the default binding.
    ScreenTextureBinding const traceTextures[5] = {{}, {true, false}, {}, {}, {}};
    ScreenTextureBinding const resolveTextures[4] = {};
    bool const traceSamplers[2] = {true, false};
    bool const resolveSamplers[2] = {false, false};
    m_traceGroupLayout = CreateScreenGroupLayout(*m_device, {traceTextures, 5}, {traceSamplers, 2}, u8"ssr");
    m_traceLayout = CreateFullscreenPipelineLayout(*m_device, m_traceGroupLayout, sizeof(SsrTracePushBlock), u8"ssr");
    m_resolveGroupLayout =
        CreateScreenGroupLayout(*m_device, {resolveTextures, 4}, {resolveSamplers, 2}, u8"ssr_resolve");
    m_resolveLayout = CreateFullscreenPipelineLayout(*m_device, m_resolveGroupLayout, sizeof(SsrResolvePushBlock),
                                                     u8"ssr_resolve");
    m_point = CreatePointClampSampler(*m_device, u8"ssr.sampler");
    m_linear = CreateLinearClampSampler(*m_device, u8"ssr.linear");
    if (m_traceLayout == nullptr || m_resolveLayout == nullptr || m_point == nullptr || m_linear == nullptr)
        return 1;
    // Records the version the pipelines are about to be built from, so the first DeclareSsr does
    // not rebuild them without need.
    m_version = ShaderVersionSum(*m_shaders, {kSsrNames, 2});
    QueuePipelines(batch);
    return 0;
}

void SsrPass::Shutdown()
{
    // Bind groups are destroyed at once here instead of being retired, so the device must have
    // finished with them. Groups go before the samplers and layouts they refer to, and pipelines
    // before their layouts.
    auto destroy = [this](rhi::BindGroup* group) { m_device->DestroyBindGroup(group); };
    m_traceGroups.Clear(destroy);
    m_resolveGroups.Clear(destroy);
    m_retired.DestroyAll(*m_device);
    for (ViewHistory& history : m_history)
        DestroyHistory(*m_device, history);
    DestroyPipelines();
    m_device->DestroySampler(m_point);
    m_device->DestroySampler(m_linear);
    m_device->DestroyPipelineLayout(m_traceLayout);
    m_device->DestroyPipelineLayout(m_resolveLayout);
    m_device->DestroyBindGroupLayout(m_traceGroupLayout);
    m_device->DestroyBindGroupLayout(m_resolveGroupLayout);
}

void SsrPass::Tick(u32 frame)
{
    // A false result skips both cache sweeps for this call.
    if (!m_retired.Tick(*m_device, frame))
        return;
    m_traceGroups.EvictIdle(frame, kSsrIdleFrames, m_retired);
    // The frame must be set first, since this cache's EvictIdle takes no frame argument of its
    // own.
    m_resolveGroups.SetFrame(frame);
    m_resolveGroups.EvictIdle(kSsrIdleFrames, [this](rhi::BindGroup* group) { m_retired.Retire(group); });
}

void SsrPass::InvalidateHistory(u32 slot) noexcept
{
    m_history.Invalidate(slot);
}

// Folds four texture generations into one key. When a texture is recreated its generation changes
// and so does the key, which stops a group built on the old texture from being reused even if the
// new view has the same address. The multiplication may wrap, which is well defined for unsigned
// values.
u64 SsrPass::Combine(RenderGraph& graph, RGHandle a, RGHandle b, RGHandle c, RGHandle d)
{
    u64 const g0 = graph.GetTextureGeneration(a);
    u64 const g1 = graph.GetTextureGeneration(b);
    u64 const g2 = graph.GetTextureGeneration(c);
    u64 const g3 = graph.GetTextureGeneration(d);
    return (((((g0 ^ g1) * kGenerationPrime) ^ g2) * kGenerationPrime) ^ g3) * kGenerationPrime;
}

SsrTracePushBlock SsrPass::MakeTracePushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection,
                                              Params const& params, u32 width, u32 height, i32 viewportX,
                                              i32 viewportY, u32 viewportWidth, u32 viewportHeight, bool flipY)
{
    SsrTracePushBlock push;
    std::memcpy(push.inverseProjection, inverseProjection.Data(), sizeof(push.inverseProjection));
    NormalisedViewport(push.viewport, width, height, viewportX, viewportY, viewportWidth, viewportHeight);
    ProjectionTerms(projection, push.projectionOffset, push.projectionScaleX, push.projectionScaleY);
    push.traceParam1 = params.traceParam1;
    push.intensity = params.intensity;
    // Zero, negative and NaN values all fail the comparison and become 0.0001, so the first step
    // always has some length and later steps have something to grow from.
    push.traceParam2 = params.traceParam2 > 0.0001f ? params.traceParam2 : 0.0001f;
    push.traceParam3 = params.traceParam3;
    // At least one step is taken: -3 and 0 both become 1, while 96 stays 96.
    push.maxSteps = params.maxSteps > 1 ? params.maxSteps : 1;
    push.flipY = flipY ? 1.0f : -1.0f;
    push.sharedParam = params.sharedParam;
    // A NaN fails the comparison and becomes 0.
    push.traceParam4 = params.traceParam4 > 0.0f ? params.traceParam4 : 0.0f;
    return push;
}

RGHandle SsrPass::DeclareSsr(RenderGraph& graph, RGHandle color, RGHandle depth, RGHandle normal, RGHandle material,
                             RGHandle albedo, RGHandle velocity, u32 width, u32 height, i32 viewportX, i32 viewportY,
                             u32 viewportWidth, u32 viewportHeight, Float4x4 const& inverseProjection,
                             Float4x4 const& projection, Params const& params, u32 historySlot)
{
    // The slot is checked before it is used to index the histories, and a zero size would
    // otherwise divide by zero in the texel size below.
    if (width == 0 || height == 0 || historySlot >= kMaxHistorySlots)
        return color;
    u64 const version = ShaderVersionSum(*m_shaders, {kSsrNames, 2});
    if (version != m_version)
    {
        DestroyPipelines();
        if (!MakePipelines())
            core::Logf(core::LogLevel::Warning, u8"Render",
                       u8"SSR pipelines failed to rebuild after shader reload - the pass is OFF (shader/binary "
                       u8"mismatch? restart with a rebuilt editor)");
        // Stored even when the rebuild fails, so the warning appears once per shader change and
        // not on every declaration. The null check below then keeps the pass off until the version
        // changes again.
        m_version = version;
    }
    if (m_trace == nullptr || m_resolve == nullptr)
        return color;
    Tick(AgingFrame(graph));

    RGHandle const reflections =
        graph.CreateTransient(u8"ssr.refl", RGTextureDesc(TextureFormat::RGBA16Float, width, height));
    m_lastTrace = MakeTracePushBlock(inverseProjection, projection, params, width, height, viewportX, viewportY,
                                     viewportWidth, viewportHeight, m_device->NeedsClipSpaceYFlip());
    rendergraph::RenderGraphPass* trace = graph.AddPass(u8"ssr.trace", RGPassType::Render);
    if (trace == nullptr)
        return color;
    rhi::RenderPipeline* const tracePipeline = m_trace;
    // Pipeline and constants are copied into the callback because it runs after this function
    // returns, and another view's declaration may have overwritten m_lastTrace by then. The graph
    // is captured by reference and must stay alive until execution.
    SsrTracePushBlock const tracePush = m_lastTrace;
    PassBuilder(*trace)
        .SetColorTarget(0, reflections, rhi::LoadOp::Clear, rhi::StoreOp::Store, kSsrBlack)
        .ReadTexture(color)
        .ReadTexture(depth)
        .ReadTexture(normal)
        .ReadTexture(material)
        .ReadTexture(albedo)
        .SetViewport(0, 0, width, height)
        .NeverCull()
        .SetExecute(
            [this, &graph, tracePipeline, tracePush, color, depth, normal, material,
             albedo](rhi::RenderPassEncoder& encoder)
            {
                rhi::TextureView* const views[5] = {graph.GetTextureView(color), SampledView(graph, depth),
                                                    graph.GetTextureView(normal), graph.GetTextureView(material),
                                                    graph.GetTextureView(albedo)};
                // Combine takes four handles, so the fifth generation is mixed in separately. All
                // five inputs thus affect the key.
                u64 const key = Combine(graph, color, depth, normal, material) ^ graph.GetTextureGeneration(albedo);
                rhi::BindGroup* group = EnsureTraceGroup(views, key);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, tracePipeline, group, &tracePush, sizeof(tracePush));
            });

    ViewHistory& history = *m_history.At(historySlot);
    // The trace is already in the graph at this point. On failure it stays there, but its output
    // goes unused and the caller keeps the unmodified colour.
    if (!EnsureHistory(*m_device, history, width, height, u8"ssr.history", nullptr))
        return color;
    RGHandle const scene =
        graph.CreateTransient(u8"ssr.scene", RGTextureDesc(TextureFormat::RGBA16Float, width, height));
    HistoryImport const imported = ImportHistory(graph, history, u8"ssr.histPrev", u8"ssr.histCur");

    SsrResolvePushBlock push;
    std::memcpy(push.viewport, tracePush.viewport, sizeof(push.viewport));
    // Size of one pixel in texture coordinates: a width of 1920 gives about 0.00052.
    push.texelSize[0] = 1.0f / f32(width);
    push.texelSize[1] = 1.0f / f32(height);
    push.resolveParam1 = params.resolveParam1;
    // Comes from the history import and not from the parameters; the configured weight travels
    // separately in resolveParam1.
    push.historyWeight = imported.weight;
    push.resolveParam2 = params.resolveParam2;
    push.resolveParam3 = params.resolveParam3;
    push.resolveFlag = params.resolveFlag ? 1u : 0u;
    push.sharedParam = params.sharedParam;
    push.resolveParam4 = params.resolveParam4;
    m_lastResolve = push;

    rendergraph::RenderGraphPass* resolve = graph.AddPass(u8"ssr.resolve", RGPassType::Render);
    if (resolve == nullptr)
        return color;
    rhi::RenderPipeline* const resolvePipeline = m_resolve;
    // The previous history view is fixed at declaration and serves as the cache key. The other
    // three inputs are looked up during execution.
    rhi::TextureView* const key = imported.previousView;
    PassBuilder(*resolve)
        .SetColorTarget(0, scene, rhi::LoadOp::Clear, rhi::StoreOp::Store, kSsrBlack)
        .SetColorTarget(1, imported.current, rhi::LoadOp::Clear, rhi::StoreOp::Store, kSsrBlack)
        .ReadTexture(reflections)
        .ReadTexture(imported.previous)
        .ReadTexture(velocity)
        .ReadTexture(color)
        .NeverCull()
        .SetExecute(
            [this, &graph, resolvePipeline, push, key, reflections, velocity, color](rhi::RenderPassEncoder& encoder)
            {
                BindGroupInputs<3> inputs;
                // This order is relied on by EnsureResolveGroup, which places the history between
                // the reflections and the velocity.
                RGHandle const order[3] = {reflections, velocity, color};
                for (u32 i = 0; i < 3; ++i)
                {
                    inputs.views[i] = graph.GetTextureView(order[i]);
                    inputs.generations[i] = graph.GetTextureGeneration(order[i]);
                }
                rhi::BindGroup* group = EnsureResolveGroup(key, inputs);
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, resolvePipeline, group, &push, sizeof(push));
            });
    return scene;
}

rhi::BindGroup* SsrPass::EnsureTraceGroup(rhi::TextureView* const (&views)[5], u64 generationKey)
{
    for (rhi::TextureView* view : views)
    {
        if (view == nullptr)
            return nullptr;
    }
    rhi::BindGroupEntry const entries[7] = {
        rhi::BindGroupEntry::TextureEntry(views[0]), rhi::BindGroupEntry::TextureEntry(views[1]),
        rhi::BindGroupEntry::TextureEntry(views[2]), rhi::BindGroupEntry::TextureEntry(views[3]),
        rhi::BindGroupEntry::TextureEntry(views[4]), rhi::BindGroupEntry::SamplerEntry(m_point),
        rhi::BindGroupEntry::SamplerEntry(m_linear)};
    // The colour view is the cache key; the other four views and the generation key decide whether
    // the cached group still matches.
    return EnsureKeyedGroup(*m_device, m_traceGroups, m_retired, views[0], views + 1, generationKey,
                            m_traceGroupLayout, {entries, 7}, u8"ssr");
}

rhi::BindGroup* SsrPass::EnsureResolveGroup(rhi::TextureView* key, BindGroupInputs<3> const& inputs)
{
    if (key == nullptr || inputs.views[0] == nullptr || inputs.views[1] == nullptr || inputs.views[2] == nullptr)
        return nullptr;
    rhi::BindGroup* stale = nullptr;
    if (rhi::BindGroup* hit = m_resolveGroups.Find(key, inputs, stale))
        return hit;
    // The outdated group is retired and not destroyed on the spot, since commands recorded earlier
    // may still refer to it.
    m_retired.Retire(stale);
    // Texture slots are reflections, history, velocity, colour, followed by the point and linear
    // samplers, in step with the layout made in BeginInitialize.
    rhi::BindGroupEntry const entries[6] = {
        rhi::BindGroupEntry::TextureEntry(inputs.views[0]), rhi::BindGroupEntry::TextureEntry(key),
        rhi::BindGroupEntry::TextureEntry(inputs.views[1]), rhi::BindGroupEntry::TextureEntry(inputs.views[2]),
        rhi::BindGroupEntry::SamplerEntry(m_point),         rhi::BindGroupEntry::SamplerEntry(m_linear)};
    rhi::BindGroup* group = CreateBindGroup(*m_device, m_resolveGroupLayout, {entries, 6}, u8"ssr_resolve");
    // A failed creation is not cached, so the next execution tries again.
    if (group != nullptr)
        m_resolveGroups.Insert(key, group, inputs);
    return group;
}

} // namespace foundation::render
