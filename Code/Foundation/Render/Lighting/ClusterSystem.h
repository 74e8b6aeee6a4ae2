#pragma once
// Clustered light lists: once per view and frame a compute pass
// ("cluster_build") writes which of the scene's lights touch each cluster of
// the view's grid (ClusterGrid.h). Buffers and bind groups are kept per slot
// (view x frame in flight) and grow with the largest view seen in a slot.
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Render/Lighting/ClusterGrid.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Buffer;
class ComputePipeline;
class Device;
class PipelineLayout;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

class GpuRetireQueue;
class PipelineBatch;
class RenderView;

class ClusterSystem
{
public:
    static constexpr u32 kMaxViews = 8;
    static constexpr u32 kSlots = 64;

    struct Slot
    {
        rhi::Buffer* offsets = nullptr;
        rhi::Buffer* indices = nullptr;
        u64 offsetsCapacity = 0;
        u64 indicesCapacity = 0;
        u32 generation = 0;
        rhi::BindGroup* group = nullptr;
        u32 paramsGeneration = 0;
        u32 lightsGeneration = 0;
        rhi::Buffer* groupOffsets = nullptr;
    };

    // framesInFlight 0 counts as 1; more than 8 is not supported.
    ClusterSystem(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~ClusterSystem();
    ClusterSystem(ClusterSystem const&) = delete;
    ClusterSystem& operator=(ClusterSystem const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept;
    // 0 on success, 1 when the shader or a GPU object is missing.
    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void PrepareFrame(u32 frameIndex);
    // An empty binding, nothing declared, when the view cannot be clustered
    // this frame.
    ClusterBinding DeclareBuild(rendergraph::RenderGraph& graph, RenderView const& view, u32 frameIndex, u32 viewIndex);
    void Shutdown();

    Slot const& SlotState(u32 slot) const noexcept { return m_slots[slot % kSlots]; }
    bool FrameReady() const noexcept { return m_frameReady; }
    // The block the last successful declaration wrote.
    ClusterParams const& LastParams() const noexcept { return m_lastParams; }
    DynamicUniformRing const& ParamsRing() const noexcept { return m_params; }
    DynamicUniformRing const& LightsRing() const noexcept { return m_lights; }

private:
    bool EnsureBuffers(Slot& slot, u32 clusters);
    bool EnsureBindGroup(Slot& slot);
    void Retire(rhi::Buffer*& buffer);
    void Retire(rhi::BindGroup*& group);
    template <class T, class Destroy>
    void RetireOrDestroy(T*& object, Destroy&& destroy);
    void QueuePipeline(PipelineBatch& batch);
    void CreatePipeline();

    GpuRetireQueue* m_retireQueue = nullptr;
    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::ComputePipeline* m_pipeline = nullptr;
    u64 m_version = 0;
    DynamicUniformRing m_params;
    DynamicUniformRing m_lights;
    Slot m_slots[kSlots];
    bool m_frameReady = false;
    ClusterParams m_lastParams;
};

} // namespace foundation::render
