/*
 * Checks that showing the profiler overlay on a GUI arms the profiler, and that hiding it,
 * toggling it off or destroying its host disarms the profiler and takes the overlay out of the
 * GUI's tree. Each test builds a rig of one profiler and two GUIs first and the host after it, so
 * the host, which works on the rig's profiler, is destroyed before it. The overlay's parent and
 * the profiler's armed state are read after the steps as the two visible effects.
 */
#include "Player/ProfilerOverlayHost.h"

#include "../Engine/Gui/GuiTestSupport.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Foundation/Profiler/Profiler.h"

#include <gtest/gtest.h>

namespace engine::runtime::testing
{
namespace
{

namespace core = foundation::core;
using engine::gui::testing::InitialisedGui;

struct OverlayHostRig
{
    foundation::profiler::Profiler profiler{core::DefaultAllocator()};
    InitialisedGui gui;
    InitialisedGui other;
};

TEST(ProfilerOverlayHost, ShowsOnceAndGivesTheArmBack)
{
    OverlayHostRig rig;
    ProfilerOverlayHost host(core::DefaultAllocator(), rig.profiler);
    EXPECT_EQ(host.Overlay(), nullptr);
    // Hidden: nothing to do, nothing built.
    host.Refresh();
    host.Hide();
    EXPECT_EQ(host.Overlay(), nullptr);
    EXPECT_FALSE(rig.profiler.Armed());

    host.Show(*rig.gui.gui);
    foundation::profiler::gui::ProfilerOverlay* const overlay = host.Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(overlay->GetParent(), nullptr);
    EXPECT_TRUE(rig.profiler.Armed());
    EXPECT_NE(overlay->Source(), nullptr);
    // A repeated Show must not add a second arm: the single Hide that follows has to leave the
    // profiler disarmed.
    host.Show(*rig.gui.gui);
    host.Hide();
    EXPECT_FALSE(rig.profiler.Armed());
    EXPECT_EQ(overlay->GetParent(), nullptr);
    EXPECT_FALSE(host.Shown());
    host.Show(*rig.gui.gui);
    EXPECT_EQ(host.Overlay(), overlay);
    host.Hide();
}

TEST(ProfilerOverlayHost, ToggleHidesFromTheGuiItWasShownOn)
{
    OverlayHostRig rig;
    ProfilerOverlayHost host(core::DefaultAllocator(), rig.profiler);
    host.Toggle(*rig.gui.gui);
    EXPECT_TRUE(host.Shown());
    // Passing another GUI does not move the overlay there. Only whether the host is shown decides
    // which way Toggle goes.
    host.Toggle(*rig.other.gui);
    EXPECT_FALSE(host.Shown());
    EXPECT_EQ(host.Overlay()->GetParent(), nullptr);
    EXPECT_FALSE(rig.profiler.Armed());
}

TEST(ProfilerOverlayHost, DestroyingAShownHostRemovesAndDisarms)
{
    OverlayHostRig rig;
    // A reference of the test's own, so the overlay can still be asked for its parent once the
    // host is gone.
    core::RefPtr<foundation::profiler::gui::ProfilerOverlay> overlay;
    {
        ProfilerOverlayHost host(core::DefaultAllocator(), rig.profiler);
        host.Show(*rig.gui.gui);
        overlay = host.Overlay();
        rig.profiler.BeginFrame();
        rig.profiler.EndFrame();
        host.Refresh();
    }
    EXPECT_FALSE(rig.profiler.Armed());
    EXPECT_EQ(overlay->GetParent(), nullptr);
}

} // namespace
} // namespace engine::runtime::testing
