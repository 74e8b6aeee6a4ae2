/*
 * Records compute work straight into the command buffer given to begin, which must come first.
 * SetPipeline remembers the pipeline because bind groups and push constants need its layout;
 * without one, those calls record nothing and are not replayed later. Counters are optional and
 * are bumped as commands are recorded, not when the GPU runs them.
 */
#include "Foundation/Rhi/Vulkan/VkPassEncoders.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

void VkComputePassEncoderImpl::begin(VkCommandBuffer commands, DeviceCounterBlock* counters) noexcept
{
    m_commands = commands;
    m_counters = counters;
    // Forgets the pipeline of an earlier pass, so bindings cannot go through a stale layout.
    m_pipeline = nullptr;
}

void VkComputePassEncoderImpl::SetPipeline(ComputePipeline* pipeline)
{
    m_pipeline = static_cast<VkComputePipelineImpl*>(pipeline);
    if (m_pipeline != nullptr)
        vkCmdBindPipeline(m_commands, VK_PIPELINE_BIND_POINT_COMPUTE, m_pipeline->handle());
    if (m_counters != nullptr)
        m_counters->PipelineBinds(1);
}

void VkComputePassEncoderImpl::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (m_pipeline == nullptr || m_pipeline->vkLayout() == nullptr || group == nullptr)
        return;
    VkDescriptorSet const set = static_cast<VkBindGroupImpl*>(group)->handle();
    // Binds one set at slot `index`. Vulkan expects one offset per dynamic descriptor in the set,
    // in binding order.
    vkCmdBindDescriptorSets(m_commands, VK_PIPELINE_BIND_POINT_COMPUTE, m_pipeline->vkLayout()->handle(), index, 1,
                            &set, u32(dynamicOffsets.Size()), dynamicOffsets.Data());
    if (m_counters != nullptr)
        m_counters->BindGroupBinds(1);
}

void VkComputePassEncoderImpl::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (m_pipeline == nullptr || m_pipeline->vkLayout() == nullptr)
        return;
    // The bytes are copied into the command buffer while recording, so `data` need not outlive the
    // call. Vulkan requires offset and size to be multiples of 4.
    vkCmdPushConstants(m_commands, m_pipeline->vkLayout()->handle(), toVkShaderStages(stages), offset, size, data);
}

void VkComputePassEncoderImpl::Dispatch(u32 x, u32 y, u32 z)
{
    vkCmdDispatch(m_commands, x, y, z);
    if (m_counters != nullptr)
        m_counters->Dispatches(1);
}

void VkComputePassEncoderImpl::DispatchIndirect(Buffer* buffer, u64 offset)
{
    if (buffer == nullptr)
        return;
    // Reads three u32 group counts at `offset`, 12 bytes in all, so tightly packed commands sit at
    // 0, 12 and 24. It counts as one dispatch whatever the GPU reads.
    vkCmdDispatchIndirect(m_commands, static_cast<VkBufferImpl*>(buffer)->handle(), offset);
    if (m_counters != nullptr)
        m_counters->Dispatches(1);
}

void VkComputePassEncoderImpl::ComputeBarrier()
{
    // Makes shader writes of earlier dispatches visible to shader reads and writes of later ones.
    // Being a global memory barrier, it changes no image layout.
    VkMemoryBarrier2 memory{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    memory.srcStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    memory.srcAccessMask = VK_ACCESS_2_SHADER_WRITE_BIT;
    memory.dstStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
    memory.dstAccessMask = VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    vkCmdPipelineBarrier2(m_commands, &dependency);
}

void VkComputePassEncoderImpl::WriteTimestamp(QuerySet* set, u32 index)
{
    if (set == nullptr)
        return;
    // The time is taken once earlier commands have finished the compute stage. The query must have
    // been reset before this write.
    vkCmdWriteTimestamp(m_commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, static_cast<VkQuerySetImpl*>(set)->handle(),
                        index);
}

} // namespace foundation::rhi::vk
