#pragma once
// A name reduced to its 64-bit FNV-1a hash, for keys compared in hot loops
// (event names, message ids). Equal texts give equal hashes on every build.
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

struct StringHash
{
    static constexpr u64 kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr u64 kPrime = 0x100000001b3ull;

    u64 value = 0;

    constexpr StringHash() noexcept = default;
    constexpr explicit StringHash(u64 hash) noexcept : value(hash) {}
    constexpr StringHash(BasicStringView<char8_t> name) noexcept : value(Hash(name.Data(), name.Size())) {} // NOLINT
    constexpr StringHash(char const* name) noexcept : value(HashText(name)) {}                              // NOLINT

    static constexpr u64 Hash(char8_t const* bytes, usize size) noexcept
    {
        u64 hash = kOffsetBasis;
        for (usize i = 0; i < size; ++i)
            hash = (hash ^ static_cast<u8>(bytes[i])) * kPrime;
        return hash;
    }

    static constexpr u64 HashText(char const* text) noexcept
    {
        u64 hash = kOffsetBasis;
        if (text != nullptr)
            for (; *text != '\0'; ++text)
                hash = (hash ^ static_cast<u8>(*text)) * kPrime;
        return hash;
    }

    friend constexpr bool operator==(StringHash, StringHash) noexcept = default;
};

} // namespace foundation::core
