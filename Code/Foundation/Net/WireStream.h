#pragma once
// Bit-granular writing and reading of every wire format of the network
// layers. Stream bit k is bit (k mod 8) of byte k / 8, least significant
// first; values go least significant bit first, so whole bytes at a byte
// boundary are little-endian. Padding only where a flush is asked for.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Debug.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::net
{

using core::i32;
using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

namespace detail
{

// The LEB128 groups of a value below 2^28: its width (1 to 28 bits) over 7,
// rounded up, as (width + 6) * 37 / 256, which is exact there.
constexpr u32 VarGroups(u32 value) noexcept
{
    return (static_cast<u32>(std::bit_width(value | 1u)) + 6) * 37 >> 8;
}

constexpr bool VarGroupsExact() noexcept
{
    for (u32 width = 1; width <= 28; ++width)
    {
        u32 const groups = (width + 6) / 7;
        if (VarGroups(u32(1) << (width - 1)) != groups || VarGroups((u32(1) << width) - 1) != groups)
            return false;
    }
    return true;
}
static_assert(VarGroupsExact());

} // namespace detail

class BitWriter
{
public:
    BitWriter() = default;

    // The low `bits` bits of `value`; bits <= 32.
    void WriteBits(u32 value, u32 bits)
    {
        FOUNDATION_ASSERT(bits <= 32);
        if (bits == 0 || bits > 32)
            return;
        WriteMasked(static_cast<u64>(value) & ((u64(1) << bits) - 1), bits);
    }
    void WriteBool(bool value) { WriteBits(value ? 1u : 0u, 1); }
    void WriteU8(u8 value) { WriteBits(value, 8); }
    void WriteU16(u16 value) { WriteBits(value, 16); }
    void WriteU32(u32 value) { WriteBits(value, 32); }
    // The low half first, as two WriteU32 would.
    void WriteU64(u64 value)
    {
        m_scratch |= value << m_pending;
        EmitScratch();
        // value >> (64 - pending), and nothing when pending is 0.
        m_scratch = (value >> 1) >> (63 - m_pending);
    }
    void WriteI32(i32 value) { WriteBits(static_cast<u32>(value), 32); }
    void WriteFloat(float value) { WriteBits(std::bit_cast<u32>(value), 32); }
    // Unsigned LEB128, 1 to 5 bytes.
    void WriteVarU32(u32 value)
    {
        if (value >= (u32(1) << 28))
        {
            WriteLongVarU32(value);
            return;
        }
        // Up to four groups in one write: 7 bits a byte, bit 7 set on all
        // bytes but the last.
        u32 const groups = detail::VarGroups(value);
        u32 const spread = (value & 0x7F) | ((value << 1) & 0x7F00) | ((value << 2) & 0x7F0000) |
                           ((value << 3) & 0x7F000000);
        // The continuation bits of the bytes below the last: none for one group.
        u32 const more = static_cast<u32>(u64(0x80808080u) >> (40 - 8 * groups));
        // 8 to 32 bits, none above them set: no checks, no mask.
        WriteMasked(spread | more, 8 * groups);
    }
    // Quantised into 1 to 32 bits over [min, max]; NaN and a range that is
    // not above 0 give code 0.
    void WriteFloatRanged(float value, float min, float max, u32 bits)
    {
        FOUNDATION_ASSERT(bits >= 1 && bits <= 32);
        if (bits < 1 || bits > 32)
            return;
        float const range = max - min;
        float t = 0.0f;
        if (range > 0.0f)
        {
            t = (value - min) / range;
            // A NaN fails both comparisons and lands on 0.
#if defined(__SSE2__)
            // The same selects as the max and min instructions, which take
            // the second operand unless the first compares above (below) it.
            t = _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(1.0f), _mm_max_ss(_mm_set_ss(t), _mm_setzero_ps())));
#else
            t = t > 0.0f ? t : 0.0f;
            t = t > 1.0f ? 1.0f : t;
#endif
        }
        u64 const limit = RangedLimit(bits);
        // Not below 0.5, so the conversion truncates as trunc would. Above 24
        // bits the float product can round up to 2^bits.
        float const scaled = t * static_cast<float>(limit) + 0.5f;
        if (bits <= 23)
        {
            // limit + 0.5 is exact there: the product stays below limit + 1
            // and truncates to at most the limit with no clamp.
            WriteBits(static_cast<u32>(scaled), bits);
            return;
        }
        double const product = static_cast<double>(scaled);
        u64 const code = product >= static_cast<double>(limit) ? limit : static_cast<u64>(product);
        WriteBits(static_cast<u32>(code), bits);
    }
    // The largest code of a ranged value of `bits` bits (1 to 32).
    static u64 RangedLimit(u32 bits) noexcept { return (u64(1) << bits) - 1; }
    void WriteBytes(core::Span<std::byte const> bytes);

    // Flushes; valid until the next write or Reset.
    core::Span<std::byte const> Data();
    // Completes a partial byte with zero bits; the next write starts a fresh byte.
    void Flush();
    usize ByteCount();
    usize BitCount() const noexcept { return m_words * 64 + m_pending; }
    // Keeps the storage, so one writer serves packet after packet.
    void Reset() noexcept;

