#pragma once
// A read-only stream over bytes it does not own. Readers that know the type
// take small values straight from the bytes instead of through the virtual
// Read.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstring>

namespace foundation::core
{

// A seek below 0 or past the end gives -1 and leaves the position; writes
// take nothing.
class ByteViewStream final : public IStream
{
public:
    ByteViewStream(void const* data, usize size) noexcept : m_data(static_cast<u8 const*>(data)), m_size(size) {}

    usize Read(void* buffer, usize count) override;
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override { return static_cast<i64>(m_position); }
    i64 Size() const override { return static_cast<i64>(m_size); }
    bool IsValid() const override { return true; }

    usize Remaining() const noexcept { return m_size - m_position; }
    // The next `count` bytes without moving; null when fewer remain.
    u8 const* Peek(usize count) const noexcept { return count <= m_size - m_position ? m_data + m_position : nullptr; }
    void Skip(usize count) noexcept { m_position += count; }

    // Exactly `count` bytes, or nothing at all (false) when fewer remain.
    bool TakeExactly(void* buffer, usize count) noexcept
    {
        u8 const* from = Peek(count);
        if (from == nullptr)
            return false;
        // Fixed sizes copy inline; most values are one of these.
        switch (count)
        {
        case 1: *static_cast<u8*>(buffer) = *from; break;
        case 2: std::memcpy(buffer, from, 2); break;
        case 4: std::memcpy(buffer, from, 4); break;
        case 8: std::memcpy(buffer, from, 8); break;
        case 16: std::memcpy(buffer, from, 16); break;
        default: std::memcpy(buffer, from, count); break;
        }
        m_position += count;
        return true;
    }

private:
    u8 const* m_data;
    usize m_size;
    usize m_position = 0;
};

} // namespace foundation::core
