/*
 * Fills TextureData descriptions around texel bytes that stay where they are, and works out sizes
 * from the format. The Create functions check nothing and copy no texels, so the bytes must
 * outlive the description.
 */
#include "Foundation/Texture/TextureData.h"

namespace foundation::texture
{

TextureData TextureData::Create2D(u8 const* data, u64 size, u32 width, u32 height, rhi::TextureFormat format) noexcept
{
    return TextureData{data, size, width, height, 1, 1, format};
}

TextureData TextureData::Create2DWithMips(u8 const* data, u64 size, u32 width, u32 height, u32 mipLevels,
                                          rhi::TextureFormat format) noexcept
{
    return TextureData{data, size, width, height, 1, mipLevels, format};
}

TextureData TextureData::CreateCube(u8 const* data, u64 size, u32 edge, rhi::TextureFormat format) noexcept
{
    return TextureData{data, size, edge, edge, 6, 1, format};
}

TextureData TextureData::Create2DArray(u8 const* data, u64 size, u32 width, u32 height, u32 layers,
                                       rhi::TextureFormat format) noexcept
{
    return TextureData{data, size, width, height, layers, 1, format};
}

TextureData TextureData::FromImage(image::Image const& image, image::ImageColorSpace colorSpace) noexcept
{
    core::Span<u8 const> const pixels = image.PixelData();
    // Only the pointer and size are taken, so the result is good only while the image keeps its
    // pixels.
    return Create2D(pixels.Data(), pixels.Size(), image.Width(), image.Height(),
                    TextureFormatUtils::Convert(image.Format(), colorSpace));
}

u32 TextureData::GetBytesPerPixel(rhi::TextureFormat format) noexcept
{
    rhi::FormatInfo const info = rhi::GetFormatInfo(format);
    // An uncompressed block is a single texel, so its block size is the texel size.
    return info.compressed ? 0 : info.bytesPerBlock;
}

u64 TextureData::CalculateMipSize(u32 mip) const noexcept
{
    // Shifts of 32 or more are undefined; the level is 1 x 1 long before.
    u32 const shift = mip < 32 ? mip : 31;
    // A side that shifts down to 0 counts as 1: level 7 of 256 x 64 is 2 x 1.
    u32 const w = width >> shift > 0 ? width >> shift : 1;
    u32 const h = height >> shift > 0 ? height >> shift : 1;
    u64 size;
    // A surface size already at the largest u64 stays there: one layer leaves it unchanged, and
    // more overflow.
    if (__builtin_mul_overflow(TextureFormatUtils::SurfaceSize(format, w, h), u64(depthOrArrayLayers), &size))
        return ~u64(0);
    return size;
}

} // namespace foundation::texture
