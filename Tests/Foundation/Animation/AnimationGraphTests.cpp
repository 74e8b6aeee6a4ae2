// The animation graph model: conditions, transitions, bone masks, clip
// nodes, 1D and 2D blend trees and clip events across normalised wraps.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationGraph.h"

#include <gtest/gtest.h>

namespace foundation::animation
{
namespace
{

// A clip holding bone 0 at x = `x` for its whole length.
core::RefPtr<AnimationClip> HoldClip(float x, float duration = 1.0f)
{
    core::RefPtr<AnimationClip> clip = rigs::MakeClip(duration, true);
    // A single key at time zero is the clip's whole content, so x comes out the same at any sample
    // time and the expected blends are plain weighted sums.
    rigs::AddKeys(*clip->GetOrCreatePositionTrack(0), {{0.0f, {x, 0, 0}}});
    return clip;
}

// Evaluates a node into a one-bone pose and returns bone 0's x. The pose is preset to -99, a value
// no clip here holds, so getting -99 back means the node wrote nothing. The buffer has room for
// one bone, so the skeleton passed in must have one too.
float EvaluatedX(IAnimationStateNode const& node, Skeleton const& skeleton, float start = -99.0f)
{
    Transform pose[1];
    pose[0].position.x = start;
    node.Evaluate(skeleton, 0.5f, {pose, 1});
    return pose[0].position.x;
}

// Each row fills the three value slots separately, so a comparison that read the wrong slot for
// the parameter's type would show.
TEST(AnimationGraphCondition, BoolsIntsAndFloatsCompareAsSpecified)
{
    struct Case
    {
        AnimationParameterType type;
        float floatValue;
        int intValue;
        bool boolValue;
        ComparisonOp op;
        float threshold;
        bool holds;
    };
    // For a Bool, Greater returns the value itself: true passes against 5.0 and false fails
    // against -5.0. Int equality has a small tolerance: 3 equals 3.00005 but not 3.0002. An
    // unknown operator or parameter type never holds, even in the last row, where each slot would
    // match the threshold.
    Case const cases[] = {
        {AnimationParameterType::Bool, 0, 0, true, ComparisonOp::Equal, 0.7f, true},
        {AnimationParameterType::Bool, 0, 0, false, ComparisonOp::Equal, 0.7f, false},
        {AnimationParameterType::Bool, 0, 0, true, ComparisonOp::Greater, 5.0f, true},
        {AnimationParameterType::Bool, 0, 0, false, ComparisonOp::Greater, -5.0f, false},
        {AnimationParameterType::Trigger, 0, 0, true, ComparisonOp::NotEqual, 0.0f, true},
        {AnimationParameterType::Int, 0, 3, false, ComparisonOp::Equal, 3.00005f, true},
        {AnimationParameterType::Int, 0, 3, false, ComparisonOp::Equal, 3.0002f, false},
        {AnimationParameterType::Int, 0, 3, false, ComparisonOp::NotEqual, 3.0002f, true},
        {AnimationParameterType::Float, 2.0f, 0, false, ComparisonOp::Greater, 1.0f, true},
        {AnimationParameterType::Float, 1.0f, 0, false, ComparisonOp::Less, 1.0f, false},
        {AnimationParameterType::Float, 1.0f, 0, false, ComparisonOp::GreaterOrEqual, 1.0f, true},
        {AnimationParameterType::Float, 1.0f, 0, false, ComparisonOp::LessOrEqual, 1.0f, true},
        {AnimationParameterType::Float, 1.0f, 0, false, ComparisonOp(6), 1.0f, false},
        // A Float parameter compares its float slot, whatever SetInt wrote.
        {AnimationParameterType::Float, 0.0f, 5, false, ComparisonOp::Equal, 5.0f, false},
        {AnimationParameterType(9), 1.0f, 1, true, ComparisonOp::Equal, 1.0f, false},
    };
    for (Case const& c : cases)
    {
        AnimationGraphParameter parameter(u8"p", c.type);
        parameter.floatValue = c.floatValue;
        parameter.intValue = c.intValue;
        parameter.boolValue = c.boolValue;
        // The index 0 plays no part here because Evaluate is handed the parameter itself; a
        // transition is what looks parameters up by index.
        AnimationGraphCondition const condition(0, c.op, c.threshold);
        EXPECT_EQ(condition.Evaluate(&parameter), c.holds) << int(c.type) << " " << int(c.op) << " " << c.threshold;
    }
    // A zero Float would pass this comparison, so the result shows that a missing parameter fails
    // outright instead of counting as zero.
    EXPECT_FALSE(AnimationGraphCondition(0, ComparisonOp::Equal, 0.0f).Evaluate(nullptr));
}

TEST(AnimationGraphTransition, ConditionsMustAllHoldOnParametersThatExist)
{
    AnimationGraphParameter parameters[2] = {{u8"run", AnimationParameterType::Bool},
                                             {u8"speed", AnimationParameterType::Float}};
    parameters[0].boolValue = true;
    parameters[1].floatValue = 2.0f;
    AnimationGraphTransition transition;
    // With nothing to check the transition passes. The conditions added below are then joined by
    // "and": one that fails is enough to block it.
    EXPECT_TRUE(transition.EvaluateConditions({parameters, 2})) << "no conditions";
    EXPECT_EQ(transition.source, -1);
    EXPECT_EQ(transition.duration, 0.25f);
    transition.AddBoolCondition(0, true);
    transition.AddFloatCondition(1, ComparisonOp::Greater, 1.5f);
    EXPECT_TRUE(transition.EvaluateConditions({parameters, 2}));
    // An int condition on a Float parameter still reads the float slot: 2.0 < 2 is false. The
    // untouched int slot would have given 0 < 2, which is true.
    transition.AddIntCondition(1, ComparisonOp::Less, 2);
    EXPECT_FALSE(transition.EvaluateConditions({parameters, 2}));
    AnimationGraphTransition missing;
    // Index 7 is past the two parameters given, and the condition fails instead of reading beyond
    // the span.
    missing.AddBoolCondition(7, true);
    EXPECT_FALSE(missing.EvaluateConditions({parameters, 2}));
}

// Covers the two ways weights are written, singly or down a bone's subtree, and the indices and
// counts that must be tolerated. Clamping happens in the setters, so a weight passed to the
// constructor can stay above 1.
TEST(BoneMask, WeightsClampWhenSetAndChainsEndOnCycles)
{
    BoneMask mask(3, 2.0f);
    EXPECT_EQ(mask.GetWeight(2), 2.0f) << "the constructor does not clamp";
    mask.SetWeight(0, 2.0f);
    EXPECT_EQ(mask.GetWeight(0), 1.0f);
    // Bone 5 is outside the three-bone mask: the write is ignored and the read answers 0.
    mask.SetWeight(5, 0.5f);
    EXPECT_EQ(mask.GetWeight(5), 0.0f);
    mask.SetAll(-1.0f);
    EXPECT_EQ(mask.GetWeight(1), 0.0f);
    EXPECT_EQ(BoneMask(-2, 1.0f).BoneCount(), 0);

    // The list gives each bone's parent: 1 and 2 hang under 0, 3 under 1, and 4 is a second root.
    // A chain from 1 therefore covers 1 and 3, and a chain from 0 covers everything except 4.
    core::RefPtr<Skeleton> const tree = rigs::BuildSkeleton({-1, 0, 0, 1, -1});
    BoneMask chain(5, 0.0f);
    chain.SetBoneChainWeight(*tree, 1, 0.5f);
    EXPECT_EQ(std::vector<float>(chain.Weights().begin(), chain.Weights().end()),
              (std::vector<float>{0, 0.5f, 0, 0.5f, 0}));
    chain.SetBoneChainWeight(*tree, 0, 3.0f);
    EXPECT_EQ(std::vector<float>(chain.Weights().begin(), chain.Weights().end()),
              (std::vector<float>{1, 1, 1, 1, 0}));

    // A bone under itself and a two-bone cycle in the children lists.
    core::RefPtr<Skeleton> const looped = rigs::BuildSkeleton({0, 2, 1});
    BoneMask cyclic(3, 0.0f);
    // Both walks must end although the children lead back to the start. Bone 0 is its own child;
    // from bone 1 the walk reaches 2 and then 1 again. The second call leaves bone 0 at 1.
    cyclic.SetBoneChainWeight(*looped, 0, 1.0f);
    cyclic.SetBoneChainWeight(*looped, 1, 0.25f);
    EXPECT_EQ(std::vector<float>(cyclic.Weights().begin(), cyclic.Weights().end()),
              (std::vector<float>{1, 0.25f, 0.25f}));
}

TEST(BlendTree1D, ThresholdsPickAndBlendTheirNeighbours)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(1);
    core::RefPtr<AnimationClip> const clips[4] = {HoldClip(0), HoldClip(10), HoldClip(20), HoldClip(40)};
    struct Case
    {
        std::vector<float> thresholds;
        float value;
        float x;
    };
    // Clips 0 to 3 hold x at 0, 10, 20 and 40. Value 0.25 gives 0.25 * 10 = 2.5, and values
    // outside the thresholds hold the end entry. With the doubled threshold, 1.5 lies halfway
    // between entries 2 and 3: (20 + 40) / 2 = 30.
    Case const cases[] = {
        {{0, 1}, 0.25f, 2.5f}, {{0, 1}, -1.0f, 0.0f}, {{0, 1}, 1.0f, 10.0f}, {{0, 1}, 2.0f, 10.0f},
        // The first bracketing pair, at weight 1: entry 1.
        {{0, 1, 1, 2}, 1.0f, 10.0f},
        {{0, 1, 1, 2}, 1.5f, 30.0f},
    };
    for (Case const& c : cases)
    {
        BlendTree1D tree;
        for (usize i = 0; i < c.thresholds.size(); ++i)
            tree.AddEntry(c.thresholds[i], clips[i].Get());
        tree.blendValue = c.value;
        EXPECT_NEAR(EvaluatedX(tree, *skeleton), c.x, 1e-4f) << c.value;
    }
    // A tree without entries leaves the pose as it was.
    BlendTree1D empty;
    EXPECT_EQ(EvaluatedX(empty, *skeleton), -99.0f);
}

TEST(BlendTree1D, EntriesSortAndTheNearestClipGivesTheDuration)
{
    core::RefPtr<AnimationClip> const a = HoldClip(0, 1.0f);
    core::RefPtr<AnimationClip> const b = HoldClip(0, 3.0f);
    core::RefPtr<AnimationClip> const c = HoldClip(0, 5.0f);
    BlendTree1D tree;
    tree.AddEntry(1.0f, c.Get());
    tree.AddEntry(0.0f, a.Get());
    tree.AddEntry(0.5f, b.Get());
    // Shares its threshold with b and has no clip. It must go in after b, which also decides which
    // of the two answers for the duration below.
    tree.AddEntry(0.5f, nullptr);
    EXPECT_EQ(tree.Entries()[0].clip, a.Get());
    EXPECT_EQ(tree.Entries()[1].clip, b.Get());
    EXPECT_EQ(tree.Entries()[2].clip, nullptr) << "an equal threshold stays behind";
    EXPECT_EQ(tree.Entries()[3].clip, c.Get());
    struct Case
    {
        float value;
        float duration;
    };
    // A tie goes to the earlier entry: 0.25 is equally far from 0 and 0.5 and yields a's 1 second.
    // At 0.3 the nearest threshold is 0.5, shared by b and the null entry, and b's 3 seconds win.
    for (Case const& k : {Case{0.1f, 1.0f}, Case{0.25f, 1.0f}, Case{0.3f, 3.0f}, Case{0.9f, 5.0f}})
    {
        tree.blendValue = k.value;
        EXPECT_EQ(tree.Duration(), k.duration) << k.value;
    }
}

TEST(BlendTree2D, InverseDistanceWeightsAndExactPositions)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(1);
    core::RefPtr<AnimationClip> const a = HoldClip(0, 1.0f);
    core::RefPtr<AnimationClip> const b = HoldClip(3, 2.0f);
    core::RefPtr<AnimationClip> const c = HoldClip(6, 4.0f);
    BlendTree2D tree;
    // The three positions lie on the unit circle a third of a turn apart, so the default blend
    // point at the origin is equally far from each. That gives x = (0 + 3 + 6) / 3 = 3 and a
    // duration of (1 + 2 + 4) / 3.
    tree.AddEntry(1, 0, a.Get());
    tree.AddEntry(-0.5f, 0.8660254f, b.Get());
    tree.AddEntry(-0.5f, -0.8660254f, c.Get());
    EXPECT_NEAR(EvaluatedX(tree, *skeleton), 3.0f, 1e-4f) << "a third each";
    EXPECT_NEAR(tree.Duration(), 7.0f / 3.0f, 1e-4f);
    tree.blendValueX = -0.5f;
    // About 5e-6 away from b's position, which is close enough to count as exact. Since b's x of 3
    // equals the earlier average, it is the duration of exactly 2 that shows b playing alone.
    tree.blendValueY = 0.86603f;
    EXPECT_NEAR(EvaluatedX(tree, *skeleton), 3.0f, 1e-5f);
    EXPECT_EQ(tree.Duration(), 2.0f);

