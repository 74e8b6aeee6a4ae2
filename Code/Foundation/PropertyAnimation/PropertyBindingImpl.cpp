#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/PropertyAnimation/PropertyBinding.h"

#include <cstring>

namespace foundation::propertyanimation
{

namespace
{

core::PropertyInfo const* FindProperty(core::TypeInfo const* type, core::BasicStringView<char8_t> name)
{
    for (; type != nullptr; type = type->base)
    {
        for (core::u32 i = 0; i < type->propertyCount; ++i)
        {
            core::PropertyInfo const& property = type->properties[i];
            if (property.name != nullptr && std::strlen(property.name) == name.Size() &&
                std::memcmp(property.name, name.Data(), name.Size()) == 0)
                return &property;
        }
    }
    return nullptr;
}

// The instance of the leaf's owner, or an empty one when a member is missing.
core::Instance WalkToLeaf(PropertyBinding const& binding, core::Instance current)
{
    for (core::usize i = 0; i + 1 < binding.properties.Size(); ++i)
    {
        core::PropertyInfo const& property = *binding.properties[i];
        void* const address = property.address != nullptr ? property.address(current) : nullptr;
        if (address == nullptr)
            return {};
        current = core::Instance(address, property.type);
    }
    return current;
}

} // namespace

PropertyBinding ResolveBinding(core::TypeInfo const& type, core::BasicStringView<char8_t> path)
{
    PropertyBinding binding;
    if (path.IsEmpty())
        return binding;
    core::TypeInfo const* current = &type;
    core::usize start = 0;
    while (true)
    {
        core::usize end = start;
        while (end < path.Size() && path[end] != u8'.')
            ++end;
        core::BasicStringView<char8_t> const segment = path.SubStr(start, end - start);
        core::PropertyInfo const* const property = segment.IsEmpty() ? nullptr : FindProperty(current, segment);
        if (property == nullptr)
        {
            binding.properties.Clear();
            return binding;
        }
        binding.properties.PushBack(property);
        if (end == path.Size())
            return binding;
        if (!core::HasFlag(property->flags, core::PropertyFlags::Nested) || property->type == nullptr)
        {
            binding.properties.Clear();
            return binding;
        }
        current = property->type;
        start = end + 1;
    }
}

core::Variant ReadBinding(PropertyBinding const& binding, core::Instance const& object)
{
    if (!binding.IsResolved() || object.IsEmpty())
        return {};
    core::Instance const owner = WalkToLeaf(binding, object);
    core::PropertyInfo const& leaf = *binding.properties.Back();
    if (owner.IsEmpty() || leaf.get == nullptr)
        return {};
    return leaf.get(owner);
}

core::Status WriteBinding(PropertyBinding const& binding, core::Instance const& object, core::Variant const& value)
{
    if (!binding.IsResolved() || object.IsEmpty())
        return core::Status(core::ErrorCode::InvalidArgument);
    core::Instance const owner = WalkToLeaf(binding, object);
    if (owner.IsEmpty())
        return core::Status(core::ErrorCode::NotFound);
    core::PropertyInfo const& leaf = *binding.properties.Back();
    if (core::HasFlag(leaf.flags, core::PropertyFlags::ReadOnly) || leaf.set == nullptr)
        return core::Status(core::ErrorCode::NotSupported);
    return leaf.set(owner, value);
}

} // namespace foundation::propertyanimation
