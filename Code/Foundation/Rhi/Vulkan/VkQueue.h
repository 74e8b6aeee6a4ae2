#pragma once
// One device queue: submissions with timeline fences and the transfer
// batches that upload through it.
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
    void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) override;
    void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                Fence* signalFence, u64 signalValue) override;
    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                     Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) override;
    void WaitIdle() override;
    Status CreateTransferBatch(TransferBatch*& out) override;
    void DestroyTransferBatch(TransferBatch*& batch) override;
    f32 TimestampPeriod() const override { return m_timestampPeriod; }
    bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) override;

    VkQueue handle() const noexcept { return m_queue; }
    u32 familyIndex() const noexcept { return m_familyIndex; }

private:
    VkDeviceImpl* m_device;
    VkQueue m_queue;
    u32 m_familyIndex;
    f32 m_timestampPeriod;
    DeviceCounterBlock* m_counters;
    core::IAllocator& m_allocator;
};

} // namespace foundation::rhi::vk
