// One scene with awkward values written in both encodings: each stream loads
// back what was saved, the two loads agree with each other, and a cut stream
// never reads as a whole scene.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneAsset.h"
#include "Foundation/Scene/Resource/ScenePrefabResolve.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneSnapshot.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/EntityNames.h"
#include "Support/LogCapture.h"
#include "Support/PrefabWorld.h"
#include "Support/SceneFiles.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using testing::Marker;
using testing::MarkerManager;
using testing::Tag;
using testing::TagManager;

float Bits(std::uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

std::uint32_t BitsOf(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// XML holds a float as its shortest decimal text, and a NaN's text keeps
// only its sign: such a stream reads every NaN back as the quiet one.
bool g_quietNaNs = false;

std::uint32_t StoredBits(float value)
{
    std::uint32_t const bits = BitsOf(value);
    if (g_quietNaNs && value != value)
        return (bits & 0x80000000u) | 0x7FC00000u;
    return bits;
}

// Floats whose text form is easy to get wrong: NaNs with payloads and
// signs, signed zero, the smallest denormals, infinities and the extremes.
std::vector<float> const kAwkwardFloats = {
    Bits(0x7FC12345u), Bits(0xFFC00001u), Bits(0x7F800001u), -0.0f,           Bits(0x00000001u),
    Bits(0x807FFFFFu), Bits(0x7F800000u), Bits(0xFF800000u), Bits(0x7F7FFFFFu), Bits(0x00800000u),
    0.1f,              -1.0f / 3.0f,      16777217.0f,       1e-38f,            Bits(0x3F800001u),
};

std::u8string AsU8(std::string const& text)
{
    return std::u8string(text.begin(), text.end());
}

// A dump of everything the loaded scene holds, floats as their bits, in
// pre-order; two scenes that agree on it agree on every saved value.
std::string Dump(Scene& scene, bool quietNaNs = false)
{
    g_quietNaNs = quietNaNs;
    std::ostringstream out;
    out << foundation::testing::Text(scene.Name()) << "\n";
    auto const* tags = scene.GetSystem<TagManager>();
    auto const* markers = scene.GetSystem<MarkerManager>();
    std::vector<EntityHandle> stack;
    for (EntityHandle e = scene.GetFirstRoot(); scene.IsValid(e); e = scene.GetNextSibling(e))
        stack.push_back(e);
    std::vector<EntityHandle> order;
    // Pre-order without recursion: children pushed in reverse.
    std::vector<EntityHandle> pending(stack.rbegin(), stack.rend());
    while (!pending.empty())
    {
        EntityHandle const e = pending.back();
        pending.pop_back();
        order.push_back(e);
        std::vector<EntityHandle> children;
        for (EntityHandle c = scene.GetFirstChild(e); scene.IsValid(c); c = scene.GetNextSibling(c))
            children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    for (EntityHandle const e : order)
    {
        core::Guid const id = scene.GetEntityId(e);
        EntityHandle const parent = scene.GetParent(e);
        core::Guid const parentId = scene.IsValid(parent) ? scene.GetEntityId(parent) : core::Guid();
        out << std::hex << id.high << ":" << id.low << " parent " << parentId.high << ":" << parentId.low << std::dec
            << " [" << testing::Name(scene, e) << "] active " << scene.IsActive(e);
        core::Transform const t = scene.GetLocalTransform(e);
        float const values[] = {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y,
                                t.rotation.z, t.rotation.w, t.scale.x,    t.scale.y,    t.scale.z};
        for (float const v : values)
            out << " " << std::hex << StoredBits(v) << std::dec;
        if (Tag const* tag = tags->Get(e))
        {
            out << " tag " << tag->value << " [" << foundation::testing::Text(tag->label) << "] -> "
                << std::hex << tag->target.Id().high << ":" << tag->target.Id().low << std::dec;
            for (EntityRef const& link : tag->links)
                out << " " << std::hex << link.Id().high << ":" << link.Id().low << std::dec;
        }
        if (Marker const* marker = markers->Get(e))
            out << " marker " << std::hex << StoredBits(marker->weight) << std::dec;
        out << "\n";
    }
    return out.str();
}

class SceneEncodings : public ::testing::Test
{
protected:
    Scene scene{core::DefaultAllocator(), u8"d\u00e9j\u00e0 <vu> & \"m\u00eame\" 'l\u00e0' \U0001F600"};
    TagManager* tags = scene.AddSystem<TagManager>();
    MarkerManager* markers = scene.AddSystem<MarkerManager>();

    void SetUp() override
    {
        std::vector<std::string> const names = {
            "root",
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xAE",
            "  leading and trailing  ",
            "a<b>&c\"d'e",
            "tab\there, line\nbreak, return\r\nend",
            "]]> <!-- not a comment --> &amp;",
            std::string(5000, 'x') + "\xC3\xA9",
            "",
        };
        std::vector<EntityHandle> made;
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            EntityHandle const e = scene.CreateEntity(core::BasicStringView<char8_t>(AsU8(names[i]).c_str()));
            made.push_back(e);
            // A chain with a branch: 0 <- 1 <- 2, 0 <- 3, 3 <- 4 <- 5, roots 6 and 7.
            static int const parents[] = {-1, 0, 1, 0, 3, 4, -1, -1};
            if (parents[i] >= 0)
                scene.SetParent(e, made[static_cast<std::size_t>(parents[i])]);
            core::Transform t;
            float* slots[] = {&t.position.x, &t.position.y, &t.position.z, &t.rotation.x, &t.rotation.y,
                              &t.rotation.z, &t.rotation.w, &t.scale.x,    &t.scale.y,    &t.scale.z};
            for (std::size_t k = 0; k < 10; ++k)
                *slots[k] = kAwkwardFloats[(i * 10 + k) % kAwkwardFloats.size()];
            scene.SetLocalTransform(e, t);
            markers->Add(e).weight = kAwkwardFloats[(i * 3 + 1) % kAwkwardFloats.size()];
        }
        scene.MoveBefore(made[3], made[1]);
        scene.SetActive(made[4], false);
        Tag& tag = tags->Add(made[2]);
        tag.value = INT32_MIN;
        tag.label = core::BasicString<char8_t>(AsU8(names[4] + names[1] + std::string(3000, '&')).c_str());
        tag.target = EntityRef(scene.GetEntityId(made[6]));
        tag.links.PushBack(EntityRef(core::Guid(~0ull, 1)));
        Tag& second = tags->Add(made[5]);
        second.value = INT32_MAX;
        second.label = core::BasicString<char8_t>(AsU8(names[3]).c_str());
    }

    std::string Load(std::string const& bytes, bool quietNaNs = false)
    {
        Scene loaded(core::DefaultAllocator(), u8"");
        loaded.AddSystem<TagManager>();
        loaded.AddSystem<MarkerManager>();
        EXPECT_EQ(testing::ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
        return Dump(loaded, quietNaNs);
    }
};

TEST_F(SceneEncodings, BothEncodingsLoadBackTheSavedSceneBitForBit)
{
    std::string const saved = Dump(scene);
    std::string const xml = testing::WriteSceneBytes(scene, SceneStreamEncoding::Xml);
    std::string const binary = testing::WriteSceneBytes(scene, SceneStreamEncoding::Binary);
    EXPECT_EQ(Load(binary), saved);
    std::string const fromXml = Load(xml, true);
    EXPECT_EQ(fromXml, Dump(scene, true));
    EXPECT_EQ(fromXml, Load(binary, true));

    // Transcoded to binary, the XML stream is the scene it reads as.
    Scene target(core::DefaultAllocator(), u8"");
    target.AddSystem<TagManager>();
    target.AddSystem<MarkerManager>();
    detail::ByteViewStream text(xml.data(), xml.size());
    auto transcoded = TranscodeSceneStreamToBinary(text, target, true);
    ASSERT_TRUE(transcoded.HasValue());
    std::string const transcodedBytes(reinterpret_cast<char const*>(transcoded.Value().Data()),
                                      transcoded.Value().Size());
    EXPECT_EQ(Load(transcodedBytes, true), fromXml);
    EXPECT_EQ(transcodedBytes.size(), binary.size());
}

// Every cut of the stream short of its end fails the read; in XML only a cut
// that drops nothing but trailing blanks may read, and then as the whole.
TEST_F(SceneEncodings, CutStreamsNeverReadAsAScene)
{
    // The long texts only lengthen the walk over every cut.
    for (u32 i = 0; i < 8; ++i)
        if (EntityHandle const e{i, 1}; scene.IsValid(e) && scene.GetEntityName(e).Size() > 100)
            scene.SetEntityName(e, u8"was long");
    for (EntityHandle const owner : tags->OwnerHandles())
        tags->Get(owner)->label = core::BasicString<char8_t>(u8"a<b & \"c\"");
    for (SceneStreamEncoding const encoding : {SceneStreamEncoding::Binary, SceneStreamEncoding::Xml})
    {
        std::string const bytes = testing::WriteSceneBytes(scene, encoding);
        for (std::size_t size = 0; size < bytes.size(); ++size)
        {
            Scene loaded(core::DefaultAllocator(), u8"");
            loaded.AddSystem<TagManager>();
            loaded.AddSystem<MarkerManager>();
            foundation::testing::LogCapture log;
            core::ErrorCode const status = testing::ReadSceneBytes(bytes.substr(0, size), loaded);
            bool const onlyBlanksDropped = bytes.find_first_not_of(" \t\r\n", size) == std::string::npos;
            if (onlyBlanksDropped)
                EXPECT_EQ(Dump(loaded, encoding == SceneStreamEncoding::Xml), Dump(scene, encoding == SceneStreamEncoding::Xml)) << testing::EncodingName(encoding) << " cut to " << size;
            else
                EXPECT_NE(status, core::ErrorCode::Ok) << testing::EncodingName(encoding) << " cut to " << size;
        }
    }
}

// Flipped bytes: in the binary header the read is refused as not current
// with its Error line; elsewhere a damaged stream either fails or reads as
// a scene that saves and reads again.
TEST_F(SceneEncodings, FlippedBytesAreRefusedOrReadAsAScene)
{
    for (u32 i = 0; i < 8; ++i)
        if (EntityHandle const e{i, 1}; scene.IsValid(e) && scene.GetEntityName(e).Size() > 100)
            scene.SetEntityName(e, u8"was long");
    for (EntityHandle const owner : tags->OwnerHandles())
        tags->Get(owner)->label = core::BasicString<char8_t>(u8"short");
    for (SceneStreamEncoding const encoding : {SceneStreamEncoding::Binary, SceneStreamEncoding::Xml})
    {
        std::string const bytes = testing::WriteSceneBytes(scene, encoding);
        for (std::size_t at = 0; at < bytes.size(); ++at)
        {
            // Text is damaged enough by one low bit per byte.
            std::vector<unsigned char> const masks = encoding == SceneStreamEncoding::Binary
                                                         ? std::vector<unsigned char>{0x01, 0x80, 0xFF}
                                                         : std::vector<unsigned char>{0x01};
            for (unsigned char const mask : masks)
            {
                std::string damaged = bytes;
                damaged[at] = static_cast<char>(damaged[at] ^ mask);
                Scene loaded(core::DefaultAllocator(), u8"");
                loaded.AddSystem<TagManager>();
                loaded.AddSystem<MarkerManager>();
                foundation::testing::LogCapture log;
                core::ErrorCode const status = testing::ReadSceneBytes(damaged, loaded);
                std::string const where = std::string(testing::EncodingName(encoding)) + " byte " + std::to_string(at) +
                                          " ^ " + std::to_string(mask);
                if (encoding == SceneStreamEncoding::Binary && at < 8)
                {
                    EXPECT_EQ(status, core::ErrorCode::NotSupported) << where;
                    std::vector<std::string> const errors = log.Messages(core::LogLevel::Error, "Scene");
                    ASSERT_EQ(errors.size(), 1u) << where;
                    EXPECT_EQ(errors[0].rfind("scene stream is not in the current format (version ", 0), 0u) << where;
                    EXPECT_EQ(loaded.EntityCount(), 0u) << where;
                    continue;
                }
                if (status != core::ErrorCode::Ok)
                    continue;
                std::string const again = testing::WriteSceneBytes(loaded, encoding);
                Scene reread(core::DefaultAllocator(), u8"");
                reread.AddSystem<TagManager>();
                reread.AddSystem<MarkerManager>();
                EXPECT_EQ(testing::ReadSceneBytes(again, reread), core::ErrorCode::Ok) << where;
                EXPECT_EQ(reread.EntityCount(), loaded.EntityCount()) << where;
            }
        }
    }
}

// Prefab instances with overrides of every kind, a nested prefab among them,
// saved by reference in either encoding and spawned again on load: the
// loaded scene is the edited one, entity for entity and value for value.
class PrefabRoundTrip : public testing::PrefabWorld
{
protected:
    void SetUp() override
    {
        PrefabWorld::SetUp();
        // "lamp": root, "bulb" with a tag, "cord" with a marker.
        Scene lamp(core::DefaultAllocator(), u8"lamp");
        testing::ComposeTestScene(lamp);
        EntityHandle const root = lamp.CreateEntity(core::Guid(50, 0), u8"lamp");
        EntityHandle const bulb = lamp.CreateEntity(core::Guid(50, 1), u8"bulb");
        EntityHandle const cord = lamp.CreateEntity(core::Guid(50, 2), u8"cord");
        lamp.SetParent(bulb, root);
        lamp.SetParent(cord, root);
        Tag& tag = lamp.GetSystem<TagManager>()->Add(bulb);
        tag.value = 60;
        tag.label = core::BasicString<char8_t>(u8"warm");
        tag.target = EntityRef(core::Guid(50, 2));
        lamp.GetSystem<MarkerManager>()->Add(cord).weight = 0.5f;
        core::Transform placed;
        placed.position = {0, 1.25f, 0};
        lamp.SetLocalTransform(bulb, placed);
        AddPrefab(u8"lamp", lampId, PrefabBytes(lamp, SceneStreamEncoding::Binary));

        // "shade" nests a lamp under its root.
        Scene shade(core::DefaultAllocator(), u8"shade");
        testing::ComposeTestScene(shade);
        shade.CreateEntity(core::Guid(70, 0), u8"shade");
        auto nested = core::MakeUnique<Scene::PendingPrefabInstance>(core::DefaultAllocator());
        nested->prefab = lampId;
        nested->parent = core::Guid(70, 0);
        nested->rootLive = core::Guid(71, 0);
        for (u64 i = 0; i < 3; ++i)
        {
            nested->memberSrc.PushBack(core::Guid(50, i));
            nested->memberLive.PushBack(core::Guid(71, i));
        }
        shade.AddPendingPrefabInstance(std::move(nested));
        AddPrefab(u8"shade", shadeId, PrefabBytes(shade, SceneStreamEncoding::Binary));
    }

    EntityHandle Find(Scene& scene, EntityHandle instanceRoot, char const* name)
    {
        std::vector<EntityHandle> pending{instanceRoot};
        while (!pending.empty())
        {
            EntityHandle const e = pending.back();
            pending.pop_back();
            if (testing::Name(scene, e) == name)
                return e;
            for (EntityHandle c = scene.GetFirstChild(e); scene.IsValid(c); c = scene.GetNextSibling(c))
                pending.push_back(c);
        }
        return kInvalidEntity;
    }

    core::Guid const lampId{500, 1};
    core::Guid const shadeId{700, 1};
};

TEST_F(PrefabRoundTrip, InstancesWithOverridesLoadAsTheEditedScene)
{
    auto scene = MakeScene();
    EntityHandle const room = scene->CreateEntity(u8"room");
    EntityHandle const first = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), lampId, room);
    EntityHandle const second = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), lampId, room);
    EntityHandle const shade = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), shadeId, kInvalidEntity);
    ASSERT_TRUE(scene->IsValid(first) && scene->IsValid(second) && scene->IsValid(shade));
    auto* tags = scene->GetSystem<TagManager>();
    auto* markers = scene->GetSystem<MarkerManager>();

    // First lamp: changed values, an added component, a moved member, an
    // entity of the scene's own under a member.
    EntityHandle const firstBulb = Find(*scene, first, "bulb");
    tags->Get(firstBulb)->value = 61;
    tags->Get(firstBulb)->label = core::BasicString<char8_t>(u8"cold \u00e9");
    markers->Add(first).weight = -0.0f;
    core::Transform moved;
    moved.position = {0.5f, 2, -1};
    moved.rotation = core::Quaternion::FromAxisAngle({1, 0, 0}, 0.3f);
    moved.scale = {1, 2, 3};
    scene->SetLocalTransform(firstBulb, moved);
    EntityHandle const moth = scene->CreateEntity(u8"moth");
    scene->SetParent(moth, firstBulb);
    markers->Add(moth).weight = 7;
    scene->SetLocalPosition(first, {3, 0, 0});
    // Second lamp: a removed component and a destroyed member.
    EntityHandle const secondCord = Find(*scene, second, "cord");
    markers->RemoveComponent(secondCord);
    scene->DestroyEntity(Find(*scene, second, "bulb"));
    // The lamp inside the shade: its bulb's tag removed and the cord's weight changed.
    EntityHandle const nestedLamp = Find(*scene, shade, "lamp");
    ASSERT_TRUE(scene->IsValid(nestedLamp));
    tags->RemoveComponent(Find(*scene, nestedLamp, "bulb"));
    markers->Get(Find(*scene, nestedLamp, "cord"))->weight = 0.75f;
    markers->Add(Find(*scene, nestedLamp, "bulb")).weight = 2.5f;
    core::Transform turned;
    turned.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, -1.0f);
    scene->SetLocalTransform(nestedLamp, turned);
    // The shade's own root: a component added, and a second, plain lamp
    // whose cord is gone.
    markers->Add(shade).weight = 0.125f;
    EntityHandle const third = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), lampId, shade);
    ASSERT_TRUE(scene->IsValid(third));
    scene->DestroyEntity(Find(*scene, third, "cord"));
    scene->Update(0.0f);

    // By hand: what the edited scene must hold.
    EXPECT_EQ(tags->Get(firstBulb)->target.Id(), scene->GetEntityId(Find(*scene, first, "cord")));
    EXPECT_EQ(markers->Get(secondCord), nullptr);
    EXPECT_FALSE(scene->IsValid(Find(*scene, second, "bulb")));
    std::string const edited = Dump(*scene);

    for (SceneStreamEncoding const encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        std::string const bytes = testing::WriteSceneBytes(*scene, encoding);
        auto loaded = MakeScene(u8"loaded");
        ASSERT_EQ(testing::ReadSceneBytes(bytes, *loaded), core::ErrorCode::Ok);
        foundation::testing::LogCapture log;
        ResolveScenePrefabs(*loaded, *manager);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().message;
        EXPECT_EQ(loaded->PendingPrefabInstanceCount(), 0u);
        EXPECT_EQ(loaded->PrefabInstanceCount(), scene->PrefabInstanceCount());
        loaded->SetName(scene->Name());
        // An entity of the scene's own under a member is read before the
        // member exists and stays a root; hung back, the rest must match.
        EntityHandle const loadedMoth = loaded->FindEntity(scene->GetEntityId(moth));
        ASSERT_TRUE(loaded->IsValid(loadedMoth));
        EXPECT_TRUE(loaded->GetParent(loadedMoth).IsNull());
        loaded->SetParent(loadedMoth, loaded->FindEntity(scene->GetEntityId(firstBulb)));
        EXPECT_EQ(Dump(*loaded), edited) << testing::EncodingName(encoding);
        // And written again, the same stream.
        EXPECT_EQ(testing::WriteSceneBytes(*loaded, encoding), bytes) << testing::EncodingName(encoding);
    }
}

