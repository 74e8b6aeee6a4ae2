/*
 * Checks that a host embedded in another one passes on the outer host's shell, graphics and task
 * system but answers with its own subsystem manager. The outer host runs on a scripted shell
 * without a device, and the embedded one is tied to it and to a separate manager. Window and exit
 * requests made through it must leave the outer host running.
 */
#include "Foundation/Runtime/ApplicationHost.h"
#include "Foundation/Runtime/EmbeddedApplicationHost.h"
#include "Foundation/Runtime/Support/RecordingApplication.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace foundation::runtime
{
namespace
{

class EmbeddedApplicationHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.withSubsystems = false;
        // Without a device, which is why the embedded host reports null graphics and no main
        // render window.
        outer.Start(app, &shell, nullptr);
    }
    void TearDown() override { outer.Stop(); }

    foundation::testing::Journal journal;
    foundation::testing::ScriptedShell shell{journal};
    foundation::testing::RecordingApplication app{journal};
    ApplicationHost outer{core::DefaultAllocator()};
    SubsystemManager inner{core::DefaultAllocator()};
    EmbeddedApplicationHost embedded{outer, inner};
};

TEST_F(EmbeddedApplicationHostTest, SharesTheOuterServicesButReportsItsOwnSubsystems)
{
    EXPECT_EQ(&embedded.Subsystems(), &inner);
    EXPECT_EQ(embedded.Shell(), &shell);
    EXPECT_EQ(embedded.Graphics(), nullptr);
    EXPECT_EQ(&embedded.Tasks(), &outer.Tasks());
    EXPECT_EQ(embedded.MainRenderWindow(), nullptr);
}

TEST_F(EmbeddedApplicationHostTest, RefusesWindowsAndHandsExitToItsHandler)
{
    foundation::testing::LogCapture log;
    EXPECT_EQ(embedded.OpenWindow(shell::WindowSettings{}, graphics::RenderWindowDesc{}), nullptr);
    // Without a handler the request ends as a warning; it does not fall through to the outer host.
    embedded.RequestExit(4);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Runtime"),
              (std::vector<std::string>{"embedded app requested an OS window - refused",
                                        "embedded app requested exit(4) - no handler"}));
    EXPECT_TRUE(outer.IsRunning());

    int code = -1;
    embedded.SetExitHandler([&](int c) { code = c; });
    embedded.RequestExit(2);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(outer.IsRunning());
}

} // namespace
} // namespace foundation::runtime
