// A reflected, versioned object through the binary form: byte-for-byte round
// trips, and damaged copies of its bytes that must fail cleanly.

#include "Foundation/Core/Guid.h"
#include "Foundation/Core/IO/StreamDoubles.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::ScriptedStream;
using Bytes = std::vector<u8>;

struct Waypoint
{
    f32 x = 0;
    f32 y = 0;
    BasicString<char8_t> label;

    // One function serves both directions, so the order of these calls is the stored layout: x, y,
    // then the label as a 4-byte length and its characters. The keys leave no bytes in the binary
    // form and serve to name a value in a failure text. Swapping two calls changes the format.
    void Serialize(ISerializer& serializer)
    {
        serializer.Key("x");
        serializer.Scalar(&x, ScalarKind::F32);
        serializer.Key("y");
        serializer.Scalar(&y, ScalarKind::F32);
        serializer.Key("label");
        serializer.Text(label);
    }

    bool operator==(Waypoint const& other) const { return x == other.x && y == other.y && label == other.label; }
};

// Puts a second versioned type into the chain above Journal. It adds no fields and no Serialize of
// its own, so it shows in the stored bytes only as an entry with data version 4 in the record at
// the front.
class JournalBase : public ISerializable
{
public:
    static TypeInfo const& StaticType()
    {
        // Built once, on the first call, and kept for the rest of the program, so the returned
        // reference stays valid. Journal's type data calls this while it is being built, which
        // makes the base exist first.
        static TypeData rttiTypeData = []
        {
            TypeBuilder<JournalBase> builder("JournalBase", "rtti::tests", &ISerializable::StaticType());
            builder.dataVersion = 4;
            return builder.Build();
        }();
        return rttiTypeData.info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }
};

// Data version 3, still reading version 2, which had no "rating".
class Journal final : public JournalBase
{
public:
    static TypeInfo const& StaticType()
    {
        static TypeData rttiTypeData = []
        {
            TypeBuilder<Journal> builder("Journal", "rtti::tests", &JournalBase::StaticType());
            builder.dataVersion = 3;
            // The older-layout test depends on this and on the flag below: they declare that a
            // stored version 2 is accepted next to the current 3.
            builder.minDataVersion = 2;
            builder.readsOlderVersions = true;
            builder.Property<&Journal::flagged>("flagged");
            return builder.Build();
        }();
        return rttiTypeData.info;
    }
    TypeInfo const& GetType() const override { return StaticType(); }

    // Tests find fields by counting bytes, so this order is fixed. The tail after rating is a
    // region length of 4, elapsed 8, an inner length of 4, the note's length of 4 and its text,
    // then the checksum of 8. A new field here moves those offsets.
    void Serialize(ISerializer& serializer) override
    {
        serializer.Key("title");
        serializer.Text(title);
        serializer.Key("owner");
        serializer.GuidValue(owner);
        serializer.Key("flagged");
        serializer.Scalar(&flagged, ScalarKind::Bool);
        serializer.Key("visits");
        foundation::core::Serialize(serializer, visits);
        serializer.Key("weights");
        foundation::core::Serialize(serializer, weights);
        serializer.Key("tags");
        foundation::core::Serialize(serializer, tags);
        serializer.Key("route");
        foundation::core::Serialize(serializer, route);
        serializer.Key("members");
        foundation::core::Serialize(serializer, members);
        // A writer stores rating regardless; a reader takes it only from version 3 on. Reading it
        // from version 2 would consume the first two bytes of the region length that follows and
        // shift all later fields.
        if (serializer.Mode() == SerializeMode::Write || serializer.Version() >= 3)
        {
            serializer.Key("rating");
            serializer.Scalar(&rating, ScalarKind::I16);
        }
        // A section an older reader may skip as a whole.
        serializer.Key("extension");
        serializer.BeginFramedRegion();
        serializer.Key("elapsed");
        serializer.Scalar(&elapsed, ScalarKind::F64);
        serializer.BeginFramedRegion();
        serializer.Key("note");
        serializer.Text(note);
        serializer.EndFramedRegion();
        serializer.EndFramedRegion();
        serializer.Key("checksum");
        serializer.Scalar(&checksum, ScalarKind::U64);
    }

