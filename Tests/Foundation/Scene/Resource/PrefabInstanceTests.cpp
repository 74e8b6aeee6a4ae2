/*
 * Checks how an instance's edits are found and replayed, on a small instance assembled by hand
 * instead of spawned from a prefab. SetUp builds the entities, their components and the parallel
 * member lists, then records the baselines, so each test starts from an instance without deltas. A
 * test edits the scene and asks Deltas() for the pending record, or goes the other way and applies
 * a record to the members. Others compare with a serialized template in place of the baselines,
 * look members up across several instances, rewrite entity references, or restore sibling order.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Scene/Resource/PrefabDeltas.h"
#include "Foundation/Scene/Resource/PrefabInstances.h"
#include "Foundation/Scene/Resource/SceneStream.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/LogCapture.h"
#include "Support/SceneFiles.h"
#include "Support/StdText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using testing::MarkerManager;
using testing::Tag;
using testing::TagManager;

// A hand-made instance: root R with members M1 and M2 below it, src Guids
// (100, i), baselines recaptured as they stand.
class PrefabInstance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = scene.CreateEntity(u8"R");
        m1 = scene.CreateEntity(u8"M1");
        m2 = scene.CreateEntity(u8"M2");
        scene.SetParent(m1, root);
        scene.SetParent(m2, root);
        scene.SetLocalPosition(m1, {1, 0, 0});
        tags->Add(m1).value = 5;
        // The target holds M2's src Guid, not its live one. The template scene stores the same
        // value, so the two tags compare equal there.
        tags->Get(m1)->target = EntityRef(Guid(100, 2));
        markers->Add(m2).weight = 2;
        auto made = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
        made->prefab = Guid(9, 9);
        made->root = scene.GetEntityId(root);
        // The three lists are parallel by index. Size() is read before the push, which gives root
        // (100, 0), M1 (100, 1) and M2 (100, 2).
        for (EntityHandle member : {root, m1, m2})
        {
            made->memberSrc.PushBack(Guid(100, made->memberSrc.Size()));
            made->memberLive.PushBack(scene.GetEntityId(member));
            made->baselineTransforms.EmplaceBack();
        }
        // The raw pointer is taken before the state moves into the scene, which owns it from then
        // on. It is good only while the scene keeps the instance.
        state = made.Get();
        // The baselines are taken after the last setup edit; any change made later would count as
        // a delta in every test.
        detail::RecaptureBaselines(scene, *state);
        scene.AddPrefabInstance(std::move(made));
    }

    core::UniquePtr<Scene::PendingPrefabInstance> Deltas() { return detail::ComputeInstanceDeltas(scene, *state); }

    // Declared before tags and markers, whose initializers call AddSystem on it; members are
    // initialized in declaration order.
    Scene scene{core::DefaultAllocator(), u8"instances"};
    TagManager* tags = scene.AddSystem<TagManager>();
    MarkerManager* markers = scene.AddSystem<MarkerManager>();
    EntityHandle root;
    EntityHandle m1;
    EntityHandle m2;
    Scene::PrefabInstanceState* state = nullptr;
};

TEST_F(PrefabInstance, UntouchedInstanceHasNoDeltasButItsPlacement)
{
    auto record = Deltas();
    EXPECT_EQ(record->prefab, Guid(9, 9));
    EXPECT_EQ(record->rootLive, scene.GetEntityId(root));
    // The flag tells whether the root departs from its baseline transform, so it stays false here.
    EXPECT_FALSE(record->placement);
    EXPECT_TRUE(record->destroyed.IsEmpty());
    EXPECT_TRUE(record->transformOverrideSrc.IsEmpty());
    EXPECT_TRUE(record->componentOps.IsEmpty());
    // The full member list is recorded even when nothing has changed.
    EXPECT_EQ(record->memberSrc.Size(), 3u);
}

TEST_F(PrefabInstance, DeletedRootGivesADefaultPlacementAndEveryMemberDestroyed)
{
    // M1 and M2 hang below the root and go with it, hence three destroyed entries.
    scene.DestroyEntity(root);
    auto record = Deltas();
    EXPECT_TRUE(record->parent.IsNil());
    EXPECT_EQ(record->transform.position.x, 0.0f);
    EXPECT_EQ(record->transform.rotation.w, 1.0f);
    // Set although nobody moved the root: with the root gone, the record carries a default
    // transform with identity rotation.
    EXPECT_TRUE(record->placement);
    EXPECT_EQ(record->destroyed.Size(), 3u);
    // Lost components of destroyed members are not listed again as removals.
    EXPECT_TRUE(record->componentOps.IsEmpty());
}

TEST_F(PrefabInstance, MovingTheRootSetsPlacementAndReparentingAloneDoesNot)
{
    EntityHandle const holder = scene.CreateEntity(u8"holder");
    // Only the parent changes here, not the local transform that placement is judged by. The new
    // parent travels in the record's own field.
    scene.SetParent(root, holder);
    auto reparented = Deltas();
    EXPECT_FALSE(reparented->placement);
    EXPECT_EQ(reparented->parent, scene.GetEntityId(holder));
    scene.SetLocalPosition(root, {0, 3, 0});
    EXPECT_TRUE(Deltas()->placement);
}

TEST_F(PrefabInstance, MemberTransformsCompareExactly)
{
    scene.SetLocalPosition(m1, {4, 0, 0});
    // The comparison looks at the present value and not at whether a setter ran, so 1 to 4 and
    // back to 1 leaves no override.
    scene.SetLocalPosition(m1, {1, 0, 0});
    EXPECT_TRUE(Deltas()->transformOverrideSrc.IsEmpty()) << "moved back exactly";
    core::Transform nan = scene.GetLocalTransform(m1);
    // NaN equals nothing, so an exact comparison reports it. A test such as "difference greater
    // than a tolerance" is false for NaN and would miss the change.
    nan.scale.y = std::numeric_limits<float>::quiet_NaN();
    scene.SetLocalTransform(m1, nan);
    auto record = Deltas();
    ASSERT_EQ(record->transformOverrideSrc.Size(), 1u);
    EXPECT_EQ(record->transformOverrideSrc[0], Guid(100, 1));
}

TEST_F(PrefabInstance, ComponentsDifferByTheirBlobs)
{
    tags->Get(m1)->value = 6;
    tags->Get(m1)->value = 5;
    EXPECT_TRUE(Deltas()->componentOps.IsEmpty()) << "edited and restored";
    PrefabMemberInfo info;
    ASSERT_TRUE(FindPrefabMember(scene, scene.GetEntityId(m1), info));
    // The single-component query must agree with the full difference, so the test checks both on
    // the same states.
    EXPECT_FALSE(IsPrefabComponentOverridden(scene, info, *tags));

    // Three edits, one for each kind of op: M1's tag goes from 5 to 6, M1 gains a marker, and M2
    // loses the one it had. The ops come out in member order, M1 before M2.
    tags->Get(m1)->value = 6;
    markers->Add(m1);
    markers->RemoveComponent(m2);
    auto record = Deltas();
    ASSERT_EQ(record->componentOps.Size(), 3u);
    EXPECT_EQ(record->componentOps[0].op, 0) << "changed";
    EXPECT_EQ(record->componentOps[1].op, 1) << "added";
    EXPECT_EQ(record->componentOps[2].op, 2) << "removed";
    // A removal needs only the member and the type, so it carries no blob.
    EXPECT_TRUE(record->componentOps[2].data.IsEmpty());
    EXPECT_TRUE(IsPrefabComponentOverridden(scene, info, *tags));
    EXPECT_TRUE(IsPrefabComponentOverridden(scene, info, *markers)) << "added";
    ASSERT_TRUE(FindPrefabMember(scene, scene.GetEntityId(m2), info));
    EXPECT_TRUE(IsPrefabComponentOverridden(scene, info, *markers)) << "removed with a baseline";
    // M2 has no tag now and had none at the baseline. Absent on both sides is not an override,
    // unlike the marker, which has a baseline.
    EXPECT_FALSE(IsPrefabComponentOverridden(scene, info, *tags)) << "never had one";

    // Taking the present state as the new baseline makes the same three edits vanish from the
    // difference.
    detail::RecaptureBaselines(scene, *state);
    EXPECT_TRUE(Deltas()->componentOps.IsEmpty());
}

TEST_F(PrefabInstance, DeletedMemberIsOneDestroyedEntryWithoutOps)
{
    scene.DestroyEntity(m1);
    auto record = Deltas();
    ASSERT_EQ(record->destroyed.Size(), 1u);
    EXPECT_EQ(record->destroyed[0], Guid(100, 1));
    // M1's tag disappeared with it, but the destroyed entry already covers that; a removal op
    // would name a member that is no longer there.
    EXPECT_TRUE(record->componentOps.IsEmpty());
}

TEST_F(PrefabInstance, OrderNamesAndActivityAreNotDeltas)
{
    // Each of these three edits is visible in the scene, yet none has a place among the deltas
    // checked below.
    scene.MoveBefore(m2, m1);
    scene.SetEntityName(m1, u8"renamed");
    scene.SetActive(m2, false);
    auto record = Deltas();
    EXPECT_TRUE(record->destroyed.IsEmpty());
    EXPECT_TRUE(record->transformOverrideSrc.IsEmpty());
    EXPECT_TRUE(record->componentOps.IsEmpty());
}

TEST_F(PrefabInstance, StaleInstancesArePrunedAndTheFirstStateWins)
{
    auto other = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    EntityHandle const otherRoot = scene.CreateEntity(u8"other");
    other->root = scene.GetEntityId(otherRoot);
    other->memberSrc.PushBack(Guid(5, 5));
    // M1 now belongs to two states. The lookup has to return the one registered first, where M1
    // has index 1; in this one it would be 0.
    other->memberLive.PushBack(scene.GetEntityId(m1));
    Scene::PrefabInstanceState* second = other.Get();
    scene.AddPrefabInstance(std::move(other));
    PrefabMemberInfo info;
    ASSERT_TRUE(FindPrefabMember(scene, scene.GetEntityId(m1), info));
    EXPECT_EQ(info.instance, state);
    EXPECT_EQ(info.index, 1u);

    scene.DestroyEntity(root);
    // The second state names this entity as its root but does not list it in memberLive, so the
    // lookup by member finds nothing.
    ASSERT_TRUE(FindPrefabMember(scene, scene.GetEntityId(otherRoot), info) == false);
    EXPECT_EQ(scene.PrefabInstanceCount(), 1u) << "the instance without root is gone";
    // The first instance has been dropped, so the state pointer must not be dereferenced any more;
    // the survivor is compared with second.
    EXPECT_EQ(scene.PrefabInstances()[0].Get(), second);
}

TEST_F(PrefabInstance, RemappingRewritesReferencesAndListsThroughTheMap)
{
    Tag& tag = *tags->Get(m1);
    tag.target = EntityRef(Guid(1, 1));
    tag.links.PushBack(EntityRef(Guid(1, 1)));
    tag.links.PushBack(EntityRef());
    tag.links.PushBack(EntityRef(Guid(2, 2)));
    tag.links.PushBack(EntityRef(Guid(3, 3)));
    core::HashMap<Guid, Guid> map;
    map.InsertOrAssign(Guid(1, 1), Guid(10, 10));
    map.InsertOrAssign(Guid(2, 2), Guid(20, 20));
    // The zero Guid is put in the map on purpose. A remapping that looked up nil references like
    // others would turn links[1] into (99, 99).
    map.InsertOrAssign(Guid(), Guid(99, 99));
    detail::RemapPrefabEntityRefs(*tags, m1, map);
    EXPECT_EQ(tag.target.Id(), Guid(10, 10));
    EXPECT_EQ(tag.links[0].Id(), Guid(10, 10));
    EXPECT_TRUE(tag.links[1].IsNil()) << "zero stays zero";
    EXPECT_EQ(tag.links[2].Id(), Guid(20, 20));
    // A Guid without a map entry is kept and not cleared, so references to entities outside the
    // map survive.
    EXPECT_EQ(tag.links[3].Id(), Guid(3, 3)) << "unmapped";
}

TEST_F(PrefabInstance, ApplyingARecordReplaysItsDeltasOnTheMembers)
{
    Scene::PendingPrefabInstance record;
    record.destroyed.PushBack(Guid(100, 2));
    record.transformOverrideSrc.PushBack(Guid(100, 1));
    // Two src Guids but one transform: M1 pairs with {7, 7, 7}, while the root has no partner and
    // must stay where it is, without a read past the end of the shorter list.
    record.transformOverrideSrc.PushBack(Guid(100, 0));
    record.transformOverrides.EmplaceBack();
    record.transformOverrides[0].position = {7, 7, 7};
    Scene::PendingPrefabComponentOp changed;
    changed.src = Guid(100, 1);
    changed.type = core::BasicString<char8_t>(u8"tag");
    Tag& tag = *tags->Get(m1);
    // The live tag serves as scratch to build the blob with value 42 and a target given as the
    // root's src Guid. Resetting the value to 0 afterwards means that a final 42 must have come
    // from the op.
    tag.value = 42;
    tag.target = EntityRef(Guid(100, 0));
    detail::ComponentToBlob(*tags, m1, changed.data);
    tag.value = 0;
    // Removing a marker the root does not have must do nothing, and must not be held back as
    // unresolved either.
    Scene::PendingPrefabComponentOp removeMissing;
    removeMissing.src = Guid(100, 0);
    removeMissing.type = core::BasicString<char8_t>(u8"marker");
    removeMissing.op = 2;
    // No system in this scene handles this type, so the op cannot be applied. It is kept in
    // unresolvedOps and not lost.
    Scene::PendingPrefabComponentOp unknown;
    unknown.src = Guid(100, 0);
    unknown.type = core::BasicString<char8_t>(u8"vanished");
    unknown.op = 1;
    // The type is known but the src Guid belongs to no member. This op is dropped, which is why
    // one unresolved op is expected and not two.
    Scene::PendingPrefabComponentOp orphan;
    orphan.src = Guid(404, 404);
    orphan.type = core::BasicString<char8_t>(u8"tag");
    record.componentOps.PushBack(changed);
    record.componentOps.PushBack(removeMissing);
    record.componentOps.PushBack(unknown);
    record.componentOps.PushBack(orphan);
    scene.ProcessPendingDestroys();
    detail::ApplyPendingDeltas(scene, state, record);

    EXPECT_FALSE(scene.IsValid(m2));
    EXPECT_EQ(scene.GetLocalTransform(m1).position.x, 7.0f);
    EXPECT_EQ(scene.GetLocalTransform(root).position.x, 0.0f) << "overrides are applied pairwise";
    EXPECT_EQ(tags->Get(m1)->value, 42);
    EXPECT_EQ(tags->Get(m1)->target.Id(), scene.GetEntityId(root)) << "src Guids point at the live members";
    EXPECT_FALSE(markers->HasComponent(root));
    ASSERT_EQ(state->unresolvedOps.Size(), 1u);
    EXPECT_EQ(foundation::testing::Text(state->unresolvedOps[0].type), "vanished");
    // The held-back op is written out again by the next difference.
    auto again = Deltas();
    // Held-back ops follow the computed ones, so the kept op is the last entry.
    ASSERT_FALSE(again->componentOps.IsEmpty());
    EXPECT_EQ(foundation::testing::Text(again->componentOps.Back().type), "vanished");
}

TEST_F(PrefabInstance, TemplateDifferenceComparesWithTheTemplateAndFallsBackWhenItIsNotCurrent)
{
    // The template: the instance's members under their src Guids, as the
    // prefab stands on its own (M1's tag holds 5, M2 has no marker).
    Scene templateScene(core::DefaultAllocator(), u8"template");
    TagManager* templateTags = templateScene.AddSystem<TagManager>();
    templateScene.AddSystem<MarkerManager>();
    // Creating the entities with explicit Guids gives them the src Guids by which they are matched
    // to the instance's members.
    EntityHandle const tRoot = templateScene.CreateEntity(Guid(100, 0), u8"R");
    EntityHandle const tM1 = templateScene.CreateEntity(Guid(100, 1), u8"M1");
    EntityHandle const tM2 = templateScene.CreateEntity(Guid(100, 2), u8"M2");
    templateScene.SetParent(tM1, tRoot);
    templateScene.SetParent(tM2, tRoot);
    templateScene.SetLocalPosition(tM1, {1, 0, 0});
    templateTags->Add(tM1).value = 5;
    templateTags->Get(tM1)->target = EntityRef(Guid(100, 2));
    for (SceneStreamEncoding encoding : {SceneStreamEncoding::Binary, SceneStreamEncoding::Xml})
    {
        std::string const bytes = testing::WriteSceneBytes(templateScene, encoding);
        detail::ByteViewStream stream(bytes.data(), bytes.size());
        auto record = ComputeInstanceDeltasVsTemplate(scene, *state, stream);
        ASSERT_EQ(record->componentOps.Size(), 1u) << testing::EncodingName(encoding);
        // M2's marker is part of the baselines, so Deltas() would not report it. Measured against
        // the template, which has none, it is an addition.
        EXPECT_EQ(record->componentOps[0].op, 1) << "the marker the template lacks is added";
        EXPECT_TRUE(record->transformOverrideSrc.IsEmpty());
        EXPECT_TRUE(record->owner.IsNil());
        scene.ProcessPendingDestroys();
    }
    std::string stale = testing::WriteSceneBytes(templateScene, SceneStreamEncoding::Binary);
    // Changing this one byte is enough for the payload to be refused as not current; the rest of
    // the content stays the same.
    stale[4] = 2;
    detail::ByteViewStream stream(stale.data(), stale.size());
    foundation::testing::LogCapture log;
    auto fallback = ComputeInstanceDeltasVsTemplate(scene, *state, stream);
    // The result tells which side was used: the template would give one op for M2's marker, the
    // baselines give none.
    EXPECT_TRUE(fallback->componentOps.IsEmpty()) << "against the baselines";
    EXPECT_EQ(log.Messages(core::LogLevel::Error, "Scene"),
              (std::vector<std::string>{"apply-to-prefab: the child template is not in the current format - falling "
                                        "back to the baseline diff (re-save it)"}));
}

TEST(PrefabSiblingOrder, ChainedFixesSettleAndOtherParentsAreIgnored)
{
    Scene scene(core::DefaultAllocator(), u8"order");
    EntityHandle const parent = scene.CreateEntity(u8"parent");
    EntityHandle const r = scene.CreateEntity(u8"R");
    EntityHandle const q = scene.CreateEntity(u8"Q");
    EntityHandle const p = scene.CreateEntity(u8"P");
    EntityHandle const elsewhere = scene.CreateEntity(u8"elsewhere");
    for (EntityHandle child : {r, q, p})
        scene.SetParent(child, parent);
    core::Array<detail::SiblingOrderFix> fixes;
    // Each pair names an entity and the sibling it belongs in front of. Applied once in this order
    // to R Q P, the first two give R P Q and then Q R P, where P is no longer before Q, so the
    // fixes must be repeated until they settle.
    fixes.PushBack({scene.GetEntityId(p), scene.GetEntityId(q)});
    fixes.PushBack({scene.GetEntityId(q), scene.GetEntityId(r)});
    // This entity has no parent while P has one. The fix must be skipped and must not pull the
    // entity in among P's siblings.
    fixes.PushBack({scene.GetEntityId(elsewhere), scene.GetEntityId(p)});
    // A zero Guid stands for no following sibling, so R belongs at the end.
    fixes.PushBack({scene.GetEntityId(r), Guid()});
    detail::RestoreSiblingOrder(scene, fixes);
    std::vector<std::string> order;
    for (EntityHandle child = scene.GetFirstChild(parent); scene.IsValid(child); child = scene.GetNextSibling(child))
        order.push_back(foundation::testing::Text(scene.GetEntityName(child)));
    EXPECT_EQ(order, (std::vector<std::string>{"P", "Q", "R"}));
    EXPECT_TRUE(scene.GetParent(elsewhere).IsNull());
}

} // namespace
} // namespace foundation::scene
