#pragma once
// The forward-family passes of a view: "forward" (opaque and masked geometry
// into the HDR colour target and four G-buffer targets), "transparent"
// (back-to-front geometry over the lit colour) and "worldui" (world-space UI
// after tone mapping). Each declares a render-graph pass whose callback lets
// the renderers resolve the view's items of its affinity and records the
// draws into bundles, in parallel on the job system from 256 draws on.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Render/Frame/Categories.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class CommandPool;
class RenderBundle;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

class RenderView;
class RendererRegistry;

class ForwardPass
{
public:
    // From this many resolved draws on, bundles are recorded on the job system.
    static constexpr u64 kParallelDraws = 256;

    ForwardPass(rhi::Device& device, u32 framesInFlight, core::IAllocator& allocator = core::DefaultAllocator());
    ~ForwardPass();
    ForwardPass(ForwardPass const&) = delete;
    ForwardPass& operator=(ForwardPass const&) = delete;

    void SetTime(f32 time, f32 prevTime) noexcept
    {
        m_timeSeconds = time;
        m_prevTimeSeconds = prevTime;
    }
    // The composer's motion-vector flag; recording does not depend on it.
    void SetMotionNeeded(bool needed) noexcept { m_motionNeeded = needed; }
    bool MotionNeeded() const noexcept { return m_motionNeeded; }
    rhi::TextureFormat DepthFormat() const noexcept { return m_depthFormat; }

    // Resets the frame's worker pools (when a job system exists).
    void BeginFrame(u32 frameIndex);
    bool EnsureWorkerPools(u32 slots);
    void ReleaseWorkerPools();
    u32 WorkerSlots() const noexcept { return m_workerSlots; }

    void DeclarePass(RenderView const& view, RendererRegistry const& registry, rendergraph::RenderGraph& graph,
                     u32 frameIndex, u32 viewSlot, rendergraph::RGHandle color, rendergraph::RGHandle depth,
                     bool clearColor, rhi::TextureFormat colorFormat, rendergraph::RGHandle normal,
                     rendergraph::RGHandle velocity, rendergraph::RGHandle material, rendergraph::RGHandle albedo,
                     Float4x4 const& prevViewProjection, Float2 jitter, Float2 prevJitter,
                     ClusterBinding const& clusters, ShadowBinding const& shadow, IblBinding const& ibl,
                     rhi::LoadOp depthLoad, rendergraph::RGSubresourceRange colorRange, rendergraph::RGHandle probes,
                     bool probesBound, u32 probeFirst, u32 probeCount);
    void DeclareTransparent(RenderView const& view, RendererRegistry const& registry, rendergraph::RenderGraph& graph,
                            u32 frameIndex, u32 viewSlot, rendergraph::RGHandle color, rendergraph::RGHandle depth,
                            rhi::TextureFormat colorFormat, Float4x4 const& viewProjection,
                            Float4x4 const& prevViewProjection, Float2 jitter, Float2 prevJitter,
                            ClusterBinding const& clusters, ShadowBinding const& shadow, IblBinding const& ibl,
                            u32 probeFirst, u32 probeCount);
    // Only when the view's draw list holds an item of the post-tonemap UI.
    void DeclarePostTonemapUI(RenderView const& view, RendererRegistry const& registry, rendergraph::RenderGraph& graph,
                              u32 frameIndex, u32 viewSlot, rendergraph::RGHandle color, rendergraph::RGHandle depth,
                              rhi::TextureFormat colorFormat, Float4x4 const& viewProjection,
                              Float4x4 const& prevViewProjection);

    // What the three passes record: the renderers' draws of `affinity`, in
    // bundles appended to `out`.
    void ResolveAndEmit(RenderView const& view, RendererRegistry const& registry, rhi::CommandEncoder& encoder,
                        u32 frameIndex, u32 viewSlot, rhi::TextureFormat colorFormat, Float4x4 const& viewProjection,
                        Float4x4 const& prevViewProjection, Float2 jitter, Float2 prevJitter, PassAffinity affinity,
                        ClusterBinding const& clusters, ShadowBinding const& shadow, IblBinding const& ibl,
                        core::Array<rhi::RenderBundle*>& out, rhi::TextureView* auxTexture, bool auxEnabled,
                        u32 auxParam0, u32 auxParam1);
    void EmitParallel(rhi::RenderBundleDesc const& desc, u32 frameIndex);

    // The split of `draws` over `slots` jobs: draws per bundle and bundles.
    static void ParallelSplit(u64 draws, u32 slots, u64& perBundle, u64& bundles) noexcept;
    // The last pass's resolved draws.
    core::Span<ResolvedDraw const> Resolved() const noexcept { return core::Span<ResolvedDraw const>(m_resolved); }

private:
    rhi::Device& m_device;
    u32 m_framesInFlight;
    rhi::TextureFormat m_depthFormat = rhi::TextureFormat::Depth32Float;
    bool m_motionNeeded = true;
    f32 m_timeSeconds = 0.0f;
    f32 m_prevTimeSeconds = 0.0f;
    core::Array<ResolvedDraw> m_resolved;
    core::Array<rhi::RenderBundle*> m_bundles;
    core::Array<rhi::CommandPool*> m_workerPools;
    u32 m_workerSlots = 0;
};

} // namespace foundation::render
