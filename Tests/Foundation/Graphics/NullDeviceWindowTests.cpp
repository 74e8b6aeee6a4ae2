// The null device on a real shell window (Xvfb in CI): the path a headless
// player takes with "--null-gpu", from the command line to the PNG files.
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Shell/Sdl/ShellTestSupport.h"
#include "Support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::graphics
{
namespace
{

// Builds an argument array whose pointers reach into the given strings, so the vector must stay
// alive and unchanged while the result is used. No closing null entry is added; callers pass the
// size as the count.
std::vector<char*> Arguments(std::vector<std::string>& texts)
{
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    return argv;
}

// Gives each test a temporary folder and a shell with a main window. The device and render window
// appear only when the test calls Open, because the command line decides which back end is used.
class NullDeviceOnAShellWindow : public ::foundation::testing::TempFolderTest
{
protected:
    NullDeviceOnAShellWindow() : ::foundation::testing::TempFolderTest("quoravel-null-window") {}

    void SetUp() override
    {
        ::foundation::testing::TempFolderTest::SetUp();
        m_shell = shell::testing::CreateTestShell(shell::testing::TestWindowSettings());
        QUORAVEL_REQUIRE_MAIN_WINDOW(m_shell);
        m_shell->ProcessEvents();
    }
    void TearDown() override
    {
        // Released in reverse order of creation: the render window uses both the device and the
        // shell's window, so it goes first and the shell last. Doing it here, and not leaving it
        // to the destructors, also puts it ahead of the base fixture's own teardown.
        m_renderWindow.Reset();
        m_device.Reset();
        m_shell.Reset();
        ::foundation::testing::TempFolderTest::TearDown();
    }

    // The device and the main window's render window, as the player makes them.
    void Open(std::vector<std::string> arguments)
    {
        // The pointers reach into the by-value parameter, which lives until Open returns.
        std::vector<char*> argv = Arguments(arguments);
        GraphicsDeviceDesc desc;
        // The default handed in is Vulkan, so getting Null proves that the flag on the command
        // line was read.
        desc.backend = SelectBackendFromArguments(int(argv.size()), argv.data(), BackendType::Vulkan);
        ASSERT_EQ(desc.backend, BackendType::Null);
        auto device = CreateGraphicsDevice(desc);
        ASSERT_TRUE(device.HasValue());
        // The cast to an rvalue reference moves ownership out of the result and into the fixture,
        // as std::move would.
        m_device = static_cast<core::UniquePtr<GraphicsDevice>&&>(device.Value());
        auto window = m_device->CreateRenderWindow(*m_shell->MainWindow(), RenderWindowDesc{});
        ASSERT_TRUE(window.HasValue());
        m_renderWindow = static_cast<core::UniquePtr<RenderWindow>&&>(window.Value());
    }

    core::UniquePtr<shell::IShell> m_shell;
    core::UniquePtr<GraphicsDevice> m_device;
    core::UniquePtr<RenderWindow> m_renderWindow;
};

TEST_F(NullDeviceOnAShellWindow, OpensARenderWindowAndCyclesItsFrames)
{
    Open({"player", "--null-gpu"});
    shell::IWindow& window = *m_shell->MainWindow();
    ASSERT_NE(m_renderWindow->Swap(), nullptr);
    EXPECT_EQ(m_renderWindow->Swap()->Width(), window.PixelWidth());
    EXPECT_EQ(m_renderWindow->Swap()->Height(), window.PixelHeight());
    EXPECT_TRUE(m_device->Adapter().name == core::BasicStringView<char8_t>(u8"Null Device"));

    // Six frames over two slots: frame k takes slot k % 2 and is use number k / 2 + 1 of it, so k
    // = 5 lands in slot 1 with fence value 3. The completed value has caught up as soon as
    // EndFrame returns.
    for (u32 k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        m_shell->ProcessEvents();
        m_renderWindow->CheckResize();
        FrameContext frame = m_renderWindow->BeginFrame();
        ASSERT_TRUE(frame.valid);
        EXPECT_EQ(frame.frameIndex, k % 2);
        EXPECT_EQ(frame.pool, m_renderWindow->FramePool(k % 2));
        EXPECT_EQ(frame.width, window.PixelWidth());
        frame.Clear(0.1f, 0.2f, 0.3f, 1.0f);
        m_renderWindow->EndFrame(frame);
        EXPECT_EQ(m_renderWindow->FenceValue(k % 2), k / 2 + 1);
        EXPECT_EQ(m_renderWindow->FrameFence(k % 2)->CompletedValue(), k / 2 + 1);
        // Moves on to the next slot; without it the following BeginFrame would stay on the same
        // one and the k % 2 checks would fail.
        m_device->AdvanceFrame();
    }
    // A Clear without any draw still costs one render pass, hence one for each of the six frames.
    EXPECT_EQ(m_device->Raw()->Counters().renderPasses, 6u);
}

TEST_F(NullDeviceOnAShellWindow, ShotsOfTheBackBufferAreNumberedPngsOfTheWindowsSize)
{
    std::string const path = m_folder + "/shot.png";
    // The same list feeds the back end choice and the screenshot options, so each reader has to
    // pass over the flags meant for the other.
    std::vector<std::string> arguments = {
        "player", "--null-gpu", "--screenshot", path, "--screenshot-frame", "2", "--screenshot-count", "3"};
    Open(arguments);
    // Open worked on its own copy of the strings, so the pointers are built again from this list.
    std::vector<char*> argv = Arguments(arguments);
    rhi::capture::ScreenshotOptions const options =
        rhi::capture::ScreenshotOptionsFromArguments(int(argv.size()), argv.data());
    ASSERT_TRUE(options.Requested());
    rhi::Device& device = *m_device->Raw();

    // One shot a frame from the due frame on, written once the frame is done.
    rhi::capture::ScreenshotCapture capture;
    u32 taken = 0;
    for (u64 frameNumber = 0; frameNumber < 8; ++frameNumber)
    {
        m_shell->ProcessEvents();
        FrameContext frame = m_renderWindow->BeginFrame();
        ASSERT_TRUE(frame.valid);
        frame.Clear(1.0f, 1.0f, 1.0f, 1.0f);
        // Due decides only when the first shot happens. Once taken is above 0, the following
        // frames are shot without asking, until taken reaches the requested count of 3.
        bool const shooting = taken < options.count && (taken > 0 || options.Due(frameNumber, 0.0f));
        if (shooting)
        {
            core::BasicString<char8_t> const name = options.PathFor(taken);
            capture.Request(name.View());
            // The copy goes into the frame's own encoder, so it has to be recorded after the Clear
            // and before EndFrame finishes that encoder.
            ASSERT_TRUE(capture.Record(device, *frame.encoder, frame.backbuffer, m_renderWindow->Swap()->Format(),
                                       frame.width, frame.height, rhi::ResourceState::RenderTarget, 0, 0,
                                       core::ContentRotation::Rotate0));
        }
        m_renderWindow->EndFrame(frame);
        m_device->AdvanceFrame();
        if (shooting)
        {
            // The copied pixels can be read only after the device has run the frame's commands, so
            // the wait stands between EndFrame and Complete.
            ASSERT_EQ(device.WaitIdle(), 0);
            image::Image picture;
            ASSERT_EQ(capture.Complete(device, core::DefaultAllocator(), picture), ErrorCode::Ok);
            // Also picks the next file number, as PathFor is given this value.
            ++taken;
        }
    }
    // Has to come while the device still exists; the buffer count of 0 at the end shows that the
    // capture kept nothing.
    capture.Release(device);
    ASSERT_EQ(taken, 3u);

    int const width = int(m_shell->MainWindow()->PixelWidth());
    int const height = int(m_shell->MainWindow()->PixelHeight());
    // With several shots the index goes in front of the extension, so shot.png becomes shot-0.png
    // to shot-2.png and the plain name is not written.
    for (char const* name : {"shot-0.png", "shot-1.png", "shot-2.png"})
    {
        SCOPED_TRACE(name);
        ::foundation::testing::DecodedPng const png = ::foundation::testing::DecodePng(m_folder + "/" + name);
        ASSERT_TRUE(png.loaded);
        EXPECT_EQ(png.width, width);
        EXPECT_EQ(png.height, height);
        EXPECT_EQ(png.channels, 4);
        // Four bytes a pixel: a picture of 64 by 32 would hold 8192. The casts make the product a
        // size_t and not an int.
        ASSERT_EQ(png.pixels.size(), std::size_t(width) * std::size_t(height) * 4);
        // Nothing is drawn on the null device: its back buffer reads back as zero.
        EXPECT_EQ(std::count(png.pixels.begin(), png.pixels.end(), 0), std::ptrdiff_t(png.pixels.size()));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(device.Counters().bufferCount, 0u);
}

} // namespace
} // namespace foundation::graphics
