#pragma once
// 128-bit identifier of assets, entities and prefabs, with its 36-character text form.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Hash.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

class Random;

// Text form: 8-4-4-4-12 lower-case hexadecimal digits, `high` first, each word from its most significant nibble down.
struct Guid
{
    static constexpr usize kTextLength = 36;

    u64 high = 0;
    u64 low = 0;

    constexpr Guid() = default;
    constexpr Guid(u64 highWord, u64 lowWord) : high(highWord), low(lowWord) {}
    // The nil Guid when the text is not a valid text form.
    explicit Guid(BasicStringView<char8_t> text);

    // Accepts upper-case digits as well; writes `out` only on success.
    static bool TryParse(BasicStringView<char8_t> text, Guid& out);
    // Version 4, variant RFC 4122.
    static Guid Generate(Random& random);
    // False, with `out` untouched, when the system has no entropy to give.
    static bool TryGenerateFromSystemEntropy(Guid& out);

    // Writes the 36 characters and a NUL: `out` must hold at least 37 bytes.
    void ToChars(char8_t* out) const;

    constexpr bool IsNil() const { return high == 0 && low == 0; }
};

constexpr bool operator==(Guid const& left, Guid const& right)
{
    return left.high == right.high && left.low == right.low;
}

// 64-bit FNV-1a over the 16 bytes as held in memory: `high`, then `low`, each little-endian.
template <>
struct Hash<Guid>
{
    u64 operator()(Guid const& guid) const;
};

} // namespace foundation::core
