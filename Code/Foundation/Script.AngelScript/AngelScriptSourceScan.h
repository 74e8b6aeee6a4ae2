#pragma once
// What a source must not hold before the library compiles it. The library
// stops the process (a failed internal assertion) on a script type whose name
// has 100 characters or more, so such sources are refused first.
#include "Foundation/Core/Text/String.h"

namespace foundation::script::angelscript
{

inline constexpr core::u32 kMaxScriptTypeNameLength = 99;

struct OverlongTypeName
{
    // 1-based; 0 when the source has none.
    core::i32 line = 0;
    core::u32 length = 0;
};

// The first name of a class, interface or enum (outside comments and string
// literals) longer than kMaxScriptTypeNameLength.
OverlongTypeName FindOverlongTypeName(core::StringView source);

} // namespace foundation::script::angelscript
