// Palette queries from several extraction workers at once: every answer is
// the pose the main thread evaluated, also for players whose time a script
// set after the scene update and for players sharing one skeleton.
#include "Engine/Animation/AnimationSubsystem.h"
#include "Support/AnimationWorld.h"

#include <atomic>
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

} // namespace
} // namespace engine::animation::testing
