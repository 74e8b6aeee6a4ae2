// The spline component's default knots and closing, the follower's travel
// along a curve frame by frame (ends, loops, activity, simulation, facing),
// and both records through the key recorder and both serializer forms.
#include "Foundation/Core/Math/Quaternion.h"
#include "Foundation/Core/Math/Transform.h"
#include "Support/RecordedKeys.h"
#include "Support/SplineScene.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace engine::spline::testing
{
namespace
{

using core::Float3;
using foundation::spline::SplinePoint;

// Each axis is checked by itself and without stopping the test, so one wrong vector reports all of
// its wrong components. A tolerance of 0 asks for equal values, which the callers use where a
// value must be kept or copied rather than computed.
void ExpectVector(Float3 actual, Float3 expected, float tolerance, char const* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Follows one spline from no knots, through initialisation, to a closed curve, then checks with a
// second spline that initialisation fills only an empty one.
TEST(SplineComponents, ANewSplineGetsTwoAutomaticKnotsAndClosingDoublesIt)
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const entity = scene->CreateEntity(u8"Path");
    SplineComponent& added = ManagerOf<SplineComponentManager>(*scene).Add(entity);
    EXPECT_EQ(added.PointCount(), 0u);
    // A step of zero time is enough to initialise the component: the count goes from 0 to 2 here,
    // without any travel.
    scene->Update(0.0f);
    // The component is looked up again after the update, so the checks do not rely on `added`
    // still referring to it.
    SplineComponent& spline = *ManagerOf<SplineComponentManager>(*scene).Get(entity);
    ASSERT_EQ(spline.PointCount(), 2u);
    ExpectVector(spline.curve.Points()[0].position, {-1, 0, 0}, 0, "first");
    ExpectVector(spline.curve.Points()[1].position, {1, 0, 0}, 0, "second");
    // Handles are offsets from their knot, not positions. The knots are 2 apart and the handle is
    // a sixth of that, 2 / 6 = 1/3; the second knot's `in` points back, hence -1/3.
    ExpectVector(spline.curve.Points()[0].out, {1.0f / 3.0f, 0, 0}, 1e-6f, "first out");
    ExpectVector(spline.curve.Points()[1].in, {-1.0f / 3.0f, 0, 0}, 1e-6f, "second in");
    EXPECT_EQ(spline.curve.Points()[0].mode, 0);
    EXPECT_FALSE(spline.IsClosed());
    EXPECT_NEAR(spline.curve.Length(), 2.0f, 1e-5f);

    spline.SetClosed(true);
    EXPECT_TRUE(spline.IsClosed());
    // Closing adds a segment from the second knot back to the first, so the length goes from 2 to
    // 2 + 2 = 4 and the table has to follow without a separate rebuild call.
    EXPECT_NEAR(spline.curve.Length(), 4.0f, 1e-4f);
    // The table is copied out first, because comparing the live one with itself after the second
    // call would prove nothing. Closing a closed spline must leave every entry equal.
    std::vector<float> const table(spline.curve.ArcLengths().begin(), spline.curve.ArcLengths().end());
    spline.SetClosed(true);
    EXPECT_EQ(std::vector<float>(spline.curve.ArcLengths().begin(), spline.curve.ArcLengths().end()), table);
    // Handles are not recomputed on closing.
    ExpectVector(spline.curve.Points()[0].out, {1.0f / 3.0f, 0, 0}, 1e-6f, "kept out");

    // A spline that already has knots keeps them at initialisation.
    EntityHandle const shaped = scene->CreateEntity(u8"Shaped");
    SplineComponent& own = ManagerOf<SplineComponentManager>(*scene).Add(shaped);
    // One knot is the smallest curve that is not empty. It makes no open segment, yet it must not
    // be topped up to the two default knots.
    own.curve.Points().PushBack(SplinePoint{{0, 0, 0}, {}, {}, 0});
    scene->Update(0.0f);
    EXPECT_EQ(ManagerOf<SplineComponentManager>(*scene).Get(shaped)->PointCount(), 1u);
}

// A follower of the default two-unit spline, moved in frames of 0.25 s.
struct FollowerRun
{
    // Members are initialised in the order they are declared, and each later one uses the scene,
    // so the scene has to stay first and `follower` after `runner`.
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle path = DefaultSplineEntity(*scene, u8"Path");
    EntityHandle runner = scene->CreateEntity(u8"Runner");
    PathFollowComponent& follower = ManagerOf<PathFollowComponentManager>(*scene).Add(runner);

    // The reference is made from the spline entity's id, not from its handle, so it can only be
    // set once the path exists.
    FollowerRun() { follower.spline = fscene::EntityRef(scene->GetEntityId(path)); }

    void Run(float seconds)
    {
        // Runs whole frames only: 0.5 takes two, and 0.6 would take three and travel 0.75 s. A
        // quarter is exact in binary, so `done` gathers no rounding error and the frame count is
        // certain.
        for (float done = 0.0f; done < seconds; done += 0.25f)
            scene->Update(0.25f);
    }
    // Looks the component up on each call, so results read after an update come from the manager's
    // present storage.
    PathFollowComponent& Follower() { return *ManagerOf<PathFollowComponentManager>(*scene).Get(runner); }
    Float3 Position() const { return scene->GetLocalTransform(runner).position; }
};

// Each row gives the flags and the distance and playing state they must lead to. The follower
// starts at distance 0, and the path is 2 long when open and 4 when closed.
TEST(SplineComponents, FollowersTravelStopAndWrapAsTheirFlagsSay)
{
    // Travel is speed times seconds, then wrapped or clamped. Open and looping, 2.5 wraps to 2.5 -
    // 2 = 0.5; backwards, -0.5 wraps to -0.5 + 2 = 1.5; closed, 4.5 wraps to 4.5 - 4 = 0.5 though
    // `loop` is false. Without wrapping, 2.5 is held at 2 and -0.5 at 0, and `playing` turns
    // false.
    struct Case
    {
        char const* name;
        float speed;
        bool loop;
        bool closed;
        float seconds;
        float distance;
        bool playing;
    } const cases[] = {
        {"open, on the way", 1.0f, false, false, 1.5f, 1.5f, true},
        {"open, past the end", 1.0f, false, false, 2.5f, 2.0f, false},
        {"open, stays at the end", 1.0f, false, false, 4.0f, 2.0f, false},
        {"open, looping", 1.0f, true, false, 2.5f, 0.5f, true},
        {"backwards stops at the start", -1.0f, false, false, 0.5f, 0.0f, false},
        {"backwards looping wraps", -1.0f, true, false, 0.5f, 1.5f, true},
        {"closed wraps without loop", 1.0f, false, true, 4.5f, 0.5f, true},
    };
    for (Case const& c : cases)
    {
        // A fresh scene for each row, since distance and `playing` carry over from frame to frame.
        FollowerRun run;
        run.follower.speed = c.speed;
        run.follower.loop = c.loop;
        ManagerOf<SplineComponentManager>(*run.scene).Get(run.path)->SetClosed(c.closed);
        run.Run(c.seconds);
        EXPECT_NEAR(run.Follower().distance, c.distance, 1e-4f) << c.name;
        EXPECT_EQ(run.Follower().playing, c.playing) << c.name;
        // On the open line x is the first knot's -1 plus the distance. On a closed one x runs back
        // after distance 2, so that formula does not hold for a whole lap and only the distance is
        // checked.
        if (!c.closed)
        {
            // The table is linear between samples: a few millimetres off.
            EXPECT_NEAR(run.Position().x, -1.0f + c.distance, 5e-3f) << c.name;
        }
    }
}

// A lap of a length no binary fraction holds: floating-point wrapping can
// land a hair outside [0, length). A distance a hair short of a whole number
// of laps back wraps to a hair short of the end, where the follower stands.
TEST(SplineComponents, WrappingKeepsTheDistanceWithinOneLap)
{
    FollowerRun run;
    SplineComponent& spline = *ManagerOf<SplineComponentManager>(*run.scene).Get(run.path);
    // Writing to the knots directly leaves handles and table as they were. The handles come from
    // the positions and the lengths from the handles, so the two calls below must run in this
    // order.
    spline.curve.Points()[0].position = {0, 0, 0};
    spline.curve.Points()[1].position = {10.0f / 3.0f, 0, 0};
    spline.curve.UpdateAutoHandles();
    spline.curve.RebuildArcLength();
    float const length = spline.curve.Length();
    ASSERT_NEAR(length, 10.0f / 3.0f, 1e-5f);
    // Distances next to whole laps whose wrap falls outside the lap.
    std::vector<float> distances;
    // For each lap from -60 to 60 this tries the float product lap * length and its nearest float
    // on either side. The count is tested once per lap, so the search may end with a few more than
    // four distances.
    for (int lap = -60; lap <= 60 && distances.size() < 4; ++lap)
        for (float d = std::nextafter(float(lap) * length, -1e9f); d <= std::nextafter(float(lap) * length, 1e9f);
             d = std::nextafter(d, 1e9f))
        {
            // The plain wrap fails in two ways. If d / length rounds up to a whole number, one lap
            // too many is taken off and the result is just below 0; if d is a tiny negative,
            // adding a lap can round to `length` itself, which is already outside the half-open
            // range.
            float const wrapped = d - std::floor(d / length) * length;
            if (wrapped < 0.0f || wrapped >= length)
                distances.push_back(d);
        }
    // Without such distances the loop below would run no checks and the test would pass for
    // nothing.
    ASSERT_FALSE(distances.empty());
    for (float const d : distances)
    {
        SCOPED_TRACE(::testing::Message() << "distance " << d);
        // With speed 0 the frame adds no travel, so the distance read back is the result of
        // wrapping alone. `playing` is set again for each distance so that the follower is
        // processed whatever the last pass left.
        run.follower.speed = 0.0f;
        run.follower.loop = true;
        run.follower.playing = true;
        run.follower.distance = d;
        run.scene->Update(0.25f);
        float const wrapped = run.Follower().distance;
        EXPECT_GE(wrapped, 0.0f);
        // The upper bound is strict: a distance equal to the length belongs to the start of the
        // next lap.
        EXPECT_LT(wrapped, length);
        // Just short of a whole lap is just short of the end; on the lap is the start.
        double const laps = double(d) / double(length);
        // Decided in double, where a small whole number times a float is exact. The float product
        // lap * length may itself have been rounded below the true multiple, in which case that
        // distance counts as short of the lap and the follower stands at x = length instead of 0.
        bool const shortOfALap = double(d) < std::round(laps) * double(length);
        EXPECT_NEAR(run.Position().x, shortOfALap ? length : 0.0f, 1e-3f);
    }
}

// Each block starts from a fresh run and changes one condition, so a failure points at that
// condition alone.
TEST(SplineComponents, FollowersMoveOnlyWhenTheyMayAndFollowTheSplinesPlace)
{
    {
        FollowerRun run;
        core::Transform moved = run.scene->GetLocalTransform(run.runner);
        moved.position = {5, 5, 5};
        run.scene->SetLocalTransform(run.runner, moved);
        // The follower plays and names a valid spline, so the zero time step is the only thing
        // that holds it. The position set by hand must survive exactly, not be replaced by the
        // curve's point at distance 0.
        run.scene->Update(0.0f);
        ExpectVector(run.Position(), {5, 5, 5}, 0, "a frame of dt 0 writes nothing");
        EXPECT_EQ(run.Follower().distance, 0.0f);
    }
    {
        FollowerRun run;
        // Only the follower's own activity counts. The spline's entity serves as a source of the
        // curve and may be inactive.
        run.scene->SetActive(run.path, false);
        run.Run(0.5f);
        EXPECT_NEAR(run.Follower().distance, 0.5f, 1e-5f) << "an inactive spline entity still leads";
    }
    {
        FollowerRun run;
        EntityHandle const parent = run.scene->CreateEntity(u8"Parent");
        run.scene->SetParent(run.runner, parent);
        // The runner itself stays active; what stops it is the state inherited from its parent.
        run.scene->SetActive(parent, false);
        run.Run(0.5f);
        EXPECT_EQ(run.Follower().distance, 0.0f) << "an inactive ancestor holds the follower";
    }
    {
        FollowerRun run;
        run.scene->SetSimulationEnabled(false);
        run.Run(0.5f);
        EXPECT_EQ(run.Follower().distance, 0.0f) << "no simulation, no travel";
    }
    {
        FollowerRun run;
        // Replaces the reference that the constructor set. The frames must pass without travel,
        // not merely without a valid position.
        run.follower.spline = fscene::EntityRef();
        run.Run(0.5f);
        EXPECT_EQ(run.Follower().distance, 0.0f) << "a nil spline";
    }
    {
        FollowerRun run;
        // Starts from the present transform so that only the position changes and rotation and
        // scale stay as created.
        core::Transform placed = run.scene->GetLocalTransform(run.path);
        placed.position = {10, 2, 0};
        run.scene->SetLocalTransform(run.path, placed);
        core::Transform scaled = run.scene->GetLocalTransform(run.runner);
        // A scale unlike the path's shows that placing the follower writes position and rotation
        // but leaves its scale alone.
        scaled.scale = {0.3f, 0.3f, 0.3f};
        run.scene->SetLocalTransform(run.runner, scaled);
        run.Run(0.5f);
        // At distance 0.5 the curve's own point is x = -1 + 0.5 = -0.5; moved by the path's (10,
        // 2, 0) it becomes (9.5, 2, 0).
        ExpectVector(run.Position(), {9.5f, 2, 0}, 5e-3f, "the point is in the world");
        ExpectVector(run.scene->GetLocalTransform(run.runner).scale, {0.3f, 0.3f, 0.3f}, 0, "the scale stays");
    }
}

// The rotation is judged by where it takes the axes, not by its components, since a quaternion and
// its negative are the same turn.
TEST(SplineComponents, AligningTurnsMinusZAlongTheCurve)
{
    {
        FollowerRun run;
        run.Run(0.5f);
        // The default path runs along +X. A yaw of -90 degrees about +Y takes -Z to +X and leaves
        // +Y in place, which the two checks test together.
        Float3 const forward = core::RotateVector(run.scene->GetLocalTransform(run.runner).rotation, {0, 0, -1});
        ExpectVector(forward, {1, 0, 0}, 1e-4f, "yaw -90 degrees");
        Float3 const up = core::RotateVector(run.scene->GetLocalTransform(run.runner).rotation, {0, 1, 0});
        ExpectVector(up, {0, 1, 0}, 1e-4f, "no roll");
    }
    {
        FollowerRun run;
        SplineComponent& spline = *ManagerOf<SplineComponentManager>(*run.scene).Get(run.path);
        spline.curve.Points()[0] = SplinePoint{{0, 0, 0}, {}, {}, 0};
        // Equal run and rise, 2 and 2, give a slope of 45 degrees, so the unit direction is
        // (0.7071, 0.7071, 0).
        spline.curve.Points()[1] = SplinePoint{{2, 2, 0}, {}, {}, 0};
        spline.curve.UpdateAutoHandles();
        spline.curve.RebuildArcLength();
        run.Run(0.5f);
        Float3 const forward = core::RotateVector(run.scene->GetLocalTransform(run.runner).rotation, {0, 0, -1});
        float const half = 0.70710678f;
        ExpectVector(forward, {half, half, 0}, 1e-4f, "pitch +45 degrees");
    }
    {
        FollowerRun run;
        run.follower.alignToTangent = false;
        run.Run(0.5f);
        core::Quaternion const rotation = run.scene->GetLocalTransform(run.runner).rotation;
        // A unit quaternion with w = 1 is the identity. Had the follower been turned by 90 degrees
        // to face +X, w would have been cos 45 = 0.7071 in size.
        EXPECT_EQ(rotation.w, 1.0f) << "not aligning keeps the rotation";
    }
}

// Many followers on one straight path, every other one paused or inactive:
// each moving one lands at its own distance along the line, whatever the
// batches the manager works in, and the others stay where they were.
TEST(SplineComponents, ManyFollowersEachLandAtTheirOwnDistance)
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const path = DefaultSplineEntity(*scene, u8"Path");
    std::vector<EntityHandle> runners;
    constexpr int kRunners = 700;
    for (int i = 0; i < kRunners; ++i)
    {
        EntityHandle const runner = scene->CreateEntity(u8"Runner");
        PathFollowComponent& follower = ManagerOf<PathFollowComponentManager>(*scene).Add(runner);
        follower.spline = fscene::EntityRef(scene->GetEntityId(path));
        follower.loop = false;
        follower.speed = 1.0f;
        // Starts are spread over 0 to just under 1.5. The one frame adds 0.25, so the farthest
        // stays below 1.75 on a path of length 2 and none meets the end, which with `loop` off
        // would stop it.
        follower.distance = 1.5f * float(i) / float(kRunners);
        // The pause repeats every 3 and the inactivity below every 5, so the pattern repeats every
        // 15: 8 move and 7 stay. This puts gaps of varying spacing between the moving ones.
        follower.playing = i % 3 != 1;
        if (i % 5 == 4)
            scene->SetActive(runner, false);
        runners.push_back(runner);
    }
    scene->Update(0.25f);
    for (int i = 0; i < kRunners; ++i)
    {
        // Must mirror the two conditions used when the followers were set up. For i = 2 the
        // follower moves and lands at -1 + 0.0043 + 0.25 = -0.7457.
        bool const moves = i % 3 != 1 && i % 5 != 4;
        float const expected = -1.0f + 1.5f * float(i) / float(kRunners) + (moves ? 0.25f : 0.0f);
        Float3 const at = scene->GetLocalTransform(runners[std::size_t(i)]).position;
        // A held follower is not even put at its starting distance: it stays at x = 0, where it
        // was created. `expected` therefore applies to the moving ones only.
        if (moves)
            EXPECT_NEAR(at.x, expected, 5e-3f) << i;
        else
            EXPECT_EQ(at.x, 0.0f) << i << " never placed";
    }
}

// The point at arc length `distance` along a closed curve, in double
// precision from its control points: the length integrated over fine steps
// and the step that holds the distance interpolated.
Float3 PointAtArcLength(foundation::spline::SplineCurve const& curve, double distance)
{
    struct D3
    {
        double x, y, z;
    };
    // Weighs the four control points with the cubic Bernstein polynomials, which add up to 1 for
    // each u: at u = 0 only p[0] counts, at u = 1 only p[3].
    auto const bezier = [](Float3 const (&p)[4], double u)
    {
        double const s = 1.0 - u;
        double const w[4] = {s * s * s, 3.0 * s * s * u, 3.0 * s * u * u, u * u * u};
        D3 r{0, 0, 0};
        for (int i = 0; i < 4; ++i)
            r = {r.x + w[i] * p[i].x, r.y + w[i] * p[i].y, r.z + w[i] * p[i].z};
        return r;
    };
    // Steps per segment, far finer than the curve's own table, so that the error left in this
    // reference is small beside the tolerance of the test.
    constexpr int kSteps = 4096;
    std::vector<D3> points;
    for (core::u32 segment = 0; segment < curve.SegmentCount(); ++segment)
    {
        Float3 p[4];
        curve.SegmentControls(segment, p[0], p[1], p[2], p[3]);
        // A segment begins where the last one ended, so later segments skip k = 0. Taking that
        // point twice would add a step of length zero, by which the interpolation at the end could
        // divide.
        for (int k = segment == 0 ? 0 : 1; k <= kSteps; ++k)
            points.push_back(bezier(p, double(k) / kSteps));
    }
    double total = 0.0;
    // lengths[i] is the length from the start up to points[i]; the leading 0 keeps the two lists
    // in step.
    std::vector<double> lengths{0.0};
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        D3 const a = points[i - 1], b = points[i];
        total += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        lengths.push_back(total);
    }
    // Brings the distance into one lap, negative ones included. This needs a curve of some length,
    // since it divides by the total.
    distance -= std::floor(distance / total) * total;
    std::size_t i = 1;
    // Finds the first sample at or past the distance. Starting at 1 keeps i - 1 valid, and the
    // bound keeps i on the last sample if rounding leaves the distance a little beyond it.
    while (i + 1 < lengths.size() && lengths[i] < distance)
        ++i;
    // The share of the step already covered: with lengths 0, 2, 5 and distance 3, i is 2 and f =
    // (3 - 2) / (5 - 2) = 1/3.
    double const f = (distance - lengths[i - 1]) / (lengths[i] - lengths[i - 1]);
    D3 const a = points[i - 1], b = points[i];
    return {float(a.x + (b.x - a.x) * f), float(a.y + (b.y - a.y) * f), float(a.z + (b.z - a.z) * f)};
}

