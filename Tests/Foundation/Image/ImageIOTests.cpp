// The BMP and JPEG readers too, for the files of those kinds.
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/ImageIO.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::image
{
using core::ErrorCode;
using core::usize;
} // namespace foundation::image
namespace foundation::image
{
namespace
{

using ::foundation::testing::View;

// Fixture for the tests below. They build each output path from m_folder, which comes from
// TempFolderTest, so no fixed location is written to.
class SaveImageTest : public ::foundation::testing::TempFolderTest
{
protected:
    SaveImageTest() : ::foundation::testing::TempFolderTest("quoravel-image") {}

    // Returns at most count bytes from the start of the file. The resize to gcount drops what was
    // not read, so a missing or too short file gives a shorter vector and fails the comparison,
    // instead of being padded with zeros.
    static std::vector<unsigned char> Head(std::string const& path, usize count)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> bytes(count);
        file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(count));
        bytes.resize(usize(file.gcount()));
        return bytes;
    }
};

TEST_F(SaveImageTest, WritesEachFileFormatWithItsSignature)
{
    // 4 x 4 pixels of two channels are 32 bytes, exactly what RG8 needs.
    std::vector<u8> pixels(4 * 4 * 2, 100);
    Image const image(4, 4, PixelFormat::RG8, core::Span<u8 const>(pixels.data(), pixels.size()));
    struct Case
    {
        io::ImageFileFormat format;
        char const* name;
        std::vector<unsigned char> signature;
    };
    // The list lengths differ, and each one's size decides how many bytes Head reads back: four
    // for PNG, two for JPEG and BMP.
    Case const cases[] = {
        {io::ImageFileFormat::PNG, "a.png", {0x89, 'P', 'N', 'G'}},
        {io::ImageFileFormat::JPEG, "a.jpg", {0xFF, 0xD8}},
        {io::ImageFileFormat::BMP, "a.bmp", {'B', 'M'}},
    };
    for (Case const& test : cases)
    {
        std::string const path = m_folder + "/" + test.name;
        ASSERT_EQ(io::SaveImage(image, View(path), test.format, 90), ErrorCode::Ok) << test.name;
        EXPECT_EQ(Head(path, test.signature.size()), test.signature) << test.name;
    }
}

