// The forward, transparent and world-UI passes: their declarations into the
// render graph and the resolution and bundle recording they share.
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Passes/ForwardPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RGHandle;
using rendergraph::RGPassType;
using rendergraph::RGSubresourceRange;

namespace
{

// A handle with all index bits set refers to no graph resource.
bool Valid(RGHandle handle) noexcept
{
    return handle.index != 0xFFFFFFFFu;
}

// The reads every forward-family pass declares for its bindings.
void ReadBindings(PassBuilder& builder, ClusterBinding const& clusters, ShadowBinding const& shadow,
                  IblBinding const& ibl)
{
    // A binding that is not valid adds no read. For shadows the handle is tested as well as the
    // bound flag, so a map that is bound but has no graph resource is left out instead of being
    // declared through a bad handle.
    if (clusters.Valid())
    {
        builder.ReadBuffer(clusters.offsetsHandle);
        builder.ReadBuffer(clusters.indicesHandle);
    }
    if (shadow.MapBound() && Valid(shadow.shadowMapHandle))
        builder.SampleDepth(shadow.shadowMapHandle);
    if (shadow.atlasBound && Valid(shadow.atlasHandle))
        builder.SampleDepth(shadow.atlasHandle);
    if (ibl.Valid())
    {
        builder.ReadTexture(ibl.prefilterHandle);
        builder.ReadTexture(ibl.brdfHandle);
        builder.ReadBuffer(ibl.shHandle);
    }
}

void SetViewViewport(PassBuilder& builder, RenderView const& view)
{
    builder.SetViewport(int(view.ViewportX()), int(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight());
}

} // namespace

ForwardPass::ForwardPass(rhi::Device& device, u32 framesInFlight, core::IAllocator& allocator)
    : m_device(device), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1), m_resolved(allocator),
      m_bundles(allocator), m_workerPools(allocator)
{
}

ForwardPass::~ForwardPass()
{
    ReleaseWorkerPools();
}

// Resets only the pools of this frame's share. With 3 frames in flight and 8 slots, frame 7 maps
// to share 1 and resets pools 8 to 15. The bundles recorded from them 3 frames earlier must have
// finished on the GPU by then.
void ForwardPass::BeginFrame(u32 frameIndex)
{
    core::JobSystem* jobs = core::GlobalJobs();
    if (jobs == nullptr || !EnsureWorkerPools(jobs->SlotCount()))
        return;
    u32 const frame = frameIndex % m_framesInFlight;
    for (u32 i = 0; i < m_workerSlots; ++i)
        if (rhi::CommandPool* pool = m_workerPools[u64(frame) * m_workerSlots + i])
            pool->Reset();
}

// Makes room for one pool per slot and frame in flight, laid out frame by frame. The count only
// grows: a request for 8 keeps an existing 12. Growing destroys the old pools first, so bundles
// recorded from them must no longer be in use.
bool ForwardPass::EnsureWorkerPools(u32 slots)
{
    // With no pools yet, a request for zero slots ends here and returns false.
    if (slots <= m_workerSlots)
        return !m_workerPools.IsEmpty();
    ReleaseWorkerPools();
    m_workerPools.Resize(u64(slots) * m_framesInFlight, nullptr);
    for (rhi::CommandPool*& pool : m_workerPools)
    {
        if (m_device.CreateCommandPool(rhi::QueueType::Graphics, pool) != core::ErrorCode::Ok)
        {
            // Nulled so that the release skips this entry; the ones after it are still null from
            // the resize. Since the slot count stays 0, a later call starts afresh.
            pool = nullptr;
            ReleaseWorkerPools();
            return false;
        }
    }
    m_workerSlots = slots;
    return true;
}

void ForwardPass::ReleaseWorkerPools()
{
    for (rhi::CommandPool*& pool : m_workerPools)
        if (pool != nullptr)
            m_device.DestroyCommandPool(pool);
    m_workerPools.Clear();
    m_workerSlots = 0;
}

