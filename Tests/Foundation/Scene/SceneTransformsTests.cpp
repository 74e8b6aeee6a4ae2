/*
 * Checks how a Scene derives world matrices from local transforms, and when a read may use the
 * matrix stored by the last UpdateTransforms instead of composing one up the parent chain. The
 * tests share a rhythm: build a small hierarchy, run the pass to leave it clean, change a local, a
 * parent, the active state or the entity itself, then read before or after another pass. Expected
 * positions are small sums that can be done by hand, while exact matrix comparison is kept for
 * telling the stored result from the composed one. Further tests cover keep-world re-parenting,
 * handles and parent links whose slot has been reused, invalid handles and very deep chains.
 */
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordingSystems.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace foundation::scene
{
namespace
{

using core::Float3;
using core::Float4x4;
using core::Transform;

// The tolerance is absolute and applies to each component separately, so callers widen it where an
// inverse or a large scale adds rounding. The checks are non-fatal: a wrong x still lets y and z
// be reported.
void ExpectPosition(Float3 actual, Float3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Exact comparison without a tolerance, because some tests must notice a difference in the last
// bit. It compares values rather than bytes: 0.0f equals -0.0f, and a matrix holding a NaN is not
// even the same as itself.
bool SameMatrix(Float4x4 const& a, Float4x4 const& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

// GoogleTest constructs the fixture anew for each test, so slot indices, generations and the list
// of updated entities start fresh every time.
class SceneTransforms : public ::testing::Test
{
protected:
    Scene scene{core::DefaultAllocator(), u8"transforms"};
};

TEST_F(SceneTransforms, ChildWorldIsItsLocalTimesTheParentsWorld)
{
    EntityHandle const parent = scene.CreateEntity(u8"p");
    EntityHandle const child = scene.CreateEntity(u8"c");
    scene.SetParent(child, parent);
    scene.SetLocalPosition(parent, {1, 0, 0});
    scene.SetLocalPosition(child, {0, 2, 0});
    // Read before any pass, so the result has to be composed on demand: (0,2,0) + (1,0,0) =
    // (1,2,0). The same expectation after the pass covers the stored matrix.
    ExpectPosition(scene.GetWorldPosition(child), {1, 2, 0});
    scene.UpdateTransforms();
    ExpectPosition(scene.GetWorldPosition(child), {1, 2, 0});

    // A parent turned a quarter around Z carries the child's offset along.
    Transform turned;
    // The quarter turn takes the child's offset (0,2,0) to (-2,0,0), and adding the parent's
    // position (1,0,0) gives (-1,0,0). If the translation were turned as well, or the product
    // taken in the other order, the result would differ.
    turned.position = {1, 0, 0};
    turned.rotation = core::Quaternion::FromAxisAngle({0, 0, 1}, 1.5707963f);
    scene.SetLocalTransform(parent, turned);
    scene.UpdateTransforms();
    ExpectPosition(scene.GetWorldPosition(child), {-1, 0, 0});
}

TEST_F(SceneTransforms, DirtyEntitiesComposeOnDemandWhileTheCacheWaitsForThePass)
{
    EntityHandle const e = scene.CreateEntity(u8"e");
    // Leaves the entity clean with a stored x of 0, so that the later move to 3 makes the composed
    // value and the stored one distinguishable.
    scene.UpdateTransforms();
    scene.SetLocalPosition(e, {3, 0, 0});
    ExpectPosition(scene.GetWorldPosition(e), {3, 0, 0});
    // Elements 12 to 14 of the matrix hold the translation. The read just above already answered
    // 3, yet it must not have pushed anything into the stored matrices.
    EXPECT_EQ(scene.GetPrevWorldMatrix(e).m[12], 0.0f) << "the cache is written by the pass only";
    scene.UpdateTransforms();
    EXPECT_EQ(scene.GetWorldMatrix(e).m[12], 3.0f);
}

// The cached matrix serves a handle only while its entity is alive under
// that generation and nothing above it moved since the pass.
TEST_F(SceneTransforms, WorldMatrixServesTheCacheOnlyToACleanLiveHandle)
{
    struct Case
    {
        // A plain function pointer is enough because the lambdas capture nothing; whatever they
        // need comes through the Scene argument.
        char const* name;
        // Builds the scene state and returns the handle to read.
        EntityHandle (*arrange)(Scene&);
        // For a handle that names no live entity this is the origin, the translation of the
        // identity matrix.
        Float3 expected;
    };
    Case const cases[] = {
        {"moved after the pass",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.SetLocalPosition(e, {1, 0, 0});
             s.UpdateTransforms();
             s.SetLocalPosition(e, {3, 0, 0});
             return e;
         },
         {3, 0, 0}},
        {"parent moved after the pass",
         [](Scene& s)
         {
             EntityHandle const parent = s.CreateEntity(u8"p");
             EntityHandle const child = s.CreateEntity(u8"c");
             s.SetParent(child, parent);
             s.SetLocalPosition(child, {0, 2, 0});
             s.UpdateTransforms();
             // The child's own local is untouched after the pass, so the parent's move has to
             // invalidate the child too. A read that looked only at the child's own setters would
             // return the stored (0,2,0) instead of (5,2,0).
             s.SetLocalPosition(parent, {5, 0, 0});
             return child;
         },
         {5, 2, 0}},
        {"grandparent moved after the pass",
         [](Scene& s)
         {
             EntityHandle const top = s.CreateEntity(u8"t");
             EntityHandle const middle = s.CreateEntity(u8"m");
             EntityHandle const leaf = s.CreateEntity(u8"l");
             s.SetParent(middle, top);
             s.SetParent(leaf, middle);
             s.SetLocalPosition(leaf, {0, 0, 1});
             s.UpdateTransforms();
             // Two levels above the entity being read: invalidation has to reach the whole
             // subtree, not just direct children.
             s.SetLocalPosition(top, {0, 4, 0});
             return leaf;
         },
         {0, 4, 1}},
        {"stale handle of a reused slot",
         [](Scene& s)
         {
             EntityHandle const old = s.CreateEntity(u8"old");
             s.SetLocalPosition(old, {6, 0, 0});
             s.UpdateTransforms();
             s.DestroyEntityImmediate(old);
             EntityHandle const reuser = s.CreateEntity(u8"new");
             s.SetLocalPosition(reuser, {7, 0, 0});
             s.UpdateTransforms();
             // Guards the premise that both handles share a slot and differ only in generation.
             // EXPECT is used because a fatal ASSERT returns without a value and cannot stand in a
             // lambda that returns a handle.
             EXPECT_EQ(reuser.index, old.index);
             EXPECT_EQ(s.GetWorldMatrix(reuser).m[12], 7.0f);
             return old;
         },
         {0, 0, 0}},
        {"new entity in a reused slot before the pass",
         [](Scene& s)
         {
             EntityHandle const old = s.CreateEntity(u8"old");
             s.SetLocalPosition(old, {6, 0, 0});
             s.UpdateTransforms();
             s.DestroyEntityImmediate(old);
             // No pass has run since the slot changed hands, so the newcomer must read as an
             // unmoved entity and not show the x of 6 that was stored for its predecessor.
             return s.CreateEntity(u8"new");
         },
         {0, 0, 0}},
        {"generation 0 of a live slot moved after the pass",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.SetLocalPosition(e, {1, 0, 0});
             s.UpdateTransforms();
             s.SetLocalPosition(e, {3, 0, 0});
             // The index is live and its entity is waiting for the pass, so this read cannot be
             // answered from the cache. The on-demand path has to compare generations as well, or
             // it would answer 3.
             return EntityHandle{e.index, 0};
         },
         {0, 0, 0}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene fresh{core::DefaultAllocator(), u8"cases"};
        EntityHandle const read = c.arrange(fresh);
        Float4x4 const world = fresh.GetWorldMatrix(read);
        ExpectPosition({world.m[12], world.m[13], world.m[14]}, c.expected);
        // The position check covers only the translation. For a dead handle this also demands that
        // the rotation and scale part be identity; for a live one the first operand already
        // settles it.
        EXPECT_TRUE(fresh.IsValid(read) || SameMatrix(world, Float4x4::Identity()));
    }
}

// The one-test read of a clean, active entity's cached matrix serves
// exactly what IsEffectivelyActive and GetWorldMatrix would: the same bits
// for a clean, effectively active, live handle, and nothing for any other
// (which the two calls then answer).
TEST_F(SceneTransforms, ActiveCachedWorldServesOnlyACleanActiveLiveHandle)
{
    struct Case
    {
        char const* name;
        EntityHandle (*arrange)(Scene&);
        // Whether ActiveCachedWorld is expected to return a matrix. Null is no error; it sends the
        // caller to the two slower calls.
        bool served;
    };
    Case const cases[] = {
        {"clean and active",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.SetLocalPosition(e, {1, 2, 3});
             s.UpdateTransforms();
             return e;
         },
         true},
        {"moved after the pass",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.UpdateTransforms();
             s.SetLocalPosition(e, {3, 0, 0});
             return e;
         },
         false},
        {"clean and switched off",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.UpdateTransforms();
             // Switched off after the pass, so the stored matrix is still current and the active
             // state alone must withhold it.
             s.SetActive(e, false);
             return e;
         },
         false},
        {"clean under a parent switched off",
         [](Scene& s)
         {
             EntityHandle const parent = s.CreateEntity(u8"p");
             EntityHandle const child = s.CreateEntity(u8"c");
             s.SetParent(child, parent);
             s.UpdateTransforms();
             // The child's own switch stays on. The parent's state has to reach the child for the
             // single test on the child to fail.
             s.SetActive(parent, false);
             return child;
         },
         false},
        {"switched off and on again",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.SetLocalPosition(e, {0, 5, 0});
             s.UpdateTransforms();
             s.SetActive(e, false);
             // No pass follows the toggling, yet the matrix must be served again: changing the
             // active state may not mark the transform as moved.
             s.SetActive(e, true);
             return e;
         },
         true},
        {"stale handle of a reused, clean slot",
         [](Scene& s)
         {
             EntityHandle const old = s.CreateEntity(u8"old");
             s.UpdateTransforms();
             s.DestroyEntityImmediate(old);
             EntityHandle const reuser = s.CreateEntity(u8"new");
             s.UpdateTransforms();
             EXPECT_EQ(reuser.index, old.index);
             // Shows that the slot itself is clean and active, so the generation is the only thing
             // left to refuse the old handle.
             EXPECT_NE(s.ActiveCachedWorld(reuser), nullptr);
             return old;
         },
         false},
        {"destroyed",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.UpdateTransforms();
             s.DestroyEntityImmediate(e);
             return e;
         },
         false},
        {"generation 0 of a clean slot",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.UpdateTransforms();
             return EntityHandle{e.index, 0};
         },
         false},
        {"an index past every slot",
         [](Scene& s)
         {
             EntityHandle const e = s.CreateEntity(u8"e");
             s.UpdateTransforms();
             // Carries the generation of a live entity, so only a bounds check on the index can
             // turn it away, and that check must come before the slot is read.
             return EntityHandle{e.index + 5, e.generation};
         },
         false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene fresh{core::DefaultAllocator(), u8"cases"};
        EntityHandle const read = c.arrange(fresh);
        Float4x4 const* const cached = fresh.ActiveCachedWorld(read);
        EXPECT_EQ(cached != nullptr, c.served);
        if (cached != nullptr)
        {
            EXPECT_TRUE(fresh.IsEffectivelyActive(read));
            Float4x4 const world = fresh.GetWorldMatrix(read);
            // Compares bytes, which is stricter than SameMatrix: even a zero of the other sign
            // would count as a difference.
            EXPECT_EQ(std::memcmp(cached->m, world.m, sizeof world.m), 0);
        }
    }
}

