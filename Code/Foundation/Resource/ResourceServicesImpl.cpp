/*
 * Services are found by a linear scan in insertion order, so re-adding a type replaces nothing.
 */
#include "Foundation/Resource/ResourceServices.h"

namespace foundation::resource
{

void* ResourceServiceTable::Service(core::u64 typeId) const
{
    for (Entry const& entry : m_entries)
    {
        if (entry.typeId == typeId)
            return entry.service;
    }
    return nullptr;
}

} // namespace foundation::resource
