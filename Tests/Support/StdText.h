#pragma once
// The engine's text and byte views over std::string, and back, for tests
// that build paths and contents with the standard library.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>
#include <string>

namespace foundation::testing
{

// Views `text` in place: it must outlive the view.
inline core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

inline std::string Text(core::StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

// Views `text` in place: it must outlive the span.
inline core::Span<std::byte const> Bytes(std::string const& text)
{
    return core::Span<std::byte const>(reinterpret_cast<std::byte const*>(text.data()), text.size());
}

} // namespace foundation::testing
