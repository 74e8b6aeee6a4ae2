#pragma once
// The vector shader modules the GUI draws with, loaded by name and stage from
// the shader system; optional features follow the presence of their modules.
#include "Foundation/Shaders/System/Host.h"

namespace foundation::rhi
{
class Device;
class ShaderModule;
} // namespace foundation::rhi

namespace foundation::gui
{

// Not owned: the modules belong to the library's shader system.
struct VgShaderSet
{
    rhi::ShaderModule* vertex = nullptr;
    rhi::ShaderModule* pixel = nullptr;
    rhi::ShaderModule* gradRadial = nullptr;
    rhi::ShaderModule* gradConic = nullptr;
    rhi::ShaderModule* distanceField = nullptr;
    rhi::ShaderModule* shadow = nullptr;
    rhi::ShaderModule* boxVertex = nullptr;
    rhi::ShaderModule* boxPixel = nullptr;
    rhi::ShaderModule* layer = nullptr;
    rhi::ShaderModule* blurVertex = nullptr;
    rhi::ShaderModule* blurPixel = nullptr;

    bool IsUsable() const noexcept { return vertex != nullptr && pixel != nullptr; }
};

class VgShaderLibrary
{
public:
    explicit VgShaderLibrary(core::IAllocator& allocator = core::DefaultAllocator());

    // False without a compiler and a pack, or without the "vg" pair. Compiled
    // modules are kept in `cacheFolder` between runs (empty: nowhere).
    bool Load(rhi::Device& device, vfs::IFileSystem& files, core::StringView cacheFolder = {});
    VgShaderSet const& Set() const noexcept { return m_set; }

private:
    shaders::ShaderSystemHost m_host;
    VgShaderSet m_set;
};

} // namespace foundation::gui
