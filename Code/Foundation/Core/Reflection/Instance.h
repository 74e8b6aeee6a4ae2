#pragma once
// A non-owning typed pointer through which reflected getters, setters and
// methods reach an object.
#include "Foundation/Core/RTTI/TypeInfo.h"

namespace foundation::core
{

class Instance
{
public:
    Instance() noexcept = default;
    Instance(void* pointer, TypeInfo const* type) noexcept : m_pointer(pointer), m_type(type) {}

    // Always the static type of T, never the dynamic type of the object.
    template <class T>
    static Instance From(T* object)
    {
        return Instance(const_cast<void*>(static_cast<void const*>(object)), &TypeOf<T>());
    }

    bool IsEmpty() const noexcept { return m_pointer == nullptr; }
    void* Pointer() const noexcept { return m_pointer; }
    TypeInfo const* Type() const noexcept { return m_type; }

private:
    void* m_pointer = nullptr;
    TypeInfo const* m_type = nullptr;
};

struct PropertyInfo;

// An empty Instance for a stale borrow or a resolver that finds nothing; for
// an empty variant the address of its empty storage with a null type.
Instance ToInstance(Variant& value);
// An owned copy of the current value a member reference designates.
Variant DetachedValue(Variant const& value);
// A reference to the property inside `owner` when one can be taken, else a
// copy of its value.
Variant PropertyHandle(PropertyInfo const& property, Variant& owner);
// The same with `instance`, ToInstance(owner), resolved already by the caller.
Variant PropertyHandle(PropertyInfo const& property, Variant& owner, Instance const& instance);

} // namespace foundation::core
