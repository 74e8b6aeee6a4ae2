/*
 * Finds the address behind a Variant and hands out property values as references or copies.
 * ToInstance does the lookup according to how the value is held. DetachedValue uses it to copy
 * what a member reference designates, and PropertyHandle uses it to reach the owner of a property.
 * A null pointer in the resulting Instance means there is nothing to read, so both check it first.
 */
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Core/Reflection/Variant.h"

namespace foundation::core
{

Instance ToInstance(Variant& value)
{
    if (value.IsResolving())
    {
        void* address = value.Resolve();
        return address != nullptr ? Instance(address, value.Type()) : Instance();
    }
    if (value.IsBorrow())
    {
        // Stale once a container changed shape after the borrow was made.
        return value.BorrowValid() ? Instance(value.BorrowAddress(), value.Type()) : Instance();
    }
    if (value.IsObject())
        return Instance(value.AsObject(), value.Type());
    return Instance(value.ValuePointer(), value.Type());
}

Variant DetachedValue(Variant const& value)
{
    TypeInfo const* type = value.Type();
    if (!value.IsMember() || type == nullptr)
        return value;
    // ToInstance takes a non-const Variant, so the lookup works on a local copy of the reference.
    Variant reference(value);
    Instance const instance = ToInstance(reference);
    if (instance.Pointer() == nullptr)
        return {};
    Variant copy = Variant::CopyOf(*type, instance.Pointer());
    if (!copy.IsEmpty())
        return copy;
    // Values that are not trivially copyable are copied into a default-made
    // value of their type through its reflected copy operations.
    for (u32 i = 0; i < type->constructorCount; ++i)
    {
        ConstructorInfo const& constructor = type->constructors[i];
        if (constructor.paramCount != 0 || constructor.invoke == nullptr)
            continue;
        Result<Variant, ErrorCode> made = constructor.invoke(Span<Variant>());
        if (!made.HasValue())
            continue;
        Variant result = std::move(made.Value());
        if (result.CopyValueFrom(instance.Pointer()))
            return result;
        return value;
    }
    return value;
}

namespace
{

// Requires at least one property, which keeps out scalars; enumerations, types with a reference
// record and Object classes are excluded as well.
bool IsPlainValueStructure(TypeInfo const& type)
{
    return type.propertyCount != 0 && type.enumValueCount == 0 && type.reference == nullptr &&
           !IsSameOrDerivedFrom(&type, Object::StaticType());
}

} // namespace

Variant PropertyHandle(PropertyInfo const& property, Variant& owner)
{
    return PropertyHandle(property, owner, ToInstance(owner));
}

Variant PropertyHandle(PropertyInfo const& property, Variant& owner, Instance const& instance)
{
    // An empty owner gives its empty storage with no type: nothing to read.
    if (instance.Pointer() == nullptr || instance.Type() == nullptr)
        return {};
    TypeInfo const* type = property.type;
    bool const readOnly = HasFlag(property.flags, PropertyFlags::ReadOnly);
    // Containers and properties that are read-only or have no address go through the getter.
    if (readOnly || type == nullptr || property.address == nullptr || type->container != nullptr)
        return property.get(instance);
    // A float property is returned by value, while a Float3 one can be borrowed, so that writing x
    // through the handle reaches the owner.
    if (!HasFlag(property.flags, PropertyFlags::Nested) && !IsPlainValueStructure(*type))
        return property.get(instance);
    if (void* address = property.address(instance))
    {
        // The owner is passed along because the borrowed address points into it. An empty handle
        // means no borrow was made, and the getter below supplies the value.
        Variant handle = Variant::Borrow(address, type, owner);
        if (!handle.IsEmpty())
            return handle;
    }
    return property.get(instance);
}

} // namespace foundation::core
