/*
 * Notes calls by name in one RecordingContext and forwards them to the null back end. The back
 * end, adapter, device, queues, pools and encoders hold that context by reference, so it has to
 * outlive them. Control starts at RecordingBackend, whose adapter makes a RecordingDevice, which
 * hands out its queues and the pools, fences, swap chains and layouts it wraps. Fences, transfer
 * batches and swap chains come back through Expect and are replaced by their inner object;
 * buffers, textures and command buffers are the null back end's own and pass unchanged. The device
 * keeps a release function per live object, run at its destroy call or when the device goes.
 */
#pragma once
// A back end for the validating layer's tests: the null back end behind a
// double that notes every call reaching it ("Device::CreateBuffer",
// "RenderPass::Draw", ...) and keeps what the last submission, present and
// bundle execution were handed. Objects a wrapper of the layer should have
// unwrapped fail the test when they arrive. A few behaviours can be scripted
// (an uninitialised back end, encoders without extensions, failing bundle
// finishes and acquires, a hook inside the device's Destroy).
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Foundation/Rhi/Null/NullObjects.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundation::rhi::validation::testing
{

// The recording objects read these switches at the moment of the call, so a test can change one
// between two calls and the next call already follows it.
struct RecordingScript
{
    // AsRayTracingExt answers null while this is set. The flag only hides the extension from the
    // caller; the forwarding code asks the null encoder directly and is not affected.
    bool noRayTracing = false;
    bool noMeshShaders = false;
    // The call is still noted as "Bundle::Finish", but it returns null and the null encoder is not
    // asked to finish.
    bool bundleFinishFails = false;
    // CreateDevice then returns NotSupported with the out-parameter null, before the null adapter
    // is reached.
    bool createDeviceFails = false;
    // Anything but kStatusOk is returned by AcquireNextImage as it stands, and the null swap chain
    // is not called.
    Status acquireResult = kStatusOk;
    // Runs at the start of the recording device's Destroy.
    std::function<void()> onDeviceDestroy;
};

// What reached the recording back end, in order.
struct RecordingContext
{
    // Only ever appended to here, so a size taken before an act stays a valid start for reading
    // what the act added.
    std::vector<std::string> calls;
    RecordingScript script;

    // The cast moves the by-value parameter into the list, which saves a second copy of the
    // string.
    void Note(std::string call) { calls.push_back(static_cast<std::string&&>(call)); }
    // Counts exact matches from index from onwards; from must not exceed the number of calls. With
    // the calls "Queue::Submit", "Fence::Wait", "Queue::Submit", counting "Queue::Submit" gives 2
    // from the start and 1 from index 1. "RenderPass::Draw" does not match
    // "RenderPass::DrawIndexed".
    std::size_t Count(std::string const& call, std::size_t from = 0) const
    {
        return std::size_t(std::count(calls.begin() + std::ptrdiff_t(from), calls.end(), call));
    }
};

// Wrappers of the layer must never reach the inner back end.
template <class Recorded, class Interface>
Recorded* Expect(Interface* object, char const* what)
{
    // Null passes without a failure, since some arguments, such as the signal fence of a
    // submission, may be left out.
    if (object == nullptr)
        return nullptr;
    // The cast looks at the object's dynamic type, so a wrapper that implements the same interface
    // still yields null here.
    auto* recorded = dynamic_cast<Recorded*>(object);
    // ADD_FAILURE marks the test as failed but does not leave the function, so callers get null
    // back and have to cope with it.
    if (recorded == nullptr)
        ADD_FAILURE() << what << " reached the inner back end without being unwrapped";
    return recorded;
}

// Does not own the inner fence: the release function the device registers destroys the inner one
// first and then deletes this object.
class RecordingFence final : public Fence
{
public:
    RecordingFence(Fence* inner, RecordingContext& context) : inner(inner), m_context(context) {}
    // Noted like any other call, so a caller that polls the fence shows up in the expected call
    // lists.
    u64 CompletedValue() override
    {
        m_context.Note("Fence::CompletedValue");
        return inner->CompletedValue();
    }
    bool Wait(u64 value, u64 timeoutNs) override
    {
        m_context.Note("Fence::Wait");
        return inner->Wait(value, timeoutNs);
    }

    Fence* inner;

private:
    RecordingContext& m_context;
};

// Owned by the RecordingQueue that made it. The buffers and textures it is given are the null back
// end's own objects and are forwarded as they are.
class RecordingTransferBatch final : public TransferBatch
{
public:
    RecordingTransferBatch(TransferBatch* inner, RecordingContext& context) : inner(inner), m_context(context) {}
    void WriteBuffer(Buffer* dst, u64 dstOffset, Span<u8 const> data) override
    {
        m_context.Note("TransferBatch::WriteBuffer");
        inner->WriteBuffer(dst, dstOffset, data);
    }
    void WriteTexture(Texture* dst, Span<u8 const> data, TextureDataLayout const& layout, Extent3D extent, u32 mipLevel,
                      u32 arrayLayer) override
    {
        m_context.Note("TransferBatch::WriteTexture");
        inner->WriteTexture(dst, data, layout, extent, mipLevel, arrayLayer);
    }
    Status Submit() override
    {
        m_context.Note("TransferBatch::Submit");
        return inner->Submit();
    }
    Status SubmitAsync(Fence* fence, u64 value) override
    {
        m_context.Note("TransferBatch::SubmitAsync");
        // The null batch must get the null back end's fence, not the recording one around it. A
        // missing fence, or one of the wrong type, is forwarded as null; the wrong type has failed
        // the test by then.
        RecordingFence* recorded = Expect<RecordingFence>(fence, "the fence of SubmitAsync");
        return inner->SubmitAsync(recorded != nullptr ? recorded->inner : nullptr, value);
    }
    void Reset() override
    {
        m_context.Note("TransferBatch::Reset");
        inner->Reset();
    }
    void Destroy() override
    {
        m_context.Note("TransferBatch::Destroy");
        inner->Destroy();
    }

    TransferBatch* inner;

private:
    RecordingContext& m_context;
};

// The plain getters forward without a note, so reading the format, size or current image does not
// change the recorded calls. Acquire, present and resize are noted.
class RecordingSwapChain final : public SwapChain
{
public:
    RecordingSwapChain(SwapChain* inner, RecordingContext& context) : inner(inner), m_context(context) {}
    TextureFormat Format() const override { return inner->Format(); }
    u32 Width() const override { return inner->Width(); }
    u32 Height() const override { return inner->Height(); }
    u32 BufferCount() const override { return inner->BufferCount(); }
    u32 CurrentImageIndex() const override { return inner->CurrentImageIndex(); }
    Status AcquireNextImage() override
    {
        m_context.Note("SwapChain::AcquireNextImage");
        // Checked after the note, so a scripted failure still counts as a call that reached the
        // back end.
        if (m_context.script.acquireResult != kStatusOk)
            return m_context.script.acquireResult;
        return inner->AcquireNextImage();
    }
    Texture* CurrentTexture() override { return inner->CurrentTexture(); }
    TextureView* CurrentTextureView() override { return inner->CurrentTextureView(); }
    TextureFormat AlternateViewFormat() const override { return inner->AlternateViewFormat(); }
    TextureView* CurrentAlternateTextureView() override { return inner->CurrentAlternateTextureView(); }
    u32 PreRotation() const override { return inner->PreRotation(); }
    // Defined below RecordingQueue, because the cast and the access to its inner queue need that
    // class to be complete.
    Status Present(Queue* queue) override;
    Status Resize(u32 width, u32 height) override
    {
        m_context.Note("SwapChain::Resize");
        return inner->Resize(width, height);
    }

    SwapChain* inner;
    // The queue of the last Present, as the recording object and not the inner one. It is null if
    // Present was given null or a queue of another type.
    Queue* presentedOn = nullptr;

private:
    RecordingContext& m_context;
};

// Remembers the arguments of the last submission as they arrived, then unwraps the fences and the
// swap chain for the null queue. The using declaration keeps other SubmitFrame overloads of the
// base visible, which the override below would otherwise hide.
class RecordingQueue final : public Queue
{
public:
    // The parameter hides the member of the same name, so the base class takes its type from the
    // argument before the member is set. The argument must not be null.
    RecordingQueue(Queue* inner, RecordingContext& context) : Queue(inner->Type()), inner(inner), m_context(context) {}
    using Queue::SubmitFrame;

    // The overloads are noted under different names, "Queue::Submit", "Queue::SubmitSignalled" and
    // "Queue::SubmitWaiting", so a test can tell which of them was taken.
    void Submit(Span<CommandBuffer* const> buffers) override
    {
        m_context.Note("Queue::Submit");
        // No fences are passed on, so this form of submission also resets lastWaits to empty and
        // lastSignal to null.
        keep(buffers, {}, nullptr);
        inner->Submit(buffers);
    }
    void Submit(Span<CommandBuffer* const> buffers, Fence* signalFence, u64 signalValue) override
    {
        m_context.Note("Queue::SubmitSignalled");
        keep(buffers, {}, signalFence);
        inner->Submit(buffers, innerOf(signalFence), signalValue);
    }
    void Submit(Span<CommandBuffer* const> buffers, Span<Fence* const> waitFences, Span<u64 const> waitValues,
                Fence* signalFence, u64 signalValue) override
    {
        m_context.Note("Queue::SubmitWaiting");
        keep(buffers, waitFences, signalFence);
        // The inner fences keep the order and number of the originals, so entry i still belongs to
        // waitValues[i]. A fence that cannot be unwrapped becomes a null entry instead of being
        // dropped, which would shift the later pairs.
        std::vector<Fence*> waits;
        for (Fence* fence : waitFences)
            waits.push_back(innerOf(fence));
        // The span points into the local vector, which lives until this call has returned.
        inner->Submit(buffers, Span<Fence* const>(waits.data(), waits.size()), waitValues, innerOf(signalFence),
                      signalValue);
    }
    void SubmitFrame(Span<CommandBuffer* const> buffers, SwapChain& swapChain, Span<Fence* const> waitFences,
                     Span<u64 const> waitValues, Fence* signalFence, u64 signalValue) override
    {
        m_context.Note("Queue::SubmitFrame");
        keep(buffers, waitFences, signalFence);
        // Stored before the forward call, and as the recording chain, so a test can compare it
        // with the object the device handed out.
        lastSwapChain = Expect<RecordingSwapChain>(&swapChain, "the swap chain of SubmitFrame");
        std::vector<Fence*> waits;
        for (Fence* fence : waitFences)
            waits.push_back(innerOf(fence));
        // A chain of the wrong type has already failed the test in Expect. There is then no inner
        // chain to pass by reference, so the null queue is not called.
        if (lastSwapChain != nullptr)
            inner->SubmitFrame(buffers, *lastSwapChain->inner, Span<Fence* const>(waits.data(), waits.size()),
                               waitValues, innerOf(signalFence), signalValue);
    }
    void WaitIdle() override
    {
        m_context.Note("Queue::WaitIdle");
        inner->WaitIdle();
    }
    // On success the queue keeps the recording batch and hands out a plain pointer; on failure the
    // out-parameter is null and the status of the null queue is returned.
    Status CreateTransferBatch(TransferBatch*& out) override
    {
        m_context.Note("Queue::CreateTransferBatch");
        TransferBatch* batch = nullptr;
        Status const status = inner->CreateTransferBatch(batch);
        // The vector holds unique pointers, so growing it moves the pointers and not the batches,
        // and pointers handed out earlier stay valid.
        out = status == kStatusOk
                  ? m_batches.emplace_back(std::make_unique<RecordingTransferBatch>(batch, m_context)).get()
                  : nullptr;
        return status;
    }
    void DestroyTransferBatch(TransferBatch*& batch) override
    {
        m_context.Note("Queue::DestroyTransferBatch");
        RecordingTransferBatch* recorded = Expect<RecordingTransferBatch>(batch, "the transfer batch");
        // Ownership is decided by address within this queue's own list, so a batch made by the
        // compute queue is not found when it is handed to the graphics queue.
        auto const found = std::find_if(m_batches.begin(), m_batches.end(),
                                        [recorded](auto const& owned) { return owned.get() == recorded; });
        if (found == m_batches.end())
            ADD_FAILURE() << "a transfer batch of another queue, or destroyed before, reached DestroyTransferBatch";
        else
        {
            // The inner batch goes first, because its pointer is stored in the recording batch
            // that the erase below deletes.
            inner->DestroyTransferBatch(recorded->inner);
            m_batches.erase(found);
        }
        // The caller's pointer is nulled on both paths, also after a reported failure.
        batch = nullptr;
    }
    f32 TimestampPeriod() const override { return inner->TimestampPeriod(); }
    // Forwarded without a note, like TimestampPeriod, so calibration does not appear in the
    // recorded calls.
    bool CalibrateTimestamps(u64& gpuTicks, u64& hostTime) override
    {
        return inner->CalibrateTimestamps(gpuTicks, hostTime);
    }

    Queue* inner;
    // Replaced by each submission, not added to. After submitting buffers A and B and then C, it
    // holds only C.
    std::vector<CommandBuffer*> lastBuffers;
    std::vector<Fence*> lastWaits;
    // The fence as it was handed in, before unwrapping; null after a submission without a signal
    // fence.
    Fence* lastSignal = nullptr;
    // Written only by SubmitFrame, so a later plain Submit leaves the value of the earlier frame
    // in place.
    RecordingSwapChain* lastSwapChain = nullptr;

private:
    // What the test leaves alive goes with the device.
    std::vector<std::unique_ptr<RecordingTransferBatch>> m_batches;
    // Turns a recording fence into the null back end's one. Null stays null, and a fence of
    // another type is reported and becomes null.
    Fence* innerOf(Fence* fence)
    {
        RecordingFence* recorded = Expect<RecordingFence>(fence, "a fence");
        return recorded != nullptr ? recorded->inner : nullptr;
    }
    // Runs before the forward call in each submission. It copies the pointers, since the spans
    // refer to the caller's storage, which may be gone when the test looks at them.
    void keep(Span<CommandBuffer* const> buffers, Span<Fence* const> waits, Fence* signal)
    {
        // Assigning replaces the whole list, so an empty submission leaves an empty list and not
        // the one before.
        lastBuffers.assign(buffers.begin(), buffers.end());
        // The real queues use every command buffer they are given.
        if (std::find(lastBuffers.begin(), lastBuffers.end(), nullptr) != lastBuffers.end())
            ADD_FAILURE() << "a null command buffer reached the inner queue";
        lastWaits.assign(waits.begin(), waits.end());
        lastSignal = signal;
        // Called for its check alone; the result is dropped. A wrong wait fence is reported here
        // and once more by innerOf when the caller unwraps it.
        for (Fence* fence : waits)
            Expect<RecordingFence>(fence, "a wait fence");
        Expect<RecordingFence>(signal, "the signal fence");
    }

    RecordingContext& m_context;
};

// Has to be inline, as it is defined in a header outside its class and may be included by several
// sources.
inline Status RecordingSwapChain::Present(Queue* queue)
{
    m_context.Note("SwapChain::Present");
    RecordingQueue* recorded = Expect<RecordingQueue>(queue, "the present queue");
    // Expect gives null for a queue of the wrong type, so such a queue is not remembered, and the
    // null swap chain below is given null in its place.
    presentedOn = recorded;
    return inner->Present(recorded != nullptr ? recorded->inner : nullptr);
}

// The draw commands passes and bundles share, noted under the object's prefix
// ("RenderPass::Draw", "Bundle::Draw").
template <class Interface>
class RecordingDrawCommands : public Interface
{
public:
    // The inner object is not a parameter: the derived class or the owning encoder sets it
    // afterwards, and this has to happen before the first command.
    RecordingDrawCommands(RecordingContext& context, char const* prefix) : m_context(context), m_prefix(prefix) {}
    // Each command names itself to in, which notes the call and returns the inner object, so the
    // note is in the list before the null back end does anything.
    void SetPipeline(RenderPipeline* pipeline) override { in("SetPipeline").SetPipeline(pipeline); }
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> offsets) override
    {
        in("SetBindGroup").SetBindGroup(index, group, offsets);
    }
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override
    {
        in("SetPushConstants").SetPushConstants(stages, offset, size, data);
    }
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override
    {
        in("SetVertexBuffer").SetVertexBuffer(slot, buffer, offset);
    }
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override
    {
        in("SetIndexBuffer").SetIndexBuffer(buffer, format, offset);
    }
    void Draw(u32 vertices, u32 instances, u32 firstVertex, u32 firstInstance) override
    {
        in("Draw").Draw(vertices, instances, firstVertex, firstInstance);
    }
    void DrawIndexed(u32 indices, u32 instances, u32 firstIndex, i32 baseVertex, u32 firstInstance) override
    {
        in("DrawIndexed").DrawIndexed(indices, instances, firstIndex, baseVertex, firstInstance);
    }
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override
    {
        in("DrawIndirect").DrawIndirect(buffer, offset, drawCount, stride);
    }
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override
    {
        in("DrawIndexedIndirect").DrawIndexedIndirect(buffer, offset, drawCount, stride);
    }

    // Null until it is set from outside or by a derived constructor; in dereferences it without a
    // check.
    Interface* inner = nullptr;

protected:
    // Notes the call and hands back the null back end's object that takes it.
    Interface& in(char const* call)
    {
        // The prefix and the name are joined into one entry: "Bundle::" and "Draw" become
        // "Bundle::Draw".
        m_context.Note(m_prefix + call);
        return *inner;
    }

    RecordingContext& m_context;

private:
    // A std::string and not a character pointer, so that the sum in in() builds a string; two
    // character pointers cannot be added.
    std::string m_prefix;
};

