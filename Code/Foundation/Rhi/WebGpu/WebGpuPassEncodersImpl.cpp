/*
 * Records draws and dispatches into WebGPU render passes, compute passes and render bundles behind
 * the engine's encoder interfaces. Push constants go to an emulator first and to WebGPU immediates
 * only when the emulator does not take them; whatever the emulator holds is bound through
 * PushConstantGate right before a draw or dispatch. Passes run from Begin to End and count work
 * into an optional shared counter block. A bundle encoder instead tallies its own counts, hands
 * them to the bundle in Finish, and the render pass adds them whenever it executes that bundle.
 * After End or Finish the native handle is null and further recording calls do nothing.
 */
#include "Foundation/Rhi/Log.h"
#include "Foundation/Rhi/WebGpu/WebGpuPassEncoders.h"
#include "Foundation/Rhi/WebGpu/WebGpuPipelines.h"

namespace foundation::rhi::webgpu
{
namespace
{

// Unchecked downcast, so the buffer must come from this backend. It is dereferenced here; callers
// test for null first.
WGPUBuffer HandleOf(Buffer* buffer) noexcept
{
    return static_cast<WebGpuBuffer*>(buffer)->Handle();
}

// Everything other than Uint16 is treated as 32-bit indices.
WGPUIndexFormat ToWgpuIndexFormat(IndexFormat format) noexcept
{
    return format == IndexFormat::Uint16 ? WGPUIndexFormat_Uint16 : WGPUIndexFormat_Uint32;
}

// A stride of 0 means tightly packed records, so the record size is used instead. With a record of
// 16 bytes, stride 0 steps by 16 and stride 32 steps by 32. The 64-bit result also makes the
// callers' i * step a 64-bit product, which cannot wrap at 4 GiB.
u64 IndirectStep(u32 stride, u32 record) noexcept
{
    return stride == 0 ? record : stride;
}

} // namespace

// Decides whether a draw or dispatch may go ahead, and binds the emulated push constants if they
// need it. The three encoders differ only in the native SetBindGroup call, which they pass in as
// bind. A false result means the caller must skip its draw or dispatch and leave the counters
// alone.
template <class Bind>
bool PushConstantGate::Ready(Bind&& bind)
{
    // A refused write already rules the draw out, so nothing is flushed in that case.
    bool ready = !emulator.WriteRefused();
    if (ready)
    {
        i32 group = -1;
        WGPUBindGroup bindGroup = nullptr;
        // A false return from the flush has two meanings: there was nothing to bind, which is
        // fine, or making the data available failed. Failed() tells them apart. group and
        // bindGroup are read only after a true return, so the -1 never reaches bind.
        if (emulator.FlushBeforeDraw(group, bindGroup))
            bind(u32(group), bindGroup);
        else
            ready = !emulator.Failed();
    }
    // Drawing with push constants that never arrived is wrong; say so once.
    if (!ready && !m_reported)
    {
        // Logged once per gate flag, not per draw; otherwise a single bad write could flood the
        // log with a message for each skipped call.
        LogError("[webgpu] push constants could not be bound (data past the 256-byte block, or the emulation "
                 "buffer or bind group was not made) - skipping the draws and dispatches that need them");
        m_reported = true;
    }
    return ready;
}

// Intersects the rectangle with the area from (0, 0) to (areaWidth, areaHeight). WebGPU rejects a
// scissor that reaches outside the attachments, so negative origins and oversized extents have to
// be cut here. Example: x = -10 and width = 50 on a 64 wide area give left 0, right 40 and width
// 40; with width = 100 the right edge stops at 64.
ScissorRect ClampScissor(i32 x, i32 y, u32 width, u32 height, u32 areaWidth, u32 areaHeight) noexcept
{
    // A zero area dimension turns the clipping off.
    if (areaWidth == 0 || areaHeight == 0)
        return ScissorRect{u32(x), u32(y), width, height};
    i64 const left = x > 0 ? x : 0;
    i64 const top = y > 0 ? y : 0;
    // The sum is taken in 64 bits because x + width can exceed 32 bits: x = 10 with width
    // 4294967295 would wrap to 9, but here it gives 4294967305 and is cut to the area width.
    i64 const right = i64(x) + i64(width) < i64(areaWidth) ? i64(x) + i64(width) : i64(areaWidth);
    i64 const bottom = i64(y) + i64(height) < i64(areaHeight) ? i64(y) + i64(height) : i64(areaHeight);
    // No overlap at all, or a zero width or height. Returning early keeps the unsigned casts below
    // from turning a negative extent into a huge one.
    if (right <= left || bottom <= top)
        return ScissorRect{};
    return ScissorRect{u32(left), u32(top), u32(right - left), u32(bottom - top)};
}

// Can be called repeatedly: the handle is cleared, so the native reference is dropped only once.
void WebGpuRenderBundle::Release()
{
    if (m_handle != nullptr)
        m_api->wgpuRenderBundleRelease(m_handle);
    m_handle = nullptr;
}

// --- render pass ----------------------------------------------------------------

void WebGpuRenderPassEncoder::Begin(WebGpuApi const* api, WGPUDevice device, WGPURenderPassEncoder pass, u32 width,
                                    u32 height, DeviceCounterBlock* counters)
{
    // The pass reference is taken over here and released in End. The width and height serve only
    // SetScissor, and counters may be null, which turns counting off.
    m_api = api;
    m_pass = pass;
    m_width = width;
    m_height = height;
    m_counters = counters;
    m_gate.Begin(api, device);
}

// Called by the draws as their last check, so the bind group set here reflects the push constants
// written up to that point. This bind goes straight to the native pass and is not included in the
// BindGroupBinds counter.
bool WebGpuRenderPassEncoder::ReadyPushConstants()
{
    return m_gate.Ready([this](u32 group, WGPUBindGroup bindGroup)
                        { m_api->wgpuRenderPassEncoderSetBindGroup(m_pass, group, bindGroup, 0, nullptr); });
}

void WebGpuRenderPassEncoder::SetPipeline(RenderPipeline* pipeline)
{
    // A null pipeline is ignored, which leaves the previous one bound and uncounted.
    if (pipeline == nullptr || m_pass == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuRenderPipeline*>(pipeline);
    m_api->wgpuRenderPassEncoderSetPipeline(m_pass, webgpu->Handle());
    // The emulator has to follow every pipeline change, since the emulation data comes from the
    // layout the pipeline was built with.
    m_gate.emulator.SetPipeline(webgpu->PushConstants());
    if (m_counters != nullptr)
        m_counters->PipelineBinds(1);
}

void WebGpuRenderPassEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (group == nullptr || m_pass == nullptr)
        return;
    // The group must be a WebGpuBindGroup. Dynamic offsets are passed on unchanged, and an empty
    // span passes a count of zero.
    m_api->wgpuRenderPassEncoderSetBindGroup(m_pass, index, static_cast<WebGpuBindGroup*>(group)->Handle(),
                                             dynamicOffsets.Size(), dynamicOffsets.Data());
    if (m_counters != nullptr)
        m_counters->BindGroupBinds(1);
}

// The stage is ignored. When Write returns true the emulator has dealt with the data, and a write
// it refused shows up later in PushConstantGate::Ready; when it returns false the bytes go to the
// native immediates call.
void WebGpuRenderPassEncoder::SetPushConstants(ShaderStage, u32 offset, u32 size, void const* data)
{
    if (m_pass != nullptr && !m_gate.emulator.Write(offset, size, data))
        m_api->wgpuRenderPassEncoderSetImmediates(m_pass, offset, data, size);
}

void WebGpuRenderPassEncoder::SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset)
{
    // A null buffer does not unbind the slot; the earlier binding stays. The range runs from
    // offset to the end of the buffer.
    if (buffer != nullptr && m_pass != nullptr)
        m_api->wgpuRenderPassEncoderSetVertexBuffer(m_pass, slot, HandleOf(buffer), offset, WGPU_WHOLE_SIZE);
}

