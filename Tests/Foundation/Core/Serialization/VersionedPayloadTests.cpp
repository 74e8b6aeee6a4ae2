/*
 * Tests the version record that BeginVersionedPayload() puts in front of a payload: a count, then
 * a type id and a version for the type and its versioned bases. The call also opens a version
 * scope, which the caller has to pop. Expected bytes are built by hand and compared with what the
 * writer produces, or fed to readers. Writing goes to a stream and a blob, and reading comes from
 * a stream and a byte view, so that each pair is held to the same result. A layout the type cannot
 * read gives NotSupported, while a record cut short gives Internal.
 */
#include "Foundation/Core/IO/BlobWriteStream.h"
#include "Foundation/Core/IO/ByteViewStream.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/ScriptSerializer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::ScriptedStream;
using Bytes = std::vector<u8>;

struct Dummy
{
};

// One C++ type serves for all records, since ids follow from the names; different names are what
// keep the records apart. The base is passed by address, so it has to be declared before the
// derived record and stay in place.
TypeInfo Record(char const* name, u32 dataVersion, TypeInfo const* base = nullptr)
{
    return MakeTypeInfo<Dummy>(name, "rtti::tests", base, dataVersion);
}

// Writes the lowest byte first: 3 with a width of 4 becomes 03 00 00 00. The width must not exceed
// 8, because a shift by 64 bits or more is undefined.
void Append(Bytes& bytes, u64 value, usize width)
{
    for (usize index = 0; index < width; ++index)
        bytes.push_back(static_cast<u8>(value >> (8 * index)));
}

// A four-byte count, then twelve bytes for each entry, so two entries take 28 bytes.
Bytes RecordBytes(std::vector<SerializedDataVersion> const& entries)
{
    Bytes bytes;
    Append(bytes, entries.size(), 4);
    for (SerializedDataVersion const& entry : entries)
    {
        Append(bytes, entry.type, 8);
        Append(bytes, entry.version, 4);
    }
    return bytes;
}

// Written to a stream and straight into a blob; both must hold the same.
Bytes WrittenRecord(TypeInfo const& type, u32* versionSeen = nullptr)
{
    ScriptedStream stream;
    Array<u8> blob;
    {
        BlobWriteStream blobStream(blob);
        BinarySerializer writer(stream, SerializeMode::Write);
        BinarySerializer blobWriter(blobStream, SerializeMode::Write);
        for (BinarySerializer* each : {&writer, &blobWriter})
        {
            BeginVersionedPayload(*each, type);
            // Read while the scope is still open; after the pop below, the version is 0 again.
            if (versionSeen != nullptr)
                *versionSeen = each->Version();
            each->PopVersionScope();
            EXPECT_EQ(each->Version(), 0u);
            EXPECT_TRUE(each->IsOk());
        }
        // The blob is finished before it is compared with the stream's bytes.
        blobStream.Finish();
    }
    EXPECT_EQ(Bytes(blob.Data(), blob.Data() + blob.Size()), stream.Stored()) << "a blob holds what a stream does";
    return stream.Stored();
}

// Reads `bytes` through a stream and straight from a byte view.
template <typename Check>
void ForEachReader(Bytes const& bytes, Check const& check)
{
    ScriptedStream stream;
    stream.Fill(bytes);
    BinarySerializer streamReader(stream, SerializeMode::Read);
    check(streamReader, "stream");
    ByteViewStream view(bytes.data(), bytes.size());
    BinarySerializer viewReader(view, SerializeMode::Read);
    check(viewReader, "byte view");
}

TEST(VersionedPayloadTests, WritesTheTypeAndEachVersionedBase)
{
    TypeInfo const root = Record("Root", 5);
    TypeInfo const unversioned = Record("Middle", 0, &root);
    TypeInfo const leaf = Record("Leaf", 3, &unversioned);
    u32 version = 0;
    // The middle type has version 0 and leaves no entry, but the walk goes on past it to the root.
    // The type itself comes first, so the scope's default version is its own.
    EXPECT_EQ(WrittenRecord(leaf, &version), RecordBytes({{leaf.id, 3}, {root.id, 5}}));
    EXPECT_EQ(version, 3u);

    TypeInfo const plain = Record("Plain", 0);
    EXPECT_EQ(WrittenRecord(plain), RecordBytes({{plain.id, 0}})) << "version 0 still writes its own entry";
    // The base here is unversioned, so the record holds a single entry.
    TypeInfo const single = Record("Single", 7, &plain);
    EXPECT_EQ(WrittenRecord(single, &version), RecordBytes({{single.id, 7}}));
    EXPECT_EQ(version, 7u);
}

