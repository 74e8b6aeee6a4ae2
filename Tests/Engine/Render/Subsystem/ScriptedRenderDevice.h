#pragma once
// The null device with what the render subsystem's tests script and no real
// driver here can be asked for: the sample counts it allows (a ceiling of 8
// without 4, say), pipelines and layouts it refuses by label, and the labels
// of the pipelines it destroys, in order.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine::render::testing
{

namespace rhi = foundation::rhi;
using foundation::core::ErrorCode;
using foundation::core::u32;
using foundation::core::u64;

class ScriptedRenderDevice final : public rhi::Device
{
public:
    ScriptedRenderDevice()
    {
        if (rhi::null::CreateNullBackend(m_backend, foundation::core::DefaultAllocator()) != ErrorCode::Ok ||
            m_backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, m_inner) != ErrorCode::Ok)
            std::abort();
    }
    ~ScriptedRenderDevice() override
    {
        m_inner->Destroy();
        m_backend->Destroy();
    }
    ScriptedRenderDevice(ScriptedRenderDevice const&) = delete;
    ScriptedRenderDevice& operator=(ScriptedRenderDevice const&) = delete;

    u32 MaxColorDepthSampleCount() const override { return maxSamples; }
    bool SupportsSampleCount(u32 count) const override { return count < 2 || sampleCounts.count(count) != 0; }

    ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        std::string const label(reinterpret_cast<char const*>(desc.label.Data()), desc.label.Size());
        if (failPipelines.count(label) != 0)
        {
            out = nullptr;
            return ErrorCode::NotSupported;
        }
        ErrorCode const made = m_inner->CreateRenderPipeline(desc, out);
        if (made == ErrorCode::Ok)
            m_pipelineLabels[out] = label;
        return made;
    }
    void DestroyRenderPipeline(rhi::RenderPipeline*& pipeline) override
    {
        auto const found = m_pipelineLabels.find(pipeline);
        if (found != m_pipelineLabels.end())
        {
            destroyedPipelines.push_back(found->second);
            m_pipelineLabels.erase(found);
        }
        m_inner->DestroyRenderPipeline(pipeline);
    }

    rhi::ShaderFormat PreferredShaderFormat() const override { return m_inner->PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return m_inner->NeedsClipSpaceYFlip(); }
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override { return m_inner->GetQueue(type, index); }
    u32 GetQueueCount(rhi::QueueType type) override { return m_inner->GetQueueCount(type); }
    rhi::FormatSupport GetFormatSupport(rhi::TextureFormat format) override
    {
        return m_inner->GetFormatSupport(format);
    }
    rhi::DeviceCounterSnapshot Counters() const override { return m_inner->Counters(); }
    bool MemoryBudget(u64& budget, u64& usage) const override { return m_inner->MemoryBudget(budget, usage); }
    u32 QueryResultSize(rhi::QueryType type) const override { return m_inner->QueryResultSize(type); }
    rhi::PipelineStatistics DecodePipelineStatistics(void const* data) const override
    {
        return m_inner->DecodePipelineStatistics(data);
    }

    ErrorCode CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out) override
    {
        return m_inner->CreateBuffer(desc, out);
    }
    ErrorCode CreateTexture(rhi::TextureDesc const& desc, rhi::Texture*& out) override
    {
        return m_inner->CreateTexture(desc, out);
    }
    ErrorCode CreateTextureView(rhi::Texture* texture, rhi::TextureViewDesc const& desc,
                                rhi::TextureView*& out) override
    {
        return m_inner->CreateTextureView(texture, desc, out);
    }
    ErrorCode CreateSampler(rhi::SamplerDesc const& desc, rhi::Sampler*& out) override
    {
        return m_inner->CreateSampler(desc, out);
    }
    ErrorCode CreateShaderModule(rhi::ShaderModuleDesc const& desc, rhi::ShaderModule*& out) override
    {
        return m_inner->CreateShaderModule(desc, out);
    }
    ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& desc, rhi::BindGroupLayout*& out) override
    {
        if (failLayouts.count(std::string(reinterpret_cast<char const*>(desc.label.Data()), desc.label.Size())) != 0)
        {
            out = nullptr;
            return ErrorCode::NotSupported;
        }
        return m_inner->CreateBindGroupLayout(desc, out);
    }
    ErrorCode CreateBindGroup(rhi::BindGroupDesc const& desc, rhi::BindGroup*& out) override
    {
        return m_inner->CreateBindGroup(desc, out);
    }
    ErrorCode CreatePipelineLayout(rhi::PipelineLayoutDesc const& desc, rhi::PipelineLayout*& out) override
    {
        return m_inner->CreatePipelineLayout(desc, out);
    }
    ErrorCode CreatePipelineCache(rhi::PipelineCacheDesc const& desc, rhi::PipelineCache*& out) override
    {
        return m_inner->CreatePipelineCache(desc, out);
    }
    ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& out) override
    {
        return m_inner->CreateComputePipeline(desc, out);
    }
    ErrorCode CreateCommandPool(rhi::QueueType type, rhi::CommandPool*& out) override
    {
        return m_inner->CreateCommandPool(type, out);
    }
    ErrorCode CreateFence(u64 initialValue, rhi::Fence*& out) override
    {
        return m_inner->CreateFence(initialValue, out);
    }
    ErrorCode CreateQuerySet(rhi::QuerySetDesc const& desc, rhi::QuerySet*& out) override
    {
        return m_inner->CreateQuerySet(desc, out);
    }
    ErrorCode CreateSwapChain(rhi::Surface* surface, rhi::SwapChainDesc const& desc, rhi::SwapChain*& out) override
    {
        return m_inner->CreateSwapChain(surface, desc, out);
    }

    void DestroyBuffer(rhi::Buffer*& object) override { m_inner->DestroyBuffer(object); }
    void DestroyTexture(rhi::Texture*& object) override { m_inner->DestroyTexture(object); }
    void DestroyTextureView(rhi::TextureView*& object) override { m_inner->DestroyTextureView(object); }
    void DestroySampler(rhi::Sampler*& object) override { m_inner->DestroySampler(object); }
    void DestroyShaderModule(rhi::ShaderModule*& object) override { m_inner->DestroyShaderModule(object); }
    void DestroyBindGroupLayout(rhi::BindGroupLayout*& object) override { m_inner->DestroyBindGroupLayout(object); }
    void DestroyBindGroup(rhi::BindGroup*& object) override { m_inner->DestroyBindGroup(object); }
    void DestroyPipelineLayout(rhi::PipelineLayout*& object) override { m_inner->DestroyPipelineLayout(object); }
    void DestroyPipelineCache(rhi::PipelineCache*& object) override { m_inner->DestroyPipelineCache(object); }
    void DestroyComputePipeline(rhi::ComputePipeline*& object) override { m_inner->DestroyComputePipeline(object); }
    void DestroyCommandPool(rhi::CommandPool*& object) override { m_inner->DestroyCommandPool(object); }
    void DestroyFence(rhi::Fence*& object) override { m_inner->DestroyFence(object); }
    void DestroyQuerySet(rhi::QuerySet*& object) override { m_inner->DestroyQuerySet(object); }
    void DestroySwapChain(rhi::SwapChain*& object) override { m_inner->DestroySwapChain(object); }
    void DestroySurface(rhi::Surface*& object) override { m_inner->DestroySurface(object); }

    bool IsLost() override { return m_inner->IsLost(); }
    int WaitIdle() override { return m_inner->WaitIdle(); }
    // The device goes with the test's object.
    void Destroy() override {}

    u32 maxSamples = 8;
    std::set<u32> sampleCounts{2, 4, 8};
    // Labels of pipelines and bind-group layouts whose creation fails.
    std::set<std::string> failPipelines;
    std::set<std::string> failLayouts;
    std::vector<std::string> destroyedPipelines;

private:
    rhi::Backend* m_backend = nullptr;
    rhi::Device* m_inner = nullptr;
    std::map<rhi::RenderPipeline const*, std::string> m_pipelineLabels;
};

} // namespace engine::render::testing
