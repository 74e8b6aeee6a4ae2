// The clip player: time, wrap and stop, events, cross-fades, one-shots,
// modifiers, skinning of this and the previous frame, and root motion.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/AnimationPlayer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::animation
{
namespace
{

// One bone; the clip moves it along x by its time and fires events at 0,
// 0.5 and 1.0.
struct PlayerRig
{
    explicit PlayerRig(bool looping, float duration = 1.0f)
        : skeleton(rigs::BuildChain(1)), clip(rigs::MakeClip(duration, looping)), player(*skeleton)
    {
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(0), {{0.0f, {0, 0, 0}}, {duration, {duration, 0, 0}}});
        clip->AddEvent(0.0f, u8"0");
        clip->AddEvent(0.5f, u8"0.5");
        clip->AddEvent(1.0f, u8"1.0");
        player.SetEventHandler([this](StringView name, float) {
            fired.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size());
        });
    }
    // Root samples (0: origin, yaw 0) and (1 s: (0, 0, 1), yaw pi / 2).
    void WalkAndTurn(bool horizontal, bool vertical, bool yaw)
    {
        RootMotionCurve& curve = clip->rootMotion;
        curve.times.PushBack(0.0f);
        curve.positions.PushBack({0, 0, 0});
        curve.yaws.PushBack(0.0f);
        curve.times.PushBack(1.0f);
        curve.positions.PushBack({0, 0.5f, 1});
        curve.yaws.PushBack(core::kHalfPi);
        curve.horizontal = horizontal;
        curve.vertical = vertical;
        curve.yaw = yaw;
    }
    float PosedX() { return rigs::TranslationOf(player.GetSkinningMatrices()[0]).x; }

    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationClip> clip;
    AnimationPlayer player;
    std::vector<std::string> fired;
};

TEST(AnimationPlayer, ALoopWrapsAndFiresAcrossTheEnd)
{
    PlayerRig rig(true);
    rig.player.Play(rig.clip.Get(), true);
    std::vector<float> times;
    for (int i = 0; i < 3; ++i)
    {
        rig.player.Update(0.4f);
        times.push_back(rig.player.CurrentTime());
    }
    EXPECT_NEAR(times[0], 0.4f, 1e-6f);
    EXPECT_NEAR(times[1], 0.8f, 1e-6f);
    EXPECT_NEAR(times[2], 0.2f, 1e-5f);
    EXPECT_EQ(rig.fired, (std::vector<std::string>{"0.5", "1.0", "0"}));
    EXPECT_NEAR(rig.PosedX(), 0.2f, 1e-5f);
    EXPECT_EQ(rig.player.State(), PlaybackState::Playing);
}

// Played for T seconds, a looping 1 s clip passes its event at 0.5 s
// floor(T - 0.5) + 1 times and wraps floor(T) times, each wrap firing the
// events at 1 s and at 0, whether the steps cross the end or land on it.
TEST(AnimationPlayer, ALoopFiresEachEventOncePerPassWhateverTheStep)
{
    struct Case
    {
        float step;
        int steps;
    };
    Case const cases[] = {{0.25f, 8}, {0.5f, 4}, {1.0f / 64.0f, 128}, {0.3f, 7}, {0.7f, 3}, {0.125f, 13}};
    for (Case const& c : cases)
    {
        PlayerRig rig(true);
        rig.player.Play(rig.clip.Get(), true);
        for (int i = 0; i < c.steps; ++i)
            rig.player.Update(c.step);
        double const played = double(c.step) * c.steps;
        long const wraps = long(std::floor(played + 1e-9));
        long const halfway = long(std::floor(played - 0.5 + 1e-9)) + 1;
        auto const count = [&](char const* name) { return std::count(rig.fired.begin(), rig.fired.end(), name); };
        EXPECT_EQ(count("0"), wraps) << c.steps << " steps of " << c.step;
        EXPECT_EQ(count("0.5"), halfway) << c.steps << " steps of " << c.step;
        EXPECT_EQ(count("1.0"), wraps) << c.steps << " steps of " << c.step;
    }
}

