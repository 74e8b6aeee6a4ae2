/*
 * Checks the size a scene is rendered at, together with its crop and rotation. The first test
 * probes the state queries on sizes built by hand. The others derive sizes from a ContentFit,
 * which Fit fills for a square target of 1000, and look at number conversion and at the visible
 * part.
 */
#include "Foundation/Render/Api/SceneSize.h"

#include <gtest/gtest.h>
#include <limits>

namespace foundation::render
{
namespace
{

TEST(SceneSize, SetCroppedAndTurned)
{
    EXPECT_FALSE(SceneSize(0, 720).IsSet());
    EXPECT_FALSE(SceneSize(1280, 0).IsSet());
    SceneSize size(1280, 720);
    EXPECT_TRUE(size.IsSet());
    EXPECT_FALSE(size.IsCropped());
    EXPECT_FALSE(size.IsTurned());
    // NaN compares unequal to everything, so a crop holding one reads as different from the full
    // picture.
    size.crop.width = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(size.IsCropped());
    size.rotation = core::ContentRotation::Rotate270;
    EXPECT_TRUE(size.IsTurned());
}

core::ContentFit Fit(float width, float height, core::FitMode mode)
{
    core::ContentFit fit;
    fit.targetSize = {1000.0f, 1000.0f};
    fit.contentSize = {width, height};
    fit.mode = mode;
    return fit;
}

TEST(SceneSize, FromFitTruncatesAndClampsContentSizes)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float width;
        float height;
        u32 expectedWidth;
        u32 expectedHeight;
    };
    // Fractions are cut off, not rounded, and negative or NaN sizes become 0. Converting a float
    // beyond the range of u32 is undefined in C++, so huge values must be clamped first, while
    // 4294967040 still fits and has to pass unchanged.
    Case const cases[] = {
        {0.0f, 0.0f, 0, 0},
        {1279.9f, 720.0f, 1279, 720},
        {-5.0f, 720.0f, 0, 720},
        {nan, 10.5f, 0, 10},
        {1e20f, std::numeric_limits<float>::infinity(), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {4294967040.0f, 1.0f, 4294967040u, 1}, // the largest float below 2^32
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        SceneSize const size = SceneSize::FromFit(Fit(c.width, c.height, core::FitMode::Letterbox));
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
        EXPECT_FALSE(size.IsCropped());
    }
}

TEST(SceneSize, FromFitKeepsTheRotationAndUnderCropTheVisiblePart)
{
    // Filling the square scales by 1000 / 1080, which leaves 1080 of 1920 columns visible and
    // (1920 - 1080) / 2 = 420 cut off on the left. The crop holds fractions of the content: x =
    // 0.21875, width = 0.5625.
    core::ContentFit fit = Fit(1920.0f, 1080.0f, core::FitMode::Crop);
    fit.rotation = core::ContentRotation::Rotate180;
    SceneSize const size = SceneSize::FromFit(fit);
    EXPECT_EQ(size.width, 1920u);
    EXPECT_EQ(size.height, 1080u);
    EXPECT_EQ(size.rotation, core::ContentRotation::Rotate180);
    // A square target shows the middle 1080 columns.
    EXPECT_NEAR(size.crop.x, 420.0f / 1920.0f, 1e-5f);
    EXPECT_NEAR(size.crop.y, 0.0f, 1e-5f);
    EXPECT_NEAR(size.crop.width, 1080.0f / 1920.0f, 1e-5f);
    EXPECT_NEAR(size.crop.height, 1.0f, 1e-5f);
    EXPECT_TRUE(size.IsCropped());

    for (core::FitMode mode : {core::FitMode::Stretch, core::FitMode::Letterbox, core::FitMode::IntegerScale})
        EXPECT_FALSE(SceneSize::FromFit(Fit(1920.0f, 1080.0f, mode)).IsCropped());
}

} // namespace
} // namespace foundation::render
