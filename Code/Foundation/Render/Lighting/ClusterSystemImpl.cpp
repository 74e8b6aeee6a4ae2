/*
 * Adds one compute pass per view that lists the scene's lights by cluster, and hands the result on
 * as a ClusterBinding. PrepareFrame must come first in a frame: it reserves and opens the two
 * rings. DeclareBuild then sizes the slot's buffers, copies the view's lights and parameters into
 * the rings, brings the bind group up to date and adds the pass. The pass is recorded later, when
 * the graph executes, so it works from values captured at declaration. When a step fails,
 * DeclareBuild returns an empty binding and the next frame tries again.
 */
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

#include <cstring>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RenderGraph;
using rendergraph::RGPassType;

namespace
{

constexpr StringView kShader = u8"cluster_build";
// Spacing of the parameter blocks in the ring. DeclareBuild copies a whole ClusterParams into one
// slot, so the struct must not outgrow this value.
constexpr u64 kParamsSlotSize = 256;
constexpr u32 kParamsBytes = sizeof(ClusterParams);

} // namespace

// To the retire queue, or without one destroyed once the device is idle.
template <class T, class Destroy>
void ClusterSystem::RetireOrDestroy(T*& object, Destroy&& destroy)
{
    if (object == nullptr)
        return;
    // With a queue the object may still be in use by a frame in flight, so the call needs no wait.
    // The caller's pointer is cleared here because the queue now owns the object.
    if (m_retireQueue != nullptr)
    {
        m_retireQueue->Retire(object);
        object = nullptr;
        return;
    }
    m_device->WaitIdle();
    destroy(object);
}

// The rings are built from m_framesInFlight, not from the argument, so they get the corrected
// count when 0 is passed. This relies on m_framesInFlight being declared before m_params and
// m_lights in the class, since members are initialised in that order.
ClusterSystem::ClusterSystem(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight)
    : m_device(&device), m_shaders(&shaders), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_params(device, m_framesInFlight, kParamsSlotSize, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
               u8"cluster.params"),
      m_lights(device, m_framesInFlight, sizeof(GpuLight), rhi::BufferUsage::StorageRead | rhi::BufferUsage::CopyDst,
               u8"cluster.lights")
{
}

// The rings are released here and not in Shutdown, so they outlive a Shutdown call and go with the
// object itself.
ClusterSystem::~ClusterSystem()
{
    Shutdown();
    m_params.Release();
    m_lights.Release();
}

void ClusterSystem::SetRetireQueue(GpuRetireQueue* queue) noexcept
{
    // The rings get the same queue, so that their own buffers are retired in the same way as the
    // slot buffers.
    m_retireQueue = queue;
    m_params.SetRetireQueue(queue);
    m_lights.SetRetireQueue(queue);
}

int ClusterSystem::Initialize()
{
    return InitializeInOneBatch(*this);
}

int ClusterSystem::FinishInitialize()
{
    // The batch fills m_pipeline when it runs, so this gives the right answer only after the batch
    // queued by BeginInitialize has run.
    return m_pipeline != nullptr ? 0 : 1;
}

// A missing shader is found before any object is made. After a later failure the layouts already
// made stay in their members until Shutdown.
int ClusterSystem::BeginInitialize(PipelineBatch& batch)
{
    if (m_shaders->GetVariant(kShader, shaders::ShaderStage::Compute, 0) == nullptr)
        return 1;
    // The order must match the entries in EnsureBindGroup: parameters, lights, offsets, indices.
    // Binding numbers count per kind of resource: the uniform block and the read-only lights are
    // both 0, the two written lists are 0 and 1.
    rhi::BindGroupLayoutEntry entries[] = {
        rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Compute),
        rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Compute, true, sizeof(GpuLight)),
        rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Compute, false, sizeof(ClusterRecord)),
        rhi::BindGroupLayoutEntry::StorageBuffer(1, rhi::ShaderStage::Compute, false, 4)};
    // With a dynamic offset one bind group serves every parameter block in the ring; the block is
    // chosen when the pass calls SetBindGroup.
    entries[0].hasDynamicOffset = true;
    rhi::BindGroupLayoutDesc layout;
    layout.entries = {entries, 4};
    layout.label = u8"cluster";
    if (m_device->CreateBindGroupLayout(layout, m_groupLayout) != core::ErrorCode::Ok)
        return 1;
    rhi::PipelineLayoutDesc pipelineLayout;
    pipelineLayout.bindGroupLayouts = {&m_groupLayout, 1};
    pipelineLayout.label = u8"cluster";
    if (m_device->CreatePipelineLayout(pipelineLayout, m_pipelineLayout) != core::ErrorCode::Ok)
        return 1;
    // Remembered so that the first PrepareFrame does not take the version just queued for a
    // reload.
    m_version = m_shaders->Version(kShader);
    QueuePipeline(batch);
    return 0;
}

