/*
 * Builds, edits and converts images held as packed rows of pixels in one byte array. ReadPixel and
 * WritePixel translate between the stored channel order and Color32, so the methods above them
 * need not know it. Clear and the flips work on raw bytes. Offsets are worked out from size and
 * format, so these must agree with the array, and ReplaceData changes them together.
 */
#include "Foundation/Image/Image.h"

#include <cstring>

namespace foundation::image
{

namespace
{

constexpr Color32 kOpaqueBlack{0, 0, 0, 255};

f32 BitsToFloat(u32 bits) noexcept
{
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Negative and NaN give 0; one and above 255.
u8 UnitToByte(f32 value) noexcept
{
    // Negated so that NaN, for which the comparison is false, also takes this branch.
    if (!(value >= 0.0f))
        return 0;
    // Adding a half before the cut to an integer rounds to nearest: 0.5 gives 127.5 + 0.5 = 128,
    // and 1 gives 255.5, cut to 255.
    return u8((value < 1.0f ? value : 1.0f) * 255.0f + 0.5f);
}

// Formats without alpha read as 255, and R8 repeats its one channel as grey. Formats not listed,
// RG8 among them, read as opaque black.
Color32 ReadPixel(u8 const* pixel, PixelFormat format) noexcept
{
    switch (format)
    {
    case PixelFormat::R8:
        return {pixel[0], pixel[0], pixel[0], 255};
    case PixelFormat::RGB8:
        return {pixel[0], pixel[1], pixel[2], 255};
    case PixelFormat::RGBA8:
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    case PixelFormat::BGR8:
        return {pixel[2], pixel[1], pixel[0], 255};
    case PixelFormat::BGRA8:
        return {pixel[2], pixel[1], pixel[0], pixel[3]};
    case PixelFormat::RGBA16F:
    {
        u8 channels[4];
        for (u32 c = 0; c < 4; ++c)
        {
            core::u16 half;
            // Copied out because a byte pointer need not be aligned for a u16.
            std::memcpy(&half, pixel + 2 * c, sizeof(half));
            channels[c] = UnitToByte(HalfToFloat(half));
        }
        return {channels[0], channels[1], channels[2], channels[3]};
    }
    default:
        return kOpaqueBlack;
    }
}

// `fill` is FillColor's table, which writes RG8 where SetPixel does not.
void WritePixel(u8* pixel, PixelFormat format, Color32 color, bool fill) noexcept
{
    switch (format)
    {
    case PixelFormat::R8:
        // The plain average, cut down: (255, 0, 0) is stored as 85. The sum can reach 765, so it
        // is taken in u32.
        pixel[0] = u8((u32(color.r) + color.g + color.b) / 3);
        break;
    case PixelFormat::RG8:
        if (fill)
        {
            pixel[0] = color.r;
            pixel[1] = color.g;
        }
        break;
    case PixelFormat::RGB8:
        pixel[0] = color.r;
        pixel[1] = color.g;
        pixel[2] = color.b;
        break;
    case PixelFormat::RGBA8:
        pixel[0] = color.r;
        pixel[1] = color.g;
        pixel[2] = color.b;
        pixel[3] = color.a;
        break;
    case PixelFormat::BGR8:
        pixel[0] = color.b;
        pixel[1] = color.g;
        pixel[2] = color.r;
        break;
    case PixelFormat::BGRA8:
        pixel[0] = color.b;
        pixel[1] = color.g;
        pixel[2] = color.r;
        pixel[3] = color.a;
        break;
    default:
        break;
    }
}

bool IsEightBit(PixelFormat format) noexcept
{
    switch (format)
    {
    case PixelFormat::R8:
    case PixelFormat::RG8:
    case PixelFormat::RGB8:
    case PixelFormat::RGBA8:
    case PixelFormat::BGR8:
    case PixelFormat::BGRA8:
        return true;
    default:
        return false;
    }
}

} // namespace

// Splits the half into 1 sign, 5 exponent and 10 mantissa bits and widens them to a float's 1, 8
// and 23. Each finite half has an exact float, so nothing is rounded.
f32 HalfToFloat(core::u16 half) noexcept
{
    u32 const sign = u32(half >> 15) << 31;
    u32 const exponent = (half >> 10) & 0x1Fu;
    u32 const mantissa = half & 0x3FFu;
    if (exponent == 0)
    {
        // Zero and the subnormals: mantissa x 2^-24 is exact in single precision.
        f32 const magnitude = f32(mantissa) * (1.0f / 16777216.0f);
        return sign != 0 ? -magnitude : magnitude;
    }
    // Infinity and NaN: the exponent becomes all ones, and a nonzero mantissa stays nonzero, so
    // NaN remains NaN.
    if (exponent == 31)
        return BitsToFloat(sign | 0x7F800000u | mantissa << 13);
    // The exponent bias goes from 15 to 127, hence 112: 0x3C00 has exponent 15, which becomes 127
    // with mantissa 0, that is 1.0.
    return BitsToFloat(sign | (exponent + 112) << 23 | mantissa << 13);
}

Image::Image(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source, core::IAllocator& allocator)
    : StoredImageData(width, height, format, ImageColorSpace::Srgb, core::Array<u8>(allocator))
{
    u64 const size = DataSize();
    m_pixels.Resize(core::usize(size));
    // A source shorter than the image is not copied at all, whereas ReplaceData copies what there
    // is.
    if (size != 0 && source.Size() >= size && m_pixels.Size() == size)
        std::memcpy(m_pixels.Data(), source.Data(), core::usize(size));
}

void Image::ReplaceData(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source)
{
    u64 const size = ImageByteSize(width, height, format);
    // A new array, since the source may be this image's own bytes.
    core::Array<u8> pixels(m_pixels.GetAllocator());
    pixels.Resize(core::usize(size));
    // The image stays as it was when the array did not reach the size, or when the cast cut a size
    // too large for usize.
    if (pixels.Size() != size)
        return;
    core::usize const copied = core::usize(source.Size() < size ? source.Size() : size);
    if (copied != 0)
        std::memcpy(pixels.Data(), source.Data(), copied);
    m_width = width;
    m_height = height;
    m_format = format;
    m_pixels = static_cast<core::Array<u8>&&>(pixels);
}

void Image::Clear()
{
    if (!m_pixels.IsEmpty())
        std::memset(m_pixels.Data(), 0, m_pixels.Size());
}

void Image::FillColor(Color32 color)
{
    if (!IsEightBit(m_format))
        return;
    core::usize const step = BytesPerPixel(m_format);
    u8* const bytes = m_pixels.Data();
    for (core::usize offset = 0; offset + step <= m_pixels.Size(); offset += step)
        WritePixel(bytes + offset, m_format, color, true);
}

Color32 Image::GetPixel(u32 x, u32 y) const
{
    if (x >= m_width || y >= m_height)
        return kOpaqueBlack;
    return ReadPixel(m_pixels.Data() + PixelOffset(x, y), m_format);
}

void Image::SetPixel(u32 x, u32 y, Color32 color)
{
    if (x >= m_width || y >= m_height)
        return;
    WritePixel(m_pixels.Data() + PixelOffset(x, y), m_format, color, false);
}

void Image::FlipVertical()
{
    core::usize const rowBytes = core::usize(m_width) * BytesPerPixel(m_format);
    if (m_height < 2 || rowBytes == 0)
        return;
    core::Array<u8> scratch;
    scratch.Resize(rowBytes);
    u8* const bytes = m_pixels.Data();
    // Each step swaps a pair, so half the rows are enough: with 5 rows, 0 and 4, then 1 and 3,
    // while row 2 stays.
    for (u32 row = 0; row < m_height / 2; ++row)
    {
        u8* const top = bytes + core::usize(row) * rowBytes;
        u8* const bottom = bytes + core::usize(m_height - 1 - row) * rowBytes;
        std::memcpy(scratch.Data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, scratch.Data(), rowBytes);
    }
}

void Image::FlipHorizontal()
{
    u32 const pixelBytes = BytesPerPixel(m_format);
    if (m_width < 2)
        return;
    // Holds one pixel during a swap, so a pixel may take no more than 16 bytes.
    u8 scratch[16];
    core::usize const rowBytes = core::usize(m_width) * pixelBytes;
    for (u32 row = 0; row < m_height; ++row)
    {
        u8* const line = m_pixels.Data() + core::usize(row) * rowBytes;
        for (u32 i = 0; i < m_width / 2; ++i)
        {
            u8* const left = line + core::usize(i) * pixelBytes;
            u8* const right = line + core::usize(m_width - 1 - i) * pixelBytes;
            std::memcpy(scratch, left, pixelBytes);
            std::memcpy(left, right, pixelBytes);
            std::memcpy(right, scratch, pixelBytes);
        }
    }
}

// Goes pixel by pixel through Color32, so at most 8 bits a channel survive: half-float values
// above 1 end as 255, and colour going to R8 becomes its average. The same format gives a plain
// copy.
Image Image::ConvertFormat(PixelFormat format) const
{
    if (format == m_format)
        return *this;
    Image converted(m_width, m_height, format, core::Span<u8 const>());
    for (u32 y = 0; y < m_height; ++y)
        for (u32 x = 0; x < m_width; ++x)
            converted.SetPixel(x, y, GetPixel(x, y));
    return converted;
}

} // namespace foundation::image
