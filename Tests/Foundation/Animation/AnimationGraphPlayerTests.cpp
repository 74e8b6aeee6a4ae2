// The graph player: transition choice, state time, cross-fades, root
// motion, layer combination, triggers, events and skinning history.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::animation
{
namespace
{

// A graph over a chain of bones whose clips the graph itself holds.
struct GraphRig
{
    explicit GraphRig(int bones = 5)
        : skeleton(rigs::BuildChain(bones)), graph(core::MakeRef<AnimationGraph>(core::DefaultAllocator()))
    {
    }

    // The layer is moved into the graph, so it is fetched back by the index the graph hands out.
    // The reference is to the graph's own layer, and settings made through it before the player is
    // built are what the player runs on.
    AnimationLayer& AddLayer(char8_t const* name = u8"layer")
    {
        int const index = graph->AddLayer(core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), name));
        return *graph->Layers()[usize(index)];
    }

    // A one-second clip holding `bone` at x = `x` (a 0 s key only).
    AnimationClip* Clip(int bone, float x, bool looping = true, float duration = 1.0f)
    {
        // With a single key the track holds its value at any time, so a test can read from the
        // pose which clip was sampled and with what share. Bones without a track keep their bind
        // transform.
        core::RefPtr<AnimationClip> clip = rigs::MakeClip(duration, looping);
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(bone), {{0.0f, {x, 0, 0}}});
        // Taken before the reference is moved into the graph on the next line. The raw pointer
        // stays good because the graph then holds the clip.
        AnimationClip* const raw = clip.Get();
        graph->HoldClip(static_cast<core::RefPtr<AnimationClip>&&>(clip));
        return raw;
    }

    AnimationGraphState& AddState(AnimationLayer& layer, AnimationClip* clip, char8_t const* name = u8"state")
    {
        int const index = layer.AddState(core::MakeUnique<AnimationGraphState>(
            core::DefaultAllocator(), name, core::MakeUnique<ClipStateNode>(core::DefaultAllocator(), clip)));
        return *layer.GetState(index);
    }

    // Without a condition or an exit time added by the caller, the transition can be taken in the
    // first update that finds its source current. A source of -1 stands for any state.
    AnimationGraphTransition& AddTransition(AnimationLayer& layer, int source, int destination, float duration = 0.2f)
    {
        core::UniquePtr<AnimationGraphTransition> transition =
            core::MakeUnique<AnimationGraphTransition>(core::DefaultAllocator());
        transition->source = source;
        transition->destination = destination;
        transition->duration = duration;
        // Bound before the move: the pointer changes hands but the transition stays where it is,
        // so callers can still set priority, exit time and conditions through the reference.
        AnimationGraphTransition& result = *transition;
        layer.AddTransition(static_cast<core::UniquePtr<AnimationGraphTransition>&&>(transition));
        return result;
    }

    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationGraph> graph;
};

TEST(AnimationGraphPlayer, TheLowestPriorityWinsAndEqualOnesTakeTheFirstListed)
{
    struct Case
    {
        int firstPriority;
        int secondPriority;
        int expectedState;
    };
    // Neither transition has a condition, so both are open in the first update and priority alone
    // decides. In {2, 1, 2} the lower number belongs to the transition into state 2; in the last
    // two rows the tie goes to the one added first, into state 1.
    Case const cases[] = {{2, 1, 2}, {1, 2, 1}, {1, 1, 1}, {-3, -3, 1}};
    for (Case const& c : cases)
    {
        GraphRig rig;
        AnimationLayer& layer = rig.AddLayer();
        for (int i = 0; i < 3; ++i)
            rig.AddState(layer, rig.Clip(0, float(i)));
        rig.AddTransition(layer, 0, 1).priority = c.firstPriority;
        rig.AddTransition(layer, 0, 2).priority = c.secondPriority;
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        player.Update(0.05f);
        EXPECT_EQ(player.GetCurrentStateIndex(0), c.expectedState) << c.firstPriority << " " << c.secondPriority;
        // Only 0.05 s of the 0.2 s fade has passed, yet the current state index already names the
        // destination.
        EXPECT_TRUE(player.IsTransitioning(0));
    }
}

