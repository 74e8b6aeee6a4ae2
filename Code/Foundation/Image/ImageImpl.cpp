#include "Foundation/Image/Image.h"

#include <cstring>

namespace foundation::image
{

u32 ChannelCount(PixelFormat format) noexcept
{
    u32 const value = u32(format);
    return value <= u32(PixelFormat::RGBA8) ? value + 1 : 0;
}

Image::Image(u32 width, u32 height, PixelFormat format, core::Span<u8 const> pixels, core::IAllocator& allocator)
    : m_pixels(allocator)
{
    core::u64 const size = core::u64(width) * height * ChannelCount(format);
    if (size == 0 || pixels.Size() < size)
        return;
    m_width = width;
    m_height = height;
    m_format = format;
    m_pixels.Resize(core::usize(size));
    std::memcpy(m_pixels.Data(), pixels.Data(), core::usize(size));
}

} // namespace foundation::image
