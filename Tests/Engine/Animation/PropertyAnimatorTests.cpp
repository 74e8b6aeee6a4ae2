// The property animator: how its clock moves in each loop mode, which
// tracks bind and with which warning, and when it writes.
#include "Engine/Animation/PropertyAnimatorComponent.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/IkWorld.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::animation::testing
{
namespace
{

namespace panim = foundation::propertyanimation;
using foundation::testing::LogCapture;

// Steps the property animator by known amounts of time and compares its clock, the values it
// writes and its warnings with results worked out by hand. The clock tests call the static Advance
// on a bare component, without a scene. The others go through PropertyWorld: Track adds tracks to
// one shared clip, Animator puts the component on the entity with that clip, and running frames
// binds the tracks, moves the clock and writes the sampled values to the aim component or the
// local transform. Tracks have to be added before the first frame, as one added after binding is
// not played.
TEST(PropertyAnimatorClock, AdvancesPerLoopMode)
{
    struct Case
    {
        PropertyLoopMode mode;
        float duration;
        float time;
        signed char direction;
        float speed;
        float dt;
        // What Advance returns. It differs from timeAfter only in the cases whose clip has no
        // length.
        float sampled;
        float timeAfter;
        signed char directionAfter;
        bool playingAfter;
    };
    // Once clamps to the end it runs into and stops: 0.5 + 1 becomes 1, and at speed -1 it becomes
    // 0. For a clip of 2, Loop wraps 1.5 + 1 = 2.5 to 0.5 and 0.5 - 1 = -0.5 to 1.5, and landing
    // on the end gives 0. PingPong folds 2.5 back to 1.5 with direction -1, and -0.5 to 0.5 with
    // direction 1. A clip of no length samples 0, leaves the clock alone and goes on playing.
    Case const cases[] = {
        {PropertyLoopMode::Once, 1.0f, 0.25f, 1, 1.0f, 0.5f, 0.75f, 0.75f, 1, true},
        {PropertyLoopMode::Once, 1.0f, 0.5f, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1, false},
        {PropertyLoopMode::Once, 1.0f, 0.5f, 1, -1.0f, 1.0f, 0.0f, 0.0f, 1, false},
        {PropertyLoopMode::Loop, 2.0f, 1.5f, 1, 1.0f, 1.0f, 0.5f, 0.5f, 1, true},
        {PropertyLoopMode::Loop, 2.0f, 0.5f, 1, 1.0f, -1.0f, 1.5f, 1.5f, 1, true},
        {PropertyLoopMode::Loop, 1.0f, 0.25f, 1, 1.0f, 7.5f, 0.75f, 0.75f, 1, true},
        // Inside the clip, on its end and on its start.
        {PropertyLoopMode::Loop, 2.0f, 0.25f, 1, 1.0f, 1.0f, 1.25f, 1.25f, 1, true},
        {PropertyLoopMode::Loop, 2.0f, 1.0f, 1, 1.0f, 1.0f, 0.0f, 0.0f, 1, true},
        {PropertyLoopMode::Loop, 2.0f, 1.0f, 1, 1.0f, -1.0f, 0.0f, 0.0f, 1, true},
        {PropertyLoopMode::PingPong, 2.0f, 1.5f, 1, 1.0f, 1.0f, 1.5f, 1.5f, -1, true},
        {PropertyLoopMode::PingPong, 2.0f, 1.5f, -1, 1.0f, 1.0f, 0.5f, 0.5f, -1, true},
        {PropertyLoopMode::PingPong, 2.0f, 0.5f, -1, 1.0f, 1.0f, 0.5f, 0.5f, 1, true},
        // Sixty-four reflections, then the time stands where they left it.
        {PropertyLoopMode::PingPong, 1.0f, 0.0f, 1, 1.0f, 1000.0f, 936.0f, 936.0f, 1, true},
        {PropertyLoopMode::Loop, 0.0f, 0.3f, 1, 1.0f, 1.0f, 0.0f, 0.3f, 1, true},
        {PropertyLoopMode::PingPong, 0.0f, 0.3f, 1, 1.0f, 1.0f, 0.0f, 0.3f, 1, true},
    };
    // In the 1000-second case each pair of reflections takes 2 off the time and restores the
    // direction, so 32 pairs leave 1000 - 64 = 936, still outside the clip of length 1.
    for (Case const& c : cases)
    {
        PropertyAnimatorComponent component;
        component.loopMode = c.mode;
        component.time = c.time;
        component.direction = c.direction;
        component.speed = c.speed;
        component.playing = true;
        // Advance needs nothing but the component: it returns the time to sample and leaves the
        // new time, direction and playing state in it.
        float const sampled = PropertyAnimatorComponentManager::Advance(component, c.duration, c.dt);
        SCOPED_TRACE(::testing::Message() << int(c.mode) << " from " << c.time << " by " << c.dt);
        EXPECT_NEAR(sampled, c.sampled, 1e-4f);
        EXPECT_NEAR(component.time, c.timeAfter, 1e-4f);
        EXPECT_EQ(component.direction, c.directionAfter);
        EXPECT_EQ(component.playing, c.playingAfter);
    }
}

// Many uneven steps against the closed forms of the two repeating modes: a
// saw tooth of the time played, and a triangle wave that turns at both ends.
TEST(PropertyAnimatorClock, LoopIsASawToothAndPingPongATriangleOfTheTimePlayed)
{
    struct Case
    {
        PropertyLoopMode mode;
        float duration;
        float speed;
    };
    Case const cases[] = {
        {PropertyLoopMode::Loop, 1.0f, 1.0f},     {PropertyLoopMode::Loop, 0.7f, 2.5f},
        {PropertyLoopMode::Loop, 2.0f, -1.3f},    {PropertyLoopMode::PingPong, 1.0f, 1.0f},
        {PropertyLoopMode::PingPong, 0.7f, 2.5f}, {PropertyLoopMode::PingPong, 3.0f, 0.4f},
        // Played backwards the clip still turns at both ends.
        {PropertyLoopMode::PingPong, 1.3f, -0.9f}, {PropertyLoopMode::PingPong, 0.5f, -2.0f},
    };
    for (Case const& c : cases)
    {
        PropertyAnimatorComponent component;
        component.loopMode = c.mode;
        component.speed = c.speed;
        component.playing = true;
        double played = 0.0;
        double const d = c.duration;
        for (int step = 0; step < 400; ++step)
        {
            // Steps of 1 to 97 ms, never a whole fraction of the clip.
            float const dt = 0.001f * float(1 + (step * 37) % 97);
            // Summed in double and not wrapped, so the closed forms do not inherit the wrapping
            // the component does step by step.
            played += double(dt) * double(c.speed);
            float const sampled = PropertyAnimatorComponentManager::Advance(component, c.duration, dt);
            // With a clip of 1 and 1.25 played, the saw tooth is at 0.25, while the phase of 1.25
            // folds to 2 - 1.25 = 0.75. Using floor instead of truncation keeps both in range when
            // played is negative: -0.25 gives a phase of 1.75, which folds to 0.25.
            double const saw = played - std::floor(played / d) * d;
            double const phase = played - std::floor(played / (2.0 * d)) * (2.0 * d);
            double const expected = c.mode == PropertyLoopMode::Loop ? saw : (phase <= d ? phase : 2.0 * d - phase);
            SCOPED_TRACE(::testing::Message() << int(c.mode) << " " << c.duration << " at speed " << c.speed
                                              << ", step " << step);
            ASSERT_NEAR(sampled, expected, 1e-3);
            // At a turn, rounding can put the component on the other side of it, so the direction
            // is compared only away from d and past the start of the phase. With a negative speed,
            // direction -1 means that the time is rising, which is why one rule covers both signs
            // of speed.
            if (c.mode == PropertyLoopMode::PingPong && std::abs(phase - d) > 1e-3 && phase > 1e-3)
            {
                EXPECT_EQ(component.direction, phase < d ? 1 : -1);
            }
        }
    }
}

// An entity with the animator and an aim component whose float "weight"
// and Float3 "up" tracks can drive.
struct PropertyWorld
{
    IkWorld world;
    // Has to stay declared after world, as the initialiser creates the entity in that world's
    // scene.
    EntityHandle entity = world.scene->CreateEntity(u8"animated");
    // The one clip that Track fills. The animator works on this same object, so tests can alter it
    // after the tracks were bound.
    core::RefPtr<panim::PropertyAnimationClipResource> resource =
        core::MakeRef<panim::PropertyAnimationClipResource>(core::DefaultAllocator());

    // Starts the weight at 0, so another value seen in a test comes from a track.
    PropertyWorld() { world.Add<AimIkComponent>(entity).weight = 0.0f; }
    PropertyAnimatorComponentManager& Manager() { return ManagerOf<PropertyAnimatorComponentManager>(*world.scene); }
    // The clip is handed over on the first call; later calls return the same component, so a test
    // can set or read it in separate calls.
    PropertyAnimatorComponent& Animator()
    {
        if (PropertyAnimatorComponent* found = Manager().Get(entity))
            return *found;
        PropertyAnimatorComponent& added = Manager().Add(entity);
        added.clip.SetDirect(resource);
        return added;
    }
    // Dereferences without a check, as the constructor has already added the component.
    AimIkComponent& Aim() { return *ManagerOf<AimIkComponentManager>(*world.scene).Get(entity); }
    // A track going linearly from 0 at time 0 to `to` at time 1 on every channel.
    panim::PropertyTrack& Track(char const* component, char const* path, panim::TrackValueKind kind, float to)
    {
        panim::PropertyTrack& track = resource->clip.tracks.EmplaceBack();
        track.component = U8(component);
        track.path = U8(path);
        track.kind = kind;
        // All channels are keyed whatever the kind. A test that wants a channel left out clears it
        // afterwards, and a rotation also needs its quatKeys.
        for (core::Curve& channel : track.channels)
        {
            channel.AddKey({0.0f, 0.0f});
            channel.AddKey({1.0f, to});
        }
        // Set again on every call, so a test that wants another length has to set it after its
        // last track.
        resource->clip.duration = 1.0f;
        return track;
    }
};

TEST(PropertyAnimator, DrivesComponentAndTransformTracks)
{
    PropertyWorld w;
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Track("Transform", "position", panim::TrackValueKind::Float3, 4.0f);
    w.Animator().loopMode = PropertyLoopMode::Once;
    // One frame of 0.25 lands a quarter of the way along each line: weight 0.25, position 4 x 0.25
    // = 1.
    w.world.Run(1, 0.25f);
    EXPECT_TRUE(w.Animator().isPlaying()) << "autoplay starts it";
    EXPECT_NEAR(w.Aim().weight, 0.25f, 1e-4f);
    EXPECT_NEAR(w.world.scene->GetLocalTransform(w.entity).position.y, 1.0f, 1e-4f);
    // Four more frames bring the time played to 1.25, past the end at 1, so the clip must stop and
    // still write its end value.
    w.world.Run(4, 0.25f);
    EXPECT_NEAR(w.Aim().weight, 1.0f, 1e-4f) << "Once holds the last value";
    EXPECT_FALSE(w.Animator().isPlaying());
}

// Several tracks on one transform: keyed channels follow their curves, the
// others keep what the entity had, and the rotation follows its slerp.
TEST(PropertyAnimator, TransformTracksMergeIntoTheEntitysTransform)
{
    PropertyWorld w;
    core::Transform start;
    // None of these values is what the curves give at 0.5, so a channel that was kept can be told
    // from one that was written.
    start.position = {7.0f, 8.0f, 9.0f};
    start.scale = {2.0f, 2.0f, 2.0f};
    w.world.scene->SetLocalTransform(w.entity, start);
    panim::PropertyTrack& position = w.Track("Transform", "position", panim::TrackValueKind::Float3, 4.0f);
    // Leaves y as the only keyed position channel.
    position.channels[0].Clear();
    position.channels[2].Clear();
    w.Track("Transform", "scale", panim::TrackValueKind::Float3, 8.0f);
    panim::PropertyTrack& rotation = w.Track("Transform", "rotation", panim::TrackValueKind::Quaternion, 0.0f);
    rotation.quatKeys.PushBack({0.0f, core::Quaternion::Identity});
    rotation.quatKeys.PushBack({1.0f, core::Quaternion::FromAxisAngle(core::Float3::UnitY, core::kHalfPi)});
    w.Animator().loopMode = PropertyLoopMode::Once;
    w.world.Run(1, 0.5f);

    core::Transform const local = w.world.scene->GetLocalTransform(w.entity);
    EXPECT_EQ(local.position.x, 7.0f) << "an unkeyed channel keeps its value";
    EXPECT_NEAR(local.position.y, 2.0f, 1e-5f);
    EXPECT_EQ(local.position.z, 9.0f);
    for (float component : {local.scale.x, local.scale.y, local.scale.z})
        EXPECT_NEAR(component, 4.0f, 1e-5f);
    // Half of a quarter turn about +Y.
    float const half = std::sqrt(0.5f * (1.0f + std::sqrt(0.5f)));
    // A turn of 45 degrees has w = cos 22.5 = 0.9239 and y = sin 22.5 = 0.3827; half comes from
    // the half-angle formula. Absolute values are compared because a quaternion and its negative
    // are the same rotation.
    EXPECT_NEAR(std::fabs(local.rotation.y), std::sqrt(1.0f - half * half), 1e-5f);
    EXPECT_NEAR(std::fabs(local.rotation.w), half, 1e-5f);
    EXPECT_NEAR(local.rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(local.rotation.z, 0.0f, 1e-6f);
    core::Float3 const world = w.world.scene->GetWorldPosition(w.entity);
    EXPECT_NEAR(world.y, 2.0f, 1e-5f) << "the scene saw the new local transform";
}

// Transform tracks changed after their bindings were made: a track whose kind
// no longer fits its member goes through the reflected write, which refuses
// it and leaves the member (and skips a binding turned off); a track that
// still fits is sampled whether or not its binding was turned off, as the
// bindings are read only for a track that does not fit; the other track is
// sampled onto the entity, dirty or not.
TEST(PropertyAnimator, TransformTracksChangedAfterBindingFallBackPerTrack)
{
    struct Case
    {
        char const* name;
        bool scaleAsRotation;
        bool scaleDisabled;
        bool alreadyDirty;
    };
    Case const cases[] = {
        {"scale track keyed as a rotation", true, false, false},
        {"scale binding turned off, its kind still fitting", false, true, false},
        {"both, entity already dirty", true, true, true},
        {"unchanged, entity already dirty", false, false, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        PropertyWorld w;
        core::Transform start;
        start.position = {1.0f, 2.0f, 3.0f};
        start.scale = {2.0f, 2.0f, 2.0f};
        w.world.scene->SetLocalTransform(w.entity, start);
        w.Track("Transform", "position", panim::TrackValueKind::Float3, 4.0f);
        w.Track("Transform", "scale", panim::TrackValueKind::Float3, 8.0f);
        w.Animator().loopMode = PropertyLoopMode::Once;
        // Binds both tracks and plays to 0.25. The changes below have to come after this frame, so
        // that they meet bindings made for the old state.
        w.world.Run(1, 0.25f);
        panim::PropertyTrack& scale = w.resource->clip.tracks[1];
        if (c.scaleAsRotation)
        {
            // The float keys stay in the channels; it is the kind that no longer fits the Float3
            // member.
            scale.kind = panim::TrackValueKind::Quaternion;
            scale.quatKeys.PushBack({0.0f, core::Quaternion::Identity});
        }
        // Bindings stand in track order, so index 1 belongs to the scale.
        if (c.scaleDisabled)
            w.Animator().bindings[1].disabled = true;
        // The scale is 8 x 0.25 = 2 here and would be 4 at 0.5, so a scale left alone cannot pass
        // for a sampled one.
        core::Float3 const scaleBefore = w.world.scene->GetLocalTransform(w.entity).scale;
        // Moves the entity before the animator runs; the sampled position must replace these
        // values all the same.
        if (c.alreadyDirty)
            w.world.scene->SetLocalPosition(w.entity, {5.0f, 5.0f, 5.0f});
        w.world.Run(1, 0.25f);

        core::Transform const local = w.world.scene->GetLocalTransform(w.entity);
        for (float component : {local.position.x, local.position.y, local.position.z})
            EXPECT_NEAR(component, 2.0f, 1e-5f) << "position sampled at 0.5";
        bool const scaleRuns = !c.scaleAsRotation;
        for (int axis = 0; axis < 3; ++axis)
        {
            float const got = (&local.scale.x)[axis];
            if (scaleRuns)
                EXPECT_NEAR(got, 4.0f, 1e-5f) << "scale sampled at 0.5";
            else
                EXPECT_EQ(got, (&scaleBefore.x)[axis]) << "scale left as it was";
        }
        EXPECT_NEAR(w.world.scene->GetWorldPosition(w.entity).y, 2.0f, 1e-5f) << "the scene saw the new local";
    }
}

// Keys written out of time order through the mutable key array are sampled
// as the plain scan reads them (the first key later than the time ends the
// segment), frame after frame, also where the last frame's segment would
// bracket the time.
TEST(PropertyAnimator, KeysOutOfTimeOrderAreSampledAsTheScanReadsThem)
{
    PropertyWorld w;
    panim::PropertyTrack& position = w.Track("Transform", "position", panim::TrackValueKind::Float3, 1.0f);
    struct Key
    {
        float time;
        float value;
    };
    Key const keys[] = {{0.0f, 0.0f}, {2.0f, 10.0f}, {1.0f, 20.0f}, {3.0f, 30.0f}};
    // Writing into the array itself leaves the times in the order 0, 2, 1, 3.
    core::Array<core::CurveKey>& written = position.channels[1].Keys();
    written.Clear();
    for (Key const& key : keys)
        written.PushBack({key.time, key.value});
    w.resource->clip.duration = 3.0f;
    // Holds the first and last values outside the keys and otherwise blends towards the first key
    // later than t. At 2.5 the keys at 2 and 1 are passed and the one at 3 ends the segment, so it
    // runs from (1, 20) to (3, 30) and gives 27.5. At 1.5 the key at 2 already ends it, which
    // gives 7.5.
    auto const scan = [&](double t)
    {
        if (t <= keys[0].time)
            return double(keys[0].value);
        if (t >= keys[3].time)
            return double(keys[3].value);
        std::size_t j = 1;
        // t is below the last key's time at this point, so the loop stops at j = 3 at the latest
        // and keys[j] exists.
        while (j < 4 && !(t < keys[j].time))
            ++j;
        Key const& a = keys[j - 1];
        Key const& b = keys[j];
        return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
    };
    // No loop mode is set: the default one wraps the clock, as fmod does below.
    w.Animator();
    double clock = 0.0;
    // The clock goes to 2.5, then to 4.5 wrapped to 1.5, then to 1.9, and so on, so the segment
    // found in one frame is often not the one the next frame needs.
    float const steps[] = {2.5f, 2.0f, 0.4f, 1.1f, 2.0f, 2.3f, 1.7f, 2.0f, 2.0f, 0.6f};
    for (float dt : steps)
    {
        w.world.Run(1, dt);
        clock = std::fmod(clock + dt, 3.0);
        SCOPED_TRACE(::testing::Message() << "at " << clock);
        EXPECT_NEAR(w.world.scene->GetLocalTransform(w.entity).position.y, scan(clock), 1e-4);
    }
}

// A looping clip of many keys played frame by frame, forward across its end
// and on: every frame the transform has the piecewise value worked out by
// hand at the clip time the frames add up to.
TEST(PropertyAnimator, ALoopingTransformClipFollowsItsKeysFrameByFrame)
{
    PropertyWorld w;
    panim::PropertyTrack& position = w.Track("Transform", "position", panim::TrackValueKind::Float3, 0.0f);
    panim::PropertyTrack& scale = w.Track("Transform", "scale", panim::TrackValueKind::Float3, 0.0f);
    // y: 0 at 0, 4 at 1, -2 at 2.5, 0 at 4; scale 1 throughout but x, 3 at 2.
    for (core::Curve& channel : position.channels)
        channel.Clear();
    // A flat line of 1 on all three axes; x gets its peak below.
    for (core::Curve& channel : scale.channels)
    {
        channel.Clear();
        channel.AddKey({0.0f, 1.0f});
        channel.AddKey({4.0f, 1.0f});
    }
    position.channels[1].AddKey({0.0f, 0.0f});
    position.channels[1].AddKey({1.0f, 4.0f});
    position.channels[1].AddKey({2.5f, -2.0f});
    position.channels[1].AddKey({4.0f, 0.0f});
    // Added after the key at 4, yet the expected curve peaks at time 2, so AddKey has to place
    // keys by time and not by call order.
    scale.channels[0].AddKey({2.0f, 3.0f});
    w.resource->clip.duration = 4.0f;
    // One line per segment. At 1.75, halfway from 4 down to -2, it gives 4 - 6 x 0.75 / 1.5 = 1.
    auto const y = [](double t)
    {
        if (t < 1.0)
            return 4.0 * t;
        if (t < 2.5)
            return 4.0 - 6.0 * (t - 1.0) / 1.5;
        return -2.0 + 2.0 * (t - 2.5) / 1.5;
    };
    auto const sx = [](double t) { return t < 2.0 ? 1.0 + t : 3.0 - (t - 2.0); };
    w.Animator();
    double clock = 0.0;
    // Sixty frames of 0.25 play 15 seconds, so the clock passes the end at 4, 8 and 12. As 0.25 is
    // exact in binary, frames land right on the keys, where one segment hands over to the next.
    for (int frame = 0; frame < 60; ++frame)
    {
        w.world.Run(1, 0.25f);
        clock = std::fmod(clock + 0.25, 4.0);
        core::Transform const local = w.world.scene->GetLocalTransform(w.entity);
        SCOPED_TRACE(::testing::Message() << "frame " << frame << " at " << clock);
        EXPECT_NEAR(local.position.y, y(clock), 1e-4);
        EXPECT_NEAR(local.scale.x, sx(clock), 1e-4);
        EXPECT_EQ(local.position.x, 0.0f) << "an unkeyed channel keeps its value";
    }
}

// Transform tracks only, of up to six tracks (more than the first ones
// whose segments are kept), on an entity that is a root, a root with a
// child, or the child of a still parent: frame by frame the local transform
// is the start with each track's keyed channels replaced in track order by
// the line every channel's keys lie on (and the rotation by the turn its
// keys slerp through), and the world matrices are those products composed
// by hand.
TEST(PropertyAnimator, TransformTracksFollowTheirKeysWhereverTheEntitySits)
{
    enum class Place
    {
        Root,
        RootWithChild,
        UnderParent,
    };
    // A track on `member` whose keyed channels (bit per channel) run from 0
    // at time 0 to `to` at time 1 through keys in between.
    struct KeyedTrack
    {
        char const* member;
        // Bit 0 is x, bit 1 y and bit 2 z: 7 keys all three, 5 leaves y unkeyed. A rotation takes
        // no notice of it.
        unsigned channels;
        // For a rotation this is the angle about +Y in radians at time 1.
        float to;
    };
    struct Case
    {
        char const* name;
        Place place;
        std::vector<KeyedTrack> tracks;
    };
    Case const cases[] = {
        {"position and scale, a root", Place::Root, {{"position", 7, 4.0f}, {"scale", 7, 8.0f}}},
        {"position, rotation and scale, a root with a child",
         Place::RootWithChild,
         {{"position", 7, 4.0f}, {"rotation", 0, 1.0f}, {"scale", 7, 8.0f}}},
        {"position and some scale channels, under a parent",
         Place::UnderParent,
         {{"position", 7, -2.0f}, {"scale", 5, 3.0f}}},
        {"six tracks, later ones replacing earlier channels",
         Place::Root,
         {{"position", 7, 4.0f},
          {"scale", 7, 8.0f},
          {"rotation", 0, 0.5f},
          {"position", 2, -6.0f},
          {"scale", 1, 2.0f},
          {"position", 4, 5.0f}}},
        {"six tracks under a parent",
         Place::UnderParent,
         {{"scale", 7, 2.0f},
          {"position", 3, 1.0f},
          {"scale", 2, 5.0f},
          {"rotation", 0, 1.0f},
          {"position", 6, -1.0f},
          {"scale", 4, 0.5f}}},
    };
    // All keys of a channel lie on one line, so at time t the value is the end value times t,
    // whichever segment t falls into.
    float const keyTimes[] = {0.0f, 0.3f, 0.55f, 1.0f};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        PropertyWorld w;
        fscene::Scene& scene = *w.world.scene;
        core::Transform start;
        start.position = {7.0f, 8.0f, 9.0f};
        start.scale = {2.0f, 2.0f, 2.0f};
        scene.SetLocalTransform(w.entity, start);
        // Stays an empty handle for a plain root, where nothing below uses it.
        EntityHandle other;
        core::Transform otherLocal;
        // Moved, turned and scaled, so a world matrix that leaves it out does not match.
        otherLocal.position = {0.5f, 1.0f, -1.5f};
        otherLocal.rotation = core::Quaternion::FromAxisAngle(core::Float3::UnitX, 0.3f);
        otherLocal.scale = {1.5f, 1.5f, 1.5f};
        if (c.place != Place::Root)
        {
            other = scene.CreateEntity(u8"other");
            scene.SetLocalTransform(other, otherLocal);
            // The same entity serves as child or as parent, depending on the place.
            if (c.place == Place::RootWithChild)
                scene.SetParent(other, w.entity);
            else
                scene.SetParent(w.entity, other);
        }
        for (KeyedTrack const& keyed : c.tracks)
        {
            bool const rotation = std::string(keyed.member) == "rotation";
            panim::PropertyTrack& track = w.resource->clip.tracks.EmplaceBack();
            track.component = U8("Transform");
            track.path = U8(keyed.member);
            track.kind = rotation ? panim::TrackValueKind::Quaternion : panim::TrackValueKind::Float3;
            if (rotation)
            {
                track.quatKeys.PushBack({0.0f, core::Quaternion::Identity});
                track.quatKeys.PushBack({1.0f, core::Quaternion::FromAxisAngle(core::Float3::UnitY, keyed.to)});
            }
            for (int channel = 0; channel < 3 && !rotation; ++channel)
                if ((keyed.channels >> channel) & 1u)
                    for (float time : keyTimes)
                        track.channels[channel].AddKey({time, keyed.to * time});
        }
        w.resource->clip.duration = 1.0f;
        w.Animator();
        // A frame of no time binds the tracks and starts the clip, so the direct OnUpdate calls
        // below begin from a clock of 0.
        w.world.Run(1, 0.0f);
        double clock = 0.0;
        for (int frame = 0; frame < 12; ++frame)
        {
            // The animator's own pass, then the scene's frame of no time,
            // which samples the same time again before its transform pass.
            w.Manager().OnUpdate(static_cast<fscene::ScenePhase>(4), 0.15f);
            // Twelve steps of 0.15 play 1.8 seconds, so the clock wraps once, from 0.9 to 0.05.
            clock = std::fmod(clock + 0.15, 1.0);
            // Built from the start transform each frame, as unkeyed channels must keep their start
            // values. The order of the tracks counts: in the case where later tracks replace
            // channels, a clock of 0.5 would give position (2, 2, 2) from the first track, after
            // which y becomes -3 and z 2.5.
            core::Transform expected = start;
            for (KeyedTrack const& keyed : c.tracks)
            {
                std::string const member = keyed.member;
                if (member == "rotation")
                {
                    // Both keys turn about the same axis, so the slerp covers the angle evenly and
                    // has reached the end angle times the clock.
                    expected.rotation = core::Quaternion::FromAxisAngle(core::Float3::UnitY, float(keyed.to * clock));
                    continue;
                }
                float* const value = member == "position" ? &expected.position.x : &expected.scale.x;
                for (int channel = 0; channel < 3; ++channel)
                    if ((keyed.channels >> channel) & 1u)
                        value[channel] = float(keyed.to * clock);
            }
            core::Float4x4 const parentWorld =
                c.place == Place::UnderParent ? otherLocal.ToMatrix() : core::Float4x4::Identity();
            // Row-vector order: the local matrix stands to the left of its parent's.
            core::Float4x4 const world = expected.ToMatrix() * parentWorld;
            // The same checks run twice, first with only the animator's write behind them and then
            // after a whole scene frame, so the getters must answer correctly in both states.
            for (bool const passed : {false, true})
            {
                if (passed)
                    w.world.Run(1, 0.0f);
                SCOPED_TRACE(::testing::Message() << "frame " << frame << " at " << clock
                                                  << (passed ? ", after the pass" : ", before the pass"));
                core::Transform const local = scene.GetLocalTransform(w.entity);
                for (int i = 0; i < 3; ++i)
                {
                    EXPECT_NEAR((&local.position.x)[i], (&expected.position.x)[i], 1e-4f) << "position " << i;
                    EXPECT_NEAR((&local.scale.x)[i], (&expected.scale.x)[i], 1e-4f) << "scale " << i;
                }
                // Two unit quaternions for the same rotation have a dot product of 1 or -1, so
                // only its size is compared.
                float const dot = local.rotation.x * expected.rotation.x + local.rotation.y * expected.rotation.y +
                                  local.rotation.z * expected.rotation.z + local.rotation.w * expected.rotation.w;
                EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "rotation";
                core::Float4x4 const gotWorld = scene.GetWorldMatrix(w.entity);
                for (int i = 0; i < 16; ++i)
                    EXPECT_NEAR(gotWorld.m[i], world.m[i], 1e-3f) << "world " << i;
                if (c.place == Place::RootWithChild)
                {
                    // Before the pass the child's matrix is composed, not the cached one.
                    core::Float4x4 const childWorld = otherLocal.ToMatrix() * world;
                    core::Float4x4 const gotChild = scene.GetWorldMatrix(other);
                    for (int i = 0; i < 16; ++i)
                        EXPECT_NEAR(gotChild.m[i], childWorld.m[i], 1e-3f) << "child world " << i;
                }
                // The flags are asked for once the scene has run its frame. The other entity is
                // expected to be flagged as well, both as the child and as the still parent.
                if (passed)
                {
                    EXPECT_TRUE(scene.IsTransformUpdatedThisFrame(w.entity));
                    if (c.place != Place::Root)
                    {
                        EXPECT_TRUE(scene.IsTransformUpdatedThisFrame(other));
                    }
                }
            }
        }
    }
}

TEST(PropertyAnimator, WarnsOncePerBuildAndSkipsWhatDoesNotBind)
{
    PropertyWorld w;
    w.Track("Transform", "nowhere", panim::TrackValueKind::Float3, 1.0f);
    w.Track("NoSuchComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Track("AimIkComponent", "nowhere", panim::TrackValueKind::Float, 1.0f);
    w.Track("Transform", "position", panim::TrackValueKind::Float, 1.0f);
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 0.5f);
    // Has to be listening before the first frame, as the warnings come when the tracks are bound.
    LogCapture log;
    w.Animator();
    w.world.Run(3, 0.5f);
    // Three frames ran, yet each bad track is named once, in track order. The four fail for
    // different reasons: no such member on the transform, no such component type, no such member
    // on a known component, and a Float track on a Float3 position.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "PropertyAnimation"),
              (std::vector<std::string>{"track property 'Transform.nowhere' not found - disabled",
                                        "track targets unknown component type 'NoSuchComponent' - disabled",
                                        "track property 'nowhere' not found on 'AimIkComponent' - disabled",
                                        "track 'Transform.position' kind does not match the property type - disabled"}));
    EXPECT_EQ(w.world.scene->GetLocalTransform(w.entity).position.x, 0.0f) << "the kind-0 position track is off";
    // Three frames of 0.5 leave the clock at 0.5 after one wrap, where this track gives 0.5 x 0.5
    // = 0.25.
    EXPECT_GT(w.Aim().weight, 0.0f) << "the one good track still plays";
}

TEST(PropertyAnimator, AppliesNoMoreTracksThanItBound)
{
    PropertyWorld w;
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Animator();
    w.world.Run(1, 0.25f);
    // The clip grows after the bindings were built for one track.
    w.Track("Transform", "position", panim::TrackValueKind::Float3, 4.0f);
    // Two tracks now stand against one binding. Only the bound weight may be written, so the
    // position stays at 0 although its track would give 4 x 0.5 = 2.
    w.world.Run(1, 0.25f);
    EXPECT_NEAR(w.Aim().weight, 0.5f, 1e-4f);
    EXPECT_EQ(w.world.scene->GetLocalTransform(w.entity).position.y, 0.0f);
    // And shrinks below them.
    w.resource->clip.tracks.Clear();
    // One binding now stands against no tracks, so nothing may be sampled for it and the weight
    // keeps the value of the frame before.
    w.world.Run(1, 0.25f);
    EXPECT_NEAR(w.Aim().weight, 0.5f, 1e-4f);
}

TEST(PropertyAnimator, StopRewindsAndResumeGoesOnFromThere)
{
    PropertyWorld w;
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Animator();
    w.world.Run(2, 0.25f);
    // Rewinds at once but does not write the value at time 0, so the weight stays at the 0.5 that
    // the two frames reached.
    w.Animator().stop();
    EXPECT_EQ(w.Animator().currentTime(), 0.0f);
    w.world.Run(2, 0.25f);
    EXPECT_EQ(w.Animator().currentTime(), 0.0f) << "stopped, it does not move";
    EXPECT_NEAR(w.Aim().weight, 0.5f, 1e-4f) << "nor write";
    w.Animator().resume();
    w.world.Run(1, 0.25f);
    EXPECT_NEAR(w.Animator().currentTime(), 0.25f, 1e-5f);
    EXPECT_NEAR(w.Aim().weight, 0.25f, 1e-4f);
    w.Animator().setTime(0.75f);
    // A frame of no time samples the time just set without moving the clock, so the weight shows
    // 0.75 itself.
    w.world.Run(1, 0.0f);
    EXPECT_NEAR(w.Aim().weight, 0.75f, 1e-4f);
}

TEST(PropertyAnimator, RunsOnlyInItsPhaseWhileSimulating)
{
    PropertyWorld w;
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Animator();
    w.world.Run(1, 0.25f);
    // Calls the animator directly with phases 0 to 7 except 4, each with 0.25 of time; acting on a
    // single one would move the clock off 0.25.
    for (int phase = 0; phase < 8; ++phase)
        if (phase != 4)
            w.Manager().OnUpdate(static_cast<fscene::ScenePhase>(phase), 0.25f);
    EXPECT_NEAR(w.Animator().currentTime(), 0.25f, 1e-5f);
    // Phase 4 is not enough by itself: with simulation off, frames go by and both the clock and
    // the weight stay put.
    w.world.scene->SetSimulationEnabled(false);
    w.world.Run(2, 0.25f);
    EXPECT_NEAR(w.Animator().currentTime(), 0.25f, 1e-5f);
    EXPECT_NEAR(w.Aim().weight, 0.25f, 1e-4f);
}

TEST(PropertyAnimator, ANewClipProductRebuildsAndRestarts)
{
    PropertyWorld w;
    w.Track("AimIkComponent", "weight", panim::TrackValueKind::Float, 1.0f);
    w.Animator();
    w.world.Run(2, 0.25f);
    core::RefPtr<panim::PropertyAnimationClipResource> next =
        core::MakeRef<panim::PropertyAnimationClipResource>(core::DefaultAllocator());
    next->clip.duration = 1.0f;
    panim::PropertyTrack& track = next->clip.tracks.EmplaceBack();
    track.component = U8("Transform");
    track.path = U8("position");
    track.kind = panim::TrackValueKind::Float3;
    // Only x is keyed, and on another target than the old clip's weight, so bindings kept from the
    // old clip could not produce the expected position.
    track.channels[0].AddKey({0.0f, 0.0f});
    track.channels[0].AddKey({1.0f, 2.0f});
    w.Animator().clip.SetDirect(next);
    // Gives up the fixture's own hold on the old clip, leaving the animator to work from the new
    // one. Track writes through this pointer and must not be called afterwards.
    w.resource = nullptr;
    w.world.Run(1, 0.25f);
    // Running on from 0.5 the clock would read 0.75 and x would be 1.5; restarted, one frame gives
    // 0.25 and 2 x 0.25 = 0.5.
    EXPECT_NEAR(w.Animator().currentTime(), 0.25f, 1e-5f) << "autoplay starts the new clip from 0";
    EXPECT_NEAR(w.world.scene->GetLocalTransform(w.entity).position.x, 0.5f, 1e-4f);
}

} // namespace
} // namespace engine::animation::testing