// Owned by the encoder or the pool that created it, and kept there after Finish.
class RecordingBundleEncoder final : public RecordingDrawCommands<RenderBundleEncoder>
{
public:
    RecordingBundleEncoder(RenderBundleEncoder* encoder, RecordingContext& context)
        : RecordingDrawCommands(context, "Bundle::")
    {
        // Set in the body because inner is a member of the base, which a derived class cannot name
        // in its initialiser list.
        inner = encoder;
    }
    RenderBundle* Finish() override
    {
        m_context.Note("Bundle::Finish");
        // The bundle is the null back end's own object and gets no recording object around it,
        // which is why ExecuteBundles expects that type.
        return m_context.script.bundleFinishFails ? nullptr : inner->Finish();
    }
};

// Lives inside the recording command encoder, which reuses it for each render pass and only
// exchanges the inner pass.
class RecordingRenderPass final : public RecordingDrawCommands<RenderPassEncoder>, public MeshShaderPassExt
{
public:
    explicit RecordingRenderPass(RecordingContext& context) : RecordingDrawCommands(context, "RenderPass::") {}
    // Hands out this object through its second base, so mesh commands come back here and are noted
    // under the same "RenderPass::" prefix as the draws.
    MeshShaderPassExt* AsMeshShaderExt() override { return m_context.script.noMeshShaders ? nullptr : this; }
    void SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) override
    {
        in("SetViewport").SetViewport(x, y, width, height, minDepth, maxDepth);
    }
    void SetScissor(i32 x, i32 y, u32 width, u32 height) override { in("SetScissor").SetScissor(x, y, width, height); }
    void SetBlendConstant(f32 r, f32 g, f32 b, f32 a) override { in("SetBlendConstant").SetBlendConstant(r, g, b, a); }
    void SetStencilReference(u32 reference) override { in("SetStencilReference").SetStencilReference(reference); }
    void ExecuteBundles(Span<RenderBundle* const> bundles) override
    {
        // Noted directly instead of through in, since the bundles are stored and checked between
        // the note and the forward call.
        m_context.Note("RenderPass::ExecuteBundles");
        // Copied because the span refers to the caller's array, which need not outlive the call.
        lastBundles.assign(bundles.begin(), bundles.end());
        // Bundles carry no recording object, so the check is for the null back end's type: a
        // bundle still wrapped by the layer fails the cast and the test.
        for (RenderBundle* bundle : bundles)
            Expect<null::NullRenderBundle>(bundle, "a bundle");
        inner->ExecuteBundles(bundles);
    }
    void WriteTimestamp(QuerySet* set, u32 index) override { in("WriteTimestamp").WriteTimestamp(set, index); }
    void BeginOcclusionQuery(QuerySet* set, u32 index) override
    {
        in("BeginOcclusionQuery").BeginOcclusionQuery(set, index);
    }
    void EndOcclusionQuery(QuerySet* set, u32 index) override { in("EndOcclusionQuery").EndOcclusionQuery(set, index); }
    void End() override { in("End").End(); }

    // Forwarded through the extension of the inner pass, which has to offer one: the pointer is
    // used unchecked. The script flag has no say here, as it only affects this object's own
    // AsMeshShaderExt.
    void SetMeshPipeline(MeshPipeline* pipeline) override
    {
        in("SetMeshPipeline").AsMeshShaderExt()->SetMeshPipeline(pipeline);
    }
    void DrawMeshTasks(u32 x, u32 y, u32 z) override { in("DrawMeshTasks").AsMeshShaderExt()->DrawMeshTasks(x, y, z); }
    void DrawMeshTasksIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override
    {
        in("DrawMeshTasksIndirect").AsMeshShaderExt()->DrawMeshTasksIndirect(buffer, offset, drawCount, stride);
    }
    void DrawMeshTasksIndirectCount(Buffer* buffer, u64 offset, Buffer* countBuffer, u64 countOffset, u32 maxDrawCount,
                                    u32 stride) override
    {
        in("DrawMeshTasksIndirectCount")
            .AsMeshShaderExt()
            ->DrawMeshTasksIndirectCount(buffer, offset, countBuffer, countOffset, maxDrawCount, stride);
    }

    // The bundles of the last ExecuteBundles. As the pass object is reused, the list carries over
    // into the next pass until bundles are executed again.
    std::vector<RenderBundle*> lastBundles;
};