// A form other than the binary one sees the record as keyed calls, the same
// in both directions.
TEST(VersionedPayloadTests, OtherFormsSeeTheRecordAsKeyedCalls)
{
    TypeInfo const root = Record("Root", 5);
    TypeInfo const leaf = Record("Leaf", 3, &root);
    std::vector<std::string> const expected = {
        "key dataVersions", "[2",         "key type", "scalar 8 " + std::to_string(static_cast<u32>(leaf.id)),
        "key version",      "scalar 6 3", "key type", "scalar 8 " + std::to_string(static_cast<u32>(root.id)),
        "key version",      "scalar 6 5", "]"};
    for (SerializeMode mode : {SerializeMode::Write, SerializeMode::Read})
    {
        testing::ScriptSerializer serializer(mode);
        // The count, then id and version for each entry. Just the reading pass takes from this
        // script; when writing, the values come from the type records.
        serializer.numbers = {2, leaf.id, 3, root.id, 5};
        BeginVersionedPayload(serializer, leaf);
        EXPECT_EQ(serializer.log, expected) << static_cast<int>(mode);
        EXPECT_TRUE(serializer.IsOk()) << static_cast<int>(mode);
        EXPECT_EQ(serializer.Version(), 3u) << static_cast<int>(mode);
        EXPECT_EQ(serializer.Version(root.id), 5u) << static_cast<int>(mode);
    }
}

TEST(VersionedPayloadTests, RecordsAtMostSixteenEntries)
{
    std::vector<TypeInfo> chain;
    // Every record points at the one before it inside this vector. Without the reserved space,
    // growing would move the elements and leave those pointers dangling.
    chain.reserve(20);
    static char const* const names[] = {"T0",  "T1",  "T2",  "T3",  "T4",  "T5",  "T6",  "T7",  "T8",  "T9",
                                        "T10", "T11", "T12", "T13", "T14", "T15", "T16", "T17", "T18", "T19"};
    for (u32 index = 0; index < 20; ++index)
        chain.push_back(Record(names[index], index + 1, index == 0 ? nullptr : &chain[index - 1]));
    std::vector<SerializedDataVersion> expected;
    // The list starts at the most derived type: T19 with version 20, T18 with 19, and so on down
    // to T4 with version 5.
    for (u32 index = 0; index < 16; ++index)
        expected.push_back({chain[19 - index].id, 20 - index});
    Bytes const bytes = WrittenRecord(chain.back());
    EXPECT_EQ(bytes, RecordBytes(expected));

    ScriptedStream stream;
    stream.Fill(bytes);
    BinarySerializer reader(stream, SerializeMode::Read);
    BeginVersionedPayload(reader, chain.back());
    EXPECT_TRUE(reader.IsOk());
    // T4 is the sixteenth and last entry. T3 has version 4 of its own but falls outside the
    // record, so it looks unversioned to the reader.
    EXPECT_EQ(reader.Version(chain[4].id), 5u);
    EXPECT_EQ(reader.Version(chain[3].id), 0u) << "the seventeenth type is not recorded";
}

