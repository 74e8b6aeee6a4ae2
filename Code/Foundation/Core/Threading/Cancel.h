#pragma once
// A cancellation flag shared between one owner and any number of observers,
// read and written from any thread without a lock. It is set once and never
// cleared; it outlives the source while any token holds it.
#include "Foundation/Core/RefCounted.h"

#include <atomic>
#include <utility>

namespace foundation::core
{

namespace detail
{
class CancelState : public RefCounted
{
public:
    std::atomic<bool> m_cancelled{false};
};
} // namespace detail

class CancelToken
{
public:
    // A token without a state can never be cancelled.
    CancelToken() noexcept = default;
    explicit CancelToken(RefPtr<detail::CancelState> state) noexcept : m_state(std::move(state)) {}

    bool IsCancelled() const noexcept { return m_state && m_state->m_cancelled.load(std::memory_order_acquire); }
    bool CanBeCancelled() const noexcept { return static_cast<bool>(m_state); }

private:
    RefPtr<detail::CancelState> m_state;
};

class CancelSource
{
public:
    explicit CancelSource(IAllocator& allocator) : m_state(MakeRef<detail::CancelState>(allocator))
    {
        FOUNDATION_ASSERT_MSG(m_state, "Out of memory creating a cancellation state");
    }

    // Without a state (its allocation failed and the handler went on) there is
    // nothing to set, and no token can see a cancel.
    void Cancel() noexcept
    {
        if (m_state)
            m_state->m_cancelled.store(true, std::memory_order_release);
    }
    bool IsCancelled() const noexcept { return m_state && m_state->m_cancelled.load(std::memory_order_acquire); }
    CancelToken Token() const noexcept { return CancelToken(m_state); }

private:
    RefPtr<detail::CancelState> m_state;
};

} // namespace foundation::core
