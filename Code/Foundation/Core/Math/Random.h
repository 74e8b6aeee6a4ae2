#pragma once
// PCG32 (XSH-RR) pseudo-random generator.

#include "Foundation/Core/Base.h"

namespace foundation::core
{

// A plain value: copying a generator copies its stream, and each generator belongs to one thread at a time.
class Random
{
public:
    // The defaults are the PCG32 reference initializer.
    static constexpr u64 kDefaultSeed = 0x853c49e6748fea9bull;
    static constexpr u64 kDefaultSequence = 0xda3e39cb94b95bdbull;
    static constexpr u64 kMultiplier = 0x5851f42d4c957f2dull;

    Random() : Random(kDefaultSeed, kDefaultSequence) {}
    explicit Random(u64 seed, u64 sequence = kDefaultSequence);

    // Seeds from 16 bytes of kernel entropy; falls back to clock-based seeding
    // that still differs between generators made in the same tick.
    static Random FromSystemEntropy();

    u32 NextU32();
    // First output in the high half, second in the low half.
    u64 NextU64();
    // One of 2^24 evenly spaced values in [0, 1).
    float NextFloat();
    // With finite bounds: in [min, max), or (max, min] when min > max; min
    // when both are equal.
    float NextFloat(float min, float max);
    // Between min and max inclusive; requires min <= max. The plain remainder
    // slightly favours low values for spans that do not divide 2^32.
    i32 NextInt(i32 min, i32 max);
    bool NextBool();

private:
    u64 m_state = 0;
    u64 m_increment = 1; // always odd
};

} // namespace foundation::core