// Has no stored prefix: each command passes its full name, such as "ComputePass::Dispatch". Like
// the render pass, it is a member of its encoder and is reused for each compute pass.
class RecordingComputePass final : public ComputePassEncoder
{
public:
    explicit RecordingComputePass(RecordingContext& context) : m_context(context) {}
    void SetPipeline(ComputePipeline* pipeline) override { in("ComputePass::SetPipeline").SetPipeline(pipeline); }
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> offsets) override
    {
        in("ComputePass::SetBindGroup").SetBindGroup(index, group, offsets);
    }
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override
    {
        in("ComputePass::SetPushConstants").SetPushConstants(stages, offset, size, data);
    }
    void Dispatch(u32 x, u32 y, u32 z) override { in("ComputePass::Dispatch").Dispatch(x, y, z); }
    void DispatchIndirect(Buffer* buffer, u64 offset) override
    {
        in("ComputePass::DispatchIndirect").DispatchIndirect(buffer, offset);
    }
    void ComputeBarrier() override { in("ComputePass::ComputeBarrier").ComputeBarrier(); }
    void WriteTimestamp(QuerySet* set, u32 index) override
    {
        in("ComputePass::WriteTimestamp").WriteTimestamp(set, index);
    }
    void End() override { in("ComputePass::End").End(); }

    // Null until BeginComputePass sets it; commands sent before that would dereference null.
    ComputePassEncoder* inner = nullptr;

