// Pixel formats to GPU formats, texel sizes, and the size of each mip level.
#include "Foundation/Texture/TextureData.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::texture
{
namespace
{

using image::ImageColorSpace;
using image::PixelFormat;
using rhi::TextureFormat;

// Both enums are handled as raw numbers, so the table also pins their numeric values: renumbering
// either one fails here. The columns differ only for pixel formats 2, 3, 12 and 13; format 2, for
// example, gives 19 for Srgb and 18 for Linear.
TEST(TextureFormatConvert, PicksTheSrgbVariantOnlyForSrgbImages)
{
    struct Row
    {
        u32 pixelFormat;
        u32 srgb;
        u32 linear;
    };
    // 15 and 0xFFFFFFFF must both come out as format 0 in either colour space, which fixes the
    // answer for values that have no GPU format.
    Row const rows[] = {
        {0, 1, 1},    {1, 8, 8},    {2, 19, 18},  {3, 19, 18},  {4, 7, 7},    {5, 17, 17},
        {6, 34, 34},  {7, 34, 34},  {8, 14, 14},  {9, 31, 31},  {10, 39, 39}, {11, 39, 39},
        {12, 24, 23}, {13, 24, 23}, {14, 5, 5},   {15, 0, 0},   {0xFFFFFFFF, 0, 0},
    };
    for (Row const& row : rows)
    {
        PixelFormat const format = PixelFormat(row.pixelFormat);
        EXPECT_EQ(u32(TextureFormatUtils::Convert(format, ImageColorSpace::Srgb)), row.srgb) << row.pixelFormat;
        EXPECT_EQ(u32(TextureFormatUtils::Convert(format, ImageColorSpace::Linear)), row.linear) << row.pixelFormat;
        // Any colour space but Srgb is the plain one.
        EXPECT_EQ(u32(TextureFormatUtils::Convert(format, ImageColorSpace(7))), row.linear) << row.pixelFormat;
    }
}

// The ranges are inclusive and follow on from 0 to 200 without a gap, so a format inserted in the
// middle of the enum shifts a boundary and fails. Formats 46 to 67 give 0 because they are stored
// as blocks and have no size per texel; 68 and up give 0 as well.
TEST(TextureTexelSizes, FollowTheFormatTable)
{
    struct Row
    {
        u32 first;
        u32 last;
        u32 bytes;
    };
    Row const rows[] = {
        {0, 0, 0},   {1, 4, 1},   {5, 11, 2},  {12, 28, 4}, {29, 36, 8},  {37, 39, 16},
        {40, 40, 2}, {41, 43, 4}, {44, 44, 8}, {45, 45, 1}, {46, 67, 0}, {68, 200, 0},
    };
    for (Row const& row : rows)
        for (u32 value = row.first; value <= row.last; ++value)
            EXPECT_EQ(TextureData::GetBytesPerPixel(TextureFormat(value)), row.bytes) << value;
}

TEST(TextureMipSizes, CountTexelsOrWholeBlocksOverEveryLayer)
{
    struct Row
    {
        u32 width;
        u32 height;
        u32 layers;
        u32 format;
        u32 mip;
        u64 bytes;
    };
    // Each side is halved per mip with a floor of 1, then partial blocks are rounded up. 256 x 256
    // of format 18 at mip 2 is 64 x 64 x 4 = 16384. Mip 40 is more than the 32 bits of a side,
    // where a plain shift is undefined in C++, yet the answer must be one texel of 4 bytes.
    Row const rows[] = {
        // 8-byte 4 x 4 blocks: 13 x 7 is 4 x 2 blocks; mip 3 is 1 x 1 texel, one block.
        {13, 7, 1, 46, 0, 64},
        {13, 7, 1, 46, 3, 8},
        // 16-byte 8 x 8 blocks.
        {13, 7, 1, 66, 0, 32},
        // 5 x 5 and 6 x 6 blocks.
        {13, 7, 1, 62, 0, 3 * 2 * 16},
        {13, 7, 1, 64, 0, 3 * 2 * 16},
        {256, 256, 1, 18, 0, 262144},
        {256, 256, 1, 18, 2, 16384},
        {256, 256, 6, 34, 1, 128 * 128 * 8 * 6},
        // Past the chain every level is 1 x 1.
        {256, 256, 1, 18, 40, 4},
        {0xFFFFFFFFu, 1, 1, 1, 31, 1},
        {4, 4, 1, 0, 0, 0},
        {4, 4, 1, 68, 0, 0},
    };
    for (Row const& row : rows)
    {
        // Only the shape is filled in: the size must follow from these fields and the mip index,
        // with no texels attached.
        TextureData data;
        data.width = row.width;
        data.height = row.height;
        data.depthOrArrayLayers = row.layers;
        data.format = TextureFormat(row.format);
        EXPECT_EQ(data.CalculateMipSize(row.mip), row.bytes) << row.width << "x" << row.height << " " << row.format;
    }
}

// Sizes whose product passes 2^64 are measured against 128-bit arithmetic:
// no such texture exists, and its size must not come out as the few bytes
// that the wrapped product leaves (texel bytes of that length would then be
// taken for the whole level).
TEST(TextureMipSizes, SizesPastSixtyFourBitsDoNotWrapToAFewBytes)
{
    struct Row
    {
        u32 width;
        u32 height;
        u32 layers;
        u32 format;
    };
    // 2147418113 x 2147549185 is 2^62 + 1: four bytes a texel wrap to 4.
    std::vector<Row> rows = {
        {2147418113u, 2147549185u, 1, 18},
        {2147418113u, 2147549185u, 1, 39},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 37},
        {0x80000000u, 0x80000000u, 1, 29},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 60},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 46},
        // One layer fits; the layers do not.
        {0x40000000u, 0x40000000u, 16, 1},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1},
    };
    // The fixed seed gives the same rows on every run, and a braced list is evaluated left to
    // right, so a failing row can be reproduced.
    std::mt19937 random(10108u);
    // Layers run from 1 to 8 and formats from 0 to 68, which takes in the texel formats, the block
    // formats and both ends that have size 0.
    for (int i = 0; i < 2000; ++i)
        rows.push_back({u32(random()), u32(random()), u32(random() % 8 + 1), u32(random() % 69)});

    __extension__ typedef unsigned __int128 UInt128;
    constexpr UInt128 kLargest = ~u64(0);
    for (Row const& row : rows)
    {
        TextureFormat const format = TextureFormat(row.format);
        // The block layout is written out here a second time on purpose, apart from the code under
        // test. The test for 66 and up can stay open-ended because values above 67 have already
        // been given edge 1.
        bool const blocks = row.format >= 46 && row.format <= 67;
        u32 const edge = !blocks                                ? 1
                         : row.format == 62 || row.format == 63 ? 5
                         : row.format == 64 || row.format == 65 ? 6
                         : row.format >= 66                     ? 8
                                                                : 4;
        u32 const unit = !blocks ? TextureData::GetBytesPerPixel(format)
                         : row.format == 46 || row.format == 47 || row.format == 52 || row.format == 53 ? 8
                                                                                                        : 16;
        // Each side is widened to 64 bits before rounding up, since 0xFFFFFFFF + 3 would wrap to 2
        // in 32 bits. The product stays below 2^100, so the 128-bit result is exact.
        UInt128 const exact = static_cast<UInt128>((u64(row.width) + edge - 1) / edge) *
                              ((u64(row.height) + edge - 1) / edge) * unit * row.layers;
        // Sizes that do not fit are expected as 2^64 - 1. For sides of 0xFFFFFFFF, format 46 has
        // 2^30 x 2^30 blocks of 8 bytes, 2^63, and must be exact; format 60 has 16-byte blocks,
        // reaches 2^64 and is clamped.
        u64 const expected = exact > kLargest ? u64(kLargest) : u64(exact);

        TextureData data;
        data.width = row.width;
        data.height = row.height;
        data.depthOrArrayLayers = row.layers;
        data.format = format;
        EXPECT_EQ(data.CalculateMipSize(0), expected)
            << row.width << " x " << row.height << " x " << row.layers << " format " << row.format;
    }
}

