#pragma once
// The factories of many resource modules made at once, owned until Clear;
// the manager is handed plain pointers to them and does not own them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Resource/ResourceFactory.h"

namespace foundation::resource
{

class ResourceFactorySet
{
public:
    ResourceFactorySet() = default;
    explicit ResourceFactorySet(core::IAllocator& allocator) : m_created(allocator), m_skipped(allocator) {}
    ~ResourceFactorySet() { Clear(); }

    ResourceFactorySet(ResourceFactorySet const&) = delete;
    ResourceFactorySet& operator=(ResourceFactorySet const&) = delete;

    // Module by module, descriptor by descriptor: the first descriptor of a
    // product type wins; one whose factory cannot be made is listed as
    // skipped until a later call makes it. Adds to what the set holds.
    void Create(core::Span<ResourceModule const* const> modules, core::IAllocator& allocator,
                IResourceServices const& services);

    bool Has(core::u64 productTypeId) const;
    core::usize Count() const noexcept { return m_created.Size(); }
    core::Span<ResourceFactoryDesc const* const> Skipped() const noexcept
    {
        return {m_skipped.Data(), m_skipped.Size()};
    }
    core::Span<core::UniquePtr<IResourceFactory> const> Factories() const noexcept
    {
        return {m_created.Data(), m_created.Size()};
    }

    // Stores every factory in the manager's table by its product type,
    // replacing what was registered for that type.
    void Register(ResourceManager& manager) const;
    // Only after the manager stopped using the factories.
    void Clear();

    void Remember(ResourceFactoryDesc const* desc);
    void Forget(ResourceFactoryDesc const* desc);

private:
    core::Array<core::UniquePtr<IResourceFactory>> m_created;
    core::Array<ResourceFactoryDesc const*> m_skipped;
};

} // namespace foundation::resource
