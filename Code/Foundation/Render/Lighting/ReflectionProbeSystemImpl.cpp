/*
 * Turns scene probes into slots, records and capture tasks on the CPU, and declares the passes
 * that turn a captured cube into a roughness chain. The blit writes the six captured faces into
 * mip 0 of the prefiltered array, and the prefilter passes then read mip 0 to fill mips 1 to 4.
 * Both kinds of pass draw a fullscreen shape with a cached bind group. BeginFrame is where changes
 * of resolution or shaders take effect; new arrays invalidate every capture, but the probes keep
 * their slots.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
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
using rendergraph::RGSubresourceRange;
using rhi::TextureFormat;

namespace
{

constexpr StringView kBlitVertex = u8"probe_blit_vs";
constexpr StringView kBlitPixel = u8"probe_blit_ps";
constexpr StringView kPrefilterPixel = u8"probe_prefilter_ps";
// 16 records of 64 bytes. Upload can copy that many, so this has to grow with kSlots or
// GpuProbeRecord.
constexpr u64 kMetaBytes = 1024;

// The size of this struct is also the push constant size of the prefilter layout, so struct,
// layout and shader change together.
struct PrefilterPush
{
    u32 face = 0;
    f32 roughness = 0.0f;
    u32 pad[2] = {};
};

static_assert(sizeof(PrefilterPush) == 16);

// Both pipelines draw into the prefiltered array, so the target format here must equal the one
// CreateArrays gives that texture.
FullscreenPipelineDesc ProbePipeline(rhi::PipelineLayout* layout, StringView pixelShader, StringView label)
{
    FullscreenPipelineDesc desc;
    desc.vertexShader = kBlitVertex;
    desc.shader = pixelShader;
    desc.label = label;
    desc.layout = layout;
    desc.format = TextureFormat::RGBA16Float;
    return desc;
}

} // namespace

ReflectionProbeSystem::ReflectionProbeSystem(rhi::Device& device, shaders::ShaderSystem& shaders)
    : m_device(&device), m_shaders(&shaders)
{
}

ReflectionProbeSystem::~ReflectionProbeSystem()
{
    DestroyResources();
}

// Only stores the request, clamped to 32 to 512: 16 becomes 32, 1000 becomes 512, and 200 stays
// 200. The lower bound leaves the last of the five mips 2 texels wide (32 >> 4).
void ReflectionProbeSystem::SetResolution(u32 resolution) noexcept
{
    m_wanted = resolution < 32 ? 32 : (resolution > 512 ? 512 : resolution);
}

// One number stands for all three shaders; BeginFrame compares it with m_version and rebuilds both
// pipelines when it differs.
u64 ReflectionProbeSystem::ShaderVersions() const noexcept
{
    return m_shaders->Version(kBlitVertex) + m_shaders->Version(kBlitPixel) + m_shaders->Version(kPrefilterPixel);
}

// Makes both textures and their whole-array cube views. On failure it returns early with whatever
// was already made still in the members, and m_resolution is left as it was, so the caller has to
// release them.
bool ReflectionProbeSystem::CreateArrays(u32 resolution)
{
    rhi::TextureDesc desc;
    desc.format = TextureFormat::RGBA16Float;
    desc.width = resolution;
    desc.height = resolution;
    desc.arrayLayers = kLayers;
    desc.usage = rhi::TextureUsage::CopySrc | rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget;
    desc.label = u8"probes.captured";
    rhi::TextureViewDesc view;
    view.dimension = rhi::TextureViewDimension::CubeArray;
    view.arrayLayerCount = kLayers;
    if (m_device->CreateTexture(desc, m_captured) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(m_captured, view, m_capturedView) != core::ErrorCode::Ok)
        return false;
    // The same description is reused with five mips; the captured array keeps a single level
    // because only the prefiltered one is a roughness chain.
    desc.mipLevels = kMips;
    desc.usage = rhi::TextureUsage::CopyDst | rhi::TextureUsage::Sampled | rhi::TextureUsage::RenderTarget;
    desc.label = u8"probes.prefilter";
    view.mipLevelCount = kMips;
    if (m_device->CreateTexture(desc, m_prefilter) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(m_prefilter, view, m_prefilterView) != core::ErrorCode::Ok)
        return false;
    // New textures have no defined contents or layout, so the tracked states start over and
    // InitLayouts has to run again before the arrays are used.
    m_capturedState = rhi::ResourceState::Undefined;
    m_prefilterState = rhi::ResourceState::Undefined;
    m_resolution = resolution;
    m_layoutsReady = false;
    return true;
}

void ReflectionProbeSystem::ReleaseArrays()
{
    // Without a retire queue the objects are destroyed at once, so the GPU must first finish any
    // frame that still uses them. With a queue, destruction is left to it and no wait is needed.
    if (m_retire == nullptr)
        m_device->WaitIdle();
    auto retireView = [this](rhi::TextureView*& view)
    {
        if (m_retire != nullptr)
            m_retire->Retire(view);
        else
            m_device->DestroyTextureView(view);
        view = nullptr;
    };
    auto retireGroup = [this](rhi::BindGroup*& group)
    {
        if (m_retire != nullptr)
            m_retire->Retire(group);
        else
            m_device->DestroyBindGroup(group);
        group = nullptr;
    };
    auto retireTexture = [this](rhi::Texture*& texture)
    {
        if (m_retire != nullptr)
            m_retire->Retire(texture);
        else
            m_device->DestroyTexture(texture);
        texture = nullptr;
    };
    // Groups go before the views they bind, and views before their textures. Setting each pointer
    // to null makes DeclareBlit and DeclarePrefilter build new ones against the new arrays.
    for (u32 i = 0; i < kLayers; ++i)
    {
        retireGroup(m_faceGroups[i]);
        retireView(m_faceViews[i]);
    }
    for (u32 i = 0; i < kSlots; ++i)
    {
        retireGroup(m_sourceGroups[i]);
        retireView(m_sourceViews[i]);
    }
    retireView(m_prefilterView);
    retireTexture(m_prefilter);
    retireView(m_capturedView);
    retireTexture(m_captured);
    m_resolution = 0;
}

bool ReflectionProbeSystem::CreateResources()
{
    if (!CreateArrays(m_wanted))
        return false;
    rhi::BufferDesc buffer;
    buffer.size = kMetaBytes;
    buffer.usage = rhi::BufferUsage::StorageRead;
    buffer.memory = rhi::MemoryLocation::CpuToGpu;
    buffer.label = u8"probes.meta";
    if (m_device->CreateBuffer(buffer, m_meta) != core::ErrorCode::Ok)
        return false;
    m_sampler = CreateLinearClampSampler(*m_device, u8"probes.sampler");
    return m_sampler != nullptr;
}

// The batch receives the pipeline members themselves to fill in, so they hold no usable result
// until the batch has run, and this object must stay in place until then.
void ReflectionProbeSystem::QueuePipelines(PipelineBatch& batch)
{
    batch.Queue(*m_device, *m_shaders, ProbePipeline(m_blitLayout, kBlitPixel, u8"probes.blit"), m_blit);
    batch.Queue(*m_device, *m_shaders, ProbePipeline(m_prefilterLayout, kPrefilterPixel, u8"probes.prefilter"),
                m_prefilterPipeline);
}

void ReflectionProbeSystem::MakePipelines()
{
    PipelineBatch batch;
    QueuePipelines(batch);
    batch.Run();
}

void ReflectionProbeSystem::DestroyPipelines()
{
    m_device->DestroyRenderPipeline(m_blit);
    m_device->DestroyRenderPipeline(m_prefilterPipeline);
}

int ReflectionProbeSystem::Initialize()
{
    return InitializeInOneBatch(*this);
}

// Call it after the batch has run; a pipeline that is still null is how a failed build shows up.
// Zero means success.
int ReflectionProbeSystem::FinishInitialize()
{
    return m_blit != nullptr && m_prefilterPipeline != nullptr ? 0 : 1;
}

// Creates everything except the pipelines, which are only queued. A return of 1 can leave some
// objects made; DestroyResources, which the destructor calls, releases them.
int ReflectionProbeSystem::BeginInitialize(PipelineBatch& batch)
{
    if (!CreateResources())
        return 1;
    rhi::BindGroupLayoutEntry entries[2] = {
        rhi::BindGroupLayoutEntry::SampledTexture(0, rhi::ShaderStage::Fragment, rhi::TextureViewDimension::D2Array),
        rhi::BindGroupLayoutEntry::Sampler(0, rhi::ShaderStage::Fragment)};
    if (!CreateFullscreenLayouts(*m_device, {entries, 2}, u8"probes.blit", 0, m_blitGroupLayout, m_blitLayout))
        return 1;
    // The blit reads a face as a flat array layer, while the prefilter samples by direction and
    // needs a cube. The views made in DeclareBlit and DeclarePrefilter have to match these two
    // dimensions.
    entries[0].viewDimension = rhi::TextureViewDimension::CubeArray;
    if (!CreateFullscreenLayouts(*m_device, {entries, 2}, u8"probes.prefilter", sizeof(PrefilterPush),
                                 m_prefilterGroupLayout, m_prefilterLayout))
        return 1;
    // Read before the pipelines are queued, so a shader that changes during the build gives a
    // different sum at the next BeginFrame and is built again.
    m_version = ShaderVersions();
    QueuePipelines(batch);
    return 0;
}

// Unlike ReleaseArrays, this neither waits nor uses the retire queue, so the GPU must have
// finished with all of these objects before the call.
void ReflectionProbeSystem::DestroyResources()
{
    for (u32 i = 0; i < kLayers; ++i)
    {
        m_device->DestroyBindGroup(m_faceGroups[i]);
        m_device->DestroyTextureView(m_faceViews[i]);
    }
    for (u32 i = 0; i < kSlots; ++i)
    {
        m_device->DestroyBindGroup(m_sourceGroups[i]);
        m_device->DestroyTextureView(m_sourceViews[i]);
    }
    m_device->DestroyTextureView(m_prefilterView);
    m_device->DestroyTexture(m_prefilter);
    m_device->DestroyTextureView(m_capturedView);
    m_device->DestroyTexture(m_captured);
    m_resolution = 0;
    m_device->DestroyBuffer(m_meta);
    m_device->DestroySampler(m_sampler);
    DestroyPipelines();
    m_device->DestroyPipelineLayout(m_blitLayout);
    m_device->DestroyPipelineLayout(m_prefilterLayout);
    m_device->DestroyBindGroupLayout(m_blitGroupLayout);
    m_device->DestroyBindGroupLayout(m_prefilterGroupLayout);
}

// Must run before the frame's first Assign. It applies pending changes while no record or task of
// the new frame refers to the old arrays, then starts the frame's lists empty.
void ReflectionProbeSystem::BeginFrame()
{
    // A resolution of zero means there are no arrays to replace, so nothing is remade.
    if (m_resolution != 0 && m_wanted != m_resolution)
    {
        u32 const previous = m_resolution;
        ReleaseArrays();
        if (!CreateArrays(m_wanted))
        {
            core::Logf(core::LogLevel::Error, u8"Render", u8"reflection probes: the arrays did not remake at {}; back to {}",
                       m_wanted, previous);
            // Clears away what the failed attempt did create. Putting the old size back into
            // m_wanted also keeps the next frame from trying the same size again.
            ReleaseArrays();
            m_wanted = previous;
            CreateArrays(previous);
        }
        // The new textures are empty, so each cube must be drawn again. Keys and m_slotOf stay
        // valid, since slot numbers do not depend on the resolution.
        for (Slot& slot : m_slots)
            slot.captured = false;
    }
    u64 const version = ShaderVersions();
    if (version != m_version)
    {
        DestroyPipelines();
        MakePipelines();
        // Stored whether or not the build succeeded, so a broken shader is not rebuilt every frame
        // but only after a version changes again.
        m_version = version;
    }
    ++m_frame;
    m_active = 0;
    m_tasks.Clear();
    m_ranges.Clear();
}

// Hashes the bit patterns, so any change in a float counts, even 0.0 turning into -0.0. Intensity,
// blend distance and priority are left out: they reach the shaders through the record and need no
// new capture.
u64 ReflectionProbeSystem::TransformSignature(ReflectionProbe const& probe) noexcept
{
    f32 const values[6] = {probe.position.x,    probe.position.y,    probe.position.z,
                           probe.halfExtents.x, probe.halfExtents.y, probe.halfExtents.z};
    u64 hash = 0xCBF29CE484222325ull;
    for (f32 value : values)
    {
        u32 word = 0;
        std::memcpy(&word, &value, 4);
        hash = (hash ^ word) * 0x100000001B3ull;
    }
    return hash;
}

// Returns the slot the id already owns, else a slot never used, else the one unused for longest.
// The caller must then set key and lastUsedFrame, or the next lookup could evict the slot within
// the same frame.
u32 ReflectionProbeSystem::SlotFor(u64 key)
{
    if (u32 const* found = m_slotOf.Find(key))
        return *found;
    u32 chosen = kNoSlot;
    if (m_usedSlots < kSlots)
        chosen = m_usedSlots++;
    else
    {
        for (u32 i = 0; i < kSlots; ++i)
        {
            // Slots already used this frame are skipped, as their records have been written. Of
            // the others the oldest wins: with last uses 7, 4 and 9 in frame 9, the slot last used
            // in frame 4 is taken. On a tie the lowest index stays.
            if (m_slots[i].lastUsedFrame < m_frame &&
                (chosen == kNoSlot || m_slots[i].lastUsedFrame < m_slots[chosen].lastUsedFrame))
                chosen = i;
        }
        if (chosen == kNoSlot)
            return kNoSlot;
        // The old id is removed first, so that it cannot find a cube that now belongs to another
        // probe. Resetting the slot clears captured, which forces a capture for the new owner.
        m_slotOf.Remove(m_slots[chosen].key);
        m_slots[chosen] = Slot{};
    }
    m_slotOf.InsertOrAssign(key, chosen);
    return chosen;
}

// Appends the scene's probes to the shared record list and returns the total over all scenes so
// far, not this scene's count; RangeFor gives that.
u32 ReflectionProbeSystem::Assign(ExtractedScene const* scene, core::Span<ReflectionProbe const> probes)
{
    // A scene rendered by several views is assigned once; later calls change nothing, even if they
    // pass other probes.
    for (SceneRange const& range : m_ranges)
    {
        if (range.scene == scene)
            return m_active;
    }
    SceneRange range{scene, m_active, 0};
    for (ReflectionProbe const& probe : probes)
    {
        // The 16 records are shared by all scenes of the frame in call order. If the first scene
        // uses 12, the second gets 4 and the rest of its probes are dropped.
        if (m_active >= kSlots)
            break;
        u32 const slotIndex = SlotFor(probe.id);
        if (slotIndex == kNoSlot)
            continue;
        GpuProbeRecord& record = m_records[m_active];
        record.position = probe.position;
        record.intensity = probe.intensity;
        record.boxMin = Float3{probe.position.x - probe.halfExtents.x, probe.position.y - probe.halfExtents.y,
                               probe.position.z - probe.halfExtents.z};
        record.blendDistance = probe.blendDistance;
        record.boxMax = Float3{probe.position.x + probe.halfExtents.x, probe.position.y + probe.halfExtents.y,
                               probe.position.z + probe.halfExtents.z};
        record.slot = f32(slotIndex);
        record.mipCount = f32(kMips);
        record.priority = f32(probe.priority);
        record.parallax = probe.parallax ? 1.0f : 0.0f;
        record.pad = 0.0f;
        Slot& slot = m_slots[slotIndex];
        u64 const signature = TransformSignature(probe);
        // A cube is kept only if it was captured, the box has not moved or changed size, the probe
        // is not realtime and its captureCount is the one last seen. Raising captureCount is thus
        // a request for a new capture.
        bool const keep = slot.captured && slot.signature == signature && probe.update != ProbeUpdateMode::Realtime &&
                          probe.captureCount == slot.capturedCounter;
        if (!keep)
        {
            // The signature and counter are updated now, before the capture happens. If the
            // capture is put off, the next frame finds them equal, and it is pending that keeps
            // the slot on the task list.
            slot.pending = true;
            slot.signature = signature;
            slot.capturedCounter = probe.captureCount;
        }
        slot.key = probe.id;
        slot.lastUsedFrame = m_frame;
        if (slot.pending)
        {
            // Two scenes may hold a probe with the same id and so share its slot; the cube is
            // captured once, for the scene assigned first.
            bool listed = false;
            for (CaptureTask const& task : m_tasks)
                listed = listed || task.slot == slotIndex;
            if (!listed)
                m_tasks.PushBack(CaptureTask{slotIndex, probe.position, scene});
        }
        ++m_active;
    }
    // The range is stored even when it is empty, so that a repeated call for this scene also
    // returns early.
    range.count = m_active - range.first;
    m_ranges.PushBack(range);
    return m_active;
}

// A scene that was not assigned this frame gets an empty range, the same as one without probes.
ReflectionProbeSystem::Range ReflectionProbeSystem::RangeFor(ExtractedScene const* scene) const noexcept
{
    for (SceneRange const& range : m_ranges)
    {
        if (range.scene == scene)
            return {range.first, range.count};
    }
    return {};
}

// Call it after the last Assign. Only the active records are copied, 192 bytes for three probes;
// the rest of the buffer keeps older data, so readers must stay within ActiveCount or a scene's
// range.
void ReflectionProbeSystem::Upload()
{
    if (m_meta == nullptr || m_active == 0)
        return;
    void* mapped = m_meta->Map();
    if (mapped == nullptr)
        return;
    std::memcpy(mapped, m_records, u64(m_active) * sizeof(GpuProbeRecord));
    m_meta->Unmap();
}

// Ends the wait that Assign began. Until this call the slot is listed again in every frame in
// which its probe is assigned.
void ReflectionProbeSystem::MarkCaptured(u32 slot) noexcept
{
    if (slot >= kSlots)
        return;
    m_slots[slot].captured = true;
    m_slots[slot].pending = false;
}

// Brings both arrays into a readable state even if no probe has been captured yet, once per pair
// of textures. It has to come before the first import or capture, because a transition from
// Undefined may discard the contents.
void ReflectionProbeSystem::InitLayouts(rhi::CommandEncoder& encoder)
{
    if (m_layoutsReady || m_captured == nullptr)
        return;
    encoder.TransitionTexture(m_captured, rhi::ResourceState::Undefined, rhi::ResourceState::ShaderRead);
    encoder.TransitionTexture(m_prefilter, rhi::ResourceState::Undefined, rhi::ResourceState::ShaderRead);
    m_capturedState = rhi::ResourceState::ShaderRead;
    m_prefilterState = rhi::ResourceState::ShaderRead;
    m_layoutsReady = true;
}

// Passes on the state the texture was left in, then records ShaderRead, the state the graph is
// asked to leave it in, as the starting point of the next import.
RGHandle ReflectionProbeSystem::ImportCaptured(RenderGraph& graph)
{
    RGHandle const handle = graph.ImportTarget(u8"probes.captured", m_captured, m_capturedView,
                                               rhi::ResourceState::ShaderRead, m_capturedState);
    m_capturedState = rhi::ResourceState::ShaderRead;
    return handle;
}

RGHandle ReflectionProbeSystem::ImportPrefiltered(RenderGraph& graph)
{
    RGHandle const handle = graph.ImportTarget(u8"probes.prefilter", m_prefilter, m_prefilterView,
                                               rhi::ResourceState::ShaderRead, m_prefilterState);
    m_prefilterState = rhi::ResourceState::ShaderRead;
    return handle;
}

// Declares one pass per face, from the captured array into mip 0 of the prefiltered one. It
// belongs after the passes that draw the faces and before DeclarePrefilter, which reads that mip.
void ReflectionProbeSystem::DeclareBlit(RenderGraph& graph, RGHandle captured, RGHandle prefiltered, u32 slot)
{
    if (m_blit == nullptr || slot >= kSlots || m_captured == nullptr)
        return;
    for (u32 face = 0; face < 6; ++face)
    {
        u32 const layer = LayerBase(slot) + face;
        // Made once per layer and kept until the arrays are released. If creation fails, only this
        // face is skipped, and the null pointer lets the next call try again.
        if (m_faceViews[layer] == nullptr)
        {
            rhi::TextureViewDesc view;
            view.format = TextureFormat::RGBA16Float;
            view.dimension = rhi::TextureViewDimension::D2Array;
            view.baseArrayLayer = layer;
            if (m_device->CreateTextureView(m_captured, view, m_faceViews[layer]) != core::ErrorCode::Ok)
            {
                m_faceViews[layer] = nullptr;
                continue;
            }
        }
        if (m_faceGroups[layer] == nullptr)
        {
            rhi::BindGroupEntry const entries[2] = {rhi::BindGroupEntry::TextureEntry(m_faceViews[layer]),
                                                    rhi::BindGroupEntry::SamplerEntry(m_sampler)};
            m_faceGroups[layer] = CreateBindGroup(*m_device, m_blitGroupLayout, {entries, 2}, u8"probes.blit");
            if (m_faceGroups[layer] == nullptr)
                continue;
        }
        rendergraph::RenderGraphPass* pass = graph.AddPass(u8"probes.blit", RGPassType::Render);
        if (pass == nullptr)
            return;
        // Copied into locals because the callback runs after this method has returned and should
        // not read the members then.
        rhi::RenderPipeline* const pipeline = m_blit;
        rhi::BindGroup* const group = m_faceGroups[layer];
        PassBuilder(*pass)
            .SetColorTarget(0, prefiltered, rhi::LoadOp::Clear, rhi::StoreOp::Store, rhi::ClearColor{0, 0, 0, 1},
                            RGSubresourceRange{0, 0, layer, 1})
            .ReadTexture(captured)
            .SetViewport(0, 0, m_resolution, m_resolution)
            .NeverCull()
            .SetExecute([pipeline, group](rhi::RenderPassEncoder& encoder)
                        { DrawFullscreen(encoder, pipeline, group, nullptr, 0); });
    }
}

// Declares 24 passes, six faces for each of mips 1 to 4. A missing pipeline, view or group means
// no pass is declared for the slot.
void ReflectionProbeSystem::DeclarePrefilter(RenderGraph& graph, RGHandle prefiltered, u32 slot)
{
    if (m_prefilterPipeline == nullptr || slot >= kSlots || m_prefilter == nullptr)
        return;
    // A cube array view of just this slot's six layers, so the shader sees a single cube at index
    // 0 whichever slot is being filtered.
    if (m_sourceViews[slot] == nullptr)
    {
        rhi::TextureViewDesc view;
        view.format = TextureFormat::RGBA16Float;
        view.dimension = rhi::TextureViewDimension::CubeArray;
        view.baseArrayLayer = LayerBase(slot);
        view.arrayLayerCount = 6;
        if (m_device->CreateTextureView(m_prefilter, view, m_sourceViews[slot]) != core::ErrorCode::Ok)
        {
            m_sourceViews[slot] = nullptr;
            return;
        }
    }
    if (m_sourceGroups[slot] == nullptr)
    {
        rhi::BindGroupEntry const entries[2] = {rhi::BindGroupEntry::TextureEntry(m_sourceViews[slot]),
                                                rhi::BindGroupEntry::SamplerEntry(m_sampler)};
        m_sourceGroups[slot] = CreateBindGroup(*m_device, m_prefilterGroupLayout, {entries, 2}, u8"probes.prefilter");
        if (m_sourceGroups[slot] == nullptr)
            return;
    }
    rhi::RenderPipeline* const pipeline = m_prefilterPipeline;
    rhi::BindGroup* const group = m_sourceGroups[slot];
    // Starts at 1 because mip 0 is the unfiltered copy from DeclareBlit.
    for (u32 mip = 1; mip < kMips; ++mip)
    {
        // At a resolution of 128 the targets are 64, 32, 16 and 8 texels wide.
        u32 const size = (m_resolution >> mip) > 0 ? (m_resolution >> mip) : 1;
        for (u32 face = 0; face < 6; ++face)
        {
            rendergraph::RenderGraphPass* pass = graph.AddPass(u8"probes.prefilter", RGPassType::Render);
            if (pass == nullptr)
                return;
            // Roughness grows evenly from 0.25 at mip 1 to 1.0 at mip 4. The factor is 1 / (kMips
            // - 1), so it must change along with kMips.
            PrefilterPush const push{face, f32(mip) * 0.25f, {}};
            // The pass reads and writes the same texture, which works because the declared ranges
            // do not overlap: mip 0 of all six layers is read and one face of a higher mip is
            // written. The callback holds its own copy of push, as the loop's variable is gone by
            // the time it runs.
            PassBuilder(*pass)
                .ReadTexture(prefiltered, RGSubresourceRange{0, 1, LayerBase(slot), 6})
                .SetColorTarget(0, prefiltered, rhi::LoadOp::Clear, rhi::StoreOp::Store, rhi::ClearColor{0, 0, 0, 1},
                                RGSubresourceRange{mip, 1, LayerBase(slot) + face, 1})
                .SetViewport(0, 0, size, size)
                .NeverCull()
                .SetExecute([pipeline, group, push](rhi::RenderPassEncoder& encoder)
                            { DrawFullscreen(encoder, pipeline, group, &push, sizeof(push)); });
        }
    }
}

} // namespace foundation::render
