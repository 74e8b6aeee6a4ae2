// The pixel-format tables, image identities and the two plain image-data
// implementations.
#include "Foundation/Image/Image.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::image
{
namespace
{

// Taken while the program starts, before any test has made an image.
u64 const kFirstInstanceId = ImageData::NextInstanceId();

// The formats are given by number, so reordering the enumeration fails here as well as a wrong
// table entry does.
TEST(PixelFormatTables, GiveBytesChannelsAndAlphaPerFormat)
{
    struct Row
    {
        u32 format;
        u32 bytes;
        u32 channels;
        bool alpha;
    };
    // Bytes divided by channels gives the width of one channel: format 4 has 2 / 1 = 2 bytes,
    // format 11 has 16 / 4 = 4. Alpha goes with four channels; the two-channel formats report
    // none.
    Row const rows[] = {
        {0, 1, 1, false},  {1, 2, 2, false},   {2, 3, 3, false},  {3, 4, 4, true},  {4, 2, 1, false},
        {5, 4, 2, false},  {6, 6, 3, false},   {7, 8, 4, true},   {8, 4, 1, false}, {9, 8, 2, false},
        {10, 12, 3, false}, {11, 16, 4, true}, {12, 3, 3, false}, {13, 4, 4, true}, {14, 2, 1, false},
        // Outside the enumeration: four bytes and no channels.
        {15, 4, 0, false}, {0xFFFFFFFF, 4, 0, false},
    };
    for (Row const& row : rows)
    {
        PixelFormat const format = PixelFormat(row.format);
        EXPECT_EQ(BytesPerPixel(format), row.bytes) << row.format;
        EXPECT_EQ(ChannelCount(format), row.channels) << row.format;
        EXPECT_EQ(HasAlpha(format), row.alpha) << row.format;
    }
}

TEST(PixelFormatTables, ByteSizesDoNotWrapAt32Bits)
{
    // 65536 x 65536 is 2^32 pixels, which is already 0 in 32 bits. At 16 bytes a pixel the size is
    // 2^36.
    EXPECT_EQ(ImageByteSize(65536, 65536, PixelFormat::RGBA32F), u64(1) << 36);
    EXPECT_EQ(ImageByteSize(0xFFFFFFFFu, 0xFFFFFFFFu, PixelFormat::R8), u64(0xFFFFFFFFu) * 0xFFFFFFFFu);
    std::vector<u8> const bytes(4);
    OwnedImageData const huge(65536, 65536, PixelFormat::RGBA8, core::Span<u8 const>(bytes.data(), bytes.size()),
                              ImageColorSpace::Srgb);
    // DataSize is worked out from the dimensions, 2^32 pixels x 4 bytes, while PixelData reports
    // the 4 bytes that are really held. The two need not agree, so DataSize is no bound for
    // reading.
    EXPECT_EQ(huge.DataSize(), u64(1) << 34);
    EXPECT_EQ(huge.PixelData().Size(), 4u);
}

// Sizes whose product passes 2^64 are measured against 128-bit arithmetic:
// such an image cannot exist, and its size must not come out as the few
// bytes that the product leaves after wrapping (a damaged record with those
// bytes beside it would then pass for whole).
TEST(PixelFormatTables, ByteSizesPastSixtyFourBitsDoNotWrapToAFewBytes)
{
    struct Row
    {
        u32 width;
        u32 height;
        PixelFormat format;
    };
    // 2147418113 x 2147549185 is 2^62 + 1, so four bytes a pixel wrap to 4.
    std::vector<Row> rows = {
        {2147418113u, 2147549185u, PixelFormat::RGBA8},
        {2147418113u, 2147549185u, PixelFormat::RGBA32F},
        {2147418113u, 2147549185u, PixelFormat::R8},
        {0xFFFFFFFFu, 0xFFFFFFFFu, PixelFormat::RG8},
        {0x80000000u, 0x80000000u, PixelFormat::RGBA8},
        {0x80000000u, 0x80000001u, PixelFormat::RGBA16F},
        {0xFFFFFFFFu, 1u, PixelFormat::RGBA32F},
    };
    // A fixed seed makes the random rows the same in each run, so a failure can be repeated. The
    // modulus is one more than the format count, which lets the value just past the enumeration
    // come up too.
    std::mt19937 random(10106u);
    for (int i = 0; i < 2000; ++i)
        rows.push_back({u32(random()), u32(random()), PixelFormat(random() % (kPixelFormatCount + 1))});
    // Two 32-bit factors and at most 16 bytes a pixel stay below 2^68, so the 128-bit product is
    // exact. The __extension__ mark keeps pedantic builds from warning about the type.
    __extension__ typedef unsigned __int128 UInt128;
    constexpr UInt128 kLargest = ~u64(0);
    for (Row const& row : rows)
    {
        UInt128 const exact = static_cast<UInt128>(row.width) * row.height * BytesPerPixel(row.format);
        // The size is held at the largest 64-bit value. 0x80000000 squared x 4 is exactly 2^64,
        // one past that limit, and would wrap to 0.
        u64 const expected = exact > kLargest ? u64(kLargest) : u64(exact);
        EXPECT_EQ(ImageByteSize(row.width, row.height, row.format), expected)
            << row.width << " x " << row.height << " format " << u32(row.format);
    }
}

TEST(ImageIdentity, StartsAtOneAndIsFreshForEveryCopyButNotForAssignment)
{
    // This holds as long as no other object with static lifetime takes an id before
    // kFirstInstanceId does.
    EXPECT_EQ(kFirstInstanceId, 1u);

    Image const first(1, 1, PixelFormat::R8, core::Span<u8 const>());
    Image const copy(first);
    EXPECT_NE(first.InstanceId(), 0u);
    // A copy is an object of its own and gets a new id, though its pixels are equal.
    EXPECT_NE(copy.InstanceId(), first.InstanceId());

    Image target(2, 2, PixelFormat::RGBA8, core::Span<u8 const>());
    u64 const targetId = target.InstanceId();
    // Assignment replaces size and pixels but keeps the target's id. An unchanged id therefore
    // does not mean unchanged contents.
    target = first;
    EXPECT_EQ(target.InstanceId(), targetId);
    EXPECT_EQ(target.Width(), 1u);
    // Assigning from a temporary follows the same rule and does not take over the temporary's id.
    target = Image(3, 1, PixelFormat::R8, core::Span<u8 const>());
    EXPECT_EQ(target.InstanceId(), targetId);
    EXPECT_EQ(target.Width(), 3u);

    u64 const before = ImageData::NextInstanceId();
    EXPECT_GT(ImageData::NextInstanceId(), before);
}

TEST(OwnedImageData, CopiesOrTakesItsBytesWithoutCheckingTheirCount)
{
    std::vector<u8> const source = {1, 2, 3};
    // Three bytes stand in for a 4 x 4 image that needs 4 x 4 x 4 = 64. Both counts are kept as
    // they are: 3 in PixelData, 64 in DataSize.
    OwnedImageData const copied(4, 4, PixelFormat::RGBA8, core::Span<u8 const>(source.data(), source.size()),
                                ImageColorSpace::Linear);
    ASSERT_EQ(copied.PixelData().Size(), 3u);
    EXPECT_EQ(copied.PixelData()[2], 3);
    EXPECT_NE(copied.PixelData().Data(), source.data());
    EXPECT_EQ(copied.DataSize(), 64u);
    EXPECT_EQ(copied.ColorSpace(), ImageColorSpace::Linear);

    core::Array<u8> pixels;
    pixels.Resize(6, u8(9));
    // The address is noted before the array is given away, to prove below that the buffer itself
    // changed hands and was not copied.
    u8 const* const buffer = pixels.Data();
    OwnedImageData taken(1, 2, PixelFormat::RGB8, static_cast<core::Array<u8>&&>(pixels), ImageColorSpace::Srgb);
    // The source is left empty, so the buffer has one owner.
    EXPECT_TRUE(pixels.IsEmpty());
    EXPECT_EQ(taken.PixelData().Data(), buffer);
    taken.PixelDataMut()[0] = 4;
    EXPECT_EQ(taken.PixelData()[0], 4);
    EXPECT_EQ(taken.Format(), PixelFormat::RGB8);
    EXPECT_EQ(taken.Height(), 2u);
}

TEST(ImageDataRef, BorrowsItsBytesAndHasNoneWithoutAPointer)
{
    ImageDataRef const none(8, 4, PixelFormat::RG16F, ImageColorSpace::Linear);
    // Without a pixel pointer the shape is still reported; just the bytes are missing.
    EXPECT_TRUE(none.PixelData().IsEmpty());
    EXPECT_EQ(none.Width(), 8u);
    EXPECT_EQ(none.Height(), 4u);
    EXPECT_EQ(none.Format(), PixelFormat::RG16F);

    std::vector<u8> const bytes(16, 7);
    ImageDataRef const some(2, 2, PixelFormat::RGBA8, bytes.data(), bytes.size(), ImageColorSpace::Srgb);
    // The same address shows that nothing was copied, so the bytes have to outlive the reference.
    EXPECT_EQ(some.PixelData().Data(), bytes.data());
    EXPECT_EQ(some.PixelData().Size(), 16u);
    // The count of 16 is dropped when the pointer is null; a span that kept it would invite reads
    // from a null address.
    ImageDataRef const nullWithCount(2, 2, PixelFormat::RGBA8, nullptr, 16, ImageColorSpace::Srgb);
    EXPECT_TRUE(nullWithCount.PixelData().IsEmpty());
}

} // namespace
} // namespace foundation::image
