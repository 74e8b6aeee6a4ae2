/*
 * A pool creates and owns encoders; an encoder opens its WebGPU encoder on first use, records into
 * it and closes it in Finish. Passes and the finished command buffer are members of the encoder,
 * so the pointers it hands out stay owned by it and are reused by the next pass or Finish. Bundle
 * encoders are heap objects kept in lists by whichever object made them, and the pool's Reset
 * deletes both kinds. The function table, device, blit helper and counters are borrowed and must
 * outlive the pool.
 */
#pragma once
// Command pools, command encoders with their copies, blits, mipmaps,
// resolves and query resolves, the command buffers they finish into, and the
// blit helper that draws scaling blits, since WebGPU has no blit command.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuPassEncoders.h"

namespace foundation::rhi::webgpu
{

// Owns at most one finished WebGPU command buffer. Whoever calls Take becomes responsible for
// releasing the handle; otherwise the destructor or the next Adopt does it.
class WebGpuCommandBuffer final : public CommandBuffer
{
public:
    ~WebGpuCommandBuffer() override { ReleaseHandle(); }
    // Releases a buffer still held first.
    void Adopt(WebGpuApi const* api, WGPUCommandBuffer handle);
    // Hands the handle over; holds nothing afterwards.
    WGPUCommandBuffer Take() noexcept
    {
        WGPUCommandBuffer const handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void ReleaseHandle();

private:
    WebGpuApi const* m_api = nullptr;
    WGPUCommandBuffer m_handle = nullptr;
};

// One small render pipeline per target format draws a source texture over
// the whole target with linear filtering.
class WebGpuBlitHelper
{
public:
    static char const* const kShader;

    explicit WebGpuBlitHelper(core::IAllocator& allocator) noexcept : m_pipelines(allocator) {}
    void Initialize(WebGpuApi const* api, WGPUDevice device) noexcept
    {
        m_api = api;
        m_device = device;
    }
    // Returns false, with nothing recorded, when no pipeline can be had for `format`, which must
    // be the format of `target`.
    bool Blit(WGPUCommandEncoder encoder, WGPUTextureView source, WGPUTextureView target, WGPUTextureFormat format);
    WGPURenderPipeline PipelineForFormat(WGPUTextureFormat format);
    void EnsureCommon();
    // There is no destructor to do this, so the owner must call it while the function table is
    // still loaded.
    void Release();
    usize PipelineCount() const noexcept { return m_pipelines.Size(); }

private:
    struct FormatPipeline
    {
        WGPUTextureFormat format;
        WGPURenderPipeline pipeline;
    };

    WebGpuApi const* m_api = nullptr;
    WGPUDevice m_device = nullptr;
    // Set on the first attempt, successful or not, so a failed setup is not repeated on each blit.
    bool m_commonTried = false;
    WGPUShaderModule m_module = nullptr;
    WGPUSampler m_sampler = nullptr;
    WGPUBindGroupLayout m_layout = nullptr;
    WGPUPipelineLayout m_pipelineLayout = nullptr;
    core::Array<FormatPipeline> m_pipelines;
};

// Records one command buffer at a time. After Finish the same object can record again, because the
// next command opens a new WebGPU encoder.
class WebGpuCommandEncoder final : public CommandEncoder
{
public:
    WebGpuCommandEncoder(WebGpuApi const* api, WGPUDevice device, core::IAllocator& allocator,
                         WebGpuBlitHelper* blitHelper, DeviceCounterBlock* counters) noexcept;
    ~WebGpuCommandEncoder() override;

