/*
 * Implements the GPU interface without a GPU: resources hold little beyond their description,
 * commands do no work, and what is left is counting. Draws, dispatches, binds, pass starts and
 * transfer sizes go straight into a DeviceCounterBlock held by reference, so that block must
 * outlive the objects that use it. Render bundles take a detour: their encoder counts into the
 * bundle, and the render pass adds those counts to the block when it executes the bundle.
 * Submitting does nothing but set the signal fence, so work counts as complete as soon as Submit
 * returns.
 */
#pragma once
// The null back end's objects. Recording objects are embedded in their
// owners (a pool holds its one encoder, an encoder its passes, bundle encoder
// and command buffer), so "creating" them hands out the same object again.
#include "Foundation/Rhi/Null/NullBackend.h"

namespace foundation::rhi::null
{

// Counts uploads instead of doing them. The data is never copied into the target, so mapping a
// NullBuffer afterwards does not show what WriteBuffer was given.
class NullTransferBatch final : public TransferBatch
{
public:
    explicit NullTransferBatch(DeviceCounterBlock& counters) noexcept : m_counters(counters) {}
    void WriteBuffer(Buffer*, u64, Span<u8 const> data) override { m_counters.Transfer(data.Size()); }
    void WriteTexture(Texture*, Span<u8 const> data, TextureDataLayout const&, Extent3D, u32, u32) override
    {
        // Counts the size of the whole source span, whatever the layout and extent say about how
        // much of it the texture would use.
        m_counters.Transfer(data.Size());
    }
    Status Submit() override { return kStatusOk; }
    // There is no GPU time, so there is nothing to signal later; the fence is left alone.
    Status SubmitAsync(Fence*, u64) override { return kStatusOk; }
    // The batch keeps nothing between calls, so there is nothing to reset or destroy, and it can
    // be used again at once.
    void Reset() override {}
    void Destroy() override {}

private:
    DeviceCounterBlock& m_counters;
};

// A fence that is just a number. Signal is not part of the Fence interface; NullQueue reaches it
// by casting.
class NullFence final : public Fence
{
public:
    u64 CompletedValue() override { return m_value; }
    bool Wait(u64 value, u64) override
    {
        // Waiting takes on the awaited value and succeeds at once, whatever the timeout. After
        // Wait(5, 0) on a new fence, CompletedValue gives 5, even if no submit ever signalled it.
        m_value = value;
        return true;
    }
    void Signal(u64 value) noexcept { m_value = value; }

private:
    u64 m_value = 0;
};

// Ignores the command buffers and wait fences it is given, because counting already happened while
// the commands were recorded. Submitting the same command buffer twice therefore adds nothing to
// the counters.
class NullQueue final : public Queue
{
public:
    NullQueue(QueueType type, DeviceCounterBlock& counters) noexcept : Queue(type), m_batch(counters) {}
    using Queue::SubmitFrame;

    // Has no fence to signal, so it has no effect at all.
    void Submit(Span<CommandBuffer* const>) override {}
    void Submit(Span<CommandBuffer* const>, Fence* signalFence, u64 signalValue) override
    {
        Signal(signalFence, signalValue);
    }
    void Submit(Span<CommandBuffer* const>, Span<Fence* const>, Span<u64 const>, Fence* signalFence,
                u64 signalValue) override
    {
        Signal(signalFence, signalValue);
    }
    // The swap chain is not touched here; its image index moves only in AcquireNextImage.
    void SubmitFrame(Span<CommandBuffer* const>, SwapChain&, Span<Fence* const>, Span<u64 const>, Fence* signalFence,
                     u64 signalValue) override
    {
        Signal(signalFence, signalValue);
    }
    void WaitIdle() override {}
    // Each call hands out the one batch embedded in the queue, so two callers share it and it
    // lives as long as the queue.
    Status CreateTransferBatch(TransferBatch*& out) override
    {
        out = &m_batch;
        return kStatusOk;
    }
    // Clears only the caller's pointer; the batch is a member and must not be deleted.
    void DestroyTransferBatch(TransferBatch*& batch) override { batch = nullptr; }
    f32 TimestampPeriod() const override { return 1.0f; }
    // False tells the caller that no calibration took place; both output values are left as they
    // were.
    bool CalibrateTimestamps(u64&, u64&) override { return false; }

private:
    static void Signal(Fence* fence, u64 value) noexcept
    {
        // The signal fence is optional. One that is given must be a NullFence, since the cast is
        // unchecked and a fence of another back end would be undefined behaviour.
        if (fence != nullptr)
            static_cast<NullFence*>(fence)->Signal(value);
    }

