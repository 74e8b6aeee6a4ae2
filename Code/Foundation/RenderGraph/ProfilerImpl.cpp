/*
 * Writes GPU queries around passes and turns them into profiler events one slot rotation later.
 * BeginFrame picks a slot, collects what its previous use left there and makes it active;
 * BeginPass and EndPass then write queries into it, and EndFrame resolves them and marks the slot
 * pending for the next collection. The active slot pointer is the switch: while it is null, pass
 * and end-of-frame calls do nothing. Conversion to CPU ticks rests on one GPU/CPU base pair, which
 * Calibrate must obtain before a frame is timed.
 */
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/RenderGraph/Profiler.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>

namespace foundation::rendergraph
{

namespace
{

constexpr char8_t const kReadbackLabel[] = u8"RG_Profiler_Readback";

u64 ReadTicks(u8 const* data, u32 index) noexcept
{
    u64 value = 0;
    // Copied byte by byte, so the mapped data needs no particular alignment.
    std::memcpy(&value, data + static_cast<usize>(index) * sizeof(u64), sizeof(value));
    return value;
}

} // namespace

u32 ProfileNames::NameFor(StringView name)
{
    profiler::Profiler& profiler = profiler::Profiler::Get();
    u64 const hash = core::Fnv1a64(name.Data(), name.Size());
    // The hash alone is not trusted: the cached id must still spell this name. Two names with the
    // same hash replace each other's entry in turn but still get their own ids.
    if (u32 const* known = m_ids.Find(hash))
        if (profiler.NameOf(*known) == name)
            return *known;
    u32 const id = profiler.InternName(name);
    m_ids.InsertOrAssign(hash, id);
    return id;
}

GraphProfiler::GraphProfiler(core::IAllocator& allocator)
    : m_allocator(allocator), m_slots(allocator), m_events(allocator)
{
}

GraphProfiler::~GraphProfiler()
{
    Destroy();
}

bool GraphProfiler::MakeReadback(u64 size, rhi::Buffer*& out)
{
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::GpuToCpu;
    desc.label = kReadbackLabel;
    return m_device->CreateBuffer(desc, out) == core::ErrorCode::Ok && out != nullptr;
}

int GraphProfiler::Init(rhi::Device& device, u32 slotCount)
{
    // Stored before any check because MakeReadback and Destroy work through it.
    m_device = &device;
    m_queue = device.GetQueue(rhi::QueueType::Graphics, 0);
    if (slotCount == 0 || !device.EnabledFeatures().timestampQueries || m_queue == nullptr)
        return 6;
    // A size of 0 doubles as the mark for no statistics, and the slots then keep null statistics
    // objects.
    m_statisticsSize =
        device.EnabledFeatures().pipelineStatistics ? device.QueryResultSize(rhi::QueryType::PipelineStatistics) : 0;
    m_slots.Reserve(slotCount);
    for (u32 i = 0; i < slotCount; ++i)
    {
        // The slot joins the array before its objects are made, so that Destroy also reaches a
        // half-built one when a later step fails.
        Slot& slot = m_slots.EmplaceBack(m_allocator);
        bool made = device.CreateQuerySet({rhi::QueryType::Timestamp, kTimestampCount, u8"RG_Profiler_Timestamps"},
                                          slot.timestamps) == core::ErrorCode::Ok &&
                    MakeReadback(kReadbackSize, slot.readback);
        if (made && m_statisticsSize != 0)
            made =
                device.CreateQuerySet({rhi::QueryType::PipelineStatistics, kMaxTimedPasses, u8"RG_Profiler_Statistics"},
                                      slot.statistics) == core::ErrorCode::Ok &&
                MakeReadback(static_cast<u64>(m_statisticsSize) * kMaxTimedPasses, slot.statisticsReadback);
        if (!made)
        {
            Destroy();
            return 1;
        }
    }
    // In nanoseconds per GPU tick, as ToCpuTicks uses it.
    m_timestampPeriod = m_queue->TimestampPeriod();
    return 0;
}

void GraphProfiler::Destroy()
{
    if (m_device != nullptr)
    {
        for (Slot& slot : m_slots)
        {
            m_device->DestroyQuerySet(slot.timestamps);
            m_device->DestroyQuerySet(slot.statistics);
            m_device->DestroyBuffer(slot.readback);
            m_device->DestroyBuffer(slot.statisticsReadback);
        }
    }
    // With the slots gone a second call finds nothing to destroy, and BeginFrame answers false.
    m_slots.Clear();
    m_activeSlot = nullptr;
    m_passOpen = false;
}

bool GraphProfiler::Calibrate()
{
    if (m_device == nullptr || m_queue == nullptr)
        return false;
    u64 const now = core::sys::GetTicks();
    if (m_device->EnabledFeatures().calibratedTimestamps)
    {
        // The tick frequency is the number of ticks in one second, so a pair younger than that is
        // used as it is.
        if (m_calibrated && now - m_lastCalibration < core::sys::GetTickFrequency())
            return true;
        u64 gpu = 0;
        u64 cpu = 0;
        if (m_queue->CalibrateTimestamps(gpu, cpu))
        {
            m_gpuBase = gpu;
            m_cpuBase = cpu;
            m_lastCalibration = now;
            m_calibrated = true;
        }
        // A failed refresh keeps the pair already known.
        return m_calibrated;
    }
    // On this path one successful sync point serves from then on, which spares later frames the
    // wait for an idle queue. A failed one is tried again at the next call.
    if (!m_calibrated)
    {
        if (SyncPoint() == 0)
            return false;
        m_lastCalibration = now;
        m_calibrated = true;
    }
    return true;
}

bool GraphProfiler::BeginFrame(rhi::CommandEncoder& encoder, u32 slotIndex)
{
    if (m_slots.IsEmpty())
        return false;
    // The index wraps: with 3 slots, index 5 takes slot 2.
    Slot& slot = m_slots[slotIndex % m_slots.Size()];
    m_activeSlot = &slot;
    // Must come before the lists are cleared and the queries reset below. It also runs when the
    // profiler is no longer armed, so the last recorded frames still arrive. No fence is waited on
    // here: the caller must bring a slot round only after the GPU has finished its earlier use.
    Collect(slot);
    profiler::Profiler& profiler = profiler::Profiler::Get();
    if (!profiler.Armed() || !Calibrate())
    {
        m_activeSlot = nullptr;
        return false;
    }
    slot.frameNumber = profiler.CurrentFrameNumber();
    slot.nameIds.Clear();
    slot.counted.Clear();
    m_passOpen = false;
    m_statisticsOpen = false;
    // The whole set is reset, since the number of passes to come is not known yet.
    encoder.ResetQuerySet(slot.timestamps, 0, kTimestampCount);
    if (slot.statistics != nullptr)
        encoder.ResetQuerySet(slot.statistics, 0, kMaxTimedPasses);
    return true;
}

void GraphProfiler::BeginPass(rhi::CommandEncoder& encoder, u32 nameId, bool bundled)
{
    if (m_activeSlot == nullptr || m_activeSlot->nameIds.Size() >= kMaxTimedPasses)
        return;
    // The index is the count before the push: the third pass gets k = 2, timestamps 4 and 5 and
    // statistics query 2.
    u32 const k = static_cast<u32>(m_activeSlot->nameIds.Size());
    m_activeSlot->nameIds.PushBack(nameId);
    encoder.WriteTimestamp(m_activeSlot->timestamps, 2 * k);
    bool const counted = m_activeSlot->statistics != nullptr && (!bundled || m_device->EnabledFeatures().inheritedQueries);
    m_activeSlot->counted.PushBack(counted ? 1 : 0);
    if (counted)
        encoder.BeginPipelineStatisticsQuery(m_activeSlot->statistics, k);
    else if (m_activeSlot->statistics != nullptr)
    {
        // Without inherited queries none may be open across the bundles; an
        // empty query keeps every index of the resolve available.
        encoder.BeginPipelineStatisticsQuery(m_activeSlot->statistics, k);
        encoder.EndPipelineStatisticsQuery(m_activeSlot->statistics, k);
    }
    m_statisticsOpen = counted;
    m_passOpen = true;
}

void GraphProfiler::EndPass(rhi::CommandEncoder& encoder)
{
    // The open flag also covers passes skipped at the limit. Without it, ending the 257th pass
    // would compute k = 255 and write the end timestamp of the 256th again.
    if (m_activeSlot == nullptr || !m_passOpen)
        return;
    u32 const k = static_cast<u32>(m_activeSlot->nameIds.Size()) - 1;
    // The statistics query closes before the end timestamp, so it nests inside the pair as
    // BeginPass opened it.
    if (m_statisticsOpen)
        encoder.EndPipelineStatisticsQuery(m_activeSlot->statistics, k);
    m_statisticsOpen = false;
    encoder.WriteTimestamp(m_activeSlot->timestamps, 2 * k + 1);
    m_passOpen = false;
}

void GraphProfiler::EndFrame(rhi::CommandEncoder& encoder)
{
    Slot* slot = m_activeSlot;
    m_activeSlot = nullptr;
    // A frame without timed passes resolves nothing and stays not pending, so Collect later skips
    // it.
    if (slot == nullptr || slot->nameIds.IsEmpty())
        return;
    u32 const passes = static_cast<u32>(slot->nameIds.Size());
    // Limited to the queries written this frame: 3 passes resolve 6 timestamps and 3 statistics
    // queries.
    encoder.ResolveQuerySet(slot->timestamps, 0, 2 * passes, slot->readback, 0);
    if (slot->statistics != nullptr)
        encoder.ResolveQuerySet(slot->statistics, 0, passes, slot->statisticsReadback, 0);
    slot->pending = true;
}

void GraphProfiler::Collect(Slot& slot)
{
    if (!slot.pending)
        return;
    // Cleared before mapping, so results that cannot be mapped are dropped, not retried.
    slot.pending = false;
    auto const* timestamps = slot.readback != nullptr ? static_cast<u8 const*>(slot.readback->Map()) : nullptr;
    if (timestamps == nullptr)
        return;
    auto const* statistics =
        slot.statisticsReadback != nullptr ? static_cast<u8 const*>(slot.statisticsReadback->Map()) : nullptr;
    m_events.Clear();
    for (u32 k = 0; k < slot.nameIds.Size(); ++k)
    {
        u64 const begin = ReadTicks(timestamps, 2 * k);
        u64 const end = ReadTicks(timestamps, 2 * k + 1);
        // A zero start or an end before its start gives no usable interval, and the pass is left
        // out. Equal values are kept as an event of no length.
        if (begin == 0 || begin > end)
            continue;
        profiler::GpuPassEvent event;
        event.nameId = slot.nameIds[k];
        event.startTicks = ToCpuTicks(begin);
        event.endTicks = ToCpuTicks(end);
        // A bundled pass may hold just an empty query; its event then goes out with times alone,
        // not with counts that look measured.
        if (statistics != nullptr && k < slot.counted.Size() && slot.counted[k] != 0)
        {
            rhi::PipelineStatistics const counts =
                m_device->DecodePipelineStatistics(statistics + static_cast<usize>(k) * m_statisticsSize);
            event.hasStatistics = true;
            event.inputAssemblyVertices = counts.inputAssemblyVertices;
            event.inputAssemblyPrimitives = counts.inputAssemblyPrimitives;
            event.vertexShaderInvocations = counts.vertexShaderInvocations;
            event.clippingPrimitives = counts.clippingPrimitives;
            event.fragmentShaderInvocations = counts.fragmentShaderInvocations;
            event.computeShaderInvocations = counts.computeShaderInvocations;
        }
        m_events.PushBack(event);
    }
    slot.readback->Unmap();
    if (statistics != nullptr)
        slot.statisticsReadback->Unmap();
    // Filed under the frame that recorded the passes, which is older than the current one.
    profiler::Profiler::Get().SubmitGpuPasses(slot.frameNumber, {m_events.Data(), m_events.Size()});
}

u64 GraphProfiler::ToCpuTicks(u64 gpuTicks) const noexcept
{
    // The unsigned difference is read as signed, so a timestamp taken before the base gives a
    // negative distance: base 1000 and tick 900 give -100. At 1 ns per GPU tick and 10,000,000 CPU
    // ticks a second that is -1 CPU tick.
    double const gpuDelta = static_cast<double>(static_cast<core::i64>(gpuTicks - m_gpuBase));
    double const cpuDelta =
        gpuDelta * m_timestampPeriod * static_cast<double>(core::sys::GetTickFrequency()) / 1000000000.0;
    // Goes through a signed integer because converting a negative double straight to unsigned is
    // undefined; the unsigned addition then wraps to the right earlier tick.
    return static_cast<u64>(static_cast<core::i64>(cpuDelta)) + m_cpuBase;
}

u64 GraphProfiler::SyncPoint()
{
    if (m_device == nullptr || m_queue == nullptr)
        return 0;
    rhi::QuerySet* query = nullptr;
    rhi::Buffer* readback = nullptr;
    rhi::CommandPool* pool = nullptr;
    rhi::Fence* fence = nullptr;
    u64 timestamp = 0;
    // The chain stops at the first failure, leaving later objects null, and every path from here
    // runs through the cleanup at the end.
    bool const made =
        m_device->CreateQuerySet({rhi::QueryType::Timestamp, 1, u8"RG_Profiler_Sync"}, query) == core::ErrorCode::Ok &&
        MakeReadback(sizeof(u64), readback) &&
        m_device->CreateCommandPool(rhi::QueueType::Graphics, pool) == core::ErrorCode::Ok &&
        m_device->CreateFence(0, fence) == core::ErrorCode::Ok;
    rhi::CommandEncoder* encoder = nullptr;
    if (made && pool->CreateEncoder(encoder) == rhi::kStatusOk && encoder != nullptr)
    {
        encoder->ResetQuerySet(query, 0, 1);
        encoder->WriteTimestamp(query, 0);
        encoder->ResolveQuerySet(query, 0, 1, readback, 0);
        rhi::CommandBuffer* commands = encoder->Finish();
        if (commands != nullptr)
        {
            // Earlier work must be done first, or its run time would widen the interval between
            // the two CPU readings and blur the midpoint.
            m_queue->WaitIdle();
            u64 const before = core::sys::GetTicks();
            m_queue->Submit(core::Span<rhi::CommandBuffer* const>(&commands, 1), fence, 1);
            // The fence starts at 0 and the submission signals 1; the wait has the largest
            // possible timeout, so this call blocks the CPU.
            bool const waited = fence->Wait(1, ~u64(0));
            u64 const after = core::sys::GetTicks();
            void const* mapped = waited ? readback->Map() : nullptr;
            if (mapped != nullptr)
            {
                std::memcpy(&timestamp, mapped, sizeof(timestamp));
                readback->Unmap();
                if (timestamp != 0)
                {
                    m_gpuBase = timestamp;
                    // Before 1000 and after 1040 give 1020. The true moment lies between the
                    // readings, so the error is at most half the interval. Both bases change
                    // together, and a failed attempt leaves them alone.
                    m_cpuBase = before + (after - before) / 2;
                }
            }
        }
        // The encoder goes back to its pool before the pool itself is destroyed.
        pool->DestroyEncoder(encoder);
    }
    m_device->DestroyFence(fence);
    m_device->DestroyCommandPool(pool);
    m_device->DestroyBuffer(readback);
    m_device->DestroyQuerySet(query);
    return timestamp;
}

} // namespace foundation::rendergraph
