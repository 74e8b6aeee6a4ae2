// Scene snapshots: a scene put back exactly as it was captured (values,
// names, transforms, Guids, prefab states), kept unknown records not doubled,
// and no restore while destruction waits.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/Resource/SceneSnapshot.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/Support/TestComponents.h"
#include "Support/SceneFiles.h"
#include "Support/StdText.h"

#include <gtest/gtest.h>
#include <string>

namespace foundation::scene
{
namespace
{

using core::Guid;
using foundation::testing::Text;
using testing::EnvironmentSystem;
using testing::TagManager;

// Each test starts from the same small scene: a child under a parent, a tag of 7 on the child, its
// local position (1, 2, 3) and fog 4. The tests spoil these values after the capture and expect
// exactly these numbers back.
class SceneSnapshotTest : public ::testing::Test
{
protected:
    SceneSnapshotTest()
    {
        parent = scene.CreateEntity(u8"parent");
        child = scene.CreateEntity(u8"child");
        scene.SetParent(child, parent);
        tags->Add(child).value = 7;
        scene.SetLocalTransform(child, core::Transform(core::Float3(1.0f, 2.0f, 3.0f), core::Quaternion::Identity,
                                                       core::Float3::One));
        environment->settings.fog = 4;
        parentId = scene.GetEntityId(parent);
        childId = scene.GetEntityId(child);
    }