TEST(AnimationGraphPlayer, AnAnyStateTransitionNeverRestartsTheCurrentState)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    rig.AddState(layer, rig.Clip(0, 1.0f));
    rig.AddState(layer, rig.Clip(0, 2.0f));
    // No condition guards it, so it is open in each update; being in its destination is what keeps
    // it from being taken. A restart would throw the time back, and the three steps of 0.1 s would
    // not add up to 0.3.
    rig.AddTransition(layer, -1, 0);
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    for (int i = 0; i < 3; ++i)
        player.Update(0.1f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 0);
    EXPECT_FALSE(player.IsTransitioning(0));
    EXPECT_NEAR(player.GetCurrentNormalizedTime(0), 0.3f, 1e-5f);

    // From state 1 the same transition is taken, once.
    player.ForceState(1, 0);
    // State 0 is entered at time 0 and advanced by this same frame, hence 0.1 and not 0. The next
    // frame carries on to 0.15, which shows that the transition was not taken again during its own
    // fade.
    player.Update(0.1f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 0);
    EXPECT_TRUE(player.IsTransitioning(0));
    EXPECT_NEAR(player.GetCurrentNormalizedTime(0), 0.1f, 1e-5f);
    player.Update(0.05f);
    EXPECT_NEAR(player.GetCurrentNormalizedTime(0), 0.15f, 1e-5f);
}

TEST(AnimationGraphPlayer, AZeroLengthTransitionEndsInTheUpdateThatStartedIt)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    rig.AddState(layer, rig.Clip(0, 1.0f));
    rig.AddState(layer, rig.Clip(0, 3.0f));
    rig.AddTransition(layer, 0, 1, 0.0f);
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    // Even a frame far shorter than any usual one completes the fade. State 0 holds x = 1 and
    // state 1 holds x = 3, so a share left to the old state would pull the result below 3.
    player.Update(0.001f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 1);
    EXPECT_FALSE(player.IsTransitioning(0));
    EXPECT_FLOAT_EQ(player.GetLocalPoses()[0].position.x, 3.0f) << "only the new state is sampled";
}

