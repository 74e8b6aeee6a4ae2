#pragma once
// Screen-space global illumination: indirect light gathered from what the
// view sees (a quarter-resolution copy of the scene colour marched along a
// few rays per pixel), blurred with depth-aware weights, resolved against
// the view's history, optionally denoised by blurs of doubling step, and
// composited over the scene colour with the sky's irradiance as fallback.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"

namespace foundation::rhi
{
class BindGroupLayout;
class Buffer;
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

using core::Float3;
using core::Float4x4;
using core::i32;
using rendergraph::RGHandle;

// Formats shared with "ssgi", "ssgi_down", "ssgi_blur" and "ssgi_resolve".
struct SsgiTracePushBlock
{
    f32 inverseProjection[16] = {};
    f32 viewport[4] = {};
    f32 projectionOffset[2] = {};
    f32 projectionScaleX = 0.0f;
    f32 projectionScaleY = 0.0f;
    f32 traceParam3 = 0.0f;
    f32 traceParam2 = 0.0f;
    i32 steps = 1;
    i32 rays = 1;
    f32 flipY = 0.0f;
    u32 frame = 0;
    f32 traceParam1 = 0.0f;
    u32 pad = 0;
};

struct SsgiDownPushBlock
{
    f32 texelSize[2] = {};
    u32 pad[2] = {};
};

struct SsgiBlurPushBlock
{
    f32 texelSize[2] = {};
    f32 blurParam = 0.0f;
    f32 step = 1.0f;
    f32 inverseProjection[16] = {};
    f32 viewport[4] = {};
    f32 flipY = 0.0f;
    u32 pad = 0;
};

struct SsgiResolvePushBlock
{
    f32 viewport[4] = {};
    f32 texelSize[2] = {};
    f32 resolveParam1 = 0.0f;
    f32 historyWeight = 0.0f;
    f32 resolveParam2 = 0.0f;
    f32 resolveParam3 = 0.0f;
    u32 denoise = 0;
    u32 debugMode = 0;
    u32 denoising = 0;
    f32 intensity = 0.0f;
    u32 pad0[2] = {};
    f32 inverseViewRow0[3] = {};
    u32 pad1 = 0;
    f32 inverseViewRow1[3] = {};
    u32 pad2 = 0;
    f32 inverseViewRow2[3] = {};
    u32 pad3 = 0;
    f32 ambient[3] = {};
    f32 skyIntensity = 0.0f;
};

static_assert(sizeof(SsgiTracePushBlock) == 128);
static_assert(sizeof(SsgiDownPushBlock) == 16);
static_assert(sizeof(SsgiBlurPushBlock) == 104);
static_assert(sizeof(SsgiResolvePushBlock) == 128);

class SsgiPass
{
public:
    static constexpr u64 kShBytes = 144;

    struct Sky
    {
        rhi::Buffer* shBuffer = nullptr;
        RGHandle shBufferHandle;
        u64 shGeneration = 0;
        f32 intensity = 1.0f;
        Float3 ambient;
        Float4x4 inverseView;
    };

    struct Params
    {
        f32 intensity = 1.0f;
        // Longest ray, in view units.
        f32 traceParam1 = 4.0f;
        // Falloff of gathered light with distance.
        f32 traceParam2 = 3.0f;
        // Depth thickness a ray may pass behind a surface and still hit it.
        f32 traceParam3 = 0.6f;
        i32 steps = 12;
        i32 rays = 1;
        bool denoise = true;
        // History weight when the history is usable.
        f32 resolveParam1 = 0.95f;
        // Share of the sky's irradiance where rays found nothing.
        f32 resolveParam2 = 0.25f;
        // Motion, in pixels, at which the history stops counting.
        f32 resolveParam3 = 24.0f;
        // Depth sharpness of the blurs.
        f32 blurParam = 0.05f;
        // 0 composites; 1 shows the gathered light alone.
        u32 debugMode = 0;
        u32 denoiseIterations = 4;
    };

    SsgiPass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~SsgiPass();
    SsgiPass(SsgiPass const&) = delete;
    SsgiPass& operator=(SsgiPass const&) = delete;

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void Shutdown();
    void Tick(u32 frame);
    void InvalidateHistory(u32 slot) noexcept;
    u64 BindGroupsBuilt() const noexcept { return m_groupsBuilt; }

