/*
 * Measures a batch by its stored total against the manager's live pending count; the loading
 * itself is the manager's work.
 */
#include "Foundation/Resource/AsyncLoadBatch.h"

namespace foundation::resource
{

core::u64 AsyncLoadBatch::Snapshot()
{
    m_total = m_manager.PendingCount();
    return m_total;
}

float AsyncLoadBatch::Progress() const noexcept
{
    core::u64 const remaining = Remaining();
    if (m_total == 0 || remaining == 0)
        return 1.0f;
    // Later loads can push the remainder past the total: with a total of 8, 10 remaining gives 0
    // instead of wrapping, and 6 gives 0.25.
    core::u64 const done = remaining < m_total ? m_total - remaining : 0;
    return static_cast<float>(done) / static_cast<float>(m_total);
}

bool AsyncLoadBatch::Step(double budgetSeconds)
{
    m_manager.Pump(budgetSeconds);
    return IsComplete();
}

void AsyncLoadBatch::WaitComplete()
{
    m_manager.WaitAll();
}

} // namespace foundation::resource
