#pragma once
// Little-endian 16- or 32-bit indices, back to back: sized first, then
// filled by position or in order.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

namespace foundation::geometry
{

using core::u16;
using core::u32;
using core::u64;
using core::u8;
using core::usize;

class IndexBuffer
{
public:
    enum class Format : u8
    {
        UInt16 = 0,
        UInt32 = 1,
    };

    explicit IndexBuffer(Format format) noexcept : m_format(format) {}

    Format GetFormat() const noexcept { return m_format; }
    u32 IndexSize() const noexcept { return m_format == Format::UInt16 ? 2 : 4; }
    u32 Count() const noexcept { return m_count; }
    u64 DataSize() const noexcept { return u64(m_count) * IndexSize(); }
    // Null when no index is in use.
    u8 const* RawData() const noexcept { return m_count != 0 ? m_bytes.Data() : nullptr; }

    // Room for n indices, new bytes zero; never shrinks.
    void Reserve(u32 n);
    // n indices in use and the fill position back at the start.
    void Resize(u32 n);
    // No index in use; the bytes stay.
    void Clear() noexcept;

    // Past the count a write does nothing and a read gives 0; 16-bit storage
    // keeps the low 16 bits.
    void Set(u32 index, u32 value) noexcept;
    u32 Get(u32 index) const noexcept;
    // Set for each value from `first` on, in one pass.
    void SetRange(u32 first, core::Span<u32 const> values) noexcept;
    // At the fill position, which then advances; nothing once it reaches the count.
    void Add(u32 value) noexcept;
    void AddTriangle(u32 a, u32 b, u32 c) noexcept
    {
        Add(a);
        Add(b);
        Add(c);
    }

private:
    core::Array<u8> m_bytes;
    u32 m_count = 0;
    u32 m_cursor = 0;
    Format m_format;
};

} // namespace foundation::geometry
