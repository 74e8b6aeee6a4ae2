#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/System/System.h"

namespace foundation::core
{

namespace
{

constexpr char8_t kHex[] = u8"0123456789abcdef";

constexpr u64 kVersionMask = 0xF000ull;
constexpr u64 kVersion4 = 0x4000ull;
constexpr u64 kVariantMask = 0xC000000000000000ull;
constexpr u64 kVariantRfc4122 = 0x8000000000000000ull;

bool IsDashPosition(usize index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// -1 for anything that is not a hexadecimal digit.
int HexDigitValue(char8_t unit)
{
    if (unit >= u8'0' && unit <= u8'9')
    {
        return unit - u8'0';
    }
    if (unit >= u8'a' && unit <= u8'f')
    {
        return unit - u8'a' + 10;
    }
    if (unit >= u8'A' && unit <= u8'F')
    {
        return unit - u8'A' + 10;
    }
    return -1;
}

Guid WithVersion4(u64 high, u64 low)
{
    return Guid((high & ~kVersionMask) | kVersion4, (low & ~kVariantMask) | kVariantRfc4122);
}

} // namespace

Guid::Guid(BasicStringView<char8_t> text)
{
    TryParse(text, *this);
}

bool Guid::TryParse(BasicStringView<char8_t> text, Guid& out)
{
    if (text.Size() != kTextLength)
    {
        return false;
    }
    u64 words[2] = {0, 0};
    usize digits = 0;
    for (usize i = 0; i < kTextLength; ++i)
    {
        char8_t const unit = text.Data()[i];
        if (IsDashPosition(i))
        {
            if (unit != u8'-')
            {
                return false;
            }
            continue;
        }
        int const value = HexDigitValue(unit);
        if (value < 0)
        {
            return false;
        }
        u64& word = words[digits / 16];
        word = (word << 4) | static_cast<u64>(value);
        ++digits;
    }
    out = Guid(words[0], words[1]);
    return true;
}

Guid Guid::Generate(Random& random)
{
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
