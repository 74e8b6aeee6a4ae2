/*
 * Implements the streams over files, file windows, memory, borrowed bytes and an output array,
 * plus a buffer that wraps another stream. The streams with a length of their own keep their
 * position between 0 and that length, which is what makes the unsigned subtraction of position
 * from size valid in their reads. Their seeks share SeekTarget and check its result before
 * changing the position. BufferedStream uses one buffer for both directions, and its mode decides
 * what the two indices mean, so each change of direction must first settle what the buffer holds.
 */
#include "Foundation/Core/IO/BlobWriteStream.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Logging/Logger.h"

#include <cstring>

namespace foundation::core
{

namespace
{

// The position a seek aims at, or -1 when the arithmetic would overflow.
i64 SeekTarget(i64 offset, sys::SeekOrigin origin, u64 position, u64 size)
{
    // Begin keeps the base at 0. From position 10, an offset of -3 gives 7 with Current and -3
    // with Begin; callers refuse any negative target, so -1 needs no separate handling.
    i64 base = 0;
    if (origin == sys::SeekOrigin::Current)
        base = static_cast<i64>(position);
    else if (origin == sys::SeekOrigin::End)
        base = static_cast<i64>(size);
    i64 target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        return -1;
    return target;
}

} // namespace

// FileStream ------------------------------------------------------------------

FileStream::FileStream(BasicStringView<char8_t> path, sys::FileMode mode)
{
    detail::NullTerminated text(path);
    m_handle = sys::FileOpen(text.CStr(), mode);
}

FileStream::~FileStream()
{
    // A failed open leaves the handle at -1, and then there is nothing to close.
    if (m_handle != -1)
        sys::FileClose(m_handle);
}

usize FileStream::Read(void* buffer, usize count)
{
    i64 const result = sys::FileRead(m_handle, buffer, count);
    // An error from the platform and the end of the file both become 0, so callers cannot tell
    // them apart by the count.
    return result > 0 ? static_cast<usize>(result) : 0;
}

usize FileStream::Write(void const* bytes, usize count)
{
    i64 const result = sys::FileWrite(m_handle, bytes, count);
    return result > 0 ? static_cast<usize>(result) : 0;
}

i64 FileStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    return sys::FileSeek(m_handle, offset, origin);
}

i64 FileStream::Tell() const
{
    // Moving by 0 from the current place reports the position without changing it.
    return sys::FileSeek(m_handle, 0, sys::SeekOrigin::Current);
}

i64 FileStream::Size() const
{
    return sys::FileSize(m_handle);
}

bool FileStream::IsValid() const
{
    return m_handle != -1;
}

bool FileStream::Sync()
{
    return sys::FileSync(m_handle);
}

bool FileStream::RestrictToOwner()
{
    return sys::FileRestrictToOwner(m_handle);
}

// FileRegionStream ------------------------------------------------------------

FileRegionStream::FileRegionStream(BasicStringView<char8_t> path, u64 offset, u64 size) : m_offset(offset), m_size(size)
{
    detail::NullTerminated text(path);
    m_handle = sys::FileOpen(text.CStr(), sys::FileMode::Read);
    if (m_handle == -1)
        return;
    // The comparison is signed: a region whose end does not fit in i64 can
    // never lie inside a file.
    u64 end = 0;
    // The sum is checked for wrapping first, since a wrapped end could look small enough to pass.
    bool const endFits = !__builtin_add_overflow(offset, size, &end) && end <= static_cast<u64>(INT64_MAX);
    i64 const fileSize = sys::FileSize(m_handle);
    bool const inside = endFits && fileSize >= 0 && fileSize >= static_cast<i64>(end);
    if (!inside ||
        sys::FileSeek(m_handle, static_cast<i64>(offset), sys::SeekOrigin::Begin) != static_cast<i64>(offset))
    {
        sys::FileClose(m_handle);
        m_handle = -1;
    }
}

FileRegionStream::~FileRegionStream()
{
    if (m_handle != -1)
        sys::FileClose(m_handle);
}

