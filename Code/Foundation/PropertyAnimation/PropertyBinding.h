#pragma once
// A dotted property path resolved once against a type's reflection data,
// so that reading and writing the property every frame looks up no names.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::propertyanimation
{

struct PropertyBinding
{
    bool IsResolved() const noexcept { return !properties.IsEmpty(); }

    // One per path segment, outermost first; empty when unresolved. The
    // records belong to the type registry.
    core::Array<core::PropertyInfo const*> properties;
};

// Segments match byte for byte along the type and its bases; every segment
// but the last must name a nested value.
PropertyBinding ResolveBinding(core::TypeInfo const& type, core::BasicStringView<char8_t> path);
// Empty for an unresolved binding, an empty instance or a missing member.
core::Variant ReadBinding(PropertyBinding const& binding, core::Instance const& object);
// InvalidArgument unresolved or empty, NotFound for a missing member,
// NotSupported for a read-only leaf, else the setter's answer.
core::Status WriteBinding(PropertyBinding const& binding, core::Instance const& object, core::Variant const& value);

} // namespace foundation::propertyanimation