// A snapshot of the edited scene, restored after further edits, gives the
// snapshot's scene back bit for bit, NaN payloads and members included, and
// so does a second restore.
TEST_F(PrefabRoundTrip, SnapshotRestoresTheCapturedSceneExactly)
{
    auto scene = MakeScene();
    EntityHandle const lamp = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), lampId, kInvalidEntity);
    EntityHandle const shade = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), shadeId, lamp);
    ASSERT_TRUE(scene->IsValid(lamp) && scene->IsValid(shade));
    auto* markers = scene->GetSystem<MarkerManager>();
    EntityHandle const cord = Find(*scene, lamp, "cord");
    markers->Get(cord)->weight = Bits(0x7FC0BEEFu);
    core::Transform odd;
    odd.position = {-0.0f, Bits(0x00000001u), Bits(0xFFC00123u)};
    odd.scale = {Bits(0x7F800000u), 1, -1};
    scene->SetLocalTransform(cord, odd);
    scene->GetSystem<TagManager>()->RemoveComponent(Find(*scene, shade, "bulb"));
    EntityHandle const own = scene->CreateEntity(u8"own \u00fc");
    scene->SetParent(own, Find(*scene, shade, "cord"));
    std::string const captured = Dump(*scene);
    u32 const instances = scene->PrefabInstanceCount();

    core::UniquePtr<SceneSnapshot> const snapshot = SceneSnapshot::Capture(*scene);
    ASSERT_TRUE(snapshot);
    core::Guid const cordId = scene->GetEntityId(cord);
    core::Guid const lampGuid = scene->GetEntityId(lamp);
    core::Guid const shadeGuid = scene->GetEntityId(shade);
    for (int round = 0; round < 2; ++round)
    {
        // Restoring makes new entities: the handles come from the Guids.
        markers->Get(scene->FindEntity(cordId))->weight = 1;
        scene->SetLocalPosition(scene->FindEntity(lampGuid), {9, 9, 9});
        scene->DestroyEntity(scene->FindEntity(shadeGuid));
        scene->CreateEntity(u8"stray");
        EXPECT_EQ(snapshot->Restore(*scene, manager.get()), core::ErrorCode::Ok);
        EXPECT_EQ(Dump(*scene), captured) << "round " << round;
        EXPECT_EQ(scene->PrefabInstanceCount(), instances) << "round " << round;
    }
}

