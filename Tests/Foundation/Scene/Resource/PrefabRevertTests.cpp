// Reverting a prefab instance: every override goes while the members' Guids,
// the root's parent, transform and sibling place stay; nested instances come
// back as their owner's prefab customizes them; a payload that would not
// spawn, an unknown root or a scene that defers destruction change nothing.
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/Resource/PrefabAsset.h"
#include "Foundation/Scene/Resource/PrefabCapture.h"
#include "Foundation/Scene/Resource/PrefabRevert.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Scene/Scene.h"
#include "Support/PrefabWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using core::Guid;
using testing::Tag;
using testing::TagManager;

using foundation::testing::Bytes;

// A test begins with one live instance whose knob has the tag value 1. rootId and knobId are kept
// as Guids because a revert is judged by what those Guids resolve to afterwards, not by handles
// taken before it.
class PrefabRevert : public testing::PrefabWorld
{
protected:
    // The inner prefab (KnobPrefab) spawned between two siblings below "world".
    void SetUp() override
    {
        PrefabWorld::SetUp();
        innerBytes = KnobPrefab();
        AddPrefab(u8"inner", innerId, innerBytes);

        scene = MakeScene();
        world = scene->CreateEntity(u8"world");
        // The instance goes between two siblings on purpose: if a revert merely appended the root
        // again, the order would become first, last, inner and the place check would fail.
        scene->SetParent(scene->CreateEntity(u8"first"), world);
        instance = Spawner().Spawn(innerId, {0, 2, 0}, core::Quaternion::Identity, world);
        ASSERT_TRUE(scene->IsValid(instance));
        scene->SetParent(scene->CreateEntity(u8"last"), world);
        rootId = scene->GetEntityId(instance);
        // memberLive lists the root at index 0 and its child, the knob, at index 1.
        knobId = scene->FindPrefabInstanceByRoot(rootId)->memberLive[1];
    }

    PrefabSpawnSystem& Spawner() { return *scene->GetSystem<PrefabSpawnSystem>(); }
    // Goes from the Guid to the entity to the tag on each call, so the same helper works before
    // and after a revert. Null means that the knob has no tag.
    Tag* KnobTag() { return scene->GetSystem<TagManager>()->Get(scene->FindEntity(knobId)); }

    Guid const innerId{200, 1};
    std::string innerBytes;
    std::unique_ptr<Scene> scene;
    EntityHandle world;
    EntityHandle instance;
    Guid rootId;
    Guid knobId;
};

TEST_F(PrefabRevert, OverridesGoWhileGuidsParentTransformAndPlaceStay)
{
    // Four changes of different kinds: an added child, a component value, a member's name and the
    // root's position. The first three are overrides that must go, while the position belongs to
    // the placement and must stay.
    scene->SetParent(scene->CreateEntity(u8"extra"), scene->FindEntity(knobId));
    KnobTag()->value = 50;
    scene->SetEntityName(scene->FindEntity(knobId), u8"renamed");
    scene->SetLocalPosition(instance, {5, 5, 5});

    // The inner prefab nests nothing, so no resolver is needed and null is passed.
    ASSERT_TRUE(RevertPrefabInstance(*scene, rootId, Bytes(innerBytes), nullptr));
    EntityHandle const root = scene->FindEntity(rootId);
    ASSERT_TRUE(scene->IsValid(root)) << "the root keeps its Guid";
    EXPECT_EQ(scene->GetParent(root), world);
    EXPECT_EQ(scene->GetLocalTransform(root).position.x, 5.0f);
    EXPECT_EQ(ChildNames(*scene, world), (std::vector<std::string>{"first", "inner", "last"}));
    EXPECT_EQ(ChildNames(*scene, root), std::vector<std::string>{"knob"}) << "the added entity went, the name is back";
    ASSERT_NE(KnobTag(), nullptr) << "the knob keeps its Guid";
    EXPECT_EQ(KnobTag()->value, 1);
    ASSERT_NE(scene->FindPrefabInstanceByRoot(rootId), nullptr);
    // Still one: the reverted instance takes the place of the old record and is not listed beside
    // it.
    EXPECT_EQ(scene->PrefabInstanceCount(), 1u);
}

TEST_F(PrefabRevert, ADeletedMemberComesBackWithItsGuid)
{
    // With the entity destroyed, its Guid resolves to nothing in the scene, so the revert has to
    // take it from what the instance still records about its members.
    scene->DestroyEntity(scene->FindEntity(knobId));
    ASSERT_FALSE(scene->IsValid(scene->FindEntity(knobId)));
    ASSERT_TRUE(RevertPrefabInstance(*scene, rootId, Bytes(innerBytes), nullptr));
    ASSERT_NE(KnobTag(), nullptr);
    EXPECT_EQ(scene->GetParent(scene->FindEntity(knobId)), scene->FindEntity(rootId));
}

