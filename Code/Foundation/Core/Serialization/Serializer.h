#pragma once
// The common base of the serializer forms (mode, version scopes, sticky
// status), the context that serializer factories hand out, the versioned
// payload record and the array helpers every payload stores arrays with.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/ISerializer.h"
#include "Foundation/Core/Text/String.h"

#include <cstddef>
#include <type_traits>

namespace foundation::core
{

class IStream;
struct TypeInfo;

class Serializer : public ISerializer
{
public:
    explicit Serializer(SerializeMode mode) : m_mode(mode) {}

    SerializeMode Mode() const override { return m_mode; }
    u32 Version() const override;
    u32 Version(u64 typeId) const override;
    void PushVersionScope(SerializedDataVersion const* versions, usize count) override;
    void PopVersionScope() override;

    void Key(char const*) override {}
    void BeginObject() override {}
    void EndObject() override {}
    void EndArray() override {}
    // The GUID's text form through Text; a text that does not parse leaves
    // the GUID as it was and is no failure.
    void GuidValue(Guid& value) override;
    // The first failure wins.
    void FailPayload(ErrorCode code) override { Fail(code); }
    void BeginFramedRegion() override {}
    void EndFramedRegion() override {}
    bool RawRemainder(Array<u8>&) override { return false; }
    bool IsPayloadOk() const override { return IsOk(); }

    // Appends a text that says what went wrong; forms without one add nothing.
    virtual void DescribeFailure(BasicString<char8_t>& out) const;
    virtual bool IsSelfDescribing() const;

    ErrorCode GetStatus() const { return m_status; }
    bool IsOk() const { return m_status == ErrorCode::Ok; }
    void Fail(ErrorCode code)
    {
        if (m_status == ErrorCode::Ok)
            m_status = code;
    }
    bool IsReading() const { return m_mode == SerializeMode::Read; }
    bool IsWriting() const { return m_mode == SerializeMode::Write; }
    // No version scope open and no version in force.
    bool IsOutsideScopes() const { return m_scopeCount == 0 && m_versionCount == 0; }
    // Serializer::PushVersionScope of one version, its inline case inline:
    // most payloads are of a type without versioned bases.
    void PushSingleVersionScope(SerializedDataVersion const& version)
    {
        if (m_scopeCount < kInline && m_versionCount < kInline) [[likely]]
        {
            m_inlineStarts[m_scopeCount++] = m_versionCount;
            m_inlineVersions[m_versionCount++] = version;
            return;
        }
        Serializer::PushVersionScope(&version, 1);
    }

private:
    // A serializer is often made for one small payload: its first scopes and
    // versions live inline, the rest in the arrays (entry i at i - kInline).
    static constexpr usize kInline = 4;

    SerializedDataVersion const& VersionAt(usize index) const
    {
        return index < kInline ? m_inlineVersions[index] : m_versions[index - kInline];
    }
    usize ScopeStartAt(usize index) const
    {
        return index < kInline ? m_inlineStarts[index] : m_scopeStarts[index - kInline];
    }

    SerializeMode m_mode;
    u32 m_versionCount = 0;
    u32 m_scopeCount = 0;
    SerializedDataVersion m_inlineVersions[kInline] = {};
    usize m_inlineStarts[kInline] = {};
    Array<SerializedDataVersion> m_versions;
    Array<usize> m_scopeStarts;
    ErrorCode m_status = ErrorCode::Ok;
};

// Owns a serializer bound to one stream. Held in a UniquePtr with the
// allocator that made it.
class SerializerContext
{
public:
    virtual ~SerializerContext();

    // A writing context whose form builds its output in memory writes it to
    // the stream here.
    virtual void Flush(IStream& stream);

