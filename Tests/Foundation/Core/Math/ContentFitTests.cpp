/*
 * Pins down how ContentFit places content in a target and maps points between window, local and
 * content space. Local space is the target with its origin taken off and its rotation undone;
 * Compute lays the content out there, and DstRect gives the covered area in the window. SampleFit
 * supplies one setup that the tests reuse or alter. Fixed numbers cover single modes and turns,
 * and loops over kModes and kRotations check properties that must hold in each combination.
 */
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/MathTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using namespace foundation::core;
using math_test::Near;

::testing::AssertionResult RectNear(Rectangle const& actual, Rectangle const& expected, float tolerance = 1e-3f)
{
    // All four components must be close. On failure both rectangles are printed, so the message
    // shows which component is off.
    if (math_test::Close(actual.x, expected.x, tolerance) && math_test::Close(actual.y, expected.y, tolerance) &&
        math_test::Close(actual.width, expected.width, tolerance) &&
        math_test::Close(actual.height, expected.height, tolerance))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not near "
                                         << ::testing::PrintToString(expected);
}

FitMode const kModes[] = {FitMode::Stretch, FitMode::Letterbox, FitMode::Crop, FitMode::IntegerScale};
ContentRotation const kRotations[] = {ContentRotation::Rotate0, ContentRotation::Rotate90, ContentRotation::Rotate180,
                                      ContentRotation::Rotate270};

// Target at (10, 20) of 800 x 600 showing content of 320 x 180.
ContentFit SampleFit(FitMode mode, ContentRotation rotation = ContentRotation::Rotate0)
{
    // The sides ask for different scales, 800 / 320 = 2.5 and 600 / 180 = 3.33, so the four modes
    // give four different placements. Many expected numbers below depend on these values.
    ContentFit fit;
    fit.origin = {10, 20};
    fit.targetSize = {800, 600};
    fit.contentSize = {320, 180};
    fit.mode = mode;
    fit.rotation = rotation;
    return fit;
}

TEST(MathContentFit, PlacesContentInEveryMode)
{
    struct Case
    {
        // dst and src are what Compute returns, with dst relative to the target; dstRect is dst
        // moved by the origin (10, 20). scale is in content units per target unit.
        FitMode mode;
        Rectangle dst;
        Rectangle src;
        Rectangle dstRect;
        Rectangle srcRect;
        Float2 scale;
    };
    // Letterbox takes the smaller factor 2.5: 180 * 2.5 = 450, leaving bars of (600 - 450) / 2 =
    // 75. Crop takes 3.33, so only 800 / 3.33 = 240 content columns fit, starting at (320 - 240) /
    // 2 = 40. IntegerScale rounds 2.5 down to 2, giving 640 x 360 centred at (80, 120).
    Case const cases[] = {
        {FitMode::Stretch, {0, 0, 800, 600}, {0, 0, 320, 180}, {10, 20, 800, 600}, {0, 0, 320, 180}, {0.4f, 0.3f}},
        {FitMode::Letterbox, {0, 75, 800, 450}, {0, 0, 320, 180}, {10, 95, 800, 450}, {0, 0, 320, 180}, {0.4f, 0.4f}},
        {FitMode::Crop, {0, 0, 800, 600}, {40, 0, 240, 180}, {10, 20, 800, 600}, {40, 0, 240, 180}, {0.3f, 0.3f}},
        {FitMode::IntegerScale,
         {80, 120, 640, 360},
         {0, 0, 320, 180},
         {90, 140, 640, 360},
         {0, 0, 320, 180},
         {0.5f, 0.5f}},
    };
    for (Case const& c : cases)
    {
        ContentFit const fit = SampleFit(c.mode);
        ContentFit::Placement const placement = fit.Compute();
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_TRUE(RectNear(placement.dst, c.dst));
        EXPECT_TRUE(RectNear(placement.src, c.src));
        EXPECT_TRUE(RectNear(fit.DstRect(), c.dstRect));
        EXPECT_TRUE(RectNear(fit.SrcRect(), c.srcRect));
        EXPECT_TRUE(Near(fit.Scale(), c.scale));
    }
}

