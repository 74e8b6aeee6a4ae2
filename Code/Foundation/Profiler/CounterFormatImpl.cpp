#include "Foundation/Profiler/CounterFormat.h"

#include "Foundation/Core/Text/Format.h"

#include <cmath>

namespace foundation::profiler
{

namespace
{

void AppendFixed(core::BasicString<char8_t>& out, double value, int decimals, char8_t const* suffix)
{
    char digits[400];
    usize const length = core::detail::FloatToCharsFixed(digits, sizeof digits, value, decimals);
    out.Append(core::BasicStringView<char8_t>(reinterpret_cast<char8_t const*>(digits), length));
    out.Append(core::BasicStringView<char8_t>(suffix));
}

// Counters from a capture may hold any double: out-of-range values saturate
// and NaN reads as 0 instead of an undefined conversion. std::round is half
// away from zero on the exact value; value + 0.5 would itself round in
// double, lifting 0.49999999999999994 to 1 and odd counts from 2^52 on to
// the next even one.
core::i64 RoundedCount(double value)
{
    if (std::isnan(value))
        return 0;
    double const rounded = std::round(value);
    if (rounded >= 9223372036854775807.0)
        return INT64_MAX;
    if (rounded <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<core::i64>(rounded);
}

} // namespace

core::BasicString<char8_t> FormatCounter(double value, CounterUnit unit, core::IAllocator& allocator)
{
    core::BasicString<char8_t> text(allocator);
    switch (unit)
    {
    case CounterUnit::Percent:
        AppendFixed(text, value, 1, u8"%");
        return text;
    case CounterUnit::Milliseconds:
        AppendFixed(text, value, 2, u8" ms");
        return text;
    case CounterUnit::Bytes:
        if (value >= 1073741824.0)
            AppendFixed(text, value / 1073741824.0, 2, u8" GiB");
        else if (value >= 1048576.0)
            AppendFixed(text, value / 1048576.0, 1, u8" MiB");
        else
            AppendFixed(text, value / 1024.0, 1, u8" KiB");
        return text;
    case CounterUnit::Count:
        break;
    }
    core::FormatToV(text, u8"{}", RoundedCount(value));
    return text;
}

} // namespace foundation::profiler
