// The writes a texture record's texel bytes become, and the sampler values
// taken from a record.
#include "Foundation/Texture/Resource/TextureFactory.h"
#include "Foundation/Texture/Resource/TextureUpload.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::texture
{
namespace
{

using rhi::TextureFormat;

// Works out by hand what EnumerateTextureWrites should list for a record and a byte count, then
// compares the two entry by entry. Record builds the input, ExpectWrites runs the call and checks
// the result, and each Expected row is one write. Offsets count from the start of the texel bytes.
// Row bytes and row counts are in blocks while width and height are in texels, so a 64 x 64 BC1
// face has 16 rows. The last tests check the mip chain length and the sampler conversions, which
// need no device.
struct Expected
{
    u64 offset;
    u64 size;
    u32 bytesPerRow;
    u32 rowsPerImage;
    u32 width;
    u32 height;
    u32 mip;
    u32 layer;
};

// An empty expected list means that nothing may be written.
void ExpectWrites(TextureResource const& record, u64 available, std::vector<Expected> const& expected)
{
    core::Array<TextureWrite> writes;
    // Starts with three stale entries, so the call has to replace the array's contents. If it only
    // appended, every case would fail, the empty ones included.
    writes.Resize(3);
    EnumerateTextureWrites(record, available, writes);
    // Equal sizes make the indexing below valid. On a mismatch ASSERT leaves only this helper, and
    // the calling test goes on with its next case.
    ASSERT_EQ(writes.Size(), expected.size()) << available;
    for (usize i = 0; i < expected.size(); ++i)
    {
        TextureWrite const& write = writes[i];
        Expected const& want = expected[i];
        EXPECT_EQ(write.offset, want.offset) << i;
        EXPECT_EQ(write.size, want.size) << i;
        // The position in the bytes is carried by write.offset alone, so the layout's own offset
        // stays 0.
        EXPECT_EQ(write.layout.offset, 0u) << i;
        EXPECT_EQ(write.layout.bytesPerRow, want.bytesPerRow) << i;
        EXPECT_EQ(write.layout.rowsPerImage, want.rowsPerImage) << i;
        EXPECT_EQ(write.extent.width, want.width) << i;
        EXPECT_EQ(write.extent.height, want.height) << i;
        EXPECT_EQ(write.extent.depth, 1u) << i;
        EXPECT_EQ(write.mipLevel, want.mip) << i;
        EXPECT_EQ(write.arrayLayer, want.layer) << i;
    }
}

// Leaves depthOrArrayLayers at its default of 1, so the cube cases get their six faces from the
// shape.
TextureResource Record(u32 width, u32 height, u32 mips, TextureFormat format, TextureShape shape)
{
    TextureResource record;
    record.width = width;
    record.height = height;
    record.mipLevels = mips;
    record.format = format;
    record.shape = shape;
    return record;
}

TEST(TextureWrites, OneWritePerMipThatTheBytesCover)
{
    // Four bytes a texel: 256 x 256 is 262144 bytes, 128 x 128 is 65536 and 64 x 64 is 16384. Each
    // offset is the sum of the sizes before it, and the total is 344064.
    TextureResource const record = Record(256, 256, 3, TextureFormat::RGBA8Unorm, TextureShape::Texture2D);
    std::vector<Expected> const all = {
        {0, 262144, 1024, 256, 256, 256, 0, 0},
        {262144, 65536, 512, 128, 128, 128, 1, 0},
        {327680, 16384, 256, 64, 64, 64, 2, 0},
    };
    ExpectWrites(record, 344064, all);
    // After two levels at 327680 only 2320 bytes are left, too few for the third, which is dropped
    // whole and not written in part.
    ExpectWrites(record, 330000, {all[0], all[1]});
    // One byte short of the first level gives no writes at all.
    ExpectWrites(record, 262143, {});
    // Bytes beyond the last level are ignored.
    ExpectWrites(record, 10'000'000, all);
}

TEST(TextureWrites, ACubeUploadsTheFacesOfItsFirstMip)
{
    // 8-byte 4 x 4 blocks: 16 x 16 blocks of a 64 x 64 face.
    TextureResource record = Record(64, 64, 5, TextureFormat::BC1RGBAUnorm, TextureShape::Cube);
    std::vector<Expected> faces;
    for (u32 layer = 0; layer < 6; ++layer)
        faces.push_back({2048u * layer, 2048, 128, 16, 64, 64, 0, layer});
    // 10000 bytes hold four whole faces of 2048 and part of a fifth, which is left out. The
    // record's five mip levels add nothing, as only mip 0 is expected.
    ExpectWrites(record, 10000, {faces.begin(), faces.begin() + 4});
    ExpectWrites(record, 2048 * 6, faces);
    ExpectWrites(record, 2047, {});
    // Whatever the record's layer count says.
    record.depthOrArrayLayers = 2;
    // 100000 bytes would hold 48 faces, but the list stops at six.
    ExpectWrites(record, 100000, faces);
}

TEST(TextureWrites, NothingForFormatsWithoutASizeOrRecordsWithoutLevels)
{
    // Neither Undefined nor a number outside the known formats gives a block size to work with, so
    // the result is empty whatever the shape.
    ExpectWrites(Record(16, 16, 1, TextureFormat::Undefined, TextureShape::Texture2D), 4096, {});
    ExpectWrites(Record(16, 16, 1, TextureFormat(99), TextureShape::Cube), 4096, {});
    ExpectWrites(Record(16, 16, 0, TextureFormat::R8Unorm, TextureShape::Texture2D), 4096, {});
    ExpectWrites(Record(0, 16, 1, TextureFormat::R8Unorm, TextureShape::Texture2D), 4096, {});
    // Levels past the chain of 4 x 2 (4, 2, 1) name nothing on the GPU.
    ExpectWrites(Record(4, 2, 1000, TextureFormat::R8Unorm, TextureShape::Texture2D), 4096,
                 {{0, 8, 4, 2, 4, 2, 0, 0}, {8, 2, 2, 1, 2, 1, 1, 0}, {10, 1, 1, 1, 1, 1, 2, 0}});
}

TEST(TextureWrites, NoneForALevelWhoseSizeOnlyWrapsToTheBytesGiven)
{
    // 2147418113 x 2147549185 texels of four bytes are 2^64 + 4 bytes; four
    // bytes cover none of it, as a plain level or as a cube face.
    for (TextureShape const shape : {TextureShape::Texture2D, TextureShape::Cube})
    {
        // Computed in 64 bits, the size would wrap to 4, and the 24 bytes given would then seem to
        // cover all six cube faces.
        ExpectWrites(Record(2147418113u, 2147549185u, 1, TextureFormat::RGBA8Unorm, shape), 4 * 6, {});
        // At sixteen bytes a texel the size is 2^66 + 16, which wraps to 16 in the same way.
        ExpectWrites(Record(2147418113u, 2147549185u, 1, TextureFormat::RGBA32Float, shape), 16 * 6, {});
    }
    // Even with no limit on the bytes, a level past 64 bits is never covered,
    // and the offset after a level near 2^64 does not wrap round to the start.
    ExpectWrites(Record(2147418113u, 2147549185u, 2, TextureFormat::RGBA8Unorm, TextureShape::Texture2D), ~u64(0), {});
    // The cast makes the product 64 bits wide. The result, 2^64 - 2^33 + 1, still fits.
    u64 const first = u64(0xFFFFFFFFu) * 0xFFFFFFFFu;
    // After the first level 2^33 - 2 bytes remain, while the second needs (2^31 - 1)^2, so only
    // one write is listed. A wrapped end offset would let later levels in.
    ExpectWrites(Record(0xFFFFFFFFu, 0xFFFFFFFFu, 3, TextureFormat::R8Unorm, TextureShape::Texture2D), ~u64(0),
                 {{0, first, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}});
    // The second face is as large as the first and no longer fits.
    ExpectWrites(Record(0xFFFFFFFFu, 0xFFFFFFFFu, 1, TextureFormat::R8Unorm, TextureShape::Cube), ~u64(0),
                 {{0, first, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}});
}

// Rounding down would give 6 / 5 = 1 block row, and the bottom texel row would be lost.
TEST(TextureWrites, BlockRowsRoundUpToWholeBlocks)
{
    // 10 x 6 in 16-byte 5 x 5 blocks: 2 x 2 blocks, then 5 x 3 is 1 x 1.
    ExpectWrites(Record(10, 6, 2, TextureFormat::ASTC5x5Unorm, TextureShape::Texture2D), 4096,
                 {{0, 64, 32, 2, 10, 6, 0, 0}, {64, 16, 16, 1, 5, 3, 1, 0}});
}

TEST(TextureMipChain, IsTheBitLengthOfTheLargerSide)
{
    // No size means no levels, not one.
    EXPECT_EQ(FullMipChainLength(0, 0), 0u);
    EXPECT_EQ(FullMipChainLength(1, 1), 1u);
    EXPECT_EQ(FullMipChainLength(256, 256), 9u);
    // 13 halves to 6, 3 and 1, which makes four levels. The smaller side, 7, does not count.
    EXPECT_EQ(FullMipChainLength(13, 7), 4u);
    EXPECT_EQ(FullMipChainLength(1, 4096), 13u);
    // The largest side uses all 32 bits, a case where doubling a 32-bit value until it passes the
    // side would overflow.
    EXPECT_EQ(FullMipChainLength(0xFFFFFFFFu, 1), 32u);
}

TEST(TextureSamplerValues, FiltersWrapsAndAnisotropyFromTheRecord)
{
    struct FilterRow
    {
        u8 filter;
        rhi::FilterMode mode;
    };
    // 200 is not a listed filter and falls back to Linear, so a bad byte in a record still gives a
    // usable sampler.
    for (FilterRow row : {FilterRow{0, rhi::FilterMode::Nearest}, FilterRow{1, rhi::FilterMode::Linear},
                          FilterRow{2, rhi::FilterMode::Nearest}, FilterRow{3, rhi::FilterMode::Linear},
                          FilterRow{200, rhi::FilterMode::Linear}})
        EXPECT_EQ(TextureFactory::ToFilterMode(TextureFilter(row.filter)), row.mode) << u32(row.filter);

    struct WrapRow
    {
        u8 wrap;
        rhi::AddressMode mode;
    };
    // An unknown wrap value, here 7, falls back to Repeat, which is also the wrapU of a new
    // record.
    for (WrapRow row : {WrapRow{0, rhi::AddressMode::Repeat}, WrapRow{1, rhi::AddressMode::ClampToEdge},
                        WrapRow{2, rhi::AddressMode::ClampToBorder}, WrapRow{3, rhi::AddressMode::MirrorRepeat},
                        WrapRow{7, rhi::AddressMode::Repeat}})
        EXPECT_EQ(TextureFactory::ToAddressMode(TextureWrap(row.wrap)), row.mode) << u32(row.wrap);

    struct AnisotropyRow
    {
        float stored;
        core::u16 used;
    };
    float const inf = std::numeric_limits<float>::infinity();
    // The result stays within 1 to 16 and drops the fraction, so 4.9 gives 4. The limits must
    // apply before the conversion, because turning 1e30 or infinity into a u16 is undefined in
    // C++. NaN compares false with everything, so it needs a path that ends at 1.
    for (AnisotropyRow row : {AnisotropyRow{0.5f, 1}, AnisotropyRow{1.0f, 1}, AnisotropyRow{4.9f, 4},
                              AnisotropyRow{16.7f, 16}, AnisotropyRow{1e30f, 16}, AnisotropyRow{inf, 16},
                              AnisotropyRow{-inf, 1}, AnisotropyRow{std::nanf(""), 1}})
        EXPECT_EQ(TextureFactory::ToMaxAnisotropy(row.stored), row.used) << row.stored;
}

} // namespace
} // namespace foundation::texture