private:
    // The storage's element: a store of one can be told apart from the
    // writer's own fields, so that the fields stay in registers across the
    // writes of an inlined run instead of being reloaded after every store.
    struct StoredWord
    {
        u64 bits;
    };

    // `masked` has no bits at or above `bits`, and 1 <= bits <= 32.
    void WriteMasked(u64 masked, u32 bits)
    {
        m_scratch |= masked << m_pending;
        m_pending += bits;
        if (m_pending >= 64)
        {
            EmitScratch();
            m_pending -= 64;
            // The bits that did not fit; none when the word ended exactly.
            m_scratch = masked >> (bits - m_pending);
        }
    }
    // The scratch word as the next whole word of the stream.
    void EmitScratch()
    {
        if (m_words == m_storage.Size()) [[unlikely]]
            Grow(m_words + 1);
        m_storage.Data()[m_words].bits = m_scratch;
        ++m_words;
    }
    void Grow(usize words);
    void WriteLongVarU32(u32 value);

    // Bits 64 * k to 64 * k + 63 of the stream are word k, little-endian;
    // the words past m_words are not written yet.
    core::Array<StoredWord> m_storage;
    usize m_words = 0;
    // The stream's bits past the whole words, lowest first; the bits above
    // m_pending are zero.
    u64 m_scratch = 0;
    u32 m_pending = 0;
};

// Reads a span the caller keeps alive. Running out of input sets a sticky
// failure flag and yields zeros; callers read a group of fields, then test Ok().
class BitReader
{
public:
    explicit BitReader(core::Span<std::byte const> bytes) noexcept
        : m_bytes(bytes), m_windowEnd(bytes.Size() >= 8 ? (static_cast<u64>(bytes.Size()) - 7) * 8 : 0)
    {
    }

