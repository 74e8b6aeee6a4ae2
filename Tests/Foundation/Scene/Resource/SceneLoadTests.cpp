/*
 * Checks the loading of binary scenes by comparison: a table of described scenes is turned into
 * stream bytes and loaded into one scene, while the same description is replayed through the
 * scene's own calls into a second, reference scene. The two are then walked in step from their
 * roots and compared entity by entity, and what the loaded scene writes is read back once more.
 * Both scenes must go through the same preparation in the same order (systems added, slots freed,
 * entities made), since slot indices, revisions and saved bytes are compared too. A second test
 * feeds chosen float bit patterns through the same payload writer and checks the single warning
 * they cause.
 */
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Serialization/BinarySerializer.h"
#include "Foundation/Scene/Resource/SceneSerialization.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/EntityNames.h"
#include "Support/LogCapture.h"
#include "Support/PayloadWriter.h"
#include "Support/SceneFiles.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using testing::Marker;
using testing::MarkerManager;
using testing::TagManager;

// A stored entity: its id key, name, the stored entity its parent id names
// (-1 none, -2 an id nothing has) and whether it is active.
struct StoredEntity
{
    // Need not be unique within a case: repeating a key is how a case stores a duplicate id. Keys
    // must be nonzero and stay clear of 500000 and up, 777777, 888888 and 999999, which the
    // helpers and cases use for ids outside the stored entities.
    u64 key;
    std::string name;
    // An index into the case's entity list, not a key. Only the key of that entity reaches the
    // stream, so with duplicate ids the link goes to whichever entity holds the id.
    int parent;
    bool active = true;
};

// Unknown is stored under the type name "sprite", for which neither test manager is added.
// DamagedTag is stored as a "tag" whose blob is cut short.
enum class Kind
{
    Tag,
    Marker,
    Unknown,
    DamagedTag
};

// A stored component of the entity with the id key `owner` (0: of no
// entity); a tag's target is the entity with the id key `target` (0: none).
struct StoredComponent
{
    u64 owner;
    Kind kind;
    // A tag holds this number as it is, a marker holds half of it as its weight: 11 becomes 5.5.
    core::i32 value;
    u64 target = 0;
};

struct LoadCase
{
    char const* name;
    std::vector<StoredEntity> entities;
    std::vector<StoredComponent> components;
    // Exact counts of matching log lines, not upper limits. A nonzero count also switches off the
    // direct comparison of saved bytes with the reference scene.
    usize duplicateWarnings;
    // When this is nonzero, the owner of the case's last component is taken to be the damaged one,
    // so the damaged record must come last.
    usize damagedWarnings;
    // Entities the target scene made and destroyed before the load, so that
    // the load takes their slots first.
    int destroyedBefore = 0;
};

// Gives each index its own position, so that transforms swapped between entities show up. Index 7
// gives position (7, 3.5, -7) and an x scale of 1.02; the scale repeats every five indices. The
// rotation is of unit length.
core::Transform TransformOf(usize i)
{
    float const f = static_cast<float>(i);
    core::Transform transform;
    transform.position = {f, 0.5f * f, -f};
    transform.rotation = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
    transform.scale = {1.0f + 0.01f * static_cast<float>(i % 5), 1.0f, 0.99f};
    return transform;
}

Guid IdOf(u64 key)
{
    return Guid(0xABCD, key);
}

// Key 0 has to become the nil id here, because IdOf(0) still carries 0xABCD and would name an
// entity instead of none.
Guid TargetOf(u64 key)
{
    return key == 0 ? Guid() : IdOf(key);
}

