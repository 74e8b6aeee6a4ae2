// The Starter sample's Jumper in-process: the Jump key (Space) makes its
// character jump at 4 m/s; it rises the ballistic height of the scene's
// fixed step and comes down to stand at its rest height again.
#include "Engine/Physics/CharacterComponent.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Shell/KeyCode.h"
#include "Player/PlayerApplication.h"
#include "Player/Support/PlayerTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace engine::player
{
namespace
{

using foundation::core::LogLevel;
using foundation::shell::KeyCode;
using foundation::testing::View;

class StarterJumpTest : public testing::ApplicationRunTest
{
};

// A capsule of radius 0.35 and cylinder half height 0.55 over the ground
// plane at y = 0, keeping the 0.02 padding.
constexpr float kRestHeight = 0.92f;

// 4 m/s under 9.81 m/s² at 60 steps a second rises v² / 2g = 0.8155 m
// continuously, 0.849 m as the fixed step integrates it.
constexpr float kDiscretePeak = 0.849f;

TEST_F(StarterJumpTest, TheJumpKeyMakesTheJumperJumpAndLandAtItsRestHeight)
{
    PlayerOptions options;
    options.projectDir = core::String(View(testing::SourceDir() + "/Samples/Starter"));
    PlayerApplication app(std::move(options));
    app.SetDataRoot(View(DataRoot()));

    enum class Step
    {
        WaitForGround,
        Press,
        Release,
        Fly,
        Done
    };
    Step step = Step::WaitForGround;
    // One counter serves both waits and is not reset between them. Standing may take up to 2000
    // pumps and leaving the ground must happen by 2300, so at least 300 pumps remain for the
    // take-off.
    int groundedFrames = 0, framesAfterLanding = 0, waited = 0;
    float rest = 0.0f, peak = 0.0f, landedAt = 0.0f;
    bool leftTheGround = false, groundedAfterLanding = true;
    engine::physics::CharacterComponent const* jumper = nullptr;
    // Moving to Done keeps later pumps from reporting the same failure again. It returns nothing,
    // so the callback can use it directly in a return statement.
    auto const giveUp = [&](char const* why)
    {
        ADD_FAILURE() << why;
        step = Step::Done;
        shell.RequestExit();
    };
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int)
                  {
                      foundation::scene::Scene* const scene = app.RunningScene();
                      if (scene == nullptr)
                          return;
                      if (jumper == nullptr)
                      {
                          auto* const characters = scene->GetSystem<engine::physics::CharacterComponentManager>();
                          ASSERT_NE(characters, nullptr);
                          jumper = characters->Get(scene->FindEntityByName(u8"Jumper"));
                          ASSERT_NE(jumper, nullptr);
                      }
                      switch (step)
                      {
                      case Step::WaitForGround:
                          // Counts grounded frames in a row. One frame in the air sets it back to
                          // 0, so nine grounded frames and a bounce mean ten more are needed
                          // before the height is taken as the rest height.
                          groundedFrames = jumper->grounded() ? groundedFrames + 1 : 0;
                          if (++waited > 2000)
                              return giveUp("the Jumper never stood");
                          if (groundedFrames < 10)
                              return;
                          rest = jumper->positionY();
                          input.keyboard.Press(KeyCode::Space);
                          step = Step::Press;
                          return;
                      case Step::Press:
                          input.keyboard.Release(KeyCode::Space);
                          step = Step::Release;
                          return;
                      // Both steps share this code because the jump may already have begun when
                      // the key is released, and its first frames must count towards the peak.
                      case Step::Release:
                      case Step::Fly:
                          peak = std::max(peak, jumper->positionY() - rest);
                          leftTheGround = leftTheGround || !jumper->grounded();
                          // Until the character has been in the air once, being grounded means the
                          // jump has not started, not that it has landed. The void() gives both
                          // branches of the conditional the same type.
                          if (!leftTheGround)
                              return ++waited > 2300 ? giveUp("the Jumper never left the ground") : void();
                          step = Step::Fly;
                          // Waits only for the first landing. Once a landed frame has been
                          // counted, a frame in the air no longer returns here but clears
                          // groundedAfterLanding, so a bounce fails the test.
                          if (framesAfterLanding == 0 && !jumper->grounded())
                              return;
                          groundedAfterLanding = groundedAfterLanding && jumper->grounded();
                          // Thirty frames, the first landed one included, give the character time
                          // to settle before its height is read.
                          if (++framesAfterLanding < 30)
                              return;
                          landedAt = jumper->positionY();
                          step = Step::Done;
                          shell.RequestExit();
                          return;
                      case Step::Done: return;
                      }
                  }),
              0);
    // Also holds after giveUp, which has then already recorded its own failure.
    ASSERT_EQ(step, Step::Done);
    EXPECT_NEAR(rest, kRestHeight, 0.003f);
    // Moving before gravity is subtracted, the speed stays positive for 25 steps: 25 * 4 / 60 -
    // 300 * 9.81 / 3600 = 0.849. The tolerance of 5% accepts about 0.807 to 0.891, so the
    // continuous height of 0.8155 would pass too.
    EXPECT_NEAR(peak, kDiscretePeak, 0.05f * kDiscretePeak);
    EXPECT_TRUE(groundedAfterLanding);
    EXPECT_NEAR(landedAt, kRestHeight, 0.003f);
    EXPECT_EQ(testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "jumper jumped"), 1);
    EXPECT_EQ(testing::LinesEqualTo(log.Messages(LogLevel::Info, "Script"), "jumper landed"), 1);
}

} // namespace
} // namespace engine::player
