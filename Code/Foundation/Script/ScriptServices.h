#pragma once
// A ready-made table of services by type id, with a resolver suitable for
// IScriptContext::SetServiceResolver.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::script
{

class ScriptServices
{
public:
    // Borrowed: the service outlives the table. A second one of the same type
    // replaces the first.
    template <class T>
    void Add(T& service)
    {
        Add(core::TypeOf<T>().id, &service);
    }
    void Add(u64 typeId, void* service);
    void Remove(u64 typeId);

    // Null for an id never stored.
    void* Find(u64 typeId) const;
    // Keeps a pointer to this table, which must outlive the function.
    core::Function<void*(u64)> Resolver() const;

private:
    core::HashMap<u64, void*> m_services;
};

} // namespace foundation::script
