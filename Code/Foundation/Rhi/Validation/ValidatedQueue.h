#pragma once
// The validating layer's queue: checks submissions for null and mismatched
// arguments, unwraps the fences and swap chain handed in (refusing any that
// are not the device's live ones), keeps null command buffers from the inner
// queue, records fence signals and tells swap chains of their frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedDevice;
class ValidatedFence;
class ValidatedTransferBatch;

class ValidatedQueue final : public Queue
{
public:
    ValidatedQueue(Queue* inner, ValidatedDevice& device, core::IAllocator& allocator) noexcept;
    // Releases the transfer batch wrappers still alive.
    ~ValidatedQueue() override;

    using Queue::SubmitFrame;
    void Submit(Span<CommandBuffer* const> buffers) override;
    void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) override;
    void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                Fence* signalFence, u64 signalValue) override;
    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                     Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) override;
    void WaitIdle() override { m_inner->WaitIdle(); }
    Status CreateTransferBatch(TransferBatch*& out) override;
    void DestroyTransferBatch(TransferBatch*& batch) override;
    f32 TimestampPeriod() const override { return m_inner->TimestampPeriod(); }
    bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) override
    {
        return m_inner->CalibrateTimestamps(gpuTicks, hostTime);
    }

    Queue* inner() const noexcept { return m_inner; }
    ValidatedDevice& device() const noexcept { return m_device; }

private:
    // The inner fences of `fences` in order (null stays null); false, after
    // the report, when one is not a live fence of the device.
    bool unwrapWaitFences(char const* operation, Span<Fence* const> fences);
    // The signal fence's wrapper; false, after the report, for one that is not live (null passes).
    bool resolveSignalFence(char const* operation, Fence* fence, ValidatedFence*& out);
    // `buffers` without its null entries, each reported.
    Span<CommandBuffer* const> withoutNulls(char const* operation, Span<CommandBuffer* const> buffers);

    Queue* m_inner;
    ValidatedDevice& m_device;
    core::IAllocator& m_allocator;
    core::Array<ValidatedTransferBatch*> m_transferBatches;
    // Reused by every submission; a queue is used by one thread at a time.
    core::Array<Fence*> m_waitFences;
    core::Array<CommandBuffer*> m_buffers;
};

} // namespace foundation::rhi::validation