TEST(AnimationGraphPlayer, StateTimeFollowsSpeedLoopAndEveryStepSize)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // Times here are normalised to the clip, which lasts 1 s, so a step is simply speed times
        // dt.
        float speed;
        bool loop;
        float start;
        float dt;
        float expected; // < 0: anywhere in [0, 1)
    };
    // Forward, 0.95 + 2 * 0.1 = 1.15 wraps to 0.15 in a loop and clamps to 1 otherwise; backward,
    // 0.05 - 0.1 = -0.05 wraps to 0.95 or clamps to 0. A step of several loops, 0.5 + 3.25 = 3.75,
    // keeps the fraction 0.75. The product 1e38 * 1e3 leaves float range, so it tests an infinite
    // step made from finite inputs.
    Case const cases[] = {
        {2.0f, true, 0.25f, 0.1f, 0.45f},  {2.0f, true, 0.95f, 0.1f, 0.15f},  {2.0f, false, 0.95f, 0.1f, 1.0f},
        {-1.0f, true, 0.05f, 0.1f, 0.95f}, {-1.0f, false, 0.05f, 0.1f, 0.0f}, {1.0f, true, 0.5f, 3.25f, 0.75f},
        {1.0f, true, 0.5f, 1e30f, -1.0f},  {1.0f, true, 0.5f, inf, -1.0f},    {1e38f, true, 0.5f, 1e3f, -1.0f},
        {1.0f, true, 0.5f, -inf, -1.0f},   {1.0f, false, 0.5f, inf, 1.0f},
    };
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    AnimationGraphState& state = rig.AddState(layer, rig.Clip(0, 1.0f));
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    for (Case const& c : cases)
    {
        state.speed = c.speed;
        state.loop = c.loop;
        float time = c.start;
        player.AdvanceStateTime(state, time, c.dt);
        // For huge or infinite steps no exact fraction can be expected, only a usable time. The
        // range check in the other branch also rejects NaN, since its comparisons would be false.
        if (c.expected >= 0.0f)
            EXPECT_NEAR(time, c.expected, 1e-5f) << c.speed << " " << c.start << " " << c.dt;
        else
            EXPECT_TRUE(time >= 0.0f && time < 1.0f) << time << " after " << c.dt;
    }

    // Without a node, or a node without length, time stands still.
    AnimationGraphState& empty = *layer.GetState(layer.AddState(core::MakeUnique<AnimationGraphState>(
        core::DefaultAllocator(), u8"none", static_cast<IAnimationStateNode*>(nullptr))));
    // A clip of length 0 has no duration to turn seconds into a fraction with.
    AnimationGraphState& still = rig.AddState(layer, rig.Clip(0, 1.0f, true, 0.0f));
    for (AnimationGraphState* s : {&empty, &still})
    {
        float time = 0.3f;
        player.AdvanceStateTime(*s, time, 0.5f);
        // Compared exactly: the time must be left as it was, not merely come out close. The step
        // of root motion over the same span must not turn either.
        EXPECT_EQ(time, 0.3f);
        EXPECT_EQ(AnimationGraphPlayer::StepRootMotion(*s, 0.3f, 0.5f, true).yaw, 0.0f);
    }
}

// A looping state's events against the span played: forward, each event
// once per pass; backward, none, as the clip player plays backward. A step
// back from 0.5 to 0.4 did not wrap, yet fired every event outside it.
TEST(AnimationGraphPlayer, ALoopingStateFiresEachEventOncePerPassForwardAndNoneBackward)
{
    struct Case
    {
        float speed;
        int updates;
        int passes;
    };
    // Each row covers 2.2 passes in size, such as 22 * 0.1 s * 1 or 44 * 0.1 s * 0.5. Forward, the
    // third pass stops at 0.2, short of the first event at 0.25, so the count is 2 with 0.05 to
    // spare against rounding.
    Case const cases[] = {{1.0f, 22, 2}, {2.0f, 11, 2}, {-1.0f, 22, 0}, {-0.5f, 44, 0}};
    for (Case const& c : cases)
    {
        GraphRig rig;
        AnimationLayer& layer = rig.AddLayer();
        AnimationClip* const clip = rig.Clip(0, 1.0f);
        // Each name is also the event's time, parsed back from the text, so a failure message
        // tells where in the clip the miscount lies.
        for (char8_t const* name : {u8"0.25", u8"0.5", u8"0.75"})
            clip->AddEvent(float(std::atof(reinterpret_cast<char const*>(name))), name);
        rig.AddState(layer, clip).speed = c.speed;
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        std::vector<std::string> fired;
        // The name arrives as a view with a length, so it is copied into a string that can be
        // counted after the updates are done.
        player.SetEventHandler([&](StringView name, float)
                               { fired.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size()); });
        for (int i = 0; i < c.updates; ++i)
            player.Update(0.1f);
        for (char const* name : {"0.25", "0.5", "0.75"})
            EXPECT_EQ(std::count(fired.begin(), fired.end(), name), c.passes) << name << " at speed " << c.speed;
    }
}