void WebGpuRenderPassEncoder::SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset)
{
    if (buffer != nullptr && m_pass != nullptr)
        m_api->wgpuRenderPassEncoderSetIndexBuffer(m_pass, HandleOf(buffer), ToWgpuIndexFormat(format), offset,
                                                   WGPU_WHOLE_SIZE);
}

void WebGpuRenderPassEncoder::Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance)
{
    // The null test comes first because ReadyPushConstants may record into the pass. Counting
    // follows the native call, so skipped draws are not counted.
    if (m_pass == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuRenderPassEncoderDraw(m_pass, vertexCount, instanceCount, firstVertex, firstInstance);
    if (m_counters != nullptr)
        m_counters->Draws(1);
}

void WebGpuRenderPassEncoder::DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex,
                                          u32 firstInstance)
{
    if (m_pass == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuRenderPassEncoderDrawIndexed(m_pass, indexCount, instanceCount, firstIndex, baseVertex, firstInstance);
    if (m_counters != nullptr)
        m_counters->Draws(1);
}

// Core WebGPU has no multi-draw call, so one indirect draw is recorded per record. With offset 64,
// step 16 and drawCount 3 the records are read at 64, 80 and 96.
void WebGpuRenderPassEncoder::DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    // A drawCount of 0 returns before the push constants are flushed, so an empty call records
    // nothing.
    if (buffer == nullptr || m_pass == nullptr || drawCount == 0 || !ReadyPushConstants())
        return;
    u64 const step = IndirectStep(stride, kDrawIndirectStride);
    for (u32 i = 0; i < drawCount; ++i)
        m_api->wgpuRenderPassEncoderDrawIndirect(m_pass, HandleOf(buffer), offset + i * step);
    // Counts the recorded indirect draws. The vertex and instance counts live in the GPU buffer
    // and are unknown here.
    if (m_counters != nullptr)
        m_counters->Draws(drawCount);
}

