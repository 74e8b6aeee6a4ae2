// The skeletal and graph animators in their scene: players built when the
// resources resolve, clip changes, edit mode, inactive entities, palettes,
// which animator wins, and the players' hold on what they use.
#include "Support/AnimationWorld.h"

#include <gtest/gtest.h>
#include <vector>

namespace engine::animation::testing
{
namespace
{

using SkeletalManager = SkeletalAnimationComponentManager;
using GraphManager = AnimationGraphComponentManager;

// A scene with one entity that carries both the mesh and the animator under test, and a
// three-joint skeleton the test itself keeps a reference to. That extra reference counts in the
// RefCount checks below, and it keeps the skeleton valid after a component lets go of it.
struct Animated
{
    // Members initialise in declaration order, and the entity is created from the scene, so the
    // scene has to stay first.
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle entity = scene->CreateEntity(u8"body");
    core::RefPtr<fanim::Skeleton> skeleton = Chain(3);

    Animated() { AddMesh(*scene, entity); }
    // Adds the skeletal animator with its skeleton already resolved. Without a clip the
    // component's clip reference stays empty. Nothing is built here: the player appears in the
    // next scene update.
    SkeletalAnimationComponent& Skeletal(core::RefPtr<fanim::AnimationClip> clip = {})
    {
        SkeletalAnimationComponent& c = ManagerOf<SkeletalManager>(*scene).Add(entity);
        c.skeleton.SetDirect(skeleton);
        if (clip)
            c.clip.SetDirect(clip);
        return c;
    }
    // The graph counterpart of Skeletal. A test may call both on the same world, which puts two
    // animators on one entity.
    AnimationGraphComponent& Graph(core::RefPtr<fanim::AnimationGraph> graph)
    {
        AnimationGraphComponent& c = ManagerOf<GraphManager>(*scene).Add(entity);
        c.skeleton.SetDirect(skeleton);
        c.graph.SetDirect(graph);
        return c;
    }
};

// The player is built by the first update that finds a skeleton, not when the component is added.
// Setting the skeleton late is therefore enough: the next update builds the player, and the
// palette holds one matrix for each of the chain's three joints.
TEST(SkeletalAnimator, WithoutASkeletonTheMeshIsPosedButHasNoPalette)
{
    Animated world;
    SkeletalAnimationComponent& c = ManagerOf<SkeletalManager>(*world.scene).Add(world.entity);
    world.scene->Update(0.1f);
    EXPECT_EQ(c.player, nullptr);
    EXPECT_TRUE(PaletteOf(ManagerOf<SkeletalManager>(*world.scene), world.entity).empty());
    c.skeleton.SetDirect(world.skeleton);
    world.scene->Update(0.1f);
    ASSERT_NE(c.player, nullptr);
    EXPECT_EQ(PaletteOf(ManagerOf<SkeletalManager>(*world.scene), world.entity).size(), 3u);
}

// The skeleton is set, so a missing skeleton cannot be the reason for the null player here. What
// differs from the other scenes is the false passed to MakeAnimationScene.
TEST(SkeletalAnimator, ASceneWithoutMeshesUpdatesNoAnimator)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene(false);
    EntityHandle const entity = scene->CreateEntity(u8"body");
    SkeletalAnimationComponent& c = ManagerOf<SkeletalManager>(*scene).Add(entity);
    c.skeleton.SetDirect(Chain(2));
    scene->Update(0.1f);
    EXPECT_EQ(c.player, nullptr);
}

// Each row swaps the clip of a running player and then updates by 0.1 s. With no blend the new
// clip starts at startTime, so 0.5 gives 0.5 + 0.1 = 0.6. With a blend of 0.3 the start time is
// ignored and the clip runs from zero to 0.1 while the overlay fades. The third row also expects
// 0.1, not 0.2, so the old clip's time is not carried over.
TEST(SkeletalAnimator, AClipChangeCrossFadesOverTheBlendAndTakesTheStartTimeOnACutOnly)
{
    struct Case
    {
        float blend;
        float startTime;
        float expectedTime;
        bool fading;
    };
    Case const cases[] = {{0.0f, 0.5f, 0.6f, false}, {0.3f, 0.5f, 0.1f, true}, {0.0f, 0.0f, 0.1f, false}};
    for (Case const& row : cases)
    {
        Animated world;
        SkeletalAnimationComponent& c = world.Skeletal(Turn(1.0f, 2.0f));
        // The first clip has to be playing before the swap, or the second update would be a first
        // start and not a change.
        world.scene->Update(0.1f);
        c.clip.SetDirect(Turn(-1.0f, 2.0f));
        c.clipBlendSeconds = row.blend;
        c.startTime = row.startTime;
        world.scene->Update(0.1f);
        EXPECT_NEAR(c.player->CurrentTime(), row.expectedTime, 1e-5f) << row.blend << " " << row.startTime;
        EXPECT_EQ(c.player->CurrentClip(), c.clip.Get());
        EXPECT_EQ(c.player->Overlay().Active(), row.fading) << row.blend;
        // The blend is used up by the change it was set for, so a later clip change cuts unless it
        // is set again.
        EXPECT_EQ(c.clipBlendSeconds, 0.0f);
    }
}

// Emptying the clip reference does not stop the player. The test drops its own reference first, so
// that it is not what keeps the clip alive, and keeps a raw pointer for comparing addresses only.
TEST(SkeletalAnimator, ANilClipKeepsTheOldClipPlayingAndAlive)
{
    Animated world;
    core::RefPtr<fanim::AnimationClip> clip = Turn(1.0f);
    fanim::AnimationClip* const raw = clip.Get();
    SkeletalAnimationComponent& c = world.Skeletal(clip);
    clip = nullptr;
    world.scene->Update(0.1f);
    c.clip = foundation::resource::Ref<fanim::AnimationClip>();
    world.scene->Update(0.1f);
    EXPECT_EQ(c.playerClip, nullptr);
    EXPECT_EQ(c.player->CurrentClip(), raw);
    // Only the component's hold keeps the clip: sampling it again must not
    // read freed memory.
    world.scene->Update(0.1f);
    // Three updates of 0.1 s each: the one that saw the empty reference advanced the clip too, and
    // nothing restarted it.
    EXPECT_NEAR(c.player->CurrentTime(), 0.3f, 1e-5f);
}

// Replacing the skeleton must release both holds the component had on the old one: SetDirect
// replaces the reference, and the update that rebuilds the player drops the player's hold. The
// count thus falls from 3 to 1, the test's own.
TEST(SkeletalAnimator, ARebuiltPlayerLetsGoOfTheOldSkeleton)
{
    Animated world;
    SkeletalAnimationComponent& c = world.Skeletal(Turn(1.0f));
    world.scene->Update(0.1f);
    fanim::Skeleton* const first = c.playerSkeleton.Get();
    EXPECT_EQ(first, world.skeleton.Get());
    EXPECT_EQ(world.skeleton->RefCount(), 3u); // the test, the reference and the player's hold
    // The new chain has as many joints as the old one, so the rebuild must follow from the
    // resource being a different object, not from a changed joint count.
    core::RefPtr<fanim::Skeleton> other = Chain(3);
    c.skeleton.SetDirect(other);
    world.scene->Update(0.1f);
    EXPECT_EQ(c.playerSkeleton.Get(), other.Get());
    EXPECT_EQ(world.skeleton->RefCount(), 1u);
}

// With simulation off the player is still built and evaluated, so the mesh can be drawn, but it is
// given no clip. The 0.5 s step must neither start the clip nor use up the one-shot request, which
// stays pending.
TEST(SkeletalAnimator, EditModeShowsTheFirstPoseAndStartsNoOneShot)
{
    Animated world;
    world.scene->SetSimulationEnabled(false);
    SkeletalAnimationComponent& c = world.Skeletal(Turn(1.0f));
    c.oneShot.clip.SetDirect(Turn(2.0f));
    c.oneShot.pending = true;
    world.scene->Update(0.5f);
    ASSERT_NE(c.player, nullptr);
    EXPECT_EQ(c.player->CurrentClip(), nullptr);
    EXPECT_TRUE(c.oneShot.pending);
    EXPECT_FALSE(c.player->NeedsEvaluation());
    std::vector<core::Float4x4> const palette = PaletteOf(ManagerOf<SkeletalManager>(*world.scene), world.entity);
    ASSERT_EQ(palette.size(), 3u);
    // A skinning matrix takes a joint from its bind pose to its current pose, so identity for each
    // joint means the skeleton stands in its bind pose.
    for (core::Float4x4 const& m : palette)
        EXPECT_EQ(m, core::Float4x4::Identity());
}

// A character driven by root motion would keep its last velocity if its animator merely went
// quiet. The update after deactivation therefore sends one move of zero velocity and gives up the
// hold on the character.
TEST(SkeletalAnimator, AnInactiveEntityStopsItsCharacterAtOnce)
{
    Animated world;
    TestCharacters& characters = *world.scene->AddSystem<TestCharacters>();
    characters.characters.push_back(world.entity);
    SkeletalAnimationComponent& c = world.Skeletal(Turn(1.0f));
    c.rootMotion = RootMotionMode::Character;
    world.scene->Update(0.1f);
    ASSERT_TRUE(c.rootMotionState.characterHeld);
    // Moves from the active update are dropped, so the single entry counted below can only come
    // from the deactivation.
    characters.moves.clear();
    world.scene->SetActive(world.entity, false);
    world.scene->Update(0.1f);
    ASSERT_EQ(characters.moves.size(), 1u);
    EXPECT_EQ(characters.moves[0].velocity, (core::Float3{0, 0, 0}));
    EXPECT_FALSE(c.rootMotionState.characterHeld);
}

// A skeleton alone is enough for the skeletal animator's player, but the graph animator needs its
// graph as well.
TEST(GraphAnimator, WithoutAGraphThereIsNoPlayerButTheMeshIsPosed)
{
    Animated world;
    AnimationGraphComponent& c = ManagerOf<GraphManager>(*world.scene).Add(world.entity);
    c.skeleton.SetDirect(world.skeleton);
    world.scene->Update(0.1f);
    EXPECT_EQ(c.player, nullptr);
    EXPECT_TRUE(PaletteOf(ManagerOf<GraphManager>(*world.scene), world.entity).empty());
}

// While the component is inactive a 0.5 s update leaves the palette exactly as it was at 0.25 s,
// neither cleared nor advanced. The first update after reactivation changes it again.
TEST(GraphAnimator, AnInactiveComponentKeepsItsLastPalette)
{
    Animated world;
    AnimationGraphComponent& c = world.Graph(OneStateGraph(Turn(1.0f, 2.0f)));
    world.scene->Update(0.25f);
    std::vector<core::Float4x4> const before = PaletteOf(ManagerOf<GraphManager>(*world.scene), world.entity);
    c.active = false;
    world.scene->Update(0.5f);
    EXPECT_EQ(PaletteOf(ManagerOf<GraphManager>(*world.scene), world.entity), before);
    c.active = true;
    world.scene->Update(0.5f);
    EXPECT_NE(PaletteOf(ManagerOf<GraphManager>(*world.scene), world.entity), before);
}

// An unchanged graph must keep the same player from update to update, since a rebuild would lose
// its playback state. Only a different graph replaces it.
TEST(GraphAnimator, AnotherGraphBuildsANewPlayer)
{
    Animated world;
    core::RefPtr<fanim::AnimationGraph> first = OneStateGraph(Turn(1.0f));
    AnimationGraphComponent& c = world.Graph(first);
    world.scene->Update(0.1f);
    fanim::AnimationGraphPlayer const* const player = c.player.Get();
    world.scene->Update(0.1f);
    EXPECT_EQ(c.player.Get(), player);
    c.graph.SetDirect(OneStateGraph(Turn(2.0f)));
    world.scene->Update(0.1f);
    // The player's address proves nothing here, because a new player may be allocated where the
    // old one was freed. The graph it holds is compared instead, and a count of 1 shows that only
    // the test still refers to the first graph.
    EXPECT_NE(c.playerGraph.Get(), first.Get());
    EXPECT_EQ(first->RefCount(), 1u);
}

// The two clips turn in opposite directions, so the palettes differ and a match tells which
// animator supplied the scene's answer.
TEST(GraphAnimator, TheGraphWinsOnAnEntityWithBothAnimators)
{
    Animated world;
    world.Skeletal(Turn(-1.5f));
    AnimationGraphComponent& graph = world.Graph(OneStateGraph(Turn(1.5f)));
    world.scene->Update(0.5f);
    std::vector<core::Float4x4> const expected(graph.player->EvaluatedSkinningMatrices().begin(),
                                               graph.player->EvaluatedSkinningMatrices().end());
    EXPECT_EQ(ScenePalette(*world.scene, world.entity), expected);
    EXPECT_NE(PaletteOf(ManagerOf<SkeletalManager>(*world.scene), world.entity), expected);
}

// As with the skeletal animator, the pose is evaluated in edit mode although time stands still and
// the one-shot waits.
TEST(GraphAnimator, EditModeDoesNotAdvanceAndKeepsOneShotsPending)
{
    Animated world;
    world.scene->SetSimulationEnabled(false);
    AnimationGraphComponent& c = world.Graph(OneStateGraph(Turn(1.0f)));
    c.oneShot.clip.SetDirect(Turn(2.0f));
    c.oneShot.pending = true;
    world.scene->Update(0.5f);
    ASSERT_NE(c.player, nullptr);
    EXPECT_FLOAT_EQ(c.player->GetCurrentNormalizedTime(0), 0.0f);
    EXPECT_TRUE(c.oneShot.pending);
    EXPECT_FALSE(c.player->NeedsEvaluation());
}

// Two animators list the same mesh, and the one added last supplies its palette. The entity a
// carries no mesh and is listed by nobody, so a query for it fails.
TEST(PosedMeshes, ListedMeshesMissingEntitiesAndReusedIndices)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    EntityHandle const a = scene->CreateEntity(core::Guid(9, 1), u8"a");
    EntityHandle const b = scene->CreateEntity(core::Guid(9, 2), u8"b");
    EntityHandle const mesh = scene->CreateEntity(core::Guid(9, 3), u8"mesh");
    AddMesh(*scene, mesh);
    core::RefPtr<fanim::Skeleton> skeleton = Chain(2);
    for (EntityHandle animator : {a, b})
    {
        SkeletalAnimationComponent& c = ManagerOf<SkeletalManager>(*scene).Add(animator);
        c.skeleton.SetDirect(skeleton);
        // No entity has this id. It comes before the real mesh, so an unresolved entry must be
        // skipped without ending the walk over the list.
        c.meshEntities.PushBack(fscene::EntityRef(core::Guid(9, 77)));
        c.meshEntities.PushBack(fscene::EntityRef(core::Guid(9, 3)));
    }
    scene->Update(0.1f);
    SkeletalManager& manager = ManagerOf<SkeletalManager>(*scene);
    SkeletalAnimationComponent& last = *manager.Get(b);
    fscene::SkinningPalette palette;
    ASSERT_TRUE(manager.SkinningPaletteOf(mesh, palette));
    // The addresses are compared, not the values: the palette points into the player's own
    // matrices, so it must not be used after that player is gone.
    EXPECT_EQ(palette.current, last.player->EvaluatedSkinningMatrices().Data());
    EXPECT_FALSE(manager.SkinningPaletteOf(a, palette));

