#pragma once
// The pixel-format vocabulary and image data as its consumers see it: an
// abstract image with an identity, one that owns its bytes and one that
// borrows them.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"

namespace foundation::image
{

using core::u32;
using core::u64;
using core::u8;
using core::usize;

// Tightly packed, row-major layouts: rows top to bottom, no row padding.
enum class PixelFormat : u32
{
    R8 = 0,
    RG8 = 1,
    RGB8 = 2,
    RGBA8 = 3,
    R16F = 4,
    RG16F = 5,
    RGB16F = 6,
    RGBA16F = 7,
    R32F = 8,
    RG32F = 9,
    RGB32F = 10,
    RGBA32F = 11,
    BGR8 = 12,
    BGRA8 = 13,
    R16 = 14,
};

inline constexpr u32 kPixelFormatCount = 15;

// Changes no byte; it chooses the GPU format variant.
enum class ImageColorSpace : u32
{
    Srgb = 0,
    Linear = 1,
};

// 4 for values outside the enumeration.
u32 BytesPerPixel(PixelFormat format) noexcept;
// 0 for values outside the enumeration.
u32 ChannelCount(PixelFormat format) noexcept;
bool HasAlpha(PixelFormat format) noexcept;
// width x height x bytes per pixel in 64 bits; a product past 2^64 gives the
// largest u64 instead of wrapping.
u64 ImageByteSize(u32 width, u32 height, PixelFormat format) noexcept;

class ImageData
{
public:
    // Every image, a copy included, takes a fresh id; assignment keeps the
    // target's, since consumers recognise the same pixels again by it.
    ImageData() noexcept : m_instanceId(NextInstanceId()) {}
    ImageData(ImageData const&) noexcept : m_instanceId(NextInstanceId()) {}
    ImageData& operator=(ImageData const&) noexcept { return *this; }
    virtual ~ImageData() = default;

    virtual u32 Width() const = 0;
    virtual u32 Height() const = 0;
    virtual PixelFormat Format() const = 0;
    virtual core::Span<u8 const> PixelData() const = 0;
    virtual ImageColorSpace ColorSpace() const = 0;

    u64 InstanceId() const noexcept { return m_instanceId; }
    // One process-wide counter; the first id is 1, so 0 is never an id.
    static u64 NextInstanceId() noexcept;

private:
    u64 m_instanceId;
};

namespace detail
{

// The fields and accessors of the image data that owns its bytes.
class StoredImageData : public ImageData
{
public:
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    PixelFormat Format() const override { return m_format; }
    core::Span<u8 const> PixelData() const override { return {m_pixels.Data(), m_pixels.Size()}; }
    ImageColorSpace ColorSpace() const override { return m_colorSpace; }

    core::Span<u8> PixelDataMut() noexcept { return {m_pixels.Data(), m_pixels.Size()}; }
    u64 DataSize() const noexcept { return ImageByteSize(m_width, m_height, m_format); }

protected:
    StoredImageData() = default;
    StoredImageData(u32 width, u32 height, PixelFormat format, ImageColorSpace colorSpace,
                    core::Array<u8>&& pixels) noexcept
        : m_width(width), m_height(height), m_format(format), m_colorSpace(colorSpace),
          m_pixels(static_cast<core::Array<u8>&&>(pixels))
    {
    }

    u32 m_width = 0;
    u32 m_height = 0;
    PixelFormat m_format = PixelFormat::RGBA8;
    ImageColorSpace m_colorSpace = ImageColorSpace::Srgb;
    core::Array<u8> m_pixels;
};

} // namespace detail

// Neither constructor checks the byte count against the size.
class OwnedImageData final : public detail::StoredImageData
{
public:
    // Copies the source into an array of exactly its length.
    OwnedImageData(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source,
                   ImageColorSpace colorSpace);
    // Takes the array over, leaving the source empty.
    OwnedImageData(u32 width, u32 height, PixelFormat format, core::Array<u8>&& pixels, ImageColorSpace colorSpace);
};

// Borrows the bytes: whoever made it keeps them alive.
class ImageDataRef final : public ImageData
{
public:
    ImageDataRef(u32 width, u32 height, PixelFormat format, ImageColorSpace colorSpace) noexcept
        : m_width(width), m_height(height), m_format(format), m_colorSpace(colorSpace)
    {
    }
    ImageDataRef(u32 width, u32 height, PixelFormat format, u8 const* pixels, u64 count,
                 ImageColorSpace colorSpace) noexcept
        : m_width(width), m_height(height), m_format(format), m_colorSpace(colorSpace), m_pixels(pixels),
          m_count(count)
    {
    }

    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    PixelFormat Format() const override { return m_format; }
    // Empty when the pointer is null.
    core::Span<u8 const> PixelData() const override
    {
        return m_pixels != nullptr ? core::Span<u8 const>(m_pixels, core::usize(m_count)) : core::Span<u8 const>();
    }
    ImageColorSpace ColorSpace() const override { return m_colorSpace; }

private:
    u32 m_width;
    u32 m_height;
    PixelFormat m_format;
    ImageColorSpace m_colorSpace;
    u8 const* m_pixels = nullptr;
    u64 m_count = 0;
};

} // namespace foundation::image