// The pass multiplies a local by its parent's stored world, composing
// multiplies up the chain: the two round apart, so a clean entity whose read
// composed instead of taking the stored matrix shows here.
TEST_F(SceneTransforms, CleanEntityReadsTheMatrixThePassStored)
{
    EntityHandle const top = scene.CreateEntity(u8"t");
    EntityHandle const middle = scene.CreateEntity(u8"m");
    EntityHandle const leaf = scene.CreateEntity(u8"l");
    scene.SetParent(middle, top);
    scene.SetParent(leaf, middle);
    // The angle grows before use, giving 0.71, 1.12 and 1.53 from top to leaf. It also feeds the x
    // position and the z scale, so the three locals differ and their products have plenty to
    // round. The axis (0.6, 0.8, 0) has unit length.
    float angle = 0.3f;
    for (EntityHandle e : {top, middle, leaf})
    {
        angle += 0.41f;
        scene.SetLocalTransform(e,
                                Transform({angle, 1.3f, -0.7f}, core::Quaternion::FromAxisAngle({0.6f, 0.8f, 0}, angle),
                                          {1.1f, 0.9f, angle}));
    }
    // The second pass copies the stored matrix into the previous one.
    scene.UpdateTransforms();
    scene.UpdateTransforms();
    // Taken from the previous matrix so that the reference does not come from GetWorldMatrix, the
    // call being tested.
    Float4x4 const stored = scene.GetPrevWorldMatrix(leaf);
    // Fatal on purpose: if stored and composed matrices happened to be equal, the final check
    // would pass whichever one the read returned.
    ASSERT_FALSE(SameMatrix(stored, scene.ComposeWorldMatrix(leaf))) << "the chain must round apart";
    EXPECT_TRUE(SameMatrix(scene.GetWorldMatrix(leaf), stored));
}

