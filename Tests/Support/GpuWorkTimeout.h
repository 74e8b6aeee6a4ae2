#pragma once
// How long a test waits for GPU work it submitted. Lavapipe runs on the CPU, so
// on a loaded machine (parallel tests, sanitizers) a small frame can take many
// seconds; the bound only has to catch work that never ends.
#include <cstdint>

namespace foundation::testing
{
inline constexpr std::uint64_t kGpuWorkTimeout = 120'000'000'000ull; // nanoseconds
}