// Followers on a closed, wavy eight-knot loop, at several speeds either way
// and across the seam, frame after frame: each lands where the curve's own
// arc length puts it, worked out in double precision.
TEST(SplineComponents, FollowersLandAtTheirArcLengthFrameAfterFrame)
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const path = scene->CreateEntity(u8"Loop");
    SplineComponent& spline = ManagerOf<SplineComponentManager>(*scene).Add(path);
    spline.curve.Points().Clear();
    for (int i = 0; i < 8; ++i)
    {
        // Eight knots 45 degrees apart on a circle of radius 10, with heights alternating between
        // 0 and 0.5, so that the curve bends in all three axes.
        float const angle = float(i) * core::kTwoPi / 8.0f;
        spline.curve.Points().PushBack(
            SplinePoint{{10.0f * core::Cos(angle), 0.5f * float(i % 2), 10.0f * core::Sin(angle)}, {}, {}, 0});
    }
    // Closing does not recompute handles, so it comes before they are worked out; the lengths come
    // last because they depend on both.
    spline.curve.SetClosed(true);
    spline.curve.UpdateAutoHandles();
    spline.curve.RebuildArcLength();
    // At 200 a frame of 0.1 s covers 20 units, about a third of the lap of roughly 63, so whole
    // segments are skipped. At -3 the third runner goes from 20 to 20 - 27 = -7 over the 90 frames
    // and so crosses the seam backwards.
    float const speeds[] = {1.0f, 7.0f, -3.0f, 40.0f, -0.5f, 200.0f};
    std::vector<EntityHandle> runners;
    for (int i = 0; i < 6; ++i)
    {
        EntityHandle const runner = scene->CreateEntity(u8"Runner");
        PathFollowComponent& follower = ManagerOf<PathFollowComponentManager>(*scene).Add(runner);
        follower.spline = fscene::EntityRef(scene->GetEntityId(path));
        follower.speed = speeds[i];
        follower.distance = 10.0f * float(i);
        runners.push_back(runner);
    }
    double travelled = 0.0;
    for (int frame = 0; frame < 90; ++frame)
    {
        scene->Update(0.1f);
        travelled += 0.1;
        for (int i = 0; i < 6; ++i)
        {
            // Laps count by the curve's stated length, the table's.
            double const length = spline.curve.Length();
            // Worked out from the start each frame instead of from the follower's last distance,
            // so an error that built up over the frames would show.
            double along = 10.0 * i + speeds[i] * travelled;
            along -= std::floor(along / length) * length;
            Float3 const want = PointAtArcLength(spline.curve, along);
            SCOPED_TRACE(::testing::Message() << "runner " << i << " frame " << frame);
            // The table's chords of 1/16 of a segment fall short of the curve
            // by well under a millimetre per metre.
            ExpectVector(scene->GetLocalTransform(runners[std::size_t(i)]).position, want, 0.01f, "on the curve");
        }
    }
}

