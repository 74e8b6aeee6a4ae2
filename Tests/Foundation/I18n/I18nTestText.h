#pragma once
// Texts and argument lists for the localization tests, written as plain
// literals.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>

namespace foundation::i18n::testing
{

// Views the NUL-terminated literal in place.
inline core::BasicStringView<char8_t> V(char const* text)
{
    return core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(text));
}

template <std::size_t N>
core::Span<core::Variant const> Args(core::Variant const (&values)[N])
{
    return core::Span<core::Variant const>(values, N);
}

} // namespace foundation::i18n::testing
