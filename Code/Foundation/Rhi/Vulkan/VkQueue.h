#pragma once
// One device queue: submissions with timeline fences, frame submissions
// with the swap chain's semaphores, and the transfer batches that upload
// through it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkDeviceImpl;

class VkQueueImpl final : public Queue
{
public:
    VkQueueImpl(VkDeviceImpl* device, VkQueue queue, QueueType type, u32 familyIndex, f32 timestampPeriod,
                DeviceCounterBlock* counters, core::IAllocator& allocator) noexcept;

    void Submit(Span<CommandBuffer* const> buffers) override;
    // The signalled forms submit nothing without a signal fence. A refused
    // submission is logged once per result and its fence is signalled from
    // the host, so that nobody waits for work that will never run.
    void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) override;
    void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                Fence* signalFence, u64 signalValue) override;
    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                     Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) override;
    using Queue::SubmitFrame;
    void WaitIdle() override;
    Status CreateTransferBatch(TransferBatch*& out) override;
    void DestroyTransferBatch(TransferBatch*& batch) override;
    f32 TimestampPeriod() const override { return m_timestampPeriod; }
    bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) override;

    VkQueue handle() const noexcept { return m_queue; }
    u32 familyIndex() const noexcept { return m_familyIndex; }
    VkDeviceImpl* owner() const noexcept { return m_device; }
    // Stands in for vkQueueSubmit2: tests refuse submissions the way a failing driver would.
    void setSubmitEntryPoint(PFN_vkQueueSubmit2 submit) noexcept { m_submit = submit; }

private:
    void submitSignalled(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                         Fence* signalFence, u64 signalValue, VkSemaphore acquire, VkSemaphore present);
    // Marks a lost device lost and logs each failure code the first time.
    void reportFailure(VkResult result);

    VkDeviceImpl* m_device;
    VkQueue m_queue;
    u32 m_familyIndex;
    f32 m_timestampPeriod;
    DeviceCounterBlock* m_counters;
    core::IAllocator& m_allocator;
    PFN_vkQueueSubmit2 m_submit = vkQueueSubmit2;
    // Reused by every submission (one thread submits at a time), so that frames do not allocate.
    core::Array<VkCommandBufferSubmitInfo> m_commandInfos;
    core::Array<VkSemaphoreSubmitInfo> m_waitInfos;
    VkResult m_reported[8] = {};
    u32 m_reportedCount = 0;
};

} // namespace foundation::rhi::vk
