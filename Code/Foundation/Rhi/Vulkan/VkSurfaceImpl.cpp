// Only Vulkan and the window-system headers here: X11's macros would clash
// with the engine's own names.
#include <X11/Xlib.h>
#include <wayland-client.h>
#define VK_USE_PLATFORM_XLIB_KHR
#define VK_USE_PLATFORM_WAYLAND_KHR
#include <vulkan/vulkan.h>

#include <cstdint>

namespace foundation::rhi::vk
{

VkResult createXlibSurface(VkInstance instance, void* display, void* window, VkSurfaceKHR& out)
{
    auto create =
        reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(instance, "vkCreateXlibSurfaceKHR"));
    if (create == nullptr)
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    info.dpy = static_cast<Display*>(display);
    // The shell hands the X window id over as a pointer-sized value.
    info.window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(window));
    return create(instance, &info, nullptr, &out);
}

VkResult createWaylandSurface(VkInstance instance, void* display, void* surface, VkSurfaceKHR& out)
{
    auto create = reinterpret_cast<PFN_vkCreateWaylandSurfaceKHR>(
        vkGetInstanceProcAddr(instance, "vkCreateWaylandSurfaceKHR"));
    if (create == nullptr)
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    VkWaylandSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR};
    info.display = static_cast<wl_display*>(display);
    info.surface = static_cast<wl_surface*>(surface);
    return create(instance, &info, nullptr, &out);
}

} // namespace foundation::rhi::vk
