#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedFence.h"
#include "Foundation/Rhi/Validation/ValidatedQueue.h"
#include "Foundation/Rhi/Validation/ValidatedTransferBatch.h"

namespace foundation::rhi::validation
{

ValidatedQueue::ValidatedQueue(Queue* inner, ValidatedDevice& device, core::IAllocator& allocator) noexcept
    : Queue(inner->Type()), m_inner(inner), m_device(device), m_allocator(allocator)
{
}

ValidatedQueue::~ValidatedQueue()
{
    for (ValidatedTransferBatch* batch : m_transferBatches)
        m_allocator.Delete(batch);
}

bool ValidatedQueue::unwrapWaitFences(char const* operation, Span<Fence* const> fences)
{
    m_waitFences.Clear();
    for (Fence* fence : fences)
    {
        if (fence == nullptr)
        {
            m_waitFences.PushBack(nullptr);
            continue;
        }
        ValidatedFence* validated = m_device.FindFence(fence);
        if (validated == nullptr)
        {
            ReportForeign(operation, "a wait fence");
            return false;
        }
        m_waitFences.PushBack(validated->inner());
    }
    return true;
}

bool ValidatedQueue::resolveSignalFence(char const* operation, Fence* fence, ValidatedFence*& out)
{
    out = nullptr;
    if (fence == nullptr)
        return true;
    out = m_device.FindFence(fence);
    if (out != nullptr)
        return true;
    ReportForeign(operation, "signalFence");
    return false;
}

Span<CommandBuffer* const> ValidatedQueue::withoutNulls(char const* operation, Span<CommandBuffer* const> buffers)
{
    bool anyNull = false;
    for (usize index = 0; index < buffers.Size(); ++index)
    {
        if (buffers[index] == nullptr)
        {
            LogErrorf("[Validation] %s: commandBuffer[%zu] is null", operation, index);
            anyNull = true;
        }
    }
    if (!anyNull)
        return buffers;
    // The inner queues use every command buffer they are given.
    m_buffers.Clear();
    for (CommandBuffer* buffer : buffers)
        if (buffer != nullptr)
            m_buffers.PushBack(buffer);
    return Span<CommandBuffer* const>(m_buffers.Data(), m_buffers.Size());
}

void ValidatedQueue::Submit(Span<CommandBuffer* const> buffers)
{
    m_inner->Submit(withoutNulls("Queue::submit", buffers));
}

void ValidatedQueue::Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue)
{
    if (signalFence == nullptr)
    {
        LogError("[Validation] Queue::submit: signalFence is null");
        return;
    }
    ValidatedFence* fence = nullptr;
    if (!resolveSignalFence("Queue::submit", signalFence, fence))
        return;
    Span<CommandBuffer* const> const kept = withoutNulls("Queue::submit", buffers);
    fence->trackSignal(signalValue);
    m_inner->Submit(kept, fence->inner(), signalValue);
}

void ValidatedQueue::Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences,
                            Span<u64 const> waitValues, Fence* signalFence, u64 signalValue)
{
    ValidatedFence* fence = nullptr;
    if (!unwrapWaitFences("Queue::submit", waitFences) || !resolveSignalFence("Queue::submit", signalFence, fence))
        return;
    if (waitFences.Size() != waitValues.Size())
        LogError("[Validation] Queue::submit: waitFences and waitValues count mismatch");
    if (signalFence == nullptr)
        LogError("[Validation] Queue::submit: signalFence is null");
    Span<CommandBuffer* const> const kept = withoutNulls("Queue::submit", buffers);
    if (fence != nullptr)
        fence->trackSignal(signalValue);
    m_inner->Submit(kept, Span<Fence* const>(m_waitFences.Data(), m_waitFences.Size()), waitValues,
                    fence != nullptr ? fence->inner() : nullptr, signalValue);
}

Status ValidatedQueue::CreateTransferBatch(TransferBatch*& out)
{
    TransferBatch* inner = nullptr;
    Status const status = m_inner->CreateTransferBatch(inner);
    out = nullptr;
    if (status != kStatusOk || inner == nullptr)
        return status;
    ValidatedTransferBatch* batch = m_allocator.New<ValidatedTransferBatch>(inner, *this);
    if (batch == nullptr)
    {
        m_inner->DestroyTransferBatch(inner);
        return kStatusUnknown;
    }
    m_transferBatches.PushBack(batch);
    out = batch;
    return kStatusOk;
}

void ValidatedQueue::DestroyTransferBatch(TransferBatch*& batch)
{
    if (batch == nullptr)
        return;
    DestroyWrapped("Queue::DestroyTransferBatch", batch, Take(m_transferBatches, batch), m_allocator,
                   [this](TransferBatch*& inner) { m_inner->DestroyTransferBatch(inner); });
}

} // namespace foundation::rhi::validation
