/*
 * Each override passes its arguments unchanged to the call of the same name behind `m_inner` and
 * returns that call's answer, so no state, check or translation is added on the way. Objects made
 * through this device are therefore the inner device's own, and they go back to it through the
 * matching destroy call. A derived device overrides just the calls it scripts or records and
 * reaches the real one through `m_inner`. That pointer must be set before the first forwarded
 * call.
 */
#pragma once
// A device that hands every call to an inner one, for test devices that
// script or record a few calls and leave the rest to a real device. Destroy is
// left to them: who owns the inner device differs.
#include "Foundation/Rhi/Device.h"

namespace foundation::testing
{

// A derived class that hands out its own objects from a create call must override the matching
// destroy call too, or its object reaches an inner device that never made it. Calls the inner
// device makes on itself do not pass through here, so an override sees only what callers ask of
// the wrapper.
class ForwardingDevice : public rhi::Device
{
public:
    // The null default lets a derived class open its real device first and assign `m_inner`
    // afterwards. No forwarding call tests for null.
    explicit ForwardingDevice(rhi::Device* inner = nullptr) : m_inner(inner) {}

    rhi::ShaderFormat PreferredShaderFormat() const override { return m_inner->PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return m_inner->NeedsClipSpaceYFlip(); }
    // The queue is the inner device's own, so work submitted to it bypasses this class. A test
    // that wants to see submissions has to override this call and return a queue of its own.
    rhi::Queue* GetQueue(rhi::QueueType type, core::u32 index) override { return m_inner->GetQueue(type, index); }
    core::u32 GetQueueCount(rhi::QueueType type) override { return m_inner->GetQueueCount(type); }
    rhi::FormatSupport GetFormatSupport(rhi::TextureFormat format) override
    {
        return m_inner->GetFormatSupport(format);
    }
    // The two sample count queries are forwarded separately, so scripting one leaves the other as
    // it was: with a maximum overridden to 4, SupportsSampleCount(8) still gives the inner
    // device's answer.
    core::u32 MaxColorDepthSampleCount() const override { return m_inner->MaxColorDepthSampleCount(); }
    bool SupportsSampleCount(core::u32 count) const override { return m_inner->SupportsSampleCount(count); }
    rhi::DeviceCounterSnapshot Counters() const override { return m_inner->Counters(); }
    // The inner device writes straight into the caller's two variables.
    bool MemoryBudget(core::u64& budget, core::u64& usage) const override
    {
        return m_inner->MemoryBudget(budget, usage);
    }
    // Result size and decoding both come from the same device, so they agree on the raw layout.
    // Override them together if a test invents its own query data.
    core::u32 QueryResultSize(rhi::QueryType type) const override { return m_inner->QueryResultSize(type); }
    rhi::PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return m_inner->DecodePipelineStatistics(data);
    }

