// Model pose caches, the priority-ordered modifier stack, and one-shot
// overlays with their blends, stops and snapshot fades.
#include "AnimationRigs.h"
#include "Foundation/Animation/PoseModifierStack.h"
#include "Foundation/Animation/PoseOverlay.h"

#include <gtest/gtest.h>
#include <limits>

namespace foundation::animation
{
namespace
{

// Logs each call and the build count seen during it, so a test can check the run order and whether
// the model cache was shared. The log is held by reference and must outlive the modifier.
struct RecordingModifier final : IPoseModifier
{
    explicit RecordingModifier(std::vector<char>& log_, char name_) : log(log_), name(name_) {}
    void Apply(Skeleton const&, Span<Transform>, ModelPoseCache& model) override
    {
        log.push_back(name);
        // Overwritten on every call, so it holds the count seen in the latest Apply only.
        builds = model.FullBuilds();
    }
    std::vector<char>& log;
    char name;
    int builds = 0;
};

TEST(PoseModifierStack, EntriesRunInPriorityThenInsertionOrder)
{
    std::vector<char> log;
    RecordingModifier a(log, 'a'), b(log, 'b'), c(log, 'c');
    PoseModifierStack stack;
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(2);
    std::vector<Transform> pose = rigs::BindPose(*skeleton);
    stack.Apply(*skeleton, rigs::SpanOf(pose));
    EXPECT_EQ(stack.Model().FullBuilds(), 0) << "an empty stack builds nothing";

    stack.Add(&a, 10);
    stack.Add(&b, 0);
    stack.Add(&c, 10);
    // A second Add of the same modifier is ignored, priority included: had -5 been taken, a would
    // run before b. The null entry is dropped too, which leaves three.
    stack.Add(&a, -5);
    stack.Add(nullptr, 1);
    EXPECT_EQ(stack.Count(), 3u);
    stack.Apply(*skeleton, rigs::SpanOf(pose));
    EXPECT_EQ(log, (std::vector<char>{'b', 'a', 'c'}));
    // c runs last, so its count would also show any build made for b or a before it.
    EXPECT_EQ(c.builds, 1) << "one build per apply, shared by every modifier";
    stack.Remove(&a);
    EXPECT_FALSE(stack.Contains(&a));
    log.clear();
    stack.Apply(*skeleton, rigs::SpanOf(pose));
    EXPECT_EQ(log, (std::vector<char>{'b', 'c'}));
    // The two applies with entries built once each; the first one, on the empty stack, added
    // nothing.
    EXPECT_EQ(stack.Model().FullBuilds(), 2);
}

TEST(ModelPoseCache, RebuildFromRecomputesOnlyTheSubtree)
{
    // 0 -> 1 -> 2 and 0 -> 3.
    core::RefPtr<Skeleton> const skeleton =
        rigs::BuildSkeleton({-1, 0, 1, 0}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}});
    std::vector<Transform> pose = rigs::BindPose(*skeleton);
    ModelPoseCache cache;
    cache.RebuildFrom(*skeleton, rigs::SpanOf(pose), 1);
    EXPECT_TRUE(cache.Model().IsEmpty()) << "an unbuilt cache stays so";
    cache.Build(*skeleton, rigs::SpanOf(pose));
    // Both bones change, but only bone 1's subtree is rebuilt: bone 2 follows to y = 5 + 1 = 6,
    // while bone 3 keeps its old x = 1 and not the new 9.
    pose[1].position = {0, 5, 0};
    pose[3].position = {9, 0, 0};
    cache.RebuildFrom(*skeleton, rigs::SpanOf(pose), 1);
    // Index 7 is past the four bones and must leave the cache as it is.
    cache.RebuildFrom(*skeleton, rigs::SpanOf(pose), 7);
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(cache.At(1)), {0, 5, 0}));
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(cache.At(2)), {0, 6, 0}));
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(cache.At(3)), {1, 0, 0})) << "outside the subtree";
    // Partial rebuilds are not counted, so only the Build call shows.
    EXPECT_EQ(cache.FullBuilds(), 1);
}