    // "ssgi.scene", or `color` when nothing is declared or the history cannot be made.
    RGHandle DeclareSsgi(rendergraph::RenderGraph& graph, RGHandle color, RGHandle depth, RGHandle normal,
                         RGHandle velocity, RGHandle albedo, Sky const& sky, u32 width, u32 height, i32 viewportX,
                         i32 viewportY, u32 viewportWidth, u32 viewportHeight, Float4x4 const& inverseProjection,
                         Float4x4 const& projection, Params const& params, u32 historySlot, u32 frameIndex);

    static u64 Combine(rendergraph::RenderGraph& graph, RGHandle a, RGHandle b, RGHandle c);
    static SsgiTracePushBlock MakeTracePushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection,
                                                 Params const& params, u32 width, u32 height, i32 viewportX,
                                                 i32 viewportY, u32 viewportWidth, u32 viewportHeight, bool flipY,
                                                 u32 frameIndex);

    ViewHistory const& History(u32 slot) const noexcept { return m_history[slot]; }
    SsgiTracePushBlock const& LastTrace() const noexcept { return m_lastTrace; }
    SsgiResolvePushBlock const& LastResolve() const noexcept { return m_lastResolve; }
    rhi::Buffer* DummyBuffer() const noexcept { return m_dummySh; }
    // Steps of the last declaration's denoise passes, 0 past the last one.
    f32 const (&LastDenoiseSteps() const noexcept)[4] { return m_lastSteps; }
    usize RetiredCount() const noexcept { return m_retired.Size(); }
    usize CachedGroups() const noexcept
    {
        return m_traceGroups.Size() + m_downGroups.Size() + m_blurGroups.Size() + m_resolveGroups.Size() +
               m_compositeGroups.Size();
    }

private:
    void QueuePipelines(PipelineBatch& batch);
    bool MakePipelines();
    void DestroyPipelines();
    void DeclareBlur(rendergraph::RenderGraph& graph, StringView name, RGHandle source, RGHandle depth,
                     RGHandle destination, SsgiBlurPushBlock const& push);
    void DeclareResolve(rendergraph::RenderGraph& graph, StringView name, RGHandle target0, RGHandle target1,
                        RGHandle first, RGHandle history, rhi::TextureView* key, bool composite, RGHandle velocity,
                        RGHandle color, RGHandle albedo, RGHandle normal, Sky const& sky,
                        SsgiResolvePushBlock const& push);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    rhi::BindGroupLayout* m_traceGroupLayout = nullptr;
    rhi::PipelineLayout* m_traceLayout = nullptr;
    rhi::RenderPipeline* m_trace = nullptr;
    rhi::BindGroupLayout* m_downGroupLayout = nullptr;
    rhi::PipelineLayout* m_downLayout = nullptr;
    rhi::RenderPipeline* m_down = nullptr;
    rhi::BindGroupLayout* m_blurGroupLayout = nullptr;
    rhi::PipelineLayout* m_blurLayout = nullptr;
    rhi::RenderPipeline* m_blur = nullptr;
    rhi::BindGroupLayout* m_resolveGroupLayout = nullptr;
    rhi::PipelineLayout* m_resolveLayout = nullptr;
    rhi::RenderPipeline* m_resolve = nullptr;
    u64 m_version = 0;
    rhi::Sampler* m_point = nullptr;
    rhi::Sampler* m_linear = nullptr;
    ViewHistories m_history;
    KeyedGroupMap<2> m_traceGroups;
    KeyedGroupMap<0> m_downGroups;
    KeyedGroupMap<1> m_blurGroups;
    BindGroupCache<5> m_resolveGroups;
    BindGroupCache<5> m_compositeGroups;
    u64 m_groupsBuilt = 0;
    rhi::Buffer* m_dummySh = nullptr;
    RetiredBindGroups m_retired;
    SsgiTracePushBlock m_lastTrace;
    SsgiResolvePushBlock m_lastResolve;
    f32 m_lastSteps[4] = {};
};

} // namespace foundation::render
