#pragma once
// Notifications are not remembered and wake-ups may be spurious: every waiter
// checks its condition under the mutex, in a loop, before and after waiting.
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/Mutex.h"

namespace foundation::core
{

class ConditionVariable
{
public:
    ConditionVariable() noexcept { sys::CondInit(&m_storage); }
    ~ConditionVariable() { sys::CondDestroy(&m_storage); }

    ConditionVariable(ConditionVariable const&) = delete;
    ConditionVariable& operator=(ConditionVariable const&) = delete;

    // The caller holds `mutex`; it is released while waiting and held again
    // on return.
    void Wait(Mutex& mutex) noexcept { sys::CondWait(&m_storage, mutex.NativeHandle()); }
    void NotifyOne() noexcept { sys::CondSignal(&m_storage); }
    void NotifyAll() noexcept { sys::CondBroadcast(&m_storage); }

private:
    sys::CondStorage m_storage;
};

} // namespace foundation::core
