/*
 * Filters the commands of a render pass on their way to the inner encoder and keeps the flags that
 * decide whether a draw may pass. begin clears the flags and opens the pass, SetPipeline or
 * SetMeshPipeline, SetViewport and SetScissor raise them, and the draws consult them through
 * checkDrawReady. End closes the pass and tells the parent, while endForParent closes it at the
 * parent's request. ExecuteBundles replaces the caller's bundle wrappers with their inner bundles,
 * which it finds through the parent's device.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/Validation/Tracking.h"
#include "Foundation/Rhi/Validation/ValidatedCommandEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedDevice.h"
#include "Foundation/Rhi/Validation/ValidatedRenderBundleEncoder.h"
#include "Foundation/Rhi/Validation/ValidatedRenderPassEncoder.h"

#include <cstdio>

namespace foundation::rhi::validation
{

// The wrapper is reused, so nothing may carry over from the pass before: a second pass needs its
// own pipeline, viewport and scissor before its first draw.
void ValidatedRenderPassEncoder::begin(RenderPassEncoder* inner, ValidatedCommandEncoder* parent) noexcept
{
    m_inner = inner;
    m_parent = parent;
    m_pipelineBound = false;
    m_meshPipelineBound = false;
    m_viewportSet = false;
    m_scissorSet = false;
    m_ended = false;
}

void ValidatedRenderPassEncoder::endForParent() noexcept
{
    // Keeps the inner End to one call per begin, and also covers a wrapper that was never begun,
    // whose m_inner is still null.
    if (m_ended)
        return;
    // Unlike End, this does not call onPassEnded, because the parent itself is ending the pass.
    m_ended = true;
    m_inner->End();
}

// Logs only the first missing piece, in the order below. With a pipeline and viewport set but no
// scissor, it logs "scissor not set" and returns false. Either kind of pipeline satisfies the
// second check.
bool ValidatedRenderPassEncoder::checkDrawReady(char const* name) const
{
    if (m_ended)
        LogErrorf("[Validation] %s: render pass ended", name);
    else if (!m_pipelineBound && !m_meshPipelineBound)
        LogErrorf("[Validation] %s: no pipeline bound", name);
    else if (!m_viewportSet)
        LogErrorf("[Validation] %s: viewport not set", name);
    else if (!m_scissorSet)
        LogErrorf("[Validation] %s: scissor not set", name);
    else
        return true;
    return false;
}

void ValidatedRenderPassEncoder::SetPipeline(RenderPipeline* pipeline)
{
    if (m_ended)
        return LogError("[Validation] setPipeline: render pass ended");
    if (pipeline == nullptr)
        return LogError("[Validation] setPipeline: pipeline is null");
    // The two pipeline flags are never both true: binding one kind replaces the other.
    m_pipelineBound = true;
    m_meshPipelineBound = false;
    m_inner->SetPipeline(pipeline);
}

void ValidatedRenderPassEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (m_ended)
        return LogError("[Validation] setBindGroup: render pass ended");
    if (group == nullptr)
        return LogError("[Validation] setBindGroup: group is null");
    m_inner->SetBindGroup(index, group, dynamicOffsets);
}

void ValidatedRenderPassEncoder::SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data)
{
    if (m_ended)
        return LogError("[Validation] setPushConstants: render pass ended");
    // This is only a warning, and the constants are still forwarded if the later checks let them
    // through.
    if (!m_pipelineBound && !m_meshPipelineBound)
        LogWarningf("[Validation] setPushConstants: no pipeline bound");
    if (data == nullptr && size > 0)
        return LogError("[Validation] setPushConstants: data is null but size > 0");
    // An empty update stops here, whether or not data is null, since the check above rejects null
    // only for a size above 0.
    if (size == 0)
        return LogWarningf("[Validation] setPushConstants: size is 0");
    // Alignment errors are logged without stopping the call, so an offset of 6 or a size of 10
    // still reaches the inner pass.
    if (offset % 4 != 0)
        LogError("[Validation] setPushConstants: offset must be 4-byte aligned");
    if (size % 4 != 0)
        LogError("[Validation] setPushConstants: size must be 4-byte aligned");
    m_inner->SetPushConstants(stages, offset, size, data);
}

void ValidatedRenderPassEncoder::SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset)
{
    if (m_ended)
        return LogError("[Validation] setVertexBuffer: render pass ended");
    if (buffer == nullptr)
        return LogError("[Validation] setVertexBuffer: buffer is null");
    m_inner->SetVertexBuffer(slot, buffer, offset);
}

void ValidatedRenderPassEncoder::SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset)
{
    if (m_ended)
        return LogError("[Validation] setIndexBuffer: render pass ended");
    if (buffer == nullptr)
        return LogError("[Validation] setIndexBuffer: buffer is null");
    m_inner->SetIndexBuffer(buffer, format, offset);
}

void ValidatedRenderPassEncoder::Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance)
{
    if (!checkDrawReady("draw"))
        return;
    // An empty draw is allowed, so it is forwarded after the warning.
    if (vertexCount == 0)
        LogWarningf("[Validation] draw: vertexCount is 0");
    m_inner->Draw(vertexCount, instanceCount, firstVertex, firstInstance);
}

void ValidatedRenderPassEncoder::DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex,
                                             u32 firstInstance)
{
    if (!checkDrawReady("drawIndexed"))
        return;
    if (indexCount == 0)
        LogWarningf("[Validation] drawIndexed: indexCount is 0");
    m_inner->DrawIndexed(indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
}

void ValidatedRenderPassEncoder::DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (!checkDrawReady("drawIndirect"))
        return;
    // The vertex and instance counts sit in the buffer, out of reach here, so only the pointer is
    // checked; offset, drawCount and stride go through as given.
    if (buffer == nullptr)
        return LogError("[Validation] drawIndirect: buffer is null");
    m_inner->DrawIndirect(buffer, offset, drawCount, stride);
}

void ValidatedRenderPassEncoder::DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (!checkDrawReady("drawIndexedIndirect"))
        return;
    if (buffer == nullptr)
        return LogError("[Validation] drawIndexedIndirect: buffer is null");
    m_inner->DrawIndexedIndirect(buffer, offset, drawCount, stride);
}

void ValidatedRenderPassEncoder::SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth)
{
    if (m_ended)
        return LogError("[Validation] setViewport: render pass ended");
    // Stays true until the next begin, so one call covers every later draw in the pass. The values
    // themselves are not checked.
    m_viewportSet = true;
    m_inner->SetViewport(x, y, width, height, minDepth, maxDepth);
}

void ValidatedRenderPassEncoder::SetScissor(i32 x, i32 y, u32 width, u32 height)
{
    if (m_ended)
        return LogError("[Validation] setScissor: render pass ended");
    m_scissorSet = true;
    m_inner->SetScissor(x, y, width, height);
}

void ValidatedRenderPassEncoder::SetBlendConstant(f32 r, f32 g, f32 b, f32 a)
{
    // After the end of the pass this is dropped without a message, unlike most of the other
    // setters.
    if (!m_ended)
        m_inner->SetBlendConstant(r, g, b, a);
}

void ValidatedRenderPassEncoder::SetStencilReference(u32 reference)
{
    if (!m_ended)
        m_inner->SetStencilReference(reference);
}

// Works all or nothing: a single null or foreign bundle means that none of the span is executed.
void ValidatedRenderPassEncoder::ExecuteBundles(Span<RenderBundle* const> bundles)
{
    if (m_ended)
        return LogError("[Validation] executeBundles: render pass ended");

    // A frame executes a few bundles at a time; more go to the heap.
    constexpr usize kInlineBundles = 16;
    // Left uninitialized on purpose to save work; the loop below writes each slot that is later
    // read.
    RenderBundle* inlineBundles[kInlineBundles];
    core::Array<RenderBundle*> heapBundles;
    RenderBundle** inner = inlineBundles;
    // 16 bundles still fit the stack array, while 17 switch inner to the heap array. That array is
    // declared outside this block so that it outlives the loop and the final call.
    if (bundles.Size() > kInlineBundles)
    {
        heapBundles.Resize(bundles.Size());
        inner = heapBundles.Data();
    }
    // The span's size stands for "none found", as no valid index can equal it. For three entries
    // holding a known bundle, a null and a foreign one, firstNull goes from 3 to 1 and
    // firstForeign from 3 to 2.
    usize firstNull = bundles.Size();
    usize firstForeign = bundles.Size();
    bool inherits = false;
    ValidatedDevice& device = m_parent->device();
    for (usize index = 0; index < bundles.Size(); ++index)
    {
        // The lookup gives null for a bundle the device does not know, which is how a foreign one
        // is told apart from a null entry.
        ValidatedRenderBundle* bundle = bundles[index] != nullptr ? device.FindBundle(bundles[index]) : nullptr;
        if (bundles[index] == nullptr && firstNull == bundles.Size())
            firstNull = index;
        else if (bundles[index] != nullptr && bundle == nullptr && firstForeign == bundles.Size())
            firstForeign = index;
        // A null stored here never reaches the inner pass, because both causes of it return before
        // the final call.
        inner[index] = bundle != nullptr ? bundle->inner() : nullptr;
        // One known bundle without its own viewport is enough to make the pass's state matter.
        inherits = inherits || (bundle != nullptr && !bundle->setsViewport());
    }

    // Only a bundle without a viewport of its own takes the pass's; on Vulkan
    // a pass of bundles cannot even set one.
    if (inherits && !m_viewportSet)
        LogWarningf("[Validation] executeBundles: viewport not set - bundles inherit viewport from the parent pass");
    // The scissor has no flag of its own on the bundle, so the setsViewport answer decides both
    // warnings.
    if (inherits && !m_scissorSet)
        LogWarningf("[Validation] executeBundles: scissor not set - bundles inherit scissor from the parent pass");
    // Null entries are reported ahead of foreign ones, and just the first: in the example above
    // the log names bundle 1 and says nothing of bundle 2.
    if (firstNull != bundles.Size())
        return LogErrorf("[Validation] executeBundles: bundle %d is null", int(firstNull));
    if (firstForeign != bundles.Size())
    {
        // Large enough for any 32-bit index: 7 characters for the word and space, at most 11 for
        // the number and 1 for the terminator make 19.
        char what[32];
        std::snprintf(what, sizeof(what), "bundle %d", int(firstForeign));
        return ReportForeign("executeBundles", what);
    }
    // The span points at local storage, so it is valid only for the duration of this call.
    m_inner->ExecuteBundles(Span<RenderBundle* const>(inner, bundles.Size()));
}

void ValidatedRenderPassEncoder::WriteTimestamp(QuerySet* set, u32 index)
{
    // A late timestamp is dropped silently, while a null set in an open pass is logged.
    if (m_ended)
        return;
    if (set == nullptr)
        return LogError("[Validation] writeTimestamp: querySet is null");
    m_inner->WriteTimestamp(set, index);
}

void ValidatedRenderPassEncoder::BeginOcclusionQuery(QuerySet* set, u32 index)
{
    if (m_ended)
        return;
    if (set == nullptr)
        return LogError("[Validation] beginOcclusionQuery: querySet is null");
    m_inner->BeginOcclusionQuery(set, index);
}

void ValidatedRenderPassEncoder::EndOcclusionQuery(QuerySet* set, u32 index)
{
    if (!m_ended)
        m_inner->EndOcclusionQuery(set, index);
}

void ValidatedRenderPassEncoder::End()
{
    if (m_ended)
        return LogError("[Validation] RenderPassEncoder::End: already ended");
    // Set before the parent is notified, so a parent that asks ended() during onPassEnded already
    // gets true.
    m_ended = true;
    m_inner->End();
    m_parent->onPassEnded();
}

void ValidatedRenderPassEncoder::SetMeshPipeline(MeshPipeline* pipeline)
{
    if (m_ended)
        return LogError("[Validation] setMeshPipeline: render pass ended");
    if (pipeline == nullptr)
        return LogError("[Validation] setMeshPipeline: pipeline is null");
    // The mirror image of SetPipeline: draws now count as having a mesh pipeline and no render
    // pipeline.
    m_meshPipelineBound = true;
    m_pipelineBound = false;
    MeshShaderPassExt* extension = m_inner->AsMeshShaderExt();
    if (extension == nullptr)
        return LogError("[Validation] setMeshPipeline: inner encoder does not support mesh shaders");
    extension->SetMeshPipeline(pipeline);
}

void ValidatedRenderPassEncoder::DrawMeshTasks(u32 x, u32 y, u32 z)
{
    if (!checkDrawReady("drawMeshTasks"))
        return;
    // An inner encoder without the extension makes this a silent no-op; SetMeshPipeline is the
    // call that logs the lack.
    if (MeshShaderPassExt* extension = m_inner->AsMeshShaderExt())
        extension->DrawMeshTasks(x, y, z);
}

void ValidatedRenderPassEncoder::DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (!checkDrawReady("drawMeshTasksIndirect"))
        return;
    if (buffer == nullptr)
        return LogError("[Validation] drawMeshTasksIndirect: buffer is null");
    if (MeshShaderPassExt* extension = m_inner->AsMeshShaderExt())
        extension->DrawMeshTasksIndirect(buffer, offset, drawCount, stride);
}

void ValidatedRenderPassEncoder::DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer,
                                                            u64 countOffset, u32 maxDrawCount, u32 stride)
{
    if (!checkDrawReady("drawMeshTasksIndirectCount"))
        return;
    // Either buffer being null gives the same message, so the log does not tell which one it was.
    if (buffer == nullptr || countBuffer == nullptr)
        return LogError("[Validation] drawMeshTasksIndirectCount: buffer is null");
    if (MeshShaderPassExt* extension = m_inner->AsMeshShaderExt())
        extension->DrawMeshTasksIndirectCount(buffer, offset, countBuffer, countOffset, maxDrawCount, stride);
}

} // namespace foundation::rhi::validation