// The blob a tag or marker of `value` is stored as, made by a scene of its own.
core::Array<u8> BlobOf(Kind kind, core::i32 value, Guid target)
{
    // Writing through the managers' own WriteComponent keeps the blob in step with their format,
    // so a change to a component's layout needs no change here.
    Scene scratch(core::DefaultAllocator(), u8"scratch");
    TagManager* tags = scratch.AddSystem<TagManager>();
    MarkerManager* markers = scratch.AddSystem<MarkerManager>();
    EntityHandle const entity = scratch.CreateEntity(u8"e");
    core::MemoryStream memory(core::DefaultAllocator());
    {
        // The inner scope ends the writer's life before the stream's bytes are read below.
        core::BinarySerializer writer(memory, core::SerializeMode::Write);
        if (kind == Kind::Marker)
        {
            markers->Add(entity).weight = static_cast<float>(value) * 0.5f;
            markers->WriteComponent(writer, entity);
        }
        else
        {
            // Whatever is not a marker is written as a tag. That covers DamagedTag, which is
            // written whole and shortened afterwards.
            testing::Tag& tag = tags->Add(entity);
            tag.value = value;
            tag.label = core::BasicString<char8_t>(u8"label text");
            tag.target = EntityRef(target);
            tags->WriteComponent(writer, entity);
        }
    }
    core::Array<u8> blob;
    // The cut takes the last three bytes, so reading the blob runs out of data before the tag is
    // complete. The subtraction is unsigned and relies on the blob being longer than that.
    usize const size = kind == Kind::DamagedTag ? memory.Bytes().Size() - 3 : memory.Bytes().Size();
    blob.Resize(size);
    std::memcpy(blob.Data(), memory.Bytes().Data(), size);
    return blob;
}

// Entities and components go into the layout in the case's order, which the load then sees;
// BuildByHand has to follow the same order for the scenes to match.
std::string StreamOf(LoadCase const& entry)
{
    Scene writerScene(core::DefaultAllocator(), u8"writer");
    testing::PayloadLayout layout;
    layout.settings = 0;
    for (usize i = 0; i < entry.entities.size(); ++i)
    {
        StoredEntity const& stored = entry.entities[i];
        // In the "out of parent order" case "grandchild" has parent 2, the entity with key 12, so
        // IdOf(12) is stored although that entity comes later in the stream. An index other than
        // -1 and -2 must lie within the list.
        Guid const parent = stored.parent == -1   ? Guid()
                            : stored.parent == -2 ? IdOf(999999)
                                                  : IdOf(entry.entities[static_cast<usize>(stored.parent)].key);
        layout.entities.push_back({IdOf(stored.key), stored.name, parent, TransformOf(i), stored.active ? u8(1) : u8(0)});
    }
    for (StoredComponent const& stored : entry.components)
    {
        // DamagedTag falls through to "tag", so the record reaches the tag manager and fails on
        // its contents, not on its type.
        char const* type = stored.kind == Kind::Marker ? "marker" : stored.kind == Kind::Unknown ? "sprite" : "tag";
        // An unknown component borrows a tag's blob, as its bytes only have to be carried along.
        // Owner 0 is stored as an id that no case gives to an entity.
        layout.components.push_back({stored.owner == 0 ? IdOf(777777) : IdOf(stored.owner), type,
                                     BlobOf(stored.kind == Kind::Unknown ? Kind::Tag : stored.kind, stored.value,
                                            TargetOf(stored.target))});
    }
    return testing::BinaryPayload(writerScene, layout);
}

