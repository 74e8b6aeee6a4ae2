// A default character driven by the scene's fixed step as a game drives it:
// jumps and launches against the ballistic flight of the same fixed step,
// and where it comes to rest after a fall or a walk off a ledge.
#include "Support/PhysicsRun.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace engine::physics::testing
{
namespace
{

constexpr float kGravity = 9.81f;
// A default capsule (radius 0.35, cylinder half height 0.55) stands 0.9 on
// its lowest point, plus the 0.02 padding it keeps from the ground.
constexpr float kRestHeight = 0.92f;

// The ballistic flight of the fixed step: the step that jumps moves at the
// jump speed, every later one at the speed gravity has left it.
struct Flight
{
    float peak = 0.0f;
    // Steps from the jump until the one that reaches the ground again.
    int steps = 0;
};

Flight BallisticFlight(float speed)
{
    Flight flight;
    float height = 0.0f, velocity = speed;
    do
    {
        height += velocity * kStep;
        velocity -= kGravity * kStep;
        flight.peak = std::max(flight.peak, height);
        ++flight.steps;
    } while (height > 0.0f);
    return flight;
}

TEST(CharacterFlight, JumpsAndLaunchesFlyTheBallisticArcAndLandAtRestHeight)
{
    struct Case
    {
        float speed;
        bool launch;
    };
    for (Case const c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false}, Case{6, false}, Case{3, true}})
    {
        SCOPED_TRACE(::testing::Message() << (c.launch ? "launch " : "jump ") << c.speed);
        PhysicsRun run;
        run.Ground();
        EntityHandle const jumper = run.Entity(u8"Jumper", {0.0f, kRestHeight, 0.0f});
        run.Characters().Add(jumper);
        run.Start();
        run.Steps(10);
        CharacterComponent& character = *run.Characters().Get(jumper);
        ASSERT_TRUE(character.grounded());
        ASSERT_NEAR(character.positionY(), kRestHeight, 0.003f);

        if (c.launch)
            character.launch(c.speed);
        else
            character.jump(c.speed);
        Flight const expected = BallisticFlight(c.speed);
        float peak = 0.0f;
        int steps = 0, offGroundAfterLanding = 0;
        while (steps < 600)
        {
            run.Steps(1);
            ++steps;
            peak = std::max(peak, character.positionY() - kRestHeight);
            if (character.grounded())
                break;
        }
        // A step counted grounded on the way up would end the flight early
        // and show in its step count.
        for (int i = 0; i < 30; ++i)
        {
            run.Steps(1);
            offGroundAfterLanding += character.grounded() ? 0 : 1;
        }
        EXPECT_NEAR(peak, expected.peak, 0.03f * expected.peak);
        EXPECT_NEAR(steps, expected.steps, 1) << "steps from the jump to the landing";
        EXPECT_EQ(offGroundAfterLanding, 0);
        EXPECT_NEAR(character.positionY(), kRestHeight, 0.003f);
        EXPECT_NEAR(character.velocity.y, 0.0f, 1e-3f);
    }
}

TEST(CharacterFlight, AFallAndAWalkOffALedgeEndAtRestHeight)
{
    struct Case
    {
        char const* name;
        float startX;
        float startY;
        float walk;
    };
    // A 2 m platform whose edge is at x = 0.
    for (Case const c : {Case{"falls 3 m", 5.0f, 3.0f + kRestHeight, 0.0f},
                         Case{"walks off a 2 m platform", -1.0f, 2.0f + kRestHeight, 3.0f}})
    {
        SCOPED_TRACE(c.name);
        PhysicsRun run;
        run.Ground();
        EntityHandle const platform = run.Entity(u8"Platform", {-3.0f, 1.0f, 0.0f});
        RigidBodyComponent& block = run.Bodies().Add(platform);
        block.motion = MotionKind::Static;
        block.layer = PhysicsLayer::Static;
        block.shape = ShapeKind::Box;
        block.halfExtents = {3.0f, 1.0f, 3.0f};
        EntityHandle const walker = run.Entity(u8"Walker", {c.startX, c.startY, 0.0f});
        run.Characters().Add(walker);
        run.Start();
        CharacterComponent& character = *run.Characters().Get(walker);
        run.Steps(2);
        character.move(c.walk, 0.0f);
        run.Steps(40);
        character.move(0.0f, 0.0f);
        run.Steps(80);
        EXPECT_GT(character.positionX(), 0.35f) << "off the platform";
        EXPECT_TRUE(character.grounded());
        EXPECT_NEAR(character.positionY(), kRestHeight, 0.003f);
        EXPECT_NEAR(character.velocity.y, 0.0f, 1e-3f);
    }
}

} // namespace
} // namespace engine::physics::testing