    NullTransferBatch m_batch;
};

// A buffer backed by ordinary memory, so callers can map it and read or write through the pointer.
class NullBuffer final : public Buffer
{
public:
    NullBuffer(BufferDesc const& desc, void* memory, core::IAllocator& allocator) noexcept
        : Buffer(desc), m_memory(memory), m_allocator(allocator)
    {
    }
    // The buffer owns its memory and gives it back here, so the block must come from this same
    // allocator, and the allocator must outlive the buffer.
    ~NullBuffer() override { m_allocator.Free(m_memory); }
    // Gives the same pointer for the buffer's whole life. Unmap does nothing, so the contents stay
    // and mapping again shows them.
    void* Map() override { return m_memory; }
    void Unmap() override {}

private:
    void* m_memory;
    core::IAllocator& m_allocator;
};

class NullTexture final : public Texture
{
public:
    using Texture::Texture;
    // Lets NullSwapChain keep its embedded image's description in step with a resize. Only width
    // and height change; the rest of the description stays.
    void SetSize(u32 width, u32 height) noexcept
    {
        m_desc.width = width;
        m_desc.height = height;
    }
};

class NullTextureView final : public TextureView
{
public:
    using TextureView::TextureView;
};

class NullSampler final : public Sampler
{
public:
    using Sampler::Sampler;
};

class NullShaderModule final : public ShaderModule
{
public:
    using ShaderModule::ShaderModule;
};

class NullQuerySet final : public QuerySet
{
public:
    using QuerySet::QuerySet;
};

class NullSurface final : public Surface
{
};

class NullBindGroupLayout final : public BindGroupLayout
{
public:
    // The layout does not keep the entries it was made from, so callers see an empty list here.
    Span<BindGroupLayoutEntry const> Entries() const override { return {}; }
};

class NullBindGroup final : public BindGroup
{
public:
    // The group does not remember its layout, so code that asks for it has to cope with null.
    BindGroupLayout* Layout() override { return nullptr; }
    void UpdateBindless(Span<BindlessUpdateEntry const>) override {}
};

class NullPipelineLayout final : public PipelineLayout
{
};

class NullPipelineCache final : public PipelineCache
{
public:
    u32 GetDataSize() override { return 0; }
    // Succeeds without writing to the span, which agrees with the data size of 0.
    ErrorCode GetData(Span<u8>) override { return ErrorCode::Ok; }
};

class NullRenderPipeline final : public RenderPipeline
{
public:
    using RenderPipeline::RenderPipeline;
};

class NullComputePipeline final : public ComputePipeline
{
public:
    using ComputePipeline::ComputePipeline;
};

class NullCommandBuffer final : public CommandBuffer
{
};

class NullRenderBundle final : public RenderBundle
{
public:
    // What was recorded into the bundle, kept here until a render pass executes it.
    RecordedCounts counts;
};

// Counts into its own bundle and not into the device's counters, because a recorded bundle has
// drawn nothing until it is executed.
class NullRenderBundleEncoder final : public RenderBundleEncoder
{
public:
    // Needed because encoder and bundle are used again: without it the counts of the previous
    // recording would carry over. It also clears a bundle handed out earlier by Finish, so that
    // one has to be executed before the next recording starts.
    void Restart() noexcept { m_bundle.counts = RecordedCounts{}; }

    void SetPipeline(RenderPipeline*) override { ++m_bundle.counts.pipelineBinds; }
    void SetBindGroup(u32, BindGroup*, Span<u32 const>) override { ++m_bundle.counts.bindGroupBinds; }
    void SetPushConstants(ShaderStage, u32, u32, void const*) override {}
    void SetVertexBuffer(u32, Buffer*, u64) override {}
    void SetIndexBuffer(Buffer*, IndexFormat, u64) override {}
    void Draw(u32, u32, u32, u32) override { ++m_bundle.counts.draws; }
    void DrawIndexed(u32, u32, u32, i32, u32) override { ++m_bundle.counts.draws; }
    // Counts the draws asked for, not the calls: one call with a drawCount of 16 adds 16.
    void DrawIndirect(Buffer*, u64, u32 drawCount, u32) override { m_bundle.counts.draws += drawCount; }
    void DrawIndexedIndirect(Buffer*, u64, u32 drawCount, u32) override { m_bundle.counts.draws += drawCount; }
    RenderBundle* Finish() override { return &m_bundle; }

private:
    NullRenderBundle m_bundle;
};

// Counts each command the moment it is recorded. It keeps no state per pass, so the same object
// can serve pass after pass without a reset.
class NullRenderPassEncoder final : public RenderPassEncoder, public MeshShaderPassExt
{
public:
    explicit NullRenderPassEncoder(DeviceCounterBlock& counters) noexcept : m_counters(counters) {}

