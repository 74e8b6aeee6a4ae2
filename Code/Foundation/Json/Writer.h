#pragma once
// JSON text of a value: compact, or indented by two blanks per level.

#include "Foundation/Json/Value.h"

namespace foundation::json::detail
{

// Appends the value's text; `indent` is 0 for a top-level value.
void WriteValue(core::BasicStringBuilder<char8_t>& out, JsonValue const& value, bool pretty, int indent);

// Appends the text quoted, with control bytes escaped and everything else
// (multi-byte UTF-8 and '/' included) unchanged.
void WriteEscapedString(core::BasicStringBuilder<char8_t>& out, StringView text);

} // namespace foundation::json::detail
