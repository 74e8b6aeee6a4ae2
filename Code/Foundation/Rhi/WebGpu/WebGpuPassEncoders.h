/*
 * Declares the recorders for render passes, compute passes and render bundles. An encoder is
 * constructed with just an allocator and is then pointed at a live WebGPU encoder, by Begin for
 * passes and by Initialize for bundles. Each owns a PushConstantGate, which stands between setting
 * push constants and the draw or dispatch that reads them. Passes take a pointer to the device
 * counters, whereas a bundle encoder keeps its own counts, and a finished bundle carries such
 * counts with its handle.
 */
#pragma once
// Recording inside a render pass, a compute pass or a render bundle: each
// command goes to the matching WebGPU entry point, push constants go through
// immediates or the emulator, multi-draw indirect calls become loops and
// scissors are clamped to the render area.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

namespace foundation::rhi::webgpu
{

// Bundle handles are handed to WebGPU this many at a time.
inline constexpr usize kBundleGroupSize = 16;

class WebGpuRenderBundle final : public RenderBundle
{
public:
    // Stores the handle without adding a reference, so the bundle takes over the one the caller
    // held.
    void Adopt(WebGpuApi const* api, WGPURenderBundle handle, RecordedCounts const& counts) noexcept
    {
        m_api = api;
        m_handle = handle;
        m_counts = counts;
    }
    WGPURenderBundle Handle() const noexcept { return m_handle; }
    RecordedCounts const& Counts() const noexcept { return m_counts; }
    void Release();

private:
    WebGpuApi const* m_api = nullptr;
    WGPURenderBundle m_handle = nullptr;
    RecordedCounts m_counts;
};

// What the pass encoders share: the emulator and the one message when push
// constants could not be delivered.
class PushConstantGate
{
public:
    explicit PushConstantGate(core::IAllocator& allocator) noexcept : emulator(allocator) {}
    void Begin(WebGpuApi const* api, WGPUDevice device)
    {
        emulator.Begin(api, device);
        // Clears the flag so that a failure reported in an earlier pass does not silence the
        // message in this one.
        m_reported = false;
    }
    // True when the draw may go ahead; `bind` binds the emulator's group.
    template <class Bind>
    bool Ready(Bind&& bind);

    // Public, so the owning encoder can work with the emulator directly as well as through Ready.
    PushConstantEmulator emulator;

private:
    bool m_reported = false;
};

class WebGpuRenderPassEncoder final : public RenderPassEncoder
{
public:
    explicit WebGpuRenderPassEncoder(core::IAllocator& allocator) noexcept : m_gate(allocator) {}

    // The pass must already be open in WebGPU. Width and height give the area that scissors are
    // clamped to, and the counters must outlive the recording.
    void Begin(WebGpuApi const* api, WGPUDevice device, WGPURenderPassEncoder pass, u32 width, u32 height,
               DeviceCounterBlock* counters);
    // A null handle is the closed state, which also holds before the first Begin.
    bool IsOpen() const noexcept { return m_pass != nullptr; }

    void SetPipeline(RenderPipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override;
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override;
    void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) override;
    void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) override;
    // The basic WebGPU indirect draw takes a buffer and an offset but no count, hence the loop
    // over drawCount.
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void SetViewport(f32 x, f32 y, f32 width, f32 height, f32 minDepth, f32 maxDepth) override;
    // The origin is signed here but unsigned in WebGPU, which also rejects a rectangle reaching
    // outside the attachments.
    void SetScissor(i32 x, i32 y, u32 width, u32 height) override;
    void SetBlendConstant(f32 r, f32 g, f32 b, f32 a) override;
    void SetStencilReference(u32 reference) override;
    // With groups of 16, 40 bundles go out as 16, 16 and 8. WebGPU clears the pipeline, bind
    // groups and vertex and index buffers of the pass after running bundles, so they must be set
    // again before the next direct draw.
    void ExecuteBundles(Span<RenderBundle* const> bundles) override;
    // Accepted and dropped: standard WebGPU takes pass timestamps from the pass descriptor, not
    // from a command within the pass.
    void WriteTimestamp(QuerySet*, u32) override {}
    // WebGPU takes only the index at this point; the query set itself has to be named in the
    // descriptor that opened the pass.
    void BeginOcclusionQuery(QuerySet* set, u32 index) override;
    void EndOcclusionQuery(QuerySet* set, u32 index) override;
    void End() override;

private:
    bool ReadyPushConstants();

