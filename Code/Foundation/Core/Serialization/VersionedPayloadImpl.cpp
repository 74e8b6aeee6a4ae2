#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/Serializer.h"

#include <cstring>
#include <typeinfo>

namespace foundation::core
{

namespace
{

constexpr usize kMaxDataVersions = 16;

// Room for the versions of one payload, left unset: this runs for every
// component a scene reads or writes, and only the entries in use are ever
// written or read.
struct VersionRoom
{
    VersionRoom() {}
    union
    {
        SerializedDataVersion items[kMaxDataVersions];
    };
};

bool StoredVersionsReadable(TypeInfo const& type, SerializedDataVersion const* expected, usize expectedCount,
                            SerializedDataVersion const* stored, u32 storedCount)
{
    if (storedCount != expectedCount || storedCount == 0)
        return false;
    if (stored[0].type != type.id)
        return false;
    u32 const version = stored[0].version;
    bool const current = version == type.dataVersion;
    bool const older = type.readsOlderVersions && version >= type.minDataVersion && version < type.dataVersion;
    if (!current && !older)
        return false;
    for (usize index = 1; index < expectedCount; ++index)
    {
        if (stored[index].type != expected[index].type || stored[index].version != expected[index].version)
            return false;
    }
    return true;
}

template <typename Form>
void BeginVersionedPayloadOn(Form& serializer, TypeInfo const& type)
{
    VersionRoom expectedRoom;
    SerializedDataVersion* const expected = expectedRoom.items;
    usize expectedCount = 0;
    expected[expectedCount++] = {type.id, type.dataVersion};
    for (TypeInfo const* base = type.base; base != nullptr && expectedCount < kMaxDataVersions; base = base->base)
    {
        if (base->dataVersion != 0)
            expected[expectedCount++] = {base->id, base->dataVersion};
    }

    u32 count = static_cast<u32>(expectedCount);
    serializer.Key("dataVersions");
    serializer.BeginArray(count);
    if (serializer.Mode() == SerializeMode::Write)
    {
        // Writing stores the expected record as it is and scopes it.
        for (usize index = 0; index < expectedCount; ++index)
        {
            serializer.Key("type");
            serializer.Scalar(&expected[index].type, ScalarKind::U64);
            serializer.Key("version");
            serializer.Scalar(&expected[index].version, ScalarKind::U32);
        }
        serializer.EndArray();
        serializer.PushVersionScope(expected, expectedCount);
        return;
    }

    VersionRoom storedRoom;
    SerializedDataVersion* const stored = storedRoom.items;
    usize const entries = count < kMaxDataVersions ? count : kMaxDataVersions;
    // A reader that finds no value leaves it as it was: zero.
    for (usize index = 0; index < entries; ++index)
        stored[index] = {};
    for (usize index = 0; index < entries; ++index)
    {
        serializer.Key("type");
        serializer.Scalar(&stored[index].type, ScalarKind::U64);
        serializer.Key("version");
        serializer.Scalar(&stored[index].version, ScalarKind::U32);
    }
    serializer.EndArray();

    if (!StoredVersionsReadable(type, expected, expectedCount, stored, count))
        serializer.FailPayload(ErrorCode::NotSupported);
    serializer.PushVersionScope(stored, entries);
}

// The record of a type without versioned bases in the binary form: a count
// of 1, the type's id and its version, 16 bytes taken or put in one piece
// where the serializer goes straight to or from memory. Nothing is done,
// and false returned, for any other record or serializer.
bool SingleRecordInPlace(BinarySerializer& serializer, TypeInfo const& type)
{
    for (TypeInfo const* base = type.base; base != nullptr; base = base->base)
    {
        if (base->dataVersion != 0)
            return false;
    }
    constexpr usize kRecordBytes = sizeof(u32) + sizeof(u64) + sizeof(u32);
    SerializedDataVersion record{type.id, type.dataVersion};
    u32 count = 1;
    if (serializer.IsWriting())
    {
        u8 bytes[kRecordBytes];
        std::memcpy(bytes, &count, sizeof(u32));
        std::memcpy(bytes + sizeof(u32), &record.type, sizeof(u64));
        std::memcpy(bytes + sizeof(u32) + sizeof(u64), &record.version, sizeof(u32));
        if (!serializer.PutInPlace(bytes, kRecordBytes))
            return false;
        serializer.EndArray();
        serializer.PushVersionScope(&record, 1);
        return true;
    }
    return serializer.BeginSingleVersionInPlace(type);
}

} // namespace

void BeginVersionedPayload(ISerializer& serializer, TypeInfo const& type)
{
    // Most payloads go through the binary form, once per component a scene
    // or prefab reads or writes: its calls are made directly, and its keys,
    // which it only remembers for a failure text, inline.
    if (typeid(serializer) == typeid(BinarySerializer))
    {
        auto& binary = static_cast<BinarySerializer&>(serializer);
        if (!SingleRecordInPlace(binary, type))
            BeginVersionedPayloadOn(binary, type);
        return;
    }
    BeginVersionedPayloadOn(serializer, type);
}

} // namespace foundation::core