// Three passes traced on x: the first stores 1, the second moves 1 to the previous matrix and
// stores 2, and the third finds no move but must still bring the previous matrix to 2. Stopping at
// moved entities would leave the previous matrix one placement behind for good.
TEST_F(SceneTransforms, PreviousMatrixHoldsTheLastPlacementThenCatchesUp)
{
    EntityHandle const e = scene.CreateEntity(u8"e");
    scene.SetLocalPosition(e, {1, 0, 0});
    scene.UpdateTransforms();
    scene.SetLocalPosition(e, {2, 0, 0});
    scene.UpdateTransforms();
    EXPECT_EQ(scene.GetPrevWorldMatrix(e).m[12], 1.0f);
    EXPECT_EQ(scene.GetWorldMatrix(e).m[12], 2.0f);
    scene.UpdateTransforms();
    EXPECT_TRUE(SameMatrix(scene.GetPrevWorldMatrix(e), scene.GetWorldMatrix(e)));
    // Catching up the previous matrix does not count as an update.
    EXPECT_FALSE(scene.IsTransformUpdatedThisFrame(e));
}

// Moving one entity also marks the way up to its root, and the pass then recomputes from there.
// The root and the sibling are therefore reported although their locals did not change, while a
// separate root is not.
TEST_F(SceneTransforms, PassReportsMovedSubtreesAndTheSiblingsTheClimbMarked)
{
    EntityHandle const root = scene.CreateEntity(u8"root");
    EntityHandle const moved = scene.CreateEntity(u8"moved");
    EntityHandle const child = scene.CreateEntity(u8"child");
    EntityHandle const sibling = scene.CreateEntity(u8"sibling");
    EntityHandle const still = scene.CreateEntity(u8"still");
    scene.SetParent(moved, root);
    scene.SetParent(child, moved);
    scene.SetParent(sibling, root);
    scene.UpdateTransforms();
    // The first pass handles the new entities; this one has nothing to do and must leave the list
    // empty, which shows that the list describes one pass and does not accumulate.
    scene.UpdateTransforms();
    EXPECT_TRUE(scene.TransformsUpdatedThisFrame().IsEmpty());

    scene.SetLocalPosition(moved, {0, 1, 0});
    scene.UpdateTransforms();
    for (EntityHandle e : {root, moved, child, sibling})
        EXPECT_TRUE(scene.IsTransformUpdatedThisFrame(e)) << e.index;
    EXPECT_FALSE(scene.IsTransformUpdatedThisFrame(still));
    // Pre-order from the root.
    core::Span<u32 const> const updated = scene.TransformsUpdatedThisFrame();
    // Fatal, because the element reads below would run past the end of a shorter span.
    ASSERT_EQ(updated.Size(), 4u);
    EXPECT_EQ(updated[0], root.index);
    EXPECT_EQ(updated[1], moved.index);
    // The child comes before its parent's sibling. Parents always precede their children here,
    // which the pass relies on when it multiplies a local by the parent's stored world.
    EXPECT_EQ(updated[2], child.index);
    EXPECT_EQ(updated[3], sibling.index);
}