private:
    void note(char const* call) { m_context.Note(call); }
    // Notes the call and hands back the null back end's object that takes it.
    ComputePassEncoder& in(char const* call)
    {
        m_context.Note(call);
        return *inner;
    }
    RecordingContext& m_context;
};

// One object serves both interfaces. Its own commands are noted as "Encoder::" and those of the
// extension as "RayTracing::", so the lists show through which interface a call came.
class RecordingCommandEncoder final : public CommandEncoder, public RayTracingEncoderExt
{
public:
    // The pass objects are built with the context alone; their inner passes come later, when a
    // pass begins.
    RecordingCommandEncoder(CommandEncoder* inner, RecordingContext& context)
        : inner(inner), m_context(context), m_pass(context), m_compute(context)
    {
    }

    // Null makes the caller see an encoder without ray tracing; otherwise the caller gets this
    // same object through its second base.
    RayTracingEncoderExt* AsRayTracingExt() override { return m_context.script.noRayTracing ? nullptr : this; }
    RenderPassEncoder* BeginRenderPass(RenderPassDesc const& desc) override
    {
        note("Encoder::BeginRenderPass");
        // The inner pass is exchanged before the pointer is handed out, so the first command
        // already goes to the new pass.
        m_pass.inner = inner->BeginRenderPass(desc);
        // The address is the same for each render pass of this encoder, so a pointer kept from an
        // earlier pass sends its commands to the latest one.
        return &m_pass;
    }
    ComputePassEncoder* BeginComputePass(StringView label) override
    {
        note("Encoder::BeginComputePass");
        m_compute.inner = inner->BeginComputePass(label);
        return &m_compute;
    }
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override
    {
        note("Encoder::CreateRenderBundleEncoder");
        // The encoder keeps its bundle encoders until it is destroyed itself, so the plain
        // pointers handed out stay valid that long, however many more are created.
        m_bundleEncoders.push_back(
            std::make_unique<RecordingBundleEncoder>(inner->CreateRenderBundleEncoder(desc), m_context));
        return m_bundleEncoders.back().get();
    }
    void Barrier(BarrierGroup const& group) override { in("Encoder::Barrier").Barrier(group); }
    void CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size) override
    {
        in("Encoder::CopyBufferToBuffer").CopyBufferToBuffer(src, srcOffset, dst, dstOffset, size);
    }
    void CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region) override
    {
        in("Encoder::CopyBufferToTexture").CopyBufferToTexture(src, dst, region);
    }
    void CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region) override
    {
        in("Encoder::CopyTextureToBuffer").CopyTextureToBuffer(src, dst, region);
    }
    void CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region) override
    {
        in("Encoder::CopyTextureToTexture").CopyTextureToTexture(src, dst, region);
    }
    void Blit(Texture* src, Texture* dst) override { in("Encoder::Blit").Blit(src, dst); }
    void GenerateMipmaps(Texture* texture) override { in("Encoder::GenerateMipmaps").GenerateMipmaps(texture); }
    void ResolveTexture(Texture* src, Texture* dst) override { in("Encoder::ResolveTexture").ResolveTexture(src, dst); }
    void ResetQuerySet(QuerySet* set, u32 first, u32 count) override
    {
        in("Encoder::ResetQuerySet").ResetQuerySet(set, first, count);
    }
    void WriteTimestamp(QuerySet* set, u32 index) override { in("Encoder::WriteTimestamp").WriteTimestamp(set, index); }
    void BeginPipelineStatisticsQuery(QuerySet* set, u32 index) override
    {
        in("Encoder::BeginPipelineStatisticsQuery").BeginPipelineStatisticsQuery(set, index);
    }
    void EndPipelineStatisticsQuery(QuerySet* set, u32 index) override
    {
        in("Encoder::EndPipelineStatisticsQuery").EndPipelineStatisticsQuery(set, index);
    }
    void ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset) override
    {
        in("Encoder::ResolveQuerySet").ResolveQuerySet(set, first, count, dst, dstOffset);
    }
    void BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override
    {
        in("Encoder::BeginDebugLabel").BeginDebugLabel(name, r, g, b, a);
    }
    void EndDebugLabel() override { in("Encoder::EndDebugLabel").EndDebugLabel(); }
    void InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override
    {
        in("Encoder::InsertDebugLabel").InsertDebugLabel(name, r, g, b, a);
    }
    // Returns the null back end's command buffer without a wrapper. RecordingQueue can therefore
    // forward command buffers unchanged, while it has to unwrap fences.
    CommandBuffer* Finish() override
    {
        note("Encoder::Finish");
        return inner->Finish();
    }

    void BuildBottomLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset,
                                     Span<AccelStructGeometryTriangles const> triangles,
                                     Span<AccelStructGeometryAABBs const> boxes) override
    {
        note("RayTracing::BuildBottomLevelAccelStruct");
        // The inner encoder is asked for its extension, not this object, so the noRayTracing
        // switch cannot make this pointer null.
        inner->AsRayTracingExt()->BuildBottomLevelAccelStruct(dst, scratch, scratchOffset, triangles, boxes);
    }
    void BuildTopLevelAccelStruct(AccelStruct* dst, Buffer* scratch, u64 scratchOffset, Buffer* instances,
                                  u64 instancesOffset, u32 instanceCount) override
    {
        note("RayTracing::BuildTopLevelAccelStruct");
        inner->AsRayTracingExt()->BuildTopLevelAccelStruct(dst, scratch, scratchOffset, instances, instancesOffset,
                                                           instanceCount);
    }
    void SetRayTracingPipeline(RayTracingPipeline* pipeline) override
    {
        in("RayTracing::SetRayTracingPipeline").AsRayTracingExt()->SetRayTracingPipeline(pipeline);
    }
    // This is the extension's SetBindGroup; those of the render and compute passes are noted as
    // "RenderPass::SetBindGroup" and "ComputePass::SetBindGroup".
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> offsets) override
    {
        in("RayTracing::SetBindGroup").AsRayTracingExt()->SetBindGroup(index, group, offsets);
    }
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override
    {
        in("RayTracing::SetPushConstants").AsRayTracingExt()->SetPushConstants(stages, offset, size, data);
    }
    void TraceRays(Buffer* raygen, u64 raygenOffset, u64 raygenStride, Buffer* miss, u64 missOffset, u64 missStride,
                   Buffer* hit, u64 hitOffset, u64 hitStride, u32 width, u32 height, u32 depth) override
    {
        note("RayTracing::TraceRays");
        inner->AsRayTracingExt()->TraceRays(raygen, raygenOffset, raygenStride, miss, missOffset, missStride, hit,
                                            hitOffset, hitStride, width, height, depth);
    }

    CommandEncoder* inner;