TEST(MathContentFit, TurnsAQuarterClockwise)
{
    ContentFit const fit = SampleFit(FitMode::Letterbox, ContentRotation::Rotate90);
    EXPECT_TRUE(fit.SidesSwap());
    EXPECT_EQ(fit.LocalSize(), Float2(600, 800));
    // The offset from the origin is (100, 50). Undoing the turn makes the local x 50 and the local
    // y 800 - 100 = 700.
    EXPECT_TRUE(Near(fit.ToLocal({110, 70}), {50, 700}));
    // The fit uses the swapped size 600 x 800, so the factor is 600 / 320 = 1.875 and the height
    // 180 * 1.875 = 337.5.
    EXPECT_TRUE(RectNear(fit.Compute().dst, {0, 231.25f, 600, 337.5f}));
    EXPECT_TRUE(RectNear(fit.DstRect(), {241.25f, 20, 337.5f, 600}));
    // One unit to the right in the window is one unit up in local space, and 1 / 1.875 = 0.5333
    // content units.
    EXPECT_TRUE(Near(fit.ToContentDelta({1, 0}), {0, -0.533333f}));
    EXPECT_TRUE(Near(fit.TurnBack({1, 0}), {0, -1}));
}

TEST(MathContentFit, TurnsThreeQuartersClockwise)
{
    ContentFit const fit = SampleFit(FitMode::Stretch, ContentRotation::Rotate270);
    // The window's top left is the top right in local space, hence content x 320 below.
    EXPECT_TRUE(Near(fit.ToLocal({10, 20}), {600, 0}));
    EXPECT_TRUE(Near(fit.ToLocal({810, 620}), {0, 800}));
    Float2 content;
    ASSERT_TRUE(fit.ToContent({10, 20}, content));
    EXPECT_TRUE(Near(content, {320, 0}));
}

TEST(MathContentFit, BarsAreNotContent)
{
    ContentFit const fit = SampleFit(FitMode::Letterbox);
    // An unlikely start value shows that a failed ToContent leaves its output alone.
    Float2 content{-7, -7};
    EXPECT_FALSE(fit.ToContent({10, 20}, content));
    EXPECT_EQ(content, Float2(-7, -7)); // untouched
    // The point lies 75 above the picture, and 75 * 0.4 = 30 content units.
    EXPECT_TRUE(Near(fit.ToContentUnclamped({10, 20}), {0, -30}));
    ContentFit const integer = SampleFit(FitMode::IntegerScale);
    EXPECT_FALSE(integer.ToContent({20, 30}, content));
    // Crop and Stretch map every point of the target.
    EXPECT_TRUE(SampleFit(FitMode::Crop).ToContent({10, 20}, content));
    EXPECT_TRUE(Near(content, {40, 0}));
    // The far corner still counts as content, so the right and bottom edges are inclusive.
    EXPECT_TRUE(SampleFit(FitMode::Stretch).ToContent({810, 620}, content));
    EXPECT_TRUE(Near(content, {320, 180}));
}

TEST(MathContentFit, TargetCenterIsContentCenterInEveryModeAndRotation)
{
    for (FitMode mode : kModes)
    {
        for (ContentRotation rotation : kRotations)
        {
            ContentFit const fit = SampleFit(mode, rotation);
            Float2 content;
            SCOPED_TRACE(::testing::Message()
                         << "mode " << static_cast<int>(mode) << " rotation " << static_cast<int>(rotation));
            // Centring keeps the middle fixed whatever the scale, crop or turn: 10 + 800 / 2 = 410
            // and 20 + 600 / 2 = 320.
            ASSERT_TRUE(fit.ToContent({410, 320}, content));
            EXPECT_TRUE(Near(content, {160, 90}, 1e-3f));
            EXPECT_TRUE(Near(fit.FromContent({160, 90}), {410, 320}, 1e-3f));
        }
    }
}

TEST(MathContentFit, MappingsRoundTripInEveryModeAndRotation)
{
    // The last point lies outside the target and others fall on bars in some modes, so the round
    // trip needs ToContentUnclamped.
    Float2 const points[] = {{10, 20}, {810, 620}, {110, 70}, {555.5f, 333.25f}, {-40, 900}};
    for (FitMode mode : kModes)
    {
        for (ContentRotation rotation : kRotations)
        {
            ContentFit const fit = SampleFit(mode, rotation);
            SCOPED_TRACE(::testing::Message()
                         << "mode " << static_cast<int>(mode) << " rotation " << static_cast<int>(rotation));
            for (Float2 p : points)
            {
                EXPECT_TRUE(Near(fit.FromLocal(fit.ToLocal(p)), p, 1e-3f));
                EXPECT_TRUE(Near(fit.FromContent(fit.ToContentUnclamped(p)), p, 1e-3f));
            }
            // The content corners land on the corners of the covered area.
            Rectangle const dst = fit.DstRect();
            Rectangle const src = fit.SrcRect();
            // A turn can send the source's minimum corner to another corner of the covered area,
            // so the two results are sorted per axis before comparing.
            Float2 const a = fit.FromContent(src.Min());
            Float2 const b = fit.FromContent(src.Max());
            EXPECT_TRUE(Near({Min(a.x, b.x), Min(a.y, b.y)}, dst.Min(), 1e-3f));
            EXPECT_TRUE(Near({Max(a.x, b.x), Max(a.y, b.y)}, dst.Max(), 1e-3f));
            // A movement maps like the difference of two positions.
            Float2 const from{300, 250};
            Float2 const delta{13, -7};
            Float2 const moved = fit.ToContentUnclamped(from + delta) - fit.ToContentUnclamped(from);
            EXPECT_TRUE(Near(fit.ToContentDelta(delta), moved, 1e-3f));
        }
    }
}