TEST_F(SaveImageTest, PngsDecodeToTheSamePixelsForEveryChannelCount)
{
    // Widths whose rows are not a multiple of four bytes catch a wrong stride.
    for (PixelFormat format : {PixelFormat::R8, PixelFormat::RG8, PixelFormat::RGB8, PixelFormat::RGBA8})
    {
        u32 const channels = ChannelCount(format);
        SCOPED_TRACE(channels);
        // Five pixels make rows of 5, 10, 15 and 20 bytes for one to four channels, so only the
        // RGBA8 row is a multiple of four.
        u32 const width = 5;
        u32 const height = 3;
        std::vector<u8> pixels(width * height * channels);
        // The step 7 is odd, so values repeat only after 256 bytes. The largest buffer here has 5
        // x 3 x 4 = 60, so every byte is distinct even though the values wrap, and a swapped or
        // shifted byte shows.
        for (usize i = 0; i < pixels.size(); ++i)
            pixels[i] = u8(i * 7 + 1);
        Image const image(width, height, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        std::string const path = m_folder + "/channels-" + std::to_string(channels) + ".png";
        ASSERT_EQ(io::SaveImage(image, View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Ok);

        ::foundation::testing::DecodedPng const png = ::foundation::testing::DecodePng(path);
        ASSERT_TRUE(png.loaded);
        EXPECT_EQ(png.width, int(width));
        EXPECT_EQ(png.height, int(height));
        // The file must hold as many channels as the image had; widening to RGB or RGBA would fail
        // here.
        EXPECT_EQ(png.channels, int(channels));
        EXPECT_FALSE(png.sixteenBit);
        // Comparing the vectors checks the byte count as well as the values.
        EXPECT_EQ(png.pixels, pixels);
    }
}

// stb_image reads the BMP back exactly (one or two channels as grey from the
// first) and the JPEG close to the gradient it was given, more closely the
// higher the quality.
TEST_F(SaveImageTest, BmpsAndJpegsDecodeToThePixelsWritten)
{
    // BMP rows are padded to four bytes. Seven pixels of three channels take 21 bytes, so each
    // stored row needs three bytes of padding that must not turn up in the pixels.
    u32 const width = 7;
    u32 const height = 5;
    for (PixelFormat format : {PixelFormat::R8, PixelFormat::RG8, PixelFormat::RGB8, PixelFormat::RGBA8})
    {
        u32 const channels = ChannelCount(format);
        SCOPED_TRACE(channels);
        std::vector<u8> pixels(width * height * channels);
        for (usize i = 0; i < pixels.size(); ++i)
            pixels[i] = u8(i * 11 + 3);
        Image const image(width, height, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        std::string const path = m_folder + "/channels-" + std::to_string(channels) + ".bmp";
        ASSERT_EQ(io::SaveImage(image, View(path), io::ImageFileFormat::BMP, 90), ErrorCode::Ok);
        ::foundation::testing::DecodedPng const bmp = ::foundation::testing::DecodePng(path);
        ASSERT_TRUE(bmp.loaded);
        // The size and channel checks are fatal because the loop below indexes the decoded bytes
        // by them.
        ASSERT_EQ(bmp.width, int(width));
        ASSERT_EQ(bmp.height, int(height));
        // One, two and three channels all come back as three; only RGBA8 keeps its fourth.
        int const stored = channels == 4 ? 4 : 3;
        ASSERT_EQ(bmp.channels, stored);
        // Below three channels each stored channel must equal the first source channel. For RG8,
        // pixel 3 is compared with source byte 6 three times, and the second channel is lost. For
        // RGB8, pixel 3 channel 1 is compared with source byte 10.
        for (usize p = 0; p < usize(width) * height; ++p)
            for (int c = 0; c < stored; ++c)
                ASSERT_EQ(bmp.pixels[p * usize(stored) + usize(c)], pixels[p * channels + (channels < 3 ? 0 : usize(c))])
                    << "pixel " << p << " channel " << c;
    }

    // A smooth RGB gradient, which JPEG keeps well at a high quality.
    u32 const side = 32;
    std::vector<u8> gradient(side * side * 3);
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x)
        {
            // The largest coordinate is 31, and 31 x 8 = 248 still fits in a byte. A wrap would
            // put a hard edge in the gradient, which JPEG keeps badly.
            u8* const pixel = &gradient[(y * side + x) * 3];
            pixel[0] = u8(x * 8);
            pixel[1] = u8(y * 8);
            pixel[2] = u8(128);
        }
    Image const image(side, side, PixelFormat::RGB8, core::Span<u8 const>(gradient.data(), gradient.size()));
    // Above any possible mean error, which is at most 255, so the first quality passes its
    // comparison.
    double previousError = 1e9;
    // The order must stay ascending, since each pass compares its error with that of the quality
    // before it.
    for (int quality : {10, 60, 100})
    {
        std::string const path = m_folder + "/q" + std::to_string(quality) + ".jpg";
        ASSERT_EQ(io::SaveImage(image, View(path), io::ImageFileFormat::JPEG, quality), ErrorCode::Ok);
        ::foundation::testing::DecodedPng const jpeg = ::foundation::testing::DecodePng(path);
        ASSERT_TRUE(jpeg.loaded);
        ASSERT_EQ(jpeg.width, int(side));
        ASSERT_EQ(jpeg.height, int(side));
        ASSERT_EQ(jpeg.channels, 3);
        double error = 0.0;
        // Sums the absolute differences as ints, so that a negative one does not wrap. The
        // division below makes it the mean error per byte.
        for (usize i = 0; i < gradient.size(); ++i)
            error += std::abs(int(jpeg.pixels[i]) - int(gradient[i]));
        error /= double(gradient.size());
        EXPECT_LT(error, previousError) << "quality " << quality;
        previousError = error;
    }
    // After the loop this holds the error at quality 100.
    EXPECT_LT(previousError, 2.0);
}

TEST_F(SaveImageTest, RefusesEmptyImagesAndUnwritablePaths)
{
    std::string const path = m_folder + "/empty.png";
    EXPECT_EQ(io::SaveImage(Image(), View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Unknown);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Four bytes cover one pixel of every format used below except RGBA16F, which needs eight.
    // That image is still not empty, so its refusal comes from the format.
    std::vector<u8> pixels(4, 1);
    Image const pixel(1, 1, PixelFormat::RGBA8, core::Span<u8 const>(pixels.data(), pixels.size()));
    // The folders of this path do not exist, and a save is expected to fail rather than create
    // them.
    EXPECT_EQ(io::SaveImage(pixel, View(m_folder + "/no/such/dir.png"), io::ImageFileFormat::PNG, 90),
              ErrorCode::Unknown);
    EXPECT_EQ(io::SaveImage(pixel, View(path), io::ImageFileFormat(7), 90), ErrorCode::Unknown);

    // The writer would store blue first as red, and floats as bytes.
    for (PixelFormat format : {PixelFormat::BGRA8, PixelFormat::BGR8, PixelFormat::RGBA16F, PixelFormat::R16})
    {
        Image const other(1, 1, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        EXPECT_EQ(io::SaveImage(other, View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Unknown) << u32(format);
    }
    // The empty image, the unknown file format and the four pixel formats all used this path, so
    // none of those refusals may leave a file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace foundation::image