void ClusterSystem::QueuePipeline(PipelineBatch& batch)
{
    rhi::ShaderModule* module = m_shaders->GetVariant(kShader, shaders::ShaderStage::Compute, 0);
    if (module == nullptr)
    {
        // A null pipeline makes DeclareBuild return an empty binding instead of adding a pass that
        // cannot run.
        m_pipeline = nullptr;
        return;
    }
    rhi::ComputePipelineDesc desc;
    desc.layout = m_pipelineLayout;
    desc.module = module;
    desc.label = u8"cluster.build";
    batch.Queue(*m_device, desc, m_pipeline);
}

void ClusterSystem::CreatePipeline()
{
    PipelineBatch batch;
    QueuePipeline(batch);
    batch.Run();
}

void ClusterSystem::PrepareFrame(u32 frameIndex)
{
    u64 const version = m_shaders->Version(kShader);
    if (version != m_version && m_pipelineLayout != nullptr)
    {
        // A failed lookup keeps the old pipeline; a failed rebuild leaves none
        // until the next version.
        if (m_shaders->GetVariant(kShader, shaders::ShaderStage::Compute, 0) != nullptr)
        {
            m_device->DestroyComputePipeline(m_pipeline);
            CreatePipeline();
        }
        // Stored after a failed lookup too, so a broken shader is looked up once per version and
        // not once per frame.
        m_version = version;
    }
    // Room for the worst frame: 8 views, each with its own copy of up to kClusterMaxLights lights.
    // If either ring cannot be reserved, neither is opened and DeclareBuild refuses each view of
    // this frame.
    m_frameReady = m_params.Reserve(kMaxViews) && m_lights.Reserve(kMaxViews * kClusterMaxLights);
    if (m_frameReady)
    {
        m_params.BeginFrame(frameIndex);
        m_lights.BeginFrame(frameIndex);
    }
}

void ClusterSystem::Retire(rhi::Buffer*& buffer)
{
    RetireOrDestroy(buffer, [&](rhi::Buffer*& b) { m_device->DestroyBuffer(b); });
}

void ClusterSystem::Retire(rhi::BindGroup*& group)
{
    RetireOrDestroy(group, [&](rhi::BindGroup*& g) { m_device->DestroyBindGroup(g); });
}

bool ClusterSystem::EnsureBuffers(Slot& slot, u32 clusters)
{
    u64 const offsetsBytes = u64(clusters) * sizeof(ClusterRecord);
    u64 const indicesBytes = u64(clusters) * kClusterIndexCapacity * 4;
    // Checking the offsets capacity is enough, because both buffers are sized from the same
    // cluster count. A slot made for 1000 clusters thus serves a view with 800 as it is, while
    // 1200 clusters replace both buffers. A buffer that failed earlier is null and leads to a new
    // try.
    if (slot.offsets != nullptr && slot.indices != nullptr && slot.offsetsCapacity >= offsetsBytes)
        return true;
    Retire(slot.offsets);
    Retire(slot.indices);
    rhi::BufferDesc desc;
    // Copies out are for inspection; the lists are written by the shader only.
    desc.usage = rhi::BufferUsage::Storage | rhi::BufferUsage::CopySrc;
    desc.memory = rhi::MemoryLocation::GpuOnly;
    desc.size = offsetsBytes;
    desc.label = u8"cluster.offsets";
    if (m_device->CreateBuffer(desc, slot.offsets) != core::ErrorCode::Ok)
        slot.offsets = nullptr;
    desc.size = indicesBytes;
    desc.label = u8"cluster.indices";
    if (m_device->CreateBuffer(desc, slot.indices) != core::ErrorCode::Ok)
        slot.indices = nullptr;
    slot.offsetsCapacity = slot.offsets != nullptr ? offsetsBytes : 0;
    slot.indicesCapacity = slot.indices != nullptr ? indicesBytes : 0;
    // Copied into the ClusterBinding, where a new value shows that the slot's buffers have been
    // replaced.
    ++slot.generation;
    // The group refers to the buffers just retired, so it goes with them and EnsureBindGroup makes
    // a new one.
    Retire(slot.group);
    slot.groupOffsets = nullptr;
    return slot.offsets != nullptr && slot.indices != nullptr;
}

