#include "Foundation/Image/ImageData.h"

#include <atomic>
#include <cstring>

namespace foundation::image
{

namespace
{

constexpr u8 kBytesPerPixel[kPixelFormatCount] = {1, 2, 3, 4, 2, 4, 6, 8, 4, 8, 12, 16, 3, 4, 2};
constexpr u8 kChannelCount[kPixelFormatCount] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 3, 4, 1};

std::atomic<u64> g_nextInstanceId{1};

} // namespace

u32 BytesPerPixel(PixelFormat format) noexcept
{
    u32 const value = u32(format);
    return value < kPixelFormatCount ? kBytesPerPixel[value] : 4;
}

u32 ChannelCount(PixelFormat format) noexcept
{
    u32 const value = u32(format);
    return value < kPixelFormatCount ? kChannelCount[value] : 0;
}

bool HasAlpha(PixelFormat format) noexcept
{
    return format == PixelFormat::RGBA8 || format == PixelFormat::RGBA16F || format == PixelFormat::RGBA32F ||
           format == PixelFormat::BGRA8;
}

u64 ImageByteSize(u32 width, u32 height, PixelFormat format) noexcept
{
    // width x height fits in 64 bits, but not always times the pixel size:
    // a wrapped product could equal the length of a few stored bytes and let
    // a damaged record pass for whole. No array holds the largest u64 bytes.
    u64 size;
    if (__builtin_mul_overflow(u64(width) * height, u64(BytesPerPixel(format)), &size))
        return ~u64(0);
    return size;
}

u64 ImageData::NextInstanceId() noexcept
{
    return g_nextInstanceId.fetch_add(1, std::memory_order_relaxed);
}

OwnedImageData::OwnedImageData(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source,
                               ImageColorSpace colorSpace)
    : StoredImageData(width, height, format, colorSpace, core::Array<u8>())
{
    m_pixels.Resize(source.Size());
    if (!source.IsEmpty() && m_pixels.Size() == source.Size())
        std::memcpy(m_pixels.Data(), source.Data(), source.Size());
}

OwnedImageData::OwnedImageData(u32 width, u32 height, PixelFormat format, core::Array<u8>&& pixels,
                               ImageColorSpace colorSpace)
    : StoredImageData(width, height, format, colorSpace, static_cast<core::Array<u8>&&>(pixels))
{
}

} // namespace foundation::image