    // The scene has to be declared before the two system pointers, because members initialize in
    // declaration order and both initializers call AddSystem on it.
    Scene scene{core::DefaultAllocator(), u8"level"};
    TagManager* tags = scene.AddSystem<TagManager>();
    EnvironmentSystem* environment = scene.AddSystem<EnvironmentSystem>();
    EntityHandle parent;
    EntityHandle child;
    // Entities are looked up by these Guids after a restore, as the handles above may belong to
    // entities that have been destroyed since.
    Guid parentId;
    Guid childId;
};

TEST_F(SceneSnapshotTest, ValuesNamesTransformsAndEntitiesComeBackWithTheirGuids)
{
    core::UniquePtr<SceneSnapshot> const snapshot = SceneSnapshot::Capture(scene);
    ASSERT_TRUE(snapshot);
    // The child is edited before its parent is destroyed, so the edits do not depend on what that
    // destruction does to the child.
    tags->Get(child)->value = 99;
    scene.SetEntityName(child, u8"renamed");
    scene.SetLocalTransform(child, core::Transform());
    environment->settings.fog = 0;
    scene.DestroyEntity(parent);
    EntityHandle const added = scene.CreateEntity(u8"added");
    // Taken while the entity still exists, since the check after the restore looks for a Guid that
    // should lead nowhere.
    Guid const addedId = scene.GetEntityId(added);

    ASSERT_EQ(snapshot->Restore(scene, nullptr), core::ErrorCode::Ok);
    // Two means parent and child: the destroyed one has returned and the added one no longer
    // counts.
    EXPECT_EQ(scene.EntityCount(), 2u);
    EXPECT_FALSE(scene.IsValid(scene.FindEntity(addedId))) << "the new root is gone";
    EntityHandle const back = scene.FindEntity(childId);
    ASSERT_TRUE(scene.IsValid(back));
    EXPECT_EQ(Text(scene.GetEntityName(back)), "child");
    EXPECT_EQ(scene.GetParent(back), scene.FindEntity(parentId)) << "the destroyed parent is back with its Guid";
    EXPECT_EQ(scene.GetLocalTransform(back).position.y, 2.0f);
    ASSERT_NE(tags->Get(back), nullptr);
    EXPECT_EQ(tags->Get(back)->value, 7);
    EXPECT_EQ(environment->settings.fog, 4);

    // This second restore runs over a scene that already holds the captured entities, so a count
    // of 2 also shows that they are replaced and not added again.
    ASSERT_EQ(snapshot->Restore(scene, nullptr), core::ErrorCode::Ok) << "a snapshot restores any number of times";
    EXPECT_EQ(scene.EntityCount(), 2u);
}

TEST_F(SceneSnapshotTest, APrefabInstanceComesBackWithItsMembersAndState)
{
    auto state = core::MakeUnique<Scene::PrefabInstanceState>(core::DefaultAllocator());
    state->prefab = Guid(1, 2);
    state->root = parentId;
    // The member lists are filled in step: index 0 pairs Guid(3, 4) with the parent, index 1 pairs
    // Guid(3, 5) with the child, and each gets one baseline transform.
    state->memberSrc.PushBack(Guid(3, 4));
    state->memberSrc.PushBack(Guid(3, 5));
    state->memberLive.PushBack(parentId);
    state->memberLive.PushBack(childId);
    state->baselineTransforms.EmplaceBack();
    state->baselineTransforms.EmplaceBack();
    scene.AddPrefabInstance(std::move(state));
    core::UniquePtr<SceneSnapshot> const snapshot = SceneSnapshot::Capture(scene);
    ASSERT_TRUE(snapshot);
    // Both the instance record and its entities are removed, so the restore has to bring back the
    // two together.
    scene.ClearPrefabInstances();
    scene.DestroyEntity(parent);

    ASSERT_EQ(snapshot->Restore(scene, nullptr), core::ErrorCode::Ok);
    ASSERT_TRUE(scene.IsValid(scene.FindEntity(childId))) << "members are entities of the snapshot";
    ASSERT_EQ(scene.PrefabInstanceCount(), 1u);
    Scene::PrefabInstanceState const& back = *scene.PrefabInstances()[0];
    EXPECT_EQ(back.prefab, Guid(1, 2));
    EXPECT_EQ(back.root, parentId);
    ASSERT_EQ(back.memberLive.Size(), 2u);
    // Index 1 is checked in both lists to show that order and pairing survive; entry 0 is the
    // root, which the line for back.root already covers.
    EXPECT_EQ(back.memberLive[1], childId);
    EXPECT_EQ(back.memberSrc[1], Guid(3, 5));
}

// The snapshot carries the binary-kept records; restoring must not add them
// to the ones the scene already keeps.
TEST(SceneSnapshotRecords, KeptRecordsAreNotDoubledByRestores)
{
    Scene written(core::DefaultAllocator(), u8"written");
    written.AddSystem<EnvironmentSystem>()->settings.fog = 2;
    written.AddSystem<TagManager>()->Add(written.CreateEntity(u8"tagged")).value = 3;
    std::string const bytes = testing::WriteSceneBytes(written, SceneStreamEncoding::Binary);

    // This scene has neither system, so reading the bytes leaves one component record and one
    // settings record unresolved. The XML record added below makes the settings count 2.
    Scene lacking(core::DefaultAllocator(), u8"lacking");
    ASSERT_EQ(testing::ReadSceneBytes(bytes, lacking), core::ErrorCode::Ok);
    Scene::UnresolvedSettings xmlKept;
    xmlKept.id = core::BasicString<char8_t>(u8"other");
    xmlKept.xml = true;
    lacking.AddUnresolvedSettings(xmlKept);
    ASSERT_EQ(lacking.UnresolvedComponents().Size(), 1u);
    ASSERT_EQ(lacking.UnresolvedSettingsRecords().Size(), 2u);

    core::UniquePtr<SceneSnapshot> const snapshot = SceneSnapshot::Capture(lacking);
    ASSERT_TRUE(snapshot);
    // A doubled component record would give 2 in round 0, and growth with each restore would show
    // in round 1.
    for (int restore = 0; restore < 2; ++restore)
    {
        ASSERT_EQ(snapshot->Restore(lacking, nullptr), core::ErrorCode::Ok);
        EXPECT_EQ(lacking.UnresolvedComponents().Size(), 1u) << restore;
        EXPECT_EQ(lacking.UnresolvedSettingsRecords().Size(), 2u) << "the XML-kept one stays, once: " << restore;
    }
    // The kept records go out again byte for byte as the first scene wrote them, and the XML-kept
    // one leaves no trace in the binary stream.
    EXPECT_EQ(testing::WriteSceneBytes(lacking, SceneStreamEncoding::Binary), bytes);
}

TEST_F(SceneSnapshotTest, NoRestoreWhileDestructionWaits)
{
    core::UniquePtr<SceneSnapshot> const snapshot = SceneSnapshot::Capture(scene);
    ASSERT_TRUE(snapshot);
    tags->Get(child)->value = 99;
    run::RunBase game(core::DefaultAllocator(), u8"game");
    scene.SetRun(&game);
    {
        // While this scope is open, destruction through the run is deferred, which Restore answers
        // with an error. The closing brace ends the scope before the checks below.
        run::RunMutations::Scope deferring(game.Mutations());
        EXPECT_EQ(snapshot->Restore(scene, nullptr), core::ErrorCode::InvalidArgument);
    }
    EXPECT_EQ(game.Mutations().PendingCount(), 0u) << "nothing was queued";
    // The refusal has to come before the first change: the spoiled 99 is still there, not the
    // captured 7.
    EXPECT_EQ(tags->Get(child)->value, 99);
    EXPECT_EQ(scene.EntityCount(), 2u);
    // The run is a local and dies before the fixture's scene, so it is detached here; the restore
    // that follows then succeeds.
    scene.SetRun(nullptr);
    EXPECT_EQ(snapshot->Restore(scene, nullptr), core::ErrorCode::Ok);
    EXPECT_EQ(tags->Get(scene.FindEntity(childId))->value, 7);
}

} // namespace
} // namespace foundation::scene
