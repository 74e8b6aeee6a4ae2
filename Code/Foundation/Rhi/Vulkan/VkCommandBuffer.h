#pragma once
// A finished Vulkan command buffer as queues submit it; command pools and
// encoders hand these out.
#include "Foundation/Rhi/Device.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// A transient pool on `familyIndex`; null on failure.
VkCommandPool createTransientCommandPool(VkDevice device, u32 familyIndex);
// One primary command buffer from `pool`, begun for a single submission; null on failure.
VkCommandBuffer beginOneTimeCommands(VkDevice device, VkCommandPool pool);

class VkCommandBufferImpl final : public CommandBuffer
{
public:
    explicit VkCommandBufferImpl(VkCommandBuffer handle) noexcept : m_handle(handle) {}
    VkCommandBuffer handle() const noexcept { return m_handle; }

private:
    VkCommandBuffer m_handle;
};

} // namespace foundation::rhi::vk
