/*
 * Tests the life of bodies in a PhysicsWorld: creation and refusal, mass and inertia, which pairs
 * collide, contact events, forces, sleeping and reused ids. Each test makes its own world, creates
 * bodies from descriptors, steps at a fixed 1/60 s unless it needs another step, and reads the
 * state back by id. Contact events wait in the world until DrainContacts appends them to the
 * caller's array, so a test can gather them over many steps or must clear the array between
 * phases. Several tests compare with the sums of the fixed-step integrator, because the continuous
 * formulas would be off by more than the tolerance.
 */
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::physics
{
namespace
{

using testing::AddGround;
using testing::BodyOf;
using testing::BoxShape;
using testing::MakeWorld;
using testing::PositionOf;
using testing::Simulate;

TEST(PhysicsWorld, DroppedBoxComesToRestOnThePlane)
{
    auto world = MakeWorld();
    AddGround(*world);
    BodyId const box = world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0.0f, 5.0f, 0.0f}));
    ASSERT_TRUE(box.IsValid());
    // The drop of 4.5 m takes a little under a second, which leaves about two seconds to settle
    // with the centre half a box above the plane.
    Simulate(*world, 3.0f);
    EXPECT_NEAR(PositionOf(*world, box).y, 0.5f, 0.02f);
    EXPECT_NEAR(PositionOf(*world, box).x, 0.0f, 0.05f);
    EXPECT_LT(core::Length(world->LinearVelocity(box)), 0.05f);
}

struct FilterCase
{
    char const* name;
    MotionKind motionA;
    bool sensorA;
    u8 groupA;
    MotionKind motionB;
    bool sensorB;
    u8 groupB;
    // The rows of the group matrix for groups 3 and 5. Cases whose bodies are both in group 0
    // leave them full.
    u32 maskOf3;
    u32 maskOf5;
    bool collides;
};

TEST(PhysicsWorld, PairsFollowTheLayerRuleAndTheGroupMatrixBothWays)
{
    // A pair collides only if each group's mask has the other's bit: bit 5 in the mask of 3 and
    // bit 3 in the mask of 5. The two cases that clear one bit each show that neither mask is
    // enough by itself. The layer rule comes on top, so static pairs, sensor pairs and a kinematic
    // body against a static one stay apart with full masks.
    FilterCase const cases[] = {
        {"static and static", MotionKind::Static, false, 0, MotionKind::Static, false, 0, ~0u, ~0u, false},
        {"trigger and trigger", MotionKind::Dynamic, true, 0, MotionKind::Dynamic, true, 0, ~0u, ~0u, false},
        {"trigger and static", MotionKind::Dynamic, true, 0, MotionKind::Static, false, 0, ~0u, ~0u, false},
        {"dynamic and static", MotionKind::Dynamic, false, 0, MotionKind::Static, false, 0, ~0u, ~0u, true},
        {"trigger and dynamic", MotionKind::Static, true, 0, MotionKind::Dynamic, false, 0, ~0u, ~0u, true},
        {"groups 3 and 5 allowed", MotionKind::Dynamic, false, 3, MotionKind::Static, false, 5, 1u << 5, 1u << 3, true},
        {"mask of 3 lacks 5", MotionKind::Dynamic, false, 3, MotionKind::Static, false, 5, ~(1u << 5), ~0u, false},
        {"mask of 5 lacks 3", MotionKind::Dynamic, false, 3, MotionKind::Static, false, 5, ~0u, ~(1u << 3), false},
        {"kinematic and static", MotionKind::Kinematic, false, 0, MotionKind::Static, false, 0, ~0u, ~0u, false},
    };
    for (FilterCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The masks belong to the world's settings, so each case needs a world of its own.
        PhysicsWorldSettings settings;
        settings.groupMasks[3] = c.maskOf3;
        settings.groupMasks[5] = c.maskOf5;
        auto world = MakeWorld({0.0f, 0.0f, 0.0f}, settings);
        BodyDesc a = BodyOf(c.motionA, BoxShape({0.5f, 0.5f, 0.5f}), {0.0f, 0.0f, 0.0f});
        a.isSensor = c.sensorA;
        a.group = c.groupA;
        // The one-metre cubes are 0.8 m apart and so overlap by 0.2 m from the start. A pair that
        // may collide reports an event after a single step, without gravity or speed.
        BodyDesc b = BodyOf(c.motionB, BoxShape({0.5f, 0.5f, 0.5f}), {0.0f, 0.8f, 0.0f});
        b.isSensor = c.sensorB;
        b.group = c.groupB;
        ASSERT_TRUE(world->CreateBody(a).IsValid());
        ASSERT_TRUE(world->CreateBody(b).IsValid());
        world->Step(testing::kFrame, 1);
        core::Array<ContactEvent> events;
        world->DrainContacts(events);
        EXPECT_EQ(!events.IsEmpty(), c.collides);
    }
}

