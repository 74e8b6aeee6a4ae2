#pragma once
// A non-recursive mutex held in place: a thread must not lock a mutex it
// already holds.
#include "Foundation/Core/System/System.h"

namespace foundation::core
{

class Mutex
{
public:
    Mutex() noexcept { sys::MutexInit(&m_storage); }
    ~Mutex() { sys::MutexDestroy(&m_storage); }

    Mutex(Mutex const&) = delete;
    Mutex& operator=(Mutex const&) = delete;

    void Lock() noexcept { sys::MutexLock(&m_storage); }
    // True when the mutex was taken without waiting.
    bool TryLock() noexcept { return sys::MutexTryLock(&m_storage); }
    void Unlock() noexcept { sys::MutexUnlock(&m_storage); }

    // What ConditionVariable::Wait hands to the platform.
    sys::MutexStorage* NativeHandle() noexcept { return &m_storage; }

private:
    sys::MutexStorage m_storage;
};

// Holds a mutex for its own lifetime.
class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) noexcept : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }

    MutexLock(MutexLock const&) = delete;
    MutexLock& operator=(MutexLock const&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace foundation::core
