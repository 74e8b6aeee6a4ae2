#include "Foundation/Net/WireStream.h"

#include "Foundation/Core/Debug.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace foundation::net
{

// Whole words are copied in and out as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the bit streams assume a little-endian machine");

namespace
{

u64 LowMask(u32 bits) noexcept
{
    return bits >= 64 ? ~u64(0) : (u64(1) << bits) - 1;
}

} // namespace

void BitWriter::Grow(usize words)
{
    usize const doubled = m_storage.Size() * 2;
    usize const wanted = words > doubled ? words : doubled;
    m_storage.Resize(wanted > 8 ? wanted : 8);
}

void BitWriter::WriteLongVarU32(u32 value)
{
    // All groups at once: 7 bits each, bit 7 set on all but the last.
    u64 encoded = 0;
    u32 groups = 0;
    do
    {
        u64 group = value & 0x7F;
        value >>= 7;
        if (value != 0)
            group |= 0x80;
        encoded |= group << (8 * groups);
        ++groups;
    } while (value != 0);
    if (groups > 4)
    {
        WriteBits(static_cast<u32>(encoded), 32);
        WriteBits(static_cast<u32>(encoded >> 32), 8 * (groups - 4));
        return;
    }
    WriteBits(static_cast<u32>(encoded), 8 * groups);
}

void BitWriter::WriteBytes(core::Span<std::byte const> bytes)
{
    usize const count = bytes.Size();
    std::byte const* const data = bytes.Data();
    usize i = 0;
    if ((m_pending & 7) == 0 && count >= 8)
    {
        // On a byte boundary the bytes lie in the stream as they are: the
        // partial word goes out first and the copy lands right after its bytes.
        usize const at = m_words * 8 + m_pending / 8;
        usize const end = at + count;
        if (end / 8 + 1 > m_storage.Size())
            Grow(end / 8 + 1);
        auto* const stream = reinterpret_cast<std::byte*>(m_storage.Data());
        m_storage.Data()[m_words].bits = m_scratch;
        std::memcpy(stream + at, data, count);
        m_words = end / 8;
        m_pending = static_cast<u32>(end % 8) * 8;
        // Past the copy the last word holds whatever an earlier packet left.
        m_scratch = m_pending != 0 ? m_storage.Data()[m_words].bits & ((u64(1) << m_pending) - 1) : 0;
        return;
    }
    if (m_pending == 0 && count >= 64)
    {
        // On a word boundary a long run goes straight into the storage.
        usize const words = count / 8;
        if (m_words + words > m_storage.Size())
            Grow(m_words + words);
        std::memcpy(reinterpret_cast<std::byte*>(m_storage.Data() + m_words), data, words * 8);
        m_words += words;
        i = words * 8;
    }
    // Eight bytes a write, little-endian as they go out, then the tail in
    // the fewest writes.
    for (; i + 8 <= count; i += 8)
    {
        u64 word = 0;
        std::memcpy(&word, data + i, 8);
        WriteU64(word);
    }
    if (count - i >= 4)
    {
        u32 word = 0;
        std::memcpy(&word, data + i, 4);
        WriteBits(word, 32);
        i += 4;
    }
    if (count - i >= 2)
    {
        u16 half = 0;
        std::memcpy(&half, data + i, 2);
        WriteBits(half, 16);
        i += 2;
    }
    if (i < count)
        WriteBits(static_cast<u32>(data[i]), 8);
}

core::Span<std::byte const> BitWriter::Data()
{
    Flush();
    if (m_pending != 0)
    {
        // The partial word goes where the next whole one will, unclaimed.
        if (m_words == m_storage.Size())
            Grow(m_words + 1);
        m_storage.Data()[m_words].bits = m_scratch;
    }
    return {reinterpret_cast<std::byte const*>(m_storage.Data()), m_words * 8 + m_pending / 8};
}

void BitWriter::Flush()
{
    m_pending = (m_pending + 7) & ~u32(7);
    if (m_pending == 64)
    {
        EmitScratch();
        m_scratch = 0;
        m_pending = 0;
    }
}

usize BitWriter::ByteCount()
{
    Flush();
    return m_words * 8 + m_pending / 8;
}

void BitWriter::Reset() noexcept
{
    m_words = 0;
    m_scratch = 0;
    m_pending = 0;
}

// Up to eight bytes from `byte` on, little-endian; zeros past the end.
u64 BitReader::Window(usize byte) const noexcept
{
    usize const size = m_bytes.Size();
    u64 window = 0;
    if (byte + 8 <= size)
    {
        std::memcpy(&window, m_bytes.Data() + byte, 8);
        return window;
    }
    for (usize i = 0; byte + i < size; ++i)
        window |= static_cast<u64>(m_bytes[byte + i]) << (8 * i);
    return window;
}

u32 BitReader::ReadBitsNearEnd(u32 bits)
{
    if (bits == 0 || bits > 32)
        return 0;
    u64 const total = static_cast<u64>(m_bytes.Size()) * 8;
    u64 const available = total - m_bit;
    u64 const window = Window(static_cast<usize>(m_bit / 8)) >> (m_bit % 8);
    if (bits > available)
    {
        // What was there, in the low positions; the rest reads as zeros.
        m_failed = true;
        m_bit = total;
        return static_cast<u32>(window & LowMask(static_cast<u32>(available)));
    }
    m_bit += bits;
    return static_cast<u32>(window & LowMask(bits));
}

u32 BitReader::ReadLongVarU32()
{
    usize const byte = static_cast<usize>(m_bit >> 3);
    if (byte + 8 <= m_bytes.Size())
    {
        // At least 57 bits in view, enough for the five groups.
        u64 window = 0;
        std::memcpy(&window, m_bytes.Data() + byte, 8);
        window >>= m_bit & 7;
        u32 value = 0;
        for (u32 group = 0; group < 4; ++group)
        {
            u32 const bits = static_cast<u32>(window >> (8 * group)) & 0xFF;
            value |= (bits & 0x7F) << (7 * group);
            if ((bits & 0x80) == 0)
            {
                m_bit += 8 * (group + 1);
                return value;
            }
        }
        m_bit += 40;
        return value | ((static_cast<u32>(window >> 32) & 0x0F) << 28);
    }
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

void BitReader::ReadBytes(core::Span<std::byte> out)
{
    usize const count = out.Size();
    usize const size = m_bytes.Size();
    usize i = 0;
    if (m_bit % 8 == 0)
    {
        usize const byte = static_cast<usize>(m_bit / 8);
        if (byte + count <= size)
        {
            if (count != 0)
                std::memcpy(out.Data(), m_bytes.Data() + byte, count);
            m_bit += static_cast<u64>(count) * 8;
            return;
        }
    }
    else
    {
        // Eight bytes at a time while a ninth input byte remains for the top bits.
        u32 const shift = static_cast<u32>(m_bit % 8);
        while (i + 8 <= count && static_cast<usize>(m_bit / 8) + 9 <= size)
        {
            usize const byte = static_cast<usize>(m_bit / 8);
            u64 word = 0;
            std::memcpy(&word, m_bytes.Data() + byte, 8);
            u64 const next = static_cast<u64>(m_bytes[byte + 8]);
            u64 const value = (word >> shift) | (next << (64 - shift));
            std::memcpy(out.Data() + i, &value, 8);
            m_bit += 64;
            i += 8;
        }
    }
    for (; i < count; ++i)
        out[i] = static_cast<std::byte>(ReadBits(8));
}

} // namespace foundation::net
