#include "Foundation/Core/Math/Random.h"
#include "Foundation/Core/System/System.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace foundation::core
{

namespace
{

constexpr u64 kGoldenRatio64 = 0x9e3779b97f4a7c15ull;
constexpr u64 kSplitMix64Multiplier = 0xbf58476d1ce4e5b9ull;

// Counts time-based fallbacks so generators seeded in the same tick differ.
std::atomic<u64> s_fallbacks{0};

// The rare draws that min + u * (max - min) would place outside the range.
[[gnu::noinline]] float OutsideTheRange(float min, float max, float u, float value)
{
    // Finite bounds of opposite sign can span more than the largest float; the
    // span would be infinite and the draw inf or NaN, so weigh the bounds instead.
    if (!std::isfinite(max - min) && std::isfinite(min) && std::isfinite(max))
        value = min * (1.0f - u) + max * u;
    // Rounding a draw just below 1 can land on max, which the range excludes.
    if (value == max && min != max)
        value = std::nextafter(max, min);
    return value;
}

} // namespace

// The reference seeding: clear, step, add the seed, step.
Random::Random(u64 seed, u64 sequence) : m_state(0), m_increment((sequence << 1) | 1u)
{
    m_state = (seed + m_increment) * kMultiplier + m_increment;
}

Random Random::FromSystemEntropy()
{
    u8 bytes[16] = {};
    if (sys::FillEntropy(bytes, sizeof(bytes)))
    {
        return Random(ReadU64LittleEndian(bytes), ReadU64LittleEndian(bytes + 8));
    }
    u64 const seed = sys::GetTicks() ^ kGoldenRatio64;
    u64 const counter = s_fallbacks.fetch_add(1, std::memory_order_relaxed) + 1;
    u64 const sequence = static_cast<u64>(sys::GetUnixTime()) + kSplitMix64Multiplier * counter;
    return Random(seed, sequence);
}

u32 Random::NextU32()
{
    u64 const old = m_state;
    m_state = old * kMultiplier + m_increment;
    u32 const xorshifted = static_cast<u32>(((old >> 18) ^ old) >> 27);
    u32 const rotation = static_cast<u32>(old >> 59);
    return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

u64 Random::NextU64()
{
    u64 const high = NextU32();
    u64 const low = NextU32();
    return (high << 32) | low;
}

float Random::NextFloat()
{
    return static_cast<float>(NextU32() >> 8) * 0x1.0p-24f;
}

float Random::NextFloat(float min, float max)
{
    float const u = NextFloat();
    float const span = max - min;
    float const value = min + u * span;
    if (value == max || !(std::fabs(span) <= std::numeric_limits<float>::max())) [[unlikely]]
        return OutsideTheRange(min, max, u, value);
    return value;
}

i32 Random::NextInt(i32 min, i32 max)
{
    u32 const span = static_cast<u32>(max) - static_cast<u32>(min) + 1u;
    u32 const output = NextU32();
    // The full 32-bit range wraps the span to 0; every output is then already
    // a value of the range, so take it as it is instead of dividing by zero.
    u32 const offset = span == 0 ? output : output % span;
    // Unsigned addition: the offset may exceed the largest i32 although the sum fits.
    return static_cast<i32>(static_cast<u32>(min) + offset);
}

bool Random::NextBool()
{
    return (NextU32() & 1u) != 0;
}

} // namespace foundation::core
