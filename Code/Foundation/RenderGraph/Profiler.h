#pragma once
// GPU timing of the graph's passes while the profiler records: a pair of
// timestamps (and pipeline statistics where the device has them) around each
// pass, read back when the frame slot comes round again, converted to CPU
// ticks and handed to the profiler with the frame that recorded them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class Buffer;
class CommandEncoder;
class Device;
class QuerySet;
class Queue;
} // namespace foundation::rhi

namespace foundation::rendergraph
{

// Profiler name ids of pass names, keyed by the names' 64-bit FNV-1a hash.
class ProfileNames
{
public:
    explicit ProfileNames(core::IAllocator& allocator) : m_ids(allocator) {}

    // Interns only names not seen before, or whose cached id now spells another name.
    u32 NameFor(StringView name);

private:
    core::HashMap<u64, u32> m_ids;
};

class GraphProfiler
{
public:
    static constexpr u32 kMaxTimedPasses = 256;
    static constexpr u32 kTimestampCount = 2 * kMaxTimedPasses;
    static constexpr u64 kReadbackSize = kTimestampCount * sizeof(u64);

    struct Slot
    {
        explicit Slot(core::IAllocator& allocator) : nameIds(allocator), counted(allocator) {}

        rhi::QuerySet* timestamps = nullptr;
        // Null without pipeline-statistics support.
        rhi::QuerySet* statistics = nullptr;
        rhi::Buffer* readback = nullptr;
        rhi::Buffer* statisticsReadback = nullptr;
        // The timed passes in order: pass k owns timestamps 2k and 2k + 1 and statistics query k.
        core::Array<u32> nameIds;
        // Per timed pass: its statistics query spans the pass (not an empty stand-in).
        core::Array<u8> counted;
        // The profiler's frame number when recorded.
        u64 frameNumber = 0;
        // Resolved but not collected yet.
        bool pending = false;
    };

    explicit GraphProfiler(core::IAllocator& allocator);
    ~GraphProfiler();
    GraphProfiler(GraphProfiler const&) = delete;
    GraphProfiler& operator=(GraphProfiler const&) = delete;

    // 0, or 6 (no slots, no timestamps or no graphics queue), or 1 when a
    // query set or buffer cannot be made (nothing is kept then).
    int Init(rhi::Device& device, u32 slotCount);
    // False when nothing is timed this frame. Collects what the slot recorded
    // in its previous use first.
    bool BeginFrame(rhi::CommandEncoder& encoder, u32 slotIndex);
    // Passes past the 256th of a frame are not timed. A pass that executes
    // bundles is counted only where a query may stay open across them.
    void BeginPass(rhi::CommandEncoder& encoder, u32 nameId, bool bundled = false);
    void EndPass(rhi::CommandEncoder& encoder);
    // Resolves the frame's queries into the slot's readback buffers.
    void EndFrame(rhi::CommandEncoder& encoder);
    // Reads a resolved slot and submits its events to the profiler.
    void Collect(Slot& slot);
    // True while a GPU/CPU tick pair is known; refreshes it at most once a second.
    bool Calibrate();
    // For devices without calibrated timestamps: one timestamp on an idle
    // queue, taken as the middle of the submission. 0 on failure.
    u64 SyncPoint();
    bool MakeReadback(u64 size, rhi::Buffer*& out);
    u64 ToCpuTicks(u64 gpuTicks) const noexcept;
    void Destroy();

    Slot* ActiveSlot() const noexcept { return m_activeSlot; }
    core::Span<Slot const> Slots() const noexcept { return {m_slots.Data(), m_slots.Size()}; }
    bool Calibrated() const noexcept { return m_calibrated; }

private:
    core::IAllocator& m_allocator;
    rhi::Device* m_device = nullptr;
    rhi::Queue* m_queue = nullptr;
    core::Array<Slot> m_slots;
    Slot* m_activeSlot = nullptr;
    bool m_passOpen = false;
    bool m_statisticsOpen = false;
    u32 m_statisticsSize = 0;
    double m_timestampPeriod = 1.0;
    bool m_calibrated = false;
    u64 m_gpuBase = 0;
    u64 m_cpuBase = 0;
    u64 m_lastCalibration = 0;
    core::Array<profiler::GpuPassEvent> m_events;
};

} // namespace foundation::rendergraph
