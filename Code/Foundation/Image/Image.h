#pragma once
// A picture in host memory that owns its pixels.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

namespace foundation::image
{

using core::u32;
using core::u8;

// One to four 8-bit channels; rows are packed (width x channels bytes).
enum class PixelFormat : u32
{
    R8 = 0,
    RG8 = 1,
    RGB8 = 2,
    RGBA8 = 3,
};

// 0 for values outside the enumeration.
u32 ChannelCount(PixelFormat format) noexcept;

class Image
{
public:
    Image() = default;
    // Copies width x height x channels bytes of `pixels`; fewer bytes than
    // that leave the image empty.
    Image(u32 width, u32 height, PixelFormat format, core::Span<u8 const> pixels,
          core::IAllocator& allocator = core::DefaultAllocator());

    u32 Width() const noexcept { return m_width; }
    u32 Height() const noexcept { return m_height; }
    PixelFormat Format() const noexcept { return m_format; }
    core::Span<u8 const> Pixels() const noexcept { return core::Span<u8 const>(m_pixels.Data(), m_pixels.Size()); }
    bool IsEmpty() const noexcept { return m_pixels.Size() == 0; }

private:
    u32 m_width = 0;
    u32 m_height = 0;
    PixelFormat m_format = PixelFormat::RGBA8;
    core::Array<u8> m_pixels;
};

} // namespace foundation::image