TEST(AnimationGraphPlayer, ExitTimeOneHoldsOnlyForAStateThatClamped)
{
    for (bool loop : {true, false})
    {
        GraphRig rig;
        AnimationLayer& layer = rig.AddLayer();
        // A looping time wraps within [0, 1) and so never reads 1, while a clamped one reaches 1
        // and stays there until the transition sees it.
        rig.AddState(layer, rig.Clip(0, 1.0f)).loop = loop;
        rig.AddState(layer, rig.Clip(0, 2.0f));
        AnimationGraphTransition& transition = rig.AddTransition(layer, 0, 1);
        transition.hasExitTime = true;
        transition.exitTime = 1.0f;
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        // Ten steps reach the end of the clip up to rounding, the eleventh clamps for certain, and
        // the twelfth starts at exactly 1, which is when the exit time is met.
        for (int i = 0; i < 12; ++i)
            player.Update(0.1f);
        EXPECT_EQ(player.GetCurrentStateIndex(0), loop ? 0 : 1) << loop;
    }
}

// Two clip states A and B, each walking forward and carrying events, with a
// bool `go` taking A to B over 0.2 s.
struct FadeRig : GraphRig
{
    FadeRig()
    {
        AnimationLayer& layer = AddLayer();
        // The clips differ in pose (x = 0 and 2) and in pace (1 and 3 m/s), so the share of each
        // can be read off both the blended pose and the blended motion.
        a = Clip(0, 0.0f);
        b = Clip(0, 2.0f);
        Walk(*a, 1.0f);
        Walk(*b, 3.0f);
        // Placed so that one frame of 0.1 s passes both: A going from 0.5 to 0.6 and B, newly
        // entered, from 0 to 0.1.
        a->AddEvent(0.55f, u8"a");
        b->AddEvent(0.05f, u8"b");
        AddState(layer, a, u8"A");
        AddState(layer, b, u8"B");
        // Added before the transition, whose condition refers to the parameter by this index.
        go = graph->AddParameter(u8"go", AnimationParameterType::Bool);
        AddTransition(layer, 0, 1, 0.2f).AddBoolCondition(go, true);
    }
    static void Walk(AnimationClip& clip, float metres)
    {
        // Times, positions and yaws run in parallel, one entry per key, so yaws are filled with
        // zeros although this walk does not turn. The last key at 1 s matches the default clip
        // duration of the rig.
        RootMotionCurve& curve = clip.rootMotion;
        curve.times.PushBack(0.0f);
        curve.positions.PushBack({0, 0, 0});
        curve.yaws.PushBack(0.0f);
        curve.times.PushBack(1.0f);
        curve.positions.PushBack({0, 0, metres});
        curve.yaws.PushBack(0.0f);
        curve.horizontal = true;
    }

    AnimationClip* a = nullptr;
    AnimationClip* b = nullptr;
    int go = -1;
};

TEST(AnimationGraphPlayer, HalfwayThroughACrossFadePosesAndMotionAreEvenBlends)
{
    FadeRig rig;
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    std::vector<std::string> fired;
    player.SetEventHandler(
        [&](StringView name, float time)
        {
            fired.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size());
            EXPECT_NEAR(time, name == StringView(u8"a") ? 0.55f : 0.05f, 1e-6f);
        });
    // Brings A to 0.5 s, just short of its event. Consuming the motion and clearing the list then
    // leaves the fade frame to be measured alone.
    player.Update(0.5f);
    EXPECT_NEAR(player.ConsumeRootMotion().translation.z, 0.5f, 1e-5f);
    fired.clear();

    player.SetBool(rig.go, true);
    player.Update(0.1f);
    EXPECT_TRUE(player.IsTransitioning(0));
    // The fade is 0.1 / 0.2 = one half done, so x is midway between 0 and 2. Likewise the motion
    // is half of A's 0.1 m plus half of B's 0.3 m, 0.2 m in all.
    EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 1.0f, 1e-5f);
    EXPECT_TRUE(rigs::Near(player.ConsumeRootMotion().translation, {0, 0, 0.5f * 0.1f + 0.5f * 0.3f}));
    // A passed its event at 0.55 s while fading out: not reported.
    EXPECT_EQ(fired, std::vector<std::string>{"b"});

    // This frame completes the fade, and its motion is B's full 0.3 m: the weight used is the one
    // at the end of the frame, not the half it began with.
    player.Update(0.1f);
    EXPECT_FALSE(player.IsTransitioning(0));
    EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 2.0f, 1e-5f);
    EXPECT_TRUE(rigs::Near(player.ConsumeRootMotion().translation, {0, 0, 0.3f}));
    // Consuming empties the accumulated motion, so a second call without an update in between
    // gives zero.
    EXPECT_EQ(player.ConsumeRootMotion().translation.z, 0.0f);
}

