#pragma once
// Shader modules, the driver pipeline cache and the four pipeline kinds.
// Pipelines are built for dynamic rendering (they name their attachment
// formats, not a render pass); viewport, scissor, blend constants and stencil
// reference are dynamic, every other state is baked in.
//
// The builders return 0 on success, 1 when the layout or a required module is
// missing or Vulkan fails, and 2 when a required entry-point name is empty.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkDescriptors.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// The interface's values in Vulkan terms; out-of-range values take the
// documented default of each enumeration.
VkFormat toVkVertexFormat(VertexFormat format) noexcept;
VkBlendFactor toVkBlendFactor(BlendFactor factor) noexcept;
VkBlendOp toVkBlendOp(BlendOperation operation) noexcept;
VkCompareOp toVkCompareOp(CompareFunction function) noexcept;
VkStencilOp toVkStencilOp(StencilOperation operation) noexcept;
VkPrimitiveTopology toVkTopology(PrimitiveTopology topology) noexcept;
VkCullModeFlags toVkCullMode(CullMode mode) noexcept;
VkFrontFace toVkFrontFace(FrontFace face) noexcept;
VkPolygonMode toVkPolygonMode(FillMode mode) noexcept;
VkSampleCountFlagBits toVkSampleCount(u32 count) noexcept;
VkShaderStageFlagBits toVkRayTracingStage(ShaderStage stage) noexcept;
VkRayTracingShaderGroupTypeKHR toVkShaderGroupType(RayTracingShaderGroupType type) noexcept;

// Graphics pipeline state shared by render and mesh pipelines. Depth bias
// comes only with a depth-stencil state.
VkPipelineRasterizationStateCreateInfo toVkRasterization(PrimitiveState const& primitive,
                                                         DepthStencilState const* depthStencil) noexcept;
VkPipelineDepthStencilStateCreateInfo toVkDepthStencil(DepthStencilState const& state) noexcept;
// Blending needs a fragment stage; without one the target only keeps its write mask.
VkPipelineColorBlendAttachmentState toVkColorBlendAttachment(ColorTargetState const& target,
                                                             bool fragmentStage) noexcept;
// The attachment formats a depth-stencil format names: UNDEFINED for an aspect it lacks.
VkFormat depthAttachmentFormat(TextureFormat format) noexcept;
VkFormat stencilAttachmentFormat(TextureFormat format) noexcept;

class VkShaderModuleImpl final : public ShaderModule
{
public:
    VkShaderModuleImpl(StringView entryPoint, core::IAllocator& allocator) : ShaderModule(entryPoint, allocator) {}

    // Only SPIR-V is taken: WGSL text or a truncated word stream returns 1.
    int init(VkDevice device, ShaderModuleDesc const& desc);
    void cleanup(VkDevice device);
    VkShaderModule handle() const noexcept { return m_module; }

private:
    VkShaderModule m_module = VK_NULL_HANDLE;
};

class VkPipelineCacheImpl final : public PipelineCache
{
public:
    int init(VkDevice device, PipelineCacheDesc const& desc);
    void cleanup(VkDevice device);

    // 0 when the query fails.
    u32 GetDataSize() override;
    // Unknown unless the whole cache fitted into `out`.
    ErrorCode GetData(Span<u8> out) override;

    VkPipelineCache handle() const noexcept { return m_cache; }

private:
    VkPipelineCache m_cache = VK_NULL_HANDLE;
    VkDevice m_device = VK_NULL_HANDLE;
};

// The pipeline kinds share their Vulkan object and layout.
template <class Base>
class VkPipelineObject : public Base
{
public:
    VkPipelineObject() noexcept : Base(nullptr) {}

    void cleanup(VkDevice device)
    {
        if (m_pipeline != VK_NULL_HANDLE)
            vkDestroyPipeline(device, m_pipeline, nullptr);
        m_pipeline = VK_NULL_HANDLE;
    }
    VkPipeline handle() const noexcept { return m_pipeline; }
    VkPipelineLayoutImpl* vkLayout() const noexcept { return static_cast<VkPipelineLayoutImpl*>(this->m_layout); }

protected:
    VkPipeline m_pipeline = VK_NULL_HANDLE;
};

class VkRenderPipelineImpl final : public VkPipelineObject<RenderPipeline>
{
public:
    int init(VkDevice device, RenderPipelineDesc const& desc);
};

class VkMeshPipelineImpl final : public VkPipelineObject<MeshPipeline>
{
public:
    int init(VkDevice device, MeshPipelineDesc const& desc);
};

class VkComputePipelineImpl final : public VkPipelineObject<ComputePipeline>
{
public:
    int init(VkDevice device, ComputePipelineDesc const& desc);
};

class VkRayTracingPipelineImpl final : public VkPipelineObject<RayTracingPipeline>
{
public:
    int init(VkDevice device, RayTracingPipelineDesc const& desc);
};

} // namespace foundation::rhi::vk