TEST_F(SceneTransforms, KeepWorldReparentingKeepsThePlacementAndPlainReparentingKeepsTheLocal)
{
    EntityHandle const parent = scene.CreateEntity(u8"p");
    Transform placed;
    placed.position = {5, 1, 0};
    placed.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, 0.7f);
    placed.scale = {2, 2, 2};
    scene.SetLocalTransform(parent, placed);
    EntityHandle const child = scene.CreateEntity(u8"c");
    scene.SetLocalPosition(child, {1, 2, 3});

    scene.SetParent(child, parent, true);
    ExpectPosition(scene.GetWorldPosition(child), {1, 2, 3}, 1e-4f);
    Float3 const local = scene.GetLocalTransform(child).position;
    // The parent is moved, turned and scaled, so holding the world placement is possible only by
    // rewriting the local.
    EXPECT_FALSE(local.x == 1.0f && local.y == 2.0f && local.z == 3.0f);

    EntityHandle const other = scene.CreateEntity(u8"o");
    scene.SetLocalPosition(other, {1, 2, 3});
    scene.SetParent(other, parent, false);
    ExpectPosition(scene.GetLocalTransform(other).position, {1, 2, 3});
    Float3 const world = scene.GetWorldPosition(other);
    // The y axis alone is enough: the turn is around Y, so y becomes 2 * 2 + 1 = 5, which is 3
    // away from the old value.
    EXPECT_GT(std::fabs(world.x - 1.0f) + std::fabs(world.y - 2.0f) + std::fabs(world.z - 3.0f), 0.5f);

    // A refused move leaves the local transform alone.
    Transform const before = scene.GetLocalTransform(parent);
    // Would place the parent beneath its own child and close a cycle. The local may be rewritten
    // only for a move that is accepted, so x has to stay at 5.
    scene.SetParent(parent, child, true);
    EXPECT_EQ(scene.GetLocalTransform(parent).position.x, before.position.x);
}

