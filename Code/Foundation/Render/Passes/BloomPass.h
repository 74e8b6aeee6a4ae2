#pragma once
// Bloom: the view's HDR colour halved step by step into a chain of up to
// seven transient mips (the first step keeps only what is above a soft
// brightness threshold), then each smaller mip added onto the next larger
// one on the way back up. The result is mip 1, at half the view's size,
// which tone mapping adds with the view's bloom intensity.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

class PipelineBatch;

using rendergraph::RGHandle;

// A format shared with "bloom_ds" and "bloom_us".
struct BloomPushBlock
{
    f32 texelSize[2] = {0.0f, 0.0f};
    f32 threshold = 0.0f;
    f32 knee = 0.0f;
    u32 applyThreshold = 0;
    u32 zero[3] = {0, 0, 0};
};

static_assert(sizeof(BloomPushBlock) == 32);

// Levels of the chain for a view of width x height: level k exists while
// both sides are at least 9 x 2^(k-1) pixels and k <= maxMips; at most 7.
u32 BloomLevelCount(u32 width, u32 height, u32 maxMips) noexcept;

class BloomPass
{
public:
    static constexpr u32 kMaxLevels = 7;
    // A bind group whose view was not read for this many frames is
    // destroyed: the graph's pool has dropped the texture by then and no
    // frame in flight (at most 8) still samples it.
    static constexpr u32 kIdleFramesBeforeEviction = 16;

    BloomPass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~BloomPass();
    BloomPass(BloomPass const&) = delete;
    BloomPass& operator=(BloomPass const&) = delete;

    // 0 on success, 1 on the first failure.
    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    // Level 1's handle, or an invalid handle when the view is 3 pixels or
    // less on a side or a pipeline is missing.
    RGHandle DeclareBloom(rendergraph::RenderGraph& graph, RGHandle source, u32 width, u32 height, f32 threshold,
                          f32 knee, u32 maxMips);
    static rhi::TextureFormat Format() noexcept { return rhi::TextureFormat::RGBA16Float; }
    void Shutdown();

    // Bind groups cached by the view they sample.
    usize CachedGroupCount() const noexcept { return m_cache.Size(); }

private:
    struct Entry
    {
        rhi::BindGroup* group = nullptr;
        u64 generation = 0;
        u32 lastUse = 0;
    };

    void QueuePipelines(PipelineBatch& batch);
    void RebuildPipelines();
    void DeclareStep(rendergraph::RenderGraph& graph, RGHandle read, RGHandle target, u32 width, u32 height,
                     BloomPushBlock const& push, bool up);
    rhi::BindGroup* EnsureBindGroup(rhi::TextureView* view, u64 generation);
    // Once per graph frame (its frame serial): drops groups idle for too long.
    void Age(u32 frame);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_down = nullptr;
    rhi::RenderPipeline* m_up = nullptr;
    u64 m_versionSum = 0;
    rhi::Sampler* m_sampler = nullptr;
    core::HashMap<rhi::TextureView*, Entry> m_cache;
    FrameClock m_clock;
};

} // namespace foundation::render
