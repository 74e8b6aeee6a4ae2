#pragma once
// The command encoder: copies, blits, mipmap generation, queries, debug
// labels, barriers, render passes through dynamic rendering, and the
// ray-tracing builds and dispatches.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkPassEncoders.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

class VkCommandPoolImpl;
class VkRayTracingPipelineImpl;

// The first colour view's size, else the depth view's, at least 1 x 1 and
// 1 x 1 without either.
VkExtent2D renderAreaOf(RenderPassDesc const& desc) noexcept;

class VkCommandEncoderImpl final : public CommandEncoder, public RayTracingEncoderExt
{
public:
    VkCommandEncoderImpl(VkCommandBuffer commands, VkDevice device, VkCommandPoolImpl* pool,
                         DeviceCounterBlock* counters, core::IAllocator& allocator) noexcept;

    RayTracingEncoderExt* AsRayTracingExt() override { return this; }
    // Does not transition the attachments: they are put into RenderTarget or
    // DepthWrite (DepthRead) with Barrier first.
    RenderPassEncoder* BeginRenderPass(RenderPassDesc const& desc) override;
    ComputePassEncoder* BeginComputePass(StringView label) override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;
    void Barrier(BarrierGroup const& group) override;
    void CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size) override;
    void CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region) override;
    void Blit(Texture* src, Texture* dst) override;
    // Leaves every level in TRANSFER_SRC_OPTIMAL: the next barrier names CopySrc as its before state.
    void GenerateMipmaps(Texture* texture) override;
    void ResolveTexture(Texture* src, Texture* dst) override;
    void ResetQuerySet(QuerySet* set, u32 first, u32 count) override;
    void WriteTimestamp(QuerySet* set, u32 index) override;
    void BeginPipelineStatisticsQuery(QuerySet* set, u32 index) override;
    void EndPipelineStatisticsQuery(QuerySet* set, u32 index) override;
    void ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset) override;
    void BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override;
    void EndDebugLabel() override;
    void InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override;
    // Null when Vulkan cannot end the command buffer.
    CommandBuffer* Finish() override;

    void BuildBottomLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                     Span<AccelStructGeometryTriangles const> triangles,
                                     Span<AccelStructGeometryAABBs const> boxes) override;
    void BuildTopLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset, Buffer* instances,
                                  u64 instancesOffset, u32 instanceCount) override;
    void SetRayTracingPipeline(RayTracingPipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void TraceRays(Buffer* raygenTable, u64 raygenOffset, u64 raygenStride, Buffer* missTable, u64 missOffset,
                   u64 missStride, Buffer* hitTable, u64 hitOffset, u64 hitStride, u32 width, u32 height,
                   u32 depth) override;

    VkCommandBuffer handle() const noexcept { return m_commands; }
    VkRenderPassEncoderImpl& renderPass() noexcept { return m_renderPass; }

private:
    // 0 for a null buffer or without the entry point.
    u64 deviceAddress(Buffer* buffer);
    void fetchLabelEntryPoints();

    VkCommandBuffer m_commands;
    VkDevice m_device;
    VkCommandPoolImpl* m_pool;
    core::IAllocator& m_allocator;
    VkRenderPassEncoderImpl m_renderPass;
    VkComputePassEncoderImpl m_computePass;
    DeviceCounterBlock* m_counters;
    VkRayTracingPipelineImpl* m_rayTracingPipeline = nullptr;
    bool m_rayTracingEntryPointsFetched = false;
    PFN_vkGetBufferDeviceAddress m_getBufferDeviceAddress = nullptr;
    PFN_vkCmdBuildAccelerationStructuresKHR m_buildAccelerationStructures = nullptr;
    PFN_vkCmdTraceRaysKHR m_traceRays = nullptr;
    bool m_labelEntryPointsFetched = false;
    PFN_vkCmdBeginDebugUtilsLabelEXT m_beginLabel = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT m_endLabel = nullptr;
    PFN_vkCmdInsertDebugUtilsLabelEXT m_insertLabel = nullptr;
};

} // namespace foundation::rhi::vk
