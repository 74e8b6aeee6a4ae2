#pragma once
// The validating layer's compute pass: one per command encoder, re-armed by
// each accepted BeginComputePass. Dispatches need a pipeline; commands after
// End are refused or dropped. A wrapper that was never begun counts as ended.
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedCommandEncoder;

class ValidatedComputePassEncoder final : public ComputePassEncoder
{
public:
    explicit ValidatedComputePassEncoder(ValidatedCommandEncoder* parent) noexcept : m_parent(parent) {}

    void SetPipeline(ComputePipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void Dispatch(u32 x, u32 y, u32 z) override;
    void DispatchIndirect(Buffer* buffer, u64 offset) override;
    void ComputeBarrier() override;
    void WriteTimestamp(QuerySet* set, u32 index) override;
    void End() override;

    void begin(ComputePassEncoder* inner, ValidatedCommandEncoder* parent) noexcept;
    void endForParent() noexcept;
    void markEnded() noexcept { m_ended = true; }

    ComputePassEncoder* inner() const noexcept { return m_inner; }
    bool ended() const noexcept { return m_ended; }

private:
    ComputePassEncoder* m_inner = nullptr;
    ValidatedCommandEncoder* m_parent;
    bool m_pipelineBound = false;
    bool m_ended = true;
};

} // namespace foundation::rhi::validation
