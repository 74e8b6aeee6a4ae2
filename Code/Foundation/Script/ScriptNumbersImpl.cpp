#include "Foundation/Script/ScriptNumbers.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace foundation::script
{

namespace
{

template <class T>
bool Read(core::Variant const& value, f64& out)
{
    if (!value.Is<T>() || value.Data() == nullptr)
        return false;
    out = static_cast<f64>(*static_cast<T const*>(value.Data()));
    return true;
}

// Values made by From<T> in this image: one comparison, no record looked up.
template <class T>
bool ReadMadeHere(core::Variant const& value, f64& out)
{
    if (!value.HasOpsOf<T>())
        return false;
    out = static_cast<f64>(*static_cast<T const*>(value.Data()));
    return true;
}

// Records never move, so each is looked up once.
template <class T>
bool IsTarget(core::TypeInfo const* target)
{
    static core::TypeInfo const* const record = &core::TypeOf<T>();
    return target == record;
}

// Truncation toward zero into a signed integer I, with NaN as 0 and anything
// beyond I's range held at its nearest end: the C++ conversion alone is
// undefined there.
template <class I>
I Truncate(f64 number)
{
    if (std::isnan(number))
        return 0;
    // Both bounds are powers of two, so exact as doubles.
    constexpr f64 kLow = static_cast<f64>(std::numeric_limits<I>::min());
    constexpr f64 kHigh = -kLow;
    if (number <= kLow)
        return std::numeric_limits<I>::min();
    if (number >= kHigh)
        return std::numeric_limits<I>::max();
    return static_cast<I>(number);
}

// Below 2^63 through the signed value (negative numbers wrap); from 2^63 on,
// less 2^63 with the top bit set, held at the largest value past 2^64.
core::u64 TruncateUnsigned64(f64 number)
{
    constexpr f64 kTopBit = 9223372036854775808.0;
    if (std::isnan(number) || number < kTopBit)
        return static_cast<core::u64>(Truncate<core::i64>(number));
    if (number >= 2.0 * kTopBit)
        return std::numeric_limits<core::u64>::max();
    return static_cast<core::u64>(static_cast<core::i64>(number - kTopBit)) | (core::u64(1) << 63);
}

} // namespace

i64 ScriptNumbers::TruncateToInt64(f64 number)
{
    return Truncate<core::i64>(number);
}

i32 ScriptNumbers::TruncateToInt32(f64 number)
{
    return Truncate<core::i32>(number);
}

u64 ScriptNumbers::TruncateToUint64(f64 number)
{
    return TruncateUnsigned64(number);
}

f64 ScriptNumbers::Of(core::Variant const& value, bool& ok)
{
    f64 number = 0.0;
    ok = ReadMadeHere<f64>(value, number) || ReadMadeHere<float>(value, number) ||
         ReadMadeHere<core::i32>(value, number) || ReadMadeHere<core::i64>(value, number) ||
         ReadMadeHere<bool>(value, number);
    if (ok)
        return number;
    ok = Read<f64>(value, number) || Read<float>(value, number) || Read<core::i32>(value, number) ||
         Read<core::i64>(value, number) || Read<core::u32>(value, number) || Read<core::u64>(value, number) ||
         Read<core::i16>(value, number) || Read<core::u16>(value, number) || Read<core::i8>(value, number) ||
         Read<core::u8>(value, number) || Read<bool>(value, number);
    return ok ? number : 0.0;
}

core::Variant ScriptNumbers::As(f64 number, core::TypeInfo const* target)
{
    using namespace core;
    if (IsTarget<float>(target))
        return Variant::From<float>(static_cast<float>(number));
    if (IsTarget<i32>(target))
        return Variant::From<i32>(TruncateToInt32(number));
    if (IsTarget<i64>(target))
        return Variant::From<i64>(Truncate<i64>(number));
    if (IsTarget<u32>(target))
        return Variant::From<u32>(static_cast<u32>(Truncate<i64>(number)));
    if (IsTarget<u64>(target))
        return Variant::From<u64>(TruncateUnsigned64(number));
    if (IsTarget<i16>(target))
        return Variant::From<i16>(static_cast<i16>(Truncate<i32>(number)));
    if (IsTarget<u16>(target))
        return Variant::From<u16>(static_cast<u16>(Truncate<i32>(number)));
    if (IsTarget<i8>(target))
        return Variant::From<i8>(static_cast<i8>(Truncate<i32>(number)));
    if (IsTarget<u8>(target))
        return Variant::From<u8>(static_cast<u8>(Truncate<i32>(number)));
    if (IsTarget<bool>(target))
        return Variant::From<bool>(number != 0.0);
    return Variant::From<f64>(number);
}

} // namespace foundation::script