// A parent kept in centimetres (uniform scale 0.01 and below) is far from
// singular: a child hung under it keeping its world placement stays where it
// was, at its own size.
TEST_F(SceneTransforms, KeepWorldReparentingUnderASmallScaleKeepsThePlacement)
{
    // The determinant of the parent's matrix is the cube of the scale: 1e-3, 1e-6 and 8e-9. A
    // singularity test against a fixed small threshold could reject the last ones although the
    // inverse is well defined.
    for (float const s : {0.1f, 0.01f, 0.002f})
    {
        EntityHandle const parent = scene.CreateEntity(u8"p");
        Transform placed;
        placed.position = {5, 1, 0};
        placed.rotation = core::Quaternion::FromAxisAngle({0, 1, 0}, 0.7f);
        placed.scale = {s, s, s};
        scene.SetLocalTransform(parent, placed);
        EntityHandle const child = scene.CreateEntity(u8"c");
        scene.SetLocalPosition(child, {1, 2, 3});

        scene.SetParent(child, parent, true);
        ExpectPosition(scene.GetWorldPosition(child), {1, 2, 3}, 1e-3f);
        // The child's local scale must undo the parent's: 10, 100 and 500. Dividing the tolerance
        // by the scale keeps it relative, at 0.01, 0.1 and 0.5.
        EXPECT_NEAR(scene.GetLocalTransform(child).scale.x, 1.0f / s, 1e-3f / s) << "scale " << s;
    }
}

TEST_F(SceneTransforms, StaleParentLinkComposesAsARoot)
{
    // A system that hangs an entity under one that is being destroyed leaves
    // it a parent link to a dead slot, which a new entity then reuses.
    struct Adopter final : SceneSystem
    {
        Scene* scene = nullptr;
        EntityHandle orphan;
        void OnSceneCreate(Scene& s) override { scene = &s; }
        void OnEntityDestroyed(EntityHandle entity) override
        {
            // Runs while the entity is being destroyed, when its handle is still accepted as a
            // parent. The null test keeps the hook idle unless a test has armed it.
            if (!orphan.IsNull())
                scene->SetParent(orphan, entity);
        }
    };
    Adopter* adopter = scene.AddSystem<Adopter>();
    EntityHandle const doomed = scene.CreateEntity(u8"doomed");
    scene.SetLocalPosition(doomed, {100, 0, 0});
    EntityHandle const orphan = scene.CreateEntity(u8"orphan");
    scene.SetLocalPosition(orphan, {0, 4, 0});
    adopter->orphan = orphan;
    scene.DestroyEntity(doomed);
    // Disarms the hook, since any later destruction would otherwise hang the orphan under yet
    // another dying entity.
    adopter->orphan = kInvalidEntity;
    EntityHandle const reuser = scene.CreateEntity(u8"reuser");
    // Without the reuse, the stale link would point at an empty slot and the test would miss the
    // harder case.
    ASSERT_EQ(reuser.index, doomed.index);
    scene.SetLocalPosition(reuser, {50, 0, 0});
    // Following the link by index alone would add the newcomer's x of 50; the generation in the
    // link has to be compared as well.
    ExpectPosition(scene.GetWorldPosition(orphan), {0, 4, 0});
}