void WebGpuRenderPassEncoder::DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (buffer == nullptr || m_pass == nullptr || drawCount == 0 || !ReadyPushConstants())
        return;
    // Indexed records have one more field than plain ones (the base vertex), hence their own
    // default stride.
    u64 const step = IndirectStep(stride, kDrawIndexedIndirectStride);
    for (u32 i = 0; i < drawCount; ++i)
        m_api->wgpuRenderPassEncoderDrawIndexedIndirect(m_pass, HandleOf(buffer), offset + i * step);
    if (m_counters != nullptr)
        m_counters->Draws(drawCount);
}

void WebGpuRenderPassEncoder::SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth)
{
    if (m_pass != nullptr)
        m_api->wgpuRenderPassEncoderSetViewport(m_pass, x, y, width, height, minDepth, maxDepth);
}

void WebGpuRenderPassEncoder::SetScissor(i32 x, i32 y, u32 width, u32 height)
{
    if (m_pass == nullptr)
        return;
    // Clamped against the size given to Begin, so callers may pass rectangles that hang over the
    // edge of the target.
    ScissorRect const rect = ClampScissor(x, y, width, height, m_width, m_height);
    m_api->wgpuRenderPassEncoderSetScissorRect(m_pass, rect.x, rect.y, rect.width, rect.height);
}

void WebGpuRenderPassEncoder::SetBlendConstant(f32 r, f32 g, f32 b, f32 a)
{
    if (m_pass == nullptr)
        return;
    WGPUColor const color{r, g, b, a};
    m_api->wgpuRenderPassEncoderSetBlendConstant(m_pass, &color);
}

void WebGpuRenderPassEncoder::SetStencilReference(u32 reference)
{
    if (m_pass != nullptr)
        m_api->wgpuRenderPassEncoderSetStencilReference(m_pass, reference);
}

