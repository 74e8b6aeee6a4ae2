/*
 * Checks the screenshot path from raw pixel conversion up to the PNG on disk. The
 * ScreenshotConversion tests call static helpers such as UnpackRows and TurnBack on small
 * hand-made inputs, without a device. The fixture tests then drive one capture object through
 * Request, Record and Complete on the null device: Request arms it with a path, Record turns the
 * armed request into a recorded copy, and Complete, called once the device is idle, writes the
 * file and fills an image. Captured pixels there are all zero, so those tests prove sizes, states,
 * buffers and log lines, while the conversion tests prove byte values.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Graphics/FakeWindow.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/Image.h"
#include "Support/LogCapture.h"
#include "Support/StdText.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::rhi::capture
{
namespace
{

using core::ContentRotation;

TEST(ScreenshotConversion, RowPitchRoundsUpTo256Bytes)
{
    // 1366 pixels of 4 bytes are 5464 bytes, which rounds up to 22 x 256 = 5632.
    EXPECT_EQ(ScreenshotCapture::RowPitch(1366, TextureFormat::BGRA8Unorm), 5632u);
    // 64 x 4 is exactly 256, so a row that already fits must not gain another 256 bytes.
    EXPECT_EQ(ScreenshotCapture::RowPitch(64, TextureFormat::RGBA8Unorm), 256u);
    // Half-float pixels take 8 bytes: 33 x 8 = 264, just past one step, gives 512.
    EXPECT_EQ(ScreenshotCapture::RowPitch(33, TextureFormat::RGBA16Float), 512u);
}

TEST(ScreenshotConversion, OnlyEightBitRgbaBgraAndHalfFloatCanBeCaptured)
{
    // Walks the whole enum by number, so a format added later is expected to be refused until it
    // is listed in `expected`. The number is streamed on failure because the loop gives no other
    // hint of which format broke.
    for (u32 value = 0; value < kTextureFormatCount; ++value)
    {
        TextureFormat const format = TextureFormat(value);
        bool const expected = format == TextureFormat::RGBA8Unorm || format == TextureFormat::RGBA8UnormSrgb ||
                              format == TextureFormat::BGRA8Unorm || format == TextureFormat::BGRA8UnormSrgb ||
                              format == TextureFormat::RGBA16Float;
        EXPECT_EQ(ScreenshotCapture::CanCapture(format), expected) << value;
    }
    EXPECT_TRUE(ScreenshotCapture::IsBgra(TextureFormat::BGRA8UnormSrgb));
    EXPECT_FALSE(ScreenshotCapture::IsBgra(TextureFormat::RGBA8Unorm));
}

TEST(ScreenshotConversion, UnpackReadsPaddedRowsIntoPackedRgba)
{
    // Two rows of two BGRA pixels, each row padded to 12 bytes.
    u8 const source[] = {1, 2,  3,  4,  5,  6,  7,  8,  0xEE, 0xEE, 0xEE, 0xEE,
                         9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
    u8 out[16] = {};
    // The 12 is the row pitch in bytes, of which 2 x 4 = 8 carry pixels. If the pitch were
    // ignored, the 0xEE filler would turn up in the second output row. For BGRA the first and
    // third bytes trade places and alpha stays: 1, 2, 3, 4 becomes 3, 2, 1, 4.
    ScreenshotCapture::UnpackRows(source, 12, 2, 2, TextureFormat::BGRA8Unorm, Span<u8>(out, 16));
    u8 const swapped[] = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(std::vector<u8>(out, out + 16), std::vector<u8>(swapped, swapped + 16));

    // The same bytes read as RGBA are copied in order with just the padding dropped. The sRGB
    // variant gets no curve applied, since its stored bytes are already encoded. `out` is reused,
    // so all 16 bytes have to be overwritten.
    ScreenshotCapture::UnpackRows(source, 12, 2, 2, TextureFormat::RGBA8UnormSrgb, Span<u8>(out, 16));
    u8 const copied[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(std::vector<u8>(out, out + 16), std::vector<u8>(copied, copied + 16));
}

TEST(ScreenshotConversion, HalfFloatColourIsSrgbEncodedAndClampedButAlphaIsNot)
{
    // Half floats: 0.5, 1.0, 2.0 (clamped), alpha 0.5; then 0, -1 (clamped), 0.001, alpha 1.
    u16 const halves[] = {0x3800, 0x3C00, 0x4000, 0x3800, 0x0000, 0xBC00, 0x1419, 0x3C00};
    u8 out[8] = {};
    ScreenshotCapture::UnpackRows(reinterpret_cast<u8 const*>(halves), 16, 2, 1, TextureFormat::RGBA16Float,
                                  Span<u8>(out, 8));
    // Linear 0.5 encodes to 1.055 x 0.5^(1/2.4) - 0.055 = 0.735, and 0.735 x 255 rounds to 188.
    EXPECT_EQ(out[0], 188);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 255);
    // Alpha is scaled without the curve: 0.5 x 255 = 127.5 rounds up to 128. Encoded like a colour
    // it would have been 188.
    EXPECT_EQ(out[3], 128);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0);
    // The result is 0.0129 x 255 = 3.29, rounded to 3. The power part of the curve is not valid
    // this close to zero, so the small value checks that the linear branch is taken.
    EXPECT_EQ(out[6], 3); // the linear part of the curve: 12.92 x 0.001
    EXPECT_EQ(out[7], 255);
}

// Reduces an RGBA picture to the red byte of each pixel, which the rotation test uses as a pixel
// id. The expected lists can then be read as pixel positions, row by row.
std::vector<u8> Ids(core::Array<u8> const& rgba)
{
    std::vector<u8> ids;
    for (usize i = 0; i < rgba.Size(); i += 4)
        ids.push_back(rgba[i]);
    return ids;
}

TEST(ScreenshotConversion, TurnBackStandsThePictureUpright)
{
    // 3 x 2 pixels whose red channel is y * 3 + x.
    std::vector<u8> picture;
    // The ids form the rows 0 1 2 and 3 4 5. `source` below is a view of this vector, so the
    // vector must not grow once the span is made.
    for (u8 id = 0; id < 6; ++id)
        picture.insert(picture.end(), {id, 0, 0, 255});
    Span<u8 const> const source(picture.data(), picture.size());
    core::IAllocator& allocator = core::DefaultAllocator();

    EXPECT_EQ(Ids(ScreenshotCapture::TurnBack(source, 3, 2, ContentRotation::Rotate0, allocator)),
              (std::vector<u8>{0, 1, 2, 3, 4, 5}));
    // One and three quarter turns give a 2 x 3 picture.
    EXPECT_EQ(Ids(ScreenshotCapture::TurnBack(source, 3, 2, ContentRotation::Rotate90, allocator)),
              (std::vector<u8>{2, 5, 1, 4, 0, 3}));
    EXPECT_EQ(Ids(ScreenshotCapture::TurnBack(source, 3, 2, ContentRotation::Rotate180, allocator)),
              (std::vector<u8>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(Ids(ScreenshotCapture::TurnBack(source, 3, 2, ContentRotation::Rotate270, allocator)),
              (std::vector<u8>{3, 0, 4, 1, 5, 2}));

    // A quarter turn back and three more return the original.
    core::Array<u8> const once = ScreenshotCapture::TurnBack(source, 3, 2, ContentRotation::Rotate90, allocator);
    // The size passed in is that of the input picture, so the already turned one goes in as 2 x 3.
    // Passing 3 x 2 again would split the rows in the wrong places.
    core::Array<u8> const back = ScreenshotCapture::TurnBack(Span<u8 const>(once.Data(), once.Size()), 2, 3,
                                                             ContentRotation::Rotate270, allocator);
    EXPECT_EQ(Ids(back), (std::vector<u8>{0, 1, 2, 3, 4, 5}));
}

using ::foundation::testing::LogCapture;

using ::foundation::testing::DecodedPng;
using ::foundation::testing::DecodePng;

// The null device with one render window, and a folder for the files.
class ScreenshotCaptureTest : public ::foundation::testing::TempFolderTest
{
protected:
    // The name is handed to the temp folder fixture, which provides m_folder to the tests below.
    ScreenshotCaptureTest() : ::foundation::testing::TempFolderTest("quoravel-screenshot") {}

    void SetUp() override
    {
        ::foundation::testing::TempFolderTest::SetUp();
        auto device = graphics::CreateNullGraphicsDevice(2);
        ASSERT_TRUE(device.HasValue());
        m_device = static_cast<core::UniquePtr<graphics::GraphicsDevice>&&>(device.Value());
    }
    void TearDown() override
    {
        // The capture's readback buffer belongs to the device, so it is released while the device
        // still exists; resetting m_device first would leave nothing to pass to Release. This also
        // runs after tests that recorded nothing or have already called Release themselves.
        m_capture.Release(*m_device->Raw());
        m_device.Reset();
        ::foundation::testing::TempFolderTest::TearDown();
    }

    // Returns an empty pointer when creation fails, so the calling test can stop with its own
    // ASSERT_TRUE. EXPECT is used here, as in Shoot, because the ASSERT macros need a function
    // that returns void.
    core::UniquePtr<graphics::RenderWindow> MakeWindow(graphics::testing::FakeWindow& window)
    {
        auto made = m_device->CreateRenderWindow(window, graphics::RenderWindowDesc{});
        EXPECT_TRUE(made.HasValue());
        return made.HasValue() ? static_cast<core::UniquePtr<graphics::RenderWindow>&&>(made.Value())
                               : core::UniquePtr<graphics::RenderWindow>();
    }

    // One frame with a shot of its back buffer, completed after the frame.
    ErrorCode Shoot(graphics::RenderWindow& window, std::string const& path, ContentRotation rotation,
                    image::Image& out)
    {
        graphics::FrameContext frame = window.BeginFrame();
        EXPECT_TRUE(frame.valid);
        // The request has to come before Record, which does nothing unless it is armed.
        m_capture.Request(::foundation::testing::View(path));
        frame.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        // Recorded into the frame's own encoder after the clear and before EndFrame, so the copy
        // is part of the same frame as the drawing it captures. ResourceState::RenderTarget names
        // the state the back buffer is in at this point.
        bool const recorded =
            m_capture.Record(*m_device->Raw(), *frame.encoder, frame.backbuffer, window.Swap()->Format(), frame.width,
                             frame.height, ResourceState::RenderTarget, 0, 0, rotation);
        EXPECT_TRUE(recorded);
        // Record uses up the request: the capture is no longer armed, but holds a recorded copy
        // until Complete.
        EXPECT_FALSE(m_capture.Armed());
        EXPECT_TRUE(m_capture.Recorded());
        window.EndFrame(frame);
        m_device->AdvanceFrame();
        // Complete reads memory that the device writes, so the submitted work has to be finished
        // first. Called earlier, it could read the buffer before the copy has landed.
        m_device->Raw()->WaitIdle();
        return m_capture.Complete(*m_device->Raw(), core::DefaultAllocator(), out);
    }

    core::UniquePtr<graphics::GraphicsDevice> m_device;
    ScreenshotCapture m_capture;
};

TEST_F(ScreenshotCaptureTest, BackBufferIsWrittenAsAnRgbaPngOfItsSize)
{
    graphics::testing::FakeWindow window(64, 48);
    auto renderWindow = MakeWindow(window);
    ASSERT_TRUE(renderWindow);
    // Created before the shot so that the message logged by Complete is caught.
    LogCapture log;
    image::Image picture;
    std::string const path = m_folder + "/frame.png";
    ASSERT_EQ(Shoot(*renderWindow, path, ContentRotation::Rotate0, picture), ErrorCode::Ok);
    // Complete has consumed the recorded copy, so the same object is ready for another Request.
    EXPECT_FALSE(m_capture.Recorded());

    DecodedPng const png = DecodePng(path);
    ASSERT_TRUE(png.loaded);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 48);
    EXPECT_EQ(png.channels, 4);
    EXPECT_FALSE(png.sixteenBit);
    // 64 x 48 x 4 = 12288 bytes, without row padding. The size is asserted first because the count
    // below would also match on an empty picture.
    ASSERT_EQ(png.pixels.size(), 64u * 48 * 4);
    // The null device's back buffer reads back as zero bytes, alpha included.
    EXPECT_EQ(std::count(png.pixels.begin(), png.pixels.end(), 0), std::ptrdiff_t(png.pixels.size()));

    // The image handed back through `out` has to agree with the file, since a caller may use it
    // without reading the PNG.
    EXPECT_EQ(picture.Width(), 64u);
    EXPECT_EQ(picture.Height(), 48u);
    EXPECT_EQ(picture.Format(), image::PixelFormat::RGBA8);
    ASSERT_EQ(picture.PixelData().Size(), 64u * 48 * 4);
    // ASSERT stops at the first wrong byte instead of reporting up to 12288 failures.
    for (u8 byte : picture.PixelData())
        ASSERT_EQ(byte, 0);

    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().category, "Screenshot");
    EXPECT_EQ(log.lines.back().level, core::LogLevel::Info);
    EXPECT_EQ(log.lines.back().message, "wrote '" + path + "' (64x48)");
}

TEST_F(ScreenshotCaptureTest, AQuarterTurnedSwapChainIsWrittenUpright)
{
    graphics::testing::FakeWindow window(108, 192);
    auto renderWindow = MakeWindow(window);
    ASSERT_TRUE(renderWindow);
    image::Image picture;
    std::string const path = m_folder + "/turned.png";
    // The window itself is not turned; the rotation is just what Shoot passes on to Record. A 108
    // x 192 back buffer then has to come out as 192 x 108, in the file as well as in the image.
    // The pixels are all zero here, so their order is covered by the TurnBack test.
    ASSERT_EQ(Shoot(*renderWindow, path, ContentRotation::Rotate90, picture), ErrorCode::Ok);
    DecodedPng const png = DecodePng(path);
    ASSERT_TRUE(png.loaded);
    EXPECT_EQ(png.width, 192);
    EXPECT_EQ(png.height, 108);
    EXPECT_EQ(picture.Width(), 192u);
}

TEST_F(ScreenshotCaptureTest, SeveralShotsAreNumberedAndShareTheReadbackBuffer)
{
    graphics::testing::FakeWindow window(32, 16);
    auto renderWindow = MakeWindow(window);
    ASSERT_TRUE(renderWindow);
    ScreenshotOptions options;
    std::string const stem = m_folder + "/shot.png";
    // The options hold UTF-8 text as char8_t, hence the casts between it and the char strings used
    // by the test and the file system.
    options.path = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(stem.c_str()));
    options.count = 3;
    for (u32 index = 0; index < options.count; ++index)
    {
        core::BasicString<char8_t> const name = options.PathFor(index);
        std::string const path(reinterpret_cast<char const*>(name.Data()), name.Size());
        image::Image picture;
        ASSERT_EQ(Shoot(*renderWindow, path, ContentRotation::Rotate0, picture), ErrorCode::Ok);
        // Still one buffer after the second and third shot: a shot of the same size reuses the one
        // already made.
        EXPECT_EQ(m_device->Raw()->Counters().bufferCount, 1u);
    }
    for (char const* name : {"shot-0.png", "shot-1.png", "shot-2.png"})
    {
        DecodedPng const png = DecodePng(m_folder + "/" + name);
        EXPECT_TRUE(png.loaded) << name;
        EXPECT_EQ(png.width, 32) << name;
        EXPECT_EQ(png.height, 16) << name;
    }
    // With a count above 1 the plain name is never written, just the numbered ones.
    EXPECT_FALSE(std::filesystem::exists(stem));
    // A row of 32 x 4 = 128 bytes is padded to 256, times 16 rows gives 4096 bytes.
    EXPECT_EQ(m_device->Raw()->Counters().bufferBytes, 256u * 16);

    // A larger back buffer replaces the buffer; Release hands it back.
    window.SetSize(128, 16);
    // Resizes the swap chain to the new window size, so that the next back buffer is 128 pixels
    // wide.
    renderWindow->CheckResize();
    image::Image picture;
    ASSERT_EQ(Shoot(*renderWindow, m_folder + "/wide.png", ContentRotation::Rotate0, picture), ErrorCode::Ok);
    EXPECT_EQ(m_device->Raw()->Counters().bufferCount, 1u);
    // 128 x 4 = 512 bytes a row needs no padding, times 16 rows gives 8192. The count stays at 1,
    // so the smaller buffer was destroyed and not kept beside the new one.
    EXPECT_EQ(m_device->Raw()->Counters().bufferBytes, 512u * 16);
    m_capture.Release(*m_device->Raw());
    EXPECT_EQ(m_device->Raw()->Counters().bufferCount, 0u);
}

TEST_F(ScreenshotCaptureTest, NothingIsRecordedUnlessArmedWithAUsableBackBuffer)
{
    graphics::testing::FakeWindow window(16, 16);
    auto renderWindow = MakeWindow(window);
    ASSERT_TRUE(renderWindow);
    graphics::FrameContext frame = renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    Device& device = *m_device->Raw();
    LogCapture log;

    // Not armed: Record returns false and logs nothing, so a render loop may call it each frame
    // without filling the log.
    EXPECT_FALSE(m_capture.Record(device, *frame.encoder, frame.backbuffer, TextureFormat::BGRA8Unorm, 16, 16,
                                  ResourceState::RenderTarget, 0, 0, ContentRotation::Rotate0));
    EXPECT_TRUE(log.lines.empty());

    m_capture.Request(u8"unused.png");
    EXPECT_TRUE(m_capture.Armed());
    EXPECT_TRUE(m_capture.Path() == core::BasicStringView<char8_t>(u8"unused.png"));
    // An armed request with no back buffer fails with a log line and is dropped. It would
    // otherwise be retried, and logged, on every later frame.
    EXPECT_FALSE(m_capture.Record(device, *frame.encoder, nullptr, TextureFormat::BGRA8Unorm, 16, 16,
                                  ResourceState::RenderTarget, 0, 0, ContentRotation::Rotate0));
    EXPECT_FALSE(m_capture.Armed());

    m_capture.Request(u8"unused.png");
    // R32Float is a real format but not one that CanCapture accepts, so this request is refused
    // too and leaves nothing recorded.
    EXPECT_FALSE(m_capture.Record(device, *frame.encoder, frame.backbuffer, TextureFormat::R32Float, 16, 16,
                                  ResourceState::RenderTarget, 0, 0, ContentRotation::Rotate0));
    EXPECT_FALSE(m_capture.Recorded());
    // The frame was begun by hand, so it is ended even though none of the captures were recorded.
    renderWindow->EndFrame(frame);

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].message, "no backbuffer to capture");
    // The number in the message is the numeric value of the format, so inserting an enumerator
    // before R32Float changes this text.
    EXPECT_EQ(log.lines[1].message, "backbuffer format 14 is not an 8-bit RGBA/BGRA surface");
    EXPECT_EQ(log.lines[1].level, core::LogLevel::Error);
    EXPECT_EQ(log.lines[1].category, "Screenshot");
    // Both refusals happen before a readback buffer is created.
    EXPECT_EQ(device.Counters().bufferCount, 0u);

    image::Image picture;
    // Completing without a recorded copy is an error of its own, and it leaves the output image
    // empty.
    EXPECT_EQ(m_capture.Complete(device, core::DefaultAllocator(), picture), ErrorCode::Internal);
    EXPECT_TRUE(picture.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists("unused.png"));
}

TEST_F(ScreenshotCaptureTest, AnUnwritablePathIsReportedAndTheCaptureGoesIdle)
{
    graphics::testing::FakeWindow window(8, 8);
    auto renderWindow = MakeWindow(window);
    ASSERT_TRUE(renderWindow);
    LogCapture log;
    image::Image picture;
    // Neither folder exists and Complete does not create them, so opening the file fails after the
    // pixels have been read back.
    std::string const path = m_folder + "/missing/folder/shot.png";
    EXPECT_EQ(Shoot(*renderWindow, path, ContentRotation::Rotate0, picture), ErrorCode::Unknown);
    // A failed write still ends the capture. The same shot is not tried again, and a new Request
    // starts from a clean state.
    EXPECT_FALSE(m_capture.Recorded());
    EXPECT_FALSE(m_capture.Armed());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().message, "could not write '" + path + "'");
    EXPECT_EQ(log.lines.back().level, core::LogLevel::Error);
}

} // namespace
} // namespace foundation::rhi::capture
