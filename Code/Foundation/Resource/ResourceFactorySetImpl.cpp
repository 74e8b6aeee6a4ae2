/*
 * Makes factories from module descriptors, owns them and passes plain pointers to the manager.
 * Create may run repeatedly, for instance once more services exist: made product types are left
 * alone and skipped descriptors are tried again. The skipped list holds descriptor addresses, so
 * the descriptors must outlive their entries.
 */
#include "Foundation/Resource/ResourceFactorySet.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource
{

void ResourceFactorySet::Create(core::Span<ResourceModule const* const> modules, core::IAllocator& allocator,
                                IResourceServices const& services)
{
    for (ResourceModule const* module : modules)
    {
        if (module == nullptr)
            continue;
        for (ResourceFactoryDesc const& desc : module->Factories())
        {
            core::TypeInfo const* const product = desc.productType != nullptr ? desc.productType() : nullptr;
            // A product type that is already made, or none at all, is not
            // this descriptor's to make: it is dropped without a message.
            if (product == nullptr || Has(product->id))
            {
                // An earlier skip no longer matters once another descriptor has supplied the
                // product type.
                Forget(&desc);
                continue;
            }
            // A descriptor without a maker ends up as skipped, like one whose maker returns
            // nothing.
            core::UniquePtr<IResourceFactory> factory =
                desc.create != nullptr ? desc.create(allocator, services) : core::UniquePtr<IResourceFactory>();
            if (factory)
            {
                Forget(&desc);
                m_created.PushBack(static_cast<core::UniquePtr<IResourceFactory>&&>(factory));
            }
            else
            {
                Remember(&desc);
            }
        }
    }
}

bool ResourceFactorySet::Has(core::u64 productTypeId) const
{
    for (core::UniquePtr<IResourceFactory> const& factory : m_created)
    {
        // Compares the type the factory itself reports, not the one its descriptor named.
        if (factory->ProductType().id == productTypeId)
            return true;
    }
    return false;
}

void ResourceFactorySet::Register(ResourceManager& manager) const
{
    // The manager gets the factory's address, not that of its array slot, so later growth of the
    // array leaves it valid.
    for (core::UniquePtr<IResourceFactory> const& factory : m_created)
        manager.AddFactory(factory.Get());
}

void ResourceFactorySet::Clear()
{
    m_created.Clear();
    m_skipped.Clear();
}

void ResourceFactorySet::Remember(ResourceFactoryDesc const* desc)
{
    // Descriptors are matched by address, so repeated failures leave a single entry.
    for (ResourceFactoryDesc const* skipped : m_skipped)
    {
        if (skipped == desc)
            return;
    }
    m_skipped.PushBack(desc);
}

void ResourceFactorySet::Forget(ResourceFactoryDesc const* desc)
{
    for (core::usize i = 0; i < m_skipped.Size(); ++i)
    {
        if (m_skipped[i] == desc)
        {
            m_skipped.RemoveAt(i);
            // One removal is enough, since Remember admits no duplicates.
            return;
        }
    }
}

} // namespace foundation::resource
