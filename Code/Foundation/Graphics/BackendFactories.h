#pragma once
// The table through which CreateGraphicsDevice reaches the back ends that
// live in libraries of their own. An empty slot is a back end that is not
// compiled into this build.
#include "Foundation/Graphics/GraphicsDevice.h"

namespace foundation::graphics
{

// Makes the back end `desc` asks for (the validation flag is the factory's
// to read); null with an error on failure.
using BackendFactory = ErrorCode (*)(GraphicsDeviceDesc const& desc, rhi::Backend*& out, core::IAllocator& allocator);
// Wraps a back end in the validating layer and owns it from then on.
using ValidationWrapper = rhi::Backend* (*)(rhi::Backend* backend, core::IAllocator& allocator);

struct BackendFactories
{
    BackendFactory vulkan = nullptr;
    BackendFactory webgpu = nullptr;
    ValidationWrapper validation = nullptr;
};

// The back ends linked into this build.
BackendFactories DefaultBackendFactories() noexcept;
// Read by CreateGraphicsDevice on the main thread; replaced before devices
// are created (tests use it to stand in failing or working back ends).
BackendFactories& ActiveBackendFactories() noexcept;

} // namespace foundation::graphics
