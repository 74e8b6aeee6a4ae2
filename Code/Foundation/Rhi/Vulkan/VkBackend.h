#pragma once
// The Vulkan back end's entry: a Vulkan 1.3 instance with its adapters.
// Vulkan's own headers stay inside the back end.
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Rhi/Device.h"

namespace foundation::rhi::vk
{

struct VkBackendDesc
{
    // Asks for the Khronos validation layer; runs without it when missing.
    bool validation = false;
    // Where devices keep their pipeline cache between runs; empty keeps none.
    core::String pipelineCacheFile;
};

// Ok with the back end; OutOfMemory when it cannot be allocated; Unknown
// when the instance cannot be made (`out` stays null).
ErrorCode CreateBackend(VkBackendDesc const& desc, Backend*& out, core::IAllocator& allocator);

// Validation-layer errors and warnings reported since the process started.
u32 ValidationErrorCount() noexcept;
u32 ValidationWarningCount() noexcept;

} // namespace foundation::rhi::vk