TEST(AnimationGraphPlayer, RootMotionTurnsLaterStepsByTheHeadingSoFar)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    AnimationClip* const clip = rig.Clip(0, 0.0f);
    RootMotionCurve& curve = clip->rootMotion;
    // One pass walks 1 m along z while turning a quarter turn. The first pass ends at (0, 0, 1)
    // facing along x, so the second pass's metre goes to x and the sum is (1, 0, 1) with a heading
    // of half a turn.
    curve.times.PushBack(0.0f);
    curve.positions.PushBack({0, 0, 0});
    curve.yaws.PushBack(0.0f);
    curve.times.PushBack(1.0f);
    curve.positions.PushBack({0, 0, 1});
    curve.yaws.PushBack(core::kHalfPi);
    curve.horizontal = true;
    curve.yaw = true;
    rig.AddState(layer, clip);
    // A second layer never contributes root motion.
    AnimationLayer& upper = rig.AddLayer(u8"upper");
    // It plays the same walking clip, so any share taken from this layer would show in the totals
    // below.
    rig.AddState(upper, clip);

    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    // The frame spans exactly one loop, so the state's time ends where it began. The motion has to
    // come from the span played and not from the difference of the two wrapped times.
    player.Update(1.0f);
    player.Update(1.0f);
    RootMotionDelta const motion = player.ConsumeRootMotion();
    EXPECT_TRUE(rigs::Near(motion.translation, {1, 0, 1}));
    EXPECT_NEAR(motion.yaw, core::kPi, 1e-5f);
    RootMotionDelta const again = player.ConsumeRootMotion();
    EXPECT_TRUE(rigs::Near(again.translation, Float3::Zero));
    EXPECT_EQ(again.yaw, 0.0f);
}

TEST(AnimationGraphPlayer, AnAdditiveBindPoseChangesNothingAtAnyWeight)
{
    // An additive layer adds the difference of its pose from the bind, and for the bind itself
    // that is nothing to scale, even by a weight above 1.
    for (float weight : {0.3f, 1.0f, 2.5f})
    {
        GraphRig rig(3);
        AnimationLayer& base = rig.AddLayer();
        core::RefPtr<AnimationClip> pose = rigs::MakeClip(1.0f, true);
        rigs::AddKeys(*pose->GetOrCreatePositionTrack(1), {{0.0f, {0.5f, 1.5f, -1.0f}}});
        pose->GetOrCreateRotationTrack(1)->keyframes.EmplaceBack().value =
            Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f);
        rigs::AddKeys(*pose->GetOrCreateScaleTrack(2), {{0.0f, {2, 2, 2}}});
        rig.AddState(base, pose.Get());
        // The local reference keeps the clip alive until here, so the state could be given the raw
        // pointer first.
        rig.graph->HoldClip(pose);
        AnimationLayer& additive = rig.AddLayer(u8"additive");
        additive.blendMode = int(LayerBlendMode::Additive);
        additive.weight = weight;
        // Samples the bind pose of every bone.
        AnimationClip* const bind = rig.Clip(0, 0.0f);
        // Its one track puts bone 0 at the origin, which is that bone's bind position.
        rig.AddState(additive, bind);

        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        player.Update(0.1f);
        Span<Transform> const local = player.GetLocalPoses();
        EXPECT_TRUE(rigs::Near(local[1].position, {0.5f, 1.5f, -1.0f})) << weight;
        EXPECT_TRUE(rigs::SameRotation(local[1].rotation, Quaternion::FromAxisAngle(Float3::UnitZ, 0.7f)));
        EXPECT_TRUE(rigs::Near(local[2].scale, {2, 2, 2}));
        // Bone 2 has a scale track but none for position, so it must still sit at its bind offset.
        // Adding the layer's whole pose instead of its difference would move it.
        EXPECT_TRUE(rigs::Near(local[2].position, {0, 1, 0}));
    }
}

