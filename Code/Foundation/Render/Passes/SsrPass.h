#pragma once
// Screen-space reflections: rays marched through the depth image into a
// reflection image, then blended with the view's previous reflections
// (reprojected by velocity) and composited over the scene colour.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"

namespace foundation::rhi
{
class BindGroupLayout;
class PipelineLayout;
class RenderPipeline;
class Sampler;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

class PipelineBatch;

using core::Float4x4;
using core::i32;
using rendergraph::RGHandle;

// Formats shared with "ssr" and "ssr_resolve".
struct SsrTracePushBlock
{
    f32 inverseProjection[16] = {};
    f32 viewport[4] = {};
    f32 projectionOffset[2] = {};
    f32 projectionScaleX = 0.0f;
    f32 projectionScaleY = 0.0f;
    f32 traceParam1 = 0.0f;
    f32 intensity = 0.0f;
    f32 traceParam2 = 0.0f;
    f32 traceParam3 = 0.0f;
    i32 maxSteps = 1;
    f32 flipY = 0.0f;
    u32 sharedParam = 0;
    f32 traceParam4 = 0.0f;
};

struct SsrResolvePushBlock
{
    f32 viewport[4] = {};
    f32 texelSize[2] = {};
    f32 resolveParam1 = 0.0f;
    f32 historyWeight = 0.0f;
    f32 resolveParam2 = 0.0f;
    f32 resolveParam3 = 0.0f;
    u32 resolveFlag = 0;
    u32 sharedParam = 0;
    f32 resolveParam4 = 0.0f;
};

static_assert(sizeof(SsrTracePushBlock) == 128);
static_assert(sizeof(SsrResolvePushBlock) == 52);

class SsrPass
{
public:
    struct Params
    {
        f32 intensity = 1.0f;
        // Thickness a ray may pass behind a surface and still hit it (view units).
        f32 traceParam1 = 0.5f;
        // Length of the first step (view units); later steps grow.
        f32 traceParam2 = 0.1f;
        // Roughness above which nothing is reflected.
        f32 traceParam3 = 0.8f;
        // Fade width at the screen's edges, as a fraction of the half screen.
        f32 traceParam4 = 1.0f;
        i32 maxSteps = 96;
        u32 sharedParam = 0;
        // Whether the reflections are composited (else the scene passes through).
        bool resolveFlag = true;
        // History weight when the history is usable.
        f32 resolveParam1 = 0.88f;
        // Scale of the composited reflections.
        f32 resolveParam2 = 1.0f;
        // Motion, in pixels, at which the history stops counting.
        f32 resolveParam3 = 24.0f;
        // Clamp of a reflection's brightness.
        f32 resolveParam4 = 6.0f;
    };

    SsrPass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~SsrPass();
    SsrPass(SsrPass const&) = delete;
    SsrPass& operator=(SsrPass const&) = delete;

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void Shutdown();
    void Tick(u32 frame);
    void InvalidateHistory(u32 slot) noexcept;

    // "ssr.scene", or `color` when nothing (or only the trace) is declared.
    RGHandle DeclareSsr(rendergraph::RenderGraph& graph, RGHandle color, RGHandle depth, RGHandle normal,
                        RGHandle material, RGHandle albedo, RGHandle velocity, u32 width, u32 height, i32 viewportX, i32 viewportY,
                        u32 viewportWidth, u32 viewportHeight, Float4x4 const& inverseProjection,
                        Float4x4 const& projection, Params const& params, u32 historySlot);

    static u64 Combine(rendergraph::RenderGraph& graph, RGHandle a, RGHandle b, RGHandle c, RGHandle d);
    static SsrTracePushBlock MakeTracePushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection,
                                                Params const& params, u32 width, u32 height, i32 viewportX,
                                                i32 viewportY, u32 viewportWidth, u32 viewportHeight, bool flipY);

    ViewHistory const& History(u32 slot) const noexcept { return m_history[slot]; }
    SsrTracePushBlock const& LastTrace() const noexcept { return m_lastTrace; }
    SsrResolvePushBlock const& LastResolve() const noexcept { return m_lastResolve; }
    usize RetiredCount() const noexcept { return m_retired.Size(); }
    usize CachedGroups() const noexcept { return m_traceGroups.Size() + m_resolveGroups.Size(); }

private:
    void QueuePipelines(PipelineBatch& batch);
    bool MakePipelines();
    void DestroyPipelines();
    rhi::BindGroup* EnsureTraceGroup(rhi::TextureView* const (&views)[5], u64 generationKey);
    rhi::BindGroup* EnsureResolveGroup(rhi::TextureView* key, BindGroupInputs<3> const& inputs);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    rhi::BindGroupLayout* m_traceGroupLayout = nullptr;
    rhi::PipelineLayout* m_traceLayout = nullptr;
    rhi::RenderPipeline* m_trace = nullptr;
    rhi::BindGroupLayout* m_resolveGroupLayout = nullptr;
    rhi::PipelineLayout* m_resolveLayout = nullptr;
    rhi::RenderPipeline* m_resolve = nullptr;
    u64 m_version = 0;
    rhi::Sampler* m_point = nullptr;
    rhi::Sampler* m_linear = nullptr;
    ViewHistories m_history;
    KeyedGroupMap<4> m_traceGroups;
    BindGroupCache<3> m_resolveGroups;
    RetiredBindGroups m_retired;
    SsrTracePushBlock m_lastTrace;
    SsrResolvePushBlock m_lastResolve;
};

} // namespace foundation::render
