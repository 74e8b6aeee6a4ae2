#pragma once
// The block allocator a document carves its nodes and their texts from.
// Nodes may leave the document (moved into another tree, or handed back to a
// caller), so the pool outlives the document while anything it made is
// alive, and frees itself with the last of them.

#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::xml
{

using core::usize;

class XmlNodePool final : public core::IAllocator
{
public:
    // Null when the backing allocator fails.
    static XmlNodePool* Create(core::IAllocator& backing);

    XmlNodePool(XmlNodePool const&) = delete;
    XmlNodePool& operator=(XmlNodePool const&) = delete;

    void* Allocate(usize size, usize alignment) override;
    void Free(void* pointer) override;

    // The document lets go: the pool frees itself now or with its last block.
    void Release();
    // Hands every block back; only allowed while nothing is alive.
    void Reset();

    usize LiveCount() const { return m_live; }
    usize BlockCount() const { return m_blockCount; }
    core::IAllocator& Backing() const { return m_backing; }

    static constexpr usize kBlockSize = 64 * 1024;
    // Larger requests, or ones aligned beyond 8 bytes, go to the backing allocator.
    static constexpr usize kLargestPooled = 512;

private:
    struct Block
    {
        Block* next;
    };

    explicit XmlNodePool(core::IAllocator& backing) : m_backing(backing) {}
    ~XmlNodePool() override;
    static void Destroy(XmlNodePool* pool);

    void* AllocateLarge(usize size, usize alignment);
    void* Carve(usize slotSize);
    void FreeBlocks();

    static constexpr usize kGranule = 8;
    static constexpr usize kClassCount = kLargestPooled / kGranule;

    core::IAllocator& m_backing;
    Block* m_blocks = nullptr;
    unsigned char* m_cursor = nullptr;
    unsigned char* m_limit = nullptr;
    // Freed slots by size class, reused before the block is carved further,
    // so that a long-lived document that keeps editing does not grow.
    void* m_freeSlots[kClassCount + 1] = {};
    usize m_blockCount = 0;
    usize m_live = 0;
    bool m_released = false;
};

} // namespace foundation::xml
