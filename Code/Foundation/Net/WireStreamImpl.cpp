#include "Foundation/Net/WireStream.h"

#include "Foundation/Core/Debug.h"

#include <bit>
#include <cmath>

namespace foundation::net
{

namespace
{

u64 LowMask(u32 bits) noexcept
{
    return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}

float RangedMax(u32 bits) noexcept
{
    return static_cast<float>(LowMask(bits));
}

} // namespace

void BitWriter::WriteBits(u32 value, u32 bits)
{
    FOUNDATION_ASSERT(bits <= 32);
    if (bits == 0)
        return;
    m_scratch |= (static_cast<u64>(value) & LowMask(bits)) << m_pending;
    m_pending += bits;
    while (m_pending >= 8)
    {
        m_bytes.PushBack(static_cast<std::byte>(m_scratch & 0xFF));
        m_scratch >>= 8;
        m_pending -= 8;
    }
}

void BitWriter::WriteU64(u64 value)
{
    WriteBits(static_cast<u32>(value), 32);
    WriteBits(static_cast<u32>(value >> 32), 32);
}

void BitWriter::WriteFloat(float value)
{
    WriteBits(std::bit_cast<u32>(value), 32);
}

void BitWriter::WriteVarU32(u32 value)
{
    do
    {
        u32 group = value & 0x7F;
        value >>= 7;
        if (value != 0)
            group |= 0x80;
        WriteBits(group, 8);
    } while (value != 0);
}

void BitWriter::WriteFloatRanged(float value, float min, float max, u32 bits)
{
    FOUNDATION_ASSERT(bits >= 1 && bits <= 32);
    float const range = max - min;
    float t = 0.0f;
    if (range > 0.0f)
    {
        t = (value - min) / range;
        // A NaN fails both comparisons and lands on 0.
        if (!(t > 0.0f))
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
    }
    u64 const limit = LowMask(bits);
    // Above 24 bits the float product can round up to 2^bits.
    double const product = std::trunc(static_cast<double>(t * RangedMax(bits) + 0.5f));
    u64 const code = product >= static_cast<double>(limit) ? limit : static_cast<u64>(product);
    WriteBits(static_cast<u32>(code), bits);
}

void BitWriter::WriteBytes(core::Span<std::byte const> bytes)
{
    if (m_pending == 0)
    {
        usize const start = m_bytes.Size();
        m_bytes.Resize(start + bytes.Size());
        for (usize i = 0; i < bytes.Size(); ++i)
            m_bytes[start + i] = bytes[i];
        return;
    }
    for (std::byte const byte : bytes)
        WriteBits(static_cast<u32>(byte), 8);
}

core::Span<std::byte const> BitWriter::Data()
{
    Flush();
    return {m_bytes.Data(), m_bytes.Size()};
}

void BitWriter::Flush()
{
    if (m_pending == 0)
        return;
    m_bytes.PushBack(static_cast<std::byte>(m_scratch & 0xFF));
    m_scratch = 0;
    m_pending = 0;
}

usize BitWriter::ByteCount()
{
    Flush();
    return m_bytes.Size();
}

void BitWriter::Reset() noexcept
{
    m_bytes.Clear();
    m_scratch = 0;
    m_pending = 0;
}

u32 BitReader::ReadBits(u32 bits)
{
    FOUNDATION_ASSERT(bits <= 32);
    u64 result = 0;
    u32 filled = 0;
    while (filled < bits)
    {
        if (m_available == 0)
        {
            if (m_next >= m_bytes.Size())
            {
                m_failed = true;
                return static_cast<u32>(result);
            }
            m_scratch = static_cast<u64>(m_bytes[static_cast<usize>(m_next)]);
            ++m_next;
            m_available = 8;
        }
        u32 const take = bits - filled < m_available ? bits - filled : m_available;
        result |= (m_scratch & LowMask(take)) << filled;
        m_scratch >>= take;
        m_available -= take;
        filled += take;
    }
    return static_cast<u32>(result);
}

u64 BitReader::ReadU64()
{
    u64 const low = ReadBits(32);
    u64 const high = ReadBits(32);
    return low | (high << 32);
}

float BitReader::ReadFloat()
{
    return std::bit_cast<float>(ReadBits(32));
}

u32 BitReader::ReadVarU32()
{
    u32 value = 0;
    for (u32 group = 0; group < 4; ++group)
    {
        u32 const bits = ReadBits(8);
        if (m_failed)
            return value;
        value |= (bits & 0x7F) << (7 * group);
        if ((bits & 0x80) == 0)
            return value;
    }
    // The fifth group holds the top four bits; its upper bits are ignored.
    u32 const last = ReadBits(8);
    value |= (last & 0x0F) << 28;
    return value;
}

u32 BitReader::ReadByteCount()
{
    u32 const count = ReadVarU32();
    if (m_failed)
        return 0;
    if (count > BytesLeft())
    {
        m_failed = true;
        return 0;
    }
    return count;
}

float BitReader::ReadFloatRanged(float min, float max, u32 bits)
{
    FOUNDATION_ASSERT(bits >= 1 && bits <= 32);
    u32 const code = ReadBits(bits);
    return (max - min) * (static_cast<float>(code) / RangedMax(bits)) + min;
}

void BitReader::ReadBytes(core::Span<std::byte> out)
{
    for (std::byte& byte : out)
        byte = static_cast<std::byte>(ReadBits(8));
}

} // namespace foundation::net