TEST(AnimationPlayer, AClipThatDoesNotLoopStopsAtItsEndHoldingTheLastFrame)
{
    PlayerRig rig(false);
    rig.player.Play(rig.clip.Get(), true);
    rig.player.Update(0.6f);
    rig.player.Update(0.6f);
    EXPECT_EQ(rig.player.CurrentTime(), 1.0f);
    EXPECT_EQ(rig.player.State(), PlaybackState::Stopped);
    EXPECT_EQ(rig.fired, (std::vector<std::string>{"0.5", "1.0"}));
    rig.player.Update(0.6f);
    EXPECT_EQ(rig.fired.size(), 2u);
    EXPECT_NEAR(rig.PosedX(), 1.0f, 1e-6f);
}

TEST(AnimationPlayer, BackwardsPlayFiresNothingAndPauseHoldsTime)
{
    PlayerRig rig(true);
    rig.player.Play(rig.clip.Get(), true);
    rig.player.SetCurrentTime(0.3f);
    rig.player.speed = -1.0f;
    rig.player.Update(0.5f);
    EXPECT_NEAR(rig.player.CurrentTime(), 0.8f, 1e-6f);
    EXPECT_TRUE(rig.fired.empty());

    rig.player.speed = 1.0f;
    rig.player.Pause();
    rig.player.Update(0.1f);
    EXPECT_NEAR(rig.player.CurrentTime(), 0.8f, 1e-6f);
    rig.player.Overlay().PlayOneShot(*rig.clip, {1.0f, 0.0f, 0.0f, 0});
    rig.player.Update(2.0f);
    EXPECT_TRUE(rig.player.ConsumeOneShotEnded()) << "one-shots run while paused";
    EXPECT_FALSE(rig.player.ConsumeOneShotEnded());
    rig.player.Resume();
    EXPECT_EQ(rig.player.State(), PlaybackState::Playing);
}

TEST(AnimationPlayer, SetCurrentTimeMovesTheNextEventWindow)
{
    PlayerRig rig(true);
    rig.clip->AddEvent(0.55f, u8"0.55");
    rig.player.Play(rig.clip.Get(), true);
    rig.player.Update(0.2f);
    rig.player.SetCurrentTime(0.5f);
    rig.player.Update(0.1f);
    EXPECT_EQ(rig.fired, (std::vector<std::string>{"0.5", "0.55"}));
    EXPECT_NEAR(rig.player.CurrentTime(), 0.6f, 1e-6f);
}

TEST(AnimationPlayer, ACrossFadeBlendsFromTheFrozenPoseIntoTheNewClip)
{
    PlayerRig rig(true);
    rig.player.Play(rig.clip.Get(), true);
    rig.player.Update(0.5f);
    EXPECT_NEAR(rig.PosedX(), 0.5f, 1e-6f);
    core::RefPtr<AnimationClip> const other = rigs::MakeClip(1.0f, true);
    rigs::AddKeys(*other->GetOrCreatePositionTrack(0), {{0.0f, {4, 0, 0}}});
    rig.player.CrossFadeTo(other.Get(), 0.25f);
    EXPECT_EQ(rig.player.CurrentTime(), 0.0f);
    rig.player.Update(0.125f);
    EXPECT_NEAR(rig.PosedX(), 0.5f * 0.5f + 0.5f * 4.0f, 1e-5f);
    rig.player.Update(0.125f);
    EXPECT_NEAR(rig.PosedX(), 4.0f, 1e-5f);
}