// Rounds up twice, so the bundle count never exceeds the slot count. 300 draws over 8 slots give
// 38 per bundle and 8 bundles, the last holding 34. 256 draws over 100 slots give 3 per bundle and
// only 86 bundles.
void ForwardPass::ParallelSplit(u64 draws, u32 slots, u64& perBundle, u64& bundles) noexcept
{
    u64 const s = slots > 0 ? slots : 1;
    perBundle = (draws + s - 1) / s;
    // No draws make perBundle zero, so this case reports one empty bundle instead of dividing by
    // it.
    bundles = perBundle != 0 ? (draws + perBundle - 1) / perBundle : 1;
}

void ForwardPass::DeclarePass(RenderView const& view, RendererRegistry const& registry,
                              rendergraph::RenderGraph& graph, u32 frameIndex, u32 viewSlot, RGHandle color,
                              RGHandle depth, bool clearColor, rhi::TextureFormat colorFormat, RGHandle normal,
                              RGHandle velocity, RGHandle material, RGHandle albedo,
                              Float4x4 const& prevViewProjection, Float2 jitter, Float2 prevJitter,
                              ClusterBinding const& clusters, ShadowBinding const& shadow, IblBinding const& ibl,
                              rhi::LoadOp depthLoad, RGSubresourceRange colorRange, RGHandle probes, bool probesBound,
                              u32 probeFirst, u32 probeCount)
{
    // A view without area adds no pass at all, so its targets are neither cleared nor loaded here.
    if (view.Width() == 0 || view.Height() == 0)
        return;
    Float4 const clear = view.Settings().clearColor;
    PassBuilder builder(*graph.AddPass(u8"forward", RGPassType::Render));
    builder.SetColorTarget(0, color, clearColor ? rhi::LoadOp::Clear : rhi::LoadOp::Load, rhi::StoreOp::Store,
                           rhi::ClearColor{clear.x, clear.y, clear.z, clear.w}, colorRange);
    // The order fixes the attachment slots 1 to 4. ResolveAndEmit lists the bundle formats in the
    // same order, and a bundle can only run in a pass whose attachment formats match, so both
    // lists change together.
    RGHandle const targets[4] = {normal, velocity, material, albedo};
    // These four are cleared even when the colour target is loaded, so they hold only what this
    // pass draws.
    for (int i = 0; i < 4; ++i)
        builder.SetColorTarget(i + 1, targets[i], rhi::LoadOp::Clear, rhi::StoreOp::Store,
                               rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f});
    builder.SetDepthTarget(depth, depthLoad, rhi::StoreOp::Store, 0.0f, {}, rhi::LoadOp::DontCare,
                           rhi::StoreOp::Discard, 0);
    SetViewViewport(builder, view);
    ReadBindings(builder, clusters, shadow, ibl);
    if (probesBound && Valid(probes))
        builder.ReadTexture(probes);
    // Keeps the pass, and with it the clears, even if no later pass reads its outputs.
    builder.NeverCull();
    // The callback keeps pointers to the view and the registry, so both must outlive the graph's
    // execution. Matrices and bindings are copied, and later changes by the caller do not reach
    // them.
    RenderView const* const viewPointer = &view;
    RendererRegistry const* const registryPointer = &registry;
    builder.SetBundleExecute([this, viewPointer, registryPointer, frameIndex, viewSlot, colorFormat,
                              prevViewProjection, jitter, prevJitter, clusters, shadow, ibl, probesBound, probeFirst,
                              probeCount](rhi::CommandEncoder& encoder, core::Array<rhi::RenderBundle*>& out) {
        // The camera's matrix when the pass runs: after any projection jitter.
        ResolveAndEmit(*viewPointer, *registryPointer, encoder, frameIndex, viewSlot, colorFormat,
                       viewPointer->Camera().ViewProjection(), prevViewProjection, jitter, prevJitter,
                       PassAffinity::Forward, clusters, shadow, ibl, out, nullptr, probesBound, probeFirst,
                       probeCount);
    });
}

