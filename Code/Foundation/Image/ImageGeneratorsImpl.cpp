// The procedural images: solid colour, checkerboard, gradient and the normal
// maps, with the normal encoding and the hash they share.
#include "Foundation/Image/Image.h"

namespace foundation::image
{

namespace
{

using core::Float3;

Image Blank(u32 width, u32 height, PixelFormat format)
{
    // An empty source leaves the pixels zeroed, which is what remains in formats SetPixel and
    // FillColor do not write.
    return Image(width, height, format, core::Span<u8 const>());
}

// Truncation that saturates instead of leaving the range of i32 undefined.
i32 TruncateToInt(f32 value) noexcept
{
    // Written as a negated test so that NaN, which fails every ordered comparison, lands here too
    // and becomes 0.
    if (!(value > -2147483648.0f))
        return value != value ? 0 : -2147483647 - 1;
    // The bound is 2^31 because f32 cannot represent 2147483647 exactly.
    if (value >= 2147483648.0f)
        return 2147483647;
    return i32(value);
}

// Adds with the wrap-around of 32-bit unsigned arithmetic.
i32 WrappingAdd(i32 a, i32 b) noexcept
{
    // Signed overflow would be undefined; here 2147483647 plus 1 gives -2147483648.
    return i32(u32(a) + u32(b));
}

u8 EncodeChannel(f32 component) noexcept
{
    // Maps -1..1 onto 0..255: a component of 0 gives 127.5 and is truncated to 127. The negated
    // test below also sends NaN to 0.
    f32 const value = (component * 0.5f + 0.5f) * 255.0f;
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : u8(value);
}

// Visits every pixel, rows outer, with u = x / width and v = y / height.
template <class Body>
void ForEachPixel(Image& image, Body&& body)
{
    // With a width of 4, u takes 0, 0.25, 0.5 and 0.75. A zero size leaves the loops without a
    // pixel, so the division by it is never reached.
    f32 const width = f32(image.Width());
    f32 const height = f32(image.Height());
    for (u32 y = 0; y < image.Height(); ++y)
        for (u32 x = 0; x < image.Width(); ++x)
            body(x, y, f32(x) / width, f32(y) / height);
}

void SetNormal(Image& image, u32 x, u32 y, Float3 n)
{
    image.SetPixel(x, y, Image::EncodeNormal(core::Normalized(n)));
}

// Each pixel's normal from the heights of its neighbours left, right, above
// and below, held at the image's edges.
template <class HeightAt>
void NormalsFromHeights(Image& image, HeightAt&& heightAt, f32 strength)
{
    u32 const width = image.Width();
    u32 const height = image.Height();
    for (u32 y = 0; y < height; ++y)
    {
        // At an edge the pixel itself stands in for the missing neighbour, so the difference there
        // spans one pixel and not two; an image one pixel high has no vertical slope.
        u32 const up = y > 0 ? y - 1 : 0;
        u32 const down = y + 1 < height ? y + 1 : height - 1;
        for (u32 x = 0; x < width; ++x)
        {
            u32 const left = x > 0 ? x - 1 : 0;
            u32 const right = x + 1 < width ? x + 1 : width - 1;
            Float3 const n = Image::CalculateNormalFromHeight(heightAt(left, y), heightAt(right, y), heightAt(x, up),
                                                              heightAt(x, down), strength);
            image.SetPixel(x, y, Image::EncodeNormal(n));
        }
    }
}

} // namespace

Color32 Image::EncodeNormal(Float3 n)
{
    return {EncodeChannel(n.x), EncodeChannel(n.y), EncodeChannel(n.z), 255};
}

Float3 Image::CalculateNormalFromHeight(f32 h0, f32 h1, f32 h2, f32 h3, f32 strength)
{
    // The heights are left, right, above and below. The minus signs tilt the normal away from the
    // rising side, and the z of 1 keeps the vector from having no length. With strength 4, left 0,
    // right 0.25 and equal heights above and below, the vector is (-1, 0, 1) before normalising,
    // which encodes as 37, 127, 217.
    return core::Normalized(Float3(-strength * (h1 - h0), -strength * (h3 - h2), 1.0f));
}

f32 Image::HashToFloat(i32 i)
{
    // Unsigned arithmetic makes the overflow wrap. The result depends on the input alone, which
    // lets neighbouring noise cells agree on the corners they share.
    u32 h = u32(i) * 1103515245u + 12345u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    // The mask clears the top bit and the shifted term has at most 19 bits, so r stays below 2^31.
    // Below, an r of 0 maps to -1 and 2^30 maps to 0.
    u32 const r = (h & 0x7FFFFFFFu) ^ (h >> 13);
    return f32(r) * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
}

Image Image::CreateSolidColor(u32 width, u32 height, Color32 color, PixelFormat format)
{
    Image image = Blank(width, height, format);
    image.FillColor(color);
    return image;
}

Image Image::CreateCheckerboard(u32 size, Color32 colorA, Color32 colorB, u32 cellSize, PixelFormat format)
{
    u32 const cell = cellSize == 0 ? 1 : cellSize;
    Image image = Blank(size, size, format);
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x)
            image.SetPixel(x, y, ((x / cell + y / cell) & 1) != 0 ? colorB : colorA);
    return image;
}