private:
    void note(char const* call) { m_context.Note(call); }
    // Notes the call and hands back the null back end's object that takes it.
    CommandEncoder& in(char const* call)
    {
        m_context.Note(call);
        return *inner;
    }
    RecordingContext& m_context;
    // A member and not an allocation, so its address is fixed for the life of the encoder and it
    // is gone once the encoder is destroyed.
    RecordingRenderPass m_pass;
    RecordingComputePass m_compute;
    std::vector<std::unique_ptr<RecordingBundleEncoder>> m_bundleEncoders;
};

// Owns the recording encoders it makes and releases each with its inner one in DestroyEncoder. The
// device's release function deletes the pool and with it whatever recording objects are left.
class RecordingCommandPool final : public CommandPool
{
public:
    RecordingCommandPool(CommandPool* inner, RecordingContext& context) : inner(inner), m_context(context) {}
    Status CreateEncoder(CommandEncoder*& out) override
    {
        m_context.Note("CommandPool::CreateEncoder");
        CommandEncoder* encoder = nullptr;
        Status const status = inner->CreateEncoder(encoder);
        // The status is looked at first: on failure no recording encoder is made, the
        // out-parameter becomes null, and the null pool's status is passed on.
        out = status == kStatusOk ? m_encoders.emplace_back(new RecordingCommandEncoder(encoder, m_context)).get()
                                  : nullptr;
        return status;
    }
    void DestroyEncoder(CommandEncoder*& encoder) override
    {
        m_context.Note("CommandPool::DestroyEncoder");
        RecordingCommandEncoder* recorded = Expect<RecordingCommandEncoder>(encoder, "the encoder");
        // Compares addresses against this pool's encoders only, so an encoder made by another pool
        // is reported as a failure and its inner encoder is left alone.
        auto const found = std::find_if(m_encoders.begin(), m_encoders.end(),
                                        [recorded](auto const& owned) { return owned.get() == recorded; });
        if (found == m_encoders.end())
            ADD_FAILURE() << "an encoder of another pool, or destroyed before, reached CommandPool::DestroyEncoder";
        else
        {
            // The inner pointer lives in the recording encoder, so it has to be used before the
            // erase below deletes that object.
            inner->DestroyEncoder((*found)->inner);
            m_encoders.erase(found);
        }
        encoder = nullptr;
    }
    void Reset() override
    {
        m_context.Note("CommandPool::Reset");
        // Pointers from this pool's CreateRenderBundleEncoder are invalid after a reset. Command
        // encoders are not dropped here: they stay in their list until DestroyEncoder or the end
        // of the pool.
        m_bundleEncoders.clear();
        inner->Reset();
    }
    // Bundle encoders made here belong to the pool and last until its next reset, unlike those
    // made by a command encoder, which last as long as that encoder.
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override
    {
        m_context.Note("CommandPool::CreateRenderBundleEncoder");
        m_bundleEncoders.push_back(
            std::make_unique<RecordingBundleEncoder>(inner->CreateRenderBundleEncoder(desc), m_context));
        return m_bundleEncoders.back().get();
    }

