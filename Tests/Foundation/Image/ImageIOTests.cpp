#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/ImageIO.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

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

class SaveImageTest : public ::foundation::testing::TempFolderTest
{
protected:
    SaveImageTest() : ::foundation::testing::TempFolderTest("quoravel-image") {}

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
    std::vector<u8> pixels(4 * 4 * 2, 100);
    Image const image(4, 4, PixelFormat::RG8, core::Span<u8 const>(pixels.data(), pixels.size()));
    struct Case
    {
        io::ImageFileFormat format;
        char const* name;
        std::vector<unsigned char> signature;
    };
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
        u32 const width = 5;
        u32 const height = 3;
        std::vector<u8> pixels(width * height * channels);
        for (usize i = 0; i < pixels.size(); ++i)
            pixels[i] = u8(i * 7 + 1);
        Image const image(width, height, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        std::string const path = m_folder + "/channels-" + std::to_string(channels) + ".png";
        ASSERT_EQ(io::SaveImage(image, View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Ok);

        ::foundation::testing::DecodedPng const png = ::foundation::testing::DecodePng(path);
        ASSERT_TRUE(png.loaded);
        EXPECT_EQ(png.width, int(width));
        EXPECT_EQ(png.height, int(height));
        EXPECT_EQ(png.channels, int(channels));
        EXPECT_FALSE(png.sixteenBit);
        EXPECT_EQ(png.pixels, pixels);
    }
}

TEST_F(SaveImageTest, RefusesEmptyImagesAndUnwritablePaths)
{
    std::string const path = m_folder + "/empty.png";
    EXPECT_EQ(io::SaveImage(Image(), View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Unknown);
    EXPECT_FALSE(std::filesystem::exists(path));

    std::vector<u8> pixels(4, 1);
    Image const pixel(1, 1, PixelFormat::RGBA8, core::Span<u8 const>(pixels.data(), pixels.size()));
    EXPECT_EQ(io::SaveImage(pixel, View(m_folder + "/no/such/dir.png"), io::ImageFileFormat::PNG, 90),
              ErrorCode::Unknown);
    EXPECT_EQ(io::SaveImage(pixel, View(path), io::ImageFileFormat(7), 90), ErrorCode::Unknown);

    // The writer would store blue first as red, and floats as bytes.
    for (PixelFormat format : {PixelFormat::BGRA8, PixelFormat::BGR8, PixelFormat::RGBA16F, PixelFormat::R16})
    {
        Image const other(1, 1, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        EXPECT_EQ(io::SaveImage(other, View(path), io::ImageFileFormat::PNG, 90), ErrorCode::Unknown) << u32(format);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace foundation::image
