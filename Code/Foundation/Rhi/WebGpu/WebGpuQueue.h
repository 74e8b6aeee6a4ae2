#pragma once
// Submission on WebGPU's one queue per device: the interface's queues over
// it, timeline fences emulated on the CPU (raised when WebGPU reports the
// work done, or by a blocking poll on the submission that signals them) and
// transfer batches staged on the CPU and replayed as queue writes.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

namespace foundation::rhi::webgpu
{

// Command buffers go to WebGPU this many at a time.
inline constexpr usize kSubmitGroupSize = 16;
inline constexpr u64 kWaitForever = ~u64(0);

class WebGpuFence;

// A promise to raise a fence when the work submitted so far is done; freed
// by its callback. A fence that goes first clears `fence`.
struct WebGpuPendingSignal
{
    WebGpuFence* fence = nullptr;
    u64 value = 0;
    core::IAllocator* allocator = nullptr;
};

// Requests the work-done callback that keeps `signal`'s promise.
void RequestSignal(WebGpuApi const* api, WGPUQueue queue, WebGpuPendingSignal* signal);

class WebGpuFence final : public Fence
{
public:
    WebGpuFence(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, u64 initialValue,
                core::IAllocator& allocator) noexcept
        : m_api(api), m_instance(instance), m_device(device), m_completed(initialValue), m_pending(allocator)
    {
    }
    ~WebGpuFence() override;

    u64 CompletedValue() override { return m_completed; }
    // 0 polls once without blocking; a finite time-out ends the wait when it
    // has passed; only an unbounded wait blocks on the noted submission.
    bool Wait(u64 value, u64 timeoutNs) override;

    void NoteSubmission(u64 value, WGPUSubmissionIndexValue index) noexcept;
    void AttachPending(WebGpuPendingSignal* signal) { m_pending.PushBack(signal); }
    void DetachPending(WebGpuPendingSignal* signal);
    void SignalFromCallback(u64 value) noexcept
    {
        if (value > m_completed)
            m_completed = value;
    }

private:
    WebGpuApi const* m_api;
    WGPUInstance m_instance;
    WGPUDevice m_device;
    u64 m_completed;
    u64 m_notedValue = 0;
    WGPUSubmissionIndexValue m_notedIndex = 0;
    bool m_noted = false;
    core::Array<WebGpuPendingSignal*> m_pending;
};

class WebGpuQueue final : public Queue
{
public:
    explicit WebGpuQueue(QueueType type) noexcept : Queue(type) {}

    void Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                    core::IAllocator* allocator, DeviceCounterBlock* counters, WebGpuBufferRegistry* registry) noexcept;
    WGPUQueue Handle() const noexcept { return m_queue; }

    void Submit(Span<CommandBuffer* const> buffers) override;
    void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) override;
    void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                Fence* signalFence, u64 signalValue) override;
    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                     Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) override;
    void WaitIdle() override;
    Status CreateTransferBatch(TransferBatch*& out) override;
    void DestroyTransferBatch(TransferBatch*& batch) override;
    f32 TimestampPeriod() const override;
    bool CalibrateTimestamps(u64&, u64&) override { return false; }

    WGPUSubmissionIndexValue SubmitInternal(Span<CommandBuffer* const> buffers);
    void NoteAndSignal(Fence* fence, u64 value, WGPUSubmissionIndexValue index);
    WGPUSubmissionIndexValue SubmitAndRelease(WGPUCommandBuffer const* buffers, usize count);
    // The texture lives until the work submitted so far is done.
    void ReleaseTextureWhenConsumed(WGPUTexture texture);

private:
    WebGpuApi const* m_api = nullptr;
    WGPUInstance m_instance = nullptr;
    WGPUDevice m_device = nullptr;
    WGPUQueue m_queue = nullptr;
    core::IAllocator* m_allocator = nullptr;
    DeviceCounterBlock* m_counters = nullptr;
    WebGpuBufferRegistry* m_registry = nullptr;
};

// Waits until the work submitted so far is done, pumping at most the
// pump's rounds; a wait that runs out leaves its record to the callback.
void WaitForQueue(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                  core::IAllocator& allocator);

class WebGpuTransferBatch final : public TransferBatch
{
public:
    WebGpuTransferBatch(core::IAllocator& allocator, DeviceCounterBlock* counters) noexcept
        : m_counters(counters), m_allocator(allocator), m_bufferWrites(allocator), m_textureWrites(allocator),
          m_payload(allocator)
    {
    }

    void Initialize(WebGpuApi const* api, WGPUInstance instance, WGPUDevice device, WGPUQueue queue) noexcept;

    void WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data) override;
    void WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout, Extent3D extent, u32 mipLevel,
                      u32 arrayLayer) override;
    Status Submit() override;
    Status SubmitAsync(Fence* fence, u64 value) override;
    void Reset() override;
    void Destroy() override;

    u64 AppendPayload(Span<u8 const> data);
    void Replay();

private:
    struct BufferWrite
    {
        WGPUBuffer buffer;
        u64 bufferSize;
        u64 alignedSize;
        u64 offset;
        u64 payloadOffset;
        u64 size;
    };
    struct TextureWrite
    {
        WGPUTexture texture;
        TextureDataLayout layout;
        Extent3D extent;
        u32 mipLevel;
        u32 arrayLayer;
        u64 payloadOffset;
        u64 size;
    };

    DeviceCounterBlock* m_counters;
    WebGpuApi const* m_api = nullptr;
    WGPUInstance m_instance = nullptr;
    WGPUDevice m_device = nullptr;
    WGPUQueue m_queue = nullptr;
    core::IAllocator& m_allocator;
    core::Array<BufferWrite> m_bufferWrites;
    core::Array<TextureWrite> m_textureWrites;
    core::Array<u8> m_payload;
};

// Width and height rounded up to the format's block (BC and ASTC).
Extent3D BlockAlignedExtent(TextureFormat format, Extent3D extent) noexcept;

} // namespace foundation::rhi::webgpu
