#pragma once
// Pipelines of several passes made at once. A pass queues its pipelines
// while it initialises, asking the shader system then, on this thread; Run
// makes them all, side by side on the job system when the host allows it,
// each into the slot it was queued with. Made one pass after another, each
// pass waits out its own slowest pipeline in turn.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Render/Gpu/PassPipelines.h"

namespace foundation::rhi
{
class ComputePipeline;
}

namespace foundation::render
{

class PipelineBatch
{
public:
    explicit PipelineBatch(core::IAllocator& allocator = core::DefaultAllocator()) noexcept;
    // Makes what is still queued: no slot is left waiting.
    ~PipelineBatch();
    PipelineBatch(PipelineBatch const&) = delete;
    PipelineBatch& operator=(PipelineBatch const&) = delete;

    // `slot` is set null now and stays null when either stage of the shader
    // is missing, there are more than eight targets or creation fails. The
    // slot and the description's label must outlive Run.
    void Queue(rhi::Device& device, shaders::ShaderSystem& shaders, FullscreenPipelineDesc const& desc,
               rhi::RenderPipeline*& slot);
    // The module is looked up by the caller; null on a failed creation.
    void Queue(rhi::Device& device, rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& slot);

    // Makes every queued pipeline and empties the batch.
    void Run();
    usize Size() const noexcept { return m_render.Size() + m_compute.Size(); }

private:
    struct RenderEntry
    {
        rhi::Device* device = nullptr;
        rhi::RenderPipeline** slot = nullptr;
        rhi::ColorTargetState targets[8];
        usize targetCount = 0;
        rhi::RenderPipelineDesc pipeline;
    };
    struct ComputeEntry
    {
        rhi::Device* device = nullptr;
        rhi::ComputePipeline** slot = nullptr;
        rhi::ComputePipelineDesc pipeline;
    };

    core::Array<RenderEntry> m_render;
    core::Array<ComputeEntry> m_compute;
};

// A pass's Initialize made of its two steps over a batch of its own. A pass
// that offers `BeginInitialize(PipelineBatch&)`, which queues its pipelines,
// and `FinishInitialize()`, which gives Initialize's result once they are
// made, can have its pipelines made together with other passes'.
template <class Pass>
int InitializeInOneBatch(Pass& pass)
{
    PipelineBatch batch;
    int const begun = pass.BeginInitialize(batch);
    batch.Run();
    return begun != 0 ? begun : pass.FinishInitialize();
}

// Side-by-side creation for every batch: only a host whose device takes
// pipeline creation from several threads turns it on.
void SetParallelPassPipelineCreation(bool parallel) noexcept;

} // namespace foundation::render