TEST_F(PrefabRevert, NothingChangesWithoutAnInstanceAPayloadThatSpawnsOrImmediateDestruction)
{
    // The value 50 is the witness for the whole test: a revert that went through would set it back
    // to 1, so finding 50 at the end shows that none of the refused calls touched the knob.
    KnobTag()->value = 50;
    std::string twoRoots = innerBytes;
    {
        // The same prefab with a second entity at the top.
        Scene authored(core::DefaultAllocator(), u8"two");
        testing::ComposeTestScene(authored);
        // Neither entity gets a parent, so the payload is well formed but has two roots, which a
        // spawn refuses.
        authored.CreateEntity(u8"a");
        authored.CreateEntity(u8"b");
        twoRoots = PrefabBytes(authored, SceneStreamEncoding::Binary);
    }
    // Half of a valid payload starts out readable and then ends early, unlike the plain text tried
    // below, which is wrong from its first byte.
    std::string truncated = innerBytes.substr(0, innerBytes.size() / 2);
    for (std::string const* bad : {&twoRoots, &truncated})
        EXPECT_FALSE(RevertPrefabInstance(*scene, rootId, Bytes(*bad), nullptr));
    EXPECT_FALSE(RevertPrefabInstance(*scene, rootId, Bytes(std::string("not a payload")), nullptr));
    EXPECT_FALSE(RevertPrefabInstance(*scene, knobId, Bytes(innerBytes), nullptr)) << "not an instance's root";

    run::RunBase game(core::DefaultAllocator(), u8"game");
    scene->SetRun(&game);
    {
        // The arguments are the ones that would otherwise succeed, so only the open deferring
        // scope can cause the refusal here.
        run::RunMutations::Scope deferring(game.Mutations());
        EXPECT_FALSE(RevertPrefabInstance(*scene, rootId, Bytes(innerBytes), nullptr));
    }
    // The scene is a fixture member and outlives the local game, so the pointer to it is taken out
    // before the game goes.
    scene->SetRun(nullptr);
    ASSERT_NE(KnobTag(), nullptr) << "the instance is untouched";
    EXPECT_EQ(KnobTag()->value, 50);
    EXPECT_EQ(scene->PrefabInstanceCount(), 1u);
    // The unharmed payload does pass the check, so the refusals above don't come from a check that
    // rejects everything.
    EXPECT_TRUE(detail::PayloadSpawns(Bytes(innerBytes)));
}

// An outer prefab made by capture nests the inner one with a customized knob;
// a scene override of that knob goes, the outer's customization comes back.
TEST_F(PrefabRevert, ANestedInstanceComesBackAsItsOwnerCustomizesIt)
{
    EntityHandle const holder = scene->CreateEntity(u8"holder");
    // Moving the instance below the holder makes it a nested instance of whatever is captured from
    // the holder.
    scene->SetParent(instance, holder);
    // Set before the capture, the 9 becomes part of the outer prefab as its customization of the
    // inner knob, whose own value is 1.
    KnobTag()->value = 9;
    core::MemoryStream captured(core::DefaultAllocator());
    ASSERT_EQ(CapturePrefab(*scene, holder, captured, SceneStreamEncoding::Binary), core::ErrorCode::Ok);
    std::string const outerBytes(reinterpret_cast<char const*>(captured.Bytes().Data()), captured.Bytes().Size());
    Guid const outerId(300, 1);
    AddPrefab(u8"outer", outerId, outerBytes);

    auto game = MakeScene(u8"game2");
    EntityHandle const outer =
        game->GetSystem<PrefabSpawnSystem>()->Spawn(outerId, {}, core::Quaternion::Identity, kInvalidEntity);
    ASSERT_TRUE(game->IsValid(outer));
    EntityHandle const knob = game->FindEntityByName(u8"knob");
    Guid const nestedKnob = game->GetEntityId(knob);
    // The knob now stands at 70 over the outer's 9 over the inner's 1. Reverting the outer must
    // uncover the 9, not the 1.
    game->GetSystem<TagManager>()->Get(knob)->value = 70;
    // The outer payload refers to the inner prefab, so this revert needs a resolver that can load
    // the inner payload.
    PrefabPayloads payloads(manager.get());
    ASSERT_TRUE(RevertPrefabInstance(*game, game->GetEntityId(outer), Bytes(outerBytes), &payloads.GetResolver()));
    EntityHandle const back = game->FindEntity(nestedKnob);
    ASSERT_TRUE(game->IsValid(back)) << "the nested member keeps its Guid";
    EXPECT_EQ(game->GetSystem<TagManager>()->Get(back)->value, 9);
    EXPECT_EQ(game->PrefabInstanceCount(), 2u);

    // Reverted on its own, the nested instance comes back from its own
    // prefab as a top-level instance.
    Guid const nestedRoot = game->GetEntityId(game->GetParent(back));
    // While the outer instance owns it, the nested state names an owner. After its own revert
    // below, both links to the outer are nil and the outer's 9 no longer applies.
    ASSERT_FALSE(game->FindPrefabInstanceByRoot(nestedRoot)->owner.IsNil());
    ASSERT_TRUE(RevertPrefabInstance(*game, nestedRoot, Bytes(innerBytes), nullptr));
    Scene::PrefabInstanceState const* alone = game->FindPrefabInstanceByRoot(nestedRoot);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(alone->owner.IsNil());
    EXPECT_TRUE(alone->nestedSrcRoot.IsNil());
    EXPECT_EQ(game->GetSystem<TagManager>()->Get(game->FindEntity(nestedKnob))->value, 1) << "the inner prefab's own";
}

} // namespace
} // namespace foundation::scene
