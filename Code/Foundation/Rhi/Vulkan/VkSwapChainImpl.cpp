#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkQueue.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"

#include <cstdio>

namespace foundation::rhi::vk
{

namespace
{
struct KnownFormat
{
    VkFormat vkFormat;
    TextureFormat format;
    char const* name;
};

constexpr KnownFormat kKnownFormats[] = {
    {VK_FORMAT_R8G8B8A8_UNORM, TextureFormat::RGBA8Unorm, "R8G8B8A8_UNORM"},
    {VK_FORMAT_R8G8B8A8_SRGB, TextureFormat::RGBA8UnormSrgb, "R8G8B8A8_SRGB"},
    {VK_FORMAT_B8G8R8A8_UNORM, TextureFormat::BGRA8Unorm, "B8G8R8A8_UNORM"},
    {VK_FORMAT_B8G8R8A8_SRGB, TextureFormat::BGRA8UnormSrgb, "B8G8R8A8_SRGB"},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, TextureFormat::RGB10A2Unorm, "A2B10G10R10_UNORM_PACK32"},
    {VK_FORMAT_R16G16B16A16_SFLOAT, TextureFormat::RGBA16Float, "R16G16B16A16_SFLOAT"},
};

char const* const kPresentModeNames[] = {"IMMEDIATE", "MAILBOX", "FIFO", "FIFO_RELAXED"};

bool Lists(Span<VkPresentModeKHR const> available, VkPresentModeKHR mode) noexcept
{
    for (VkPresentModeKHR listed : available)
    {
        if (listed == mode)
            return true;
    }
    return false;
}

// The first listed entry of the format, with any colour space unless one is named.
VkSurfaceFormatKHR const* Find(Span<VkSurfaceFormatKHR const> available, VkFormat format, bool srgbNonlinearOnly)
{
    for (VkSurfaceFormatKHR const& entry : available)
    {
        if (entry.format == format && (!srgbNonlinearOnly || entry.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR))
            return &entry;
    }
    return nullptr;
}

u32 Clamp(u32 value, u32 lowest, u32 highest) noexcept
{
    return value < lowest ? lowest : value > highest ? highest : value;
}

// A list Vulkan hands out in two calls, the count and then the entries.
template <class T, class Query>
core::Array<T> QueryList(core::IAllocator& allocator, Query&& query)
{
    u32 count = 0;
    core::Array<T> list(allocator);
    if (query(&count, static_cast<T*>(nullptr)) < 0 || count == 0)
        return list;
    list.Resize(count);
    if (query(&count, list.Data()) < 0)
        count = 0;
    list.Resize(count);
    return list;
}

VkSemaphore MakeSemaphore(VkDevice device)
{
    VkSemaphoreCreateInfo create{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (vkCreateSemaphore(device, &create, nullptr, &semaphore) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return semaphore;
}
} // namespace

VkPresentModeKHR choosePresentMode(PresentMode requested, Span<VkPresentModeKHR const> available)
{
    bool const fast = requested == PresentMode::Immediate || requested == PresentMode::Mailbox;
    VkPresentModeKHR const wanted =
        fast || requested == PresentMode::FifoRelaxed ? VkPresentModeKHR(requested) : VK_PRESENT_MODE_FIFO_KHR;
    if (Lists(available, wanted))
        return wanted;
    VkPresentModeKHR chosen = VK_PRESENT_MODE_FIFO_KHR;
    if (fast && Lists(available, VK_PRESENT_MODE_MAILBOX_KHR))
        chosen = VK_PRESENT_MODE_MAILBOX_KHR;
    else if (fast && Lists(available, VK_PRESENT_MODE_IMMEDIATE_KHR))
        chosen = VK_PRESENT_MODE_IMMEDIATE_KHR;
    // Straight to the console: this line is read by people running the player, not by log sinks.
    char line[128];
    int const length =
        std::snprintf(line, sizeof(line), "[swapchain] requested present mode (vk %u) unavailable; using vk %u\n",
                      u32(wanted), u32(chosen));
    if (length > 0)
        core::sys::ConsoleWrite(line, u64(length));
    return chosen;
}

VkSurfaceFormatKHR chooseSurfaceFormat(TextureFormat requested, Span<VkSurfaceFormatKHR const> available)
{
    VkFormat const wanted = toVkFormat(requested);
    if (available.IsEmpty())
        return VkSurfaceFormatKHR{wanted, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    if (VkSurfaceFormatKHR const* exact = Find(available, wanted, false))
        return *exact;
    struct Preference
    {
        VkFormat format;
        bool srgbNonlinearOnly;
    };
    Preference const preferences[] = {{VK_FORMAT_B8G8R8A8_SRGB, true},
                                      {VK_FORMAT_R8G8B8A8_SRGB, true},
                                      {VK_FORMAT_B8G8R8A8_UNORM, false},
                                      {VK_FORMAT_R8G8B8A8_UNORM, false}};
    for (Preference const& preference : preferences)
    {
        if (VkSurfaceFormatKHR const* found = Find(available, preference.format, preference.srgbNonlinearOnly))
            return *found;
    }
    return available[0];
}

TextureFormat AlternateViewFor(TextureFormat requested, TextureFormat asked, TextureFormat negotiated)
{
    if (asked == TextureFormat::Undefined)
        return TextureFormat::Undefined;
    if (SrgbUnormTwin(negotiated) == asked)
        return asked;
    if (SrgbUnormTwin(requested) == asked)
        return SrgbUnormTwin(negotiated);
    return TextureFormat::Undefined;
}

TextureFormat swapChainTextureFormat(VkFormat format, TextureFormat fallback) noexcept
{
    for (KnownFormat const& known : kKnownFormats)
    {
        if (known.vkFormat == format)
            return known.format;
    }
    return fallback;
}

char const* swapChainFormatName(VkFormat format) noexcept
{
    for (KnownFormat const& known : kKnownFormats)
    {
        if (known.vkFormat == format)
            return known.name;
    }
    return "(other)";
}

u32 swapChainImageCount(VkSurfaceCapabilitiesKHR const& surface, VkPresentModeKHR mode, u32 asked) noexcept
{
    u32 count = asked;
    // Mailbox needs an image on screen, one queued and one to draw into.
    if (mode == VK_PRESENT_MODE_MAILBOX_KHR && count < 3)
        count = 3;
    if (count < surface.minImageCount)
        count = surface.minImageCount;
    if (surface.maxImageCount != 0 && count > surface.maxImageCount)
        count = surface.maxImageCount;
    return count;
}

VkSwapChainShape shapeSwapChain(VkSurfaceCapabilitiesKHR const& surface, u32 width, u32 height, bool preRotate) noexcept
{
    VkSwapChainShape shape;
    shape.transform = (surface.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
                          ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                          : surface.currentTransform;
    if (preRotate && (surface.supportedTransforms & surface.currentTransform) != 0)
    {
        switch (surface.currentTransform)
        {
        case VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR:
            shape.quarterTurns = 1;
            break;
        case VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR:
            shape.quarterTurns = 2;
            break;
        case VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR:
            shape.quarterTurns = 3;
            break;
        default:
            break;
        }
        if (shape.quarterTurns != 0)
            shape.transform = surface.currentTransform;
    }
    bool const asked = (width != 0 && height != 0) || surface.currentExtent.width == 0xFFFFFFFFu;
    VkExtent2D extent = asked ? VkExtent2D{width, height} : surface.currentExtent;
    if (shape.quarterTurns == 1 || shape.quarterTurns == 3)
        extent = VkExtent2D{extent.height, extent.width};
    if (asked)
    {
        extent.width = Clamp(extent.width, surface.minImageExtent.width, surface.maxImageExtent.width);
        extent.height = Clamp(extent.height, surface.minImageExtent.height, surface.maxImageExtent.height);
    }
    shape.extent = extent;
    return shape;
}

VkSwapChainImpl::VkSwapChainImpl(core::IAllocator& allocator)
    : m_allocator(allocator), m_textures(allocator), m_views(allocator), m_alternateViews(allocator),
      m_acquireSemaphores(allocator), m_presentSemaphores(allocator)
{
}

int VkSwapChainImpl::init(VkDevice device, VkPhysicalDevice physicalDevice, VkSurfaceKHR surface,
                          SwapChainDesc const& desc, VkDeviceImpl* owner, bool mutableFormatSupported)
{
    m_device = device;
    m_physicalDevice = physicalDevice;
    m_surface = surface;
    m_owner = owner;
    m_presentMode = desc.presentMode;
    m_askedAlternate = desc.alternateViewFormat;
    m_requestedFormat = desc.format;
    m_preRotate = desc.preRotate;
    m_mutableFormatSupported = mutableFormatSupported;
    // Vulkan wants the queue's support for the surface asked before a swap chain is made on it.
    auto* queue = static_cast<VkQueueImpl*>(owner->GetQueue(QueueType::Graphics, 0));
    VkBool32 supported = VK_FALSE;
    if (queue == nullptr ||
        vkGetPhysicalDeviceSurfaceSupportKHR(physicalDevice, queue->familyIndex(), surface, &supported) != VK_SUCCESS ||
        supported != VK_TRUE)
        return 1;
    return createSwapChain(desc.width, desc.height, desc.format, desc.bufferCount, VK_NULL_HANDLE);
}

int VkSwapChainImpl::createSwapChain(u32 width, u32 height, TextureFormat format, u32 imageCount,
                                     VkSwapchainKHR oldSwapchain)
{
    VkSurfaceCapabilitiesKHR surface{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_physicalDevice, m_surface, &surface) != VK_SUCCESS)
        return 1;
    m_askedWidth = width;
    m_askedHeight = height;
    m_recheck = false;
    VkSwapChainShape const shape = shapeSwapChain(surface, width, height, m_preRotate);
    if (!shape.usable())
        return 1;
    // A window can outgrow the device's largest image, and a surface that only
    // allows its current extent then allows no valid swap chain at all.
    u32 const largestSide = m_owner != nullptr ? m_owner->EnabledFeatures().maxTextureDimension2D : 0;
    if (largestSide != 0 && (shape.extent.width > largestSide || shape.extent.height > largestSide))
    {
        if (!m_oversizeReported)
            LogWarningf("[RHI] swapchain: %ux%u is larger than the device's %u a side; nothing is drawn until the "
                        "window is smaller",
                        shape.extent.width, shape.extent.height, largestSide);
        m_oversizeReported = true;
        return 1;
    }
    m_oversizeReported = false;

    core::Array<VkPresentModeKHR> const modes = QueryList<VkPresentModeKHR>(
        m_allocator, [this](u32* count, auto* out)
        { return vkGetPhysicalDeviceSurfacePresentModesKHR(m_physicalDevice, m_surface, count, out); });
    VkPresentModeKHR const mode = choosePresentMode(m_presentMode, Span<VkPresentModeKHR const>(modes));
    u32 const images = swapChainImageCount(surface, mode, imageCount);

    if (m_preRotate)
        LogInfof("[RHI] swapchain pre-rotation: surface transform 0x%x, drawn turned %d quarter(s), images %ux%u",
                 u32(surface.currentTransform), int(shape.quarterTurns), shape.extent.width, shape.extent.height);
    u32 const requestedMode = u32(m_presentMode);
    LogInfof("[RHI] swapchain present mode: requested %s, chosen %s; %u images (the surface allows %u to %u)",
             requestedMode <= 3 ? kPresentModeNames[requestedMode] : "FIFO",
             u32(mode) <= 3 ? kPresentModeNames[u32(mode)] : "(other)", images, surface.minImageCount,
             surface.maxImageCount);

    core::Array<VkSurfaceFormatKHR> const formats = QueryList<VkSurfaceFormatKHR>(
        m_allocator, [this](u32* count, auto* out)
        { return vkGetPhysicalDeviceSurfaceFormatsKHR(m_physicalDevice, m_surface, count, out); });
    VkSurfaceFormatKHR const chosen = chooseSurfaceFormat(format, Span<VkSurfaceFormatKHR const>(formats));
    TextureFormat const negotiated = swapChainTextureFormat(chosen.format, format);
    LogInfof("[RHI] swapchain surface format: requested %s, negotiated %s [%s]",
             swapChainFormatName(toVkFormat(format)), swapChainFormatName(chosen.format),
             chosen.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR ? "SRGB_NONLINEAR" : "(other)");
    if (!IsSrgbFormat(negotiated))
        LogWarningf("[RHI] swapchain negotiated a NON-sRGB format (%s) - the surface offered no sRGB target; output "
                    "may look washed out where the final pass assumes encode-on-write",
                    swapChainFormatName(chosen.format));

    TextureFormat const granted =
        m_mutableFormatSupported ? AlternateViewFor(format, m_askedAlternate, negotiated) : TextureFormat::Undefined;
    if (m_askedAlternate != TextureFormat::Undefined)
    {
        char const* outcome = granted != TextureFormat::Undefined ? "honoured as "
                              : m_mutableFormatSupported          ? "not the swapchain format's sRGB or UNORM twin"
                                                                  : "unavailable (no VK_KHR_swapchain_mutable_format)";
        LogInfof("[RHI] swapchain alternate view format %s: %s%s", swapChainFormatName(toVkFormat(m_askedAlternate)),
                 outcome, granted != TextureFormat::Undefined ? swapChainFormatName(toVkFormat(granted)) : "");
    }

    VkImageUsageFlags const wantedUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkFormat const viewFormats[2] = {chosen.format, toVkFormat(granted)};
    VkImageFormatListCreateInfo formatList{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    VkSwapchainCreateInfoKHR create{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    create.surface = m_surface;
    create.minImageCount = images;
    create.imageFormat = chosen.format;
    create.imageColorSpace = chosen.colorSpace;
    create.imageExtent = shape.extent;
    create.imageArrayLayers = 1;
    create.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                        (surface.supportedUsageFlags & wantedUsage & ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    create.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create.preTransform = shape.transform;
    create.compositeAlpha = (surface.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
                                ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    create.presentMode = mode;
    create.clipped = VK_TRUE;
    create.oldSwapchain = oldSwapchain;
    if (granted != TextureFormat::Undefined)
    {
        create.flags = VK_SWAPCHAIN_CREATE_MUTABLE_FORMAT_BIT_KHR;
        formatList.viewFormatCount = 2;
        formatList.pViewFormats = viewFormats;
        create.pNext = &formatList;
    }
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(m_device, &create, nullptr, &swapchain) != VK_SUCCESS)
        return 1;

    cleanupImages();
    destroySemaphores();
    if (oldSwapchain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_device, oldSwapchain, nullptr);
    m_swapchain = swapchain;
    m_format = negotiated;
    m_grantedAlternate = granted;
    m_width = shape.extent.width;
    m_height = shape.extent.height;
    m_quarterTurns = shape.quarterTurns;
    m_transform = shape.transform;
    m_imageIndex = 0;
    if (retrieveImages(chosen.format) != 0)
        return 1;
    for (u32 i = 0; i < m_imageCount; ++i)
    {
        VkSemaphore const acquire = MakeSemaphore(m_device);
        VkSemaphore const present = MakeSemaphore(m_device);
        if (acquire != VK_NULL_HANDLE)
            m_acquireSemaphores.PushBack(acquire);
        if (present != VK_NULL_HANDLE)
            m_presentSemaphores.PushBack(present);
        if (acquire == VK_NULL_HANDLE || present == VK_NULL_HANDLE)
            return 1;
    }
    m_frameSlot = 0;
    return 0;
}

int VkSwapChainImpl::retrieveImages(VkFormat format)
{
    core::Array<VkImage> const images =
        QueryList<VkImage>(m_allocator, [this](u32* count, auto* out)
                           { return vkGetSwapchainImagesKHR(m_device, m_swapchain, count, out); });
    if (images.IsEmpty())
        return 1;
    u32 const count = u32(images.Size());
    m_imageCount = count;
    TextureDesc desc;
    desc.dimension = TextureDimension::D2;
    desc.format = swapChainTextureFormat(format, m_format);
    desc.width = m_width;
    desc.height = m_height;
    desc.usage = TextureUsage::RenderTarget;
    desc.alternateViewFormat = m_grantedAlternate;
    auto makeView = [this](VkTextureImpl* texture, TextureFormat viewFormat, core::Array<VkTextureViewImpl*>& into)
    {
        TextureViewDesc viewDesc;
        viewDesc.format = viewFormat;
        VkTextureViewImpl* view = m_allocator.New<VkTextureViewImpl>(texture, viewDesc);
        if (view->init(m_device, texture, viewDesc) != 0)
        {
            view->cleanup(m_device);
            m_allocator.Delete(view);
            return false;
        }
        into.PushBack(view);
        return true;
    };
    for (u32 i = 0; i < count; ++i)
    {
        VkTextureImpl* texture = m_allocator.New<VkTextureImpl>(m_allocator);
        texture->initFromExisting(images[i], desc);
        m_textures.PushBack(texture);
        if (!makeView(texture, desc.format, m_views))
            return 1;
        if (m_grantedAlternate != TextureFormat::Undefined && !makeView(texture, m_grantedAlternate, m_alternateViews))
            return 1;
    }
    return 0;
}

void VkSwapChainImpl::cleanupImages()
{
    for (core::Array<VkTextureViewImpl*>* views : {&m_views, &m_alternateViews})
    {
        for (VkTextureViewImpl* view : *views)
        {
            view->cleanup(m_device);
            m_allocator.Delete(view);
        }
        views->Clear();
    }
    for (VkTextureImpl* texture : m_textures)
    {
        texture->cleanup(m_device);
        m_allocator.Delete(texture);
    }
    m_textures.Clear();
}

void VkSwapChainImpl::destroySemaphores()
{
    for (core::Array<VkSemaphore>* semaphores : {&m_acquireSemaphores, &m_presentSemaphores})
    {
        for (VkSemaphore semaphore : *semaphores)
            vkDestroySemaphore(m_device, semaphore, nullptr);
        semaphores->Clear();
    }
}

void VkSwapChainImpl::cleanup()
{
    cleanupImages();
    destroySemaphores();
    if (m_swapchain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_device, m_swapchain, nullptr);
    m_swapchain = VK_NULL_HANDLE;
}

VkSemaphore VkSwapChainImpl::currentAcquireSemaphore() const noexcept
{
    return m_frameSlot < m_acquireSemaphores.Size() ? m_acquireSemaphores[m_frameSlot] : VK_NULL_HANDLE;
}

VkSemaphore VkSwapChainImpl::currentPresentSemaphore() const noexcept
{
    return m_imageIndex < m_presentSemaphores.Size() ? m_presentSemaphores[m_imageIndex] : VK_NULL_HANDLE;
}

Texture* VkSwapChainImpl::CurrentTexture()
{
    return m_imageIndex < m_textures.Size() ? m_textures[m_imageIndex] : nullptr;
}

TextureView* VkSwapChainImpl::CurrentTextureView()
{
    return m_imageIndex < m_views.Size() ? m_views[m_imageIndex] : nullptr;
}

TextureView* VkSwapChainImpl::CurrentAlternateTextureView()
{
    return m_imageIndex < m_alternateViews.Size() ? m_alternateViews[m_imageIndex] : nullptr;
}

Status VkSwapChainImpl::AcquireNextImage()
{
    if (m_preRotate && m_recheck)
    {
        m_recheck = false;
        VkSurfaceCapabilitiesKHR surface{};
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_physicalDevice, m_surface, &surface) == VK_SUCCESS &&
            surface.currentTransform != m_transform && Resize(m_askedWidth, m_askedHeight) != kStatusOk)
            return kStatusOutOfDate;
    }
    if (m_swapchain == VK_NULL_HANDLE || currentAcquireSemaphore() == VK_NULL_HANDLE || m_presentSemaphores.IsEmpty())
        return kStatusOutOfDate;
    VkResult result =
        vkAcquireNextImageKHR(m_device, m_swapchain, ~u64(0), currentAcquireSemaphore(), VK_NULL_HANDLE, &m_imageIndex);
    if (result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        // A rotated surface is followed here; any other change is the caller's to resize for.
        if (!m_preRotate || Resize(m_askedWidth, m_askedHeight) != kStatusOk)
            return kStatusOutOfDate;
        result = vkAcquireNextImageKHR(m_device, m_swapchain, ~u64(0), currentAcquireSemaphore(), VK_NULL_HANDLE,
                                       &m_imageIndex);
        if (result == VK_ERROR_OUT_OF_DATE_KHR)
            return kStatusOutOfDate;
    }
    if (result == VK_ERROR_DEVICE_LOST)
        m_owner->markLost();
    return result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR ? kStatusOk : kStatusUnknown;
}

Status VkSwapChainImpl::Present(Queue* queue)
{
    VkSemaphore const wait = currentPresentSemaphore();
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = wait != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &wait;
    info.swapchainCount = 1;
    info.pSwapchains = &m_swapchain;
    info.pImageIndices = &m_imageIndex;
    VkResult const result =
        queue != nullptr ? m_present(static_cast<VkQueueImpl*>(queue)->handle(), &info) : VK_ERROR_UNKNOWN;
    // The acquire semaphore of this slot is in use until the image comes back: the next frame takes the next one.
    m_frameSlot = m_imageCount != 0 ? (m_frameSlot + 1) % m_imageCount : 0;
    switch (result)
    {
    case VK_SUCCESS:
        return kStatusOk;
    case VK_SUBOPTIMAL_KHR:
        m_recheck = m_preRotate;
        return kStatusOk;
    case VK_ERROR_OUT_OF_DATE_KHR:
        m_recheck = m_preRotate;
        return kStatusOutOfDate;
    case VK_ERROR_DEVICE_LOST:
        m_owner->markLost();
        return kStatusUnknown;
    default:
        return kStatusUnknown;
    }
}

Status VkSwapChainImpl::Resize(u32 width, u32 height)
{
    vkDeviceWaitIdle(m_device);
    u32 const askedWidth = m_askedWidth;
    u32 const askedHeight = m_askedHeight;
    bool const recheck = m_recheck;
    VkSwapchainKHR const before = m_swapchain;
    int const result = createSwapChain(width, height, m_requestedFormat, m_imageCount, m_swapchain);
    if (result != 0 && m_swapchain == before)
    {
        // Nothing was replaced: the old swap chain stays as it was, for the size it was made for.
        m_askedWidth = askedWidth;
        m_askedHeight = askedHeight;
        m_recheck = recheck;
    }
    return result == 0 ? kStatusOk : kStatusUnknown;
}

} // namespace foundation::rhi::vk
