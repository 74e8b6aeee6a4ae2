#include "Foundation/Graphics/BackendFactories.h"

namespace foundation::graphics
{

BackendFactories DefaultBackendFactories() noexcept
{
    // The Vulkan and WebGPU back ends and the validating layer fill their
    // slots here once they are built.
    return BackendFactories{};
}

BackendFactories& ActiveBackendFactories() noexcept
{
    static BackendFactories factories = DefaultBackendFactories();
    return factories;
}

} // namespace foundation::graphics