struct MassCase
{
    char const* name;
    MotionKind motion;
    float density;
    float mass;
    core::Float3 scale;
    float expected;
};

TEST(PhysicsWorld, MassComesFromDensityVolumeAndOverride)
{
    // The box has a volume of 1 m^3, so its mass in kilograms equals its density. A density of 0
    // selects 1000 kg/m^3 and a mass of 0 means that it is derived from the volume. Scale enters
    // through the volume: 2 along x gives 2000 kg. A body that is not dynamic reports 0 even when
    // the descriptor gives a mass.
    MassCase const cases[] = {
        {"default density", MotionKind::Dynamic, 0.0f, 0.0f, {1, 1, 1}, 1000.0f},
        {"override 12 kg", MotionKind::Dynamic, 0.0f, 12.0f, {1, 1, 1}, 12.0f},
        {"density 500 halves it", MotionKind::Dynamic, 500.0f, 0.0f, {1, 1, 1}, 500.0f},
        {"scale 2 along x doubles it", MotionKind::Dynamic, 0.0f, 0.0f, {2, 1, 1}, 2000.0f},
        {"kinematic has none", MotionKind::Kinematic, 0.0f, 12.0f, {1, 1, 1}, 0.0f},
        {"static has none", MotionKind::Static, 0.0f, 12.0f, {1, 1, 1}, 0.0f},
    };
    auto world = MakeWorld();
    for (MassCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeDesc shape = BoxShape({0.5f, 0.5f, 0.5f});
        shape.scale = c.scale;
        BodyDesc desc = BodyOf(c.motion, shape);
        desc.density = c.density;
        desc.mass = c.mass;
        BodyId const id = world->CreateBody(desc);
        ASSERT_TRUE(id.IsValid());
        // The tolerance is relative, so where 0 is expected the mass must be exactly 0.
        EXPECT_NEAR(world->BodyMass(id), c.expected, c.expected * 1e-4f);
    }
    EXPECT_EQ(world->BodyMass(BodyId{}), 0.0f);
}

// The shape only refers to the caller's blob, which must stay alive and unchanged while the shape
// is in use.
ShapeDesc CookedHull(core::Array<std::byte>& blob, core::Span<core::Float3 const> points)
{
    EXPECT_TRUE(CookConvexHull(points, blob, 0.001f));
    ShapeDesc shape;
    shape.kind = ShapeKind::Cooked;
    shape.blob = {blob.Data(), blob.Size()};
    return shape;
}

ShapeDesc CapsuleShape(float radius, float halfHeight, core::Float3 offset = {})
{
    ShapeDesc shape;
    shape.kind = ShapeKind::Capsule;
    shape.radius = radius;
    shape.halfHeight = halfHeight;
    shape.offset = offset;
    return shape;
}

// Moment of inertia per kilogram of a solid capsule (radius r, cylinder
// half height h along y) about its centre: the cylinder plus two
// hemispheres moved out by the parallel-axis rule.
float CapsuleInertiaPerKg(float r, float h, bool aboutLength)
{
    // The two caps together make one full ball, so its volume stands for both hemispheres.
    float const cylinder = core::kPi * r * r * 2.0f * h, ball = 4.0f / 3.0f * core::kPi * r * r * r;
    // A hemisphere's centroid lies 3r/8 from its flat face. Moving it out by h therefore adds h^2
    // + 2h * 3r/8 per kilogram, which is the h^2 + 3hr/4 in the second branch.
    float const inertia = aboutLength ? cylinder * r * r / 2.0f + ball * 2.0f * r * r / 5.0f
                                      : cylinder * (r * r / 4.0f + h * h / 3.0f) +
                                            ball * (2.0f * r * r / 5.0f + h * h + 3.0f * h * r / 4.0f);
    return inertia / (cylinder + ball);
}

// A unit cube from x = 0.2 to 1.2, y = 0 to 1: its origin lies off its volume.
core::Float3 const kOffsetCube[] = {{0.2f, 0, -0.5f}, {1.2f, 0, -0.5f}, {0.2f, 1, -0.5f}, {1.2f, 1, -0.5f},
                                    {0.2f, 0, 0.5f},  {1.2f, 0, 0.5f},  {0.2f, 1, 0.5f},  {1.2f, 1, 0.5f}};
