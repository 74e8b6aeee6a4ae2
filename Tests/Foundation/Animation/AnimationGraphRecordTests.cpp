// The animation graph record: both serializer forms, a graph built from it
// through the resource manager, and a player that outlives the manager's
// hold on the clips the graph bound.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationFactories.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/AnimationResource.h"
#include "Support/CookedAssets.h"
#include "Support/StoredRecords.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace foundation::animation
{
namespace
{

using ::foundation::testing::Form;
using ::foundation::testing::ReadRecord;
using ::foundation::testing::WriteRecord;

// Both asset tests bind the graph by this id, and the fixture authors the record under it. The low
// words differ between graph, clips and skeleton, so no two records here share an id.
core::Guid const kGraphId{0xA41A'0000'0000'0002ull, 0x0000'0000'0000'0001ull};
// Order matters: the fixture authors clip i with its bone at x = i + 1, so these are A at 1, B at
// 2 and C at 3. The expected poses further down are computed from those numbers.
core::Guid const kClipIds[3] = {{0xA41A'0000'0000'0002ull, 0x0000'0000'0000'00A0ull},
                                {0xA41A'0000'0000'0002ull, 0x0000'0000'0000'00B0ull},
                                {0xA41A'0000'0000'0002ull, 0x0000'0000'0000'00C0ull}};
// A skeleton record: never a clip.
core::Guid const kBonesId{0xA41A'0000'0000'0002ull, 0x0000'0000'0000'0050ull};

using rigs::ArrayOf;
using rigs::TextOf;
using rigs::VectorOf;

// Fields not set here keep the defaults of GraphStateData. The graph test leans on that: idle
// never sets loop yet must come out looping, and a state whose clipRef stays unset must end up
// with no clip.
GraphStateData State(char8_t const* name, u8 kind)
{
    GraphStateData state;
    state.name = String(name);
    state.node.kind = kind;
    return state;
}

// Three parameters with two types; a base layer of a clip state, a 1D tree
// with unsorted thresholds, a 2D tree short of positions, a kind-7 state
// and states naming no clip and a skeleton; an additive masked layer.
AnimationGraphSource GraphRecord()
{
    AnimationGraphSource record;
    record.paramNames = ArrayOf<String>({String(u8"speed"), String(u8"mode"), String(u8"lean")});
    // The value arrays are deliberately shorter than the three names. The build test expects a
    // missing type to become Float and a missing number to become zero, so lean, with no type,
    // float or int entry, is a Float at 0 that still takes its bool of 1.
    record.paramTypes = ArrayOf<u8>({0, 1});
    record.paramFloats = ArrayOf<float>({0.5f});
    record.paramInts = ArrayOf<i32>({0, 3});
    record.paramBools = ArrayOf<u8>({0, 1, 1});

    GraphLayerData& base = record.layers.EmplaceBack();
    base.name = String(u8"base");
    GraphStateData idle = State(u8"idle", 0);
    idle.node.clipRef = kClipIds[0];
    idle.speed = 1.5f;
    base.states.PushBack(idle);
    GraphStateData move = State(u8"move", 1);
    move.loop = false;
    move.node.paramIndex = 0;
    // Thresholds and clips pair up by position before any sorting: A at 1.0, B at 0.0, C at 0.5.
    // The built tree must hold them as B, C, A, so a sort that moved thresholds without their
    // clips would show.
    move.node.entryThresholds = ArrayOf<float>({1.0f, 0.0f, 0.5f});
    move.node.entryClips = ArrayOf<core::Guid>({kClipIds[0], kClipIds[1], kClipIds[2]});
    base.states.PushBack(move);
    GraphStateData strafe = State(u8"strafe", 2);
    strafe.node.paramIndexX = 0;
    strafe.node.paramIndexY = 2;
    // One position for two clips. The second entry must still be built, and it lands at the
    // origin.
    strafe.node.entryPositions = ArrayOf<core::Float2>({{1.0f, 0.5f}});
    strafe.node.entryClips = ArrayOf<core::Guid>({kClipIds[1], kClipIds[2]});
    base.states.PushBack(strafe);
    // Kind 7 matches none of the three node kinds used above. The build test expects it to become
    // a clip state that still plays its clipRef, B.
    GraphStateData odd = State(u8"odd", 7);
    odd.node.clipRef = kClipIds[1];
    base.states.PushBack(odd);
    base.states.PushBack(State(u8"nothing", 0));
    GraphStateData bones = State(u8"bones", 0);
    bones.node.clipRef = kBonesId;
    base.states.PushBack(bones);
    GraphTransitionData& go = base.transitions.EmplaceBack();
    go.src = 0;
    go.dst = 1;
    go.duration = 0.1f;
    go.hasExitTime = true;
    go.exitTime = 0.75f;
    go.priority = 2;
    go.conditions.PushBack({0, u8(ComparisonOp::Greater), 0.2f});
    // Operator code 9 is carried through the build unchanged rather than replaced or dropped; the
    // build test reads it back as 9.
    go.conditions.PushBack({1, 9, -1.0f});
    GraphTransitionData& back = base.transitions.EmplaceBack();
    back.src = -1;
    back.dst = 0;
    // Parameter 1 starts at the int 3, so this equality with 4 does not hold with the record's
    // starting values.
    back.conditions.PushBack({1, u8(ComparisonOp::Equal), 4.0f});

    GraphLayerData& upper = record.layers.EmplaceBack();
    upper.name = String(u8"upper");
    upper.defaultState = 0;
    upper.blendMode = 5;
    upper.weight = 0.5f;
    // Two weights lie outside 0 to 1 on purpose. The serializer must return them untouched, while
    // the built mask must hold 1.0, 0.0 and 0.3.
    upper.maskWeights = ArrayOf<float>({1.5f, -0.2f, 0.3f});
    GraphStateData lean = State(u8"lean", 0);
    lean.node.clipRef = kClipIds[2];
    upper.states.PushBack(lean);
    return record;
}

// Returns void because the fatal ASSERT macros need it. Such a failure leaves this helper alone,
// not its caller, so the size checks protect the indexing here while the caller goes on to the
// next state.
void ExpectSameNode(GraphNodeData const& a, GraphNodeData const& b)
{
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_TRUE(a.clipRef == b.clipRef);
    EXPECT_EQ(a.paramIndex, b.paramIndex);
    EXPECT_EQ(a.paramIndexX, b.paramIndexX);
    EXPECT_EQ(a.paramIndexY, b.paramIndexY);
    EXPECT_EQ(VectorOf(a.entryThresholds), VectorOf(b.entryThresholds));
    ASSERT_EQ(a.entryPositions.Size(), b.entryPositions.Size());
    for (usize i = 0; i < a.entryPositions.Size(); ++i)
        EXPECT_TRUE(a.entryPositions[i].x == b.entryPositions[i].x && a.entryPositions[i].y == b.entryPositions[i].y);
    ASSERT_EQ(a.entryClips.Size(), b.entryClips.Size());
    for (usize i = 0; i < a.entryClips.Size(); ++i)
        EXPECT_TRUE(a.entryClips[i] == b.entryClips[i]) << i;
}

// Floats are compared exactly, so the text form has to print enough digits to restore values such
// as 0.1f bit for bit. A NaN would fail against itself, which rules out using this on a record
// that holds one. Each fatal size check comes before the loop that indexes both sides.
void ExpectSameRecord(AnimationGraphSource const& a, AnimationGraphSource const& b)
{
    ASSERT_EQ(a.paramNames.Size(), b.paramNames.Size());
    for (usize i = 0; i < a.paramNames.Size(); ++i)
        EXPECT_EQ(TextOf(a.paramNames[i]), TextOf(b.paramNames[i]));
    EXPECT_EQ(VectorOf(a.paramTypes), VectorOf(b.paramTypes));
    EXPECT_EQ(VectorOf(a.paramFloats), VectorOf(b.paramFloats));
    EXPECT_EQ(VectorOf(a.paramInts), VectorOf(b.paramInts));
    EXPECT_EQ(VectorOf(a.paramBools), VectorOf(b.paramBools));
    ASSERT_EQ(a.layers.Size(), b.layers.Size());
    for (usize l = 0; l < a.layers.Size(); ++l)
    {
        GraphLayerData const& x = a.layers[l];
        GraphLayerData const& y = b.layers[l];
        EXPECT_EQ(TextOf(x.name), TextOf(y.name));
        EXPECT_EQ(x.defaultState, y.defaultState);
        EXPECT_EQ(x.blendMode, y.blendMode);
        EXPECT_EQ(x.weight, y.weight);
        EXPECT_EQ(VectorOf(x.maskWeights), VectorOf(y.maskWeights));
        ASSERT_EQ(x.states.Size(), y.states.Size());
        for (usize s = 0; s < x.states.Size(); ++s)
        {
            EXPECT_EQ(TextOf(x.states[s].name), TextOf(y.states[s].name));
            EXPECT_EQ(x.states[s].speed, y.states[s].speed);
            EXPECT_EQ(x.states[s].loop, y.states[s].loop);
            ExpectSameNode(x.states[s].node, y.states[s].node);
        }
        ASSERT_EQ(x.transitions.Size(), y.transitions.Size());
        for (usize t = 0; t < x.transitions.Size(); ++t)
        {
            GraphTransitionData const& p = x.transitions[t];
            GraphTransitionData const& q = y.transitions[t];
            EXPECT_EQ(p.src, q.src);
            EXPECT_EQ(p.dst, q.dst);
            EXPECT_EQ(p.duration, q.duration);
            EXPECT_EQ(p.hasExitTime, q.hasExitTime);
            EXPECT_EQ(p.exitTime, q.exitTime);
            EXPECT_EQ(p.priority, q.priority);
            ASSERT_EQ(p.conditions.Size(), q.conditions.Size());
            for (usize c = 0; c < p.conditions.Size(); ++c)
            {
                EXPECT_EQ(p.conditions[c].paramIndex, q.conditions[c].paramIndex);
                EXPECT_EQ(p.conditions[c].op, q.conditions[c].op);
                EXPECT_EQ(p.conditions[c].threshold, q.conditions[c].threshold);
            }
        }
    }
}

class AnimationGraphRecordForms : public ::testing::TestWithParam<Form>
{
};

// Writes the record, reads it into a default one and compares field by field, once per form. The
// XML run also pins the layout of the text, which a round trip alone cannot see, since a reader
// and writer that changed together would still agree.
TEST_P(AnimationGraphRecordForms, EveryFieldComesBackIncludingTheNodeKeysAfterLoop)
{
    AnimationGraphSource written = GraphRecord();
    std::vector<core::u8> const bytes = WriteRecord(GetParam(), written);
    AnimationGraphSource read;
    ASSERT_EQ(ReadRecord(GetParam(), bytes, read), core::ErrorCode::Ok);
    ExpectSameRecord(read, written);
    if (GetParam() == Form::Xml)
    {
        std::string const text(bytes.begin(), bytes.end());
        // find gives the first match, so this compares the first loop key with the first kind key:
        // the node's fields must follow the state's own.
        usize const loop = text.find("loop");
        ASSERT_NE(loop, std::string::npos);
        EXPECT_LT(loop, text.find("kind"));
        // The node's fields sit directly in the state. Neither a quoted key nor an element named
        // node may appear, and the message is cut to 2000 characters to keep a failure readable.
        EXPECT_EQ(text.find("\"node\""), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find("<node"), std::string::npos) << text.substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, AnimationGraphRecordForms, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

// A one-second looping clip moving bone 0 to x = `x`, with a single event.
AnimationClipSource ClipRecord(char8_t const* name, float x)
{
    AnimationClipSource record;
    record.name = String(name);
    record.duration = 1.0f;
    record.isLooping = true;
    record.trackBone = ArrayOf<i32>({0});
    record.trackKind = ArrayOf<u8>({0});
    record.trackInterp = ArrayOf<u8>({0});
    // Start and count select a track's run in the shared key arrays: here one key from index 0.
    // With a single key the clip holds the same x at whatever time it is sampled, so the pose
    // tests need not care about the clip's time.
    record.trackStart = ArrayOf<u32>({0});
    record.trackCount = ArrayOf<u32>({1});
    record.keyTimes = ArrayOf<float>({0.0f});
    record.keyValues = ArrayOf<Float4>({{x, 0.0f, 0.0f, 0.0f}});
    return record;
}

// Authors three clips, a skeleton and the graph for each test, then hands out a loader over the
// database they were written to. A test calls Loader after SetUp has run, so the records are
// already in place when the database is opened.
class AnimationGraphAsset : public ::foundation::testing::CookedAssetTest
{
protected:
    void SetUp() override
    {
        // The base class provides Author and OpenDatabase, so its own setup runs before anything
        // is authored.
        CookedAssetTest::SetUp();
        kAnimationResourceModule.RegisterTypes();
        char8_t const* const names[3] = {u8"A", u8"B", u8"C"};
        for (int i = 0; i < 3; ++i)
        {
            AnimationClipSource clip = ClipRecord(names[i], float(i + 1));
            Author(kClipIds[i], reinterpret_cast<char const*>(names[i]), clip);
        }
        SkeletonSource skeleton;
        skeleton.boneNames = ArrayOf<String>({String(u8"root")});
        skeleton.parentIndices = ArrayOf<i32>({-1});
        // A valid record of another type. The state named bones refers to this id as if it were a
        // clip, and the build must give it a null clip instead of treating a skeleton as one.
        Author(kBonesId, "Skeleton", skeleton);
        AnimationGraphSource graph = GraphRecord();
        Author(kGraphId, "Graph", graph);
    }
    ::foundation::testing::AssetLoader Loader()
    {
        return ::foundation::testing::AssetLoader(OpenDatabase(), {&kAnimationResourceModule}, m_services);
    }
    // Kept in the fixture rather than in Loader, so it outlives the loader, which is a local of
    // the test body.
    resource::ResourceServiceTable m_services;
};

// Turns a missing clip into the text "null", so bound and unbound states can share one table of
// expected names. The authored clips have one-letter names, so the two cannot be confused.
std::string ClipName(AnimationClip const* clip)
{
    return clip != nullptr ? TextOf(clip->Name()) : std::string("null");
}

// Loads the graph through the manager and checks how the build treats short arrays, unsorted
// thresholds, unknown codes and bad references. No state is dropped: the record's six base states
// must keep their indices, because transitions refer to them by index.
TEST_P(AnimationGraphAsset, TheGraphIsBuiltAsTheRecordSays)
{
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<AnimationGraph> const proxy = loader.manager.Bind<AnimationGraph>(kGraphId);
    AnimationGraph* const graph = proxy.Get();
    ASSERT_NE(graph, nullptr);

    struct ParameterCase
    {
        AnimationParameterType type;
        float floatValue;
        int intValue;
        bool boolValue;
    };
    // Each row is what the record's arrays give at that index, with zero or Float where an array
    // has run out. Mode keeps both its int 3 and its bool true: the slots are filled regardless of
    // the parameter's type.
    ParameterCase const parameters[] = {{AnimationParameterType::Float, 0.5f, 0, false},
                                        {AnimationParameterType::Int, 0.0f, 3, true},
                                        {AnimationParameterType::Float, 0.0f, 0, true}};
    ASSERT_EQ(graph->Parameters().Size(), 3u);
    for (usize i = 0; i < 3; ++i)
    {
        AnimationGraphParameter const& p = graph->Parameters()[i];
        EXPECT_EQ(p.type, parameters[i].type) << i;
        EXPECT_EQ(p.floatValue, parameters[i].floatValue) << i;
        EXPECT_EQ(p.intValue, parameters[i].intValue) << i;
        EXPECT_EQ(p.boolValue, parameters[i].boolValue) << i;
    }
    EXPECT_EQ(graph->FindParameter(u8"lean"), 2);

    ASSERT_EQ(graph->Layers().Size(), 2u);
    AnimationLayer const& base = *graph->Layers()[0];
    ASSERT_EQ(base.States().Size(), 6u);
    AnimationGraphState const& idle = *base.GetState(0);
    EXPECT_EQ(idle.speed, 1.5f);
    EXPECT_TRUE(idle.loop);
    // The type is checked fatally before the static_cast, which does no check of its own; a node
    // of another type would otherwise be read as a ClipStateNode.
    ASSERT_EQ(idle.Node()->Type(), int(StateNodeType::Clip));
    EXPECT_EQ(ClipName(static_cast<ClipStateNode const*>(idle.Node())->Clip()), "A");

    AnimationGraphState const& move = *base.GetState(1);
    EXPECT_FALSE(move.loop);
    ASSERT_EQ(move.Node()->Type(), int(StateNodeType::BlendTree1D));
    auto const& tree1 = *static_cast<BlendTree1D const*>(move.Node());
    EXPECT_EQ(tree1.paramIndex, 0);
    ASSERT_EQ(tree1.Entries().Size(), 3u);
    std::pair<float, std::string> const sorted[] = {{0.0f, "B"}, {0.5f, "C"}, {1.0f, "A"}};
    for (usize i = 0; i < 3; ++i)
    {
        EXPECT_EQ(tree1.Entries()[i].threshold, sorted[i].first) << i;
        EXPECT_EQ(ClipName(tree1.Entries()[i].clip), sorted[i].second) << i;
    }

    ASSERT_EQ(base.GetState(2)->Node()->Type(), int(StateNodeType::BlendTree2D));
    auto const& tree2 = *static_cast<BlendTree2D const*>(base.GetState(2)->Node());
    EXPECT_EQ(tree2.paramIndexX, 0);
    EXPECT_EQ(tree2.paramIndexY, 2);
    ASSERT_EQ(tree2.Entries().Size(), 2u);
    EXPECT_EQ(tree2.Entries()[0].position.x, 1.0f);
    // The record gave no position for this entry, so both coordinates fall back to zero while the
    // clip, C, is kept.
    EXPECT_EQ(tree2.Entries()[1].position.x, 0.0f);
    EXPECT_EQ(tree2.Entries()[1].position.y, 0.0f);
    EXPECT_EQ(ClipName(tree2.Entries()[1].clip), "C");

    struct ClipStateCase
    {
        int state;
        char const* clip;
    };
    // State 3 has the unknown kind 7 and still gets B. State 4 names no clip and state 5 names the
    // skeleton; both stay clip states with a null clip, so the player always finds a node there.
    ClipStateCase const clipStates[] = {{3, "B"}, {4, "null"}, {5, "null"}};
    for (ClipStateCase const& c : clipStates)
    {
        IAnimationStateNode const* const node = base.GetState(c.state)->Node();
        ASSERT_EQ(node->Type(), int(StateNodeType::Clip)) << c.state;
        EXPECT_EQ(ClipName(static_cast<ClipStateNode const*>(node)->Clip()), c.clip) << c.state;
    }

    ASSERT_EQ(base.Transitions().Size(), 2u);
    AnimationGraphTransition const& go = *base.Transitions()[0];
    EXPECT_EQ(go.source, 0);
    EXPECT_EQ(go.destination, 1);
    EXPECT_EQ(go.duration, 0.1f);
    EXPECT_TRUE(go.hasExitTime);
    EXPECT_EQ(go.exitTime, 0.75f);
    EXPECT_EQ(go.priority, 2);
    ASSERT_EQ(go.Conditions().Size(), 2u);
    EXPECT_EQ(go.Conditions()[0].op, ComparisonOp::Greater);
    EXPECT_EQ(go.Conditions()[0].threshold, 0.2f);
    EXPECT_EQ(int(go.Conditions()[1].op), 9);
    EXPECT_EQ(base.Transitions()[1]->source, -1);
    EXPECT_EQ(base.Mask(), nullptr);

    AnimationLayer const& upper = *graph->Layers()[1];
    // The record's blend mode is 5. The check asks just that it does not count as Override, since
    // the pose test relies on this layer adding to the base.
    EXPECT_NE(upper.blendMode, int(LayerBlendMode::Override));
    EXPECT_EQ(upper.weight, 0.5f);
    ASSERT_NE(upper.Mask(), nullptr);
    Span<float const> const weights = upper.Mask()->Weights();
    EXPECT_EQ(std::vector<float>(weights.begin(), weights.end()), (std::vector<float>{1.0f, 0.0f, 0.3f}));

    // idle, three of move, two of strafe, odd and lean.
    EXPECT_EQ(graph->HeldClipCount(), 8u);
}

// The graph must hold its own references to the clips it bound. The clips are evicted and
// collected after the player is built but before its first update, so a graph that relied on the
// manager's hold would sample freed memory.
TEST_P(AnimationGraphAsset, APlayerKeepsSamplingAfterTheManagerCollectedTheClips)
{
    ::foundation::testing::AssetLoader loader = Loader();
    resource::Proxy<AnimationGraph> const proxy = loader.manager.Bind<AnimationGraph>(kGraphId);
    AnimationGraph* const graph = proxy.Get();
    ASSERT_NE(graph, nullptr);
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(3);
    // The player is given the graph and skeleton by reference, so both are declared before it and
    // are destroyed after it.
    AnimationGraphPlayer player(*graph, *skeleton);

    for (core::Guid const& id : kClipIds)
        loader.manager.Evict(id);
    // Shows that eviction really put something in the graveyard; without this, the zero count
    // after collecting would prove nothing.
    EXPECT_GT(loader.manager.GraveyardCount(), 0u);
    for (int i = 0; i < 9; ++i)
        loader.manager.CollectGarbage();
    EXPECT_EQ(loader.manager.GraveyardCount(), 0u);

    // The base layer plays A (x = 1); the additive upper layer adds C's
    // offset (3) with weight 0.5 through the mask's 1.0 at bone 0.
    player.Update(0.1f);
    EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 1.0f + 0.5f * 3.0f, 1e-5f);
    // The move tree at speed 0.25: halfway between B (2) and C (3).
    player.ForceState(1, 0);
    // The parameter starts at 0.5, where the tree would play C alone and the sum would be 3 + 1.5
    // = 4.5. At 0.25 it is 2.5 + 1.5 = 4.0, so the check also proves that the new value reached
    // the tree.
    player.SetFloat(u8"speed", 0.25f);
    player.Update(0.1f);
    EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 2.5f + 1.5f, 1e-5f);
}

// Every index out of range, a node kind no builder knows, a condition code
// beyond the table, a transition cycle of zero-length fades and a NaN speed:
// all carried into the graph, which then plays without a fault.
AnimationGraphSource WildRecord()
{
    AnimationGraphSource record = GraphRecord();
    GraphLayerData& base = record.layers[0];
    // Starts the base layer in state 1, which is on the zero-length cycle added below.
    base.defaultState = 1;
    base.states[0].node.kind = 200;
    base.states[1].node.paramIndex = 77;
    base.states[2].node.paramIndexX = -5;
    base.states[2].node.paramIndexY = 1 << 30;
    base.states[3].speed = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 2; ++i)
    {
        // Adds 0 to 1 and 1 to 0, both without conditions, and a transition without conditions
        // always passes. A player that kept following transitions until none applied would never
        // return from Update.
        GraphTransitionData& hop = base.transitions.EmplaceBack();
        hop.src = i;
        hop.dst = 1 - i;
        hop.duration = 0.0f;
    }
    GraphTransitionData& away = base.transitions.EmplaceBack();
    away.src = -1;
    // The layer has six states, so 42 names none. The conditions below likewise use parameter
    // indices below and above the three that exist.
    away.dst = 42;
    away.priority = -1;
    away.conditions.PushBack({-3, u8(ComparisonOp::Less), 1.0f});
    away.conditions.PushBack({1 << 20, 9, 0.0f});
    record.layers[1].defaultState = -7;
    // Two weights for the three-bone skeleton that Play builds, the first of them NaN, so the mask
    // is both too short and not a number at the root.
    record.layers[1].maskWeights = ArrayOf<float>({std::numeric_limits<float>::quiet_NaN(), 0.5f});
    return record;
}

// Drives one player through the graph and checks what must hold for any graph, even one with no
// layers. A fatal failure returns from here only, so the caller has to ask HasFatalFailure.
void Play(AnimationGraph& graph)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildChain(3);
    AnimationGraphPlayer player(graph, *skeleton);
    // A normal step, a long one, a backward one and a huge one, then a normal step again on the
    // same player, to show that the extreme values left no lasting damage in its state.
    for (float const dt : {0.016f, 0.5f, -1.0f, 1e30f, 0.016f})
    {
        // The same numbers also go into parameter 0, so -1 and 1e30 reach whatever reads it. A
        // graph built from an early cut may have no parameter 0 at all, and the call must cope
        // with that.
        player.SetFloat(0, dt);
        player.Update(dt);
        for (usize layer = 0; layer < graph.Layers().Size(); ++layer)
        {
            float const t = player.GetCurrentNormalizedTime(int(layer));
            // NaN fails both comparisons, so this rejects it along with values out of range.
            ASSERT_TRUE(t >= 0.0f && t <= 1.0f) << t;
        }
        // One matrix per skeleton bone, however many layers the graph has.
        ASSERT_EQ(player.GetSkinningMatrices().Size(), 3u);
    }
}

