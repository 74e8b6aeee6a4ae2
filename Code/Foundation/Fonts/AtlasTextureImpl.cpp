#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Fonts/AtlasTexture.h"
#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Image/ImageData.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::fonts
{

namespace
{

// Sixteen texels a step where SSE2 is there (every x86-64): the byte loop
// was most of an expand once its pages were in.
void ExpandCoverage(core::u8 const* alpha, core::u8* texels, core::u64 count)
{
    core::u64 index = 0;
#if defined(__SSE2__)
    __m128i const white = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; index + 16 <= count; index += 16)
    {
        __m128i const coverage = _mm_loadu_si128(reinterpret_cast<__m128i const*>(alpha + index));
        // Bytes 255, a: then 255, 255, 255, a per texel.
        __m128i const low = _mm_unpacklo_epi8(white, coverage);
        __m128i const high = _mm_unpackhi_epi8(white, coverage);
        __m128i* const out = reinterpret_cast<__m128i*>(texels + index * 4);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(white, low));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(white, low));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(white, high));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(white, high));
    }
#endif
    if constexpr (std::endian::native == std::endian::little)
    {
        for (; index < count; ++index)
        {
            core::u32 const texel = 0x00FFFFFFu | (core::u32(alpha[index]) << 24);
            std::memcpy(texels + index * 4, &texel, 4);
        }
    }
    else
    {
        for (; index < count; ++index)
        {
            core::u8* const texel = texels + index * 4;
            texel[0] = 255;
            texel[1] = 255;
            texel[2] = 255;
            texel[3] = alpha[index];
        }
    }
}

// From a megabyte of texels on, steps of this many go to the job system: the
// texels are fresh pages, and an expand is mostly their first touches, which
// several threads take at once (a 4 MiB atlas took 2 to 3 ms on one).
constexpr core::u64 kStepTexels = core::u64(1) << 16;
constexpr core::u64 kSharedExpandFrom = core::u64(1) << 18;

void ExpandCoverageShared(core::u8 const* alpha, core::u8* texels, core::u64 count)
{
    core::JobSystem* const jobs =
        count >= kSharedExpandFrom && core::HasGlobalJobSystem() ? core::GlobalJobs() : nullptr;
    core::u64 const steps = (count + kStepTexels - 1) / kStepTexels;
    if (jobs == nullptr || jobs->WorkerCount() == 0 || steps > 0xFFFFFFFFu)
    {
        ExpandCoverage(alpha, texels, count);
        return;
    }
    jobs->ParallelFor(
        static_cast<unsigned>(steps),
        [alpha, texels, count](unsigned step)
        {
            core::u64 const begin = core::u64(step) * kStepTexels;
            core::u64 const size = count - begin < kStepTexels ? count - begin : kStepTexels;
            ExpandCoverage(alpha + begin, texels + begin * 4, size);
        },
        1);
}

} // namespace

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
    ExpandCoverageShared(coverage.Data(), texels, pixelCount);
    // The image takes the texels over: an atlas is megabytes, and a second
    // copy of them was a good part of baking a font size.
    return allocator.New<image::OwnedImageData>(width, height, image::PixelFormat::RGBA8,
                                                static_cast<core::Array<core::u8>&&>(pixels),
                                                image::ImageColorSpace::Srgb);
}

} // namespace foundation::fonts