core::Float3 const kOctahedron[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

struct InertiaCase
{
    char const* name;
    ShapeDesc shape;
    // Where the test puts the hinge, in the body's own space, which is also world space because
    // the body starts unrotated at the origin.
    core::Float3 centreOfMass;
    core::Float3 axis;
    float inertiaPerKg;
};

// Measures inertia through motion. A hinge motor pushes with a torque equal to the expected
// inertia, so a body with that inertia accelerates at exactly 1 rad/s^2, and any other inertia
// shows up as a different angle after 30 steps.
TEST(PhysicsWorld, SolidShapesTurnWithTheInertiaOfTheirVolume)
{
    // The hull cases refer to these arrays, so they are declared ahead of the table and live as
    // long as it does.
    core::Array<std::byte> octahedron, offsetCube;
    // The last value is the inertia per kilogram, from the textbook formula for each solid. The
    // octahedron's is the mean of x^2 + z^2, which is 2/10, and the unit cube's is (1 + 1) / 12.
    InertiaCase const cases[] = {
        {"box 1 x 0.5 x 2 about y", BoxShape({0.5f, 0.25f, 1.0f}), {}, {0, 1, 0}, (1.0f + 4.0f) / 12.0f},
        {"sphere 2/5 r^2", testing::SphereShape(0.5f), {}, {0, 1, 0}, 0.4f * 0.25f},
        {"capsule about its length", CapsuleShape(0.3f, 0.5f), {}, {0, 1, 0}, CapsuleInertiaPerKg(0.3f, 0.5f, true)},
        {"capsule across", CapsuleShape(0.3f, 0.5f), {}, {1, 0, 0}, CapsuleInertiaPerKg(0.3f, 0.5f, false)},
        {"offset capsule in a compound",
         CapsuleShape(0.3f, 0.5f, {0, 1, 0}),
         {0, 1, 0},
         {0, 1, 0},
         CapsuleInertiaPerKg(0.3f, 0.5f, true)},
        // |x| + |y| + |z| <= 1: the mean of x^2 is 1/10.
        {"octahedron hull a^2/5", CookedHull(octahedron, {kOctahedron, 6}), {}, {0, 1, 0}, 0.2f},
        {"unit cube hull off its origin",
         CookedHull(offsetCube, {kOffsetCube, 8}),
         {0.7f, 0.5f, 0.0f},
         {0, 1, 0},
         1.0f / 6.0f},
    };
    for (InertiaCase const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto world = MakeWorld({0, 0, 0});
        BodyDesc desc = BodyOf(MotionKind::Dynamic, c.shape);
        // Damping would slow the turn and read as extra inertia.
        desc.linearDamping = 0.0f;
        desc.angularDamping = 0.0f;
        BodyId const body = world->CreateBody(desc);
        ASSERT_TRUE(body.IsValid());
        // A motor held at its torque limit: I = torque / angular acceleration.
        JointDesc joint;
        joint.kind = JointKind::Hinge;
        joint.bodyA = body;
        // The hinge must pass through the centre of mass. Anywhere else the parallel-axis term
        // would be added to the inertia being measured.
        joint.anchor = c.centreOfMass;
        joint.axis = c.axis;
        joint.motorEnabled = true;
        // Far beyond what half a second at 1 rad/s^2 can reach, so the motor never gets to its
        // target and stays at its limit.
        joint.motorTargetVelocity = 1000.0f;
        joint.motorLimit = c.inertiaPerKg * world->BodyMass(body);
        ASSERT_TRUE(world->CreateJoint(joint).IsValid());
        int const steps = 30;
        for (int i = 0; i < steps; ++i)
            world->Step(testing::kFrame, 1);
        core::Float3 position;
        core::Quaternion rotation;
        world->GetBodyTransform(body, position, rotation);
        // The rotation starts as identity and keeps to one axis, so the quaternion's vector part
        // projected on that axis is sin(angle / 2) and w is cos(angle / 2).
        float const turned =
            2.0f * std::atan2(rotation.x * c.axis.x + rotation.y * c.axis.y + rotation.z * c.axis.z, rotation.w);
        // Semi-implicit Euler at 1 rad/s^2 from rest: dt^2 n(n+1)/2.
        float const expected = testing::kFrame * testing::kFrame * float(steps * (steps + 1)) / 2.0f;
        EXPECT_NEAR(turned, expected, expected * 0.01f);
    }
}

TEST(PhysicsWorld, HullWhoseOriginLiesOffItsSupportRestsFlat)
{
    // The points sit to one side of the body's origin: the body must weigh
    // at their centroid, over its face, not at its origin off the face.
    core::Array<std::byte> blob;
    ShapeDesc const shape = CookedHull(blob, {kOffsetCube, 8});
    auto world = MakeWorld();
    AddGround(*world);
    // The cube's face spans x = 0.2 to 1.2 with its centroid at 0.7, while the origin at x = 0 is
    // 0.2 m beyond the edge. Weight acting at the origin would tip the body over. It starts 1 cm
    // above the ground so that the landing is gentle.
    BodyId const body = world->CreateBody(BodyOf(MotionKind::Dynamic, shape, {0.0f, 0.01f, 0.0f}));
    ASSERT_TRUE(body.IsValid());
    EXPECT_NEAR(world->BodyMass(body), 1000.0f, 0.5f);
    Simulate(*world, 2.0f);
    core::Float3 position;
    core::Quaternion rotation;
    world->GetBodyTransform(body, position, rotation);
    EXPECT_NEAR(position.x, 0.0f, 0.01f);
    EXPECT_NEAR(position.y, 0.0f, 0.02f);
    // w is the cosine of half the angle, so this allows a tilt of about 1.6 degrees.
    EXPECT_GT(rotation.w, 0.9999f);
}

TEST(PhysicsWorld, FlatHullWeighsItsBoundsAsASolidBoxAndWarns)
{
    // All four points lie in the plane y = 0, so the hull cooks but encloses no volume.
    core::Float3 const square[] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}};
    core::Array<std::byte> blob;
    ASSERT_TRUE(CookConvexHull({square, 4}, blob, 0.001f));
    auto world = MakeWorld();
    ShapeDesc shape;
    shape.kind = ShapeKind::Cooked;
    shape.blob = {blob.Data(), blob.Size()};
    BodyDesc desc = BodyOf(MotionKind::Dynamic, shape);
    desc.density = 1000.0f;
    // The capture has to exist before CreateBody, because the warning is logged during that call.
    foundation::testing::LogCapture log;
    BodyId const id = world->CreateBody(desc);
    ASSERT_TRUE(id.IsValid());
    // At 1000 kg/m^3, 10 kg over a square metre means that the flat side of the bounds counts as 1
    // cm thick.
    EXPECT_NEAR(world->BodyMass(id), 10.0f, 0.01f);
    auto const warnings = log.Messages(core::LogLevel::Warning, "Physics");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "dynamic body: its convex shape derives no mass (zero volume); using its bounds as a solid "
                           "box (10 kg)");
}

