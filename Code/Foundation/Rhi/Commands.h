#pragma once
// Recording, submission and presentation: queues with timeline fences and
// transfer batches, command pools and encoders, passes, bundles, the
// mesh-shader and ray-tracing extension encoders, and swap chains.
//
// The calling order is not checked here: an encoder is Recording after
// creation, InRenderPass or InComputePass between a Begin...Pass and the
// pass's End (only the pass's operations are allowed then), and Finished
// after Finish. The validating layer reports breaches.
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{

// Values of core::ErrorCode, plus kStatusOutOfDate for swap chains.
using Status = core::i32;
inline constexpr Status kStatusOk = 0;
inline constexpr Status kStatusUnknown = 1;
inline constexpr Status kStatusInvalidArgument = 2;
inline constexpr Status kStatusNotSupported = 6;
// The surface no longer matches the swap chain (resized, lost, rotated): resize before the next frame.
inline constexpr Status kStatusOutOfDate = 10;

class BindGroup;
class CommandBuffer;
class CommandEncoder;
class ComputePipeline;
class Fence;
class MeshPipeline;
class RayTracingPipeline;
class RenderBundle;
class RenderPipeline;
class SwapChain;
class TransferBatch;
class MeshShaderPassExt;
class RayTracingEncoderExt;

// Indirect records as the back ends read them from GPU buffers.
inline constexpr u32 kDrawIndirectStride = 16;
inline constexpr u32 kDrawIndexedIndirectStride = 20;
inline constexpr u32 kDrawMeshTasksIndirectStride = 12;

// A 64-bit timeline value that only grows. Signal values given to one fence
// must be strictly increasing.
class Fence
{
public:
    virtual ~Fence() = default;
    virtual u64 CompletedValue() = 0;
    // True when the value reached `value` before the time-out.
    virtual bool Wait(u64 value, u64 timeoutNs) = 0;
};

// Owned by its device; never destroyed by the caller.
class Queue
{
public:
    explicit Queue(QueueType type) noexcept : m_type(type) {}
    virtual ~Queue() = default;

    QueueType Type() const noexcept { return m_type; }

    // An empty span does nothing.
    virtual void Submit(Span<CommandBuffer* const> buffers) = 0;
    // `signalFence` is required.
    virtual void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) = 0;
    // The GPU waits for every wait fence first; the two spans have the same length.
    virtual void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                        Fence* signalFence, u64 signalValue) = 0;
    // Also waits for the swap chain's image to be acquired and makes the next
    // Present wait for this work; every presented frame goes this way.
    virtual void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                             Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) = 0;
    virtual void WaitIdle() = 0;
    virtual Status CreateTransferBatch(TransferBatch*& out) = 0;
    virtual void DestroyTransferBatch(TransferBatch*& batch) = 0;
    // Nanoseconds per timestamp tick.
    virtual f32 TimestampPeriod() const = 0;
    // False when the device cannot sample both clocks together.
    virtual bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) = 0;

    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Fence* signalFence, u64 signalValue)
    {
        SubmitFrame(buffers, swapChain, Span<Fence* const>(), Span<u64 const>(), signalFence, signalValue);
    }

private:
    QueueType m_type;
};

class RenderBundleEncoder;

// Encoders, command buffers, bundle encoders and bundles belong to the pool;
// a command buffer or bundle is valid from its Finish until the pool's next Reset.
class CommandPool
{
public:
    virtual ~CommandPool() = default;
    virtual Status CreateEncoder(CommandEncoder*& out) = 0;
    // A command buffer the encoder already finished stays valid.
    virtual void DestroyEncoder(CommandEncoder*& encoder) = 0;
    // The caller must know the GPU no longer uses anything made from the pool.
    virtual void Reset() = 0;
    // Null on failure.
    virtual RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) = 0;
};

