#pragma once
// The swap chain of a window surface: surface format, present mode, image
// count, extent and pre-rotation chosen from what the surface offers, the
// images adopted as textures with their views (and alternate sRGB or UNORM
// views), acquisition, presentation and re-creation.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkDeviceImpl;
class VkTextureImpl;
class VkTextureViewImpl;

// The mode asked for when the surface lists it; otherwise MAILBOX, then
// IMMEDIATE for a requested Immediate or Mailbox, and FIFO for everything
// else. A fallback writes one line to standard output.
VkPresentModeKHR choosePresentMode(PresentMode requested, Span<VkPresentModeKHR const> available);
// The requested format when listed; otherwise sRGB BGRA, sRGB RGBA, UNORM
// BGRA, UNORM RGBA, then the first entry. Nothing listed: the requested format.
VkSurfaceFormatKHR chooseSurfaceFormat(TextureFormat requested, Span<VkSurfaceFormatKHR const> available);
// The alternate view format granted: the asked twin of the negotiated
// format, or the negotiated format's twin when the asked one is the
// requested format's twin; Undefined otherwise.
TextureFormat AlternateViewFor(TextureFormat requested, TextureFormat asked, TextureFormat negotiated);
// The TextureFormat of a swap-chain format, `fallback` for formats the swap chain does not know.
TextureFormat swapChainTextureFormat(VkFormat format, TextureFormat fallback) noexcept;
// "B8G8R8A8_SRGB" and the like; "(other)" for formats the swap chain does not know.
char const* swapChainFormatName(VkFormat format) noexcept;

// Extent and transform for the surface's capabilities and the asked size:
// with `preRotate` a rotated surface is drawn turned instead of being turned
// by the compositor.
struct VkSwapChainShape
{
    VkExtent2D extent{0, 0};
    VkSurfaceTransformFlagBitsKHR transform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    // Quarter turns the application draws turned by; 1 and 3 swap the extent.
    u32 quarterTurns = 0;

    // A minimised window has no size, and Vulkan takes none.
    bool usable() const noexcept { return extent.width != 0 && extent.height != 0; }
};
VkSwapChainShape shapeSwapChain(VkSurfaceCapabilitiesKHR const& surface, u32 width, u32 height,
                                bool preRotate) noexcept;
// The asked count, at least 3 for MAILBOX, within what the surface allows.
u32 swapChainImageCount(VkSurfaceCapabilitiesKHR const& surface, VkPresentModeKHR mode, u32 asked) noexcept;

class VkSwapChainImpl final : public SwapChain
{
public:
    explicit VkSwapChainImpl(core::IAllocator& allocator);

    // 1 when the graphics queue cannot present to the surface or the swap chain cannot be made.
    int init(VkDevice device, VkPhysicalDevice physicalDevice, VkSurfaceKHR surface, SwapChainDesc const& desc,
             VkDeviceImpl* owner, bool mutableFormatSupported);
    // Waits for nothing: the device waits for idle before destroying a swap chain.
    void cleanup();

    TextureFormat Format() const override { return m_format; }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    u32 BufferCount() const override { return m_imageCount; }
    u32 CurrentImageIndex() const override { return m_imageIndex; }
    Status AcquireNextImage() override;
    Texture* CurrentTexture() override;
    TextureView* CurrentTextureView() override;
    TextureFormat AlternateViewFormat() const override { return m_grantedAlternate; }
    TextureView* CurrentAlternateTextureView() override;
    u32 PreRotation() const override { return m_quarterTurns; }
    // The frame slot advances whatever the result.
    Status Present(Queue* queue) override;
    // Keeps the image count settled at creation; a failure keeps the old swap chain.
    Status Resize(u32 width, u32 height) override;

    VkSwapchainKHR handle() const noexcept { return m_swapchain; }
    // By frame slot and by acquired image; null when there is none.
    VkSemaphore currentAcquireSemaphore() const noexcept;
    VkSemaphore currentPresentSemaphore() const noexcept;
    u32 frameSlot() const noexcept { return m_frameSlot; }
    // Stands in for vkQueuePresentKHR: tests report results this platform never gives.
    void setPresentEntryPoint(PFN_vkQueuePresentKHR present) noexcept { m_present = present; }

private:
    int createSwapChain(u32 width, u32 height, TextureFormat format, u32 imageCount, VkSwapchainKHR oldSwapchain);
    int retrieveImages(VkFormat format);
    void cleanupImages();
    void destroySemaphores();

    VkDevice m_device = VK_NULL_HANDLE;
    VkPhysicalDevice m_physicalDevice = VK_NULL_HANDLE;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    VkSwapchainKHR m_swapchain = VK_NULL_HANDLE;
    VkDeviceImpl* m_owner = nullptr;
    core::IAllocator& m_allocator;
    TextureFormat m_format = TextureFormat::Undefined;
    PresentMode m_presentMode = PresentMode::Fifo;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_imageCount = 0;
    u32 m_imageIndex = 0;
    u32 m_frameSlot = 0;
    core::Array<VkTextureImpl*> m_textures;
    core::Array<VkTextureViewImpl*> m_views;
    core::Array<VkTextureViewImpl*> m_alternateViews;
    bool m_mutableFormatSupported = false;
    TextureFormat m_askedAlternate = TextureFormat::Undefined;
    TextureFormat m_requestedFormat = TextureFormat::Undefined;
    TextureFormat m_grantedAlternate = TextureFormat::Undefined;
    core::Array<VkSemaphore> m_acquireSemaphores;
    core::Array<VkSemaphore> m_presentSemaphores;
    bool m_preRotate = false;
    u32 m_quarterTurns = 0;
    VkSurfaceTransformFlagBitsKHR m_transform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    u32 m_askedWidth = 0;
    u32 m_askedHeight = 0;
    bool m_recheck = false;
    // Whether a window beyond the device's largest image side was reported
    // since the last size that fitted.
    bool m_oversizeReported = false;
    PFN_vkQueuePresentKHR m_present = vkQueuePresentKHR;
};

} // namespace foundation::rhi::vk
