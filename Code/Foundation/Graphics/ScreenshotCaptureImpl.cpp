/*
 * Takes a screenshot in two phases around the GPU's work. Request stores a path and arms the
 * capture, and the next Record call uses that up by encoding a copy of the backbuffer into a
 * CPU-readable buffer and noting its layout. Complete then maps the buffer, unpacks it to tight
 * RGBA8, undoes the content rotation and writes a PNG, so it belongs after the GPU has run the
 * recorded commands. The buffer is kept between captures until Release.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Graphics/ScreenshotCapture.h"
#include "Foundation/Image/Image.h"
#include "Foundation/Image/ImageIO.h"

#include <cmath>
#include <cstring>

namespace foundation::rhi::capture
{

namespace
{

constexpr char8_t kCategory[] = u8"Screenshot";

// Widens an IEEE half by moving its fields: the exponent is rebased from 15 to 127 and the
// mantissa moves up 13 bits. 0x3C00 has exponent 15, which becomes 127, so it reads 1.0.
f32 HalfToFloat(u16 half) noexcept
{
    u32 const sign = u32(half >> 15) << 31;
    u32 const exponent = (half >> 10) & 0x1F;
    u32 mantissa = half & 0x3FF;
    u32 bits = 0;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Subnormal: normalise into the float's wider exponent.
            int shift = 0;
            // Ends because a zero mantissa was handled above. Each shift costs one exponent step:
            // 0x0001 takes ten, giving exponent 127 - 15 + 1 - 10 = 103 and the value 2^-24.
            while ((mantissa & 0x400) == 0)
            {
                mantissa <<= 1;
                ++shift;
            }
            mantissa &= 0x3FF;
            bits = sign | (u32(127 - 15 + 1 - shift) << 23) | (mantissa << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    f32 value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

f32 Clamp01(f32 value) noexcept
{
    // NaN compares false both ways and ends up 0.
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

f32 EncodeSrgb(f32 linear) noexcept
{
    return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The input must already lie in 0 to 1, because
// converting an out-of-range float to u8 is undefined.
u8 ToByte(f32 value) noexcept
{
    return u8(std::trunc(value * 255.0f + 0.5f));
}

// Truncates to an index within 0 to size - 1; negative and NaN coordinates give 0. The size must
// not be zero, or size - 1 would wrap.
u32 ClampIndex(f32 coordinate, u32 size) noexcept
{
    if (!(coordinate > 0.0f))
        return 0;
    u32 const index = u32(coordinate);
    return index < size ? index : size - 1;
}

} // namespace

void ScreenshotCapture::Request(StringView path)
{
    m_path = core::BasicString<char8_t>(path);
    m_armed = true;
}

bool ScreenshotCapture::CanCapture(TextureFormat format) noexcept
{
    // A size of 0 marks an unsupported format, so a format added to BytesPerPixel is accepted here
    // at once and also needs a matching branch in UnpackRows.
    return BytesPerPixel(format) != 0;
}

bool ScreenshotCapture::IsBgra(TextureFormat format) noexcept
{
    return format == TextureFormat::BGRA8Unorm || format == TextureFormat::BGRA8UnormSrgb;
}

u32 ScreenshotCapture::BytesPerPixel(TextureFormat format) noexcept
{
    switch (format)
    {
    case TextureFormat::RGBA8Unorm:
    case TextureFormat::RGBA8UnormSrgb:
    case TextureFormat::BGRA8Unorm:
    case TextureFormat::BGRA8UnormSrgb:
        return 4;
    case TextureFormat::RGBA16Float:
        return 8;
    default:
        return 0;
    }
}

// Rows are padded to a multiple of 256 bytes: 100 RGBA8 pixels take 400 bytes and get a pitch of
// 512.
u32 ScreenshotCapture::RowPitch(u32 width, TextureFormat format) noexcept
{
    return u32(core::AlignUp(usize(width) * BytesPerPixel(format), 256));
}

bool ScreenshotCapture::Record(Device& device, CommandEncoder& encoder, Texture* backbuffer, TextureFormat format,
                               u32 width, u32 height, ResourceState currentState, u32 x, u32 y,
                               core::ContentRotation rotation)
{
    if (!m_armed)
        return false;
    // Disarmed before the checks, so a capture that fails below is not tried again on the next
    // frame; it takes a new Request.
    m_armed = false;

    if (width == 0 || height == 0 || backbuffer == nullptr)
    {
        core::Logf(core::LogLevel::Error, kCategory, u8"no backbuffer to capture");
        return false;
    }
    if (!CanCapture(format))
    {
        core::Logf(core::LogLevel::Error, kCategory, u8"backbuffer format {} is not an 8-bit RGBA/BGRA surface",
                   u32(format));
        return false;
    }

    u32 const rowPitch = RowPitch(width, format);
    u64 const size = u64(rowPitch) * height;
    // The buffer only grows: a smaller capture reuses the larger one. The size is zeroed before
    // creation so that a failure leaves no stale capacity behind.
    if (m_readback == nullptr || m_readbackSize < size)
    {
        device.DestroyBuffer(m_readback);
        m_readbackSize = 0;
        BufferDesc desc;
        desc.size = size;
        desc.usage = BufferUsage::CopyDst;
        desc.memory = MemoryLocation::GpuToCpu;
        desc.label = u8"screenshot.readback";
        if (device.CreateBuffer(desc, m_readback) != ErrorCode::Ok || m_readback == nullptr)
        {
            m_readback = nullptr;
            core::Logf(core::LogLevel::Error, kCategory, u8"could not create the {} byte readback buffer", size);
            return false;
        }
        m_readbackSize = size;
    }

    // The copy needs the texture in the CopySrc state. It goes back to currentState afterwards, so
    // the caller's own idea of the state stays true.
    encoder.TransitionTexture(backbuffer, currentState, ResourceState::CopySrc);
    BufferTextureCopyRegion region;
    region.bufferOffset = 0;
    region.bytesPerRow = rowPitch;
    region.rowsPerImage = height;
    region.mipLevel = 0;
    region.arrayLayer = 0;
    region.originX = x;
    region.originY = y;
    region.extent = Extent3D{width, height, 1};
    encoder.CopyTextureToBuffer(backbuffer, m_readback, region);
    encoder.TransitionTexture(backbuffer, ResourceState::CopySrc, currentState);

    // Complete works from these values alone, so the backbuffer may change size or format after
    // this point.
    m_width = width;
    m_height = height;
    m_rowPitch = rowPitch;
    m_format = format;
    m_rotation = rotation;
    m_recorded = true;
    return true;
}

// Drops the row padding and converts to RGBA8. With width 100 and pitch 512, row 1 is read from
// byte 512 and written at byte 400. A null source, an unsupported format or too small an output
// leaves the output untouched.
void ScreenshotCapture::UnpackRows(u8 const* source, u32 rowPitch, u32 width, u32 height, TextureFormat format,
                                   Span<u8> out)
{
    u32 const bytesPerPixel = BytesPerPixel(format);
    if (source == nullptr || bytesPerPixel == 0 || out.Size() < usize(width) * height * 4)
        return;
    bool const bgra = IsBgra(format);
    for (u32 row = 0; row < height; ++row)
    {
        u8 const* in = source + usize(row) * rowPitch;
        u8* pixel = out.Data() + usize(row) * width * 4;
        for (u32 column = 0; column < width; ++column, in += bytesPerPixel, pixel += 4)
        {
            if (format == TextureFormat::RGBA16Float)
            {
                // Copied out because a byte pointer promises no u16 alignment. Colour is clamped
                // and then sRGB encoded, while alpha is stored linearly.
                u16 halves[4];
                std::memcpy(halves, in, sizeof(halves));
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = ToByte(EncodeSrgb(Clamp01(HalfToFloat(halves[channel]))));
                pixel[3] = ToByte(Clamp01(HalfToFloat(halves[3])));
            }
            else if (bgra)
            {
                pixel[0] = in[2];
                pixel[1] = in[1];
                pixel[2] = in[0];
                pixel[3] = in[3];
            }
            else
                std::memcpy(pixel, in, 4);
        }
    }
}

// Builds each output pixel by looking up the source pixel it came from. One turn moves the
// source's top right corner to the top left, three turns move the bottom left corner there. Empty
// or too short input gives an empty array.
core::Array<u8> ScreenshotCapture::TurnBack(Span<u8 const> rgba, u32 width, u32 height, core::ContentRotation rotation,
                                            core::IAllocator& allocator)
{
    core::Array<u8> out(allocator);
    usize const bytes = usize(width) * height * 4;
    if (rgba.Size() < bytes || bytes == 0)
        return out;
    out.Resize(bytes);
    u32 const turns = u32(rotation) & 3;
    if (turns == 0)
    {
        std::memcpy(out.Data(), rgba.Data(), bytes);
        return out;
    }
    bool const swap = turns == 1 || turns == 3;
    u32 const outWidth = swap ? height : width;
    u32 const outHeight = swap ? width : height;
    for (u32 i = 0; i < outHeight; ++i)
    {
        for (u32 j = 0; j < outWidth; ++j)
        {
            // Half offsets address pixel centres, so mirroring hits every column once. For a 3x2
            // image and one turn, output (0, 0) reads x = 3 - 0.5 = 2.5, column 2, and y = 0.5,
            // row 0. Without the halves, rows 0 and 1 would both read column 2.
            f32 const u = f32(i) + 0.5f;
            f32 const v = f32(j) + 0.5f;
            f32 sourceX = 0.0f;
            f32 sourceY = 0.0f;
            if (turns == 1)
            {
                sourceX = f32(outHeight) - u;
                sourceY = v;
            }
            else if (turns == 2)
            {
                sourceX = f32(outWidth) - v;
                sourceY = f32(outHeight) - u;
            }
            else
            {
                sourceX = u;
                sourceY = f32(outWidth) - v;
            }
            usize const from = (usize(ClampIndex(sourceY, height)) * width + ClampIndex(sourceX, width)) * 4;
            std::memcpy(out.Data() + (usize(i) * outWidth + j) * 4, rgba.Data() + from, 4);
        }
    }
    return out;
}

ErrorCode ScreenshotCapture::Complete(Device& device, core::IAllocator& allocator, image::Image& out)
{
    if (!m_recorded)
        return ErrorCode::Internal;
    // Cleared first, so each recorded copy is completed at most once, even when mapping or saving
    // fails.
    m_recorded = false;

    void* mapped = m_readback != nullptr ? m_readback->Map() : nullptr;
    if (mapped == nullptr)
    {
        core::Logf(core::LogLevel::Error, kCategory, u8"could not map the readback buffer");
        device.DestroyBuffer(m_readback);
        // A zero size makes the next Record create a fresh buffer.
        m_readbackSize = 0;
        return ErrorCode::Unknown;
    }
    core::Array<u8> pixels(allocator);
    pixels.Resize(usize(m_width) * m_height * 4);
    UnpackRows(static_cast<u8 const*>(mapped), m_rowPitch, m_width, m_height, m_format, Span<u8>(pixels));
    // The mapped pointer must not be used from here on; the pixels now live in their own array.
    m_readback->Unmap();

    u32 width = m_width;
    u32 height = m_height;
    if (m_rotation != core::ContentRotation::Rotate0)
    {
        pixels = TurnBack(Span<u8 const>(pixels), m_width, m_height, m_rotation, allocator);
        if (m_rotation == core::ContentRotation::Rotate90 || m_rotation == core::ContentRotation::Rotate270)
        {
            width = m_height;
            height = m_width;
        }
    }

    // The image is handed out before saving, so the caller has it even when the returned code
    // reports a failed write.
    out = image::Image(width, height, image::PixelFormat::RGBA8, Span<u8 const>(pixels), allocator);
    ErrorCode const written = image::io::SaveImage(out, m_path.View(), image::io::ImageFileFormat::PNG, 90);
    if (written == ErrorCode::Ok)
        core::Logf(core::LogLevel::Info, kCategory, u8"wrote '{}' ({}x{})", m_path.View(), width, height);
    else
        core::Logf(core::LogLevel::Error, kCategory, u8"could not write '{}'", m_path.View());
    return written;
}

// Drops a recorded copy too, so a following Complete returns Internal. An armed request stays
// armed.
void ScreenshotCapture::Release(Device& device)
{
    device.DestroyBuffer(m_readback);
    m_readbackSize = 0;
    m_recorded = false;
}

} // namespace foundation::rhi::capture
