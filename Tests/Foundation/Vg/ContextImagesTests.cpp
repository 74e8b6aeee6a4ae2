// Images, snapped and premultiplied images, rounded and path-clipped images, nine-slices.
#include "Foundation/Vg/Context.h"
#include "VgTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::vg
{
namespace
{

using testing::ExpectNear;

// Draws images through a fresh VGContext and reads vertices, commands and the texture table back
// from its batch. The pixels are one uniform value, because the assertions look at positions,
// texture coordinates and image addresses, not at sampled colours. The table refers to the images
// by address, so each image is declared before the context that draws it. Where more is drawn
// after a batch was read, GetBatch is called again before the next read.
image::OwnedImageData MakeImage(u32 width, u32 height)
{
    // The cast widens the product before the multiplication, so it is not computed in 32 bits.
    // RGBA8 takes four bytes per pixel, and a zero width or height gives an empty span.
    std::vector<u8> const pixels(usize(width) * height * 4, 0x80);
    return image::OwnedImageData(width, height, image::PixelFormat::RGBA8, Span<u8 const>(pixels.data(), pixels.size()),
                                 image::ImageColorSpace::Srgb);
}

TEST(VGContextImages, WholeImagesAtTheirPixelSize)
{
    image::OwnedImageData const image = MakeImage(32, 16);
    VGContext context;
    context.DrawImage(&image, Float2{5, 6});
    VGBatch& batch = context.GetBatch();
    ASSERT_EQ(batch.VertexCount(), 4u);
    EXPECT_EQ(batch.m_vertices[0].position, (Float2{5, 6}));
    // Vertices 0 and 2 are opposite corners: 5 + 32 = 37 and 6 + 16 = 22.
    EXPECT_EQ(batch.m_vertices[2].position, (Float2{37, 22}));
    EXPECT_EQ(batch.m_vertices[0].uv, (Float2{0, 0}));
    EXPECT_EQ(batch.m_vertices[2].uv, (Float2{1, 1}));
    EXPECT_EQ(batch.m_vertices[0].color, Color::White);
    ASSERT_EQ(batch.CommandCount(), 1u);
    EXPECT_EQ(batch.GetTextureForCommand(0), &image);
}

TEST(VGContextImages, CommandsSplitPerImage)
{
    // Both images have the same size and pixels, so a split between them shows that identity
    // decides, not content.
    image::OwnedImageData const a = MakeImage(4, 4);
    image::OwnedImageData const b = MakeImage(4, 4);
    VGContext context;
    context.DrawImage(&a, Rectangle{0, 0, 4, 4});
    context.DrawImage(&a, Rectangle{8, 0, 4, 4});
    context.DrawImage(&b, Rectangle{0, 8, 4, 4});
    context.DrawImage(&a, Rectangle{8, 8, 4, 4});
    VGBatch& batch = context.GetBatch();
    // Only neighbouring draws of one texture merge. The first two give 2 * 6 = 12 indices, b
    // breaks the run, and the last draw of a opens a third command because joining the first would
    // change the painting order.
    ASSERT_EQ(batch.CommandCount(), 3u);
    EXPECT_EQ(batch.GetCommand(0).count, 12u);
    EXPECT_EQ(batch.GetCommand(0).texture, batch.GetCommand(2).texture) << "an image stands in the table once";
    // Slot 0 is taken before any image is drawn, so a and b bring the table to three.
    EXPECT_EQ(batch.m_textures.Size(), 3u);
}

TEST(VGContextImages, NullAndEmptyImagesDrawNothing)
{
    image::OwnedImageData const empty = MakeImage(0, 0);
    image::OwnedImageData const flat = MakeImage(16, 0);
    // The flat image has a width but no height, so a check of one dimension alone would let it
    // through.
    for (image::ImageData const* image :
         {static_cast<image::ImageData const*>(nullptr), static_cast<image::ImageData const*>(&empty),
          static_cast<image::ImageData const*>(&flat)})
    {
        VGContext context;
        context.DrawImage(image, Rectangle{0, 0, 10, 10}, {0, 0, 10, 10}, Color::White);
        context.DrawImage(image, Float2{0, 0});
        context.DrawImageSnapped(image, {0, 0, 10, 10}, {0, 0, 10, 10}, Color::White);
        context.DrawImagePremultiplied(image, {0, 0, 10, 10}, {0, 0, 10, 10}, 1.0f);
        context.DrawImageRounded(image, {0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 2, 2}, Color::White);
        context.DrawNineSlice(image, {0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 2, 2}, Color::White);
        VGBatch& batch = context.GetBatch();
        EXPECT_EQ(batch.VertexCount(), 0u);
        EXPECT_EQ(batch.m_textures.Size(), 1u);

        // A convex path takes the tint alone.
        context.FillConvexPathWithImage(testing::Polygon({{0, 0}, {10, 0}, {10, 10}}), image, {0, 0, 10, 10},
                                        {0, 0, 10, 10}, Color::Red);
        // The reference taken above stays in use, but the batch is asked for again before the
        // path's output is read.
        context.GetBatch();
        // Three corners, each with an inner and an outer fringe vertex.
        EXPECT_EQ(batch.VertexCount(), 6u);
        EXPECT_EQ(batch.GetCommand(0).texture, 0);
        for (VGVertex const& vertex : batch.m_vertices)
        {
            // With one coordinate on every vertex, the texture cannot vary across the shape and
            // the tint alone shows.
            EXPECT_EQ(vertex.uv, (Float2{0.5f, 0.5f}));
            EXPECT_EQ(vertex.color, Color::Red);
        }
    }
}

TEST(VGContextImages, SnappedImagesLandOnWholePixels)
{
    image::OwnedImageData const image = MakeImage(20, 20);
    VGContext context;
    context.PushOpacity(0.5f);
    context.DrawImageSnapped(&image, {10.4f, 10.6f, 20, 20}, {0, 0, 20, 20}, Color::White);
    VGBatch& batch = context.GetBatch();
    // The origin rounds to (10, 11) and the size of 20 is kept, which puts the far corner at (30,
    // 31).
    EXPECT_EQ(batch.m_vertices[0].position, (Float2{10, 11}));
    EXPECT_EQ(batch.m_vertices[2].position, (Float2{30, 31}));
    EXPECT_FLOAT_EQ(batch.m_vertices[0].color.a, 0.5f);

    VGContext rotated;
    // A quarter turn maps (x, y) to (-y, x), so (10.4, 10.6) lands on (-10.6, 10.4). No rounding
    // takes place under a rotation.
    rotated.Rotate(core::kHalfPi);
    rotated.DrawImageSnapped(&image, {10.4f, 10.6f, 20, 20}, {0, 0, 20, 20}, Color::White);
    ExpectNear(rotated.GetBatch().m_vertices[0].position, {-10.6f, 10.4f}); // as DrawImage
}

TEST(VGContextImages, PremultipliedImagesSnapAtNativeSizeAndMerge)
{
    image::OwnedImageData const image = MakeImage(100, 50);
    struct Row
    {
        float scale;
        Float2 topLeft;
        Float2 bottomRight;
    };
    // Snapping depends on the device size. Scale 2 turns 50 by 25 into 100 by 50, the size of the
    // source, so the origin is rounded. Scale 1.5 gives 75 by 37.5, and the origin stays at 15.45,
    // 7.8.
    Row const rows[] = {
        {2, {21, 10}, {121, 60}},                // 10.3, 5.2 local -> 20.6, 10.4 device, snapped
        {1.5f, {15.45f, 7.8f}, {90.45f, 45.3f}}, // not one source pixel per device pixel
    };
    for (Row const& row : rows)
    {
        VGContext context;
        context.Scale(row.scale, row.scale);
        // Stands for a mode set by earlier drawing: it must not leak into the image's command, and
        // the image must not overwrite it.
        context.SetDrawMode(VGDrawMode::RadialGradient);
        context.DrawImagePremultiplied(&image, {10.3f, 5.2f, 50, 25}, {0, 0, 100, 50}, 0.8f);
        context.DrawImagePremultiplied(&image, {10.3f, 85.2f, 50, 25}, {0, 0, 100, 50}, 0.8f);
        VGBatch& batch = context.GetBatch();
        ExpectNear(batch.m_vertices[0].position, row.topLeft, 1e-3f);
        ExpectNear(batch.m_vertices[2].position, row.bottomRight, 1e-3f);
        EXPECT_FLOAT_EQ(batch.m_vertices[0].color.a, 0.8f);
        ASSERT_EQ(batch.CommandCount(), 1u) << "the second merges into the first";
        VGCommand const command = batch.GetCommand(0);
        EXPECT_EQ(command.drawMode, VGDrawMode::Composite);
        EXPECT_EQ(command.count, 12u);
        EXPECT_EQ(command.compositeLayer, -1);
        EXPECT_EQ(batch.GetTextureForCommand(0), &image);
        EXPECT_EQ(context.DrawMode(), VGDrawMode::RadialGradient) << "the context's draw mode is left alone";
        EXPECT_EQ(context.TextureSlot(), 0);
    }
}

TEST(VGContextImages, RoundedImagesMapTextureCoordinatesOverTheDestination)
{
    image::OwnedImageData const image = MakeImage(64, 64);
    VGContext plain;
    plain.DrawImage(&image, {0, 0, 32, 32}, {0, 0, 64, 64}, Color::White);
    VGContext zero;
    zero.DrawImageRounded(&image, {0, 0, 32, 32}, {0, 0, 64, 64}, {}, Color::White);
    ASSERT_EQ(zero.GetBatch().VertexCount(), 4u);
    // Radii of zero must yield the very quad that DrawImage makes, without a fringe.
    for (usize i = 0; i < 4; ++i)
    {
        EXPECT_EQ(zero.GetBatch().m_vertices[i].position, plain.GetBatch().m_vertices[i].position);
        EXPECT_EQ(zero.GetBatch().m_vertices[i].uv, plain.GetBatch().m_vertices[i].uv);
    }

    VGContext rounded;
    rounded.DrawImageRounded(&image, {0, 0, 32, 32}, {16, 0, 32, 64}, {8, 8, 8, 8}, Color::White);
    VGBatch& batch = rounded.GetBatch();
    // Four sharp corners with a fringe would make 8 vertices, so more than that shows that the
    // arcs were cut into segments.
    ASSERT_GT(batch.VertexCount(), 8u);
    for (VGVertex const& vertex : batch.m_vertices)
    {
        // Within the source's quarter-to-three-quarters of u, the fringe clamped to its border texels.
        EXPECT_GE(vertex.uv.x, 0.25f);
        EXPECT_LE(vertex.uv.x, 0.75f);
        // The source starts at 16 of 64 and is 32 wide, so u runs from 0.25 over a range of 0.5. A
        // vertex at x = 16 gets 0.5, and a fringe vertex left of 0 is held at 0.25.
        float const expected = core::Clamp(vertex.position.x / 32 * 0.5f + 0.25f, 0.25f, 0.75f);
        EXPECT_NEAR(vertex.uv.x, expected, 1e-5f);
    }
}

TEST(VGContextImages, NineSlicesKeepCornersAtPixelSize)
{
    image::OwnedImageData const image = MakeImage(32, 32);
    VGContext context;
    context.DrawNineSlice(&image, {0, 0, 100, 60}, {0, 0, 32, 32}, {8, 8, 8, 8}, Color::White);
    VGBatch& batch = context.GetBatch();
    // Nine quads of four vertices and six indices each.
    EXPECT_EQ(batch.VertexCount(), 36u);
    EXPECT_EQ(batch.IndexCount(), 54u);
    EXPECT_EQ(batch.CommandCount(), 1u);
    // The centre stretches 16 source pixels over 84 by 44.
    VGVertex const* centre = &batch.m_vertices[16];
    // The quads go row by row, so the centre is the fifth and starts at vertex 4 * 4 = 16. Its far
    // corner is (100 - 8, 60 - 8), and 8 / 32 gives the 0.25.
    EXPECT_EQ(centre[0].position, (Float2{8, 8}));
    EXPECT_EQ(centre[2].position, (Float2{92, 52}));
    EXPECT_EQ(centre[0].uv, (Float2{0.25f, 0.25f}));
    EXPECT_EQ(centre[2].uv, (Float2{0.75f, 0.75f}));

    VGContext small;
    // Two 8-pixel borders do not fit into 10, which leaves the middle row and column a negative
    // size, and those pieces are dropped.
    small.DrawNineSlice(&image, {0, 0, 10, 10}, {0, 0, 32, 32}, {8, 8, 8, 8}, Color::White);
    VGBatch& corners = small.GetBatch();
    ASSERT_EQ(corners.VertexCount(), 16u) << "only the four corners, overlapping";
    // It ends at the right edge, so it begins at 10 - 8 = 2 and overlaps the left corner.
    EXPECT_EQ(corners.m_vertices[4].position, (Float2{2, 0})) << "the top-right corner keeps its 8 pixels";
}

TEST(VGContextImages, NegativeSourceWidthMirrors)
{
    image::OwnedImageData const image = MakeImage(10, 10);
    VGContext context;
    // The source starts at its right edge and runs back: u goes from 10 / 10 = 1 to (10 - 10) / 10
    // = 0, while the destination stays as it is.
    context.DrawImage(&image, {0, 0, 10, 10}, {10, 0, -10, 10}, Color::White);
    VGBatch& batch = context.GetBatch();
    EXPECT_EQ(batch.m_vertices[0].uv, (Float2{1, 0}));
    EXPECT_EQ(batch.m_vertices[1].uv, (Float2{0, 0}));
}

} // namespace
} // namespace foundation::vg