    BlendTree2D nulls;
    nulls.AddEntry(0, 0, nullptr);
    nulls.AddEntry(5, 5, b.Get());
    EXPECT_EQ(EvaluatedX(nulls, *skeleton), -99.0f) << "an exact null entry plays alone";
    // No longer on an entry, so the tree blends. The null entry is left out and the remaining
    // weight is scaled back to one: b gives its full 3, not a fraction of it.
    nulls.blendValueX = 9.0f;
    EXPECT_NEAR(EvaluatedX(nulls, *skeleton), 3.0f, 1e-5f) << "null clips drop out of the blend";
    BlendTree2D allNull;
    allNull.AddEntry(0, 0, nullptr);
    allNull.AddEntry(1, 0, nullptr);
    allNull.blendValueX = 0.5f;
    EXPECT_EQ(EvaluatedX(allNull, *skeleton), -99.0f);
}

TEST(BlendTree2D, ADominantFirstEntryEndsTheWalk)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(1);
    core::RefPtr<AnimationClip> const near = HoldClip(1);
    core::RefPtr<AnimationClip> const far = HoldClip(1000);
    BlendTree2D tree;
    tree.AddEntry(0, 0, near.Get());
    tree.AddEntry(10000, 0, far.Get());
    // Had the far clip been mixed in, x would be about 1 + 999 * 1e-7 = 1.0001, which a float can
    // tell from 1. That is why the comparison below is exact.
    tree.blendValueX = 0.001f;
    // The far entry's weight (1e-7) is below the sampling floor anyway; with
    // the first above 0.999 nothing later is sampled.
    EXPECT_EQ(EvaluatedX(tree, *skeleton), 1.0f);
}

