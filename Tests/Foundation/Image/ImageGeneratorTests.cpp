// The procedural images and the normal helpers they share.
#include "Foundation/Image/Image.h"
#include "ImageBytes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::image
{
namespace
{


using testing::BytesOf;

bool SameColor(Color32 a, Color32 b)
{
    return a == b;
}

// Zero encodes to 0.5 x 255 = 127.5, truncated to 127, and a z of 1 gives 255.
Color32 const kFlatEncoded{127, 127, 255, 255};

TEST(ImageGenerators, SolidColourAndCheckerboardFillThroughSetPixel)
{
    // GetPixel gives the colour as it was set, whatever order the format stores its channels in.
    Image const solid = Image::CreateSolidColor(3, 2, Color32{9, 8, 7, 6}, PixelFormat::BGRA8);
    for (usize i = 0; i < 6; ++i)
        EXPECT_TRUE(SameColor(solid.GetPixel(u32(i % 3), u32(i / 3)), Color32{9, 8, 7, 6}));

    Color32 const a{255, 0, 0, 255};
    Color32 const b{0, 0, 255, 255};
    // Cells are 2 pixels wide, and a cell takes the first colour when its column and row add up to
    // an even number. Pixel (2, 1) lies in cell (1, 0) and gets b; (3, 3) lies in cell (1, 1) and
    // gets a.
    Image const board = Image::CreateCheckerboard(4, a, b, 2, PixelFormat::RGBA8);
    ASSERT_EQ(board.Width(), 4u);
    ASSERT_EQ(board.Height(), 4u);
    EXPECT_TRUE(SameColor(board.GetPixel(1, 1), a));
    EXPECT_TRUE(SameColor(board.GetPixel(2, 1), b));
    EXPECT_TRUE(SameColor(board.GetPixel(1, 3), b));
    EXPECT_TRUE(SameColor(board.GetPixel(3, 3), a));

    // A cell size of 0 is one pixel per cell rather than a division by zero.
    Image const fine = Image::CreateCheckerboard(3, a, b, 0, PixelFormat::RGBA8);
    EXPECT_EQ(BytesOf(fine), BytesOf(Image::CreateCheckerboard(3, a, b, 1, PixelFormat::RGBA8)));
    EXPECT_TRUE(SameColor(fine.GetPixel(1, 0), b));
    EXPECT_TRUE(SameColor(fine.GetPixel(1, 1), a));
}

TEST(ImageGenerators, GradientRunsFromTheTopRowToTheBottomRow)
{
    Color32 const top{0, 100, 200, 255};
    Color32 const bottom{200, 100, 0, 55};
    // With a single row there is no distance from top to bottom to divide by, so the row takes the
    // top colour.
    Image const one = Image::CreateGradient(2, 1, top, bottom, PixelFormat::RGBA8);
    EXPECT_TRUE(SameColor(one.GetPixel(1, 0), top));

    Image const two = Image::CreateGradient(2, 2, top, bottom, PixelFormat::RGBA8);
    EXPECT_TRUE(SameColor(two.GetPixel(0, 0), top));
    EXPECT_TRUE(SameColor(two.GetPixel(1, 1), bottom));

    // The middle of three rows is halfway: red (0 + 200) / 2 = 100, and alpha (255 + 55) / 2 =
    // 155. Alpha is blended like the colours.
    Image const three = Image::CreateGradient(1, 3, top, bottom, PixelFormat::RGBA8);
    EXPECT_TRUE(SameColor(three.GetPixel(0, 1), (Color32{100, 100, 100, 155})));

    // A zero width gives an empty image, not a failure.
    EXPECT_TRUE(Image::CreateGradient(0, 4, top, bottom, PixelFormat::RGBA8).IsEmpty());
}

TEST(NormalEncoding, TruncatesAndHoldsChannelsInRange)
{
    struct Row
    {
        Float3 normal;
        Color32 encoded;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // A component v becomes (v x 0.5 + 0.5) x 255 without rounding: 0.6 gives 204, and 0.8 gives
    // 229.5, stored as 229. Out of range, 5 would give 765 and is held at 255, -5 is held at 0,
    // and a value that is not a number becomes 0.
    Row const rows[] = {
        {{0.0f, 0.0f, 1.0f}, kFlatEncoded},
        {{1.0f, -1.0f, 0.0f}, {255, 0, 127, 255}},
        {{0.6f, 0.0f, 0.8f}, {204, 127, 229, 255}},
        // Not unit length: held at the ends rather than wrapped.
        {{5.0f, -5.0f, nan}, {255, 0, 0, 255}},
    };
    for (Row const& row : rows)
        EXPECT_TRUE(SameColor(Image::EncodeNormal(row.normal), row.encoded)) << row.normal.x;

    // The flat map holds 128 in red and green, not the 127 that EncodeNormal gives for the same
    // direction, so kFlatEncoded does not fit here.
    Image const flat = Image::CreateFlatNormalMap(2, 2, PixelFormat::RGBA8);
    EXPECT_TRUE(SameColor(flat.GetPixel(1, 1), (Color32{128, 128, 255, 255})));
}

TEST(NormalEncoding, NormalFromHeightsAndTheHash)
{
    // The first two heights rise by 1 and the next two are level. That gives the direction (-1, 0,
    // 1), and scaled to unit length its parts are 1 / sqrt(2) = 0.7071: the normal leans against
    // the rise.
    Float3 const n = Image::CalculateNormalFromHeight(0.0f, 1.0f, 2.0f, 2.0f, 1.0f);
    EXPECT_NEAR(n.x, -0.70710678f, 1e-6f);
    EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    EXPECT_NEAR(n.z, 0.70710678f, 1e-6f);

    // Two fixed results pin the hash itself, so a changed formula fails here even if its values
    // stay in range.
    EXPECT_NEAR(Image::HashToFloat(0), -0.883539f, 1e-6f);
    EXPECT_NEAR(Image::HashToFloat(1), 0.890258f, 1e-6f);
    EXPECT_EQ(Image::HashToFloat(12345), Image::HashToFloat(12345));
    // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit in an
    // int before the minus sign applies. The ends of the range are where integer arithmetic in the
    // hash would overflow first.
    for (i32 i : {-2147483647 - 1, -1, 7, 2147483647})
    {
        float const value = Image::HashToFloat(i);
        EXPECT_GE(value, -1.0f) << i;
        EXPECT_LE(value, 1.0f) << i;
    }
}

TEST(NormalMaps, FlatInputsGiveTheFlatNormal)
{
    // Each call has one factor of 0, which takes away the relief: the wave's last number, the
    // noise's fourth and the bump's third. No slope is left, so the pixels must equal the encoded
    // (0, 0, 1).
    for (Image const& image : {Image::CreateWaveNormalMap(8, 8, 3.0f, 2.0f, 0.0f, PixelFormat::RGBA8),
                               Image::CreateNoiseNormalMap(8, 8, 0.5f, 0.0f, 11, PixelFormat::RGBA8),
                               Image::CreateCircularBumpNormalMap(8, 8, 0.0f, 2.0f, PixelFormat::RGBA8)})
    {
        // The size is asserted first, so that the loops read pixels that exist.
        ASSERT_EQ(image.PixelData().Size(), 8u * 8 * 4);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
                EXPECT_TRUE(SameColor(image.GetPixel(x, y), kFlatEncoded)) << x << "," << y;
    }
    // One zero dimension is enough for an empty image, whether it is the width or the height.
    EXPECT_TRUE(Image::CreateWaveNormalMap(0, 8, 1.0f, 1.0f, 1.0f, PixelFormat::RGBA8).IsEmpty());
    EXPECT_TRUE(Image::CreateNoiseNormalMap(8, 0, 1.0f, 1.0f, 1, PixelFormat::RGBA8).IsEmpty());
}

TEST(NormalMaps, CircularBumpLeansOutwardSymmetricallyAndIsFlatOutside)
{
    Image const bump = Image::CreateCircularBumpNormalMap(16, 16, 1.0f, 2.0f, PixelFormat::RGBA8);
    // Centre (8, 8), radius 6.4; the slope tilts the normal away from the centre.
    Color32 const left = bump.GetPixel(5, 8);
    // Columns 5 and 11 both lie 3 pixels from the centre, so their tilts are equal and opposite.
    Color32 const right = bump.GetPixel(11, 8);
    EXPECT_GT(left.r, 127);
    EXPECT_LT(right.r, 127);
    // Mirror images up to the truncation of each side.
    EXPECT_NEAR(int(left.r) + int(right.r), 255, 1);
    // Row 8 runs through the centre, so there is no tilt in y.
    EXPECT_EQ(left.g, 127);
    // The slope is zero at the centre itself. The corner is about 11.3 pixels away, beyond the
    // radius of 6.4, and stays flat.
    EXPECT_TRUE(SameColor(bump.GetPixel(8, 8), kFlatEncoded));
    EXPECT_TRUE(SameColor(bump.GetPixel(0, 0), kFlatEncoded));
}

TEST(NormalMaps, NoiseDependsOnlyOnItsSeed)
{
    // Equal arguments must give equal bytes from one call to the next, so nothing may carry over
    // between calls. The third image differs in the seed alone.
    Image const a = Image::CreateNoiseNormalMap(16, 16, 0.25f, 1.0f, 5, PixelFormat::RGBA8);
    Image const again = Image::CreateNoiseNormalMap(16, 16, 0.25f, 1.0f, 5, PixelFormat::RGBA8);
    Image const other = Image::CreateNoiseNormalMap(16, 16, 0.25f, 1.0f, 6, PixelFormat::RGBA8);
    EXPECT_EQ(BytesOf(a), BytesOf(again));
    EXPECT_NE(BytesOf(a), BytesOf(other));
    // Seeds near the ends of the range wrap instead of overflowing.
    Image const edge = Image::CreateNoiseNormalMap(4, 4, 1e12f, 1.0f, 2147483647, PixelFormat::RGBA8);
    // A full 4 x 4 x 4 bytes shows that the huge scale and the largest seed still produce a whole
    // image.
    EXPECT_EQ(edge.PixelData().Size(), 64u);
}

TEST(NormalMaps, TestPatternQuadrants)
{
    // The quadrants meet at 32, so 33 is just inside the right or lower half and 10 is well inside
    // the left or upper one.
    Image const pattern = Image::CreateTestPatternNormalMap(64, 64, PixelFormat::RGBA8);
    EXPECT_TRUE(SameColor(pattern.GetPixel(10, 10), kFlatEncoded));
    // Top right tilts in x only, bottom left in y only.
    Color32 const topRight = pattern.GetPixel(33, 10);
    EXPECT_NE(topRight.r, 127);
    EXPECT_EQ(topRight.g, 127);
    Color32 const bottomLeft = pattern.GetPixel(10, 33);
    EXPECT_EQ(bottomLeft.r, 127);
    EXPECT_NE(bottomLeft.g, 127);
    // Bottom right: a ring around (0.75, 0.75), flat in its corners.
    EXPECT_TRUE(SameColor(pattern.GetPixel(63, 63), kFlatEncoded));
    // Pixel (56, 48) is (0.875, 0.75) of the image: level with the ring's centre and 0.125 to its
    // right, so the tilt shows in red.
    Color32 const ring = pattern.GetPixel(56, 48);
    EXPECT_GT(ring.r, 127);
}

TEST(NormalMaps, BrickCountsAreHeldToTheImageSize)
{
    // 0 bricks or more bricks than pixels would divide by zero.
    EXPECT_EQ(BytesOf(Image::CreateBrickNormalMap(8, 6, 0, 0, 0.5f, PixelFormat::RGBA8)),
              BytesOf(Image::CreateBrickNormalMap(8, 6, 1, 1, 0.5f, PixelFormat::RGBA8)));
    // Counts above the image size are held to one brick a pixel: 100 across becomes 8 and 100 down
    // becomes 6.
    EXPECT_EQ(BytesOf(Image::CreateBrickNormalMap(8, 6, 100, 100, 0.5f, PixelFormat::RGBA8)),
              BytesOf(Image::CreateBrickNormalMap(8, 6, 8, 6, 0.5f, PixelFormat::RGBA8)));
    // An empty image leaves no valid range to hold the counts to, so it has to be handled before
    // them.
    EXPECT_TRUE(Image::CreateBrickNormalMap(0, 6, 2, 2, 0.5f, PixelFormat::RGBA8).IsEmpty());

    // Four 16 x 16 bricks with 2-pixel mortar: the mortar edge tilts, the
    // mortar's middle does not.
    Image const bricks = Image::CreateBrickNormalMap(32, 32, 2, 2, 0.5f, PixelFormat::RGBA8);
    // Column 2 is where the 2-pixel mortar meets the brick, and row 8 is halfway down the 16-pixel
    // brick, away from the horizontal joints. The tilt seen there comes from the vertical joint.
    EXPECT_NE(bricks.GetPixel(2, 8).r, 127);
    EXPECT_TRUE(SameColor(bricks.GetPixel(0, 0), kFlatEncoded));
}

} // namespace
} // namespace foundation::image
