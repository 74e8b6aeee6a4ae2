/*
 * Drives capsule characters through small worlds and checks where they end up, what ground they
 * report and which trigger events they raise. Each frame follows one order: set the velocity,
 * update the character, then read its state; a world step comes after the update where other
 * bodies must move or contacts are drained. Every test builds its own world, so slot numbers and
 * events never carry over. Expected positions are worked out from the capsule's size and the half
 * extents of the boxes, with small tolerances for the gap it may keep.
 */
#include "Foundation/Physics/PhysicsWorld.h"
#include "PhysicsTestWorld.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::physics
{
namespace
{

using testing::AddGround;
using testing::BodyOf;
using testing::BoxShape;
using testing::kFrame;
using testing::MakeWorld;
using testing::PositionOf;

// Radius 0.3 and half height 0.6: the capsule's centre rests 0.9 above its floor.
CharacterDesc Walker(core::Float3 position, float stepUp = 0.4f, float stepDown = 0.5f)
{
    CharacterDesc desc;
    desc.radius = 0.3f;
    desc.halfHeight = 0.6f;
    // Puts the 60° slope below on the steep side, and the 20° and 40° slopes on the walkable side.
    desc.maxSlopeDegrees = 45.0f;
    desc.stepUp = stepUp;
    desc.stepDown = stepDown;
    desc.position = position;
    // Comes back as userDataB in the trigger test, where it is what identifies the character.
    desc.userData = 77;
    return desc;
}

// Walks along x with a constant push downwards, the way a caller adds gravity.
void Walk(PhysicsWorld& world, CharacterId id, float speed, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // Set afresh each frame, so the downward speed stays at 2 and does not build up during a
        // fall.
        world.SetCharacterVelocity(id, {speed, -2.0f, 0.0f});
        world.UpdateCharacter(id, kFrame);
        // Lets dynamic bodies answer the character's push. Loops that call UpdateCharacter without
        // this move the character alone.
        world.Step(kFrame, 1);
    }
}

TEST(PhysicsCharacters, SlotsAreReusedLowestFirst)
{
    auto world = MakeWorld();
    CharacterId const a = world->CreateCharacter(Walker({0, 5, 0}));
    CharacterId const b = world->CreateCharacter(Walker({2, 5, 0}));
    CharacterId const c = world->CreateCharacter(Walker({4, 5, 0}));
    EXPECT_EQ(a.value, 0u);
    EXPECT_EQ(c.value, 2u);
    world->DestroyCharacter(b);
    // Slots 0 and 2 are still taken, so the freed 1 must be chosen before a fresh 3.
    EXPECT_EQ(world->CreateCharacter(Walker({0, 0, 0})).value, 1u);
}

TEST(PhysicsCharacters, BadIdsGiveNeutralValues)
{
    auto world = MakeWorld();
    // The world holds no characters, so neither the default id nor 5 names one.
    for (CharacterId const id : {CharacterId{}, CharacterId{5}})
    {
        EXPECT_EQ(world->GetCharacterGround(id), GroundState::InAir);
        core::Float3 const up = world->CharacterGroundNormal(id);
        EXPECT_EQ(up.y, 1.0f);
        EXPECT_EQ(core::LengthSquared(world->CharacterPosition(id)), 0.0f);
        // Both calls must return without effect: the velocity read afterwards is still zero, not
        // (1, 1, 1).
        world->UpdateCharacter(id, kFrame);
        world->SetCharacterVelocity(id, {1, 1, 1});
        EXPECT_EQ(core::LengthSquared(world->CharacterVelocity(id)), 0.0f);
    }
}

TEST(PhysicsCharacters, GroundStatesOnPlaneSteepSlopeAndInTheAir)
{
    auto world = MakeWorld();
    AddGround(*world);
    // A 60° slope far from the plane's characters: a box turned about z.
    float const angle = 60.0f * 3.14159265f / 180.0f;
    BodyDesc slope = BodyOf(MotionKind::Static, BoxShape({5, 0.5f, 5}), {50, 10, 0});
    slope.rotation = core::Quaternion::FromAxisAngle({0, 0, 1}, angle);
    world->CreateBody(slope);
    CharacterId const flat = world->CreateCharacter(Walker({0, 0.92f, 0}));
    CharacterId const air = world->CreateCharacter(Walker({10, 5, 0}));
    // On the slope's upper face, just above its surface along the normal.
    core::Float3 const normal{-std::sin(angle), std::cos(angle), 0};
    // From the box's centre, 0.5 along the normal reaches the face, 0.3 + 0.02 more puts the lower
    // cap's centre a radius and a small gap off it, and 0.6 straight up leads from there to the
    // capsule's centre.
    core::Float3 const onSlope =
        core::Float3{50, 10, 0} + normal * 0.5f + normal * (0.3f + 0.02f) + core::Float3{0, 0.6f, 0};
    CharacterId const steep = world->CreateCharacter(Walker(onSlope));
    for (int i = 0; i < 3; ++i)
        for (CharacterId const id : {flat, air, steep})
        {
            world->SetCharacterVelocity(id, {0, -1, 0});
            world->UpdateCharacter(id, kFrame);
        }
    EXPECT_EQ(world->GetCharacterGround(flat), GroundState::OnGround);
    EXPECT_NEAR(world->CharacterGroundNormal(flat).y, 1.0f, 1e-3f);
    EXPECT_NEAR(world->CharacterPosition(flat).y, 0.92f, 0.03f);
    EXPECT_EQ(world->GetCharacterGround(steep), GroundState::OnSteepGround);
    // The normal of a 60° slope has y = cos 60° = 0.5.
    EXPECT_NEAR(world->CharacterGroundNormal(steep).y, 0.5f, 0.05f);
    EXPECT_EQ(world->GetCharacterGround(air), GroundState::InAir);
}

TEST(PhysicsCharacters, StepsAreClimbedOnlyWhenNoHigherThanStepUp)
{
    struct Case
    {
        float stepUp;
        bool climbs;
    };
    // The step height of 0.3 lies between the two limits, so only stepUp differs between climbing
    // and being blocked.
    for (Case const c : {Case{0.4f, true}, Case{0.2f, false}})
    {
        SCOPED_TRACE(c.stepUp);
        auto world = MakeWorld();
        AddGround(*world);
        // A 0.3 m step from x = 1 on.
        world->CreateBody(BodyOf(MotionKind::Static, BoxShape({2, 0.15f, 2}), {3, 0.15f, 0}));
        CharacterId const id = world->CreateCharacter(Walker({0, 0.92f, 0}, c.stepUp));
        Walk(*world, id, 2.0f, 90);
        core::Float3 const at = world->CharacterPosition(id);
        if (c.climbs)
        {
            EXPECT_GT(at.x, 2.0f);
            // Floor height 0.92 plus the 0.3 step.
            EXPECT_NEAR(at.y, 1.22f, 0.05f);
            EXPECT_EQ(world->GetCharacterGround(id), GroundState::OnGround);
        }
        else
        {
            // The step's face at x = 1 stops the capsule's centre one radius short, at 0.7; the
            // rest is slack.
            EXPECT_LT(at.x, 0.71f);
            EXPECT_NEAR(at.y, 0.92f, 0.05f);
        }
    }
}

TEST(PhysicsCharacters, DropsAreFollowedWithinStepDown)
{
    struct Case
    {
        float stepDown;
        int maxFramesOffGround;
    };
    // The drop of 0.4 is within a stepDown of 0.5, which may lose the ground for one frame at
    // most. With 0 the character has to fall, and is off the ground for more than five frames.
    for (Case const c : {Case{0.5f, 1}, Case{0.0f, 1000}})
    {
        SCOPED_TRACE(c.stepDown);
        auto world = MakeWorld();
        AddGround(*world);
        // A 0.4 m ledge ending at x = 1.
        world->CreateBody(BodyOf(MotionKind::Static, BoxShape({3, 0.2f, 2}), {-2, 0.2f, 0}));
        CharacterId const id = world->CreateCharacter(Walker({0, 1.32f, 0}, 0.4f, c.stepDown));
        int offGround = 0;
        for (int i = 0; i < 60; ++i)
        {
            // One frame per call, so that the ground state is sampled after each of them.
            Walk(*world, id, 2.0f, 1);
            offGround += world->GetCharacterGround(id) != GroundState::OnGround ? 1 : 0;
        }
        EXPECT_GT(world->CharacterPosition(id).x, 1.5f);
        EXPECT_NEAR(world->CharacterPosition(id).y, 0.92f, 0.05f);
        if (c.stepDown > 0)
            EXPECT_LE(offGround, c.maxFramesOffGround);
        else
            EXPECT_GT(offGround, 5);
    }
}

// Walking down a walkable slope the way the scene drives a character (no
// vertical speed on the ground, gravity off it): the floor holds it at every step.
TEST(PhysicsCharacters, WalkingDownASlopeStaysOnTheGround)
{
    for (float const degrees : {20.0f, 40.0f})
    {
        SCOPED_TRACE(degrees);
        auto world = MakeWorld();
        float const angle = degrees * 3.14159265f / 180.0f;
        BodyDesc slope = BodyOf(MotionKind::Static, BoxShape({10, 0.5f, 3}), {0, 0, 0});
        slope.rotation = core::Quaternion::FromAxisAngle({0, 0, 1}, -angle);
        world->CreateBody(slope);
        // Dropped a little above the slope's top face at x = -8; it walks
        // from its landing on.
        float const x = -8.0f;
        // Points on the plane of the top face satisfy x sin + y cos = 0.5, solved here for y. The
        // 1.2 exceeds the height at which the centre rests above that plane, 0.6 + 0.3 / cos:
        // about 0.92 at 20° and 0.99 at 40°.
        float const y = (-x * std::sin(angle) + 0.5f) / std::cos(angle) + 1.2f;
        CharacterId const id = world->CreateCharacter(Walker({x, y, 0}));
        int offGround = 0;
        bool landed = false;
        GroundState ground = GroundState::InAir;
        for (int i = 0; i < 150; ++i)
        {
            float const fall = world->CharacterVelocity(id).y - 9.81f * kFrame;
            // The ground state is the one left by the previous update; it starts as InAir, so the
            // first frame falls.
            world->SetCharacterVelocity(id, {2.0f, ground == GroundState::OnGround ? 0.0f : fall, 0});
            world->UpdateCharacter(id, kFrame);
            ground = world->GetCharacterGround(id);
            landed = landed || ground == GroundState::OnGround;
            // Frames before the first landing do not count; after it, a single frame off the
            // ground fails the test.
            offGround += landed && ground != GroundState::OnGround ? 1 : 0;
        }
        // A character that never landed would leave offGround at 0 and pass the last check.
        ASSERT_TRUE(landed);
        EXPECT_GT(world->CharacterPosition(id).x, -4.0f);
        EXPECT_EQ(offGround, 0);
    }
}

TEST(PhysicsCharacters, PushesABoxAndIsStoppedByAWall)
{
    auto world = MakeWorld();
    AddGround(*world);
    BodyDesc crate = BodyOf(MotionKind::Dynamic, BoxShape({0.25f, 0.25f, 0.25f}), {1.0f, 0.25f, 0});
    crate.mass = 10.0f;
    BodyId const box = world->CreateBody(crate);
    // A wall across the walk, beyond the box's lane.
    world->CreateBody(BodyOf(MotionKind::Static, BoxShape({2, 2, 0.5f}), {0, 2, 5.5f}));
    CharacterId const pusher = world->CreateCharacter(Walker({0, 0.92f, 0}));
    // The crate starts at x = 1 and has to be carried past 1.5, which needs the world step inside
    // Walk.
    Walk(*world, pusher, 2.0f, 60);
    EXPECT_GT(PositionOf(*world, box).x, 1.5f);

    CharacterId const walker = world->CreateCharacter(Walker({0, 0.92f, 4.0f}));
    for (int i = 0; i < 90; ++i)
    {
        world->SetCharacterVelocity(walker, {0, -2, 2});
        world->UpdateCharacter(walker, kFrame);
    }
    // The wall's face is at z = 5; the capsule keeps its radius off it.
    EXPECT_LT(world->CharacterPosition(walker).z, 5.0f - 0.29f);
    // Starting from z = 4, this shows that the walker did reach the wall.
    EXPECT_GT(world->CharacterPosition(walker).z, 4.5f);
}

TEST(PhysicsCharacters, OneEnterAndOneExitPerVisitWhateverTheTriggersGroup)
{
    PhysicsWorldSettings settings;
    // Group 4 collides with nothing, group 0 included: sensing ignores masks.
    settings.groupMasks[4] = 0;
    auto world = MakeWorld({0, -9.81f, 0}, settings);
    AddGround(*world);
    // Spans x from 1.5 to 2.5, across the character's path from x = 0.
    BodyDesc zone = BodyOf(MotionKind::Static, BoxShape({0.5f, 1, 2}), {2, 1, 0});
    zone.isSensor = true;
    zone.group = 4;
    zone.userData = 5;
    BodyId const trigger = world->CreateBody(zone);
    CharacterId const id = world->CreateCharacter(Walker({0, 0.92f, 0}));
    core::Array<ContactEvent> events;
    for (int i = 0; i < 90; ++i)
    {
        Walk(*world, id, 2.0f, 1);
        // Enter and exit fall in different frames, so finding both in the array relies on each
        // drain adding to what is already there.
        world->DrainContacts(events);
    }
    core::Array<ContactEvent> triggers;
    // Contacts of other kinds are left out, so the count of two covers trigger events alone.
    for (ContactEvent const& event : events)
        if (event.kind == ContactKind::TriggerEnter || event.kind == ContactKind::TriggerExit)
            triggers.PushBack(event);
    ASSERT_EQ(triggers.Size(), 2u);
    EXPECT_EQ(triggers[0].kind, ContactKind::TriggerEnter);
    EXPECT_EQ(triggers[1].kind, ContactKind::TriggerExit);
    for (ContactEvent const& event : triggers)
    {
        EXPECT_EQ(event.bodyA, trigger);
        // The visitor is a character, not a body, so this side carries no valid body id.
        EXPECT_FALSE(event.bodyB.IsValid());
        EXPECT_EQ(event.userDataA, 5u);
        EXPECT_EQ(event.userDataB, 77u);
        EXPECT_GT(event.point.x, 0.5f);
    }
}

} // namespace
} // namespace foundation::physics
