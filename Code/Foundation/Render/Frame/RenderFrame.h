#pragma once
// The frame composer: the one object through which the render subsystem draws
// a frame. The subsystem pushes the frame-wide settings and optional passes,
// calls Begin, adds one view per visible scene and target, and calls End,
// which declares every pass of every view into one render graph and runs it.
// It also keeps eight per-view history slots so that temporal passes can keep
// a view's history across frames. Main thread only.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Api/ViewRecords.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Lighting/ShadowCasters.h"
#include "Foundation/Render/Passes/ForwardPass.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/RenderGraph/RenderGraph.h"

namespace foundation::rhi
{
class CommandEncoder;
class RenderPassEncoder;
} // namespace foundation::rhi

namespace foundation::render
{

namespace debug
{
class DebugDraw;
}

class ISceneOverlay;
struct PickRect;

class ClusterSystem;
class ReflectionProbeSystem;
class IBLSystem;
class ShadowSystem;
class SkyPass;

class TonemapPass;
class BloomPass;
class TaaPass;
class AoPass;
class FxaaPass;
class ExposurePass;
class DebugBlitPass;
class DecalPass;
class SsgiPass;
class MsaaResolvePass;
class PickSystem;
class DebugDrawPass;

// Pixels a view may render at: its targets (colour, depth, the G-buffer,
// the histories and the screen passes' images) come to about 100 bytes a
// pixel, so this keeps one view under about 1.7 GB.
inline constexpr u64 kMaxRenderPixels = 4096ull * 4096ull;

// `size` scaled down, aspect kept, until neither side passes `maxDimension`
// and it has at most `maxPixels` pixels (at least 1 x 1); unchanged when it
// fits or is not set.
SceneSize LimitRenderSize(SceneSize size, u32 maxDimension, u64 maxPixels) noexcept;

class RenderFrame
{
public:
    // Slots a frame starts with; a frame with more views adds slots up to
    // the largest count, and views past that get kNoHistorySlot.
    static constexpr u32 kHistorySlots = 8;
    static constexpr u32 kMaxHistorySlots = 64;
    static constexpr u32 kNoHistorySlot = 0xFFFFFFFFu;
    // Views past this index get no cascades.
    static constexpr u32 kMaxCascadeViews = 4;

    struct ViewShadowDebug
    {
        bool cascadesComputed = false;
        bool shadowMapBound = false;
        u32 firstLocalShadow = 0;
    };

    RenderFrame(core::IAllocator& allocator, rhi::Device& device, RendererRegistry& registry, u32 framesInFlight,
                ClusterSystem* clusters, TonemapPass* tonemap, ShadowSystem* shadows, IBLSystem* ibl, SkyPass* sky,
                BloomPass* bloom, TaaPass* taa, AoPass* ao, FxaaPass* fxaa, ExposurePass* exposure,
                DebugBlitPass* debugBlit);
    ~RenderFrame();
    RenderFrame(RenderFrame const&) = delete;
    RenderFrame& operator=(RenderFrame const&) = delete;

    void SetDecal(DecalPass* pass) noexcept { m_decal = pass; }
    void SetSsr(SsrPass* pass) noexcept { m_ssr = pass; }
    void SetSsgi(SsgiPass* pass) noexcept { m_ssgi = pass; }
    void SetMsaaResolve(MsaaResolvePass* pass) noexcept { m_msaaResolve = pass; }
    void SetPick(PickSystem* pick) noexcept { m_pick = pick; }
    void SetProbes(ReflectionProbeSystem* probes) noexcept { m_probes = probes; }
    void SetDebug(DebugDrawPass* pass, debug::DebugDraw const* worldList, debug::DebugDraw const* screenList) noexcept
    {
        m_debugDraw = pass;
        m_debugWorld = worldList;
        m_debugScreen = screenList;
    }
    // Read at End.
    void SetSceneOverlays(core::Array<ISceneOverlay*> const* overlays) noexcept { m_overlays = overlays; }
    void SetSsrParams(bool enabled, SsrPass::Params const& params) noexcept
    {
        m_ssrEnabled = enabled;
        m_ssrParams = params;
    }
    void SetBloom(f32 intensity, f32 threshold, f32 knee) noexcept
    {
        m_bloomIntensity = intensity;
        m_bloomThreshold = threshold;
        m_bloomKnee = knee;
    }
    void SetTaa(bool enabled, f32 blend, f32 varianceGamma, f32 motionScale) noexcept
    {
        m_taaEnabled = enabled;
        m_taaBlend = blend;
        m_taaVarianceGamma = varianceGamma;
        m_taaMotionScale = motionScale;
    }
    void SetAo(AoMode mode, f32 strength, f32 radius, f32 intensity, i32 debugChannel) noexcept
    {
        m_aoMode = mode;
        m_aoStrength = strength;
        m_aoRadius = radius;
        m_aoIntensity = intensity;
        m_aoDebugChannel = debugChannel;
    }
    void SetFxaa(bool enabled, f32 subpixel) noexcept
    {
        m_fxaaEnabled = enabled;
        m_fxaaSubpixel = subpixel;
    }
    void SetExposure(f32 exposure) noexcept { m_exposure = exposure; }
    // The current time becomes the previous one.
    void SetTime(f32 seconds) noexcept
    {
        m_prevTimeSeconds = m_timeSeconds;
        m_timeSeconds = seconds;
    }
    void SetDeltaSeconds(f32 seconds) noexcept { m_deltaSeconds = seconds; }
    void SetInstanceSharing(bool enabled) noexcept { m_instanceSharing = enabled; }
    void SetViewCulling(bool enabled) noexcept { m_viewCulling = enabled; }

