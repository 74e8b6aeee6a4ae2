#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkSurface.h"
#include "Support/ScopedEnvironment.h"
#include "VulkanTestSupport.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace foundation::rhi::vk::testing
{
namespace
{

// Xlib through dlopen, so that only this test needs the library; the window
// is a bare X window on the test's display (Xvfb in CI).
struct Xlib
{
    using OpenDisplay = void* (*)(char const*);
    using DefaultRoot = unsigned long (*)(void*);
    using CreateSimpleWindow = unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                 unsigned long, unsigned long);
    using DestroyWindow = int (*)(void*, unsigned long);
    using CloseDisplay = int (*)(void*);

    Xlib()
    {
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
        defaultRoot = reinterpret_cast<DefaultRoot>(dlsym(library, "XDefaultRootWindow"));
        createWindow = reinterpret_cast<CreateSimpleWindow>(dlsym(library, "XCreateSimpleWindow"));
        destroyWindow = reinterpret_cast<DestroyWindow>(dlsym(library, "XDestroyWindow"));
        closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
        if (openDisplay != nullptr && defaultRoot != nullptr && createWindow != nullptr && destroyWindow != nullptr &&
            closeDisplay != nullptr)
            display = openDisplay(nullptr);
        if (display != nullptr)
            window = createWindow(display, defaultRoot(display), 0, 0, 64, 64, 0, 0, 0);
    }
    ~Xlib()
    {
        if (window != 0)
            destroyWindow(display, window);
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }

    void* library = nullptr;
    OpenDisplay openDisplay = nullptr;
    DefaultRoot defaultRoot = nullptr;
    CreateSimpleWindow createWindow = nullptr;
    DestroyWindow destroyWindow = nullptr;
    CloseDisplay closeDisplay = nullptr;
    void* display = nullptr;
    unsigned long window = 0;
};

bool KeepMessage(void* context, bool, char const* message)
{
    static_cast<std::vector<std::string>*>(context)->push_back(message);
    return true;
}

using VkSurfaceTest = VulkanTest;

TEST_F(VkSurfaceTest, MakesAnX11SurfaceTheGraphicsQueueCanPresentTo)
{
    Xlib x;
    if (x.window == 0)
        GTEST_SKIP() << "no X display to open a window on (set DISPLAY or run under xvfb-run)";
    // An empty WAYLAND_DISPLAY does not count: the guess is X11.
    ::foundation::testing::ScopedEnvironment noWayland("WAYLAND_DISPLAY", "");
    std::vector<std::string> messages;
    SetLogSink(KeepMessage, &messages);
    void* const window = reinterpret_cast<void*>(std::uintptr_t(x.window));
    Surface* given = nullptr;
    ErrorCode const fromShell = m_backend->CreateSurface(window, x.display, given, SurfacePlatform::X11);
    Surface* guessed = nullptr;
    ErrorCode const fromGuess = m_backend->CreateSurface(window, x.display, guessed, SurfacePlatform::Unknown);
    SetLogSink(nullptr, nullptr);

    ASSERT_EQ(fromShell, ErrorCode::Ok);
    ASSERT_EQ(fromGuess, ErrorCode::Ok);
    std::vector<std::string> const expected = {"[RHI] Vulkan surface WSI: X11 (from shell)",
                                               "[RHI] Vulkan surface WSI: X11 (guessed)"};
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
