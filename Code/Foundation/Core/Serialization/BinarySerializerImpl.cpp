/*
 * Stores values as plain bytes in call order and reads them back in that order; keys serve only to
 * word failures. The reader and writer stay bound to one redirecting stream, so a framed region
 * works by swapping the target beneath them: it is collected in, or read from, its own memory
 * stream, and the previous target returns when it ends. Begin and end calls must therefore nest in
 * pairs. For known in-memory targets m_direct holds a typed pointer that allows shorter paths.
 * Failure text is written once, for the first failure, and DescribeFailure hands it out.
 */
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/Text/Format.h"

#include <cstddef>
#include <cstring>

namespace foundation::core
{

// RedirectStream -----------------------------------------------------------------

namespace detail
{

usize RedirectStream::Read(void* buffer, usize count)
{
    return m_target != nullptr ? m_target->Read(buffer, count) : 0;
}

usize RedirectStream::Write(void const* bytes, usize count)
{
    return m_target != nullptr ? m_target->Write(bytes, count) : 0;
}

// Without a target the position calls give -1, which Place and Remaining take as "unknown" rather
// than as an offset.
i64 RedirectStream::Seek(i64 offset, sys::SeekOrigin origin)
{
    return m_target != nullptr ? m_target->Seek(offset, origin) : -1;
}

i64 RedirectStream::Tell() const
{
    return m_target != nullptr ? m_target->Tell() : -1;
}

i64 RedirectStream::Size() const
{
    return m_target != nullptr ? m_target->Size() : -1;
}

bool RedirectStream::IsValid() const
{
    return m_target != nullptr && m_target->IsValid();
}

} // namespace detail

// BinarySerializer -----------------------------------------------------------------

namespace
{

// A region on a stream of unknown size is copied through this much stack at a
// time, so a damaged length costs only the bytes that really arrive.
constexpr usize kRegionCopyChunk = 16 * 1024;

} // namespace

namespace
{

// Widths by kind, Bool to F64.
constexpr u8 kScalarSizes[11] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8};

} // namespace

usize ScalarSize(ScalarKind kind)
{
    auto const index = static_cast<u8>(kind);
    // The bound check keeps a kind outside the enum from indexing past the table: F64 is 10 and
    // gives 8, while 11 gives 0.
    return index < 11 ? kScalarSizes[index] : 0;
}

BinarySerializer::BinarySerializer(IStream& stream, SerializeMode mode)
    : Serializer(mode), m_redirect(&stream), m_reader(m_redirect), m_writer(m_redirect)
{
    // The static type is only IStream here, so the shortcut has to be found by casting; the
    // overloads below know the type and set it directly.
    Retarget(&stream);
}

BinarySerializer::BinarySerializer(ByteViewStream& stream, SerializeMode mode)
    : Serializer(mode), m_redirect(&stream), m_reader(m_redirect), m_writer(m_redirect)
{
    // A view is a shortcut for reading only; in write mode m_direct stays empty and values take
    // the general path.
    if (IsReading())
        m_direct.view = &stream;
}

BinarySerializer::BinarySerializer(BlobWriteStream& stream, SerializeMode mode)
    : Serializer(mode), m_redirect(&stream), m_reader(m_redirect), m_writer(m_redirect)
{
    if (IsWriting())
        m_direct.blob = &stream;
}

BinarySerializer::BinarySerializer(MemoryStream& stream, SerializeMode mode)
    : Serializer(mode), m_redirect(&stream), m_reader(m_redirect), m_writer(m_redirect)
{
    if (IsWriting())
        m_direct.memory = &stream;
}

// Finds the shortcut that suits the mode. At most one pointer is set, and a target of another
// type, or a null one, leaves all of them null.
void BinarySerializer::Retarget(IStream* target)
{
    Direct direct;
    if (IsReading())
    {
        direct.view = dynamic_cast<ByteViewStream*>(target);
    }
    else
    {
        direct.blob = dynamic_cast<BlobWriteStream*>(target);
        if (direct.blob == nullptr)
            direct.memory = dynamic_cast<MemoryStream*>(target);
    }
    Retarget(target, direct);
}

BinarySerializer::~BinarySerializer() = default;

