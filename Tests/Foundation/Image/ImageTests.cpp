// Images: construction, replacing, clearing and filling, per-pixel access in
// every format, half floats, flips and format conversion.
#include "Foundation/Image/Image.h"
#include "ImageBytes.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace foundation::image
{
namespace
{


// The span only borrows the vector's bytes. A temporary, as in SpanOf(Counting(15)), lives to the
// end of the full expression, which is long enough for a constructor or ReplaceData call, but the
// span must not be kept in a variable.
core::Span<u8 const> SpanOf(std::vector<u8> const& bytes)
{
    return core::Span<u8 const>(bytes.data(), bytes.size());
}

using testing::BytesOf;

// Counts up from 1, so within the first 255 bytes no value is zero or repeated, and copied bytes
// can be told from zeroed ones. Byte 255 would wrap to zero.
std::vector<u8> Counting(usize count)
{
    std::vector<u8> bytes(count);
    for (usize i = 0; i < count; ++i)
        bytes[i] = u8(i + 1);
    return bytes;
}

// Compares channel by channel with non-fatal checks, so one wrong pixel reports all its wrong
// channels.
void ExpectColor(Color32 actual, Color32 expected, char const* what)
{
    EXPECT_EQ(actual.r, expected.r) << what;
    EXPECT_EQ(actual.g, expected.g) << what;
    EXPECT_EQ(actual.b, expected.b) << what;
    EXPECT_EQ(actual.a, expected.a) << what;
}

TEST(ImageConstruction, ZeroesThePixelsUnlessTheSourceCoversThem)
{
    // 2 x 2 RGBA8 needs 16 bytes. With 15 the constructor takes none of them and leaves the whole
    // image zero, unlike ReplaceData, which keeps what fits.
    Image const short15(2, 2, PixelFormat::RGBA8, SpanOf(Counting(15)));
    EXPECT_EQ(BytesOf(short15), std::vector<u8>(16, 0));
    EXPECT_FALSE(short15.IsEmpty());

    std::vector<u8> const long20 = Counting(20);
    Image const image(2, 2, PixelFormat::RGBA8, SpanOf(long20));
    // From a longer source only the first 16 bytes are taken and the last four ignored.
    EXPECT_EQ(BytesOf(image), std::vector<u8>(long20.begin(), long20.begin() + 16));
    EXPECT_EQ(image.PixelCount(), 4u);
    EXPECT_EQ(image.DataSize(), 16u);
    EXPECT_EQ(image.ColorSpace(), ImageColorSpace::Srgb);

    // One zero dimension is enough to make the image empty, whatever the source holds.
    Image const empty(0, 5, PixelFormat::RGB32F, SpanOf(long20));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(Image().IsEmpty());
}

TEST(ImageConstruction, CopiesKeepTheSourceAllocatorAndOwnTheirBytes)
{
    Image const image(2, 1, PixelFormat::RGB8, SpanOf(Counting(6)));
    Image const copy(image);
    EXPECT_EQ(BytesOf(copy), BytesOf(image));
    // Equal bytes at another address show that the copy has its own buffer.
    EXPECT_NE(copy.PixelData().Data(), image.PixelData().Data());
    EXPECT_EQ(copy.Format(), PixelFormat::RGB8);
}

TEST(ImageReplaceData, ResizesCopiesWhatFitsAndKeepsTheColourSpace)
{
    Image image(1, 1, PixelFormat::RGBA8, SpanOf(Counting(4)));
    // Linear differs from the Srgb a new image starts with, so the check after ReplaceData can
    // tell keeping from resetting.
    image.SetColorSpace(ImageColorSpace::Linear);

    // 2 x 2 RG8 needs 8 bytes and gets 5: those five are copied and the last three are zero.
    image.ReplaceData(2, 2, PixelFormat::RG8, SpanOf(Counting(5)));
    std::vector<u8> expected = Counting(5);
    expected.resize(8, 0);
    EXPECT_EQ(BytesOf(image), expected);
    EXPECT_EQ(image.Width(), 2u);
    EXPECT_EQ(image.Format(), PixelFormat::RG8);
    EXPECT_EQ(image.ColorSpace(), ImageColorSpace::Linear);

    image.ReplaceData(1, 1, PixelFormat::R8, SpanOf(Counting(9)));
    EXPECT_EQ(BytesOf(image), std::vector<u8>{1});

    // Its own bytes as the source, growing.
    Image own(2, 1, PixelFormat::R8, SpanOf(Counting(2)));
    // The source span points into the buffer being replaced. The two old bytes must be copied
    // before that buffer is released or overwritten, or the result would not start with 1, 2.
    own.ReplaceData(4, 1, PixelFormat::R8, own.PixelData());
    EXPECT_EQ(BytesOf(own), (std::vector<u8>{1, 2, 0, 0}));
}

TEST(ImageClear, ZeroesEveryFormatOrFillsTheEightBitOnes)
{
    Image floats(2, 1, PixelFormat::RGBA32F, SpanOf(Counting(32)));
    floats.Clear();
    EXPECT_EQ(BytesOf(floats), std::vector<u8>(32, 0));
    // Passing a colour does not write it into a float format; the bytes stay zero.
    floats.Clear(Color32{1, 2, 3, 4});
    EXPECT_EQ(BytesOf(floats), std::vector<u8>(32, 0));

    Image bytes(2, 1, PixelFormat::RGBA8, core::Span<u8 const>());
    bytes.Clear(Color32{1, 2, 3, 4});
    EXPECT_EQ(BytesOf(bytes), (std::vector<u8>{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(ImageFillColor, WritesEachEightBitLayoutAndLeavesTheOthers)
{
    // Four different values, so that swapped channels or a wrong choice of channel show.
    Color32 const color{10, 20, 30, 40};
    struct Row
    {
        PixelFormat format;
        std::vector<u8> pixel;
    };
    // R8 takes the green value, 20, not the red one. The BGR layouts store blue first. The float
    // and 16-bit rows repeat the prefilled 5, meaning FillColor must leave them alone.
    Row const rows[] = {
        {PixelFormat::R8, {20}},
        {PixelFormat::RG8, {10, 20}},
        {PixelFormat::RGB8, {10, 20, 30}},
        {PixelFormat::RGBA8, {10, 20, 30, 40}},
        {PixelFormat::BGR8, {30, 20, 10}},
        {PixelFormat::BGRA8, {30, 20, 10, 40}},
        {PixelFormat::R16F, {5, 5}},
        {PixelFormat::RGBA16F, {5, 5, 5, 5, 5, 5, 5, 5}},
        {PixelFormat::RG32F, {5, 5, 5, 5, 5, 5, 5, 5}},
        {PixelFormat::R16, {5, 5}},
    };
    for (Row const& row : rows)
    {
        // The length of the expected pixel doubles as the format's pixel size: three RGB8 pixels
        // need 3 x 3 = 9 bytes.
        usize const size = 3 * row.pixel.size();
        // The prefill 5 equals no channel of the colour, so a pixel that was skipped and one that
        // was written cannot be confused.
        Image image(3, 1, row.format, SpanOf(std::vector<u8>(size, 5)));
        image.FillColor(color);
        std::vector<u8> expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), row.pixel.begin(), row.pixel.end());
        EXPECT_EQ(BytesOf(image), expected) << u32(row.format);
    }
}

// Packs each value as a half, low byte first: 1.0 is 0x3C00 and becomes 0x00, 0x3C. A value
// without a branch below is silently stored as zero, so a new one needs its own bit pattern.
std::vector<u8> Halves(std::initializer_list<float> values)
{
    std::vector<u8> bytes;
    for (float value : values)
    {
        // The four values used here are exact in half precision.
        core::u16 half = 0;
        if (value == -1.0f)
            half = 0xBC00;
        else if (value == 0.5f)
            half = 0x3800;
        else if (value == 2.0f)
            half = 0x4000;
        else if (value == 1.0f)
            half = 0x3C00;
        bytes.push_back(u8(half));
        bytes.push_back(u8(half >> 8));
    }
    return bytes;
}

TEST(ImageGetPixel, ReadsEachFormatAsTheTableSays)
{
    struct Row
    {
        PixelFormat format;
        std::vector<u8> pixel;
        Color32 read;
    };
    // R8 reads as grey, and formats without alpha read as opaque. RG8, R16F, R32F and R16 give
    // opaque black whatever they hold, even a stored 1.0. RGBA16F is clamped to 0..1 and scaled:
    // -1.0 gives 0, 0.5 gives 127.5 and rounds to 128, 2.0 gives 255.
    Row const rows[] = {
        {PixelFormat::R8, {77}, {77, 77, 77, 255}},
        {PixelFormat::RG8, {1, 2}, {0, 0, 0, 255}},
        {PixelFormat::RGB8, {1, 2, 3}, {1, 2, 3, 255}},
        {PixelFormat::RGBA8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {PixelFormat::BGR8, {1, 2, 3}, {3, 2, 1, 255}},
        {PixelFormat::BGRA8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {PixelFormat::R16F, {0, 0x3C}, {0, 0, 0, 255}},
        {PixelFormat::R32F, {0, 0, 0x80, 0x3F}, {0, 0, 0, 255}},
        {PixelFormat::R16, {0xFF, 0xFF}, {0, 0, 0, 255}},
        {PixelFormat::RGBA16F, Halves({-1.0f, 0.5f, 2.0f, 1.0f}), {0, 128, 255, 255}},
    };
    for (Row const& row : rows)
    {
        Image const image(1, 1, row.format, SpanOf(row.pixel));
        ExpectColor(image.GetPixel(0, 0), row.read, "format");
        // The image is 1 x 1, so both coordinates are one step past an edge. Such a read answers
        // opaque black.
        ExpectColor(image.GetPixel(1, 0), {0, 0, 0, 255}, "outside");
        ExpectColor(image.GetPixel(0, 1), {0, 0, 0, 255}, "outside");
    }
}

TEST(ImageSetPixel, WritesOnlyWhatTheTableNamesAndNothingOutside)
{
    Color32 const color{10, 20, 30, 40};
    struct Row
    {
        PixelFormat format;
        std::vector<u8> written;
    };
    // Rows of zeros mark formats that SetPixel leaves alone. RG8 is one of them, although
    // FillColor does write it.
    Row const rows[] = {
        {PixelFormat::R8, {20}},
        {PixelFormat::RG8, {0, 0}},
        {PixelFormat::RGB8, {10, 20, 30}},
        {PixelFormat::RGBA8, {10, 20, 30, 40}},
        {PixelFormat::BGR8, {30, 20, 10}},
        {PixelFormat::BGRA8, {30, 20, 10, 40}},
        {PixelFormat::RGBA16F, std::vector<u8>(8, 0)},
        {PixelFormat::RGB32F, std::vector<u8>(12, 0)},
    };
    for (Row const& row : rows)
    {
        Image image(2, 2, row.format, core::Span<u8 const>());
        image.SetPixel(1, 1, color);
        // In a buffer two pixels wide, x = 2 on row 0 has the same index as pixel (0, 1). Without
        // a check on x the write would land there, and the expected zeros would catch it. The next
        // call is past the last row.
        image.SetPixel(2, 0, color);
        image.SetPixel(0, 2, color);
        // Pixel (1, 1) has index 1 x 2 + 1 = 3, so three untouched pixels come before the written
        // one. For RGB8 its offset is 9 bytes.
        std::vector<u8> expected(3 * row.written.size(), 0);
        expected.insert(expected.end(), row.written.begin(), row.written.end());
        EXPECT_EQ(BytesOf(image), expected) << u32(row.format);
        EXPECT_EQ(image.PixelOffset(1, 1), 3 * row.written.size());
    }
}

TEST(HalfToFloat, WidensExactlyIncludingSubnormalsInfinitiesAndNaN)
{
    struct Row
    {
        core::u16 half;
        float value;
    };
    // 0x3555 has exponent 13 - 15 = -2 and fraction 341 / 1024, giving 0.25 x 1.3330078125. 0x0001
    // and 0x03FF are subnormal, 1 and 1023 times 2^-24, and 0x0400 is the smallest normal value,
    // 2^-14. The comparison is exact because a float holds every half value.
    Row const rows[] = {
        {0x0000, 0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7BFF, 65504.0f},
        {0x0001, 5.9604644775390625e-08f},
        {0x03FF, 6.0975551605224609e-05f},
        {0x0400, 6.103515625e-05f},
        {0x7C00, std::numeric_limits<float>::infinity()},
        {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (Row const& row : rows)
        EXPECT_EQ(HalfToFloat(row.half), row.value) << std::hex << row.half;
    // Negative zero compares equal to zero, so only the sign bit shows that the sign was kept.
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_EQ(HalfToFloat(0x8000), 0.0f);
    // NaN is not equal to itself, so these cannot be rows of the table. All exponent bits set with
    // a nonzero fraction makes a NaN; a zero fraction makes an infinity.
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0xFC01)));
}

TEST(ImageFlips, MirrorEveryFormatInPlace)
{
    // Pixels of 1, 3, 8 and 12 bytes: a flip must move whole pixels and keep the byte order inside
    // each.
    for (PixelFormat format : {PixelFormat::R8, PixelFormat::RGB8, PixelFormat::RGBA16F, PixelFormat::RGB32F})
    {
        u32 const bytes = BytesPerPixel(format);
        // Three columns and three rows: the middle ones stay.
        std::vector<u8> const source = Counting(9 * bytes);
        // Cuts one pixel out of a row-major buffer three pixels wide. For RGB8, (2, 1) is pixel 5,
        // bytes 15 to 17.
        auto pixelAt = [&](std::vector<u8> const& all, u32 x, u32 y)
        { return std::vector<u8>(all.begin() + (y * 3 + x) * bytes, all.begin() + (y * 3 + x + 1) * bytes); };

        Image vertical(3, 3, format, SpanOf(source));
        vertical.FlipVertical();
        Image horizontal(3, 3, format, SpanOf(source));
        horizontal.FlipHorizontal();
        std::vector<u8> const flippedV = BytesOf(vertical);
        std::vector<u8> const flippedH = BytesOf(horizontal);
        for (u32 y = 0; y < 3; ++y)
        {
            for (u32 x = 0; x < 3; ++x)
            {
                // A vertical flip keeps x and takes row 2 - y; a horizontal one keeps y and takes
                // column 2 - x.
                EXPECT_EQ(pixelAt(flippedV, x, y), pixelAt(source, x, 2 - y)) << u32(format);
                EXPECT_EQ(pixelAt(flippedH, x, y), pixelAt(source, 2 - x, y)) << u32(format);
            }
        }
    }

    std::vector<u8> const row = Counting(4);
    // A single row has nothing to swap vertically, and a single column nothing horizontally, so
    // both stay as they were.
    Image single(4, 1, PixelFormat::R8, SpanOf(row));
    single.FlipVertical();
    EXPECT_EQ(BytesOf(single), row);
    Image column(1, 4, PixelFormat::R8, SpanOf(row));
    column.FlipHorizontal();
    EXPECT_EQ(BytesOf(column), row);
    // With an even number of rows there is no middle one: rows {1, 2} and {3, 4} trade places.
    Image even(2, 2, PixelFormat::R8, SpanOf(row));
    even.FlipVertical();
    EXPECT_EQ(BytesOf(even), (std::vector<u8>{3, 4, 1, 2}));
}

TEST(ImageConvertFormat, CarriesColourOnlyWhereBothSidesSpeakIt)
{
    Image source(2, 1, PixelFormat::RGBA8, SpanOf(Counting(8)));
    source.SetColorSpace(ImageColorSpace::Linear);

    // Red and blue trade places in each pixel. The result is Srgb although the source was set to
    // Linear, so a real conversion does not carry the colour space over.
    Image const swapped = source.ConvertFormat(PixelFormat::BGRA8);
    EXPECT_EQ(BytesOf(swapped), (std::vector<u8>{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(swapped.ColorSpace(), ImageColorSpace::Srgb);

    // Converting to the same format acts as a copy: the bytes and the colour space stay, but the
    // result has its own instance id.
    Image const same = source.ConvertFormat(PixelFormat::RGBA8);
    EXPECT_EQ(BytesOf(same), BytesOf(source));
    EXPECT_EQ(same.ColorSpace(), ImageColorSpace::Linear);
    EXPECT_NE(same.InstanceId(), source.InstanceId());

    // R8 keeps the green bytes, 2 and 6. R16F cannot take a colour, so its two pixels of two bytes
    // stay zero.
    EXPECT_EQ(BytesOf(source.ConvertFormat(PixelFormat::R8)), (std::vector<u8>{2, 6}));
    EXPECT_EQ(BytesOf(source.ConvertFormat(PixelFormat::R16F)), std::vector<u8>(4, 0));

    // The bytes are 1.0f, low byte first. R32F reads as opaque black, and that is what arrives in
    // RGBA8.
    Image const floats(1, 1, PixelFormat::R32F, SpanOf(std::vector<u8>{0, 0, 0x80, 0x3F}));
    EXPECT_EQ(BytesOf(floats.ConvertFormat(PixelFormat::RGBA8)), (std::vector<u8>{0, 0, 0, 255}));
}

} // namespace
} // namespace foundation::image
