#pragma once
// Floating-point RGBA colour and its packing to 32-bit RGBA, and the 8-bit
// colour that pixels and vertex colours are stored as.

#include "Foundation/Core/Base.h"

namespace foundation::core
{

// Channels are nominally 0..1 but nothing clamps while a colour is computed;
// only packing clamps, so blending and HDR intermediates keep their values.
struct Color
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    // Packed as 0xRRGGBBAA; each channel clamped to 0..1 and rounded half up; NaN gives 0.
    u32 ToRGBA8() const;
    static Color FromRGBA8(u32 rgba);

    static Color const White;
    static Color const Black;
    static Color const Red;
    static Color const Green;
    static Color const Blue;
    static Color const Transparent;
};

inline constexpr Color Color::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Color::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Color::Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Color::Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Color::Transparent{0.0f, 0.0f, 0.0f, 0.0f};

constexpr Color operator+(Color const& left, Color const& right)
{
    return {left.r + right.r, left.g + right.g, left.b + right.b, left.a + right.a};
}

// Alpha is scaled too: fading a colour by a factor fades its coverage with it.
constexpr Color operator*(Color const& color, float factor)
{
    return {color.r * factor, color.g * factor, color.b * factor, color.a * factor};
}

constexpr bool operator==(Color const& left, Color const& right)
{
    return left.r == right.r && left.g == right.g && left.b == right.b && left.a == right.a;
}

// Four 8-bit channels in memory order r, g, b, a, so that as a 32-bit value
// red is the lowest byte.
struct Color32
{
    u8 r = 0;
    u8 g = 0;
    u8 b = 0;
    u8 a = 0;

    constexpr u32 Value() const { return u32(r) | u32(g) << 8 | u32(b) << 16 | u32(a) << 24; }
    static constexpr Color32 FromValue(u32 value)
    {
        return {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    }

    constexpr bool operator==(Color32 const&) const = default;
};

static_assert(sizeof(Color32) == 4);

// The sRGB transfer function undone: c / 12.92 up to 0.04045, else ((c + 0.055) / 1.055)^2.4.
f32 SrgbToLinear(f32 channel) noexcept;
// Red, green and blue to linear light; alpha unchanged.
Color SrgbToLinear(Color const& color) noexcept;

} // namespace foundation::core
