// Compute and ray-tracing pipelines.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

namespace foundation::rhi::vk
{

namespace
{
// A cache is optional: Vulkan accepts a null handle and then compiles without one.
VkPipelineCache CacheHandle(PipelineCache* cache) noexcept
{
    return cache != nullptr ? static_cast<VkPipelineCacheImpl*>(cache)->handle() : VK_NULL_HANDLE;
}
} // namespace

// Returns 0 on success, 1 for a missing layout or module or a refused creation, and 2 when neither
// the description nor the module names an entry point.
int VkComputePipelineImpl::init(VkDevice device, ComputePipelineDesc const& desc)
{
    if (desc.layout == nullptr || desc.module == nullptr)
        return 1;
    m_layout = desc.layout;
    // The description's name wins over the module's: an empty one with a module reporting "main"
    // gives "main".
    StringView const given = desc.entryPoint.Size() != 0 ? desc.entryPoint : desc.module->EntryPoint();
    if (given.Size() == 0)
        return 2;
    // Vulkan needs a terminated string, which a view does not promise. The copy must live until
    // the create call returns, since pName points into it.
    core::BasicString<char8_t> const name(given);
    VkComputePipelineCreateInfo create{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    create.stage = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    create.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    create.stage.module = static_cast<VkShaderModuleImpl*>(desc.module)->handle();
    create.stage.pName = reinterpret_cast<char const*>(name.Data());
    create.layout = vkLayout()->handle();
    if (vkCreateComputePipelines(device, CacheHandle(desc.cache), 1, &create, nullptr, &m_pipeline) != VK_SUCCESS)
    {
        m_pipeline = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

// Returns 0 on success and 1 on any failure: no layout, a stage without a module, no creation
// function, or a refused creation.
int VkRayTracingPipelineImpl::init(VkDevice device, RayTracingPipelineDesc const& desc)
{
    if (desc.layout == nullptr)
        return 1;
    m_layout = desc.layout;
    core::Array<core::BasicString<char8_t>> names;
    core::Array<VkPipelineShaderStageCreateInfo> stages;
    names.Reserve(desc.stages.Size());
    for (RayTracingShaderStage const& stage : desc.stages)
    {
        if (stage.module == nullptr)
            return 1;
        // Ray-tracing stages take their names as given.
        names.EmplaceBack(stage.entryPoint);
        // The reference is used only within this iteration, as the next EmplaceBack may move the
        // array.
        VkPipelineShaderStageCreateInfo& info = stages.EmplaceBack();
        info = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        info.stage = toVkRayTracingStage(stage.stage);
        info.module = static_cast<VkShaderModuleImpl*>(stage.module)->handle();
    }
    // Taken only now: the names' storage no longer moves.
    for (usize i = 0; i < stages.Size(); ++i)
        stages[i].pName = reinterpret_cast<char const*>(names[i].Data());
    core::Array<VkRayTracingShaderGroupCreateInfoKHR> groups;
    for (RayTracingShaderGroup const& group : desc.groups)
    {
        VkRayTracingShaderGroupCreateInfoKHR& info = groups.EmplaceBack();
        info = VkRayTracingShaderGroupCreateInfoKHR{VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR};
        info.type = toVkShaderGroupType(group.type);
        // Shader indices are positions in `stages`, which keeps the order of desc.stages, and are
        // copied unchecked. With ray generation at 0, miss at 1 and closest hit at 2, two general
        // groups use 0 and 1 and a triangle hit group has closestHitShader 2. Slots a group leaves
        // out must hold Vulkan's unused-shader value.
        info.generalShader = group.generalShader;
        info.closestHitShader = group.closestHitShader;
        info.anyHitShader = group.anyHitShader;
        info.intersectionShader = group.intersectionShader;
    }
    // An extension function has to be fetched from the device; the result is null when the device
    // does not offer it.
    auto create = reinterpret_cast<PFN_vkCreateRayTracingPipelinesKHR>(
        vkGetDeviceProcAddr(device, "vkCreateRayTracingPipelinesKHR"));
    if (create == nullptr)
        return 1;
    VkRayTracingPipelineCreateInfoKHR info{VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR};
    info.stageCount = u32(stages.Size());
    info.pStages = stages.Data();
    info.groupCount = u32(groups.Size());
    info.pGroups = groups.Data();
    // Vulkan requires this to stay within the device's reported recursion limit; it is passed on
    // unclamped.
    info.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    info.layout = vkLayout()->handle();
    // The null second argument means no deferred operation, so creation is complete on return and
    // the local arrays may go away.
    if (create(device, VK_NULL_HANDLE, CacheHandle(desc.cache), 1, &info, nullptr, &m_pipeline) != VK_SUCCESS)
    {
        m_pipeline = VK_NULL_HANDLE;
        return 1;
    }
    return 0;
}

} // namespace foundation::rhi::vk
