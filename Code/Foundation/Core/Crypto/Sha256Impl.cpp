/*
 * Computes SHA-256 incrementally: message bytes gather in a 64-byte block, and each full block is
 * folded into eight 32-bit state words. Update compresses the block as soon as it fills, so m_used
 * is below 64 whenever Update returns. Finish sends the padding and the message length through the
 * same block, then writes the state out big-endian. Of runs the whole sequence for a message
 * already in memory.
 */
#include "Foundation/Core/Crypto/Sha256.h"

#include <cstring>

namespace foundation::core
{

namespace detail
{

u32 const kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

} // namespace detail

namespace
{

constexpr u32 kInitialHash[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr char8_t kDigits[] = u8"0123456789abcdef";

constexpr u32 RotateRight(u32 value, unsigned count) noexcept
{
    // The count must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined.
    // Callers here pass constants from 2 to 25.
    return (value >> count) | (value << (32 - count));
}

constexpr u32 ReadBigEndian32(u8 const* bytes) noexcept
{
    return (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | u32(bytes[3]);
}

constexpr void WriteBigEndian32(u8* bytes, u32 value) noexcept
{
    bytes[0] = static_cast<u8>(value >> 24);
    bytes[1] = static_cast<u8>(value >> 16);
    bytes[2] = static_cast<u8>(value >> 8);
    bytes[3] = static_cast<u8>(value);
}

} // namespace

BasicString<char8_t> Sha256Digest::ToHex() const
{
    BasicString<char8_t> text;
    text.Reserve(kSize * 2);
    for (u8 const byte : bytes)
    {
        // The byte 0xA5 yields 'a', then '5'.
        text.PushBack(kDigits[byte >> 4]);
        text.PushBack(kDigits[byte & 0x0F]);
    }
    return text;
}

Sha256::Sha256() noexcept
{
    std::memcpy(m_state, kInitialHash, sizeof(m_state));
    std::memset(m_block, 0, sizeof(m_block));
}

void Sha256::Update(Span<std::byte const> bytes) noexcept
{
    u8 const* input = reinterpret_cast<u8 const*>(bytes.Data());
    usize remaining = bytes.Size();
    while (remaining != 0)
    {
        // Room is at least 1, so each pass makes progress. With 60 bytes held and 10 given, the
        // first pass takes 4 and compresses; the second leaves m_used at 6.
        usize const room = sizeof(m_block) - static_cast<usize>(m_used);
        usize const take = remaining < room ? remaining : room;
        std::memcpy(m_block + m_used, input, take);
        m_used += take;
        input += take;
        remaining -= take;
        if (m_used == sizeof(m_block))
        {
            Compress();
            m_used = 0;
        }
    }
    // Counts message bytes only; the padding written by Finish must stay out of the length.
    m_length += bytes.Size();
}

Sha256Digest Sha256::Finish() noexcept
{
    m_block[m_used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes held, the marker brings m_used to 56 and
    // one block is enough; with 56 it becomes 57, so this block is zero-filled and compressed, and
    // the length goes into another.
    if (m_used > 56)
    {
        std::memset(m_block + m_used, 0, sizeof(m_block) - static_cast<usize>(m_used));
        Compress();
        m_used = 0;
    }
    std::memset(m_block + m_used, 0, 56 - static_cast<usize>(m_used));
    // The length is stored in bits, high byte first: a 3-byte message gives 24, so m_block[63]
    // becomes 0x18 and the seven bytes before it are 0.
    u64 const bits = m_length * 8;
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = static_cast<u8>(bits >> (56 - 8 * i));
    Compress();
    m_used = 0;

    Sha256Digest digest;
    for (int i = 0; i < 8; ++i)
        WriteBigEndian32(digest.bytes + 4 * i, m_state[i]);
    return digest;
}

Sha256Digest Sha256::Of(Span<std::byte const> bytes) noexcept
{
    Sha256 hash;
    hash.Update(bytes);
    return hash.Finish();
}

void Sha256::Compress() noexcept
{
    u32 schedule[64];
    for (int t = 0; t < 16; ++t)
        schedule[t] = ReadBigEndian32(m_block + 4 * t);
    for (int t = 16; t < 64; ++t)
    {
        u32 const s0 = RotateRight(schedule[t - 15], 7) ^ RotateRight(schedule[t - 15], 18) ^ (schedule[t - 15] >> 3);
        u32 const s1 = RotateRight(schedule[t - 2], 17) ^ RotateRight(schedule[t - 2], 19) ^ (schedule[t - 2] >> 10);
        // Unsigned addition wraps modulo 2^32, which the algorithm relies on here and in the
        // rounds below.
        schedule[t] = schedule[t - 16] + s0 + schedule[t - 7] + s1;
    }

    u32 a = m_state[0];
    u32 b = m_state[1];
    u32 c = m_state[2];
    u32 d = m_state[3];
    u32 e = m_state[4];
    u32 f = m_state[5];
    u32 g = m_state[6];
    u32 h = m_state[7];
    for (int t = 0; t < 64; ++t)
    {
        u32 const sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
        u32 const choose = (e & f) ^ (~e & g);
        u32 const temp1 = h + sum1 + choose + detail::kSha256Rounds[t] + schedule[t];
        u32 const sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
        u32 const majority = (a & b) ^ (a & c) ^ (b & c);
        u32 const temp2 = sum0 + majority;
        // The words shift from h back to a, so each is read before it is overwritten; both
        // temporaries must be computed before this point.
        h = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }
    // Adding to the previous state, instead of replacing it, makes the result depend on all
    // earlier blocks.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
    m_state[5] += f;
    m_state[6] += g;
    m_state[7] += h;
}

} // namespace foundation::core