// Shared by passes and bundles. Every draw needs a pipeline set, and inside a
// render pass a viewport and a scissor as well.
class RenderCommandEncoder
{
public:
    virtual ~RenderCommandEncoder() = default;
    virtual void SetPipeline(RenderPipeline* pipeline) = 0;
    // One offset per dynamic entry, in entry order.
    virtual void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) = 0;
    // Offset and size are multiples of 4, size above 0; needs a pipeline set.
    virtual void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) = 0;
    virtual void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) = 0;
    virtual void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) = 0;
    virtual void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) = 0;
    virtual void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) = 0;
    // Stride 0 means kDrawIndirectStride; counts drawCount draws.
    virtual void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) = 0;
    // Stride 0 means kDrawIndexedIndirectStride.
    virtual void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) = 0;
};

// Part of its command encoder; valid until End.
class RenderPassEncoder : public RenderCommandEncoder
{
public:
    // Null where the back end has no mesh-shader pass; usable only on a device with mesh shaders.
    virtual MeshShaderPassExt* AsMeshShaderExt() { return nullptr; }
    // Pixels, origin top left, y down; back ends with another convention flip it.
    virtual void SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) = 0;
    virtual void SetScissor(i32 x, i32 y, u32 width, u32 height) = 0;
    virtual void SetBlendConstant(f32 r, f32 g, f32 b, f32 a) = 0;
    virtual void SetStencilReference(u32 reference) = 0;
    // Bundles inherit the pass's viewport and scissor unless they set their own.
    virtual void ExecuteBundles(Span<RenderBundle* const> bundles) = 0;
    virtual void WriteTimestamp(QuerySet* set, u32 index) = 0;
    // Pass the pass's occlusionQuerySet: some back ends use only the index.
    virtual void BeginOcclusionQuery(QuerySet* set, u32 index) = 0;
    virtual void EndOcclusionQuery(QuerySet* set, u32 index) = 0;
    virtual void End() = 0;
};

// Mesh draws follow the rules of other draws and count as draws.
class MeshShaderPassExt
{
public:
    virtual ~MeshShaderPassExt() = default;
    virtual void SetMeshPipeline(MeshPipeline* pipeline) = 0;
    virtual void DrawMeshTasks(u32 x, u32 y, u32 z) = 0;
    // Stride 0 means kDrawMeshTasksIndirectStride.
    virtual void DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) = 0;
    virtual void DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer, u64 countOffset,
                                            u32 maxDrawCount, u32 stride) = 0;
};

// Records state and draws only; replayed inside passes whose formats and
// sample count match its description.
class RenderBundleEncoder : public RenderCommandEncoder
{
public:
    // Null on failure; once only.
    virtual RenderBundle* Finish() = 0;
};

class ComputePassEncoder
{
public:
    virtual ~ComputePassEncoder() = default;
    virtual void SetPipeline(ComputePipeline* pipeline) = 0;
    virtual void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) = 0;
    virtual void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) = 0;
    // No dimension zero.
    virtual void Dispatch(u32 x, u32 y, u32 z) = 0;
    virtual void DispatchIndirect(Buffer* buffer, u64 offset) = 0;
    // Compute writes so far become visible to later compute reads and writes in the pass.
    virtual void ComputeBarrier() = 0;
    virtual void WriteTimestamp(QuerySet* set, u32 index) = 0;
    virtual void End() = 0;
};

class RayTracingEncoderExt
{
public:
    virtual ~RayTracingEncoderExt() = default;
    virtual void BuildBottomLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                             Span<AccelStructGeometryTriangles const> triangles,
                                             Span<AccelStructGeometryAABBs const> boxes) = 0;
    // The instance buffer holds the platform's instance records.
    virtual void BuildTopLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset, Buffer* instances,
                                          u64 instancesOffset, u32 instanceCount) = 0;
    virtual void SetRayTracingPipeline(RayTracingPipeline* pipeline) = 0;
    virtual void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) = 0;
    virtual void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) = 0;
    // A null miss or hit table means an empty region; counts one dispatch.
    virtual void TraceRays(Buffer* raygenTable, u64 raygenOffset, u64 raygenStride, Buffer* missTable, u64 missOffset,
                           u64 missStride, Buffer* hitTable, u64 hitOffset, u64 hitStride, u32 width, u32 height,
                           u32 depth) = 0;
};

