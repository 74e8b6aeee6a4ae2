#pragma once
// Watches the manager's pending loads from a snapshot on, for loading
// screens: how many remain and how far along the batch is.
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource
{

class AsyncLoadBatch
{
public:
    explicit AsyncLoadBatch(ResourceManager& manager) : m_manager(manager) {}

    // Takes the current pending count as the batch's total.
    core::u64 Snapshot();
    core::u64 Total() const noexcept { return m_total; }
    core::u64 Remaining() const noexcept { return m_manager.PendingCount(); }
    bool IsComplete() const noexcept { return m_manager.PendingCount() == 0; }
    // 1 with no total or nothing remaining, else the finished share.
    float Progress() const noexcept;
    // Pumps the manager; true once nothing is pending.
    bool Step(double budgetSeconds);
    void WaitComplete();

private:
    ResourceManager& m_manager;
    core::u64 m_total = 0;
};

} // namespace foundation::resource
