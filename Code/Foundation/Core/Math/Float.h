#pragma once
// Scalar helpers and the vector value types Float2, Float3 and Float4.
//
// Plain structures of 32-bit floats without padding: arrays of them are handed
// to other code as tightly packed streams (three floats per Float3). Everything
// here is inline; the compiler builtins keep <cmath> out of every includer.

namespace foundation::core
{

inline constexpr float kPi = 3.14159274f;
inline constexpr float kTwoPi = 6.28318548f;
inline constexpr float kHalfPi = 1.57079637f;
inline constexpr float kInvPi = 0.318309873f;
inline constexpr float kDegToRad = 0.0174532924f;
// 180 / kPi rounded in single precision: one unit in the last place below the
// float nearest to 180/pi. Scripts and stored angles rely on this exact value.
inline constexpr float kRadToDeg = 57.2957764f;
inline constexpr float kEpsilon = 1e-6f;
inline constexpr float kFloatMax = 3.40282347e38f;

// Squared length at or below which a vector or quaternion counts as zero length.
inline constexpr float kZeroLengthSquared = 1e-12f;

inline float Abs(float x)
{
    return __builtin_fabsf(x);
}
inline float Sqrt(float x)
{
    return __builtin_sqrtf(x);
}
inline float Sin(float x)
{
    return __builtin_sinf(x);
}
inline float Cos(float x)
{
    return __builtin_cosf(x);
}
inline float Tan(float x)
{
    return __builtin_tanf(x);
}
inline float Asin(float x)
{
    return __builtin_asinf(x);
}
inline float Acos(float x)
{
    return __builtin_acosf(x);
}
inline float Atan2(float y, float x)
{
    return __builtin_atan2f(y, x);
}
inline float Floor(float x)
{
    return __builtin_floorf(x);
}
inline float Ceil(float x)
{
    return __builtin_ceilf(x);
}
// Halves go away from zero (-2.5 gives -3), unlike the banker's rounding of rint.
// Inline: without SSE4.1's rounding instruction the builtin is a library
// call, and pixel snapping rounds thousands of times a frame.
inline float Round(float x)
{
    float const size = __builtin_fabsf(x);
    // Past 2^23 every float is whole; NaN is quieted as the library does.
    if (!(size < 8388608.0f)) [[unlikely]]
        return x + 0.0f;
    // Just under a half added, then cut: with no branch on the fraction,
    // which a pass over many sizes would mispredict. The sum rounds up to the
    // next whole exactly when the fraction is a half or more.
    float const whole = static_cast<float>(static_cast<int>(size + 0.49999997f));
    return __builtin_copysignf(whole, x);
}
inline float Pow(float base, float exp)
{
    return __builtin_powf(base, exp);
}
inline float Exp(float x)
{
    return __builtin_expf(x);
}
inline float Log(float x)
{
    return __builtin_logf(x);
}
inline float DegreesToRadians(float degrees)
{
    return degrees * kDegToRad;
}
inline float RadiansToDegrees(float radians)
{
    return radians * kRadToDeg;
}
inline constexpr float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
// The comparison order is part of the contract: a NaN in a is returned, a NaN in b is not.
inline constexpr float Min(float a, float b)
{
    return b < a ? b : a;
}
inline constexpr float Max(float a, float b)
{
    return a < b ? b : a;
}
// No check that min <= max (Clamp(0.5, 1, 0) is 1); a NaN value passes through.
inline constexpr float Clamp(float value, float min, float max)
{
    return value < min ? min : (max < value ? max : value);
}

struct Float2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Float2() = default;
    constexpr Float2(float x_, float y_) : x(x_), y(y_) {}

    static const Float2 Zero;
    static const Float2 One;
    static const Float2 UnitX;
    static const Float2 UnitY;
};

struct Float3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Float3() = default;
    constexpr Float3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static const Float3 Zero;
    static const Float3 One;
    static const Float3 UnitX;
    static const Float3 UnitY;
    static const Float3 UnitZ;
};

struct Float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr Float3 XYZ() const { return {x, y, z}; }

    static const Float4 Zero;
    static const Float4 One;
};

static_assert(sizeof(Float2) == 2 * sizeof(float));
static_assert(sizeof(Float3) == 3 * sizeof(float));
static_assert(sizeof(Float4) == 4 * sizeof(float));

