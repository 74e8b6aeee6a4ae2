/*
 * Holds the process-wide table of tag names and counters and hands out indices into it.
 * RegisterMemoryTag searches the names first and claims a new slot only when none matches, so
 * registering a name again returns the same tag.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/MemoryTag.h"

namespace foundation::core
{

namespace detail
{

MemoryTagRegistry::MemoryTagRegistry() noexcept
{
    for (std::uint32_t i = 0; i < kCapacity; ++i)
    {
        names[i] = nullptr;
        liveBytes[i].store(0);
        peakBytes[i].store(0);
        liveAllocations[i].store(0);
        totalAllocations[i].store(0);
    }
    names[0] = "Default";
    count.store(1);
}

MemoryTagRegistry& MemoryTags() noexcept
{
    // Never destroyed: allocators may free blocks during static destruction.
    static MemoryTagRegistry* const registry = new MemoryTagRegistry();
    return *registry;
}

} // namespace detail

namespace
{

// Compares texts, not addresses, so equal literals from different modules share a tag; null
// matches only null.
bool SameName(char const* a, char const* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != '\0' && *a == *b)
    {
        ++a;
        ++b;
    }
    // Equal only if both ended together: "GUI" against "GUIText" stops at a terminator and 'T'.
    return *a == *b;
}

} // namespace

MemoryTag RegisterMemoryTag(char const* name) noexcept
{
    detail::MemoryTagRegistry& registry = detail::MemoryTags();
    std::uint32_t registered = registry.count.load();
    if (registered > detail::MemoryTagRegistry::kCapacity)
        registered = detail::MemoryTagRegistry::kCapacity;
    for (std::uint32_t i = 0; i < registered; ++i)
    {
        if (SameName(registry.names[i], name))
            return i;
    }

    // fetch_add returns the old count, which is the new slot: 1 for the first name after
    // "Default".
    std::uint32_t const slot = registry.count.fetch_add(1);
    if (slot < detail::MemoryTagRegistry::kCapacity)
    {
        registry.names[slot] = name;
        return slot;
    }
    // Give the claim back so that the count never runs past the names.
    registry.count.fetch_sub(1);
    FOUNDATION_ASSERT_MSG(false, "Memory tag registry full");
    // With the table full, the caller shares the "Default" tag's figures.
    return 0;
}

} // namespace foundation::core
