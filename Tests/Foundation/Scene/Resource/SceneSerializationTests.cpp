/*
 * Writes scenes to bytes and reads them back, in binary and in XML, and checks that entities,
 * components, settings and prefab records survive. Most round trips are run once per encoding
 * through a parameterized fixture; the binary tests outside it edit stored bytes at known offsets
 * to provoke damaged, cut or unusual input. Records whose type has no system in the loading scene
 * are kept and written back. The last part loads the same bytes through both the in-memory read
 * and the general stream read and requires the same scene, log and change counts from each.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/EntityNames.h"
#include "Support/LogCapture.h"
#include "Support/SceneFiles.h"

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
using testing::EnvironmentSystem;
using testing::Marker;
using testing::MarkerManager;
using testing::ReadSceneBytes;
using testing::Tag;
using testing::TagManager;
using testing::WriteSceneBytes;

using testing::Name;

TEST(SceneSerialization, EmptySceneInBinaryIsTheHeaderTheNameAndFourEmptyCounts)
{
    Scene scene(core::DefaultAllocator(), u8"empty");
    // The literal contains zero bytes, so its size is passed explicitly: 8 + 4 + 5 + 12 + 1 + 4 =
    // 34. Without it the string would end at the first zero. The pieces are separate literals
    // because the 'e' of "empty" is a hex digit and would otherwise be taken into the escape
    // before it.
    std::string const expected("\xEE\x5C\xC3\xD5\x03\x00\x00\x00"
                               "\x05\x00\x00\x00"
                               "empty"
                               "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                               "\x04"
                               "\x00\x00\x00\x00",
                               8 + 4 + 5 + 12 + 1 + 4);
    EXPECT_EQ(WriteSceneBytes(scene, SceneStreamEncoding::Binary), expected);
    std::string expanded = expected;
    // Offset 29 is the prefab mode byte, after the header, the name and three empty counts.
    // Referenced mode writes 4 there and Expanded writes 3; an empty scene differs in nothing
    // else.
    expanded[8 + 4 + 5 + 12] = '\x03';
    EXPECT_EQ(WriteSceneBytes(scene, SceneStreamEncoding::Binary, ScenePrefabMode::Expanded), expanded);
}

// Runs each TEST_P below once per encoding. The scene is declared first because members are
// initialized in declaration order and the system pointers are taken from it.
class SceneFiles : public ::testing::TestWithParam<SceneStreamEncoding>
{
protected:
    Scene scene{core::DefaultAllocator(), u8"level"};
    TagManager* tags = scene.AddSystem<TagManager>();
    MarkerManager* markers = scene.AddSystem<MarkerManager>();
    EnvironmentSystem* environment = scene.AddSystem<EnvironmentSystem>();
};

TEST_P(SceneFiles, EntitiesComponentsAndSettingsRoundTripInPreOrder)
{
    EntityHandle const a = scene.CreateEntity(u8"A");
    EntityHandle const b = scene.CreateEntity(u8"B");
    EntityHandle const a1 = scene.CreateEntity(u8"A1");
    EntityHandle const a2 = scene.CreateEntity(u8"A2");
    scene.SetParent(a2, a);
    scene.SetParent(a1, a);
    // A2 was attached first, so A1 has to be moved ahead of it. Creation order is A, B, A1, A2
    // while pre-order is A, A1, A2, B, so a writer that followed the slots would be noticed.
    scene.MoveBefore(a1, a2);
    scene.SetActive(a2, false);
    core::Transform placed;
    placed.position = {1.5f, -2, 3};
    placed.rotation = {0, 0.6f, 0, 0.8f};
    placed.scale = {2, 2, 2};
    scene.SetLocalTransform(a1, placed);
    Tag& tag = tags->Add(a1);
    tag.value = -7;
    // The spaces at both ends show whether an encoding trims text.
    tag.label = core::BasicString<char8_t>(u8" spaced label ");
    tag.target = EntityRef(scene.GetEntityId(b));
    tag.links.PushBack(EntityRef(scene.GetEntityId(a)));
    // No entity has this id. A reference is stored by Guid, so it must survive even when nothing
    // answers to it.
    tag.links.PushBack(EntityRef(Guid(9, 9)));
    markers->Add(b).weight = 0.25f;
    environment->settings.fog = 0.5f;

    std::string const bytes = WriteSceneBytes(scene, GetParam());
    // Named differently from the written scene, so that the name found later must come from the
    // bytes.
    Scene loaded(core::DefaultAllocator(), u8"other");
    TagManager* loadedTags = loaded.AddSystem<TagManager>();
    MarkerManager* loadedMarkers = loaded.AddSystem<MarkerManager>();
    EnvironmentSystem* loadedEnvironment = loaded.AddSystem<EnvironmentSystem>();
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);

    EXPECT_EQ(foundation::testing::Text(loaded.Name()), "level");
    // Records come in pre-order, so the loaded slots are A, A1, A2, B.
    std::vector<std::string> order;
    // In a fresh scene slots are filled in reading order with generation 1, so slot i holds the
    // record at position i.
    for (u32 i = 0; i < 4; ++i)
        order.push_back(Name(loaded, EntityHandle{i, 1}));
    EXPECT_EQ(order, (std::vector<std::string>{"A", "A1", "A2", "B"}));
    EntityHandle const la = loaded.FindEntity(scene.GetEntityId(a));
    EntityHandle const la1 = loaded.FindEntity(scene.GetEntityId(a1));
    EntityHandle const la2 = loaded.FindEntity(scene.GetEntityId(a2));
    EntityHandle const lb = loaded.FindEntity(scene.GetEntityId(b));
    EXPECT_EQ(loaded.GetFirstRoot(), la);
    EXPECT_EQ(loaded.GetNextSibling(la), lb);
    EXPECT_EQ(loaded.GetFirstChild(la), la1);
    EXPECT_EQ(loaded.GetNextSibling(la1), la2);
    EXPECT_FALSE(loaded.IsActive(la2));
    core::Transform const loadedPlacement = loaded.GetLocalTransform(la1);
    // Compares the floats bit for bit, so the XML text too must carry enough digits to restore
    // each value exactly.
    EXPECT_EQ(std::memcmp(&loadedPlacement, &placed, sizeof(placed)), 0);

    Tag const* loadedTag = loadedTags->Get(la1);
    ASSERT_NE(loadedTag, nullptr);
    EXPECT_EQ(loadedTag->value, -7);
    EXPECT_EQ(foundation::testing::Text(loadedTag->label), " spaced label ");
    EXPECT_EQ(loadedTag->target.Id(), scene.GetEntityId(b));
    ASSERT_EQ(loadedTag->links.Size(), 2u);
    EXPECT_EQ(loadedTag->links[1].Id(), Guid(9, 9));
    ASSERT_NE(loadedMarkers->Get(lb), nullptr);
    EXPECT_EQ(loadedMarkers->Get(lb)->weight, 0.25f);
    EXPECT_EQ(loadedEnvironment->settings.fog, 0.5f);

    // Written again, the same bytes.
    EXPECT_EQ(WriteSceneBytes(loaded, GetParam()), bytes);
}

TEST_P(SceneFiles, ReadingTwiceGivesTheSecondCopiesFreshGuids)
{
    EntityHandle const parent = scene.CreateEntity(u8"parent");
    EntityHandle const child = scene.CreateEntity(u8"child");
    scene.SetParent(child, parent);
    std::string const bytes = WriteSceneBytes(scene, GetParam());
    Scene twice(core::DefaultAllocator(), u8"twice");
    // The file carries settings for this system. Without it the second read would log a warning
    // about unresolved settings, and the exact list below would not match.
    twice.AddSystem<EnvironmentSystem>();
    ASSERT_EQ(ReadSceneBytes(bytes, twice), core::ErrorCode::Ok);
    // Capture starts after the first read, because the duplicates arise in the second.
    LogCapture log;
    ASSERT_EQ(ReadSceneBytes(bytes, twice), core::ErrorCode::Ok);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"duplicate entity guid in save for 'parent' - assigning a fresh id",
                                        "duplicate entity guid in save for 'child' - assigning a fresh id"}));
    EXPECT_EQ(twice.EntityCount(), 4u);
    EntityHandle const firstParent = twice.FindEntity(scene.GetEntityId(parent));
    // The second parent got a fresh id, but the second child's record still stores the saved one.
    // Looking that up finds the first parent, which ends up with both children while the second
    // parent has none.
    EXPECT_EQ(twice.GetChildCount(firstParent), 2u) << "the second child names the first parent";
    // The first read filled slots 0 and 1, so the second copy of the parent is in slot 2. It can't
    // be found by its saved id, which belongs to the first copy.
    EntityHandle const secondParent{2, 1};
    EXPECT_NE(twice.GetEntityId(secondParent), scene.GetEntityId(parent));
    EXPECT_EQ(twice.GetChildCount(secondParent), 0u);
}

// Components stored in an order other than their owners', and a second read
// whose owners all name the first read's entities: each record reaches the
// entity its owner's Guid names in the scene.
TEST_P(SceneFiles, ComponentsReachTheEntityTheirOwnerNamesInAnyOrder)
{
    constexpr int kCount = 6;
    EntityHandle made[kCount];
    for (int i = 0; i < kCount; ++i)
        made[i] = scene.CreateEntity(u8"e");
    // The tags are stored in this shuffled order, so matching the n-th record to the n-th entity
    // would give wrong values. The value 10 + i tells which entity a tag belongs to.
    int const tagOrder[kCount] = {3, 0, 5, 1, 4, 2};
    for (int const i : tagOrder)
        tags->Add(made[i]).value = 10 + i;
    // Goes through 5, 3, 1: just the odd entities get a marker, again in an order unlike that of
    // the entities.
    for (int i = kCount - 1; i >= 0; i -= 2)
        markers->Add(made[i]).weight = float(i);
    std::string const bytes = WriteSceneBytes(scene, GetParam());

    Scene loaded(core::DefaultAllocator(), u8"loaded");
    TagManager* loadedTags = loaded.AddSystem<TagManager>();
    MarkerManager* loadedMarkers = loaded.AddSystem<MarkerManager>();
    loaded.AddSystem<EnvironmentSystem>();
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    // Read again: the records' owners are the first copies.
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    // There are twelve entities but still six tags and three markers: the second read's records
    // went to the first copies, which already had those components, and the fresh copies got none.
    ASSERT_EQ(loaded.EntityCount(), 2u * kCount);
    EXPECT_EQ(loadedTags->ComponentCount(), u32(kCount));
    EXPECT_EQ(loadedMarkers->ComponentCount(), u32(kCount / 2));
    for (int i = 0; i < kCount; ++i)
    {
        EntityHandle const copy = loaded.FindEntity(scene.GetEntityId(made[i]));
        ASSERT_TRUE(loaded.IsValid(copy)) << i;
        ASSERT_NE(loadedTags->Get(copy), nullptr) << i;
        EXPECT_EQ(loadedTags->Get(copy)->value, 10 + i);
        Marker const* marker = loadedMarkers->Get(copy);
        // Even entities must have no marker, so a record that landed on a neighbour is caught as
        // well.
        EXPECT_EQ(marker != nullptr, i % 2 == 1) << i;
        if (marker != nullptr)
        {
            EXPECT_EQ(marker->weight, float(i));
        }
    }
}

TEST_P(SceneFiles, RecordsOfUnknownTypesAreKeptAndWrittenBackInTheirEncoding)
{
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    tags->Add(a).value = 1;
    tags->Add(b).value = 2;
    environment->settings.fog = 3;
    std::string const bytes = WriteSceneBytes(scene, GetParam());

    Scene lacking(core::DefaultAllocator(), u8"lacking");
    lacking.AddSystem<MarkerManager>();
    LogCapture log;
    ASSERT_EQ(ReadSceneBytes(bytes, lacking), core::ErrorCode::Ok);
    // One warning for the type, although two tag records are affected, and one for the settings.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{
                  "component type 'tag' has no manager in this build - records kept unresolved (preserved on save)",
                  "settings of system 'environment' kept unresolved (no such system in this build; preserved on "
                  "save)"}));
    ASSERT_EQ(lacking.UnresolvedComponents().Size(), 2u);
    // Each kept record remembers the encoding it was captured in, since its payload can be put
    // back as it is just into that encoding.
    EXPECT_EQ(lacking.UnresolvedComponents()[0].xml, GetParam() == SceneStreamEncoding::Xml);
    ASSERT_EQ(lacking.UnresolvedSettingsRecords().Size(), 1u);
    EXPECT_EQ(WriteSceneBytes(lacking, GetParam()), bytes) << "kept records go back unchanged";

    SceneStreamEncoding const other =
        GetParam() == SceneStreamEncoding::Xml ? SceneStreamEncoding::Binary : SceneStreamEncoding::Xml;
    // Drops the messages of the read, so that the next check sees those of the conversion alone.
    log.lines.clear();
    std::string const converted = WriteSceneBytes(lacking, other);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Scene"),
              (std::vector<std::string>{"dropping 2 unresolved component record(s) captured in the other encoding "
                                        "(their plugin was not loaded; load it and re-save to convert)",
                                        "dropping 1 unresolved settings record(s) captured in the other encoding "
                                        "(their plugin was not loaded)"}));
    // The records are left out of that one output and not removed from the scene. A later save in
    // the original encoding can still write them.
    EXPECT_EQ(lacking.UnresolvedComponents().Size(), 2u) << "they stay in the scene";
    Scene reread(core::DefaultAllocator(), u8"reread");
    reread.AddSystem<TagManager>();
    ASSERT_EQ(ReadSceneBytes(converted, reread), core::ErrorCode::Ok);
    // The reader does have a tag manager here, so a count of zero proves that no tag record
    // reached the converted bytes.
    EXPECT_EQ(reread.GetSystem<TagManager>()->ComponentCount(), 0u);
}

TEST_P(SceneFiles, WithoutSettingsOnlyKeptSettingsRecordsAreWritten)
{
    Scene::UnresolvedSettings kept;
    kept.id = core::BasicString<char8_t>(u8"fog");
    kept.xml = GetParam() == SceneStreamEncoding::Xml;
    // An XML payload is a piece of markup that the reader must be able to parse again, so it needs
    // valid content. The binary case is left with an empty payload.
    if (kept.xml)
    {
        std::string const text = "<array name=\"dataVersions\" count=\"0\"/><object name=\"settings\"/>";
        kept.payload.Resize(text.size());
        std::memcpy(kept.payload.Data(), text.data(), text.size());
    }
    scene.AddUnresolvedSettings(kept);
    // The last argument turns settings off. That silences the live systems but not the kept
    // record, which has no system that could supply it later.
    std::string const bytes = WriteSceneBytes(scene, GetParam(), ScenePrefabMode::Referenced, false);
    Scene reread(core::DefaultAllocator(), u8"reread");
    EnvironmentSystem* fogless = reread.AddSystem<EnvironmentSystem>();
    // A value the written scene was not given. Had an environment record been written, reading it
    // would replace the 9.
    fogless->settings.fog = 9;
    LogCapture log;
    ASSERT_EQ(ReadSceneBytes(bytes, reread), core::ErrorCode::Ok);
    EXPECT_EQ(fogless->settings.fog, 9.0f) << "no environment record was written";
    ASSERT_EQ(reread.UnresolvedSettingsRecords().Size(), 1u);
    EXPECT_EQ(foundation::testing::Text(reread.UnresolvedSettingsRecords()[0].id), "fog");
}

TEST_P(SceneFiles, ReferencedModeListsNoMemberButWhatHangsBelowOne)
{
    EntityHandle const root = scene.CreateEntity(u8"root");
    EntityHandle const member = scene.CreateEntity(u8"member");
    EntityHandle const placedBelow = scene.CreateEntity(u8"placed");
    EntityHandle const plain = scene.CreateEntity(u8"plain");
    scene.SetParent(member, root);
    scene.SetParent(placedBelow, member);
    tags->Add(member).value = 4;
    tags->Add(plain).value = 5;
    // The state is built by hand and not spawned. memberSrc, memberLive and baselineTransforms run
    // in parallel and need one entry per member, here the root and its child.
    auto state = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    state->prefab = Guid(50, 50);
    state->root = scene.GetEntityId(root);
    state->memberSrc.PushBack(Guid(60, 1));
    state->memberSrc.PushBack(Guid(60, 2));
    state->memberLive.PushBack(scene.GetEntityId(root));
    state->memberLive.PushBack(scene.GetEntityId(member));
    state->baselineTransforms.EmplaceBack();
    state->baselineTransforms.EmplaceBack();
    scene.AddPrefabInstance(std::move(state));
    // A state whose root is gone disappears when the scene is written.
    auto stale = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    // No entity has this id, so the state describes an instance that no longer exists.
    stale->root = Guid(77, 77);
    scene.AddPrefabInstance(std::move(stale));

    std::string const bytes = WriteSceneBytes(scene, GetParam());
    // Writing also tidies the scene it is given: the stale state is gone from the live list
    // afterwards, not merely left out of the bytes.
    EXPECT_EQ(scene.PrefabInstanceCount(), 1u);
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    TagManager* loadedTags = loaded.AddSystem<TagManager>();
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    // Only "placed" and "plain" are listed. The root and its member are prefab content, and the
    // entity hanging below the member is not, so it has to be saved by itself.
    EXPECT_EQ(loaded.EntityCount(), 2u);
    EXPECT_FALSE(loaded.IsValid(loaded.FindEntity(scene.GetEntityId(root))));
    EntityHandle const loadedPlaced = loaded.FindEntity(scene.GetEntityId(placedBelow));
    ASSERT_TRUE(loaded.IsValid(loadedPlaced));
    EXPECT_TRUE(loaded.GetParent(loadedPlaced).IsNull()) << "its parent comes only with the spawned instance";
    // The tag on "plain" is the one that remains; the member's tag goes with its entity.
    EXPECT_EQ(loadedTags->ComponentCount(), 1u);
    ASSERT_EQ(loaded.PendingPrefabInstanceCount(), 1u);
    loaded.ForEachPendingPrefabInstance(
        [&](Scene::PendingPrefabInstance& pending)
        {
            EXPECT_EQ(pending.prefab, Guid(50, 50));
            EXPECT_EQ(pending.rootLive, scene.GetEntityId(root));
            EXPECT_EQ(pending.memberLive.Size(), 2u);
        });

    // Pending instances are written back as they were read.
    std::string const again = WriteSceneBytes(loaded, GetParam());
    Scene third(core::DefaultAllocator(), u8"third");
    ASSERT_EQ(ReadSceneBytes(again, third), core::ErrorCode::Ok);
    EXPECT_EQ(third.PendingPrefabInstanceCount(), 1u);
}

TEST_P(SceneFiles, ExpandedModeKeepsStatesWhole)
{
    EntityHandle const root = scene.CreateEntity(u8"root");
    auto state = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    state->prefab = Guid(1, 2);
    state->root = scene.GetEntityId(root);
    state->memberSrc.PushBack(Guid(3, 4));
    state->memberLive.PushBack(scene.GetEntityId(root));
    state->baselineTransforms.EmplaceBack();
    scene.AddPrefabInstance(std::move(state));
    // Expanded mode writes the members as ordinary entities together with the state, so a load
    // needs no prefab payload and gives a live instance at once, not a pending one.
    std::string const bytes = WriteSceneBytes(scene, GetParam(), ScenePrefabMode::Expanded);
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    EXPECT_EQ(loaded.EntityCount(), 1u) << "members are listed in this layout";
    ASSERT_EQ(loaded.PrefabInstanceCount(), 1u);
    EXPECT_EQ(loaded.PrefabInstances()[0]->memberSrc[0], Guid(3, 4));
}

TEST_P(SceneFiles, RetiredPrefabLayoutFailsAfterEntitiesWereAdded)
{
    scene.CreateEntity(u8"kept");
    std::string bytes = WriteSceneBytes(scene, GetParam());
    if (GetParam() == SceneStreamEncoding::Xml)
    {
        // The mode is found by its markup here, and the ASSERT below stops the test if it is not
        // there, so the case can't pass on unchanged bytes.
        std::string const mode = "<u8 name=\"prefabMode\">4</u8>";
        std::size_t const at = bytes.find(mode);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, mode.size(), "<u8 name=\"prefabMode\">2</u8>");
    }
    else
    {
        // The prefab section ends the file: the mode byte, then a 4-byte count of zero. The mode
        // is therefore the fifth byte from the end.
        bytes[bytes.size() - 5] = '\x02';
    }
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    LogCapture log;
    EXPECT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::NotSupported);
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"),
              (std::vector<std::string>{"prefab section uses a retired layout (2) - the scene fails to load; re-save "
                                        "it with the build that wrote it"}));
    // Entities come before the prefab section and are not taken back when it fails. A caller that
    // gets an error may thus hold a partly filled scene.
    EXPECT_EQ(loaded.EntityCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, SceneFiles,
                         ::testing::Values(SceneStreamEncoding::Binary, SceneStreamEncoding::Xml),
                         [](::testing::TestParamInfo<SceneStreamEncoding> const& info)
                         { return testing::EncodingName(info.param); });

TEST(SceneSerialization, DamagedBlobAffectsOnlyItsComponent)
{
    Scene scene(core::DefaultAllocator(), u8"damaged");
    TagManager* tags = scene.AddSystem<TagManager>();
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    tags->Add(a).label = core::BasicString<char8_t>(u8"abcdefgh");
    tags->Add(b).value = 11;
    std::string bytes = WriteSceneBytes(scene, SceneStreamEncoding::Binary);
    // The label's length inside the first blob, made to claim more than the blob holds.
    std::string const label = std::string("\x08\x00\x00\x00", 4) + "abcdefgh";
    std::size_t const at = bytes.find(label);
    ASSERT_NE(at, std::string::npos);
    // The length now claims 64 characters, more than the blob holds. The blob's own size is
    // untouched, so the reader still knows where the next record starts.
    bytes[at] = '\x40';
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    TagManager* loadedTags = loaded.AddSystem<TagManager>();
    LogCapture log;
    ASSERT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Scene");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("component record of type 'tag' of entity"), std::string::npos) << warnings[0];
    // Room for the 36 characters of a Guid and the terminating zero that the search below depends
    // on.
    char8_t id[37];
    scene.GetEntityId(a).ToChars(id);
    EXPECT_NE(warnings[0].find(reinterpret_cast<char const*>(id)), std::string::npos) << warnings[0];
    EntityHandle const loadedB = loaded.FindEntity(scene.GetEntityId(b));
    ASSERT_NE(loadedTags->Get(loadedB), nullptr);
    // The second tag loads in full, so the damage did not shift the reading of what follows.
    EXPECT_EQ(loadedTags->Get(loadedB)->value, 11);
}

TEST(SceneSerialization, BinaryReadsAlikeFromMemoryAndFromAnyStream)
{
    // Bytes in memory are read where they lie, a stream value by value: each
    // load must write back the same records, unresolved ones included.
    Scene scene(core::DefaultAllocator(), u8"level");
    TagManager* tags = scene.AddSystem<TagManager>();
    MarkerManager* markers = scene.AddSystem<MarkerManager>();
    // An empty name, short ones and a long one, so that text is read at several lengths.
    char8_t const* const names[] = {u8"", u8"a", u8"a name longer than any text kept inline", u8"bc"};
    std::vector<EntityHandle> made;
    for (int i = 0; i < 8; ++i)
    {
        EntityHandle const entity = scene.CreateEntity(names[i % 4]);
        made.push_back(entity);
        // From the third entity on, parents alternate between the first two: entity 2 goes under
        // 0, entity 3 under 1 and so on.
        if (i >= 2)
            scene.SetParent(entity, made[static_cast<std::size_t>(i % 2)]);
        // Multiples of 16 give each entity its own position and scale, so a value read from the
        // wrong record shows.
        float const f = static_cast<float>(i) * 16.0f;
        core::Transform placed;
        placed.position = {f + 1, f + 2, f + 3};
        placed.rotation = {0.18257418f, 0.36514837f, -0.5477226f, 0.73029674f};
        placed.scale = {f + 8, f + 9, f + 10};
        scene.SetLocalTransform(entity, placed);
        scene.SetActive(entity, i % 3 != 0);
        // Entities 0, 2, 4 and 6 get a tag, and all eight get a marker; the counts expected below
        // follow from this.
        if (i % 2 == 0)
        {
            Tag& tag = tags->Add(entity);
            tag.value = i;
            tag.label = core::BasicString<char8_t>(names[(i + 1) % 4]);
            tag.target = EntityRef(scene.GetEntityId(made[0]));
        }
        markers->Add(entity).weight = 0.5f * static_cast<float>(i);
    }
    std::string const bytes = WriteSceneBytes(scene, SceneStreamEncoding::Binary);
    // The second tag record's type made another of the same length: it is
    // read as what it is, not taken for the type of the record before.
    std::string renamed = bytes;
    std::string const tagType = std::string("\x03\x00\x00\x00", 4) + "tag";
    std::size_t const first = renamed.find(tagType);
    ASSERT_NE(first, std::string::npos);
    std::size_t const second = renamed.find(tagType, first + 1);
    ASSERT_NE(second, std::string::npos);
    // Changes the last letter, which makes the type "tah". The length stays 3, so no other byte of
    // the file moves.
    renamed[second + tagType.size() - 1] = 'h';

    struct Case
    {
        std::string const* bytes;
        bool withMarkers;
        usize unresolved;
    };
    // With all managers present nothing is unresolved; without the marker manager all eight
    // markers are; with the renamed type exactly one tag record is.
    Case const cases[] = {{&bytes, true, 0}, {&bytes, false, 8}, {&renamed, true, 1}};
    for (Case const& entry : cases)
    {
        std::string rewritten[2];
        for (int viaStream = 0; viaStream < 2; ++viaStream)
        {
            Scene loaded(core::DefaultAllocator(), u8"loaded");
            TagManager* loadedTags = loaded.AddSystem<TagManager>();
            if (entry.withMarkers)
                loaded.AddSystem<MarkerManager>();
            if (viaStream == 0)
            {
                ASSERT_EQ(ReadSceneBytes(*entry.bytes, loaded), core::ErrorCode::Ok);
            }
            else
            {
                core::MemoryStream memory(core::DefaultAllocator());
                memory.Write(entry.bytes->data(), entry.bytes->size());
                // Writing leaves the position at the end of the stream, so it has to go back to
                // the start before the reader opens it.
                memory.Seek(0, core::sys::SeekOrigin::Begin);
                detail::SceneStreamReader reader;
                core::ISerializer* serializer = reader.Open(memory);
                ASSERT_NE(serializer, nullptr);
                SerializeScene(*serializer, loaded, ScenePrefabMode::Referenced, true, reader.Encoding());
                // SerializeScene is called directly here, so the outcome has to be taken from the
                // serializer's status.
                ASSERT_EQ(static_cast<core::Serializer*>(serializer)->GetStatus(), core::ErrorCode::Ok);
            }
            EXPECT_EQ(loaded.EntityCount(), 8u);
            EXPECT_EQ(loaded.UnresolvedComponents().Size(), entry.unresolved);
            // The renamed record no longer counts as a tag, which leaves three of the four.
            EXPECT_EQ(loadedTags->ComponentCount(), 4u - (entry.bytes == &renamed ? 1u : 0u));
            rewritten[viaStream] = WriteSceneBytes(loaded, SceneStreamEncoding::Binary);
            // Only the case with all types known is held to the original bytes. The others are
            // compared between the two ways of reading.
            if (entry.bytes == &bytes && entry.withMarkers)
            {
                EXPECT_EQ(rewritten[viaStream], bytes) << "via a stream: " << viaStream;
            }
        }
        EXPECT_EQ(rewritten[0], rewritten[1]) << "case " << (&entry - cases);
    }

    // Cut short anywhere, the bytes in memory end inside a record: they are
    // never read past their end, and both reads stop alike.
    auto const readCut = [&bytes](std::size_t size, bool viaStream)
    {
        // Exactly the bytes kept, so that a read past them is caught.
        std::vector<char> const kept(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        detail::ByteViewStream view(kept.data(), kept.size());
        core::MemoryStream memory(core::DefaultAllocator());
        memory.Write(kept.data(), kept.size());
        memory.Seek(0, core::sys::SeekOrigin::Begin);
        Scene loaded(core::DefaultAllocator(), u8"loaded");
        loaded.AddSystem<TagManager>();
        loaded.AddSystem<MarkerManager>();
        // Stays as it is when Open returns null, as a cut inside the header may cause. Both ways
        // must then refuse alike.
        std::string outcome = "unopened";
        LogCapture log;
        detail::SceneStreamReader reader;
        if (core::ISerializer* serializer = viaStream ? reader.Open(memory) : reader.Open(view))
        {
            SerializeScene(*serializer, loaded, ScenePrefabMode::Referenced, true, reader.Encoding());
            auto const& read = *static_cast<core::Serializer*>(serializer);
            core::BasicString<char8_t> failure;
            read.DescribeFailure(failure);
            outcome = std::to_string(static_cast<int>(read.GetStatus())) + " " + foundation::testing::Text(failure);
        }
        for (foundation::testing::LoggedLine const& line : log.lines)
            outcome += "\n" + line.category + ": " + line.message;
        outcome += "\n" + std::to_string(loaded.EntityCount()) + " entities, " +
                   std::to_string(loaded.UnresolvedComponents().Size()) + " unresolved\n";
        // Writing the scene out compares whatever was loaded before the cut, not just how much of
        // it.
        return outcome + WriteSceneBytes(loaded, SceneStreamEncoding::Binary);
    };
    // Tries each length from nothing up to one byte short of the whole, so each field is cut at
    // each of its bytes.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(readCut(size, false), readCut(size, true)) << "cut to " << size << " of " << bytes.size();
}

// The binary entity records of a load: where each lies in the bytes, so a
// case can change a stored id, parent or active flag in place.
struct EntityRecordPlace
{
    // Offset of the record's first byte, where its id starts.
    std::size_t at;
    // Length of the name in bytes. The fields after the name move with it, so their offsets can't
    // be constants.
    std::size_t nameSize;
};

std::vector<EntityRecordPlace> EntityRecordPlaces(std::string const& bytes)
{
    // magic, version, the scene's name, then the count of entity records:
    // each an id, a name, "active", a parent and ten floats.
    std::size_t at = 8;
    u32 length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    at += 4 + length;
    u32 count = 0;
    std::memcpy(&count, bytes.data() + at, 4);
    at += 4;
    std::vector<EntityRecordPlace> out;
    for (u32 i = 0; i < count; ++i)
    {
        // The name's length follows the 16-byte id.
        std::memcpy(&length, bytes.data() + at + 16, 4);
        out.push_back({at, length});
        // A record takes 77 bytes plus its name: id 16, length 4, name, active 1, parent 16 and
        // ten floats of 4 bytes. A record named "a" is 78 bytes long.
        at += 16 + 4 + length + 1 + 16 + 40;
    }
    return out;
}

// Overwrites an id in place. The size of the bytes does not change, so places computed earlier
// stay valid.
void PutRecordGuid(std::string& bytes, std::size_t at, Guid const& id)
{
    std::memcpy(bytes.data() + at, &id, sizeof(id));
}

Guid RecordGuid(std::string const& bytes, EntityRecordPlace const& record)
{
    Guid id;
    std::memcpy(&id, bytes.data() + record.at, sizeof(id));
    return id;
}

// Everything of a loaded hierarchy a caller can see, root by root in
// pre-order, with the log lines of the load.
std::string DescribeLoadedHierarchy(Scene& scene, LogCapture const& log)
{
    auto const id = [&scene](EntityHandle entity)
    {
        Guid const guid = scene.GetEntityId(entity);
        return std::to_string(guid.high) + "." + std::to_string(guid.low);
    };
    // Brings the world matrices up to date before they are printed, so that a wrong link shows in
    // the numbers even where the ids look right.
    scene.UpdateTransforms();
    // The revision and the edits of the id index are included so that two loads with equal results
    // but different amounts of work are told apart.
    std::string out = "count " + std::to_string(scene.EntityCount()) + " revision " +
                      std::to_string(scene.Revision()) + " edits " + std::to_string(scene.IdIndexEdits()) + "\n";
    std::vector<EntityHandle> stack;
    std::vector<EntityHandle> roots;
    for (EntityHandle root = scene.GetFirstRoot(); scene.IsValid(root); root = scene.GetNextSibling(root))
        roots.push_back(root);
    // The stack hands out the last entry first, so roots are pushed in reverse: of r1 and r2, r2
    // goes in first and r1 is visited first. The children below are handled in the same way.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(*it);
    while (!stack.empty())
    {
        EntityHandle const entity = stack.back();
        stack.pop_back();
        // Index and generation are printed too, so both loads must put each entity in the same
        // slot. "found" checks that the id index leads back to this very entity.
        out += std::to_string(entity.index) + ":" + std::to_string(entity.generation) + " " + id(entity) + " '" +
               foundation::testing::Text(scene.GetEntityName(entity)) + "' parent " + id(scene.GetParent(entity)) +
               " active " + (scene.IsActive(entity) ? "1" : "0") + (scene.IsEffectivelyActive(entity) ? "1" : "0") +
               " found " + std::to_string(scene.FindEntity(scene.GetEntityId(entity)) == entity);
        for (float value : scene.GetWorldMatrix(entity).m)
            out += " " + std::to_string(value);
        out += "\n";
        std::vector<EntityHandle> children;
        for (EntityHandle child = scene.GetFirstChild(entity); scene.IsValid(child);
             child = scene.GetNextSibling(child))
            children.push_back(child);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    for (foundation::testing::LoggedLine const& line : log.lines)
        out += line.category + ": " + line.message + "\n";
    return out;
}

// Counts the roots whenever an entity's active flag changes: what a hook
// sees of the links a load has made so far.
class RootCountingSystem final : public SceneSystem
{
public:
    void OnSceneCreate(Scene& scene) override { m_scene = &scene; }
    void OnEntityActiveChanged(EntityHandle entity, bool active) override
    {
        usize roots = 0;
        for (EntityHandle root = m_scene->GetFirstRoot(); m_scene->IsValid(root); root = m_scene->GetNextSibling(root))
            ++roots;
        // Adds one line per call. Entity 4 switched off while 2 of 9 entities are roots gives "4
        // off, 2 roots of 9".
        seen += std::to_string(entity.index) + (active ? " on, " : " off, ") + std::to_string(roots) + " roots of " +
                std::to_string(m_scene->EntityCount()) + "\n";
    }

    std::string seen;

private:
    Scene* m_scene = nullptr;
};

TEST(SceneSerialization, EntitiesReadInPlaceLinkAsTheGeneralReadLinksThem)
{
    // Records read where they lie are made under a parent made just before
    // them; read value by value from a stream they are made as roots and
    // linked afterwards. The hierarchies, the counts of changes and the log
    // must be alike, however the records stand.
    Scene authored(core::DefaultAllocator(), u8"level");
    std::vector<EntityHandle> made;
    // Creates an entity under the one at index parent in made, or as a root for -1. The position
    // depends on the index, so each entity has a transform of its own.
    auto const add = [&](char8_t const* name, int parent)
    {
        EntityHandle const entity = authored.CreateEntity(name);
        if (parent >= 0)
            authored.SetParent(entity, made[static_cast<std::size_t>(parent)]);
        float const f = static_cast<float>(made.size());
        authored.SetLocalPosition(entity, {f, 1.0f, -f});
        made.push_back(entity);
    };
    add(u8"a", -1);
    add(u8"a child", 0);
    add(u8"a grandchild", 1);
    add(u8"a second child", 0);
    add(u8"b", -1);
    // Even steps go under "b", which is index 4, and odd steps under the entity made just before.
    // Entity 5 goes under 4, 6 under 5, 7 under 4 and 8 under 7. Creation order thus equals
    // pre-order, and record i describes made[i].
    for (int i = 0; i < 80; ++i)
        add(u8"one of many", i % 2 == 0 ? 4 : static_cast<int>(made.size()) - 1);
    add(u8"c", -1);
    add(u8"a name longer than any text kept inline", 85);
    std::string const bytes = WriteSceneBytes(authored, SceneStreamEncoding::Binary);
    std::vector<EntityRecordPlace> const records = EntityRecordPlaces(bytes);
    // The cases below address records by the index of the entity, so both lists must have the same
    // length.
    ASSERT_EQ(records.size(), made.size());
    std::size_t const last = records.size() - 1;
    // The parent id follows the id, the name's length, the name and the active byte. For record 0,
    // named "a", that is 16 + 4 + 1 + 1 = 22 bytes into the record.
    auto const parentAt = [&](std::size_t i) { return records[i].at + 16 + 4 + records[i].nameSize + 1; };
    auto const activeAt = [&](std::size_t i) { return records[i].at + 16 + 4 + records[i].nameSize; };

    struct Case
    {
        char const* title;
        std::string bytes;
        bool heldBefore = false;
    };
    std::vector<Case> cases;
    cases.push_back({"as written", bytes});
    {
        // A child stored before its parent, whose other child comes after it.
        std::string changed = bytes;
        // The child now names "c", the last record but one, which does not exist yet when the
        // child is read.
        PutRecordGuid(changed, parentAt(1), RecordGuid(bytes, records[last - 1]));
        cases.push_back({"parent stored after the child", changed});
    }
    {
        std::string changed = bytes;
        changed[activeAt(40)] = 0;
        cases.push_back({"an inactive entity among them", changed});
    }
    {
        std::string changed = bytes;
        // Record 6 is also a child of record 5, so it now carries the same id that it names as its
        // parent.
        PutRecordGuid(changed, records[6].at, RecordGuid(bytes, records[5]));
        cases.push_back({"an id stored twice", changed});
    }
    {
        std::string changed = bytes;
        PutRecordGuid(changed, parentAt(7), Guid(0xAB, 0xCD));
        cases.push_back({"a parent that is not stored", changed});
    }
    {
        std::string changed = bytes;
        // An entity can't be put under itself, so both ways must settle on the same outcome for
        // this record.
        PutRecordGuid(changed, parentAt(8), RecordGuid(bytes, records[8]));
        cases.push_back({"its own parent", changed});
    }
    {
        // Made long before: farther back than the recent ones looked at.
        std::string changed = bytes;
        PutRecordGuid(changed, parentAt(last), RecordGuid(bytes, records[1]));
        cases.push_back({"a parent made long before", changed});
    }
    {
        std::string changed = bytes;
        // The name starts 20 bytes into the record and "one of many" has 11 characters, so the cut
        // leaves 10 of them. The load ends inside a name with fifty whole records before it.
        changed.resize(records[50].at + 30);
        cases.push_back({"cut inside the records", changed});
    }
    // The bytes are unchanged here; what differs is the scene, which already has an entity with
    // the first record's id.
    cases.push_back({"a parent the scene held before", bytes, true});

    for (Case const& entry : cases)
    {
        SCOPED_TRACE(entry.title);
        std::string described[2];
        for (int viaStream = 0; viaStream < 2; ++viaStream)
        {
            Scene loaded(core::DefaultAllocator(), u8"loaded");
            // A duplicate id is replaced by a fresh one: the same on both sides.
            loaded.SeedIds(7);
            // Records what the hooks see during the load. Links made early in one way and late in
            // the other would show as different root counts.
            RootCountingSystem* const hooks = loaded.AddSystem<RootCountingSystem>();
            if (entry.heldBefore)
            {
                // The first root's id is taken: its records' children go to this one.
                EntityHandle const held = loaded.CreateEntity(RecordGuid(bytes, records[0]), u8"held");
                // An unusual position, so the world matrices of the children tell whether they
                // hang below this entity.
                loaded.SetLocalPosition(held, {9.0f, 9.0f, 9.0f});
            }
            LogCapture log;
            if (viaStream == 0)
            {
                // The status is not checked, since the cut case is expected to end early. What
                // counts is that both ways leave the same scene and log.
                ReadSceneBytes(entry.bytes, loaded);
            }
            else
            {
                core::MemoryStream memory(core::DefaultAllocator());
                memory.Write(entry.bytes.data(), entry.bytes.size());
                memory.Seek(0, core::sys::SeekOrigin::Begin);
                detail::SceneStreamReader reader;
                core::ISerializer* serializer = reader.Open(memory);
                ASSERT_NE(serializer, nullptr);
                SerializeScene(*serializer, loaded, ScenePrefabMode::Referenced, true, reader.Encoding());
            }
            // The hook lines are added after the final state, so a difference during the load is
            // caught even when the end result is equal.
            described[viaStream] = DescribeLoadedHierarchy(loaded, log) + hooks->seen;
        }
        EXPECT_EQ(described[0], described[1]);
    }
}

TEST(SceneSerialization, TooManyPrefabStatesFailTheLoad)
{
    Scene scene(core::DefaultAllocator(), u8"states");
    std::string bytes = WriteSceneBytes(scene, SceneStreamEncoding::Binary, ScenePrefabMode::Expanded);
    u32 const count = detail::kMaxPrefabRecordEntries + 1;
    // An expanded scene without instances ends with the 4-byte count of states, so overwriting the
    // last four bytes claims one more than the limit.
    std::memcpy(&bytes[bytes.size() - 4], &count, 4);
    // Adds one zero byte per claimed state, so the load is stopped by the limit and not simply by
    // a lack of data.
    bytes.append(std::string(count, '\0'));
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    LogCapture log;
    EXPECT_EQ(ReadSceneBytes(bytes, loaded), core::ErrorCode::InvalidArgument);
    // Nothing was added for the refused count, not even a part of it.
    EXPECT_EQ(loaded.PrefabInstanceCount(), 0u);
}

} // namespace
} // namespace foundation::scene
