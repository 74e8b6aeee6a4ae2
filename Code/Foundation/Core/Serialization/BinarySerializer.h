#pragma once
// The compact form of the serializer: values in the order they are handed
// over, little-endian, with no keys, type tags, object markers, alignment or
// header of its own. Framed regions are length-prefixed blocks whose unread
// tail a reader skips or keeps.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/IO/BinaryIO.h"
#include "Foundation/Core/IO/BlobWriteStream.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Serialization/Serializer.h"

#include <cstring>

namespace foundation::core
{

namespace detail
{

// Forwards to a target that the serializer swaps while framed regions open
// and close; owns nothing.
class RedirectStream final : public IStream
{
public:
    explicit RedirectStream(IStream* target) : m_target(target) {}

    void SetTarget(IStream* target) { m_target = target; }
    IStream* Target() const { return m_target; }

    usize Read(void* buffer, usize count) override;
    usize Write(void const* bytes, usize count) override;
    i64 Seek(i64 offset, sys::SeekOrigin origin) override;
    i64 Tell() const override;
    i64 Size() const override;
    bool IsValid() const override;

private:
    IStream* m_target;
};

} // namespace detail

// The width of a kind in the binary form; 0 for values that are not kinds.
usize ScalarSize(ScalarKind kind);

class BinarySerializer final : public Serializer
{
public:
    // The stream must outlive the serializer; both directions start at its
    // current position.
    BinarySerializer(IStream& stream, SerializeMode mode);
    // The same over the kinds of memory that values are copied to or from
    // directly, known without a look at the stream's type.
    BinarySerializer(ByteViewStream& stream, SerializeMode mode);
    BinarySerializer(BlobWriteStream& stream, SerializeMode mode);
    BinarySerializer(MemoryStream& stream, SerializeMode mode);
    ~BinarySerializer() override;

    BinarySerializer(BinarySerializer const&) = delete;
    BinarySerializer& operator=(BinarySerializer const&) = delete;

    // Points a serializer of the stream's direction that ended its last
    // payload clean (nothing failed, no framed region or version scope
    // open) at the next one, where it goes on exactly as a new serializer
    // over `stream` would start. False, with nothing changed, otherwise.
    bool Restart(ByteViewStream& stream)
    {
        if (!IsReading() || !IsClean())
            return false;
        Retarget(&stream, Direct{&stream, nullptr, nullptr});
        m_key = nullptr;
        return true;
    }
    bool Restart(BlobWriteStream& stream)
    {
        if (!IsWriting() || !IsClean())
            return false;
        Retarget(&stream, Direct{nullptr, &stream, nullptr});
        m_key = nullptr;
        return true;
    }

    // Keys are not stored; the last one only names the value in a failure
    // text. Names are literals, so the pointer outlives its value.
    void Key(char const* name) override { m_key = name; }
    void EndObject() override { m_key = nullptr; }
    // A stored count above 4096 must fit in the bytes that remain, when the
    // stream can tell them: a damaged count fails the payload and reads as 0.
    // Inline, like Scalar, for callers that hold the concrete form: a
    // versioned payload's record is a count and two scalars per component.
    void BeginArray(u32& count) override
    {
        if (IsWriting())
        {
            Transfer(&count, sizeof(count));
            return;
        }
        u32 stored = 0;
        Transfer(&stored, sizeof(stored));
        count = stored <= BinaryReader::kAlwaysPlausible ? stored : CheckedLargeCount(stored);
    }
    void EndArray() override { m_key = nullptr; }
    // A kind above 10 transfers nothing and records nothing. Each width is
    // its own copy of the transfer, so that the copy is of a size known here.
    void Scalar(void* value, ScalarKind kind) override
    {
        switch (kind)
        {
        case ScalarKind::Bool:
            if (IsReading())
            {
                ReadBool(value);
                return;
            }
            Transfer(value, 1);
            return;
        case ScalarKind::I8:
        case ScalarKind::U8:
            Transfer(value, 1);
            return;
        case ScalarKind::I16:
        case ScalarKind::U16:
            Transfer(value, 2);
            return;
        case ScalarKind::I32:
        case ScalarKind::U32:
        case ScalarKind::F32:
            Transfer(value, 4);
            return;
        case ScalarKind::I64:
        case ScalarKind::U64:
        case ScalarKind::F64:
            Transfer(value, 8);
            return;
        }
    }
    void Text(BasicString<char8_t>& text) override;
    void Blob(void* data, usize size) override;
    // `high`, then `low`, each a little-endian u64.
    void GuidValue(Guid& value) override;
    void BeginFramedRegion() override;
    void EndFramedRegion() override;
    bool RawRemainder(Array<u8>& bytes) override;
    bool BulkScalarArrays() const override { return true; }
    void FailPayload(ErrorCode code) override;
    // What the first failure was and where: the byte offset, the value's key
    // and, for damaged data, what was found there.
    void DescribeFailure(BasicString<char8_t>& out) const override;

