// A scene's physics run through the scene's time advance: the world's
// settings from the scene's, forces and pending requests, removals and
// activity, characters, interpolation, static collider sources, contact
// dispatch, the warnings, and the settings record in both serializer forms.
#include "Engine/Physics/PhysicsSceneSystem.h"
#include "Support/LogCapture.h"
#include "Support/PhysicsRun.h"
#include "Support/RecordedKeys.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace engine::physics::testing
{
namespace
{

namespace fphysics = foundation::physics;
using core::Float3;
using core::Quaternion;

// Where a free box lands after one fixed step in a world of its own that
// cuts the step into `subSteps`.
float FallAfterOneStep(int subSteps)
{
    fphysics::PhysicsWorldSettings settings;
    // The test below leaves the scene's gravity at its default and compares heights with this
    // world, so the two gravities have to agree.
    settings.gravity = {0.0f, -9.81f, 0.0f};
    fphysics::PhysicsWorld world(core::DefaultAllocator(), settings);
    fphysics::BodyDesc desc = DefaultBodyDesc();
    desc.shapes.PushBack(fphysics::ShapeDesc{});
    // The start height must match the box in the test below, since absolute heights are compared.
    desc.position = {0.0f, 10.0f, 0.0f};
    fphysics::BodyId const body = world.CreateBody(desc);
    world.Step(kStep, subSteps);
    Float3 position;
    Quaternion rotation;
    world.GetBodyTransform(body, position, rotation);
    return position.y;
}

// Runs a scene and a bare world side by side. 0, -1 and 1 must all fall as one sub-step does, and
// 3 shows that larger values are passed on as they are.
TEST(PhysicsSceneSystem, CollisionStepsBelowTwoStepOnceAndOthersPassThrough)
{
    struct Case
    {
        int collisionSteps;
        int subSteps;
    };
    for (Case const c : {Case{0, 1}, Case{-1, 1}, Case{1, 1}, Case{3, 3}})
    {
        PhysicsRun run;
        run.system->Settings().collisionSteps = c.collisionSteps;
        EntityHandle box;
        run.Box(u8"Box", {0.0f, 10.0f, 0.0f}, &box);
        run.Start();
        run.Steps(1);
        RigidBodyComponent const& body = *run.Bodies().Get(box);
        // Both worlds do the same arithmetic, so the match can be demanded to within a few float
        // steps instead of a loose tolerance.
        EXPECT_FLOAT_EQ(body.currentPosition.y, FallAfterOneStep(c.subSteps)) << "collisionSteps " << c.collisionSteps;
        // Guards the comparison above: if the sub-step count had no effect on the height, every
        // row would pass whatever the scene handed on.
        EXPECT_NE(FallAfterOneStep(1), FallAfterOneStep(3)) << "the fall tells the sub-steps apart";
    }
}

// Each stored entry is the collision mask of the group with that index. An empty list lets the box
// collide, and entries from index 32 on must have no effect.
TEST(PhysicsSceneSystem, GroupMasksComeFromTheFirst32StoredEntries)
{
    struct Case
    {
        char const* label;
        std::vector<core::u32> groupCollides;
        bool boxRests;
    };
    std::vector<core::u32> forty(40, 0xFFFFFFFFu);
    forty[5] = 0; // group 5 meets nothing
    // The surplus entries are zero, unlike the full masks before them, so reading them by mistake
    // could show up as lost contacts.
    for (core::usize i = 32; i < 40; ++i)
        forty[i] = 0;
    // Only entry 5 is restored and entries 32 to 39 stay zero, so the box rests only if the
    // surplus is ignored.
    std::vector<core::u32> fortyKeepFive = forty;
    fortyKeepFive[5] = 0xFFFFFFFFu;
    for (Case const& c : {Case{"none stored", {}, true}, Case{"40 stored, group 5 meets nothing", forty, false},
                          Case{"40 stored, entries past 32 ignored", fortyKeepFive, true}})
    {
        PhysicsRun run;
        for (core::u32 mask : c.groupCollides)
            run.system->Settings().groupCollides.PushBack(mask);
        run.Ground();
        EntityHandle box;
        run.Box(u8"Box", {0.0f, 1.0f, 0.0f}, &box).collisionGroup = 5;
        run.Start();
        // At 60 steps a second this is 1.5 s. A box that meets the ground rests with its centre at
        // 0.5, while one that passes through has fallen about 11 m, far below the limit of -1.
        run.Steps(90);
        float const y = run.Bodies().Get(box)->currentPosition.y;
        if (c.boxRests)
            EXPECT_NEAR(y, 0.5f, 0.05f) << c.label;
        else
            EXPECT_LT(y, -1.0f) << c.label;
    }
}

// Checks the gain in speed at each step, not just the final speed, because a force applied once
// and then forgotten would still leave the body moving.
TEST(PhysicsSceneSystem, AForceActsAtEveryStepUntilZeroed)
{
    PhysicsRun run;
    // Without gravity the force is the only thing that speeds the box up.
    run.system->Settings().gravity = {0.0f, 0.0f, 0.0f};
    EntityHandle box;
    // With mass 1 the acceleration equals the force, which keeps the expected gain simple.
    run.Box(u8"Box", {0.0f, 0.0f, 0.0f}, &box).mass = 1.0f;
    run.Start();
    RigidBodyComponent& body = *run.Bodies().Get(box);
    body.force = {0.0f, 10.0f, 0.0f};
    fphysics::PhysicsWorld& world = *run.system->World();
    float previous = 0.0f;
    for (int step = 1; step <= 3; ++step)
    {
        run.Steps(1);
        float const speed = world.LinearVelocity(body.body).y;
        // A force of 10 on mass 1 adds about 10/60 = 0.167 per step. The power term is the
        // damping, which takes 5 percent off per second and so hardly shows in one step.
        EXPECT_NEAR(speed - previous, 10.0f * kStep * std::pow(1.0f - 0.05f, kStep), 0.02f) << "step " << step;
        previous = speed;
    }
    body.force = {};
    run.Steps(2);
    // Two steps of damping take less than 0.001 off a speed near 0.5, while a force still acting
    // would add about 0.33, well outside the tolerance.
    EXPECT_NEAR(world.LinearVelocity(body.body).y, previous, 0.01f) << "only damping once the force is zero";
}

// A request set on the component before its body exists is used if the body is there by the next
// step. Otherwise that step discards it, so it cannot surface when the body appears later.
TEST(PhysicsSceneSystem, PendingImpulsesAndVelocitiesWaitForTheBodyOrAreDropped)
{
    struct Case
    {
        char const* label;
        bool velocity;
        bool activeAtStart;
        bool activateBeforeStep;
        bool applied;
    };
    // Mass 1 without damping: the impulse (2, 0, 0) and the velocity (2, 0, 0)
    // both end as a speed of 2.
    for (Case const c : {Case{"impulse, built at start", false, true, false, true},
                         Case{"impulse, built at the next step", false, false, true, true},
                         Case{"impulse, still no body at the next step", false, false, false, false},
                         Case{"velocity, built at start", true, true, false, true},
                         Case{"velocity, built at the next step", true, false, true, true},
                         Case{"velocity, still no body at the next step", true, false, false, false}})
    {
        PhysicsRun run;
        run.system->Settings().gravity = {};
        EntityHandle box;
        RigidBodyComponent& body = run.Box(u8"Box", {0.0f, 0.0f, 0.0f}, &box);
        body.mass = 1.0f;
        // Damping would pull the speed below 2, and the check at the end allows only 0.001.
        body.linearDamping = 0.0f;
        if (c.velocity)
        {
            // The velocity comes with a flag of its own, while the impulse is set by its value
            // alone. Both must be cleared by the step, whether or not they were used.
            body.pendingVelocity = {2.0f, 0.0f, 0.0f};
            body.hasPendingVelocity = true;
        }
        else
        {
            body.pendingImpulse = {2.0f, 0.0f, 0.0f};
        }
        // An entity that is inactive at the start gets no body then, which is what separates the
        // rows.
        run.scene->SetActive(box, c.activeAtStart);
        run.Start();
        if (c.activateBeforeStep)
            run.scene->SetActive(box, true);
        run.Steps(1);
        RigidBodyComponent& after = *run.Bodies().Get(box);
        EXPECT_EQ(after.pendingImpulse.x, 0.0f) << c.label;
        EXPECT_FALSE(after.hasPendingVelocity) << c.label;
        EXPECT_EQ(after.body.IsValid(), c.applied) << c.label;
        // For the dropped rows the body is built only now, one step after the request was
        // discarded. A speed of 2 here would mean that the request had survived.
        if (!c.applied)
        {
            run.scene->SetActive(box, true);
            run.Steps(1);
        }
        Float3 const v = run.system->World()->LinearVelocity(run.Bodies().Get(box)->body);
        EXPECT_NEAR(v.x, c.applied ? 2.0f : 0.0f, 1e-3f) << c.label << (c.applied ? "" : ": dropped, not applied later");
    }
}

// Follows one joint through the loss and return of its body, and pins how many steps the return
// takes: one for the body, another for the joint.
TEST(PhysicsSceneSystem, ARemovedBodyTakesItsJointFirstAndTheJointReturnsWithTheBody)
{
    PhysicsRun run;
    EntityHandle anchor;
    RigidBodyComponent& anchorBody = run.Box(u8"Anchor", {0.0f, 5.0f, 0.0f}, &anchor);
    anchorBody.motion = MotionKind::Static;
    anchorBody.layer = PhysicsLayer::Static;
    EntityHandle door;
    run.Box(u8"Door", {1.5f, 5.0f, 0.0f}, &door);
    JointComponent& joint = run.Joints().Add(door);
    joint.kind = JointKind::Point;
    // The joint names its target by entity id, not by handle or body, so the link has to be
    // resolved when the joint is built.
    joint.targetEntity.SetId(run.scene->GetEntityId(anchor));
    run.Start();
    ASSERT_TRUE(run.Joints().Get(door)->joint.IsValid());
    // Kept so that the rebuilt joint can be shown to hold the new body and not this one.
    fphysics::BodyId const oldBody = run.Bodies().Get(door)->body;

    // Removes only the rigid body. The entity and its joint component stay, which is why the joint
    // can come back.
    run.Bodies().RemoveComponent(door);
    run.Steps(1);
    EXPECT_FALSE(run.Joints().Get(door)->joint.IsValid()) << "the joint went with the body";
    // Only the static anchor is left in the world.
    EXPECT_EQ(run.system->World()->BodyCount(), 1u);

    run.Bodies().Add(door);
    run.Steps(1);
    ASSERT_TRUE(run.Bodies().Get(door)->body.IsValid()) << "an added component builds as an activation";
    // Body and joint are not both ready after the step that adds the body: the joint needs a step
    // that already finds it. Code that adds a body must not count on its joints one step later.
    EXPECT_FALSE(run.Joints().Get(door)->joint.IsValid()) << "the joint waits for a step that finds the body";
    run.Steps(1);
    JointComponent const& rebuilt = *run.Joints().Get(door);
    ASSERT_TRUE(rebuilt.joint.IsValid());
    EXPECT_TRUE(run.system->World()->JointHolds(rebuilt.joint, run.Bodies().Get(door)->body));
    EXPECT_FALSE(run.system->World()->JointHolds(rebuilt.joint, oldBody));
}

// Two characters cover two rules: a drive and a launch asked for in the same step, and a jump
// asked for in the air.
TEST(PhysicsSceneSystem, DriveBeatsLaunchAndAJumpInTheAirWaitsForTheGround)
{
    PhysicsRun run;
    run.Ground();
    EntityHandle driver = run.Entity(u8"Driver", {0.0f, 0.9f, 0.0f});
    EntityHandle jumper = run.Entity(u8"Jumper", {5.0f, 3.0f, 0.0f});
    run.Characters().Add(driver);
    run.Characters().Add(jumper);
    run.Start();
    // Long enough for the driver to settle, yet short enough for the jumper: in 20 steps, a third
    // of a second, it falls only about 0.5 m from its height of 3.
    run.Steps(20);
    CharacterComponent& drive = *run.Characters().Get(driver);
    ASSERT_TRUE(drive.grounded());
    drive.drive(2.0f, 0.0f, 0.0f);
    drive.launch(8.0f);
    CharacterComponent& jump = *run.Characters().Get(jumper);
    ASSERT_FALSE(jump.grounded());
    jump.jump(4.0f);
    run.Steps(1);
    // The launch is used up without effect, not kept for a later step.
    EXPECT_FALSE(drive.launchPending) << "the drive took the step";
    EXPECT_NEAR(drive.velocity.x, 2.0f, 0.1f);
    EXPECT_LT(drive.velocity.y, 1.0f) << "no launch";
    EXPECT_EQ(jump.jumpSpeed, 4.0f) << "pending while in the air";

    int landed = 0;
    // The limit of 120 steps turns a character that never lands into a failed assertion instead of
    // an endless loop.
    for (; landed < 120 && !jump.grounded(); ++landed)
        run.Steps(1);
    ASSERT_TRUE(jump.grounded());
    // The step that lands the character does not fire the jump; the following one does and resets
    // jumpSpeed to zero. Code that polls grounded() thus sees one step on the ground with the jump
    // still pending.
    EXPECT_EQ(jump.jumpSpeed, 4.0f) << "landing alone does not use it";
    run.Steps(1);
    EXPECT_EQ(jump.jumpSpeed, 0.0f);
    // Leaves room below the requested 4 for what gravity takes off during the step.
    EXPECT_GT(jump.velocity.y, 2.0f) << "the jump fired on the ground";
}

// A teleport has to set both ends of the interpolation. If only the current position moved, alpha
// 0.25 would draw the walker at about x = 1.75, gliding over from the origin.
TEST(PhysicsSceneSystem, AfterATeleportEveryAlphaGivesTheTarget)
{
    PhysicsRun run;
    run.Ground();
    EntityHandle walker = run.Entity(u8"Walker", {0.0f, 0.9f, 0.0f});
    run.Characters().Add(walker);
    run.Start();
    run.Steps(5);
    run.Characters().Get(walker)->setPosition(7.0f, 2.0f, -3.0f);
    run.Steps(1);
    for (float alpha : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        run.system->ApplyInterpolation(alpha);
        Float3 const p = run.scene->GetLocalTransform(walker).position;
        EXPECT_EQ(p.x, 7.0f) << alpha;
        // Exactly 2 even after a step, so the step that carries out the teleport adds no fall. The
        // walker has no parent, so its local position is also its world position.
        EXPECT_EQ(p.y, 2.0f) << alpha;
        EXPECT_EQ(p.z, -3.0f) << alpha;
    }
}

// A quaternion and its negative are the same rotation, so a blend must first bring both to the
// same side. Each row plants a previous and a current rotation and checks the pose that is written
// for one alpha.
TEST(PhysicsSceneSystem, InterpolatedRotationsTakeTheShortArc)
{
    // Sine and cosine of 45 degrees, which make (0, h, 0, h) a quarter turn about y.
    float const h = std::sqrt(0.5f);
    struct Case
    {
        char const* label;
        Quaternion previous;
        Quaternion current;
        float alpha;
        Quaternion expected;
    };
    // Sine and cosine of pi/8, half of the 45 degree turn that lies midway to a quarter turn:
    // about 0.383 and 0.924.
    float const c22 = std::cos(0.3926991f), s22 = std::sin(0.3926991f);
    // In the first row a plain average of the two quaternions would be zero and have no direction.
    // In the second the dot product is -h, so without a sign change the blend would take the long
    // way, 270 degrees instead of 90.
    for (Case const& c : {
             Case{"dot -1: the same rotation", Quaternion::Identity, {0.0f, 0.0f, 0.0f, -1.0f}, 0.5f, Quaternion::Identity},
             Case{"negated quarter turn", Quaternion::Identity, {0.0f, -h, 0.0f, -h}, 0.5f, {0.0f, s22, 0.0f, c22}},
             Case{"quarter turn", Quaternion::Identity, {0.0f, h, 0.0f, h}, 0.5f, {0.0f, s22, 0.0f, c22}},
             Case{"alpha 1 is the current rotation", Quaternion::Identity, {0.0f, h, 0.0f, h}, 1.0f, {0.0f, h, 0.0f, h}},
         })
    {
        PhysicsRun run;
        run.system->Settings().gravity = {};
        EntityHandle box;
        run.Box(u8"Box", {0.0f, 0.0f, 0.0f}, &box);
        run.Start();
        RigidBodyComponent& body = *run.Bodies().Get(box);
        // Written after Start and with no step in between, because a step would replace both
        // rotations with the simulated ones.
        body.previousRotation = c.previous;
        body.currentRotation = c.current;
        run.system->ApplyInterpolation(c.alpha);
        Quaternion const q = run.scene->GetLocalTransform(box).rotation;
        // For unit quaternions the dot product is 1 only when they are equal. The sign is checked
        // too: the negative of the expected value is the same rotation but gives -1 and fails.
        float const dot = q.x * c.expected.x + q.y * c.expected.y + q.z * c.expected.z + q.w * c.expected.w;
        EXPECT_NEAR(dot, 1.0f, 1e-4f) << c.label << ": (" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }
}

// Not ready until `readyAfter` calls; then one capsule standing at x.
class DelayedCapsules final : public foundation::scene::SceneSystem, public foundation::scene::IStaticColliderSource
{
public:
    // Announces this system as a source of static colliders, which is how the physics system gets
    // to ask it.
    foundation::scene::IStaticColliderSource* AsStaticColliderSource() override { return this; }
    bool CollectStaticCapsules(foundation::scene::Scene&, core::Array<foundation::scene::StaticCapsule>& out) override
    {
        ++calls;
        // The count includes the current call, so readyAfter = 180 refuses 180 times and delivers
        // on call 181, while 0 delivers on the first.
        if (calls <= readyAfter)
        {
            // Leaves an entry in the output although the answer is "not ready". The caller must
            // drop it, since the test expects no body from a source that keeps refusing.
            out.PushBack({});
            return false;
        }
        // The position is the foot of the capsule, not its centre, so it stands from y = 0 up to y
        // = 4.
        foundation::scene::StaticCapsule capsule;
        capsule.basePosition = {x, 0.0f, 0.0f};
        capsule.radius = 0.5f;
        capsule.height = 4.0f;
        out.PushBack(capsule);
        return true;
    }

    // Set by the test after AddSystem and before Start, since the first question may come with the
    // start.
    int readyAfter = 0;
    int calls = 0;
    float x = 0.0f;
};

// Drives the sources for a number of steps, then checks how many bodies exist, which warnings were
// logged and, where a capsule arrived, where it stands.
TEST(PhysicsSceneSystem, StaticColliderSourcesAreAskedAgainUntilReadyAndWarnOncePastFiveSeconds)
{
    struct Case
    {
        char const* label;
        std::vector<int> readyAfter;
        int steps;
        core::u32 bodies;
        std::vector<std::string> warnings;
    };
    std::string const late = "2 static collider source(s) still not ready after 5 s: their content is not solid until it is";
    // Steps run at 60 a second. 200 steps leave room for 180 refusals; 360 steps pass the
    // five-second limit, and 299 stop just short of the 300 that make it up. Two late sources
    // share one warning that carries their number, and it is not repeated during the sixth second.
    for (Case const& c : {
             Case{"ready at once", {0}, 1, 1, {}},
             Case{"ready after 3 s", {180}, 200, 1, {}},
             Case{"two never ready, 6 s", {1000000, 1000000}, 360, 0, {late}},
             Case{"two never ready, 5 s", {1000000, 1000000}, 299, 0, {}},
         })
    {
        // Created before the run so that messages from the scene's start are captured as well.
        foundation::testing::LogCapture log;
        PhysicsRun run;
        for (int readyAfter : c.readyAfter)
        {
            auto* source = run.scene->AddSystem<DelayedCapsules>();
            source->readyAfter = readyAfter;
            source->x = 3.0f;
        }
        run.Start();
        run.Steps(c.steps);
        EXPECT_EQ(run.system->World()->BodyCount(), c.bodies) << c.label;
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Physics"), c.warnings) << c.label;
        if (c.bodies == 1)
        {
            foundation::scene::SceneRayHit hit;
            // The ray travels at y = 2, halfway up the capsule, and meets its side at 3 - 0.5 =
            // 2.5. If the base were taken as the centre, the ray would pass at the very tip and
            // not give this distance.
            ASSERT_TRUE(run.system->CastRay({0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, 0xFFFFFFFFu, hit)) << c.label;
            EXPECT_NEAR(hit.distance, 2.5f, 0.01f) << c.label << ": the capsule stands on its base";
            // Passes 0.1 above the top at y = 4, so a capsule built too tall would be hit.
            EXPECT_FALSE(run.system->CastRay({0.0f, 4.1f, 0.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, 0xFFFFFFFFu, hit))
                << c.label << ": 4 m tall";
        }
    }
}

// A contact is passed on as long as one of its two entities is alive, and the dead one is then
// shown as a null handle. Two listeners are registered to show that both hear it.
TEST(PhysicsSceneSystem, EventsReachListenersOnlyWhileOneOfTheirEntitiesLives)
{
    struct Case
    {
        char const* label;
        bool keepA;
        bool keepB;
    };
    for (Case const c : {Case{"both gone", false, false}, Case{"A lives", true, false}, Case{"both live", true, true}})
    {
        PhysicsRun run;
        ContactListenerList listeners;
        RecordingListener first;
        RecordingListener second;
        listeners.Add(&first);
        listeners.Add(&second);
        run.system->SetContactListeners(&listeners);
        run.Start();
        // Raw bodies whose user values name entities without components.
        EntityHandle const a = run.scene->CreateEntity(u8"A");
        EntityHandle const b = run.scene->CreateEntity(u8"B");
        fphysics::BodyDesc desc = DefaultBodyDesc();
        desc.shapes.PushBack(fphysics::ShapeDesc{});
        // The user value is the only link from a raw body back to its entity, and the dispatch
        // unpacks it to find out whether that entity still lives.
        desc.userData = PackEntity(a);
        run.system->World()->CreateBody(desc);
        desc.position = {0.0f, 0.5f, 0.0f};
        desc.userData = PackEntity(b);
        run.system->World()->CreateBody(desc);
        // No component owns these bodies, so destroying the entity leaves its body in the world
        // and the overlap is still reported.
        if (!c.keepA)
            run.scene->DestroyEntityImmediate(a);
        if (!c.keepB)
            run.scene->DestroyEntityImmediate(b);
        run.Steps(1);
        // Makes sure that silence in the "both gone" case comes from the dispatch, not from a
        // world that found no contact.
        ASSERT_FALSE(run.system->Events().IsEmpty()) << c.label << ": the world saw the overlap";
        if (!c.keepA && !c.keepB)
        {
            EXPECT_TRUE(first.contacts.empty()) << c.label;
            EXPECT_TRUE(second.contacts.empty()) << c.label;
            // The checks below read contacts[0], which does not exist in this case.
            continue;
        }
        ASSERT_EQ(first.contacts.size(), 1u) << c.label;
        ASSERT_EQ(second.contacts.size(), 1u) << c.label;
        EntityContact const& contact = first.contacts[0];
        EXPECT_EQ(contact.kind, fphysics::ContactKind::ContactBegin);
        EXPECT_EQ(contact.scene, run.scene.get());
        // The world may report the pair in either order. A match on either side settles it, and
        // the second test is needed in case the first entity of the pair is not recognised.
        bool const aFirst = contact.entityA == a || (contact.entityB.IsNull() ? false : contact.entityB == b);
        EntityHandle const seenA = aFirst ? contact.entityA : contact.entityB;
        EntityHandle const seenB = aFirst ? contact.entityB : contact.entityA;
        EXPECT_TRUE(seenA == a) << c.label;
        // A dead entity must arrive as a null handle with generation 0, not as the stale handle
        // that its body still carries.
        if (c.keepB)
            EXPECT_TRUE(seenB == b) << c.label;
        else
            EXPECT_TRUE(seenB.IsNull() && seenB.generation == 0) << c.label;
    }
}

// Each row builds one faulty setup and expects exactly one warning that names the entity, also
// after two further steps, so a failure is not reported again on each step.
TEST(PhysicsSceneSystem, FailuresAtSceneStartAreWarnedOnPhysicsWithTheEntitysName)
{
    struct Case
    {
        char const* label;
        std::function<void(PhysicsRun&)> build;
        std::vector<std::string> warnings;
    };
    // Builds the entity with the joint; the rows vary whether it has a body, the joint's kind and
    // its target.
    auto door = [](PhysicsRun& run, bool withBody, JointKind kind, core::Guid target)
    {
        EntityHandle const entity = run.Entity(u8"Door", {0.0f, 2.0f, 0.0f});
        if (withBody)
            run.Bodies().Add(entity);
        JointComponent& joint = run.Joints().Add(entity);
        joint.kind = kind;
        joint.targetEntity.SetId(target);
    };
    // An empty target id does not count as a missing body: the last row uses one and gets as far
    // as the creation in the world, which refuses kind 9 because the enumeration ends at 4. An id
    // that names no entity gives the same warning as an entity without a body.
    for (Case const& c : {
             Case{"a body that does not build",
                  [](PhysicsRun& run)
                  {
                      RigidBodyComponent& crate = run.Box(u8"Crate", {0.0f, 1.0f, 0.0f});
                      crate.shape = ShapeKind::Sphere;
                      // A sphere of radius zero cannot be built, which is what triggers the
                      // failure.
                      crate.radius = 0.0f;
                  },
                  {"body creation failed for 'Crate'"}},
             Case{"a joint without a body",
                  [&](PhysicsRun& run) { door(run, false, JointKind::Point, {}); },
                  {"'Door': joint needs a rigid body on its entity"}},
             Case{"a joint to an entity without a body",
                  [&](PhysicsRun& run)
                  {
                      EntityHandle const frame = run.Entity(u8"Frame", {});
                      door(run, true, JointKind::Point, run.scene->GetEntityId(frame));
                  },
                  {"'Door': joint target entity has no rigid body - joint skipped"}},
             Case{"a joint to a missing entity",
                  [&](PhysicsRun& run) { door(run, true, JointKind::Point, core::Guid(0x77, 0x88)); },
                  {"'Door': joint target entity has no rigid body - joint skipped"}},
             Case{"a joint the world refuses",
                  [&](PhysicsRun& run) { door(run, true, static_cast<JointKind>(9), {}); },
                  {"'Door': joint creation failed"}},
         })
    {
        foundation::testing::LogCapture log;
        PhysicsRun run;
        c.build(run);
        run.Start();
        run.Steps(2);
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Physics"), c.warnings) << c.label << ": and not again";
    }
}

// The parent alone is switched, so the body and the character must follow the state they inherit.
// After that, stopping the scene has to reset the runtime state while the component stays in
// place.
TEST(PhysicsSceneSystem, DeactivationDestroysAndActivationRebuildsAndStopClearsEverything)
{
    PhysicsRun run;
    EntityHandle parent = run.Entity(u8"Parent", {});
    EntityHandle box = run.Entity(u8"Box", {0.0f, 5.0f, 0.0f}, parent);
    run.Bodies().Add(box);
    EntityHandle walker = run.Entity(u8"Walker", {4.0f, 5.0f, 0.0f}, parent);
    run.Characters().Add(walker);
    run.Start();
    ASSERT_TRUE(run.Bodies().Get(box)->body.IsValid());
    ASSERT_TRUE(run.Characters().Get(walker)->character.IsValid());
    run.scene->SetActive(parent, false);
    // The change takes effect during a step, not inside SetActive, so the handles are checked only
    // afterwards.
    run.Steps(1);
    EXPECT_FALSE(run.Bodies().Get(box)->body.IsValid());
    EXPECT_FALSE(run.Characters().Get(walker)->character.IsValid());
    EXPECT_EQ(run.system->World()->BodyCount(), 0u);
    run.scene->SetActive(parent, true);
    run.Steps(1);
    EXPECT_TRUE(run.Bodies().Get(box)->body.IsValid());
    EXPECT_TRUE(run.Characters().Get(walker)->character.IsValid());

    // A non-zero force, so that the check after the stop can tell that it was cleared.
    run.Bodies().Get(box)->force = {1.0f, 0.0f, 0.0f};
    run.scene->Stop();
    // The world goes away with the stop, so pointers to it must not be kept past that point.
    EXPECT_EQ(run.system->World(), nullptr);
    RigidBodyComponent const& stopped = *run.Bodies().Get(box);
    EXPECT_FALSE(stopped.body.IsValid());
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(stopped.force.x, 0.0f);
    run.scene->Start();
    // Start builds the bodies itself; no step is needed, unlike after an activation.
    EXPECT_TRUE(run.Bodies().Get(box)->body.IsValid()) << "a second start builds again";
}

// Simulated positions are in world space while the entity's transform is relative to its parent,
// so writing back has to convert between the two.
TEST(PhysicsSceneSystem, InterpolationWritesDynamicBodiesBetweenStepsInTheParentsFrame)
{
    PhysicsRun run;
    EntityHandle holder = run.Entity(u8"Holder", {10.0f, 0.0f, 0.0f});
    EntityHandle box = run.Entity(u8"Box", {0.0f, 5.0f, 0.0f}, holder);
    run.Bodies().Add(box);
    run.Start();
    run.Steps(3);
    RigidBodyComponent const& body = *run.Bodies().Get(box);
    run.system->ApplyInterpolation(0.5f);
    Float3 const local = run.scene->GetLocalTransform(box).position;
    // The holder sits at x = 10, so the midpoint of the two world positions must lose 10 to become
    // local. On y the holder adds nothing.
    EXPECT_NEAR(local.x, (body.previousPosition.x + body.currentPosition.x) * 0.5f - 10.0f, 1e-4f);
    EXPECT_NEAR(local.y, (body.previousPosition.y + body.currentPosition.y) * 0.5f, 1e-4f);
    // Shows that the fall was written at all, since the authored height is 5.
    EXPECT_LT(local.y, 5.0f);

    run.scene->SetSimulationEnabled(false);
    // Moves the box to a place the simulation would never give it, so any write by the next call
    // would be visible.
    run.scene->SetLocalTransform(box, core::Transform());
    run.system->ApplyInterpolation(0.5f);
    EXPECT_EQ(run.scene->GetLocalTransform(box).position.y, 0.0f) << "nothing while the simulation is off";
}

// Under a turned, scaled and moved parent the written local pose must put the
// entity where the body is: its world position and rotation are the body's.
TEST(PhysicsSceneSystem, WrittenBackPosesUnderATurnedParentPutTheEntityWhereTheBodyIs)
{
    struct Case
    {
        char const* name;
        core::Quaternion rotation;
        Float3 scale;
    };
    // In radians, a turn of 90 degrees.
    float const quarter = std::numbers::pi_v<float> / 2.0f;
    // Subtracting the parent's position is enough for the first row only. The second also needs
    // the inverse rotation, and the third needs the scale divided out as well.
    for (Case const& c : {Case{"moved only", core::Quaternion::Identity, {1, 1, 1}},
                          Case{"turned", core::Quaternion::FromAxisAngle({0, 1, 0}, quarter), {1, 1, 1}},
                          Case{"turned and scaled", core::Quaternion::FromAxisAngle({0, 0, 1}, 0.4f), {2, 2, 2}}})
    {
        PhysicsRun run;
        EntityHandle holder = run.Entity(u8"Holder", {10.0f, 0.0f, 0.0f});
        run.scene->SetLocalTransform(holder, core::Transform({10.0f, 0.0f, 0.0f}, c.rotation, c.scale));
        EntityHandle box = run.Entity(u8"Box", {1.0f, 5.0f, 0.5f}, holder);
        // The axis (0.6, 0, 0.8) already has length 1, as 0.36 + 0.64 = 1. A tilted box reveals a
        // rotation that is combined with the parent's in the wrong order, which an upright one
        // could hide.
        run.scene->SetLocalTransform(box, core::Transform({1.0f, 5.0f, 0.5f},
                                                          core::Quaternion::FromAxisAngle({0.6f, 0, 0.8f}, 0.7f),
                                                          {1, 1, 1}));
        run.Bodies().Add(box);
        run.Start();
        run.Steps(3);
        RigidBodyComponent const& body = *run.Bodies().Get(box);
        // Alpha 1 selects the current pose, so the entity can be compared with the body without
        // blending by hand.
        run.system->ApplyInterpolation(1.0f);
        Float3 const world = run.scene->GetWorldPosition(box);
        EXPECT_NEAR(world.x, body.currentPosition.x, 1e-3f) << c.name;
        EXPECT_NEAR(world.y, body.currentPosition.y, 1e-3f) << c.name;
        EXPECT_NEAR(world.z, body.currentPosition.z, 1e-3f) << c.name;
        // The world rotation turns the x axis as the body's does.
        core::Float4x4 const matrix = run.scene->GetWorldMatrix(box);
        // The first three matrix elements are where the x axis ends up. Normalizing removes the
        // parent's scale of 2, leaving a pure direction.
        Float3 const axis = core::Normalized(Float3(matrix.m[0], matrix.m[1], matrix.m[2]));
        Float3 const expected = core::RotateVector(body.currentRotation, Float3(1, 0, 0));
        EXPECT_NEAR(axis.x, expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(axis.y, expected.y, 1e-3f) << c.name;
        EXPECT_NEAR(axis.z, expected.z, 1e-3f) << c.name;
    }
}

// The trigger stands between the origin and the wall. Had the ray stopped there, the distance
// would be about 2.5 instead of the 5.5 to the near face of the wall.
TEST(PhysicsSceneSystem, CastRayMissesTriggersAndMeasuresInWorldUnitsForAUnitDirection)
{
    PhysicsRun run;
    run.Box(u8"Sensor", {3.0f, 0.0f, 0.0f}).isTrigger = true;
    run.Box(u8"Wall", {6.0f, 0.0f, 0.0f}).motion = MotionKind::Static;
    run.Start();
    foundation::scene::SceneRayHit hit;
    ASSERT_TRUE(run.system->CastRay({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 20.0f, 0xFFFFFFFFu, hit));
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    // The normal points back towards the origin of the ray.
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // Other systems reach the ray query through the scene, and it must be this very object.
    EXPECT_EQ(run.scene->GetSystem<PhysicsSceneSystem>()->AsRayQuery(), run.system);
}

// Writes the settings with one system and reads them into a fresh one, in both forms, with values
// that differ from one another so that swapped fields would show.
TEST(PhysicsSceneSystem, TheSettingsRecordRoundTripsInBothForms)
{
    for (Form const form : {Form::Xml, Form::Binary})
    {
        PhysicsSceneSystem written;
        PhysicsSceneSettings& settings = written.Settings();
        // All three have exact binary forms, so even the text form must return them unchanged.
        settings.gravity = {1.0f, -3.5f, 0.25f};
        settings.collisionSteps = 4;
        settings.debugDraw = true;
        settings.groupNames.PushBack(core::String(u8"walls"));
        settings.groupNames.PushBack(core::String(u8"players"));
        settings.groupCollides.PushBack(3u);
        // Uses the top bit, which would get lost or change sign if masks went through a signed
        // number.
        settings.groupCollides.PushBack(0xFFFFFFFEu);
        std::string const bytes =
            WriteBytes(form, [&](core::ISerializer& serializer) { written.SerializeSettings(serializer); });
        PhysicsSceneSystem read;
        ASSERT_EQ(ReadBytes(form, bytes, [&](core::ISerializer& serializer) { read.SerializeSettings(serializer); }),
                  core::ErrorCode::Ok)
            << FormName(form);
        PhysicsSceneSettings const& back = read.Settings();
        EXPECT_EQ(back.gravity.x, 1.0f);
        EXPECT_EQ(back.gravity.y, -3.5f);
        EXPECT_EQ(back.gravity.z, 0.25f);
        EXPECT_EQ(back.collisionSteps, 4);
        EXPECT_TRUE(back.debugDraw);
        // Checks the sizes before the elements, because indexing a list that came back short would
        // go out of range.
        ASSERT_EQ(back.groupNames.Size(), 2u) << FormName(form);
        EXPECT_TRUE(back.groupNames[1] == core::String(u8"players"));
        ASSERT_EQ(back.groupCollides.Size(), 2u);
        EXPECT_EQ(back.groupCollides[0], 3u);
        EXPECT_EQ(back.groupCollides[1], 0xFFFFFFFEu);
        EXPECT_EQ(written.SettingsId(), core::BasicStringView<char8_t>(u8"physics", 7));
        EXPECT_EQ(written.SettingsType(), &core::TypeOf<PhysicsSceneSettings>());
        // The instance is the live settings object, not a copy, so edits made through reflection
        // reach the system directly.
        EXPECT_EQ(written.SettingsInstance(), &settings);
    }
}

// Pins names, types and order of the keys. A system without a scene suffices, and both lists are
// empty, hence the 0 after their opening brackets.
TEST(PhysicsSceneSystem, TheSettingsRecordKeysComeInOrder)
{
    PhysicsSceneSystem system;
    foundation::testing::KeyRecorder recorder;
    system.SerializeSettings(recorder);
    EXPECT_EQ(recorder.entries,
              (std::vector<std::string>{"gravity{", "x:f32", "y:f32", "z:f32", "}", "collisionSteps:i32",
                                        "debugDraw:bool", "groupNames[0", "]", "groupCollides[0", "]"}));
}

} // namespace
} // namespace engine::physics::testing

namespace engine::physics::testing
{
namespace
{

// A listener that runs a hook on the first contact it hears.
class HookListener final : public IContactListener
{
public:
    void OnContact(EntityContact const& contact) override
    {
        // Counted before the hook runs, so the hook fires for the first contact only, and the
        // count is right even if the hook ends the dispatch.
        ++heard;
        if (heard == 1 && hook)
            hook(contact);
    }
    std::function<void(EntityContact const&)> hook;
    int heard = 0;
};

// Changes the scene from inside a contact callback, in the middle of a step. The dispatch must
// finish the current event for both listeners and check again before each later one.
TEST(PhysicsSceneSystem, AListenerThatDestroysOrStopsDuringDispatchLeavesTheStepSound)
{
    enum class Act
    {
        DestroyBoth,
        DestroyAll,
        Stop,
    };
    struct Case
    {
        char const* label;
        Act act;
    };
    for (Case const c : {Case{"destroys the pair", Act::DestroyBoth}, Case{"destroys every entity", Act::DestroyAll},
                         Case{"stops the scene", Act::Stop}})
    {
        PhysicsRun run;
        ContactListenerList listeners;
        HookListener hooked;
        RecordingListener after;
        // The hooked listener comes first, so the second one hears the same contact after the
        // damage is done.
        listeners.Add(&hooked);
        listeners.Add(&after);
        run.system->SetContactListeners(&listeners);
        run.Start();
        EntityHandle entities[3];
        fphysics::BodyDesc desc = DefaultBodyDesc();
        desc.shapes.PushBack(fphysics::ShapeDesc{});
        // At heights 0, 0.3 and 0.6 each body overlaps both others. That gives three pairs, so
        // there are events left to deliver after the first.
        for (int i = 0; i < 3; ++i)
        {
            entities[i] = run.scene->CreateEntity(u8"E");
            desc.position = {0.0f, 0.3f * static_cast<float>(i), 0.0f};
            desc.userData = PackEntity(entities[i]);
            run.system->World()->CreateBody(desc);
        }
        hooked.hook = [&](EntityContact const& contact)
        {
            if (c.act == Act::DestroyBoth)
            {
                run.scene->DestroyEntityImmediate(contact.entityA);
                run.scene->DestroyEntityImmediate(contact.entityB);
            }
            else if (c.act == Act::DestroyAll)
            {
                // The check skips entities that are no longer there when the hook gets to them.
                for (EntityHandle e : entities)
                    if (run.scene->IsValid(e))
                        run.scene->DestroyEntityImmediate(e);
            }
            else
            {
                run.scene->Stop();
            }
        };
        // The step's events as the world drained them, before a stop clears them.
        std::vector<fphysics::ContactEvent> drained;
        // The first hook is copied into the new one before the assignment replaces it. Capturing
        // hooked.hook by reference instead would make the new hook call itself without end.
        if (c.act == Act::Stop)
            hooked.hook = [&, inner = hooked.hook](EntityContact const& contact)
            {
                // Copied before the stop, because stopping the scene empties this list.
                auto const all = run.system->Events();
                drained.assign(all.begin(), all.end());
                inner(contact);
            };
        run.Steps(1);
        if (c.act != Act::Stop)
        {
            auto const all = run.system->Events();
            drained.assign(all.begin(), all.end());
        }
        ASSERT_GE(drained.size(), 3u) << c.label << ": three overlapping bodies";
        // Reference: the first event is heard by both; a later one only while
        // one of its entities lives, and none once the scene has stopped.
        int expected = 1;
        // Validity can be judged after the step, because entities are destroyed only during the
        // first event and the later ones already saw that state. If the first pair is destroyed,
        // the third body's entity still lives, and so both other pairs are heard: three in all. If
        // every entity is destroyed, only the first event counts.
        if (c.act != Act::Stop)
            for (std::size_t i = 1; i < drained.size(); ++i)
                if (run.scene->IsValid(UnpackEntity(drained[i].userDataA)) ||
                    run.scene->IsValid(UnpackEntity(drained[i].userDataB)))
                    ++expected;
        EXPECT_EQ(hooked.heard, expected) << c.label;
        // Both listeners must agree, so an event is never delivered to one of them and withheld
        // from the other.
        EXPECT_EQ(static_cast<int>(after.contacts.size()), expected) << c.label;
        if (c.act == Act::Stop)
        {
            EXPECT_TRUE(run.system->Events().IsEmpty()) << c.label;
        }
    }
}

} // namespace
} // namespace engine::physics::testing
