// The platform layer on Linux: threads, mutexes and condition variables.

#include "Foundation/Core/System/System.h"

#include <cstdlib>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace foundation::core::sys
{

// Maps the engine's thread, mutex and condition types onto pthreads. Callers provide raw storage
// for mutexes and conditions; the Init functions build the pthread object inside it, and the other
// calls reinterpret the same bytes, so Init must come first and Destroy last. These checks stop
// the build if a pthread type would not fit. A new thread gets its entry and argument through a
// heap record that ThreadCreate fills and ThreadTrampoline frees.
static_assert(sizeof(pthread_mutex_t) <= sizeof(MutexStorage), "MutexStorage too small");
static_assert(alignof(pthread_mutex_t) <= alignof(MutexStorage), "MutexStorage misaligned");
static_assert(sizeof(pthread_cond_t) <= sizeof(CondStorage), "CondStorage too small");
static_assert(alignof(pthread_cond_t) <= alignof(CondStorage), "CondStorage misaligned");
static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle), "ThreadHandle too small");

namespace
{

struct StartRecord
{
    ThreadEntry entry;
    void* argument;
};

void* ThreadTrampoline(void* record)
{
    auto* start = static_cast<StartRecord*>(record);
    ThreadEntry const entry = start->entry;
    void* const argument = start->argument;
    // Both fields were copied out first, so the record can go before the entry runs; a thread that
    // never returns from its entry leaks nothing.
    std::free(start);
    entry(argument);
    return nullptr;
}

pthread_mutex_t* AsMutex(MutexStorage* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage->bytes);
}

pthread_cond_t* AsCondition(CondStorage* storage)
{
    return reinterpret_cast<pthread_cond_t*>(storage->bytes);
}

} // namespace

// Returns 0 on failure. A handle that was obtained should go once to ThreadJoin or ThreadDetach,
// or the finished thread's resources stay allocated.
ThreadHandle ThreadCreate(ThreadEntry entry, void* argument)
{
    if (entry == nullptr)
        return 0;
    // From the system heap: the thread may outlive every engine allocator.
    auto* record = static_cast<StartRecord*>(std::malloc(sizeof(StartRecord)));
    if (record == nullptr)
        return 0;
    record->entry = entry;
    record->argument = argument;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, ThreadTrampoline, record) != 0)
    {
        // The trampoline never ran, so the record still belongs to this function.
        std::free(record);
        return 0;
    }
    return static_cast<ThreadHandle>(thread);
}

void ThreadJoin(ThreadHandle thread)
{
    pthread_join(static_cast<pthread_t>(thread), nullptr);
}

void ThreadDetach(ThreadHandle thread)
{
    pthread_detach(static_cast<pthread_t>(thread));
}

ThreadHandle CurrentThreadId()
{
    return static_cast<ThreadHandle>(pthread_self());
}

void ThreadYield()
{
    sched_yield();
}

void MutexInit(MutexStorage* mutex)
{
    // Placement new starts the object's lifetime in the caller's storage without allocating.
    pthread_mutex_init(new (mutex->bytes) pthread_mutex_t, nullptr);
}

void MutexDestroy(MutexStorage* mutex)
{
    pthread_mutex_destroy(AsMutex(mutex));
}

void MutexLock(MutexStorage* mutex)
{
    pthread_mutex_lock(AsMutex(mutex));
}

void MutexUnlock(MutexStorage* mutex)
{
    pthread_mutex_unlock(AsMutex(mutex));
}

bool MutexTryLock(MutexStorage* mutex)
{
    return pthread_mutex_trylock(AsMutex(mutex)) == 0;
}

void CondInit(CondStorage* condition)
{
    pthread_cond_init(new (condition->bytes) pthread_cond_t, nullptr);
}

void CondDestroy(CondStorage* condition)
{
    pthread_cond_destroy(AsCondition(condition));
}

// The caller must hold the mutex; it is released while waiting and held again on return. Wake-ups
// can happen without a signal, so the awaited condition has to be tested in a loop.
void CondWait(CondStorage* condition, MutexStorage* mutex)
{
    pthread_cond_wait(AsCondition(condition), AsMutex(mutex));
}

void CondSignal(CondStorage* condition)
{
    pthread_cond_signal(AsCondition(condition));
}

void CondBroadcast(CondStorage* condition)
{
    pthread_cond_broadcast(AsCondition(condition));
}

} // namespace foundation::core::sys