TEST(TextureDataCreators, DescribeTheirShapes)
{
    // Four bytes are far fewer than a cube with 256 texel sides takes, so this test depends on the
    // creators describing the shape without reading the texels.
    u8 const bytes[4] = {};
    TextureData const cube = TextureData::CreateCube(bytes, 4, 256, TextureFormat::RGBA8Unorm);
    EXPECT_EQ(cube.width, 256u);
    EXPECT_EQ(cube.height, 256u);
    EXPECT_EQ(cube.depthOrArrayLayers, 6u);
    EXPECT_EQ(cube.mipLevels, 1u);
    EXPECT_EQ(cube.data, bytes);

    // The number after the height means mip levels here but layers in Create2DArray below; each
    // call checks that the other count stays 1.
    TextureData const mips = TextureData::Create2DWithMips(bytes, 4, 8, 4, 3, TextureFormat::R8Unorm);
    EXPECT_EQ(mips.mipLevels, 3u);
    EXPECT_EQ(mips.depthOrArrayLayers, 1u);
    TextureData const layers = TextureData::Create2DArray(bytes, 4, 8, 4, 5, TextureFormat::R8Unorm);
    EXPECT_EQ(layers.depthOrArrayLayers, 5u);
    EXPECT_EQ(layers.mipLevels, 1u);
    TextureData const plain = TextureData::Create2D(bytes, 4, 2, 2, TextureFormat::R8Unorm);
    EXPECT_EQ(plain.size, 4u);
    EXPECT_EQ(plain.depthOrArrayLayers, 1u);

    std::vector<u8> pixels(2 * 2 * 3, 9);
    image::Image picture(2, 2, PixelFormat::RGB8, core::Span<u8 const>(pixels.data(), pixels.size()));
    picture.SetColorSpace(ImageColorSpace::Srgb);
    // The argument decides the format, not the image's own colour space.
    TextureData const fromImage = TextureData::FromImage(picture, ImageColorSpace::Linear);
    EXPECT_EQ(fromImage.format, TextureFormat::RGBA8Unorm);
    // The description points into the image's own pixels, so the picture must outlive it. The 12
    // bytes are 2 x 2 x 3, the length of the RGB8 source.
    EXPECT_EQ(fromImage.data, picture.PixelData().Data());
    EXPECT_EQ(fromImage.size, 12u);
    EXPECT_EQ(fromImage.width, 2u);
    EXPECT_EQ(fromImage.mipLevels, 1u);
}

} // namespace
} // namespace foundation::texture
