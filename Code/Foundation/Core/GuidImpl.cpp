/*
 * Turns Guids into their dashed hexadecimal text and back, makes new ones from a generator or from
 * system entropy, and hashes them. Parsing and printing both walk the two 64-bit words from the
 * top nibble down with the dashes at the same places, so a printed Guid parses back to the same
 * value. Both ways of making one end in WithVersion4, which overwrites the version and variant
 * bits.
 */
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/System/System.h"

namespace foundation::core
{

namespace
{

constexpr char8_t kHex[] = u8"0123456789abcdef";

// Bits 12 to 15 of `high` are its thirteenth digit, which prints as the first digit of the third
// group.
constexpr u64 kVersionMask = 0xF000ull;
constexpr u64 kVersion4 = 0x4000ull;
// The top two bits of `low`: with them set to 10, the fourth group starts with 8, 9, a or b.
constexpr u64 kVariantMask = 0xC000000000000000ull;
constexpr u64 kVariantRfc4122 = 0x8000000000000000ull;

// Two characters per byte plus the dashes before: 4 * 2 = 8, 6 * 2 + 1 = 13, 8 * 2 + 2 = 18, 10 *
// 2 + 3 = 23. ToChars places its dashes by the byte counts 4, 6, 8 and 10, so the two must change
// together.
constexpr usize kDashPositions[4] = {8, 13, 18, 23};

// The value of each byte as a hexadecimal digit, or 0xFF.
struct HexValueTable
{
    u8 values[256];
};

constexpr HexValueTable MakeHexValues()
{
    HexValueTable table{};
    // The table starts zeroed, and 0 is a valid digit value, so each entry is marked as a
    // non-digit before the real digits are filled in.
    for (int i = 0; i < 256; ++i)
    {
        table.values[i] = 0xFF;
    }
    for (int i = 0; i < 10; ++i)
    {
        table.values['0' + i] = u8(i);
    }
    for (int i = 0; i < 6; ++i)
    {
        table.values['a' + i] = u8(10 + i);
        table.values['A' + i] = u8(10 + i);
    }
    return table;
}

constexpr HexValueTable kHexValues = MakeHexValues();

Guid WithVersion4(u64 high, u64 low)
{
    return Guid((high & ~kVersionMask) | kVersion4, (low & ~kVariantMask) | kVariantRfc4122);
}

} // namespace

Guid::Guid(BasicStringView<char8_t> text)
{
    // The result can be ignored: a failed parse leaves the members at their initial zeros, which
    // is the nil Guid.
    TryParse(text, *this);
}

bool Guid::TryParse(BasicStringView<char8_t> text, Guid& out)
{
    // The exact length comes first because every index below is fixed and relies on it.
    if (text.Size() != kTextLength)
    {
        return false;
    }
    char8_t const* const data = text.Data();
    for (usize dash : kDashPositions)
    {
        if (data[dash] != u8'-')
        {
            return false;
        }
    }
    // Scenes hold a GUID per entity and per reference: the digits go through
    // a table, and one test at the end finds any non-digit.
    u8 invalid = 0;
    // Shifts the digits of one group into `word` and returns it, so a word that spans several
    // groups is built by passing the result on.
    auto const digits = [&](usize begin, usize end, u64 word)
    {
        for (usize i = begin; i < end; ++i)
        {
            u8 const value = kHexValues.values[data[i]];
            invalid |= value;
            word = (word << 4) | (value & 0x0F);
        }
        return word;
    };
    // The innermost call runs first: 8, then 4, then 4 digits fill the 64 bits of `high`.
    u64 const high = digits(14, 18, digits(9, 13, digits(0, 8, 0)));
    u64 const low = digits(24, 36, digits(19, 23, 0));
    // A digit leaves the upper nibble clear and a non-digit contributes 0xFF, so one bad character
    // anywhere shows here.
    if ((invalid & 0xF0) != 0)
    {
        return false;
    }
    out = Guid(high, low);
    return true;
}

Guid Guid::Generate(Random& random)
{
    // Two statements fix the order of the draws, so a generator in a given state yields the same
    // Guid.
    u64 const high = random.NextU64();
    u64 const low = random.NextU64();
    return WithVersion4(high, low);
}

bool Guid::TryGenerateFromSystemEntropy(Guid& out)
{
    u8 bytes[16] = {};
    if (!sys::FillEntropy(bytes, sizeof(bytes)))
    {
        return false;
    }
    out = WithVersion4(ReadU64LittleEndian(bytes), ReadU64LittleEndian(bytes + 8));
    return true;
}

void Guid::ToChars(char8_t* out) const
{
    usize position = 0;
    for (int byteIndex = 0; byteIndex < 16; ++byteIndex)
    {
        if (byteIndex == 4 || byteIndex == 6 || byteIndex == 8 || byteIndex == 10)
        {
            out[position++] = u8'-';
        }
        u64 const word = byteIndex < 8 ? high : low;
        // Byte 0 is shifted down by 56 and byte 7 by 0; byte 8 starts again at 56, now in `low`.
        u32 const byte = static_cast<u32>(word >> (56 - 8 * (byteIndex % 8))) & 0xFFu;
        out[position++] = kHex[byte >> 4];
        out[position++] = kHex[byte & 0xFu];
    }
    out[position] = u8'\0';
}

u64 Hash<Guid>::operator()(Guid const& guid) const
{
    // Spelled out byte by byte so the hash is the same on any host byte order.
    u8 bytes[16];
    for (int i = 0; i < 8; ++i)
    {
        bytes[i] = static_cast<u8>(guid.high >> (8 * i));
        bytes[8 + i] = static_cast<u8>(guid.low >> (8 * i));
    }
    return Fnv1a64(bytes, sizeof(bytes));
}

} // namespace foundation::core
