/*
 * Collects render and compute pipeline descriptions and creates them together, in a plain loop or
 * spread over the job system. Both Queue overloads set the caller's slot to null and remember its
 * address; Run later writes the new pipeline, or null on failure, through that address. Slot
 * variables and devices must therefore stay in place until Run, which the destructor also calls.
 */
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <atomic>

namespace foundation::render
{

namespace
{

// Relaxed order is enough, as no other data is published through this flag.
std::atomic<bool> g_parallelPassPipelines{false};

} // namespace

void SetParallelPassPipelineCreation(bool parallel) noexcept
{
    g_parallelPassPipelines.store(parallel, std::memory_order_relaxed);
}

PipelineBatch::PipelineBatch(core::IAllocator& allocator) noexcept : m_render(allocator), m_compute(allocator) {}

PipelineBatch::~PipelineBatch()
{
    // Entries still queued are created here, so their slots must still exist when the batch dies;
    // after an explicit Run this returns at once.
    Run();
}

void PipelineBatch::Queue(rhi::Device& device, shaders::ShaderSystem& shaders, FullscreenPipelineDesc const& desc,
                          rhi::RenderPipeline*& slot)
{
    // Cleared before the early return, so a missing shader variant leaves null instead of a stale
    // pointer.
    slot = nullptr;
    StringView const vertexShader = desc.vertexShader.IsEmpty() ? desc.shader : desc.vertexShader;
    rhi::ShaderModule* vertex = shaders.GetVariant(vertexShader, shaders::ShaderStage::Vertex, 0);
    rhi::ShaderModule* pixel = shaders.GetVariant(desc.shader, shaders::ShaderStage::Fragment, 0);
    if (vertex == nullptr || pixel == nullptr || desc.targets.Size() > 8)
        return;
    RenderEntry& entry = m_render.EmplaceBack();
    entry.device = &device;
    entry.slot = &slot;
    // The single format and blend count only while the target list is empty. A list of 3 formats
    // gives targetCount 3, overwrites target 0 and ignores desc.blend.
    entry.targetCount = 1;
    entry.targets[0].format = desc.format;
    entry.targets[0].blend = desc.blend;
    if (!desc.targets.IsEmpty())
    {
        entry.targetCount = desc.targets.Size();
        for (usize i = 0; i < entry.targetCount; ++i)
            entry.targets[i] = rhi::ColorTargetState{desc.targets[i], {}, rhi::ColorWriteMask::All};
    }
    entry.targets[0].writeMask = rhi::ColorWriteMask::All;
    rhi::RenderPipelineDesc& pipeline = entry.pipeline;
    pipeline.layout = desc.layout;
    pipeline.vertexModule = vertex;
    // The targets are pointed at in Run: the entry may still move.
    pipeline.fragment = rhi::FragmentState{pixel, {}, {}};
    pipeline.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    pipeline.primitive.cullMode = rhi::CullMode::None;
    pipeline.depthStencil = desc.depthStencil;
    pipeline.sampleCount = desc.sampleCount;
    pipeline.label = desc.label;
}

void PipelineBatch::Queue(rhi::Device& device, rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& slot)
{
    slot = nullptr;
    ComputeEntry& entry = m_compute.EmplaceBack();
    entry.device = &device;
    entry.slot = &slot;
    entry.pipeline = desc;
}

void PipelineBatch::Run()
{
    usize const renders = m_render.Size();
    usize const count = renders + m_compute.Size();
    if (count == 0)
        return;
    // No entry is added from here on, so pointers into the entries stay valid for the creation
    // below.
    for (RenderEntry& entry : m_render)
        entry.pipeline.fragment->colorTargets = {entry.targets, entry.targetCount};
    // One index spans both arrays: with 3 render and 2 compute entries, 0 to 2 are render and 3
    // and 4 become compute entries 0 and 1.
    auto make = [this, renders](unsigned i)
    {
        if (i < renders)
        {
            RenderEntry& entry = m_render[i];
            if (entry.device->CreateRenderPipeline(entry.pipeline, *entry.slot) != core::ErrorCode::Ok)
                *entry.slot = nullptr;
            return;
        }
        ComputeEntry& entry = m_compute[i - renders];
        if (entry.device->CreateComputePipeline(entry.pipeline, *entry.slot) != core::ErrorCode::Ok)
            *entry.slot = nullptr;
    };
    core::JobSystem* const jobs =
        g_parallelPassPipelines.load(std::memory_order_relaxed) ? core::GlobalJobs() : nullptr;
    if (jobs == nullptr || jobs->WorkerCount() == 0 || count < 2)
    {
        for (usize i = 0; i < count; ++i)
            make(unsigned(i));
    }
    else
    {
        // Each device call writes only its own slot.
        jobs->ParallelFor(unsigned(count), make, 1);
    }
    // Emptied after creation, so a later Run does not build the same entries again.
    m_render.Clear();
    m_compute.Clear();
}

} // namespace foundation::render
