// Screen tiers: resolutions, the placement of a tier on its target (fit,
// orientation, a pre-rotated target), pointer points back into the tier, and
// the tiers of runs.
#include "Foundation/Gui/Gamekit/ScreenStack.h"
#include "Foundation/Run/RunBase.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace engine::gui::testing
{
namespace
{

using Tier = GuiSubsystem::ScreenTier;

// Allows 0.001 on each axis; the label tells which of a test's many points failed.
void ExpectPoint(core::Float2 actual, float x, float y, char const* where)
{
    EXPECT_NEAR(actual.x, x, 1e-3f) << where;
    EXPECT_NEAR(actual.y, y, 1e-3f) << where;
}

// The transform's image of a GUI point.
core::Float2 Mapped(core::Float4x4 const& m, float u, float v)
{
    // Treats the point as a row vector (u, v, 0, 1): rows 0 and 1 hold the images of the two axes
    // and row 3 the translation.
    return core::Float2(u * m(0, 0) + v * m(1, 0) + m(3, 0), u * m(0, 1) + v * m(1, 1) + m(3, 1));
}

TEST(GuiPlacement, AZeroSideClearsTheResolution)
{
    Tier tier;
    GuiSubsystem::ApplyResolution(tier, 1280, 720, core::FitMode::Crop);
    EXPECT_TRUE(tier.HasResolution());
    EXPECT_EQ(tier.fitMode, core::FitMode::Crop);
    // One zero side is enough, and the width of 1280 is not kept: both sides of the stored
    // resolution become 0.
    GuiSubsystem::ApplyResolution(tier, 1280, 0, core::FitMode::Letterbox);
    EXPECT_FALSE(tier.HasResolution());
    ExpectPoint(tier.resolution, 0.0f, 0.0f, "1280 x 0");
}

TEST(GuiPlacement, LetterboxOfADesignResolutionScalesTheWholeWindow)
{
    GuiScreenPlacement const p = GuiSubsystem::PlaceScreen(core::Float2(1280, 720), core::FitMode::Letterbox,
                                                           core::ScreenOrientation::Any, core::Float2(1920, 1080), {});
    EXPECT_TRUE(p.placed);
    ExpectPoint(p.origin, 0, 0, "origin");
    ExpectPoint(p.size, 1920, 1080, "size");
    ExpectPoint(p.layoutSize, 1920, 1080, "layout");
    // The smaller of 1920 / 1280 and 1080 / 720; both are 1.5, so no bars are left and the origin
    // stays at 0.
    EXPECT_NEAR(p.scale, 1.5f, 1e-5f);
    // The 1.5 is carried by scale alone. The transform stays the identity, or the content would be
    // enlarged twice.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.transform.m[i], core::Float4x4::Identity().m[i]);
}

TEST(GuiPlacement, OrientationTurnsOnlyAgainstTheAreasShape)
{
    // Portrait is asked of an 800 × 400 area, which is wider than tall, so the content takes a
    // quarter turn. The size stays that of the area, while the layout gets the swapped 400 × 800.
    GuiScreenPlacement const portrait = GuiSubsystem::PlaceScreen(
        {}, core::FitMode::Letterbox, core::ScreenOrientation::Portrait, core::Float2(800, 400), {});
    EXPECT_TRUE(portrait.placed);
    EXPECT_EQ(portrait.rotation, core::ContentRotation::Rotate270);
    ExpectPoint(portrait.size, 800, 400, "size");
    ExpectPoint(portrait.layoutSize, 400, 800, "layout swapped");
    // A quarter turn: the content's axes map onto the destination's swapped ones.
    core::Float2 const o = Mapped(portrait.transform, 0, 0);
    core::Float2 const u = Mapped(portrait.transform, 1, 0);
    core::Float2 const v = Mapped(portrait.transform, 0, 1);
    // A step along the content's x moves only along the destination's y, and the reverse for its
    // y. The absolute values leave the direction of the turn to the rotation check above.
    EXPECT_NEAR(std::abs(u.x - o.x), 0.0f, 1e-4f);
    EXPECT_NEAR(std::abs(u.y - o.y), 1.0f, 1e-4f);
    EXPECT_NEAR(std::abs(v.x - o.x), 1.0f, 1e-4f);
    EXPECT_NEAR(std::abs(v.y - o.y), 0.0f, 1e-4f);
    // The content's corners stay inside the destination.
    for (core::Float2 c : {Mapped(portrait.transform, 0, 0), Mapped(portrait.transform, 400, 800)})
    {
        // Two opposite corners are enough, because a quarter turn keeps the rectangle's sides
        // parallel to the axes. The slack of 0.001 absorbs rounding.
        EXPECT_GE(c.x, -1e-3f);
        EXPECT_LE(c.x, 800.001f);
        EXPECT_GE(c.y, -1e-3f);
        EXPECT_LE(c.y, 400.001f);
    }

    // A square area is not against either orientation, so nothing turns. With no resolution and no
    // viewport either, there is nothing to place.
    GuiScreenPlacement const square = GuiSubsystem::PlaceScreen(
        {}, core::FitMode::Letterbox, core::ScreenOrientation::Landscape, core::Float2(500, 500), {});
    EXPECT_FALSE(square.placed);
    EXPECT_EQ(square.rotation, core::ContentRotation::Rotate0);
    GuiScreenPlacement const any =
        GuiSubsystem::PlaceScreen({}, core::FitMode::Letterbox, core::ScreenOrientation::Any, core::Float2(10, 5), {});
    EXPECT_FALSE(any.placed);
    EXPECT_EQ(any.scale, 1.0f);
    // An area with a zero side gives no placement, even though a resolution is set.
    GuiScreenPlacement const empty = GuiSubsystem::PlaceScreen(
        core::Float2(100, 100), core::FitMode::Letterbox, core::ScreenOrientation::Any, core::Float2(0, 5), {});
    EXPECT_FALSE(empty.placed);
}

TEST(GuiPlacement, AViewportPlacesTheRootInsideIt)
{
    // The viewport is read as x, y, width and height. It is enough to make a placement on its own,
    // and without a resolution the scale stays 1.
    GuiScreenPlacement const p = GuiSubsystem::PlaceScreen({}, core::FitMode::Letterbox, core::ScreenOrientation::Any,
                                                           core::Float2(1000, 500), core::Rectangle{10, 20, 900, 400});
    EXPECT_TRUE(p.placed);
    ExpectPoint(p.origin, 10, 20, "origin");
    ExpectPoint(p.size, 900, 400, "size");
    EXPECT_NEAR(p.scale, 1.0f, 1e-5f);
}

TEST(GuiPlacement, APreRotatedTargetTurnsThePlacement)
{
    GuiScreenPlacement p;
    p.placed = true;
    p.origin = core::Float2(10, 20);
    p.size = core::Float2(100, 50);
    p.layoutSize = p.size;
    GuiScreenPlacement const turned =
        GuiSubsystem::PlaceOnTarget(p, core::Float2(1000, 500), core::ContentRotation::Rotate180);
    // A half turn measures the origin from the opposite corner: 1000 − 10 − 100 = 890 and 500 − 20
    // − 50 = 430.
    ExpectPoint(turned.origin, 890, 430, "origin");
    ExpectPoint(turned.size, 100, 50, "size");
    EXPECT_EQ(turned.rotation, core::ContentRotation::Rotate180);
    // The transform works within the placement's own 100 × 50 and not in target coordinates; the
    // origin is added separately.
    ExpectPoint(Mapped(turned.transform, 0, 0), 100, 50, "the content's origin at the far corner");

    // An unplaced screen stands for the whole target, so a turn makes a placement out of it: 400 ×
    // 300 becomes 300 × 400.
    GuiScreenPlacement const unplaced =
        GuiSubsystem::PlaceOnTarget({}, core::Float2(400, 300), core::ContentRotation::Rotate90);
    EXPECT_TRUE(unplaced.placed);
    ExpectPoint(unplaced.size, 300, 400, "quarter turn swaps");
    EXPECT_EQ(unplaced.rotation, core::ContentRotation::Rotate90);
    GuiScreenPlacement const none = GuiSubsystem::PlaceOnTarget(p, core::Float2(1000, 500), core::ContentRotation::Rotate0);
    ExpectPoint(none.origin, 10, 20, "no turn");
}

TEST(GuiPlacement, PointerPointsMapFromContentIntoTheRootsPixels)
{
    // The active source reports content (design) units; the root draws in
    // destination pixels at its display scale.
    Tier tier;
    ExpectPoint(GuiSubsystem::ScreenPointerPoint(tier, core::Float2(5, 6)), 5, 6, "no resolution");
    GuiSubsystem::ApplyResolution(tier, 1280, 720, core::FitMode::Letterbox);
    tier.targetSize = core::Float2(1920, 1080);
    // At a scale of 1.5, 640 becomes 960 and 360 becomes 540.
    ExpectPoint(GuiSubsystem::ScreenPointerPoint(tier, core::Float2(640, 360)), 960, 540, "centre");
    // Crop on 1920 x 1440 shows content x 160 to 1120 at twice the size.
    GuiSubsystem::ApplyResolution(tier, 1280, 720, core::FitMode::Crop);
    tier.targetSize = core::Float2(1920, 1440);
    // Crop takes the larger of 1920 / 1280 = 1.5 and 1440 / 720 = 2. The content is then 2560
    // wide, 640 too many, so 320 is cut from each side: 160 × 2 − 320 = 0.
    ExpectPoint(GuiSubsystem::ScreenPointerPoint(tier, core::Float2(160, 0)), 0, 0, "shown edge");
    // The same sum for the centre: 640 × 2 − 320 = 960, and 360 × 2 = 720 with nothing cut
    // vertically.
    ExpectPoint(GuiSubsystem::ScreenPointerPoint(tier, core::Float2(640, 360)), 960, 720, "centre cropped");
}

TEST(GuiPlacement, RunTiersExistOnlyWithRunScreensAndEndWithTheirRun)
{
    InitialisedGui app;
    GuiSubsystem& gui = *app.gui;
    foundation::run::RunBase first(core::DefaultAllocator(), u8"first");
    foundation::run::RunBase second(core::DefaultAllocator(), u8"second");
    // With run screens off, asking for a run's root gives the shared one and creates no tier.
    EXPECT_EQ(gui.ScreenRootFor(&first), gui.ScreenRoot());
    EXPECT_EQ(gui.RunScreenCount(), 0u);
    gui.SetRunScreens(true);
    // The first request creates the run's tier; later ones for the same run return the same root.
    fgui::SceneRoot* const a = gui.ScreenRootFor(&first);
    EXPECT_NE(a, gui.ScreenRoot());
    EXPECT_EQ(gui.ScreenRootFor(&first), a);
    EXPECT_NE(gui.ScreenRootFor(&second), a);
    EXPECT_EQ(gui.RunScreenCount(), 2u);
    ASSERT_NE(gui.ScreensFor(&first), nullptr);
    EXPECT_EQ(gui.ScreensFor(&first)->GetParent(), a);
    EXPECT_EQ(gui.FindRunTier(&first)->fitMode, core::FitMode::Letterbox);
    // The id 0 matches no run, and RenderRun() returns it when no run is set.
    EXPECT_EQ(gui.FindRunTier(core::u64(0)), nullptr);
    // The overload that takes a run changes that run's tier only and leaves the shared screen
    // without a resolution.
    gui.SetScreenResolution(&first, 640, 480, core::FitMode::Crop);
    EXPECT_TRUE(gui.FindRunTier(&first)->HasResolution());
    EXPECT_FALSE(gui.HasScreenResolution());

    gui.SetRenderRun(&first);
    EXPECT_EQ(gui.RenderRun(), first.Id());
    // Stopping already ends the run's tier and clears the render run. The OnRunDestroyed call that
    // follows finds nothing left and must not touch the second run's tier.
    gui.OnRunStopping(first);
    EXPECT_EQ(gui.RunScreenCount(), 1u);
    EXPECT_EQ(gui.FindRunTier(&first), nullptr);
    EXPECT_EQ(gui.RenderRun(), 0u);
    gui.OnRunDestroyed(first);
    EXPECT_EQ(gui.RunScreenCount(), 1u);

    // The render run is cleared even when it never had a tier.
    foundation::run::RunBase third(core::DefaultAllocator(), u8"third");
    gui.SetRenderRun(&third);
    gui.EndRunScreens(third.Id());
    EXPECT_EQ(gui.RenderRun(), 0u);

    // Switching run screens off does not remove the second run's tier, so the count stays 1, but
    // lookups go back to the shared root.
    gui.SetRunScreens(false);
    EXPECT_EQ(gui.ScreenRootFor(&second), gui.ScreenRoot());
    EXPECT_EQ(gui.RunScreenCount(), 1u);
}

} // namespace
} // namespace engine::gui::testing
