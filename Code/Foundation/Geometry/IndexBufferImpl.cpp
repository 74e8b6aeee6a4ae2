/*
 * Stores indices as raw bytes, two or four each, and bounds every access by the count in use
 * instead of the bytes held. Resize sets that count and rewinds the cursor, so it has to come
 * before Set, SetRange or Add, which never grow the buffer.
 */
#include "Foundation/Geometry/IndexBuffer.h"

#include <bit>
#include <cstring>

namespace foundation::geometry
{

void IndexBuffer::Reserve(u32 n)
{
    usize const size = usize(n) * IndexSize();
    if (size > m_bytes.Size())
        m_bytes.Resize(size);
}

void IndexBuffer::Resize(u32 n)
{
    // Bytes already held are not zeroed again, so indices in reused storage show their old values
    // until written.
    Reserve(n);
    // Held to what the bytes hold should the allocation have failed.
    u32 const room = u32(m_bytes.Size() / IndexSize());
    m_count = n < room ? n : room;
    m_cursor = 0;
}

void IndexBuffer::Clear() noexcept
{
    m_count = 0;
    m_cursor = 0;
}

void IndexBuffer::Set(u32 index, u32 value) noexcept
{
    if (index >= m_count)
        return;
    u8* const at = m_bytes.Data() + usize(index) * IndexSize();
    at[0] = u8(value);
    // In 16-bit storage 0x12345678 is kept as the bytes 78 56 and reads back as 0x5678.
    at[1] = u8(value >> 8);
    if (m_format == Format::UInt32)
    {
        at[2] = u8(value >> 16);
        at[3] = u8(value >> 24);
    }
}

u32 IndexBuffer::Get(u32 index) const noexcept
{
    if (index >= m_count)
        return 0;
    u8 const* const at = m_bytes.Data() + usize(index) * IndexSize();
    u32 value = u32(at[0]) | u32(at[1]) << 8;
    if (m_format == Format::UInt32)
        value |= u32(at[2]) << 16 | u32(at[3]) << 24;
    return value;
}

void IndexBuffer::SetRange(u32 first, core::Span<u32 const> values) noexcept
{
    if (first >= m_count)
        return;
    // The check above keeps this subtraction from wrapping. With count 8 and first 6, only two of
    // five values are written.
    usize const room = m_count - first;
    usize const count = values.Size() < room ? values.Size() : room;
    if (m_format == Format::UInt32)
    {
        // The host is little-endian, as the stored form is.
        static_assert(std::endian::native == std::endian::little);
        // An empty span may carry a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (count != 0)
            std::memcpy(m_bytes.Data() + usize(first) * 4, values.Data(), count * 4);
        return;
    }
    u8* at = m_bytes.Data() + usize(first) * 2;
    for (usize i = 0; i < count; ++i, at += 2)
    {
        at[0] = u8(values[i]);
        at[1] = u8(values[i] >> 8);
    }
}

void IndexBuffer::Add(u32 value) noexcept
{
    if (m_cursor >= m_count)
        return;
    Set(m_cursor, value);
    ++m_cursor;
}

} // namespace foundation::geometry
