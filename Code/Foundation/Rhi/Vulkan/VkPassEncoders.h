#pragma once
// Render and compute pass encoders, render bundles as secondary command
// buffers, and the state and draw recording passes and bundles share.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Vulkan/VkPipelines.h"

#include <vulkan/vulkan.h>

namespace foundation::rhi::vk
{

// The interface's viewport (origin top left, y down) in Vulkan's terms: the
// height is negated, so clip space needs no flip.
VkViewport flippedViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) noexcept;

// Where a pass's counts go: the device's counters, or a bundle's own
// (counted again at every execution).
struct VkCountSink
{
    DeviceCounterBlock* device = nullptr;
    RecordedCounts* recorded = nullptr;

    void draws(u64 count) const noexcept;
    void pipelineBind() const noexcept;
    void bindGroupBind() const noexcept;
};

// Pipeline, bind-group, push-constant, vertex-input and draw commands of a
// render pass or a bundle.
class VkDrawRecorder
{
public:
    void begin(VkCommandBuffer commands, VkCountSink sink) noexcept;

    // Either kind of pipeline replaces the other.
    void setPipeline(RenderPipeline* pipeline);
    void setMeshPipeline(MeshPipeline* pipeline);
    void forgetPipelines() noexcept;
    // The bound pipeline's layout, null without one.
    VkPipelineLayoutImpl* layout() const noexcept;

    void setBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets);
    void setPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data);
    void setVertexBuffer(u32 slot, Buffer* buffer, u64 offset);
    void setIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset);
    void draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance);
    void drawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance);
    void drawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride);
    void drawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride);

    VkCommandBuffer commands() const noexcept { return m_commands; }
    VkCountSink const& sink() const noexcept { return m_sink; }

private:
    VkCommandBuffer m_commands = VK_NULL_HANDLE;
    VkRenderPipelineImpl* m_pipeline = nullptr;
    VkMeshPipelineImpl* m_meshPipeline = nullptr;
    VkCountSink m_sink;
};

// RenderCommandEncoder's state and draws, forwarded to the recorder that
// render passes and bundles share.
template <class Interface>
class VkDrawCommands : public Interface
{
public:
    void SetPipeline(RenderPipeline* pipeline) override { m_draw.setPipeline(pipeline); }
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override
    {
        m_draw.setBindGroup(index, group, dynamicOffsets);
    }
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override
    {
        m_draw.setPushConstants(stages, offset, size, data);
    }
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override
    {
        m_draw.setVertexBuffer(slot, buffer, offset);
    }
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override
    {
        m_draw.setIndexBuffer(buffer, format, offset);
    }
    void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) override
    {
        m_draw.draw(vertexCount, instanceCount, firstVertex, firstInstance);
    }
    void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) override
    {
        m_draw.drawIndexed(indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
    }
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override
    {
        m_draw.drawIndirect(buffer, offset, drawCount, stride);
    }
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override
    {
        m_draw.drawIndexedIndirect(buffer, offset, drawCount, stride);
    }

protected:
    VkDrawRecorder m_draw;
};

// VK_EXT_mesh_shader's draws; null where the device lacks them.
struct VkMeshDrawEntryPoints
{
    PFN_vkCmdDrawMeshTasksEXT drawMeshTasks = nullptr;
    PFN_vkCmdDrawMeshTasksIndirectEXT drawMeshTasksIndirect = nullptr;
    PFN_vkCmdDrawMeshTasksIndirectCountEXT drawMeshTasksIndirectCount = nullptr;
};

class VkRenderPassEncoderImpl final : public VkDrawCommands<RenderPassEncoder>, public MeshShaderPassExt
{
public:
    void begin(VkCommandBuffer commands, VkDevice device, DeviceCounterBlock* counters) noexcept;

    MeshShaderPassExt* AsMeshShaderExt() override { return this; }
    void SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) override;
    void SetScissor(i32 x, i32 y, u32 width, u32 height) override;
    void SetBlendConstant(f32 r, f32 g, f32 b, f32 a) override;
    void SetStencilReference(u32 reference) override;
    void ExecuteBundles(Span<RenderBundle* const> bundles) override;
    void WriteTimestamp(QuerySet* set, u32 index) override;
    void BeginOcclusionQuery(QuerySet* set, u32 index) override;
    void EndOcclusionQuery(QuerySet* set, u32 index) override;
    void End() override;

    void SetMeshPipeline(MeshPipeline* pipeline) override { m_draw.setMeshPipeline(pipeline); }
    void DrawMeshTasks(u32 x, u32 y, u32 z) override;
    void DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer, u64 countOffset, u32 maxDrawCount,
                                    u32 stride) override;

    // Fetched from the device on the first mesh draw; tests stand in their own.
    void setMeshDrawEntryPoints(VkMeshDrawEntryPoints const& entryPoints) noexcept;

private:
    VkMeshDrawEntryPoints const& meshDraws();

    VkDevice m_device = VK_NULL_HANDLE;
    VkMeshDrawEntryPoints m_meshDraws;
    bool m_meshDrawsFetched = false;
};

class VkComputePassEncoderImpl final : public ComputePassEncoder
{
public:
    void begin(VkCommandBuffer commands, DeviceCounterBlock* counters) noexcept;

    void SetPipeline(ComputePipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void Dispatch(u32 x, u32 y, u32 z) override;
    void DispatchIndirect(Buffer* buffer, u64 offset) override;
    void ComputeBarrier() override;
    void WriteTimestamp(QuerySet* set, u32 index) override;
    void End() override { m_pipeline = nullptr; }

private:
    VkCommandBuffer m_commands = VK_NULL_HANDLE;
    VkComputePipelineImpl* m_pipeline = nullptr;
    DeviceCounterBlock* m_counters = nullptr;
};

// What a bundle recorded, executed by ExecuteBundles; owned by its encoder.
class VkRenderBundleImpl final : public RenderBundle
{
public:
    VkRenderBundleImpl(VkCommandBuffer commands, RecordedCounts const& counts) noexcept
        : m_commands(commands), m_counts(counts)
    {
    }
    VkCommandBuffer handle() const noexcept { return m_commands; }
    RecordedCounts const& counts() const noexcept { return m_counts; }

private:
    VkCommandBuffer m_commands;
    RecordedCounts m_counts;
};

// Records into a secondary command buffer that the command pool has begun.
class VkRenderBundleEncoderImpl final : public VkDrawCommands<RenderBundleEncoder>
{
public:
    VkRenderBundleEncoderImpl(VkCommandBuffer commands, core::IAllocator& allocator) noexcept;
    ~VkRenderBundleEncoderImpl() override;

    // Ends the command buffer the first time; every call returns the same bundle.
    RenderBundle* Finish() override;

    RecordedCounts const& counts() const noexcept { return m_counts; }

private:
    core::IAllocator& m_allocator;
    VkRenderBundleImpl* m_bundle = nullptr;
    bool m_finished = false;
    RecordedCounts m_counts;
};

} // namespace foundation::rhi::vk
