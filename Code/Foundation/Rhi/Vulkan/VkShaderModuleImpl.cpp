/*
 * Creates shader modules from SPIR-V bytes and pipeline caches from optional saved data. Each init
 * returns 0 on success and 1 on failure with a null handle, which cleanup then skips. Saving a
 * cache takes two steps: ask for its size, then fetch the data into a buffer at least that large.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

#include <cstdint>
#include <cstring>

namespace foundation::rhi::vk
{

int VkShaderModuleImpl::init(VkDevice device, ShaderModuleDesc const& desc)
{
    // Shader code comes from files: anything but whole SPIR-V words would be
    // read past its end by the driver.
    if (!desc.IsSpirV() || desc.code.Size() % 4 != 0)
        return 1;
    VkShaderModuleCreateInfo create{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    create.codeSize = desc.code.Size();
    // Declared outside the branch because pCode may point into it until the module is created.
    core::Array<u32> aligned;
    if (reinterpret_cast<std::uintptr_t>(desc.code.Data()) % alignof(u32) == 0)
        create.pCode = reinterpret_cast<u32 const*>(desc.code.Data());
    else
    {
        // Vulkan reads the code as u32 words, so misaligned bytes are copied first; 20 bytes
        // become 5 words.
        aligned.Resize(desc.code.Size() / 4);
        std::memcpy(aligned.Data(), desc.code.Data(), desc.code.Size());
        create.pCode = aligned.Data();
    }
    if (vkCreateShaderModule(device, &create, nullptr, &m_module) != VK_SUCCESS)
    {
        m_module = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkShaderModuleImpl::cleanup(VkDevice device)
{
    if (m_module != VK_NULL_HANDLE)
        vkDestroyShaderModule(device, m_module, nullptr);
    m_module = VK_NULL_HANDLE;
}

int VkPipelineCacheImpl::init(VkDevice device, PipelineCacheDesc const& desc)
{
    // Kept for the size and data queries, which are given no device.
    m_device = device;
    VkPipelineCacheCreateInfo create{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    // With no data the size stays 0 and the cache starts empty.
    if (!desc.initialData.IsEmpty())
    {
        create.initialDataSize = desc.initialData.Size();
        create.pInitialData = desc.initialData.Data();
    }
    if (vkCreatePipelineCache(device, &create, nullptr, &m_cache) != VK_SUCCESS)
    {
        m_cache = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

void VkPipelineCacheImpl::cleanup(VkDevice device)
{
    if (m_cache != VK_NULL_HANDLE)
        vkDestroyPipelineCache(device, m_cache, nullptr);
    m_cache = VK_NULL_HANDLE;
}

u32 VkPipelineCacheImpl::GetDataSize()
{
    usize size = 0;
    // A null data pointer makes Vulkan report the size only. A failed query gives 0.
    if (vkGetPipelineCacheData(m_device, m_cache, &size, nullptr) != VK_SUCCESS)
        return 0;
    return u32(size);
}

ErrorCode VkPipelineCacheImpl::GetData(Span<u8> out)
{
    // Holds the capacity going in and the bytes written coming out; the latter is not reported to
    // the caller.
    usize size = out.Size();
    // VK_INCOMPLETE (a buffer smaller than the cache) counts as a failure.
    return vkGetPipelineCacheData(m_device, m_cache, &size, out.Data()) == VK_SUCCESS ? ErrorCode::Ok
                                                                                      : ErrorCode::Unknown;
}

} // namespace foundation::rhi::vk
