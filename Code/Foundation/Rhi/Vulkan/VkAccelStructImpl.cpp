/*
 * Backs a Vulkan acceleration structure with a device-local buffer of its own and tears both down
 * again. init() builds from the bottom up: buffer, memory, binding, acceleration structure, then
 * device address. cleanup() goes the other way, starting from the structure. The two share the
 * member handles, where VK_NULL_HANDLE stands for an object that does not exist.
 */
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

int VkAccelStructImpl::init(VkDevice device, VkAdapterImpl* adapter, AccelStructDesc const& desc, u64 size)
{
    m_device = device;
    m_type = desc.type;
    VkBufferUsageFlags const usage =
        VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    if (!createBuffer(device, size, usage, m_buffer))
        return 1;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, m_buffer, &requirements);
    // -1 when no allowed type is device local. The cast to u32 below would make that a huge index,
    // but the type < 0 test short-circuits before vkAllocateMemory can see it.
    i32 const type = adapter->findMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Vulkan requires this flag on memory bound to a buffer that has SHADER_DEVICE_ADDRESS usage.
    VkMemoryAllocateFlagsInfo addressFlags{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    addressFlags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.pNext = &addressFlags;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = u32(type);
    if (type < 0 || vkAllocateMemory(device, &allocate, nullptr, &m_memory) != VK_SUCCESS)
    {
        // Both handles are nulled so that a later cleanup() does not meet a destroyed buffer.
        m_memory = VK_NULL_HANDLE;
        vkDestroyBuffer(device, m_buffer, nullptr);
        m_buffer = VK_NULL_HANDLE;
        return 1;
    }
    vkBindBufferMemory(device, m_buffer, m_memory, 0);

    // Extension entry points: looked up on the device each time, absent without ray tracing.
    auto createAccelStruct = reinterpret_cast<PFN_vkCreateAccelerationStructureKHR>(
        vkGetDeviceProcAddr(device, "vkCreateAccelerationStructureKHR"));
    // From here on a failure leaves the bound buffer and memory in the members, for cleanup() to
    // release.
    if (createAccelStruct == nullptr)
        return 1;
    VkAccelerationStructureCreateInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
    info.buffer = m_buffer;
    info.offset = 0;
    info.size = size;
    info.type = desc.type == AccelStructType::TopLevel ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                                                        : VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    if (createAccelStruct(device, &info, nullptr, &m_accelStruct) != VK_SUCCESS)
    {
        m_accelStruct = VK_NULL_HANDLE;
        return 1;
    }
    auto getAddress = reinterpret_cast<PFN_vkGetAccelerationStructureDeviceAddressKHR>(
        vkGetDeviceProcAddr(device, "vkGetAccelerationStructureDeviceAddressKHR"));
    // Without this entry point init() still returns 0, and m_deviceAddress keeps the value it had.
    if (getAddress != nullptr)
    {
        VkAccelerationStructureDeviceAddressInfoKHR address{
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR};
        address.accelerationStructure = m_accelStruct;
        m_deviceAddress = getAddress(device, &address);
    }
    return 0;
}

void VkAccelStructImpl::cleanup(VkDevice device)
{
    // The structure lives inside the buffer, so it is destroyed before the buffer is released.
    if (m_accelStruct != VK_NULL_HANDLE)
    {
        auto destroyAccelStruct = reinterpret_cast<PFN_vkDestroyAccelerationStructureKHR>(
            vkGetDeviceProcAddr(device, "vkDestroyAccelerationStructureKHR"));
        if (destroyAccelStruct != nullptr)
            destroyAccelStruct(device, m_accelStruct, nullptr);
        m_accelStruct = VK_NULL_HANDLE;
    }
    // init() never maps the memory, so there is no mapped pointer to pass on.
    void* unmapped = nullptr;
    releaseBuffer(device, m_buffer, m_memory, unmapped);
}

} // namespace foundation::rhi::vk
