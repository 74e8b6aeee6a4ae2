/*
 * Carries the interface's submit, wait and transfer calls over to one WGPUQueue. A submission
 * first uploads buffers that are still mapped, then hands over the native command buffers in
 * groups. The index of the last group goes to the signal fence, which can block on it, while a
 * heap record registered with the queue raises the same fence from a callback. Those callbacks run
 * while events are being processed, so the waiting code pumps events instead of sleeping. Transfer
 * batches collect copies of the caller's bytes and turn them into queue writes on submit, ending
 * in the same waits and signal records.
 */
#include "Foundation/Core/System/System.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuCommands.h"
#include "Foundation/Rhi/WebGpu/WebGpuQueue.h"

#include <cstring>

namespace foundation::rhi::webgpu
{
namespace
{

// Runs once for a record and frees it. The record leaves the fence's list before it is deleted, so
// the fence never holds a pointer to freed memory. A null fence means the fence was destroyed
// first, and only the record is left to clean up.
void OnSignalDone(WGPUQueueWorkDoneStatus, WGPUStringView, void* userdata1, void*)
{
    auto* signal = static_cast<WebGpuPendingSignal*>(userdata1);
    if (signal->fence != nullptr)
    {
        signal->fence->DetachPending(signal);
        signal->fence->SignalFromCallback(signal->value);
    }
    signal->allocator->Delete(signal);
}

// Shared by WaitForQueue and OnIdle, and freed by exactly one of them: by the waiter if it sees
// done, otherwise by the callback, which finds abandoned set.
struct IdleRequest
{
    core::IAllocator* allocator = nullptr;
    bool done = false;
    bool abandoned = false;
};

void OnIdle(WGPUQueueWorkDoneStatus, WGPUStringView, void* userdata1, void*)
{
    auto* request = static_cast<IdleRequest*>(userdata1);
    if (request->abandoned)
    {
        request->allocator->Delete(request);
        return;
    }
    request->done = true;
}

// Carries its own API table and allocator, so the callback needs nothing from the queue object
// that created it.
struct TextureRelease
{
    WebGpuApi const* api = nullptr;
    core::IAllocator* allocator = nullptr;
    WGPUTexture texture = nullptr;
};

void OnTextureConsumed(WGPUQueueWorkDoneStatus, WGPUStringView, void* userdata1, void*)
{
    auto* record = static_cast<TextureRelease*>(userdata1);
    record->api->wgpuTextureRelease(record->texture);
    record->allocator->Delete(record);
}

// The userdata must stay valid until the callback has run, which is why callers pass heap records
// and not locals.
WGPUQueueWorkDoneCallbackInfo WorkDone(WGPUQueueWorkDoneCallback callback, void* userdata) noexcept
{
    WGPUQueueWorkDoneCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = callback;
    info.userdata1 = userdata;
    return info;
}

} // namespace

void RequestSignal(WebGpuApi const* api, WGPUQueue queue, WebGpuPendingSignal* signal)
{
    api->wgpuQueueOnSubmittedWorkDone(queue, WorkDone(&OnSignalDone, signal));
}

void WaitForQueue(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                  core::IAllocator& allocator)
{
    // On the heap because the callback may come after this function has given up and returned.
    auto* request = allocator.New<IdleRequest>();
    if (request == nullptr)
        return;
    request->allocator = &allocator;
    api->wgpuQueueOnSubmittedWorkDone(queue, WorkDone(&OnIdle, request));
    api->PumpUntilWithDevice(instance, device, request->done);
    // Nothing pumps between this test and setting the flag, so a record found unfinished here is
    // still waiting for its callback, which then deletes it.
    if (request->done)
        allocator.Delete(request);
    else
        request->abandoned = true;
}

// --- fences ---------------------------------------------------------------------

WebGpuFence::~WebGpuFence()
{
    // Late callbacks then only free their record.
    for (WebGpuPendingSignal* signal : m_pending)
        signal->fence = nullptr;
    m_pending.Destroy();
}

// Only the latest submission is kept. An unbounded Wait for an earlier value can block on it too,
// since a later submission finishes after the earlier ones on the same queue.
void WebGpuFence::NoteSubmission(u64 value, WGPUSubmissionIndexValue index) noexcept
{
    m_notedValue = value;
    m_notedIndex = index;
    m_noted = true;
}

void WebGpuFence::DetachPending(WebGpuPendingSignal* signal)
{
    for (usize i = 0; i < m_pending.Size(); ++i)
    {
        if (m_pending[i] == signal)
        {
            // The order of pending records has no meaning, so the last one may fill the gap.
            m_pending.RemoveAtSwap(i);
            return;
        }
    }
}

// Returns true once the completed value has reached the requested one. It either blocks on the
// noted submission or pumps events in rounds, letting the callbacks raise the value.
bool WebGpuFence::Wait(u64 value, u64 timeoutNs)
{
    if (m_completed >= value)
        return true;
    bool const unbounded = timeoutNs == kWaitForever;
    // The noted submission only proves values up to its own: with 5 noted, waits for 4 or 5 block
    // here, while a wait for 6 has to pump.
    if (unbounded && m_noted && value <= m_notedValue && m_device != nullptr)
    {
        m_api->wgpuDevicePoll(m_device, 1, &m_notedIndex);
        // The blocking poll has proved the work done, so the fence is raised without its callback.
        // When that callback runs later with the same value it changes nothing, because values
        // only go up.
        SignalFromCallback(m_notedValue);
        m_noted = false;
        return true;
    }
    u64 const start = timeoutNs == 0 || unbounded ? 0 : core::sys::GetTicks();
    // The number of rounds is capped, so even an unbounded wait that reaches this loop can come
    // back false.
    for (u32 round = 0; round < kPumpRoundsWithDevice; ++round)
    {
        m_api->wgpuInstanceProcessEvents(m_instance);
        if (m_completed >= value)
            return true;
        if (m_device != nullptr)
            m_api->wgpuDevicePoll(m_device, 0, nullptr);
        m_api->YieldToEventLoop();
        // Polling the device or yielding may have run the callback, so the value is tested again
        // before the time-out is considered.
        if (m_completed >= value)
            return true;
        if (timeoutNs == 0)
            return false;
        if (!unbounded && core::sys::GetTicks() - start >= timeoutNs)
            return false;
    }
    return m_completed >= value;
}

// --- queue ----------------------------------------------------------------------

void WebGpuQueue::Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                             core::IAllocator* allocator, DeviceCounterBlock* counters,
                             WebGpuBufferRegistry* registry) noexcept
{
    m_api = api;
    m_instance = instance;
    m_device = device;
    m_queue = queue;
    m_allocator = allocator;
    m_counters = counters;
    m_registry = registry;
}

