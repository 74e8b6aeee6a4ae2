#pragma once
// The services some factories cannot be made without (the GPU device, the
// shader system, the scene composer), looked up by the service type's id.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RTTI/TypeInfo.h"

namespace foundation::resource
{

// A service type's id is its type record's id, whether or not it is
// reflected, so a factory and the table that offers the service agree.
template <class T>
core::u64 ServiceTypeId()
{
    return core::TypeOf<T>().id;
}

class IResourceServices
{
public:
    virtual ~IResourceServices() = default;
    // Null when the service is not offered.
    virtual void* Service(core::u64 typeId) const = 0;
};

class NoResourceServices final : public IResourceServices
{
public:
    void* Service(core::u64) const override { return nullptr; }
};

class ResourceServiceTable final : public IResourceServices
{
public:
    struct Entry
    {
        core::u64 typeId = 0;
        // Not owned.
        void* service = nullptr;
    };

    ResourceServiceTable() = default;
    explicit ResourceServiceTable(core::IAllocator& allocator) : m_entries(allocator) {}

    // The first entry for the type answers; a null service is not entered.
    void* Service(core::u64 typeId) const override;

    template <class T>
    void Add(T* service)
    {
        if (service != nullptr)
            m_entries.PushBack(Entry{ServiceTypeId<T>(), service});
    }

    core::usize Count() const noexcept { return m_entries.Size(); }

private:
    core::Array<Entry> m_entries;
};

} // namespace foundation::resource
