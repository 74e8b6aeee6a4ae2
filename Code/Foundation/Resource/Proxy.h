#pragma once
// The typed view of a handle that ResourceManager::Bind<T> returns.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Resource/ResourceHandle.h"

namespace foundation::resource
{

template <class T>
class Proxy
{
public:
    Proxy() = default;
    explicit Proxy(core::RefPtr<ResourceHandle> handle) : m_handle(static_cast<core::RefPtr<ResourceHandle>&&>(handle))
    {
    }

    // The handle's product when it is a T or derives from it, else null.
    T* Get() const { return static_cast<T*>(detail::ProductOfType(m_handle.Get(), core::TypeOf<T>())); }
    ResourceHandle* Handle() const noexcept { return m_handle.Get(); }
    core::RefPtr<ResourceHandle> const& HandleRef() const noexcept { return m_handle; }

private:
    core::RefPtr<ResourceHandle> m_handle;
};

} // namespace foundation::resource