// Takes over the caller's reference to each command buffer, so the handles must not be used
// afterwards. The returned index stands for this group.
WGPUSubmissionIndexValue WebGpuQueue::SubmitAndRelease(WGPUCommandBuffer const* buffers, usize count)
{
    WGPUSubmissionIndexValue const index = m_api->wgpuQueueSubmitForIndex(m_queue, count, buffers);
    for (usize i = 0; i < count; ++i)
        m_api->wgpuCommandBufferRelease(buffers[i]);
    return index;
}

WGPUSubmissionIndexValue WebGpuQueue::SubmitInternal(Span<CommandBuffer* const> buffers)
{
    // Queue writes issued before a submission are seen by it, so data in buffers that are still
    // mapped has to be uploaded before the commands that read it.
    if (m_registry != nullptr)
        m_registry->FlushOutstanding();
    // An empty submission still yields an index, so a fence can be signalled without any commands.
    if (buffers.IsEmpty())
        return SubmitAndRelease(nullptr, 0);
    WGPUCommandBuffer group[kSubmitGroupSize];
    usize count = 0;
    WGPUSubmissionIndexValue index = 0;
    for (CommandBuffer* buffer : buffers)
    {
        if (buffer == nullptr)
            continue;
        WGPUCommandBuffer const handle = static_cast<WebGpuCommandBuffer*>(buffer)->Take();
        if (handle == nullptr)
            continue;
        // A full group is sent only when another handle arrives, so the last group is never empty:
        // 16 buffers make one submission, 17 make 16 and 1. The index returned is that of the last
        // group, which covers the earlier ones because the queue runs in order.
        if (count == kSubmitGroupSize)
        {
            index = SubmitAndRelease(group, count);
            count = 0;
        }
        group[count++] = handle;
    }
    if (count != 0)
        index = SubmitAndRelease(group, count);
    return index;
}

// Gives the fence two ways to be raised: the noted index for a blocking Wait and a pending record
// for the callback. The fence must come from this back end, since it is cast without a check.
void WebGpuQueue::NoteAndSignal(Fence* fence, u64 value, WGPUSubmissionIndexValue index)
{
    if (fence == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuFence*>(fence);
    webgpu->NoteSubmission(value, index);
    auto* signal = m_allocator->New<WebGpuPendingSignal>();
    if (signal == nullptr)
        return;
    signal->fence = webgpu;
    signal->value = value;
    signal->allocator = m_allocator;
    // Attached before the callback is requested, so OnSignalDone finds the record in the list and
    // a dying fence can clear its pointer.
    webgpu->AttachPending(signal);
    RequestSignal(m_api, m_queue, signal);
}

void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers)
{
    SubmitInternal(buffers);
}