TEST(AnimationGraphPlayer, OverrideWeightTimesMaskWeightAndLayersOfNoWeightSkipped)
{
    struct Case
    {
        float weight;
        int blendMode;
        float bone3X;
    };
    // Bone 3 goes from x = 0 towards 4 by layer weight times mask weight: 4 * 0.5 * 0.5 = 1 and 4
    // * 1 * 0.5 = 2. Zero and negative weights leave the base pose alone, and the mode value 3
    // gives the same result as 0.
    Case const cases[] = {{0.5f, 0, 1.0f}, {1.0f, 0, 2.0f}, {0.0f, 0, 0.0f}, {-1.0f, 0, 0.0f}, {0.5f, 3, 1.0f}};
    for (Case const& c : cases)
    {
        GraphRig rig(5);
        AnimationLayer& base = rig.AddLayer();
        rig.AddState(base, rig.Clip(0, 0.0f));
        AnimationLayer& upper = rig.AddLayer(u8"upper");
        upper.weight = c.weight;
        upper.blendMode = c.blendMode;
        // The mask is one bone shorter than the skeleton: it covers bones 0 to 3, at weight 0
        // except for bone 3 set below. A bone past its end must count as weight 0 and must not be
        // read out of the mask.
        core::UniquePtr<BoneMask> mask = core::MakeUnique<BoneMask>(core::DefaultAllocator(), 4, 0.0f);
        mask->SetWeight(3, 0.5f);
        upper.SetMask(static_cast<core::UniquePtr<BoneMask>&&>(mask));
        // Moves bones 3 and 4 to x = 4; bone 4 lies beyond the mask.
        core::RefPtr<AnimationClip> clip = rigs::MakeClip(1.0f, true);
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(3), {{0.0f, {4, 1, 0}}});
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(4), {{0.0f, {4, 1, 0}}});
        rig.AddState(upper, clip.Get());
        rig.graph->HoldClip(clip);

        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        player.Update(0.1f);
        Span<Transform> const local = player.GetLocalPoses();
        EXPECT_NEAR(local[3].position.x, c.bone3X, 1e-5f) << c.weight << " " << c.blendMode;
        EXPECT_EQ(local[4].position.x, 0.0f);
        EXPECT_EQ(local[2].position.x, 0.0f);
    }
}

TEST(AnimationGraphPlayer, TriggersAreClearedAfterEveryUpdateUsedOrNot)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    for (int i = 0; i < 3; ++i)
        rig.AddState(layer, rig.Clip(0, float(i)));
    int const next = rig.graph->AddParameter(u8"next", AnimationParameterType::Trigger);
    int const flag = rig.graph->AddParameter(u8"flag", AnimationParameterType::Bool);
    // A trigger is tested through a bool condition and reads as true from when it is set until the
    // update clears it.
    rig.AddTransition(layer, 0, 1, 0.5f).AddBoolCondition(next, true);
    // The same trigger leads on from state 1, so one that outlived its update would carry the
    // layer to state 2 once the fade is over.
    rig.AddTransition(layer, 1, 2, 0.5f).AddBoolCondition(next, true);
    // A second layer sees the same trigger in the same update.
    AnimationLayer& second = rig.AddLayer(u8"second");
    rig.AddState(second, rig.Clip(1, 0.0f));
    rig.AddState(second, rig.Clip(1, 1.0f));
    rig.AddTransition(second, 0, 1, 0.5f).AddBoolCondition(next, true);

    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    // An unknown name is ignored, and the update below shows that no transition was set off by it.
    player.SetTrigger(u8"no such parameter");
    player.SetBool(flag, true);
    player.Update(0.1f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 0);

    player.SetTrigger(u8"next");
    player.Update(0.1f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 1);
    EXPECT_EQ(player.GetCurrentStateIndex(1), 1);
    EXPECT_FALSE(player.GetBool(next));
    EXPECT_TRUE(player.GetBool(flag)) << "a bool is no trigger";

    // Set during the cross-fade: cleared without effect.
    player.SetTrigger(next);
    player.Update(0.1f);
    EXPECT_FALSE(player.GetBool(next));
    // With the two updates above, 0.7 s have passed since the 0.5 s fade began. Being still in
    // state 1 shows that the trigger set during the fade was dropped and not kept for later.
    for (int i = 0; i < 5; ++i)
        player.Update(0.1f);
    EXPECT_FALSE(player.IsTransitioning(0));
    EXPECT_EQ(player.GetCurrentStateIndex(0), 1);
}