// Cut after every byte, the record never reads as sound; whatever part of it
// was read builds a graph that plays, and the whole record plays too.
TEST_P(AnimationGraphAsset, ARecordCutAnywhereIsRefusedAndWhatWasReadStillPlays)
{
    ::foundation::testing::AssetLoader loader = Loader();
    AnimationGraphSource wild = WildRecord();
    std::vector<core::u8> const bytes = WriteRecord(GetParam(), wild);
    // Runs from the empty input to the full length inclusive, so n bytes give n + 1 rounds and the
    // last one is the whole record.
    for (usize cut = 0; cut <= bytes.size(); ++cut)
    {
        // A fresh record each round, so nothing read at an earlier cut can fill in for what this
        // one lost.
        AnimationGraphSource read;
        core::ErrorCode const status =
            ReadRecord(GetParam(), std::vector<core::u8>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)), read);
        if (cut < bytes.size())
            ASSERT_NE(status, core::ErrorCode::Ok) << "cut after " << cut << " of " << bytes.size();
        else
            ASSERT_EQ(status, core::ErrorCode::Ok);
        core::RefPtr<AnimationGraph> const graph = core::MakeRef<AnimationGraph>(core::DefaultAllocator());
        // Built even when the read was refused: a partly filled record must still give a usable
        // graph. Calling BuildInto directly skips the manager's load of the graph itself but still
        // resolves clips through it.
        read.BuildInto(loader.manager, *graph);
        Play(*graph);
        // Picks up a fatal failure from inside Play, names the cut that caused it and stops, so
        // that one fault is not reported again for each later length.
        if (HasFatalFailure())
        {
            ADD_FAILURE() << "cut after " << cut << " of " << bytes.size();
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, AnimationGraphAsset, ::testing::Values(Form::Xml, Form::Binary),
                         ::foundation::testing::FormName);

} // namespace
} // namespace foundation::animation