void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue)
{
    WGPUSubmissionIndexValue const index = SubmitInternal(buffers);
    NoteAndSignal(signalFence, signalValue, index);
}

void WebGpuQueue::Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                         Fence* signalFence, u64 signalValue)
{
    // Fences and values are paired by position and the shorter list decides: 3 fences with 2
    // values give 2 waits. The waits block the calling thread before anything is submitted.
    usize const waits = waitFences.Size() < waitValues.Size() ? waitFences.Size() : waitValues.Size();
    for (usize i = 0; i < waits; ++i)
    {
        if (waitFences[i] != nullptr)
            waitFences[i]->Wait(waitValues[i], kWaitForever);
    }
    WGPUSubmissionIndexValue const index = SubmitInternal(buffers);
    NoteAndSignal(signalFence, signalValue, index);
}

void WebGpuQueue::SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain&, Span<Fence* const> waitFences,
                              Span<u64 const> waitValues, Fence* signalFence, u64 signalValue)
{
    Submit(buffers, waitFences, waitValues, signalFence, signalValue);
}

void WebGpuQueue::WaitIdle()
{
    WaitForQueue(m_api, m_instance, m_device, m_queue, *m_allocator);
}

Status WebGpuQueue::CreateTransferBatch(TransferBatch*& out)
{
    out = nullptr;
    auto* batch = m_allocator->New<WebGpuTransferBatch>(*m_allocator, m_counters);
    if (batch == nullptr)
        return kStatusUnknown;
    batch->Initialize(m_api, m_instance, m_device, m_queue);
    out = batch;
    return kStatusOk;
}

// Destroy deletes the batch itself, so the caller's pointer is cleared to keep it from being used
// again.
void WebGpuQueue::DestroyTransferBatch(TransferBatch*& batch)
{
    if (batch != nullptr)
        batch->Destroy();
    batch = nullptr;
}

f32 WebGpuQueue::TimestampPeriod() const
{
    return m_api->wgpuQueueGetTimestampPeriod(m_queue);
}

void WebGpuQueue::ReleaseTextureWhenConsumed(WGPUTexture texture)
{
    auto* record = m_allocator->New<TextureRelease>();
    if (record == nullptr)
        return;
    // From here the record owns the caller's reference, and OnTextureConsumed gives it back.
    record->api = m_api;
    record->allocator = m_allocator;
    record->texture = texture;
    m_api->wgpuQueueOnSubmittedWorkDone(m_queue, WorkDone(&OnTextureConsumed, record));
}

// --- transfer batches -------------------------------------------------------------

Extent3D BlockAlignedExtent(TextureFormat format, Extent3D extent) noexcept
{
    // With an edge of 4, 10 by 7 becomes 12 by 8; an edge of 1 changes nothing. Depth is left
    // alone.
    u32 const edge = FormatBlockEdge(format);
    extent.width = (extent.width + edge - 1) / edge * edge;
    extent.height = (extent.height + edge - 1) / edge * edge;
    return extent;
}

void WebGpuTransferBatch::Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device,
                                     WGPUQueue queue) noexcept
{
    m_api = api;
    m_instance = instance;
    m_device = device;
    m_queue = queue;
}

// Returns an offset instead of a pointer because later appends may move the storage.
u64 WebGpuTransferBatch::AppendPayload(Span<u8 const> data)
{
    u64 const offset = m_payload.Size();
    usize const needed = m_payload.Size() + data.Size();
    if (needed > m_payload.Capacity())
    {
        // Grows by at least half to keep many small writes from reallocating each time: with
        // capacity 100 and 110 bytes needed, 150 are reserved.
        usize const grown = m_payload.Capacity() + m_payload.Capacity() / 2;
        m_payload.Reserve(needed > grown ? needed : grown);
    }
    m_payload.Resize(needed);
    if (!data.IsEmpty())
        std::memcpy(m_payload.Data() + offset, data.Data(), data.Size());
    return offset;
}

void WebGpuTransferBatch::WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data)
{
    if (dst == nullptr || data.IsEmpty())
        return;
    if (m_counters != nullptr)
        m_counters->Transfer(data.Size());
    auto* buffer = static_cast<WebGpuBuffer*>(dst);
    u64 const payloadOffset = AppendPayload(data);
    // The bytes are copied, so the caller may reuse its memory at once. The destination is kept as
    // a bare handle and must stay alive until the batch is submitted.
    m_bufferWrites.PushBack(
        BufferWrite{buffer->Handle(), buffer->GetSize(), buffer->AlignedSize(), dstOffset, payloadOffset, data.Size()});
}

