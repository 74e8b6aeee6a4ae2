#pragma once
// Helpers shared by the GUI test files.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Text/String.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::gui::testing
{

inline std::string Text(core::StringView view)
{
    return std::string(reinterpret_cast<char const*>(view.Data()), view.Size());
}

inline core::StringView View(std::string const& text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text.data()), text.size());
}

// A view of the literal itself, which outlives the view.
inline core::StringView View(char const* text)
{
    return core::StringView(reinterpret_cast<char8_t const*>(text), std::char_traits<char>::length(text));
}

// Within half a step of 8-bit channels, and 0.005 in alpha.
inline ::testing::AssertionResult NearColor(core::Color actual, core::Color expected)
{
    constexpr float kChannel = 0.5f / 255.0f;
    auto const near = [](float a, float b, float tolerance) { return a - b <= tolerance && b - a <= tolerance; };
    if (near(actual.r, expected.r, kChannel) && near(actual.g, expected.g, kChannel) &&
        near(actual.b, expected.b, kChannel) && near(actual.a, expected.a, 0.005f))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                         << actual.a << "), expected (" << expected.r << ", " << expected.g << ", "
                                         << expected.b << ", " << expected.a << ")";
}

} // namespace foundation::gui::testing
