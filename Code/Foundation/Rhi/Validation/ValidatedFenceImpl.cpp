#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"

namespace foundation::rhi::validation
{

bool ValidatedFence::Wait(u64 value, u64 timeoutNs)
{
    if (m_signaled && value > m_lastSignaled)
        LogWarningf("[Validation] Fence::wait: waiting for value %llu but highest signaled is %llu",
                    static_cast<unsigned long long>(value), static_cast<unsigned long long>(m_lastSignaled));
    return m_inner->Wait(value, timeoutNs);
}

void ValidatedFence::trackSignal(u64 value)
{
    if (m_signaled && value <= m_lastSignaled)
        LogWarningf("[Validation] Fence signal value %llu is not monotonically increasing (last=%llu)",
                    static_cast<unsigned long long>(value), static_cast<unsigned long long>(m_lastSignaled));
    m_lastSignaled = value;
    m_signaled = true;
}

} // namespace foundation::rhi::validation