usize FileRegionStream::Read(void* buffer, usize count)
{
    // The request is cut to the window, so a read stops at its end even when the file goes on.
    u64 const left = m_size - m_position;
    u64 const wanted = count < left ? count : left;
    if (wanted == 0 || m_handle == -1)
        return 0;
    i64 const result = sys::FileRead(m_handle, buffer, wanted);
    if (result <= 0)
        return 0;
    // Advances by what was really read, which keeps the file's own position at m_offset +
    // m_position for the next call.
    m_position += static_cast<u64>(result);
    return static_cast<usize>(result);
}

usize FileRegionStream::Write(void const*, usize)
{
    return 0;
}

i64 FileRegionStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    if (m_handle == -1)
        return -1;
    i64 const target = SeekTarget(offset, origin, m_position, m_size);
    // A target equal to the size is allowed: it is the end, where reads give 0.
    if (target < 0 || static_cast<u64>(target) > m_size)
        return -1;
    i64 const fileTarget = static_cast<i64>(m_offset + static_cast<u64>(target));
    // The file moves first and m_position follows only on success, so a refused seek leaves the
    // recorded position as it was.
    if (sys::FileSeek(m_handle, fileTarget, sys::SeekOrigin::Begin) != fileTarget)
        return -1;
    m_position = static_cast<u64>(target);
    return target;
}

i64 FileRegionStream::Tell() const
{
    return static_cast<i64>(m_position);
}

i64 FileRegionStream::Size() const
{
    return static_cast<i64>(m_size);
}

bool FileRegionStream::IsValid() const
{
    return m_handle != -1;
}

// MemoryStream ----------------------------------------------------------------

MemoryStream::MemoryStream(IAllocator& allocator) : m_bytes(allocator) {}

usize MemoryStream::Read(void* buffer, usize count)
{
    u64 const left = m_bytes.Size() - m_position;
    u64 const taken = count < left ? count : left;
    if (taken == 0)
        return 0;
    std::memcpy(buffer, m_bytes.Data() + m_position, taken);
    m_position += taken;
    return static_cast<usize>(taken);
}

usize MemoryStream::Write(void const* bytes, usize count)
{
    if (count == 0)
        return 0;
    u64 const end = m_position + count;
    // Only a write that passes the end changes the size; one inside the existing bytes overwrites
    // them and keeps what follows.
    if (end > m_bytes.Size())
    {
        if (end > m_bytes.Capacity())
        {
            // Doubling from 64 keeps appends amortised constant; the array's
            // exact reservation allocates precisely this much.
            usize capacity = m_bytes.Capacity() == 0 ? 64 : m_bytes.Capacity();
            // From a capacity of 64, an end of 200 goes through 128 to 256.
            while (capacity < end)
                capacity *= 2;
            m_bytes.Reserve(capacity);
        }
        m_bytes.Resize(end);
    }
    std::memcpy(m_bytes.Data() + m_position, bytes, count);
    m_position = end;
    return count;
}

i64 MemoryStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    i64 const target = SeekTarget(offset, origin, m_position, m_bytes.Size());
    if (target < 0 || static_cast<u64>(target) > m_bytes.Size())
        return -1;
    m_position = static_cast<u64>(target);
    return target;
}

i64 MemoryStream::Tell() const
{
    return static_cast<i64>(m_position);
}

i64 MemoryStream::Size() const
{
    return static_cast<i64>(m_bytes.Size());
}

bool MemoryStream::IsValid() const
{
    return true;
}

Span<std::byte const> MemoryStream::Bytes() const
{
    return Span<std::byte const>(m_bytes.Data(), m_bytes.Size());
}

void MemoryStream::Clear()
{
    m_bytes.Clear();
    // The position has to return to 0 with the bytes: past the end, the subtraction in Read would
    // wrap to a huge count.
    m_position = 0;
}

// BufferedStream --------------------------------------------------------------

BufferedStream::BufferedStream(IStream& inner, usize bufferSize) : m_inner(inner)
{
    m_buffer.Reserve(bufferSize == 0 ? 1 : bufferSize);
    m_buffer.Resize(bufferSize == 0 ? 1 : bufferSize);
}

