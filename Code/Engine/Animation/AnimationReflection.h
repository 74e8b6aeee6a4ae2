#pragma once
// What the registration routines of the animation types share: their
// reflection namespace, attribute texts, and the setter of enum properties.
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Text/String.h"

#include <cstring>
#include <type_traits>

namespace engine::animation::detail
{

namespace core = foundation::core;

inline constexpr char const* kReflectionNamespace = "rtti::engine::animation";

// The "range" attribute: minimum, maximum, step, then 0.
inline core::Float4 Range(float minimum, float maximum, float step)
{
    return {minimum, maximum, step, 0.0f};
}

inline core::String AttributeText(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

// A double saturates into 64 bits (NaN counts as 0) before its low byte is
// stored, so that no script value reaches an undefined conversion.
inline core::i64 SaturatedInteger(double number) noexcept
{
    if (number != number)
        return 0;
    if (number >= 9223372036854775807.0)
        return INT64_MAX;
    if (number <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<core::i64>(number);
}

// The enum itself, a 64-bit integer or a double; anything else is refused.
template <class T, class E, E T::*Member>
core::Status SaturatingEnumSet(core::Instance const& self, core::Variant const& value)
{
    T* object = core::detail::InstanceAs<T>(self);
    if (object == nullptr)
        return core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    using Underlying = std::underlying_type_t<E>;
    if (core::detail::HoldsExactly<E>(value))
        object->*Member = core::detail::HeldValue<E>(value);
    else if (core::detail::HoldsExactly<core::i64>(value))
        object->*Member = static_cast<E>(static_cast<Underlying>(core::detail::HeldValue<core::i64>(value)));
    else if (core::detail::HoldsExactly<double>(value))
        object->*Member = static_cast<E>(
            static_cast<Underlying>(static_cast<core::u64>(SaturatedInteger(core::detail::HeldValue<double>(value)))));
    else
        return core::detail::ToStatus(core::ErrorCode::InvalidArgument);
    return core::detail::kStatusOk;
}

// Swaps the setter of the built property `name`.
inline void ReplaceSetter(core::TypeData& data, char const* name, core::PropertySetFunction set)
{
    for (core::PropertyInfo& property : data.properties)
        if (std::strcmp(property.name, name) == 0)
            property.set = set;
}

} // namespace engine::animation::detail
