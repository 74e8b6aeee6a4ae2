#pragma once
// Temporal anti-aliasing: the view's colour blended with its previous result
// (one history pair per view slot), reprojected by velocity and clipped to
// the current neighbourhood; writes the smoothed colour and the new history.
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

using rendergraph::RGHandle;

// A format shared with "taa".
struct TaaPushBlock
{
    f32 texelSize[2] = {};
    f32 blend = 0.0f;
    f32 historyWeight = 0.0f;
    f32 varianceGamma = 0.0f;
    f32 motionScale = 0.0f;
    f32 nearZ = 0.0f;
    f32 farZ = 0.0f;
    u32 orthographic = 0;
    u32 pad[3] = {};
};

static_assert(sizeof(TaaPushBlock) == 48);

class TaaPass
{
public:
    TaaPass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~TaaPass();
    TaaPass(TaaPass const&) = delete;
    TaaPass& operator=(TaaPass const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retire = queue; }
    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void Shutdown();
    void InvalidateHistory(u32 slot) noexcept;
    rhi::TextureFormat HistoryFormat() const noexcept { return rhi::TextureFormat::RGBA16Float; }

    // "taa.resolved", or `color` when nothing is declared.
    RGHandle DeclareTaa(rendergraph::RenderGraph& graph, RGHandle color, RGHandle velocity, RGHandle depth,
                        u32 historySlot, u32 width, u32 height, f32 blend, f32 varianceGamma, f32 motionScale,
                        f32 nearZ, f32 farZ, bool orthographic);

    ViewHistory const& History(u32 slot) const noexcept { return m_history[slot]; }
    TaaPushBlock const& LastPushBlock() const noexcept { return m_lastPush; }
    usize CachedGroups() const noexcept { return m_groups.Size(); }

private:
    void QueuePipeline(PipelineBatch& batch);
    rhi::BindGroup* EnsureBindGroup(rhi::TextureView* key, BindGroupInputs<3> const& inputs);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    GpuRetireQueue* m_retire = nullptr;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_pipeline = nullptr;
    u64 m_version = 0;
    rhi::Sampler* m_point = nullptr;
    rhi::Sampler* m_linear = nullptr;
    ViewHistories m_history;
    BindGroupCache<3> m_groups;
    TaaPushBlock m_lastPush;
};

} // namespace foundation::render
