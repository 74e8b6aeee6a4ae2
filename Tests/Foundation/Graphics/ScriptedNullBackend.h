#pragma once
// The null back end with a few behaviours a test can script: surfaces that
// are refused (and the arguments of every surface request kept), and devices
// that report themselves lost or have no queues. Everything else is the null
// back end's own.
#include "Foundation/Rhi/Null/NullBackend.h"

namespace foundation::graphics::testing
{

using core::ErrorCode;
using core::Span;
using core::u32;
using core::u64;

struct DeviceScript
{
    bool lost = false;
    bool noQueues = false;
    bool destroyed = false;
};

class ScriptedDevice final : public rhi::Device
{
public:
    ScriptedDevice(rhi::Device* inner, DeviceScript& script) : m_inner(inner), m_script(script) {}

    rhi::ShaderFormat PreferredShaderFormat() const override { return m_inner->PreferredShaderFormat(); }
    bool NeedsClipSpaceYFlip() const override { return m_inner->NeedsClipSpaceYFlip(); }
    rhi::Queue* GetQueue(rhi::QueueType type, u32 index) override
    {
        return m_script.noQueues ? nullptr : m_inner->GetQueue(type, index);
    }
    u32 GetQueueCount(rhi::QueueType type) override { return m_script.noQueues ? 0 : m_inner->GetQueueCount(type); }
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
    ErrorCode CreateRenderPipeline(rhi::RenderPipelineDesc const& desc, rhi::RenderPipeline*& out) override
    {
        return m_inner->CreateRenderPipeline(desc, out);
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
    void DestroyRenderPipeline(rhi::RenderPipeline*& object) override { m_inner->DestroyRenderPipeline(object); }
    void DestroyComputePipeline(rhi::ComputePipeline*& object) override { m_inner->DestroyComputePipeline(object); }
    void DestroyCommandPool(rhi::CommandPool*& object) override { m_inner->DestroyCommandPool(object); }
    void DestroyFence(rhi::Fence*& object) override { m_inner->DestroyFence(object); }
    void DestroyQuerySet(rhi::QuerySet*& object) override { m_inner->DestroyQuerySet(object); }
    void DestroySwapChain(rhi::SwapChain*& object) override { m_inner->DestroySwapChain(object); }
    void DestroySurface(rhi::Surface*& object) override { m_inner->DestroySurface(object); }

    bool IsLost() override { return m_script.lost; }
    int WaitIdle() override { return m_inner->WaitIdle(); }
    void Destroy() override
    {
        m_script.destroyed = true;
        m_inner->Destroy();
        delete this;
    }

private:
    rhi::Device* m_inner;
    DeviceScript& m_script;
};

class ScriptedNullBackend final : public rhi::Backend
{
public:
    class ScriptedAdapter final : public rhi::Adapter
    {
    public:
        explicit ScriptedAdapter(ScriptedNullBackend& owner) : m_owner(owner) {}
        void GetInfo(rhi::AdapterInfo& out) override { m_owner.m_inner->EnumerateAdapters()[0]->GetInfo(out); }
        ErrorCode CreateDevice(rhi::DeviceDesc const& desc, rhi::Device*& out) override
        {
            rhi::Device* inner = nullptr;
            ErrorCode const made = m_owner.m_inner->EnumerateAdapters()[0]->CreateDevice(desc, inner);
            out = made == ErrorCode::Ok ? new ScriptedDevice(inner, *m_owner.m_script) : nullptr;
            return made;
        }

    private:
        ScriptedNullBackend& m_owner;
    };

    // The devices follow `script` when given, which must outlive them.
    explicit ScriptedNullBackend(DeviceScript* script = nullptr) : m_script(script != nullptr ? script : &m_ownScript)
    {
        rhi::null::CreateNullBackend(m_inner, core::DefaultAllocator());
        m_initialized = true;
    }
    Span<rhi::Adapter* const> EnumerateAdapters() override { return Span<rhi::Adapter* const>(m_adapters, 1); }
    ErrorCode CreateSurface(void* windowHandle, void* displayHandle, rhi::Surface*& out,
                            rhi::SurfacePlatform platform) override
    {
        lastWindow = windowHandle;
        lastDisplay = displayHandle;
        lastPlatform = platform;
        if (refuseSurfaces)
        {
            out = nullptr;
            return ErrorCode::Unknown;
        }
        return m_inner->CreateSurface(windowHandle, displayHandle, out, platform);
    }
    void Destroy() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
        m_inner->Destroy();
        delete this;
    }

    bool refuseSurfaces = false;
    void* lastWindow = nullptr;
    void* lastDisplay = nullptr;
    rhi::SurfacePlatform lastPlatform = rhi::SurfacePlatform::Unknown;
    bool* destroyed = nullptr;

private:
    DeviceScript m_ownScript;
    DeviceScript* m_script;
    rhi::Backend* m_inner = nullptr;
    ScriptedAdapter m_adapter{*this};
    rhi::Adapter* m_adapters[1] = {&m_adapter};
};

} // namespace foundation::graphics::testing
