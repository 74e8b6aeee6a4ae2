#pragma once
// Which GPU format an image's pixel format and colour space become, and the
// byte sizes of texel rectangles in a GPU format, block-compressed or not.
#include "Foundation/Image/ImageData.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::texture
{

using core::u32;
using core::u64;
using core::u8;
using core::usize;

class TextureFormatUtils
{
public:
    // Srgb picks the sRGB variant where one exists; a pixel format outside
    // the enumeration gives Undefined. Three-channel formats map to their
    // four-channel twin without widening a byte.
    static rhi::TextureFormat Convert(image::PixelFormat format, image::ImageColorSpace colorSpace) noexcept;

    // The block edge in texels: 1 for formats that are not block-compressed.
    static u32 BlockEdge(rhi::TextureFormat format) noexcept;
    // Bytes of a width x height rectangle: texels times bytes per texel, or
    // whole blocks times bytes per block. 0 for formats without a size; the
    // largest u64 for a size past 64 bits.
    static u64 SurfaceSize(rhi::TextureFormat format, u32 width, u32 height) noexcept;
    // Bytes of one row of texels, or of one row of blocks.
    static u64 BytesPerRow(rhi::TextureFormat format, u32 width) noexcept;
    // Rows of texels, or of blocks.
    static u32 RowsPerImage(rhi::TextureFormat format, u32 height) noexcept;
};

} // namespace foundation::texture
