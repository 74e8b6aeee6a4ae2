#pragma once
// Per-frame uniform data written by the CPU into one mapped buffer and bound
// with dynamic offsets. A DynamicUniformRing splits its buffer into one region
// per frame in flight, each of a fixed number of fixed-size slots; a frame
// fills only its own region front to back. A ViewUniformRing hands out one
// slot per distinct block content in a frame and grows at the next frame when
// a frame asked for more blocks than it holds.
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

using core::u32;
using core::u64;
using core::u8;
using StringView = core::BasicStringView<char8_t>;

class GpuRetireQueue;

class DynamicUniformRing
{
public:
    struct SlotRange
    {
        // Absolute slot index.
        u32 firstSlot = 0;
        // firstSlot * slot size: the dynamic offset to bind.
        u32 byteOffset = 0;
        u8* cpu = nullptr;
        bool ok = false;
    };

    // framesInFlight 0 counts as 1. `slotSize` includes whatever alignment the
    // consumer's dynamic offsets need; `label` is not copied.
    DynamicUniformRing(rhi::Device& device, u32 framesInFlight, u64 slotSize, rhi::BufferUsage usage,
                       StringView label) noexcept;
    ~DynamicUniformRing();
    DynamicUniformRing(DynamicUniformRing const&) = delete;
    DynamicUniformRing& operator=(DynamicUniformRing const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retireQueue = queue; }
    // Grows to max(slots, 1) slots per frame, never shrinks; a replaced buffer
    // goes to the retire queue (without one, the device is waited for and it
    // is destroyed). False, without a buffer, when the new one cannot be made.
    bool Reserve(u32 slots);
    void BeginFrame(u32 frameIndex) noexcept;
    // Slots of this frame's region, mapped at the first request of a frame.
    SlotRange AllocateRange(u32 count)
    {
        // Two additions on the common path; refusals, warnings and the frame's
        // first mapping are out of line.
        if (m_mapped != nullptr && count != 0 && count <= m_slotsPerFrame - m_frameAllocated) [[likely]]
        {
            SlotRange range;
            range.firstSlot = m_frameBase + m_frameAllocated;
            m_frameAllocated += count;
            range.byteOffset = u32(range.firstSlot * m_slotSize);
            range.cpu = m_mapped + range.byteOffset;
            range.ok = true;
            return range;
        }
        return AllocateRangeSlow(count);
    }
    SlotRange Allocate() { return AllocateRange(1); }
    // The rest of this frame's region, mapped but not taken, so that a caller
    // may write there before it knows how many slots it takes; the next
    // AllocateRange hands out these slots first. `available` is 0, and the
    // range not ok, when there is nothing to have.
    SlotRange PeekFree(u32& available);
    // Flushes what this frame wrote (if anything) and unmaps.
    void EndFrame();
    // Destroys the buffer at once; the owner knows the GPU is done with it.
    void Release();

    u32 FrameAllocatedSlots() const noexcept { return m_frameAllocated; }
    bool IsMappedThisFrame() const noexcept { return m_mapped != nullptr; }
    rhi::Buffer* Buffer() const noexcept { return m_buffer; }
    u64 SlotSize() const noexcept { return m_slotSize; }
    u32 SlotsPerFrame() const noexcept { return m_slotsPerFrame; }
    u64 ByteCapacity() const noexcept { return u64(m_framesInFlight) * m_slotsPerFrame * m_slotSize; }
    u32 Generation() const noexcept { return m_generation; }

private:
    SlotRange AllocateRangeSlow(u32 count);

    rhi::Device& m_device;
    rhi::BufferUsage m_usage;
    StringView m_label;
    GpuRetireQueue* m_retireQueue = nullptr;
    rhi::Buffer* m_buffer = nullptr;
    u8* m_mapped = nullptr;
    u32 m_framesInFlight;
    u64 m_slotSize;
    u32 m_slotsPerFrame = 0;
    u32 m_frameBase = 0;
    u32 m_frameAllocated = 0;
    u32 m_generation = 0;
    bool m_inFrame = false;
    bool m_overflowWarned = false;
};

class ViewUniformRing
{
public:
    // Uniform and copy-destination usage; `blockSize` is the slot size and
    // the largest block SlotFor takes.
    ViewUniformRing(rhi::Device& device, u32 framesInFlight, u64 blockSize, u32 slotsPerFrame, StringView label,
                    core::IAllocator& allocator = core::DefaultAllocator()) noexcept;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_ring.SetRetireQueue(queue); }
    // Reserves the slots the previous frames asked for; false, nothing else
    // changed, when that fails.
    bool BeginFrame(u32 frameIndex);
    // The dynamic offset of a slot holding exactly these bytes: one written
    // earlier in this frame, else a new one. False when the block is too large
    // or the ring is full (it then grows at the next frame).
    bool SlotFor(void const* data, u32 size, u32& byteOffset);
    void EndFrame() { m_ring.EndFrame(); }

    rhi::Buffer* Buffer() const noexcept { return m_ring.Buffer(); }
    u32 Generation() const noexcept { return m_ring.Generation(); }
    u32 SlotsPerFrame() const noexcept { return m_ring.SlotsPerFrame(); }
    u32 FrameSlots() const noexcept { return m_ring.FrameAllocatedSlots(); }

private:
    struct Written
    {
        u32 storageOffset = 0;
        u32 size = 0;
        u32 byteOffset = 0;
    };

    DynamicUniformRing m_ring;
    StringView m_viewLabel;
    u64 m_blockSize;
    u32 m_slotsWanted;
    u32 m_viewsThisFrame = 0;
    bool m_growWarned = false;
    core::Array<Written> m_written;
    core::Array<u8> m_storage;
};

} // namespace foundation::render
