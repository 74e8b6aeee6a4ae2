#pragma once
// The validating layer's command encoder: follows which pass is open, the
// open debug labels and pipeline statistics query, and whether the encoder
// finished; refuses the encoder's own commands outside Recording and checks
// each command's arguments. A Finish that finds a pass open reports it and
// ends the inner pass first, since back ends cannot finish inside a pass.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Validation/ValidatedComputePassEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedRenderPassEncoder.h"

namespace foundation::rhi::validation
{

class ValidatedDevice;
class ValidatedRenderBundleEncoder;

enum class EncoderState : u32
{
    Recording = 0,
    InRenderPass = 1,
    InComputePass = 2,
    Finished = 3,
};

class ValidatedCommandEncoder final : public CommandEncoder, public RayTracingEncoderExt
{
public:
    ValidatedCommandEncoder(CommandEncoder* inner, ValidatedDevice& device, core::IAllocator& allocator) noexcept;
    // Releases the bundle encoder wrappers it made.
    ~ValidatedCommandEncoder() override;

    // Always this wrapper's own extension; its commands ask the inner encoder for its own.
    RayTracingEncoderExt* AsRayTracingExt() override { return this; }
    // Refused (wrong state): the render pass wrapper comes back as it was, without a new pass.
    RenderPassEncoder* BeginRenderPass(RenderPassDesc const& desc) override;
    ComputePassEncoder* BeginComputePass(StringView label) override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;
    void Barrier(BarrierGroup const& group) override;
    void CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size) override;
    void CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region) override;
    void Blit(Texture* src, Texture* dst) override;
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
    // The inner command buffer, unwrapped; null when already finished.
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

    // Reports and answers false unless the encoder is Recording.
    bool checkState(char const* name, EncoderState expected) const;
    void onPassEnded() noexcept { m_state = EncoderState::Recording; }

    CommandEncoder* inner() const noexcept { return m_inner; }
    EncoderState state() const noexcept { return m_state; }
    ValidatedDevice& device() const noexcept { return m_device; }

private:
    CommandEncoder* m_inner;
    ValidatedDevice& m_device;
    core::IAllocator& m_allocator;
    EncoderState m_state = EncoderState::Recording;
    i32 m_labelDepth = 0;
    bool m_rtPipelineBound = false;
    QuerySet* m_statsQuerySet = nullptr;
    u32 m_statsQueryIndex = 0;
    ValidatedRenderPassEncoder m_renderPass;
    ValidatedComputePassEncoder m_computePass;
    core::Array<ValidatedRenderBundleEncoder*> m_bundleEncoders;
};

} // namespace foundation::rhi::validation
