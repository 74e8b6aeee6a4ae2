#pragma once
// A description of texel bytes owned elsewhere: their size, layers, mip
// levels and GPU format, with the byte size of each mip level.
#include "Foundation/Image/Image.h"
#include "Foundation/Texture/TextureFormatUtils.h"

namespace foundation::texture
{

struct TextureData
{
    u8 const* data = nullptr;
    u64 size = 0;
    u32 width = 0;
    u32 height = 0;
    u32 depthOrArrayLayers = 1;
    u32 mipLevels = 1;
    rhi::TextureFormat format = rhi::TextureFormat::Undefined;

    static TextureData Create2D(u8 const* data, u64 size, u32 width, u32 height, rhi::TextureFormat format) noexcept;
    static TextureData Create2DWithMips(u8 const* data, u64 size, u32 width, u32 height, u32 mipLevels,
                                        rhi::TextureFormat format) noexcept;
    // Six layers of edge x edge texels.
    static TextureData CreateCube(u8 const* data, u64 size, u32 edge, rhi::TextureFormat format) noexcept;
    static TextureData Create2DArray(u8 const* data, u64 size, u32 width, u32 height, u32 layers,
                                     rhi::TextureFormat format) noexcept;
    // The image's bytes as they are, in the format that `colorSpace` (not the
    // image's own) chooses.
    static TextureData FromImage(image::Image const& image, image::ImageColorSpace colorSpace) noexcept;

    // Bytes per texel of an uncompressed format; 0 for Undefined, the
    // block-compressed formats and values past the enumeration.
    static u32 GetBytesPerPixel(rhi::TextureFormat format) noexcept;

    // One mip level over all layers; the largest u64 for a size past 64 bits.
    u64 CalculateMipSize(u32 mip) const noexcept;
};

} // namespace foundation::texture