    CommandPool* inner;

private:
    RecordingContext& m_context;
    std::vector<std::unique_ptr<RecordingCommandEncoder>> m_encoders;
    std::vector<std::unique_ptr<RecordingBundleEncoder>> m_bundleEncoders;
};

// Keeps its entries, which the null back end's layouts do not.
class RecordingBindGroupLayout final : public BindGroupLayout
{
public:
    // The entries are copied, since the span in the descriptor refers to storage of the caller.
    RecordingBindGroupLayout(BindGroupLayout* inner, Span<BindGroupLayoutEntry const> entries)
        : inner(inner), entries(entries.begin(), entries.end())
    {
    }
    // The span points into this object's own vector and is valid only while the layout lives.
    Span<BindGroupLayoutEntry const> Entries() const override { return {entries.data(), entries.size()}; }

    BindGroupLayout* inner;
    std::vector<BindGroupLayoutEntry> entries;
};

// Creation goes through live or wrapped, which file a release function under the object's address;
// destruction goes through destroy, which looks the address up, runs that function and removes it.
// An object that was never made here, or was destroyed before, is therefore noticed. The queues
// are members, so they need no entry and live as long as the device.
class RecordingDevice final : public Device
{
public:
    // Takes the queue at index 0 of each type from the null device; the initialisers use the
    // parameter inner, and the queues' constructors read its type at once, so none of the three
    // may be null.
    RecordingDevice(Device* inner, RecordingContext& context)
        : inner(inner), m_context(context), m_graphics(inner->GetQueue(QueueType::Graphics, 0), context),
          m_compute(inner->GetQueue(QueueType::Compute, 0), context),
          m_transfer(inner->GetQueue(QueueType::Transfer, 0), context)
    {
        // The whole set is copied first and one limit changed after it; the other way round, the
        // copy would overwrite the 7.
        m_features = inner->EnabledFeatures();
        m_features.maxBindGroups = 7;
        m_deviceValue = 9;
        // The device reports itself as WebGPU although the null back end does the work, so code
        // that branches on the type takes its WebGPU path.
        m_backendType = DeviceBackend::WebGPU;
    }