// The scene the stream describes, made through the scene's own calls: each
// entity in stored order (a second holder of an id gets a fresh one), then
// each parent link in stored order, then each component.
void BuildByHand(LoadCase const& entry, Scene& scene, std::vector<bool>& fresh)
{
    // Both managers must have been added to the scene before this call, as the pointers are used
    // unchecked.
    TagManager* tags = scene.GetSystem<TagManager>();
    MarkerManager* markers = scene.GetSystem<MarkerManager>();
    std::vector<EntityHandle> made;
    for (usize i = 0; i < entry.entities.size(); ++i)
    {
        StoredEntity const& stored = entry.entities[i];
        core::BasicString<char8_t> const name = testing::Text8(stored.name);
        // Looked up before the entity is made, otherwise the entity would find itself and each id
        // would seem taken. The flags are appended in stored order, so `fresh` must come in empty
        // to line up with the entities.
        bool const taken = scene.IsValid(scene.FindEntity(IdOf(stored.key)));
        made.push_back(taken ? scene.CreateEntity(name.View()) : scene.CreateEntity(IdOf(stored.key), name.View()));
        fresh.push_back(taken);
        scene.SetActive(made.back(), stored.active);
        scene.SetLocalTransform(made.back(), TransformOf(i));
    }
    // Linking waits until every entity exists, because a parent may be stored after its child. The
    // parent is found by id and not through `made`: in "duplicate ids", "under the id" points at
    // "second" but lands below "first", which holds key 20. Negative parents leave the entity a
    // root.
    for (usize i = 0; i < entry.entities.size(); ++i)
        if (entry.entities[i].parent >= 0)
            scene.SetParent(made[i],
                            scene.FindEntity(IdOf(entry.entities[static_cast<usize>(entry.entities[i].parent)].key)));
    for (StoredComponent const& stored : entry.components)
    {
        // For owner 0 this looks up IdOf(0) while the stream holds IdOf(777777); neither belongs
        // to an entity, so the record is dropped on both sides.
        EntityHandle const owner = scene.FindEntity(IdOf(stored.owner));
        if (!scene.IsValid(owner))
            continue;
        // Unknown and DamagedTag match neither branch, so the reference never gets a component for
        // them and the test has to allow for that.
        if (stored.kind == Kind::Tag)
        {
            // A later record for the same owner overwrites the component instead of adding a
            // second one. The label must equal the one BlobOf writes, since the test compares
            // labels.
            testing::Tag& tag = tags->Get(owner) != nullptr ? *tags->Get(owner) : tags->Add(owner);
            tag.value = stored.value;
            tag.label = core::BasicString<char8_t>(u8"label text");
            tag.target = EntityRef(TargetOf(stored.target));
        }
        else if (stored.kind == Kind::Marker)
        {
            Marker& marker = markers->Get(owner) != nullptr ? *markers->Get(owner) : markers->Add(owner);
            marker.weight = static_cast<float>(stored.value) * 0.5f;
        }
    }
}

// Entities made and destroyed, leaving their slots free.
void FreeSlots(Scene& scene, int count)
{
    // The entities all exist at once before the first is destroyed, so `count` different slots
    // become free, not one slot used over and over. Both scenes run this with the same count and
    // so start with the same free slots.
    std::vector<EntityHandle> made;
    for (int i = 0; i < count; ++i)
        made.push_back(scene.CreateEntity(IdOf(500000 + static_cast<u64>(i)), u8"gone"));
    for (EntityHandle entity : made)
        scene.DestroyEntity(entity);
}

// Appends each entity before its children, which lets the test look up a parent's counterpart when
// it reaches the child. The recursion goes as deep as the tree, 300 levels for the deep chain.
void PreOrderOf(Scene& scene, EntityHandle first, std::vector<EntityHandle>& out)
{
    for (EntityHandle entity = first; scene.IsValid(entity); entity = scene.GetNextSibling(entity))
    {
        out.push_back(entity);
        PreOrderOf(scene, scene.GetFirstChild(entity), out);
    }
}