    // In this and the other create calls `out` is the caller's own pointer, so after an error it
    // holds whatever the inner device left there. An override can call this version first and then
    // record the code and the object.
    core::ErrorCode CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out) override
    {
        return m_inner->CreateBuffer(desc, out);
    }
    core::ErrorCode CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out) override
    {
        return m_inner->CreateTexture(desc, out);
    }
    // The texture is handed on as it is. A derived device that wraps its textures must unwrap them
    // before forwarding.
    core::ErrorCode CreateTextureView(rhi::Texture* texture, rhi::TextureViewDesc const& desc,
                                      rhi::TextureView*& out) override
    {
        return m_inner->CreateTextureView(texture, desc, out);
    }
    core::ErrorCode CreateSampler(rhi::SamplerDesc const& desc, rhi::Sampler*& out) override
    {
        return m_inner->CreateSampler(desc, out);
    }
    core::ErrorCode CreateShaderModule(rhi::ShaderModuleDesc const& desc, rhi::ShaderModule*& out) override
    {
        return m_inner->CreateShaderModule(desc, out);
    }
    core::ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& desc, rhi::BindGroupLayout*& out) override
    {
        return m_inner->CreateBindGroupLayout(desc, out);
    }
    core::ErrorCode CreateBindGroup(rhi::BindGroupDesc const& desc, rhi::BindGroup*& out) override
    {
        return m_inner->CreateBindGroup(desc, out);
    }
    core::ErrorCode CreatePipelineLayout(rhi::PipelineLayoutDesc const& desc, rhi::PipelineLayout*& out) override
    {
        return m_inner->CreatePipelineLayout(desc, out);
    }
    core::ErrorCode CreatePipelineCache(rhi::PipelineCacheDesc const& desc, rhi::PipelineCache*& out) override
    {
        return m_inner->CreatePipelineCache(desc, out);
    }
    core::ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        return m_inner->CreateRenderPipeline(desc, out);
    }
    core::ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& out) override
    {
        return m_inner->CreateComputePipeline(desc, out);
    }
    core::ErrorCode CreateCommandPool(rhi::QueueType type, rhi::CommandPool*& out) override
    {
        return m_inner->CreateCommandPool(type, out);
    }
    core::ErrorCode CreateFence(core::u64 initialValue, rhi::Fence*& out) override
    {
        return m_inner->CreateFence(initialValue, out);
    }
    core::ErrorCode CreateQuerySet(rhi::QuerySetDesc const& desc, rhi::QuerySet*& out) override
    {
        return m_inner->CreateQuerySet(desc, out);
    }
    core::ErrorCode CreateSwapChain(rhi::Surface* surface, rhi::SwapChainDesc const& desc,
                                    rhi::SwapChain*& out) override
    {
        return m_inner->CreateSwapChain(surface, desc, out);
    }

    // The destroy calls take the pointer by reference, so a change the inner device makes to it
    // reaches the caller's variable. An override should forward that same variable, not a copy.
    void DestroyBuffer(rhi::Buffer*& object) override { m_inner->DestroyBuffer(object); }
    void DestroyTexture(rhi::Texture*& object) override { m_inner->DestroyTexture(object); }
    void DestroyTextureView(rhi::TextureView*& object) override { m_inner->DestroyTextureView(object); }
    void DestroySampler(rhi::Sampler*& object) override { m_inner->DestroySampler(object); }
    void DestroyShaderModule(rhi::ShaderModule*& object) override { m_inner->DestroyShaderModule(object); }
    void DestroyBindGroupLayout(rhi::BindGroupLayout*& object) override { m_inner->DestroyBindGroupLayout(object); }
    void DestroyBindGroup(rhi::BindGroup*& object) override { m_inner->DestroyBindGroup(object); }
    void DestroyPipelineLayout(rhi::PipelineLayout*& object) override { m_inner->DestroyPipelineLayout(object); }
    void DestroyPipelineCache(rhi::PipelineCache*& object) override { m_inner->DestroyPipelineCache(object); }
    void DestroyRenderPipeline(rhi::RenderPipeline*& object) override { m_inner->DestroyRenderPipeline(object); }
    void DestroyComputePipeline(rhi::ComputePipeline*& object) override { m_inner->DestroyComputePipeline(object); }
    void DestroyCommandPool(rhi::CommandPool*& object) override { m_inner->DestroyCommandPool(object); }
    void DestroyFence(rhi::Fence*& object) override { m_inner->DestroyFence(object); }
    void DestroyQuerySet(rhi::QuerySet*& object) override { m_inner->DestroyQuerySet(object); }
    void DestroySwapChain(rhi::SwapChain*& object) override { m_inner->DestroySwapChain(object); }
    void DestroySurface(rhi::Surface*& object) override { m_inner->DestroySurface(object); }

    core::ErrorCode CreateMeshPipeline(rhi::MeshPipelineDesc const& desc, rhi::MeshPipeline*& out) override
    {
        return m_inner->CreateMeshPipeline(desc, out);
    }
    void DestroyMeshPipeline(rhi::MeshPipeline*& object) override { m_inner->DestroyMeshPipeline(object); }
    core::ErrorCode CreateAccelStruct(rhi::AccelStructDesc const& desc, rhi::AccelStruct*& out) override
    {
        return m_inner->CreateAccelStruct(desc, out);
    }
    void DestroyAccelStruct(rhi::AccelStruct*& object) override { m_inner->DestroyAccelStruct(object); }
    core::ErrorCode CreateRayTracingPipeline(rhi::RayTracingPipelineDesc const& desc,
                                             rhi::RayTracingPipeline*& out) override
    {
        return m_inner->CreateRayTracingPipeline(desc, out);
    }
    void DestroyRayTracingPipeline(rhi::RayTracingPipeline*& object) override
    {
        m_inner->DestroyRayTracingPipeline(object);
    }
    // `out` views the caller's memory, which the inner device fills directly; the group range is
    // not compared with its size here.
    core::ErrorCode GetShaderGroupHandles(rhi::RayTracingPipeline* pipeline, core::u32 firstGroup, core::u32 groupCount,
                                          core::Span<core::u8> out) override
    {
        return m_inner->GetShaderGroupHandles(pipeline, firstGroup, groupCount, out);
    }

    // Scripting a loss here changes only what callers are told; the inner device keeps working.
    bool IsLost() override { return m_inner->IsLost(); }
    int WaitIdle() override { return m_inner->WaitIdle(); }

protected:
    // Not owned: nothing here deletes it, so it must outlive the last forwarded call.
    rhi::Device* m_inner;
};

} // namespace foundation::testing
