/*
 * Serves requests by moving a cursor through the current shared block and takes a new block when
 * the request does not fit. Every block, shared or large, joins one linked list, which the
 * destructor frees.
 */
#include "Foundation/Script.Luau/FrontEnd/AstArena.h"

namespace foundation::script::luau
{

namespace
{
constexpr core::usize kBlockSize = 32 * 1024;
}

AstArena::~AstArena()
{
    Block* block = m_blocks;
    while (block != nullptr)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* const next = block->next;
        m_allocator.Free(block);
        block = next;
    }
}

void* AstArena::Allocate(core::usize size, core::usize alignment)
{
    auto const cursor = reinterpret_cast<core::usize>(m_cursor);
    core::usize const aligned = core::AlignUp(cursor, alignment);
    // The null test matters for a zero-byte request on a fresh arena, which would otherwise fit at
    // address 0 and return null.
    if (m_cursor != nullptr && aligned + size <= reinterpret_cast<core::usize>(m_limit))
    {
        m_cursor = reinterpret_cast<core::u8*>(aligned + size);
        return reinterpret_cast<void*>(aligned);
    }
    core::usize const header = core::AlignUp(sizeof(Block), alignof(std::max_align_t));
    // The limit is 8192 bytes: 8190 bytes aligned to 8 count as 8198 and are large. Adding the
    // alignment leaves room for the padding.
    bool const large = size + alignment > kBlockSize / 4;
    core::usize const payload = large ? size + alignment : kBlockSize;
    auto* block = static_cast<Block*>(m_allocator.Allocate(header + payload, alignof(std::max_align_t)));
    FOUNDATION_ASSERT_MSG(block != nullptr, "syntax tree allocation failed");
    block->next = m_blocks;
    block->size = header + payload;
    m_blocks = block;
    core::u8* const start = reinterpret_cast<core::u8*>(block) + header;
    core::usize const first = core::AlignUp(reinterpret_cast<core::usize>(start), alignment);
    // Large requests get a block of their own, so a huge string constant does
    // not throw away the rest of the shared block.
    if (large)
        return reinterpret_cast<void*>(first);
    m_cursor = reinterpret_cast<core::u8*>(first + size);
    m_limit = start + payload;
    return reinterpret_cast<void*>(first);
}

StringView AstArena::Copy(StringView text)
{
    // The extra byte holds the terminator, which the returned view's size leaves out.
    auto* copy = static_cast<char8_t*>(Allocate(text.Size() + 1, 1));
    if (text.Size() != 0)
        std::memcpy(copy, text.Data(), text.Size());
    copy[text.Size()] = u8'\0';
    return StringView(copy, text.Size());
}

} // namespace foundation::script::luau