bool ClusterSystem::EnsureBindGroup(Slot& slot)
{
    // The group stays valid while the buffers behind it are the same. The ring generations cover
    // the first two entries. The offsets pointer stands for both slot buffers, since EnsureBuffers
    // replaces them together.
    if (slot.group != nullptr && slot.paramsGeneration == m_params.Generation() &&
        slot.lightsGeneration == m_lights.Generation() && slot.groupOffsets == slot.offsets)
        return true;
    // The rings are reserved at fixed sizes, so this happens only when their
    // buffers are first made.
    m_device->DestroyBindGroup(slot.group);
    slot.groupOffsets = nullptr;
    if (m_params.Buffer() == nullptr || m_lights.Buffer() == nullptr || slot.offsets == nullptr ||
        slot.indices == nullptr)
        return false;
    // The first entry spans a single block, which the dynamic offset moves along the ring. The
    // lights are bound as the whole ring, and firstLight in the parameters tells where a view's
    // lights start.
    rhi::BindGroupEntry const entries[] = {
        rhi::BindGroupEntry::BufferEntry(m_params.Buffer(), 0, kParamsBytes),
        rhi::BindGroupEntry::BufferEntry(m_lights.Buffer(), 0, m_lights.ByteCapacity()),
        rhi::BindGroupEntry::BufferEntry(slot.offsets, 0, slot.offsetsCapacity),
        rhi::BindGroupEntry::BufferEntry(slot.indices, 0, slot.indicesCapacity)};
    rhi::BindGroupDesc desc;
    desc.layout = m_groupLayout;
    desc.entries = {entries, 4};
    desc.label = u8"cluster";
    if (m_device->CreateBindGroup(desc, slot.group) != core::ErrorCode::Ok)
    {
        slot.group = nullptr;
        return false;
    }
    slot.paramsGeneration = m_params.Generation();
    slot.lightsGeneration = m_lights.Generation();
    slot.groupOffsets = slot.offsets;
    return true;
}

