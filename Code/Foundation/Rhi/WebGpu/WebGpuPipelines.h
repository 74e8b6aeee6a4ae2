#pragma once
// Shader modules (SPIR-V or WGSL), render and compute pipelines with the
// push-constant emulation their layout set up, and the empty pipeline cache.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"
#include "Foundation/Rhi/WebGpu/WebGpuResources.h"

namespace foundation::rhi::webgpu
{

class WebGpuShaderModule final : public ShaderModule
{
public:
    WebGpuShaderModule(StringView entryPoint, core::IAllocator& allocator) : ShaderModule(entryPoint, allocator) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, ShaderModuleDesc const& desc);
    void Release();
    WGPUShaderModule Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUShaderModule m_handle = nullptr;
};

class WebGpuRenderPipeline final : public RenderPipeline
{
public:
    explicit WebGpuRenderPipeline(PipelineLayout* layout) noexcept : RenderPipeline(layout) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, RenderPipelineDesc const& desc);
    void Release();
    WGPURenderPipeline Handle() const noexcept { return m_handle; }
    PushConstantEmulation const& PushConstants() const noexcept { return m_pushConstants; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPURenderPipeline m_handle = nullptr;
    PushConstantEmulation m_pushConstants;
};

class WebGpuComputePipeline final : public ComputePipeline
{
public:
    explicit WebGpuComputePipeline(PipelineLayout* layout) noexcept : ComputePipeline(layout) {}
    int Initialize(WebGpuApi const* api, WGPUDevice device, ComputePipelineDesc const& desc);
    void Release();
    WGPUComputePipeline Handle() const noexcept { return m_handle; }
    PushConstantEmulation const& PushConstants() const noexcept { return m_pushConstants; }

private:
    WebGpuApi const* m_api = nullptr;
    WGPUComputePipeline m_handle = nullptr;
    PushConstantEmulation m_pushConstants;
};

// WebGPU keeps its own caches; this one holds nothing.
class WebGpuPipelineCache final : public PipelineCache
{
public:
    u32 GetDataSize() override { return 0; }
    ErrorCode GetData(Span<u8>) override { return ErrorCode::Ok; }
};

// The stage's entry point, else the module's own; empty when neither names one.
StringView StageEntryPoint(StringView given, ShaderModule const* module) noexcept;

} // namespace foundation::rhi::webgpu
