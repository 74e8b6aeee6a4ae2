#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Image/ImageData.h"

namespace foundation::fonts
{

image::OwnedImageData* FontAtlasTexture::ExpandR8ToRGBA8(IFontAtlas const* atlas, core::IAllocator& allocator)
{
    if (atlas == nullptr)
        return nullptr;
    core::u32 const width = atlas->Width();
    core::u32 const height = atlas->Height();
    if (width == 0 || height == 0)
        return nullptr;
    core::Span<core::u8 const> const coverage = atlas->PixelData();
    // In 64 bits: two 32-bit sides multiply past 32 bits.
    core::u64 const pixelCount = static_cast<core::u64>(width) * height;
    if (coverage.Size() < pixelCount)
        return nullptr;
    core::Array<core::u8> pixels(core::DefaultAllocator());
    // Every texel is written below, so the buffer is not cleared first: that
    // clear was the first touch of megabytes of fresh pages per size.
    core::u8* const texels = pixels.AppendUninitialized(pixelCount * 4);
    if (texels == nullptr)
        return nullptr;
    core::u8 const* const alpha = coverage.Data();
    for (core::u64 index = 0; index < pixelCount; ++index)
    {
        core::u8* const texel = texels + index * 4;
        texel[0] = 255;
        texel[1] = 255;
        texel[2] = 255;
        texel[3] = alpha[index];
    }
    // The image takes the texels over: an atlas is megabytes, and a second
    // copy of them was a good part of baking a font size.
    return allocator.New<image::OwnedImageData>(width, height, image::PixelFormat::RGBA8,
                                                static_cast<core::Array<core::u8>&&>(pixels),
                                                image::ImageColorSpace::Srgb);
}

} // namespace foundation::fonts
