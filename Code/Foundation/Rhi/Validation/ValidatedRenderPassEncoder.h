#pragma once
// The validating layer's render pass: one per command encoder, re-armed by
// each accepted BeginRenderPass. It follows the pipeline, viewport and
// scissor state that draws need and refuses commands once the pass ended. A
// wrapper that was never begun counts as ended, so nothing reaches a missing
// inner pass.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedCommandEncoder;

class ValidatedRenderPassEncoder final : public RenderPassEncoder, public MeshShaderPassExt
{
public:
    explicit ValidatedRenderPassEncoder(ValidatedCommandEncoder* parent) noexcept : m_parent(parent) {}

    void SetPipeline(RenderPipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override;
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override;
    void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) override;
    void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) override;
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    // Always this wrapper's own extension; its commands ask the inner pass for its own.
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

    void SetMeshPipeline(MeshPipeline* pipeline) override;
    void DrawMeshTasks(u32 x, u32 y, u32 z) override;
    void DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer, u64 countOffset, u32 maxDrawCount,
                                    u32 stride) override;

    // Arms the wrapper for a new inner pass with every flag cleared.
    void begin(RenderPassEncoder* inner, ValidatedCommandEncoder* parent) noexcept;
    // Ends the inner pass on the parent's behalf (a Finish that found it open).
    void endForParent() noexcept;
    // The pass is ended from now on, whatever its state (the parent finished).
    void markEnded() noexcept { m_ended = true; }
    bool checkDrawReady(char const* name) const;

    RenderPassEncoder* inner() const noexcept { return m_inner; }
    bool ended() const noexcept { return m_ended; }

private:
    RenderPassEncoder* m_inner = nullptr;
    ValidatedCommandEncoder* m_parent;
    bool m_pipelineBound = false;
    bool m_meshPipelineBound = false;
    bool m_viewportSet = false;
    bool m_scissorSet = false;
    bool m_ended = true;
};

} // namespace foundation::rhi::validation