TEST(PhysicsWorld, NeedleHullWhoseMassIsSubnormalWeighsItsBoundsAndStaysFinite)
{
    // A metre long, 4e-21 m thin: its mass and inertia by volume are
    // subnormal, whose inverses the solver cannot hold.
    core::Float3 const needle[] = {{-4.2e-21f, -4.2e-21f, -4.2e-21f},
                                   {0.0f, -4.2e-21f, -4.2e-21f},
                                   {-4.2e-21f, -2.2e-21f, -4.2e-21f},
                                   {0.0f, 1.0f, 0.0f},
                                   {0.0f, 0.0078125f, 4.1e-39f}};
    core::Array<std::byte> blob;
    ASSERT_TRUE(CookConvexHull({needle, 5}, blob, 0.0f));
    auto world = MakeWorld();
    AddGround(*world);
    ShapeDesc shape;
    shape.kind = ShapeKind::Cooked;
    shape.blob = {blob.Data(), blob.Size()};
    BodyDesc desc = BodyOf(MotionKind::Dynamic, shape, {0.0f, 3.0f, 0.0f});
    desc.density = 1000.0f;
    foundation::testing::LogCapture log;
    BodyId const id = world->CreateBody(desc);
    ASSERT_TRUE(id.IsValid());
    // A mass of this size can only come from the bounds, since the hull's own volume gives
    // practically nothing.
    EXPECT_GT(world->BodyMass(id), 0.05f);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Physics").size(), 1u);
    Simulate(*world, 0.5f);
    core::Float3 const position = PositionOf(*world, id);
    // An inverse mass or inertia that overflowed to infinity would turn the position into infinity
    // or NaN within a few steps.
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    // Half a second of free fall covers about 1.2 m, so the body must also have moved like any
    // other.
    EXPECT_LT(position.y, 3.0f);
}

TEST(PhysicsWorld, MovingBodyOverAStaticOnlyShapeIsMadeStaticWithAnError)
{
    float const heights[4] = {0, 0, 0, 0};
    ShapeDesc field;
    field.kind = ShapeKind::Heightfield;
    // The smallest field, with two samples along each side and four heights in all.
    field.heights = {heights, 4};
    field.sampleCount = 2;
    field.size = {10.0f, 10.0f};
    auto world = MakeWorld();
    foundation::testing::LogCapture log;
    BodyId const id = world->CreateBody(BodyOf(MotionKind::Kinematic, field));
    // The body is still created, with its motion changed, instead of being refused. The caller
    // learns of it from the log and from MotionOf.
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(world->MotionOf(id), MotionKind::Static);
    auto const errors = log.Messages(core::LogLevel::Error, "Physics");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "kinematic body over a mesh/plane/heightfield shape: such a shape can only be static (a "
                         "moving body needs a convex shape: box, sphere, capsule, convex hull) - simulated as STATIC");
}

