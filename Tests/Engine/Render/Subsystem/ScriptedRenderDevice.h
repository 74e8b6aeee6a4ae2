#pragma once
// The null device with what the render subsystem's tests script and no real
// driver here can be asked for: the sample counts it allows (a ceiling of 8
// without 4, say), pipelines and layouts it refuses by label, and the labels
// of the pipelines it destroys, in order.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Support/ForwardingDevice.h"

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

class ScriptedRenderDevice final : public foundation::testing::ForwardingDevice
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
    ErrorCode CreateComputePipeline(rhi::ComputePipelineDesc const& desc, rhi::ComputePipeline*& out) override
    {
        if (failPipelines.count(std::string(reinterpret_cast<char const*>(desc.label.Data()), desc.label.Size())) != 0)
        {
            out = nullptr;
            return ErrorCode::NotSupported;
        }
        return m_inner->CreateComputePipeline(desc, out);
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

    ErrorCode CreateBindGroupLayout(rhi::BindGroupLayoutDesc const& desc, rhi::BindGroupLayout*& out) override
    {
        if (failLayouts.count(std::string(reinterpret_cast<char const*>(desc.label.Data()), desc.label.Size())) != 0)
        {
            out = nullptr;
            return ErrorCode::NotSupported;
        }
        return m_inner->CreateBindGroupLayout(desc, out);
    }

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
    std::map<rhi::RenderPipeline const*, std::string> m_pipelineLabels;
};

} // namespace engine::render::testing