// A prefab payload with a flipped byte either spawns a whole instance or
// leaves the scene as it was.
TEST_F(PrefabRoundTrip, DamagedPayloadsSpawnWholeInstancesOrNothing)
{
    Scene lamp(core::DefaultAllocator(), u8"lamp");
    testing::ComposeTestScene(lamp);
    EntityHandle const root = lamp.CreateEntity(core::Guid(50, 0), u8"lamp");
    EntityHandle const bulb = lamp.CreateEntity(core::Guid(50, 1), u8"bulb");
    lamp.SetParent(bulb, root);
    lamp.GetSystem<TagManager>()->Add(bulb).target = EntityRef(core::Guid(50, 0));
    lamp.GetSystem<MarkerManager>()->Add(root).weight = 3;
    std::string const bytes = PrefabBytes(lamp, SceneStreamEncoding::Binary);
    auto scene = MakeScene();
    scene->CreateEntity(u8"already");
    for (std::size_t at = 0; at < bytes.size(); ++at)
    {
        for (unsigned char const mask : {0x01, 0xFF})
        {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            u32 const entities = scene->EntityCount();
            u32 const instances = scene->PrefabInstanceCount();
            detail::ByteViewStream stream(damaged.data(), damaged.size());
            foundation::testing::LogCapture log;
            EntityHandle const spawned =
                SpawnPrefab(*scene, stream, lampId, kInvalidEntity, nullptr, nullptr, nullptr, true);
            std::string const where = "byte " + std::to_string(at) + " ^ " + std::to_string(mask);
            if (!scene->IsValid(spawned))
            {
                EXPECT_EQ(scene->EntityCount(), entities) << where;
                EXPECT_EQ(scene->PrefabInstanceCount(), instances) << where;
                continue;
            }
            ASSERT_EQ(scene->PrefabInstanceCount(), instances + 1) << where;
            Scene::PrefabInstanceState const& state = *scene->PrefabInstances()[instances];
            EXPECT_EQ(scene->FindEntity(state.root), spawned) << where;
            EXPECT_EQ(scene->EntityCount(), entities + state.memberLive.Size()) << where;
            for (core::Guid const& member : state.memberLive)
                EXPECT_TRUE(scene->IsValid(scene->FindEntity(member))) << where;
            scene->DestroyEntity(spawned);
            for (core::Guid const& member : state.memberLive)
                scene->DestroyEntity(scene->FindEntity(member));
        }
    }
}

