/*
 * Pins down the node pool's contract by watching two sets of numbers at once: the pool's own live
 * and block counts, and the allocations that a counting backing allocator still holds. Pools and
 * documents live in an inner scope, so that they are gone before the backing is checked for zero
 * live allocations; the test of a pool outliving its release drops that scope and calls Release
 * itself. The last test reaches the pool through a document, whose nodes are made and destroyed
 * many times over within a single block.
 */
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Xml/NodePool.h"
#include "Foundation/Xml/Xml.h"
#include "Foundation/Xml/XmlTestSupport.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace foundation::xml
{
namespace
{

using testing::V;

// Makes a pool and lets it go at the end of the scope.
class PoolHolder
{
public:
    explicit PoolHolder(core::IAllocator& backing) : m_pool(XmlNodePool::Create(backing)) {}
    ~PoolHolder()
    {
        // Create gives null when the backing fails, so there may be nothing to release.
        if (m_pool)
            m_pool->Release();
    }
    XmlNodePool& operator*() const { return *m_pool; }
    XmlNodePool* operator->() const { return m_pool; }

private:
    XmlNodePool* m_pool;
};

TEST(XmlNodePool, ReusesAFreedSlotForTheSameSizeOnly)
{
    core::testing::CountingAllocator backing;
    {
        PoolHolder pool(backing);
        void* first = pool->Allocate(40, 8);
        ASSERT_NE(first, nullptr);
        pool->Free(first);
        // 36 bytes round up to 40, the size of the slot just freed, so the pool hands that very
        // slot back.
        EXPECT_EQ(pool->Allocate(36, 8), first); // same eight-byte class
        void* other = pool->Allocate(48, 8);
        EXPECT_NE(other, first);
        EXPECT_EQ(pool->LiveCount(), 2u);
        pool->Free(other);
        pool->Free(first);
        EXPECT_EQ(pool->LiveCount(), 0u);
        EXPECT_EQ(pool->Allocate(0, 8), nullptr);
    }
    EXPECT_EQ(backing.live, 0);
}

TEST(XmlNodePool, CarvesANewBlockWhenOneIsExhausted)
{
    core::testing::CountingAllocator backing;
    {
        PoolHolder pool(backing);
        // The largest slots that fit one block, reckoning 8 bytes on top of each request. The loop
        // asks for one more than that, which forces a second block.
        usize const perBlock = XmlNodePool::kBlockSize / (XmlNodePool::kLargestPooled + 8);
        std::vector<unsigned char*> slots;
        for (usize i = 0; i < perBlock + 1; ++i)
        {
            auto* slot = static_cast<unsigned char*>(pool->Allocate(XmlNodePool::kLargestPooled, 8));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 8, 0u);
            // Fills the whole slot with its index, so that slots sharing any bytes would spoil
            // each other's pattern in the check below.
            std::memset(slot, int(i & 0xFF), XmlNodePool::kLargestPooled);
            slots.push_back(slot);
        }
        EXPECT_EQ(pool->BlockCount(), 2u);
        // No slot overlaps another: each still holds what was written into it.
        for (usize i = 0; i < slots.size(); ++i)
            for (usize b = 0; b < XmlNodePool::kLargestPooled; b += 97)
                ASSERT_EQ(slots[i][b], (unsigned char)(i & 0xFF)) << i;
        for (unsigned char* slot : slots)
            pool->Free(slot);
        // Every slot is back by now. Reset returns the blocks to the backing but keeps the pool
        // itself usable.
        pool->Reset();
        EXPECT_EQ(pool->BlockCount(), 0u);
        EXPECT_EQ(backing.live, 1); // only the pool itself
        void* again = pool->Allocate(16, 8);
        EXPECT_NE(again, nullptr); // a reset pool carves again
        EXPECT_EQ(pool->BlockCount(), 1u);
        // Freeing null does nothing: the live count stays at the one slot held by `again`.
        pool->Free(nullptr);
        EXPECT_EQ(pool->LiveCount(), 1u);
        pool->Free(again);
    }
    EXPECT_EQ(backing.live, 0);
}

TEST(XmlNodePool, SendsLargeAndOverAlignedRequestsToTheBacking)
{
    core::testing::CountingAllocator backing;
    {
        PoolHolder pool(backing);
        int const before = backing.allocations;
        // One byte above the pooled limit costs one backing allocation and no block.
        void* large = pool->Allocate(XmlNodePool::kLargestPooled + 1, 8);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(backing.allocations, before + 1);
        EXPECT_EQ(pool->BlockCount(), 0u);
        // The size alone would fit the pool; the alignment of 64 is what sends this request to the
        // backing.
        void* aligned = pool->Allocate(32, 64);
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
        std::memset(large, 0xAB, XmlNodePool::kLargestPooled + 1);
        std::memset(aligned, 0xCD, 32);
        pool->Free(large);
        pool->Free(aligned);
        EXPECT_EQ(backing.live, 1);
        EXPECT_EQ(pool->LiveCount(), 0u);
    }
    EXPECT_EQ(backing.live, 0);
}

TEST(XmlNodePool, AFailingBackingGivesNullAndCountsNothing)
{
    core::testing::CountingAllocator backing;
    {
        PoolHolder pool(backing);
        // The flag covers both requests below: the block that the small one needs, and the large
        // one.
        backing.failNext = true;
        EXPECT_EQ(pool->Allocate(24, 8), nullptr);
        EXPECT_EQ(pool->Allocate(4096, 8), nullptr);
        EXPECT_EQ(pool->LiveCount(), 0u);
        backing.failNext = false;
    }
    EXPECT_EQ(backing.live, 0);
    backing.failNext = true;
    EXPECT_EQ(XmlNodePool::Create(backing), nullptr);
}

TEST(XmlNodePool, OutlivesItsReleaseUntilTheLastFree)
{
    core::testing::CountingAllocator backing;
    XmlNodePool* pool = XmlNodePool::Create(backing);
    ASSERT_NE(pool, nullptr);
    void* small = pool->Allocate(64, 8);
    void* large = pool->Allocate(4096, 8);
    // Two allocations are still out, so Release gives up the caller's hold without destroying the
    // pool.
    pool->Release();
    EXPECT_EQ(backing.live, 3); // the pool, its block and the large request
    pool->Free(small);
    EXPECT_EQ(backing.live, 3); // blocks stay while the pool does
    pool->Free(large);          // the last one takes the pool with it
    EXPECT_EQ(backing.live, 0);
}

TEST(XmlNodePool, AnEditedDocumentReusesWhatItFrees)
{
    core::testing::CountingAllocator backing;
    {
        XmlDocument document(backing);
        XmlElement* root = document.CreateElement(V("root"));
        document.AppendChild(root);
        // Each round frees what it made. Without reuse, the rounds would keep taking fresh slots
        // and the block count would grow.
        for (int i = 0; i < 20000; ++i)
        {
            root->SetTextContent(V("a text longer than the inline storage of a string"));
            XmlElement* child = document.CreateElement(V("c"));
            child->SetAttribute(V("a"), V("1"));
            root->AppendChild(child);
            root->RemoveChild(child);
            XmlNode::Destroy(child);
        }
        // The cast relies on the document giving its elements a pool as their allocator.
        auto& pool = static_cast<XmlNodePool&>(root->Allocator());
        EXPECT_EQ(pool.BlockCount(), 1u);
    }
    EXPECT_EQ(backing.live, 0);
}

} // namespace
} // namespace foundation::xml
