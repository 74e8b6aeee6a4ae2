/*
 * Opens a real X11 window and asks the backend for two Vulkan surfaces on it, one told that the
 * platform is X11 and one left to guess. Both calls must succeed and log how the platform was
 * settled, and the graphics queue family must be able to present to the first surface.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Support/ScopedEnvironment.h"
#include "VulkanTestSupport.h"
#include "XlibTestWindow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace foundation::rhi::vk::testing
{
namespace
{

using VkSurfaceTest = VulkanTest;

TEST_F(VkSurfaceTest, MakesAnX11SurfaceTheGraphicsQueueCanPresentTo)
{
    XlibTestWindow x;
    if (x.window == 0)
        GTEST_SKIP() << "no X display to open a window on (set DISPLAY or run under xvfb-run)";
    // An empty WAYLAND_DISPLAY does not count: the guess is X11.
    ::foundation::testing::ScopedEnvironment noWayland("WAYLAND_DISPLAY", "");
    std::vector<std::string> messages;
    SetLogSink(KeepLogText, &messages);
    // An X11 window is an integer id, not an address, so it is widened to pointer size to travel
    // as a void*.
    void* const window = reinterpret_cast<void*>(std::uintptr_t(x.window));
    Surface* given = nullptr;
    ErrorCode const fromShell = m_backend->CreateSurface(window, x.display, given, SurfacePlatform::X11);
    Surface* guessed = nullptr;
    ErrorCode const fromGuess = m_backend->CreateSurface(window, x.display, guessed, SurfacePlatform::Unknown);
    // The sink points at a local vector, so it goes before an ASSERT can leave the test.
    SetLogSink(nullptr, nullptr);

    ASSERT_EQ(fromShell, ErrorCode::Ok);
    ASSERT_EQ(fromGuess, ErrorCode::Ok);
    std::vector<std::string> const expected = {"[RHI] Vulkan surface WSI: X11 (from shell)",
                                               "[RHI] Vulkan surface WSI: X11 (guessed)"};
    // Comparing whole vectors also fails on an extra line or a changed order.
    EXPECT_EQ(messages, expected);
    VkBool32 supported = VK_FALSE;
    u32 const family = u32(m_adapter->findQueueFamily(QueueType::Graphics));
    EXPECT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(m_adapter->physicalDevice(), family,
                                                   static_cast<VkSurfaceImpl*>(given)->handle(), &supported),
              VK_SUCCESS);
    EXPECT_TRUE(supported);
    m_device->DestroySurface(given);
    m_device->DestroySurface(guessed);
    EXPECT_EQ(given, nullptr);
}

} // namespace
} // namespace foundation::rhi::vk::testing