void ForwardPass::DeclareTransparent(RenderView const& view, RendererRegistry const& registry,
                                     rendergraph::RenderGraph& graph, u32 frameIndex, u32 viewSlot, RGHandle color,
                                     RGHandle depth, rhi::TextureFormat colorFormat, Float4x4 const& viewProjection,
                                     Float4x4 const& prevViewProjection, Float2 jitter, Float2 prevJitter,
                                     ClusterBinding const& clusters, ShadowBinding const& shadow,
                                     IblBinding const& ibl, u32 probeFirst, u32 probeCount)
{
    if (view.Width() == 0 || view.Height() == 0)
        return;
    PassBuilder builder(*graph.AddPass(u8"transparent", RGPassType::Render));
    builder.SetColorTarget(0, color, rhi::LoadOp::Load, rhi::StoreOp::Store);
    // Depth is attached read-only because the callback also hands its view to the renderers as the
    // auxiliary texture. Writing and sampling the same depth in one pass would conflict.
    builder.SetReadOnlyDepthTarget(depth);
    SetViewViewport(builder, view);
    ReadBindings(builder, clusters, shadow, ibl);
    builder.NeverCull();
    RenderView const* const viewPointer = &view;
    RendererRegistry const* const registryPointer = &registry;
    rendergraph::RenderGraph* const graphPointer = &graph;
    builder.SetBundleExecute([this, viewPointer, registryPointer, graphPointer, depth, frameIndex, viewSlot,
                              colorFormat, viewProjection, prevViewProjection, jitter, prevJitter, clusters, shadow,
                              ibl, probeFirst, probeCount](rhi::CommandEncoder& encoder,
                                                           core::Array<rhi::RenderBundle*>& out) {
        // Unlike the forward pass, this one uses the view-projection matrix copied at declaration.
        // The depth view is fetched only now, from the graph that is executing.
        ResolveAndEmit(*viewPointer, *registryPointer, encoder, frameIndex, viewSlot, colorFormat, viewProjection,
                       prevViewProjection, jitter, prevJitter, PassAffinity::Transparent, clusters, shadow, ibl, out,
                       graphPointer->GetTextureView(depth), true, probeFirst, probeCount);
    });
}

void ForwardPass::DeclarePostTonemapUI(RenderView const& view, RendererRegistry const& registry,
                                       rendergraph::RenderGraph& graph, u32 frameIndex, u32 viewSlot, RGHandle color,
                                       RGHandle depth, rhi::TextureFormat colorFormat, Float4x4 const& viewProjection,
                                       Float4x4 const& prevViewProjection)
{
    if (view.Width() == 0 || view.Height() == 0)
        return;
    // Items of one category sit together: each run is looked up once and stepped over whole.
    CategoryRegistry const& categories = Categories();
    Span<DrawItem const> const items = view.DrawList();
    bool any = false;
    // The top 16 bits of the sort key are the category, so a key of 0x0005000000000000 belongs to
    // category 5. The search stops at the first category with the UI affinity.
    for (u64 i = 0; i < items.Size() && !any; i = CategoryRunEnd(items, i))
        any = categories.Affinity(u16(items[i].sortKey >> 48)) == PassAffinity::PostTonemapUI;
    if (!any)
        return;
    PassBuilder builder(*graph.AddPass(u8"worldui", RGPassType::Render));
    builder.SetColorTarget(0, color, rhi::LoadOp::Load, rhi::StoreOp::Store);
    builder.SetReadOnlyDepthTarget(depth);
    SetViewViewport(builder, view);
    builder.NeverCull();
    RenderView const* const viewPointer = &view;
    RendererRegistry const* const registryPointer = &registry;
    builder.SetBundleExecute([this, viewPointer, registryPointer, frameIndex, viewSlot, colorFormat, viewProjection,
                              prevViewProjection](rhi::CommandEncoder& encoder, core::Array<rhi::RenderBundle*>& out) {
        // No cluster, shadow or image-based lighting reads were declared for this pass, so empty
        // bindings are passed. Jitter is zero as well.
        ResolveAndEmit(*viewPointer, *registryPointer, encoder, frameIndex, viewSlot, colorFormat, viewProjection,
                       prevViewProjection, Float2{}, Float2{}, PassAffinity::PostTonemapUI, ClusterBinding{},
                       ShadowBinding{}, IblBinding{}, out, nullptr, false, 0, 0);
    });
}

