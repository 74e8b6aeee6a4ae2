#pragma once
// A write stream that leaves exactly the bytes written in an array it does not
// own. Most blobs are a few dozen bytes: they gather on the stack and reach
// the array in one copy; only a longer one goes on in the array itself.
// Writers that know the type append inline instead of through the virtual
// Write.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/IO/Stream.h"

#include <cstring>

namespace foundation::core
{

// Reads give nothing; a seek stays within the bytes written. The array holds
// the bytes once Finish is called.
class BlobWriteStream final : public IStream
{
public:
    explicit BlobWriteStream(Array<u8>& out) noexcept : m_out(out) {}

    BlobWriteStream(BlobWriteStream const&) = delete;
    BlobWriteStream& operator=(BlobWriteStream const&) = delete;

    usize Read(void* buffer, usize count) override;
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override { return static_cast<i64>(m_position); }
    i64 Size() const override { return static_cast<i64>(m_size); }
    bool IsValid() const override { return true; }

    // Write without the virtual call; takes every byte.
    [[gnu::always_inline]] void Append(void const* bytes, usize count)
    {
        usize const end = m_position + count;
        if (m_spilled || end > kInline || count == 0)
        {
            Write(bytes, count);
            return;
        }
        std::memcpy(m_inline + m_position, bytes, count);
        m_position = end;
        m_size = end > m_size ? end : m_size;
    }

    // Makes the array hold exactly the bytes written.
    void Finish();

private:
    static constexpr usize kInline = 256;

    Array<u8>& m_out;
    usize m_position = 0;
    usize m_size = 0;
    bool m_spilled = false;
    u8 m_inline[kInline];
};

} // namespace foundation::core
