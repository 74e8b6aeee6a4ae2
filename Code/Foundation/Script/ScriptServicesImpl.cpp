/*
 * Maps type ids to borrowed service pointers and wraps the lookup as a function.
 */
#include "Foundation/Script/ScriptServices.h"

namespace foundation::script
{

void ScriptServices::Add(u64 typeId, void* service)
{
    m_services.InsertOrAssign(typeId, service);
}

void ScriptServices::Remove(u64 typeId)
{
    m_services.Remove(typeId);
}

void* ScriptServices::Find(u64 typeId) const
{
    void* const* found = m_services.Find(typeId);
    return found != nullptr ? *found : nullptr;
}

core::Function<void*(u64)> ScriptServices::Resolver() const
{
    ScriptServices const* table = this;
    // Captures the table's address, so services added or removed later show in the answers.
    return [table](u64 typeId) { return table->Find(typeId); };
}

} // namespace foundation::script