// Works in three steps: fill a record context, let the renderers turn the matching items into
// resolved draws, then record these into bundles. m_resolved and m_bundles are members shared by
// the three passes, so two calls must not overlap, and Resolved() shows the latest call only.
void ForwardPass::ResolveAndEmit(RenderView const& view, RendererRegistry const& registry, rhi::CommandEncoder& encoder,
                                 u32 frameIndex, u32 viewSlot, rhi::TextureFormat colorFormat,
                                 Float4x4 const& viewProjection, Float4x4 const& prevViewProjection, Float2 jitter,
                                 Float2 prevJitter, PassAffinity affinity, ClusterBinding const& clusters,
                                 ShadowBinding const& shadow, IblBinding const& ibl,
                                 core::Array<rhi::RenderBundle*>& out, rhi::TextureView* auxTexture, bool auxEnabled,
                                 u32 auxParam0, u32 auxParam1)
{
    RenderRecordContext ctx = CameraRecordContext(view, m_timeSeconds, m_prevTimeSeconds);
    ctx.viewProjection = viewProjection;
    ctx.prevViewProjection = prevViewProjection;
    ctx.jitter = jitter;
    ctx.prevJitter = prevJitter;
    ExtractedScene const* const scene = view.Scene();
    // A view without a scene gets a weak grey ambient and keeps the context's own values for
    // lights and sky intensities.
    ctx.ambient = scene != nullptr ? scene->Ambient() : Float3{0.03f, 0.03f, 0.03f};
    if (scene != nullptr)
    {
        ctx.iblDiffuseIntensity = scene->Sky().iblDiffuseIntensity;
        ctx.iblSpecularIntensity = scene->Sky().iblSpecularIntensity;
        ctx.lights = scene->Lights();
    }
    ctx.shadowBlock = shadow.block;
    ctx.cascadeBase = shadow.cascadeBase;
    ctx.localShadowBase = shadow.localShadowBase;
    ctx.clusterBlock = clusters;
    ctx.iblBlock = ibl;
    ctx.frameIndex = frameIndex;
    ctx.viewSlot = viewSlot;
    ctx.colorFormat = colorFormat;
    ctx.depthFormat = m_depthFormat;
    // Only the forward pass follows the view's sample count; the other two draw with one sample.
    // The bundle description below takes the same value.
    ctx.sampleCount = affinity == PassAffinity::Forward ? view.SampleCount() : 1;
    ctx.auxTexture = auxTexture;
    ctx.auxEnabled = auxEnabled;
    ctx.auxParam0 = auxParam0;
    ctx.auxParam1 = auxParam1;
    ctx.gbufferOutputs = view.Settings().gbufferOutputs;
    ctx.debugMode = view.Settings().debugView.mode;

    m_resolved.Clear();
    CategoryRegistry const& categories = Categories();
    Span<DrawItem const> const items = view.DrawList();
    u64 i = 0;
    while (i < items.Size())
    {
        // A category of another affinity is skipped as a whole run, without a look at its single
        // items.
        if (categories.Affinity(u16(items[i].sortKey >> 48)) != affinity)
        {
            i = CategoryRunEnd(items, i);
            continue;
        }
        // When the whole list belongs to one renderer its id comes from the view, and the run can
        // be found by stepping over categories without reading the item data. Otherwise the id
        // comes from the first item of the run.
        u32 const shared = view.DrawListRenderer();
        u16 const renderer = shared != RenderView::kMixedRenderers ? u16(shared) : items[i].data->rendererId;
        u64 j = i + 1;
        if (shared != RenderView::kMixedRenderers)
        {
            // One renderer: the run is the categories of this affinity from here on.
            j = CategoryRunEnd(items, i);
            while (j < items.Size() && categories.Affinity(u16(items[j].sortKey >> 48)) == affinity)
                j = CategoryRunEnd(items, j);
        }
        else
            while (j < items.Size() && categories.Affinity(u16(items[j].sortKey >> 48)) == affinity &&
                   items[j].data->rendererId == renderer)
                ++j;
        // Items whose renderer is not registered are passed over, and the loop goes on after their
        // run.
        if (Renderer* found = registry.ById(renderer))
            found->Resolve(ctx, Span<DrawItem const>(items.Data() + i, j - i), m_resolved);
        i = j;
    }

    m_bundles.Clear();
    rhi::RenderBundleDesc desc;
    desc.colorFormats[0] = colorFormat;
    if (affinity == PassAffinity::Forward)
    {
        desc.colorFormats[1] = rhi::TextureFormat::RG16Float;
        desc.colorFormats[2] = rhi::TextureFormat::RG16Float;
        desc.colorFormats[3] = rhi::TextureFormat::RG8Unorm;
        desc.colorFormats[4] = rhi::TextureFormat::RGBA8Unorm;
        desc.colorFormatCount = 5;
    }
    else
    {
        desc.colorFormatCount = 1;
        // Matches the read-only depth attachment that both non-forward passes declare.
        desc.depthReadOnly = true;
        desc.stencilReadOnly = true;
    }
    desc.depthStencilFormat = m_depthFormat;
    desc.sampleCount = ctx.sampleCount;
    desc.viewportX = i32(view.ViewportX());
    desc.viewportY = i32(view.ViewportY());
    desc.viewportWidth = view.ViewportWidth();
    desc.viewportHeight = view.ViewportHeight();
    desc.label = u8"forward.bundle";
    // Below the threshold, or without a job system, one bundle from the graph's encoder takes all
    // draws. This path records a bundle even when nothing was resolved.
    if (core::GlobalJobs() != nullptr && m_resolved.Size() >= kParallelDraws)
    {
        EmitParallel(desc, frameIndex);
    }
    else if (rhi::RenderBundleEncoder* bundle = encoder.CreateRenderBundleEncoder(desc))
    {
        for (ResolvedDraw const& draw : m_resolved)
            EmitDraw(*bundle, draw);
        m_bundles.PushBack(bundle->Finish());
    }
    // Entries are null where a job got no pool or encoder, and their draws are left out. The
    // others are appended in index order, which keeps the order of the draws and so the
    // back-to-front order of transparent geometry.
    for (rhi::RenderBundle* bundle : m_bundles)
        if (bundle != nullptr)
            out.PushBack(bundle);
}