    // Exactly like Blob.
    void RawBytes(void* data, usize size);
    // The next `size` bytes, as any value of that size is read, taken inline:
    // only when reading straight from a byte view that holds them all and no
    // read has failed. Otherwise false, with nothing read.
    [[gnu::always_inline]] bool TakeInPlace(void* data, usize size)
    {
        return m_direct.view != nullptr && m_reader.IsOk() && m_direct.view->TakeExactly(data, size);
    }
    // The next `size` bytes where they lie, without moving on: only when
    // reading straight from a byte view that holds them all and no read has
    // failed, as TakeInPlace would take them. Otherwise null. SkipInPlace
    // then moves past bytes seen so.
    [[gnu::always_inline]] u8 const* PeekInPlace(usize size) const
    {
        return m_direct.view != nullptr && m_reader.IsOk() ? m_direct.view->Peek(size) : nullptr;
    }
    void SkipInPlace(usize size) { m_direct.view->Skip(size); }
    // How many bytes from here PeekInPlace sees: zero when it sees none.
    [[gnu::always_inline]] usize HeldInPlace() const
    {
        return m_direct.view != nullptr && m_reader.IsOk() ? m_direct.view->Remaining() : 0;
    }
    // `size` bytes written as any value of that size is, put inline: only
    // when writing straight to a blob, which takes every byte. Otherwise
    // false, with nothing written.
    [[gnu::always_inline]] bool PutInPlace(void const* data, usize size)
    {
        if (m_direct.blob == nullptr)
            return false;
        m_direct.blob->Append(data, size);
        return true;
    }
    // BeginVersionedPayload's reading of the record of a type without
    // versioned bases, taken where it lies: only when reading straight from
    // a byte view that holds the whole record (a count of 1, the type's id
    // and its version) and nothing has failed. The version is read, checked
    // and scoped as BeginVersionedPayload does; false, with nothing read,
    // otherwise.
    [[gnu::always_inline]] bool BeginSingleVersionInPlace(TypeInfo const& type)
    {
        constexpr usize kRecordBytes = sizeof(u32) + sizeof(u64) + sizeof(u32);
        if (!IsReading())
            return false;
        for (TypeInfo const* base = type.base; base != nullptr; base = base->base)
        {
            if (base->dataVersion != 0)
                return false;
        }
        u8 const* const bytes = PeekInPlace(kRecordBytes);
        if (bytes == nullptr)
            return false;
        u32 count = 0;
        std::memcpy(&count, bytes, sizeof(u32));
        if (count != 1)
            return false;
        SerializedDataVersion stored;
        std::memcpy(&stored.type, bytes + sizeof(u32), sizeof(u64));
        std::memcpy(&stored.version, bytes + sizeof(u32) + sizeof(u64), sizeof(u32));
        SkipInPlace(kRecordBytes);
        EndArray();
        // StoredVersionsReadable of one entry: the stored type, at the
        // current version or at an older one the type reads.
        bool const readable =
            stored.type == type.id &&
            (stored.version == type.dataVersion ||
             (type.readsOlderVersions && stored.version >= type.minDataVersion && stored.version < type.dataVersion));
        if (!readable)
            FailPayload(ErrorCode::NotSupported);
        PushSingleVersionScope(stored);
        return true;
    }