    f32 TimeSeconds() const noexcept { return m_timeSeconds; }
    f32 PrevTimeSeconds() const noexcept { return m_prevTimeSeconds; }
    f32 DeltaSeconds() const noexcept { return m_deltaSeconds; }
    bool InstanceSharing() const noexcept { return m_instanceSharing; }
    bool ViewCulling() const noexcept { return m_viewCulling; }
    f32 Exposure() const noexcept { return m_exposure; }
    SsrPass::Params const& SsrParams() const noexcept { return m_ssrParams; }
    rendergraph::RenderGraph& Graph() noexcept { return m_graph; }
    ForwardPass& Forward() noexcept { return m_forward; }
    u32 ViewCount() const noexcept { return u32(m_views.ActiveCount()); }
    RenderView& ViewAt(u32 index) noexcept { return m_views.At(index); }
    u32 FrameCounter() const noexcept { return m_frameCounter; }
    u32 JitterIndex() const noexcept { return m_jitterIndex; }

    void Begin(rhi::CommandEncoder& encoder, u32 frameIndex);
    RenderView* AddView(ExtractedScene const& scene, ViewCamera const& camera, ViewSettings const& settings,
                        rhi::TextureView* target, rhi::TextureFormat format, u32 width, u32 height,
                        void const* debugScene, void const* sceneKey, void const* debugView);
    // Composes and executes the frame; nothing without a Begin.
    void End();

    void CullStats(u32& culled, u32& total) const noexcept;
    u64 ShadowCasterCount(ExtractedScene const* scene) noexcept { return m_shadows.ShadowCasterCount(scene); }
    u64 MovingShadowCasterCount(ExtractedScene const* scene) noexcept
    {
        return m_shadows.MovingShadowCasterCount(scene);
    }
    Span<ViewShadowDebug const> ViewShadowInfo() const noexcept { return Span<ViewShadowDebug const>(m_shadowDebug); }
    Span<GpuLocalShadow const> LocalShadowEntries() const noexcept { return m_shadows.LocalShadowEntries(); }
    // The distinct transient textures of the last composed frame, in creation order.
    void CollectDebugResources(core::Array<DebugResourceInfo>& list) const;
    // One of the eight slots for a view; `newHistory` tells the caller to drop
    // the temporal passes' history of that slot.
    u32 HistorySlotFor(u64 viewKey, u32 viewIndex, bool& newHistory) noexcept;

    void RecordDepthPrepass(rhi::RenderPassEncoder& encoder, RenderView const& view, RendererRegistry const& registry,
                            u32 viewSlot);
    static void RecordPickIdsThunk(void* frame, rhi::RenderPassEncoder& encoder, Float4x4 const& viewProjection,
                                   PickRect const& rect, void const* view);
    void RecordPickIds(rhi::RenderPassEncoder& encoder, RenderView const& view, RendererRegistry const& registry,
                       u32 viewSlot, Float4x4 const& viewProjection);

private:
    struct HistorySlot
    {
        u64 key = 0;
        u32 lastUse = 0;
        bool inUse = false;
    };
    struct TargetEntry
    {
        rhi::TextureView* view = nullptr;
        rendergraph::RGHandle handle;
        u32 width = 0;
        u32 height = 0;
        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    };

    void PrepareShadows();
    void DeclareAtlasPass(u32 layer, Span<AtlasDraw const> draws, bool clearWhole);
    void CallPrepareHooks(u32 totalDrawItems);
    // The IBL frame and each claimed scene's context.
    void PrepareSkies();
    // Imports the probe arrays and captures at most one probe.
    void DeclareProbeCapture();
    void DeclareView(u32 index, core::Array<TargetEntry>& targets);
    void Execute();
    template <class T>
    T Previous(core::Array<T>& previous, core::Array<T>& current, u32 slot, bool newHistory, T const& value);