TEST(AnimationPlayer, PreviousSkinningIsTheLastActiveFramesAndStopReturnsToBind)
{
    PlayerRig rig(true);
    rig.player.Play(rig.clip.Get(), true);
    rig.player.Update(0.25f);
    rig.PosedX();
    rig.player.Update(0.25f);
    EXPECT_NEAR(rig.PosedX(), 0.5f, 1e-6f);
    EXPECT_NEAR(rigs::TranslationOf(rig.player.GetPrevSkinningMatrices()[0]).x, 0.25f, 1e-6f);
    rig.player.Stop();
    EXPECT_EQ(rig.player.CurrentClip(), nullptr);
    EXPECT_NEAR(rig.PosedX(), 0.0f, 1e-6f);
    rig.player.Update(0.25f);
    EXPECT_NEAR(rigs::TranslationOf(rig.player.GetPrevSkinningMatrices()[0]).x, 0.25f, 1e-6f)
        << "an idle update keeps the previous frame";
}

struct CountingModifier final : IPoseModifier
{
    void Apply(Skeleton const&, Span<Transform> poses, ModelPoseCache&) override
    {
        ++calls;
        poses[0].position.y = 2.0f;
    }
    int calls = 0;
};

TEST(AnimationPlayer, ModifiersRunOnEveryEvaluationOverTheSampledPose)
{
    PlayerRig rig(true);
    CountingModifier modifier;
    rig.player.Modifiers().Add(&modifier, 0);
    rig.player.Play(rig.clip.Get(), true);
    rig.player.Update(0.5f);
    Span<Float4x4 const> const skinning = rig.player.GetSkinningMatrices();
    EXPECT_TRUE(rigs::Near(rigs::TranslationOf(skinning[0]), {0.5f, 2.0f, 0.0f}));
    rig.player.GetSkinningMatrices();
    EXPECT_EQ(modifier.calls, 2);
    EXPECT_EQ(rig.player.GetLocalPoses()[0].position.y, 0.0f) << "the base pose stays as sampled";
    EXPECT_EQ(rig.player.GetFinalPoses()[0].position.y, 2.0f);
}

TEST(AnimationPlayer, RootMotionAccumulatesAcrossLoopsInTheStartingHeading)
{
    struct Case
    {
        bool horizontal, vertical, yaw;
        Float3 translation;
        float turned;
    };
    Case const cases[] = {
        {true, false, true, {1, 0, 1}, core::kPi},
        {false, true, false, {0, 1, 0}, 0.0f},
        {true, false, false, {0, 0, 2}, 0.0f},
    };
    for (Case const& c : cases)
    {
        PlayerRig rig(true);
        rig.WalkAndTurn(c.horizontal, c.vertical, c.yaw);
        rig.player.Play(rig.clip.Get(), true);
        rig.player.Update(1.0f);
        rig.player.Update(1.0f);
        RootMotionDelta const delta = rig.player.ConsumeRootMotion();
        EXPECT_TRUE(rigs::Near(delta.translation, c.translation, 1e-5f));
        EXPECT_NEAR(delta.yaw, c.turned, 1e-5f);
        RootMotionDelta const again = rig.player.ConsumeRootMotion();
        EXPECT_TRUE(rigs::Near(again.translation, Float3::Zero));
        EXPECT_EQ(again.yaw, 0.0f);
    }
}

TEST(RootMotion, ClipsMeasureSegmentsWrapsAndWholeCycles)
{
    PlayerRig rig(true);
    rig.WalkAndTurn(true, false, true);
    AnimationClip const& clip = *rig.clip;
    struct Case
    {
        float from, to;
        bool looping;
        Float3 translation;
        float yaw;
    };
    Case const cases[] = {
        {0.0f, 0.5f, true, {0, 0, 0.5f}, core::kHalfPi * 0.5f},
        {0.0f, 1.0f, true, {0, 0, 1}, core::kHalfPi},
        // Four whole turns of a quarter come back to the heading.
        {0.0f, 4.0f, true, {0, 0, 0}, 2.0f * core::kPi},
        {0.0f, 3.0f, false, {0, 0, 1}, core::kHalfPi},
        {0.5f, 0.5f, true, {0, 0, 0}, 0.0f},
        // Backwards over the wrap: back to the origin, seen from the heading
        // of pi / 2 at the start.
        {1.0f, 0.0f, true, {1, 0, 0}, -core::kHalfPi},
    };
    for (Case const& c : cases)
    {
        RootMotionDelta const delta = ClipRootMotion(clip, c.from, c.to, c.looping);
        EXPECT_TRUE(rigs::Near(delta.translation, c.translation, 1e-4f)) << c.from << " -> " << c.to;
        EXPECT_NEAR(delta.yaw, c.yaw, 1e-4f) << c.from << " -> " << c.to;
    }
}