BufferedStream::~BufferedStream()
{
    // Only pending writes matter here; a read-ahead is dropped without moving the inner stream
    // back.
    if (m_mode != kWriting || m_position == 0)
        return;
    // Taken beforehand because WritePending resets m_position to 0.
    u64 const pending = m_position;
    // Nobody is left to ask Flush, so the loss is said here.
    if (!WritePending())
        Logf(LogLevel::Error, u8"IO", u8"A buffered stream was closed with {} bytes its inner stream did not accept.",
             pending);
}

// Hands the bytes from 0 to m_position to the inner stream, in as many writes as it takes. The
// buffer is empty afterwards either way, so after a failure the rest is dropped and m_failed
// records the loss.
bool BufferedStream::WritePending()
{
    // A short write is not yet a failure (a pipe or an interrupted call may
    // take part of the bytes); only a write that accepts nothing is.
    u64 written = 0;
    while (!m_failed && written < m_position)
    {
        usize const accepted = m_inner.Write(m_buffer.Data() + written, m_position - written);
        if (accepted == 0)
            m_failed = true;
        written += accepted;
    }
    m_position = 0;
    m_fill = 0;
    return !m_failed;
}

// Moves the inner stream back over the bytes it delivered but nobody has read. With 4096 bytes
// filled and 100 consumed, it seeks by -3996.
bool BufferedStream::GiveBackReadAhead()
{
    // Worked out before the indices are cleared, since both are needed for it.
    u64 const ahead = m_fill - m_position;
    m_position = 0;
    m_fill = 0;
    if (ahead == 0)
        return true;
    // Without the step back a following write would land after the bytes
    // read ahead instead of where this stream stands.
    return m_inner.Seek(-static_cast<i64>(ahead), sys::SeekOrigin::Current) >= 0;
}

usize BufferedStream::Read(void* buffer, usize count)
{
    // Pending bytes go out first, because the refill below overwrites the buffer. WritePending
    // also leaves both indices at 0, which makes the loop start with a refill.
    if (m_mode == kWriting)
        WritePending();
    m_mode = kReading;
    usize copied = 0;
    while (copied < count)
    {
        // Equal indices mean the buffer is used up. A short inner read is followed by another;
        // only one that gives 0 ends the loop early.
        if (m_position == m_fill)
        {
            m_fill = m_inner.Read(m_buffer.Data(), m_buffer.Size());
            m_position = 0;
            if (m_fill == 0)
                break;
        }
        u64 const available = m_fill - m_position;
        u64 const wanted = count - copied;
        u64 const taken = wanted < available ? wanted : available;
        std::memcpy(static_cast<std::byte*>(buffer) + copied, m_buffer.Data() + m_position, taken);
        m_position += taken;
        copied += taken;
    }
    return copied;
}

usize BufferedStream::Write(void const* bytes, usize count)
{
    // If the inner stream cannot step back, new bytes would land in the wrong place, so this
    // counts as a failed write and sticks.
    if (m_mode == kReading && !GiveBackReadAhead())
        m_failed = true;
    m_mode = kWriting;
    if (count == 0 || m_failed)
        return 0;
    usize placed = 0;
    while (placed < count)
    {
        u64 const room = m_buffer.Size() - m_position;
        u64 const left = count - placed;
        u64 const taken = left < room ? left : room;
        std::memcpy(m_buffer.Data() + m_position, static_cast<std::byte const*>(bytes) + placed, taken);
        m_position += taken;
        placed += taken;
        // Emptying the buffer as soon as it is full means the next pass, or the next call, has
        // room. With 8 bytes of buffer, a write of 20 into an empty one sends 8 twice and leaves 4
        // pending.
        if (m_position == m_buffer.Size() && !WritePending())
            return 0;
    }
    return count;
}

bool BufferedStream::Flush()
{
    // In reading mode m_position counts consumed bytes, not pending ones, so the mode must be
    // tested before anything is written.
    if (m_mode == kWriting && m_position > 0)
        WritePending();
    m_position = 0;
    m_fill = 0;
    m_mode = kIdle;
    return !m_failed;
}

bool BufferedStream::FlushWrites()
{
    return Flush();
}

