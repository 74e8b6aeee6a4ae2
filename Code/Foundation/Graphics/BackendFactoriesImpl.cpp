/*
 * Fills the factory table with functions that turn a GraphicsDeviceDesc into each back end's own
 * description, and holds the one active copy of that table. DefaultBackendFactories builds a fresh
 * table on each call, so assigning its result to the active one restores the linked set.
 */
#include "Foundation/Graphics/BackendFactories.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"
#include "Foundation/Rhi/WebGpu/WebGpuBackend.h"

namespace foundation::graphics
{
namespace
{

ErrorCode CreateVulkanBackend(GraphicsDeviceDesc const& desc, rhi::Backend*& out, core::IAllocator& allocator)
{
    rhi::vk::VkBackendDesc vulkan;
    vulkan.validation = desc.validation;
    vulkan.pipelineCacheFile = desc.pipelineCacheFile;
    return rhi::vk::CreateBackend(vulkan, out, allocator);
}

// The graphics device always searches for the implementation's library.
ErrorCode CreateWebGpuBackend(GraphicsDeviceDesc const&, rhi::Backend*& out, core::IAllocator& allocator)
{
    return ErrorCode(rhi::webgpu::CreateBackend(rhi::webgpu::WebGpuBackendDesc{}, out, allocator));
}

} // namespace

BackendFactories DefaultBackendFactories() noexcept
{
    BackendFactories factories;
    factories.vulkan = &CreateVulkanBackend;
    factories.webgpu = &CreateWebGpuBackend;
    factories.validation = &rhi::validation::CreateValidatedBackend;
    return factories;
}

BackendFactories& ActiveBackendFactories() noexcept
{
    // Built on the first call; later calls return the same object, so a replaced slot stays
    // replaced for the devices created afterwards.
    static BackendFactories factories = DefaultBackendFactories();
    return factories;
}

} // namespace foundation::graphics