    ShaderFormat PreferredShaderFormat() const override { return inner->PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return inner->NeedsClipSpaceYFlip(); }
    Queue* GetQueue(QueueType type, u32 index) override
    {
        note("Device::GetQueue");
        // Only index 0 exists for each type. The call has been noted by then, so a request for
        // index 1 shows in the list and returns null.
        if (index != 0)
            return nullptr;
        switch (type)
        {
        case QueueType::Compute:
            return &m_compute;
        case QueueType::Transfer:
            return &m_transfer;
        // Graphics and any type not named above get the graphics queue.
        default:
            return &m_graphics;
        }
    }
    u32 GetQueueCount(QueueType type) override { return inner->GetQueueCount(type); }
    FormatSupport GetFormatSupport(TextureFormat format) override { return inner->GetFormatSupport(format); }
    DeviceCounterSnapshot Counters() const override { return inner->Counters(); }
    bool MemoryBudget(u64& budget, u64& usage) const override { return inner->MemoryBudget(budget, usage); }
    u32 QueryResultSize(QueryType type) const override { return inner->QueryResultSize(type); }
    PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return inner->DecodePipelineStatistics(data);
    }

    ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) override
    {
        note("Device::CreateBuffer");
        // The order in which the arguments are evaluated does not matter: live takes out by
        // reference and reads it in its body, after the null device has filled it.
        return live(inner->CreateBuffer(desc, out), out, &Device::DestroyBuffer);
    }
    ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) override
    {
        note("Device::CreateTexture");
        return live(inner->CreateTexture(desc, out), out, &Device::DestroyTexture);
    }
    ErrorCode CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out) override
    {
        note("Device::CreateTextureView");
        return live(inner->CreateTextureView(texture, desc, out), out, &Device::DestroyTextureView);
    }
    ErrorCode CreateSampler(SamplerDesc const& desc, Sampler*& out) override
    {
        note("Device::CreateSampler");
        return live(inner->CreateSampler(desc, out), out, &Device::DestroySampler);
    }
    ErrorCode CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out) override
    {
        note("Device::CreateShaderModule");
        return live(inner->CreateShaderModule(desc, out), out, &Device::DestroyShaderModule);
    }
    ErrorCode CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out) override
    {
        note("Device::CreateBindGroupLayout");
        // The null layout goes into a local first, so the caller never sees it: wrapped puts the
        // recording layout into out.
        BindGroupLayout* layout = nullptr;
        ErrorCode const result = inner->CreateBindGroupLayout(desc, layout);
        // The entries are the extra constructor argument here; pools, fences and swap chains pass
        // the context in that place.
        return wrapped<RecordingBindGroupLayout>(result, layout, out, &Device::DestroyBindGroupLayout, desc.entries);
    }
    ErrorCode CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out) override
    {
        note("Device::CreateBindGroup");
        return live(inner->CreateBindGroup(desc, out), out, &Device::DestroyBindGroup);
    }
    ErrorCode CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out) override
    {
        note("Device::CreatePipelineLayout");
        return live(inner->CreatePipelineLayout(desc, out), out, &Device::DestroyPipelineLayout);
    }
    ErrorCode CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out) override
    {
        note("Device::CreatePipelineCache");
        return live(inner->CreatePipelineCache(desc, out), out, &Device::DestroyPipelineCache);
    }
    ErrorCode CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out) override
    {
        note("Device::CreateRenderPipeline");
        return live(inner->CreateRenderPipeline(desc, out), out, &Device::DestroyRenderPipeline);
    }
    ErrorCode CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out) override
    {
        note("Device::CreateComputePipeline");
        return live(inner->CreateComputePipeline(desc, out), out, &Device::DestroyComputePipeline);
    }
    ErrorCode CreateCommandPool(QueueType type, CommandPool*& out) override
    {
        note("Device::CreateCommandPool");
        CommandPool* pool = nullptr;
        ErrorCode const result = inner->CreateCommandPool(type, pool);
        return wrapped<RecordingCommandPool>(result, pool, out, &Device::DestroyCommandPool, m_context);
    }
    ErrorCode CreateFence(u64 initialValue, Fence*& out) override
    {
        note("Device::CreateFence");
        Fence* fence = nullptr;
        ErrorCode const result = inner->CreateFence(initialValue, fence);
        return wrapped<RecordingFence>(result, fence, out, &Device::DestroyFence, m_context);
    }
    ErrorCode CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out) override
    {
        note("Device::CreateQuerySet");
        return live(inner->CreateQuerySet(desc, out), out, &Device::DestroyQuerySet);
    }
    // The surface comes from the null back end without a wrapper and is forwarded as it is; only
    // the resulting chain gets a recording object.
    ErrorCode CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out) override
    {
        note("Device::CreateSwapChain");
        SwapChain* chain = nullptr;
        ErrorCode const result = inner->CreateSwapChain(surface, desc, chain);
        return wrapped<RecordingSwapChain>(result, chain, out, &Device::DestroySwapChain, m_context);
    }

    // The caller's pointer is passed by reference through the shared helper, which nulls it.
    void DestroyBuffer(Buffer*& object) override { destroy("Device::DestroyBuffer", object); }
    void DestroyTexture(Texture*& object) override { destroy("Device::DestroyTexture", object); }
    void DestroyTextureView(TextureView*& object) override { destroy("Device::DestroyTextureView", object); }
    void DestroySampler(Sampler*& object) override { destroy("Device::DestroySampler", object); }
    void DestroyShaderModule(ShaderModule*& object) override { destroy("Device::DestroyShaderModule", object); }
    void DestroyBindGroupLayout(BindGroupLayout*& object) override
    {
        destroy("Device::DestroyBindGroupLayout", object);
    }
    void DestroyBindGroup(BindGroup*& object) override { destroy("Device::DestroyBindGroup", object); }
    void DestroyPipelineLayout(PipelineLayout*& object) override { destroy("Device::DestroyPipelineLayout", object); }
    void DestroyPipelineCache(PipelineCache*& object) override { destroy("Device::DestroyPipelineCache", object); }
    void DestroyRenderPipeline(RenderPipeline*& object) override { destroy("Device::DestroyRenderPipeline", object); }
    void DestroyComputePipeline(ComputePipeline*& object) override
    {
        destroy("Device::DestroyComputePipeline", object);
    }
    void DestroyCommandPool(CommandPool*& object) override { destroy("Device::DestroyCommandPool", object); }
    void DestroyFence(Fence*& object) override { destroy("Device::DestroyFence", object); }
    void DestroyQuerySet(QuerySet*& object) override { destroy("Device::DestroyQuerySet", object); }
    void DestroySwapChain(SwapChain*& object) override { destroy("Device::DestroySwapChain", object); }
    void DestroySurface(Surface*& surface) override
    {
        // Surfaces are made by the back end and not by this device, so they have no entry in
        // m_live. They go straight to the null device without the ownership check.
        note("Device::DestroySurface");
        inner->DestroySurface(surface);
    }

    // The null device has no extensions; these stand in for a device that has.
    ErrorCode CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out) override
    {
        note("Device::CreateMeshPipeline");
        auto* pipeline = new MeshPipelineStandIn(desc.layout);
        out = pipeline;
        m_live[out] = [pipeline] { delete pipeline; };
        return ErrorCode::Ok;
    }
    void DestroyMeshPipeline(MeshPipeline*& object) override { destroy("Device::DestroyMeshPipeline", object); }
    // No create function here files acceleration structures or ray tracing pipelines, so any
    // non-null one that arrives counts as unknown and fails the test.
    void DestroyAccelStruct(AccelStruct*& object) override { destroy("Device::DestroyAccelStruct", object); }
    void DestroyRayTracingPipeline(RayTracingPipeline*& object) override
    {
        destroy("Device::DestroyRayTracingPipeline", object);
    }

    bool IsLost() override { return inner->IsLost(); }
    int WaitIdle() override
    {
        note("Device::WaitIdle");
        return inner->WaitIdle();
    }
    void Destroy() override
    {
        note("Device::Destroy");
        // The hook runs while the objects still alive are filed and the null device still works,
        // so it can look at the state from before the teardown.
        if (m_context.script.onDeviceDestroy)
            m_context.script.onDeviceDestroy();
        // What the test left alive goes with the device, as on a real one.
        for (auto& [object, release] : m_live)
            release();
        // The release functions call into the null device, so they have to run before it is
        // destroyed below. They run in the order of the addresses in the map, not in the order of
        // creation.
        m_live.clear();
        inner->Destroy();
        // The device must have been made with new, as CreateDevice does, and no member may be
        // touched after this line.
        delete this;
    }

    Device* inner;
    // Destroys of objects this device never made or already destroyed.
    int unknownDestroys = 0;

