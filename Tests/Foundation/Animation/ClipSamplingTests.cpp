// Clips: keyframe search, vector and rotation sampling, whole-clip sampling
// with wrap and clamp, event dispatch across wraps, sorting and duration.
#include "AnimationRigs.h"
#include "Foundation/Animation/ClipSampling.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::animation
{
namespace
{

using rigs::AddKeys;
using rigs::MakeClip;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The mode argument sets the interpolation, so step and cubic tracks are built here too. Keys stay
// in the order given.
AnimationTrack<Float3> LinearTrack(std::initializer_list<std::pair<float, Float3>> keys, Interpolation mode)
{
    AnimationTrack<Float3> track;
    track.interpolation = i32(mode);
    AddKeys(track, keys);
    return track;
}

TEST(ClipSampling, VectorTracksInterpolateHoldAndEase)
{
    struct Case
    {
        Interpolation mode;
        float time;
        float expected;
    };
    // Times before the first key or past the last one read that end key. Step keeps the earlier
    // value until the next key's time is reached, so 0.75 gives 0 and 1.0 gives 10. An unlisted
    // mode also reads the earlier key. Cubic at 0.25 gives 0.1875 - 0.03125 = 0.15625 of 10.
    Case const cases[] = {
        {Interpolation::Linear, -1.0f, 0.0f},   {Interpolation::Linear, 0.25f, 2.5f},
        {Interpolation::Linear, 2.0f, 10.0f},   {Interpolation::Step, 0.75f, 0.0f},
        {Interpolation::Step, 1.0f, 10.0f},     {Interpolation(7), 0.5f, 0.0f},
        // Zero tangents: the h01 weight, 3s^2 - 2s^3.
        {Interpolation::Cubic, 0.25f, 1.5625f}, {Interpolation::Cubic, 0.5f, 5.0f},
    };
    for (Case const& c : cases)
    {
        // The fallback of -1 matches none of the expected values, so a sample that wrongly
        // returned it would fail.
        AnimationTrack<Float3> const track = LinearTrack({{0.0f, {0, 0, 0}}, {1.0f, {10, 0, 0}}}, c.mode);
        EXPECT_NEAR(SampleVec3(&track, c.time, {-1, -1, -1}).x, c.expected, 1e-5f)
            << "mode " << int(c.mode) << " at " << c.time;
    }
    // A null track and a track without keys both give back the caller's fallback.
    EXPECT_TRUE(rigs::Near(SampleVec3(nullptr, 0.5f, {1, 2, 3}), {1, 2, 3}));
    AnimationTrack<Float3> empty;
    EXPECT_TRUE(rigs::Near(SampleVec3(&empty, 0.5f, {1, 2, 3}), {1, 2, 3}));
}

TEST(ClipSampling, OneKeyHoldsAndEqualTimesTakeTheEarlierKey)
{
    for (Interpolation mode : {Interpolation::Step, Interpolation::Linear, Interpolation::Cubic})
    {
        AnimationTrack<Float3> const one = LinearTrack({{0.5f, {4, 0, 0}}}, mode);
        for (float t : {-3.0f, 0.5f, 9.0f})
            EXPECT_EQ(SampleVec3(&one, t, Float3::Zero).x, 4.0f);
    }
    AnimationTrack<Float3> const twins =
        LinearTrack({{0.0f, {0, 0, 0}}, {1.0f, {1, 0, 0}}, {1.0f, {5, 0, 0}}, {2.0f, {6, 0, 0}}},
                    Interpolation::Linear);
    // At exactly 1.0 the pair starts at index 2, the second of the twin keys, with alpha 0. The
    // segment between the twins has zero length and is never the one interpolated.
    KeyframePair const pair = twins.FindKeyframes(1.0f);
    EXPECT_EQ(pair.from, 2);
    EXPECT_EQ(pair.alpha, 0.0f);
    KeyframePair const before = twins.FindKeyframes(0.5f);
    EXPECT_EQ(before.from, 0);
    EXPECT_EQ(before.to, 1);
    EXPECT_FLOAT_EQ(before.alpha, 0.5f);
    AnimationTrack<Float3> const none;
    // An index of -1 stands for "no keys", so callers have to test it before indexing.
    EXPECT_EQ(none.FindKeyframes(0.0f).from, -1);
}

TEST(ClipSampling, RotationsTakeTheShortArcAndCubicEasesTheWeight)
{
    Quaternion const quarter = Quaternion::FromAxisAngle(Float3::UnitY, core::kHalfPi);
    // The same rotation as quarter, stored with the opposite sign. Its dot product with identity
    // is negative, so blending it without a sign change would go the long way round.
    Quaternion const negated{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
    struct Case
    {
        Interpolation mode;
        Quaternion last;
        float time;
        float angle;
    };
    // Halfway gives half the angle for either sign of the last key. Step at 0.9 is still at
    // identity, and cubic at 0.25 turns by 0.15625 of the angle, the same weight as for vectors.
    Case const cases[] = {
        {Interpolation::Linear, quarter, 0.5f, core::kHalfPi * 0.5f},
        {Interpolation::Linear, negated, 0.5f, core::kHalfPi * 0.5f},
        {Interpolation::Step, quarter, 0.9f, 0.0f},
        {Interpolation::Cubic, quarter, 0.25f, core::kHalfPi * 0.15625f},
    };
    for (Case const& c : cases)
    {
        AnimationTrack<Quaternion> track;
        track.interpolation = i32(c.mode);
        AddKeys(track, {{0.0f, Quaternion::Identity}, {1.0f, c.last}});
        Quaternion const sampled = SampleQuat(&track, c.time, Quaternion::Identity);
        EXPECT_TRUE(rigs::SameRotation(sampled, Quaternion::FromAxisAngle(Float3::UnitY, c.angle), 1e-5f))
            << int(c.mode);
    }
}

TEST(ClipSampling, AClipStartsFromTheBindPoseAndLoopsWrapWhileOthersClamp)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton({-1, 0}, {{0, 0, 0}, {0, 7, 0}});
    struct Case
    {
        bool looping;
        float duration;
        float time;
        float read;
    };
    // With duration 2, a looping clip maps 5 to 1 and -0.5 to 1.5, while a clamped one maps 5 to 2
    // and -1 to 0. Zero duration and NaN read time 0. Infinity reads 0 when looping but the end
    // when clamped. 1e30 wraps to 0 because a float that large is a multiple of 2.
    Case const cases[] = {
        {true, 2.0f, 5.0f, 1.0f},      {true, 2.0f, -0.5f, 1.5f},     {false, 2.0f, 5.0f, 2.0f},
        {false, 2.0f, -1.0f, 0.0f},    {true, 0.0f, 5.0f, 0.0f},      {true, 2.0f, kInfinity, 0.0f},
        {false, 2.0f, std::nanf(""), 0.0f}, {true, 2.0f, 1e30f, 0.0f}, {false, 2.0f, kInfinity, 2.0f},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<AnimationClip> const clip = MakeClip(c.duration, c.looping);
        // The value is the time read, so the expectation is the local time.
        AddKeys(*clip->GetOrCreatePositionTrack(0), {{0.0f, {0, 0, 0}}, {2.0f, {2, 0, 0}}});
        // The skeleton has two bones, so this track has no target. It must be ignored, as writing
        // index 5 would run past the three transforms of out.
        AddKeys(*clip->GetOrCreatePositionTrack(5), {{0.0f, {9, 9, 9}}});
        Transform out[3];
        out[2].position = {8, 8, 8};
        SampleClip(*clip, *skeleton, c.time, {out, 3});
        EXPECT_NEAR(out[0].position.x, c.read, 1e-5f) << c.looping << " " << c.duration << " at " << c.time;
        // Bone 1 has no track, so it shows the bind translation that sampling starts from.
        EXPECT_TRUE(rigs::Near(out[1].position, {0, 7, 0}));
        EXPECT_TRUE(rigs::Near(out[2].position, {8, 8, 8})) << "beyond the bones is not reset";
    }
}

TEST(ClipSampling, LaterTracksOfOneBoneAndKindOverwriteEarlierOnes)
{
    core::RefPtr<Skeleton> const skeleton = rigs::BuildSkeleton({-1});
    core::RefPtr<AnimationClip> const clip = MakeClip(1.0f, false);
    clip->GetOrCreatePositionTrack(0);
    // Asking again for the same bone returns the existing track instead of adding another.
    EXPECT_EQ(clip->GetOrCreatePositionTrack(0), clip->PositionTracks()[0].Get());
    // A second track for bone 0 is only reachable by hand.
    clip->PositionTracks().PushBack(core::MakeUnique<AnimationTrack<Float3>>(core::DefaultAllocator()));
    // Both tracks write bone 0 at the same time, and the sample ends at 2, the value of the track
    // later in the array.
    AddKeys(*clip->PositionTracks()[0], {{0.0f, {1, 0, 0}}});
    AddKeys(*clip->PositionTracks()[1], {{0.0f, {2, 0, 0}}});
    Transform out[1];
    SampleClip(*clip, *skeleton, 0.0f, {out, 1});
    EXPECT_EQ(out[0].position.x, 2.0f);
}

// Collects names in firing order in the caller's object, which is read after the call; the second
// argument is ignored.
struct Fired
{
    std::vector<std::string> names;
    void operator()(StringView name, float) { names.emplace_back(reinterpret_cast<char const*>(name.Data()), name.Size()); }
};

TEST(ClipEvents, StepsFireWhatTheyPassAcrossWraps)
{
    struct Case
    {
        bool looping;
        float from;
        float to;
        std::vector<std::string> fired;
    };
    // The start is excluded and the end included, so 0 to 0.5 fires only the event at 0.5, and an
    // empty or backward step fires nothing. A wrap finishes the clip and then restarts at 0. Going
    // from 0.2 to 2.6 passes the end twice but fires one tail and one head, up to local time 0.6.
    // An infinite end fires only the rest of the clip; 1e30 lands on 0 and fires the event there
    // too.
    Case const cases[] = {
        {true, 0.9f, 1.1f, {"1.0", "0"}},
        {true, 0.0f, 0.5f, {"0.5"}},
        {true, 0.5f, 0.5f, {}},
        {true, 0.6f, 0.4f, {}},
        {false, 0.9f, 1.1f, {"1.0"}},
        {true, 0.2f, 2.6f, {"0.5", "1.0", "0", "0.5"}},
        {true, 0.0f, kInfinity, {"0.5", "1.0"}},
        {true, 0.0f, std::nanf(""), {}},
        {true, 0.7f, 1e30f, {"1.0", "0"}},
    };
    for (Case const& c : cases)
    {
        core::RefPtr<AnimationClip> const clip = MakeClip(1.0f, c.looping);
        clip->AddEvent(0.0f, u8"0");
        clip->AddEvent(0.5f, u8"0.5");
        clip->AddEvent(1.0f, u8"1.0");
        Fired fired;
        clip->FireEvents(c.from, c.to, fired);
        EXPECT_EQ(fired.names, c.fired) << c.from << " -> " << c.to;
    }
    // A clip of zero duration fires nothing, even when the step itself has length.
    Fired none;
    MakeClip(0.0f, true)->FireEvents(0.0f, 1.0f, none);
    EXPECT_TRUE(none.names.empty());
}

TEST(ClipEvents, SortingIsStableAndDurationComesFromTheLastKeys)
{
    core::RefPtr<AnimationClip> const clip = MakeClip(0.0f, false);
    // Two events share time 1.0 and must keep the order they were added in, which an unstable sort
    // would not guarantee.
    clip->AddEvent(2.0f, u8"late");
    clip->AddEvent(1.0f, u8"first");
    clip->AddEvent(1.0f, u8"second");
    clip->SortEvents();
    std::vector<std::string> order;
    for (AnimationEvent const& event : clip->Events())
        order.emplace_back(reinterpret_cast<char const*>(event.name.Data()), event.name.Size());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "late"}));

    // The rotation keys go in out of order. Sorting first matters, because a duration read from
    // the last key would otherwise see 0.5 here.
    AddKeys(*clip->GetOrCreateRotationTrack(1), {{3.0f, Quaternion::Identity}, {0.5f, Quaternion::Identity}});
    AddKeys(*clip->GetOrCreateScaleTrack(0), {{1.5f, Float3::One}});
    clip->SortAllKeyframes();
    EXPECT_EQ(clip->RotationTracks()[0]->keyframes[0].time, 0.5f);
    // The longest track sets the duration: 3.0 from the rotations wins over 1.5 from the scales.
    clip->ComputeDuration();
    EXPECT_EQ(clip->duration, 3.0f);
    clip->ClearForReload();
    EXPECT_TRUE(clip->RotationTracks().IsEmpty());
    EXPECT_TRUE(clip->Events().IsEmpty());
    // With no tracks left the duration is recomputed as 0 instead of keeping the old 3.0.
    clip->ComputeDuration();
    EXPECT_EQ(clip->duration, 0.0f);
}

} // namespace
} // namespace foundation::animation
