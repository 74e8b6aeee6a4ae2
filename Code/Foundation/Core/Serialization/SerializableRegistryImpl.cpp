/*
 * Maps type ids to factories, so that an object can be made from a stored id alone. Register fills
 * the table, and Create finds the entry for an id and runs its factory. The first registration of
 * an id holds until Unregister removes it; a later one is dropped.
 */
#include "Foundation/Core/Serialization/SerializableRegistry.h"

namespace foundation::core
{

namespace
{

class ScopedLock
{
public:
    explicit ScopedLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ScopedLock() { m_mutex.Unlock(); }

    ScopedLock(ScopedLock const&) = delete;
    ScopedLock& operator=(ScopedLock const&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace

void SerializableRegistry::Register(TypeInfo const& type, Factory factory)
{
    // Held to the end of the function, so both observers are called with the mutex locked.
    ScopedLock lock(m_mutex);
    if (Entry const* existing = m_entries.Find(type.id))
    {
        // Registering the same TypeInfo object again is silent; only a different object under the
        // same id is reported. The entry already there stays in both cases.
        if (existing->type != &type && m_collisionObserver != nullptr)
            m_collisionObserver(m_collisionUser, *existing->type, type);
        return;
    }
    m_entries.InsertNew(type.id, Entry{factory, &type});
    if (m_registrationObserver != nullptr)
        m_registrationObserver(m_registrationUser, type.id);
}

void SerializableRegistry::Unregister(u64 typeId)
{
    ScopedLock lock(m_mutex);
    m_entries.Remove(typeId);
}

void SerializableRegistry::SetRegistrationObserver(RegistrationObserver observer, void* user)
{
    m_registrationObserver = observer;
    m_registrationUser = user;
}

void SerializableRegistry::SetCollisionObserver(CollisionObserver observer, void* user)
{
    m_collisionObserver = observer;
    m_collisionUser = user;
}

RefPtr<ISerializable> SerializableRegistry::Create(u64 typeId) const
{
    Entry const* entry = m_entries.Find(typeId);
    // An entry registered with a null factory gives an empty pointer just as an unknown id does,
    // although Contains is true for it.
    if (entry == nullptr || entry->factory == nullptr)
        return RefPtr<ISerializable>();
    return entry->factory();
}

bool SerializableRegistry::Contains(u64 typeId) const
{
    return m_entries.Find(typeId) != nullptr;
}

SerializableRegistry& GlobalSerializableRegistry()
{
    // Built on the first call, so static initialisers elsewhere can register types whatever order
    // they run in.
    static SerializableRegistry registry;
    return registry;
}

} // namespace foundation::core
