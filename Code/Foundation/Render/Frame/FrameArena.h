#pragma once
// A chunked bump allocator for one frame's records: rewound every frame,
// never freed piece by piece. Chunks are kept, so a frame allocates from the
// system only when it needs more than any frame before it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"

#include <cstdint>

namespace foundation::render
{

using core::u64;
using core::u8;

class FrameArena
{
public:
    FrameArena(core::IAllocator& allocator, u64 chunkSize) noexcept;
    ~FrameArena();
    FrameArena(FrameArena const&) = delete;
    FrameArena& operator=(FrameArena const&) = delete;

    // Null when the allocator fails. `alignment` is a power of two; up to 16
    // (the alignment of chunk memory) a fresh chunk always holds the request.
    // Space left at the end of a chunk is not revisited in the same frame.
    void* Allocate(u64 size, u64 alignment)
    {
        // Inline while the current chunk holds the request: every record of a
        // frame takes this path but the first of each chunk.
        if (m_current < m_chunks.Size() && alignment != 0 && (alignment & (alignment - 1)) == 0) [[likely]]
        {
            Chunk const& chunk = m_chunks.Data()[m_current];
            auto const start = reinterpret_cast<std::uintptr_t>(chunk.memory);
            std::uintptr_t const candidate = (start + m_offset + alignment - 1) & ~std::uintptr_t(alignment - 1);
            u64 const used = candidate - start;
            if (used <= chunk.size && size <= chunk.size - used) [[likely]]
            {
                m_offset = used + size;
                return reinterpret_cast<void*>(candidate);
            }
        }
        return AllocateInNextChunk(size, alignment);
    }
    // Appends a chunk of exactly `size` bytes.
    bool AddChunk(u64 size);
    // Back to the start of the first chunk; chunks are kept.
    void Reset() noexcept
    {
        m_current = 0;
        m_offset = 0;
    }
    u64 ChunkCount() const noexcept { return m_chunks.Size(); }

private:
    void* AllocateInNextChunk(u64 size, u64 alignment);

    struct Chunk
    {
        u8* memory = nullptr;
        u64 size = 0;
    };

    core::IAllocator* m_allocator;
    core::Array<Chunk> m_chunks;
    u64 m_chunkSize;
    u64 m_current = 0;
    u64 m_offset = 0;
};

} // namespace foundation::render
