/*
 * Sends scene records through the binary and the XML encoding and compares what comes back, then
 * checks how a stream is recognized, positioned and refused. RoundTrip collects the output of a
 * write callback as bytes and hands a serializer opened by SceneStreamReader to a read callback;
 * the parameterized fixture runs its tests once per encoding. Other tests patch bytes at computed
 * offsets or spell them out to reach input that the writers would not give. The last test compares
 * one reused ComponentBlobs with separate blob calls, using ProbeManager to leave a serializer in
 * a bad state between components.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Resource/ComponentBlobs.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using detail::SceneStreamReader;
using testing::Tag;
using testing::TagManager;

// Writes with `write` in one encoding and reads the result back with `read`;
// the reading serializer's status is returned.
core::ErrorCode RoundTrip(bool xml, std::function<void(core::ISerializer&)> const& write,
                          std::function<void(core::ISerializer&)> const& read)
{
    // Both encodings end in this one byte string, so the reading half is shared and has to find
    // out the encoding from the bytes alone.
    std::string bytes;
    if (xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        write(writer);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        bytes = foundation::testing::Text(text);
    }
    else
    {
        core::MemoryStream memory(core::DefaultAllocator());
        {
            // The inner block ends the writer's life before the bytes are copied out of the memory
            // stream.
            core::BinarySerializer writer(memory, core::SerializeMode::Write);
            write(writer);
        }
        bytes.assign(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
    }
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    // The fatal ASSERT macros need a void function, so a null serializer is reported with EXPECT
    // and then turned into an error code that fails the caller's comparison with Ok.
    EXPECT_NE(serializer, nullptr);
    if (serializer == nullptr)
        return core::ErrorCode::Internal;
    EXPECT_EQ(reader.Encoding() == SceneStreamEncoding::Xml, xml);
    read(*serializer);
    // The status is read through core::Serializer, so the cast relies on Open returning an object
    // derived from that class.
    return static_cast<core::Serializer*>(serializer)->GetStatus();
}

// Only x varies, which keeps transforms from different calls apart. The rotation has unit length
// (0.36 + 0.64 = 1) and the scale is uneven, so mixed-up components would show.
core::Transform Placed(float x)
{
    core::Transform transform;
    transform.position = {x, 2, 3};
    transform.rotation = {0, 0.6f, 0, 0.8f};
    transform.scale = {1, 2, 1};
    return transform;
}

// Compares raw bytes, so floats must come back bit for bit: 0.0 and -0.0 count as different, and
// so would differing padding bytes if the type had them.
bool SameTransform(core::Transform const& a, core::Transform const& b)
{
    return std::memcmp(&a, &b, sizeof(core::Transform)) == 0;
}

// The parameter is true for XML and false for binary. The scene must stay declared before tags,
// whose initializer adds the system to it.
class SceneStreamRecords : public ::testing::TestWithParam<bool>
{
protected:
    Scene scene{core::DefaultAllocator(), u8"records"};
    TagManager* tags = scene.AddSystem<TagManager>();
};

TEST_P(SceneStreamRecords, PrefabInstanceRecordRoundTrips)
{
    bool const xml = GetParam();
    Scene::PendingPrefabInstance written;
    // Each Guid field gets its own number, so two fields swapped between writer and reader would
    // fail the comparison.
    written.prefab = Guid(1, 1);
    written.parent = Guid(2, 2);
    written.transform = Placed(4);
    written.rootLive = Guid(3, 3);
    written.owner = Guid(4, 4);
    written.nestedSrcRoot = Guid(5, 5);
    written.nextSibling = Guid(6, 6);
    written.placement = false;
    written.memberSrc.PushBack(Guid(10, 1));
    written.memberSrc.PushBack(Guid(10, 2));
    written.memberLive.PushBack(Guid(20, 1));
    written.memberLive.PushBack(Guid(20, 2));
    written.destroyed.PushBack(Guid(10, 3));
    // The override names the second member, Guid(10, 2), and its transform sits at the same index
    // of the next list.
    written.transformOverrideSrc.PushBack(Guid(10, 2));
    written.transformOverrides.PushBack(Placed(9));

    // A changed component whose manager this scene has (XML form 1), one of a
    // type it lacks (form 0), and a removal without payload.
    EntityHandle const source = scene.CreateEntity(u8"source");
    Tag& tag = tags->Add(source);
    tag.value = 17;
    tag.label = core::BasicString<char8_t>(u8"seventeen");
    tag.target = EntityRef(Guid(7, 7));
    Scene::PendingPrefabComponentOp changed;
    changed.src = Guid(10, 1);
    changed.type = core::BasicString<char8_t>(u8"tag");
    changed.op = 0;
    // The payload has to be a real serialized tag: the XML form passes it through the manager, and
    // the byte comparison at the end expects the same blob to come out again.
    detail::ComponentToBlob(*tags, source, changed.data);
    Scene::PendingPrefabComponentOp foreign;
    foreign.src = Guid(10, 2);
    foreign.type = core::BasicString<char8_t>(u8"elsewhere");
    foreign.op = 1;
    // No manager here knows this type, so the two bytes have to travel uninterpreted in either
    // encoding.
    foreign.data.PushBack(0xAB);
    foreign.data.PushBack(0xCD);
    Scene::PendingPrefabComponentOp removed;
    removed.src = Guid(10, 2);
    removed.type = core::BasicString<char8_t>(u8"tag");
    removed.op = 2;
    written.componentOps.PushBack(changed);
    written.componentOps.PushBack(foreign);
    written.componentOps.PushBack(removed);
    // Counted after the source entity was made, so a higher number later could only come from
    // entities the record code left behind.
    u32 const entitiesBefore = scene.EntityCount();

    Scene::PendingPrefabInstance read;
    core::ErrorCode const status = RoundTrip(
        xml, [&](core::ISerializer& s) { detail::WritePrefabRecord(s, scene, written, xml); },
        [&](core::ISerializer& s) { detail::ReadPrefabRecord(s, scene, read, xml); });
    ASSERT_EQ(status, core::ErrorCode::Ok);
    // Scratch entities may still be waiting for their destruction; the queue is emptied first, or
    // the count could be too high.
    scene.ProcessPendingDestroys();
    EXPECT_EQ(scene.EntityCount(), entitiesBefore) << "scratch entities are gone";

    EXPECT_EQ(read.prefab, written.prefab);
    EXPECT_EQ(read.parent, written.parent);
    EXPECT_TRUE(SameTransform(read.transform, written.transform));
    EXPECT_EQ(read.rootLive, written.rootLive);
    EXPECT_EQ(read.owner, written.owner);
    EXPECT_EQ(read.nestedSrcRoot, written.nestedSrcRoot);
    EXPECT_EQ(read.nextSibling, written.nextSibling);
    EXPECT_FALSE(read.placement);
    ASSERT_EQ(read.memberSrc.Size(), 2u);
    EXPECT_EQ(read.memberLive[1], Guid(20, 2));
    ASSERT_EQ(read.destroyed.Size(), 1u);
    ASSERT_EQ(read.transformOverrides.Size(), 1u);
    EXPECT_TRUE(SameTransform(read.transformOverrides[0], Placed(9)));
    ASSERT_EQ(read.componentOps.Size(), 3u);
    // The operations must keep their order. Two of them share the source Guid(10, 2) and differ in
    // type and op, so the Guid alone would not tell them apart.
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_EQ(read.componentOps[i].src, written.componentOps[i].src) << i;
        EXPECT_EQ(read.componentOps[i].type, written.componentOps[i].type) << i;
        EXPECT_EQ(read.componentOps[i].op, written.componentOps[i].op) << i;
        // Copied into vectors so that the comparison goes by content and gtest can print the bytes
        // when they differ.
        std::vector<u8> const readBytes(read.componentOps[i].data.begin(), read.componentOps[i].data.end());
        std::vector<u8> const writtenBytes(written.componentOps[i].data.begin(), written.componentOps[i].data.end());
        EXPECT_EQ(readBytes, writtenBytes) << i;
    }
}

TEST_P(SceneStreamRecords, PrefabStateRecordRoundTrips)
{
    bool const xml = GetParam();
    Scene::PrefabInstanceState written;
    written.prefab = Guid(1, 2);
    written.root = Guid(3, 4);
    written.owner = Guid(5, 6);
    written.nestedSrcRoot = Guid(7, 8);
    written.memberSrc.PushBack(Guid(9, 1));
    written.memberLive.PushBack(Guid(9, 2));
    written.baselineTransforms.PushBack(Placed(1));
    Scene::PrefabComponentBaseline baseline;
    baseline.src = Guid(9, 1);
    baseline.type = core::BasicString<char8_t>(u8"tag");
    // The state record is written without a scene, so no manager takes part and the bytes 1, 2, 3
    // need not form a valid tag.
    baseline.data.PushBack(1);
    baseline.data.PushBack(2);
    baseline.data.PushBack(3);
    written.baselines.PushBack(baseline);
    // This list and the dependencies are filled just to prove that the record leaves them out: the
    // state read back must have both empty.
    written.unresolvedOps.EmplaceBack();
    written.dependencies.PushBack(Guid(1, 2));

    Scene::PrefabInstanceState read;
    ASSERT_EQ(RoundTrip(
                  xml, [&](core::ISerializer& s) { detail::WritePrefabStateRecord(s, written); },
                  [&](core::ISerializer& s) { detail::ReadPrefabStateRecord(s, read); }),
              core::ErrorCode::Ok);
    EXPECT_EQ(read.prefab, written.prefab);
    EXPECT_EQ(read.root, written.root);
    EXPECT_EQ(read.owner, written.owner);
    EXPECT_EQ(read.nestedSrcRoot, written.nestedSrcRoot);
    ASSERT_EQ(read.memberLive.Size(), 1u);
    EXPECT_EQ(read.memberLive[0], Guid(9, 2));
    EXPECT_TRUE(SameTransform(read.baselineTransforms[0], Placed(1)));
    ASSERT_EQ(read.baselines.Size(), 1u);
    EXPECT_EQ(read.baselines[0].type, baseline.type);
    EXPECT_EQ(read.baselines[0].data.Size(), 3u);
    EXPECT_TRUE(read.unresolvedOps.IsEmpty()) << "not part of the record";
    EXPECT_TRUE(read.dependencies.IsEmpty()) << "not part of the record";
}

TEST_P(SceneStreamRecords, ComponentOpOfAMissingManagerInXmlIsDropped)
{
    bool const xml = GetParam();
    // The record is written with the scene that has the tag manager and read with this one, which
    // does not.
    Scene other(core::DefaultAllocator(), u8"without tags");
    Scene::PendingPrefabInstance written;
    EntityHandle const source = scene.CreateEntity(u8"source");
    tags->Add(source).value = 3;
    Scene::PendingPrefabComponentOp op;
    op.type = core::BasicString<char8_t>(u8"tag");
    detail::ComponentToBlob(*tags, source, op.data);
    written.componentOps.PushBack(op);
    // Capturing starts before the round trip, as the warning is logged during the read.
    foundation::testing::LogCapture log;
    Scene::PendingPrefabInstance read;
    // The status is Ok in both encodings: dropping an override of an unknown type is a warning and
    // does not fail the rest of the record.
    ASSERT_EQ(RoundTrip(
                  xml, [&](core::ISerializer& s) { detail::WritePrefabRecord(s, scene, written, xml); },
                  [&](core::ISerializer& s) { detail::ReadPrefabRecord(s, other, read, xml); }),
              core::ErrorCode::Ok);
    // In XML the tag was written in its manager's own form, which cannot become a blob again
    // without that manager. The binary form stores the blob itself and needs no manager to carry
    // it.
    if (xml)
    {
        EXPECT_TRUE(read.componentOps.IsEmpty());
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
                  (std::vector<std::string>{"dropping override of unknown component type 'tag'"}));
    }
    else
    {
        EXPECT_EQ(read.componentOps.Size(), 1u) << "the binary form keeps the blob";
    }
}

TEST_P(SceneStreamRecords, CountBeyondTheLimitFailsTheRead)
{
    bool const xml = GetParam();
    Scene::PendingPrefabInstance read;
    foundation::testing::LogCapture log;
    // Writes an intact, empty record; the damage is done afterwards on the finished bytes,
    // separately for each encoding.
    auto damaged = [&](core::ISerializer& s)
    {
        Scene::PendingPrefabInstance empty;
        detail::WritePrefabRecord(s, scene, empty, xml);
    };
    std::string bytes;
    if (xml)
    {
        xml::XmlSerializer writer(core::DefaultAllocator());
        damaged(writer);
        core::BasicString<char8_t> text;
        writer.GetOutput(text);
        bytes = foundation::testing::Text(text);
        std::string const stored = "name=\"members\" count=\"0\"";
        std::size_t const at = bytes.find(stored);
        // The search depends on the exact attribute text the writer produces. If that changes, the
        // test stops here and does not call replace with npos.
        ASSERT_NE(at, std::string::npos) << bytes;
        bytes.replace(at, stored.size(), "name=\"members\" count=\"1048577\"");
    }
    else
    {
        core::MemoryStream memory(core::DefaultAllocator());
        {
            core::BinarySerializer writer(memory, core::SerializeMode::Write);
            damaged(writer);
        }
        bytes.assign(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
        // The "members" count follows 6 Guids, a transform of 10 floats and the placement byte.
        std::size_t const at = 6 * 16 + 10 * 4 + 1;
        // The offset comes to 96 + 40 + 1 = 137. The value is 1048577, the same count as in the
        // XML branch, and is copied in the host's byte order, which therefore has to match the
        // serializer's.
        u32 const count = 0x100001u;
        std::memcpy(&bytes[at], &count, 4);
        // Enough bytes behind it that the serializer's own remaining-bytes check passes.
        bytes.append(std::string(0x100001u, '\0'));
    }
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    SceneStreamReader reader;
    core::ISerializer* serializer = reader.Open(stream);
    ASSERT_NE(serializer, nullptr);
    detail::ReadPrefabRecord(*serializer, scene, read, xml);
    // The list must not be sized from the claimed count before that count is checked.
    EXPECT_TRUE(read.memberSrc.IsEmpty());
    core::ErrorCode const status = static_cast<core::Serializer*>(serializer)->GetStatus();
    if (xml)
    {
        // The XML form already refuses a count above the elements it holds.
        EXPECT_NE(status, core::ErrorCode::Ok);
        return;
    }
    // With the padding in place the serializer itself has no reason to fail, so this status comes
    // from the limit check of the record code.
    EXPECT_EQ(status, core::ErrorCode::InvalidArgument);
    std::vector<std::string> const errors = log.Messages(core::LogLevel::Error, "Scene");
    // Exactly one error is expected, so the failed count must not set off further messages; the
    // assert also guards the access to errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("1048577"), std::string::npos) << errors[0];
}

// Each fixture test runs twice, and the lambda puts Binary or Xml into the test name in place of
// an index.
INSTANTIATE_TEST_SUITE_P(BothEncodings, SceneStreamRecords, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Xml" : "Binary"; });

TEST(SceneStream, PlacementByteOtherThanZeroReadsAsTrue)
{
    Scene scene(core::DefaultAllocator(), u8"placement");
    core::MemoryStream memory(core::DefaultAllocator());
    {
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        Scene::PendingPrefabInstance instance;
        instance.placement = false;
        detail::WritePrefabRecord(writer, scene, instance, false);
    }
    std::string bytes(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
    std::size_t const placementAt = 6 * 16 + 10 * 4;
    // Offset 96 + 40 = 136 should hold the placement byte. Finding the false written above
    // confirms the sum before the byte is changed.
    ASSERT_EQ(bytes[placementAt], 0);
    // 2 is neither of the values a bool is normally stored as, so a reader that compared with 1
    // would return false here.
    bytes[placementAt] = 2;
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    core::BinarySerializer reader(stream, core::SerializeMode::Read);
    Scene::PendingPrefabInstance read;
    // Starts out false, so the true expected below can only have come from the stream.
    read.placement = false;
    detail::ReadPrefabRecord(reader, scene, read, false);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_TRUE(read.placement);
}

TEST(SceneStream, BlanksBeforeAnAngleBracketSelectXml)
{
    struct Case
    {
        std::string bytes;
        SceneStreamEncoding expected;
    };
    // Space, tab, carriage return and line feed are skipped and the next character decides. A
    // stream of blanks alone or an empty one has no bracket and counts as binary, as does a
    // bracket that follows other text.
    Case const cases[] = {
        {" \t\r\n<root/>", SceneStreamEncoding::Xml}, {"<root/>", SceneStreamEncoding::Xml},
        {" \n\t ", SceneStreamEncoding::Binary},      {"", SceneStreamEncoding::Binary},
        {"x<root/>", SceneStreamEncoding::Binary},    {std::string("\xEE\x5C\xC3\xD5", 4), SceneStreamEncoding::Binary},
    };
    for (Case const& c : cases)
    {
        detail::ByteViewStream stream(c.bytes.data(), c.bytes.size());
        stream.Seek(0, core::sys::SeekOrigin::Begin);
        EXPECT_EQ(detail::SniffSceneStreamEncoding(stream), c.expected) << c.bytes;
        // Sniffing has to put the position back, or the reader that follows would start behind the
        // bytes already looked at.
        EXPECT_EQ(stream.Tell(), 0);
    }
}

TEST(SceneStream, ReaderRefusesXmlThatDoesNotParse)
{
    // The line break and bracket select XML, but neither element is closed. Open has to report the
    // failed parse with null and not fall back to binary.
    std::string const text = "\n<root><u32 name=\"magic\">";
    detail::ByteViewStream stream(text.data(), text.size());
    SceneStreamReader reader;
    EXPECT_EQ(reader.Open(stream), nullptr);
}

TEST(SceneStream, ReaderTakesXmlFromTheCurrentPosition)
{
    // From the start the whole stream is the text; past a prefix only the rest is.
    std::string const document = "<root><u32 name=\"magic\">7</u32></root>";
    // The second prefix is 16 characters long and holds a bracket of its own. A reader that
    // started at 0 would meet the letter n and take the stream for binary.
    for (std::string const& prefix : {std::string(), std::string("not xml <at all>")})
    {
        std::string const bytes = prefix + document;
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        stream.Seek(static_cast<core::i64>(prefix.size()), core::sys::SeekOrigin::Begin);
        SceneStreamReader reader;
        core::ISerializer* serializer = reader.Open(stream);
        ASSERT_NE(serializer, nullptr) << prefix;
        EXPECT_EQ(reader.Encoding(), SceneStreamEncoding::Xml);
        // Zero beforehand, so the 7 shows that the value was found under its key.
        u32 magic = 0;
        serializer->Key("magic");
        serializer->Scalar(&magic, core::ScalarKind::U32);
        EXPECT_EQ(magic, 7u) << prefix;
    }
}

TEST(SceneStream, RawVersionReadNeedsTheMagic)
{
    // The length is given because the literal contains zero bytes; without it the string would end
    // after five characters. The four bytes after the magic are 3 in little-endian order, and the
    // text behind them must stay unread.
    std::string const good("\xEE\x5C\xC3\xD5\x03\x00\x00\x00rest", 12);
    detail::ByteViewStream stream(good.data(), good.size());
    EXPECT_EQ(detail::ReadSceneStreamVersion(stream), 3u);
    EXPECT_EQ(stream.Tell(), 8);

    // The first differs from the magic in its last byte alone, the second ends inside the magic,
    // and the third is XML. Each has to give version 0.
    for (std::string const& other :
         {std::string("\xEE\x5C\xC3\xD6\x03\x00\x00\x00", 8), std::string("\xEE\x5C"), std::string("<root/>")})
    {
        // The two extra characters move the start to 2, so going back to the beginning of the
        // stream would not pass for going back to where the read began.
        std::string const prefixed = "ab" + other;
        detail::ByteViewStream bytes(prefixed.data(), prefixed.size());
        bytes.Seek(2, core::sys::SeekOrigin::Begin);
        EXPECT_EQ(detail::ReadSceneStreamVersion(bytes), 0u);
        EXPECT_EQ(bytes.Tell(), 2);
    }
}

TEST(SceneStream, HeaderOfAnotherFormatIsRefusedWithAReSaveHint)
{
    struct Case
    {
        u32 magic;
        u32 version;
        char const* message;
    };
    // A known magic reports the version found, here 2. With a foreign magic the next number means
    // nothing, so the message says version 0 although the bytes hold 3.
    Case const cases[] = {
        {detail::kSceneStreamMagic, 2,
         "scene stream is not in the current format (version 2 - expected 3); re-save it with the build that wrote it"},
        {0x12345678u, 3,
         "scene stream is not in the current format (version 0 - expected 3); re-save it with the build that wrote it"},
    };
    for (Case const& c : cases)
    {
        std::string bytes(8, '\0');
        // Magic at byte 0 and version at byte 4 make up the whole 8-byte header, so the refusal
        // cannot depend on anything behind it.
        std::memcpy(&bytes[0], &c.magic, 4);
        std::memcpy(&bytes[4], &c.version, 4);
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        core::BinarySerializer reader(stream, core::SerializeMode::Read);
        foundation::testing::LogCapture log;
        EXPECT_FALSE(detail::ReadSceneStreamHeader(reader));
        EXPECT_EQ(reader.GetStatus(), core::ErrorCode::NotSupported);
        EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"), (std::vector<std::string>{c.message}));
    }
}

TEST(SceneStream, SubtreeComesInRecordOrder)
{
    Scene scene(core::DefaultAllocator(), u8"tree");
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const a1 = scene.CreateEntity(u8"a1");
    EntityHandle const a2 = scene.CreateEntity(u8"a2");
    // Created last but placed under a1, so it has to come before a2: depth first gives a, a1, a11,
    // a2, while creation order or level by level would give a, a1, a2, a11.
    EntityHandle const a11 = scene.CreateEntity(u8"a11");
    scene.SetParent(a1, a);
    scene.SetParent(a2, a);
    scene.SetParent(a11, a1);
    core::Array<EntityHandle> order;
    detail::CollectSubtree(scene, a, order);
    ASSERT_EQ(order.Size(), 4u);
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(order[1], a1);
    EXPECT_EQ(order[2], a11);
    EXPECT_EQ(order[3], a2);
}

// A component whose payload may end unclean: a value of 1 fails it, 2
// leaves a version scope open. What the serializer showed at the start is
// kept on reading and written after the value.
struct Probe
{
    core::u32 value = 0;
    // These two record the serializer's state at the start of a read, before the payload is
    // touched, and are compared at the end of the blob test.
    core::u32 versionSeen = 0;
    bool okSeen = false;
};

class ProbeManager final : public ComponentManager<Probe>
{
public:
    bool IsSerializable() const override { return true; }
    core::BasicStringView<char8_t> SerializationTypeId() const override { return u8"probe"; }
    void WriteComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        Probe* probe = Get(entity);
        if (probe == nullptr)
            return;
        // Packs version and payload state into one number: version 4 after a failure becomes 104.
        // State left over from an earlier component therefore changes the bytes of this blob.
        core::u32 seen = serializer.Version() + (serializer.IsPayloadOk() ? 0 : 100);
        serializer.Scalar(&probe->value, core::ScalarKind::U32);
        serializer.Scalar(&seen, core::ScalarKind::U32);
        // Comes last, when both numbers are already written, so a spoiled payload still has its
        // full content.
        Spoil(serializer, probe->value);
    }
    void ReadComponent(core::ISerializer& serializer, EntityHandle entity) override
    {
        // The component is created before anything is read, so a payload that fails or ends early
        // still leaves a probe to compare.
        Probe& probe = GetOrAdd(entity);
        probe.versionSeen = serializer.Version();
        probe.okSeen = serializer.IsPayloadOk();
        serializer.Scalar(&probe.value, core::ScalarKind::U32);
        // Uses the value just read, so a blob that was spoiled while being written spoils the
        // reading serializer in the same way.
        Spoil(serializer, probe.value);
    }

private:
    static void Spoil(core::ISerializer& serializer, core::u32 value)
    {
        // Static because its address is handed over and the scope stays open after this function
        // has returned.
        static core::SerializedDataVersion const open{77, 9};
        if (value == 1)
            serializer.FailPayload(core::ErrorCode::InvalidArgument);
        else if (value == 2)
            serializer.PushVersionScope(&open, 1);
    }
};

// One ComponentBlobs through a run of components gives every blob, and
// reads every blob, exactly as a serializer of its own does, also after a
// payload that failed, a version scope left open or a blob cut short.
TEST(SceneStream, BlobsOneAfterAnotherAreThoseOfASerializerEach)
{
    Scene scene(core::DefaultAllocator(), u8"blobs");
    TagManager* tags = scene.AddSystem<TagManager>();
    ProbeManager* probes = scene.AddSystem<ProbeManager>();
    struct Item
    {
        ComponentManagerBase* manager;
        core::u32 value;
        usize cut; // bytes dropped from the blob before reading it back
    };
    // Each disturbance is followed by an item of the same manager that would show its effect:
    // probe 7 after the failing 1, probe 9 after the open scope of 2, tag 11 after the cut tag,
    // and probe 13 after the cut probe.
    Item const items[] = {{probes, 5, 0}, {tags, 6, 0},    {probes, 1, 0}, {probes, 7, 0},
                          {tags, 8, 0},   {probes, 2, 0},  {probes, 9, 0}, {tags, 10, 3},
                          {tags, 11, 0},  {probes, 12, 6}, {probes, 13, 0}};
    // One object serves both loops, so the change from writing to reading is covered as well.
    detail::ComponentBlobs blobs;
    std::vector<core::Array<core::u8>> written;
    for (Item const& item : items)
    {
        EntityHandle const entity = scene.CreateEntity(u8"source");
        if (item.manager == tags)
        {
            Tag& tag = tags->Add(entity);
            tag.value = static_cast<core::i32>(item.value);
            tag.label = core::BasicString<char8_t>(u8"label");
        }
        else
        {
            probes->Add(entity).value = item.value;
        }
        core::Array<core::u8> own;
        // The separate call gives the expected bytes. Both blobs come from the same unchanged
        // entity, so a difference can only lie in the serializer's state.
        detail::ComponentToBlob(*item.manager, entity, own);
        written.emplace_back();
        blobs.Write(*item.manager, entity, written.back());
        EXPECT_EQ(std::vector<core::u8>(written.back().Data(), written.back().Data() + written.back().Size()),
                  std::vector<core::u8>(own.Data(), own.Data() + own.Size()))
            << "value " << item.value;
    }
    for (usize i = 0; i < std::size(items); ++i)
    {
        Item const& item = items[i];
        // The cut shortens the view and leaves the stored blob alone. A probe writes two u32
        // values, 8 bytes, of which it reads back the first, so a cut of 6 reaches into the number
        // it needs.
        core::Span<core::u8 const> const blob(written[i].Data(), written[i].Size() - item.cut);
        // Two new entities keep the reads apart: neither finds a component left by the other.
        EntityHandle const fresh = scene.CreateEntity(u8"fresh");
        EntityHandle const reused = scene.CreateEntity(u8"reused");
        // The results are compared with each other and not with Ok, because spoiled and cut blobs
        // may fail, as long as both ways fail alike.
        EXPECT_EQ(blobs.Read(*item.manager, reused, blob), detail::ComponentFromBlob(*item.manager, fresh, blob))
            << "value " << item.value;
        if (item.manager == tags)
        {
            EXPECT_EQ(tags->Get(reused)->value, tags->Get(fresh)->value) << "value " << item.value;
            EXPECT_EQ(tags->Get(reused)->label.View(), tags->Get(fresh)->label.View()) << "value " << item.value;
            continue;
        }
        EXPECT_EQ(probes->Get(reused)->value, probes->Get(fresh)->value) << "value " << item.value;
        // An open version scope or a failure carried over from the item before would show here
        // even where the value itself was read correctly.
        EXPECT_EQ(probes->Get(reused)->versionSeen, probes->Get(fresh)->versionSeen) << "value " << item.value;
        EXPECT_EQ(probes->Get(reused)->okSeen, probes->Get(fresh)->okSeen) << "value " << item.value;
    }
}

} // namespace
} // namespace foundation::scene
