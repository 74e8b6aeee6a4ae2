#pragma once
// The built-in user-agent style sheet "theme": design tokens with a dark
// palette, one token per widget part falling back to them, and light,
// high-contrast and reduced-motion variants by media query.
#include "Foundation/Core/Text/String.h"

namespace engine::gui
{

foundation::core::StringView ThemeStyleSheet();

} // namespace engine::gui
