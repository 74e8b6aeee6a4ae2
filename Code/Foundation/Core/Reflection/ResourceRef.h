#pragma once
// The GUID reference to a resource that components hold, in the shape the
// core reflection reaches through its reference table. The resource library
// resolves it; the core only reads and writes the GUID and unbinds.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"

namespace foundation::resource
{

template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(core::Guid const& guid) : m_guid(guid) {}

    core::Guid const& GetGuid() const noexcept { return m_guid; }
    void SetGuid(core::Guid const& guid) noexcept { m_guid = guid; }

    // What the reference resolved to: the resource manager's handle and the
    // resource itself. Either may be null.
    void Bind(core::RefPtr<core::RefCounted> handle, core::RefPtr<T> resource)
    {
        m_handle = static_cast<core::RefPtr<core::RefCounted>&&>(handle);
        m_resource = static_cast<core::RefPtr<T>&&>(resource);
    }
    core::RefPtr<core::RefCounted> const& Handle() const noexcept { return m_handle; }
    core::RefPtr<T> const& Resource() const noexcept { return m_resource; }

    // Releases what was resolved; the GUID stays.
    void Unbind() noexcept
    {
        m_handle.Reset();
        m_resource.Reset();
    }

private:
    core::Guid m_guid;
    core::RefPtr<core::RefCounted> m_handle;
    core::RefPtr<T> m_resource;
};

} // namespace foundation::resource

namespace foundation::core
{

template <class T>
struct ReferenceTraits<resource::Ref<T>>
{
    static ReferenceOps const& Ops()
    {
        static ReferenceOps const table = {
            [](void const* reference) -> Guid const&
            { return static_cast<resource::Ref<T> const*>(reference)->GetGuid(); },
            [](void* reference, Guid const& guid) { static_cast<resource::Ref<T>*>(reference)->SetGuid(guid); },
            [](void* reference) { static_cast<resource::Ref<T>*>(reference)->Unbind(); },
            []() -> TypeInfo const* { return &T::StaticType(); },
        };
        return table;
    }
};

} // namespace foundation::core