void ForwardPass::EmitParallel(rhi::RenderBundleDesc const& desc, u32 frameIndex)
{
    core::JobSystem* jobs = core::GlobalJobs();
    // Asks again because the slot count may have grown since BeginFrame, or BeginFrame may not
    // have made any pools. On failure m_bundles stays empty and the pass records no draws.
    if (jobs == nullptr || !EnsureWorkerPools(jobs->SlotCount()) || m_workerSlots == 0)
        return;
    u64 const draws = m_resolved.Size();
    u64 per = 0;
    u64 count = 0;
    ParallelSplit(draws, jobs->SlotCount(), per, count);
    // Sized before the jobs start, so each job writes its own element and the array never moves
    // under them.
    m_bundles.Resize(count, nullptr);
    // The pool is chosen by bundle index, not by the thread that runs the job, so no two jobs of
    // this call share one. With 2 frames in flight and 8 slots, frame 5 has base 8, and bundle 3
    // records from pool 11.
    u64 const base = u64(frameIndex % m_framesInFlight) * m_workerSlots;
    // The callback refers to desc, and the caller reads m_bundles right after this function, so
    // both depend on ParallelFor returning only once the jobs are done.
    jobs->ParallelFor(
        unsigned(count),
        [this, &desc, per, draws, base](unsigned b) {
            m_bundles[b] = nullptr;
            rhi::CommandPool* const pool = m_workerPools[base + b];
            if (pool == nullptr)
                return;
            rhi::RenderBundleEncoder* const bundle = pool->CreateRenderBundleEncoder(desc);
            if (bundle == nullptr)
                return;
            // The last range is cut at the draw count. With 300 draws and 38 per bundle, bundle 7
            // would end at 304 and stops at 300.
            u64 const end = (u64(b) + 1) * per < draws ? (u64(b) + 1) * per : draws;
            for (u64 d = u64(b) * per; d < end; ++d)
                EmitDraw(*bundle, m_resolved[d]);
            m_bundles[b] = bundle->Finish();
        },
        1);
}

} // namespace foundation::render
