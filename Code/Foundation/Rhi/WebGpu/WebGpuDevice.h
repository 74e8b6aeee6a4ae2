/*
 * Implements the Device interface on one WGPUDevice, reaching WebGPU through the functions in
 * m_api. The setters for features, immediates and forced uniform push constants feed later
 * answers, so they belong before the first format query or pipeline layout. An object made by a
 * Create method goes back through the Destroy method of its own kind on the same device. Queues
 * and command pools are given pointers to members of the device, so it has to stay at one address
 * and outlive them. Destroy ends with the object deleting itself.
 */
#pragma once
// The WebGPU device: its queues over the implementation's one queue, the
// capability answers and format support, and the creation and destruction
// of every object kind this back end builds.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuCommands.h"
#include "Foundation/Rhi/WebGpu/WebGpuQueue.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

namespace foundation::rhi::webgpu
{

class WebGpuDevice final : public Device
{
public:
    WebGpuDevice(WebGpuApi const* api, WGPUInstance instance, WGPUAdapter adapter, WGPUDevice device,
                 core::IAllocator& allocator);

    ShaderFormat PreferredShaderFormat() const override;
    // Clip space Y points up in WebGPU, so projections can be used unflipped.
    bool NeedsClipSpaceYFlip() const override { return false; }
    Queue* GetQueue(QueueType type, u32 index) override;
    // Agrees with GetQueue, which has a queue at index 0 of a type and null at higher indices.
    u32 GetQueueCount(QueueType) override { return 1; }
    FormatSupport GetFormatSupport(TextureFormat format) override;
    u32 MaxColorDepthSampleCount() const override { return 4; }
    // WebGPU knows 1 and 4 samples per pixel, so 2 is refused although it lies below the maximum.
    bool SupportsSampleCount(u32 count) const override { return count == 1 || count == 4; }
    DeviceCounterSnapshot Counters() const override { return m_counters.Snapshot(); }
    // False says that no budget is known; both outputs stay unwritten, so a caller must not read
    // them then.
    bool MemoryBudget(u64&, u64&) const override { return false; }
    // A result is one 64-bit value, so ten timestamps need 80 bytes. Pipeline statistics take no
    // space, in line with the empty struct the decoder returns.
    u32 QueryResultSize(QueryType type) const override { return type == QueryType::PipelineStatistics ? 0 : 8; }
    PipelineStatistics DecodePipelineStatistics(void const*) const override { return PipelineStatistics{}; }

    ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) override;
    ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) override;
    ErrorCode CreateTextureView(Texture* texture, TextureViewDesc const& desc, TextureView*& out) override;
    ErrorCode CreateSampler(SamplerDesc const& desc, Sampler*& out) override;
    ErrorCode CreateShaderModule(ShaderModuleDesc const& desc, ShaderModule*& out) override;
    ErrorCode CreateBindGroupLayout(BindGroupLayoutDesc const& desc, BindGroupLayout*& out) override;
    ErrorCode CreateBindGroup(BindGroupDesc const& desc, BindGroup*& out) override;
    ErrorCode CreatePipelineLayout(PipelineLayoutDesc const& desc, PipelineLayout*& out) override;
    ErrorCode CreatePipelineCache(PipelineCacheDesc const& desc, PipelineCache*& out) override;
    ErrorCode CreateRenderPipeline(RenderPipelineDesc const& desc, RenderPipeline*& out) override;
    ErrorCode CreateComputePipeline(ComputePipelineDesc const& desc, ComputePipeline*& out) override;
    ErrorCode CreateCommandPool(QueueType type, CommandPool*& out) override;
    ErrorCode CreateFence(u64 initialValue, Fence*& out) override;
    ErrorCode CreateQuerySet(QuerySetDesc const& desc, QuerySet*& out) override;
    ErrorCode CreateSwapChain(Surface* surface, SwapChainDesc const& desc, SwapChain*& out) override;

    void DestroyBuffer(Buffer*& buffer) override;
    void DestroyTexture(Texture*& texture) override;
    void DestroyTextureView(TextureView*& view) override;
    void DestroySampler(Sampler*& sampler) override;
    void DestroyShaderModule(ShaderModule*& module) override;
    void DestroyBindGroupLayout(BindGroupLayout*& layout) override;
    void DestroyBindGroup(BindGroup*& group) override;
    void DestroyPipelineLayout(PipelineLayout*& layout) override;
    void DestroyPipelineCache(PipelineCache*& cache) override;
    void DestroyRenderPipeline(RenderPipeline*& pipeline) override;
    void DestroyComputePipeline(ComputePipeline*& pipeline) override;
    void DestroyCommandPool(CommandPool*& pool) override;
    void DestroyFence(Fence*& fence) override;
    void DestroyQuerySet(QuerySet*& set) override;
    void DestroySwapChain(SwapChain*& swapChain) override;
    void DestroySurface(Surface*& surface) override;

    // Reports the flag raised by MarkLost without asking WebGPU; no method here lowers it again.
    bool IsLost() override { return m_lost; }
    int WaitIdle() override;
    void Destroy() override;

    void SetFeatures(AdapterInfo::Features const& features) noexcept { m_features = features; }
    // A writable reference: a flag changed through it shows in the next GetFormatSupport call.
    AdapterInfo::Features& Features() noexcept { return m_features; }
    void MarkLost() noexcept { m_lost = true; }
    // The cell the device-lost callback reads; freed with the device.
    void AdoptLostRoute(void* cell) noexcept { m_lostRoute = cell; }
    void SetImmediatesSupported(bool supported) noexcept { m_immediatesSupported = supported; }
    void SetForceUniformPushConstants(bool force) noexcept { m_forceUniformPushConstants = force; }
    // Emulation is the starting state, since support is false until set. Supported and not forced
    // gives false; supported but forced still gives true.
    bool EmulatesPushConstants() const noexcept { return !m_immediatesSupported || m_forceUniformPushConstants; }
    bool WgslMode() const noexcept { return m_wgslMode; }
    WGPUDevice Handle() const noexcept { return m_device; }
    WGPUInstance Instance() const noexcept { return m_instance; }
    WebGpuApi const* Api() const noexcept { return m_api; }
    WebGpuBufferRegistry& Buffers() noexcept { return m_buffers; }
    WebGpuBlitHelper& BlitHelper() noexcept { return m_blitHelper; }

private:
    WebGpuApi const* m_api;
    WGPUInstance m_instance;
    WGPUAdapter m_adapter;
    WGPUDevice m_device;
    WGPUQueue m_queue = nullptr;
    core::IAllocator& m_allocator;
    WebGpuBufferRegistry m_buffers;
    WebGpuBlitHelper m_blitHelper;
    DeviceCounterBlock m_counters;
    // Three queue objects share the one m_queue handle, so callers can ask for a compute or
    // transfer queue, but the work reaches the same WGPUQueue.
    WebGpuQueue m_graphics{QueueType::Graphics};
    WebGpuQueue m_compute{QueueType::Compute};
    WebGpuQueue m_transfer{QueueType::Transfer};
    // Destroy frees this through m_allocator, so the adopted cell has to come from that same
    // allocator.
    void* m_lostRoute = nullptr;
    bool m_lost = false;
    bool m_immediatesSupported = false;
    bool m_forceUniformPushConstants = false;
    bool m_wgslMode = false;
};

} // namespace foundation::rhi::webgpu
