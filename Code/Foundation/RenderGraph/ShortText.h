#pragma once
// Byte-equal short names, compared in words without a call: the graph's
// recycled records are named as last frame's, and each declaration checks.
#include "Foundation/RenderGraph/Types.h"

#include <cstring>

namespace foundation::rendergraph::detail
{

// Byte-equal texts of 4 to 32 bytes, compared in words without a call;
// false for any other length, which the callers' full paths then compare.
inline bool ShortTextSame(StringView a, StringView b) noexcept
{
    usize const size = a.Size();
    if (size != b.Size() || size < 4 || size > 32)
        return false;
    char8_t const* x = a.Data();
    char8_t const* y = b.Data();
    // Inlined where a literal is declared, the compiler would check the
    // word reads of paths the length test never takes against the literal's
    // bounds and warn; it is not told where the pointer came from.
    __asm__("" : "+r"(y));
    auto const word = [](char8_t const* p) -> u64
    {
        u64 value = 0;
        std::memcpy(&value, p, sizeof(value));
        return value;
    };
    auto const half = [](char8_t const* p) -> u64
    {
        u32 value = 0;
        std::memcpy(&value, p, sizeof(value));
        return value;
    };
    // Word by word, each compared as it is read: the names are mostly
    // equal, the branches foreseen, and the caller's registers left alone.
    if (size < 8)
        return half(x) == half(y) && half(x + size - 4) == half(y + size - 4);
    if (word(x) != word(y) || word(x + size - 8) != word(y + size - 8))
        return false;
    return size <= 16 || (word(x + 8) == word(y + 8) && word(x + size - 16) == word(y + size - 16));
}

} // namespace foundation::rendergraph::detail