// The same saved scene read three times into one scene, one copy's
// entities destroyed between: every live entity keeps a Guid of its own and
// a handle of its own, each instance its own members, and every copy of an
// override lands on its own copy of the member.
// Every live entity reached from the roots.
std::set<std::pair<u32, u32>> LiveHandles(Scene& scene)
{
    std::set<std::pair<u32, u32>> handles;
    std::vector<EntityHandle> pending;
    for (EntityHandle e = scene.GetFirstRoot(); scene.IsValid(e); e = scene.GetNextSibling(e))
        pending.push_back(e);
    while (!pending.empty())
    {
        EntityHandle const e = pending.back();
        pending.pop_back();
        handles.insert({e.index, e.generation});
        for (EntityHandle c = scene.GetFirstChild(e); scene.IsValid(c); c = scene.GetNextSibling(c))
            pending.push_back(c);
    }
    return handles;
}

TEST_F(PrefabRoundTrip, AdditiveLoadsKeepGuidsHandlesAndInstancesApart)
{
    auto source = MakeScene();
    EntityHandle const lamp = PrefabSpawnSystem::SpawnInto(*source, manager.get(), lampId, kInvalidEntity);
    EntityHandle const shade = PrefabSpawnSystem::SpawnInto(*source, manager.get(), shadeId, kInvalidEntity);
    ASSERT_TRUE(source->IsValid(lamp) && source->IsValid(shade));
    source->GetSystem<TagManager>()->Get(Find(*source, lamp, "bulb"))->value = 99;
    source->CreateEntity(u8"plain");
    for (SceneStreamEncoding const encoding : {SceneStreamEncoding::Xml, SceneStreamEncoding::Binary})
    {
        std::string const bytes = testing::WriteSceneBytes(*source, encoding);
        auto scene = MakeScene(u8"world");
        std::vector<std::vector<EntityHandle>> copies;
        for (int load = 0; load < 3; ++load)
        {
            std::set<std::pair<u32, u32>> const before = LiveHandles(*scene);
            foundation::testing::LogCapture log;
            ASSERT_EQ(testing::ReadSceneBytes(bytes, *scene), core::ErrorCode::Ok);
            ResolveScenePrefabs(*scene, *manager);
            // The roots of this copy: its entities whose parent is not one of them.
            std::vector<EntityHandle> added;
            for (auto const& [index, generation] : LiveHandles(*scene))
                if (!before.count({index, generation}))
                    added.push_back(EntityHandle{index, generation});
            EXPECT_EQ(added.size(), 8u) << "load " << load;
            copies.push_back(added);
            if (load == 1)
            {
                for (EntityHandle const e : added)
                    if (scene->IsValid(e) && scene->GetParent(e).IsNull())
                        scene->DestroyEntity(e);
                scene->Update(0.0f);
            }
        }
        // Two live copies of lamp (3), shade (1 + 3) and plain (1).
        EXPECT_EQ(scene->EntityCount(), 2u * 8u) << testing::EncodingName(encoding);
        for (EntityHandle const e : copies[1])
            EXPECT_FALSE(scene->IsValid(e));
        std::set<std::pair<u64, u64>> guids;
        std::set<std::pair<u32, u32>> handles;
        std::vector<EntityHandle> all(copies[0].begin(), copies[0].end());
        all.insert(all.end(), copies[2].begin(), copies[2].end());
        EXPECT_EQ(LiveHandles(*scene).size(), all.size());
        int bulbsWith99 = 0;
        for (EntityHandle const e : all)
        {
            core::Guid const id = scene->GetEntityId(e);
            EXPECT_TRUE(guids.insert({id.high, id.low}).second) << testing::Name(*scene, e);
            EXPECT_TRUE(handles.insert({e.index, e.generation}).second);
            EXPECT_EQ(scene->FindEntity(id), e);
            if (Tag const* tag = scene->GetSystem<TagManager>()->Get(e); tag != nullptr && tag->value == 99)
                ++bulbsWith99;
        }
        EXPECT_EQ(guids.size(), 16u);
        EXPECT_EQ(bulbsWith99, 2) << testing::EncodingName(encoding);
        // Each live instance's members are live entities of that instance alone.
        std::set<std::pair<u64, u64>> members;
        u32 live = 0;
        for (auto const& state : scene->PrefabInstances())
        {
            if (!scene->IsValid(scene->FindEntity(state->root)))
                continue;
            ++live;
            for (core::Guid const& member : state->memberLive)
            {
                EXPECT_TRUE(members.insert({member.high, member.low}).second);
                EXPECT_TRUE(guids.count({member.high, member.low}) == 1) << "member outside the live copies";
            }
        }
        EXPECT_EQ(live, 2u * 3u) << "lamp, shade and the shade's lamp, twice";
    }
}

} // namespace
} // namespace foundation::scene
