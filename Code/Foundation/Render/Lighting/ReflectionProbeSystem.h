/*
 * Keeps a lasting mapping from probe ids to cube slots and rebuilds a packed list of records each
 * frame. The calls go in this order: BeginFrame, Assign once per scene, then Upload. Captures
 * lists the slots still waiting to be drawn; for each one the six faces are rendered into the
 * captured array, DeclareBlit and DeclarePrefilter fill the prefiltered array, and MarkCaptured
 * ends the wait. Slots and their contents outlive a frame, while records, scene ranges and tasks
 * last until the next BeginFrame.
 */
#pragma once
// Box-shaped reflection probes for the forward renderer: 16 slots in two
// cube-map arrays (the captured faces and a 5-mip prefiltered chain), the
// probes of each rendered scene assigned to slots every frame, the slots
// due for a capture, and the active probes' records for the shaders.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/RenderGraph/Types.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Buffer;
class CommandEncoder;
class Device;
class PipelineLayout;
class RenderPipeline;
class Sampler;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

class PipelineBatch;

class ExtractedScene;
class GpuRetireQueue;

using core::Float3;
using rendergraph::RGHandle;

// A format shared with the shaders: 64 bytes per active probe.
struct GpuProbeRecord
{
    // Each Float3 is followed by one f32, so the record reads as four rows of 16 bytes; a new
    // field has to keep that pairing and the shaders in step.
    Float3 position;
    f32 intensity = 1.0f;
    Float3 boxMin;
    f32 blendDistance = 0.0f;
    Float3 boxMax;
    // The cube's index in the arrays, stored as a float. It is independent of the record's own
    // index: record 0 may well use slot 9.
    f32 slot = 0.0f;
    f32 mipCount = 0.0f;
    f32 priority = 0.0f;
    f32 parallax = 0.0f;
    f32 pad = 0.0f;
};

static_assert(sizeof(GpuProbeRecord) == 64);

class ReflectionProbeSystem
{
public:
    static constexpr u32 kSlots = 16;
    static constexpr u32 kLayers = kSlots * 6;
    static constexpr u32 kMips = 5;
    // What SlotFor returns when every slot is already taken by the current frame.
    static constexpr u32 kNoSlot = 0xFFFFFFFFu;

    struct CaptureTask
    {
        u32 slot = 0;
        Float3 position;
        ExtractedScene const* scene = nullptr;
    };

    // One scene's run of consecutive entries in m_records. The scene pointer serves as the
    // identity that Assign and RangeFor compare.
    struct SceneRange
    {
        ExtractedScene const* scene = nullptr;
        u32 first = 0;
        u32 count = 0;
    };

    // What is remembered about a cube between frames. The two flags are independent: a cube that
    // has been captured and then goes stale is both captured and pending until MarkCaptured.
    struct Slot
    {
        // The owning probe's id, needed at eviction to remove the old entry from m_slotOf.
        u64 key = 0;
        u64 signature = 0;
        bool captured = false;
        bool pending = false;
        u32 capturedCounter = 0;
        // A value equal to m_frame protects the slot from eviction for the rest of the frame.
        u64 lastUsedFrame = 0;
    };

    struct Range
    {
        u32 first = 0;
        u32 count = 0;
    };

