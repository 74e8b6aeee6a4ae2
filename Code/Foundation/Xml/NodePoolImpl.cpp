/*
 * Hands out small slots carved from large blocks and keeps freed slots in one free list per size
 * class, while big or strictly aligned requests go straight to the backing allocator. The word
 * before each result tells Free which way the memory came. Blocks go back only as a whole, in
 * Reset or the destructor. A count of live allocations decides when a released pool destroys
 * itself: in Release if nothing is live, else in the Free that brings the count to zero.
 */
#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/NodePool.h"

#include <cstring>

namespace foundation::xml
{

namespace
{

// Every allocation is preceded by one word: its size class, or 0 for a
// large one, whose backing block start sits in the word before.
constexpr usize kHeader = 8;
constexpr core::u64 kLargeClass = 0;

core::u64 ReadWord(unsigned char const* at)
{
    core::u64 value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteWord(unsigned char* at, core::u64 value)
{
    std::memcpy(at, &value, sizeof(value));
}

} // namespace

XmlNodePool* XmlNodePool::Create(core::IAllocator& backing)
{
    void* memory = backing.Allocate(sizeof(XmlNodePool), alignof(XmlNodePool));
    if (!memory)
        return nullptr;
    return ::new (memory) XmlNodePool(backing);
}

XmlNodePool::~XmlNodePool()
{
    FreeBlocks();
}

void XmlNodePool::Destroy(XmlNodePool* pool)
{
    // The reference is taken out first, because the pool that holds it is gone by the time its own
    // memory is freed.
    core::IAllocator& backing = pool->m_backing;
    pool->~XmlNodePool();
    backing.Free(pool);
}

void* XmlNodePool::Allocate(usize size, usize alignment)
{
    if (size == 0)
        return nullptr;
    if (size > kLargestPooled || alignment > kGranule)
        return AllocateLarge(size, alignment);
    // Rounds up to whole granules: kGranule + 1 bytes give class 2. Size is at least 1 here, so
    // the class is never 0, which marks large allocations.
    usize const sizeClass = (size + kGranule - 1) / kGranule;
    void* slot = m_freeSlots[sizeClass];
    if (slot)
    {
        // A free slot holds the link to the next one in its first bytes. Its header still has the
        // class from when it was carved, so it is not written again.
        void* next = nullptr;
        std::memcpy(&next, slot, sizeof(next));
        m_freeSlots[sizeClass] = next;
    }
    else
    {
        auto* const start = static_cast<unsigned char*>(Carve(kHeader + sizeClass * kGranule));
        if (!start)
            return nullptr;
        WriteWord(start, sizeClass);
        slot = start + kHeader;
    }
    ++m_live;
    return slot;
}

void* XmlNodePool::AllocateLarge(usize size, usize alignment)
{
    // Room for both words, and a multiple of the alignment so that the result stays aligned. With
    // alignment 64 the result is at block + 64, the class at block + 56 and the block start at
    // block + 48.
    usize const header = alignment > 2 * kHeader ? alignment : 2 * kHeader;
    // Keeps size + header from wrapping round to a small request.
    if (size > static_cast<usize>(-1) - header)
        return nullptr;
    auto* const block = static_cast<unsigned char*>(m_backing.Allocate(size + header, alignment));
    if (!block)
        return nullptr;
    unsigned char* const result = block + header;
    WriteWord(result - kHeader, kLargeClass);
    WriteWord(result - 2 * kHeader, reinterpret_cast<core::u64>(block));
    ++m_live;
    return result;
}

void* XmlNodePool::Carve(usize slotSize)
{
    // Before the first block both pointers are null, so the room is 0 and a block is fetched.
    if (usize(m_limit - m_cursor) < slotSize)
    {
        void* memory = m_backing.Allocate(kBlockSize, alignof(Block));
        if (!memory)
            return nullptr;
        auto* const block = static_cast<Block*>(memory);
        block->next = m_blocks;
        m_blocks = block;
        ++m_blockCount;
        // The tail of the previous block is dropped: slots are never split.
        m_cursor = static_cast<unsigned char*>(memory) + core::AlignUp(sizeof(Block), kGranule);
        m_limit = static_cast<unsigned char*>(memory) + kBlockSize;
    }
    unsigned char* const slot = m_cursor;
    m_cursor += slotSize;
    return slot;
}

void XmlNodePool::Free(void* pointer)
{
    if (!pointer)
        return;
    auto* const result = static_cast<unsigned char*>(pointer);
    core::u64 const sizeClass = ReadWord(result - kHeader);
    if (sizeClass == kLargeClass)
    {
        m_backing.Free(reinterpret_cast<void*>(ReadWord(result - 2 * kHeader)));
    }
    else
    {
        FOUNDATION_ASSERT_MSG(sizeClass <= kClassCount, "Freed memory did not come from this pool");
        std::memcpy(result, &m_freeSlots[sizeClass], sizeof(void*));
        m_freeSlots[sizeClass] = pointer;
    }
    FOUNDATION_ASSERT_MSG(m_live > 0, "More frees than allocations in the node pool");
    // The pool may be gone after this, so nothing may touch a member below.
    if (--m_live == 0 && m_released)
        Destroy(this);
}

void XmlNodePool::Release()
{
    m_released = true;
    if (m_live == 0)
        Destroy(this);
}

void XmlNodePool::Reset()
{
    FOUNDATION_ASSERT_MSG(m_live == 0, "The node pool is reset while nodes are alive");
    if (m_live != 0)
        return;
    FreeBlocks();
}

void XmlNodePool::FreeBlocks()
{
    // Oldest first: freeing the newest first would give a heap allocator
    // one shrinking top to trim per block.
    Block* oldest = nullptr;
    // Reverses the list in place: blocks linked 3, 2, 1 become 1, 2, 3.
    while (m_blocks)
    {
        Block* next = m_blocks->next;
        m_blocks->next = oldest;
        oldest = m_blocks;
        m_blocks = next;
    }
    while (oldest)
    {
        Block* next = oldest->next;
        m_backing.Free(oldest);
        oldest = next;
    }
    m_blockCount = 0;
    m_cursor = nullptr;
    m_limit = nullptr;
    // The free slots lay in the blocks just freed, so a list left standing would hand out dead
    // memory after a Reset.
    for (void*& slot : m_freeSlots)
        slot = nullptr;
}

} // namespace foundation::xml
