#pragma once
// How a feature builds one product type from one record type: the factory
// interface, the constant descriptor through which a feature offers it, the
// four ways a descriptor makes its factory, and the module that groups a
// feature's descriptors.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Resource/ResourceServices.h"

namespace foundation::content
{
class Instance;
}

namespace foundation::resource
{

class ResourceManager;

class IResourceFactory
{
public:
    virtual ~IResourceFactory() = default;

    virtual core::TypeInfo const& ProductType() const = 0;
    // The record type the factory reads from content instances.
    virtual core::TypeInfo const& CookedType() const = 0;
    // Whether the record it reads is the authored (source) one, so that a
    // source asset may stand in for a cooked one.
    virtual bool ReadsAuthoredRecord() const { return false; }
    // On the main thread; empty on failure. What it binds through the
    // manager becomes the product's dependencies.
    virtual core::RefPtr<core::Object> Create(ResourceManager& manager, content::Instance& instance) = 0;

    // A factory that supports asynchronous builds implements both stages.
    virtual bool SupportsAsync() const { return false; }
    // On a task-pool worker: reads the instance and must not touch the
    // manager or any other main-thread state.
    virtual core::RefPtr<core::Object> DecodeStage(content::Instance& instance);
    // On the main thread with the decode's result; may bind further
    // resources.
    virtual core::RefPtr<core::Object> FinalizeStage(ResourceManager& manager, core::RefPtr<core::Object> decoded);
};

using TypeGetter = core::TypeInfo const* (*)();
using FactoryMaker = core::UniquePtr<IResourceFactory> (*)(core::IAllocator& allocator,
                                                           IResourceServices const& services);
// Further record types by index from 0, until it gives null.
using AlsoCookedGetter = core::TypeInfo const* (*)(core::u64 index);

// A constant record: one per factory a feature offers.
struct ResourceFactoryDesc
{
    TypeGetter productType = nullptr;
    TypeGetter sourceType = nullptr;
    // A service the factory cannot do without; may be null.
    TypeGetter serviceType = nullptr;
    // An empty factory means it cannot be made (a service is missing).
    FactoryMaker create = nullptr;
    AlsoCookedGetter alsoCooked = nullptr;
    bool readsAuthoredRecord = false;
};

namespace detail
{

template <class T>
core::TypeInfo const* TypeRecordOf()
{
    return &core::TypeOf<T>();
}

template <class F>
core::UniquePtr<IResourceFactory> Made(core::UniquePtr<F> factory)
{
    return core::UniquePtr<IResourceFactory>(static_cast<core::UniquePtr<F>&&>(factory));
}

template <class F>
core::UniquePtr<IResourceFactory> MakeWithAllocator(core::IAllocator& allocator, IResourceServices const&)
{
    return Made(core::MakeUnique<F>(allocator, allocator));
}

template <class F>
core::UniquePtr<IResourceFactory> MakeByDefault(core::IAllocator& allocator, IResourceServices const&)
{
    return Made(core::MakeUnique<F>(allocator));
}

template <class F, class V>
core::UniquePtr<IResourceFactory> MakeWithService(core::IAllocator& allocator, IResourceServices const& services)
{
    V* const service = static_cast<V*>(services.Service(ServiceTypeId<V>()));
    if (service == nullptr)
        return core::UniquePtr<IResourceFactory>();
    return Made(core::MakeUnique<F>(allocator, allocator, *service));
}

template <class F, class V>
core::UniquePtr<IResourceFactory> MakeWithOptionalService(core::IAllocator& allocator,
                                                          IResourceServices const& services)
{
    V* const service = static_cast<V*>(services.Service(ServiceTypeId<V>()));
    return Made(core::MakeUnique<F>(allocator, allocator, service));
}

} // namespace detail

// Product P from record S by factory F. F is made as F(IAllocator&).
template <class P, class S, class F>
constexpr ResourceFactoryDesc FactoryWithAllocator(AlsoCookedGetter alsoCooked = nullptr,
                                                   bool readsAuthoredRecord = false)
{
    return {&detail::TypeRecordOf<P>, &detail::TypeRecordOf<S>, nullptr, &detail::MakeWithAllocator<F>, alsoCooked,
            readsAuthoredRecord};
}

// F is default-constructed in memory of the allocator.
template <class P, class S, class F>
constexpr ResourceFactoryDesc FactoryByDefault(AlsoCookedGetter alsoCooked = nullptr, bool readsAuthoredRecord = false)
{
    return {&detail::TypeRecordOf<P>, &detail::TypeRecordOf<S>, nullptr, &detail::MakeByDefault<F>, alsoCooked,
            readsAuthoredRecord};
}

// F is made as F(IAllocator&, V&); without the service there is no factory.
template <class P, class S, class F, class V>
constexpr ResourceFactoryDesc FactoryWithService(AlsoCookedGetter alsoCooked = nullptr,
                                                 bool readsAuthoredRecord = false)
{
    return {&detail::TypeRecordOf<P>,
            &detail::TypeRecordOf<S>,
            &detail::TypeRecordOf<V>,
            &detail::MakeWithService<F, V>,
            alsoCooked,
            readsAuthoredRecord};
}

// F is made as F(IAllocator&, V*), the service pointer possibly null.
template <class P, class S, class F, class V>
constexpr ResourceFactoryDesc FactoryWithOptionalService(AlsoCookedGetter alsoCooked = nullptr,
                                                         bool readsAuthoredRecord = false)
{
    return {
        &detail::TypeRecordOf<P>, &detail::TypeRecordOf<S>, nullptr, &detail::MakeWithOptionalService<F, V>, alsoCooked,
        readsAuthoredRecord};
}

// A feature's resource part: its name, the registration of its reflected
// types, and its factory descriptors. A constant of the feature.
struct ResourceModule
{
    core::StringView name;
    void (*registerTypes)() = nullptr;
    core::Span<ResourceFactoryDesc const> factories;

    core::Span<ResourceFactoryDesc const> Factories() const noexcept { return factories; }
    void RegisterTypes() const
    {
        if (registerTypes != nullptr)
            registerTypes();
    }
};

} // namespace foundation::resource
