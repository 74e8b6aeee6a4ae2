#pragma once
// Publishes the GPU device's counters to the profiler once per frame:
// cumulative counts as per-frame increases, memory in use as it stands, and
// the memory budget at most once a second.
#include "Foundation/Core/Base.h"

namespace foundation::rhi
{
class Device;
}

namespace foundation::profiler
{
class Profiler;
}

namespace foundation::runtime
{

using core::u32;
using core::u64;

class DeviceCounterPublisher
{
public:
    static constexpr u32 kCounterCount = 12;

    void Register(profiler::Profiler& profiler);
    void Publish(rhi::Device& device, profiler::Profiler& profiler);
    // Never negative: 0 when the value went down.
    static u64 Delta(u64 current, u64 previous) noexcept { return current >= previous ? current - previous : 0; }

private:
    bool m_registered = false;
    u32 m_ids[kCounterCount] = {};
    u64 m_previous[kCounterCount] = {};
    bool m_havePrevious = false;
    bool m_budgetValid = false;
    u64 m_lastBudgetQuery = 0;
    u64 m_budget = 0;
    u64 m_used = 0;
};

} // namespace foundation::runtime
