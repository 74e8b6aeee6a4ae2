#pragma once
// Texts between the engine's UTF-8 strings and the std::string of the checks.

#include "Foundation/Core/Text/String.h"

#include <string>

namespace foundation::json::testing
{

inline std::string Str(core::StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

inline core::String S(char const* text)
{
    return core::String(reinterpret_cast<char8_t const*>(text));
}

} // namespace foundation::json::testing
