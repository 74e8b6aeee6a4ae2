#pragma once
// The easing grammar's text helpers, shared by the style sheets' value
// readers, media queries and transition lists.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::Array;
using core::f32;
using core::f64;
using core::i32;
using core::i64;
using core::Optional;
using core::String;
using core::StringView;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

// Splits at separators outside parentheses and quoted runs; a blank separator
// splits at every byte 9 to 13 and 32. Pieces are trimmed views into `text`,
// empty ones dropped.
Array<StringView> SplitTopLevel(StringView text, char8_t separator);

// The one decimal reading of every GUI number: trimmed, an optional sign,
// digits with an optional "." and fraction, or "." and a fraction; whatever
// follows the number is ignored (a unit, "1e3" reads 1). No value for a text
// without digits, and none for a number too large for an f32: accumulating
// forty digits would otherwise hand infinities on to calc() and colours.
Optional<f32> ParseLength(StringView text);

namespace detail
{

// The blank bytes of every GUI text: tab, line feed, vertical tab, form
// feed, carriage return and space.
inline bool IsBlankByte(char8_t unit)
{
    return unit == 32 || (unit >= 9 && unit <= 13);
}

inline bool IsDigitByte(char8_t unit)
{
    return unit >= u8'0' && unit <= u8'9';
}

inline bool StartsWith(StringView text, StringView prefix)
{
    return text.Size() >= prefix.Size() && text.SubStr(0, prefix.Size()) == prefix;
}

inline bool EndsWith(StringView text, StringView suffix)
{
    return text.Size() >= suffix.Size() && text.SubStr(text.Size() - suffix.Size(), suffix.Size()) == suffix;
}

// The number at the start of `text` (not trimmed) by the reading above, and
// how many bytes it took; 0 bytes when there is none.
struct DecimalPrefix
{
    f64 value = 0.0;
    usize length = 0;
};
DecimalPrefix ReadDecimalPrefix(StringView text);

} // namespace detail

} // namespace foundation::gui
