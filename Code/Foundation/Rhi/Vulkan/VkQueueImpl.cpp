#include "Foundation/Rhi/Vulkan/VkQueue.h"

#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"
#include "Foundation/Rhi/Vulkan/VkTransferBatch.h"

namespace foundation::rhi::vk
{

VkQueueImpl::VkQueueImpl(VkDeviceImpl* device, VkQueue queue, QueueType type, u32 familyIndex, f32 timestampPeriod,
                         DeviceCounterBlock* counters, core::IAllocator& allocator) noexcept
    : Queue(type), m_device(device), m_queue(queue), m_familyIndex(familyIndex), m_timestampPeriod(timestampPeriod),
      m_counters(counters), m_allocator(allocator)
{
}

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers)
{
    if (buffers.Size() == 0)
        return;
    Submit(buffers, Span<Fence* const>(), Span<u64 const>(), nullptr, 0);
}

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue)
{
    Submit(buffers, Span<Fence* const>(), Span<u64 const>(), signalFence, signalValue);
}

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences,
                         Span<u64 const> waitValues, Fence* signalFence, u64 signalValue)
{
    core::Array<VkCommandBufferSubmitInfo> commands(m_allocator);
    for (usize i = 0; i < buffers.Size(); ++i)
    {
        if (buffers[i] == nullptr)
            continue;
        VkCommandBufferSubmitInfo& info = commands.EmplaceBack();
        info = VkCommandBufferSubmitInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        info.commandBuffer = static_cast<VkCommandBufferImpl*>(buffers[i])->handle();
    }
    core::Array<VkSemaphoreSubmitInfo> waits(m_allocator);
    usize const waitCount = waitFences.Size() < waitValues.Size() ? waitFences.Size() : waitValues.Size();
    for (usize i = 0; i < waitCount; ++i)
    {
        if (waitFences[i] == nullptr)
            continue;
        VkSemaphoreSubmitInfo& info = waits.EmplaceBack();
        info = VkSemaphoreSubmitInfo{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
        info.semaphore = static_cast<VkFenceImpl*>(waitFences[i])->handle();
        info.value = waitValues[i];
        info.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    if (signalFence != nullptr)
    {
        signal.semaphore = static_cast<VkFenceImpl*>(signalFence)->handle();
        signal.value = signalValue;
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = u32(commands.Size());
    submit.pCommandBufferInfos = commands.Data();
    submit.waitSemaphoreInfoCount = u32(waits.Size());
    submit.pWaitSemaphoreInfos = waits.Data();
    submit.signalSemaphoreInfoCount = signalFence != nullptr ? 1 : 0;
    submit.pSignalSemaphoreInfos = &signal;
    if (vkQueueSubmit2(m_queue, 1, &submit, VK_NULL_HANDLE) == VK_ERROR_DEVICE_LOST)
        m_device->markLost();
}

void VkQueueImpl::SubmitFrame(Span<CommandBuffer* const>, SwapChain&, Span<Fence* const>, Span<u64 const>, Fence*,
                              u64)
{
    // No Vulkan swap chain can exist yet (the device refuses to make one).
    LogErrorf("[Vulkan] SubmitFrame: this device has no swap chains");
}

void VkQueueImpl::WaitIdle()
{
    if (vkQueueWaitIdle(m_queue) == VK_ERROR_DEVICE_LOST)
        m_device->markLost();
}

Status VkQueueImpl::CreateTransferBatch(TransferBatch*& out)
{
    out = m_allocator.New<VkTransferBatchImpl>(m_device->handle(), m_device->adapter()->physicalDevice(), m_queue,
                                               m_familyIndex, m_counters, m_allocator);
    return out != nullptr ? kStatusOk : kStatusUnknown;
}

void VkQueueImpl::DestroyTransferBatch(TransferBatch*& batch)
{
    if (batch == nullptr)
        return;
    auto* impl = static_cast<VkTransferBatchImpl*>(batch);
    impl->Destroy();
    m_allocator.Delete(impl);
    batch = nullptr;
}

bool VkQueueImpl::CalibrateTimestamps(u64& gpuTicks, u64& hostTime)
{
    return m_device->calibrateTimestamps(gpuTicks, hostTime);
}

} // namespace foundation::rhi::vk
