#pragma once
// The ground every header of the engine stands on: fixed-width names, the
// checks, and the error values.
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Result.h"

#include <cstddef>
#include <cstdint>

namespace foundation::core
{

using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using f32 = float;
using f64 = double;
using usize = std::size_t;
using isize = std::ptrdiff_t;

// 0 is not a power of two.
constexpr bool IsPowerOfTwo(usize value) noexcept
{
    return value != 0 && (value & (value - 1)) == 0;
}

// `alignment` must be a power of two.
constexpr usize AlignUp(usize value, usize alignment) noexcept
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The eight bytes from `bytes` on as a little-endian number, whatever the
// machine's own order and alignment.
constexpr u64 ReadU64LittleEndian(u8 const* bytes) noexcept
{
    u64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace foundation::core