    u32 ReadBits(u32 bits)
    {
        FOUNDATION_ASSERT(bits <= 32);
        usize const byte = static_cast<usize>(m_bit >> 3);
        if (bits - 1 < 32 && m_bit < m_windowEnd) [[likely]]
        {
            u64 window = 0;
            std::memcpy(&window, m_bytes.Data() + byte, 8);
            window >>= m_bit & 7;
            m_bit += bits;
            return static_cast<u32>(window & ((u64(1) << bits) - 1));
        }
        BitReader copy = *this;
        u32 const value = copy.ReadBitsNearEnd(bits);
        TakeState(copy);
        return value;
    }
    bool ReadBool() { return ReadBits(1) != 0; }
    u8 ReadU8() { return static_cast<u8>(ReadBits(8)); }
    u16 ReadU16() { return static_cast<u16>(ReadBits(16)); }
    u32 ReadU32() { return ReadBits(32); }
    u64 ReadU64()
    {
        u64 const low = ReadBits(32);
        u64 const high = ReadBits(32);
        return low | (high << 32);
    }
    i32 ReadI32() { return static_cast<i32>(ReadBits(32)); }
    float ReadFloat() { return std::bit_cast<float>(ReadBits(32)); }
    u32 ReadVarU32()
    {
        // Up to four groups inline while eight bytes are in view.
        usize const byte = static_cast<usize>(m_bit >> 3);
        if (m_bit < m_windowEnd) [[likely]]
        {
            u64 window = 0;
            std::memcpy(&window, m_bytes.Data() + byte, 8);
            window >>= m_bit & 7;
            // The first byte whose bit 7 is clear ends the value.
            u64 const ends = ~window & 0x80808080u;
            if (ends != 0)
            {
                u32 const groups = static_cast<u32>(std::countr_zero(ends)) / 8 + 1;
                u64 const bytes = window & ((u64(1) << (8 * groups)) - 1);
                m_bit += 8 * groups;
                return static_cast<u32>((bytes & 0x7F) | ((bytes >> 1) & 0x3F80) | ((bytes >> 2) & 0x1FC000) |
                                        ((bytes >> 3) & 0xFE00000));
            }
        }
        BitReader copy = *this;
        u32 const value = copy.ReadLongVarU32();
        TakeState(copy);
        return value;
    }
    // A VarU32 that must fit in the bytes left; 0 and a failure otherwise, so
    // nobody allocates for a length the input cannot hold.
    u32 ReadByteCount();
    float ReadFloatRanged(float min, float max, u32 bits)
    {
        FOUNDATION_ASSERT(bits >= 1 && bits <= 32);
        if (bits < 1 || bits > 32)
            return min;
        u32 const code = ReadBits(bits);
        return (max - min) * (static_cast<float>(code) / static_cast<float>(BitWriter::RangedLimit(bits))) + min;
    }
    void ReadBytes(core::Span<std::byte> out);
    // ReadBytes of `count` bytes without the copy: where they lie, when the
    // reader stands on a byte boundary with that many left. False, with
    // nothing read, otherwise.
    bool ReadBytesInPlace(usize count, core::Span<std::byte const>& out) noexcept
    {
        usize const byte = static_cast<usize>(m_bit >> 3);
        if ((m_bit & 7) != 0 || m_failed || byte > m_bytes.Size() || count > m_bytes.Size() - byte)
            return false;
        out = {m_bytes.Data() + byte, count};
        m_bit += static_cast<u64>(count) * 8;
        return true;
    }

    // The next bit to read, and the bytes read from.
    u64 BitPosition() const noexcept { return m_bit; }
    core::Span<std::byte const> Bytes() const noexcept { return m_bytes; }
    // Bytes not yet fetched; the unread bits of a fetched byte do not count.
    usize BytesLeft() const noexcept { return m_bytes.Size() - static_cast<usize>((m_bit + 7) / 8); }
    bool Ok() const noexcept { return !m_failed; }
    bool AtEnd() const noexcept { return m_bit >= m_bytes.Size() * 8; }

private:
    // The out-of-line reads run on a copy whose state is then taken: the
    // reader's own address never leaves, so that a reader of a loop's
    // inline reads can stay in registers instead of memory.
    void TakeState(BitReader const& copy) noexcept
    {
        m_bit = copy.m_bit;
        m_failed = copy.m_failed;
    }
    u64 Window(usize byte) const noexcept;
    u32 ReadLongVarU32();
    u32 ReadBitsNearEnd(u32 bits);

    core::Span<std::byte const> m_bytes;
    // Below this bit the eight bytes from the bit's byte on are all in the
    // input, so that one compare tells a read that needs no other test.
    u64 m_windowEnd = 0;
    // The next bit to read; a byte counts as fetched once one of its bits was read.
    u64 m_bit = 0;
    bool m_failed = false;
};

} // namespace foundation::net
