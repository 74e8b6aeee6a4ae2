// The one-line description of a root's frame statistics.
#include "Foundation/Gui/GuiTestSupport.h"
#include "Foundation/Gui/Nodes/FrameStats.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// Checks the text that FrameStats makes of its times, counters and reasons: for a fresh object,
// for a single reason, and with every field set. The strings are compared whole, so a change of
// wording, order or rounding fails here.
TEST(FrameStats, DescribeTable)
{
    // Shared start of the first two expectations, which differ only in the reasons.
    std::string const zeros = "style 0 us (0 restyled), layout 0 us (0 laid out), draw 0 us (0 drawn, 0 culled, "
                              "0 vertices, 0 commands)";
    FrameStats fresh;
    EXPECT_EQ(testing::Text(fresh.Describe().View()), zeros + "; asked by: nothing");

    FrameStats layout;
    layout.reasons.layout = true;
    EXPECT_EQ(testing::Text(layout.Describe().View()), zeros + "; asked by: layout");

    FrameStats all;
    all.styleMs = 0.0014;   // 1.4 us rounds to 1
    all.layoutMs = 0.0025;  // 2.5 us rounds up to 3
    // Milliseconds become whole microseconds: 1.5 gives 1500.
    all.drawMs = 1.5;
    all.restyled = 4;
    all.laidOut = 2;
    all.drawn = 7;
    all.culled = 3;
    all.vertices = 120;
    all.commands = 5;
    // All six flags are on; the string is the name shown in brackets after "animation".
    all.reasons = {true, true, true, true, true, true, core::String(u8"Button")};
    EXPECT_EQ(testing::Text(all.Describe().View()),
              "style 1 us (4 restyled), layout 3 us (2 laid out), draw 1500 us (7 drawn, 3 culled, 120 vertices, "
              "5 commands); asked by: redraw layout pending held-direction animation (Button) overlay");
    EXPECT_TRUE(all.reasons.Any());
    EXPECT_FALSE(fresh.reasons.Any());
}

} // namespace
} // namespace foundation::gui
