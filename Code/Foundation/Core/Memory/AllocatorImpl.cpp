#include "Foundation/Core/Memory/Allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace foundation::core
{

namespace
{

constexpr usize kMinimumAlignment = 8;
constexpr usize kHeaderSize = 16;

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

// Small blocks freed on a thread wait in lists of that thread, one per
// malloc size class, and are handed out again before malloc is asked.
// malloc's own per-thread cache keeps seven blocks a size; freeing a tree of
// a few hundred thousand nodes went down its consolidating path for nearly
// every block, and building the next tree came back up it. The blocks stay
// malloc's: each is a whole malloc block whose usable size fits its class,
// so malloc_usable_size, realloc and free keep working on every block this
// allocator hands out.
// Under AddressSanitizer every block goes to malloc and back at once: its
// quarantine finds late uses of freed blocks, and its hooks see every block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheSmallBlocks = false;
#else
constexpr bool kCacheSmallBlocks = true;
#endif
constexpr usize kClassGranule = 16;
// Classes by usable size: class c holds blocks of at least 16c - 8 bytes,
// which is what glibc gives a chunk of 16c bytes; classes 2 to 31 cover
// blocks up to 488 bytes.
constexpr usize kClassCount = 32;
constexpr usize kLargestCached = (kClassCount - 1) * kClassGranule - 8;
// Bounds what a thread keeps away from malloc: a freed document waits here
// for the next one, the rest goes back to malloc.
constexpr usize kCacheBytesLimit = usize(256) << 20;

enum class CacheState : u8
{
    Unused,   // no block cached yet, nothing to release at thread exit
    Active,   // the releaser is registered
    Released, // the thread is ending: every free goes straight to malloc
};

// The blocks of one class, as an array of their addresses: taking a block
// reads nothing from the block itself, which has long left the caches when
// a tree freed whole is rebuilt.
struct ClassStack
{
    void** slots;
    u32 count;
    u32 capacity;
};

struct SmallBlockCache
{
    ClassStack classes[kClassCount];
    usize bytes;
    CacheState state;
};

thread_local constinit SmallBlockCache t_smallBlocks __attribute__((tls_model("initial-exec"))) = {};

// The class whose blocks all hold `size` bytes: the smallest c with
// 16c - 8 >= size.
usize ClassForRequest(usize size)
{
    usize const c = (size + 8 + kClassGranule - 1) / kClassGranule;
    return c < 2 ? 2 : c;
}

void ReleaseCachedBlocks(SmallBlockCache& cache)
{
    for (ClassStack& stack : cache.classes)
    {
        for (u32 i = 0; i < stack.count; ++i)
            std::free(stack.slots[i]);
        std::free(stack.slots);
        stack = ClassStack{};
    }
    cache.bytes = 0;
}

struct SmallBlockReleaser
{
    ~SmallBlockReleaser()
    {
        ReleaseCachedBlocks(t_smallBlocks);
        t_smallBlocks.state = CacheState::Released;
    }
};

// Room for one more address; false when it could not be made.
bool GrowStack(ClassStack& stack)
{
    u32 const capacity = stack.capacity == 0 ? 256 : stack.capacity * 2;
    // malloc itself: the allocator must not call back into its own cache.
    auto* const slots = static_cast<void**>(std::malloc(sizeof(void*) * capacity));
    if (slots == nullptr)
        return false;
    if (stack.count != 0)
        std::memcpy(slots, stack.slots, sizeof(void*) * stack.count);
    std::free(stack.slots);
    stack.slots = slots;
    stack.capacity = capacity;
    return true;
}

// False when the block must go to malloc instead.
bool CacheBlock(void* pointer)
{
    if constexpr (!kCacheSmallBlocks)
        return false;
    SmallBlockCache& cache = t_smallBlocks;
    usize const usable = malloc_usable_size(pointer);
    if (usable > kLargestCached || cache.bytes + usable > kCacheBytesLimit)
        return false;
    if (cache.state != CacheState::Active)
    {
        if (cache.state == CacheState::Released)
            return false;
        // Constructed here, once per thread, so that thread exit hands the
        // cached blocks back to malloc.
        static thread_local SmallBlockReleaser releaser;
        (void)releaser;
        cache.state = CacheState::Active;
    }
    usize const c = (usable + 8) / kClassGranule;
    ClassStack& stack = cache.classes[c];
    if (stack.count == stack.capacity && !GrowStack(stack))
        return false;
    stack.slots[stack.count++] = pointer;
    cache.bytes += c * kClassGranule - 8;
    return true;
}

void* TakeCachedBlock(usize size)
{
    if constexpr (!kCacheSmallBlocks)
        return nullptr;
    SmallBlockCache& cache = t_smallBlocks;
    usize const c = ClassForRequest(size);
    ClassStack& stack = cache.classes[c];
    if (stack.count == 0)
        return nullptr;
    cache.bytes -= c * kClassGranule - 8;
    return stack.slots[--stack.count];
}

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
    // malloc's blocks already have this alignment: aligned_alloc would only
    // check and forward to it, on the path of every small block.
    if (effective <= alignof(std::max_align_t))
    {
        if (rounded <= kLargestCached)
        {
            if (void* const cached = TakeCachedBlock(rounded))
                return cached;
        }
        return std::malloc(rounded);
    }
    return std::aligned_alloc(effective, rounded);
}

void SystemAllocator::Free(void* pointer)
{
    if (pointer == nullptr || CacheBlock(pointer))
        return;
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
