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
        if (alignment != 0 && (alignment & (alignment - 1)) == 0) [[likely]]
        {
            std::uintptr_t const candidate = (m_cursor + alignment - 1) & ~std::uintptr_t(alignment - 1);
            if (candidate <= m_limit && size <= m_limit - candidate) [[likely]]
            {
                m_cursor = candidate + size;
                return reinterpret_cast<void*>(candidate);
            }
        }
        return AllocateInNextChunk(size, alignment);
    }
    // Room for up to `maxCount` (at least 1) elements of `size` bytes in a
    // row, as many as the current chunk holds, from a further chunk when it
    // holds none; `count` says how many. `size` is a multiple of `alignment`,
    // so the elements lie where as many Allocate calls would put them. Null
    // (count 0) when the allocator fails.
    void* AllocateRun(u64 size, u64 alignment, u64 maxCount, u64& count)
    {
        void* const first = Allocate(size, alignment);
        if (first == nullptr) [[unlikely]]
        {
            count = 0;
            return nullptr;
        }
        u64 const fit = (m_limit - m_cursor) / size;
        u64 const more = maxCount > 1 ? (fit < maxCount - 1 ? fit : maxCount - 1) : 0;
        m_cursor += more * size;
        count = 1 + more;
        return first;
    }
    // A copy of `size` bytes at `source`, or null when the allocator fails.
    // The copy starts at the source's offset within a 64-byte line: glibc's
    // large memcpy on some x86-64 parts runs about 18 times slower when the
    // destination lies 1 to 31 bytes past the source modulo a page, and a
    // frame's copies of the same arrays would stay in that place every frame.
    void* CopyIn(void const* source, u64 size, u64 alignment);
    // Gives back the latest allocation's bytes from `at` on: `at` lies within
    // it or at its end, and nothing was allocated since.
    void GiveBackFrom(void* at) noexcept { m_cursor = reinterpret_cast<std::uintptr_t>(at); }
    // Appends a chunk of exactly `size` bytes.
    bool AddChunk(u64 size);
    // Back to the start of the first chunk; chunks are kept.
    void Reset() noexcept
    {
        m_current = 0;
        EnterCurrent();
    }
    u64 ChunkCount() const noexcept { return m_chunks.Size(); }

private:
    void* AllocateInNextChunk(u64 size, u64 alignment);
    // The free window of chunk `m_current`, or the empty one past the last.
    void EnterCurrent() noexcept
    {
        if (m_current < m_chunks.Size())
        {
            Chunk const& chunk = m_chunks.Data()[m_current];
            m_cursor = reinterpret_cast<std::uintptr_t>(chunk.memory);
            m_limit = m_cursor + chunk.size;
        }
        else
        {
            m_cursor = kPastTheEnd;
            m_limit = 0;
        }
    }

    struct Chunk
    {
        u8* memory = nullptr;
        u64 size = 0;
    };

    // A cursor above the limit: no request fits, not even an empty one, so
    // the inline path needs no check for a missing chunk.
    static constexpr std::uintptr_t kPastTheEnd = 1;

    core::IAllocator* m_allocator;
    core::Array<Chunk> m_chunks;
    u64 m_chunkSize;
    u64 m_current = 0;
    // The next free byte of chunk `m_current` and its end: the bump needs
    // neither the chunk array nor the chunk's start.
    std::uintptr_t m_cursor = kPastTheEnd;
    std::uintptr_t m_limit = 0;
};

} // namespace foundation::render
