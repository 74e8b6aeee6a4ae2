#include "Foundation/Resource/ResourceHandle.h"

namespace foundation::resource
{

void ResourceHandle::Replace(core::RefPtr<core::Object> product)
{
    // The old product goes only after the new one is in place, so whatever
    // its destruction does sees a consistent handle.
    core::RefPtr<core::Object> const previous = static_cast<core::RefPtr<core::Object>&&>(m_product);
    m_product = static_cast<core::RefPtr<core::Object>&&>(product);
}

void ResourceHandle::Flush()
{
    core::RefPtr<core::Object> const previous = static_cast<core::RefPtr<core::Object>&&>(m_product);
}

void ResourceHandle::SetOnReady(core::Function<void()> onReady)
{
    m_onReady = static_cast<core::Function<void()>&&>(onReady);
}

void ResourceHandle::FireOnReady()
{
    core::Function<void()> const onReady = static_cast<core::Function<void()>&&>(m_onReady);
    m_onReady = nullptr;
    if (onReady)
        onReady();
}

} // namespace foundation::resource