Image Image::CreateGradient(u32 width, u32 height, Color32 top, Color32 bottom, PixelFormat format)
{
    Image image = Blank(width, height, format);
    if (width == 0)
        return image;
    // Dividing by height - 1 makes the last row reach t = 1, the exact bottom colour. A single row
    // divides by 1 and shows the top colour.
    f32 const span = f32(height > 1 ? height - 1 : 1);
    // Truncates: from 0 to 255 over three rows gives 0, 127 and 255.
    auto channel = [](f32 t, u8 from, u8 to) { return u8(t * (f32(to) - f32(from)) + f32(from)); };
    for (u32 y = 0; y < height; ++y)
    {
        f32 const t = f32(y) / span;
        Color32 const color{channel(t, top.r, bottom.r), channel(t, top.g, bottom.g), channel(t, top.b, bottom.b),
                            channel(t, top.a, bottom.a)};
        for (u32 x = 0; x < width; ++x)
            image.SetPixel(x, y, color);
    }
    return image;
}

Image Image::CreateFlatNormalMap(u32 width, u32 height, PixelFormat format)
{
    // The bytes are given directly; EncodeNormal would turn a straight-up normal into 127, 127,
    // 255.
    return CreateSolidColor(width, height, Color32{128, 128, 255, 255}, format);
}

Image Image::CreateWaveNormalMap(u32 width, u32 height, f32 frequencyX, f32 frequencyY, f32 amplitude,
                                 PixelFormat format)
{
    Image image = Blank(width, height, format);
    if (width == 0 || height == 0)
        return image;
    auto heightAt = [&](f32 u, f32 v)
    {
        // A frequency of 2 makes one full period across the image.
        return amplitude * core::Sin(u * core::kPi * frequencyX) +
               0.7f * amplitude * core::Sin(v * core::kPi * frequencyY);
    };
    f32 const du = 1.0f / f32(width);
    f32 const dv = 1.0f / f32(height);
    ForEachPixel(image,
                 [&](u32 x, u32 y, f32 u, f32 v)
                 {
                     f32 const here = heightAt(u, v);
                     // A forward difference over one pixel. The last column samples the formula
                     // beyond the edge, so nothing is clamped. The difference is not divided by
                     // du, so a larger image with the same frequencies gets flatter normals.
                     f32 const dx = (heightAt(u + du, v) - here) * -20.0f;
                     f32 const dy = (heightAt(u, v + dv) - here) * -20.0f;
                     SetNormal(image, x, y, Float3(dx, dy, 1.0f));
                 });
    return image;
}

Image Image::CreateBrickNormalMap(u32 width, u32 height, u32 bricksX, u32 bricksY, f32 mortarDepth,
                                  PixelFormat format)
{
    Image image = Blank(width, height, format);
    if (width == 0 || height == 0)
        return image;
    // A count of 0 or above the size would leave cells of no pixels.
    u32 const columns = bricksX < 1 ? 1 : (bricksX > width ? width : bricksX);
    u32 const rows = bricksY < 1 ? 1 : (bricksY > height ? height : bricksY);
    // The clamped counts keep both cell sizes at 1 or more, so the remainders below never divide
    // by zero. Leftover pixels start another, partial cell: 100 pixels in 3 columns give cells of
    // 33, and pixel 99 begins a fourth.
    u32 const cellWidth = width / columns;
    u32 const cellHeight = height / rows;
    // The width on each side of a cell, taken from the cell width for both directions: 64 gives 4,
    // so the joint between two bricks is 8 pixels wide.
    u32 const mortar = cellWidth / 16 > 2 ? cellWidth / 16 : 2;
    auto heightAt = [&](u32 x, u32 y)
    {
        u32 const yr = y % cellHeight;
        // Odd rows shift by half a brick and wrap at the image's width; the sum is made in 64 bits
        // so that it cannot overflow.
        if ((y / cellHeight) % 2 == 1)
            x = u32((u64(x) + cellWidth / 2) % width);
        u32 const xr = x % cellWidth;
        // If a cell is narrower than the mortar the subtraction wraps, but then the first
        // comparison has already chosen mortar.
        bool const isMortar = xr < mortar || xr >= cellWidth - mortar || yr < mortar || yr >= cellHeight - mortar;
        if (isMortar)
            return 1.0f - 2.0f * mortarDepth;
        return core::Sin(f32(xr) * 0.2f) * core::Sin(f32(yr) * 0.15f) * 0.1f + 1.0f;
    };
    NormalsFromHeights(image, heightAt, 4.0f);
    return image;
}

