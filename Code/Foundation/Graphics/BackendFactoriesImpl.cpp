#include "Foundation/Graphics/BackendFactories.h"
#include "Foundation/Rhi/Validation/ValidatedBackend.h"
#include "Foundation/Rhi/Vulkan/VkBackend.h"

namespace foundation::graphics
{
namespace
{

ErrorCode CreateVulkanBackend(GraphicsDeviceDesc const& desc, rhi::Backend*& out, core::IAllocator& allocator)
{
    rhi::vk::VkBackendDesc vulkan;
    vulkan.validation = desc.validation;
    return rhi::vk::CreateBackend(vulkan, out, allocator);
}

} // namespace

BackendFactories DefaultBackendFactories() noexcept
{
    // The WebGPU back end fills its slot here once it is built.
    BackendFactories factories;
    factories.vulkan = &CreateVulkanBackend;
    factories.validation = &rhi::validation::CreateValidatedBackend;
    return factories;
}

BackendFactories& ActiveBackendFactories() noexcept
{
    static BackendFactories factories = DefaultBackendFactories();
    return factories;
}

} // namespace foundation::graphics
