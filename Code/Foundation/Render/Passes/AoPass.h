/*
 * Declares the occlusion passes of a view on a render graph and holds the GPU objects they share.
 * A caller initializes once, then for each view calls DeclareAo and hands its result to
 * DeclareApply with the scene colour. Both add passes whose drawing happens later, when the graph
 * executes, so the AoPass object has to outlive that execution. The push blocks are plain data
 * filled on the CPU and copied into each pass as it is declared.
 */
#pragma once
// Screen-space ambient occlusion from a view's depth and normals (GTAO or
// SSAO) into one channel, blurred along x then y with depth-aware weights,
// and applied to the scene colour by its own pass.
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Passes/AoMode.h"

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

using core::Float2;
using core::Float4x4;
using core::i32;
using rendergraph::RGHandle;

// SSAO reads samples, GTAO reads slices and steps. The push-block makers clamp them to 1 to 16
// samples, 1 to 8 slices and 1 to 16 steps, so a zero still gives one.
struct AoBudget
{
    u32 samples = 12;
    u32 slices = 2;
    u32 steps = 6;
};

// Formats shared with "ao_gtao", "ao_ssao", "ao_blur" and "ao_apply".
struct AoGtaoPushBlock
{
    f32 inverseProjection[16] = {};
    f32 texelSize[2] = {};
    f32 radius = 0.0f;
    f32 intensity = 0.0f;
    f32 projectionScale = 0.0f;
    u32 frame = 0;
    i32 debug = 0;
    u32 orthographic = 0;
    u32 slices = 1;
    u32 steps = 1;
};

struct AoSsaoPushBlock
{
    f32 inverseProjection[16] = {};
    f32 texelSize[2] = {};
    f32 projectionOffset[2] = {};
    f32 projectionScaleX = 0.0f;
    f32 projectionScaleY = 0.0f;
    f32 radius = 0.0f;
    f32 intensity = 0.0f;
    // MakeSsaoPushBlock leaves this at its default.
    f32 bias = 0.05f;
    u32 samples = 1;
    i32 debug = 0;
    u32 orthographic = 0;
    u32 pad = 0;
};

// One block per blur direction: (1, 0) for the first pass and (0, 1) for the second. DeclareBlur
// leaves depthSharpness at its default.
struct AoBlurPushBlock
{
    f32 direction[2] = {};
    f32 texelSize[2] = {};
    f32 depthSharpness = 120.0f;
    f32 pad[3] = {};
};

struct AoApplyPushBlock
{
    f32 strength = 0.0f;
    f32 flipY = 0.0f;
    f32 pad[2] = {};
};

// The sizes pin the layouts the shaders read, so a field added on one side alone stops the build.
// They also stay within the 128 bytes DeclareDraw can carry.
static_assert(sizeof(AoGtaoPushBlock) == 104);
static_assert(sizeof(AoSsaoPushBlock) == 116);
static_assert(sizeof(AoBlurPushBlock) == 32);
static_assert(sizeof(AoApplyPushBlock) == 16);

// Width and height must not be zero, as both makers divide by them; DeclareAo turns such sizes
// away first.
AoGtaoPushBlock MakeGtaoPushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection, u32 width,
                                  u32 height, f32 radius, f32 intensity, u32 frameIndex, AoBudget const& budget,
                                  i32 debug) noexcept;
AoSsaoPushBlock MakeSsaoPushBlock(Float4x4 const& inverseProjection, Float4x4 const& projection, u32 width,
                                  u32 height, f32 radius, f32 intensity, AoBudget const& budget, i32 debug) noexcept;

// Set up either by Initialize or by BeginInitialize, a run of the batch, and FinishInitialize, in
// that order. The destructor shuts down through the device, so the device must outlive this
// object.
class AoPass
{
public:
    AoPass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~AoPass();
    // A copy would hold the same GPU objects and destroy them a second time.
    AoPass(AoPass const&) = delete;
    AoPass& operator=(AoPass const&) = delete;

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void Shutdown();
    void Tick(u32 frame);
    rhi::TextureFormat AoFormat() const noexcept { return rhi::TextureFormat::R8Unorm; }

    // "ao.ao", "ao.raw" when `debug` is above 1, or invalid when nothing is declared.
    RGHandle DeclareAo(rendergraph::RenderGraph& graph, RGHandle depth, RGHandle normal, u32 width, u32 height,
                       Float4x4 const& inverseProjection, Float4x4 const& projection, f32 radius, f32 intensity,
                       u32 frameIndex, AoMode mode, AoBudget const& budget, i32 debug);
    void DeclareBlur(rendergraph::RenderGraph& graph, RGHandle source, RGHandle depth, RGHandle destination, u32 width,
                     u32 height, Float2 texelSize, Float2 direction);
    // "ao.applied", or `color` for a zero size.
    RGHandle DeclareApply(rendergraph::RenderGraph& graph, RGHandle color, RGHandle ao, u32 width, u32 height,
                          f32 strength);

    rhi::PipelineLayout* MakePipelineLayout(u64 pushBytes);

    usize RetiredCount() const noexcept { return m_retired.Size(); }
    usize CachedGroups() const noexcept { return m_groups.Size(); }
    // The last generation push block written: GTAO or SSAO by the last mode.
    AoGtaoPushBlock const& LastGtao() const noexcept { return m_lastGtao; }
    AoSsaoPushBlock const& LastSsao() const noexcept { return m_lastSsao; }
    bool LastUsedSsao() const noexcept { return m_lastSsaoUsed; }

private:
    void QueuePipelines(PipelineBatch& batch);
    void MakePipelines();
    void DestroyPipelines();
    // A group over (first, second) textures and the point sampler.
    rhi::BindGroup* EnsureGroup(rhi::TextureView* first, rhi::TextureView* second, u64 generationKey);
    void DeclareDraw(rendergraph::RenderGraph& graph, StringView name, RGHandle target, rhi::ClearColor clear,
                     RGHandle first, RGHandle second, u32 width, u32 height, rhi::RenderPipeline* pipeline,
                     void const* push, u32 pushBytes);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_gtaoLayout = nullptr;
    rhi::PipelineLayout* m_ssaoLayout = nullptr;
    rhi::PipelineLayout* m_blurLayout = nullptr;
    rhi::PipelineLayout* m_applyLayout = nullptr;
    rhi::RenderPipeline* m_gtao = nullptr;
    rhi::RenderPipeline* m_ssao = nullptr;
    rhi::RenderPipeline* m_blur = nullptr;
    rhi::RenderPipeline* m_apply = nullptr;
    // Sum of the shader versions the pipelines were built from; DeclareAo rebuilds them when it
    // changes.
    u64 m_version = 0;
    rhi::Sampler* m_sampler = nullptr;
    KeyedGroupMap<1> m_groups;
    RetiredBindGroups m_retired;
    AoGtaoPushBlock m_lastGtao;
    AoSsaoPushBlock m_lastSsao;
    bool m_lastSsaoUsed = false;
};

} // namespace foundation::render
