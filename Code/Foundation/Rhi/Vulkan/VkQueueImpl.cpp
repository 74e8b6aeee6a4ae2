/*
 * Hands recorded command buffers to a Vulkan queue and keeps the fences that track them moving
 * even when the driver refuses the work. The signalled and frame submissions meet in one private
 * routine, which gathers waits, signals and command buffers into a single VkSubmitInfo2; the plain
 * submission builds its own without semaphores. Both paths refill the same member arrays, so two
 * threads must not submit through one queue at once. Failures go through one reporting routine,
 * which also tells the device when it is lost.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkDevice.h"
#include "Foundation/Rhi/Vulkan/VkQueue.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"
#include "Foundation/Rhi/Vulkan/VkSwapChain.h"
#include "Foundation/Rhi/Vulkan/VkTransferBatch.h"

namespace foundation::rhi::vk
{

VkQueueImpl::VkQueueImpl(VkDeviceImpl* device, VkQueue queue, QueueType type, u32 familyIndex, f32 timestampPeriod,
                         DeviceCounterBlock* counters, core::IAllocator& allocator) noexcept
    : Queue(type), m_device(device), m_queue(queue), m_familyIndex(familyIndex), m_timestampPeriod(timestampPeriod),
      m_counters(counters), m_allocator(allocator), m_commandInfos(allocator), m_waitInfos(allocator)
{
}

namespace
{
// Replaces `out` with the handles of the non-null command buffers.
void CollectCommandBuffers(Span<CommandBuffer* const> buffers, core::Array<VkCommandBufferSubmitInfo>& out)
{
    // Clearing first drops the previous submission's entries, since the array is a member reused
    // between calls.
    out.Clear();
    for (CommandBuffer* buffer : buffers)
    {
        if (buffer == nullptr)
            continue;
        VkCommandBufferSubmitInfo& info = out.EmplaceBack();
        info = VkCommandBufferSubmitInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
        // The cast is unchecked, so the buffers must have been created by this Vulkan backend.
        info.commandBuffer = static_cast<VkCommandBufferImpl*>(buffer)->handle();
    }
}

VkSemaphoreSubmitInfo SemaphoreInfo(VkSemaphore semaphore, u64 value, VkPipelineStageFlags2 stages)
{
    VkSemaphoreSubmitInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    info.semaphore = semaphore;
    info.value = value;
    info.stageMask = stages;
    return info;
}
} // namespace

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers)
{
    if (buffers.IsEmpty())
        return;
    CollectCommandBuffers(buffers, m_commandInfos);
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = u32(m_commandInfos.Size());
    submit.pCommandBufferInfos = m_commandInfos.Data();
    // The queue is called through m_submit so that a replacement entry point sees this path too.
    // No VkFence is passed, so completion of this work has to be learnt by other means, such as
    // WaitIdle.
    VkResult const result = m_submit(m_queue, 1, &submit, VK_NULL_HANDLE);
    if (result != VK_SUCCESS)
        reportFailure(result);
}

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue)
{
    submitSignalled(buffers, Span<Fence* const>(), Span<u64 const>(), signalFence, signalValue, VK_NULL_HANDLE,
                    VK_NULL_HANDLE);
}

void VkQueueImpl::Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                         Fence* signalFence, u64 signalValue)
{
    submitSignalled(buffers, waitFences, waitValues, signalFence, signalValue, VK_NULL_HANDLE, VK_NULL_HANDLE);
}

void VkQueueImpl::SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                              Span<u64 const> waitValues, Fence* signalFence, u64 signalValue)
{
    auto& chain = static_cast<VkSwapChainImpl&>(swapChain);
    // The chain's current semaphores are read at this moment, so the image to be drawn must have
    // been acquired before the frame is submitted.
    submitSignalled(buffers, waitFences, waitValues, signalFence, signalValue, chain.currentAcquireSemaphore(),
                    chain.currentPresentSemaphore());
}

void VkQueueImpl::submitSignalled(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences,
                                  Span<u64 const> waitValues, Fence* signalFence, u64 signalValue, VkSemaphore acquire,
                                  VkSemaphore present)
{
    // An empty span returns here with the fence unchanged. A span holding only null pointers is
    // not empty: it goes on and submits the waits and signals with no command buffers.
    if (buffers.IsEmpty() || signalFence == nullptr)
        return;
    CollectCommandBuffers(buffers, m_commandInfos);
    core::Array<VkSemaphoreSubmitInfo>& waits = m_waitInfos;
    waits.Clear();
    for (usize i = 0; i < waitFences.Size(); ++i)
    {
        if (waitFences[i] == nullptr)
            continue;
        // A fence without a matching value waits for 0, which a timeline semaphore has already
        // reached, so it does not hold the work back. With two fences and the values {7}, the
        // first waits for 7 and the second for 0.
        u64 const value = i < waitValues.Size() ? waitValues[i] : 0;
        waits.PushBack(SemaphoreInfo(static_cast<VkFenceImpl*>(waitFences[i])->handle(), value,
                                     VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT));
    }
    // The acquire semaphore is binary, so its value is ignored. Waiting at colour output lets
    // earlier stages, such as vertex work, start before the swap chain image is available.
    if (acquire != VK_NULL_HANDLE)
        waits.PushBack(SemaphoreInfo(acquire, 0, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT));
    VkSemaphore const timeline = static_cast<VkFenceImpl*>(signalFence)->handle();
    VkSemaphoreSubmitInfo signals[2] = {SemaphoreInfo(timeline, signalValue, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT)};
    u32 signalCount = 1;
    // Present is signalled only when an image was acquired in the same submission. Slot 0 is the
    // caller's timeline, so signalCount is 1 or 2.
    if (acquire != VK_NULL_HANDLE && present != VK_NULL_HANDLE)
        signals[signalCount++] = SemaphoreInfo(present, 0, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);

    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.waitSemaphoreInfoCount = u32(waits.Size());
    submit.pWaitSemaphoreInfos = waits.Data();
    submit.commandBufferInfoCount = u32(m_commandInfos.Size());
    submit.pCommandBufferInfos = m_commandInfos.Data();
    submit.signalSemaphoreInfoCount = signalCount;
    submit.pSignalSemaphoreInfos = signals;
    VkResult const result = m_submit(m_queue, 1, &submit, VK_NULL_HANDLE);
    if (result == VK_SUCCESS)
        return;
    reportFailure(result);
    // The work will never run: raise the fence from here, or whoever waits for it waits forever.
    u64 current = 0;
    VkDevice const device = m_device->handle();
    // A timeline semaphore may only move forward, and signalling a value it has reached is
    // invalid. With signalValue 5, a counter at 4 is raised to 5, while one at 5 or 7 is left
    // alone.
    if (vkGetSemaphoreCounterValue(device, timeline, &current) == VK_SUCCESS && current < signalValue)
    {
        VkSemaphoreSignalInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
        signal.semaphore = timeline;
        signal.value = signalValue;
        vkSignalSemaphore(device, &signal);
    }
}

void VkQueueImpl::reportFailure(VkResult result)
{
    // This comes before the search for known codes, so a repeated loss still marks the device even
    // though it is not logged again.
    if (result == VK_ERROR_DEVICE_LOST)
        m_device->markLost();
    for (u32 i = 0; i < m_reportedCount; ++i)
    {
        if (m_reported[i] == result)
            return;
    }
    if (m_reportedCount < 8)
        m_reported[m_reportedCount++] = result;
    LogErrorf("[Vulkan] vkQueueSubmit refused the work (VkResult %d); it is dropped and its fence signalled from the "
              "host",
              int(result));
}

void VkQueueImpl::WaitIdle()
{
    if (vkQueueWaitIdle(m_queue) == VK_ERROR_DEVICE_LOST)
        m_device->markLost();
}

Status VkQueueImpl::CreateTransferBatch(TransferBatch*& out)
{
    // The batch comes from the queue's allocator and is given the queue's own handle and family.
    // Return it through DestroyTransferBatch so that the same allocator frees it. When the
    // allocation gives null, `out` is null and the status is kStatusUnknown.
    out = m_allocator.New<VkTransferBatchImpl>(m_device->handle(), m_device->adapter()->physicalDevice(), m_queue,
                                               m_familyIndex, m_counters, m_allocator);
    return out != nullptr ? kStatusOk : kStatusUnknown;
}

void VkQueueImpl::DestroyTransferBatch(TransferBatch*& batch)
{
    if (batch == nullptr)
        return;
    auto* impl = static_cast<VkTransferBatchImpl*>(batch);
    // Destroy() has to come before Delete, which ends the object's life. The caller's pointer is
    // then cleared, so a second call with it does nothing.
    impl->Destroy();
    m_allocator.Delete(impl);
    batch = nullptr;
}

bool VkQueueImpl::CalibrateTimestamps(u64& gpuTicks, u64& hostTime)
{
    return m_device->calibrateTimestamps(gpuTicks, hostTime);
}

} // namespace foundation::rhi::vk