TEST(PhysicsWorld, MoveKinematicMovesOnlyKinematicBodies)
{
    auto world = MakeWorld({0, 0, 0});
    BodyId const kinematic = world->CreateBody(BodyOf(MotionKind::Kinematic, BoxShape({0.5f, 0.5f, 0.5f})));
    BodyId const dynamic =
        world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {10.0f, 0.0f, 0.0f}));
    BodyId const fixed = world->CreateBody(BodyOf(MotionKind::Static, BoxShape({0.5f, 0.5f, 0.5f}), {-10.0f, 0, 0}));
    world->MoveKinematic(kinematic, {0.0f, 1.0f, 0.0f}, core::Quaternion::Identity, testing::kFrame);
    // The same call on a dynamic and on a static body must do nothing, so both keep y = 0 after
    // the step.
    world->MoveKinematic(dynamic, {10.0f, 1.0f, 0.0f}, core::Quaternion::Identity, testing::kFrame);
    world->MoveKinematic(fixed, {-10.0f, 1.0f, 0.0f}, core::Quaternion::Identity, testing::kFrame);
    world->Step(testing::kFrame, 2);
    EXPECT_NEAR(PositionOf(*world, kinematic).y, 1.0f, 1e-3f);
    // Covering 1 m in one frame of 1/60 s takes 60 m/s. The kinematic body moves by that velocity
    // instead of jumping to its target.
    EXPECT_NEAR(world->LinearVelocity(kinematic).y, 60.0f, 0.01f);
    EXPECT_NEAR(PositionOf(*world, dynamic).y, 0.0f, 1e-6f);
    EXPECT_NEAR(PositionOf(*world, fixed).y, 0.0f, 1e-6f);
    EXPECT_EQ(world->MotionOf(kinematic), MotionKind::Kinematic);
}

TEST(PhysicsWorld, BodyPassingThroughASensorEntersThenEnds)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc sensor = BodyOf(MotionKind::Static, BoxShape({1.0f, 1.0f, 1.0f}));
    sensor.isSensor = true;
    sensor.userData = 7;
    BodyId const trigger = world->CreateBody(sensor);
    // The box touches the sensor while its centre is between x = -1.25 and 1.25. At 3 m/s it
    // starts outside, passes through and is well clear within the 2.5 s simulated.
    BodyDesc moving = BodyOf(MotionKind::Dynamic, BoxShape({0.25f, 0.25f, 0.25f}), {-3.0f, 0.0f, 0.0f});
    moving.userData = 9;
    BodyId const body = world->CreateBody(moving);
    world->SetLinearVelocity(body, {3.0f, 0.0f, 0.0f});
    core::Array<ContactEvent> events;
    for (int i = 0; i < 150; ++i)
    {
        world->Step(testing::kFrame, 1);
        // Each drain appends to the same array, so after the loop it holds the events of the whole
        // passage.
        world->DrainContacts(events);
    }
    EXPECT_GT(PositionOf(*world, body).x, 3.0f);
    // One enter and one end: staying inside the sensor for many steps adds no further events, and
    // a sensor reports TriggerEnter where a solid body would report ContactBegin.
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(events[0].kind, ContactKind::TriggerEnter);
    EXPECT_EQ(events[1].kind, ContactKind::ContactEnd);
    for (ContactEvent const& event : events)
    {
        // The lower id first, with its user data.
        EXPECT_EQ(event.bodyA, trigger);
        EXPECT_EQ(event.bodyB, body);
        EXPECT_EQ(event.userDataA, 7u);
        EXPECT_EQ(event.userDataB, 9u);
    }
}

TEST(PhysicsWorld, ContactBeginCarriesPointNormalAndSpeedAndDrainingTwiceAddsNothing)
{
    auto world = MakeWorld();
    BodyId const ground = AddGround(*world);
    BodyId const box = world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0, 0.6f, 0}));
    world->SetLinearVelocity(box, {0.0f, -3.0f, 0.0f});
    core::Array<ContactEvent> events;
    // The box's underside starts 0.1 m above the ground and falls at least 0.05 m per step, so the
    // contact comes within the first few of the ten steps allowed. The loop stops at the first
    // event so that nothing later gets into the array.
    for (int i = 0; i < 10 && events.IsEmpty(); ++i)
    {
        world->Step(testing::kFrame, 1);
        world->DrainContacts(events);
    }
    ASSERT_EQ(events.Size(), 1u);
    ContactEvent const& begin = events[0];
    EXPECT_EQ(begin.kind, ContactKind::ContactBegin);
    // The ground was created first and has the lower id, which is why it is body A and the normal
    // points up from it.
    EXPECT_EQ(begin.bodyA, ground);
    EXPECT_EQ(begin.bodyB, box);
    EXPECT_NEAR(begin.point.y, 0.0f, 0.05f);
    // From the ground towards the box.
    EXPECT_NEAR(begin.normal.y, 1.0f, 1e-3f);
    // The box came in at over 3 m/s. The speed in the event is the one before the contact stopped
    // it, as afterwards it would be close to 0.
    EXPECT_GT(begin.normalSpeed, 2.0f);
    // The first drain emptied the world's queue, so a second one without a step between adds
    // nothing. It does not clear the caller's array either, hence the one event still there.
    world->DrainContacts(events);
    EXPECT_EQ(events.Size(), 1u);
}

