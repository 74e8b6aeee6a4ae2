#pragma once
// The GUID reference to a resource that components hold, in the shape the
// core reflection reaches through its reference table: serializers store the
// GUID alone. Binding and reading the product go through the resource
// library, which defines the two hooks declared below; only code that binds
// or reads references links it, so the core does not depend on it.
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/RTTI/Object.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/RefCounted.h"

#include <cstddef>

namespace foundation::resource
{

class ResourceManager;
class ResourceHandle;

namespace detail
{

// The manager's handle for `id` as a product of `type`, bound asynchronously
// while the manager's async binds are on. Never null.
core::RefPtr<core::RefCounted> BindReference(ResourceManager& manager, core::TypeInfo const& type,
                                             core::Guid const& id);
// The product of a handle when its type is `type` or derives from it (by
// type id along the base chain); null without a handle, a product or a match.
core::Object* ProductOfType(core::RefCounted const* handle, core::TypeInfo const& type) noexcept;

} // namespace detail

template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(core::Guid const& guid) : m_guid(guid) {}

    core::Guid const& GetGuid() const noexcept { return m_guid; }
    void SetGuid(core::Guid const& guid) noexcept { m_guid = guid; }

    // Takes the manager's handle for the GUID in place of the one held; the
    // nil GUID leaves the reference unbound.
    void Bind(ResourceManager& manager)
    {
        if (m_guid.IsNil())
        {
            m_handle.Reset();
            return;
        }
        m_handle = detail::BindReference(manager, core::TypeOf<T>(), m_guid);
    }

    // A product the holder made itself; Get prefers it to the bound one.
    void SetDirect(core::RefPtr<T> product) noexcept { m_direct = static_cast<core::RefPtr<T>&&>(product); }
    core::RefPtr<T> const& Direct() const noexcept { return m_direct; }

    // The direct product, else the bound handle's product when it is a T.
    T* Get() const
    {
        if (T* const direct = m_direct.Get()) [[likely]]
            return direct;
        return BoundProduct();
    }

    bool IsBound() const noexcept { return m_handle != nullptr; }
    // Where Get's first load reads, for walks that prefetch the records
    // holding references.
    static constexpr core::usize DirectOffset() noexcept { return offsetof(Ref, m_direct); }
    // The bound handle; a template so that this header needs only the
    // handle's declaration.
    template <class Handle = ResourceHandle>
    Handle* BoundHandle() const noexcept
    {
        return static_cast<Handle*>(m_handle.Get());
    }

    // Holds `handle` in place of the bound one and drops the direct
    // product; the GUID stays.
    void SetHandle(core::RefPtr<core::RefCounted> handle) noexcept
    {
        m_handle = static_cast<core::RefPtr<core::RefCounted>&&>(handle);
        m_direct.Reset();
    }

    // Releases the handle and the direct product; the GUID stays.
    void Unbind() noexcept
    {
        m_handle.Reset();
        m_direct.Reset();
    }

private:
    // Out of line, pure and cold: a walk that reads references every frame
    // keeps only the direct test inline, its other loads out of its loop and
    // its sums in registers.
    [[gnu::noinline, gnu::pure, gnu::cold]] T* BoundProduct() const
    {
        return static_cast<T*>(detail::ProductOfType(m_handle.Get(), core::TypeOf<T>()));
    }

    core::Guid m_guid;
    core::RefPtr<core::RefCounted> m_handle;
    core::RefPtr<T> m_direct;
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