    // Reads a byte array (its count, then the bytes) as Serialize of an
    // Array<u8> does, but sees the bytes where they lie instead of copying
    // them: only when reading straight from a byte view that holds the whole
    // array and nothing has failed. Otherwise false, with nothing read.
    bool ViewByteArray(Span<u8 const>& bytes)
    {
        ByteViewStream* const view = m_direct.view;
        if (view == nullptr || !m_reader.IsOk() || !IsOk())
            return false;
        u8 const* const head = view->Peek(sizeof(u32));
        if (head == nullptr)
            return false;
        u32 count = 0;
        std::memcpy(&count, head, sizeof(count));
        u8 const* const whole = view->Peek(sizeof(u32) + usize(count));
        if (whole == nullptr)
            return false;
        bytes = Span<u8 const>(whole + sizeof(u32), count);
        view->Skip(sizeof(u32) + usize(count));
        // Where the array's end would leave the key.
        m_key = nullptr;
        return true;
    }

private:
    // The memory that values go to or come from directly: at most one is
    // set, and only for the direction of the serializer.
    struct Direct
    {
        ByteViewStream* view = nullptr;
        BlobWriteStream* blob = nullptr;
        MemoryStream* memory = nullptr;
    };

    struct Frame
    {
        IStream* previous = nullptr;
        Direct direct;
        UniquePtr<MemoryStream> memory;
    };

    // Values that fit go straight to or from memory; the rest, and every
    // value after a failed read, go the general way.
    [[gnu::always_inline]] void Transfer(void* data, usize size)
    {
        if (size == 0)
            return;
        if (m_direct.view != nullptr)
        {
            if (TakeInPlace(data, size))
                return;
        }
        else if (m_direct.blob != nullptr)
        {
            m_direct.blob->Append(data, size);
            return;
        }
        else if (m_direct.memory != nullptr && m_direct.memory->AppendInPlace(data, size))
        {
            return;
        }
        TransferThroughStream(data, size);
    }
    void TransferThroughStream(void* data, usize size);
    // A count read that is above what any stream plausibly holds: the count,
    // or 0 with the payload failed when the bytes left cannot hold it.
    u32 CheckedLargeCount(u32 stored);
    void ReadBool(void* value);
    void ReadRegion(MemoryStream& memory, u32 length);
    // Records Internal and, when it is the first failure, its text.
    template <typename... Args>
    void FailWith(char8_t const* format, Args const&... args);
    BasicString<char8_t> Place(i64 back) const;
    BasicString<char8_t> ValueName() const;
    // Bytes left after the target's position, -1 when it cannot tell.
    i64 Remaining() const;
    // A target of a kind not known here is asked for its type.
    void Retarget(IStream* target);
    void Retarget(IStream* target, Direct direct)
    {
        m_redirect.SetTarget(target);
        m_direct = direct;
    }
    bool IsClean() const
    {
        return IsOk() && m_reader.IsOk() && m_writer.IsOk() && m_frames.IsEmpty() && IsOutsideScopes();
    }

    detail::RedirectStream m_redirect;
    Direct m_direct;
    BinaryReader m_reader;
    BinaryWriter m_writer;
    Array<Frame> m_frames;
    char const* m_key = nullptr;
    BasicString<char8_t> m_failureText;
};

// BeginVersionedPayload on the binary form, its common record read inline:
// a scene or prefab reads one per component.
[[gnu::always_inline]] inline void BeginVersionedPayloadInPlace(BinarySerializer& serializer, TypeInfo const& type)
{
    if (!serializer.BeginSingleVersionInPlace(type))
        BeginVersionedPayload(serializer, type);
}

namespace detail
{

class BinarySerializerContext final : public SerializerContext
{
public:
    BinarySerializerContext(IStream& stream, SerializeMode mode) : m_serializer(stream, mode)
    {
        serializer = &m_serializer;
    }

private:
    BinarySerializer m_serializer;
};

} // namespace detail

// Each call makes an independent context on the default allocator; null when
// that allocation fails.
SerializerFactory BinarySerializerFactory();

} // namespace foundation::core