Image Image::CreateCircularBumpNormalMap(u32 width, u32 height, f32 strength, f32 falloff, PixelFormat format)
{
    Image image = Blank(width, height, format);
    f32 const radius = f32(width < height ? width : height) * 0.4f;
    f32 const centreX = f32(width) * 0.5f;
    f32 const centreY = f32(height) * 0.5f;
    ForEachPixel(image,
                 [&](u32 x, u32 y, f32, f32)
                 {
                     f32 const dx = f32(x) - centreX;
                     f32 const dy = f32(y) - centreY;
                     f32 const d = core::Sqrt(dx * dx + dy * dy);
                     // Keeps the divisions by d and radius away from zero and t strictly between 0
                     // and 1 for Pow.
                     if (d < radius && d > 0.001f)
                     {
                         f32 const t = 1.0f - d / radius;
                         // The slope along the radius of 3 x strength x t^falloff; dx / d and dy /
                         // d spread it over both axes. With radius 40, d 20, strength 1 and
                         // falloff 2, t is 0.5 and k is -0.075.
                         f32 const k = core::Pow(t, falloff - 1.0f) * -falloff * strength * 3.0f / radius;
                         SetNormal(image, x, y, Float3(k * dx / d, k * dy / d, 1.0f));
                     }
                     else
                     {
                         SetNormal(image, x, y, Float3(0.0f, 0.0f, 1.0f));
                     }
                 });
    return image;
}

Image Image::CreateNoiseNormalMap(u32 width, u32 height, f32 frequency, f32 amplitude, i32 seed, PixelFormat format)
{
    Image image = Blank(width, height, format);
    if (width == 0 || height == 0)
        return image;
    // Its slope is 0 at both ends, so the blend shows no crease where two cells meet.
    auto smoothstep = [](f32 q) { return (3.0f - 2.0f * q) * q * q; };
    // Heights are stored first because each one costs four octaves and is read by several
    // neighbouring pixels.
    core::Array<f32> heights;
    heights.Resize(core::usize(width) * height);
    for (u32 y = 0; y < height; ++y)
    {
        for (u32 x = 0; x < width; ++x)
        {
            f32 f = frequency;
            f32 a = amplitude;
            i32 s = seed;
            f32 sum = 0.0f;
            for (int octave = 0; octave < 4; ++octave)
            {
                f32 const fx = f * f32(x);
                f32 const fy = f * f32(y);
                i32 const ix = TruncateToInt(fx);
                i32 const iy = TruncateToInt(fy);
                f32 const sx = smoothstep(fx - f32(ix));
                f32 const sy = smoothstep(fy - f32(iy));
                // Corners are numbered 1000 per row, so cell (3, 2) has 2003, its right neighbour
                // 2004 and the one in the next row 3003.
                i32 const cell = WrappingAdd(i32(u32(iy) * 1000u), ix);
                i32 const base = WrappingAdd(s, cell);
                f32 const c00 = HashToFloat(base);
                f32 const c10 = HashToFloat(WrappingAdd(base, 1));
                f32 const c01 = HashToFloat(WrappingAdd(base, 1000));
                f32 const c11 = HashToFloat(WrappingAdd(base, 1001));
                f32 const bottom = c00 + sx * (c10 - c00);
                f32 const top = c01 + sx * (c11 - c01);
                sum += a * (bottom + sy * (top - bottom));
                // Each octave doubles the frequency, halves the amplitude and moves the seed on,
                // so that it draws on other hash inputs.
                f *= 2.0f;
                a *= 0.5f;
                s = WrappingAdd(s, 10000);
            }
            heights[core::usize(y) * width + x] = sum;
        }
    }
    NormalsFromHeights(image, [&](u32 x, u32 y) { return heights[core::usize(y) * width + x]; }, 8.0f);
    return image;
}

Image Image::CreateTestPatternNormalMap(u32 width, u32 height, PixelFormat format)
{
    Image image = Blank(width, height, format);
    ForEachPixel(image,
                 [&](u32 x, u32 y, f32 u, f32 v)
                 {
                     // The top left quadrant keeps this flat normal; the top right ripples along
                     // x, the bottom left along y, and the bottom right holds a disc.
                     Float3 n(0.0f, 0.0f, 1.0f);
                     if (u >= 0.5f && v < 0.5f)
                     {
                         n = Float3(0.5f * core::Sin(u * core::kPi * 16.0f), 0.0f, 1.0f);
                     }
                     else if (u < 0.5f && v >= 0.5f)
                     {
                         n = Float3(0.0f, 0.5f * core::Sin(v * core::kPi * 16.0f), 1.0f);
                     }
                     else if (u >= 0.5f && v >= 0.5f)
                     {
                         f32 const du = u - 0.75f;
                         f32 const dv = v - 0.75f;
                         // A radius of 0.2 in u and v, so the disc becomes an ellipse when the
                         // image is not square. Inside it the normals lean outwards from its
                         // centre.
                         if (du * du + dv * dv <= 0.04f)
                         {
                             f32 const angle = core::Atan2(dv, du);
                             n = Float3(0.3f * core::Cos(angle), 0.3f * core::Sin(angle), 1.0f);
                         }
                     }
                     SetNormal(image, x, y, n);
                 });
    return image;
}

} // namespace foundation::image
