#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/ValidatedCommandEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedComputePassEncoder.h"

namespace foundation::rhi::validation
{

void ValidatedComputePassEncoder::begin(ComputePassEncoder* inner, ValidatedCommandEncoder* parent) noexcept
{
    m_inner = inner;
    m_parent = parent;
    m_pipelineBound = false;
    m_ended = false;
}

void ValidatedComputePassEncoder::endForParent() noexcept
{
    if (m_ended)
        return;
    m_ended = true;
    m_inner->End();
}

void ValidatedComputePassEncoder::SetPipeline(ComputePipeline* pipeline)
{
    if (m_ended)
        return LogError("[Validation] compute setPipeline: pass ended");
    if (pipeline == nullptr)
        return LogError("[Validation] compute setPipeline: pipeline is null");
    m_pipelineBound = true;
    m_inner->SetPipeline(pipeline);
}

void ValidatedComputePassEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (m_ended)
        return;
    if (group == nullptr)
        return LogError("[Validation] compute setBindGroup: group is null");
    if (!m_pipelineBound)
        LogWarningf("[Validation] compute setBindGroup: no pipeline bound");
    m_inner->SetBindGroup(index, group, dynamicOffsets);
}

void ValidatedComputePassEncoder::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (m_ended)
        return;
    if (!m_pipelineBound)
        LogWarningf("[Validation] compute setPushConstants: no pipeline bound");
    if (data == nullptr && size > 0)
        return LogError("[Validation] compute setPushConstants: data is null");
    if (offset % 4 != 0)
        LogError("[Validation] compute setPushConstants: offset not 4-byte aligned");
    if (size % 4 != 0)
        LogError("[Validation] compute setPushConstants: size not 4-byte aligned");
    m_inner->SetPushConstants(stages, offset, size, data);
}

void ValidatedComputePassEncoder::Dispatch(u32 x, u32 y, u32 z)
{
    if (m_ended)
        return LogError("[Validation] dispatch: pass ended");
    if (!m_pipelineBound)
        return LogError("[Validation] dispatch: no pipeline bound");
    if (x == 0 || y == 0 || z == 0)
        LogWarningf("[Validation] dispatch: zero dimension");
    m_inner->Dispatch(x, y, z);
}

void ValidatedComputePassEncoder::DispatchIndirect(Buffer* buffer, u64 offset)
{
    if (m_ended)
        return LogError("[Validation] dispatchIndirect: pass ended");
    if (!m_pipelineBound)
        return LogError("[Validation] dispatchIndirect: no pipeline bound");
    if (buffer == nullptr)
        return LogError("[Validation] dispatchIndirect: buffer is null");
    m_inner->DispatchIndirect(buffer, offset);
}

void ValidatedComputePassEncoder::ComputeBarrier()
{
    if (!m_ended)
        m_inner->ComputeBarrier();
}

void ValidatedComputePassEncoder::WriteTimestamp(QuerySet* set, u32 index)
{
    if (m_ended)
        return;
    if (set == nullptr)
        return LogError("[Validation] compute writeTimestamp: querySet is null");
    m_inner->WriteTimestamp(set, index);
}

void ValidatedComputePassEncoder::End()
{
    if (m_ended)
        return LogError("[Validation] ComputePassEncoder::End: already ended");
    m_ended = true;
    m_inner->End();
    m_parent->onPassEnded();
}

} // namespace foundation::rhi::validation
