#include "Foundation/Core/Debug.h"
#include "Foundation/Xml/NodeBlocks.h"

#include <cstring>

namespace foundation::xml::detail
{

namespace
{

// The first block of a store holds a short document, such as a snippet of
// markup, without a large allocation; each further one doubles up to the
// largest, one call to the allocator per thousand or so nodes.
constexpr core::usize kFirstBlockSize = core::usize(8) << 10;
constexpr core::usize kLargestBlockSize = core::usize(256) << 10;
// The link to the previous block, in front of the nodes.
constexpr core::usize kBlockHeader = 16;

} // namespace

void* NodeBlocks::CarveFromNewBlock(core::usize size)
{
    if (size > kLargestBlockSize - kBlockHeader)
        return nullptr;
    core::usize blockSize = m_blockSize == 0 ? kFirstBlockSize : m_blockSize;
    while (blockSize - kBlockHeader < size)
        blockSize *= 2;
    auto* block = static_cast<char*>(m_upstream->Allocate(blockSize, 16));
    FOUNDATION_ASSERT_MSG(block != nullptr, "XML node block allocation failed");
    if (!block)
        return nullptr;
    // A later parse into the same document starts where this one got to.
    m_blockSize = blockSize < kLargestBlockSize ? blockSize * 2 : kLargestBlockSize;
    std::memcpy(block, &m_blocks, sizeof(m_blocks));
    m_blocks = block;
    // The header keeps the first place 16-aligned.
    char* const start = block + kBlockHeader;
    m_cursor = start + size;
    m_end = block + blockSize;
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