inline constexpr Float2 Float2::Zero{0.0f, 0.0f};
inline constexpr Float2 Float2::One{1.0f, 1.0f};
inline constexpr Float2 Float2::UnitX{1.0f, 0.0f};
inline constexpr Float2 Float2::UnitY{0.0f, 1.0f};
inline constexpr Float3 Float3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Float3 Float3::One{1.0f, 1.0f, 1.0f};
inline constexpr Float3 Float3::UnitX{1.0f, 0.0f, 0.0f};
inline constexpr Float3 Float3::UnitY{0.0f, 1.0f, 0.0f};
inline constexpr Float3 Float3::UnitZ{0.0f, 0.0f, 1.0f};
inline constexpr Float4 Float4::Zero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Float4 Float4::One{1.0f, 1.0f, 1.0f, 1.0f};

// Float2

inline constexpr Float2 operator+(Float2 a, Float2 b)
{
    return {a.x + b.x, a.y + b.y};
}
inline constexpr Float2 operator-(Float2 a, Float2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline constexpr Float2 operator*(Float2 a, Float2 b)
{
    return {a.x * b.x, a.y * b.y};
}
inline constexpr Float2 operator*(Float2 v, float s)
{
    return {v.x * s, v.y * s};
}
inline constexpr Float2 operator*(float s, Float2 v)
{
    return v * s;
}
inline constexpr Float2 operator/(Float2 v, float s)
{
    return {v.x / s, v.y / s};
}
inline constexpr Float2 operator-(Float2 v)
{
    return {-v.x, -v.y};
}
inline constexpr bool operator==(Float2 a, Float2 b)
{
    return a.x == b.x && a.y == b.y;
}
inline constexpr Float2& operator+=(Float2& a, Float2 b)
{
    return a = a + b;
}
inline constexpr Float2& operator-=(Float2& a, Float2 b)
{
    return a = a - b;
}
inline constexpr Float2& operator*=(Float2& v, float s)
{
    return v = v * s;
}

// Float3

inline constexpr Float3 operator+(Float3 a, Float3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline constexpr Float3 operator-(Float3 a, Float3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline constexpr Float3 operator*(Float3 a, Float3 b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline constexpr Float3 operator/(Float3 a, Float3 b)
{
    return {a.x / b.x, a.y / b.y, a.z / b.z};
}
inline constexpr Float3 operator*(Float3 v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}
inline constexpr Float3 operator*(float s, Float3 v)
{
    return v * s;
}
inline constexpr Float3 operator/(Float3 v, float s)
{
    return {v.x / s, v.y / s, v.z / s};
}
inline constexpr Float3 operator-(Float3 v)
{
    return {-v.x, -v.y, -v.z};
}
inline constexpr bool operator==(Float3 a, Float3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline constexpr Float3& operator+=(Float3& a, Float3 b)
{
    return a = a + b;
}
inline constexpr Float3& operator-=(Float3& a, Float3 b)
{
    return a = a - b;
}
inline constexpr Float3& operator*=(Float3& v, float s)
{
    return v = v * s;
}

inline constexpr float Dot(Float3 a, Float3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline constexpr Float3 Cross(Float3 a, Float3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr float LengthSquared(Float3 v)
{
    return Dot(v, v);
}
inline float Length(Float3 v)
{
    return Sqrt(Dot(v, v));
}
inline float Distance(Float3 a, Float3 b)
{
    return Length(b - a);
}
inline Float3 Normalized(Float3 v)
{
    float const lengthSquared = Dot(v, v);
    if (lengthSquared <= kZeroLengthSquared)
    {
        return Float3::Zero;
    }
    return v / Sqrt(lengthSquared);
}
inline constexpr Float3 Lerp(Float3 a, Float3 b, float t)
{
    return a + (b - a) * t;
}

// Float4

inline constexpr Float4 operator+(Float4 a, Float4 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline constexpr Float4 operator-(Float4 a, Float4 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline constexpr Float4 operator*(Float4 v, float s)
{
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}
inline constexpr Float4 operator*(float s, Float4 v)
{
    return v * s;
}
inline constexpr Float4 operator-(Float4 v)
{
    return {-v.x, -v.y, -v.z, -v.w};
}
inline constexpr bool operator==(Float4 a, Float4 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace foundation::core