    ReflectionProbeSystem(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~ReflectionProbeSystem();
    ReflectionProbeSystem(ReflectionProbeSystem const&) = delete;
    ReflectionProbeSystem& operator=(ReflectionProbeSystem const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retire = queue; }
    void SetResolution(u32 resolution) noexcept;
    // The requested size. It can differ from ArrayResolution until BeginFrame has remade the
    // arrays.
    u32 Resolution() const noexcept { return m_wanted; }
    u32 ArrayResolution() const noexcept { return m_resolution; }

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    bool CreateResources();
    void DestroyResources();

    void BeginFrame();
    u32 Assign(ExtractedScene const* scene, core::Span<ReflectionProbe const> probes);
    Range RangeFor(ExtractedScene const* scene) const noexcept;
    GpuProbeRecord const* CpuProbes() const noexcept { return m_records; }
    u32 ActiveCount() const noexcept { return m_active; }
    void Upload();
    // The span points into m_tasks, so take it after the last Assign of the frame and drop it
    // before BeginFrame.
    core::Span<CaptureTask const> Captures() const noexcept { return {m_tasks.Data(), m_tasks.Size()}; }
    void MarkCaptured(u32 slot) noexcept;
    Slot const& SlotRecord(u32 slot) const noexcept { return m_slots[slot]; }

    void InitLayouts(rhi::CommandEncoder& encoder);
    RGHandle ImportCaptured(rendergraph::RenderGraph& graph);
    RGHandle ImportPrefiltered(rendergraph::RenderGraph& graph);
    void DeclareBlit(rendergraph::RenderGraph& graph, RGHandle captured, RGHandle prefiltered, u32 slot);
    void DeclarePrefilter(rendergraph::RenderGraph& graph, RGHandle prefiltered, u32 slot);

    rhi::TextureView* CapturedSampleView() const noexcept { return m_capturedView; }
    rhi::TextureView* PrefilterArrayView() const noexcept { return m_prefilterView; }
    rhi::Texture* CapturedTexture() const noexcept { return m_captured; }
    rhi::Texture* PrefilterTexture() const noexcept { return m_prefilter; }
    rhi::Buffer* ProbeBuffer() const noexcept { return m_meta; }
    rhi::Sampler* Sampler() const noexcept { return m_sampler; }
    // Slot 3, for example, owns layers 18 to 23.
    static constexpr u32 LayerBase(u32 slot) noexcept { return slot * 6; }

    // FNV-1a over the words of the position and half extents.
    static u64 TransformSignature(ReflectionProbe const& probe) noexcept;

private:
    u32 SlotFor(u64 key);
    bool CreateArrays(u32 resolution);
    void ReleaseArrays();
    void QueuePipelines(PipelineBatch& batch);
    void MakePipelines();
    void DestroyPipelines();
    u64 ShaderVersions() const noexcept;

    GpuRetireQueue* m_retire = nullptr;
    u32 m_wanted = 128;
    u32 m_resolution = 0;
    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    rhi::BindGroupLayout* m_blitGroupLayout = nullptr;
    rhi::PipelineLayout* m_blitLayout = nullptr;
    rhi::RenderPipeline* m_blit = nullptr;
    // Views and groups per face, and per slot further down, are made at first use and dropped
    // whenever the arrays are released, because they refer to those textures.
    rhi::TextureView* m_faceViews[kLayers] = {};
    rhi::BindGroup* m_faceGroups[kLayers] = {};
    rhi::BindGroupLayout* m_prefilterGroupLayout = nullptr;
    rhi::PipelineLayout* m_prefilterLayout = nullptr;
    u64 m_version = 0;
    rhi::RenderPipeline* m_prefilterPipeline = nullptr;
    rhi::TextureView* m_sourceViews[kSlots] = {};
    rhi::BindGroup* m_sourceGroups[kSlots] = {};
    rhi::Texture* m_captured = nullptr;
    rhi::TextureView* m_capturedView = nullptr;
    rhi::ResourceState m_capturedState = rhi::ResourceState::Undefined;
    rhi::Texture* m_prefilter = nullptr;
    rhi::TextureView* m_prefilterView = nullptr;
    rhi::ResourceState m_prefilterState = rhi::ResourceState::Undefined;
    rhi::Buffer* m_meta = nullptr;
    rhi::Sampler* m_sampler = nullptr;
    core::Array<CaptureTask> m_tasks;
    core::Array<SceneRange> m_ranges;
    core::HashMap<u64, u32> m_slotOf;
    // Slots below this number have been handed out at least once. It stops at 16, after which a
    // new probe has to evict an old one.
    u32 m_usedSlots = 0;
    u64 m_frame = 0;
    Slot m_slots[kSlots];
    GpuProbeRecord m_records[kSlots];
    u32 m_active = 0;
    bool m_layoutsReady = false;
};

} // namespace foundation::render
