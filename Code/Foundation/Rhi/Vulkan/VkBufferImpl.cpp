/*
 * Creates a Vulkan buffer with a memory allocation of its own, and keeps upload and readback
 * buffers mapped until cleanup. init returns 0 for success; on failure it destroys what it made
 * and returns 1. Map and Unmap create and end no mapping: they work on the pointer stored by init
 * and synchronise caches when the memory is not coherent. cleanup hands the buffer, memory and
 * pointer to releaseBuffer.
 */
#include "Foundation/Rhi/Vulkan/VkAdapter.h"
#include "Foundation/Rhi/Vulkan/VkResources.h"

namespace foundation::rhi::vk
{

namespace
{
VkBufferUsageFlags ToVkBufferUsage(BufferUsage usage)
{
    VkBufferUsageFlags flags = 0;
    if (HasAny(usage, BufferUsage::CopySrc))
        flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (HasAny(usage, BufferUsage::CopyDst))
        flags |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (HasAny(usage, BufferUsage::Vertex))
        flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (HasAny(usage, BufferUsage::Index))
        flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (HasAny(usage, BufferUsage::Uniform))
        flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // Vulkan has no read-only storage usage, so both map to the same bit.
    if (HasAny(usage, BufferUsage::Storage | BufferUsage::StorageRead))
        flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (HasAny(usage, BufferUsage::Indirect))
        flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    // A usage that sets the device address bit here must also be in the list init tests, where the
    // memory gets the matching allocate flag.
    if (HasAny(usage, BufferUsage::AccelStructInput))
        flags |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                 VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    if (HasAny(usage, BufferUsage::ShaderBindingTable))
        flags |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT | VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    if (HasAny(usage, BufferUsage::AccelStructScratch))
        flags |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    return flags;
}
} // namespace

int VkBufferImpl::init(VkDevice device, VkAdapterImpl* adapter, BufferDesc const& desc)
{
    m_desc = desc;
    if (!createBuffer(device, desc.size, ToVkBufferUsage(desc.usage), m_buffer))
        return 1;

    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, m_buffer, &requirements);
    u32 const wanted = adapter->getMemoryFlags(desc.memory);
    i32 type = -1;
    // Readback tries coherent memory first, which spares Map the invalidate. Without such a type,
    // the next search drops that wish.
    if (desc.memory == MemoryLocation::GpuToCpu)
        type = adapter->findMemoryType(requirements.memoryTypeBits, wanted | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (type < 0)
        type = adapter->findMemoryType(requirements.memoryTypeBits, wanted);
    // GpuPreferred may end up in host memory when no wanted type fits. It is still not mapped
    // below, so Map returns null for it.
    if (type < 0 && desc.memory == MemoryLocation::GpuPreferred)
        type = adapter->findMemoryType(requirements.memoryTypeBits,
                                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (type < 0)
    {
        vkDestroyBuffer(device, m_buffer, nullptr);
        m_buffer = VK_NULL_HANDLE;
        return 1;
    }

    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = u32(type);
    // Declared outside the branch because allocate.pNext may point at it until vkAllocateMemory
    // has run. Vulkan requires this flag on memory bound to a buffer with device address usage.
    VkMemoryAllocateFlagsInfo addressFlags{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO};
    if (HasAny(desc.usage,
               BufferUsage::AccelStructInput | BufferUsage::ShaderBindingTable | BufferUsage::AccelStructScratch))
    {
        addressFlags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        allocate.pNext = &addressFlags;
    }
    if (vkAllocateMemory(device, &allocate, nullptr, &m_memory) != VK_SUCCESS)
    {
        m_memory = VK_NULL_HANDLE;
        vkDestroyBuffer(device, m_buffer, nullptr);
        m_buffer = VK_NULL_HANDLE;
        return 1;
    }
    vkBindBufferMemory(device, m_buffer, m_memory, 0);
    // May be larger than desc.size, as Vulkan can round the requirement up.
    m_allocationSize = requirements.size;
    m_device = device;
    // Also true for memory the host cannot see, which is why Map and Unmap test m_mapped first.
    m_nonCoherent = (adapter->memoryProperties().memoryTypes[type].propertyFlags &
                     VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0;

    if (desc.memory == MemoryLocation::CpuToGpu || desc.memory == MemoryLocation::GpuToCpu)
    {
        // A failed mapping does not fail init: the buffer stays usable by the GPU, and Map returns
        // null.
        if (vkMapMemory(device, m_memory, 0, desc.size, 0, &m_mapped) != VK_SUCCESS)
            m_mapped = nullptr;
    }
    return 0;
}

namespace
{
// Map and Unmap take no range, so they synchronise all that is mapped.
VkMappedMemoryRange WholeRange(VkDeviceMemory memory)
{
    VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
    range.memory = memory;
    range.offset = 0;
    range.size = VK_WHOLE_SIZE;
    return range;
}
} // namespace

// The invalidate makes completed GPU writes visible to the CPU. On non-coherent memory, CPU writes
// not yet flushed by Unmap can be lost by another Map.
void* VkBufferImpl::Map()
{
    if (m_mapped != nullptr && m_nonCoherent)
    {
        VkMappedMemoryRange const range = WholeRange(m_memory);
        vkInvalidateMappedMemoryRanges(m_device, 1, &range);
    }
    return m_mapped;
}

// Flushes CPU writes so that work submitted afterwards sees them. The pointer from Map stays valid
// until cleanup.
void VkBufferImpl::Unmap()
{
    if (m_mapped != nullptr && m_nonCoherent)
    {
        VkMappedMemoryRange const range = WholeRange(m_memory);
        vkFlushMappedMemoryRanges(m_device, 1, &range);
    }
}

// The new buffer has no memory; the caller binds it before use. On failure out is set to null, so
// it can go to releaseBuffer.
bool createBuffer(VkDevice device, u64 size, VkBufferUsageFlags usage, VkBuffer& out)
{
    VkBufferCreateInfo create{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    create.size = size;
    create.usage = usage;
    create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &create, nullptr, &out) == VK_SUCCESS)
        return true;
    out = VK_NULL_HANDLE;
    return false;
}

// Skips what is null and nulls what it frees, so a second call does nothing. The GPU must have
// finished with the buffer.
void releaseBuffer(VkDevice device, VkBuffer& buffer, VkDeviceMemory& memory, void*& mapped)
{
    if (mapped != nullptr)
        vkUnmapMemory(device, memory);
    if (memory != VK_NULL_HANDLE)
        vkFreeMemory(device, memory, nullptr);
    if (buffer != VK_NULL_HANDLE)
        vkDestroyBuffer(device, buffer, nullptr);
    mapped = nullptr;
    memory = VK_NULL_HANDLE;
    buffer = VK_NULL_HANDLE;
}

void VkBufferImpl::cleanup(VkDevice device)
{
    releaseBuffer(device, m_buffer, m_memory, m_mapped);
}

} // namespace foundation::rhi::vk
