/*
 * Turns the device's running totals into per-frame profiler counters. Publish registers the
 * counters on its first call, flattens a snapshot into an array indexed like the name table, and
 * compares it with the array kept from the call before. The memory budget takes a separate path,
 * with its own query and cached result.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Runtime/DeviceCounterPublisher.h"

namespace foundation::runtime
{

namespace
{

struct CounterName
{
    char8_t const* name;
    profiler::CounterUnit unit;
};

// The order is a contract: a position here is the index into m_ids and the slot Flatten fills for
// the first ten.
constexpr CounterName kCounters[DeviceCounterPublisher::kCounterCount] = {
    {u8"Draws", profiler::CounterUnit::Count},
    {u8"Dispatches", profiler::CounterUnit::Count},
    {u8"Render passes", profiler::CounterUnit::Count},
    {u8"Compute passes", profiler::CounterUnit::Count},
    {u8"Pipeline binds", profiler::CounterUnit::Count},
    {u8"Bind group binds", profiler::CounterUnit::Count},
    {u8"Transfer", profiler::CounterUnit::Bytes},
    {u8"Buffer memory", profiler::CounterUnit::Bytes},
    {u8"Texture memory", profiler::CounterUnit::Bytes},
    {u8"Render target memory", profiler::CounterUnit::Bytes},
    {u8"GPU memory budget", profiler::CounterUnit::Bytes},
    {u8"GPU memory used", profiler::CounterUnit::Bytes},
};

// The first seven are cumulative and published as increases.
constexpr u32 kCumulativeCount = 7;
// An end index rather than a count: slots 7 to 9 hold the memory values.
constexpr u32 kMemoryCount = 10;

void Flatten(rhi::DeviceCounterSnapshot const& snapshot, u64 (&values)[DeviceCounterPublisher::kCounterCount])
{
    values[0] = snapshot.draws;
    values[1] = snapshot.dispatches;
    values[2] = snapshot.renderPasses;
    values[3] = snapshot.computePasses;
    values[4] = snapshot.pipelineBinds;
    values[5] = snapshot.bindGroupBinds;
    values[6] = snapshot.transferBytes;
    values[7] = snapshot.bufferBytes;
    values[8] = snapshot.textureBytes;
    values[9] = snapshot.attachmentBytes;
    values[10] = snapshot.bufferCount;
    values[11] = snapshot.textureCount;
}

} // namespace

void DeviceCounterPublisher::Register(profiler::Profiler& profiler)
{
    for (u32 i = 0; i < kCounterCount; ++i)
        m_ids[i] = profiler.RegisterCounter(kCounters[i].name, kCounters[i].unit);
    m_registered = true;
}

void DeviceCounterPublisher::Publish(rhi::Device& device, profiler::Profiler& profiler)
{
    if (!m_registered)
        Register(profiler);
    u64 current[kCounterCount];
    Flatten(device.Counters(), current);
    // The first call has nothing to compare with and publishes no increases. After that, draws
    // going from 1000 to 1250 publish 250, and a total that fell back to 40 publishes 0.
    if (m_havePrevious)
        for (u32 i = 0; i < kCumulativeCount; ++i)
            profiler.SetCounter(m_ids[i], static_cast<double>(Delta(current[i], m_previous[i])));
    for (u32 i = kCumulativeCount; i < kMemoryCount; ++i)
        profiler.SetCounter(m_ids[i], static_cast<double>(current[i]));
    for (u32 i = 0; i < kCounterCount; ++i)
        m_previous[i] = current[i];
    m_havePrevious = true;

    if (device.EnabledFeatures().memoryBudget)
    {
        u64 const now = core::sys::GetTicks();
        // The query can be costly: once a second while it keeps succeeding.
        if (!m_budgetValid || now - m_lastBudgetQuery >= core::sys::GetTickFrequency())
        {
            // A failed query clears the flag, so the next call tries again without waiting out the
            // second.
            m_budgetValid = device.MemoryBudget(m_budget, m_used);
            m_lastBudgetQuery = now;
        }
    }
    // Between queries the cached values are published again.
    if (m_budgetValid)
    {
        profiler.SetCounter(m_ids[10], static_cast<double>(m_budget));
        profiler.SetCounter(m_ids[11], static_cast<double>(m_used));
    }
}

} // namespace foundation::runtime
