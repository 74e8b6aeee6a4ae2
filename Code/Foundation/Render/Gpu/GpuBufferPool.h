#pragma once
// Sub-allocates ranges of large device-local buffers (chunks) with alignment,
// reusing freed ranges first fit. Fragmentation is tolerated, not compacted.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class Buffer;
class Device;
} // namespace foundation::rhi

namespace foundation::render
{

using core::u64;
using core::u8;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

class GpuBufferPool
{
public:
    struct Alloc
    {
        rhi::Buffer* buffer = nullptr;
        u64 offset = 0;
        bool valid = false;
    };

    // `label` is not copied; every chunk buffer is named with it.
    GpuBufferPool(rhi::Device& device, rhi::BufferUsage usage, u64 chunkSize, StringView label) noexcept;
    GpuBufferPool(rhi::Device& device, rhi::BufferUsage usage, u64 chunkSize, StringView label,
                  core::IAllocator& allocator) noexcept;
    ~GpuBufferPool();
    GpuBufferPool(GpuBufferPool const&) = delete;
    GpuBufferPool& operator=(GpuBufferPool const&) = delete;

    // Invalid for size 0 or when a needed chunk cannot be made (nothing changes
    // then). `alignment` is a power of two.
    Alloc Allocate(u64 size, u64 alignment);
    // Returns a range; merged with one neighbour at most.
    void Free(Alloc const& alloc, u64 size);
    // A chunk of exactly `size` bytes that becomes current.
    bool AddChunk(u64 size);
    // The free ranges' bytes; space behind the chunks' used part is not counted.
    u64 FreeBytes() const noexcept;
    u64 ChunkCount() const noexcept { return m_chunks.Size(); }
    // Destroys every chunk at once; the GPU must no longer read them.
    void Clear();

private:
    struct Chunk
    {
        rhi::Buffer* buffer = nullptr;
        u64 used = 0;
        u64 size = 0;
    };
    struct Range
    {
        rhi::Buffer* buffer = nullptr;
        u64 offset = 0;
        u64 size = 0;
    };

    rhi::Buffer* CreateChunkBuffer(u64 size);

    rhi::Device& m_device;
    rhi::BufferUsage m_usage;
    u64 m_chunkSize;
    StringView m_label;
    core::Array<Chunk> m_chunks;
    u64 m_current = 0;
    core::Array<Range> m_freeRanges;
};

} // namespace foundation::render