template <typename... Args>
void BinarySerializer::FailWith(char8_t const* format, Args const&... args)
{
    // Keeps the first failure: what follows it is usually a consequence and would hide the real
    // place.
    if (!IsOk())
        return;
    m_failureText.Clear();
    FormatToV(m_failureText, format, args...);
    Fail(ErrorCode::Internal);
}

// " at byte N", `back` bytes before the target's position, or nothing when
// the target cannot tell its position.
BasicString<char8_t> BinarySerializer::Place(i64 back) const
{
    BasicString<char8_t> place;
    i64 const position = m_redirect.Tell();
    if (position < 0)
        return place;
    // Clamped so that a position smaller than `back` gives 0: position 24 with back 4 tells byte
    // 20, position 2 with back 4 tells byte 0.
    i64 const offset = position > back ? position - back : 0;
    FormatToV(place, m_frames.IsEmpty() ? u8" at byte {}" : u8" at byte {} of a framed region", offset);
    return place;
}

BasicString<char8_t> BinarySerializer::ValueName() const
{
    BasicString<char8_t> name;
    if (m_key == nullptr)
        name.Append(BasicStringView<char8_t>(u8"a value without a key"));
    else
        FormatToV(name, u8"'{}'", reinterpret_cast<char8_t const*>(m_key));
    return name;
}

// Unlike FailWith, this keeps the caller's error code as the status. Ok is ignored, and so is
// every call after the first failure.
void BinarySerializer::FailPayload(ErrorCode code)
{
    if (!IsOk() || code == ErrorCode::Ok)
        return;
    m_failureText.Clear();
    if (code == ErrorCode::NotSupported)
        m_failureText.Append(
            BasicStringView<char8_t>(u8"The stored data versions describe a layout that this type cannot read."));
    else
        FormatToV(m_failureText, u8"The payload was failed with error code {}.", static_cast<u32>(code));
    Fail(code);
}

// Appends to `out` without clearing it. A failure that left no text is told by its status code,
// and without a failure nothing is added.
void BinarySerializer::DescribeFailure(BasicString<char8_t>& out) const
{
    if (!m_failureText.IsEmpty())
        out.Append(m_failureText);
    else if (!IsOk())
        FormatToV(out, u8"The binary data failed with error code {}.", static_cast<u32>(GetStatus()));
}

void BinarySerializer::TransferThroughStream(void* data, usize size)
{
    if (size == 0)
        return;
    // After the first failure every transfer fails; only the first is told,
    // so the text is not built again for each of them.
    if (IsReading())
    {
        if (!m_reader.ReadBytes(data, size) && IsOk())
            FailWith(u8"The data ended{} before the {} bytes of {} could be read.", Place(0), size, ValueName());
        return;
    }
    if (!m_writer.WriteBytes(data, size) && IsOk())
        FailWith(u8"The stream took only part of the {} bytes of {}{}.", size, ValueName(), Place(0));
}

// Bytes from the position to the end; -1 when the target cannot tell its size or position, 0 when
// the position lies past the end.
i64 BinarySerializer::Remaining() const
{
    i64 const size = m_redirect.Size();
    i64 const position = m_redirect.Tell();
    if (size < 0 || position < 0)
        return -1;
    return size > position ? size - position : 0;
}

u32 BinarySerializer::CheckedLargeCount(u32 stored)
{
    // Elements may store nothing at all (an object without fields, an empty
    // array), so a small count is never damage; a large one must fit in the
    // bytes left. Callers reserve at most 4096 elements up front, so even a
    // damaged count that passes cannot force a large allocation.
    if (m_reader.Holds(stored))
        return stored;
    // The count has already been read, so Place steps back over its four bytes to name where it
    // starts. Returning 0 leaves the caller no elements to loop over.
    FailWith(u8"The stored count {} of {}{} is more than the {} bytes that remain.", stored, ValueName(),
             Place(sizeof(stored)), Remaining());
    return 0;
}

void BinarySerializer::ReadBool(void* value)
{
    // Only 0 and 1 are bools; any other byte would be an invalid value in the
    // caller's memory.
    u8 byte = 0;
    Transfer(&byte, 1);
    // The failure does not stop the assignment: a stored 2 is reported and still becomes true, so
    // the caller's bool holds a valid value either way.
    if (byte > 1)
        FailWith(u8"The stored bool {}{} is {}, where only 0 and 1 are bools.", ValueName(), Place(1), byte);
    *static_cast<bool*>(value) = byte != 0;
}

