#include "Foundation/Rhi/Vulkan/VkTransferBatch.h"

#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"
#include "Foundation/Rhi/Vulkan/VkFormats.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

#include <cstring>

namespace foundation::rhi::vk
{

namespace
{
constexpr u64 kMinimumStaging = 4194304;

u64 AlignUp16(u64 value)
{
    return (value + 15) & ~u64(15);
}

// A large write is copied 256 KiB at a time, a size the C library copies
// through the caches: one copy of megabytes is done with stores that bypass
// them, which here took a third longer, and the queue reads the staged bytes
// right after.
constexpr usize kStagingStep = usize(1) << 18;

// From a megabyte on, the steps go to the job system: fresh staging memory
// makes such a copy mostly first touches of its pages, which several threads
// take at once.
constexpr usize kSharedCopyFrom = usize(1) << 20;

void CopyStaged(u8* to, u8 const* from, usize size) noexcept
{
    auto const copyStep = [to, from, size](usize step)
    {
        usize const done = step * kStagingStep;
        std::memcpy(to + done, from + done, size - done < kStagingStep ? size - done : kStagingStep);
    };
    usize const steps = (size + kStagingStep - 1) / kStagingStep;
    core::JobSystem* const jobs =
        size >= kSharedCopyFrom && core::HasGlobalJobSystem() ? core::GlobalJobs() : nullptr;
    if (jobs != nullptr && jobs->WorkerCount() > 0)
    {
        jobs->ParallelFor(
            static_cast<unsigned>(steps), [&copyStep](unsigned step) { copyStep(step); }, 1);
        return;
    }
    for (usize step = 0; step < steps; ++step)
        copyStep(step);
}
} // namespace

VkTransferBatchImpl::VkTransferBatchImpl(VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue,
                                         u32 familyIndex, DeviceCounterBlock* counters, core::IAllocator& allocator)
    : m_device(device), m_physicalDevice(physicalDevice), m_queue(queue), m_familyIndex(familyIndex),
      m_retired(allocator), m_bufferCopies(allocator), m_textureCopies(allocator), m_counters(counters)
{
}

VkTransferBatchImpl::~VkTransferBatchImpl()
{
    Destroy();
}

bool VkTransferBatchImpl::makeStaging(u64 capacity, Chunk& out)
{
    VkBuffer buffer = VK_NULL_HANDLE;
    if (!createBuffer(m_device, capacity, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, buffer))
        return false;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(m_device, buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(m_physicalDevice, &memory);
    VkMemoryPropertyFlags const wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    u32 type = memory.memoryTypeCount;
    for (u32 i = 0; i < memory.memoryTypeCount && type == memory.memoryTypeCount; ++i)
    {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & wanted) == wanted)
            type = i;
    }
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = type;
    if (type == memory.memoryTypeCount || vkAllocateMemory(m_device, &allocate, nullptr, &deviceMemory) != VK_SUCCESS)
    {
        vkDestroyBuffer(m_device, buffer, nullptr);
        return false;
    }
    vkBindBufferMemory(m_device, buffer, deviceMemory, 0);
    if (vkMapMemory(m_device, deviceMemory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
    {
        vkFreeMemory(m_device, deviceMemory, nullptr);
        vkDestroyBuffer(m_device, buffer, nullptr);
        return false;
    }
    out = Chunk{buffer, deviceMemory, static_cast<u8*>(mapped), capacity};
    return true;
}

bool VkTransferBatchImpl::ensureStagingBuffer(u64 required)
{
    if (m_staging != VK_NULL_HANDLE && m_stagingCapacity >= required)
        return true;
    // As one buffer grown would be: twice as large, or as large as needed.
    u64 capacity = required > m_stagingCapacity * 2 ? required : m_stagingCapacity * 2;
    capacity = capacity < kMinimumStaging ? kMinimumStaging : capacity;
    if (m_staging != VK_NULL_HANDLE && m_writeOffset > 0)
    {
        // The current buffer is kept as it is and the write goes to a further
        // one, sized so that both together hold what that grown buffer would;
        // where that would pass the limit, the one buffer is grown after all.
        u64 const write = required - m_writeOffset;
        u64 const more = capacity - m_stagingCapacity > write ? capacity - m_stagingCapacity : write;
        u64 const total = m_retiredCapacity + m_stagingCapacity + more;
        Chunk next;
        if (total >= more && total <= m_stagingLimit &&
            makeStaging(more, next))
        {
            usize const retired = m_retired.Size();
            m_retired.PushBack(Chunk{m_staging, m_stagingMemory, m_mapped, m_stagingCapacity});
            if (m_retired.Size() == retired + 1) [[likely]]
            {
                m_retiredCapacity += m_stagingCapacity;
                m_staging = next.buffer;
                m_stagingMemory = next.memory;
                m_mapped = next.mapped;
                m_stagingCapacity = more;
                m_writeOffset = 0;
                return true;
            }
            // No room to keep the full buffer (an allocation failed and its handler went on).
            void* mapped = next.mapped;
            releaseBuffer(m_device, next.buffer, next.memory, mapped);
        }
    }
    if (capacity > m_stagingLimit)
        return false;
    Chunk grown;
    if (!makeStaging(capacity, grown))
        return false;
    // The write offset is rounded up past the last write and may lie beyond
    // the old buffer's end: copy only what the old buffer holds.
    u64 const kept = m_writeOffset < m_stagingCapacity ? m_writeOffset : m_stagingCapacity;
    if (m_mapped != nullptr && kept > 0)
        std::memcpy(grown.mapped, m_mapped, kept);
    releaseStaging();
    m_staging = grown.buffer;
    m_stagingMemory = grown.memory;
    m_mapped = grown.mapped;
    m_stagingCapacity = capacity;
    return true;
}

bool VkTransferBatchImpl::stage(Span<u8 const> data, u64& stagingOffset)
{
    if (!ensureStagingBuffer(m_writeOffset + data.Size()) || m_mapped == nullptr)
    {
        // A lost upload must not look like a finished one: Submit reports it.
        m_dropped = true;
        LogErrorf("[Vulkan] transfer batch: no staging memory for %llu more bytes; the write was dropped",
                  static_cast<unsigned long long>(data.Size()));
        return false;
    }
    CopyStaged(m_mapped + m_writeOffset, data.Data(), data.Size());
    if (m_counters != nullptr)
        m_counters->Transfer(data.Size());
    stagingOffset = m_writeOffset;
    m_writeOffset = AlignUp16(m_writeOffset + data.Size());
    return true;
}

void VkTransferBatchImpl::WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data)
{
    u64 stagingOffset = 0;
    if (stage(data, stagingOffset))
        m_bufferCopies.PushBack(BufCopy{dst, dstOffset, stagingOffset, data.Size(), m_retired.Size()});
}

void VkTransferBatchImpl::WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout,
                                       Extent3D extent, u32 mipLevel, u32 arrayLayer)
{
    // Depth and stencil need one copy each from their own buffer layouts; a
    // single copy of both aspects is invalid Vulkan, so such a write is refused.
    if (dst != nullptr && HasDepthAspect(dst->Desc().format) && HasStencilAspect(dst->Desc().format))
    {
        m_dropped = true;
        LogErrorf("[Vulkan] transfer batch: a texture with depth and stencil cannot be uploaded in one copy; "
                  "the write was dropped");
        return;
    }
    u64 stagingOffset = 0;
    if (stage(data, stagingOffset))
        m_textureCopies.PushBack(TexCopy{dst, stagingOffset, mipLevel, arrayLayer, extent, layout, m_retired.Size()});
}