// Collects native handles in a fixed stack array and submits them in groups, so a list of any
// length needs no heap memory. Order is kept, and null entries are dropped.
void WebGpuRenderPassEncoder::ExecuteBundles(Span<RenderBundle* const> bundles)
{
    if (m_pass == nullptr)
        return;
    WGPURenderBundle group[kBundleGroupSize];
    usize count = 0;
    for (RenderBundle* bundle : bundles)
    {
        if (bundle == nullptr)
            continue;
        auto* webgpu = static_cast<WebGpuRenderBundle*>(bundle);
        // The full group is submitted only when another bundle arrives. If the group size were 16,
        // 40 bundles would go out as 16, 16 and 8.
        if (count == kBundleGroupSize)
        {
            m_api->wgpuRenderPassEncoderExecuteBundles(m_pass, count, group);
            count = 0;
        }
        group[count++] = webgpu->Handle();
        // Added per execution: a bundle with 5 draws that is executed twice adds 10.
        if (m_counters != nullptr)
            webgpu->Counts().AddTo(*m_counters);
    }
    // Zero when the list is empty or holds only nulls, in which case there is nothing to submit.
    if (count != 0)
        m_api->wgpuRenderPassEncoderExecuteBundles(m_pass, count, group);
}

// In WebGPU the query set is fixed when the pass is begun, so the set passed here is only tested
// for null and the index alone selects the query.
void WebGpuRenderPassEncoder::BeginOcclusionQuery(QuerySet* set, u32 index)
{
    if (set != nullptr && m_pass != nullptr)
        m_api->wgpuRenderPassEncoderBeginOcclusionQuery(m_pass, index);
}

void WebGpuRenderPassEncoder::EndOcclusionQuery(QuerySet* set, u32)
{
    if (set != nullptr && m_pass != nullptr)
        m_api->wgpuRenderPassEncoderEndOcclusionQuery(m_pass);
}

// WebGPU needs the pass ended before the command encoder can go on, and the handle must still be
// held for that call, so the release comes after it. Clearing m_pass makes a second End, or a late
// draw, do nothing.
void WebGpuRenderPassEncoder::End()
{
    if (m_pass == nullptr)
        return;
    m_api->wgpuRenderPassEncoderEnd(m_pass);
    m_gate.emulator.Release();
    m_api->wgpuRenderPassEncoderRelease(m_pass);
    m_pass = nullptr;
}

// --- compute pass ---------------------------------------------------------------

void WebGpuComputePassEncoder::Begin(WebGpuApi const* api, WGPUDevice device, WGPUComputePassEncoder pass,
                                     DeviceCounterBlock* counters)
{
    m_api = api;
    m_pass = pass;
    m_counters = counters;
    m_gate.Begin(api, device);
}

// Same role as in the render pass: dispatches call it last, just before recording.
bool WebGpuComputePassEncoder::ReadyPushConstants()
{
    return m_gate.Ready([this](u32 group, WGPUBindGroup bindGroup)
                        { m_api->wgpuComputePassEncoderSetBindGroup(m_pass, group, bindGroup, 0, nullptr); });
}

void WebGpuComputePassEncoder::SetPipeline(ComputePipeline* pipeline)
{
    if (pipeline == nullptr || m_pass == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuComputePipeline*>(pipeline);
    m_api->wgpuComputePassEncoderSetPipeline(m_pass, webgpu->Handle());
    // Keeps the emulator in step with the pipeline now bound, as in the render pass.
    m_gate.emulator.SetPipeline(webgpu->PushConstants());
    if (m_counters != nullptr)
        m_counters->PipelineBinds(1);
}

void WebGpuComputePassEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (group == nullptr || m_pass == nullptr)
        return;
    m_api->wgpuComputePassEncoderSetBindGroup(m_pass, index, static_cast<WebGpuBindGroup*>(group)->Handle(),
                                              dynamicOffsets.Size(), dynamicOffsets.Data());
    if (m_counters != nullptr)
        m_counters->BindGroupBinds(1);
}

void WebGpuComputePassEncoder::SetPushConstants(ShaderStage, u32 offset, u32 size, void const* data)
{
    if (m_pass != nullptr && !m_gate.emulator.Write(offset, size, data))
        m_api->wgpuComputePassEncoderSetImmediates(m_pass, offset, data, size);
}

