// Float text through <charconv>: its shortest form is the round-trip form the
// engine promises, and it neither allocates nor depends on the C locale.
#include "Foundation/Core/Text/String.h"

#include <charconv>
#include <system_error>

namespace foundation::core::detail
{

namespace
{

// Returns the number of characters written, with no terminating null, or 0 when the text does not
// fit.
template <typename Float>
usize ShortestToChars(char* buffer, usize capacity, Float value) noexcept
{
    std::to_chars_result const result = std::to_chars(buffer, buffer + capacity, value);
    if (result.ec != std::errc())
        return 0;
    return static_cast<usize>(result.ptr - buffer);
}

} // namespace

usize FloatToChars(char* buffer, usize capacity, double value) noexcept
{
    return ShortestToChars(buffer, capacity, value);
}

usize FloatToChars(char* buffer, usize capacity, float value) noexcept
{
    // Stays a float: 0.1f gives "0.1" and returns 3, while widened to double it would become
    // 0.10000000149011612.
    return ShortestToChars(buffer, capacity, value);
}

usize FloatToCharsFixed(char* buffer, usize capacity, double value, int decimals) noexcept
{
    // std::to_chars does not take a negative precision as zero digits; clamped, 2.7 with -1 gives
    // "3".
    if (decimals < 0)
        decimals = 0;
    std::to_chars_result const result =
        std::to_chars(buffer, buffer + capacity, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return 0;
    return static_cast<usize>(result.ptr - buffer);
}

bool FloatFromChars(char const* first, char const* last, double& out) noexcept
{
    if (first == nullptr || first == last)
        return false;
    std::from_chars_result const result = std::from_chars(first, last, out, std::chars_format::general);
    // The whole range must be the number: "1.5x" stops at the x and returns false, though out
    // already holds 1.5.
    return result.ec == std::errc() && result.ptr == last;
}

} // namespace foundation::core::detail
