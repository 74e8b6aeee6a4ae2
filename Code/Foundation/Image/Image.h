#pragma once
// An image that owns its pixels, with per-pixel access in Color32, fills,
// flips, format conversion and procedural generators.
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Image/ImageData.h"

namespace foundation::image
{

using core::Color32;
using core::f32;
using core::Float3;
using core::i32;

class Image final : public detail::StoredImageData
{
public:
    // 0 x 0 RGBA8, without pixels.
    Image() = default;
    // Zeroed pixels of width x height x bytes per pixel; a source at least
    // that long gives its first that-many bytes, a shorter one none.
    Image(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source,
          core::IAllocator& allocator = core::DefaultAllocator());

    bool IsEmpty() const noexcept { return m_pixels.IsEmpty(); }
    u64 PixelCount() const noexcept { return u64(m_width) * m_height; }
    void SetColorSpace(ImageColorSpace colorSpace) noexcept { m_colorSpace = colorSpace; }

    // The new size's bytes: min(source, size) copied, the rest zero. The
    // colour space stays.
    void ReplaceData(u32 width, u32 height, PixelFormat format, core::Span<u8 const> source);

    // Every byte zero, in every format.
    void Clear();
    void Clear(Color32 color) { FillColor(color); }
    // 8-bit formats only; the others stay as they are.
    void FillColor(Color32 color);

    // Outside the image a read is opaque black and a write is ignored.
    Color32 GetPixel(u32 x, u32 y) const;
    void SetPixel(u32 x, u32 y, Color32 color);
    // Unchecked.
    u64 PixelOffset(u32 x, u32 y) const noexcept { return (u64(x) + u64(y) * m_width) * BytesPerPixel(m_format); }

    static u32 GetBytesPerPixel(PixelFormat format) noexcept { return BytesPerPixel(format); }
    bool HasAlpha() const noexcept { return image::HasAlpha(m_format); }
    u32 GetChannelCount() const noexcept { return ChannelCount(m_format); }

    void FlipVertical();
    void FlipHorizontal();

    // Formats GetPixel cannot read give opaque black, targets SetPixel cannot
    // write stay zero; the result is sRGB unless the format is unchanged.
    Image ConvertFormat(PixelFormat format) const;

    static Image CreateSolidColor(u32 width, u32 height, Color32 color, PixelFormat format);
    // A cell size of 0 counts as 1.
    static Image CreateCheckerboard(u32 size, Color32 colorA, Color32 colorB, u32 cellSize, PixelFormat format);
    // Vertical, top row `top`, bottom row `bottom`.
    static Image CreateGradient(u32 width, u32 height, Color32 top, Color32 bottom, PixelFormat format);
    static Image CreateFlatNormalMap(u32 width, u32 height, PixelFormat format);
    static Image CreateWaveNormalMap(u32 width, u32 height, f32 frequencyX, f32 frequencyY, f32 amplitude,
                                     PixelFormat format);
    // Brick counts are clamped to 1..width and 1..height.
    static Image CreateBrickNormalMap(u32 width, u32 height, u32 bricksX, u32 bricksY, f32 mortarDepth,
                                      PixelFormat format);
    static Image CreateCircularBumpNormalMap(u32 width, u32 height, f32 strength, f32 falloff, PixelFormat format);
    static Image CreateNoiseNormalMap(u32 width, u32 height, f32 frequency, f32 amplitude, i32 seed,
                                      PixelFormat format);
    static Image CreateTestPatternNormalMap(u32 width, u32 height, PixelFormat format);

    // (n x 0.5 + 0.5) x 255 truncated per channel, alpha 255; channels are
    // held to 0..255 (NaN as 0) for vectors longer than one.
    static Color32 EncodeNormal(Float3 n);
    static Float3 CalculateNormalFromHeight(f32 h0, f32 h1, f32 h2, f32 h3, f32 strength);
    // A value in [-1, 1) from a 32-bit integer hash.
    static f32 HashToFloat(i32 i);
};

// The exact widening of an IEEE 754 half, subnormals, infinities and NaN
// included.
f32 HalfToFloat(core::u16 half) noexcept;

} // namespace foundation::image
