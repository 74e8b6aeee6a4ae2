#pragma once
// The registry of named types: found by id or by namespace and name, when a
// stored document or a script names the type of a value.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Threading/Mutex.h"

#include <atomic>

namespace foundation::core
{

class TypeRegistry
{
public:
    using RegistrationObserver = void (*)(void* user, u64 id);
    using CollisionObserver = void (*)(void* user, TypeInfo const& existing, TypeInfo const& incoming);

    TypeRegistry() = default;
    TypeRegistry(TypeRegistry const&) = delete;
    TypeRegistry& operator=(TypeRegistry const&) = delete;

    // The first record registered under an id stays; a different record under
    // the same id only reaches the collision observer.
    void Register(TypeInfo const& info, TypeDomain domain = kRuntimeTypeDomain);
    void Unregister(u64 id);

    // Observers run with the registry's mutex held: they must not register.
    void SetRegistrationObserver(RegistrationObserver observer, void* user);
    void SetCollisionObserver(CollisionObserver observer, void* user);

    // Readers take no lock: registration happens on the main thread only.
    TypeInfo const* FindById(u64 id) const;
    TypeInfo const* FindByName(char const* ns, char const* name) const;
    TypeInfo const& Canonical(TypeInfo const& info) const;
    TypeDomain DomainOf(u64 id) const;
    u64 Count() const { return m_all.Size(); }
    Array<TypeInfo const*> const& All() const { return m_all; }
    u64 Generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    Mutex m_mutex;
    HashMap<u64, TypeInfo const*> m_byId;
    RegistrationObserver m_registrationObserver = nullptr;
    void* m_registrationUser = nullptr;
    CollisionObserver m_collisionObserver = nullptr;
    void* m_collisionUser = nullptr;
    Array<TypeInfo const*> m_all;
    HashMap<u64, TypeDomain> m_domains;
    std::atomic<u64> m_generation{0};
};

// Made on first use, destroyed at exit.
TypeRegistry& GlobalTypeRegistry();

} // namespace foundation::core
