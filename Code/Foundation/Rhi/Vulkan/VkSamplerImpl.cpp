/*
 * Translates a sampler description into a Vulkan sampler and owns the resulting handle. Settings
 * without a direct match fall back to a fixed Vulkan value instead of failing, so init fails only
 * when the driver refuses the sampler. The handle is released by cleanup, which needs the same
 * device as init.
 */
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
VkSamplerAddressMode ToVkAddressMode(AddressMode mode)
{
    switch (mode)
    {
    case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case AddressMode::ClampToEdge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case AddressMode::ClampToBorder: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // Repeat and any unlisted value end up here.
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkBorderColor ToVkBorderColor(BorderColor color)
{
    switch (color)
    {
    case BorderColor::OpaqueBlack: return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    case BorderColor::OpaqueWhite: return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    // Transparent black also covers unlisted values.
    default: return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    }
}
} // namespace

int VkSamplerImpl::init(VkDevice device, SamplerDesc const& desc)
{
    m_desc = desc;
    VkSamplerCreateInfo create{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // Anything but Nearest filters linearly.
    create.minFilter = desc.minFilter == FilterMode::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
    create.magFilter = desc.magFilter == FilterMode::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
    create.mipmapMode = desc.mipmapFilter == MipmapFilterMode::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                                                                       : VK_SAMPLER_MIPMAP_MODE_LINEAR;
    create.addressModeU = ToVkAddressMode(desc.addressModeU);
    create.addressModeV = ToVkAddressMode(desc.addressModeV);
    create.addressModeW = ToVkAddressMode(desc.addressModeW);
    create.mipLodBias = desc.mipLodBias;
    create.minLod = desc.lodMinClamp;
    create.maxLod = desc.lodMaxClamp;
    create.anisotropyEnable = desc.Anisotropic() ? VK_TRUE : VK_FALSE;
    create.maxAnisotropy = f32(desc.maxAnisotropy);
    if (desc.compare.HasValue())
    {
        // The number is passed on as a VkCompareOp, so both enums must agree from 1 (LESS) to 7
        // (ALWAYS); 0 or 9 becomes NEVER.
        u32 const op = u32(*desc.compare);
        create.compareEnable = VK_TRUE;
        create.compareOp = op >= 1 && op <= 7 ? VkCompareOp(op) : VK_COMPARE_OP_NEVER;
    }
    create.borderColor = ToVkBorderColor(desc.borderColor);
    create.unnormalizedCoordinates = VK_FALSE;
    if (vkCreateSampler(device, &create, nullptr, &m_sampler) != VK_SUCCESS)
    {
        // Vulkan leaves the output undefined on failure; null makes cleanup skip it.
        m_sampler = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkSamplerImpl::cleanup(VkDevice device)
{
    if (m_sampler != VK_NULL_HANDLE)
        vkDestroySampler(device, m_sampler, nullptr);
    // Cleared so that a second cleanup does nothing.
    m_sampler = VK_NULL_HANDLE;
}

} // namespace foundation::rhi::vk
