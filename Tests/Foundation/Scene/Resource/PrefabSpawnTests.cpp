/*
 * Spawns prefab payloads into a scene and compares the entities, components and instance records
 * that result with what the payload describes. The payloads come either from saving an authored
 * scene or from a PayloadLayout written by hand, which can also express contents such as two roots
 * or repeated Guids. They reach the scene through PrefabSpawnSystem, which finds the payload by
 * the prefab's Guid, or through SpawnPrefab, which reads a stream the test opens. In an instance's
 * record memberSrc and memberLive run in parallel, so an index or a payload Guid leads to the live
 * member. Where a spawn must fail, counts taken before and after show that the scene did not
 * change.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Support/EntityNames.h"
#include "Support/LogCapture.h"
#include "Support/PayloadWriter.h"
#include "Support/PrefabWorld.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using foundation::testing::LogCapture;
using testing::MarkerManager;
using testing::Tag;
using testing::TagManager;

using testing::Children;
using testing::Name;

// Supplies the crate payload and ready-made tag blobs. crateIds is filled by Crate, so a test has
// to call that before it reads them.
class Spawning : public testing::PrefabWorld
{
protected:
    // A crate: the root "crate" (a tag aiming at its lid) with the children
    // "lid" and "box" (a marker).
    std::string Crate(SceneStreamEncoding encoding)
    {
        Scene authored(core::DefaultAllocator(), u8"crate");
        testing::ComposeTestScene(authored);
        authored.SeedIds(11);
        EntityHandle const root = authored.CreateEntity(u8"crate");
        EntityHandle const lid = authored.CreateEntity(u8"lid");
        EntityHandle const box = authored.CreateEntity(u8"box");
        authored.SetParent(lid, root);
        authored.SetParent(box, root);
        authored.SetLocalPosition(lid, {0, 1, 0});
        core::Transform scaled;
        scaled.scale = {3, 3, 3};
        // The root's scale is not 1, so a spawn that replaced the whole transform, instead of the
        // position and rotation alone, would be noticed.
        authored.SetLocalTransform(root, scaled);
        Tag& tag = authored.GetSystem<TagManager>()->Add(root);
        tag.value = 5;
        tag.target = EntityRef(authored.GetEntityId(lid));
        tag.links.PushBack(EntityRef(authored.GetEntityId(box)));
        // No entity of the crate has this Guid. It stands for a reference out of the prefab, which
        // must come through the spawn unchanged.
        tag.links.PushBack(EntityRef(Guid(404, 404)));
        authored.GetSystem<MarkerManager>()->Add(box).weight = 0.5f;
        // Root, lid, box is the order of creation, and the tests expect memberSrc in the same
        // order. Each call overwrites the list.
        crateIds = {authored.GetEntityId(root), authored.GetEntityId(lid), authored.GetEntityId(box)};
        return PrefabBytes(authored, encoding);
    }

    // Lets the real component writer produce the bytes, so hand-made payloads hold the same form
    // as saved ones. The target is written as a payload Guid, and it is the spawn's work to turn
    // it into a scene Guid.
    core::Array<u8> TagBlob(int value, Guid target = Guid())
    {
        Scene scratch(core::DefaultAllocator(), u8"scratch");
        TagManager* tags = scratch.AddSystem<TagManager>();
        EntityHandle const e = scratch.CreateEntity(u8"e");
        tags->Add(e).value = value;
        tags->Get(e)->target = EntityRef(target);
        core::Array<u8> blob;
        detail::ComponentToBlob(*tags, e, blob);
        return blob;
    }

    std::vector<Guid> crateIds;
    Guid const crateId{100, 1};
};

TEST_F(Spawning, SpawnMakesMembersRemapsReferencesAndRecordsBaselines)
{
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Binary, SceneStreamEncoding::Xml})
    {
        // Each encoding is registered under a Guid of its own, (100, 2) for XML and (100, 3) for
        // binary, so the second round cannot pick up the payload of the first.
        Guid const id(100, encoding == SceneStreamEncoding::Xml ? 2 : 3);
        AddPrefab(u8"crate", id, Crate(encoding));
        auto scene = MakeScene();
        PrefabSpawnSystem* spawner = scene->GetSystem<PrefabSpawnSystem>();
        // A unit quaternion, as 0.36 + 0.64 = 1, with a y value that can be recognized on the
        // spawned root.
        core::Quaternion const turned{0, 0.6f, 0, 0.8f};
        EntityHandle const root = spawner->Spawn(id, {4, 5, 6}, turned, kInvalidEntity);
        ASSERT_TRUE(scene->IsValid(root)) << testing::EncodingName(encoding);
        EXPECT_EQ(Name(*scene, root), "crate");
        EXPECT_EQ(Children(*scene, root), (std::vector<std::string>{"lid", "box"}));
        core::Transform const placed = scene->GetLocalTransform(root);
        EXPECT_EQ(placed.position.x, 4.0f);
        EXPECT_EQ(placed.rotation.y, 0.6f);
        EXPECT_EQ(placed.scale.x, 3.0f) << "the payload's scale stays";

        EntityHandle const lid = scene->GetFirstChild(root);
        EntityHandle const box = scene->GetNextSibling(lid);
        Tag const* tag = scene->GetSystem<TagManager>()->Get(root);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->target.Id(), scene->GetEntityId(lid)) << "payload Guids become scene Guids";
        EXPECT_EQ(tag->links[0].Id(), scene->GetEntityId(box));
        EXPECT_EQ(tag->links[1].Id(), Guid(404, 404));
        ASSERT_NE(scene->GetSystem<MarkerManager>()->Get(box), nullptr);

        ASSERT_EQ(scene->PrefabInstanceCount(), 1u);
        Scene::PrefabInstanceState const& state = *scene->PrefabInstances()[0];
        EXPECT_EQ(state.prefab, id);
        EXPECT_EQ(state.root, scene->GetEntityId(root));
        ASSERT_EQ(state.memberSrc.Size(), 3u);
        for (usize i = 0; i < 3; ++i)
            EXPECT_EQ(state.memberSrc[i], crateIds[i]);
        // The root's tag and the box's marker. The lid has no component and so no baseline.
        EXPECT_EQ(state.baselines.Size(), 2u);
        // The crate nests nothing, so it is the only prefab this instance depends on.
        EXPECT_EQ(state.dependencies.Size(), 1u);
        PrefabMemberInfo info;
        ASSERT_TRUE(FindPrefabMember(*scene, scene->GetEntityId(root), info));
        EXPECT_FALSE(IsPrefabComponentOverridden(*scene, info, *scene->GetSystem<TagManager>()))
            << "the baseline holds the remapped references";
    }
}

// Every member's name, own active flag and whole local transform come from
// its record in either form, and a binary payload cut anywhere before the end
// of its components spawns nothing.
TEST_F(Spawning, EveryMemberTakesItsRecordAndACutPayloadSpawnsNothing)
{
    Scene authored(core::DefaultAllocator(), u8"rig");
    testing::ComposeTestScene(authored);
    // A name that differs from the one before and one that repeats it.
    char8_t const* const names[] = {u8"rig", u8"arm", u8"arm"};
    std::vector<EntityHandle> made;
    std::vector<core::Transform> transforms;
    for (int i = 0; i < 3; ++i)
    {
        made.push_back(authored.CreateEntity(names[i]));
        // Makes a chain, each entity below the one before it, so the middle one is both a child
        // and a parent.
        if (i > 0)
            authored.SetParent(made.back(), made[static_cast<std::size_t>(i - 1)]);
        // Member 0 gets the values 1 to 10, member 1 gets 11 to 20 and member 2 gets 21 to 30. All
        // thirty differ, so a swapped field or a transform taken from another record shows. The
        // rotations are not of unit length and are compared exactly, so nothing on the way may
        // normalize them.
        float const f = static_cast<float>(10 * i);
        core::Transform t;
        t.position = {f + 1, f + 2, f + 3};
        t.rotation = {f + 4, f + 5, f + 6, f + 7};
        t.scale = {f + 8, f + 9, f + 10};
        authored.SetLocalTransform(made.back(), t);
        transforms.push_back(t);
        authored.GetSystem<MarkerManager>()->Add(made.back()).weight = f;
    }
    // Only the middle one is switched off, so that its child can show that a member's own flag is
    // what gets stored.
    authored.SetActive(made[1], false);

    // A payload held in memory is read in place, one in another stream
    // value by value.
    struct Case
    {
        SceneStreamEncoding encoding;
        bool inPlace;
    };
    for (Case const c : {Case{SceneStreamEncoding::Binary, true}, Case{SceneStreamEncoding::Binary, false},
                         Case{SceneStreamEncoding::Xml, true}})
    {
        std::string const bytes = PrefabBytes(authored, c.encoding);
        std::string const what =
            std::string(testing::EncodingName(c.encoding)) + (c.inPlace ? " in place" : " streamed");
        // Opens the first size bytes of the payload, so the same helper serves the whole payload
        // and the cut ones. The view borrows the buffer of bytes, which must therefore outlive the
        // stream.
        auto const open = [&](std::size_t size) -> std::unique_ptr<core::IStream>
        {
            if (c.inPlace)
                return std::make_unique<detail::ByteViewStream>(bytes.data(), size);
            auto memory = std::make_unique<core::MemoryStream>(core::DefaultAllocator());
            memory->Write(bytes.data(), size);
            // Writing leaves the position at the end, so without the rewind the spawn would find
            // nothing to read.
            memory->Seek(0, core::sys::SeekOrigin::Begin);
            return memory;
        };
        auto scene = MakeScene();
        std::unique_ptr<core::IStream> stream = open(bytes.size());
        // No asset is added under crateId in this test: the payload comes from the stream, and the
        // Guid only says which prefab the instance belongs to.
        EntityHandle const root =
            SpawnPrefab(*scene, *stream, crateId, kInvalidEntity, nullptr, nullptr, nullptr, true);
        ASSERT_TRUE(scene->IsValid(root)) << what;
        Scene::PrefabInstanceState const& state = *scene->PrefabInstances()[0];
        ASSERT_EQ(state.memberLive.Size(), 3u);
        EXPECT_EQ(state.baselines.Size(), 3u) << what;
        for (usize i = 0; i < 3; ++i)
        {
            EntityHandle const member = scene->FindEntity(state.memberLive[i]);
            EXPECT_EQ(Name(*scene, member), Name(authored, made[i])) << what;
            // Member 2 hangs below the inactive member 1 and is still expected to be active, so
            // this reads each member's own flag and not one inherited from its parents.
            EXPECT_EQ(scene->IsActive(member), i != 1) << i << what;
            core::Transform const& t = transforms[i];
            core::Transform const read = scene->GetLocalTransform(member);
            float const expected[] = {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y,
                                      t.rotation.z, t.rotation.w, t.scale.x,    t.scale.y,    t.scale.z};
            float const got[] = {read.position.x, read.position.y, read.position.z, read.rotation.x, read.rotation.y,
                                 read.rotation.z, read.rotation.w, read.scale.x,    read.scale.y,    read.scale.z};
            for (int k = 0; k < 10; ++k)
                EXPECT_EQ(got[k], expected[k]) << "member " << i << " value " << k << " " << what;
            // The recorded baseline transform must equal the live one right after the spawn, or an
            // untouched member would count as moved.
            EXPECT_TRUE(detail::SameTransform(state.baselineTransforms[i], read)) << i;
            testing::Marker const* marker = scene->GetSystem<MarkerManager>()->Get(member);
            ASSERT_NE(marker, nullptr) << i << what;
            EXPECT_EQ(marker->weight, static_cast<float>(10 * i)) << i << what;
        }
        if (c.encoding != SceneStreamEncoding::Binary)
            continue;
        // After the components come the settings count, the prefab mode and
        // the nested count: 9 bytes whose loss only skips nested instances.
        for (std::size_t cut = 0; cut + 9 < bytes.size(); ++cut)
        {
            // The scene still holds the instance spawned from the whole payload, so a failed spawn
            // must leave the entity count as it was and the instance count at 1.
            u32 const entities = scene->EntityCount();
            std::unique_ptr<core::IStream> shortStream = open(cut);
            LogCapture log;
            EntityHandle const none =
                SpawnPrefab(*scene, *shortStream, crateId, kInvalidEntity, nullptr, nullptr, nullptr, true);
            EXPECT_FALSE(scene->IsValid(none)) << "cut at " << cut << " " << what;
            EXPECT_EQ(scene->EntityCount(), entities) << "cut at " << cut << " " << what;
            EXPECT_EQ(scene->PrefabInstanceCount(), 1u) << "cut at " << cut << " " << what;
        }
    }
}

// Each reference goes to the scene Guid of the member it names, also when
// the same member comes again or an unmapped Guid lies between, and every
// baseline - short, past the writer's inline room, or longer than a shared
// block takes - is the bytes its component writes, a copy of it outliving
// the scene.
TEST_F(Spawning, ReferencesMapMemberByMemberAndBaselinesOfAnySizeHoldTheirBytes)
{
    Guid const unmapped(9, 9);
    struct TagRecord
    {
        Guid owner;
        // The length of the label, not its text. It sets the size of the tag's blob, and with it
        // the size of the baseline.
        std::size_t label;
        Guid target;
        std::vector<Guid> links;
    };
    // The root's links name (1, 2) twice, then (1, 3), (1, 1), the unmapped Guid and (1, 3) again.
    // A lookup that reused its last result for a different Guid, or lost its place after a miss,
    // would give a wrong link. The label lengths 3, 300 and 2000 give the short, middle and long
    // baselines.
    std::vector<TagRecord> const tags = {
        {Guid(1, 1), 3, Guid(1, 2), {Guid(1, 2), Guid(1, 2), Guid(1, 3), Guid(1, 1), unmapped, Guid(1, 3)}},
        {Guid(1, 2), 300, Guid(1, 1), {Guid(1, 1), unmapped, unmapped, Guid(1, 2)}},
        {Guid(1, 3), 2000, Guid(1, 3), {}},
    };
    Scene scratch(core::DefaultAllocator(), u8"scratch");
    testing::ComposeTestScene(scratch);
    testing::PayloadLayout setup;
    setup.entities = {
        {Guid(1, 1), "root", Guid(), {}}, {Guid(1, 2), "a", Guid(1, 1), {}}, {Guid(1, 3), "b", Guid(1, 1), {}}};
    for (TagRecord const& record : tags)
    {
        EntityHandle const e = scratch.CreateEntity(u8"e");
        Tag& tag = scratch.GetSystem<TagManager>()->Add(e);
        tag.label = testing::Text8(std::string(record.label, 'x'));
        tag.target = EntityRef(record.target);
        for (Guid const& link : record.links)
            tag.links.PushBack(EntityRef(link));
        // The record goes in with an empty blob, which the next call fills in place. Nothing may
        // be added to the vector between the two, or back() would name another record.
        setup.components.push_back({record.owner, "tag", {}});
        detail::ComponentToBlob(*scratch.GetSystem<TagManager>(), e, setup.components.back().blob);
    }
    // The markers follow all the tags, so each member owns two components that lie apart in the
    // payload.
    for (TagRecord const& record : tags)
    {
        EntityHandle const e = scratch.CreateEntity(u8"e");
        scratch.GetSystem<MarkerManager>()->Add(e).weight = 2.0f;
        setup.components.push_back({record.owner, "marker", {}});
        detail::ComponentToBlob(*scratch.GetSystem<MarkerManager>(), e, setup.components.back().blob);
    }
    std::string const bytes = testing::BinaryPayload(scratch, setup);

    // Both lists are declared outside the block below so that they outlive the scene. copies holds
    // arrays copied from the baselines, expected holds the same bytes in plain vectors that share
    // nothing with the spawn.
    std::vector<core::Array<u8>> copies;
    std::vector<std::vector<u8>> expected;
    {
        auto scene = MakeScene();
        // Both spawns read the same bytes into one scene, so their members and baselines must stay
        // apart for the removal of the first to leave the second intact.
        for (int spawn = 0; spawn < 2; ++spawn)
        {
            detail::ByteViewStream stream(bytes.data(), bytes.size());
            EntityHandle const root =
                SpawnPrefab(*scene, stream, Guid(5, 5), kInvalidEntity, nullptr, nullptr, nullptr, true);
            ASSERT_TRUE(scene->IsValid(root)) << spawn;
        }
        // The first instance goes: the second keeps its baselines whole.
        scene->DestroyEntity(scene->FindEntity(scene->PrefabInstances()[0]->root));
        // Drops the record of the instance whose root is gone, so index 0 below is the second
        // spawn.
        detail::PrunePrefabInstances(*scene);
        ASSERT_EQ(scene->PrefabInstanceCount(), 1u);
        Scene::PrefabInstanceState const& state = *scene->PrefabInstances()[0];
        ASSERT_EQ(state.memberSrc.Size(), 3u);
        // Leads from a payload Guid to the live one by its index in memberSrc. A Guid that is not
        // found comes back as it is, which is just what is expected of an unmapped link: (9, 9)
        // stays (9, 9).
        auto const live = [&](Guid const& src)
        {
            for (usize i = 0; i < state.memberSrc.Size(); ++i)
                if (state.memberSrc[i] == src)
                    return state.memberLive[i];
            return src;
        };
        for (TagRecord const& record : tags)
        {
            EntityHandle const owner = scene->FindEntity(live(record.owner));
            Tag const* tag = scene->GetSystem<TagManager>()->Get(owner);
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(tag->label.Size(), record.label);
            EXPECT_EQ(tag->target.Id(), live(record.target));
            ASSERT_EQ(tag->links.Size(), record.links.size());
            for (usize k = 0; k < record.links.size(); ++k)
                EXPECT_EQ(tag->links[k].Id(), live(record.links[k])) << "link " << k << " of " << record.label;
        }
        // Three members with a tag and a marker each.
        ASSERT_EQ(state.baselines.Size(), 6u);
        for (Scene::PrefabComponentBaseline const& baseline : state.baselines)
        {
            // Each baseline is checked by writing its live component again through the manager of
            // its type. The bytes match only if the baseline holds the references already mapped
            // to scene Guids.
            ComponentManagerBase* manager = scene->FindManagerBySerializationId(baseline.type.View());
            ASSERT_NE(manager, nullptr);
            core::Array<u8> written;
            detail::ComponentToBlob(*manager, scene->FindEntity(live(baseline.src)), written);
            EXPECT_TRUE(detail::SameBlob(baseline.data, written)) << baseline.data.Size() << " bytes";
            copies.push_back(baseline.data);
            expected.emplace_back(written.Data(), written.Data() + written.Size());
        }
        // The same comparison seen from the other side: freshly spawned members must not count as
        // overridden in either component.
        for (Guid const& member : state.memberLive)
        {
            PrefabMemberInfo info;
            ASSERT_TRUE(FindPrefabMember(*scene, member, info));
            EXPECT_FALSE(IsPrefabComponentOverridden(*scene, info, *scene->GetSystem<TagManager>()));
            EXPECT_FALSE(IsPrefabComponentOverridden(*scene, info, *scene->GetSystem<MarkerManager>()));
        }
    }
    // The scene is gone by now, so this reads the copies with nothing but their own storage behind
    // them.
    for (usize i = 0; i < copies.size(); ++i)
        EXPECT_EQ(std::vector<u8>(copies[i].Data(), copies[i].Data() + copies[i].Size()), expected[i]) << i;
    // Once every buffer of the spawns is gone, a buffer of the same kind
    // asked for on this thread is sound: nothing of a spawn stays behind.
    core::IAllocator& allocator = copies.front().GetAllocator();
    copies.clear();
    core::Array<u8> later(allocator);
    // Writes and reads back the whole new buffer, so that memory still tied to the released ones
    // would have a chance to show.
    later.Resize(40, u8(7));
    EXPECT_EQ(std::vector<u8>(later.Data(), later.Data() + later.Size()), std::vector<u8>(40, 7));
}

// A Guid the payload gives two entities names the later one, for a parent,
// a component's owner and a reference alike, in a small prefab, in ones of
// 64 and 65 entities (the most a spawn keeps in its table on the stack, and
// one more) and in larger ones.
TEST_F(Spawning, ARepeatedPayloadGuidNamesItsLastEntity)
{
    // The payload holds size + 2 entities: the root, size - 1 parts, then "again" and "child". The
    // sizes 62 and 63 thus give the 64 and 65 entities named above, and the others give 6, 72 and
    // 202.
    for (u64 const size : {4u, 62u, 63u, 70u, 200u})
    {
        auto scene = MakeScene();
        testing::PayloadLayout setup;
        setup.entities.push_back({Guid(1, 0), "root", Guid(), {}});
        // The parts form one long chain from the root down. Part 1 is the first entity to carry
        // Guid (1, 1).
        for (u64 i = 1; i < size; ++i)
            setup.entities.push_back({Guid(1, i), "part", Guid(1, i - 1), {}});
        // Repeats the Guid of part 1. From here on (1, 1) must mean this entity, also for records
        // that came earlier in the payload.
        setup.entities.push_back({Guid(1, 1), "again", Guid(1, 0), {}});
        setup.entities.push_back({Guid(1, size), "child", Guid(1, 1), {}});
        // Owner and target both use the repeated Guid, so one record tests both lookups. The next
        // one uses unrepeated Guids as a control: with size 4, part 3 aims at part 2.
        setup.components.push_back({Guid(1, 1), "tag", TagBlob(7, Guid(1, 1))});
        setup.components.push_back({Guid(1, size - 1), "tag", TagBlob(8, Guid(1, 2))});
        std::string const bytes = testing::BinaryPayload(*scene, setup);
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        EntityHandle const root =
            SpawnPrefab(*scene, stream, Guid(5, 5), kInvalidEntity, nullptr, nullptr, nullptr, true);
        ASSERT_TRUE(scene->IsValid(root)) << size;
        Scene::PrefabInstanceState const& state = *scene->PrefabInstances()[0];
        ASSERT_EQ(state.memberLive.Size(), size + 2);
        // memberLive follows the order of the payload, duplicates included. With size 4, index 1
        // is part 1, index 3 the last part, index 4 "again" and index 5 "child".
        EntityHandle const first = scene->FindEntity(state.memberLive[1]);
        EntityHandle const again = scene->FindEntity(state.memberLive[size]);
        EntityHandle const child = scene->FindEntity(state.memberLive[size + 1]);
        EntityHandle const last = scene->FindEntity(state.memberLive[size - 1]);
        EXPECT_EQ(Name(*scene, again), "again");
        EXPECT_EQ(scene->GetParent(child), again) << size;
        // Part 2 stands before "again" in the payload and must still end up below it, so a parent
        // can be settled only once all the entities are known.
        EXPECT_EQ(scene->GetParent(scene->FindEntity(state.memberLive[2])), again) << size;
        TagManager* tags = scene->GetSystem<TagManager>();
        // The earlier holder of the Guid gets no component, and the tag is not given to both.
        EXPECT_EQ(tags->Get(first), nullptr) << size;
        ASSERT_NE(tags->Get(again), nullptr) << size;
        EXPECT_EQ(tags->Get(again)->target.Id(), scene->GetEntityId(again)) << size;
        ASSERT_NE(tags->Get(last), nullptr) << size;
        EXPECT_EQ(tags->Get(last)->value, 8) << size;
        EXPECT_EQ(tags->Get(last)->target.Id(), state.memberLive[2]) << size;
    }
}

TEST_F(Spawning, TwoSpawnsAreDisjointAndAGuidMapKeepsFreeGuidsOnly)
{
    AddPrefab(u8"crate", crateId, Crate(SceneStreamEncoding::Binary));
    auto scene = MakeScene();
    PrefabSpawnSystem* spawner = scene->GetSystem<PrefabSpawnSystem>();
    EntityHandle const first = spawner->Spawn(crateId, {}, core::Quaternion::Identity, kInvalidEntity);
    EntityHandle const second = spawner->Spawn(crateId, {}, core::Quaternion::Identity, kInvalidEntity);
    ASSERT_EQ(scene->PrefabInstanceCount(), 2u);
    // Compares each member of one instance with each member of the other, nine pairs for two
    // crates of three.
    for (Guid const& a : scene->PrefabInstances()[0]->memberLive)
        for (Guid const& b : scene->PrefabInstances()[1]->memberLive)
            EXPECT_FALSE(a == b);
    (void)first;
    (void)second;

    Guid const taken = scene->GetEntityId(first);
    // The map goes from a payload Guid to the scene Guid wished for it. The root asks for a free
    // one and the lid for one already in use by the first crate. The box has no entry.
    core::HashMap<Guid, Guid> guidMap;
    guidMap.InsertOrAssign(crateIds[0], Guid(7, 1));
    guidMap.InsertOrAssign(crateIds[1], taken);
    PrefabPayloads payloads(manager.get());
    PrefabResource* prefab = payloads.Load(crateId);
    ASSERT_NE(prefab, nullptr);
    // The payload is opened by hand because the Guid map is passed to SpawnPrefab directly.
    core::UniquePtr<core::IStream> stream = prefab->OpenPayload();
    EntityHandle const mapped = SpawnPrefab(*scene, *stream, crateId, kInvalidEntity, &guidMap, nullptr, nullptr, true);
    ASSERT_TRUE(scene->IsValid(mapped));
    EXPECT_EQ(scene->GetEntityId(mapped), Guid(7, 1));
    EntityHandle const lid = scene->GetFirstChild(mapped);
    EXPECT_FALSE(scene->GetEntityId(lid) == taken) << "a taken Guid is not given twice";
    // The Guid still leads to its first holder, so the refused wish did not take the entry over.
    EXPECT_EQ(scene->FindEntity(taken), first);
}

TEST_F(Spawning, RootsAttachToAValidParentAndStrayEntitiesStayAtTheTop)
{
    auto scene = MakeScene();
    testing::PayloadLayout setup;
    // "stray" names a parent that the payload doesn't hold. It is not counted as a second root,
    // which would fail the spawn, and it is not put under the given parent either.
    setup.entities = {
        {Guid(1, 1), "root", Guid(), {}}, {Guid(1, 2), "stray", Guid(9, 9), {}}, {Guid(1, 3), "child", Guid(1, 1), {}}};
    setup.entities[0].transform.position = {2, 0, 0};
    std::string const bytes = testing::BinaryPayload(*scene, setup);
    EntityHandle const holder = scene->CreateEntity(u8"holder");
    EntityHandle const other = scene->CreateEntity(u8"other");
    // The holder already has a child, so the check on its children also shows that the spawned
    // root is added at the end.
    scene->SetParent(other, holder);
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    EntityHandle const root = SpawnPrefab(*scene, stream, Guid(5, 5), holder, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(scene->IsValid(root));
    EXPECT_EQ(Children(*scene, holder), (std::vector<std::string>{"other", "root"}));
    // Attaching to the holder leaves the local position from the payload as it is, here 2.
    EXPECT_EQ(scene->GetLocalTransform(root).position.x, 2.0f);
    EXPECT_EQ(Children(*scene, root), (std::vector<std::string>{"child"}));
    // An invalid handle as the parent lists the entities at the top of the scene.
    EXPECT_EQ(Children(*scene, kInvalidEntity), (std::vector<std::string>{"holder", "stray"}));
}

TEST_F(Spawning, RecordsWithoutManagerOrOwnerAreSkippedAndTheirBytesConsumed)
{
    auto scene = MakeScene();
    testing::PayloadLayout setup;
    setup.entities = {{Guid(1, 1), "root", Guid(), {}}};
    setup.components.push_back({Guid(1, 1), "foreign", {}});
    // Thirteen filler bytes that no manager reads. If the spawn did not step over exactly that
    // many, the records behind them would be read from the wrong place.
    setup.components[0].blob.Resize(13, 0xAA);
    // Here the type is known but no entity has the owner's Guid, the other reason for a record to
    // be skipped.
    setup.components.push_back({Guid(8, 8), "tag", TagBlob(1)});
    // A good record after both skipped ones. Its value 9 can reach the root only if the reading
    // position was right after each skip.
    setup.components.push_back({Guid(1, 1), "tag", TagBlob(9)});
    std::string const bytes = testing::BinaryPayload(*scene, setup);
    detail::ByteViewStream stream(bytes.data(), bytes.size());
    LogCapture log;
    EntityHandle const root = SpawnPrefab(*scene, stream, Guid(5, 5), kInvalidEntity, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(scene->IsValid(root));
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"prefab component record 'foreign' skipped (no owner/manager)",
                                        "prefab component record 'tag' skipped (no owner/manager)"}));
    ASSERT_NE(scene->GetSystem<TagManager>()->Get(root), nullptr);
    EXPECT_EQ(scene->GetSystem<TagManager>()->Get(root)->value, 9);
}

// One payload that must not spawn. error is the message expected in the log, or null where the
// test does not check one.
struct FailureCase
{
    char const* what;
    testing::PayloadLayout setup;
    char const* error;
};

TEST_F(Spawning, FailedSpawnLeavesTheSceneAsItWas)
{
    auto scene = MakeScene();
    // An entity that belongs to no prefab, so that undoing a failed spawn would be noticed if it
    // removed more than its own.
    scene->CreateEntity(u8"resident");
    // The elements are value-initialized, so error stays null in the two cases that do not set it.
    std::vector<FailureCase> cases(4);
    cases[0].what = "two roots";
    cases[0].setup.entities = {{Guid(1, 1), "a", Guid(), {}}, {Guid(1, 2), "b", Guid(), {}}};
    cases[0].error = "prefab payload has more than one root - not the current single-root format; re-save the prefab";
    cases[1].what = "no root";
    // The two entities name each other as parent. Both parents are in the payload and neither is
    // nil, so no entity can serve as the root.
    cases[1].setup.entities = {{Guid(1, 1), "a", Guid(1, 2), {}}, {Guid(1, 2), "b", Guid(1, 1), {}}};
    cases[2].what = "truncated components";
    cases[2].setup.entities = {{Guid(1, 1), "a", Guid(), {}}};
    cases[2].setup.components.push_back({Guid(1, 1), "tag", TagBlob(3)});
    cases[3].what = "another version";
    cases[3].setup.entities = {{Guid(1, 1), "a", Guid(), {}}};
    cases[3].error = "prefab payload is not in the current format (version 2 - expected 3); re-save the prefab with "
                     "the build that wrote it";
    for (FailureCase& c : cases)
    {
        std::string bytes = testing::BinaryPayload(*scene, c.setup);
        // Nine bytes follow the components, as in the cut test above, so removing twelve takes
        // away three bytes of the tag's blob.
        if (std::string(c.what) == "truncated components")
            bytes.resize(bytes.size() - 12);
        // Overwrites the byte at index 4, after which the spawn reports the payload as version 2.
        if (std::string(c.what) == "another version")
            bytes[4] = 2;
        u32 const entities = scene->EntityCount();
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        LogCapture log;
        EntityHandle const root =
            SpawnPrefab(*scene, stream, Guid(5, 5), kInvalidEntity, nullptr, nullptr, nullptr, true);
        EXPECT_FALSE(scene->IsValid(root)) << c.what;
        EXPECT_EQ(scene->EntityCount(), entities) << c.what;
        EXPECT_EQ(scene->PrefabInstanceCount(), 0u) << c.what;
        // The cases share one scene and the tag count must stay 0 throughout, so a component left
        // behind by one case would also fail those after it.
        EXPECT_EQ(scene->GetSystem<TagManager>()->ComponentCount(), 0u) << c.what;
        if (c.error != nullptr)
        {
            EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"), (std::vector<std::string>{c.error})) << c.what;
        }
    }
}

TEST_F(Spawning, OtherNestedLayoutsSpawnTheOwnEntitiesOnly)
{
    auto scene = MakeScene();
    // Variant 0 sets another prefab mode and variant 1 a settings count that is not zero. Both
    // concern what comes after the components, so the own entities are already read and the spawn
    // succeeds with an error in the log.
    for (int variant = 0; variant < 2; ++variant)
    {
        testing::PayloadLayout setup;
        setup.entities = {{Guid(1, 1), "root", Guid(), {}}};
        if (variant == 0)
            setup.prefabMode = detail::kPrefabWireExpanded2;
        else
            setup.settings = 1;
        std::string const bytes = testing::BinaryPayload(*scene, setup);
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        LogCapture log;
        EntityHandle const root =
            SpawnPrefab(*scene, stream, Guid(5, 5), kInvalidEntity, nullptr, nullptr, nullptr, true);
        EXPECT_TRUE(scene->IsValid(root)) << variant;
        EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"),
                  (std::vector<std::string>{"prefab payload's nested-instance section is not in the current format - "
                                            "nested instances skipped; re-save the prefab"}))
            << variant;
    }
}

// Adds an inner prefab and an outer one that nests it three times. AddInner has to run before the
// outer is spawned, because the nested records refer to the inner prefab by its Guid alone.
class NestedSpawning : public Spawning
{
protected:
    // The inner prefab: "inner" with the child "knob" (a tag of value 1).
    void AddInner()
    {
        Scene authored(core::DefaultAllocator(), u8"inner");
        testing::ComposeTestScene(authored);
        // Fixed Guids, because NestedRecord names these two entities as the source members of its
        // records.
        EntityHandle const root = authored.CreateEntity(Guid(20, 0), u8"inner");
        EntityHandle const knob = authored.CreateEntity(Guid(20, 1), u8"knob");
        authored.SetParent(knob, root);
        authored.GetSystem<TagManager>()->Add(knob).value = 1;
        AddPrefab(u8"inner", innerId, PrefabBytes(authored, SceneStreamEncoding::Binary));
    }

    // The nested record of the inner prefab inside an outer payload.
    Scene::PendingPrefabInstance NestedRecord(Guid rootLive, Guid parent, Guid knobLive)
    {
        // Source and live Guids are paired by index: (20, 0) with rootLive and (20, 1) with
        // knobLive. Live here means the Guid within the outer payload, so another record can use
        // one as its parent.
        Scene::PendingPrefabInstance record;
        record.prefab = innerId;
        record.parent = parent;
        record.rootLive = rootLive;
        record.transform.position = {0, 0, 5};
        record.memberSrc.PushBack(Guid(20, 0));
        record.memberSrc.PushBack(Guid(20, 1));
        record.memberLive.PushBack(rootLive);
        record.memberLive.PushBack(knobLive);
        return record;
    }

    // The outer prefab: "outer" with the child "slot" and three nested inner
    // instances: one in the slot whose knob value it overrides, one hanging
    // below the first one's knob, one whose parent is not in the payload.
    std::string Outer(Guid const& self)
    {
        Scene scratch(core::DefaultAllocator(), u8"scratch");
        testing::ComposeTestScene(scratch);
        testing::PayloadLayout setup;
        setup.entities = {{Guid(30, 0), "outer", Guid(), {}}, {Guid(30, 1), "slot", Guid(30, 0), {}}};
        Scene::PendingPrefabInstance first = NestedRecord(Guid(31, 0), Guid(30, 1), Guid(31, 1));
        Scene::PendingPrefabComponentOp op;
        // The override addresses the knob by its Guid in the inner prefab, (20, 1), and not by
        // (31, 1), its name in the outer payload.
        op.src = Guid(20, 1);
        op.type = core::BasicString<char8_t>(u8"tag");
        op.data = TagBlob(77);
        first.componentOps.PushBack(op);
        // The parent (31, 1) is the knob that the record before it brings along, so it names a
        // nested member and not an entity of the outer's own.
        Scene::PendingPrefabInstance below = NestedRecord(Guid(32, 0), Guid(31, 1), Guid(32, 1));
        Scene::PendingPrefabInstance stray = NestedRecord(Guid(33, 0), Guid(99, 99), Guid(33, 1));
        // With a nil Guid the third record nests the inner prefab like the others. Otherwise it
        // nests the given prefab, which lets a test put the outer inside itself.
        if (!self.IsNil())
            stray.prefab = self;
        setup.nested = {first, below, stray};
        return testing::BinaryPayload(scratch, setup);
    }

    Guid const innerId{200, 1};
    Guid const outerId{300, 1};
};

TEST_F(NestedSpawning, NestedInstancesGetTheOuterOverridesAndTheirPlaces)
{
    AddInner();
    AddPrefab(u8"outer", outerId, Outer(Guid()));
    auto scene = MakeScene();
    EntityHandle const root =
        scene->GetSystem<PrefabSpawnSystem>()->Spawn(outerId, {}, core::Quaternion::Identity, kInvalidEntity);
    ASSERT_TRUE(scene->IsValid(root));
    // The outer instance and its three nested ones each have their own record.
    EXPECT_EQ(scene->PrefabInstanceCount(), 4u);
    EXPECT_EQ(Children(*scene, root), (std::vector<std::string>{"slot", "inner"})) << "the stray one hangs at the root";
    EntityHandle const slot = scene->GetFirstChild(root);
    EXPECT_EQ(Children(*scene, slot), (std::vector<std::string>{"inner"}));
    EntityHandle const firstInner = scene->GetFirstChild(slot);
    EntityHandle const knob = scene->GetFirstChild(firstInner);
    EXPECT_EQ(Children(*scene, knob), (std::vector<std::string>{"inner"})) << "below the first instance's knob";
    EXPECT_EQ(scene->GetLocalTransform(firstInner).position.z, 5.0f);
    ASSERT_NE(scene->GetSystem<TagManager>()->Get(knob), nullptr);
    EXPECT_EQ(scene->GetSystem<TagManager>()->Get(knob)->value, 77);

    Scene::PrefabInstanceState const& outer = *scene->FindPrefabInstanceByRoot(scene->GetEntityId(root));
    // The outer's own Guid comes first, followed by one entry for each nested instance. Repeats
    // are kept, so two different prefabs give four entries.
    EXPECT_EQ(outer.dependencies.Size(), 4u);
    EXPECT_EQ(outer.dependencies[0], outerId);
    EXPECT_EQ(outer.dependencies[3], innerId);
    Scene::PrefabInstanceState* inner = scene->FindPrefabInstanceByRoot(scene->GetEntityId(firstInner));
    ASSERT_NE(inner, nullptr);
    // The owner is the live Guid of the outer's root, while nestedSrcRoot is the nested root's
    // Guid inside the outer payload. Together they tell which nested record this instance came
    // from.
    EXPECT_EQ(inner->owner, scene->GetEntityId(root));
    EXPECT_EQ(inner->nestedSrcRoot, Guid(31, 0));
    EXPECT_EQ(inner->dependencies.Size(), 1u);
    PrefabMemberInfo info;
    ASSERT_TRUE(FindPrefabMember(*scene, scene->GetEntityId(knob), info));
    EXPECT_EQ(info.instance, inner) << "members belong to their nested state";
    EXPECT_FALSE(IsPrefabComponentOverridden(*scene, info, *scene->GetSystem<TagManager>()))
        << "the baseline includes the outer override";
}

TEST_F(NestedSpawning, SavedRecordsKeepGuidsAndPlaceTheNestedRoot)
{
    AddInner();
    AddPrefab(u8"outer", outerId, Outer(Guid()));
    auto scene = MakeScene();
    EntityHandle const elsewhere = scene->CreateEntity(u8"elsewhere");
    Scene::PendingPrefabInstance saved = NestedRecord(Guid(41, 0), scene->GetEntityId(elsewhere), Guid(41, 1));
    // This is the link to the first nested record of the outer payload, whose root is (31, 0). The
    // saved live Guids (41, 0) and (41, 1), the parent and the position then replace those of that
    // record.
    saved.nestedSrcRoot = Guid(31, 0);
    saved.transform.position = {9, 9, 9};
    // Holds pointers only, so saved has to stay alive until the spawn is done.
    core::Array<Scene::PendingPrefabInstance const*> nested;
    nested.PushBack(&saved);
    PrefabPayloads payloads(manager.get());
    PrefabResource* outer = payloads.Load(outerId);
    ASSERT_NE(outer, nullptr);
    core::UniquePtr<core::IStream> stream = payloads.Open(outer);
    EntityHandle const root =
        SpawnPrefab(*scene, *stream, outerId, kInvalidEntity, nullptr, &payloads.GetResolver(), &nested, true);
    ASSERT_TRUE(scene->IsValid(root));
    EntityHandle const matched = scene->FindEntity(Guid(41, 0));
    ASSERT_TRUE(scene->IsValid(matched)) << "the saved Guids";
    // The saved parent is an entity of the scene outside the prefab, and it wins over the slot
    // that the outer payload names.
    EXPECT_EQ(scene->GetParent(matched), elsewhere);
    EXPECT_EQ(scene->GetLocalTransform(matched).position.x, 9.0f);
    // The knob gets its saved Guid through the pair (20, 1) and (41, 1) in the record's member
    // lists.
    EXPECT_TRUE(scene->IsValid(scene->FindEntity(Guid(41, 1))));
    EXPECT_FALSE(scene->IsValid(scene->FindEntity(Guid(32, 0)))) << "unmatched records get fresh Guids";
}

TEST_F(NestedSpawning, PrefabInsideItselfIsRefusedAndTheOuterStillSpawns)
{
    AddInner();
    // The third nested record now refers to the outer prefab itself, so following it would never
    // end.
    AddPrefab(u8"outer", outerId, Outer(outerId));
    auto scene = MakeScene();
    LogCapture log;
    EntityHandle const root =
        scene->GetSystem<PrefabSpawnSystem>()->Spawn(outerId, {}, core::Quaternion::Identity, kInvalidEntity);
    ASSERT_TRUE(scene->IsValid(root));
    // Two warnings for one refusal: the payload loader turns the nesting down, and the spawn then
    // skips the record because it got no payload.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"PrefabPayloads: a prefab nests itself; its nested instance was refused",
                                        "nested prefab record skipped - payload did not resolve (no resolver or "
                                        "missing asset)"}));
    // The outer and the two inner instances, one fewer than when the third record can be resolved.
    EXPECT_EQ(scene->PrefabInstanceCount(), 3u);
}

TEST_F(Spawning, SpawnWithoutSourceOrGuidTouchesNothing)
{
    AddPrefab(u8"crate", crateId, Crate(SceneStreamEncoding::Binary));
    auto scene = MakeScene();
    PrefabSpawnSystem* spawner = scene->GetSystem<PrefabSpawnSystem>();
    // Read before the refused spawns and compared after them, so even a change that left the
    // counts alike would show.
    u64 const revision = scene->Revision();
    EXPECT_TRUE(spawner->Spawn(Guid(), {}, core::Quaternion::Identity, kInvalidEntity).IsNull());
    // A Guid that is not nil but has no asset behind it, unlike the nil one above.
    EXPECT_TRUE(spawner->Spawn(Guid(1234, 1), {}, core::Quaternion::Identity, kInvalidEntity).IsNull());
    // From here on even the crate, which is registered, cannot be spawned through the system.
    spawner->SetSource(nullptr);
    EXPECT_FALSE(spawner->HasSource());
    EXPECT_TRUE(spawner->Spawn(crateId, {}, core::Quaternion::Identity, kInvalidEntity).IsNull());
    EXPECT_EQ(scene->Revision(), revision);
    // The static form takes its source as an argument and must refuse null in the same way. Place
    // likewise hands back a null handle when given an invalid entity.
    EXPECT_TRUE(PrefabSpawnSystem::SpawnInto(*scene, nullptr, crateId, kInvalidEntity).IsNull());
    EXPECT_TRUE(spawner->Place(kInvalidEntity, {}, core::Quaternion::Identity).IsNull());

    // A reference spawns from its own product.
    spawner->SetSource(manager.get());
    resource::Ref<PrefabResource> reference(crateId);
    EntityHandle const root = spawner->Spawn(reference, {1, 0, 0}, core::Quaternion::Identity, kInvalidEntity);
    EXPECT_TRUE(scene->IsValid(root));
    // The manager is passed directly and the first crate serves as the parent, so the new root
    // must hang below it.
    EntityHandle const placed = PrefabSpawnSystem::SpawnInto(*scene, manager.get(), crateId, root);
    EXPECT_EQ(scene->GetParent(placed), root);
}

} // namespace
} // namespace foundation::scene