// On a straight path in any direction off the vertical: -Z turns along it,
// +X stays level (no roll), +Y keeps pointing up, and the turn is unit, on
// each side of the half turn about +Y (facing +Z) and the level.
TEST(SplineComponents, AligningFacesEveryDirectionWithoutRoll)
{
    Float3 const directions[] = {{1, 0, 0},     {0, 0, 1},  {0, 0, -1},        {-1, 0, 0},
                                 {1, -1, 1},    {-1, 2, -0.5f}, {0.001f, 0, 1}, {-0.001f, -3, 1},
                                 {0.2f, 0.1f, 5}};
    // A new run for each direction, so no rotation is carried over from the one before.
    for (Float3 const d : directions)
    {
        FollowerRun run;
        SplineComponent& spline = *ManagerOf<SplineComponentManager>(*run.scene).Get(run.path);
        spline.curve.Points()[0] = SplinePoint{{0, 0, 0}, {}, {}, 0};
        // The shortest direction has length 1, so each path is at least 4 long and the follower,
        // after half a second, is still on its way and not at an end.
        spline.curve.Points()[1] = SplinePoint{d * 4.0f, {}, {}, 0};
        spline.curve.UpdateAutoHandles();
        spline.curve.RebuildArcLength();
        run.Run(0.5f);
        core::Quaternion const rotation = run.scene->GetLocalTransform(run.runner).rotation;
        EXPECT_NEAR(core::LengthSquared(rotation), 1.0f, 1e-5f) << d.x << " " << d.y << " " << d.z;
        ExpectVector(core::RotateVector(rotation, {0, 0, -1}), core::Normalized(d), 1e-4f, "forward");
        // The right axis stays level exactly when there is no roll, but it is level upside down as
        // well; the check that +Y still points up rules that out.
        EXPECT_NEAR(core::RotateVector(rotation, {1, 0, 0}).y, 0.0f, 1e-4f) << d.x << " " << d.y << " " << d.z;
        EXPECT_GT(core::RotateVector(rotation, {0, 1, 0}).y, 0.0f) << d.x << " " << d.y << " " << d.z;
    }
}

