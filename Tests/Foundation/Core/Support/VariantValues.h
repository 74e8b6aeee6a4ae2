#pragma once
// Reads a variant's value and packs call arguments, for the reflection tests.
#include "Foundation/Core/Reflection/Variant.h"

namespace foundation::core::testing
{

template <class T>
T const& As(Variant const& value)
{
    return *static_cast<T const*>(value.Data());
}

template <class... V>
Array<Variant> Args(V... values)
{
    Array<Variant> args;
    (args.PushBack(Variant::From(values)), ...);
    return args;
}

} // namespace foundation::core::testing
