// The files the writer makes, read back by Pillow (python3-pil), a decoder
// that shares no code with the writer.
#include "Foundation/Image/ImageIO.h"
#include "Support/CommandOutput.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace foundation::image
{
namespace
{

using core::ErrorCode;
using core::usize;
using ::foundation::testing::View;

struct PillowImage
{
    bool loaded = false;
    std::string mode;
    int width = 0;
    int height = 0;
    std::vector<int> bytes;
};

class SaveImagePillowTest : public ::foundation::testing::TempFolderTest
{
protected:
    SaveImagePillowTest() : ::foundation::testing::TempFolderTest("quoravel-image-pil") {}

    void SetUp() override
    {
        if (access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import PIL.Image' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "python3-pil is not installed";
    }

    // Pillow's mode, size and raw bytes in its own channel order.
    PillowImage Read(std::string const& path)
    {
        std::string const script = m_folder + "/read.py";
        std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                                 "im = Image.open(sys.argv[1]); im.load()\n"
                                 "print(im.format, im.mode, im.width, im.height)\n"
                                 "print(' '.join(str(b) for b in im.tobytes()))\n";
        std::string const command = "/usr/bin/python3 " + script + " '" + path + "'";
        PillowImage result;
        ::foundation::testing::CommandOutput const run = ::foundation::testing::RunCommand(command);
        if (!run.Succeeded())
            return result;
        std::istringstream in(run.text);
        std::string format;
        in >> format >> result.mode >> result.width >> result.height;
        int value = 0;
        while (in >> value)
            result.bytes.push_back(value);
        result.loaded = !in.bad();
        return result;
    }
};

// Exact for the lossless formats. One and two channels are grey in a PNG
// (the second is alpha); a BMP holds no grey, so grey comes back in all three
// colours, and only four channels keep their alpha there.
TEST_F(SaveImagePillowTest, LosslessFilesReadBackExactlyInPillowsModes)
{
    struct Case
    {
        PixelFormat format;
        io::ImageFileFormat file;
        char const* mode;
    };
    Case const cases[] = {
        {PixelFormat::R8, io::ImageFileFormat::PNG, "L"},     {PixelFormat::RG8, io::ImageFileFormat::PNG, "LA"},
        {PixelFormat::RGB8, io::ImageFileFormat::PNG, "RGB"}, {PixelFormat::RGBA8, io::ImageFileFormat::PNG, "RGBA"},
        {PixelFormat::R8, io::ImageFileFormat::BMP, "RGB"},   {PixelFormat::RG8, io::ImageFileFormat::BMP, "RGB"},
        {PixelFormat::RGB8, io::ImageFileFormat::BMP, "RGB"}, {PixelFormat::RGBA8, io::ImageFileFormat::BMP, "RGBA"},
    };
    // Odd width: BMP rows pad to four bytes, PNG rows do not.
    u32 const width = 7;
    u32 const height = 3;
    int index = 0;
    for (Case const& test : cases)
    {
        u32 const channels = ChannelCount(test.format);
        SCOPED_TRACE(std::string(test.mode) + " from " + std::to_string(channels) + " channels, file " +
                     std::to_string(u32(test.file)));
        std::vector<u8> pixels(width * height * channels);
        for (usize i = 0; i < pixels.size(); ++i)
            pixels[i] = u8(i * 37 + 5);
        Image const image(width, height, test.format, core::Span<u8 const>(pixels.data(), pixels.size()));
        std::string const path = m_folder + "/case-" + std::to_string(index++) +
                                 (test.file == io::ImageFileFormat::PNG ? ".png" : ".bmp");
        ASSERT_EQ(io::SaveImage(image, View(path), test.file, 90), ErrorCode::Ok);
        PillowImage const read = Read(path);
        ASSERT_TRUE(read.loaded);
        EXPECT_EQ(read.mode, test.mode);
        EXPECT_EQ(read.width, int(width));
        EXPECT_EQ(read.height, int(height));
        usize const stored = read.mode.size();
        ASSERT_EQ(read.bytes.size(), usize(width) * height * stored);
        for (usize p = 0; p < usize(width) * height; ++p)
            for (usize c = 0; c < stored; ++c)
            {
                usize const source = channels >= 3 || test.file == io::ImageFileFormat::PNG ? c : 0;
                ASSERT_EQ(read.bytes[p * stored + c], int(pixels[p * channels + source]))
                    << "pixel " << p << " channel " << c;
            }
    }
}

// A JPEG of a smooth picture comes back close at a high quality, in red,
// green, blue order (red and blue kept apart on purpose). The JPEG writer
// always stores colour, so grey comes back as three equal channels.
TEST_F(SaveImagePillowTest, JpegsReadBackCloseInTheirChannelOrder)
{
    u32 const side = 32;
    for (PixelFormat format : {PixelFormat::R8, PixelFormat::RGB8})
    {
        u32 const channels = ChannelCount(format);
        SCOPED_TRACE(channels);
        std::vector<u8> pixels(side * side * channels);
        for (u32 y = 0; y < side; ++y)
            for (u32 x = 0; x < side; ++x)
            {
                u8* const pixel = &pixels[(y * side + x) * channels];
                pixel[0] = u8(40 + x * 5);
                if (channels == 3)
                {
                    pixel[1] = u8(90 + y * 3);
                    pixel[2] = u8(230 - x * 4);
                }
            }
        Image const image(side, side, format, core::Span<u8 const>(pixels.data(), pixels.size()));
        std::string const path = m_folder + "/smooth-" + std::to_string(channels) + ".jpg";
        ASSERT_EQ(io::SaveImage(image, View(path), io::ImageFileFormat::JPEG, 95), ErrorCode::Ok);
        PillowImage const read = Read(path);
        ASSERT_TRUE(read.loaded);
        EXPECT_EQ(read.mode, "RGB");
        EXPECT_EQ(read.width, int(side));
        EXPECT_EQ(read.height, int(side));
        ASSERT_EQ(read.bytes.size(), usize(side) * side * 3);
        double error = 0.0;
        for (usize i = 0; i < read.bytes.size(); ++i)
            error += std::abs(read.bytes[i] - int(pixels[i / 3 * channels + (channels == 3 ? i % 3 : 0)]));
        EXPECT_LT(error / double(read.bytes.size()), 2.0);
    }
}

} // namespace
} // namespace foundation::image
