#pragma once
// The WebGPU back end's entry: the implementation's library opened at run
// time, its instance and its adapters in the order the engine prefers.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/WebGpu/WebGpuApi.h"

namespace foundation::rhi::webgpu
{

struct WebGpuBackendDesc
{
    // Empty: the loader's search for "libwgpu_native.so".
    StringView libraryPath;
};

// 0 with the back end in `out`; 5 without a library, 6 when it lacks an
// entry point, 1 when no instance can be made (`out` stays null).
int CreateBackend(WebGpuBackendDesc const& desc, Backend*& out, core::IAllocator& allocator);

class WebGpuBackend final : public Backend
{
public:
    explicit WebGpuBackend(core::IAllocator& allocator) : m_allocator(allocator), m_adapters(allocator) {}

    Span<Adapter* const> EnumerateAdapters() override;
    ErrorCode CreateSurface(void* windowHandle, void* displayHandle, Surface*& out, SurfacePlatform platform) override;
    void Destroy() override;

    int Initialize(WebGpuBackendDesc const& desc);
    // Lists, logs and orders the adapters.
    void EnumerateNow();
    void MarkInitialized() noexcept { m_initialized = true; }
    WebGpuApi const& Api() const noexcept { return m_api; }
    WGPUInstance Instance() const noexcept { return m_instance; }

private:
    void ReleaseAdapters();

    core::IAllocator& m_allocator;
    WebGpuApi m_api;
    WGPUInstance m_instance = nullptr;
    core::Array<Adapter*> m_adapters;
};

class WebGpuAdapter final : public Adapter
{
public:
    WebGpuAdapter(WebGpuApi const* api, WGPUInstance instance, WGPUAdapter handle, core::IAllocator& allocator)
        : m_api(api), m_instance(instance), m_handle(handle), m_allocator(allocator)
    {
    }

    void GetInfo(AdapterInfo& out) override;
    ErrorCode CreateDevice(DeviceDesc const& desc, Device*& out) override;

    WGPUAdapter Handle() const noexcept { return m_handle; }
    // The implementation's own back-end number (Vulkan 6, Metal 5, ...).
    u32 WgpuBackendType() const;

private:
    WebGpuApi const* m_api;
    WGPUInstance m_instance;
    WGPUAdapter m_handle;
    core::IAllocator& m_allocator;
};

// What the adapter ordering and the device request read of an adapter.
char const* AdapterKindName(AdapterType type) noexcept;
char const* WgpuBackendName(u32 backendType) noexcept;

} // namespace foundation::rhi::webgpu