// One bone, whose clip moves it to x = 1 for the whole clip.
struct OneShotRig
{
    OneShotRig() : skeleton(rigs::BuildChain(1)), clip(rigs::MakeClip(1.0f, false))
    {
        // The single key holds x = 1 at every clip time, so a blended x depends on the weights
        // alone and not on where the clip is.
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(0), {{0.0f, {1, 0, 0}}});
    }
    // The pose starts at x = 0 and the clip gives x = 1, so while one one-shot plays alone the
    // result equals its weight.
    float AppliedX()
    {
        Transform pose[1];
        overlay.Apply(*skeleton, {pose, 1});
        return pose[0].position.x;
    }
    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationClip> clip;
    PoseOverlay overlay;
};

TEST(PoseOverlay, AOneShotBlendsInAndOutAndReportsItsEnd)
{
    struct Step
    {
        // Each step advances by dt first; weight and ended are what must hold after that update.
        float dt;
        float weight;
        bool ended;
    };
    struct Case
    {
        OneShotSettings settings;
        std::vector<Step> steps;
    };
    // Settings are speed, blend-in, blend-out and extra loops. In the first case the clip lasts 1
    // s: at 0.1 s the weight is 0.1 / 0.2 = 0.5, at 0.9 s it is (1 - 0.9) / 0.2 = 0.5, and 1.1 s
    // is past the end. In the last case the speed of -3 acts as 1: two plays take 2 s, so 1.5 s
    // still runs and 2.25 s has ended, whereas speed 3 would end after 0.67 s.
    Case const cases[] = {
        {{1.0f, 0.2f, 0.2f, 0}, {{0.1f, 0.5f, false}, {0.4f, 1.0f, false}, {0.4f, 0.5f, false}, {0.2f, 0.0f, true}}},
        // Twice the speed halves the length; blends stay in real seconds.
        {{2.0f, 0.2f, 0.2f, 0}, {{0.1f, 0.5f, false}, {0.3f, 0.5f, false}, {0.2f, 0.0f, true}}},
        // Blend times of 0 are full weight at once; one loop plays twice.
        {{-3.0f, 0.0f, 0.0f, 1}, {{0.5f, 1.0f, false}, {1.0f, 1.0f, false}, {0.75f, 0.0f, true}}},
    };
    for (Case const& c : cases)
    {
        OneShotRig rig;
        rig.overlay.PlayOneShot(*rig.clip, c.settings);
        for (Step const& step : c.steps)
        {
            EXPECT_EQ(rig.overlay.Update(step.dt), step.ended);
            EXPECT_NEAR(rig.overlay.OneShotWeight(), step.weight, 1e-4f);
            if (!step.ended)
            {
                EXPECT_NEAR(rig.AppliedX(), step.weight, 1e-4f);
            }
        }
        EXPECT_FALSE(rig.overlay.IsPlayingOneShot());
        EXPECT_FALSE(rig.overlay.Active());
    }
}

TEST(PoseOverlay, StopsFadeFromTheCurrentWeightOrEndAtTheNextUpdate)
{
    OneShotRig rig;
    // A loop count of -1 repeats without end, and the total length is then reported as -1 since
    // there is none.
    rig.overlay.PlayOneShot(*rig.clip, {1.0f, 0.2f, 0.2f, -1});
    EXPECT_EQ(rig.overlay.TotalSeconds(), -1.0f);
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(rig.overlay.Update(0.25f)) << "repeats until stopped";
    // Twelve steps of 0.25 s make 3 s, exactly three plays, so the clip time has wrapped back to
    // the start.
    EXPECT_NEAR(rig.overlay.ClipTime(), 0.0f, 1e-4f);
    // The fade time given here replaces the 0.2 s blend-out of the settings: after 0.15 of 0.3 s
    // the weight is 0.5, where the settings' time would give 0.25.
    rig.overlay.StopOneShot(0.3f);
    EXPECT_FALSE(rig.overlay.Update(0.15f));
    EXPECT_NEAR(rig.overlay.OneShotWeight(), 0.5f, 1e-5f);
    EXPECT_TRUE(rig.overlay.Update(0.15f));
    EXPECT_FALSE(rig.overlay.IsPlayingOneShot());

    rig.overlay.PlayOneShot(*rig.clip, {});
    rig.overlay.StopOneShot(0.0f);
    EXPECT_TRUE(rig.overlay.Active()) << "the end waits for an update";
    // Even a step of zero seconds delivers the pending end, and the next update no longer reports
    // it.
    EXPECT_TRUE(rig.overlay.Update(0.0f));
    EXPECT_FALSE(rig.overlay.Update(0.0f));
}

