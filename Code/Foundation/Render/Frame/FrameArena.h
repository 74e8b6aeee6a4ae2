#pragma once
// A chunked bump allocator for one frame's records: rewound every frame,
// never freed piece by piece. Chunks are kept, so a frame allocates from the
// system only when it needs more than any frame before it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"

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
    void* Allocate(u64 size, u64 alignment);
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