// Unlike Flush, this returns an unread read-ahead to the inner stream. A failed step back fails
// this call but does not set m_failed.
bool BufferedStream::SyncForSeek()
{
    bool synced = true;
    if (m_mode == kReading)
        synced = GiveBackReadAhead();
    else if (m_mode == kWriting && m_position > 0)
        synced = WritePending();
    m_position = 0;
    m_fill = 0;
    m_mode = kIdle;
    return synced && !m_failed;
}

i64 BufferedStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    if (!SyncForSeek())
        return -1;
    // The inner stream now stands at this stream's own position, so an offset relative to Current
    // can be passed on unchanged.
    return m_inner.Seek(offset, origin);
}

i64 BufferedStream::Tell() const
{
    i64 const inner = m_inner.Tell();
    if (inner < 0)
        return inner;
    // While reading, the inner stream is ahead by the unread bytes: at 4096 with 3996 unread, this
    // one is at 100. While writing it is behind by the pending ones: at 1000 with 24 pending, this
    // one is at 1024.
    if (m_mode == kReading)
        return inner - static_cast<i64>(m_fill - m_position);
    if (m_mode == kWriting)
        return inner + static_cast<i64>(m_position);
    return inner;
}

i64 BufferedStream::Size() const
{
    return m_inner.Size();
}

bool BufferedStream::IsValid() const
{
    return !m_failed && m_inner.IsValid();
}

// ByteViewStream ------------------------------------------------------------

usize ByteViewStream::Read(void* buffer, usize count)
{
    usize const left = m_size - m_position;
    usize const taken = count < left ? count : left;
    // Nothing is copied for an empty read, so the pointers do not matter then.
    if (taken != 0)
        std::memcpy(buffer, m_data + m_position, taken);
    m_position += taken;
    return taken;
}

usize ByteViewStream::Write(void const*, usize)
{
    return 0;
}

i64 ByteViewStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    i64 const target = SeekTarget(offset, origin, m_position, m_size);
    if (target < 0 || static_cast<u64>(target) > m_size)
        return -1;
    m_position = static_cast<usize>(target);
    return target;
}

// BlobWriteStream -----------------------------------------------------------

usize BlobWriteStream::Read(void*, usize)
{
    return 0;
}

// Stays in the inline buffer while the end fits in it, and otherwise moves over to the array for
// good. Append hands its spilled, oversized and empty cases to this method, so the two must agree
// on when the inline buffer is used.
usize BlobWriteStream::Write(void const* bytes, usize count)
{
    if (count == 0)
        return 0;
    usize const end = m_position + count;
    if (!m_spilled && end > kInline)
    {
        // The array's earlier content is discarded and the bytes gathered so far take its place.
        // With 250 bytes held, a write of 10 at the end reaches 260: the 250 are copied here, then
        // the array grows to 260 below.
        m_out.Clear();
        m_out.Resize(m_size);
        if (m_size != 0)
            std::memcpy(m_out.Data(), m_inline, m_size);
        m_spilled = true;
    }
    if (m_spilled)
    {
        // Grows only, so overwriting after a seek back does not cut off later bytes.
        if (end > m_out.Size())
            m_out.Resize(end);
        std::memcpy(m_out.Data() + m_position, bytes, count);
    }
    else
    {
        std::memcpy(m_inline + m_position, bytes, count);
    }
    m_position = end;
    // The size is the furthest end reached, not the end of the latest write.
    m_size = end > m_size ? end : m_size;
    return count;
}

i64 BlobWriteStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    i64 const target = SeekTarget(offset, origin, m_position, m_size);
    if (target < 0 || target > static_cast<i64>(m_size))
        return -1;
    m_position = static_cast<usize>(target);
    return target;
}

void BlobWriteStream::Finish()
{
    // After a spill the array already has exactly m_size bytes, as every write since then went
    // straight into it.
    if (m_spilled)
        return;
    // Until this point a short blob has not touched the array, which may still hold old content;
    // with nothing written it ends up empty.
    m_out.Clear();
    m_out.Resize(m_size);
    if (m_size != 0)
        std::memcpy(m_out.Data(), m_inline, m_size);
}

} // namespace foundation::core
