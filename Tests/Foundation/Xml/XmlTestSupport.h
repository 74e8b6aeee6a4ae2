#pragma once
// Texts between the engine's UTF-8 views and the std::string of the checks.

#include "Foundation/Core/Text/String.h"

#include <string>

namespace foundation::xml::testing
{

inline std::string Str(core::StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

// A view of a literal may be kept; a view of a std::string lives as long as it.
inline core::StringView V(char const* literal)
{
    return core::StringView(reinterpret_cast<char8_t const*>(literal));
}

inline core::StringView V(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// " a0='0' a1='1' ..." up to a{count - 1}: the attributes of a start tag.
inline std::string NumberedAttributes(core::usize count)
{
    std::string text;
    for (core::usize i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    return text;
}

} // namespace foundation::xml::testing