// A text is a u32 byte length followed by the bytes, without a terminator: "abc" takes 7 bytes.
// Every branch must keep this layout, since data written by one may be read by another.
void BinarySerializer::Text(BasicString<char8_t>& text)
{
    if (IsWriting())
    {
        if (m_direct.blob != nullptr || m_direct.memory != nullptr)
        {
            // Memory takes every byte: the length and the bytes as two values.
            u32 length = static_cast<u32>(text.Size());
            Transfer(&length, sizeof(length));
            Transfer(text.Data(), length);
            return;
        }
        if (!m_writer.WriteString(text) && IsOk())
            FailWith(u8"The stream took only part of the text {}{}.", ValueName(), Place(0));
        return;
    }
    if (ByteViewStream* view = m_direct.view; view != nullptr && m_reader.IsOk())
    {
        // A text that is there whole is taken in one piece.
        if (u8 const* head = view->Peek(sizeof(u32)))
        {
            // Copied rather than read through a cast pointer, because the length may lie at an
            // unaligned address.
            u32 length = 0;
            std::memcpy(&length, head, sizeof(length));
            // Peeks again from the same position, now for length and text together. When the data
            // is too short nothing has been consumed, and ReadString below meets the same bytes
            // and reports the failure.
            if (u8 const* whole = view->Peek(sizeof(u32) + usize(length)))
            {
                text.Assign(reinterpret_cast<char8_t const*>(whole + sizeof(u32)), length);
                view->Skip(sizeof(u32) + usize(length));
                return;
            }
        }
    }
    if (!m_reader.ReadString(text) && IsOk())
        FailWith(u8"The text {} runs past the end of the data{}.", ValueName(), Place(0));
}

// No length is stored, so the reader must already know `size`, from a fixed layout or a count read
// before.
void BinarySerializer::Blob(void* data, usize size)
{
    Transfer(data, size);
}

void BinarySerializer::RawBytes(void* data, usize size)
{
    Transfer(data, size);
}

void BinarySerializer::GuidValue(Guid& value)
{
    // `high` then `low` in memory are the stored bytes on this little-endian
    // machine: a GUID that is there whole is taken in one piece.
    static_assert(sizeof(Guid) == 16 && offsetof(Guid, low) == 8);
    if (TakeInPlace(&value, sizeof(Guid)))
        return;
    // High before low gives the same 16 bytes as the one-piece copy above; swapping them would
    // make the two paths disagree.
    Transfer(&value.high, sizeof(value.high));
    Transfer(&value.low, sizeof(value.low));
}

// Copies the region out of the current target into `memory`, leaving the position of `memory` at
// its end.
void BinarySerializer::ReadRegion(MemoryStream& memory, u32 length)
{
    if (m_redirect.Size() >= 0 && m_redirect.Tell() >= 0)
    {
        // The length is at most 4096 or was checked against the bytes that
        // remain: one piece.
        Array<std::byte> buffer;
        buffer.Resize(length);
        if (!m_reader.ReadBytes(buffer.Data(), length))
            FailWith(u8"The data ended{} inside the framed region {} of {} bytes.", Place(0), ValueName(), length);
        memory.Write(buffer.Data(), length);
        return;
    }
    // Nothing bounds the length: copy only what really arrives.
    std::byte chunk[kRegionCopyChunk];
    u32 copied = 0;
    while (copied < length)
    {
        // The last piece is cut to what is left: 40000 bytes are copied as 16384, 16384 and 7232,
        // so the outer stream is never read past the region.
        usize const wanted = length - copied < kRegionCopyChunk ? length - copied : kRegionCopyChunk;
        if (!m_reader.ReadBytes(chunk, wanted))
        {
            FailWith(u8"The data ended{} inside the framed region {} of {} bytes.", Place(0), ValueName(), length);
            return;
        }
        memory.Write(chunk, wanted);
        copied += static_cast<u32>(wanted);
    }
}

