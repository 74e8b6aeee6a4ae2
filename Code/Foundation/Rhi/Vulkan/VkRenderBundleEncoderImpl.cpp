/*
 * Records draws into a command buffer that must already be recording, tallying counts instead of
 * touching device counters; Finish ends it and wraps it with those counts in a bundle the encoder
 * deletes.
 */
#include "Foundation/Rhi/Vulkan/VkPassEncoders.h"

namespace foundation::rhi::vk
{

VkRenderBundleEncoderImpl::VkRenderBundleEncoderImpl(VkCommandBuffer commands, core::IAllocator& allocator) noexcept
    : m_allocator(allocator)
{
    m_draw.begin(commands, VkCountSink{nullptr, &m_counts});
}

VkRenderBundleEncoderImpl::~VkRenderBundleEncoderImpl()
{
    if (m_bundle != nullptr)
        m_allocator.Delete(m_bundle);
}

RenderBundle* VkRenderBundleEncoderImpl::Finish()
{
    if (m_finished)
        return m_bundle;
    // Set before ending, so a failed end is never retried.
    m_finished = true;
    if (vkEndCommandBuffer(m_draw.commands()) == VK_SUCCESS)
        m_bundle = m_allocator.New<VkRenderBundleImpl>(m_draw.commands(), m_counts);
    return m_bundle;
}

} // namespace foundation::rhi::vk
