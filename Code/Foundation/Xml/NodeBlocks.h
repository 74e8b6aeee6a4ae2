#pragma once
// The storage a parse carves its nodes and their long texts from: blocks of
// the document's allocator, growing from 8 KiB to 256 KiB, handed back as a
// whole. Carved nodes
// count themselves in and out, so a node taken out of the tree keeps the
// blocks alive after the document has let them go.

#include "Foundation/Core/Base.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstdint>

namespace foundation::xml::detail
{

class NodeBlocks
{
public:
    explicit NodeBlocks(core::IAllocator& upstream) : m_upstream(&upstream) {}
    NodeBlocks(NodeBlocks const&) = delete;
    NodeBlocks& operator=(NodeBlocks const&) = delete;
    ~NodeBlocks() { FreeBlocks(); }

    core::IAllocator& Upstream() const noexcept { return *m_upstream; }

    // `size` bytes at `alignment` (at most 16), or null when no block could be had.
    [[gnu::always_inline]] void* Carve(core::usize size, core::usize alignment)
    {
        // Called for nearly every node and long text of a parse: the common
        // case, room in the newest block, stays inline.
        auto const cursor = reinterpret_cast<std::uintptr_t>(m_cursor);
        std::uintptr_t const start = (cursor + alignment - 1) & ~std::uintptr_t(alignment - 1);
        if (m_cursor != nullptr && start <= reinterpret_cast<std::uintptr_t>(m_end) &&
            reinterpret_cast<std::uintptr_t>(m_end) - start >= size)
        {
            char* const place = m_cursor + (start - cursor);
            m_cursor = place + size;
            return place;
        }
        return CarveFromNewBlock(size);
    }
    // The largest text worth carving; a longer one takes its own block.
    static constexpr core::usize kLargestCarvedText = core::usize(64) << 10;

    // A carved node was made: it counts as live and, until a parent or an
    // element takes it, as loose.
    void CountIn() noexcept
    {
        ++m_live;
        ++m_loose;
    }
    void Loosen() noexcept { ++m_loose; }
    void Tighten() noexcept { --m_loose; }
    // A carved node was destroyed; an abandoned store goes with its last node.
    void CountOut() noexcept
    {
        if (--m_live == 0 && m_abandoned)
            m_upstream->Delete(this);
    }
    // Something the blocks do not hold entered the tree (a block of a text,
    // a node of its own allocation or of other blocks), or a node of these
    // blocks went into another tree: the tree can no longer be dropped with
    // the blocks alone.
    void Spoil() noexcept { m_intact = false; }
    // Called before a parse fills the tree.
    void BeginTree() noexcept { m_intact = true; }

    // Every live node is in the tree and the tree holds only carved nodes
    // owning nothing besides: dropping the blocks is destroying the tree.
    bool TreeIsAllThereIs() const noexcept { return m_intact && m_loose == 0; }
    core::usize Live() const noexcept { return m_live; }
    // Frees every block: the tree in them was destroyed or dropped whole.
    void Reset() noexcept;
    // The document lets go while nodes still live: the last one frees the store.
    void Abandon() noexcept { m_abandoned = true; }

private:
    void* CarveFromNewBlock(core::usize size);
    void FreeBlocks() noexcept;

    core::IAllocator* m_upstream;
    // Each block starts with the link to the one made before it; the newest
    // is carved from m_cursor on.
    void* m_blocks = nullptr;
    char* m_cursor = nullptr;
    char* m_end = nullptr;
    // Of the next block to make; 0 before the first.
    core::usize m_blockSize = 0;
    core::usize m_live = 0;
    // Live carved nodes that neither a parent nor an element holds.
    core::usize m_loose = 0;
    bool m_intact = true;
    bool m_abandoned = false;
};

} // namespace foundation::xml::detail