private:
    struct MeshPipelineStandIn final : MeshPipeline
    {
        using MeshPipeline::MeshPipeline;
    };

    void note(char const* call) { m_context.Note(call); }

    // Files an object that the null device made and that goes out without a wrapper. The result is
    // passed through, so a create function can return this call directly.
    template <class Object>
    ErrorCode live(ErrorCode result, Object* const& made, void (Device::*destroy)(Object*&))
    {
        // Failed creations and null objects are not filed. The lambda holds its own copy of the
        // pointer and is mutable because the inner destroy function takes the pointer by non-const
        // reference.
        if (result == ErrorCode::Ok && made != nullptr)
            m_live[made] = [this, object = made, destroy]() mutable { (inner->*destroy)(object); };
        return result;
    }

    // Hands out a recording object around what the null device made.
    template <class Recorded, class Object, class Extra>
    ErrorCode wrapped(ErrorCode result, Object* made, Object*& out, void (Device::*destroy)(Object*&), Extra&& extra)
    {
        // Nulled before the result is looked at, so a failed creation leaves no stale pointer with
        // the caller.
        out = nullptr;
        if (result != ErrorCode::Ok || made == nullptr)
            return result;
        // The extra argument is forwarded as it came: the context stays a reference, and the
        // layout entries arrive as a span that the layout copies.
        auto* recorded = new Recorded(made, static_cast<Extra&&>(extra));
        out = recorded;
        // Filed under the interface pointer, which is the address destroy gets back later. The
        // release destroys the inner object first, because its pointer is stored in the recording
        // one.
        m_live[out] = [this, recorded, destroy]
        {
            (inner->*destroy)(recorded->inner);
            delete recorded;
        };
        return result;
    }

    template <class Object>
    void destroy(char const* call, Object*& object)
    {
        // Noted before the null check, so destroying a null pointer still appears in the calls,
        // though nothing else happens.
        note(call);
        if (object == nullptr)
            return;
        // Only the address is compared and the object is not dereferenced, so the lookup also
        // works for a pointer whose object is already gone.
        auto const found = m_live.find(object);
        if (found == m_live.end())
        {
            // The count goes up along with the failure, so a test can also read how many such
            // destroys there were.
            ++unknownDestroys;
            ADD_FAILURE() << call << " was handed an object this device does not hold";
        }
        else
        {
            // Run before the erase, which would destroy the very function being called. Erasing
            // afterwards lets a new object at the same address be filed again.
            found->second();
            m_live.erase(found);
        }
        object = nullptr;
    }

    RecordingContext& m_context;
    RecordingQueue m_graphics;
    RecordingQueue m_compute;
    RecordingQueue m_transfer;
    // The keys are addresses of live objects of all types; the values know how to release them. An
    // entry is present exactly from creation to destruction.
    std::map<void const*, std::function<void()>> m_live;
};

// Owned by RecordingBackend. The devices it makes are not owned by it; they delete themselves in
// their Destroy.
class RecordingAdapter final : public Adapter
{
public:
    RecordingAdapter(Adapter* inner, RecordingContext& context) : inner(inner), m_context(context) {}
    void GetInfo(AdapterInfo& out) override
    {
        m_context.Note("Adapter::GetInfo");
        inner->GetInfo(out);
    }
    ErrorCode CreateDevice(DeviceDesc const& desc, Device*& out) override
    {
        m_context.Note("Adapter::CreateDevice");
        // Nulled first, so both the scripted failure and one from the null adapter leave the
        // caller with null.
        out = nullptr;
        if (m_context.script.createDeviceFails)
            return ErrorCode::NotSupported;
        Device* device = nullptr;
        ErrorCode const result = inner->CreateDevice(desc, device);
        // The device is wrapped only on success, since the constructor of RecordingDevice asks the
        // null device for its queues right away.
        if (result == ErrorCode::Ok)
            out = new RecordingDevice(device, m_context);
        return result;
    }

    Adapter* inner;

private:
    RecordingContext& m_context;
};

// The entry point a test hands to the code above it. It offers exactly one adapter, the recording
// one, and deletes itself in Destroy, so it has to be created with new.
class RecordingBackend final : public Backend
{
public:
    explicit RecordingBackend(RecordingContext& context) : m_context(context)
    {
        null::CreateNullBackend(m_inner, core::DefaultAllocator());
        // Takes the first adapter of the null back end, which must have at least one. The inner
        // back end is asked directly, so this enumeration is not noted and a new context starts
        // with no calls.
        m_adapter = std::make_unique<RecordingAdapter>(m_inner->EnumerateAdapters()[0], context);
        m_adapters[0] = m_adapter.get();
        m_initialized = true;
    }

    Span<Adapter* const> EnumerateAdapters() override
    {
        m_context.Note("Backend::EnumerateAdapters");
        // The span refers to the member array, so it stays valid as long as the back end.
        // Uninitialised, the caller gets an empty span and so has no adapter to make a device
        // from.
        return m_initialized ? Span<Adapter* const>(m_adapters, 1) : Span<Adapter* const>();
    }
    ErrorCode CreateSurface(void* window, void* display, Surface*& out, SurfacePlatform platform) override
    {
        m_context.Note("Backend::CreateSurface");
        // The surface goes out without a wrapper, which is why the device can hand it back to the
        // null device unchanged.
        return m_inner->CreateSurface(window, display, out, platform);
    }
    void Destroy() override
    {
        m_context.Note("Backend::Destroy");
        // The null back end goes first; deleting this object then frees the recording adapter,
        // which holds only a plain pointer to the inner one and does not use it on the way out.
        m_inner->Destroy();
        delete this;
    }

    // The constructor sets the flag to true; passing false makes EnumerateAdapters return an empty
    // span from then on, and passing true brings the adapter back.
    void SetInitialized(bool initialized) noexcept { m_initialized = initialized; }

private:
    RecordingContext& m_context;
    Backend* m_inner = nullptr;
    std::unique_ptr<RecordingAdapter> m_adapter;
    // Backing storage for the span of EnumerateAdapters; the object itself is owned by m_adapter.
    Adapter* m_adapters[1] = {};
};

} // namespace foundation::rhi::validation::testing
