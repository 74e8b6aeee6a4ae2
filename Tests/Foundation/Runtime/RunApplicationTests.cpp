#include "Foundation/Core/System/System.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Runtime/RunApplication.h"
#include "Foundation/Runtime/Support/RecordingApplication.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace foundation::runtime
{
namespace
{

using foundation::testing::Journal;

class RunApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto created = graphics::CreateNullGraphicsDevice(2);
        ASSERT_TRUE(created.HasValue());
        device = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(created.Value());
        app.withSubsystems = false;
    }

    long Count(std::string const& entry) const { return std::count(journal.begin(), journal.end(), entry); }

    // From the first pump to the last: the loop alone, without start-up and shutdown.
    double MillisecondsOf(int pumps, graphics::GraphicsDevice* withDevice)
    {
        shell.pumpsUntilExit = pumps;
        core::u64 first = 0;
        core::u64 last = 0;
        shell.onPump = [&](int pump)
        {
            if (pump == 0)
                first = core::sys::GetTicks();
            last = core::sys::GetTicks();
        };
        RunApplication(app, shell, withDevice);
        shell.onPump = nullptr;
        return static_cast<double>(last - first) / 1e6;
    }

    Journal journal;
    foundation::testing::ScriptedShell shell{journal};
    foundation::testing::RecordingApplication app{journal};
    core::UniquePtr<graphics::GraphicsDevice> device;
};

TEST_F(RunApplicationTest, LoopEndsAfterTheTickThatRequestedExitAndReturnsItsCode)
{
    int updates = 0;
    app.onUpdate = [&](IApplicationHost& host)
    {
        if (++updates == 3)
            host.RequestExit(3);
    };
    EXPECT_EQ(RunApplication(app, shell, device.Get()), 3);
    EXPECT_EQ(shell.pumps, 3);
    EXPECT_EQ(Count("render 1 640x480"), 3);
    // Every tick pumps the shell first; the host stops once the loop ends.
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[journal.size() - 2], "exit");
    EXPECT_EQ(journal.back(), "shutdown");
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "pump") - journal.begin(),
              std::find(journal.begin(), journal.end(), "launch") - journal.begin() + 1);
}

TEST_F(RunApplicationTest, ExitRequestedDuringLaunchSkipsTheLoop)
{
    app.onLaunch = [](IApplicationHost& host) { host.RequestExit(5); };
    EXPECT_EQ(RunApplication(app, shell, device.Get()), 5);
    EXPECT_EQ(shell.pumps, 0);
    EXPECT_EQ(journal, (Journal{"configure", "startup", "launch", "exit", "shutdown"}));
}

TEST_F(RunApplicationTest, ShellThatStopsEndsTheLoopWithExitCodeZero)
{
    shell.onPump = [&](int pump)
    {
        if (pump == 1)
            shell.RequestExit();
    };
    EXPECT_EQ(RunApplication(app, shell, device.Get()), 0);
    EXPECT_EQ(shell.pumps, 2);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](std::string const& s) { return s.rfind("app update", 0) == 0; }),
              2);
}

TEST_F(RunApplicationTest, FrameTimeIsClampedToTheMaximumDelta)
{
    app.settings.maxDelta = 0.05f;
    shell.pumpsUntilExit = 2;
    // The second pump stalls for longer than the maximum step.
    shell.onPump = [](int pump)
    {
        if (pump == 1)
            core::sys::SleepMilliseconds(120);
    };
    RunApplication(app, shell, nullptr);
    EXPECT_EQ(Count("app update 0.050"), 1);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](std::string const& s) { return s.rfind("app update", 0) == 0; }),
              2);
}

TEST_F(RunApplicationTest, LoopSleepsTenMillisecondsPerTickOnlyWhenWindowsPresentNothing)
{
    shell.windows.Window(0).minimized = true;
    // Nine sleeps between ten pumps.
    double const idle = MillisecondsOf(10, device.Get());
    EXPECT_GE(idle, 89.0);
    EXPECT_EQ(Count("render 1 640x480"), 0);

    // Without a device there is nothing to pace and no sleep.
    journal.clear();
    shell.pumps = 0;
    double const headless = MillisecondsOf(10, nullptr);
    EXPECT_LT(headless, 45.0);
}

TEST_F(RunApplicationTest, BackgroundTicksDoNothingButStillSleep)
{
    shell.background = true;
    double const elapsed = MillisecondsOf(5, device.Get());
    EXPECT_GE(elapsed, 39.0);
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [](std::string const& s) { return s.rfind("app update", 0) == 0; }),
              0);
}

} // namespace
} // namespace foundation::runtime
