#include "Foundation/Core/RefCounted.h"

namespace foundation::core
{

namespace detail
{

RefControl*& PendingRefControl() noexcept
{
    thread_local RefControl* pending = nullptr;
    return pending;
}

} // namespace detail

RefCounted::RefCounted() noexcept
{
    // A MakeRef nested in a derived constructor works because the slot is
    // taken and cleared here, before the derived constructor body runs.
    RefControl*& pending = detail::PendingRefControl();
    m_control = pending;
    pending = nullptr;
}

IAllocator& RefCounted::MemoryAllocator() const noexcept
{
    FOUNDATION_ASSERT(m_control != nullptr && m_control->allocator != nullptr);
    if (m_control == nullptr || m_control->allocator == nullptr)
        return DefaultAllocator();
    return *m_control->allocator;
}

} // namespace foundation::core