TEST(VersionedPayloadTests, ReadingAcceptsOnlyLayoutsTheTypeCanRead)
{
    TypeInfo const base = Record("Base", 4);
    // Not const, unlike the other records, because the loop sets the reading limits on it for each
    // case.
    TypeInfo current = Record("Current", 3, &base);
    TypeInfo const unversioned = Record("Unversioned", 0);
    TypeInfo single = Record("Single", 3, &unversioned);
    TypeInfo const other = Record("Other", 3);

    // `stored` is the record in the payload, `readsOlder` whether the type reads older versions,
    // and `accepted` the expected outcome.
    struct Case
    {
        char const* name;
        TypeInfo* type;
        std::vector<SerializedDataVersion> stored;
        bool readsOlder;
        bool accepted;
    };
    Case const cases[] = {
        {"the current layout", &current, {{current.id, 3}, {base.id, 4}}, false, true},
        {"a count that differs", &current, {{current.id, 3}}, false, false},
        {"a count that differs the other way", &current, {{current.id, 3}, {base.id, 4}, {other.id, 3}}, false, false},
        {"another type first", &current, {{other.id, 3}, {base.id, 4}}, false, false},
        {"a base at another version", &current, {{current.id, 3}, {base.id, 5}}, false, false},
        {"an older version without support", &current, {{current.id, 2}, {base.id, 4}}, false, false},
        {"the oldest readable version", &current, {{current.id, 2}, {base.id, 4}}, true, true},
        {"the current version with older support", &current, {{current.id, 3}, {base.id, 4}}, true, true},
        {"below the oldest readable version", &current, {{current.id, 1}, {base.id, 4}}, true, false},
        {"a newer version", &current, {{current.id, 4}, {base.id, 4}}, true, false},
        {"a single entry", &single, {{single.id, 3}}, false, true},
        {"a single entry of another type", &single, {{other.id, 3}}, false, false},
        {"a single entry and one more", &single, {{single.id, 3}, {base.id, 4}}, false, false},
        {"no entry", &single, {}, false, false},
        {"a single older entry without support", &single, {{single.id, 2}}, false, false},
        {"a single older entry", &single, {{single.id, 2}}, true, true},
        {"a single newer entry", &single, {{single.id, 4}}, true, false},
    };
    for (Case const& entry : cases)
    {
        // Cases share the type records, so both fields are set every time and nothing carries
        // over. With a current version of 3 and a minimum of 2, older support accepts 2 and 3 but
        // neither 1 nor 4. A base gets no such leeway: its version has to match exactly.
        entry.type->minDataVersion = 2;
        entry.type->readsOlderVersions = entry.readsOlder;
        Bytes bytes = RecordBytes(entry.stored);
        // A marker right behind the record. Reading it back below shows that the reader took the
        // entire record and not a byte more, even when it was refused.
        bytes.push_back(0x7E);
        ForEachReader(bytes,
                      [&](BinarySerializer& reader, char const* source)
                      {
                          BeginVersionedPayload(reader, *entry.type);
                          EXPECT_EQ(reader.GetStatus(), entry.accepted ? ErrorCode::Ok : ErrorCode::NotSupported)
                              << entry.name << " from a " << source;
                          // The scope is filled from the payload and not from the type, also after
                          // a refusal, so it has to be popped in both cases.
                          EXPECT_EQ(reader.Version(), entry.stored.empty() ? 0u : entry.stored[0].version)
                              << entry.name << " from a " << source << ": the scope holds what is stored";
                          reader.PopVersionScope();
                          EXPECT_EQ(reader.Version(), 0u) << entry.name << " from a " << source;
                          u8 next = 0;
                          reader.Scalar(&next, ScalarKind::U8);
                          EXPECT_EQ(next, 0x7E)
                              << entry.name << " from a " << source << ": the record is consumed either way";
                      });
    }
}

TEST(VersionedPayloadTests, ATruncatedRecordIsDamage)
{
    TypeInfo const type = Record("Type", 1);
    Bytes const bytes = RecordBytes({{type.id, 1}});
    // The full record is 4 + 12 = 16 bytes, so every length from 0 to 15 is tried. That includes
    // cuts inside the count, right after it, and inside the id or the version.
    for (usize length = 0; length < bytes.size(); ++length)
    {
        ForEachReader(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)),
                      [&](BinarySerializer& reader, char const* source)
                      {
                          BeginVersionedPayload(reader, type);
                          EXPECT_EQ(reader.GetStatus(), ErrorCode::Internal) << length << " bytes from a " << source;
                          // A scope is popped here even though the record could not be read.
                          reader.PopVersionScope();
                      });
    }
}

} // namespace
} // namespace foundation::core
