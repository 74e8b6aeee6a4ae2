/*
 * Tests the entity side of a scene: handles and slot reuse, ids and lookup, hierarchy edits,
 * activation, deferred destruction, unresolved records and the revision counter. Most tests change
 * a scene and then query it, using the revision to tell a refused or pointless call from a real
 * edit, and a recording system where notifications matter. The last test runs the same steps on
 * two scenes, one through ordinary call sequences and one through the one-step record calls, and
 * compares a full text description of both after each step.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordingSystems.h"
#include "Support/StdText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using foundation::testing::Text;
using testing::Journal;
using testing::RecordingSystem;

// Each test gets a new scene, so slots, generations and the revision start afresh and tests can
// expect fixed indices.
class SceneEntities : public ::testing::Test
{
protected:
    Scene scene{core::DefaultAllocator(), u8"entities"};
};

TEST_F(SceneEntities, FirstEntityIsIndexZeroGenerationOneAndItsSlotComesBackWithTheNextGeneration)
{
    EntityHandle const first = scene.CreateEntity(u8"first");
    EXPECT_EQ(first.index, 0u);
    EXPECT_EQ(first.generation, 1u);
    scene.DestroyEntity(first);
    EXPECT_FALSE(scene.IsValid(first));
    EntityHandle const second = scene.CreateEntity(u8"second");
    // The slot is used again with its generation raised from 1 to 2. Old and new handles share
    // index 0, so only the generation keeps the old one from reaching the new entity.
    EXPECT_EQ(second.index, 0u);
    EXPECT_EQ(second.generation, 2u);
    EXPECT_FALSE(scene.IsValid(first));
    EXPECT_TRUE(scene.IsValid(second));
    EXPECT_EQ(scene.EntityCount(), 1u);
}

TEST_F(SceneEntities, MostRecentlyFreedSlotIsReusedFirst)
{
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    scene.CreateEntity(u8"c");
    scene.DestroyEntity(a);
    scene.DestroyEntity(b);
    // Freed slots come back last in, first out. Slots 0 and 1 are freed in that order, so d gets 1
    // and e gets 0. Slot 2 is still held by c, so f opens slot 3.
    EXPECT_EQ(scene.CreateEntity(u8"d").index, b.index);
    EXPECT_EQ(scene.CreateEntity(u8"e").index, a.index);
    EXPECT_EQ(scene.CreateEntity(u8"f").index, 3u);
}

TEST_F(SceneEntities, SeededScenesRepeatTheirGuidsAndUnseededOnesDoNot)
{
    // Builds a separate scene per call, so equal lists can only come from the seed and not from
    // shared state. The seed has to be set before the first entity draws its id.
    auto guids = [](bool seeded)
    {
        Scene fresh(core::DefaultAllocator(), u8"ids");
        if (seeded)
            fresh.SeedIds(7);
        std::vector<core::Guid> ids;
        for (int i = 0; i < 4; ++i)
            ids.push_back(fresh.GetEntityId(fresh.CreateEntity(u8"e")));
        return ids;
    };
    std::vector<core::Guid> const first = guids(true);
    EXPECT_EQ(first, guids(true));
    EXPECT_NE(guids(false), guids(false));
    for (core::Guid const& id : first)
    {
        EXPECT_FALSE(id.IsNil());
        // The version sits in bits 12 to 15 of the high half. If the low 16 bits are 0x4ABC,
        // shifting right by 12 and masking with 0xF gives 4.
        EXPECT_EQ((id.high >> 12) & 0xF, 4u) << "version 4";
    }
}

TEST_F(SceneEntities, FindEntityAnswersForLiveEntitiesOnly)
{
    core::Guid const id(0x1111, 0x2222);
    EntityHandle const e = scene.CreateEntity(id, u8"e");
    EXPECT_EQ(scene.FindEntity(id), e);
    EXPECT_EQ(scene.GetEntityId(e), id);
    scene.DestroyEntity(e);
    // After destruction both directions answer with empty values: the id finds a null handle, and
    // the stale handle yields a nil id and an empty name.
    EXPECT_TRUE(scene.FindEntity(id).IsNull());
    EXPECT_TRUE(scene.GetEntityId(e).IsNil());
    EXPECT_TRUE(scene.GetEntityName(e).IsEmpty());
}

TEST_F(SceneEntities, GivenGuidTakesOverTheIndexAndTheOlderHolderKeepsItAfterTheNewOneDies)
{
    core::Guid const id(5, 6);
    EntityHandle const older = scene.CreateEntity(id, u8"older");
    // Two live entities may carry the same id. The index holds one handle per id, and the latest
    // creation replaces the earlier one.
    EntityHandle const newer = scene.CreateEntity(id, u8"newer");
    EXPECT_EQ(scene.FindEntity(id), newer);
    // Destroying the first holder must not take the index entry of the second.
    scene.DestroyEntity(older);
    EXPECT_EQ(scene.FindEntity(id), newer);
}

TEST_F(SceneEntities, PathsIgnoreEmptySegments)
{
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    scene.SetParent(b, a);
    // A second entity named b, this time a root in slot 2, beside the b in slot 1 that is a child
    // of a. The lookups below must tell them apart.
    EntityHandle const other = scene.CreateEntity(u8"b");
    (void)other;
    EXPECT_EQ(scene.FindEntityByPath(u8"a/b"), b);
    for (char8_t const* path : {u8"/a/b", u8"a//b", u8"a/b/", u8"//a//b//"})
        EXPECT_EQ(scene.FindEntityByPath(path), b) << Text(path);
    // An empty path or one made of slashes has no segments and finds nothing. For b/a the root b
    // exists, but it has no child named a.
    for (char8_t const* path : {u8"", u8"/", u8"///", u8"a/c", u8"b/a"})
        EXPECT_TRUE(scene.FindEntityByPath(path).IsNull()) << Text(path);
    // A path starts at the roots, so b finds the root in slot 2. The search by name ignores the
    // hierarchy and returns slot 1.
    EXPECT_EQ(scene.FindEntityByPath(u8"b"), other);
    EXPECT_EQ(scene.FindEntityByName(u8"b"), b) << "the lowest slot wins";
    // A parent handle that points to no entity gives a null result.
    EXPECT_TRUE(scene.FindChildByName(EntityHandle{77, 1}, u8"b").IsNull());
}

TEST_F(SceneEntities, HierarchyQueriesAndCycleRefusals)
{
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    EntityHandle const c = scene.CreateEntity(u8"c");
    scene.SetParent(b, a);
    scene.SetParent(c, b);
    // An entity counts as its own descendant, which lets one query cover both self-parenting and
    // longer cycles.
    EXPECT_TRUE(scene.IsDescendantOf(a, a));
    EXPECT_TRUE(scene.IsDescendantOf(c, a));
    EXPECT_FALSE(scene.IsDescendantOf(a, c));

    u64 const revision = scene.Revision();
    // Tries to put a below its grandchild c, below itself and below a handle that names no entity.
    // The unchanged revision shows that nothing was edited, not even for a moment and then undone.
    scene.SetParent(a, c);
    scene.SetParent(a, a);
    scene.SetParent(a, EntityHandle{40, 1});
    EXPECT_EQ(scene.Revision(), revision);
    EXPECT_TRUE(scene.GetParent(a).IsNull());
    EXPECT_EQ(scene.GetParent(c), b);
}

TEST_F(SceneEntities, ReparentingToTheSameParentMovesToTheEnd)
{
    EntityHandle const parent = scene.CreateEntity(u8"p");
    EntityHandle const first = scene.CreateEntity(u8"first");
    EntityHandle const second = scene.CreateEntity(u8"second");
    scene.SetParent(first, parent);
    scene.SetParent(second, parent);
    u64 const revision = scene.Revision();
    // Naming the current parent again is a real edit: the child is unlinked and appended, so
    // first, second becomes second, first. The count stays 2, showing that it was not linked
    // twice.
    scene.SetParent(first, parent);
    EXPECT_GT(scene.Revision(), revision);
    EXPECT_EQ(scene.GetFirstChild(parent), second);
    EXPECT_EQ(scene.GetNextSibling(second), first);
    EXPECT_EQ(scene.GetChildCount(parent), 2u);
}

TEST_F(SceneEntities, MoveBeforeReordersSiblingsAndRootsAndSkipsNoOps)
{
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const b = scene.CreateEntity(u8"b");
    EntityHandle const c = scene.CreateEntity(u8"c");
    // The roots start as a, b, c. Moving c before a also has to update the first root, giving c,
    // a, b.
    scene.MoveBefore(c, a);
    EXPECT_EQ(scene.GetFirstRoot(), c);
    EXPECT_EQ(scene.GetNextSibling(c), a);
    EXPECT_EQ(scene.GetNextSibling(a), b);
    EXPECT_TRUE(scene.GetNextSibling(b).IsNull());

    u64 const revision = scene.Revision();
    // c already stands directly before a, and an entity cannot stand before itself. Both calls
    // leave the revision alone.
    scene.MoveBefore(c, a);
    scene.MoveBefore(a, a);
    EXPECT_EQ(scene.Revision(), revision);

    // Into another list: the entity takes the sibling's parent.
    EntityHandle const child = scene.CreateEntity(u8"child");
    scene.SetParent(child, b);
    // a leaves the root list and becomes the first child of b, just ahead of its new sibling.
    scene.MoveBefore(a, child);
    EXPECT_EQ(scene.GetParent(a), b);
    EXPECT_EQ(scene.GetFirstChild(b), a);
    // An entity cannot move below itself.
    u64 const before = scene.Revision();
    // child is below b, so taking the parent of child would make b its own parent.
    scene.MoveBefore(b, child);
    EXPECT_EQ(scene.Revision(), before);
}

TEST_F(SceneEntities, DeactivatingAParentTellsSystemsOfTheParentOnly)
{
    Journal journal;
    scene.AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const parent = scene.CreateEntity(u8"p");
    EntityHandle const child = scene.CreateEntity(u8"c");
    EntityHandle const inactiveGrandchild = scene.CreateEntity(u8"g");
    scene.SetParent(child, parent);
    scene.SetParent(inactiveGrandchild, child);
    // The own flag of the grandchild is switched off here, so that later changes further up can be
    // shown not to overwrite it.
    scene.SetActive(inactiveGrandchild, false);
    journal.clear();

    scene.SetActive(parent, false);
    // One line for the entity that was switched. The child also stops being effectively active,
    // but no notification is sent for it.
    EXPECT_EQ(journal, (Journal{"s.active p 0"}));
    EXPECT_FALSE(scene.IsEffectivelyActive(child));
    // IsActive reports the entity's own flag, while the effective state also needs each ancestor
    // to be active. The child therefore keeps its flag although it is effectively off.
    EXPECT_TRUE(scene.IsActive(child));
    EXPECT_FALSE(scene.IsEffectivelyActive(inactiveGrandchild));

    u64 const revision = scene.Revision();
    // Setting the value an entity already has is not an edit.
    scene.SetActive(parent, false);
    EXPECT_EQ(scene.Revision(), revision);

    scene.SetActive(parent, true);
    EXPECT_TRUE(scene.IsEffectivelyActive(child));
    // With the parent on again the child recovers, but the grandchild stays off because of its own
    // flag.
    EXPECT_FALSE(scene.IsEffectivelyActive(inactiveGrandchild));

    // Re-parenting under an inactive entity makes the subtree inactive.
    EntityHandle const other = scene.CreateEntity(u8"o");
    scene.SetActive(other, false);
    scene.SetParent(child, other);
    EXPECT_FALSE(scene.IsEffectivelyActive(child));
}

TEST_F(SceneEntities, DestroyInsideAnUpdateWaitsForThePassAndGoesLeavesFirst)
{
    Journal journal;
    RecordingSystem* system = scene.AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const root = scene.CreateEntity(u8"root");
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const a1 = scene.CreateEntity(u8"a1");
    EntityHandle const b = scene.CreateEntity(u8"b");
    scene.SetParent(a, root);
    scene.SetParent(a1, a);
    scene.SetParent(b, root);
    bool aliveInPass = false;
    // The destruction is requested in phase 2 and the handles are checked in phase 6 of the same
    // update. Both the root and its deepest descendant must still be valid there, so systems
    // running later in the pass do not lose entities halfway.
    system->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) == 2)
            scene.DestroyEntity(root);
        if (static_cast<int>(phase) == 6)
            aliveInPass = scene.IsValid(root) && scene.IsValid(a1);
    };
    journal.clear();
    scene.Update(0.016f);
    EXPECT_TRUE(aliveInPass);
    for (EntityHandle e : {root, a, a1, b})
        EXPECT_FALSE(scene.IsValid(e));
    Journal destroyed;
    for (std::string const& line : journal)
        if (line.find(".destroyed") != std::string::npos)
            destroyed.push_back(line);
    // Children go before their parent and siblings in list order: a1 before a, then b, and root
    // last. A system told about an entity can rely on its descendants having been reported
    // already.
    EXPECT_EQ(destroyed, (Journal{"s.destroyed a1", "s.destroyed a", "s.destroyed b", "s.destroyed root"}));
    EXPECT_EQ(scene.EntityCount(), 0u);
}

TEST_F(SceneEntities, DestroyingTwiceBeforeCompletionIsHarmless)
{
    Journal journal;
    RecordingSystem* system = scene.AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const e = scene.CreateEntity(u8"e");
    // The callback runs in several phases of one update, so the same entity is queued for
    // destruction repeatedly. It must still be reported once.
    system->onUpdate = [&](ScenePhase) { scene.DestroyEntity(e); };
    journal.clear();
    scene.Update(0.0f);
    int destroyed = 0;
    for (std::string const& line : journal)
        destroyed += line == "s.destroyed e" ? 1 : 0;
    EXPECT_EQ(destroyed, 1);
}

TEST_F(SceneEntities, DeepChainIsDestroyedWithoutRecursion)
{
    // With 100000 levels, one nested call per level could exhaust the stack. Activation, the
    // effective state query and destruction all have to handle the chain by iteration.
    std::vector<EntityHandle> const chain = testing::BuildChain(scene, 100000);
    EntityHandle const root = chain.front();
    EntityHandle const deepest = chain.back();
    EXPECT_TRUE(scene.IsEffectivelyActive(deepest));
    scene.SetActive(root, false);
    EXPECT_FALSE(scene.IsEffectivelyActive(deepest));
    scene.DestroyEntity(root);
    EXPECT_EQ(scene.EntityCount(), 0u);
    EXPECT_FALSE(scene.IsValid(deepest));
}

TEST_F(SceneEntities, TakenUnresolvedComponentsComeInReverseOrder)
{
    for (char8_t const* type : {u8"mesh", u8"light", u8"mesh"})
    {
        Scene::UnresolvedComponent record;
        record.serializationId = core::BasicString<char8_t>(type);
        // Stores the number of records already present, so the three payloads are 0, 1 and 2 and
        // tell the two mesh records apart.
        record.payload.PushBack(static_cast<u8>(scene.UnresolvedComponents().Size()));
        scene.AddUnresolvedComponent(std::move(record));
    }
    core::Array<Scene::UnresolvedComponent> taken;
    // Takes out each mesh record, the newest first, which gives payloads 2 and 0. The light record
    // stays behind.
    scene.TakeUnresolvedComponents(u8"mesh", taken);
    ASSERT_EQ(taken.Size(), 2u);
    EXPECT_EQ(taken[0].payload[0], 2u);
    EXPECT_EQ(taken[1].payload[0], 0u);
    ASSERT_EQ(scene.UnresolvedComponents().Size(), 1u);

    Scene::UnresolvedSettings settings;
    settings.id = core::BasicString<char8_t>(u8"environment");
    // Equal ids are not merged, so two records are kept. Taking by id removes one of them and
    // reports true, while an unknown id reports false.
    scene.AddUnresolvedSettings(settings);
    scene.AddUnresolvedSettings(settings);
    Scene::UnresolvedSettings out;
    EXPECT_TRUE(scene.TakeUnresolvedSettings(u8"environment", out));
    EXPECT_EQ(scene.UnresolvedSettingsRecords().Size(), 1u);
    EXPECT_FALSE(scene.TakeUnresolvedSettings(u8"fog", out));
}

TEST_F(SceneEntities, RevisionCountsStructuralChangesOnly)
{
    u64 revision = scene.Revision();
    EntityHandle const e = scene.CreateEntity(u8"e");
    // The increment sits inside the expectation, so each structural call must raise the counter by
    // exactly one.
    EXPECT_EQ(scene.Revision(), ++revision);
    scene.SetEntityName(e, u8"renamed");
    EXPECT_EQ(scene.Revision(), ++revision);
    scene.SetLocalPosition(e, {1, 2, 3});
    EXPECT_EQ(scene.Revision(), revision) << "transforms are not structural";
    scene.SetActive(e, false);
    EXPECT_EQ(scene.Revision(), ++revision);
    scene.DestroyEntity(e);
    EXPECT_EQ(scene.Revision(), ++revision);
}

// The one-step calls a load makes against the call sequences they stand for:
// each step goes to a scene through the sequence and to another through the
// one-step call, and everything a caller can see must stay alike.
struct RecordStep
{
    enum Kind
    {
        Make,    // a record: key, name, active
        Under,   // an active record made under a parent: key, parent step (-1 none, -2 a stale handle), name
        Plain,   // CreateEntity(name), a fresh id
        Link,    // child step, parent step (-1 no parent, -2 a stale handle)
        Destroy, // step
        Update,  // UpdateTransforms
    };
    Kind kind;
    // For Make and Under this is the key that becomes the id. For Link and Destroy it is the index
    // of an earlier step. Steps that create nothing are counted too, so inserting one shifts the
    // later indices.
    int a = 0;
    int b = 0;
    char const* name = "";
    bool active = true;
};

struct RecordCase
{
    char const* title;
    // A step may refer only to steps before it, because the index goes into the list of handles
    // without a range check.
    std::vector<RecordStep> steps;
};

// The values depend on the step, so a transform that ends up on the wrong entity shows. Step 2
// gives position (2, 4, -2) and scale (1.5, 1, 0.5). The rotation and the uneven scale make an
// error in combining parent and child matrices visible.
core::Transform RecordTransform(int step)
{
    float const f = static_cast<float>(step);
    core::Transform transform;
    transform.position = {f, 2.0f * f, -f};
    transform.rotation = {0.0f, 0.38268343f, 0.0f, 0.92387953f};
    transform.scale = {1.0f + 0.25f * f, 1.0f, 0.5f};
    return transform;
}

// Writes the observable state of a scene as text, so that two scenes can be compared with one
// string comparison and a failure shows where they differ. Floats are printed with six decimals,
// so smaller differences do not show.
std::string Describe(Scene& scene, std::vector<EntityHandle> const& made, Journal const& journal)
{
    auto const handle = [](EntityHandle entity)
    { return std::to_string(entity.index) + ":" + std::to_string(entity.generation); };
    // The revision and the id index edits are included, so a one-step call must also count as many
    // changes as the sequence it stands for.
    std::string out = "count " + std::to_string(scene.EntityCount()) + " revision " +
                      std::to_string(scene.Revision()) + " edits " + std::to_string(scene.IdIndexEdits()) +
                      " first root " + handle(scene.GetFirstRoot()) + "\n";
    // Null and stale handles are described as well, which compares what the getters answer for
    // entities that are gone or were never made.
    for (EntityHandle entity : made)
    {
        out += handle(entity) + (scene.IsValid(entity) ? " live" : " gone");
        core::Guid const id = scene.GetEntityId(entity);
        out += " id " + std::to_string(id.high) + "." + std::to_string(id.low);
        out += " name '" + Text(scene.GetEntityName(entity)) + "'";
        out += std::string(" active ") + (scene.IsActive(entity) ? "1" : "0") +
               (scene.IsEffectivelyActive(entity) ? "1" : "0");
        out += " parent " + handle(scene.GetParent(entity)) + " child " + handle(scene.GetFirstChild(entity)) +
               " next " + handle(scene.GetNextSibling(entity)) + " updated " +
               (scene.IsTransformUpdatedThisFrame(entity) ? "1" : "0");
        core::Transform const local = scene.GetLocalTransform(entity);
        // Three floats for position, four for rotation and three for scale make ten. The copy
        // relies on the transform storing them in a row from its start.
        float values[10];
        std::memcpy(values, &local, sizeof(values));
        for (float value : values)
            out += " " + std::to_string(value);
        core::Float4x4 const world = scene.GetWorldMatrix(entity);
        for (float value : world.m)
            out += " " + std::to_string(value);
        core::Float4x4 const previous = scene.GetPrevWorldMatrix(entity);
        out += " previous";
        for (float value : previous.m)
            out += " " + std::to_string(value);
        // When two steps use the same id, this shows which entity the index currently answers
        // with.
        out += " found " + handle(scene.FindEntity(id)) + "\n";
    }
    for (std::string const& line : journal)
        out += line + "\n";
    return out;
}

TEST(SceneEntityRecords, OneStepCallsLeaveWhatTheirCallSequencesLeave)
{
    using S = RecordStep;
    // In the first case steps 0 to 2 make a, b and c. The links put b below a and c below b, so
    // linking 0 to 2 would close a cycle. The empty name is step 10, since the seven links before
    // it count as steps.
    std::vector<RecordCase> const cases = {
        {"roots, children, cycles and stale parents",
         {{S::Make, 1, 0, "a"},
          {S::Make, 2, 0, "b"},
          {S::Make, 3, 0, "c"},
          {S::Link, 1, 0},
          {S::Link, 2, 0},
          {S::Link, 2, 1},
          {S::Link, 0, 2},
          {S::Link, 1, 1},
          {S::Link, 1, -2},
          {S::Link, 1, -1},
          {S::Make, 4, 0, ""},
          {S::Link, 10, 2}}},
        {"inactive records and subtrees",
         {{S::Make, 10, 0, "p", false},
          {S::Make, 11, 0, "q"},
          {S::Link, 1, 0},
          {S::Make, 12, 0, "r", false},
          {S::Link, 3, 1},
          {S::Make, 13, 0, "s"},
          {S::Link, 0, 5},
          {S::Make, 14, 0, "t"},
          {S::Link, 5, 3},
          {S::Link, 7, 3}}},
        {"ids a live entity holds",
         {{S::Make, 20, 0, "first"},
          {S::Make, 20, 0, "second"},
          {S::Plain, 0, 0, "plain"},
          {S::Make, 21, 0, "third"},
          {S::Make, 21, 0, "fourth", false},
          {S::Link, 3, 0}}},
        {"reused slots and ids",
         {{S::Make, 30, 0, "a"},
          {S::Make, 31, 0, "a name longer than any text kept inline"},
          {S::Make, 32, 0, "c"},
          {S::Link, 2, 1},
          {S::Destroy, 1},
          {S::Make, 31, 0, "again"},
          {S::Make, 33, 0, "d"},
          {S::Make, 34, 0, "e"},
          {S::Link, 6, 5},
          {S::Link, 7, 6},
          {S::Link, 5, 0}}},
        {"records made under their parents",
         {{S::Make, 50, 0, "root"},
          {S::Under, 51, 0, "child"},
          {S::Under, 52, 0, "second child"},
          {S::Under, 53, 1, "grandchild"},
          {S::Make, 54, 0, "another root"},
          {S::Under, 55, 4, "a name longer than any text kept inline"},
          {S::Under, 56, 0, "third child"},
          {S::Make, 57, 0, "off", false},
          {S::Under, 58, 7, "under an inactive parent"},
          {S::Under, 59, 8, "below that"},
          {S::Under, 60, -1, "no parent"},
          {S::Under, 61, -2, "a stale parent"},
          {S::Under, 51, 0, "an id a live entity holds"},
          {S::Under, 62, 12, "under nothing made"}}},
        {"records made under parents in reused slots and after updates",
         {{S::Make, 70, 0, "a"},
          {S::Make, 71, 0, "b"},
          {S::Link, 1, 0},
          {S::Update},
          {S::Under, 72, 1, "under a clean parent"},
          {S::Destroy, 4},
          {S::Under, 73, 0, "in a reused slot"},
          {S::Under, 74, 5, "under the reused one"},
          {S::Destroy, 0},
          {S::Under, 75, 0, "under a destroyed parent"}}},
        {"clean entities linked",
         {{S::Make, 40, 0, "a"},
          {S::Make, 41, 0, "b"},
          {S::Make, 42, 0, "c"},
          {S::Link, 2, 1},
          {S::Update},
          {S::Link, 1, 0},
          {S::Make, 43, 0, "d"},
          {S::Update},
          {S::Link, 0, 6}}},
    };
    for (RecordCase const& entry : cases)
    {
        SCOPED_TRACE(entry.title);
        Journal calledJournal;
        Journal recordedJournal;
        Scene called(core::DefaultAllocator(), u8"called");
        Scene recorded(core::DefaultAllocator(), u8"recorded");
        // The systems are added before the first step and share the name s, so the journals hold
        // matching lines and also reveal a notification that is sent twice or in another order.
        called.AddSystem<RecordingSystem>(calledJournal, "s");
        recorded.AddSystem<RecordingSystem>(recordedJournal, "s");
        // Plain steps draw their id from the scene, so both scenes need the same seed. A one-step
        // call that used up an extra id would show at the next plain step.
        called.SeedIds(7);
        recorded.SeedIds(7);
        std::vector<EntityHandle> calledMade;
        std::vector<EntityHandle> recordedMade;
        for (usize i = 0; i < entry.steps.size(); ++i)
        {
            RecordStep const& step = entry.steps[i];
            SCOPED_TRACE(i);
            int const at = static_cast<int>(i);
            // The same key always yields the same id, so a repeated key is how a case asks for an
            // id that may still be in use.
            core::Guid const id(0xE0, static_cast<u64>(step.a));
            core::BasicStringView<char8_t> const name(reinterpret_cast<char8_t const*>(step.name),
                                                      std::strlen(step.name));
            // Turns a step index into the handle that step made in the given scene. -1 gives the
            // null handle, and -2 one for slot 0 with a generation that these cases do not reach.
            auto const made = [](std::vector<EntityHandle> const& list, int index)
            {
                if (index == -1)
                    return kInvalidEntity;
                if (index == -2)
                    return EntityHandle{0, 99};
                return list[static_cast<usize>(index)];
            };
            EntityHandle calledOne;
            EntityHandle recordedOne;
            switch (step.kind)
            {
            case S::Make:
                // CreateEntity would accept an id that a live entity holds and take over the
                // index. A record call refuses it instead, so the sequence skips creation and
                // calledOne stays null, as recordedOne must.
                if (!called.IsValid(called.FindEntity(id)))
                {
                    calledOne = called.CreateEntity(id, name);
                    called.SetActive(calledOne, step.active);
                    called.SetLocalTransform(calledOne, RecordTransform(at));
                }
                recordedOne = recorded.CreateEntityFromRecord(id, name, step.active, RecordTransform(at));
                break;
            case S::Under:
                // There is no activation call, since such records are active from the start. The
                // parent is linked last, and one that is null or stale has to leave the same
                // result as SetParent does.
                if (!called.IsValid(called.FindEntity(id)))
                {
                    calledOne = called.CreateEntity(id, name);
                    called.SetLocalTransform(calledOne, RecordTransform(at));
                    called.SetParent(calledOne, made(calledMade, step.b));
                }
                recordedOne =
                    recorded.CreateEntityFromRecordUnder(id, name, RecordTransform(at), made(recordedMade, step.b));
                break;
            case S::Plain:
                calledOne = called.CreateEntity(name);
                recordedOne = recorded.CreateEntity(name);
                break;
            case S::Link:
                called.SetParent(made(calledMade, step.a), made(calledMade, step.b));
                recorded.SetParentFromRecord(made(recordedMade, step.a), made(recordedMade, step.b));
                break;
            case S::Destroy:
                // Outside an update the entity goes at once, along with what is below it. In the
                // case with reused slots, destroying step 1 also removes its child from step 2,
                // and the following Make may use the freed id again.
                called.DestroyEntity(made(calledMade, step.a));
                recorded.DestroyEntity(made(recordedMade, step.a));
                break;
            case S::Update:
                called.UpdateTransforms();
                recorded.UpdateTransforms();
                break;
            }
            // Pushed for each step, even if nothing was made, to keep list positions equal to step
            // numbers.
            calledMade.push_back(calledOne);
            recordedMade.push_back(recordedOne);
            // Compared after each step so that the first difference is reported at its cause. The
            // check is fatal, because later steps would build on scenes that already differ.
            ASSERT_EQ(Describe(recorded, recordedMade, recordedJournal), Describe(called, calledMade, calledJournal));
        }
        // The dirty marks: the next pass updates the same entities.
        called.UpdateTransforms();
        recorded.UpdateTransforms();
        // Copied into vectors to compare by element, so the order in which entities were updated
        // has to match too.
        std::vector<u32> const calledUpdated(called.TransformsUpdatedThisFrame().begin(),
                                             called.TransformsUpdatedThisFrame().end());
        std::vector<u32> const recordedUpdated(recorded.TransformsUpdatedThisFrame().begin(),
                                               recorded.TransformsUpdatedThisFrame().end());
        EXPECT_EQ(recordedUpdated, calledUpdated);
        EXPECT_EQ(Describe(recorded, recordedMade, recordedJournal), Describe(called, calledMade, calledJournal));
        // The pass after keeps those worlds as the previous ones.
        called.UpdateTransforms();
        recorded.UpdateTransforms();
        EXPECT_EQ(Describe(recorded, recordedMade, recordedJournal), Describe(called, calledMade, calledJournal));
    }
}

} // namespace
} // namespace foundation::scene
