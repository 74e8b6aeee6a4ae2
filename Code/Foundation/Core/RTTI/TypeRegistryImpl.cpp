/*
 * Keeps a map from id to record, a list of records and a map of domains in step. The registry
 * stores the address of the record it is given, so a record must outlive its registration. Adding
 * or removing a type raises the generation, which lets a cache notice that its lookups may be
 * stale.
 */
#include "Foundation/Core/RTTI/TypeRegistry.h"

namespace foundation::core
{

namespace
{

struct MutexGuard
{
    explicit MutexGuard(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~MutexGuard() { m_mutex.Unlock(); }
    MutexGuard(MutexGuard const&) = delete;
    MutexGuard& operator=(MutexGuard const&) = delete;
    Mutex& m_mutex;
};

} // namespace

void TypeRegistry::Register(TypeInfo const& info, TypeDomain domain)
{
    MutexGuard guard(m_mutex);
    if (TypeInfo const* const* held = m_byId.Find(info.id))
    {
        if (*held != &info && m_collisionObserver != nullptr)
            m_collisionObserver(m_collisionUser, **held, info);
        // A repeat in the runtime domain drops the stored domain, so DomainOf falls back to
        // kRuntimeTypeDomain. A repeat in another domain leaves the stored one alone.
        if (domain == kRuntimeTypeDomain)
            m_domains.Remove(info.id);
        return;
    }
    m_byId.InsertOrAssign(info.id, &info);
    m_all.PushBack(&info);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    if (domain != kRuntimeTypeDomain)
        m_domains.InsertOrAssign(info.id, domain);
    // Called last, so that the id and its domain can already be looked up.
    if (m_registrationObserver != nullptr)
        m_registrationObserver(m_registrationUser, info.id);
}

void TypeRegistry::Unregister(u64 id)
{
    MutexGuard guard(m_mutex);
    if (!m_byId.Remove(id))
        return;
    m_domains.Remove(id);
    m_generation.fetch_add(1, std::memory_order_acq_rel);
    for (usize i = 0; i < m_all.Size(); ++i)
    {
        if (m_all[i]->id == id)
        {
            // Register lets an id into the list once, so the search can stop at the first match.
            m_all.RemoveAt(i);
            break;
        }
    }
}

void TypeRegistry::SetRegistrationObserver(RegistrationObserver observer, void* user)
{
    MutexGuard guard(m_mutex);
    m_registrationObserver = observer;
    m_registrationUser = observer != nullptr ? user : nullptr;
}

void TypeRegistry::SetCollisionObserver(CollisionObserver observer, void* user)
{
    MutexGuard guard(m_mutex);
    m_collisionObserver = observer;
    m_collisionUser = observer != nullptr ? user : nullptr;
}

TypeInfo const* TypeRegistry::FindById(u64 id) const
{
    TypeInfo const* const* held = m_byId.Find(id);
    return held != nullptr ? *held : nullptr;
}

TypeInfo const* TypeRegistry::FindByName(char const* ns, char const* name) const
{
    return FindById(ComputeTypeId(ns, name));
}

TypeInfo const& TypeRegistry::Canonical(TypeInfo const& info) const
{
    // A type that is not registered gets its own reference back, so the result may live no longer
    // than the argument.
    TypeInfo const* held = FindById(info.id);
    return held != nullptr ? *held : info;
}

TypeDomain TypeRegistry::DomainOf(u64 id) const
{
    TypeDomain const* domain = m_domains.Find(id);
    return domain != nullptr ? *domain : kRuntimeTypeDomain;
}

TypeRegistry& GlobalTypeRegistry()
{
    static TypeRegistry registry;
    return registry;
}

} // namespace foundation::core
