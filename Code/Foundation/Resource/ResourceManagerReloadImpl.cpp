// Dependents, reloads along them, eviction, flushing and the graveyard.
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource
{

using core::Array;
using core::Guid;
using core::RefPtr;

core::Span<Guid const> ResourceManager::Dependents(Guid const& id) const
{
    Array<Guid> const* const users = m_dependents.Find(id);
    return users != nullptr ? core::Span<Guid const>(users->Data(), users->Size()) : core::Span<Guid const>();
}

bool ResourceManager::Reload(Guid const& requested)
{
    Guid const id = requested;
    if (FindHandle(id) == nullptr)
        return false;
    // A new load of the asset: damage found in it again is named again.
    // Its users are only rebuilt and keep what was said of them.
    ForgetNamedAsset(id);
    Array<Guid> visited(m_allocator);
    ReloadRecursive(id, visited);
    ResourceHandle const* const handle = FindHandle(id);
    return handle != nullptr && handle->Get() != nullptr;
}

void ResourceManager::ReloadRecursive(Guid const& requested, Array<Guid>& visited)
{
    Guid const id = requested;
    for (Guid const& seen : visited)
    {
        if (seen == id)
            return;
    }
    visited.PushBack(id);
    // A resource whose build is running takes what it binds itself:
    // rebuilding it, or its users, inside that build would run its factory
    // within itself and find it half-built.
    if (IsBuilding(id))
        return;
    if (ResourceHandle* const found = FindHandle(id))
    {
        RefPtr<ResourceHandle> const handle(found);
        BuildInto(*handle, handle->ProductTypeId(), id);
        SettleSyncState(*handle);
    }
    Array<Guid> users(m_allocator);
    if (Array<Guid> const* const recorded = m_dependents.Find(id))
        users = *recorded;
    for (Guid const& user : users)
        ReloadRecursive(user, visited);
}

void ResourceManager::CollectUnresolved(Array<Guid>& out) const
{
    for (auto const& entry : m_handles)
    {
        if (entry.value->Get() == nullptr)
            out.PushBack(entry.key);
    }
}

void ResourceManager::Evict(Guid const& requested)
{
    Guid const id = requested;
    ResourceHandle* const found = FindHandle(id);
    if (found == nullptr)
        return;
    RefPtr<ResourceHandle> const handle(found);
    if (handle->State() == ResourceState::Pending)
        CompletePending(id);
    ClearForwardDeps(id);
    ForgetNamedAsset(id);
    if (handle->Get() != nullptr)
        Bury(*handle);
    handle->SetState(ResourceState::Failed);
}

bool ResourceManager::Flush(Guid const& id)
{
    ResourceHandle* const handle = FindHandle(id);
    if (handle == nullptr)
        return false;
    handle->Flush();
    return true;
}

void ResourceManager::CollectGarbage()
{
    // What is released goes after the scan, in burial order, so that a
    // product's destruction never sees a half-collected graveyard.
    Array<Grave> collected = static_cast<Array<Grave>&&>(m_graveyard);
    m_graveyard = Array<Grave>(m_allocator);
    Array<Grave> released(m_allocator);
    for (Grave& grave : collected)
    {
        if (grave.countdown > 1)
        {
            --grave.countdown;
            m_graveyard.PushBack(static_cast<Grave&&>(grave));
        }
        else
        {
            released.PushBack(static_cast<Grave&&>(grave));
        }
    }
    for (Grave& grave : released)
        grave.product.Reset();
}

} // namespace foundation::resource
