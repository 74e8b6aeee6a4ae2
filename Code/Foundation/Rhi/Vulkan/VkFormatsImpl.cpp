/*
 * Translates texture formats into Vulkan formats, aspects, sampling layouts and copy sizes. The
 * only changing state is the pair of atomics holding the device's depth choices:
 * setDepthFormatChoice writes them and toVkFormat reads them. The choice has to be made before
 * images or pipelines take their formats, or the two could disagree. The other functions depend on
 * their arguments alone.
 */
#include "Foundation/Rhi/Vulkan/VkFormats.h"

#include <atomic>

namespace foundation::rhi::vk
{

namespace
{
std::atomic<VkFormat> g_depth24 {VK_FORMAT_D32_SFLOAT};
std::atomic<VkFormat> g_depth24Stencil8 {VK_FORMAT_D32_SFLOAT_S8_UINT};

// Indexed by TextureFormat value; 41 and 42 are chosen per device.
constexpr VkFormat kFormats[kTextureFormatCount] = {
    VK_FORMAT_UNDEFINED,
    VK_FORMAT_R8_UNORM, VK_FORMAT_R8_SNORM, VK_FORMAT_R8_UINT, VK_FORMAT_R8_SINT,
    VK_FORMAT_R16_UINT, VK_FORMAT_R16_SINT, VK_FORMAT_R16_SFLOAT,
    VK_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_SNORM, VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_SINT,
    VK_FORMAT_R32_UINT, VK_FORMAT_R32_SINT, VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16_SINT, VK_FORMAT_R16G16_SFLOAT,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_UINT,
    VK_FORMAT_R8G8B8A8_SINT,
    VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB,
    VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UINT_PACK32,
    VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32,
    VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SFLOAT,
    VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_SNORM,
    VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SFLOAT,
    VK_FORMAT_D16_UNORM,
    VK_FORMAT_UNDEFINED, VK_FORMAT_UNDEFINED,
    VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_S8_UINT,
    VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK,
    VK_FORMAT_BC2_SRGB_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK,
    VK_FORMAT_BC4_SNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK,
    VK_FORMAT_BC6H_SFLOAT_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK,
    VK_FORMAT_ASTC_4x4_UNORM_BLOCK, VK_FORMAT_ASTC_4x4_SRGB_BLOCK, VK_FORMAT_ASTC_5x5_UNORM_BLOCK,
    VK_FORMAT_ASTC_5x5_SRGB_BLOCK, VK_FORMAT_ASTC_6x6_UNORM_BLOCK, VK_FORMAT_ASTC_6x6_SRGB_BLOCK,
    VK_FORMAT_ASTC_8x8_UNORM_BLOCK, VK_FORMAT_ASTC_8x8_SRGB_BLOCK,
};
} // namespace

VkFormat toVkFormat(TextureFormat format) noexcept
{
    switch (format)
    {
    // These two must be caught before the table lookup, whose entries 41 and 42 are
    // VK_FORMAT_UNDEFINED.
    case TextureFormat::Depth24Plus: return g_depth24.load();
    case TextureFormat::Depth24PlusStencil8: return g_depth24Stencil8.load();
    default: break;
    }
    u32 const value = u32(format);
    // The bound keeps a value outside the enum from reading past the table. The table is
    // positional, so an entry inserted or moved on one side only shifts every later format.
    return value < kTextureFormatCount ? kFormats[value] : VK_FORMAT_UNDEFINED;
}

void setDepthFormatChoice(bool x8d24Usable, bool d24s8Usable) noexcept
{
    // Each choice falls back to the float format it started with, so a second device overwrites
    // what an earlier one chose.
    g_depth24.store(x8d24Usable ? VK_FORMAT_X8_D24_UNORM_PACK32 : VK_FORMAT_D32_SFLOAT);
    g_depth24Stencil8.store(d24s8Usable ? VK_FORMAT_D24_UNORM_S8_UINT : VK_FORMAT_D32_SFLOAT_S8_UINT);
}

VkImageAspectFlags aspectOf(TextureFormat format) noexcept
{
    switch (format)
    {
    case TextureFormat::Depth16Unorm:
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth32Float: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case TextureFormat::Depth24PlusStencil8:
    case TextureFormat::Depth32FloatStencil8: return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    case TextureFormat::Stencil8: return VK_IMAGE_ASPECT_STENCIL_BIT;
    // Everything not listed counts as colour, including compressed formats and the undefined
    // format.
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

VkImageLayout sampledLayoutOf(TextureFormat format, TextureUsage usage) noexcept
{
    // Usage is tested before format: a depth texture that is only sampled, never attached, stays
    // in the general shader-read layout.
    if (!HasAny(usage, TextureUsage::DepthStencil))
        return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    switch (format)
    {
    case TextureFormat::Depth16Unorm:
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth24PlusStencil8:
    case TextureFormat::Depth32Float:
    case TextureFormat::Depth32FloatStencil8: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    default: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
}

u32 texelSizeForCopy(TextureFormat format) noexcept
{
    // The ranges follow the order of kFormats: 1 to 4 are the one-byte formats, 5 to 11 two bytes,
    // 12 to 28 four, 29 to 36 eight and 37 to 39 sixteen. Changing the enum's order means changing
    // these bounds too.
    u32 const value = u32(format);
    if (value >= 1 && value <= 4)
        return 1;
    if (value >= 5 && value <= 11)
        return 2;
    if (value >= 12 && value <= 28)
        return 4;
    if (value >= 29 && value <= 36)
        return 8;
    if (value >= 37 && value <= 39)
        return 16;
    switch (format)
    {
    case TextureFormat::Depth16Unorm: return 2;
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth24PlusStencil8:
    case TextureFormat::Depth32Float: return 4;
    case TextureFormat::Depth32FloatStencil8: return 8;
    case TextureFormat::Stencil8: return 1;
    default: return 0;
    }
}

u32 rowLengthInTexels(TextureFormat format, u32 bytesPerRow) noexcept
{
    u32 const size = texelSizeForCopy(format);
    // A size of 0 marks a format without a texel size, so a compressed format gives 0 whatever its
    // pitch.
    if (bytesPerRow == 0 || size == 0)
        return 0;
    // Finds the base-two logarithm of the size, which works because every nonzero texel size is a
    // power of two. For 4 bytes the loop stops at shift 2, so a pitch of 1024 becomes 256 texels.
    u32 shift = 0;
    while ((1u << (shift + 1)) <= size)
        ++shift;
    return bytesPerRow >> shift;
}

} // namespace foundation::rhi::vk