// Names must be unique within a case, even where ids repeat, because the test looks up the
// fresh-id flags by name.
std::vector<LoadCase> LoadCases()
{
    std::vector<LoadCase> cases;
    cases.push_back({"flat",
                     {{1, "a", -1}, {2, "b", -1}, {3, "a name longer than any text kept inline", -1}},
                     {{1, Kind::Tag, 10}, {1, Kind::Marker, 11}, {2, Kind::Marker, 12}, {3, Kind::Tag, 13}},
                     0,
                     0});
    // Children before their parents, siblings of two parents interleaved.
    cases.push_back({"out of parent order",
                     {{10, "grandchild", 2}, {11, "child x", 3}, {12, "child", 3}, {13, "root", -1},
                      {14, "other root", -1}, {15, "child y", 4}, {16, "child z", 3}, {17, "lost", -2}},
                     {{10, Kind::Tag, 1}, {13, Kind::Marker, 2}, {16, Kind::Tag, 3}, {12, Kind::Marker, 4}},
                     0,
                     0});
    // Two warnings are expected, for "second" (key 20 again) and "third" (key 21 again). Links and
    // components stored under those ids belong to the first holders.
    cases.push_back({"duplicate ids",
                     {{20, "first", -1}, {21, "child", 0}, {20, "second", -1}, {22, "under the id", 2},
                      {21, "third", -1}},
                     {{20, Kind::Tag, 5}, {21, Kind::Marker, 6}, {22, Kind::Tag, 7}},
                     2,
                     0});
    // The tag of owner 0 counts neither as damaged nor as unresolved, so only the two unknown
    // records are expected among the unresolved components.
    cases.push_back({"damaged and unknown components",
                     {{30, "a", -1}, {31, "b", 0}, {32, "c", 0}},
                     {{30, Kind::Tag, 1},
                      {31, Kind::Unknown, 2},
                      {0, Kind::Tag, 3},
                      {31, Kind::Marker, 4},
                      {32, Kind::Unknown, 5},
                      {32, Kind::Tag, 6},
                      {32, Kind::Marker, 7}},
                     0,
                     0});
    // Runs of one type, known and unknown, and one type again after an
    // unknown one: each record goes to its own type's manager.
    cases.push_back({"runs of one type",
                     {{50, "a", -1}, {51, "b", 0}, {52, "c", 0}, {53, "d", -1}},
                     {{50, Kind::Unknown, 1},
                      {51, Kind::Unknown, 2},
                      {52, Kind::Unknown, 3},
                      {50, Kind::Tag, 4},
                      {51, Kind::Tag, 5},
                      {52, Kind::Tag, 6},
                      {53, Kind::Unknown, 7},
                      {53, Kind::Tag, 8},
                      {50, Kind::Marker, 9},
                      {51, Kind::Marker, 10},
                      {53, Kind::Unknown, 11},
                      {52, Kind::Marker, 12}},
                     0,
                     0});
    LoadCase damaged{"a damaged blob", {{40, "a", -1}, {41, "b", -1}}, {{40, Kind::Marker, 1}, {41, Kind::Tag, 2}}, 0, 0};
    // Added last on purpose: the test finds the damaged entity through the last component's owner.
    damaged.components.push_back({40, Kind::DamagedTag, 3});
    damaged.damagedWarnings = 1;
    cases.push_back(damaged);
    LoadCase deep{"deep chain", {}, {}, 0, 0};
    // The first link gets parent -1 and becomes the root; each later one hangs below the link
    // before it. Tags and markers alternate, so the component type changes with every record.
    for (int i = 0; i < 300; ++i)
    {
        deep.entities.push_back({static_cast<u64>(100 + i), "link " + std::to_string(i), i - 1});
        deep.components.push_back({static_cast<u64>(100 + i), i % 2 == 0 ? Kind::Tag : Kind::Marker, i});
    }
    cases.push_back(deep);
    // Inactive entities with children, an active child below an inactive
    // parent, and a child stored before its inactive parent.
    cases.push_back({"inactive subtrees",
                     {{60, "inactive root", -1, false},
                      {61, "below it", 0},
                      {62, "inactive below that", 1, false},
                      {63, "deepest", 2},
                      {64, "early child", 5},
                      {65, "late inactive parent", -1, false},
                      {66, "active root", -1},
                      {67, "its inactive child", 6, false}},
                     {{60, Kind::Tag, 1}, {63, Kind::Marker, 2}, {64, Kind::Tag, 3}, {67, Kind::Marker, 4}},
                     0,
                     0});
    // Tags aiming at entities stored after them, before them, at
    // themselves and at an id nothing has.
    cases.push_back({"references ahead, behind and dangling",
                     {{70, "a", -1}, {71, "b", 0}, {72, "c", -1}, {73, "d", 2}},
                     {{70, Kind::Tag, 1, 73},
                      {71, Kind::Tag, 2, 70},
                      {72, Kind::Tag, 3, 72},
                      {73, Kind::Tag, 4, 888888},
                      {70, Kind::Marker, 5}},
                     0,
                     0});
    // Parents in a ring, one's own parent, and a child of the ring.
    cases.push_back({"parents in a cycle",
                     {{90, "x", 2}, {91, "y", 0}, {92, "z", 1}, {93, "self", 3}, {94, "below y", 1}},
                     {{90, Kind::Tag, 1, 92}, {93, Kind::Marker, 2}},
                     0,
                     0});
    // The load takes the slots the scene freed before, then fresh ones,
    // with ids held twice in both.
    LoadCase reused{"slots freed before the load",
                    {{80, "a", -1}, {81, "b", 0}, {80, "c", -1}, {82, "d", 1, false}, {83, "e", 3}, {84, "f", 0}},
                    {{80, Kind::Tag, 1, 84}, {83, Kind::Marker, 2}, {84, Kind::Tag, 3, 81}},
                    1,
                    0};
    reused.destroyedBefore = 3;
    cases.push_back(reused);
    return cases;
}