void WebGpuTransferBatch::WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout,
                                       Extent3D extent, u32 mipLevel, u32 arrayLayer)
{
    if (dst == nullptr)
        return;
    if (m_counters != nullptr)
        m_counters->Transfer(data.Size());
    // WebGPU wants copies of block-compressed formats in whole blocks, so a 2 by 2 mip of a BC
    // texture is written as 4 by 4.
    Extent3D const aligned = BlockAlignedExtent(dst->Desc().format, extent);
    u64 const payloadOffset = AppendPayload(data);
    m_textureWrites.PushBack(TextureWrite{static_cast<WebGpuTexture*>(dst)->Handle(), layout, aligned, mipLevel,
                                          arrayLayer, payloadOffset, data.Size()});
}

// Buffer writes go out first and texture writes after them. The order of the calls is kept within
// each kind but not between the two.
void WebGpuTransferBatch::Replay()
{
    for (BufferWrite const& write : m_bufferWrites)
    {
        u8 const* bytes = m_payload.Data() + write.payloadOffset;
        if (write.offset % 4 == 0 && write.size % 4 == 0)
        {
            m_api->wgpuQueueWriteBuffer(m_queue, write.buffer, write.offset, bytes, usize(write.size));
            continue;
        }
        // WebGPU writes whole words. Zero padding may only land past the
        // buffer's last byte, in its own rounding; anything else would
        // overwrite bytes of the buffer (keeping them needs a read-back).
        u64 const padded = (write.size + 3) & ~u64(3);
        // For a buffer of 10 bytes, aligned to 12, a 2-byte write at offset 8 passes: it ends at
        // byte 10 and its padding at 12. The same write at offset 4 ends at 6, inside the buffer,
        // and is refused.
        if (write.offset % 4 != 0 || write.offset + write.size < write.bufferSize ||
            write.offset + padded > write.alignedSize)
        {
            LogErrorf("[webgpu] TransferBatch::WriteBuffer of %llu bytes at offset %llu refused: WebGPU writes whole "
                      "4-byte words and the padding would overwrite bytes of the buffer",
                      static_cast<unsigned long long>(write.size), static_cast<unsigned long long>(write.offset));
            continue;
        }
        // May be freed right after the call, because a queue write copies its data before
        // returning.
        core::Array<u8> temporary(m_allocator);
        temporary.Resize(usize(padded), u8(0));
        std::memcpy(temporary.Data(), bytes, usize(write.size));
        m_api->wgpuQueueWriteBuffer(m_queue, write.buffer, write.offset, temporary.Data(), usize(padded));
    }
    for (TextureWrite const& write : m_textureWrites)
    {
        WGPUTexelCopyTextureInfo destination{};
        destination.texture = write.texture;
        destination.mipLevel = write.mipLevel;
        destination.origin = {0, 0, write.arrayLayer};
        destination.aspect = WGPUTextureAspect_All;
        // The layout's offset counts from the start of this write's own bytes, since the data
        // pointer is already moved to them.
        WGPUTexelCopyBufferLayout const layout{write.layout.offset, write.layout.bytesPerRow,
                                               write.layout.rowsPerImage};
        WGPUExtent3D const extent{write.extent.width, write.extent.height, write.extent.depth};
        m_api->wgpuQueueWriteTexture(m_queue, &destination, m_payload.Data() + write.payloadOffset, usize(write.size),
                                     &layout, &extent);
    }
}

Status WebGpuTransferBatch::Submit()
{
    Replay();
    WaitForQueue(m_api, m_instance, m_device, m_queue, m_allocator);
    Reset();
    return kStatusOk;
}

// Returns without waiting. The payload can be reset at once because the queue writes have copied
// it, and the signal record holds the allocator rather than the batch, so the batch may be
// destroyed before the callback runs.
Status WebGpuTransferBatch::SubmitAsync(Fence* fence, u64 value)
{
    Replay();
    if (fence != nullptr)
    {
        auto* signal = m_allocator.New<WebGpuPendingSignal>();
        if (signal != nullptr)
        {
            signal->fence = static_cast<WebGpuFence*>(fence);
            signal->value = value;
            signal->allocator = &m_allocator;
            signal->fence->AttachPending(signal);
            RequestSignal(m_api, m_queue, signal);
        }
    }
    Reset();
    return kStatusOk;
}

void WebGpuTransferBatch::Reset()
{
    m_bufferWrites.Clear();
    m_textureWrites.Clear();
    m_payload.Clear();
}

void WebGpuTransferBatch::Destroy()
{
    m_bufferWrites.Destroy();
    m_textureWrites.Destroy();
    m_payload.Destroy();
    // Taken out of the object first, so that nothing is read through this batch once deletion
    // starts. The batch must not be touched after this call.
    core::IAllocator& allocator = m_allocator;
    allocator.Delete(this);
}

} // namespace foundation::rhi::webgpu
