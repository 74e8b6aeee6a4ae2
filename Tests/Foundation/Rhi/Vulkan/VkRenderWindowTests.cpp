// The graphics device's frame loop on the Vulkan back end and the shell's
// main window (SDL under Xvfb): swap-chain creation, resizing, and frames
// captured as screenshots. In the validated run the graphics device also
// wraps the back end in the engine's validating layer, which must report
// nothing.
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Image/DecodedPng.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Wiring.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"
#include "Foundation/Shell/Sdl/ShellTestSupport.h"
#include "Support/TempFolder.h"
#include "VulkanTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace foundation::rhi::vk::testing
{
namespace
{

using graphics::FrameContext;
using graphics::GraphicsDevice;
using graphics::RenderWindow;

// Log sink whose context must be a vector of strings that outlives its registration. The message
// is copied into a string, so its pointer need not stay valid after the call.
bool KeepText(void* context, bool, char const* message)
{
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

// The back end's own objects, behind the validating layer when it is on.
VkDeviceImpl* VulkanDevice(Device* device)
{
    // The dynamic cast finds out at run time whether the wrapper is there; without it the device
    // passes through unchanged. The static cast that follows is unchecked, so the device must come
    // from the Vulkan back end.
    if (auto* validated = dynamic_cast<validation::ValidatedDevice*>(device))
        device = validated->inner();
    return static_cast<VkDeviceImpl*>(device);
}
// Unwraps a swap chain the same way, with the same demand that the inner object is a Vulkan one.
VkSwapChainImpl* VulkanSwapChain(SwapChain* chain)
{
    if (auto* validated = dynamic_cast<validation::ValidatedSwapChain*>(chain))
        chain = validated->inner();
    return static_cast<VkSwapChainImpl*>(chain);
}

// Owns the shell, the device and the render window, and gathers the GPU log for the whole life of
// the device. The checks in TearDown therefore apply to each test, on top of what the test itself
// expects.
class VkRenderWindowTest : public ::foundation::testing::TempFolderTest
{
protected:
    VkRenderWindowTest() : ::foundation::testing::TempFolderTest("quoravel-vulkan-window") {}

    void SetUp() override
    {
        ::foundation::testing::TempFolderTest::SetUp();
        shell::WindowSettings settings = shell::testing::TestWindowSettings();
        settings.width = 320;
        settings.height = 240;
        m_shell = shell::testing::CreateTestShell(settings);
        QUORAVEL_REQUIRE_MAIN_WINDOW(m_shell);
        shell::testing::SettleStartupEvents(*m_shell);
        // The counters run on from test to test, so TearDown compares them with these starting
        // values. They are read before the device is made so that errors during its creation count
        // too.
        m_errorsBefore = ValidationErrorCount();
        m_warningsBefore = ValidationWarningCount();
        // Installed before the device exists, so that messages from its creation are kept.
        SetLogSink(KeepText, &m_lines);
        graphics::GraphicsDeviceDesc desc;
        desc.backend = graphics::BackendType::Vulkan;
        desc.validation = ValidationRequested();
        auto device = graphics::CreateGraphicsDevice(desc);
        if (!device.HasValue())
            GTEST_SKIP() << "no Vulkan device on this machine";
        // The cast to an rvalue reference moves ownership out of the result, as std::move would.
        m_device = static_cast<core::UniquePtr<GraphicsDevice>&&>(device.Value());
        ASSERT_EQ(m_device->Raw()->DeviceValue(), 2u) << "the Vulkan back end made the device";
        // The wrapper must be there exactly when validation was asked for; a missing one would let
        // the validated run pass without checking anything.
        EXPECT_EQ(dynamic_cast<validation::ValidatedDevice*>(m_device->Raw()) != nullptr, ValidationRequested());
    }
    void TearDown() override
    {
        // The render window was made from both the device and the shell's window, so it goes
        // first, then the device, then the shell.
        m_renderWindow.Reset();
        // Noted now because the reset below empties the pointer. It is false when SetUp skipped
        // the test, since TearDown still runs then.
        bool const hadDevice = m_device.Get() != nullptr;
        m_device.Reset();
        m_shell.Reset();
        // Kept until here so that messages written during destruction are caught, and removed
        // before m_lines goes away with the fixture.
        SetLogSink(nullptr, nullptr);
        // Searching backwards from position 0 can match only at the start of the line, so a result
        // of 0 means that the line begins with the prefix.
        for (std::string const& line : m_lines)
            EXPECT_NE(line.rfind("[Validation]", 0), 0u) << line;
        if (hadDevice)
        {
            // Compared after the device is gone, so errors raised by its destruction are included.
            EXPECT_EQ(ValidationErrorCount(), m_errorsBefore) << "the validation layer reported errors";
            EXPECT_EQ(ValidationWarningCount(), m_warningsBefore) << "the validation layer reported warnings";
        }
        ::foundation::testing::TempFolderTest::TearDown();
    }

    // The main window's render window, with the GPU log lines its creation wrote.
    std::vector<std::string> open()
    {
        // An index stays valid when the vector grows during creation, where an iterator could
        // dangle.
        std::size_t const mark = m_lines.size();
        auto window = m_device->CreateRenderWindow(*m_shell->MainWindow(), graphics::RenderWindowDesc{});
        EXPECT_TRUE(window.HasValue());
        // On failure the pointer stays null and this function still returns, which is why the
        // tests assert on m_renderWindow afterwards.
        if (window.HasValue())
            m_renderWindow = static_cast<core::UniquePtr<RenderWindow>&&>(window.Value());
        return std::vector<std::string>(m_lines.begin() + std::ptrdiff_t(mark), m_lines.end());
    }

    core::UniquePtr<shell::IShell> m_shell;
    core::UniquePtr<GraphicsDevice> m_device;
    core::UniquePtr<RenderWindow> m_renderWindow;
    u32 m_errorsBefore = 0;
    u32 m_warningsBefore = 0;
    // Every GPU log line of the test.
    std::vector<std::string> m_lines;
};

TEST_F(VkRenderWindowTest, TheMainWindowsSwapChainLogsItsPresentModeAndFormat)
{
    std::vector<std::string> const lines = open();
    ASSERT_NE(m_renderWindow, nullptr);
    auto* device = VulkanDevice(m_device->Raw());
    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->adapter()->physicalDevice(),
                                              static_cast<VkSurfaceImpl*>(m_renderWindow->GetSurface())->handle(),
                                              &capabilities);
    // At least two images are expected, and more if the surface demands it: a minimum of 1 gives
    // 2, a minimum of 3 gives 3.
    u32 const images = capabilities.minImageCount > 2 ? capabilities.minImageCount : 2;
    char expected[256];
    std::snprintf(expected, sizeof(expected),
                  "[RHI] swapchain present mode: requested FIFO, chosen FIFO; %u images (the surface allows %u to %u)",
                  images, capabilities.minImageCount, capabilities.maxImageCount);
    // Compares whole lines, so the log text must match to the last character, image counts
    // included.
    auto has = [&lines](std::string const& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(expected)) << expected;
    EXPECT_TRUE(has("[RHI] swapchain surface format: requested B8G8R8A8_SRGB, negotiated B8G8R8A8_SRGB "
                    "[SRGB_NONLINEAR]"));
    SwapChain* chain = m_renderWindow->Swap();
    shell::IWindow& window = *m_shell->MainWindow();
    EXPECT_EQ(chain->Width(), window.PixelWidth());
    EXPECT_EQ(chain->Height(), window.PixelHeight());
    EXPECT_EQ(chain->Format(), TextureFormat::BGRA8UnormSrgb);
    EXPECT_EQ(chain->BufferCount(), images);
}

TEST_F(VkRenderWindowTest, ResizingTheWindowRecreatesTheSwapChain)
{
    open();
    ASSERT_NE(m_renderWindow, nullptr);
    shell::IWindow& window = *m_shell->MainWindow();
    // One complete frame goes through the first swap chain, so the resize replaces a chain that
    // has been in use.
    FrameContext frame = m_renderWindow->BeginFrame();
    ASSERT_TRUE(frame.valid);
    frame.Clear(0.0f, 0.0f, 0.0f, 1.0f);
    m_renderWindow->EndFrame(frame);
    m_device->AdvanceFrame();
    // Kept as a plain value for the comparison below; it must not be used as a handle once the
    // chain has been recreated.
    VkSwapchainKHR const before = VulkanSwapChain(m_renderWindow->Swap())->handle();

    window.SetSize(400, 300);
    // An X server applies a new size asynchronously. The test waits for the display, then lets the
    // shell take in the event, and only then asks the render window to compare sizes.
    shell::testing::SyncWithDisplay(&window);
    m_shell->ProcessEvents();
    // Stops here if the window kept its old size, because the swap chain checks would then prove
    // nothing.
    ASSERT_EQ(window.PixelWidth(), 400u);
    m_renderWindow->CheckResize();
    SwapChain* chain = m_renderWindow->Swap();
    EXPECT_NE(VulkanSwapChain(chain)->handle(), before);
    EXPECT_EQ(chain->Width(), 400u);
    EXPECT_EQ(chain->Height(), 300u);
    EXPECT_EQ(m_renderWindow->SizedWidth(), 400u);
    // Several frames in a row make the new chain hand out images repeatedly, not just once.
    for (u32 k = 0; k < 3; ++k)
    {
        frame = m_renderWindow->BeginFrame();
        ASSERT_TRUE(frame.valid);
        EXPECT_EQ(frame.width, 400u);
        frame.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        m_renderWindow->EndFrame(frame);
        m_device->AdvanceFrame();
    }
}

TEST_F(VkRenderWindowTest, AClearedFrameIsCapturedAsThePngOfItsColour)
{
    open();
    ASSERT_NE(m_renderWindow, nullptr);
    Device& device = *m_device->Raw();
    capture::ScreenshotCapture capture;
    std::string const path = m_folder + "/frame.png";
    u32 width = 0;
    u32 height = 0;
    // The third of four frames is captured, so the picture comes from a loop already running and
    // one more frame follows the capture.
    for (u32 k = 0; k < 4; ++k)
    {
        m_shell->ProcessEvents();
        m_renderWindow->CheckResize();
        FrameContext frame = m_renderWindow->BeginFrame();
        ASSERT_TRUE(frame.valid);
        // The player's colour while nothing else is drawn, written through the sRGB back buffer.
        frame.Clear(0.08f, 0.09f, 0.12f, 1.0f);
        if (k == 2)
        {
            // The view refers to the bytes of path without a terminator, and path lives until the
            // end of the test.
            capture.Request(StringView(reinterpret_cast<char8_t const*>(path.c_str()), path.size()));
            // Goes into the frame's own encoder after the clear and before EndFrame, while the
            // back buffer is still in the render target state named here.
            ASSERT_TRUE(capture.Record(device, *frame.encoder, frame.backbuffer, m_renderWindow->Swap()->Format(),
                                       frame.width, frame.height, ResourceState::RenderTarget, 0, 0,
                                       core::ContentRotation::Rotate0));
            width = frame.width;
            height = frame.height;
        }
        m_renderWindow->EndFrame(frame);
        m_device->AdvanceFrame();
        if (k == 2)
        {
            // The copy runs on the GPU, so it must have finished before Complete reads its result.
            ASSERT_EQ(device.WaitIdle(), 0);
            image::Image picture;
            ASSERT_EQ(capture.Complete(device, core::DefaultAllocator(), picture), ErrorCode::Ok);
        }
    }
    // Needs the device, so it has to run before the fixture releases it.
    capture.Release(device);

    ::foundation::testing::DecodedPng const png = ::foundation::testing::DecodePng(path);
    ASSERT_TRUE(png.loaded);
    ASSERT_EQ(png.width, int(width));
    ASSERT_EQ(png.height, int(height));
    // With four channels the loop below can step by 4 and read up to i + 3 without leaving the
    // pixel data.
    ASSERT_EQ(png.channels, 4);
    usize differing = 0;
    for (usize i = 0; i < png.pixels.size(); i += 4)
    {
        // The linear clear colour after sRGB encoding: 0.08 becomes about 0.313, times 255 is 80;
        // 0.09 gives 85 and 0.12 gives 97. Alpha is not encoded and stays 255. Red comes first
        // although the back buffer stores blue first, so the capture must also reorder the
        // channels.
        bool const same =
            png.pixels[i] == 80 && png.pixels[i + 1] == 85 && png.pixels[i + 2] == 97 && png.pixels[i + 3] == 255;
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u) << "first pixel (" << int(png.pixels[0]) << ", " << int(png.pixels[1]) << ", "
                             << int(png.pixels[2]) << ", " << int(png.pixels[3]) << ")";
}

} // namespace
} // namespace foundation::rhi::vk::testing
