#pragma once
// A window surface of the WebGPU back end: owns the surface handle.
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"

namespace foundation::rhi::webgpu
{

class WebGpuSurface final : public Surface
{
public:
    explicit WebGpuSurface(WebGpuApi const* api) noexcept : m_api(api) {}

    void Adopt(WGPUSurface handle) noexcept { m_handle = handle; }
    void Release();
    WGPUSurface Handle() const noexcept { return m_handle; }

private:
    WebGpuApi const* m_api;
    WGPUSurface m_handle = nullptr;
};

} // namespace foundation::rhi::webgpu
