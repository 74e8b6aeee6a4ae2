/*
 * Creates short-lived command pools and starts single-use command buffers from them, turning each
 * Vulkan failure into a null handle.
 */
#include "Foundation/Rhi/Vulkan/VkCommandBuffer.h"

namespace foundation::rhi::vk
{

VkCommandPool createTransientCommandPool(VkDevice device, u32 familyIndex)
{
    VkCommandPoolCreateInfo create{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Tells the driver that the buffers are short-lived. Without the reset flag they cannot be
    // reset one by one, just with the whole pool.
    create.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    create.queueFamilyIndex = familyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    if (vkCreateCommandPool(device, &create, nullptr, &pool) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return pool;
}

VkCommandBuffer beginOneTimeCommands(VkDevice device, VkCommandPool pool)
{
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(device, &allocate, &commands) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // The buffer may be submitted once and must then be recorded anew.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(commands, &begin) != VK_SUCCESS)
    {
        // The caller gets null and could not free the buffer itself, so it goes back to the pool
        // here.
        vkFreeCommandBuffers(device, pool, 1, &commands);
        return VK_NULL_HANDLE;
    }
    return commands;
}

} // namespace foundation::rhi::vk
