// The graph's blends, fades and root motion against closed forms worked out
// apart in double precision: inverse-distance weights, fade weights over
// uneven frames, additive layers as rotation algebra, and root motion as
// whole loops of the clip's motion composed over any split of the time.
#include "AnimationRigs.h"
#include "Foundation/Animation/AnimationGraphPlayer.h"
#include "Foundation/Animation/AnimationPlayer.h"
#include "Foundation/Animation/PoseOverlay.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace foundation::animation
{
namespace
{

struct Rig
{
    Rig() : skeleton(rigs::BuildChain(3)), graph(core::MakeRef<AnimationGraph>(core::DefaultAllocator())) {}

    AnimationLayer& AddLayer()
    {
        int const index = graph->AddLayer(core::MakeUnique<AnimationLayer>(core::DefaultAllocator(), u8"layer"));
        return *graph->Layers()[usize(index)];
    }

    // A clip holding bone 0 at `position`, turned by `rotation`.
    AnimationClip* Clip(Float3 position, Quaternion rotation = Quaternion::Identity, float duration = 1.0f)
    {
        core::RefPtr<AnimationClip> clip = rigs::MakeClip(duration, true);
        rigs::AddKeys(*clip->GetOrCreatePositionTrack(0), {{0.0f, position}});
        rigs::AddKeys(*clip->GetOrCreateRotationTrack(0), {{0.0f, rotation}});
        AnimationClip* const raw = clip.Get();
        graph->HoldClip(static_cast<core::RefPtr<AnimationClip>&&>(clip));
        return raw;
    }

    AnimationGraphState& AddState(AnimationLayer& layer, core::UniquePtr<IAnimationStateNode> node)
    {
        int const index = layer.AddState(core::MakeUnique<AnimationGraphState>(
            core::DefaultAllocator(), u8"state", static_cast<core::UniquePtr<IAnimationStateNode>&&>(node)));
        return *layer.GetState(index);
    }

    AnimationGraphState& AddClipState(AnimationLayer& layer, AnimationClip* clip)
    {
        return AddState(layer, core::MakeUnique<ClipStateNode>(core::DefaultAllocator(), clip));
    }

    core::RefPtr<Skeleton> skeleton;
    core::RefPtr<AnimationGraph> graph;
};

struct Point
{
    double x, y;
};

// Inverse-distance weights normalised to a sum of 1, in double precision.
std::vector<double> InverseDistanceWeights(Point v, std::vector<Point> const& at)
{
    std::vector<double> w;
    double sum = 0.0;
    for (Point const& p : at)
    {
        w.push_back(1.0 / std::hypot(v.x - p.x, v.y - p.y));
        sum += w.back();
    }
    for (double& x : w)
        x /= sum;
    return w;
}

TEST(BlendTree2DClosedForm, ThePoseIsTheInverseDistanceMeanAtAnyScale)
{
    // The fourth entry has no clip: it takes a weight, and the mean is taken
    // over the entries that were sampled.
    std::vector<Point> const at = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<Float3> const held = {{0, 0, 0}, {3, 1, 0}, {-2, 0, 4}};
    // The last two lie so far out that a squared distance leaves float range.
    Point const values[] = {{0.2, 0.3}, {0.5, 0.5}, {-1, 2}, {0.9, 0.05}, {2e19, 2e19}, {-3e25, 1e25}};
    for (Point const v : values)
    {
        Rig rig;
        BlendTree2D tree;
        for (usize i = 0; i < at.size(); ++i)
            tree.AddEntry(float(at[i].x), float(at[i].y), i < held.size() ? rig.Clip(held[i]) : nullptr);
        tree.blendValueX = float(v.x);
        tree.blendValueY = float(v.y);
        std::vector<double> const w = InverseDistanceWeights({double(float(v.x)), double(float(v.y))}, at);
        double sampled = 0.0;
        for (usize i = 0; i < held.size(); ++i)
            sampled += w[i];
        Float3 expected{};
        for (usize i = 0; i < held.size(); ++i)
            expected = expected + held[i] * float(w[i] / sampled);
        std::vector<Transform> out(3);
        out[0].position = {99, 99, 99};
        tree.Evaluate(*rig.skeleton, 0.5f, rigs::SpanOf(out));
        EXPECT_TRUE(rigs::Near(out[0].position, expected, 1e-4f)) << v.x << ", " << v.y;
        // Durations 1 s each: the weighted mean is 1 s whatever the weights.
        EXPECT_NEAR(tree.Duration(), 1.0f, 1e-5f) << v.x << ", " << v.y;
    }
}

// Fade weight after each of several uneven frames: elapsed over duration,
// clamped, and the fade over in the frame whose sum reaches the duration.
TEST(AnimationGraphClosedForm, CrossFadeWeightFollowsElapsedTimeOverUnevenFrames)
{
    Rig rig;
    AnimationLayer& layer = rig.AddLayer();
    rig.AddClipState(layer, rig.Clip({0, 0, 0}));
    rig.AddClipState(layer, rig.Clip({1, 0, 0}));
    int const go = rig.graph->AddParameter(u8"go", AnimationParameterType::Bool);
    auto transition = core::MakeUnique<AnimationGraphTransition>(core::DefaultAllocator());
    transition->source = 0;
    transition->destination = 1;
    transition->duration = 0.3f;
    transition->AddBoolCondition(go, true);
    layer.AddTransition(static_cast<core::UniquePtr<AnimationGraphTransition>&&>(transition));
    AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
    player.Update(0.02f);
    player.SetBool(go, true);
    double elapsed = 0.0;
    for (float const dt : {0.016f, 0.05f, 0.0011f, 0.1f, 0.0333f, 0.2f, 0.01f})
    {
        player.Update(dt);
        elapsed += dt;
        double const w = std::min(elapsed / 0.3, 1.0);
        EXPECT_NEAR(player.GetLocalPoses()[0].position.x, w, 1e-5) << elapsed;
        EXPECT_EQ(player.IsTransitioning(0), elapsed < 0.3 - 1e-6) << elapsed;
    }
}

struct Turn
{
    double w, x, y, z;
};

Turn Hamilton(Turn a, Turn b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Turn AboutAxis(double x, double y, double z, double angle)
{
    double const n = std::sqrt(x * x + y * y + z * z);
    double const s = std::sin(angle / 2) / n;
    return {std::cos(angle / 2), x * s, y * s, z * s};
}

Quaternion ToFloat(Turn t)
{
    return {float(t.x), float(t.y), float(t.z), float(t.w)};
}

// An additive layer whose pose is the bind turned further by an angle about
// an axis in the parent's frame adds that fraction of the turn, before the
// base pose's own rotation, whatever the base and the bind are.
TEST(AnimationGraphClosedForm, AnAdditiveLayerAddsItsShareOfTheTurnFromTheBind)
{
    Turn const bind = AboutAxis(1, 0, 0, 0.4);
    Turn const base = AboutAxis(0, 0, 1, 0.3);
    struct Case
    {
        double angle;
        float weight;
    };
    Case const cases[] = {{1.0, 1.0f}, {1.0, 0.5f}, {2.9, 0.25f}, {0.02, 0.5f}, {-1.7, 0.8f}};
    for (Case const& c : cases)
    {
        Rig rig;
        rig.skeleton->Bones()[0].localBind.rotation = ToFloat(bind);
        rig.skeleton->Bones()[0].localBind.position = {1, 2, 3};
        Turn const extra = AboutAxis(0, 1, 0, c.angle);
        AnimationLayer& lower = rig.AddLayer();
        rig.AddClipState(lower, rig.Clip({0.5f, 0, 0}, ToFloat(base)));
        AnimationLayer& upper = rig.AddLayer();
        upper.blendMode = int(LayerBlendMode::Additive);
        upper.weight = c.weight;
        rig.AddClipState(upper, rig.Clip({1.4f, 1, 5}, ToFloat(Hamilton(extra, bind))));
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        player.Update(0.1f);
        Turn const expected = Hamilton(AboutAxis(0, 1, 0, c.angle * c.weight), base);
        Transform const& got = player.GetLocalPoses()[0];
        EXPECT_TRUE(rigs::SameRotation(got.rotation, ToFloat(expected), 2e-5f)) << c.angle << " at " << c.weight;
        // The offset from the bind, (0.4, -1, 2), added at the layer's weight.
        Float3 const offset = Float3{0.4f, -1.0f, 2.0f} * c.weight;
        EXPECT_TRUE(rigs::Near(got.position, Float3{0.5f, 0, 0} + offset, 1e-5f)) << c.angle << " at " << c.weight;
    }
}

// Planar motion: x and z in metres and a heading, composed as the players
// compose root motion (the later step turned by the heading so far).
struct Motion
{
    double x = 0, z = 0, yaw = 0;
};

Motion Then(Motion a, Motion b)
{
    return {a.x + b.x * std::cos(a.yaw) + b.z * std::sin(a.yaw), a.z - b.x * std::sin(a.yaw) + b.z * std::cos(a.yaw),
            a.yaw + b.yaw};
}

Motion Inverse(Motion m)
{
    return Then({0, 0, -m.yaw}, {-m.x, -m.z, 0});
}

// The root's curve: position and heading at fractions of the clip.
struct Key
{
    double at, x, z, yaw;
};
std::vector<Key> const kCurve = {{0.0, 0, 0, 0}, {0.5, 0.3, 0.8, 0.6}, {1.0, 0.2, 1.5, 1.1}};

Key CurveAt(double f)
{
    for (usize i = 1; i < kCurve.size(); ++i)
        if (f <= kCurve[i].at)
        {
            Key const& a = kCurve[i - 1];
            Key const& b = kCurve[i];
            double const s = (f - a.at) / (b.at - a.at);
            return {f, a.x + (b.x - a.x) * s, a.z + (b.z - a.z) * s, a.yaw + (b.yaw - a.yaw) * s};
        }
    return kCurve.back();
}

// The motion from the clip's start to fraction f, in the heading at the start.
Motion FromStart(double f)
{
    Key const k = CurveAt(f);
    return {k.x, k.z, k.yaw};
}

// The motion over `passes` passes of the clip from its start, whole loops
// and a remainder, backward passes undoing forward ones.
Motion OverPasses(double passes)
{
    double const whole = std::floor(passes);
    Motion loop = FromStart(1.0);
    if (whole < 0)
        loop = Inverse(loop);
    Motion result;
    for (double i = 0; i < std::fabs(whole); ++i)
        result = Then(result, loop);
    return Then(result, FromStart(passes - whole));
}

core::RefPtr<AnimationClip> WalkingClip(float duration)
{
    core::RefPtr<AnimationClip> clip = rigs::MakeClip(duration, true);
    for (Key const& k : kCurve)
    {
        clip->rootMotion.times.PushBack(float(k.at * duration));
        clip->rootMotion.positions.PushBack({float(k.x), 0.0f, float(k.z)});
        clip->rootMotion.yaws.PushBack(float(k.yaw));
    }
    clip->rootMotion.horizontal = true;
    clip->rootMotion.yaw = true;
    return clip;
}

std::vector<float> const kUnevenFrames = {0.013f, 0.37f, 1.9f, 0.05f, 0.61f, 0.0007f, 2.75f, 0.016f, 0.4f};

TEST(RootMotionClosedForm, AccumulatedMotionIsTheClipsLoopsComposedOverAnySplitOfTheTime)
{
    for (float const speed : {1.0f, 1.7f, -1.3f})
    {
        float const duration = 0.8f;
        double played = 0.0;
        core::RefPtr<AnimationClip> clip = WalkingClip(duration);

        Rig rig;
        AnimationLayer& layer = rig.AddLayer();
        rig.AddClipState(layer, clip.Get()).speed = speed;
        AnimationGraphPlayer graphPlayer(*rig.graph, *rig.skeleton);
        AnimationPlayer clipPlayer(*rig.skeleton);
        clipPlayer.speed = speed;
        clipPlayer.Play(clip.Get(), true);

        // Each consumed delta starts at the heading reached by the one before.
        Motion graphTotal;
        Motion clipTotal;
        for (float const dt : kUnevenFrames)
        {
            graphPlayer.Update(dt);
            clipPlayer.Update(dt);
            played += double(dt) * speed / duration;
            Motion const expected = OverPasses(played);
            RootMotionDelta const g = graphPlayer.ConsumeRootMotion();
            RootMotionDelta const c = clipPlayer.ConsumeRootMotion();
            graphTotal = Then(graphTotal, {g.translation.x, g.translation.z, g.yaw});
            clipTotal = Then(clipTotal, {c.translation.x, c.translation.z, c.yaw});
            for (Motion const& got : {graphTotal, clipTotal})
            {
                EXPECT_NEAR(got.x, expected.x, 1e-3) << speed << " after " << played << " passes";
                EXPECT_NEAR(got.z, expected.z, 1e-3) << speed << " after " << played << " passes";
                EXPECT_NEAR(got.yaw, expected.yaw, 1e-3) << speed << " after " << played << " passes";
            }
        }
    }
}

// A one-shot's weight at real time T: min(T / in, (total - T) / out, 1),
// with the play ending in the frame that reaches the total, at any frames;
// a graph player's pose shows that share of the one-shot over its own.
TEST(PoseOverlayClosedForm, OneShotWeightFollowsRealTimeOverUnevenFrames)
{
    struct Case
    {
        float speed, blendIn, blendOut;
        std::vector<float> frames;
    };
    Case const cases[] = {{1.5f, 0.2f, 0.3f, {0.016f, 0.05f, 0.0011f, 0.1f, 0.0333f, 0.2f, 0.01f, 0.25f, 0.2f}},
                          {1.0f, 0.4f, 0.4f, {0.1f, 0.35f, 0.3f, 0.5f}},
                          {3.0f, 0.25f, 0.1f, {0.2f, 0.013f, 0.1f, 0.05f}}};
    for (Case const& c : cases)
    {
        Rig rig;
        rig.AddClipState(rig.AddLayer(), rig.Clip({0, 0, 0}));
        AnimationClip* const oneShot = rig.Clip({4, 0, 0});
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        player.Update(0.05f);
        PoseOverlay overlay;
        OneShotSettings settings;
        settings.speed = c.speed;
        settings.blendIn = c.blendIn;
        settings.blendOut = c.blendOut;
        overlay.PlayOneShot(*oneShot, settings);
        player.Overlay().PlayOneShot(*oneShot, settings);
        double const total = 1.0 / c.speed;
        double played = 0.0;
        bool ended = false;
        for (float const dt : c.frames)
        {
            played += dt;
            bool const reported = overlay.Update(dt);
            player.Update(dt);
            bool const playerReported = player.ConsumeOneShotEnded();
            bool const over = played * c.speed >= 1.0 - 1e-6;
            double const w = over ? 0.0 : std::clamp(std::min({played / c.blendIn, (total - played) / c.blendOut, 1.0}),
                                                      0.0, 1.0);
            EXPECT_NEAR(player.GetLocalPoses()[0].position.x, 4.0 * w, 4e-4) << c.speed << " at " << played;
            EXPECT_EQ(playerReported, reported) << c.speed << " at " << played;
            if (ended)
            {
                EXPECT_FALSE(reported);
                continue;
            }
            EXPECT_EQ(reported, over) << c.speed << " at " << played;
            ended = reported;
            EXPECT_NEAR(overlay.OneShotWeight(), w, 1e-4) << c.speed << " at " << played;
        }
        EXPECT_TRUE(ended) << c.speed;
    }
}

// The clip player's cross-fade: the frozen pose's share falls with the real
// time since the fade began, however the frames split it.
TEST(AnimationPlayerClosedForm, CrossFadeShareFollowsElapsedTimeOverUnevenFrames)
{
    Rig rig;
    AnimationClip* const from = rig.Clip({0, 0, 0});
    AnimationClip* const to = rig.Clip({2, 0, 0});
    AnimationPlayer player(*rig.skeleton);
    player.Play(from, true);
    player.Update(0.1f);
    player.Evaluate();
    player.CrossFadeTo(to, 0.3f);
    double elapsed = 0.0;
    for (float const dt : {0.016f, 0.05f, 0.0011f, 0.1f, 0.0333f, 0.2f, 0.01f})
    {
        player.Update(dt);
        player.Evaluate();
        elapsed += dt;
        EXPECT_NEAR(player.GetFinalPoses()[0].position.x, 2.0 * std::min(elapsed / 0.3, 1.0), 1e-5) << elapsed;
    }
}

// Rotations blended by a 1D tree against slerp in double precision along the
// shorter arc: from turns too small to divide by to nearly opposite ones,
// and with the second clip's quaternion stored negated.
TEST(BlendTree1DClosedForm, RotationsFollowTheShorterArcAsDoublePrecisionSlerp)
{
    Turn const start = AboutAxis(0.3, 1, -0.2, 0.7);
    double const angles[] = {1e-4, 0.01, 0.0632, 0.0634, 0.5, 2.0, 3.1, 3.14159, -2.5};
    for (double const angle : angles)
        for (bool const negated : {false, true})
            for (double const weight : {0.1, 0.25, 0.5, 0.9})
            {
                Turn end = Hamilton(AboutAxis(1, -0.5, 2, angle), start);
                if (negated)
                    end = {-end.w, -end.x, -end.y, -end.z};
                Rig rig;
                BlendTree1D tree;
                tree.AddEntry(0.0f, rig.Clip({0, 0, 0}, ToFloat(start)));
                tree.AddEntry(1.0f, rig.Clip({0, 0, 0}, ToFloat(end)));
                tree.blendValue = float(weight);
                std::vector<Transform> out(3);
                tree.Evaluate(*rig.skeleton, 0.0f, rigs::SpanOf(out));

                double d = start.w * end.w + start.x * end.x + start.y * end.y + start.z * end.z;
                Turn far = end;
                if (d < 0)
                {
                    far = {-end.w, -end.x, -end.y, -end.z};
                    d = -d;
                }
                double const theta = std::acos(std::min(d, 1.0));
                double const a = std::sin((1 - weight) * theta) / std::sin(theta);
                double const b = std::sin(weight * theta) / std::sin(theta);
                Turn const expected{a * start.w + b * far.w, a * start.x + b * far.x, a * start.y + b * far.y,
                                    a * start.z + b * far.z};
                EXPECT_TRUE(rigs::SameRotation(out[0].rotation, ToFloat(expected), 2e-6f))
                    << angle << (negated ? " negated" : "") << " at " << weight;
            }
}

// Exit time is read at the start of an update from the looping state's
// wrapped time: a frame that steps over the loop's end without stopping at
// or past the exit time leaves it unmet until a later frame stops there.
TEST(AnimationGraphClosedForm, ExitTimeHoldsFromTheFirstUpdateThatStartsAtOrPastIt)
{
    std::vector<float> const sequences[] = {{0.3f, 0.5f, 0.15f, 0.1f},
                                            {0.3f, 0.5f, 0.25f, 0.7f, 0.2f, 0.1f},
                                            {0.45f, 0.55f, 0.95f, 0.93f, 0.1f}};
    for (std::vector<float> const& frames : sequences)
    {
        Rig rig;
        AnimationLayer& layer = rig.AddLayer();
        rig.AddClipState(layer, rig.Clip({0, 0, 0}, Quaternion::Identity, 2.0f)).speed = 2.0f;
        rig.AddClipState(layer, rig.Clip({1, 0, 0}));
        auto transition = core::MakeUnique<AnimationGraphTransition>(core::DefaultAllocator());
        transition->source = 0;
        transition->destination = 1;
        transition->hasExitTime = true;
        transition->exitTime = 0.9f;
        layer.AddTransition(static_cast<core::UniquePtr<AnimationGraphTransition>&&>(transition));
        AnimationGraphPlayer player(*rig.graph, *rig.skeleton);
        double time = 0.0;
        bool taken = false;
        for (float const dt : frames)
        {
            taken = taken || time >= 0.9;
            player.Update(dt);
            EXPECT_EQ(player.GetCurrentStateIndex(0), taken ? 1 : 0) << "after a frame of " << dt;
            time = std::fmod(time + double(dt), 1.0);
        }
        EXPECT_TRUE(taken);
    }
}

// A stop fades from the weight the one-shot had, linearly over real time,
// and reports the end in the frame that finishes the fade.
TEST(PoseOverlayClosedForm, AStopFadesFromTheCurrentWeightOverUnevenFrames)
{
    core::RefPtr<AnimationClip> clip = rigs::MakeClip(1.0f, true);
    PoseOverlay overlay;
    OneShotSettings settings;
    settings.blendIn = 0.4f;
    settings.loops = -1;
    overlay.PlayOneShot(*clip, settings);
    overlay.Update(0.1f);
    double const from = 0.25;
    ASSERT_NEAR(overlay.OneShotWeight(), from, 1e-6);
    overlay.StopOneShot(0.3f);
    double elapsed = 0.0;
    for (float const dt : {0.016f, 0.1f, 0.0011f, 0.05f, 0.0333f, 0.1f, 0.2f})
    {
        elapsed += dt;
        bool const reported = overlay.Update(dt);
        bool const over = elapsed >= 0.3 - 1e-6;
        EXPECT_EQ(reported, over && elapsed - dt < 0.3 - 1e-6) << elapsed;
        EXPECT_NEAR(overlay.OneShotWeight(), over ? 0.0 : from * (1.0 - elapsed / 0.3), 1e-5) << elapsed;
        EXPECT_EQ(overlay.IsPlayingOneShot(), !over) << elapsed;
    }
}

} // namespace
} // namespace foundation::animation