    PosedMeshes posed;
    // A record answers for the whole handle. A handle with the same first number but another
    // second one, as when an index is reused, must not inherit the earlier entity's animator.
    posed.Record(EntityHandle{4, 1}, a);
    EXPECT_EQ(posed.AnimatorOf(EntityHandle{4, 1}), a);
    EXPECT_TRUE(posed.AnimatorOf(EntityHandle{4, 2}).IsNull());
    posed.Clear();
    EXPECT_TRUE(posed.AnimatorOf(EntityHandle{4, 1}).IsNull());
}

// Palette queries between updates, after removals moved the animators'
// components to other positions: each mesh still gets its own animator's
// matrices, and the removed one's mesh none.
TEST(PosedMeshes, QueriesAfterARemovalMovedTheComponents)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    core::RefPtr<fanim::Skeleton> skeleton = Chain(2);
    std::vector<EntityHandle> animators;
    std::vector<EntityHandle> meshes;
    for (core::u32 i = 0; i < 3; ++i)
    {
        // Animators take ids 1 to 3 and meshes 11 to 13, so each mesh has its own entity and the
        // two ranges do not collide.
        EntityHandle const animator = scene->CreateEntity(core::Guid(10, i + 1), u8"animator");
        EntityHandle const mesh = scene->CreateEntity(core::Guid(10, i + 11), u8"mesh");
        AddMesh(*scene, mesh);
        SkeletalAnimationComponent& c = ManagerOf<SkeletalManager>(*scene).Add(animator);
        c.skeleton.SetDirect(skeleton);
        c.meshEntities.PushBack(fscene::EntityRef(core::Guid(10, i + 11)));
        animators.push_back(animator);
        meshes.push_back(mesh);
    }
    scene->Update(0.1f);
    SkeletalManager& manager = ManagerOf<SkeletalManager>(*scene);
    // The last component takes the first one's position.
    manager.RemoveComponent(animators[0]);
    // No scene update runs between the removal and these queries, so they work from what the last
    // update recorded and must notice that the positions have changed.
    fscene::SkinningPalette palette;
    EXPECT_FALSE(manager.SkinningPaletteOf(meshes[0], palette)) << "its position now holds another animator";
    // Animator 2 has moved from position 2 to position 0 while animator 1 stayed at 1, so this
    // loop covers both a moved and an unmoved component.
    for (core::u32 i = 1; i < 3; ++i)
    {
        ASSERT_TRUE(manager.SkinningPaletteOf(meshes[i], palette)) << i;
        EXPECT_EQ(palette.current, manager.Get(animators[i])->player->EvaluatedSkinningMatrices().Data()) << i;
    }
}

