/*
 * Builds a chain of full-screen passes that adds gathered indirect light to a scene colour.
 * DeclareSsgi shrinks the colour, traces against depth and normal, blurs the result and resolves
 * it with the history. Without denoising the resolve writes the returned scene itself; with it,
 * further blurs run on an intermediate image and a second resolve draw composites the scene. Push
 * data is fixed at declaration, while views and bind groups are looked up in the callbacks.
 * Replaced or idle bind groups go to a shared retire list that Tick advances, because frames in
 * flight may still use them.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Gpu/ScreenPipelines.h"
#include "Foundation/Render/Passes/SsgiPass.h"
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

// The order is trace, down, blur, resolve. QueuePipelines pairs these names by index with its
// layouts and pipeline members, so all three lists must change together.
constexpr StringView kNames[4] = {u8"ssgi", u8"ssgi_down", u8"ssgi_blur", u8"ssgi_resolve"};
// Each name serves both a denoise pass and the texture it writes. There are four, which is also
// the cap on iterations and the length of m_lastSteps.
constexpr StringView kDenoiseNames[4] = {u8"ssgi.denoise1", u8"ssgi.denoise2", u8"ssgi.denoise3", u8"ssgi.denoise4"};
constexpr u32 kSsgiIdleFrames = 64;
constexpr rhi::ClearColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The format has to stay equal to the one QueuePipelines gives the pipelines, since these textures
// are their colour targets.
RGTextureDesc Hdr(u32 width, u32 height) noexcept
{
    return RGTextureDesc(TextureFormat::RGBA16Float, width, height);
}

} // namespace

SsgiPass::SsgiPass(rhi::Device& device, shaders::ShaderSystem& shaders) : m_device(&device), m_shaders(&shaders) {}

SsgiPass::~SsgiPass()
{
    Shutdown();
}

// Hands the batch references to the four pipeline members; they are filled by the time the batch
// has run, so this object must stay where it is until then.
void SsgiPass::QueuePipelines(PipelineBatch& batch)
{
    rhi::PipelineLayout* const layouts[4] = {m_traceLayout, m_downLayout, m_blurLayout, m_resolveLayout};
    TextureFormat const two[2] = {TextureFormat::RGBA16Float, TextureFormat::RGBA16Float};
    FullscreenPipelineDesc descs[4];
    for (u32 i = 0; i < 4; ++i)
    {
        descs[i].format = TextureFormat::RGBA16Float;
        descs[i].shader = kNames[i];
        descs[i].label = kNames[i];
        descs[i].layout = layouts[i];
    }
    // The resolve shader writes two targets, the image and the new history, so it gets a target
    // list on top of the single format set in the loop.
    descs[3].targets = {two, 2};
    rhi::RenderPipeline** const slots[4] = {&m_trace, &m_down, &m_blur, &m_resolve};
    for (u32 i = 0; i < 4; ++i)
        batch.Queue(*m_device, *m_shaders, descs[i], *slots[i]);
}

// Rebuilds just the pipelines after a shader reload; the layouts, samplers and dummy buffer from
// BeginInitialize are kept.
bool SsgiPass::MakePipelines()
{
    PipelineBatch batch;
    QueuePipelines(batch);
    batch.Run();
    return FinishInitialize() == 0;
}

void SsgiPass::DestroyPipelines()
{
    m_device->DestroyRenderPipeline(m_trace);
    m_device->DestroyRenderPipeline(m_down);
    m_device->DestroyRenderPipeline(m_blur);
    m_device->DestroyRenderPipeline(m_resolve);
}

int SsgiPass::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Meaningful once the batch has run. A single missing pipeline counts as failure, because
// DeclareSsgi needs all four.
int SsgiPass::FinishInitialize()
{
    return m_trace != nullptr && m_down != nullptr && m_blur != nullptr && m_resolve != nullptr ? 0 : 1;
}

int SsgiPass::BeginInitialize(PipelineBatch& batch)
{
    // In these tables the second texture of trace and blur is depth, which is marked apart from
    // the filterable colour inputs. In the sampler tables true stands for the point sampler and
    // false for a filtering one.
    ScreenTextureBinding const trace[3] = {{}, {true, false}, {}};
    ScreenTextureBinding const down[1] = {};
    ScreenTextureBinding const blur[2] = {{}, {true, false}};
    ScreenTextureBinding const resolve[6] = {};
    bool const pointLinear[2] = {true, false};
    bool const linear[1] = {false};
    bool const point[1] = {true};
    bool const filtering[2] = {false, false};
    m_traceGroupLayout = CreateScreenGroupLayout(*m_device, {trace, 3}, {pointLinear, 2}, u8"ssgi");
    m_traceLayout = CreateFullscreenPipelineLayout(*m_device, m_traceGroupLayout, sizeof(SsgiTracePushBlock), u8"ssgi");
    m_point = CreatePointClampSampler(*m_device, u8"ssgi.sampler");
    m_linear = CreateLinearClampSampler(*m_device, u8"ssgi.linear");
    m_downGroupLayout = CreateScreenGroupLayout(*m_device, {down, 1}, {linear, 1}, u8"ssgi_down");
    m_downLayout =
        CreateFullscreenPipelineLayout(*m_device, m_downGroupLayout, sizeof(SsgiDownPushBlock), u8"ssgi_down");
    m_blurGroupLayout = CreateScreenGroupLayout(*m_device, {blur, 2}, {point, 1}, u8"ssgi_blur");
    m_blurLayout =
        CreateFullscreenPipelineLayout(*m_device, m_blurGroupLayout, sizeof(SsgiBlurPushBlock), u8"ssgi_blur");
    // Resolve and composite share this layout: six textures, one buffer and two samplers, which
    // are the nine entries DeclareResolve fills in.
    m_resolveGroupLayout = CreateScreenGroupLayout(*m_device, {resolve, 6}, {filtering, 2}, u8"ssgi_resolve", true, 16);
    m_resolveLayout = CreateFullscreenPipelineLayout(*m_device, m_resolveGroupLayout, sizeof(SsgiResolvePushBlock),
                                                     u8"ssgi_resolve");
    if (m_traceLayout == nullptr || m_downLayout == nullptr || m_blurLayout == nullptr || m_resolveLayout == nullptr ||
        m_point == nullptr || m_linear == nullptr)
        return 1;
    // Read before the pipelines are queued, so a shader that changes in between gives a different
    // sum in DeclareSsgi and leads to a rebuild.
    m_version = ShaderVersionSum(*m_shaders, {kNames, 4});
    // Made before the pipelines are queued: a pass that fails here queues none.
    rhi::BufferDesc buffer;
    // Bound when the view has no sky buffer, since the layout needs a buffer of this size either
    // way. Nothing is written to it here; the resolve then gets a sky intensity of 0.
    buffer.size = kShBytes;
    buffer.usage = rhi::BufferUsage::Storage;
    buffer.memory = rhi::MemoryLocation::GpuOnly;
    buffer.label = u8"ssgi.dummySH";
    if (m_device->CreateBuffer(buffer, m_dummySh) != core::ErrorCode::Ok)
        return 1;
    QueuePipelines(batch);
    return 0;
}

void SsgiPass::Shutdown()
{
    auto destroy = [this](rhi::BindGroup* group) { m_device->DestroyBindGroup(group); };
    // The groups go first, as they refer to the histories' views, the dummy buffer, the samplers
    // and the layouts destroyed below. This does not wait for frames in flight, so the GPU has to
    // be idle.
    m_traceGroups.Clear(destroy);
    m_downGroups.Clear(destroy);
    m_blurGroups.Clear(destroy);
    m_resolveGroups.Clear(destroy);
    m_compositeGroups.Clear(destroy);
    m_device->DestroyBuffer(m_dummySh);
    m_retired.DestroyAll(*m_device);
    for (ViewHistory& history : m_history)
        DestroyHistory(*m_device, history);
    DestroyPipelines();
    m_device->DestroySampler(m_point);
    m_device->DestroySampler(m_linear);
    // Goes through pointers to the members, so that the device call is given the members
    // themselves and not copies from the list.
    for (rhi::PipelineLayout** layout : {&m_traceLayout, &m_downLayout, &m_blurLayout, &m_resolveLayout})
        m_device->DestroyPipelineLayout(*layout);
    for (rhi::BindGroupLayout** layout : {&m_traceGroupLayout, &m_downGroupLayout, &m_blurGroupLayout,
                                          &m_resolveGroupLayout})
        m_device->DestroyBindGroupLayout(*layout);
}

// DeclareSsgi calls this once per view, so it can run several times with the same frame number.
// Eviction is skipped whenever the retire list's own Tick returns false.
void SsgiPass::Tick(u32 frame)
{
    if (!m_retired.Tick(*m_device, frame))
        return;
    m_traceGroups.EvictIdle(frame, kSsgiIdleFrames, m_retired);
    m_downGroups.EvictIdle(frame, kSsgiIdleFrames, m_retired);
    m_blurGroups.EvictIdle(frame, kSsgiIdleFrames, m_retired);
    // The two larger caches take the frame and a callback separately, while the keyed maps above
    // are handed the retire list directly. In both cases evicted groups are retired and not
    // destroyed on the spot.
    auto retire = [this](rhi::BindGroup* group) { m_retired.Retire(group); };
    m_resolveGroups.SetFrame(frame);
    m_resolveGroups.EvictIdle(kSsgiIdleFrames, retire);
    m_compositeGroups.SetFrame(frame);
    m_compositeGroups.EvictIdle(kSsgiIdleFrames, retire);
}

void SsgiPass::InvalidateHistory(u32 slot) noexcept
{
    m_history.Invalidate(slot);
}

// Folds three texture generations into the single number a keyed map stores, so that a recreated
// texture makes the cached group out of date. With generations 5, 3 and 2 and the prime P, 5 ^ 3
// is 6 and the result is ((6 * P) ^ 2) * P, wrapping at 64 bits.
u64 SsgiPass::Combine(RenderGraph& graph, RGHandle a, RGHandle b, RGHandle c)
{
    u64 const g0 = graph.GetTextureGeneration(a);
    u64 const g1 = graph.GetTextureGeneration(b);
    u64 const g2 = graph.GetTextureGeneration(c);
    return ((((g0 ^ g1) * kGenerationPrime) ^ g2) * kGenerationPrime);
}

SsgiTracePushBlock SsgiPass::MakeTracePushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection,
                                                Params const& params, u32 width, u32 height, i32 viewportX,
                                                i32 viewportY, u32 viewportWidth, u32 viewportHeight, bool flipY,
                                                u32 frameIndex)
{
    SsgiTracePushBlock push;
    // Copies 64 bytes, so the matrix must hold its 16 floats without gaps.
    std::memcpy(push.inverseProjection, inverseProjection.Data(), sizeof(push.inverseProjection));
    NormalisedViewport(push.viewport, width, height, viewportX, viewportY, viewportWidth, viewportHeight);
    ProjectionTerms(projection, push.projectionOffset, push.projectionScaleX, push.projectionScaleY);
    // The lower limits keep these values above zero. Written as "greater than, else the limit",
    // the test also turns a NaN into the limit.
    push.traceParam3 = params.traceParam3 > 0.001f ? params.traceParam3 : 0.001f;
    push.traceParam2 = params.traceParam2 > 0.01f ? params.traceParam2 : 0.01f;
    push.steps = params.steps > 1 ? params.steps : 1;
    // Rays are held to 1 to 4, so 0 becomes 1 and 6 becomes 4. Steps have a lower limit of 1 but
    // no upper one.
    push.rays = params.rays < 1 ? 1 : (params.rays > 4 ? 4 : params.rays);
    push.flipY = flipY ? 1.0f : -1.0f;
    push.frame = frameIndex;
    push.traceParam1 = params.traceParam1 > 0.1f ? params.traceParam1 : 0.1f;
    return push;
}

RGHandle SsgiPass::DeclareSsgi(RenderGraph& graph, RGHandle color, RGHandle depth, RGHandle normal, RGHandle velocity,
                               RGHandle albedo, Sky const& sky, u32 width, u32 height, i32 viewportX, i32 viewportY,
                               u32 viewportWidth, u32 viewportHeight, Float4x4 const& inverseProjection,
                               Float4x4 const& projection, Params const& params, u32 historySlot, u32 frameIndex)
{
    // The slot is checked here because the history pointer for it is dereferenced further down
    // without a test.
    if (width == 0 || height == 0 || historySlot >= kMaxHistorySlots)
        return color;
    u64 const version = ShaderVersionSum(*m_shaders, {kNames, 4});
    // A change in one of the four shaders rebuilds all four pipelines. The old ones are destroyed
    // without a wait, which relies on the reload having idled the device.
    if (version != m_version)
    {
        DestroyPipelines();
        if (!MakePipelines())
            core::Logf(core::LogLevel::Warning, u8"Render",
                       u8"SSGI pipelines failed to rebuild after shader reload - the pass is OFF (shader/binary "
                       u8"mismatch? restart with a rebuilt editor)");
        // Stored even when the rebuild failed, so the warning is logged once and no new attempt is
        // made until a shader version changes again. Until then the null check below hands back
        // the input colour.
        m_version = version;
    }
    if (m_trace == nullptr || m_down == nullptr || m_blur == nullptr || m_resolve == nullptr)
        return color;
    Tick(AgingFrame(graph));
    bool const flipY = m_device->NeedsClipSpaceYFlip();

    // Down: a quarter of the colour, at least 1 x 1.
    RGHandle const quarter =
        graph.CreateTransient(u8"ssgi.scene.quarter", Hdr((width > 4 ? width : 4) / 4, (height > 4 ? height : 4) / 4));
    // The texel size is that of the full-resolution source being read, not of the quarter target.
    // The target size rounds down: 1283 x 3 gives 320 x 1.
    SsgiDownPushBlock down;
    down.texelSize[0] = 1.0f / f32(width);
    down.texelSize[1] = 1.0f / f32(height);
    if (rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ssgi.down", RGPassType::Render))
    {
        rhi::RenderPipeline* const pipeline = m_down;
        // The target is cleared although the draw covers it: if the callback returns early for
        // want of a view or group, later passes read black and not leftover memory.
        PassBuilder(*pass)
            .SetColorTarget(0, quarter, rhi::LoadOp::Clear, rhi::StoreOp::Store, kBlack)
            .ReadTexture(color)
            .NeverCull()
            .SetExecute(
                [this, &graph, pipeline, down, color](rhi::RenderPassEncoder& encoder)
                {
                    rhi::TextureView* view = graph.GetTextureView(color);
                    if (view == nullptr)
                        return;
                    rhi::BindGroupEntry const entries[2] = {rhi::BindGroupEntry::TextureEntry(view),
                                                            rhi::BindGroupEntry::SamplerEntry(m_linear)};
                    rhi::BindGroup* group =
                        EnsureKeyedGroup(*m_device, m_downGroups, m_retired, view, nullptr,
                                         graph.GetTextureGeneration(color), m_downGroupLayout, {entries, 2},
                                         u8"ssgi_down");
                    if (group == nullptr)
                        return;
                    DrawFullscreen(encoder, pipeline, group, &down, sizeof(down));
                });
    }

    // Trace at full resolution from the quarter image.
    RGHandle const raw = graph.CreateTransient(u8"ssgi.raw", Hdr(width, height));
    m_lastTrace = MakeTracePushBlock(inverseProjection, projection, params, width, height, viewportX, viewportY,
                                     viewportWidth, viewportHeight, flipY, frameIndex);
    if (rendergraph::RenderGraphPass* pass = graph.AddPass(u8"ssgi.trace", RGPassType::Render))
    {
        rhi::RenderPipeline* const pipeline = m_trace;
        // A copy for the callback, since m_lastTrace is replaced when the next view is declared,
        // before the graph runs.
        SsgiTracePushBlock const push = m_lastTrace;
        PassBuilder(*pass)
            .SetColorTarget(0, raw, rhi::LoadOp::Clear, rhi::StoreOp::Store, kBlack)
            .ReadTexture(quarter)
            .ReadTexture(depth)
            .ReadTexture(normal)
            .NeverCull()
            .SetExecute(
                [this, &graph, pipeline, push, quarter, depth, normal](rhi::RenderPassEncoder& encoder)
                {
                    rhi::TextureView* const views[3] = {graph.GetTextureView(quarter), SampledView(graph, depth),
                                                        graph.GetTextureView(normal)};
                    if (views[0] == nullptr || views[1] == nullptr || views[2] == nullptr)
                        return;
                    rhi::BindGroupEntry const entries[5] = {
                        rhi::BindGroupEntry::TextureEntry(views[0]), rhi::BindGroupEntry::TextureEntry(views[1]),
                        rhi::BindGroupEntry::TextureEntry(views[2]), rhi::BindGroupEntry::SamplerEntry(m_point),
                        rhi::BindGroupEntry::SamplerEntry(m_linear)};
                    // The quarter view is the key, and the depth and normal views are compared
                    // along with the combined generations. A mismatch means the cached group
                    // points at other textures.
                    rhi::BindGroup* group =
                        EnsureKeyedGroup(*m_device, m_traceGroups, m_retired, views[0], views + 1,
                                         Combine(graph, quarter, depth, normal), m_traceGroupLayout, {entries, 5},
                                         u8"ssgi");
                    if (group == nullptr)
                        return;
                    DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
                });
    }

    SsgiBlurPushBlock blur;
    blur.texelSize[0] = 1.0f / f32(width);
    blur.texelSize[1] = 1.0f / f32(height);
    blur.blurParam = params.blurParam > 0.001f ? params.blurParam : 0.001f;
    // This block is used again for the denoise blurs below with a new step each time. That works
    // because DeclareBlur captures its push block by value.
    blur.step = 1.0f;
    std::memcpy(blur.inverseProjection, inverseProjection.Data(), sizeof(blur.inverseProjection));
    NormalisedViewport(blur.viewport, width, height, viewportX, viewportY, viewportWidth, viewportHeight);
    blur.flipY = flipY ? 1.0f : -1.0f;
    RGHandle const filtered = graph.CreateTransient(u8"ssgi.filtered", Hdr(width, height));
    DeclareBlur(graph, u8"ssgi.blur", raw, depth, filtered, blur);

    ViewHistory& history = *m_history.At(historySlot);
    // The history must match the current size. On failure the colour comes back unchanged, though
    // the three passes added so far stay in the graph.
    if (!EnsureHistory(*m_device, history, width, height, u8"ssgi.history", nullptr))
        return color;
    RGHandle const scene = graph.CreateTransient(u8"ssgi.scene", Hdr(width, height));
    HistoryImport const imported = ImportHistory(graph, history, u8"ssgi.histPrev", u8"ssgi.histCur");
    // Debug output is never denoised, and 0 iterations means the same as off. A request for 9
    // iterations is cut to 4.
    bool const denoising = params.denoise && params.debugMode == 0 && params.denoiseIterations != 0;
    u32 const iterations = denoising ? (params.denoiseIterations < 4 ? params.denoiseIterations : 4) : 0;
    // Without denoising this is the scene texture itself, so the resolve makes the final image and
    // no composite is added.
    RGHandle const accum = denoising ? graph.CreateTransient(u8"ssgi.accum", Hdr(width, height)) : scene;

    SsgiResolvePushBlock push;
    NormalisedViewport(push.viewport, width, height, viewportX, viewportY, viewportWidth, viewportHeight);
    push.texelSize[0] = 1.0f / f32(width);
    push.texelSize[1] = 1.0f / f32(height);
    push.resolveParam1 = params.resolveParam1;
    // The weight to use this frame comes from the history import; the configured one travels
    // separately in resolveParam1.
    push.historyWeight = imported.weight;
    push.resolveParam2 = params.resolveParam2;
    push.resolveParam3 = params.resolveParam3;
    push.denoise = params.denoise ? 1u : 0u;
    push.debugMode = params.debugMode;
    push.denoising = denoising ? 1u : 0u;
    push.intensity = params.intensity > 0.0f ? params.intensity : 0.0f;
    // Takes elements 0 to 2, 4 to 6 and 8 to 10, the 3 x 3 part of the matrix. Elements 3, 7 and
    // 11 and the last four are left out, so only directions can be transformed with it.
    f32 const* v = sky.inverseView.Data();
    for (u32 i = 0; i < 3; ++i)
    {
        push.inverseViewRow0[i] = v[i];
        push.inverseViewRow1[i] = v[4 + i];
        push.inverseViewRow2[i] = v[8 + i];
    }
    push.ambient[0] = sky.ambient.x;
    push.ambient[1] = sky.ambient.y;
    push.ambient[2] = sky.ambient.z;
    // Zero whenever the dummy buffer is bound in place of the sky's, so the two choices must keep
    // testing the same pointer.
    push.skyIntensity = sky.shBuffer != nullptr ? sky.intensity : 0.0f;
    m_lastResolve = push;
    DeclareResolve(graph, u8"ssgi.resolve", accum, imported.current, filtered, imported.previous,
                   imported.previousView, false, velocity, color, albedo, normal, sky, push);

    // Reset first, so steps from an earlier call do not linger: 3 iterations leave 1, 2, 4, 0.
    for (f32& step : m_lastSteps)
        step = 0.0f;
    if (denoising)
    {
        RGHandle last = accum;
        for (u32 i = 0; i < iterations; ++i)
        {
            RGHandle const next = graph.CreateTransient(kDenoiseNames[i], Hdr(width, height));
            // The step doubles with each pass: 1, 2, 4, 8. Each pass reads the output of the one
            // before, so the reach grows quickly while the cost per pass stays the same.
            blur.step = f32(1u << i);
            m_lastSteps[i] = blur.step;
            DeclareBlur(graph, kDenoiseNames[i], last, depth, next, blur);
            last = next;
        }
        // The resolve pipeline has two colour targets, so the composite has to supply a second
        // one. The history cannot serve, as it is being read; nothing declared here reads this
        // texture.
        RGHandle const scratch = graph.CreateTransient(u8"ssgi.compositeScratch", Hdr(width, height));
        SsgiResolvePushBlock composite = push;
        composite.denoise = 0;
        composite.denoising = 0;
        // The composite reads the history the resolve writes now, which is
        // already this frame's accumulation: blending it in again would
        // undo the denoise.
        composite.historyWeight = 0.0f;
        // The last view argument is bound as the history texture, so it must be the view behind
        // imported.current. ImportHistory has to run before this index is taken: with
        // history.current at 1 the other view, 0, is picked.
        DeclareResolve(graph, u8"ssgi.composite", scene, scratch, last, imported.current,
                       history.view[history.current ^ 1u], true, velocity, color, albedo, normal, sky, composite);
    }
    return scene;
}

// Used for the first blur and for each denoise step; they differ in source, destination and step
// alone.
void SsgiPass::DeclareBlur(RenderGraph& graph, StringView name, RGHandle source, RGHandle depth, RGHandle destination,
                           SsgiBlurPushBlock const& push)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(name, RGPassType::Render);
    if (pass == nullptr)
        return;
    rhi::RenderPipeline* const pipeline = m_blur;
    PassBuilder(*pass)
        .SetColorTarget(0, destination, rhi::LoadOp::Clear, rhi::StoreOp::Store, kBlack)
        .ReadTexture(source)
        .ReadTexture(depth)
        .NeverCull()
        .SetExecute(
            [this, &graph, pipeline, push, source, depth](rhi::RenderPassEncoder& encoder)
            {
                rhi::TextureView* const sourceView = graph.GetTextureView(source);
                rhi::TextureView* const depthView = SampledView(graph, depth);
                if (sourceView == nullptr || depthView == nullptr)
                    return;
                // Generations join the key because a view pointer alone could be reused for a
                // recreated texture.
                u64 const key =
                    GenerationKey2(graph.GetTextureGeneration(source), graph.GetTextureGeneration(depth));
                rhi::BindGroupEntry const entries[3] = {rhi::BindGroupEntry::TextureEntry(sourceView),
                                                        rhi::BindGroupEntry::TextureEntry(depthView),
                                                        rhi::BindGroupEntry::SamplerEntry(m_point)};
                rhi::BindGroup* group = EnsureKeyedGroup(*m_device, m_blurGroups, m_retired, sourceView, &depthView,
                                                         key, m_blurGroupLayout, {entries, 3}, u8"ssgi_blur");
                if (group == nullptr)
                    return;
                DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
            });
}

// Serves both the resolve and the composite. The history handle is used just to declare the read
// to the graph, while the view actually bound is key, so the caller must pass a handle and a view
// of the same texture.
void SsgiPass::DeclareResolve(RenderGraph& graph, StringView name, RGHandle target0, RGHandle target1, RGHandle first,
                              RGHandle history, rhi::TextureView* key, bool composite, RGHandle velocity,
                              RGHandle color, RGHandle albedo, RGHandle normal, Sky const& sky,
                              SsgiResolvePushBlock const& push)
{
    rendergraph::RenderGraphPass* pass = graph.AddPass(name, RGPassType::Render);
    if (pass == nullptr)
        return;
    PassBuilder builder(*pass);
    builder.SetColorTarget(0, target0, rhi::LoadOp::Clear, rhi::StoreOp::Store, kBlack)
        .SetColorTarget(1, target1, rhi::LoadOp::Clear, rhi::StoreOp::Store, kBlack)
        .ReadTexture(first)
        .ReadTexture(history)
        .ReadTexture(velocity)
        .ReadTexture(color)
        .ReadTexture(albedo)
        .ReadTexture(normal);
    if (sky.shBufferHandle.IsValid())
        builder.ReadBuffer(sky.shBufferHandle);
    rhi::RenderPipeline* const pipeline = m_resolve;
    // Picked now and captured by value, because the callback runs later and sky is the caller's
    // object. A real buffer must hold at least kShBytes.
    rhi::Buffer* const buffer = sky.shBuffer != nullptr ? sky.shBuffer : m_dummySh;
    u64 const bufferKey = sky.shBuffer != nullptr ? sky.shGeneration : 0;
    builder.NeverCull().SetExecute(
        [this, &graph, pipeline, push, key, composite, first, velocity, color, albedo, normal, buffer,
         bufferKey](rhi::RenderPassEncoder& encoder)
        {
            BindGroupInputs<5> inputs;
            // The history is not among these inputs, as its view is the cache key. It still takes
            // the second place in the entries below, between first and velocity.
            RGHandle const order[5] = {first, velocity, color, albedo, normal};
            for (u32 i = 0; i < 5; ++i)
            {
                inputs.views[i] = graph.GetTextureView(order[i]);
                inputs.generations[i] = graph.GetTextureGeneration(order[i]);
                if (inputs.views[i] == nullptr)
                    return;
            }
            inputs.buffer = buffer;
            inputs.bufferKey = bufferKey;
            if (key == nullptr)
                return;
            // The two uses need separate caches because they can share a key: the history written
            // this frame is the composite's key now and the resolve's key next frame. In one
            // cache, their different first textures would make each replace the other's group.
            BindGroupCache<5>& cache = composite ? m_compositeGroups : m_resolveGroups;
            rhi::BindGroup* stale = nullptr;
            rhi::BindGroup* group = cache.Find(key, inputs, stale);
            if (group == nullptr)
            {
                // A stale group has the same key but other inputs. It is retired and not
                // destroyed, as an earlier frame may still be drawing with it.
                m_retired.Retire(stale);
                rhi::BindGroupEntry const entries[9] = {
                    rhi::BindGroupEntry::TextureEntry(inputs.views[0]),
                    rhi::BindGroupEntry::TextureEntry(key),
                    rhi::BindGroupEntry::TextureEntry(inputs.views[1]),
                    rhi::BindGroupEntry::TextureEntry(inputs.views[2]),
                    rhi::BindGroupEntry::TextureEntry(inputs.views[3]),
                    rhi::BindGroupEntry::TextureEntry(inputs.views[4]),
                    rhi::BindGroupEntry::BufferEntry(buffer, 0, kShBytes),
                    rhi::BindGroupEntry::SamplerEntry(m_point),
                    rhi::BindGroupEntry::SamplerEntry(m_linear)};
                group = CreateBindGroup(*m_device, m_resolveGroupLayout, {entries, 9}, u8"ssgi_resolve");
                if (group == nullptr)
                    return;
                cache.Insert(key, group, inputs);
                // Counts groups built for resolve and composite; those of the down, trace and blur
                // passes are not included.
                ++m_groupsBuilt;
            }
            DrawFullscreen(encoder, pipeline, group, &push, sizeof(push));
        });
}

} // namespace foundation::render
