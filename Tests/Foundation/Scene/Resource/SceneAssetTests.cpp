/*
 * Turns small scenes into XML or binary bytes, reads them back through the asset loader or the
 * transcoder, and compares values and error codes. The bytes come from a scene written in memory,
 * and the result lands in a separate scene, so a value found there must have travelled through the
 * stream. A component manager has to be added before a load, because a record without one stays in
 * the scene as unresolved. The last test works below whole scenes, on the document records, their
 * type data and the reference operations.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Core/Reflection/TypeData.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/LogCapture.h"
#include "Support/SceneContent.h"
#include "Support/SceneFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using testing::TagManager;
using testing::WriteSceneBytes;

class SceneAssets : public testing::SceneContentTest
{
protected:
    // The authored scene dies on return, so only its bytes reach the caller: one entity, hero,
    // whose tag holds 12.
    std::string Authored(SceneStreamEncoding encoding)
    {
        Scene authored(core::DefaultAllocator(), u8"authored");
        TagManager* tags = authored.AddSystem<TagManager>();
        EntityHandle const e = authored.CreateEntity(u8"hero");
        tags->Add(e).value = 12;
        return WriteSceneBytes(authored, encoding);
    }
};

TEST_F(SceneAssets, LoadsXmlAfterBlankLinesAndBinary)
{
    // Newlines, a space and a tab come before the markup, so the encoding must be recognised past
    // leading blanks rather than from the first byte.
    std::string const xml = "\n\n \t" + Authored(SceneStreamEncoding::Xml);
    std::string const binary = Authored(SceneStreamEncoding::Binary);
    for (std::string const* bytes : {&xml, &binary})
    {
        // The address comparison gives the XML pass Guid(1, 1) and the binary pass Guid(1, 2),
        // which keeps the two assets apart although they share a name.
        content::Instance* asset = AddAsset(u8"level", Guid(1, bytes == &xml ? 1 : 2), u8"SceneDocument", bytes);
        ASSERT_NE(asset, nullptr);
        Scene scene(core::DefaultAllocator(), u8"level");
        TagManager* tags = scene.AddSystem<TagManager>();
        EXPECT_EQ(LoadScene(*asset, scene), core::ErrorCode::Ok);
        EntityHandle const hero = scene.FindEntityByName(u8"hero");
        ASSERT_TRUE(scene.IsValid(hero));
        ASSERT_NE(tags->Get(hero), nullptr);
        EXPECT_EQ(tags->Get(hero)->value, 12);
    }
}

TEST_F(SceneAssets, LoadReportsWhatWentWrong)
{
    Scene scene(core::DefaultAllocator(), u8"level");
    EXPECT_EQ(LoadScene(*AddAsset(u8"nostream", Guid(2, 1), u8"SceneDocument", nullptr), scene),
              core::ErrorCode::NotFound);
    // The first non-blank character is an angle bracket, so this is taken for XML and then fails
    // as unclosed markup: Internal, not NotSupported.
    std::string const broken = "  <root><u32 name=\"magic\">";
    EXPECT_EQ(LoadScene(*AddAsset(u8"broken", Guid(2, 2), u8"SceneDocument", &broken), scene),
              core::ErrorCode::Internal);
    // Without an opening angle bracket the text is read as binary, and its first bytes do not
    // match the current header.
    std::string const other = "not a scene";
    // Capture begins after the two earlier failures, so the single Error line counted below
    // belongs to this load.
    foundation::testing::LogCapture log;
    EXPECT_EQ(LoadScene(*AddAsset(u8"other", Guid(2, 3), u8"SceneDocument", &other), scene),
              core::ErrorCode::NotSupported);
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene").size(), 1u);
}

TEST(SceneTranscode, BinaryInputPassesAsItIsAndXmlTurnsBinary)
{
    Scene empty(core::DefaultAllocator(), u8"empty");
    // The space after the second escape also ends it; a hex digit there would be taken into the
    // escape.
    std::string const garbage = "\x01\x02 not a scene at all";
    detail::ByteViewStream stream(garbage.data(), garbage.size());
    // Transcoding starts at the stream's current position. Of 21 bytes the first 2 are skipped and
    // 19 come out, leading space included, so looking for the encoding must not use up any bytes.
    stream.Seek(2, core::sys::SeekOrigin::Begin);
    auto passed = TranscodeSceneStreamToBinary(stream, empty, true);
    ASSERT_TRUE(passed.HasValue());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(passed.Value().Data()), passed.Value().Size()),
              garbage.substr(2));
    // Empty input counts as success with empty output, not as an error.
    detail::ByteViewStream nothing(nullptr, 0);
    auto none = TranscodeSceneStreamToBinary(nothing, empty, true);
    ASSERT_TRUE(none.HasValue());
    EXPECT_TRUE(none.Value().IsEmpty());

    Scene authored(core::DefaultAllocator(), u8"authored");
    TagManager* tags = authored.AddSystem<TagManager>();
    tags->Add(authored.CreateEntity(u8"known")).value = 3;
    authored.AddSystem<testing::MarkerManager>()->Add(authored.CreateEntity(u8"marked"));
    std::string const xml = WriteSceneBytes(authored, SceneStreamEncoding::Xml);
    Scene target(core::DefaultAllocator(), u8"target");
    // Only tags have a manager here, so "known" resolves while the marker on "marked" cannot.
    target.AddSystem<TagManager>();
    detail::ByteViewStream text(xml.data(), xml.size());
    foundation::testing::LogCapture log;
    // XML is transcoded by loading it into the target and writing that out again, which is why the
    // target holds entities afterwards.
    auto transcoded = TranscodeSceneStreamToBinary(text, target, true);
    ASSERT_TRUE(transcoded.HasValue());
    EXPECT_EQ(target.UnresolvedComponents().Size(), 1u) << "the marker record stays in the scene";
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene").size(), 2u) << "kept, then dropped from the output";
    Scene reread(core::DefaultAllocator(), u8"reread");
    TagManager* rereadTags = reread.AddSystem<TagManager>();
    // With a marker manager present, a count of zero shows that the record is absent from the
    // binary stream, not merely unresolved on reading.
    reread.AddSystem<testing::MarkerManager>();
    std::string const binary(reinterpret_cast<char const*>(transcoded.Value().Data()), transcoded.Value().Size());
    ASSERT_EQ(testing::ReadSceneBytes(binary, reread), core::ErrorCode::Ok);
    EXPECT_EQ(rereadTags->ComponentCount(), 1u);
    EXPECT_EQ(reread.GetSystem<testing::MarkerManager>()->ComponentCount(), 0u);

    // Unlike the garbage above, XML has to be parsed before it can be converted, so damage
    // surfaces here as an error.
    std::string const broken = "<root>";
    detail::ByteViewStream bad(broken.data(), broken.size());
    auto refused = TranscodeSceneStreamToBinary(bad, target, true);
    ASSERT_FALSE(refused.HasValue());
    EXPECT_EQ(refused.Error(), core::ErrorCode::Internal);
}

TEST(SceneDocumentRecord, ReflectsAndRoundTripsItsName)
{
    core::TypeInfo const& type = SceneDocument::StaticType();
    EXPECT_STREQ(type.name, "SceneDocument");
    EXPECT_STREQ(type.typeNamespace, "rtti::scene");
    EXPECT_EQ(type.base, &core::ISerializable::StaticType());
    core::Attribute const* display = core::FindAttribute(type.attributes, type.attributeCount, "displayName");
    ASSERT_NE(display, nullptr);
    // The stored type is checked first because the cast below works on untyped data and would not
    // notice a mismatch.
    ASSERT_TRUE(display->value.Is<core::BasicString<char8_t>>());
    EXPECT_EQ(foundation::testing::Text(*static_cast<core::BasicString<char8_t> const*>(display->value.Data())),
              "Scene");
    for (bool xml : {false, true})
    {
        SceneDocument written;
        written.name = core::BasicString<char8_t>(u8"Harbour");
        // A second record follows in the same stream. It reads back correctly only if the first
        // consumed exactly its own data, so reads must keep the order of writes.
        PrefabDocument prefab;
        prefab.name = core::BasicString<char8_t>(u8"Barrel");
        std::string bytes;
        if (xml)
        {
            xml::XmlSerializer writer(core::DefaultAllocator());
            written.Serialize(writer);
            prefab.Serialize(writer);
            core::BasicString<char8_t> text;
            writer.GetOutput(text);
            bytes = foundation::testing::Text(text);
        }
        else
        {
            core::MemoryStream memory(core::DefaultAllocator());
            {
                // The inner scope ends the writer before the memory stream's bytes are copied.
                core::BinarySerializer writer(memory, core::SerializeMode::Write);
                written.Serialize(writer);
                prefab.Serialize(writer);
            }
            bytes.assign(reinterpret_cast<char const*>(memory.Bytes().Data()), memory.Bytes().Size());
        }
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        // The reader is not told which encoding was used; it has to find out from the bytes.
        detail::SceneStreamReader reader;
        core::ISerializer* serializer = reader.Open(stream);
        ASSERT_NE(serializer, nullptr);
        SceneDocument read;
        read.Serialize(*serializer);
        EXPECT_EQ(foundation::testing::Text(read.name), "Harbour");
        PrefabDocument readPrefab;
        readPrefab.Serialize(*serializer);
        EXPECT_EQ(foundation::testing::Text(readPrefab.name), "Barrel");
        EXPECT_TRUE(static_cast<core::Serializer*>(serializer)->IsOk());
    }

    SceneRef reference;
    EXPECT_FALSE(reference.IsSet());
    core::ReferenceOps const& ops = core::ReferenceTraits<SceneRef>::Ops();
    // The operations take the reference by address and set only its Guid. That alone makes IsSet
    // true, with no document loaded.
    ops.setGuid(&reference, Guid(4, 5));
    EXPECT_TRUE(reference.IsSet());
    EXPECT_EQ(ops.guidOf(&reference), Guid(4, 5));
    // Unbinding leaves the identity in place: the id is still Guid(4, 5) afterwards.
    ops.unbind(&reference);
    EXPECT_EQ(reference.id, Guid(4, 5));
    EXPECT_EQ(ops.targetType(), &SceneDocument::StaticType());
}

} // namespace
} // namespace foundation::scene