// Arguments are workgroup counts, not invocations. One call counts as one dispatch whatever its
// size.
void WebGpuComputePassEncoder::Dispatch(u32 x, u32 y, u32 z)
{
    if (m_pass == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuComputePassEncoderDispatchWorkgroups(m_pass, x, y, z);
    if (m_counters != nullptr)
        m_counters->Dispatches(1);
}

void WebGpuComputePassEncoder::DispatchIndirect(Buffer* buffer, u64 offset)
{
    if (buffer == nullptr || m_pass == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuComputePassEncoderDispatchWorkgroupsIndirect(m_pass, HandleOf(buffer), offset);
    if (m_counters != nullptr)
        m_counters->Dispatches(1);
}

// Follows the same order as the render pass: end, release the emulator, then drop the pass
// reference.
void WebGpuComputePassEncoder::End()
{
    if (m_pass == nullptr)
        return;
    m_api->wgpuComputePassEncoderEnd(m_pass);
    m_gate.emulator.Release();
    m_api->wgpuComputePassEncoderRelease(m_pass);
    m_pass = nullptr;
}

// --- render bundles -------------------------------------------------------------

bool WebGpuRenderBundleEncoder::Initialize(WebGpuApi const* api, WGPUDevice device, RenderBundleDesc const& desc)
{
    m_api = api;
    WGPUTextureFormat formats[MaxColorAttachments] = {};
    // Formats past MaxColorAttachments are dropped so that the loop stays inside the fixed array.
    u32 const count = desc.colorFormatCount < MaxColorAttachments ? desc.colorFormatCount : MaxColorAttachments;
    for (u32 i = 0; i < count; ++i)
        formats[i] = ToWgpuTextureFormat(desc.colorFormats[i]);
    WGPURenderBundleEncoderDescriptor descriptor{};
    descriptor.label = ToWgpuString(desc.label);
    descriptor.colorFormatCount = count;
    // Points at the local array, which has to live until the create call below has returned.
    descriptor.colorFormats = formats;
    descriptor.depthStencilFormat = ToWgpuTextureFormat(desc.depthStencilFormat);
    descriptor.sampleCount = desc.sampleCount;
    descriptor.depthReadOnly = desc.depthReadOnly ? 1 : 0;
    descriptor.stencilReadOnly = desc.stencilReadOnly ? 1 : 0;
    m_encoder = m_api->wgpuDeviceCreateRenderBundleEncoder(device, &descriptor);
    m_gate.Begin(api, device);
    return m_encoder == nullptr;
}

// The encoder owns the bundles it returned from Finish, so pointers to them are valid only as long
// as this object lives. The native encoder is still set here only if Finish was never called.
// Unlike the passes, which release the emulator in End, this releases it last, after the bundles
// are gone.
WebGpuRenderBundleEncoder::~WebGpuRenderBundleEncoder()
{
    for (WebGpuRenderBundle* bundle : m_bundles)
    {
        bundle->Release();
        m_allocator.Delete(bundle);
    }
    m_bundles.Destroy();
    if (m_encoder != nullptr)
        m_api->wgpuRenderBundleEncoderRelease(m_encoder);
    m_gate.emulator.Release();
}

bool WebGpuRenderBundleEncoder::ReadyPushConstants()
{
    return m_gate.Ready([this](u32 group, WGPUBindGroup bindGroup)
                        { m_api->wgpuRenderBundleEncoderSetBindGroup(m_encoder, group, bindGroup, 0, nullptr); });
}

void WebGpuRenderBundleEncoder::SetPipeline(RenderPipeline* pipeline)
{
    if (pipeline == nullptr || m_encoder == nullptr)
        return;
    auto* webgpu = static_cast<WebGpuRenderPipeline*>(pipeline);
    m_api->wgpuRenderBundleEncoderSetPipeline(m_encoder, webgpu->Handle());
    m_gate.emulator.SetPipeline(webgpu->PushConstants());
    // Tallied locally, since no work reaches the GPU until a pass executes the bundle.
    ++m_counts.pipelineBinds;
}

void WebGpuRenderBundleEncoder::SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets)
{
    if (group == nullptr || m_encoder == nullptr)
        return;
    m_api->wgpuRenderBundleEncoderSetBindGroup(m_encoder, index, static_cast<WebGpuBindGroup*>(group)->Handle(),
                                               dynamicOffsets.Size(), dynamicOffsets.Data());
    ++m_counts.bindGroupBinds;
}

void WebGpuRenderBundleEncoder::SetPushConstants(ShaderStage, u32 offset, u32 size, void const* data)
{
    if (m_encoder != nullptr && !m_gate.emulator.Write(offset, size, data))
        m_api->wgpuRenderBundleEncoderSetImmediates(m_encoder, offset, data, size);
}

void WebGpuRenderBundleEncoder::SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset)
{
    if (buffer != nullptr && m_encoder != nullptr)
        m_api->wgpuRenderBundleEncoderSetVertexBuffer(m_encoder, slot, HandleOf(buffer), offset, WGPU_WHOLE_SIZE);
}