ClusterBinding ClusterSystem::DeclareBuild(RenderGraph& graph, RenderView const& view, u32 frameIndex, u32 viewIndex)
{
    ClusterBinding binding;
    if (!m_frameReady || m_pipeline == nullptr || view.Width() == 0 || view.Height() == 0 || viewIndex >= kMaxViews)
        return binding;
    ViewCamera const& camera = view.Camera();
    ClusterGrid const grid =
        MakeClusterGrid(view.ViewportWidth(), view.ViewportHeight(), camera.NearZ(), camera.FarZ());
    u32 const clusters = grid.Clusters();
    if (clusters == 0)
        return binding;
    // Slots are grouped by view. With 3 frames in flight, view 2 in frame 7 uses slot 2 * 3 + 1 =
    // 7. The largest index is 7 * 8 + 7 = 63, which is why at most 8 frames in flight fit into
    // kSlots.
    Slot& slot = m_slots[viewIndex * m_framesInFlight + frameIndex % m_framesInFlight];
    if (!EnsureBuffers(slot, clusters))
        return binding;

    Span<GpuLight const> lights = view.Scene() != nullptr ? view.Scene()->Lights() : Span<GpuLight const>();
    // Lights past the limit are dropped in scene order: the first kClusterMaxLights are kept.
    u32 const lightCount = lights.Size() < kClusterMaxLights ? u32(lights.Size()) : kClusterMaxLights;
    u32 firstLight = 0;
    if (lightCount > 0)
    {
        // The lights need one unbroken range, as firstLight and lightCount are all that describes
        // it. With no lights nothing is allocated and the pass still runs, with a count of 0.
        DynamicUniformRing::SlotRange const range = m_lights.AllocateRange(lightCount);
        if (!range.ok)
            return binding;
        std::memcpy(range.cpu, lights.Data(), u64(lightCount) * sizeof(GpuLight));
        firstLight = range.firstSlot;
    }
    DynamicUniformRing::SlotRange const block = m_params.Allocate();
    if (!block.ok)
        return binding;
    ClusterParams params;
    params.tilesX = grid.tilesX;
    params.tilesY = grid.tilesY;
    params.nearZ = grid.nearZ;
    params.farZ = grid.farZ;
    params.sliceScale = grid.sliceScale;
    params.sliceBias = grid.sliceBias;
    params.lightCount = lightCount;
    params.firstLight = firstLight;
    params.orthographic = camera.IsOrthographic() ? 1 : 0;
    params.view = camera.view;
    // At any scale: a wide orthographic view is far from singular.
    params.inverseProjection = core::InverseAtAnyScale(camera.projection);
    params.viewportWidth = view.ViewportWidth();
    params.viewportHeight = view.ViewportHeight();
    std::memcpy(block.cpu, &params, sizeof(params));
    m_lastParams = params;
    if (!EnsureBindGroup(slot))
        return binding;

    RGHandle const offsets = graph.ImportBuffer(u8"cluster.offsets", slot.offsets);
    RGHandle const indices = graph.ImportBuffer(u8"cluster.indices", slot.indices);
    // Copied out of the members now, because the lambda runs after later declarations may have
    // changed them.
    rhi::ComputePipeline* const pipeline = m_pipeline;
    rhi::BindGroup* const group = slot.group;
    u32 const dynamicOffset = block.byteOffset;
    // Rounded up so that a last partial group is dispatched too: 100 clusters give (100 + 63) / 64
    // = 2 groups.
    u32 const groups = (clusters + 63) / 64;
    if (rendergraph::RenderGraphPass* pass = graph.AddPass(u8"cluster.build", RGPassType::Compute))
    {
        PassBuilder(*pass).WriteStorage(offsets).WriteStorage(indices).HasSideEffects().SetComputeExecute(
            [this, pipeline, group, dynamicOffset, groups](rhi::ComputePassEncoder& encoder)
            {
                // Recording comes after every view was declared: the
                // frame's ring writes are complete and are flushed before
                // the commands are submitted (later views find them done).
                m_params.EndFrame();
                m_lights.EndFrame();
                encoder.SetPipeline(pipeline);
                encoder.SetBindGroup(0, group, {&dynamicOffset, 1});
                encoder.Dispatch(groups, 1, 1);
            });
    }
    binding.offsets = slot.offsets;
    binding.indices = slot.indices;
    binding.generation = slot.generation;
    binding.offsetsHandle = offsets;
    binding.indicesHandle = indices;
    binding.tilesX = grid.tilesX;
    binding.tilesY = grid.tilesY;
    binding.slices = kClusterSlices;
    binding.tileSize = kClusterTileSize;
    binding.viewportX = i32(view.ViewportX());
    binding.viewportY = i32(view.ViewportY());
    binding.nearZ = grid.nearZ;
    binding.farZ = grid.farZ;
    binding.sliceScale = grid.sliceScale;
    binding.sliceBias = grid.sliceBias;
    return binding;
}

// Destroys at once, without the retire queue or a wait, so the GPU must be done with these
// objects. Resetting each slot also clears its capacities and generations, so that nothing refers
// to a destroyed buffer.
void ClusterSystem::Shutdown()
{
    if (m_device == nullptr)
        return;
    for (Slot& slot : m_slots)
    {
        m_device->DestroyBindGroup(slot.group);
        m_device->DestroyBuffer(slot.offsets);
        m_device->DestroyBuffer(slot.indices);
        slot = Slot{};
    }
    m_device->DestroyComputePipeline(m_pipeline);
    m_device->DestroyPipelineLayout(m_pipelineLayout);
    m_device->DestroyBindGroupLayout(m_groupLayout);
    m_frameReady = false;
}

} // namespace foundation::render
