#pragma once
// Item views: the type-ahead prefix test that lists, combo boxes and menus
// share.
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

// The simple lower case of ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic capitals; every other code point as it is.
char32_t FoldSimpleCase(char32_t codePoint);

// Both decoded as UTF-8 (malformed bytes read as U+FFFD), compared folded;
// an empty prefix matches everything.
bool StartsWithIgnoringCase(core::StringView text, core::StringView prefix);

} // namespace foundation::gui