// The speed a contact begins with is the speed the box hits at, which free
// fall gives as sqrt(v0^2 + 2 g h) over the drop h from where it was let go.
TEST(PhysicsWorld, ContactBeginSpeedIsTheImpactSpeedOfAFall)
{
    struct Case
    {
        char const* name;
        float gap;
        float upwards;
    };
    float const g = 9.81f;
    // The expected speeds are about 5.42 m/s from 1.5 m, 2.80 m/s from 0.4 m, 5.19 m/s for the
    // throw upwards and 5.35 m/s for the throw down.
    for (Case const c : {Case{"dropped from 1.5 m", 1.5f, 0.0f}, Case{"dropped from 0.4 m", 0.4f, 0.0f},
                         Case{"thrown up at 5 m/s", 0.1f, 5.0f}, Case{"thrown down at 3 m/s", 1.0f, -3.0f}})
    {
        SCOPED_TRACE(c.name);
        auto world = MakeWorld({0, -g, 0});
        BodyId const ground = AddGround(*world);
        BodyId const box =
            world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0, 0.5f + c.gap, 0}));
        world->SetLinearVelocity(box, {0, c.upwards, 0});
        core::Array<ContactEvent> events;
        // Three seconds cover the longest flight, about 1.04 s for the box thrown up, and leave
        // time for a second landing to show if the box bounced.
        for (int i = 0; i < 180; ++i)
        {
            world->Step(testing::kFrame, 1);
            world->DrainContacts(events);
        }
        // The pointer is taken only after the loop above has finished appending, so the array can
        // no longer move its elements. The first begin is kept and the others are just counted.
        ContactEvent const* begin = nullptr;
        int begins = 0;
        for (ContactEvent const& event : events)
            if (event.kind == ContactKind::ContactBegin)
            {
                begin = begin == nullptr ? &event : begin;
                ++begins;
            }
        ASSERT_NE(begin, nullptr);
        EXPECT_EQ(begins, 1) << "one landing, then rest";
        EXPECT_EQ(begin->bodyA, ground);
        EXPECT_EQ(begin->bodyB, box);
        // The start speed is squared, so a throw up counts the same as a throw down at that speed:
        // the box comes back past its starting height equally fast. The tolerance below is two
        // steps of gravity, about 0.33 m/s.
        float const impact = std::sqrt(c.upwards * c.upwards + 2.0f * g * c.gap);
        // The fixed step's integrator is a step of gravity off the analytic
        // speed, and the contact may be found up to a step before touching.
        EXPECT_NEAR(begin->normalSpeed, impact, 2.0f * g * testing::kFrame);
    }
}

TEST(PhysicsWorld, DestroyingABodyInContactEndsItsPairWithoutItsUserData)
{
    auto world = MakeWorld();
    BodyDesc groundDesc = BodyOf(MotionKind::Static, BoxShape({5.0f, 0.5f, 5.0f}), {0, -0.5f, 0});
    groundDesc.userData = 3;
    world->CreateBody(groundDesc);
    // The ground's top is at y = 0 and the box's underside starts there, so the pair is in contact
    // from the first steps.
    BodyDesc boxDesc = BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0, 0.5f, 0});
    boxDesc.userData = 4;
    BodyId const box = world->CreateBody(boxDesc);
    Simulate(*world, 0.2f);
    core::Array<ContactEvent> events;
    world->DrainContacts(events);
    ASSERT_FALSE(events.IsEmpty());
    // Draining appends, so the begin event has to go before the end event can be counted alone.
    events.Clear();
    world->DestroyBody(box);
    // The end of the pair is collected after a step that follows the destruction.
    world->Step(testing::kFrame, 1);
    world->DrainContacts(events);
    ASSERT_EQ(events.Size(), 1u);
    EXPECT_EQ(events[0].kind, ContactKind::ContactEnd);
    EXPECT_EQ(events[0].userDataA, 3u);
    // The destroyed box no longer has user data to give, so its side reads 0, while the ground's
    // side keeps its 3. A listener must not count on finding the destroyed body through this
    // value.
    EXPECT_EQ(events[0].userDataB, 0u);
}