class CommandEncoder
{
public:
    virtual ~CommandEncoder() = default;
    // Null where the back end has no ray-tracing encoder.
    virtual RayTracingEncoderExt* AsRayTracingExt() { return nullptr; }
    // At least one colour or depth attachment; counts one render pass.
    virtual RenderPassEncoder* BeginRenderPass(RenderPassDesc const& desc) = 0;
    // Counts one compute pass.
    virtual ComputePassEncoder* BeginComputePass(StringView label) = 0;
    virtual RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) = 0;
    // The group's transitions as one barrier.
    virtual void Barrier(BarrierGroup const& group) = 0;
    virtual void CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size) = 0;
    // The texture must be in CopyDst.
    virtual void CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region) = 0;
    // The texture must be in CopySrc.
    virtual void CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region) = 0;
    virtual void CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region) = 0;
    // Level 0 onto level 0, linear filtering; source in CopySrc, destination in CopyDst.
    virtual void Blit(Texture* src, Texture* dst) = 0;
    virtual void GenerateMipmaps(Texture* texture) = 0;
    virtual void ResolveTexture(Texture* src, Texture* dst) = 0;
    virtual void ResetQuerySet(QuerySet* set, u32 first, u32 count) = 0;
    virtual void WriteTimestamp(QuerySet* set, u32 index) = 0;
    // Statistics queries do not nest.
    virtual void BeginPipelineStatisticsQuery(QuerySet* set, u32 index) = 0;
    virtual void EndPipelineStatisticsQuery(QuerySet* set, u32 index) = 0;
    // u64 results: 8 bytes per timestamp or occlusion query, 48 per statistics query.
    virtual void ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset) = 0;
    virtual void BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) = 0;
    virtual void EndDebugLabel() = 0;
    virtual void InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) = 0;
    // Needs Recording, no open label and no open statistics query.
    virtual CommandBuffer* Finish() = 0;

    // One texture barrier over every level and layer.
    void TransitionTexture(Texture* texture, ResourceState before, ResourceState after);
    // One buffer barrier over the whole buffer.
    void TransitionBuffer(Buffer* buffer, ResourceState before, ResourceState after);
};

class SwapChain
{
public:
    virtual ~SwapChain() = default;
    // The negotiated format, which may differ from the requested one.
    virtual TextureFormat Format() const = 0;
    virtual u32 Width() const = 0;
    virtual u32 Height() const = 0;
    virtual u32 BufferCount() const = 0;
    virtual u32 CurrentImageIndex() const = 0;
    // kStatusOk, kStatusOutOfDate when the surface changed, 1 on other failures.
    virtual Status AcquireNextImage() = 0;
    virtual Texture* CurrentTexture() = 0;
    virtual TextureView* CurrentTextureView() = 0;
    virtual TextureFormat AlternateViewFormat() const = 0;
    // Null without an alternate format.
    virtual TextureView* CurrentAlternateTextureView() = 0;
    // Quarter turns (0 to 3) the application must rotate what it draws by.
    virtual u32 PreRotation() const = 0;
    // After the work submitted with Queue::SubmitFrame.
    virtual Status Present(Queue* queue) = 0;
    // Not while an image is acquired; both sizes non-zero.
    virtual Status Resize(u32 width, u32 height) = 0;
};

// Copies the caller's data at once, so the caller may reuse it on return.
// After SubmitAsync the batch is not reset or reused before its fence is reached.
class TransferBatch
{
public:
    virtual ~TransferBatch() = default;
    virtual void WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data) = 0;
    // The texture is ready for sampling after the upload.
    virtual void WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout, Extent3D extent,
                              u32 mipLevel, u32 arrayLayer) = 0;
    // Runs the queued copies and waits; nothing queued is success.
    virtual Status Submit() = 0;
    // The fence is required.
    virtual Status SubmitAsync(Fence* fence, u64 value) = 0;
    virtual void Reset() = 0;
    virtual void Destroy() = 0;
};

} // namespace foundation::rhi
