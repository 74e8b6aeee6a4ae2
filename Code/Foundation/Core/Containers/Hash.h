#pragma once
// Hash function objects of the hash map keys, and the two mixers behind them.
// Other areas specialise `Hash<T>` for their own key types; byte-wise keys
// (GUIDs, shader variant keys, type names) go through `Fnv1a64`.
#include "Foundation/Core/Base.h"

#include <cstring>
#include <type_traits>

namespace foundation::core
{

inline constexpr u64 kFnv1a64OffsetBasis = 0xcbf29ce484222325ull;
inline constexpr u64 kFnv1a64Prime = 0x100000001b3ull;

// 64-bit FNV-1a over `size` bytes. Pass the result of an earlier call as
// `state` to hash a sequence of pieces as if they were one block.
constexpr u64 Fnv1a64(void const* data, usize size, u64 state = kFnv1a64OffsetBasis) noexcept
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    for (usize i = 0; i < size; ++i)
    {
        state ^= bytes[i];
        state *= kFnv1a64Prime;
    }
    return state;
}

// Two FNV-1a hashes of the same bytes from different starts, for keys kept
// in files: `name` can name the entry and `check` confirms it.
struct Fnv1a64Pair
{
    u64 name = kFnv1a64OffsetBasis;
    u64 check = 0x84222325cbf29ce4ull;

    constexpr void Bytes(void const* data, usize size) noexcept
    {
        name = Fnv1a64(data, size, name);
        check = Fnv1a64(data, size, check);
    }
    constexpr void Word(u64 value) noexcept { Bytes(&value, sizeof value); }
    // Length first, so that no two sequences of texts hash alike by moving a
    // byte across.
    constexpr void Text(void const* data, usize size) noexcept
    {
        Word(size);
        Bytes(data, size);
    }
};

// The 64-bit finalizer of MurmurHash3: cheap, and every input bit reaches
// every output bit, which the power-of-two masking of the map depends on.
constexpr u64 Fmix64(u64 value) noexcept
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ull;
    value ^= value >> 33;
    return value;
}

// For tables inside one process whose hashes are neither stored nor fixed by
// any format: eight bytes a step where FNV-1a takes one, so a name costs a
// few multiplications instead of a chain of one per byte.
inline u64 WordHash64(void const* data, usize size) noexcept
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    auto const load64 = [](unsigned char const* at) noexcept
    {
        u64 word;
        std::memcpy(&word, at, 8);
        return word;
    };
    auto const load32 = [](unsigned char const* at) noexcept
    {
        u32 word;
        std::memcpy(&word, at, 4);
        return u64(word);
    };
    constexpr u64 kMultiplier = 0x9E3779B97F4A7C15ull;
    u64 hash = (u64(size) + 1) * kMultiplier;
    u64 tail = 0;
    if (size >= 8)
    {
        usize const last = size - 8;
        for (usize at = 0; at < last; at += 8)
            hash = (hash ^ load64(bytes + at)) * kMultiplier;
        // The last eight bytes, overlapping the words before when the size is no multiple of eight.
        tail = load64(bytes + last);
    }
    else if (size >= 4)
    {
        tail = load32(bytes) | (load32(bytes + size - 4) << 32);
    }
    else if (size != 0)
    {
        tail = u64(bytes[0]) | (u64(bytes[size / 2]) << 8) | (u64(bytes[size - 1]) << 16);
    }
    return Fmix64(hash ^ tail);
}

template <typename T>
struct Hash;

// Signed keys are sign-extended so that -1 and 0xFFFFFFFF stay different keys.
template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Hash<T>
{
    constexpr u64 operator()(T const& value) const noexcept
    {
        if constexpr (std::is_signed_v<T>)
        {
            return Fmix64(static_cast<u64>(static_cast<i64>(value)));
        }
        else
        {
            return Fmix64(static_cast<u64>(value));
        }
    }
};

// By address, `char const*` included: a pointer key never means its text.
template <typename T>
struct Hash<T*>
{
    u64 operator()(T* const& pointer) const noexcept
    {
        return Fmix64(static_cast<u64>(reinterpret_cast<std::uintptr_t>(pointer)));
    }
};

} // namespace foundation::core