// A looping walk of one unit a second moves the root by exactly the time
// walked, to - from, wherever the step starts or ends: a step ending a
// rounding below 0 is one more cycle only by that rounding.
TEST(RootMotion, ALoopingWalkMovesByTheTimeWalkedWhereverTheStepEnds)
{
    PlayerRig rig(true);
    rig.WalkAndTurn(true, false, false);
    float const justBelowAStep = 0.099999994f;
    float const tinyBelowZero = justBelowAStep - 0.1f;
    ASSERT_LT(tinyBelowZero, 0.0f);
    struct Case
    {
        float from, to;
    };
    Case const cases[] = {
        {justBelowAStep, tinyBelowZero}, {tinyBelowZero, 0.5f}, {0.5f, -1e-9f},  {-1e-9f, 2.5f},
        {2.5f, -1e-9f},                  {-1e-30f, 1e-30f},     {0.25f, 3.75f},  {3.75f, 0.25f},
        {-2.0f, 1.0f},                   {1.0f, -2.0f},         {-0.75f, -0.25f}, {0.0f, 1.0f},
    };
    for (Case const& c : cases)
    {
        RootMotionDelta const delta = ClipRootMotion(*rig.clip, c.from, c.to, true);
        EXPECT_NEAR(delta.translation.z, double(c.to) - double(c.from), 1e-5) << c.from << " -> " << c.to;
    }

    rig.player.Play(rig.clip.Get(), true);
    rig.player.SetCurrentTime(justBelowAStep);
    rig.player.speed = -1.0f;
    rig.player.Update(0.1f);
    EXPECT_NEAR(rig.player.ConsumeRootMotion().translation.z, -0.1f, 1e-5f) << "played backwards to just below 0";
}

// A root that walks at speed v while turning at rate w walks a circle of
// radius v / w: after a time T of play, at heading w T, it stands at
// (r (1 - cos w T), 0, r sin w T) from where it started. The clip holds one
// second of that arc, densely sampled; played in uneven steps across many
// loops, forward and backward, by the clip player and by a graph state,
// the accumulated motion must keep walking the same circle.
TEST(RootMotion, ALoopingTurningWalkAccumulatesTheCircleItWalks)
{
    float const walk = 2.0f;
    float const turn = 1.3f;
    float const radius = walk / turn;
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(1);
    core::RefPtr<AnimationClip> const clip = rigs::MakeClip(1.0f, true);
    RootMotionCurve& curve = clip->rootMotion;
    for (int i = 0; i <= 400; ++i)
    {
        float const t = float(i) / 400.0f;
        curve.times.PushBack(t);
        curve.positions.PushBack({radius * (1.0f - std::cos(turn * t)), 0.0f, radius * std::sin(turn * t)});
        curve.yaws.PushBack(turn * t);
    }
    curve.horizontal = true;
    curve.yaw = true;

    core::RefPtr<AnimationGraph> const graph = core::MakeRef<AnimationGraph>(core::DefaultAllocator());
    core::UniquePtr<AnimationLayer> layer = core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"base");
    layer->AddState(core::MakeUnique<AnimationGraphState>(
        core::DefaultAllocator(), u8"walk", core::MakeUnique<ClipStateNode>(core::DefaultAllocator(), clip.Get())));
    AnimationGraphState& state = *layer->States()[0];
    state.loop = true;
    graph->AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(layer));

    for (float const speed : {1.0f, 1.7f, -0.8f})
    {
        AnimationPlayer clipPlayer(*skeleton);
        clipPlayer.Play(clip.Get(), true);
        clipPlayer.speed = speed;
        state.speed = speed;
        AnimationGraphPlayer graphPlayer(*graph, *skeleton);
        double played = 0.0;
        for (int step = 0; step < 120; ++step)
        {
            float const dt = 0.001f * float(7 + (step * 53) % 89);
            played += double(dt) * double(speed);
            clipPlayer.Update(dt);
            graphPlayer.Update(dt);
        }
        double const heading = double(turn) * played;
        Float3 const expected{float(radius * (1.0 - std::cos(heading))), 0.0f, float(radius * std::sin(heading))};
        RootMotionDelta const byClip = clipPlayer.ConsumeRootMotion();
        RootMotionDelta const byGraph = graphPlayer.ConsumeRootMotion();
        EXPECT_NEAR(byClip.yaw, heading, 1e-3) << speed;
        EXPECT_NEAR(byGraph.yaw, heading, 1e-3) << speed;
        EXPECT_TRUE(rigs::Near(byClip.translation, expected, 2e-3f)) << speed;
        EXPECT_TRUE(rigs::Near(byGraph.translation, expected, 2e-3f)) << speed;
    }
}