// Reading loads the whole region at once; writing collects it in memory, because the length stored
// in front is known only at the end. Regions may nest, since each frame remembers the target it
// replaced.
void BinarySerializer::BeginFramedRegion()
{
    Frame frame;
    frame.previous = m_redirect.Target();
    frame.memory = MakeUnique<MemoryStream>(DefaultAllocator(), DefaultAllocator());
    if (!frame.memory)
        FailWith(u8"A framed region could not be allocated.");

    if (IsReading())
    {
        // The length belongs to the enclosing stream, so it must be read before the target is
        // swapped.
        u32 length = 0;
        Transfer(&length, sizeof(length));
        if (length != 0 && !m_reader.Holds(length))
        {
            FailWith(u8"The framed region {}{} claims {} bytes, but only {} remain.", ValueName(),
                     Place(sizeof(length)), length, Remaining());
        }
        else if (length != 0 && frame.memory)
        {
            ReadRegion(*frame.memory, length);
            // Filling the stream moved its position to the end; without going back the first read
            // would find nothing.
            frame.memory->Seek(0, sys::SeekOrigin::Begin);
        }
    }

    // Saved before Retarget replaces it, so that EndFramedRegion can restore the outer shortcut
    // without casting again.
    frame.direct = m_direct;
    Direct inner;
    if (IsWriting())
        inner.memory = frame.memory.Get();
    Retarget(frame.memory.Get(), inner);
    // Pushed even after a failure, so that the matching EndFramedRegion pops this frame and not an
    // outer one. Moving the frame moves only the owning pointer; the memory stream that is now the
    // target stays where it is.
    m_frames.PushBack(static_cast<Frame&&>(frame));
}

void BinarySerializer::EndFramedRegion()
{
    if (m_frames.IsEmpty())
        return;
    // Taken out of the array into a local, which keeps the region's memory alive until its bytes
    // have been written below.
    Frame frame = static_cast<Frame&&>(m_frames.Back());
    m_frames.PopBack();
    // Must come before the writes, or the region would be appended to itself. A reader is finished
    // here: the outer stream already stands behind the region, and unread bytes go away with the
    // frame.
    Retarget(frame.previous, frame.direct);
    if (!IsWriting())
        return;

    Span<std::byte const> bytes;
    if (frame.memory)
        bytes = frame.memory->Bytes();
    if (bytes.Size() > 0xFFFFFFFFu)
    {
        FailWith(u8"A framed region of {} bytes is longer than its 32-bit length can tell.", bytes.Size());
        return;
    }
    // The length counts the content alone: 5 bytes of content take 9 in the enclosing target, and
    // an enclosing region counts all 9 as its own.
    u32 const size = static_cast<u32>(bytes.Size());
    bool ok = m_writer.WriteBytes(&size, sizeof(size));
    ok = m_writer.WriteBytes(bytes.Data(), size) && ok;
    if (!ok)
        FailWith(u8"The stream took only part of a framed region of {} bytes{}.", size, Place(0));
}

bool BinarySerializer::RawRemainder(Array<u8>& bytes)
{
    if (m_frames.IsEmpty())
        return false;
    MemoryStream* region = m_frames.Back().memory.Get();
    if (IsWriting())
    {
        // The writer's target is the innermost region's memory, so the bytes land behind what was
        // written there and are counted in its length.
        if (bytes.Size() > 0 && !m_writer.WriteBytes(bytes.Data(), bytes.Size()))
        {
            FailWith(u8"The rest of a framed region, {} raw bytes, could not be written.", bytes.Size());
            return false;
        }
        return true;
    }
    bytes.Clear();
    if (region == nullptr)
        return true;
    // Takes everything from the position to the region's end: with 8 of 12 bytes read, 4 are
    // captured. Reading them moves the position to the end, so a second call gives an empty array
    // and true.
    i64 const position = region->Tell();
    i64 const size = region->Size();
    if (position < size)
    {
        bytes.Resize(static_cast<usize>(size - position));
        if (!m_reader.ReadBytes(bytes.Data(), bytes.Size()))
        {
            FailWith(u8"The rest of a framed region, {} raw bytes, could not be read.", bytes.Size());
            return false;
        }
    }
    return true;
}

// Factory ------------------------------------------------------------------------

SerializerFactory BinarySerializerFactory()
{
    return SerializerFactory(
        [](IStream& stream, SerializeMode mode) -> UniquePtr<SerializerContext>
        {
            IAllocator& allocator = DefaultAllocator();
            SerializerContext* context = allocator.New<detail::BinarySerializerContext>(stream, mode);
            // The pointer carries the allocator that made the context, so the same one releases
            // it; a failed allocation gives a null pointer without an allocator.
            return UniquePtr<SerializerContext>(context, context != nullptr ? &allocator : nullptr);
        });
}

} // namespace foundation::core
