#pragma once
// Bind-group layouts of the screen-space passes, made from their lists of
// textures and samplers, and the version sum over a pass's shaders.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Device;
class PipelineLayout;
class RenderPassEncoder;
class RenderPipeline;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

using core::u32;
using core::u64;
using core::usize;
using StringView = core::BasicStringView<char8_t>;

// Fragment-stage textures (each 2D), then a read-only storage buffer in the
// binding after the last texture when asked for, then samplers from 0.
struct ScreenTextureBinding
{
    bool unfilterable = false;
    bool multisampled = false;
};

rhi::BindGroupLayout* CreateScreenGroupLayout(rhi::Device& device, core::Span<ScreenTextureBinding const> textures,
                                              core::Span<bool const> samplerNonFiltering, StringView label,
                                              bool storageBuffer = false, u32 bufferStride = 0);

// The sum of the shader system's versions over `names`.
u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept;

} // namespace foundation::render