    core::IAllocator& m_allocator;
    rhi::Device& m_device;
    RendererRegistry& m_registry;
    ClusterSystem* m_clusters;
    TonemapPass* m_tonemap;
    ShadowSystem* m_shadowSystem;
    IBLSystem* m_ibl;
    SkyPass* m_sky;
    BloomPass* m_bloom;
    TaaPass* m_taa;
    AoPass* m_ao;
    FxaaPass* m_fxaa;
    ExposurePass* m_exposurePass;
    DebugBlitPass* m_debugBlit;

    DecalPass* m_decal = nullptr;
    SsrPass* m_ssr = nullptr;
    SsgiPass* m_ssgi = nullptr;
    MsaaResolvePass* m_msaaResolve = nullptr;
    PickSystem* m_pick = nullptr;
    ReflectionProbeSystem* m_probes = nullptr;
    DebugDrawPass* m_debugDraw = nullptr;
    debug::DebugDraw const* m_debugWorld = nullptr;
    debug::DebugDraw const* m_debugScreen = nullptr;
    core::Array<ISceneOverlay*> const* m_overlays = nullptr;

    ForwardPass m_forward;
    rendergraph::RenderGraph m_graph;
    RenderViewPool m_views;
    RenderView m_probeFaces[6];
    u32 m_probeCaptures = 0;
    ShadowCasters m_shadows;

    core::Array<DrawItem> m_drawScratch;
    core::Array<ResolvedDraw> m_prepassDraws;
    core::Array<ResolvedDraw> m_shadowDraws;
    core::Array<ResolvedDraw> m_pickDraws;
    core::Array<i32> m_viewScenes;
    core::Array<ExtractedScene const*> m_frameScenes;
    core::Array<ViewShadowDebug> m_shadowDebug;
    core::Array<ShadowBinding> m_shadowBindings;
    // The sample count of each view's scene targets this frame.
    core::Array<u8> m_viewSamples;

    f32 m_exposure = 1.0f;
    f32 m_timeSeconds = 0.0f;
    f32 m_prevTimeSeconds = 0.0f;
    f32 m_deltaSeconds = 1.0f / 60.0f;
    bool m_fxaaEnabled = false;
    f32 m_fxaaSubpixel = 0.75f;
    bool m_instanceSharing = true;
    bool m_viewCulling = true;
    AoMode m_aoMode = AoMode::Off;
    i32 m_aoDebugChannel = 0;
    f32 m_aoStrength = 0.6f;
    f32 m_aoRadius = 0.5f;
    f32 m_aoIntensity = 1.0f;
    f32 m_bloomIntensity = 0.05f;
    f32 m_bloomThreshold = 1.0f;
    f32 m_bloomKnee = 0.6f;
    bool m_taaEnabled = false;
    f32 m_taaBlend = 0.97f;
    f32 m_taaVarianceGamma = 1.25f;
    f32 m_taaMotionScale = 0.03125f;
    bool m_ssrEnabled = false;
    SsrPass::Params m_ssrParams;

    rhi::CommandEncoder* m_encoder = nullptr;
    u32 m_frameIndex = 0;
    u32 m_frameCounter = 0;
    u32 m_jitterIndex = 0;
    bool m_jitterApplied = false;
    rhi::TextureView* m_shadowMap = nullptr;
    rhi::TextureView* m_atlas = nullptr;
    u64 m_shadowGeneration = 0;
    rendergraph::RGHandle m_atlasHandle;
    rendergraph::RGHandle m_probeTexture;
    bool m_probesImported = false;
    // Resources below this index are the frame's own (probe arrays and the like).
    u32 m_frameResources = 0;
    rhi::TextureFormat m_pickStencilFormat = rhi::TextureFormat::Undefined;
    bool m_pickStencilResolved = false;

    core::Array<Float4x4> m_prevViewProjection;
    core::Array<Float4x4> m_viewProjection;
    core::Array<Float2> m_prevJitter;
    core::Array<Float2> m_jitter;
    core::Array<Float4x4> m_prevSkyViewProjection;
    core::Array<Float4x4> m_skyViewProjection;
    core::Array<HistorySlot> m_history;
    bool m_historyWarned = false;
    // The last render size clamped, warned about once.
    u32 m_clampedWidth = 0;
    u32 m_clampedHeight = 0;
};

} // namespace foundation::render
