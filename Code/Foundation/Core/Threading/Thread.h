#pragma once
// An owning thread object and the per-thread name. Names live only in a
// thread-local record of the engine, never in the operating system.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/String.h"

#include <type_traits>
#include <utility>

namespace foundation::core
{

// Move-only. A joinable thread must be joined or detached before the object
// is destroyed or assigned over.
class Thread
{
public:
    Thread() noexcept = default;

    // The callable is the only thing the new thread receives; its block
    // belongs to the new thread once the start succeeded. A failed start
    // leaves the object empty, without a message.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Thread>) explicit Thread(F&& callable)
    {
        using Callable = std::decay_t<F>;
        constexpr usize alignment = alignof(Callable) > 8 ? alignof(Callable) : 8;
        void* block = DefaultAllocator().Allocate(sizeof(Callable), alignment);
        if (block == nullptr)
            return;
        Construct<Callable>(block, std::forward<F>(callable));
        m_handle = sys::ThreadCreate(&Thread::ThreadEntry<Callable>, block);
        m_joinable = m_handle != 0;
        if (!m_joinable)
            DefaultAllocator().Delete(static_cast<Callable*>(block));
    }

    Thread(Thread&& other) noexcept : m_handle(other.m_handle), m_joinable(other.m_joinable)
    {
        other.m_handle = 0;
        other.m_joinable = false;
    }

    Thread& operator=(Thread&& other) noexcept
    {
        if (this == &other)
            return *this;
        FOUNDATION_ASSERT_MSG(!m_joinable, "Thread overwritten while still joinable");
        m_handle = other.m_handle;
        m_joinable = other.m_joinable;
        other.m_handle = 0;
        other.m_joinable = false;
        return *this;
    }

    Thread(Thread const&) = delete;
    Thread& operator=(Thread const&) = delete;

    ~Thread()
    {
        if (m_joinable)
        {
            FOUNDATION_ASSERT_MSG(false, "Thread destroyed while still joinable; call Join or Detach");
            sys::ThreadDetach(m_handle);
        }
    }

    bool IsJoinable() const noexcept { return m_joinable; }

    void Join() noexcept
    {
        if (!m_joinable)
            return;
        sys::ThreadJoin(m_handle);
        m_joinable = false;
    }

    void Detach() noexcept
    {
        if (!m_joinable)
            return;
        sys::ThreadDetach(m_handle);
        m_joinable = false;
    }

    // Equal ids mean the same thread.
    static u64 CurrentId() noexcept { return sys::CurrentThreadId(); }
    static void YieldThread() noexcept { sys::ThreadYield(); }

private:
    template <class Callable>
    static void ThreadEntry(void* block)
    {
        auto* callable = static_cast<Callable*>(block);
        (*callable)();
        DefaultAllocator().Delete(callable);
    }

    u64 m_handle = 0;
    bool m_joinable = false;
};

// Keeps the first 31 bytes of the name (a character may be cut in two).
// Only the engine's record changes, not the operating system's name.
void SetCurrentThreadName(BasicStringView<char8_t> name) noexcept;
// Empty when no name was set; valid while the thread lives and until it sets
// another name.
BasicStringView<char8_t> CurrentThreadName() noexcept;

} // namespace foundation::core
