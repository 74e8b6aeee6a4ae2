#pragma once
// For critical sections of a few instructions only: a waiter burns its core.
#include "Foundation/Core/Base.h"

#include <atomic>

namespace foundation::core
{

class SpinLock
{
public:
    SpinLock() noexcept = default;
    SpinLock(SpinLock const&) = delete;
    SpinLock& operator=(SpinLock const&) = delete;

    // Test and test-and-set: waiters spin on plain loads so that the cache
    // line is not bounced between cores by failed exchanges.
    void Lock() noexcept
    {
        for (;;)
        {
            if (m_locked.exchange(1) == 0)
                return;
            while (m_locked.load(std::memory_order_relaxed) != 0)
            {
            }
        }
    }

    bool TryLock() noexcept { return m_locked.exchange(1) == 0; }
    void Unlock() noexcept { m_locked.store(0, std::memory_order_release); }

private:
    std::atomic<u8> m_locked{0};
};

} // namespace foundation::core
