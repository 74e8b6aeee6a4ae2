/*
 * Turns command line switches into a back end and a validation flag, and gives back ends their
 * names for the log. Both scans skip the program name and keep the fallback when nothing matches.
 */
#include "Foundation/Graphics/GraphicsDevice.h"

#include <cstring>

namespace foundation::graphics
{

namespace
{

bool Is(char const* argument, char const* name) noexcept
{
    // strcmp may not be given null, so a null argument simply matches nothing.
    return argument != nullptr && std::strcmp(argument, name) == 0;
}

} // namespace

char const* BackendDisplayName(BackendType type) noexcept
{
    switch (type)
    {
    case BackendType::Vulkan:
        return "Vulkan";
    case BackendType::DX12:
        return "DX12";
    case BackendType::Null:
        return "Null";
    case BackendType::WebGPU:
        return "WebGPU";
    default:
        return "?";
    }
}

BackendType SelectBackendFromArguments(int argc, char** argv, BackendType fallback)
{
    for (int index = 1; index < argc; ++index)
    {
        char const* argument = argv[index];
        // Returning here makes the first switch win: "--dx12 --vulkan" gives DX12.
        if (Is(argument, "--vulkan") || Is(argument, "--vk"))
            return BackendType::Vulkan;
        if (Is(argument, "--dx12") || Is(argument, "--d3d12"))
            return BackendType::DX12;
        if (Is(argument, "--webgpu") || Is(argument, "--wgpu"))
            return BackendType::WebGPU;
        if (Is(argument, "--null-gpu"))
            return BackendType::Null;
    }
    return fallback;
}

bool SelectValidationFromArguments(int argc, char** argv, bool fallback)
{
    bool validation = fallback;
    for (int index = 1; index < argc; ++index)
    {
        // No early return, so "--gpu-validation --no-gpu-validation" ends as false.
        if (Is(argv[index], "--gpu-validation"))
            validation = true;
        else if (Is(argv[index], "--no-gpu-validation"))
            validation = false;
    }
    return validation;
}

} // namespace foundation::graphics