VkCommandBuffer VkTransferBatchImpl::recordCommands()
{
    if (m_pool == VK_NULL_HANDLE)
        m_pool = createTransientCommandPool(m_device, m_familyIndex);
    if (m_pool == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    VkCommandBuffer commands = beginOneTimeCommands(m_device, m_pool);
    if (commands == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;

    for (usize i = 0; i < m_bufferCopies.Size(); ++i)
    {
        BufCopy const& copy = m_bufferCopies[i];
        if (copy.dst == nullptr)
            continue;
        VkBufferCopy region{copy.stagingOffset, copy.dstOffset, copy.size};
        vkCmdCopyBuffer(commands, chunkBuffer(copy.chunk), static_cast<VkBufferImpl*>(copy.dst)->handle(), 1,
                        &region);
    }
    for (usize i = 0; i < m_textureCopies.Size(); ++i)
    {
        TexCopy const& copy = m_textureCopies[i];
        if (copy.dst == nullptr)
            continue;
        auto* texture = static_cast<VkTextureImpl*>(copy.dst);
        TextureFormat const format = texture->Desc().format;
        VkImageSubresourceRange range{aspectOf(format), copy.mipLevel, 1, copy.arrayLayer, 1};

        // From the tracked layout, not UNDEFINED: a copy smaller than its
        // level must keep the texels it does not cover.
        VkImageMemoryBarrier toCopy{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        toCopy.srcAccessMask = 0;
        toCopy.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toCopy.oldLayout = texture->getSubresourceLayout(copy.mipLevel, copy.arrayLayer);
        toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        toCopy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toCopy.image = texture->handle();
        toCopy.subresourceRange = range;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &toCopy);

        VkBufferImageCopy region{};
        region.bufferOffset = copy.stagingOffset + copy.layout.offset;
        if (u32(format) >= 1 && u32(format) <= 45)
        {
            region.bufferRowLength = rowLengthInTexels(format, copy.layout.bytesPerRow);
            region.bufferImageHeight = copy.layout.rowsPerImage;
        }
        region.imageSubresource = {aspectOf(format), copy.mipLevel, copy.arrayLayer, 1};
        region.imageOffset = {0, 0, 0};
        region.imageExtent = {copy.extent.width, copy.extent.height, copy.extent.depth};
        vkCmdCopyBufferToImage(commands, chunkBuffer(copy.chunk), texture->handle(),
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);

        VkImageMemoryBarrier toRead = toCopy;
        toRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toRead.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        toRead.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        // The layout its sampled-texture descriptors name (depth read-only for depth attachments).
        toRead.newLayout = sampledLayoutOf(format, texture->Desc().usage);
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &toRead);
        // Later barriers take their old layout from the tracker; left at
        // UNDEFINED they would discard what was just uploaded.
        texture->setSubresourceLayout(copy.mipLevel, 1, copy.arrayLayer, 1, toRead.newLayout);
    }
    if (vkEndCommandBuffer(commands) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return commands;
}

Status VkTransferBatchImpl::Submit()
{
    if (m_bufferCopies.IsEmpty() && m_textureCopies.IsEmpty())
        return m_dropped ? kStatusUnknown : kStatusOk;
    VkCommandBuffer commands = recordCommands();
    if (commands == VK_NULL_HANDLE)
        return kStatusUnknown;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    if (vkQueueSubmit(m_queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS)
        return kStatusUnknown;
    vkQueueWaitIdle(m_queue);
    vkResetCommandPool(m_device, m_pool, 0);
    return m_dropped ? kStatusUnknown : kStatusOk;
}

Status VkTransferBatchImpl::SubmitAsync(Fence* fence, u64 value)
{
    if (m_bufferCopies.IsEmpty() && m_textureCopies.IsEmpty())
        return m_dropped ? kStatusUnknown : kStatusOk;
    if (fence == nullptr)
        return kStatusUnknown;
    VkCommandBuffer commands = recordCommands();
    if (commands == VK_NULL_HANDLE)
        return kStatusUnknown;
    VkSemaphore semaphore = static_cast<VkFenceImpl*>(fence)->handle();
    VkTimelineSemaphoreSubmitInfo timeline{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
    timeline.signalSemaphoreValueCount = 1;
    timeline.pSignalSemaphoreValues = &value;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.pNext = &timeline;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &semaphore;
    // A refused submission never signals the fence: Destroy must not wait for it.
    if (vkQueueSubmit(m_queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS)
        return kStatusUnknown;
    m_pendingFence = fence;
    m_pendingValue = value;
    return m_dropped ? kStatusUnknown : kStatusOk;
}

void VkTransferBatchImpl::Reset()
{
    m_bufferCopies.Clear();
    m_textureCopies.Clear();
    m_writeOffset = 0;
    m_dropped = false;
    // The last buffer is the largest: it is written again from its start.
    releaseRetired();
    // The caller has waited for the fence before a reset and may destroy it
    // now; Destroy must not wait on it later.
    m_pendingFence = nullptr;
    if (m_pool != VK_NULL_HANDLE)
        vkResetCommandPool(m_device, m_pool, 0);
}

void VkTransferBatchImpl::releaseRetired()
{
    for (Chunk& chunk : m_retired)
    {
        void* mapped = chunk.mapped;
        releaseBuffer(m_device, chunk.buffer, chunk.memory, mapped);
    }
    m_retired.Clear();
    m_retiredCapacity = 0;
}

void VkTransferBatchImpl::releaseStaging()
{
    void* mapped = m_mapped;
    releaseBuffer(m_device, m_staging, m_stagingMemory, mapped);
    m_mapped = nullptr;
}

void VkTransferBatchImpl::Destroy()
{
    if (m_pendingFence != nullptr)
    {
        m_pendingFence->Wait(m_pendingValue, ~u64(0));
        m_pendingFence = nullptr;
    }
    if (m_pool != VK_NULL_HANDLE)
        vkDestroyCommandPool(m_device, m_pool, nullptr);
    m_pool = VK_NULL_HANDLE;
    releaseRetired();
    releaseStaging();
    m_stagingCapacity = 0;
}

} // namespace foundation::rhi::vk
