#pragma once
// Names of script functions and methods compared in place, a word at a time,
// without a call: a handler called every frame finds its cached look-up as a
// few loads.
#include "Foundation/Core/Text/String.h"

#include <cstring>

namespace foundation::script::angelscript::names
{

template <class Word>
Word WordAt(char8_t const* at) noexcept
{
    Word word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

inline bool SameName(core::StringView a, core::StringView b) noexcept
{
    core::usize const size = a.Size();
    if (size != b.Size())
        return false;
    char8_t const* const x = a.Data();
    char8_t const* const y = b.Data();
    if (size >= 8)
    {
        // The last eight bytes overlap the ones before them.
        for (core::usize at = 0; at + 8 < size; at += 8)
            if (WordAt<core::u64>(x + at) != WordAt<core::u64>(y + at))
                return false;
        return WordAt<core::u64>(x + size - 8) == WordAt<core::u64>(y + size - 8);
    }
    if (size >= 4)
        return WordAt<core::u32>(x) == WordAt<core::u32>(y) &&
               WordAt<core::u32>(x + size - 4) == WordAt<core::u32>(y + size - 4);
    for (core::usize i = 0; i < size; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}

} // namespace foundation::script::angelscript::names
