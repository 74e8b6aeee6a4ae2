#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Math/Float.h"

namespace foundation::core
{

namespace
{

u32 PackChannel(float channel)
{
    // Written so that NaN fails the comparison and lands on 0 with the negatives.
    if (!(channel >= 0.0f))
    {
        return 0;
    }
    // In double the product of a float and 255 plus one half is exact, so the
    // rounding is truly half up and never nudged by a float rounding step.
    double const clamped = channel < 1.0f ? static_cast<double>(channel) : 1.0;
    return static_cast<u32>(clamped * 255.0 + 0.5);
}

} // namespace

u32 Color::ToRGBA8() const
{
    return (PackChannel(r) << 24) | (PackChannel(g) << 16) | (PackChannel(b) << 8) | PackChannel(a);
}

Color Color::FromRGBA8(u32 rgba)
{
    auto channel = [rgba](int shift)
    { return static_cast<float>(static_cast<double>((rgba >> shift) & 0xFFu) / 255.0); };
    return {channel(24), channel(16), channel(8), channel(0)};
}

f32 SrgbToLinear(f32 channel) noexcept
{
    return channel <= 0.04045f ? channel / 12.92f : Pow((channel + 0.055f) / 1.055f, 2.4f);
}

Color SrgbToLinear(Color const& color) noexcept
{
    return {SrgbToLinear(color.r), SrgbToLinear(color.g), SrgbToLinear(color.b), color.a};
}

} // namespace foundation::core