    RenderPassEncoder* BeginRenderPass(RenderPassDesc const& desc) override;
    ComputePassEncoder* BeginComputePass(StringView label) override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;
    // WebGPU tracks resource states itself, so there is no barrier command to record.
    void Barrier(BarrierGroup const&) override {}
    void CopyBufferToBuffer(Buffer* src, u64 srcOffset, Buffer* dst, u64 dstOffset, u64 size) override;
    void CopyBufferToTexture(Buffer* src, Texture* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToBuffer(Texture* src, Buffer* dst, BufferTextureCopyRegion const& region) override;
    void CopyTextureToTexture(Texture* src, Texture* dst, TextureCopyRegion const& region) override;
    void Blit(Texture* src, Texture* dst) override;
    void GenerateMipmaps(Texture* texture) override;
    void ResolveTexture(Texture* src, Texture* dst) override;
    // WebGPU has no command for resetting queries.
    void ResetQuerySet(QuerySet*, u32, u32) override {}
    void WriteTimestamp(QuerySet* set, u32 index) override;
    // Standard WebGPU has no pipeline statistics queries, so these two record nothing.
    void BeginPipelineStatisticsQuery(QuerySet*, u32) override {}
    void EndPipelineStatisticsQuery(QuerySet*, u32) override {}
    void ResolveQuerySet(QuerySet* set, u32 first, u32 count, Buffer* dst, u64 dstOffset) override;
    void BeginDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override;
    void EndDebugLabel() override;
    void InsertDebugLabel(StringView name, f32 r, f32 g, f32 b, f32 a) override;
    CommandBuffer* Finish() override;

    u64 ScratchSize() const noexcept { return m_scratchSize; }
    // Bundles made through this encoder go with the pool's Reset.
    void DropBundleEncoders();

private:
    // Gives the open encoder, creating it if needed. Recording must go through this call, not
    // through m_encoder, which is null before the first command and after Finish.
    WGPUCommandEncoder Encoder();
    WGPUTextureView MakeView(Texture* texture, u32 mipLevel, u32 layer);
    void BlitViews(Texture* src, u32 srcMip, u32 srcLayer, Texture* dst, u32 dstMip, u32 dstLayer);

    WebGpuApi const* m_api;
    WGPUDevice m_device;
    core::IAllocator& m_allocator;
    WebGpuBlitHelper* m_blitHelper;
    DeviceCounterBlock* m_counters;
    WGPUCommandEncoder m_encoder = nullptr;
    // One object for each kind of pass, restarted by each Begin call: a pass must be ended before
    // the next one starts.
    WebGpuRenderPassEncoder m_renderPass;
    WebGpuComputePassEncoder m_computePass;
    WebGpuCommandBuffer m_commandBuffer;
    // Intermediate buffer for ResolveQuerySet, kept between calls and replaced only when a larger
    // one is needed.
    WGPUBuffer m_scratch = nullptr;
    u64 m_scratchSize = 0;
    core::Array<WebGpuRenderBundleEncoder*> m_bundleEncoders;
};

// Owns its encoders until DestroyEncoder or its own destructor. Reset leaves the encoders alive
// and drops only bundle encoders.
class WebGpuCommandPool final : public CommandPool
{
public:
    WebGpuCommandPool(WebGpuApi const* api, WGPUDevice device, core::IAllocator& allocator,
                      WebGpuBlitHelper* blitHelper, DeviceCounterBlock* counters) noexcept
        : m_counters(counters), m_api(api), m_device(device), m_allocator(allocator), m_blitHelper(blitHelper),
          m_encoders(allocator), m_bundleEncoders(allocator)
    {
    }
    ~WebGpuCommandPool() override;

    Status CreateEncoder(CommandEncoder*& out) override;
    void DestroyEncoder(CommandEncoder*& encoder) override;
    // Bundles live until the pool's next Reset: the frame loop resets a
    // frame's pool each frame, so bundle encoders would pile up otherwise.
    void Reset() override;
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const& desc) override;

    usize EncoderCount() const noexcept { return m_encoders.Size(); }
    usize BundleEncoderCount() const noexcept { return m_bundleEncoders.Size(); }

private:
    DeviceCounterBlock* m_counters;
    WebGpuApi const* m_api;
    WGPUDevice m_device;
    core::IAllocator& m_allocator;
    // Shared by all encoders of the pool, so a pipeline made for one encoder's blit serves the
    // others too.
    WebGpuBlitHelper* m_blitHelper;
    core::Array<WebGpuCommandEncoder*> m_encoders;
    core::Array<WebGpuRenderBundleEncoder*> m_bundleEncoders;
};

// A bundle encoder made with `allocator`, or null.
WebGpuRenderBundleEncoder* MakeBundleEncoder(WebGpuApi const* api, WGPUDevice device, core::IAllocator& allocator,
                                             RenderBundleDesc const& desc);

} // namespace foundation::rhi::webgpu
