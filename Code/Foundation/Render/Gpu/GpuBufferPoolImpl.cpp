#include "Foundation/Core/Debug.h"
#include "Foundation/Render/Gpu/GpuBufferPool.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::render
{

namespace
{
// Aligned as the pool's users need; false when the result would not fit 64 bits.
bool AlignOffset(u64 value, u64 alignment, u64& out) noexcept
{
    if (alignment == 0)
        alignment = 1;
    FOUNDATION_ASSERT(core::IsPowerOfTwo(alignment));
    u64 const mask = alignment - 1;
    if (value > ~u64(0) - mask)
        return false;
    out = (value + mask) & ~mask;
    return true;
}
} // namespace

GpuBufferPool::GpuBufferPool(rhi::Device& device, rhi::BufferUsage usage, u64 chunkSize, StringView label) noexcept
    : GpuBufferPool(device, usage, chunkSize, label, core::DefaultAllocator())
{
}

GpuBufferPool::GpuBufferPool(rhi::Device& device, rhi::BufferUsage usage, u64 chunkSize, StringView label,
                             core::IAllocator& allocator) noexcept
    : m_device(device), m_usage(usage), m_chunkSize(chunkSize), m_label(label), m_chunks(allocator),
      m_freeRanges(allocator)
{
}

GpuBufferPool::~GpuBufferPool()
{
    Clear();
}

rhi::Buffer* GpuBufferPool::CreateChunkBuffer(u64 size)
{
    rhi::BufferDesc desc;
    desc.size = size;
    desc.usage = m_usage;
    desc.memory = rhi::MemoryLocation::GpuOnly;
    desc.label = m_label;
    rhi::Buffer* buffer = nullptr;
    if (m_device.CreateBuffer(desc, buffer) != core::ErrorCode::Ok)
        return nullptr;
    return buffer;
}

GpuBufferPool::Alloc GpuBufferPool::Allocate(u64 size, u64 alignment)
{
    if (size == 0)
        return {};

    for (usize i = 0; i < m_freeRanges.Size(); ++i)
    {
        Range& range = m_freeRanges[i];
        u64 start = 0;
        if (!AlignOffset(range.offset, alignment, start))
            continue;
        u64 const gap = start - range.offset;
        if (gap > range.size || size > range.size - gap)
            continue;
        Alloc const result{range.buffer, start, true};
        u64 const rest = range.size - gap - size;
        if (gap != 0)
        {
            range.size = gap;
            if (rest != 0)
                m_freeRanges.PushBack(Range{result.buffer, start + size, rest});
        }
        else if (rest != 0)
        {
            range.offset = start + size;
            range.size = rest;
        }
        else
        {
            m_freeRanges.RemoveAtSwap(i);
        }
        return result;
    }

    if (m_current < m_chunks.Size())
    {
        Chunk& chunk = m_chunks[m_current];
        u64 start = 0;
        if (AlignOffset(chunk.used, alignment, start) && start <= chunk.size && size <= chunk.size - start)
        {
            chunk.used = start + size;
            return Alloc{chunk.buffer, start, true};
        }
    }

    rhi::Buffer* buffer = CreateChunkBuffer(size > m_chunkSize ? size : m_chunkSize);
    if (buffer == nullptr)
        return {};
    m_chunks.PushBack(Chunk{buffer, size, size > m_chunkSize ? size : m_chunkSize});
    m_current = m_chunks.Size() - 1;
    return Alloc{buffer, 0, true};
}

void GpuBufferPool::Free(Alloc const& alloc, u64 size)
{
    if (size == 0 || !alloc.valid || alloc.buffer == nullptr)
        return;
    for (Range& range : m_freeRanges)
    {
        if (range.buffer != alloc.buffer)
            continue;
        if (range.offset + range.size == alloc.offset)
        {
            range.size += size;
            return;
        }
        if (alloc.offset + size == range.offset)
        {
            range.offset = alloc.offset;
            range.size += size;
            return;
        }
    }
    m_freeRanges.PushBack(Range{alloc.buffer, alloc.offset, size});
}

bool GpuBufferPool::AddChunk(u64 size)
{
    rhi::Buffer* buffer = CreateChunkBuffer(size);
    if (buffer == nullptr)
        return false;
    m_chunks.PushBack(Chunk{buffer, 0, size});
    m_current = m_chunks.Size() - 1;
    return true;
}

u64 GpuBufferPool::FreeBytes() const noexcept
{
    u64 total = 0;
    for (Range const& range : m_freeRanges)
        total += range.size;
    return total;
}

void GpuBufferPool::Clear()
{
    m_freeRanges.Clear();
    for (Chunk& chunk : m_chunks)
        m_device.DestroyBuffer(chunk.buffer);
    m_chunks.Clear();
    m_current = 0;
}

} // namespace foundation::render