void WebGpuRenderBundleEncoder::SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset)
{
    if (buffer != nullptr && m_encoder != nullptr)
        m_api->wgpuRenderBundleEncoderSetIndexBuffer(m_encoder, HandleOf(buffer), ToWgpuIndexFormat(format), offset,
                                                     WGPU_WHOLE_SIZE);
}

void WebGpuRenderBundleEncoder::Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance)
{
    if (m_encoder == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuRenderBundleEncoderDraw(m_encoder, vertexCount, instanceCount, firstVertex, firstInstance);
    ++m_counts.draws;
}

void WebGpuRenderBundleEncoder::DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex,
                                            u32 firstInstance)
{
    if (m_encoder == nullptr || !ReadyPushConstants())
        return;
    m_api->wgpuRenderBundleEncoderDrawIndexed(m_encoder, indexCount, instanceCount, firstIndex, baseVertex,
                                              firstInstance);
    ++m_counts.draws;
}

void WebGpuRenderBundleEncoder::DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (buffer == nullptr || m_encoder == nullptr || drawCount == 0 || !ReadyPushConstants())
        return;
    u64 const step = IndirectStep(stride, kDrawIndirectStride);
    for (u32 i = 0; i < drawCount; ++i)
        m_api->wgpuRenderBundleEncoderDrawIndirect(m_encoder, HandleOf(buffer), offset + i * step);
    // Adds drawCount, matching the number of indirect draws recorded, so an executed bundle is
    // counted like the same draws made directly in a pass.
    m_counts.draws += drawCount;
}

void WebGpuRenderBundleEncoder::DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride)
{
    if (buffer == nullptr || m_encoder == nullptr || drawCount == 0 || !ReadyPushConstants())
        return;
    u64 const step = IndirectStep(stride, kDrawIndexedIndirectStride);
    for (u32 i = 0; i < drawCount; ++i)
        m_api->wgpuRenderBundleEncoderDrawIndexedIndirect(m_encoder, HandleOf(buffer), offset + i * step);
    m_counts.draws += drawCount;
}

// Ends the recording and returns a bundle owned by this encoder, or null on failure. It works
// once: the native encoder is released whether or not finishing succeeds, so a second call returns
// null.
RenderBundle* WebGpuRenderBundleEncoder::Finish()
{
    if (m_encoder == nullptr)
        return nullptr;
    WGPURenderBundle const handle = m_api->wgpuRenderBundleEncoderFinish(m_encoder, nullptr);
    m_api->wgpuRenderBundleEncoderRelease(m_encoder);
    m_encoder = nullptr;
    if (handle == nullptr)
        return nullptr;
    auto* bundle = m_allocator.New<WebGpuRenderBundle>();
    if (bundle == nullptr)
    {
        // Nothing owns the native bundle yet, so it must be released here or it would leak.
        m_api->wgpuRenderBundleRelease(handle);
        return nullptr;
    }
    // Hands over the native reference together with the counts recorded so far; the list entry
    // below lets the destructor find the bundle.
    bundle->Adopt(m_api, handle, m_counts);
    m_bundles.PushBack(bundle);
    return bundle;
}

} // namespace foundation::rhi::webgpu
