#include "Foundation/Core/Memory/Allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace foundation::core
{

namespace
{

constexpr usize kMinimumAlignment = 8;
constexpr usize kHeaderSize = 16;
// Blocks from this size on (a large component store, a scene's world
// matrices) start on a 2 MiB page and ask for huge pages: a walk over them
// then misses the TLB a few times instead of once every 4 KiB. Smaller ones
// stay on small pages: their 4 KiB pages fit the second-level TLB (1.5 to 2
// thousand entries), so walks gain little, while each fresh huge page is
// zeroed at its first touch, here 5 to 10 ms more a 4 MiB block than small
// pages (a font atlas, written once).
constexpr usize kHugePage = usize(2) << 20;
constexpr usize kHugeBlock = usize(8) << 20;

usize EffectiveAlignment(usize alignment)
{
    return alignment < kMinimumAlignment ? kMinimumAlignment : alignment;
}

// A union keeps the allocator out of static destruction: code that runs at
// exit may still allocate and free through it.
union DefaultAllocatorStorage
{
    constexpr DefaultAllocatorStorage() : allocator() {}
    ~DefaultAllocatorStorage() {}

    SystemAllocator allocator;
};

constinit DefaultAllocatorStorage g_defaultAllocator;

} // namespace

void* SystemAllocator::Allocate(usize size, usize alignment)
{
    if (size == 0)
        return nullptr;
    FOUNDATION_ASSERT(IsPowerOfTwo(alignment));
    usize const effective = EffectiveAlignment(alignment);
    // Only reached when the handler let a bad alignment through; below 8 it
    // was raised to 8, above it aligned_alloc cannot honour it.
    if (!IsPowerOfTwo(effective))
        return nullptr;
    usize const rounded = AlignUp(size, effective);
    if (rounded < size)
        return nullptr;
    if (rounded >= kHugeBlock)
    {
        // posix_memalign, unlike aligned_alloc, takes a size that is no
        // multiple of the alignment: rounding up to whole huge pages cost up
        // to 2 MiB a block (a tagged 4 MiB store took 6). The tail a block
        // does not fill stays on small pages.
        usize const page = effective > kHugePage ? effective : kHugePage;
        void* block = nullptr;
        if (posix_memalign(&block, page, rounded) != 0)
            return nullptr;
#if defined(__linux__)
        // Only a hint: without huge pages the block is as good as malloc's.
        madvise(block, rounded & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
        return block;
    }
    // malloc's blocks already have this alignment: aligned_alloc would only
    // check and forward to it, on the path of every small block.
    if (effective <= alignof(std::max_align_t))
        return std::malloc(rounded);
    return std::aligned_alloc(effective, rounded);
}

void SystemAllocator::Free(void* pointer)
{
    std::free(pointer);
}

IAllocator& DefaultAllocator() noexcept
{
    return g_defaultAllocator.allocator;
}

void* TaggedAllocator::Allocate(usize size, usize alignment)
{
    usize const effective = EffectiveAlignment(alignment);
    usize const header = kHeaderSize > effective ? kHeaderSize : effective;
    if (size > static_cast<usize>(-1) - header)
        return nullptr;
    auto* const block = static_cast<unsigned char*>(m_inner.Allocate(size + header, effective));
    if (block == nullptr)
        return nullptr;

    unsigned char* const result = block + header;
    u64 const storedSize = size;
    void* const storedBlock = block;
    std::memcpy(result - 16, &storedSize, sizeof(storedSize));
    std::memcpy(result - 8, &storedBlock, sizeof(storedBlock));

    detail::MemoryTagRegistry& registry = detail::MemoryTags();
    u64 const previous = registry.liveBytes[m_tag].fetch_add(size);
    registry.liveAllocations[m_tag].fetch_add(1);
    registry.totalAllocations[m_tag].fetch_add(1);
    u64 const live = previous + size;
    u64 peak = registry.peakBytes[m_tag].load();
    while (peak < live && !registry.peakBytes[m_tag].compare_exchange_weak(peak, live))
    {
    }
    return result;
}

void TaggedAllocator::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* const result = static_cast<unsigned char*>(pointer);
    u64 size = 0;
    void* block = nullptr;
    std::memcpy(&size, result - 16, sizeof(size));
    std::memcpy(&block, result - 8, sizeof(block));
    m_inner.Free(block);

    detail::MemoryTagRegistry& registry = detail::MemoryTags();
    registry.liveBytes[m_tag].fetch_sub(size);
    registry.liveAllocations[m_tag].fetch_sub(1);
}

} // namespace foundation::core