// Between updates an animator that leaves, or is removed and added afresh
// without a player yet, poses nothing: no query answers with the matrices
// the update kept for it, while the others still answer with theirs.
TEST(PosedMeshes, AnAnimatorThatLeftAfterTheUpdatePosesNothing)
{
    enum class Change
    {
        MarkedLeaving,
        RemovedAndAddedAgain,
    };
    for (Change const change : {Change::MarkedLeaving, Change::RemovedAndAddedAgain})
    {
        std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
        core::RefPtr<fanim::Skeleton> skeleton = Chain(2);
        std::vector<EntityHandle> animators;
        for (int i = 0; i < 2; ++i)
        {
            EntityHandle const animator = scene->CreateEntity(u8"animator");
            AddMesh(*scene, animator);
            // No mesh entities are listed, so each animator poses the mesh on its own entity.
            ManagerOf<SkeletalManager>(*scene).Add(animator).skeleton.SetDirect(skeleton);
            animators.push_back(animator);
        }
        scene->Update(0.1f);
        SkeletalManager& manager = ManagerOf<SkeletalManager>(*scene);
        fscene::SkinningPalette palette;
        // The query succeeds before the change, so the failure expected afterwards is due to the
        // change alone.
        ASSERT_TRUE(manager.SkinningPaletteOf(animators[0], palette));
        if (change == Change::MarkedLeaving)
        {
            ASSERT_TRUE(manager.MarkLeaving(animators[0]));
        }
        else
        {
            manager.RemoveComponent(animators[0]);
            // The component is found again under the same handle and has a skeleton, but without
            // an update it has no player. Finding a component is therefore not enough to answer
            // with the recorded matrices.
            manager.Add(animators[0]).skeleton.SetDirect(skeleton);
        }
        EXPECT_FALSE(manager.SkinningPaletteOf(animators[0], palette)) << int(change);
        ASSERT_TRUE(manager.SkinningPaletteOf(animators[1], palette)) << int(change);
        EXPECT_EQ(palette.current, manager.Get(animators[1])->player->EvaluatedSkinningMatrices().Data());
        // The previous frame's matrices must come from the same player as the current ones, and
        // the count of 2 matches the two-joint chain.
        EXPECT_EQ(palette.previous, manager.Get(animators[1])->player->GetPrevSkinningMatrices().Data());
        EXPECT_EQ(palette.count, 2u);
    }
}

} // namespace
} // namespace engine::animation::testing