    BasicString<char8_t> title;
    Guid owner;
    bool flagged = false;
    Array<u32> visits;
    Array<f32> weights;
    Array<BasicString<char8_t>> tags;
    Array<Waypoint> route;
    Array<Guid> members;
    i16 rating = 0;
    f64 elapsed = 0;
    BasicString<char8_t> note;
    u64 checksum = 0;
};

// The stored-object pattern of every consumer.
void StoreObject(ISerializer& serializer, ISerializable& object)
{
    // Writes the data-version record when storing and reads it back when loading, so it comes
    // before any field. The version scope is popped outside the condition below, so it is closed
    // also when the payload was skipped.
    BeginVersionedPayload(serializer, object.GetType());
    // A reader whose version record was refused leaves the payload alone, since its layout is
    // unknown; a writer goes on even so.
    if (serializer.Mode() == SerializeMode::Write || serializer.IsPayloadOk())
    {
        serializer.Key("payload");
        serializer.BeginObject();
        object.Serialize(serializer);
        serializer.EndObject();
    }
    serializer.PopVersionScope();
}

// Gives each serialized field a value other than its default, so a field that is lost in a round
// trip shows up as a difference. The tags include an empty text and one too long for the inline
// storage.
RefPtr<Journal> SampleJournal()
{
    RefPtr<Journal> journal = MakeRef<Journal>(DefaultAllocator());
    journal->title = BasicString<char8_t>(u8"Expedition log, third winter");
    Guid::TryParse(u8"0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", journal->owner);
    journal->flagged = true;
    // The product wraps at 32 bits, which fills the whole width of the element: index 2 gives
    // 5308871522 - 4294967296 = 1013904226.
    for (u32 index = 0; index < 40; ++index)
        journal->visits.PushBack(index * 2654435761u);
    for (u32 index = 0; index < 9; ++index)
        journal->weights.PushBack(0.25f * static_cast<f32>(index) - 1.0f);
    journal->tags.PushBack(BasicString<char8_t>(u8"ice"));
    journal->tags.PushBack(BasicString<char8_t>());
    journal->tags.PushBack(BasicString<char8_t>(u8"a tag long enough to leave the inline storage"));
    journal->route.PushBack(Waypoint{1.5f, -2.0f, BasicString<char8_t>(u8"camp")});
    journal->route.PushBack(Waypoint{3.0f, 4.25f, BasicString<char8_t>(u8"ridge")});
    journal->members.PushBack(journal->owner);
    journal->members.PushBack(Guid(0x1111, 0x2222));
    journal->rating = -7;
    journal->elapsed = 12345.678;
    journal->note = BasicString<char8_t>(u8"frostbite: none");
    journal->checksum = 0x8BADF00DC0FFEE11ull;
    return journal;
}

Bytes Store(ISerializable& object)
{
    ScriptedStream stream;
    BinarySerializer writer(stream, SerializeMode::Write);
    StoreObject(writer, object);
    EXPECT_TRUE(writer.IsOk());
    return stream.Stored();
}

// Reads into an object the caller supplies, which may be left partly filled on failure. The text
// is copied with its explicit size while the reader still exists; on success it comes out empty.
ErrorCode Load(Bytes const& bytes, ISerializable& object, std::string* failure = nullptr)
{
    ScriptedStream stream;
    stream.Fill(bytes);
    BinarySerializer reader(stream, SerializeMode::Read);
    StoreObject(reader, object);
    if (failure != nullptr)
    {
        BasicString<char8_t> text;
        reader.DescribeFailure(text);
        failure->assign(reinterpret_cast<char const*>(text.Data()), text.Size());
    }
    return reader.GetStatus();
}

