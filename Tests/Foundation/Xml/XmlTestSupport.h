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

} // namespace foundation::xml::testing
