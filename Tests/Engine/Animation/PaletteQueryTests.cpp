// Palette queries from several extraction workers at once: every answer is
// the pose the main thread evaluated, also for players whose time a script
// set after the scene update and for players sharing one skeleton.
#include "Engine/Animation/AnimationSubsystem.h"
#include "Support/AnimationWorld.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace engine::animation::testing
{
namespace
{

TEST(PaletteQueries, EightWorkersReadWhatTheMainThreadEvaluated)
{
    constexpr int kAnimators = 300;
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    AnimationSubsystem subsystem;
    subsystem.OnSystemsReady(*scene);
    core::RefPtr<fanim::Skeleton> skeleton = Chain(8);
    core::RefPtr<fanim::AnimationClip> clip = Turn(1.0f, 2.0f);
    core::RefPtr<fanim::AnimationGraph> graph = OneStateGraph(Turn(-1.0f, 1.5f));
    std::vector<EntityHandle> meshes;
    for (int i = 0; i < kAnimators; ++i)
    {
        EntityHandle const entity = scene->CreateEntity(u8"animator");
        AddMesh(*scene, entity);
        meshes.push_back(entity);
        if (i % 3 == 0)
        {
            AnimationGraphComponent& c = ManagerOf<AnimationGraphComponentManager>(*scene).Add(entity);
            c.skeleton.SetDirect(skeleton);
            c.graph.SetDirect(graph);
            c.active = i % 2 == 0;
            continue;
        }
        SkeletalAnimationComponent& c = ManagerOf<SkeletalAnimationComponentManager>(*scene).Add(entity);
        c.skeleton.SetDirect(skeleton);
        c.clip.SetDirect(clip);
        c.speed = 0.5f + 0.01f * float(i);
        // A running one-shot keeps the player's overlay busy, which a
        // querying evaluation would recompute every time.
        if (i % 5 == 0)
        {
            c.oneShot.clip.SetDirect(Turn(0.7f, 10.0f));
            c.oneShot.pending = true;
        }
    }
    for (int frame = 0; frame < 3; ++frame)
        scene->Update(0.05f);
    // As a script's setTime after the scene update.
    int changed = 0;
    for (SkeletalAnimationComponent& c : ManagerOf<SkeletalAnimationComponentManager>(*scene).Components())
        if (changed++ % 2 == 0)
            c.player->SetCurrentTime(1.25f);
    subsystem.PostUpdate(0.05f);

    std::vector<std::vector<core::Float4x4>> expected;
    for (EntityHandle mesh : meshes)
    {
        expected.push_back(ScenePalette(*scene, mesh));
        ASSERT_EQ(expected.back().size(), 8u);
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back(
            [&, w]
            {
                for (int round = 0; round < 4; ++round)
                    for (int i = 0; i < kAnimators; ++i)
                    {
                        int const index = (i * 7 + w * 13 + round) % kAnimators;
                        if (ScenePalette(*scene, meshes[std::size_t(index)]) != expected[std::size_t(index)])
                            mismatches.fetch_add(1);
                    }
            });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The one-shots did start, so the overlay case was exercised.
    int playing = 0;
    for (SkeletalAnimationComponent& c : ManagerOf<SkeletalAnimationComponentManager>(*scene).Components())
        playing += c.oneShot.playing ? 1 : 0;
    EXPECT_GT(playing, 0);
}

// Queries between updates and after them, through removals, leavings, a
// destroyed entity whose index comes back under another generation and
// animators added since the update: each answer is the one the animator's
// own player gives (read from the component, the plain path), or none, and
// a query that finds none leaves its palette as it was.
TEST(PaletteQueries, AfterAddsAndRemovesEachMeshAnswersAsItsAnimatorsPlayerSays)
{
    std::unique_ptr<fscene::Scene> scene = MakeAnimationScene();
    core::RefPtr<fanim::Skeleton> skeleton = Chain(3);
    core::RefPtr<fanim::AnimationClip> clip = Turn(1.0f, 2.0f);
    SkeletalAnimationComponentManager& manager = ManagerOf<SkeletalAnimationComponentManager>(*scene);
    std::vector<EntityHandle> handles;
    auto const addAnimator = [&](EntityHandle entity)
    {
        AddMesh(*scene, entity);
        SkeletalAnimationComponent& c = manager.Add(entity);
        c.skeleton.SetDirect(skeleton);
        c.clip.SetDirect(clip);
        c.speed = 0.5f + 0.1f * float(handles.size());
        handles.push_back(entity);
    };
    for (int i = 0; i < 12; ++i)
        addAnimator(scene->CreateEntity(u8"animator"));
    // The meshes the last update posed: only they may answer.
    std::vector<EntityHandle> posed;
    auto const update = [&]
    {
        scene->Update(0.05f);
        posed.clear();
        for (EntityHandle h : handles)
            if (scene->IsValid(h) && manager.Get(h) != nullptr)
                posed.push_back(h);
    };
    auto const expectAnswers = [&](char const* when)
    {
        for (EntityHandle h : handles)
        {
            SCOPED_TRACE(::testing::Message() << when << ", entity " << h.index << "/" << h.generation);
            SkeletalAnimationComponent const* c = manager.Get(h);
            bool const answers = std::find(posed.begin(), posed.end(), h) != posed.end() && c != nullptr &&
                                 c->player != nullptr;
            core::Float4x4 const sentinel[2] = {};
            fscene::SkinningPalette palette{&sentinel[0], &sentinel[1], 77};
            ASSERT_EQ(manager.SkinningPaletteOf(h, palette), answers);
            if (!answers)
            {
                EXPECT_EQ(palette.current, &sentinel[0]);
                EXPECT_EQ(palette.previous, &sentinel[1]);
                EXPECT_EQ(palette.count, 77u);
                continue;
            }
            EXPECT_EQ(palette.current, c->player->EvaluatedSkinningMatrices().Data());
            EXPECT_EQ(palette.previous, c->player->GetPrevSkinningMatrices().Data());
            EXPECT_EQ(palette.count, std::uint32_t(c->player->EvaluatedSkinningMatrices().Size()));
            EXPECT_EQ(palette.count, 3u);
        }
    };
    update();
    expectAnswers("after the first update");

    struct Change
    {
        char const* name;
        std::function<void()> apply;
    };
    Change const changes[] = {
        {"nothing", [] {}},
        {"the first animator removed", [&] { manager.RemoveComponent(handles[0]); }},
        {"the last animator removed", [&] { manager.RemoveComponent(handles[11]); }},
        {"one marked leaving", [&] { ASSERT_TRUE(manager.MarkLeaving(handles[5])); }},
        {"an entity destroyed and its index reused",
         [&]
         {
             EntityHandle const old = handles[7];
             scene->DestroyEntityImmediate(old);
             EntityHandle const reused = scene->CreateEntity(u8"again");
             ASSERT_EQ(reused.index, old.index);
             ASSERT_NE(reused.generation, old.generation);
             addAnimator(reused);
         }},
        {"an animator added", [&] { addAnimator(scene->CreateEntity(u8"late")); }},
        {"one removed and added afresh",
         [&]
         {
             manager.RemoveComponent(handles[3]);
             manager.Add(handles[3]).skeleton.SetDirect(skeleton);
         }},
    };
    for (Change const& change : changes)
    {
        change.apply();
        expectAnswers((std::string(change.name) + ", before the update").c_str());
        update();
        expectAnswers((std::string(change.name) + ", after the update").c_str());
    }
    // Some did answer and some did not, after all the changes.
    int answering = 0;
    for (EntityHandle h : handles)
    {
        fscene::SkinningPalette palette;
        answering += manager.SkinningPaletteOf(h, palette) ? 1 : 0;
    }
    EXPECT_GT(answering, 5);
    EXPECT_LT(answering, int(handles.size()));
}

} // namespace
} // namespace engine::animation::testing