    void SetPipeline(RenderPipeline*) override { m_counters.PipelineBinds(1); }
    void SetBindGroup(u32, BindGroup*, Span<u32 const>) override { m_counters.BindGroupBinds(1); }
    void SetPushConstants(ShaderStage, u32, u32, void const*) override {}
    void SetVertexBuffer(u32, Buffer*, u64) override {}
    void SetIndexBuffer(Buffer*, IndexFormat, u64) override {}
    void Draw(u32, u32, u32, u32) override { m_counters.Draws(1); }
    void DrawIndexed(u32, u32, u32, i32, u32) override { m_counters.Draws(1); }
    void DrawIndirect(Buffer*, u64, u32 drawCount, u32) override { m_counters.Draws(drawCount); }
    void DrawIndexedIndirect(Buffer*, u64, u32 drawCount, u32) override { m_counters.Draws(drawCount); }

    MeshShaderPassExt* AsMeshShaderExt() override { return this; }
    void SetViewport(f32, f32, f32, f32, f32, f32) override {}
    void SetScissor(i32, i32, u32, u32) override {}
    void SetBlendConstant(f32, f32, f32, f32) override {}
    void SetStencilReference(u32) override {}
    // Adds a bundle's counts once per execution: a bundle with 3 draws listed twice adds 6. Null
    // entries are skipped, and the others must be NullRenderBundle objects, as the cast is
    // unchecked.
    void ExecuteBundles(Span<RenderBundle* const> bundles) override
    {
        for (RenderBundle* bundle : bundles)
            if (bundle != nullptr)
                static_cast<NullRenderBundle*>(bundle)->counts.AddTo(m_counters);
    }
    void WriteTimestamp(QuerySet*, u32) override {}
    void BeginOcclusionQuery(QuerySet*, u32) override {}
    void EndOcclusionQuery(QuerySet*, u32) override {}
    void End() override {}

    void SetMeshPipeline(MeshPipeline*) override { m_counters.PipelineBinds(1); }
    void DrawMeshTasks(u32, u32, u32) override { m_counters.Draws(1); }
    void DrawMeshTasksIndirect(Buffer*, u64, u32 drawCount, u32) override { m_counters.Draws(drawCount); }
    void DrawMeshTasksIndirectCount(Buffer*, u64, Buffer*, u64, u32 maxDrawCount, u32) override
    {
        // The real count would lie in a buffer that is never read here, so the upper limit is
        // counted instead.
        m_counters.Draws(maxDrawCount);
    }

private:
    DeviceCounterBlock& m_counters;
};

class NullComputePassEncoder final : public ComputePassEncoder
{
public:
    explicit NullComputePassEncoder(DeviceCounterBlock& counters) noexcept : m_counters(counters) {}
    void SetPipeline(ComputePipeline*) override { m_counters.PipelineBinds(1); }
    void SetBindGroup(u32, BindGroup*, Span<u32 const>) override { m_counters.BindGroupBinds(1); }
    void SetPushConstants(ShaderStage, u32, u32, void const*) override {}
    // One dispatch per call, however many groups it asks for: Dispatch(8, 8, 1) adds 1, not 64.
    void Dispatch(u32, u32, u32) override { m_counters.Dispatches(1); }
    void DispatchIndirect(Buffer*, u64) override { m_counters.Dispatches(1); }
    void ComputeBarrier() override {}
    void WriteTimestamp(QuerySet*, u32) override {}
    void End() override {}

private:
    DeviceCounterBlock& m_counters;
};

// Not final: a recorder that wants to see one kind of command derives from it.
class NullCommandEncoder : public CommandEncoder, public RayTracingEncoderExt
{
public:
    // Both pass encoders write to the same counters as this encoder. The bundle encoder gets none,
    // since its counts reach them only through ExecuteBundles.
    explicit NullCommandEncoder(DeviceCounterBlock& counters) noexcept
        : m_counters(counters), m_pass(counters), m_compute(counters)
    {
    }

    RayTracingEncoderExt* AsRayTracingExt() override { return this; }
    RenderPassEncoder* BeginRenderPass(RenderPassDesc const&) override
    {
        m_counters.RenderPass();
        return &m_pass;
    }
    // Counts the pass at its start; End counts nothing, so a pass left open is counted too.
    ComputePassEncoder* BeginComputePass(StringView) override
    {
        m_counters.ComputePass();
        return &m_compute;
    }
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const&) override
    {
        // Starts the shared bundle encoder afresh, which also empties the bundle from the previous
        // recording.
        m_bundleEncoder.Restart();
        return &m_bundleEncoder;
    }
    void Barrier(BarrierGroup const&) override {}
    // Copies recorded on the encoder are not counted; the Transfer counter is fed by the transfer
    // batch.
    void CopyBufferToBuffer(Buffer*, u64, Buffer*, u64, u64) override {}
    void CopyBufferToTexture(Buffer*, Texture*, BufferTextureCopyRegion const&) override {}
    void CopyTextureToBuffer(Texture*, Buffer*, BufferTextureCopyRegion const&) override {}
    void CopyTextureToTexture(Texture*, Texture*, TextureCopyRegion const&) override {}
    void Blit(Texture*, Texture*) override {}
    void GenerateMipmaps(Texture*) override {}
    void ResolveTexture(Texture*, Texture*) override {}
    void ResetQuerySet(QuerySet*, u32, u32) override {}
    void WriteTimestamp(QuerySet*, u32) override {}
    void BeginPipelineStatisticsQuery(QuerySet*, u32) override {}
    void EndPipelineStatisticsQuery(QuerySet*, u32) override {}
    void ResolveQuerySet(QuerySet*, u32, u32, Buffer*, u64) override {}
    void BeginDebugLabel(StringView, f32, f32, f32, f32) override {}
    void EndDebugLabel() override {}
    void InsertDebugLabel(StringView, f32, f32, f32, f32) override {}
    CommandBuffer* Finish() override { return &m_commandBuffer; }

