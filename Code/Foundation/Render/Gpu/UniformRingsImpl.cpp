/*
 * Hands out slots of per-frame uniform memory from one mapped buffer. The order is Reserve,
 * BeginFrame, allocations, EndFrame: Reserve sets the region size, BeginFrame picks the region,
 * the first allocation maps the buffer, and EndFrame flushes and unmaps it. ViewUniformRing builds
 * on this and keeps a CPU copy of the blocks written in a frame, so that an identical block gets
 * the earlier offset. When more blocks are asked for than it holds, it notes the number and
 * reserves that many at its next BeginFrame.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Rhi/Device.h"

#include <cstring>

namespace foundation::render
{

namespace
{
// A buffer of exactly 4 GiB still fits, as its last slot starts below 2^32.
constexpr u64 kMaxDynamicOffsetRange = u64(1) << 32;
} // namespace

// No buffer exists until Reserve succeeds. The frame count is kept at 1 or more because BeginFrame
// takes a remainder by it.
DynamicUniformRing::DynamicUniformRing(rhi::Device& device, u32 framesInFlight, u64 slotSize, rhi::BufferUsage usage,
                                       StringView label) noexcept
    : m_device(device), m_usage(usage), m_label(label), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1),
      m_slotSize(slotSize)
{
}

DynamicUniformRing::~DynamicUniformRing()
{
    Release();
}

bool DynamicUniformRing::Reserve(u32 slots)
{
    if (m_buffer != nullptr && slots <= m_slotsPerFrame)
        return true;
    u32 const n = slots > 0 ? slots : 1;
    if (m_buffer != nullptr)
    {
        // CPU pointers handed out earlier end with this unmap, and m_frameBase follows the old
        // slot count until the next BeginFrame, so Reserve belongs before BeginFrame.
        if (m_mapped != nullptr)
        {
            m_buffer->Unmap();
            m_mapped = nullptr;
        }
        if (m_retireQueue != nullptr)
        {
            m_retireQueue->Retire(m_buffer);
            m_buffer = nullptr;
        }
        else
        {
            // Without a queue to delay destruction, frames still running on the GPU may read the
            // old buffer.
            m_device.WaitIdle();
            m_device.DestroyBuffer(m_buffer);
        }
    }
    // Offsets are handed out as 32-bit dynamic offsets: a ring past that range
    // would bind slots other than the ones written.
    u64 const bytes = u64(n) * m_framesInFlight * m_slotSize;
    // Dividing back reveals a wrapped 64-bit product: 1024 slots, 3 frames and 256 bytes make
    // 786432, which divides back to 1024. The zero test comes first to protect the division.
    bool const fits = m_slotSize != 0 && bytes / m_slotSize / m_framesInFlight == n && bytes <= kMaxDynamicOffsetRange;
    if (fits)
    {
        rhi::BufferDesc desc;
        desc.size = bytes;
        desc.usage = m_usage;
        desc.memory = rhi::MemoryLocation::CpuToGpu;
        desc.label = m_label;
        if (m_device.CreateBuffer(desc, m_buffer) != core::ErrorCode::Ok)
            m_buffer = nullptr;
    }
    if (m_buffer == nullptr)
    {
        // The old buffer is already given up here, so the ring refuses allocations until a later
        // Reserve succeeds.
        m_slotsPerFrame = 0;
        return false;
    }
    m_slotsPerFrame = n;
    // Changes with each new buffer, so holders of bind groups can tell that theirs refer to an old
    // one.
    ++m_generation;
    return true;
}

void DynamicUniformRing::BeginFrame(u32 frameIndex) noexcept
{
    // With 3 frames of 64 slots, frame index 7 takes region 1, slots 64 to 127.
    m_frameBase = (frameIndex % m_framesInFlight) * m_slotsPerFrame;
    m_frameAllocated = 0;
    m_mapped = nullptr;
    m_inFrame = true;
}

DynamicUniformRing::SlotRange DynamicUniformRing::AllocateRangeSlow(u32 count)
{
    if (!m_inFrame || m_buffer == nullptr || count == 0)
        return {};
    // A request is refused whole: with 3 slots left, asking for 4 gives nothing, and the 3 remain
    // for smaller requests. The warning appears once per ring, not once per frame.
    if (count > m_slotsPerFrame - m_frameAllocated)
    {
        if (!m_overflowWarned)
        {
            core::Logf(core::LogLevel::Warning, u8"Render",
                       u8"{}: ring full ({} slots per frame), dropped a request for {}", m_label, m_slotsPerFrame,
                       count);
            m_overflowWarned = true;
        }
        return {};
    }
    // The request fits, so the free slots are there: they are its range.
    u32 available = 0;
    SlotRange const range = PeekFree(available);
    // A failed mapping takes no slots, so a later request can try again.
    if (range.ok)
        m_frameAllocated += count;
    return range;
}

DynamicUniformRing::SlotRange DynamicUniformRing::PeekFree(u32& available)
{
    available = 0;
    if (!m_inFrame || m_buffer == nullptr || m_frameAllocated >= m_slotsPerFrame)
        return {};
    if (m_mapped == nullptr)
    {
        m_mapped = static_cast<u8*>(m_buffer->Map());
        if (m_mapped == nullptr)
            return {};
    }
    SlotRange range;
    range.firstSlot = m_frameBase + m_frameAllocated;
    // The offset counts from the start of the buffer, not of the region: slot 70 of 256 bytes lies
    // at 17920. The limit in Reserve keeps the cast from cutting bits off.
    range.byteOffset = u32(range.firstSlot * m_slotSize);
    range.cpu = m_mapped + range.byteOffset;
    range.ok = true;
    available = m_slotsPerFrame - m_frameAllocated;
    return range;
}

void DynamicUniformRing::EndFrame()
{
    if (m_mapped != nullptr && m_buffer != nullptr)
    {
        // Only taken slots are flushed, so data written through PeekFree must be claimed with
        // AllocateRange before this point.
        if (m_frameAllocated > 0)
            m_buffer->FlushRange(u64(m_frameBase) * m_slotSize, u64(m_frameAllocated) * m_slotSize);
        m_buffer->Unmap();
    }
    m_mapped = nullptr;
    m_inFrame = false;
}

void DynamicUniformRing::Release()
{
    m_device.DestroyBuffer(m_buffer);
    m_mapped = nullptr;
}

ViewUniformRing::ViewUniformRing(rhi::Device& device, u32 framesInFlight, u64 blockSize, u32 slotsPerFrame,
                                 StringView label, core::IAllocator& allocator) noexcept
    : m_ring(device, framesInFlight, blockSize, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst, label),
      m_viewLabel(label), m_blockSize(blockSize), m_slotsWanted(slotsPerFrame > 0 ? slotsPerFrame : 1),
      m_written(allocator), m_storage(allocator)
{
}

bool ViewUniformRing::BeginFrame(u32 frameIndex)
{
    // Must come before the ring's BeginFrame, which computes the region base from the new slot
    // count.
    if (!m_ring.Reserve(m_slotsWanted))
        return false;
    m_ring.BeginFrame(frameIndex);
    // Old records hold offsets into another frame's region and must not match in this one.
    m_written.Clear();
    m_storage.Clear();
    m_viewsThisFrame = 0;
    return true;
}

bool ViewUniformRing::SlotFor(void const* data, u32 size, u32& byteOffset)
{
    // Compares with the CPU copy, as reading back mapped upload memory can be slow. Sizes must
    // match too, so a block that is a prefix of another gets its own slot.
    for (Written const& written : m_written)
    {
        if (written.size == size &&
            (size == 0 || std::memcmp(m_storage.Data() + written.storageOffset, data, size) == 0))
        {
            byteOffset = written.byteOffset;
            return true;
        }
    }
    // Counts demand, before the block can be refused: with 4 slots wanted and 6 distinct blocks,
    // the wanted number rises to 5 and then 6.
    ++m_viewsThisFrame;
    if (m_viewsThisFrame > m_slotsWanted)
    {
        if (!m_growWarned)
        {
            core::Logf(core::LogLevel::Warning, u8"Render",
                       u8"{}: {} views this frame, ring holds {}, growing next frame", m_viewLabel, m_viewsThisFrame,
                       m_slotsWanted);
            m_growWarned = true;
        }
        m_slotsWanted = m_viewsThisFrame;
    }
    if (size > m_blockSize)
        return false;
    DynamicUniformRing::SlotRange const slot = m_ring.Allocate();
    if (!slot.ok)
        return false;
    // An offset rather than a pointer, since Resize may move the storage.
    u32 const storageOffset = u32(m_storage.Size());
    if (size > 0)
    {
        std::memcpy(slot.cpu, data, size);
        m_storage.Resize(m_storage.Size() + size);
        std::memcpy(m_storage.Data() + storageOffset, data, size);
    }
    m_written.PushBack(Written{storageOffset, size, slot.byteOffset});
    byteOffset = slot.byteOffset;
    return true;
}

} // namespace foundation::render