TEST(AnimationGraphPlayer, SetIntOnAFloatParameterLeavesItsConditionOnTheFloatSlot)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    rig.AddState(layer, rig.Clip(0, 0.0f));
    rig.AddState(layer, rig.Clip(0, 1.0f));
    int const p = rig.graph->AddParameter(u8"p", AnimationParameterType::Float);
    // A float condition reads the parameter's float slot, whatever was written to its int slot.
    rig.AddTransition(layer, 0, 1).AddFloatCondition(p, ComparisonOp::Equal, 5.0f);
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    player.SetInt(p, 5);
    // There is no parameter 7: the write is dropped and reading it back below gives 0.
    player.SetInt(7, 5);
    player.Update(0.1f);
    EXPECT_EQ(player.GetInt(p), 5);
    EXPECT_EQ(player.GetFloat(p), 0.0f);
    EXPECT_EQ(player.GetInt(7), 0);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 0);
    player.SetFloat(u8"p", 5.0f);
    player.Update(0.1f);
    EXPECT_EQ(player.GetCurrentStateIndex(0), 1);
    EXPECT_EQ(rig.graph->Parameters()[usize(p)].floatValue, 0.0f) << "the graph's copy is untouched";
}

TEST(AnimationGraphPlayer, BlendTreesTakeTheirParameterFloatsBeforeSampling)
{
    GraphRig rig;
    AnimationLayer& layer = rig.AddLayer();
    int const speed = rig.graph->AddParameter(u8"speed", AnimationParameterType::Float);
    core::UniquePtr<BlendTree1D> tree = core::MakeUnique<BlendTree1D>(core::DefaultAllocator());
    tree->AddEntry(0.0f, rig.Clip(0, 0.0f));
    tree->AddEntry(1.0f, rig.Clip(0, 4.0f));
    // Ties the tree to the parameter by index; the player then overwrites blendValue from it
    // during the update.
    tree->paramIndex = speed;
    // Kept so the node can be inspected after its ownership passes to the state. The player writes
    // the value into this very node, which belongs to the graph.
    BlendTree1D* const raw = tree.Get();
    layer.AddState(core::MakeUnique<AnimationGraphState>(
        core::DefaultAllocator(), u8"move",
        core::UniquePtr<IAnimationStateNode>(static_cast<core::UniquePtr<BlendTree1D>&&>(tree))));
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    player.SetFloat(speed, 0.25f);
    player.Update(0.1f);
    EXPECT_EQ(raw->blendValue, 0.25f);
    // A quarter of the way from x = 0 at entry 0 to x = 4 at entry 1.
    EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 1.0f, 1e-5f);
}