core::TypeInfo const& RecordTypeAtVersion(core::TypeInfo const& type, core::u32 version)
{
    // The copies are static so that the returned references outlive the call, and held in a deque
    // because adding at its end does not move the elements already there, as a growing vector
    // would.
    static std::deque<core::TypeInfo> copies;
    core::TypeInfo& copy = copies.emplace_back(type);
    copy.dataVersion = version;
    return copy;
}

// Pins the stored names, types and order of the fields, so that a change to the record's layout
// cannot pass unnoticed.
TEST(SplineComponentRecords, KeysAndVersionsInStoredOrder)
{
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const path = DefaultSplineEntity(*scene);
    ManagerOf<PathFollowComponentManager>(*scene).Add(path);
    SplineComponentManager& splines = ManagerOf<SplineComponentManager>(*scene);
    PathFollowComponentManager& followers = ManagerOf<PathFollowComponentManager>(*scene);
    EXPECT_EQ(foundation::testing::Text(splines.SerializationTypeId()), "spline");
    EXPECT_EQ(foundation::testing::Text(followers.SerializationTypeId()), "path_follow");
    EXPECT_EQ(splines.ComponentType()->dataVersion, 1u);
    EXPECT_EQ(followers.ComponentType()->dataVersion, 1u);
    // Leaves one knot, so the expected list holds a single point and its array opens as
    // "points[1".
    splines.Get(path)->curve.Points().PopBack();

    std::vector<std::string> const point = {"{",      "position{", "x:f32", "y:f32", "z:f32", "}",     "in{",
                                            "x:f32",  "y:f32",     "z:f32", "}",     "out{",  "x:f32", "y:f32",
                                            "z:f32",  "}",         "mode:u8", "}"};
    std::vector<std::string> splineKeys = {"points[1"};
    splineKeys.insert(splineKeys.end(), point.begin(), point.end());
    splineKeys.insert(splineKeys.end(), {"]", "closed:bool"});
    EXPECT_EQ(foundation::testing::RecordedKeys(splines, path), splineKeys);
    EXPECT_EQ(foundation::testing::RecordedKeys(followers, path),
              (std::vector<std::string>{"spline:guid", "speed:f32", "distance:f32", "playing:bool", "loop:bool",
                                        "alignToTangent:bool"}));
    // An entity without the component must record nothing at all, not a set of default values.
    EXPECT_TRUE(foundation::testing::RecordedKeys(followers, scene->CreateEntity(u8"bare")).empty());
}

