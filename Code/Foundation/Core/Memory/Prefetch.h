#pragma once
// Prefetches through an instruction the compiler keeps. GCC takes a
// function whose only effect is __builtin_prefetch for one without effects
// and drops its calls unless it was inlined first, so a look-ahead written
// as a helper of its own silently did nothing.

namespace foundation::core
{

// Asks for the line holding `at`, to be read.
inline void PrefetchLine(void const* at) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<char const*>(at)));
#else
    __builtin_prefetch(at);
#endif
}

// Asks for the line in a state that can be written. A processor without
// the instruction reads its encoding as a no-op.
inline void PrefetchLineToWrite(void const* at) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<char const*>(at)));
#else
    __builtin_prefetch(at, 1);
#endif
}

} // namespace foundation::core