    // Null only when the serializer could not be made.
    ISerializer* serializer = nullptr;
};

// Consumers take one of these so that one code path reads and writes either
// form.
using SerializerFactory = Function<UniquePtr<SerializerContext>(IStream&, SerializeMode)>;

// Writes or reads the "dataVersions" record of a payload of `type` and opens
// a version scope with it; the caller closes it with PopVersionScope after
// the payload. A stored record that the type cannot read fails the payload
// with NotSupported, and the scope is opened all the same.
void BeginVersionedPayload(ISerializer& serializer, TypeInfo const& type);

namespace detail
{

template <typename T>
struct ScalarKindOf;

#define FOUNDATION_DETAIL_SCALAR_KIND(type, kind)                                                                      \
    template <>                                                                                                        \
    struct ScalarKindOf<type>                                                                                          \
    {                                                                                                                  \
        static constexpr ScalarKind kKind = ScalarKind::kind;                                                          \
    }

FOUNDATION_DETAIL_SCALAR_KIND(bool, Bool);
FOUNDATION_DETAIL_SCALAR_KIND(i8, I8);
FOUNDATION_DETAIL_SCALAR_KIND(u8, U8);
FOUNDATION_DETAIL_SCALAR_KIND(std::byte, U8);
FOUNDATION_DETAIL_SCALAR_KIND(i16, I16);
FOUNDATION_DETAIL_SCALAR_KIND(u16, U16);
FOUNDATION_DETAIL_SCALAR_KIND(i32, I32);
FOUNDATION_DETAIL_SCALAR_KIND(u32, U32);
FOUNDATION_DETAIL_SCALAR_KIND(i64, I64);
FOUNDATION_DETAIL_SCALAR_KIND(u64, U64);
FOUNDATION_DETAIL_SCALAR_KIND(f32, F32);
FOUNDATION_DETAIL_SCALAR_KIND(f64, F64);

#undef FOUNDATION_DETAIL_SCALAR_KIND

template <typename T>
concept SerializedScalar = requires
{
    ScalarKindOf<T>::kKind;
};

template <typename T>
inline constexpr bool kIsArray = false;
template <typename T>
inline constexpr bool kIsArray<Array<T>> = true;

// Element types whose own Serialize transfers one value (an inner array)
// rather than the fields of an object.
template <typename T>
inline constexpr bool kSerializesAsValue = kIsArray<T>;

template <typename T>
concept HasSerializeMember = requires(T& value, ISerializer& serializer)
{
    value.Serialize(serializer);
};

// Room made before any element arrived. A count read from damaged data is
// only bounded by the bytes that remain (and not at all on a stream of
// unknown size), while elements may be far larger in memory than on disk, so
// the arrays grow with the elements that really arrive.
inline constexpr usize kArrayReserveLimit = 4096;
inline constexpr usize kBulkChunkBytes = 64 * 1024;

// An element's own fields: its member Serialize, else a free
// Serialize(ISerializer&, T&) found beside the type.
template <typename T>
void SerializeElementFields(ISerializer& serializer, T& element)
{
    if constexpr (HasSerializeMember<T>)
        element.Serialize(serializer);
    else
        Serialize(serializer, element);
}

template <typename T>
void SerializeElement(ISerializer& serializer, T& element)
{
    if constexpr (SerializedScalar<T>)
    {
        serializer.Scalar(&element, ScalarKindOf<T>::kKind);
    }
    else if constexpr (std::is_same_v<T, Guid>)
    {
        serializer.GuidValue(element);
    }
    else if constexpr (std::is_same_v<T, BasicString<char8_t>>)
    {
        serializer.Text(element);
    }
    else if constexpr (kSerializesAsValue<T>)
    {
        // An inner array is a value of its own, not an object of fields.
        Serialize(serializer, element);
    }
    else
    {
        serializer.BeginObject();
        SerializeElementFields(serializer, element);
        serializer.EndObject();
    }
}

template <typename T>
void ReadBulkScalars(ISerializer& serializer, Array<T>& values, u32 count)
{
    values.Clear();
    usize const chunkLimit = kBulkChunkBytes / sizeof(T);
    usize done = 0;
    while (done < count)
    {
        usize chunk = count - done;
        usize const limit = done > chunkLimit ? done : chunkLimit;
        if (chunk > limit)
            chunk = limit;
        values.Resize(done + chunk);
        serializer.Blob(values.Data() + done, chunk * sizeof(T));
        done += chunk;
        if (!serializer.IsPayloadOk())
            return;
    }
}

} // namespace detail

// An array as its count and then its elements: scalars (in one Blob where the
// form allows), GUIDs, texts, inner arrays, or one object per compound
// element. Reading
// replaces the array and stops at the first element after which the payload
// is no longer ok; the elements read before it stay. Element types with a
// form of their own specialise this template.
template <typename T>
void Serialize(ISerializer& serializer, Array<T>& values)
{
    bool const reading = serializer.Mode() == SerializeMode::Read;
    u32 count = static_cast<u32>(values.Size());
    serializer.BeginArray(count);
    if (reading && !serializer.IsPayloadOk())
        count = 0;

    // Not bools: a block of raw bytes would put into them whatever a damaged
    // file holds, where one Scalar per element lets the form refuse any byte
    // but 0 and 1. The bytes are the same either way.
    if constexpr (detail::SerializedScalar<T> && !std::is_same_v<T, bool>)
    {
        if (serializer.BulkScalarArrays())
        {
            if (reading)
                detail::ReadBulkScalars(serializer, values, count);
            else if (count > 0)
                serializer.Blob(values.Data(), count * sizeof(T));
            serializer.EndArray();
            return;
        }
    }

    if (!reading)
    {
        for (u32 index = 0; index < count; ++index)
            detail::SerializeElement(serializer, values[index]);
    }
    else
    {
        values.Clear();
        values.Reserve(count < detail::kArrayReserveLimit ? count : detail::kArrayReserveLimit);
        for (u32 index = 0; index < count; ++index)
        {
            T element{};
            detail::SerializeElement(serializer, element);
            if (!serializer.IsPayloadOk())
                break;
            values.PushBack(static_cast<T&&>(element));
        }
    }
    serializer.EndArray();
}

// One field under its key: a scalar, a GUID, a text or an array as a value,
// anything else as an object of its own fields.
template <typename T>
void SerializeKeyed(ISerializer& serializer, char const* key, T& value)
{
    serializer.Key(key);
    detail::SerializeElement(serializer, value);
}

} // namespace foundation::core
