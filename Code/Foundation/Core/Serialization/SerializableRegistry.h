#pragma once
// Maps a type id to the function that makes a fresh instance of the stored
// type: settings sections, asset payloads and polymorphic elements are made
// this way at load time.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Serialization/ISerializable.h"
#include "Foundation/Core/Threading/Mutex.h"

namespace foundation::core
{

class SerializableRegistry
{
public:
    using Factory = RefPtr<ISerializable> (*)();
    using RegistrationObserver = void (*)(void* user, u64 typeId);
    using CollisionObserver = void (*)(void* user, TypeInfo const& registered, TypeInfo const& rejected);

    struct Entry
    {
        Factory factory = nullptr;
        TypeInfo const* type = nullptr;
    };

    SerializableRegistry() = default;
    SerializableRegistry(SerializableRegistry const&) = delete;
    SerializableRegistry& operator=(SerializableRegistry const&) = delete;

    // The first registration of an id stays: the same record again changes
    // nothing, another record under the id goes to the collision observer.
    // Observers run with the registry's mutex held and must not register.
    void Register(TypeInfo const& type, Factory factory);
    void Unregister(u64 typeId);

    void SetRegistrationObserver(RegistrationObserver observer, void* user);
    void SetCollisionObserver(CollisionObserver observer, void* user);

    // Take no lock: they must not run while another thread registers.
    RefPtr<ISerializable> Create(u64 typeId) const;
    bool Contains(u64 typeId) const;

private:
    Mutex m_mutex;
    HashMap<u64, Entry> m_entries;
    RegistrationObserver m_registrationObserver = nullptr;
    void* m_registrationUser = nullptr;
    CollisionObserver m_collisionObserver = nullptr;
    void* m_collisionUser = nullptr;
};

// The process-wide registry, built on first use and destroyed at exit.
SerializableRegistry& GlobalSerializableRegistry();

template <typename T>
void RegisterSerializable(SerializableRegistry& registry)
{
    registry.Register(T::StaticType(), []() -> RefPtr<ISerializable> { return MakeRef<T>(DefaultAllocator()); });
}

template <typename T>
bool CanCreateSerializableElement(TypeInfo const& type)
{
    return GlobalSerializableRegistry().Contains(type.id);
}

// Null for an unknown id and for a type that is not T or derived from it.
template <typename T>
RefPtr<T> CreateSerializableElement(TypeInfo const& type)
{
    RefPtr<ISerializable> created = GlobalSerializableRegistry().Create(type.id);
    if (!created)
        return RefPtr<T>();
    u64 const wanted = T::StaticType().id;
    for (TypeInfo const* record = &created->GetType(); record != nullptr; record = record->base)
    {
        if (record->id == wanted)
            return RefPtr<T>(static_cast<T*>(created.Get()));
    }
    return RefPtr<T>();
}

} // namespace foundation::core
