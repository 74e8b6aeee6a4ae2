#pragma once
// Process-wide memory statistics by tag. Subsystems that want their own
// figures wrap their allocator in a TaggedAllocator (Memory/Allocator.h).
#include <atomic>
#include <cstdint>

namespace foundation::core
{

// Index into the tag registry; tag 0 is "Default" and always exists.
using MemoryTag = std::uint32_t;

namespace detail
{

struct MemoryTagRegistry
{
    static constexpr std::uint32_t kCapacity = 64;

    MemoryTagRegistry() noexcept;

    // The pointers are kept, not the texts: names are string literals.
    char const* names[kCapacity];
    std::atomic<std::uint64_t> liveBytes[kCapacity];
    std::atomic<std::uint64_t> peakBytes[kCapacity];
    std::atomic<std::uint64_t> liveAllocations[kCapacity];
    std::atomic<std::uint64_t> totalAllocations[kCapacity];
    std::atomic<std::uint32_t> count;
};

// Built on first use; lives until the process ends.
MemoryTagRegistry& MemoryTags() noexcept;

} // namespace detail

// Finds the tag registered under `name` or registers it. Registration takes
// no lock: subsystems register from their constructors on the main thread.
// `name` must outlive the process (a string literal).
MemoryTag RegisterMemoryTag(char const* name) noexcept;

} // namespace foundation::core
