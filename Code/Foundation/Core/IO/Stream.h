#pragma once
// Byte streams: the one road by which bytes reach files and memory buffers.
// Streams report failure only through their results: short counts, -1
// positions and IsValid.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>
#include <cstring>

namespace foundation::core
{

class IStream
{
public:
    virtual ~IStream() = default;

    // Bytes actually read; 0 at the end or on error.
    virtual usize Read(void* buffer, usize count) = 0;
    // Bytes actually accepted.
    virtual usize Write(void const* bytes, usize count) = 0;
    // The new position from the start, or -1.
    virtual i64 Seek(i64 offset, sys::SeekOrigin origin) = 0;
    // The current position, or -1.
    virtual i64 Tell() const = 0;
    // The total length, or -1 when unknown.
    virtual i64 Size() const = 0;
    virtual bool IsValid() const = 0;
};

class FileStream final : public IStream
{
public:
    FileStream(BasicStringView<char8_t> path, sys::FileMode mode);
    ~FileStream() override;

    FileStream(FileStream const&) = delete;
    FileStream& operator=(FileStream const&) = delete;

    usize Read(void* buffer, usize count) override;
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override;
    i64 Size() const override;
    bool IsValid() const override;

    // Flushes to the storage device.
    bool Sync();
    // Permission bits 0600.
    bool RestrictToOwner();

private:
    i64 m_handle = -1;
};

// A read-only window of a file. It keeps the file's position at offset +
// position, so it must be the only user of its descriptor.
class FileRegionStream final : public IStream
{
public:
    FileRegionStream(BasicStringView<char8_t> path, u64 offset, u64 size);
    ~FileRegionStream() override;

    FileRegionStream(FileRegionStream const&) = delete;
    FileRegionStream& operator=(FileRegionStream const&) = delete;

    usize Read(void* buffer, usize count) override;
    // Always 0: the stream is read only.
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override;
    i64 Size() const override;
    bool IsValid() const override;

private:
    i64 m_handle = -1;
    u64 m_offset = 0;
    u64 m_size = 0;
    u64 m_position = 0;
};

// A growable byte array. It cannot be positioned past its end, but writing at
// the end extends it.
class MemoryStream final : public IStream
{
public:
    explicit MemoryStream(IAllocator& allocator);

    MemoryStream(MemoryStream const&) = delete;
    MemoryStream& operator=(MemoryStream const&) = delete;

    usize Read(void* buffer, usize count) override;
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override;
    i64 Size() const override;
    bool IsValid() const override;

    // A write at the end that fits the room already there, inline for
    // writers that know the type; false, with nothing written, otherwise.
    bool AppendInPlace(void const* bytes, usize count)
    {
        usize const size = m_bytes.Size();
        if (m_position != size || count > m_bytes.Capacity() - size)
            return false;
        m_bytes.Resize(size + count);
        std::memcpy(m_bytes.Data() + size, bytes, count);
        m_position = size + count;
        return true;
    }

    // All bytes, not only those after the position.
    Span<std::byte const> Bytes() const;
    // The capacity is kept for reuse.
    void Clear();

private:
    Array<std::byte> m_bytes;
    u64 m_position = 0;
};

// Read-ahead and write-behind over another stream, which is not owned and
// must outlive the buffer.
//
// A write that the inner stream refuses is sticky: from then on Write
// accepts nothing, Flush and Seek report the failure and IsValid is false,
// so bytes that were lost are never reported as written. Short inner writes
// are continued until the inner stream accepts nothing more. The destructor
// can only log what it could not deliver: writers that care call Flush first.
class BufferedStream final : public IStream
{
public:
    // A buffer size of 0 is taken as 1.
    BufferedStream(IStream& inner, usize bufferSize);
    ~BufferedStream() override;

    BufferedStream(BufferedStream const&) = delete;
    BufferedStream& operator=(BufferedStream const&) = delete;

    usize Read(void* buffer, usize count) override;
    // count, or 0 once a write of the inner stream has failed.
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override;
    i64 Size() const override;
    bool IsValid() const override;

    // Writes out the pending bytes and returns to idle; a read-ahead is
    // dropped without moving the inner stream back. False when any write to
    // the inner stream has failed.
    bool Flush();
    bool FlushWrites();
    // Gives back the read-ahead or writes out the pending bytes, so that the
    // inner stream stands where this one appears to stand. False when that
    // could not be done.
    bool SyncForSeek();

    // Whether a write to the inner stream (or a seek it needed) has failed.
    bool HasFailed() const { return m_failed; }

private:
    enum : u32
    {
        kIdle = 0,
        kReading = 1,
        kWriting = 2,
    };

    bool WritePending();
    bool GiveBackReadAhead();

    IStream& m_inner;
    Array<std::byte> m_buffer;
    u64 m_position = 0;
    u64 m_fill = 0;
    u32 m_mode = kIdle;
    bool m_failed = false;
};

} // namespace foundation::core