TEST(MathContentFit, IntegerScaleOverflowsAtScaleOne)
{
    ContentFit fit = SampleFit(FitMode::IntegerScale);
    // 300 / 320 is below 1 and would round down to 0. The factor is held at 1 instead, so the
    // content sticks out by (300 - 320) / 2 = -10 on each side.
    fit.targetSize = {300, 200};
    EXPECT_TRUE(RectNear(fit.Compute().dst, {-10, 10, 320, 180}));
    EXPECT_TRUE(Near(fit.Scale(), {1, 1}));
}

TEST(MathContentFit, EmptyTargetMapsNothing)
{
    for (FitMode mode : kModes)
    {
        ContentFit fit = SampleFit(mode);
        // One zero side is enough: even points on the target's own left edge are refused, and the
        // unclamped mapping returns the window point unchanged.
        fit.targetSize = {0, 600};
        Float2 content{-1, -1};
        EXPECT_FALSE(fit.ToContent({10, 20}, content));
        EXPECT_FALSE(fit.ToContent({10, 300}, content));
        EXPECT_EQ(content, Float2(-1, -1));
        EXPECT_EQ(fit.ToContentUnclamped({123, 45}), Float2(123, 45));
        EXPECT_EQ(fit.Scale().x, 0.0f);
    }
}

TEST(MathContentFit, EmptyContentFallsBackToStretch)
{
    ContentFit fit = SampleFit(FitMode::Letterbox);
    // A zero width gives no usable letterbox factor. With the stretch placement each content x
    // lands on the target's left edge, 10, and the x scale is 0 / 800 = 0.
    fit.contentSize = {0, 180};
    ContentFit::Placement const placement = fit.Compute();
    EXPECT_TRUE(RectNear(placement.dst, {0, 0, 800, 600}));
    EXPECT_TRUE(RectNear(fit.SrcRect(), {0, 0, 0, 180}));
    for (float x : {0.0f, 50.0f, 320.0f})
    {
        EXPECT_EQ(fit.FromContent({x, 90}).x, 10.0f) << x;
    }
    EXPECT_EQ(fit.Scale(), Float2(0, 0.3f));
}

TEST(MathContentFit, UnknownRotationActsAsNone)
{
    ContentFit fit = SampleFit(FitMode::Letterbox);
    // 7 is odd, so deciding SidesSwap by parity alone would wrongly swap the sides.
    fit.rotation = static_cast<ContentRotation>(7);
    EXPECT_FALSE(fit.SidesSwap());
    EXPECT_EQ(fit.ToLocal({110, 70}), Float2(100, 50));
    EXPECT_EQ(fit.FromLocal({100, 50}), Float2(110, 70));
    EXPECT_EQ(fit.TurnBack({1, 2}), Float2(1, 2));
    EXPECT_TRUE(RectNear(fit.DstRect(), {10, 95, 800, 450}));
}

TEST(MathContentFit, LocalToContentMapsDstOntoSrc)
{
    // The factors differ per axis, 200 / 100 = 2 and 25 / 50 = 0.5, so mixed-up axes would fail.
    // The middle point gives 4 + 50 * 2 = 104 and 8 + 25 * 0.5 = 20.5.
    ContentFit::Placement const placement{{10, 20, 100, 50}, {4, 8, 200, 25}};
    EXPECT_TRUE(Near(ContentFit::LocalToContent(placement, {10, 20}), {4, 8}));
    EXPECT_TRUE(Near(ContentFit::LocalToContent(placement, {60, 45}), {104, 20.5f}));
    EXPECT_TRUE(Near(ContentFit::LocalToContent(placement, {110, 70}), {204, 33}));
}

} // namespace