// Entities are paired by their place in a pre-order walk, so a wrong sibling order fails as surely
// as a wrong parent.
TEST(SceneLoad, LoadedSceneMatchesTheSameSceneBuiltByHand)
{
    for (LoadCase const& entry : LoadCases())
    {
        SCOPED_TRACE(entry.name);
        std::string const bytes = StreamOf(entry);
        Scene loaded(core::DefaultAllocator(), u8"loaded");
        // The managers have to be there before the load, or tag and marker records would have no
        // manager to go to.
        TagManager* loadedTags = loaded.AddSystem<TagManager>();
        MarkerManager* loadedMarkers = loaded.AddSystem<MarkerManager>();
        FreeSlots(loaded, entry.destroyedBefore);
        foundation::testing::LogCapture log;
        // Damaged blobs, unknown types, duplicate ids, dangling parents and rings must still load
        // with Ok; problems are reported as warnings only.
        ASSERT_EQ(testing::ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
        usize duplicates = 0;
        usize damaged = 0;
        for (std::string const& line : log.Messages(core::LogLevel::Warning, "Scene"))
        {
            // Only lines with these texts are counted, so other warnings a case causes do not
            // disturb the counts.
            duplicates += line.find("duplicate entity guid") != std::string::npos ? 1 : 0;
            damaged += line.find("component record of type 'tag'") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(duplicates, entry.duplicateWarnings);
        EXPECT_EQ(damaged, entry.damagedWarnings);

        // Carries the scene name that the loader reports for these payloads, as the warning in the
        // second test shows; the saved bytes of both scenes are compared further down.
        Scene reference(core::DefaultAllocator(), u8"payload");
        TagManager* referenceTags = reference.AddSystem<TagManager>();
        MarkerManager* referenceMarkers = reference.AddSystem<MarkerManager>();
        FreeSlots(reference, entry.destroyedBefore);
        std::vector<bool> fresh;
        BuildByHand(entry, reference, fresh);
        EXPECT_EQ(loaded.Revision(), reference.Revision());

        std::vector<EntityHandle> expectedOrder;
        std::vector<EntityHandle> loadedOrder;
        PreOrderOf(reference, reference.GetFirstRoot(), expectedOrder);
        PreOrderOf(loaded, loaded.GetFirstRoot(), loadedOrder);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(loadedOrder.size(), expectedOrder.size());
        ASSERT_EQ(loaded.EntityCount(), reference.EntityCount());
        // The stored entity each reference entity was made for, by its name
        // (names are unique within a case).
        std::map<std::string, bool> freshByName;
        for (usize i = 0; i < entry.entities.size(); ++i)
            freshByName[entry.entities[i].name] = fresh[i];
        // Maps a reference entity's slot index to its loaded counterpart. Parents come first in
        // the walk, so a child always finds its parent's entry filled.
        std::map<u32, EntityHandle> loadedOf;
        for (usize i = 0; i < expectedOrder.size(); ++i)
        {
            EntityHandle const want = expectedOrder[i];
            EntityHandle const got = loadedOrder[i];
            std::string const name = testing::Name(reference, want);
            SCOPED_TRACE(name);
            loadedOf[want.index] = got;
            ASSERT_EQ(testing::Name(loaded, got), name);
            // Each scene makes up its own id for a second holder, so the two ids must differ. What
            // can be checked is that the loaded id is not nil and leads back to its entity.
            if (freshByName[name])
            {
                EXPECT_FALSE(loaded.GetEntityId(got).IsNil());
                EXPECT_EQ(loaded.FindEntity(loaded.GetEntityId(got)), got);
                EXPECT_NE(loaded.GetEntityId(got), reference.GetEntityId(want));
            }
            else
            {
                EXPECT_EQ(loaded.GetEntityId(got), reference.GetEntityId(want));
            }
            EntityHandle const wantParent = reference.GetParent(want);
            if (wantParent.IsNull())
                EXPECT_TRUE(loaded.GetParent(got).IsNull());
            else
                EXPECT_EQ(loaded.GetParent(got), loadedOf[wantParent.index]);
            EXPECT_EQ(loaded.GetChildCount(got), reference.GetChildCount(want));
            EXPECT_EQ(loaded.IsActive(got), reference.IsActive(want));
            // Differs from the entity's own flag below an inactive parent: "below it" is stored
            // active but sits under "inactive root".
            EXPECT_EQ(loaded.IsEffectivelyActive(got), reference.IsEffectivelyActive(want));
            EXPECT_EQ(got.index, want.index) << "the same slots in the same order";
            core::Transform const a = loaded.GetLocalTransform(got);
            core::Transform const b = reference.GetLocalTransform(want);
            // Compares bits, not values, so even a lost sign of zero fails: the first entity of
            // each case has -0.0 as its z position.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
            core::Float4x4 const worldA = loaded.GetWorldMatrix(got);
            core::Float4x4 const worldB = reference.GetWorldMatrix(want);
            // The tolerance grows with the value, from 1e-4 near zero to about 0.03 at 299, as
            // rounding adds up along deep chains.
            for (int m = 0; m < 16; ++m)
                EXPECT_NEAR(worldA.m[m], worldB.m[m], 1e-4f * (1.0f + std::fabs(worldB.m[m]))) << m;
            // The check of damagedWarnings comes first, so back() is reached only in a case that
            // has a damaged record.
            bool const damagedOwner =
                entry.damagedWarnings != 0 && reference.GetEntityId(want) == IdOf(entry.components.back().owner);
            testing::Tag const* tagA = loadedTags->Get(got);
            testing::Tag const* tagB = referenceTags->Get(want);
            // The owner of the damaged record must have a tag in the loaded scene although the
            // reference has none. Its contents are not compared.
            ASSERT_EQ(tagA != nullptr, tagB != nullptr || damagedOwner);
            if (tagB != nullptr && !damagedOwner)
            {
                EXPECT_EQ(tagA->value, tagB->value);
                EXPECT_EQ(tagA->label.View(), tagB->label.View());
                // Compares ids, not resolved entities, so a target that nothing has, such as key
                // 888888, must survive the load as well.
                EXPECT_EQ(tagA->target.Id(), tagB->target.Id());
            }
            Marker const* markerA = loadedMarkers->Get(got);
            Marker const* markerB = referenceMarkers->Get(want);
            ASSERT_EQ(markerA != nullptr, markerB != nullptr);
            if (markerB != nullptr)
            {
                // Exact equality holds because halves of these small integers have exact float
                // values.
                EXPECT_EQ(markerA->weight, markerB->weight);
            }
        }
        // The dirty marks: the next pass updates the same entities.
        loaded.UpdateTransforms();
        reference.UpdateTransforms();
        // Compared as ordered lists, so the updates must also come in the same order. This can
        // match only because both scenes use the same slots.
        std::vector<u32> const loadedUpdated(loaded.TransformsUpdatedThisFrame().begin(),
                                             loaded.TransformsUpdatedThisFrame().end());
        std::vector<u32> const referenceUpdated(reference.TransformsUpdatedThisFrame().begin(),
                                                reference.TransformsUpdatedThisFrame().end());
        EXPECT_EQ(loadedUpdated, referenceUpdated);
        usize unknown = 0;
        for (StoredComponent const& stored : entry.components)
            unknown += stored.kind == Kind::Unknown ? 1 : 0;
        EXPECT_EQ(loaded.UnresolvedComponents().Size(), unknown);

        // A scene with nothing the reference lacks writes the same bytes.
        std::string const saved = testing::WriteSceneBytes(loaded, SceneStreamEncoding::Binary);
        // Each condition names a real difference: unknown records exist only in the loaded scene,
        // duplicates get different fresh ids, and a damaged tag has no counterpart in the
        // reference.
        if (unknown == 0 && entry.duplicateWarnings == 0 && entry.damagedWarnings == 0)
        {
            EXPECT_TRUE(saved == testing::WriteSceneBytes(reference, SceneStreamEncoding::Binary));
        }
        // What a scene wrote loads back to the same bytes, unresolved records
        // included.
        Scene again(core::DefaultAllocator(), u8"again");
        // Without the managers, tags and markers would not be read back as components here.
        again.AddSystem<TagManager>();
        again.AddSystem<MarkerManager>();
        ASSERT_EQ(testing::ReadSceneBytes(saved, again), core::ErrorCode::Ok);
        EXPECT_TRUE(testing::WriteSceneBytes(again, SceneStreamEncoding::Binary) == saved);
    }
}

// Transforms with values that are and are not finite numbers, against
// std::isfinite: the load keeps them all and warns once, naming how many
// and the first of them.
TEST(SceneLoad, TransformsThatAreNotFiniteAreCountedAsStdIsfiniteCountsThem)
{
    // Copies the bits, as a numeric conversion of the integer would give a different float.
    auto const bitsOf = [](u32 bits)
    {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    };
    // Per entity, the float of its transform to replace and its bits.
    struct Replaced
    {
        // Index among the transform's ten floats: 0 to 2 position, 3 to 6 rotation, 7 to 9 scale.
        int slot;
        u32 bits;
    };
    // Entries 5 to 9 are the ones that are not finite, so the warning should count 5 and name
    // "e5". Finite extremes stand before them and an ordinary value after them.
    std::vector<Replaced> const replacements = {
        {0, 0x00000000u}, // zero
        {1, 0x80000000u}, // negative zero
        {2, 0x00000001u}, // the smallest subnormal
        {3, 0x7F7FFFFFu}, // the largest finite
        {4, 0xFF7FFFFFu}, // its negative
        {0, 0x7F800000u}, // infinity in the position
        {9, 0xFF800000u}, // negative infinity in the scale
        {6, 0x7FC00000u}, // a quiet NaN in the rotation
        {5, 0x7F800001u}, // a signalling NaN
        {8, 0xFFFFFFFFu}, // a negative NaN with every payload bit
        {7, 0x3F800000u}, // one
    };
    Scene writerScene(core::DefaultAllocator(), u8"writer");
    testing::PayloadLayout layout;
    usize expected = 0;
    std::string first;
    for (usize i = 0; i < replacements.size(); ++i)
    {
        core::Transform transform = TransformOf(i);
        // Relies on a transform being ten floats without padding; a change to its layout would
        // break the slot numbers.
        float values[10];
        std::memcpy(values, &transform, sizeof(values));
        values[replacements[i].slot] = bitsOf(replacements[i].bits);
        std::memcpy(&transform, values, sizeof(values));
        bool finite = true;
        for (float value : values)
            finite = finite && std::isfinite(value);
        std::string const name = "e" + std::to_string(i);
        // The short circuit keeps finite entities out of the count, and the post-increment yields
        // 0 only for the first that is not finite, which sets the name. An entity counts once
        // however many of its floats are bad.
        if (!finite && expected++ == 0)
            first = name;
        layout.entities.push_back({IdOf(1000 + i), name, Guid(), transform});
    }
    std::string const bytes = testing::BinaryPayload(writerScene, layout);
    Scene loaded(core::DefaultAllocator(), u8"loaded");
    foundation::testing::LogCapture log;
    ASSERT_EQ(testing::ReadSceneBytes(bytes, loaded), core::ErrorCode::Ok);
    EXPECT_EQ(loaded.EntityCount(), replacements.size());
    // Must match the loader's message word for word, so rewording that message means changing this
    // line too.
    std::string const line = "scene 'payload': " + std::to_string(expected) + " of its entities (the first is '" + first +
                             "') have a position, rotation or scale that is not a finite number";
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Scene");
    // Any further warning from the scene log fails here, including one per entity, and an empty
    // list stops the test before it is indexed.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], line);
}

} // namespace
} // namespace foundation::scene