    void BuildBottomLevelAccelStruct(AccelStruct*, Buffer*, u64, Span<AccelStructGeometryTriangles const>,
                                     Span<AccelStructGeometryAABBs const>) override
    {
    }
    void BuildTopLevelAccelStruct(AccelStruct*, Buffer*, u64, Buffer*, u64, u32) override {}
    void SetRayTracingPipeline(RayTracingPipeline*) override {}
    // This and SetPushConstants belong to the ray tracing extension. Unlike the bind calls of the
    // passes, they leave the counters alone.
    void SetBindGroup(u32, BindGroup*, Span<u32 const>) override {}
    void SetPushConstants(ShaderStage, u32, u32, void const*) override {}
    void TraceRays(Buffer*, u64, u64, Buffer*, u64, u64, Buffer*, u64, u64, u32, u32, u32) override {}

private:
    DeviceCounterBlock& m_counters;
    NullRenderPassEncoder m_pass;
    NullComputePassEncoder m_compute;
    NullRenderBundleEncoder m_bundleEncoder;
    NullCommandBuffer m_commandBuffer;
};

// Hands out its single encoder on each request. Two encoders taken from one pool are the same
// object, and the pointer ends with the pool.
class NullCommandPool final : public CommandPool
{
public:
    explicit NullCommandPool(DeviceCounterBlock& counters) noexcept : m_encoder(counters) {}
    Status CreateEncoder(CommandEncoder*& out) override
    {
        out = &m_encoder;
        return kStatusOk;
    }
    // The encoder is part of the pool.
    void DestroyEncoder(CommandEncoder*& encoder) override { encoder = nullptr; }
    void Reset() override {}
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override
    {
        // Goes through the encoder, so the pool and its encoder share one bundle encoder, and a
        // request on either restarts it.
        return m_encoder.CreateRenderBundleEncoder(desc);
    }

private:
    NullCommandEncoder m_encoder;
};

// A swap chain without a window: size, format and image index behave as a caller expects, but a
// single texture stands behind every index.
class NullSwapChain final : public SwapChain
{
public:
    explicit NullSwapChain(SwapChainDesc const& desc) noexcept;

    TextureFormat Format() const override { return m_format; }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    u32 BufferCount() const override { return m_bufferCount; }
    u32 CurrentImageIndex() const override { return m_imageIndex; }
    Status AcquireNextImage() override
    {
        // Steps through the indices in a ring. With 3 buffers, successive calls give 1, 2, 0, 1; a
        // count of 0 stays at index 0 and avoids the division by zero.
        m_imageIndex = m_bufferCount != 0 ? (m_imageIndex + 1) % m_bufferCount : 0;
        return kStatusOk;
    }
    Texture* CurrentTexture() override { return &m_image; }
    TextureView* CurrentTextureView() override { return &m_view; }
    TextureFormat AlternateViewFormat() const override { return m_alternateFormat; }
    TextureView* CurrentAlternateTextureView() override
    {
        // Null says there is no alternate view, which is the case when the alternate format is
        // Undefined.
        return m_alternateFormat != TextureFormat::Undefined ? &m_alternateView : nullptr;
    }
    u32 PreRotation() const override { return 0; }
    Status Present(Queue*) override { return kStatusOk; }
    Status Resize(u32 width, u32 height) override
    {
        m_width = width;
        m_height = height;
        // The image has its own copy of the size in its description, so it must be updated along
        // with Width and Height. Pointers to the image and its views stay valid.
        m_image.SetSize(width, height);
        return kStatusOk;
    }

private:
    TextureFormat m_format;
    TextureFormat m_alternateFormat;
    u32 m_width;
    u32 m_height;
    u32 m_bufferCount;
    u32 m_imageIndex = 0;
    NullTexture m_image;
    NullTextureView m_view;
    NullTextureView m_alternateView;
};

} // namespace foundation::rhi::null
