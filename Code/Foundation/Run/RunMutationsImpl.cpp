#include "Foundation/Run/RunMutations.h"

#include <utility>

namespace foundation::run
{

void RunMutations::Enqueue(void const* owner, core::Function<void()> change)
{
    m_items.PushBack(Item{owner, std::move(change)});
}

void RunMutations::Cancel(void const* owner) noexcept
{
    if (owner == nullptr)
        return;
    for (Item& item : m_items)
        if (item.owner == owner)
            item.owner = nullptr;
}

void RunMutations::Flush()
{
    if (m_depth != 0 || m_flushing)
        return;
    m_flushing = true;
    // The count is read again after every change: changes may enqueue more,
    // which run in this same flush.
    for (usize i = 0; i < m_items.Size(); ++i)
    {
        if (m_items[i].owner == nullptr)
            continue;
        // Moved out first: the change may grow the array under us.
        core::Function<void()> change(std::move(m_items[i].change));
        m_items[i].owner = nullptr;
        change();
    }
    m_items.Clear();
    m_flushing = false;
}

usize RunMutations::PendingCount() const noexcept
{
    usize count = 0;
    for (Item const& item : m_items)
        if (item.owner != nullptr)
            ++count;
    return count;
}

} // namespace foundation::run
