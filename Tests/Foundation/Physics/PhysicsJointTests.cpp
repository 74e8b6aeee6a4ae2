/*
 * Each test builds a small world, ties one or two light bodies to it or to each other with joints,
 * steps the simulation and measures where the bodies end up. A descriptor with no bodyB joins
 * bodyA to the world itself. Expected values come from geometry or simple motion, with tolerances
 * that leave room for the solver. The last test turns to bookkeeping: joint slots, refused
 * descriptors and a joint that outlives one of its bodies.
 */
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace foundation::physics
{
namespace
{

using testing::BodyOf;
using testing::BoxShape;
using testing::kFrame;
using testing::MakeWorld;
using testing::PositionOf;

// A 20 cm cube of 1 kg. Both dampings are zero, so swings and motor turns are not slowed by drag.
BodyId Bob(PhysicsWorld& world, core::Float3 position)
{
    BodyDesc desc = BodyOf(MotionKind::Dynamic, BoxShape({0.1f, 0.1f, 0.1f}), position);
    desc.mass = 1.0f;
    desc.linearDamping = 0.0f;
    desc.angularDamping = 0.0f;
    return world.CreateBody(desc);
}

TEST(PhysicsJoints, HingeNormalAxisIsTheAxissPerpendicular)
{
    struct Case
    {
        core::Float3 axis;
        core::Float3 normal;
    };
    Case const cases[] = {
        {{1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, -1}},
        {{0, 0, 1}, {0, 1, 0}},
    };
    for (Case const& c : cases)
    {
        // The expected vectors are signed, so returning the opposite perpendicular fails too.
        core::Float3 const n = HingeNormalAxis(c.axis);
        EXPECT_NEAR(n.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(n.z, c.normal.z, 1e-6f);
    }
}

TEST(PhysicsJoints, DistanceJointKeepsASwingingBodyInItsRange)
{
    auto world = MakeWorld();
    // The bob starts 1.5 m from the anchor and level with it, inside the 1 to 2 m range, so it
    // first falls freely. The rope holds once it has dropped sqrt(4 - 2.25), about 1.32 m, to y =
    // 3.68.
    BodyId const bob = Bob(*world, {1.5f, 5.0f, 0.0f});
    JointDesc desc;
    desc.kind = JointKind::Distance;
    desc.bodyA = bob;
    desc.anchor = {0.0f, 5.0f, 0.0f};
    desc.minDistance = 1.0f;
    desc.maxDistance = 2.0f;
    ASSERT_TRUE(world->CreateJoint(desc).IsValid());
    float lowest = 10.0f, nearest = 10.0f, farthest = 0.0f;
    for (int i = 0; i < 180; ++i)
    {
        world->Step(kFrame, 1);
        core::Float3 const p = PositionOf(*world, bob);
        float const d = core::Length(p - desc.anchor);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
        lowest = std::min(lowest, p.y);
    }
    EXPECT_GE(nearest, 0.95f);
    EXPECT_LE(farthest, 2.05f);
    // It fell until the rope held, then swung.
    EXPECT_GT(farthest, 1.9f);
    // This is below the 3.68 where the rope first holds, so the bob must have gone on along the
    // arc, whose bottom is y = 3.
    EXPECT_LT(lowest, 3.5f);
}

TEST(PhysicsJoints, NegativeDistanceBoundsTakeTheDistanceAtCreation)
{
    auto world = MakeWorld();
    BodyId const bob = Bob(*world, {0.0f, 3.0f, 0.0f});
    JointDesc desc;
    desc.kind = JointKind::Distance;
    desc.bodyA = bob;
    // Neither distance bound is set here. The body is 2 m under the anchor, and that is the length
    // the joint has to keep.
    desc.anchor = {0.0f, 5.0f, 0.0f};
    ASSERT_TRUE(world->CreateJoint(desc).IsValid());
    testing::Simulate(*world, 1.0f);
    EXPECT_NEAR(core::Length(PositionOf(*world, bob) - desc.anchor), 2.0f, 0.03f);
}

// A bar hinged to the world at the origin, horizontal along x, under gravity.
float HingeSwing(float limitMin, float limitMax, core::Float3 axis)
{
    auto world = MakeWorld();
    BodyId const bar = Bob(*world, {1.0f, 0.0f, 0.0f});
    JointDesc desc;
    desc.kind = JointKind::Hinge;
    desc.bodyA = bar;
    desc.anchor = {0, 0, 0};
    desc.axis = axis;
    desc.limitMin = limitMin;
    desc.limitMax = limitMax;
    // gtest's ASSERT macros return without a value, so a function that returns float has to use
    // EXPECT.
    EXPECT_TRUE(world->CreateJoint(desc).IsValid());
    float lowest = 0.0f;
    for (int i = 0; i < 120; ++i)
    {
        world->Step(kFrame, 2);
        core::Float3 const p = PositionOf(*world, bar);
        // The bar's angle from the x axis, 0 at the start and -pi/2 when it hangs straight down.
        // If it swings past -pi, atan2 jumps to +pi, which the minimum ignores.
        lowest = std::min(lowest, std::atan2(p.y, p.x));
    }
    return lowest;
}

TEST(PhysicsJoints, HingeLimitsApplyOnlyWhenMaxIsAtLeastMin)
{
    // The component's defaults, 1 and -1: the full turn.
    EXPECT_LT(HingeSwing(1.0f, -1.0f, {0, 0, 1}), -1.4f);
    // The lower limit stops the fall near -0.5 rad; the check against -0.3 proves that the bar did
    // fall towards it.
    float const limited = HingeSwing(-0.5f, 0.5f, {0, 0, 1});
    EXPECT_GT(limited, -0.6f);
    EXPECT_LT(limited, -0.3f);
    // A zero axis is the vertical one: gravity cannot turn the bar about it.
    EXPECT_GT(HingeSwing(1.0f, -1.0f, {0, 0, 0}), -0.02f);
}

TEST(PhysicsJoints, HingeMotorTurnsTheBody)
{
    auto world = MakeWorld({0, 0, 0});
    BodyId const wheel = Bob(*world, {0, 0, 0});
    JointDesc desc;
    desc.kind = JointKind::Hinge;
    desc.bodyA = wheel;
    desc.axis = {0, 1, 0};
    desc.motorEnabled = true;
    desc.motorTargetVelocity = 2.0f;
    // The cube's inertia is about 0.0067 kg m^2, so reaching 2 rad/s within one frame takes about
    // 0.8 N m, well under this limit. The angle is then speed times time almost from the first
    // step.
    desc.motorLimit = 100.0f;
    JointId const joint = world->CreateJoint(desc);
    ASSERT_TRUE(joint.IsValid());
    testing::Simulate(*world, 0.5f);
    core::Float3 p;
    core::Quaternion q;
    world->GetBodyTransform(wheel, p, q);
    // Half a second at 2 rad/s about +y: one radian.
    EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), 1.0f, 0.1f);
    world->SetJointMotor(joint, false, 0.0f);
    world->SetLinearVelocity(wheel, {0, 0, 0});
}

TEST(PhysicsJoints, SliderMovesOnlyAlongItsAxisAndStopsAtItsLimits)
{
    auto world = MakeWorld();
    BodyId const carriage = Bob(*world, {0, 2, 0});
    JointDesc desc;
    desc.kind = JointKind::Slider;
    desc.bodyA = carriage;
    desc.axis = {1, 0, 0};
    desc.limitMin = -1.0f;
    desc.limitMax = 1.0f;
    desc.motorEnabled = true;
    // At 3 m/s for 1.5 s the carriage would cover 4.5 m, so the motor is still pushing against a
    // limit when the position is read.
    desc.motorTargetVelocity = 3.0f;
    desc.motorLimit = 100.0f;
    ASSERT_TRUE(world->CreateJoint(desc).IsValid());
    testing::Simulate(*world, 1.5f);
    core::Float3 const p = PositionOf(*world, carriage);
    EXPECT_NEAR(p.y, 2.0f, 0.02f);
    EXPECT_NEAR(p.z, 0.0f, 0.02f);
    EXPECT_NEAR(std::fabs(p.x), 1.0f, 0.05f);
}

TEST(PhysicsJoints, FixedAndPointJointsHoldAgainstGravity)
{
    auto world = MakeWorld();
    BodyId const fixedBody = Bob(*world, {0, 5, 0});
    BodyId const hanging = Bob(*world, {3, 5, 0});
    JointDesc fixed;
    fixed.kind = JointKind::Fixed;
    fixed.bodyA = fixedBody;
    JointDesc point;
    point.kind = JointKind::Point;
    point.bodyA = hanging;
    // The anchor is half a metre above the body's centre. Without a joint, either body would fall
    // about 4.9 m in the second simulated.
    point.anchor = {3, 5.5f, 0};
    ASSERT_TRUE(world->CreateJoint(fixed).IsValid());
    ASSERT_TRUE(world->CreateJoint(point).IsValid());
    testing::Simulate(*world, 1.0f);
    EXPECT_NEAR(PositionOf(*world, fixedBody).y, 5.0f, 0.02f);
    EXPECT_NEAR(core::Length(PositionOf(*world, hanging) - point.anchor), 0.5f, 0.03f);
}

TEST(PhysicsJoints, SlotsHoldTheirBodiesAndAreReused)
{
    auto world = MakeWorld();
    BodyId const a = Bob(*world, {0, 5, 0});
    BodyId const b = Bob(*world, {1, 5, 0});
    JointDesc desc;
    desc.kind = JointKind::Point;
    desc.bodyA = a;
    desc.anchor = {0, 6, 0};
    JointId const toWorld = world->CreateJoint(desc);
    desc.bodyB = b;
    JointId const between = world->CreateJoint(desc);
    // Joint ids count slots from zero, in order of creation.
    EXPECT_EQ(toWorld.value, 0u);
    EXPECT_EQ(between.value, 1u);
    EXPECT_TRUE(world->JointHolds(toWorld, a));
    EXPECT_FALSE(world->JointHolds(toWorld, BodyId{}));
    EXPECT_FALSE(world->JointHolds(toWorld, b));
    EXPECT_TRUE(world->JointHolds(between, b));
    EXPECT_FALSE(world->JointHolds(JointId{}, a));

    struct Refused
    {
        char const* name;
        JointDesc desc;
    };
    // Each copy spoils one field of a descriptor that was just accepted, so a refusal can be
    // traced to that field.
    JointDesc noBody = desc;
    noBody.bodyA = BodyId{};
    JointDesc missingB = desc;
    missingB.bodyB = BodyId{0x12345u};
    JointDesc badKind = desc;
    badKind.kind = JointKind(5);
    for (Refused const& r : {Refused{"no body A", noBody}, Refused{"missing B", missingB}, Refused{"kind 5", badKind}})
    {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(world->CreateJoint(r.desc).IsValid());
    }

    // A body destroyed first: the joint stays listed until destroyed, safely.
    world->DestroyBody(b);
    world->Step(kFrame, 1);
    EXPECT_TRUE(world->JointHolds(between, a));
    world->DestroyJoint(between);
    EXPECT_FALSE(world->JointHolds(between, a));
    world->DestroyJoint(toWorld);
    // Body b is gone, so the descriptor goes back to joining a to the world. Both slots are free
    // by now, and the first is handed out again.
    desc.bodyB = BodyId{};
    EXPECT_EQ(world->CreateJoint(desc).value, 0u);
    // A motor on a point joint changes nothing.
    world->SetJointMotor(JointId{0}, true, 5.0f);
    testing::Simulate(*world, 0.5f);
    EXPECT_NEAR(core::Length(PositionOf(*world, a) - desc.anchor), 1.0f, 0.03f);
}

} // namespace
} // namespace foundation::physics
