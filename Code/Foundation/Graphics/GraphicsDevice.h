#pragma once
// The graphics device: chooses and creates a GPU back end (Vulkan by default,
// WebGPU or null on request, with fallbacks), opens the device with its
// graphics queue and keeps the index of the frame in flight.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::shell
{
class IWindow;
}

namespace foundation::graphics
{

using core::ErrorCode;
using core::u32;
using core::u8;

enum class BackendType : u8
{
    Vulkan = 0,
    // A value only: no DX12 back end is built.
    DX12 = 1,
    Null = 2,
    WebGPU = 3,
};

// "Vulkan", "DX12", "Null", "WebGPU", "?" for anything else.
char const* BackendDisplayName(BackendType type) noexcept;

// The first of "--vulkan"/"--vk", "--dx12"/"--d3d12", "--webgpu"/"--wgpu" and
// "--null-gpu" after the program name decides (whole, case-sensitive
// arguments); `fallback` without one.
BackendType SelectBackendFromArguments(int argc, char** argv, BackendType fallback);
// "--gpu-validation" sets and "--no-gpu-validation" clears; the last one wins.
bool SelectValidationFromArguments(int argc, char** argv, bool fallback);

struct GraphicsDeviceDesc
{
    BackendType backend = BackendType::Vulkan;
    // Wraps the back end in the validating layer (not applied to Null).
    bool validation = false;
    // 0 is treated as 1.
    u32 framesInFlight = 2;
    rhi::AdapterInfo::Features requiredFeatures;
    // Where a Vulkan device keeps its pipeline cache between runs; empty keeps none.
    core::String pipelineCacheFile;
};

struct RenderWindowDesc;
class RenderWindow;

class GraphicsDevice
{
public:
    // Takes ownership of the back end, also on failure. Errors are Unknown.
    static core::Result<core::UniquePtr<GraphicsDevice>, ErrorCode>
    FromBackend(rhi::Backend* backend, u32 framesInFlight, rhi::AdapterInfo::Features const& required,
                core::IAllocator& allocator = core::DefaultAllocator());

    GraphicsDevice(rhi::Backend* backend, rhi::Device* device, rhi::Queue* queue, rhi::AdapterInfo adapter,
                   u32 framesInFlight, core::IAllocator& allocator);
    GraphicsDevice(GraphicsDevice const&) = delete;
    GraphicsDevice& operator=(GraphicsDevice const&) = delete;
    // Waits for idle, then destroys the device and the back end.
    ~GraphicsDevice();

    rhi::Device* Raw() noexcept { return m_device; }
    rhi::Queue* GfxQueue() noexcept { return m_queue; }
    rhi::Backend* GetBackend() noexcept { return m_backend; }
    rhi::AdapterInfo const& Adapter() const noexcept { return m_adapter; }
    u32 FramesInFlight() const noexcept { return m_framesInFlight; }
    u32 CurrentFrame() const noexcept { return m_currentFrame; }
    // Once per frame, after every window presented.
    void AdvanceFrame() noexcept { m_currentFrame = (m_currentFrame + 1) % m_framesInFlight; }
    core::IAllocator& Allocator() const noexcept { return m_allocator; }

    core::Result<core::UniquePtr<RenderWindow>, ErrorCode> CreateRenderWindow(shell::IWindow& window,
                                                                              RenderWindowDesc const& desc);
    // The surface and swap chain of a window; false with both null on failure.
    bool MakePresentation(shell::IWindow& window, RenderWindowDesc const& desc, rhi::Surface*& surface,
                          rhi::SwapChain*& swapChain);

private:
    rhi::Backend* m_backend;
    rhi::Device* m_device;
    rhi::Queue* m_queue;
    rhi::AdapterInfo m_adapter;
    u32 m_framesInFlight;
    u32 m_currentFrame = 0;
    core::IAllocator& m_allocator;
};

// Error Unknown when nothing works; every step is logged through the GPU log.
core::Result<core::UniquePtr<GraphicsDevice>, ErrorCode> CreateGraphicsDevice(GraphicsDeviceDesc const& desc);
core::Result<core::UniquePtr<GraphicsDevice>, ErrorCode> CreateNullGraphicsDevice(u32 framesInFlight);

} // namespace foundation::graphics
