// Where a frame's scenes are drawn: the safe viewport, the direct and fitted
// cases, the turn of an orientation that disagrees with the window, and the
// mapping by the swap chain's pre-rotation.
#include "Player/FrameViewport.h"

#include <gtest/gtest.h>
#include <string>

namespace engine::runtime
{
namespace
{

std::string Describe(core::Rectangle const& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

TEST(FrameViewportTests, TheSafeViewportIsTheSafeAreaHeldInsideTheFrame)
{
    struct Case
    {
        core::Rectangle safe;
        core::Rectangle expected;
        bool inset;
    };
    Case const cases[] = {
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}, false},
        {{40, 0, 1200, 720}, {40, 0, 1200, 720}, true},
        {{0, 30, 1280, 660}, {0, 30, 1280, 660}, true},
        {{-5, -5, 2000, 2000}, {0, 0, 1280, 720}, false},
        {{0, 0, 0.5f, 720}, {0, 0, 1, 720}, true},
        {{1500, 0, 100, 720}, {1280, 0, 0, 720}, true},
        {{100, 100, 5000, 5000}, {100, 100, 1180, 620}, true},
    };
    for (Case const& entry : cases)
    {
        SafeViewport const viewport = ComputeSafeViewport({1280, 720}, entry.safe);
        EXPECT_EQ(Describe(viewport.rect), Describe(entry.expected)) << Describe(entry.safe);
        EXPECT_EQ(viewport.inset, entry.inset) << Describe(entry.safe);
    }
}

TEST(FrameViewportTests, PreRotationMapsTheViewportIntoBackBufferSpace)
{
    core::Rectangle const rect(10, 20, 100, 50);
    core::Float2 const frame{400, 300};
    EXPECT_EQ(Describe(MapByPreRotation(rect, frame, 0)), Describe({10, 20, 100, 50}));
    EXPECT_EQ(Describe(MapByPreRotation(rect, frame, 1)), Describe({230, 10, 50, 100}));
    EXPECT_EQ(Describe(MapByPreRotation(rect, frame, 2)), Describe({290, 230, 100, 50}));
    EXPECT_EQ(Describe(MapByPreRotation(rect, frame, 3)), Describe({20, 290, 50, 100}));
}

TEST(FrameViewportTests, ScenesDrawDirectlyUnlessAFitIsInForce)
{
    using core::FitMode;
    using core::ScreenOrientation;
    struct Case
    {
        char const* what;
        core::Rectangle safe;
        core::Float2 frame;
        core::u32 renderWidth, renderHeight;
        FitMode fit;
        ScreenOrientation orientation;
        bool inset;
        core::u32 preRotation;
        bool direct;
        float logicalWidth, logicalHeight;
        FitMode usedFit;
        core::u32 quarterTurns;
        core::u32 drawRotation;
        core::i32 x, y;
        core::u32 width, height;
    };
    Case const cases[] = {
        {"plain window", {0, 0, 1280, 720}, {1280, 720}, 0, 0, FitMode::Crop, ScreenOrientation::Any, false, 0,
         true, 1280, 720, FitMode::Stretch, 0, 0, 0, 0, 0, 0},
        {"landscape game, wide window", {0, 0, 1280, 720}, {1280, 720}, 0, 0, FitMode::Letterbox,
         ScreenOrientation::Landscape, false, 0, true, 1280, 720, FitMode::Stretch, 0, 0, 0, 0, 0, 0},
        {"render size of another shape letterboxed", {0, 0, 1280, 720}, {1280, 720}, 640, 480, FitMode::Letterbox,
         ScreenOrientation::Any, false, 0, false, 640, 480, FitMode::Letterbox, 0, 0, 160, 0, 960, 720},
        {"render size that fits exactly", {0, 0, 1280, 720}, {1280, 720}, 640, 360, FitMode::Letterbox,
         ScreenOrientation::Any, false, 0, false, 640, 360, FitMode::Letterbox, 0, 0, 0, 0, 1280, 720},
        {"a render size with a zero side is none", {0, 0, 1280, 720}, {1280, 720}, 640, 0, FitMode::Letterbox,
         ScreenOrientation::Any, false, 0, true, 1280, 720, FitMode::Stretch, 0, 0, 0, 0, 0, 0},
        {"landscape game in a tall window turns", {0, 0, 720, 1280}, {720, 1280}, 0, 0, FitMode::Letterbox,
         ScreenOrientation::Landscape, false, 0, false, 1280, 720, FitMode::Stretch, 3, 3, 0, 0, 720, 1280},
        {"portrait game in a wide window turns", {0, 0, 1280, 720}, {1280, 720}, 0, 0, FitMode::Letterbox,
         ScreenOrientation::Portrait, false, 0, false, 720, 1280, FitMode::Stretch, 3, 3, 0, 0, 1280, 720},
        {"a safe area inside the window", {0, 40, 1280, 640}, {1280, 720}, 0, 0, FitMode::Letterbox,
         ScreenOrientation::Any, true, 0, false, 1280, 640, FitMode::Stretch, 0, 0, 0, 40, 1280, 640},
        {"a pre-rotated swap chain", {0, 0, 720, 1280}, {720, 1280}, 0, 0, FitMode::Letterbox,
         ScreenOrientation::Any, false, 1, false, 720, 1280, FitMode::Stretch, 0, 1, 0, 0, 1280, 720},
    };
    for (Case const& entry : cases)
    {
        SceneViewPlan const plan = PlanSceneView(entry.safe, entry.frame, entry.renderWidth, entry.renderHeight,
                                                 entry.fit, entry.orientation, entry.inset, entry.preRotation);
        EXPECT_EQ(plan.direct, entry.direct) << entry.what;
        EXPECT_EQ(plan.logicalSize.x, entry.logicalWidth) << entry.what;
        EXPECT_EQ(plan.logicalSize.y, entry.logicalHeight) << entry.what;
        EXPECT_EQ(plan.fit, entry.usedFit) << entry.what;
        EXPECT_EQ(plan.quarterTurns, entry.quarterTurns) << entry.what;
        // The input fit is the safe viewport whether or not the scene is fitted.
        EXPECT_EQ(Describe({plan.inputFit.origin.x, plan.inputFit.origin.y, plan.inputFit.targetSize.x,
                            plan.inputFit.targetSize.y}),
                  Describe(entry.safe))
            << entry.what;
        EXPECT_EQ(core::u32(plan.inputFit.rotation), entry.quarterTurns) << entry.what;
        if (entry.direct)
            continue;
        EXPECT_EQ(core::u32(plan.drawFit.rotation), entry.drawRotation) << entry.what;
        EXPECT_EQ(plan.viewportX, entry.x) << entry.what;
        EXPECT_EQ(plan.viewportY, entry.y) << entry.what;
        EXPECT_EQ(plan.viewportWidth, entry.width) << entry.what;
        EXPECT_EQ(plan.viewportHeight, entry.height) << entry.what;
    }
}

} // namespace
} // namespace engine::runtime