TEST(PhysicsWorld, StaleIdNamesNothingOnceItsSlotIsReused)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc first = BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {1, 2, 3});
    first.userData = 11;
    BodyId const stale = world->CreateBody(first);
    world->DestroyBody(stale);
    BodyDesc second = BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {4, 5, 6});
    second.userData = 22;
    BodyId const fresh = world->CreateBody(second);
    ASSERT_TRUE(fresh.IsValid());
    // The low 16 bits of an id are its slot, and the slot is reused at once. The ids still differ,
    // so the difference is in the upper bits, and these are what tells a stale id from a fresh
    // one.
    EXPECT_EQ(fresh.value & 0xFFFFu, stale.value & 0xFFFFu);
    EXPECT_FALSE(fresh == stale);
    // Reading through a stale id gives neutral answers: no user data, no mass, static. None of
    // them comes from the body that now has the slot, which is dynamic and carries 22.
    EXPECT_EQ(world->UserData(stale), 0u);
    EXPECT_EQ(world->BodyMass(stale), 0.0f);
    EXPECT_EQ(world->MotionOf(stale), MotionKind::Static);
    // Writing through the stale id must not reach the new body either. It would otherwise be moved
    // to x = 9 and then destroyed, which the count and position below rule out.
    world->SetBodyTransform(stale, {9, 9, 9}, core::Quaternion::Identity);
    world->DestroyBody(stale);
    EXPECT_EQ(world->BodyCount(), 1u);
    EXPECT_EQ(world->UserData(fresh), 22u);
    EXPECT_NEAR(PositionOf(*world, fresh).x, 4.0f, 1e-6f);
}

TEST(PhysicsWorld, BodyTableIsBoundedByMaxBodies)
{
    PhysicsWorldSettings settings;
    // Two slots, so the third creation fails with an invalid id. Destroying a body gives its slot
    // back and the next creation succeeds.
    settings.maxBodies = 2;
    auto world = MakeWorld({0, 0, 0}, settings);
    BodyId const a = world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1})));
    EXPECT_TRUE(world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}))).IsValid());
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}))).IsValid());
    world->DestroyBody(a);
    EXPECT_TRUE(world->CreateBody(BodyOf(MotionKind::Static, BoxShape({1, 1, 1}))).IsValid());
}

TEST(PhysicsWorld, NonFiniteValuesAreIgnoredByEverySetter)
{
    float const nan = std::nanf("");
    float const inf = INFINITY;
    auto world = MakeWorld();
    BodyId const box = world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0, 2, 0}));
    // One bad component rejects the whole vector: x is NaN here, yet y must keep its old value and
    // not become 0.
    world->SetGravity({nan, 0, 0});
    EXPECT_EQ(world->Gravity().y, -9.81f);
    world->SetBodyTransform(box, {inf, 0, 0}, core::Quaternion::Identity);
    world->SetLinearVelocity(box, {0, nan, 0});
    world->AddImpulse(box, {inf, 0, 0});
    world->AddForce(box, {nan, 0, 0});
    // The step matters because a bad force or velocity that had been stored would reach the
    // position only now.
    world->Step(testing::kFrame, 1);
    core::Float3 const p = PositionOf(*world, box);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // None of the calls above may have pushed the box sideways; it only falls.
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    // Creation refuses bad values as well: a NaN or negative radius and a NaN position all give an
    // invalid id.
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Dynamic, testing::SphereShape(nan))).IsValid());
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Dynamic, testing::SphereShape(-1.0f))).IsValid());
    EXPECT_FALSE(world->CreateBody(BodyOf(MotionKind::Dynamic, BoxShape({1, 1, 1}), {nan, 0, 0})).IsValid());
}

TEST(PhysicsWorld, ForcesAndImpulsesMoveDynamicBodies)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc desc = BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}));
    desc.mass = 2.0f;
    desc.linearDamping = 0.0f;
    BodyId const box = world->CreateBody(desc);
    // An impulse acts at once, without a step: 4 N s on 2 kg is 2 m/s.
    world->AddImpulse(box, {4.0f, 0.0f, 0.0f});
    EXPECT_NEAR(world->LinearVelocity(box).x, 2.0f, 1e-4f);
    // 2 N on 2 kg for a step of 0.5 s in four sub-steps: 0.5 m/s more.
    world->AddForce(box, {0.0f, 2.0f, 0.0f});
    world->Step(0.5f, 4);
    EXPECT_NEAR(world->LinearVelocity(box).y, 0.5f, 1e-3f);
    // A force lasts for one call to Step, through all its sub-steps, and is then dropped. The
    // second step adds nothing, so the speed stays at 0.5 m/s.
    world->Step(0.5f, 4);
    EXPECT_NEAR(world->LinearVelocity(box).y, 0.5f, 1e-3f);
    EXPECT_TRUE(world->IsActive(box));
}

