#pragma once
// A window-system surface; destroying the object destroys the surface.
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// The window-system calls, kept apart because the X11 headers define
// macros (Status, None, Bool) that clash with the engine's names.
VkResult createXlibSurface(VkInstance instance, void* display, void* window, VkSurfaceKHR& out);
VkResult createWaylandSurface(VkInstance instance, void* display, void* surface, VkSurfaceKHR& out);

class VkSurfaceImpl final : public Surface
{
public:
    VkSurfaceImpl(VkInstance instance, VkSurfaceKHR surface) noexcept : m_instance(instance), m_surface(surface) {}
    ~VkSurfaceImpl() override { vkDestroySurfaceKHR(m_instance, m_surface, nullptr); }

    VkSurfaceKHR handle() const noexcept { return m_surface; }

private:
    VkInstance m_instance;
    VkSurfaceKHR m_surface;
};

} // namespace foundation::rhi::vk