// A size mismatch leaves this function through ASSERT_EQ before a loop could index past the
// shorter array. That return ends this helper but not the calling test, and it needs the helper to
// return void.
void ExpectSameJournal(Journal const& a, Journal const& b)
{
    EXPECT_TRUE(a.title == b.title);
    EXPECT_EQ(a.owner, b.owner);
    EXPECT_EQ(a.flagged, b.flagged);
    ASSERT_EQ(a.visits.Size(), b.visits.Size());
    for (usize index = 0; index < a.visits.Size(); ++index)
        EXPECT_EQ(a.visits[index], b.visits[index]);
    ASSERT_EQ(a.weights.Size(), b.weights.Size());
    for (usize index = 0; index < a.weights.Size(); ++index)
        EXPECT_EQ(a.weights[index], b.weights[index]);
    ASSERT_EQ(a.tags.Size(), b.tags.Size());
    for (usize index = 0; index < a.tags.Size(); ++index)
        EXPECT_TRUE(a.tags[index] == b.tags[index]);
    ASSERT_EQ(a.route.Size(), b.route.Size());
    for (usize index = 0; index < a.route.Size(); ++index)
        EXPECT_TRUE(a.route[index] == b.route[index]);
    ASSERT_EQ(a.members.Size(), b.members.Size());
    for (usize index = 0; index < a.members.Size(); ++index)
        EXPECT_EQ(a.members[index], b.members[index]);
    EXPECT_EQ(a.rating, b.rating);
    EXPECT_EQ(a.elapsed, b.elapsed);
    EXPECT_TRUE(a.note == b.note);
    EXPECT_EQ(a.checksum, b.checksum);
}

class BinaryPayloadTests : public ::testing::Test
{
protected:
    // The registry is global, so each test registers Journal for itself and takes it out again;
    // creating an object by its type id depends on this.
    void SetUp() override { RegisterSerializable<Journal>(GlobalSerializableRegistry()); }
    void TearDown() override { GlobalSerializableRegistry().Unregister(Journal::StaticType().id); }
};

TEST_F(BinaryPayloadTests, AReflectedObjectRoundTripsByteForByte)
{
    RefPtr<Journal> original = SampleJournal();
    Bytes const bytes = Store(*original);

    RefPtr<ISerializable> created = GlobalSerializableRegistry().Create(Journal::StaticType().id);
    ASSERT_TRUE(created);
    ASSERT_EQ(Load(bytes, *created), ErrorCode::Ok);
    Journal& loaded = static_cast<Journal&>(*created);
    ExpectSameJournal(*original, loaded);
    EXPECT_EQ(Store(loaded), bytes);
}

TEST_F(BinaryPayloadTests, ThePayloadBeginsWithItsDataVersions)
{
    RefPtr<Journal> journal = SampleJournal();
    Bytes const bytes = Store(*journal);
    ASSERT_GE(bytes.size(), 28u);
    // Puts a little-endian value together byte by byte, so the host's byte order does not matter:
    // 03 00 00 00 gives 3.
    auto read = [&](usize offset, usize width)
    {
        u64 value = 0;
        for (usize index = 0; index < width; ++index)
            value |= static_cast<u64>(bytes[offset + index]) << (8 * index);
        return value;
    };
    // The record is a count of types, then for each an 8-byte id and a 4-byte version, the most
    // derived type first: 4 + 2 * 12 = 28 bytes before the title's length.
    EXPECT_EQ(read(0, 4), 2u);
    EXPECT_EQ(read(4, 8), ComputeTypeId("rtti::tests", "Journal"));
    EXPECT_EQ(read(12, 4), 3u);
    EXPECT_EQ(read(16, 8), ComputeTypeId("rtti::tests", "JournalBase"));
    EXPECT_EQ(read(24, 4), 4u);
    EXPECT_EQ(read(28, 4), journal->title.Size()) << "then the payload, without keys";
}

TEST_F(BinaryPayloadTests, AnOlderLayoutReadsThroughItsVersion)
{
    // Version 2 had no rating: drop its two bytes and the version says so.
    RefPtr<Journal> original = SampleJournal();
    Bytes bytes = Store(*original);
    // The low byte of Journal's version, which follows the 4-byte count and the 8-byte id. The
    // upper three bytes are zero already, so 3 becomes 2.
    bytes[12] = 2;
    // Counted back from the end: 8 for the checksum, 20 plus the note for the region, 2 for
    // rating. With the 15-character note, rating starts 45 bytes before the end.
    usize const ratingOffset = bytes.size() - 8 - (4 + 8 + 4 + 4 + original->note.Size()) - 2;
    // Guards the arithmetic above: the low byte of -7 is 0xF9, so an offset that points at some
    // other byte is likely to stop the test before anything is erased.
    ASSERT_EQ(bytes[ratingOffset], static_cast<u8>(original->rating));
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(ratingOffset),
                bytes.begin() + static_cast<std::ptrdiff_t>(ratingOffset + 2));

    Journal loaded;
    ASSERT_EQ(Load(bytes, loaded), ErrorCode::Ok);
    EXPECT_EQ(loaded.rating, 0);
    EXPECT_EQ(loaded.checksum, original->checksum);
    EXPECT_TRUE(loaded.note == original->note);
}