TEST(PoseOverlay, AnInterruptingOneShotStartsFullAndFadesThePreviousOutput)
{
    OneShotRig rig;
    rig.overlay.PlayOneShot(*rig.clip, {1.0f, 0.0f, 0.0f, 0});
    rig.overlay.Update(0.1f);
    EXPECT_EQ(rig.AppliedX(), 1.0f);
    core::RefPtr<AnimationClip> const other = rigs::MakeClip(1.0f, false);
    rigs::AddKeys(*other->GetOrCreatePositionTrack(0), {{0.0f, {3, 0, 0}}});
    // Over a running one-shot the 0.25 s blend-in becomes the fade time of the snapshot, and the
    // new clip has full weight from the start.
    rig.overlay.PlayOneShot(*other, {1.0f, 0.25f, 0.0f, 0});
    EXPECT_EQ(rig.overlay.OneShotWeight(), 1.0f);
    // A plain cross-fade from the first one's x = 1 to the new one's x = 3:
    // the base pose (x = 0) never shows through while the snapshot fades.
    for (float const expected : {1.5f, 2.0f})
    {
        // Each step is a quarter of the fade: 0.75 * 1 + 0.25 * 3 = 1.5, then 0.5 * 1 + 0.5 * 3 =
        // 2.
        rig.overlay.Update(0.0625f);
        EXPECT_NEAR(rig.AppliedX(), expected, 1e-5f);
        EXPECT_EQ(rig.overlay.OneShotWeight(), 1.0f);
    }
    Transform pose[1];
    pose[0].position = {5, 0, 0};
    // This ends the second one-shot while the snapshot is halfway through its fade, so the
    // snapshot still holds weight 0.5 over the base pose's x = 5.
    rig.overlay.StopOneShot(0.0f);
    rig.overlay.Update(0.0f);
    rig.overlay.Apply(*rig.skeleton, {pose, 1});
    EXPECT_NEAR(pose[0].position.x, 0.5f * 5.0f + 0.5f * 1.0f, 1e-5f) << "the snapshot fade runs on its own";
    // An empty pose with no fade time drops the running snapshot, the last thing that kept the
    // overlay active.
    rig.overlay.FadeFrom({}, 0.0f);
    EXPECT_FALSE(rig.overlay.Active());
}

TEST(PoseOverlay, HugeTimesAndLoopCountsStayInTheClip)
{
    OneShotRig rig;
    // The largest 32-bit loop count: one more play than that no longer fits an int, yet the length
    // must come out near 2.147e9 seconds.
    rig.overlay.PlayOneShot(*rig.clip, {1.0f, 0.0f, 0.0f, 2147483647});
    EXPECT_GT(rig.overlay.TotalSeconds(), 2e9f) << "no 32-bit overflow of the length";
    EXPECT_FALSE(rig.overlay.Update(1.5f));
    EXPECT_NEAR(rig.overlay.ClipTime(), 0.5f, 1e-6f);
    for (float dt : {1e30f, std::numeric_limits<float>::infinity()})
    {
        rig.overlay.PlayOneShot(*rig.clip, {1.0f, 0.2f, 0.2f, -1});
        // An endless one-shot must not end even on an infinite step. A plain remainder of infinity
        // is NaN, which would fail both range checks below.
        EXPECT_FALSE(rig.overlay.Update(dt));
        EXPECT_GE(rig.overlay.ClipTime(), 0.0f);
        // The range is half open: a time equal to the clip's length must wrap to 0.
        EXPECT_LT(rig.overlay.ClipTime(), 1.0f);
    }
}

} // namespace
} // namespace foundation::animation
