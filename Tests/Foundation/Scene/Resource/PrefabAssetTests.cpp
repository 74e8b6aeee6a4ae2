/*
 * Prefabs are followed from raw bytes to a loaded resource: how the encoding is detected, how the
 * payload is read as a stream, how nested payloads are limited, and how the factory turns authored
 * text into binary. The plain tests build PrefabResource objects straight from short strings. The
 * fixture tests write a small scene as XML and pass it through a factory, either directly or by
 * way of the resource manager. The last test checks the module record that offers the factory and
 * the type registration.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Threading/TaskPool.h"
#include "Foundation/Resource/ResourceHandle.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/SceneResourceModule.h"
#include "Foundation/Scene/Scene.h"
#include "Support/LogCapture.h"
#include "Support/PrefabWorld.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using foundation::testing::LogCapture;
using testing::TagManager;

// Copies the characters without a terminating null, so the payload size equals the string length.
core::Array<std::byte> BytesOf(std::string const& text)
{
    core::Array<std::byte> bytes;
    bytes.Resize(text.size());
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!text.empty())
        std::memcpy(bytes.Data(), text.data(), text.size());
    return bytes;
}

// Prefabs made here share one name, so the tests tell them apart by id.
core::RefPtr<PrefabResource> Resource(Guid const& id, std::string const& payload)
{
    return core::MakeRef<PrefabResource>(core::DefaultAllocator(), core::DefaultAllocator(), id, u8"prefab",
                                         BytesOf(payload));
}

TEST(PrefabResourceRecord, EncodingIsTheFirstNonBlankByte)
{
    // Blanks, tabs and line breaks are skipped before the "<" that marks XML. A payload that is
    // empty or all blanks has no such byte and counts as binary.
    EXPECT_EQ(Resource(Guid(1, 1), " \t\r\n<root/>")->Encoding(), SceneStreamEncoding::Xml);
    EXPECT_EQ(Resource(Guid(1, 1), "")->Encoding(), SceneStreamEncoding::Binary);
    EXPECT_EQ(Resource(Guid(1, 1), "  ")->Encoding(), SceneStreamEncoding::Binary);
    EXPECT_EQ(Resource(Guid(1, 1), "\xEE\x5C")->Encoding(), SceneStreamEncoding::Binary);
    EXPECT_STREQ(PrefabResource::StaticType().name, "PrefabResource");
    EXPECT_EQ(PrefabResource::StaticType().base, &core::Object::StaticType());
    EXPECT_STREQ(PrefabDocument::StaticType().typeNamespace, "rtti::scene");
}

TEST(PrefabPayloadStreamRules, SeeksStayInsideThePayload)
{
    core::RefPtr<PrefabResource> prefab = Resource(Guid(1, 1), "abcdef");
    core::UniquePtr<core::IStream> stream = prefab->OpenPayload();
    EXPECT_EQ(stream->Size(), 6);
    // The end is a valid position: offset 6 in a payload of six bytes, where a read gives 0 bytes.
    EXPECT_EQ(stream->Seek(0, core::sys::SeekOrigin::End), 6);
    char buffer[4] = {};
    EXPECT_EQ(stream->Read(buffer, 4), 0u);
    EXPECT_EQ(stream->Seek(2, core::sys::SeekOrigin::Begin), 2);
    // The targets would be 7 and -1, both outside 0 to 6. A refused seek returns -1 and leaves the
    // position where it was, so Tell still gives 2.
    EXPECT_EQ(stream->Seek(1, core::sys::SeekOrigin::End), -1);
    EXPECT_EQ(stream->Seek(-1, core::sys::SeekOrigin::Begin), -1);
    EXPECT_EQ(stream->Tell(), 2);
    EXPECT_EQ(stream->Seek(1, core::sys::SeekOrigin::Current), 3);
    // From offset 3 only "def" is left, so a request for four bytes gives three.
    EXPECT_EQ(stream->Read(buffer, 4), 3u);
    EXPECT_EQ(std::string(buffer, 3), "def");
    // The payload is read-only: a write takes no bytes.
    EXPECT_EQ(stream->Write("x", 1), 0u);
}

TEST(PrefabPayloadSet, RefusesSelfNestingAndDepthBeyondSixteen)
{
    PrefabPayloads payloads(nullptr);
    std::vector<core::RefPtr<PrefabResource>> prefabs;
    // A nesting level lasts as long as its stream, so the streams are kept here to hold all
    // sixteen levels open.
    std::vector<core::UniquePtr<core::IStream>> streams;
    for (u64 i = 0; i < PrefabPayloads::kMaxDepth; ++i)
    {
        // Each id differs, so the self-nesting check stays out of the way and only depth is
        // tested.
        prefabs.push_back(Resource(Guid(7, i), "x"));
        streams.push_back(payloads.Open(prefabs.back().Get()));
        ASSERT_TRUE(streams.back()) << i;
    }
    EXPECT_EQ(payloads.Depth(), 16u);
    core::RefPtr<PrefabResource> deeper = Resource(Guid(8, 8), "x");
    LogCapture log;
    // Open and MayOpen each log their refusal, which is why the same warning is expected twice.
    EXPECT_FALSE(payloads.Open(deeper.Get()));
    EXPECT_FALSE(payloads.MayOpen(Guid(8, 8)));
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"PrefabPayloads: a prefab is nested deeper than 16; refused",
                                        "PrefabPayloads: a prefab is nested deeper than 16; refused"}));
    // Destroying the innermost stream frees its level, which takes the depth from 16 to 15 and
    // leaves room for one more.
    streams.pop_back();
    EXPECT_EQ(payloads.Depth(), 15u);
    // The returned stream is a temporary that ends with this statement, so the depth is back at 15
    // on the next line.
    EXPECT_TRUE(payloads.Open(deeper.Get()));
    EXPECT_EQ(payloads.Depth(), 15u) << "the stream closed again at once";

    // Without this the two depth warnings would still be in the list compared below.
    log.lines.clear();
    // The front prefab is the outermost level, so the check has to look at every open level, not
    // just the direct parent. Depth is 15 here, so the depth limit cannot be the cause.
    EXPECT_FALSE(payloads.Open(prefabs.front().Get()));
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"PrefabPayloads: a prefab nests itself; its nested instance was refused"}));
    // The cast picks the overload that takes a prefab pointer.
    EXPECT_FALSE(payloads.Open(static_cast<PrefabResource*>(nullptr)));
    EXPECT_FALSE(payloads.Open(Guid(9, 9))) << "nothing to load without a manager";
    EXPECT_EQ(payloads.Load(Guid(9, 9)), nullptr);
}

TEST(PrefabPayloadSet, ClosingRemovesTheLaterOccurrence)
{
    PrefabPayloads payloads(nullptr);
    core::RefPtr<PrefabResource> a = Resource(Guid(1, 0), "a");
    core::RefPtr<PrefabResource> b = Resource(Guid(2, 0), "b");
    core::UniquePtr<core::IStream> first = payloads.OpenLoaded(*a);
    core::UniquePtr<core::IStream> middle = payloads.OpenLoaded(*b);
    // OpenLoaded accepts a prefab that is already open, where Open would refuse it. The open
    // levels are now a, b, a.
    core::UniquePtr<core::IStream> second = payloads.OpenLoaded(*a);
    EXPECT_EQ(payloads.Depth(), 3u);
    // Closing an id that is not open changes nothing.
    payloads.Closed(Guid(3, 0));
    EXPECT_EQ(payloads.Depth(), 3u);
    second.Reset();
    // b is now the last entry, so refusing b means it is still there.
    EXPECT_FALSE(payloads.MayOpen(Guid(2, 0)));
    // With b closed as well, only the first a is left: a is still refused and b may be opened
    // again.
    middle.Reset();
    EXPECT_EQ(payloads.Depth(), 1u);
    EXPECT_FALSE(payloads.MayOpen(Guid(1, 0))) << "the first occurrence stays";
    EXPECT_TRUE(payloads.MayOpen(Guid(2, 0)));
}

class PrefabFactoryTest : public testing::PrefabWorld
{
protected:
    // Gives the XML bytes of a scene with one tagged entity. With unknownComponent set, the entity
    // also carries a "foreign" component that is stored as raw text because no manager reads it.
    std::string AuthoredXml(bool unknownComponent)
    {
        Scene authored(core::DefaultAllocator(), u8"crate");
        // The systems must be in place first, as the TagManager is used below without a null
        // check.
        testing::ComposeTestScene(authored);
        EntityHandle const root = authored.CreateEntity(u8"crate");
        authored.GetSystem<TagManager>()->Add(root).value = 8;
        if (unknownComponent)
        {
            Scene::UnresolvedComponent record;
            // The record names its owner by the entity's id, not by its handle.
            record.owner = authored.GetEntityId(root);
            record.serializationId = core::BasicString<char8_t>(u8"foreign");
            // Marks the payload as text, to match the XML that the scene is saved as.
            record.xml = true;
            std::string const text = "<object name=\"data\"/>";
            record.payload.Resize(text.size());
            std::memcpy(record.payload.Data(), text.data(), text.size());
            authored.AddUnresolvedComponent(std::move(record));
        }
        return PrefabBytes(authored, SceneStreamEncoding::Xml);
    }
};

TEST_F(PrefabFactoryTest, XmlPayloadsTurnBinaryWithAComposer)
{
    std::string const xml = AuthoredXml(false);
    AddPrefab(u8"crate", Guid(1, 1), xml);
    core::RefPtr<resource::ResourceHandle> handle = manager->Bind(PrefabResource::StaticType(), Guid(1, 1));
    auto* prefab = static_cast<PrefabResource*>(handle->Get());
    ASSERT_NE(prefab, nullptr);
    // The asset was stored as XML, so binary here shows that the conversion ran during the load.
    EXPECT_EQ(prefab->Encoding(), SceneStreamEncoding::Binary);
    EXPECT_EQ(prefab->Id(), Guid(1, 1));
    EXPECT_EQ(foundation::testing::Text(prefab->Name()), "crate");

    // Without a composer the factory cannot convert: it hands back the very same object, hence the
    // pointer comparison, and logs nothing.
    PrefabFactory bare(core::DefaultAllocator(), nullptr);
    core::RefPtr<PrefabResource> text = Resource(Guid(2, 2), xml);
    LogCapture log;
    EXPECT_EQ(bare.ToBinary(core::RefPtr<core::Object>(text)).Get(), text.Get());
    EXPECT_TRUE(log.lines.empty());
    // An object that is not a prefab passes through unchanged even when a composer is there.
    core::RefPtr<core::Object> other = core::MakeRef<core::Object>(core::DefaultAllocator());
    PrefabFactory composed(core::DefaultAllocator(), &composer);
    EXPECT_EQ(composed.ToBinary(other).Get(), other.Get());
}

TEST_F(PrefabFactoryTest, PrefabWithComponentsNobodyReadsStaysText)
{
    core::RefPtr<PrefabResource> text = Resource(Guid(3, 3), AuthoredXml(true));
    PrefabFactory composed(core::DefaultAllocator(), &composer);
    LogCapture log;
    // One component without a manager is enough to keep the whole prefab as text. The same object
    // comes back, and the log line gives the count, 1 for the single "foreign" record.
    EXPECT_EQ(composed.ToBinary(core::RefPtr<core::Object>(text)).Get(), text.Get());
    EXPECT_EQ(
        log.Messages(core::LogLevel::Info, "Scene"),
        (std::vector<std::string>{"PrefabFactory: a prefab kept as text, 1 of its components have no manager here"}));
}

TEST_F(PrefabFactoryTest, AssetsOfOtherTypesOrWithoutPayloadGiveNoProduct)
{
    std::string const bytes = AuthoredXml(false);
    std::string const empty;
    PrefabFactory factory(core::DefaultAllocator(), &composer);
    // The first two assets carry good bytes under a wrong type name or a wrong namespace, so only
    // the type can be the reason for refusal. The next two have the right type but no stream or an
    // empty one. The last, with the same bytes and the right type, loads.
    EXPECT_FALSE(factory.Load(*AddAsset(u8"scene", Guid(4, 1), u8"SceneDocument", &bytes)));
    EXPECT_FALSE(factory.Load(*AddAsset(u8"elsewhere", Guid(4, 2), u8"PrefabDocument", &bytes, u8"rtti::other")));
    EXPECT_FALSE(factory.Load(*AddAsset(u8"nostream", Guid(4, 3), u8"PrefabDocument", nullptr)));
    EXPECT_FALSE(factory.Load(*AddAsset(u8"empty", Guid(4, 4), u8"PrefabDocument", &empty)));
    EXPECT_TRUE(factory.Load(*AddAsset(u8"good", Guid(4, 5), u8"PrefabDocument", &bytes)));
    EXPECT_TRUE(factory.ReadsAuthoredRecord());
    EXPECT_TRUE(factory.SupportsAsync());
    EXPECT_EQ(&factory.CookedType(), &PrefabDocument::StaticType());
}

TEST_F(PrefabFactoryTest, TwoStageBuildDecodesAndFinalizesThroughTheManager)
{
    AddPrefab(u8"crate", Guid(5, 5), AuthoredXml(false));
    core::TaskPool inline_(core::DefaultAllocator(), 0);
    // The old manager is destroyed before its successor is built, so the two never exist at the
    // same time. The new one is then given the factories before the bind needs them.
    manager.reset();
    manager = std::make_unique<resource::ResourceManager>(core::DefaultAllocator(), *database, &inline_);
    factories.Register(*manager);
    core::RefPtr<resource::ResourceHandle> handle = manager->BindAsync(PrefabResource::StaticType(), Guid(5, 5));
    // The bind alone does not finish the load; the handle stays pending until the manager is
    // pumped.
    EXPECT_EQ(handle->State(), resource::ResourceState::Pending);
    // The limit of ten pumps turns a load that never finishes into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 10 && handle->State() == resource::ResourceState::Pending; ++i)
        manager->Pump(1.0);
    ASSERT_EQ(handle->State(), resource::ResourceState::Ready);
    auto* prefab = static_cast<PrefabResource*>(handle->Get());
    ASSERT_NE(prefab, nullptr);
    EXPECT_EQ(prefab->Encoding(), SceneStreamEncoding::Binary) << "finalized on the main thread";
    // The manager was given a pointer to the pool, which is local to this test, while the manager
    // belongs to the fixture and would outlive it. It has to go first.
    manager.reset();
}

TEST(SceneResourceModuleRecord, OffersThePrefabFactoryAndRegistersTheTypes)
{
    // Must come before the registry lookups at the end, which expect these types to be present.
    RegisterSceneResourceTypes();
    EXPECT_EQ(foundation::testing::Text(kSceneResourceModule.name), "scene");
    // An assertion that stops the test, as the first entry is read right after it.
    ASSERT_EQ(kSceneResourceModule.Factories().Size(), 1u);
    resource::ResourceFactoryDesc const& desc = kSceneResourceModule.Factories()[0];
    EXPECT_EQ(desc.productType(), &PrefabResource::StaticType());
    EXPECT_EQ(desc.sourceType(), &PrefabDocument::StaticType());
    // Offers no services, so the factory is created without a composer, like the bare one in the
    // conversion test.
    resource::NoResourceServices none;
    core::UniquePtr<resource::IResourceFactory> factory = desc.create(core::DefaultAllocator(), none);
    EXPECT_TRUE(factory) << "made without a composer too";
    EXPECT_NE(core::GlobalTypeRegistry().FindByName("rtti::scene", "SceneDocument"), nullptr);
    EXPECT_NE(core::GlobalTypeRegistry().FindByName("rtti::scene", "PrefabResource"), nullptr);
    // Creating by type id shows that both document types can be instantiated, not just found by
    // name.
    EXPECT_TRUE(core::GlobalSerializableRegistry().Create(PrefabDocument::StaticType().id));
    EXPECT_TRUE(core::GlobalSerializableRegistry().Create(SceneDocument::StaticType().id));
}

} // namespace
} // namespace foundation::scene
