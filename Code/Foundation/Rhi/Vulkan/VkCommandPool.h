#pragma once
// A command pool of one queue type: primary command buffers for encoders and
// secondary ones for render bundles, recycled through free lists and reset
// together once the GPU is done with the pool's work.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkBarriers.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkAdapterImpl;
class VkCommandBufferImpl;
class VkRenderBundleEncoderImpl;

class VkCommandPoolImpl final : public CommandPool
{
public:
    VkCommandPoolImpl(DeviceCounterBlock* counters, core::IAllocator& allocator);
    ~VkCommandPoolImpl() override;

    // 1 without a queue family of the type or when Vulkan refuses the pool.
    int init(VkDevice device, VkAdapterImpl* adapter, QueueType type);
    // Frees every wrapper and bundle encoder and destroys the Vulkan pool.
    void cleanup();

    Status CreateEncoder(CommandEncoder*& out) override;
    void DestroyEncoder(CommandEncoder*& encoder) override;
    void Reset() override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;

    QueueType queueType() const noexcept { return m_type; }
    u32 familyIndex() const noexcept { return m_familyIndex; }
    // Takes a finished command buffer's wrapper until the next Reset.
    void adoptFinished(VkCommandBufferImpl* buffer);
    // Scratch for the encoders' barriers; one encoder records at a time.
    VkBarrierBatch& barrierBatch() noexcept { return m_barriers; }
    usize freePrimaryCount() const noexcept { return m_freePrimaries.Size(); }
    usize freeSecondaryCount() const noexcept { return m_freeSecondaries.Size(); }

private:
    void releaseRecorded();

    VkDevice m_device = VK_NULL_HANDLE;
    DeviceCounterBlock* m_counters;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    core::IAllocator& m_allocator;
    u32 m_familyIndex = 0;
    QueueType m_type = QueueType::Graphics;
    VkQueryPipelineStatisticFlags m_statistics = 0;
    core::Array<VkCommandBuffer> m_freePrimaries;
    // Handed to encoders since the last reset, finished or not.
    core::Array<VkCommandBuffer> m_usedPrimaries;
    core::Array<VkCommandBufferImpl*> m_finished;
    core::Array<VkCommandBuffer> m_freeSecondaries;
    core::Array<VkCommandBuffer> m_usedSecondaries;
    core::Array<VkRenderBundleEncoderImpl*> m_bundleEncoders;
    VkBarrierBatch m_barriers;
};

} // namespace foundation::rhi::vk