// The pass agrees with the on-demand composition: an entity whose parent
// slot now holds another entity is recomputed as a root, whether that other
// entity is waiting for the pass or not.
TEST_F(SceneTransforms, StaleParentLinkStaysARootThroughThePass)
{
    struct Adopter final : SceneSystem
    {
        Scene* scene = nullptr;
        EntityHandle orphan;
        void OnSceneCreate(Scene& s) override { scene = &s; }
        void OnEntityDestroyed(EntityHandle entity) override
        {
            if (!orphan.IsNull())
                scene->SetParent(orphan, entity);
        }
    };
    // With false, the newcomer is already clean when the orphan is recomputed; with true, both are
    // handled by the same pass, where the newcomer might be mistaken for the orphan's parent.
    for (bool const reuserWaits : {false, true})
    {
        Scene local(core::DefaultAllocator(), u8"stale");
        Adopter* adopter = local.AddSystem<Adopter>();
        EntityHandle const doomed = local.CreateEntity(u8"doomed");
        local.SetLocalPosition(doomed, {100, 0, 0});
        EntityHandle const orphan = local.CreateEntity(u8"orphan");
        local.SetLocalPosition(orphan, {0, 4, 0});
        adopter->orphan = orphan;
        local.DestroyEntity(doomed);
        adopter->orphan = kInvalidEntity;
        EntityHandle const reuser = local.CreateEntity(u8"reuser");
        ASSERT_EQ(reuser.index, doomed.index);
        local.SetLocalPosition(reuser, {50, 0, 0});
        if (!reuserWaits)
            local.UpdateTransforms();
        // Makes the orphan dirty in both rounds, so the pass under test really recomputes it.
        local.SetLocalPosition(orphan, {0, 4, 1});
        Float4x4 const composed = local.ComposeWorldMatrix(orphan);
        local.UpdateTransforms();
        EXPECT_TRUE(local.IsTransformUpdatedThisFrame(orphan)) << "reuser waits " << reuserWaits;
        // Exact equality is fair here, unlike in a chain: a root's world comes from its local
        // alone, so there is no product whose order could round differently.
        EXPECT_TRUE(SameMatrix(local.GetWorldMatrix(orphan), composed)) << "reuser waits " << reuserWaits;
        ExpectPosition(local.GetWorldPosition(orphan), {0, 4, 1});
        ExpectPosition(local.GetWorldPosition(reuser), {50, 0, 0});
    }
}

TEST_F(SceneTransforms, InvalidHandlesGiveIdentities)
{
    // Index 3 with generation 9, in a scene where no entity has been created.
    EntityHandle const bogus{3, 9};
    EXPECT_TRUE(SameMatrix(scene.GetWorldMatrix(bogus), Float4x4::Identity()));
    EXPECT_TRUE(SameMatrix(scene.GetPrevWorldMatrix(bogus), Float4x4::Identity()));
    EXPECT_EQ(scene.GetLocalTransform(bogus).scale.x, 1.0f);
    EXPECT_EQ(scene.GetWorldPosition(bogus).x, 0.0f);
    EXPECT_FALSE(scene.IsTransformUpdatedThisFrame(bogus));
    // Writing through an invalid handle must be ignored. Nothing is checked afterwards; the test
    // only requires that the write and the following pass complete.
    scene.SetLocalPosition(bogus, {1, 1, 1});
    scene.UpdateTransforms();
}

// With 100000 levels, one stack frame per level could exhaust the stack, so marking, the pass and
// on-demand composition each have to loop instead.
TEST_F(SceneTransforms, DeepChainIsMarkedAndUpdatedWithoutRecursion)
{
    std::vector<EntityHandle> const chain = testing::BuildChain(scene, 100000);
    scene.UpdateTransforms();
    scene.SetLocalPosition(chain.front(), {1, 0, 0});
    scene.SetLocalPosition(chain.back(), {0, 1, 0});
    scene.UpdateTransforms();
    // Every entity hangs below the front one, so moving it has to update the entire chain, each
    // entity listed once.
    EXPECT_EQ(scene.TransformsUpdatedThisFrame().Size(), chain.size());
    ExpectPosition(scene.GetWorldPosition(chain.back()), {1, 1, 0});
    scene.SetLocalPosition(chain[50000], {0, 0, 1});
    // No pass has run since the middle entity moved, so this read composes through the full depth
    // of the chain and must pick up all three offsets.
    ExpectPosition(scene.GetWorldPosition(chain.back()), {1, 1, 1});
}

} // namespace
} // namespace foundation::scene
