/*
 * Splits style text into top-level pieces and reads decimal numbers without using the locale.
 * ParseLength trims its text, lets ReadDecimalPrefix do the reading and then applies the f32 range
 * check, which ReadDecimalPrefix leaves to its callers.
 */
#include "Foundation/Gui/Easing.h"

#include <cmath>
#include <limits>

namespace foundation::gui
{

Array<StringView> SplitTopLevel(StringView text, char8_t separator)
{
    Array<StringView> pieces;
    bool const blank = detail::IsBlankByte(separator);
    usize start = 0;
    int depth = 0;
    char8_t quote = 0;
    // Stores the trimmed piece before `end` and restarts just past the separator. Splitting "a,
    // f(b,c)" at commas gives "a" and "f(b,c)".
    auto const cut = [&](usize end) {
        StringView const piece = core::Trim(text.SubStr(start, end - start));
        if (!piece.IsEmpty())
            pieces.PushBack(piece);
        start = end + 1;
    };
    for (usize i = 0; i < text.Size(); ++i)
    {
        char8_t const unit = text[i];
        if (quote != 0)
        {
            // Only the same quote character closes a run; parentheses and separators inside it are
            // plain text.
            if (unit == quote)
                quote = 0;
            continue;
        }
        if (unit == u8'"' || unit == u8'\'')
            quote = unit;
        else if (unit == u8'(')
            ++depth;
        else if (unit == u8')')
            --depth;
        else if (depth == 0 && (blank ? detail::IsBlankByte(unit) : unit == separator))
            cut(i);
    }
    // The last piece has no separator after it.
    cut(text.Size());
    return pieces;
}

namespace detail
{

DecimalPrefix ReadDecimalPrefix(StringView text)
{
    usize i = 0;
    usize const size = text.Size();
    f64 sign = 1.0;
    if (i < size && (text[i] == u8'+' || text[i] == u8'-'))
    {
        sign = text[i] == u8'-' ? -1.0 : 1.0;
        ++i;
    }
    bool digits = false;
    f64 value = 0.0;
    while (i < size && detail::IsDigitByte(text[i]))
    {
        value = value * 10.0 + static_cast<f64>(text[i] - u8'0');
        digits = true;
        ++i;
    }
    // A point counts only with a digit behind it: "5." reads 5 and takes one byte.
    if (i + 1 < size && text[i] == u8'.' && detail::IsDigitByte(text[i + 1]))
    {
        ++i;
        f64 fraction = 0.0;
        f64 scale = 1.0;
        while (i < size && detail::IsDigitByte(text[i]))
        {
            // Digits past the nineteenth cannot change a double; taking them
            // would overflow both parts of the quotient.
            if (scale < 1e19)
            {
                fraction = fraction * 10.0 + static_cast<f64>(text[i] - u8'0');
                scale *= 10.0;
            }
            ++i;
        }
        // One division keeps rounding small: ".25" is 25 / 100.
        value += fraction / scale;
        digits = true;
    }
    if (!digits)
        return DecimalPrefix();
    // The length includes the sign, so "-1.5em" gives -1.5 and 4.
    return DecimalPrefix{sign * value, i};
}

} // namespace detail

Optional<f32> ParseLength(StringView text)
{
    detail::DecimalPrefix const number = detail::ReadDecimalPrefix(core::Trim(text));
    if (number.length == 0)
        return Optional<f32>();
    // Written as a negated comparison so that NaN fails as well as infinity.
    if (!(std::fabs(number.value) <= static_cast<f64>(std::numeric_limits<f32>::max())))
        return Optional<f32>();
    return Optional<f32>(static_cast<f32>(number.value));
}

} // namespace foundation::gui