TEST_F(BinaryPayloadTests, EveryTruncationFailsAsDamage)
{
    Bytes const bytes = Store(*SampleJournal());
    for (usize length = 0; length < bytes.size(); ++length)
    {
        // A new object for each length, so its checksum starts at 0 and nothing carries over from
        // the previous cut.
        Journal loaded;
        Bytes const cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        std::string failure;
        ASSERT_EQ(Load(cut, loaded, &failure), ErrorCode::Internal) << "cut to " << length << " of " << bytes.size();
        EXPECT_NE(loaded.checksum, 0x8BADF00DC0FFEE11ull) << "the last field never arrives whole";
        // Wherever the cut, the text says that the data ran out.
        bool const saysWhere = failure.find("ended") != std::string::npos ||
                               failure.find("past the end") != std::string::npos ||
                               failure.find("remain") != std::string::npos;
        EXPECT_TRUE(saysWhere) << "cut to " << length << ": " << failure;
    }

    // Cut inside the last field: the text names it and where the data ended.
    Journal loaded;
    std::string failure;
    // Leaves 5 of the checksum's 8 bytes, so the failure is met in the last field.
    Bytes const cut(bytes.begin(), bytes.end() - 3);
    ASSERT_EQ(Load(cut, loaded, &failure), ErrorCode::Internal);
    EXPECT_EQ(failure, "The data ended at byte " + std::to_string(bytes.size() - 3) +
                           " before the 8 bytes of 'checksum' could be read.");
}

TEST_F(BinaryPayloadTests, FlippedBitsFailCleanlyOrReadAsOtherValues)
{
    RefPtr<Journal> original = SampleJournal();
    Bytes const bytes = Store(*original);
    usize const recordEnd = 4 + 2 * 12;

    // Every single bit: a flip in the data-versions record is caught.
    for (usize offset = 0; offset < bytes.size(); ++offset)
    {
        for (u32 bit = 0; bit < 8; ++bit)
        {
            Bytes damaged = bytes;
            damaged[offset] ^= static_cast<u8>(1u << bit);
            Journal loaded;
            std::string failure;
            ErrorCode const status = Load(damaged, loaded, &failure);
            ASSERT_TRUE(status == ErrorCode::Ok || status == ErrorCode::Internal || status == ErrorCode::NotSupported)
                << "offset " << offset << " bit " << bit;
            EXPECT_EQ(failure.empty(), status == ErrorCode::Ok) << "offset " << offset << " bit " << bit;
            // Version 3 with its lowest bit flipped is 2, a layout the type still reads.
            bool const stillReadable = offset == 12 && bit == 0;
            // Behind the record a flip may just give another valid number, such as a different
            // checksum, so success is allowed there. Inside it a count, id or version has changed
            // and loading must fail.
            if (offset < recordEnd && !stillReadable)
            {
                EXPECT_NE(status, ErrorCode::Ok) << "offset " << offset << " bit " << bit;
            }
        }
    }

    // Bursts of random damage, most of them in counts and lengths.
    std::mt19937 random(20261216);
    int failures = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        Bytes damaged = bytes;
        int const flips = 1 + static_cast<int>(random() % 6);
        for (int flip = 0; flip < flips; ++flip)
            damaged[random() % damaged.size()] ^= static_cast<u8>(1u << (random() % 8));
        // A third of the trials, 1000 of 3000, are also cut to a random shorter length. The limit
        // of more than 1000 failures below therefore cannot be met by the cut ones alone.
        if (trial % 3 == 0)
            damaged.resize(random() % damaged.size());
        Journal loaded;
        std::string failure;
        ErrorCode const status = Load(damaged, loaded, &failure);
        ASSERT_TRUE(status == ErrorCode::Ok || status == ErrorCode::Internal || status == ErrorCode::NotSupported)
            << "trial " << trial;
        EXPECT_EQ(failure.empty(), status == ErrorCode::Ok) << "trial " << trial;
        failures += status != ErrorCode::Ok ? 1 : 0;
    }
    EXPECT_GT(failures, 1000) << "most damage is noticed";
}

} // namespace
} // namespace foundation::core
