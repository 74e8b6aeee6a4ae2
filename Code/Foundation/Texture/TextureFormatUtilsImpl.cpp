/*
 * Turns image pixel formats into GPU formats through a constant table, and measures texel
 * rectangles in whole blocks. The size functions count blocks along an edge first, then multiply
 * by the format's bytes per block, so plain formats take the same path with an edge of 1. Nothing
 * here keeps state.
 */
#include "Foundation/Texture/TextureFormatUtils.h"

namespace foundation::texture
{

namespace
{

using image::PixelFormat;
using rhi::TextureFormat;

// Where no sRGB variant exists both members hold the same format, so the lookup needs no special
// case.
struct FormatPair
{
    TextureFormat srgb;
    TextureFormat linear;
};

// Indexed by the pixel format's value.
constexpr FormatPair kConversions[image::kPixelFormatCount] = {
    {TextureFormat::R8Unorm, TextureFormat::R8Unorm},                 // R8
    {TextureFormat::RG8Unorm, TextureFormat::RG8Unorm},               // RG8
    {TextureFormat::RGBA8UnormSrgb, TextureFormat::RGBA8Unorm},       // RGB8
    {TextureFormat::RGBA8UnormSrgb, TextureFormat::RGBA8Unorm},       // RGBA8
    {TextureFormat::R16Float, TextureFormat::R16Float},               // R16F
    {TextureFormat::RG16Float, TextureFormat::RG16Float},             // RG16F
    {TextureFormat::RGBA16Float, TextureFormat::RGBA16Float},         // RGB16F
    {TextureFormat::RGBA16Float, TextureFormat::RGBA16Float},         // RGBA16F
    {TextureFormat::R32Float, TextureFormat::R32Float},               // R32F
    {TextureFormat::RG32Float, TextureFormat::RG32Float},             // RG32F
    {TextureFormat::RGBA32Float, TextureFormat::RGBA32Float},         // RGB32F
    {TextureFormat::RGBA32Float, TextureFormat::RGBA32Float},         // RGBA32F
    {TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm},       // BGR8
    {TextureFormat::BGRA8UnormSrgb, TextureFormat::BGRA8Unorm},       // BGRA8
    {TextureFormat::R16Uint, TextureFormat::R16Uint},                 // R16
};

// Rounds up to whole blocks: 5 texels with edge 4 give (5 + 3) / 4 = 2, and 0 texels give 0. The
// sum is widened first because a width near the u32 limit would wrap.
u64 Blocks(u32 texels, u32 edge) noexcept
{
    return (u64(texels) + edge - 1) / edge;
}

} // namespace

TextureFormat TextureFormatUtils::Convert(PixelFormat format, image::ImageColorSpace colorSpace) noexcept
{
    // The unsigned cast makes a negative value large, so one upper bound check covers both ends.
    u32 const index = u32(format);
    if (index >= image::kPixelFormatCount)
        return TextureFormat::Undefined;
    return colorSpace == image::ImageColorSpace::Srgb ? kConversions[index].srgb : kConversions[index].linear;
}

u32 TextureFormatUtils::BlockEdge(TextureFormat format) noexcept
{
    // One edge serves width and height alike, so blocks are taken to be square.
    rhi::FormatInfo const info = rhi::GetFormatInfo(format);
    return info.compressed ? info.blockWidth : 1;
}

u64 TextureFormatUtils::SurfaceSize(TextureFormat format, u32 width, u32 height) noexcept
{
    // The block count fits in 64 bits, not always times the block size: a
    // wrapped product could equal a few stored bytes and pass for the level.
    u32 const edge = BlockEdge(format);
    u64 size;
    if (__builtin_mul_overflow(Blocks(width, edge) * Blocks(height, edge),
                               u64(rhi::GetFormatInfo(format).bytesPerBlock), &size))
        return ~u64(0);
    return size;
}

u64 TextureFormatUtils::BytesPerRow(TextureFormat format, u32 width) noexcept
{
    return Blocks(width, BlockEdge(format)) * rhi::GetFormatInfo(format).bytesPerBlock;
}

u32 TextureFormatUtils::RowsPerImage(TextureFormat format, u32 height) noexcept
{
    // The cast loses nothing, as there are never more blocks than texels.
    return u32(Blocks(height, BlockEdge(format)));
}

} // namespace foundation::texture
