#pragma once
// One keyed, versioned interface through which every stored object writes
// and reads itself with the same code. The binary form ignores keys, so
// every Serialize names its fields in one fixed order and reads them back in
// that order.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::core
{

struct Guid;

// The memory behind the value handed to Scalar has exactly the kind's width.
enum class ScalarKind : u8
{
    Bool = 0,
    I8 = 1,
    U8 = 2,
    I16 = 3,
    U16 = 4,
    I32 = 5,
    U32 = 6,
    I64 = 7,
    U64 = 8,
    F32 = 9,
    F64 = 10,
};

enum class SerializeMode : u32
{
    Read = 0,
    Write = 1,
};

// One entry of a payload's "dataVersions" record.
struct SerializedDataVersion
{
    u64 type = 0;
    u32 version = 0;
};

class ISerializer
{
public:
    virtual ~ISerializer() = default;

    virtual SerializeMode Mode() const = 0;
    // The stored data version of the innermost payload's own type; 0 outside
    // payloads.
    virtual u32 Version() const = 0;
    // The stored data version of a type in the innermost payload; 0 when it
    // is not listed there.
    virtual u32 Version(u64 typeId) const = 0;
    // Copies the entries.
    virtual void PushVersionScope(SerializedDataVersion const* versions, usize count) = 0;
    virtual void PopVersionScope() = 0;

    // Names the next value. The text must stay valid until that value is
    // done: a keyed form may keep the pointer.
    virtual void Key(char const* name) = 0;
    // When reading: whether the current object still holds a value of that
    // name. Keyless forms hold every field.
    virtual bool HasKey(char const* name) const;

    virtual void BeginObject() = 0;
    virtual void EndObject() = 0;
    // Writing stores `count`; reading replaces it with the stored count. The
    // elements follow without keys.
    virtual void BeginArray(u32& count) = 0;
    virtual void EndArray() = 0;

    virtual void Scalar(void* value, ScalarKind kind) = 0;
    virtual void Text(BasicString<char8_t>& text) = 0;
    // Exactly `size` raw bytes.
    virtual void Blob(void* data, usize size) = 0;
    virtual void GuidValue(Guid& value) = 0;

    virtual void FailPayload(ErrorCode code);

    // A region whose unread rest a reader may skip or capture.
    virtual void BeginFramedRegion();
    // A reader skips what it did not read.
    virtual void EndFramedRegion();
    // Writing: emits the bytes as the rest of the innermost region or object.
    // Reading: captures what remains unread there. False when the form
    // cannot; then `bytes` is untouched.
    virtual bool RawRemainder(Array<u8>& bytes);

    virtual bool IsPayloadOk() const;
    // Whether arrays of scalars may travel as one Blob.
    virtual bool BulkScalarArrays() const;
};

} // namespace foundation::core
