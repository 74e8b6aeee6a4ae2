/*
 * Wraps two Vulkan objects, a timeline semaphore used as a fence and a query pool. Each init
 * returns 0 on success and 1 on failure, and leaves a null handle behind when creation fails,
 * which the matching cleanup accepts. The fence keeps the device given to init, so CompletedValue
 * and Wait need a successful init first.
 */
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

int VkFenceImpl::init(VkDevice device, u64 initialValue)
{
    m_device = device;
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = initialValue;
    VkSemaphoreCreateInfo create{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    create.pNext = &type;
    if (vkCreateSemaphore(device, &create, nullptr, &m_semaphore) != VK_SUCCESS)
    {
        // Null is what cleanup tests for, so a failed init leaves nothing to destroy.
        m_semaphore = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

// Vulkan requires submitted work that uses the semaphore to have finished before this; nothing
// here waits for it.
void VkFenceImpl::cleanup(VkDevice device)
{
    if (m_semaphore != VK_NULL_HANDLE)
        vkDestroySemaphore(device, m_semaphore, nullptr);
    m_semaphore = VK_NULL_HANDLE;
}

u64 VkFenceImpl::CompletedValue()
{
    u64 value = 0;
    // A failed query reads as 0, the same as a counter that has not moved.
    if (vkGetSemaphoreCounterValue(m_device, m_semaphore, &value) != VK_SUCCESS)
        return 0;
    return value;
}

bool VkFenceImpl::Wait(u64 value, u64 timeoutNs)
{
    VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
    wait.semaphoreCount = 1;
    wait.pSemaphores = &m_semaphore;
    wait.pValues = &value;
    // A timeout and an error both give false. With the counter at 7, Wait(5, 0) returns true at
    // once; Wait(8, 0) returns false without blocking.
    return vkWaitSemaphores(m_device, &wait, timeoutNs) == VK_SUCCESS;
}

VkQuerySetImpl::VkQuerySetImpl(QuerySetDesc const& desc) noexcept : QuerySet(desc.type, desc.count) {}

int VkQuerySetImpl::init(VkDevice device, QuerySetDesc const& desc)
{
    VkQueryPoolCreateInfo create{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
    switch (desc.type)
    {
    case QueryType::Timestamp: create.queryType = VK_QUERY_TYPE_TIMESTAMP; break;
    case QueryType::PipelineStatistics:
        create.queryType = VK_QUERY_TYPE_PIPELINE_STATISTICS;
        // Six values in the interface's order: 0x4C7.
        create.pipelineStatistics = VK_QUERY_PIPELINE_STATISTIC_INPUT_ASSEMBLY_VERTICES_BIT |
                                    VK_QUERY_PIPELINE_STATISTIC_INPUT_ASSEMBLY_PRIMITIVES_BIT |
                                    VK_QUERY_PIPELINE_STATISTIC_VERTEX_SHADER_INVOCATIONS_BIT |
                                    VK_QUERY_PIPELINE_STATISTIC_CLIPPING_PRIMITIVES_BIT |
                                    VK_QUERY_PIPELINE_STATISTIC_FRAGMENT_SHADER_INVOCATIONS_BIT |
                                    VK_QUERY_PIPELINE_STATISTIC_COMPUTE_SHADER_INVOCATIONS_BIT;
        break;
    // Every other type becomes an occlusion pool.
    default: create.queryType = VK_QUERY_TYPE_OCCLUSION; break;
    }
    create.queryCount = desc.count;
    if (vkCreateQueryPool(device, &create, nullptr, &m_pool) != VK_SUCCESS)
    {
        m_pool = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkQuerySetImpl::cleanup(VkDevice device)
{
    if (m_pool != VK_NULL_HANDLE)
        vkDestroyQueryPool(device, m_pool, nullptr);
    m_pool = VK_NULL_HANDLE;
}

} // namespace foundation::rhi::vk