TEST(FireClipEvents, LoopingWrapsFireTheEndThenTheStart)
{
    core::RefPtr<AnimationClip> const clip = rigs::MakeClip(2.0f, true);
    // The events are added out of time order, while the expected lists follow the order in which
    // playback passes them.
    clip->AddEvent(0.0f, u8"start");
    clip->AddEvent(1.9f, u8"late");
    clip->AddEvent(0.1f, u8"early");
    clip->AddEvent(1.0f, u8"middle");
    std::vector<std::string> fired;
    std::vector<float> times;
    AnimationEventHandler const handler = [&](StringView name, float time) {
        // The name arrives as a view that owns no text, so it is copied to outlast the call.
        fired.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size());
        times.push_back(time);
    };
    // From 0.9 to 0.1 of a two-second clip is 1.8 s to the end, then 0 to 0.2 s. Late at 1.9 fires
    // first, then start, whose time of exactly 0 is included after the wrap, then early. Middle at
    // 1.0 lies outside both parts.
    FireClipEvents(*clip, 0.9f, 0.1f, true, handler);
    EXPECT_EQ(fired, (std::vector<std::string>{"late", "start", "early"}));
    EXPECT_FLOAT_EQ(times[0], 1.9f) << "times in seconds";
    fired.clear();
    FireClipEvents(*clip, 0.25f, 0.75f, true, handler);
    EXPECT_EQ(fired, (std::vector<std::string>{"middle"}));
    fired.clear();
    // The same range would fire middle, so the empty list shows that an empty handler is accepted
    // quietly.
    FireClipEvents(*clip, 0.25f, 0.75f, true, AnimationEventHandler());
    EXPECT_TRUE(fired.empty());

    ClipStateNode const node(clip.Get());
    EXPECT_EQ(node.Duration(), 2.0f);
    node.FireEvents(0.25f, 0.75f, true, handler);
    EXPECT_EQ(fired, (std::vector<std::string>{"middle"}));
    // A node without a clip has zero length and reports no turn, so callers need not check for the
    // clip first.
    ClipStateNode const none(nullptr);
    EXPECT_EQ(none.Duration(), 0.0f);
    EXPECT_EQ(none.RootMotion(0.0f, 1.0f, true).yaw, 0.0f);
}