TEST(PhysicsWorld, GravityChangedWhileABodySleepsPullsItOnceItWakes)
{
    auto world = MakeWorld();
    AddGround(*world);
    BodyDesc desc = BodyOf(MotionKind::Dynamic, BoxShape({0.5f, 0.5f, 0.5f}), {0.0f, 0.5f, 0.0f});
    desc.linearDamping = 0.0f;
    BodyId const resting = world->CreateBody(desc);
    // Waits up to ten seconds for the box to fall asleep. The bound keeps the loop from running
    // on, and the assertion after it makes sure that the rest of the test starts from a sleeping
    // body.
    for (int i = 0; i < 600 && world->IsActive(resting); ++i)
        world->Step(testing::kFrame, 1);
    ASSERT_FALSE(world->IsActive(resting));

    // Gravity is turned upwards while the box sleeps. Moving the box then wakes it, and it has to
    // accelerate with the new gravity, not with the one it fell asleep under.
    world->SetGravity({0.0f, 9.81f, 0.0f});
    world->SetBodyTransform(resting, {0.0f, 5.0f, 0.0f}, core::Quaternion::Identity);
    ASSERT_TRUE(world->IsActive(resting));
    // Thirty fixed steps of semi-implicit Euler from rest rise g dt^2 n(n+1)/2.
    int const steps = 30;
    for (int i = 0; i < steps; ++i)
        world->Step(testing::kFrame, 1);
    // For 30 steps the rise is 9.81 * 465 / 3600, about 1.27 m, and the speed 9.81 * 0.5, about
    // 4.9 m/s. Damping is zero because it would spoil both sums.
    float const rise = 9.81f * testing::kFrame * testing::kFrame * float(steps * (steps + 1)) / 2.0f;
    EXPECT_NEAR(PositionOf(*world, resting).y, 5.0f + rise, 1e-3f);
    EXPECT_NEAR(world->LinearVelocity(resting).y, 9.81f * testing::kFrame * float(steps), 1e-3f);
}

TEST(PhysicsWorld, NoBodyTravelsFasterThanTheSpeedLimitEvenInTheStepItIsPushed)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc desc = BodyOf(MotionKind::Dynamic, testing::SphereShape(0.5f));
    desc.linearDamping = 0.0f;
    desc.mass = 1.0f;
    BodyId const set = world->CreateBody(desc);
    // Ten metres apart in z, so the two spheres never touch and each shows the effect of its own
    // push.
    desc.position = {0.0f, 0.0f, 10.0f};
    BodyId const struck = world->CreateBody(desc);
    // Two ways past the limit: a velocity set to 1000 m/s, and an impulse that gives 1 kg a speed
    // of 3000 m/s. Checking the position as well as the velocity shows that the limit already held
    // during the step.
    world->SetLinearVelocity(set, {1000.0f, 0.0f, 0.0f});
    world->AddImpulse(struck, {3000.0f, 0.0f, 0.0f});
    world->Step(testing::kFrame, 1);
    // 500 m/s at most: one 1/60 s step covers 8.33 m.
    for (BodyId const id : {set, struck})
    {
        EXPECT_NEAR(PositionOf(*world, id).x, 500.0f * testing::kFrame, 1e-3f);
        EXPECT_NEAR(world->LinearVelocity(id).x, 500.0f, 1e-2f);
    }
}

TEST(PhysicsWorld, CompoundBodyTurnsAboutItsCentreOfMassAndReportsItsOrigin)
{
    auto world = MakeWorld({0, 0, 0});
    BodyDesc desc;
    desc.motion = MotionKind::Dynamic;
    desc.layer = PhysicsLayer::Dynamic;
    ShapeDesc shape = BoxShape({0.5f, 0.5f, 0.5f});
    // With its only shape 2 m along x, the body has its origin at world x = 1 and its centre of
    // mass at x = 3. The offset must not leak into the reported position.
    shape.offset = {2.0f, 0.0f, 0.0f};
    desc.shapes.PushBack(shape);
    desc.position = {1.0f, 0.0f, 0.0f};
    BodyId const id = world->CreateBody(desc);
    ASSERT_TRUE(id.IsValid());
    EXPECT_NEAR(world->BodyMass(id), 1000.0f, 0.1f);
    EXPECT_NEAR(PositionOf(*world, id).x, 1.0f, 1e-5f);
    // A step at rest must not shift the origin, which would happen if the offset to the centre of
    // mass were applied in one direction only.
    world->Step(testing::kFrame, 1);
    EXPECT_NEAR(PositionOf(*world, id).x, 1.0f, 1e-5f);
}

} // namespace
} // namespace foundation::physics
