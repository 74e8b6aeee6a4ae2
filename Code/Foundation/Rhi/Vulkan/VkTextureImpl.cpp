#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
// Plain counters: textures are made on the rendering thread only.
u32 g_liveTexAllocs = 0;
u32 s_failN = 0;

VkImageUsageFlags ToVkImageUsage(TextureUsage usage)
{
    // CopySrc to DepthStencil share their bit values with Vulkan's.
    VkImageUsageFlags flags = VkImageUsageFlags(u32(usage) & 0x3Fu);
    if (HasAny(usage, TextureUsage::InputAttachment))
        flags |= VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
    return flags;
}
} // namespace

u32 VkTextureImpl::failedAllocations() noexcept
{
    return s_failN;
}

u32 VkTextureImpl::liveAllocations() noexcept
{
    return g_liveTexAllocs;
}

VkFormat VkTextureImpl::vkFormat() const noexcept
{
    return toVkFormat(m_desc.format);
}

int VkTextureImpl::init(VkDevice device, VkAdapterImpl* adapter, TextureDesc const& desc)
{
    m_desc = desc;
    m_owned = true;
    VkImageCreateInfo create{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    create.imageType = desc.dimension == TextureDimension::D1   ? VK_IMAGE_TYPE_1D
                       : desc.dimension == TextureDimension::D3 ? VK_IMAGE_TYPE_3D
                                                                : VK_IMAGE_TYPE_2D;
    create.format = toVkFormat(desc.format);
    create.extent = {desc.width, desc.height, desc.depth};
    create.mipLevels = desc.mipLevels;
    create.arrayLayers = desc.arrayLayers;
    create.samples = VkSampleCountFlagBits(EffectiveSampleCount(desc.sampleCount));
    create.tiling = VK_IMAGE_TILING_OPTIMAL;
    create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    create.usage = ToVkImageUsage(desc.usage);
    // Vulkan allows cube views only of square images; a non-square array
    // of six or more layers stays a plain array.
    if (desc.dimension == TextureDimension::D2 && desc.arrayLayers >= 6 && desc.width == desc.height)
        create.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    VkFormat viewFormats[2] = {create.format, toVkFormat(desc.alternateViewFormat)};
    VkImageFormatListCreateInfo formatList{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
    if (desc.alternateViewFormat != TextureFormat::Undefined)
    {
        create.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
        formatList.viewFormatCount = 2;
        formatList.pViewFormats = viewFormats;
        create.pNext = &formatList;
    }
    if (vkCreateImage(device, &create, nullptr, &m_image) != VK_SUCCESS)
    {
        m_image = VK_NULL_HANDLE;
        return 1;
    }

    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, m_image, &requirements);
    i32 const type = adapter->findMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (type < 0)
    {
        vkDestroyImage(device, m_image, nullptr);
        m_image = VK_NULL_HANDLE;
        return 1;
    }
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = u32(type);
    VkResult const result = vkAllocateMemory(device, &allocate, nullptr, &m_memory);
    if (result != VK_SUCCESS)
    {
        m_memory = VK_NULL_HANDLE;
        m_allocationSize = 0;
        u32 const before = s_failN++;
        if (before % 90 == 0)
            core::Logf(core::LogLevel::Warning, u8"VkTexture",
                       u8"vkAllocateMemory FAILED VkResult={} size={}B liveTexAllocs={} (fail#{})", int(result),
                       u64(requirements.size), g_liveTexAllocs, s_failN);
        vkDestroyImage(device, m_image, nullptr);
        m_image = VK_NULL_HANDLE;
        return 1;
    }
    ++g_liveTexAllocs;
    vkBindImageMemory(device, m_image, m_memory, 0);
    m_allocationSize = requirements.size;
    return 0;
}

void VkTextureImpl::initFromExisting(VkImage image, TextureDesc const& desc)
{
    m_desc = desc;
    m_image = image;
    m_owned = false;
    m_allocationSize = 0;
}

void VkTextureImpl::cleanup(VkDevice device)
{
    if (m_memory != VK_NULL_HANDLE)
    {
        vkFreeMemory(device, m_memory, nullptr);
        m_memory = VK_NULL_HANDLE;
        --g_liveTexAllocs;
    }
    if (m_owned && m_image != VK_NULL_HANDLE)
        vkDestroyImage(device, m_image, nullptr);
    m_image = VK_NULL_HANDLE;
    m_layouts.Clear();
}

VkImageLayout VkTextureImpl::getSubresourceLayout(u32 mip, u32 layer) const
{
    if (m_layouts.IsEmpty())
        return m_uniformLayout;
    usize const index = usize(mip) + usize(layer) * m_desc.mipLevels;
    return index < m_layouts.Size() ? m_layouts[index] : m_uniformLayout;
}

void VkTextureImpl::setSubresourceLayout(u32 baseMip, u32 mipCount, u32 baseLayer, u32 layerCount,
                                         VkImageLayout layout)
{
    u32 const mips = m_desc.mipLevels == 0 ? 1 : m_desc.mipLevels;
    u32 const layers = m_desc.arrayLayers == 0 ? 1 : m_desc.arrayLayers;
    if (baseMip >= mips || baseLayer >= layers)
        return;
    u32 const mipEnd = mipCount == 0xFFFFFFFFu || mipCount > mips - baseMip ? mips : baseMip + mipCount;
    u32 const layerEnd = layerCount == 0xFFFFFFFFu || layerCount > layers - baseLayer ? layers : baseLayer + layerCount;
    if (baseMip == 0 && baseLayer == 0 && mipEnd == mips && layerEnd == layers)
    {
        m_uniformLayout = layout;
        m_layouts.Clear();
        return;
    }
    if (m_layouts.IsEmpty())
    {
        if (layout == m_uniformLayout)
            return;
        m_layouts.Resize(usize(mips) * layers, m_uniformLayout);
    }
    for (u32 layer = baseLayer; layer < layerEnd; ++layer)
    {
        for (u32 mip = baseMip; mip < mipEnd; ++mip)
            m_layouts[usize(mip) + usize(layer) * mips] = layout;
    }
    for (usize i = 1; i < m_layouts.Size(); ++i)
    {
        if (m_layouts[i] != m_layouts[0])
            return;
    }
    m_uniformLayout = m_layouts[0];
    m_layouts.Clear();
}

int VkTextureViewImpl::init(VkDevice device, VkTextureImpl* texture, TextureViewDesc const& desc)
{
    m_vkTexture = texture;
    TextureDesc const& textureDesc = texture->Desc();
    static constexpr VkImageViewType kViewTypes[] = {
        VK_IMAGE_VIEW_TYPE_1D,   VK_IMAGE_VIEW_TYPE_1D_ARRAY,   VK_IMAGE_VIEW_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D_ARRAY,
        VK_IMAGE_VIEW_TYPE_CUBE, VK_IMAGE_VIEW_TYPE_CUBE_ARRAY, VK_IMAGE_VIEW_TYPE_3D,
    };
    u32 const dimension = u32(desc.dimension);
    m_format = desc.format == TextureFormat::Undefined ? textureDesc.format : desc.format;

    VkImageViewCreateInfo create{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    create.image = texture->handle();
    create.viewType = dimension < 7 ? kViewTypes[dimension] : VK_IMAGE_VIEW_TYPE_2D;
    create.format = toVkFormat(m_format);
    create.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                         VK_COMPONENT_SWIZZLE_IDENTITY};
    create.subresourceRange.aspectMask = desc.aspect == TextureAspect::DepthOnly
                                             ? VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT)
                                         : desc.aspect == TextureAspect::StencilOnly
                                             ? VkImageAspectFlags(VK_IMAGE_ASPECT_STENCIL_BIT)
                                             : aspectOf(m_format);
    create.subresourceRange.baseMipLevel = desc.baseMipLevel;
    create.subresourceRange.levelCount =
        desc.mipLevelCount != 0 ? desc.mipLevelCount : VK_REMAINING_MIP_LEVELS;
    create.subresourceRange.baseArrayLayer = desc.baseArrayLayer;
    create.subresourceRange.layerCount =
        desc.arrayLayerCount != 0 ? desc.arrayLayerCount : VK_REMAINING_ARRAY_LAYERS;
    m_width = desc.baseMipLevel < 32 ? textureDesc.width >> desc.baseMipLevel : 0;
    m_height = desc.baseMipLevel < 32 ? textureDesc.height >> desc.baseMipLevel : 0;
    m_width = m_width == 0 ? 1 : m_width;
    m_height = m_height == 0 ? 1 : m_height;
    if (vkCreateImageView(device, &create, nullptr, &m_view) != VK_SUCCESS)
    {
        m_view = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkTextureViewImpl::cleanup(VkDevice device)
{
    if (m_view != VK_NULL_HANDLE)
        vkDestroyImageView(device, m_view, nullptr);
    m_view = VK_NULL_HANDLE;
}

} // namespace foundation::rhi::vk