TEST(AnimationGraph, LookUpsAnswerMinusOneOrNull)
{
    core::RefPtr<AnimationGraph> const graph = core::MakeRef<AnimationGraph>(core::DefaultAllocator());
    EXPECT_EQ(graph->AddParameter(u8"speed", AnimationParameterType::Float), 0);
    // A repeated name is accepted and gets an index of its own, but a search by name finds the
    // first. Names are compared with case, as the failed search for "Speed" shows.
    EXPECT_EQ(graph->AddParameter(u8"speed", AnimationParameterType::Int), 1);
    EXPECT_EQ(graph->FindParameter(u8"speed"), 0);
    EXPECT_EQ(graph->FindParameter(u8"Speed"), -1);
    EXPECT_EQ(graph->GetParameter(2), nullptr);
    core::UniquePtr<AnimationLayer> layer = core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"base");
    // Lives on the stack and is passed as a plain pointer, so the state must not own it: an owning
    // state would try to delete it.
    ClipStateNode borrowed(nullptr);
    layer->AddState(core::MakeUnique<AnimationGraphState>(core::DefaultAllocator(), u8"idle", &borrowed));
    EXPECT_FALSE(layer->GetState(0)->OwnsNode());
    EXPECT_EQ(layer->FindStateIndex(u8"idle"), 0);
    EXPECT_EQ(layer->FindStateIndex(u8"walk"), -1);
    EXPECT_EQ(layer->GetState(1), nullptr);
    // The cast does the work of std::move and hands the layer to the graph, so the checks made
    // through the local pointer come before it.
    EXPECT_EQ(graph->AddLayer(static_cast<core::UniquePtr<AnimationLayer>&&>(layer)), 0);
}

} // namespace
} // namespace foundation::animation