TEST(AnimationGraphPlayer, AnInvalidStateLeavesTheIdentityPoseAndNoLayersTheBindPose)
{
    GraphRig rig(3);
    AnimationLayer& layer = rig.AddLayer();
    rig.AddState(layer, rig.Clip(0, 1.0f));
    // The layer has a single state, index 0, so 4 names none. The update then leaves bone 1 at
    // zero, which tells the identity pose from the bind pose, where it sits at y = 1.
    layer.defaultState = 4;
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    EXPECT_TRUE(rigs::Near(player.GetLocalPoses()[1].position, {0, 1, 0})) << "constructed in the bind pose";
    player.Update(0.1f);
    EXPECT_TRUE(rigs::Near(player.GetLocalPoses()[1].position, Float3::Zero));
    EXPECT_EQ(player.GetCurrentNormalizedTime(0), 0.0f);
    EXPECT_EQ(player.GetCurrentStateIndex(3), -1);

    GraphRig bare(3);
    AnimationGraphPlayer idle(*bare.graph, *bare.skeleton);
    idle.Update(0.1f);
    EXPECT_TRUE(rigs::Near(idle.GetLocalPoses()[2].position, {0, 1, 0}));
}

TEST(AnimationGraphPlayer, PreviousSkinningIsWhatWasLastComputedBeforeTheUpdate)
{
    GraphRig rig(2);
    AnimationLayer& layer = rig.AddLayer();
    AnimationClip* const clip = rig.Clip(0, 0.0f);
    // Together with the key at 0 s this makes x equal to the time in seconds. Bone 0 is bound at
    // the origin, so the skinning matrix carries that same x as its translation.
    rigs::AddKeys(*clip->GetOrCreatePositionTrack(0), {{1.0f, {1, 0, 0}}});
    rig.AddState(layer, clip);
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    player.Update(0.25f);
    EXPECT_TRUE(rigs::NearMatrix(player.GetPrevSkinningMatrices()[0], Float4x4::Identity()));
    // Reading the matrices is what computes them for the current pose. They are copied because
    // later updates and reads replace them.
    Float4x4 const first = player.GetSkinningMatrices()[0];
    EXPECT_NEAR(rigs::TranslationOf(first).x, 0.25f, 1e-5f);
    // Nobody reads the matrices at 0.5 s, so that pose never becomes history: after the next
    // update the previous ones are still those of 0.25 s.
    player.Update(0.25f);
    player.Update(0.25f);
    EXPECT_TRUE(rigs::NearMatrix(player.GetPrevSkinningMatrices()[0], first)) << "not recomputed in between";
    EXPECT_NEAR(rigs::TranslationOf(player.GetSkinningMatrices()[0]).x, 0.75f, 1e-5f);
}

TEST(AnimationGraphPlayer, TheOneShotEndReportsOnce)
{
    GraphRig rig(2);
    AnimationLayer& layer = rig.AddLayer();
    rig.AddState(layer, rig.Clip(0, 0.0f));
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    core::RefPtr<AnimationClip> shot = rigs::MakeClip(0.2f, false);
    rigs::AddKeys(*shot->GetOrCreatePositionTrack(1), {{0.0f, {3, 0, 0}}});
    OneShotSettings settings;
    // Without blends the one-shot has full weight from its first frame to its end, so bone 1 shows
    // x = 3 in full.
    settings.blendIn = 0.0f;
    settings.blendOut = 0.0f;
    player.Overlay().PlayOneShot(*shot, settings);
    player.Update(0.1f);
    EXPECT_NEAR(player.GetLocalPoses()[1].position.x, 3.0f, 1e-5f);
    EXPECT_FALSE(player.ConsumeOneShotEnded());
    // Takes the play to 0.3 s, past the clip's 0.2 s, and so ends it. The further update before
    // the question is asked shows that the report waits to be consumed and is not wiped by a frame
    // in which nothing ended.
    player.Update(0.2f);
    player.Update(0.1f);
    EXPECT_TRUE(player.ConsumeOneShotEnded());
    EXPECT_FALSE(player.ConsumeOneShotEnded());
}

} // namespace
} // namespace foundation::animation
