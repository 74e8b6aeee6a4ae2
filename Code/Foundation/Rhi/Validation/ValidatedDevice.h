#pragma once
// The validating layer's device: checks the descriptions of its create
// operations, keeps every object it hands out in a live list per kind with
// the debug labels of buffers, textures and views, refuses to destroy what it
// does not know, and reports what is still alive when it is destroyed.
// Queues, command pools, fences and swap chains are handed out wrapped.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Core/Threading/Mutex.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::validation
{

class ValidatedCommandPool;
class ValidatedFence;
class ValidatedQueue;
class ValidatedRenderBundle;
class ValidatedSwapChain;

class ValidatedDevice final : public Device
{
public:
    struct QueueWrap
    {
        Queue* queue = nullptr;
        ValidatedQueue* validated = nullptr;
    };

    // Takes the inner device's enabled features and device value as its own.
    ValidatedDevice(Device* inner, core::IAllocator& allocator) noexcept;
    ~ValidatedDevice() override;

    ShaderFormat PreferredShaderFormat() const override { return m_inner->PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return m_inner->NeedsClipSpaceYFlip(); }
    // One wrapper per inner queue, whatever type and index reached it.
    Queue* GetQueue(QueueType type, u32 index) override;
    u32 GetQueueCount(QueueType type) override { return m_inner->GetQueueCount(type); }
    FormatSupport GetFormatSupport(TextureFormat format) override { return m_inner->GetFormatSupport(format); }
    u32 MaxColorDepthSampleCount() const override { return m_inner->MaxColorDepthSampleCount(); }
    bool SupportsSampleCount(u32 count) const override { return m_inner->SupportsSampleCount(count); }
    DeviceCounterSnapshot Counters() const override { return m_inner->Counters(); }
    bool MemoryBudget(u64& budget, u64& usage) const override { return m_inner->MemoryBudget(budget, usage); }
    u32 QueryResultSize(QueryType type) const override { return m_inner->QueryResultSize(type); }
    PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return m_inner->DecodePipelineStatistics(data);
    }

    ErrorCode CreateBuffer(BufferDesc const& desc, Buffer*& out) override;
    ErrorCode CreateTexture(TextureDesc const& desc, Texture*& out) override;
    // A texture in no live list is refused, except a swap chain's current image.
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

    // An object in no live list is reported and not handed on.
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
    void DestroySurface(Surface*& surface) override { m_inner->DestroySurface(surface); }

    ErrorCode CreateMeshPipeline(MeshPipelineDesc const& desc, MeshPipeline*& out) override;
    void DestroyMeshPipeline(MeshPipeline*& pipeline) override;
    ErrorCode CreateAccelStruct(AccelStructDesc const& desc, AccelStruct*& out) override;
    void DestroyAccelStruct(AccelStruct*& accelStruct) override;
    ErrorCode CreateRayTracingPipeline(RayTracingPipelineDesc const& desc, RayTracingPipeline*& out) override;
    void DestroyRayTracingPipeline(RayTracingPipeline*& pipeline) override;
    ErrorCode GetShaderGroupHandles(RayTracingPipeline* pipeline, u32 firstGroup, u32 groupCount, Span<u8> out) override
    {
        return m_inner->GetShaderGroupHandles(pipeline, firstGroup, groupCount, out);
    }

    bool IsLost() override { return m_inner->IsLost(); }
    int WaitIdle() override { return m_inner->WaitIdle(); }
    // Reports the objects still alive, releases the wrappers, destroys the
    // inner device and then itself.
    void Destroy() override;

    Device* inner() const noexcept { return m_inner; }

    // An empty label is stored as "(unlabelled)"; an existing entry is replaced.
    void Remember(void const* object, core::BasicStringView<char8_t> label);
    // "(unlabelled)" for an object without one.
    core::BasicStringView<char8_t> LabelOf(void const* object) const noexcept;

    // The wrappers other wrappers hand in, null when `object` is none of this
    // device's live ones. These lists are read from recording threads, so
    // they are kept under a lock of their own.
    ValidatedFence* FindFence(Fence const* fence) noexcept;
    ValidatedSwapChain* FindSwapChain(SwapChain const* swapChain) noexcept;
    ValidatedQueue* FindQueue(Queue const* queue) noexcept;
    ValidatedRenderBundle* FindBundle(RenderBundle const* bundle) noexcept;
    // Finished bundles live from their bundle encoder's Finish until it is released.
    void AddBundle(ValidatedRenderBundle* bundle);
    void ForgetBundle(ValidatedRenderBundle const* bundle) noexcept;

private:
    void reportLeaks() const;
    bool isCurrentSwapChainImage(Texture const* texture) noexcept;
    template <class Object>
    void untrack(char const* operation, Object*& object, core::Array<Object*>& list, bool labelled,
                 void (Device::*destroy)(Object*&));

    Device* m_inner;
    core::IAllocator& m_allocator;
    bool m_destroyed = false;
    core::Array<QueueWrap> m_queues;
    core::Array<Buffer*> m_buffers;
    core::Array<Texture*> m_textures;
    core::Array<TextureView*> m_textureViews;
    core::HashMap<void const*, core::BasicString<char8_t>> m_labels;
    core::Array<Sampler*> m_samplers;
    core::Array<ShaderModule*> m_shaderModules;
    core::Array<BindGroupLayout*> m_bindGroupLayouts;
    core::Array<BindGroup*> m_bindGroups;
    core::Array<PipelineLayout*> m_pipelineLayouts;
    core::Array<PipelineCache*> m_pipelineCaches;
    core::Array<RenderPipeline*> m_renderPipelines;
    core::Array<ComputePipeline*> m_computePipelines;
    core::Array<MeshPipeline*> m_meshPipelines;
    core::Array<AccelStruct*> m_accelStructs;
    core::Array<RayTracingPipeline*> m_rayTracingPipelines;
    core::Array<ValidatedCommandPool*> m_commandPools;
    core::Array<ValidatedFence*> m_fences;
    core::Array<ValidatedSwapChain*> m_swapChains;
    core::Array<QuerySet*> m_querySets;
    core::Array<ValidatedRenderBundle*> m_renderBundles;
    // Guards m_queues, m_fences, m_swapChains and m_renderBundles.
    mutable core::Mutex m_wrapperLock;
};

} // namespace foundation::rhi::validation