    DeviceCounterBlock* m_counters = nullptr;
    WebGpuApi const* m_api = nullptr;
    WGPURenderPassEncoder m_pass = nullptr;
    // Both stay 0 until Begin, which ClampScissor treats as an unknown area.
    u32 m_width = 0;
    u32 m_height = 0;
    PushConstantGate m_gate;
};

class WebGpuComputePassEncoder final : public ComputePassEncoder
{
public:
    explicit WebGpuComputePassEncoder(core::IAllocator& allocator) noexcept : m_gate(allocator) {}

    void Begin(WebGpuApi const* api, WGPUDevice device, WGPUComputePassEncoder pass, DeviceCounterBlock* counters);
    bool IsOpen() const noexcept { return m_pass != nullptr; }

    void SetPipeline(ComputePipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void Dispatch(u32 x, u32 y, u32 z) override;
    void DispatchIndirect(Buffer* buffer, u64 offset) override;
    // Nothing to record, as WebGPU orders storage accesses between dispatches by itself.
    void ComputeBarrier() override {}
    void WriteTimestamp(QuerySet*, u32) override {}
    void End() override;

private:
    bool ReadyPushConstants();

    DeviceCounterBlock* m_counters = nullptr;
    WebGpuApi const* m_api = nullptr;
    WGPUComputePassEncoder m_pass = nullptr;
    PushConstantGate m_gate;
};

// Offers no viewport, scissor, blend constant or stencil reference, because WebGPU bundles cannot
// set them and use the values of the pass that runs them.
class WebGpuRenderBundleEncoder final : public RenderBundleEncoder
{
public:
    explicit WebGpuRenderBundleEncoder(core::IAllocator& allocator) noexcept
        : m_allocator(allocator), m_bundles(allocator), m_gate(allocator)
    {
    }
    ~WebGpuRenderBundleEncoder() override;

    // True on failure (WebGPU gave no encoder).
    bool Initialize(WebGpuApi const* api, WGPUDevice device, RenderBundleDesc const& desc);

    void SetPipeline(RenderPipeline* pipeline) override;
    void SetBindGroup(u32 index, BindGroup* group, Span<u32 const> dynamicOffsets) override;
    void SetPushConstants(ShaderStage stages, u32 offset, u32 size, void const* data) override;
    void SetVertexBuffer(u32 slot, Buffer* buffer, u64 offset) override;
    void SetIndexBuffer(Buffer* buffer, IndexFormat format, u64 offset) override;
    void Draw(u32 vertexCount, u32 instanceCount, u32 firstVertex, u32 firstInstance) override;
    void DrawIndexed(u32 indexCount, u32 instanceCount, u32 firstIndex, i32 baseVertex, u32 firstInstance) override;
    void DrawIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    void DrawIndexedIndirect(Buffer* buffer, u64 offset, u32 drawCount, u32 stride) override;
    RenderBundle* Finish() override;

    RecordedCounts const& Counts() const noexcept { return m_counts; }

private:
    bool ReadyPushConstants();

    // A bundle may run many times or not at all, so its commands are counted here and not in the
    // device counters while it is recorded.
    RecordedCounts m_counts;
    WebGpuApi const* m_api = nullptr;
    core::IAllocator& m_allocator;
    WGPURenderBundleEncoder m_encoder = nullptr;
    core::Array<WebGpuRenderBundle*> m_bundles;
    PushConstantGate m_gate;
};

// A scissor rectangle clamped to a render area of width x height; 0 x 0 is
// an unknown area and leaves it as given.
struct ScissorRect
{
    u32 x = 0;
    u32 y = 0;
    u32 width = 0;
    u32 height = 0;
};
// In an area of 256 x 128, a rectangle at 100, 0 of size 200 x 50 comes out 156 wide and still 50
// high.
ScissorRect ClampScissor(i32 x, i32 y, u32 width, u32 height, u32 areaWidth, u32 areaHeight) noexcept;

} // namespace foundation::rhi::webgpu
