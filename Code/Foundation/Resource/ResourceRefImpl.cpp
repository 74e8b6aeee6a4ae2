// The two hooks through which the core's Ref<T> binds and reads products.
#include "Foundation/Core/Reflection/ResourceRef.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource::detail
{

core::RefPtr<core::RefCounted> BindReference(ResourceManager& manager, core::TypeInfo const& type, core::Guid const& id)
{
    core::RefPtr<ResourceHandle> handle =
        manager.AsyncBindsEnabled() ? manager.BindAsync(type, id) : manager.Bind(type, id);
    return core::RefPtr<core::RefCounted>(static_cast<core::RefPtr<ResourceHandle>&&>(handle));
}

core::Object* ProductOfType(core::RefCounted const* handle, core::TypeInfo const& type) noexcept
{
    // References hold nothing but the manager's handles.
    core::Object* const product = handle != nullptr ? static_cast<ResourceHandle const*>(handle)->Get() : nullptr;
    if (product == nullptr)
        return nullptr;
    return core::IsSameOrDerivedFrom(&product->GetType(), type) ? product : nullptr;
}

} // namespace foundation::resource::detail
