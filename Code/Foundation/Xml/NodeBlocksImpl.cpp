#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/NodeBlocks.h"

#include <cstring>

namespace foundation::xml::detail
{

namespace
{

// Big enough that a block is one call to the allocator per thousand or so
// nodes, small enough that a short document does not hold much it never uses.
constexpr core::usize kBlockSize = core::usize(256) << 10;
// The link to the previous block, in front of the nodes.
constexpr core::usize kBlockHeader = 16;

} // namespace

void* NodeBlocks::CarveFromNewBlock(core::usize size)
{
    if (size > kBlockSize - kBlockHeader)
        return nullptr;
    auto* block = static_cast<char*>(m_upstream->Allocate(kBlockSize, 16));
    FOUNDATION_ASSERT_MSG(block != nullptr, "XML node block allocation failed");
    if (!block)
        return nullptr;
    std::memcpy(block, &m_blocks, sizeof(m_blocks));
    m_blocks = block;
    // The header keeps the first place 16-aligned.
    char* const start = block + kBlockHeader;
    m_cursor = start + size;
    m_end = block + kBlockSize;
    return start;
}

void NodeBlocks::Reset() noexcept
{
    FreeBlocks();
    m_live = 0;
    m_loose = 0;
    m_intact = true;
}

void NodeBlocks::FreeBlocks() noexcept
{
    while (m_blocks)
    {
        void* previous;
        std::memcpy(&previous, m_blocks, sizeof(previous));
        m_upstream->Free(m_blocks);
        m_blocks = previous;
    }
    m_cursor = nullptr;
    m_end = nullptr;
}

} // namespace foundation::xml::detail