TEST(RootMotion, RepeatedSquaringMatchesComposingOneCycleAtATime)
{
    PlayerRig rig(true);
    rig.WalkAndTurn(true, true, true);
    rig.clip->rootMotion.yaws[1] = 0.3f;
    for (int cycles : {2, 5, 13})
    {
        RootMotionDelta expected;
        for (int i = 0; i < cycles; ++i)
            expected = Compose(expected, ClipRootMotion(*rig.clip, 0.0f, 1.0f, true));
        expected = Compose(expected, ClipRootMotion(*rig.clip, 0.0f, 0.25f, true));
        RootMotionDelta const measured = ClipRootMotion(*rig.clip, 0.0f, float(cycles) + 0.25f, true);
        EXPECT_TRUE(rigs::Near(measured.translation, expected.translation, 1e-4f)) << cycles;
        EXPECT_NEAR(measured.yaw, expected.yaw, 1e-4f) << cycles;
    }
}

TEST(AnimationPlayer, HugeAndNonFiniteTimesReturnAtOnce)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    PlayerRig rig(true);
    rig.WalkAndTurn(true, false, true);
    RootMotionDelta const huge = ClipRootMotion(*rig.clip, 0.0f, 1e30f, true);
    EXPECT_FALSE(std::isnan(huge.yaw));
    RootMotionDelta const endless = ClipRootMotion(*rig.clip, 0.0f, kInfinity, true);
    EXPECT_EQ(endless.yaw, 0.0f);
    EXPECT_TRUE(rigs::Near(endless.translation, Float3::Zero));
    rig.fired.clear();
    rig.clip->FireEvents(0.0f, kInfinity, [&](StringView, float) { rig.fired.emplace_back("x"); });
    EXPECT_EQ(rig.fired.size(), 2u);

    for (float speed : {1e30f, kInfinity})
    {
        PlayerRig fast(true);
        fast.player.Play(fast.clip.Get(), true);
        fast.player.speed = speed;
        fast.player.Update(1.0f);
        EXPECT_GE(fast.player.CurrentTime(), 0.0f);
        EXPECT_LT(fast.player.CurrentTime(), 1.0f);
    }
    PlayerRig lost(true);
    lost.player.Play(lost.clip.Get(), true);
    lost.player.SetCurrentTime(std::nanf(""));
    lost.player.Update(0.25f);
    EXPECT_EQ(lost.player.CurrentTime(), 0.0f);
    EXPECT_NEAR(lost.PosedX(), 0.0f, 1e-6f);
}

} // namespace
} // namespace foundation::animation
