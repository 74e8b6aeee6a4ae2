#pragma once
// TextureFormat to Vulkan, and what copies need to know of a format.
#include "Foundation/Rhi/Descriptors.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// Depth24Plus and Depth24PlusStencil8 depend on what the last created device
// can attach; before any device both are the 32-bit float formats.
VkFormat toVkFormat(TextureFormat format) noexcept;
// Called once per device creation with what the device can use as depth attachments.
void setDepthFormatChoice(bool x8d24Usable, bool d24s8Usable) noexcept;

VkImageAspectFlags aspectOf(TextureFormat format) noexcept;
// The layout a texture is sampled in: what sampled-texture descriptors name
// and what uploads leave it in. Depth read-only for depth formats, but only
// on depth attachments: Vulkan allows that layout on no other image.
VkImageLayout sampledLayoutOf(TextureFormat format, TextureUsage usage) noexcept;
// Bytes of one texel in buffer-image copies; 0 for compressed and unknown formats.
u32 texelSizeForCopy(TextureFormat format) noexcept;
// A row pitch in bytes as a row length in texels (0 stays 0).
u32 rowLengthInTexels(TextureFormat format, u32 bytesPerRow) noexcept;

} // namespace foundation::rhi::vk