// The parameter picks the serializer form: true for XML, false for binary.
class SplineRecordForms : public ::testing::TestWithParam<bool>
{
};

TEST_P(SplineRecordForms, RecordsRoundTripAndRefuseOtherVersions)
{
    bool const xml = GetParam();
    std::unique_ptr<Scene> scene = MakeSplineScene();
    EntityHandle const path = scene->CreateEntity(u8"Path");
    SplineComponent& spline = ManagerOf<SplineComponentManager>(*scene).Add(path);
    // Manual handles that automatic ones would not give: loading keeps them.
    spline.curve.Points().PushBack(SplinePoint{{0, 0, 0}, {0, 0, 1}, {1, 2, 0}, 1});
    spline.curve.Points().PushBack(SplinePoint{{4, 0, 0}, {-1, 1, 0}, {0, 0, 0}, 0});
    spline.curve.Points().PushBack(SplinePoint{{4, 0, 4}, {0, 3, 0}, {2, 0, 0}, 0});
    // Closing also builds the length table, which the knots pushed above have not yet entered, and
    // it leaves the manual handles alone. The length compared after loading depends on this.
    spline.SetClosed(true);
    EntityHandle const runner = scene->CreateEntity(u8"Runner");
    PathFollowComponent& follower = ManagerOf<PathFollowComponentManager>(*scene).Add(runner);
    // Values follow the order of the fields: spline, speed, distance, playing, loop,
    // alignToTangent. `playing` and `alignToTangent` differ from their defaults, so fields that
    // failed to load would show.
    follower = {fscene::EntityRef(core::Guid(7, 9)), -2.5f, 1.25f, false, false, false};

    std::unique_ptr<Scene> read = MakeSplineScene();
    EntityHandle const target = read->CreateEntity(u8"Target");
    auto& readSplines = ManagerOf<SplineComponentManager>(*read);
    auto& readFollowers = ManagerOf<PathFollowComponentManager>(*read);
    ASSERT_EQ(ReadComponentBytes(xml, WriteComponentBytes(xml, ManagerOf<SplineComponentManager>(*scene), path),
                                 readSplines, target),
              core::ErrorCode::Ok);
    ASSERT_EQ(ReadComponentBytes(xml, WriteComponentBytes(xml, ManagerOf<PathFollowComponentManager>(*scene), runner),
                                 readFollowers, target),
              core::ErrorCode::Ok);
    // Initialisation runs after loading, so the checks below also show that it neither adds knots
    // nor replaces handles.
    read->Update(0.0f);
    SplineComponent const& loaded = *readSplines.Get(target);
    ASSERT_EQ(loaded.PointCount(), 3u);
    for (core::u32 i = 0; i < 3; ++i)
    {
        SplinePoint const& a = spline.curve.Points()[i];
        SplinePoint const& b = loaded.curve.Points()[i];
        ExpectVector(b.position, a.position, 0, "position");
        ExpectVector(b.in, a.in, 0, "in");
        ExpectVector(b.out, a.out, 0, "out");
        EXPECT_EQ(b.mode, a.mode);
    }
    EXPECT_TRUE(loaded.IsClosed());
    // Exact equality holds because the same knots, handles and closing go through the same
    // calculation on both sides.
    EXPECT_EQ(loaded.curve.Length(), spline.curve.Length()) << "the table is rebuilt on load";
    PathFollowComponent const& back = *readFollowers.Get(target);
    EXPECT_EQ(back.spline.Id(), core::Guid(7, 9));
    EXPECT_EQ(back.speed, -2.5f);
    EXPECT_EQ(back.distance, 1.25f);
    EXPECT_FALSE(back.playing);
    EXPECT_FALSE(back.loop);
    EXPECT_FALSE(back.alignToTangent);

    // An empty "points" ends with the default knots once initialised.
    spline.curve.Points().Clear();
    // Opened again so that the empty record yields the open default path of length 2; left closed,
    // it would measure 4.
    spline.SetClosed(false);
    EntityHandle const empty = read->CreateEntity(u8"Empty");
    ASSERT_EQ(ReadComponentBytes(xml, WriteComponentBytes(xml, ManagerOf<SplineComponentManager>(*scene), path),
                                 readSplines, empty),
              core::ErrorCode::Ok);
    read->Update(0.0f);
    EXPECT_EQ(readSplines.Get(empty)->PointCount(), 2u);
    EXPECT_NEAR(readSplines.Get(empty)->curve.Length(), 2.0f, 1e-5f);

    // A nil spline reference loads and the follower stays still.
    follower = PathFollowComponent{};
    EntityHandle const idle = read->CreateEntity(u8"Idle");
    ASSERT_EQ(ReadComponentBytes(xml, WriteComponentBytes(xml, ManagerOf<PathFollowComponentManager>(*scene), runner),
                                 readFollowers, idle),
              core::ErrorCode::Ok);
    // Time has to pass here: after a zero step the distance would be 0 whatever the reference was.
    read->Update(0.5f);
    EXPECT_EQ(readFollowers.Get(idle)->distance, 0.0f);
    EXPECT_TRUE(readFollowers.Get(idle)->spline.IsNil());

    // Both managers are given the versions on either side of the current 1, so older and newer
    // records are each refused.
    for (fscene::ComponentManagerBase* manager :
         std::initializer_list<fscene::ComponentManagerBase*>{&readSplines, &readFollowers})
        for (core::u32 version : {0u, 2u})
        {
            core::TypeInfo const& stored = RecordTypeAtVersion(*manager->ComponentType(), version);
            // The record holds a version and no fields, so the refusal has to come from the
            // version itself and not from a field that is missing.
            std::string const bytes = foundation::testing::WriteRecordBytes(xml,
                                                                            [&](core::ISerializer& serializer)
                                                                            {
                                                                                core::BeginVersionedPayload(serializer,
                                                                                                            stored);
                                                                                serializer.PopVersionScope();
                                                                            });
            // A new entity for each read, so that no component from an earlier read can influence
            // the result.
            EXPECT_EQ(ReadComponentBytes(xml, bytes, *manager, read->CreateEntity(u8"v")),
                      core::ErrorCode::NotSupported)
                << manager->ComponentType()->name << " version " << version;
        }
}

// The names replace the bare parameter index, so a failing case says which form it ran.
INSTANTIATE_TEST_SUITE_P(Forms, SplineRecordForms, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) { return info.param ? "Xml" : "Binary"; });

} // namespace
} // namespace engine::spline::testing
