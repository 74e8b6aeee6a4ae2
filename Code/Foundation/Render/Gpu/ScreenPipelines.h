#pragma once
// Bind-group layouts of the screen-space passes, made from their lists of
// textures and samplers, and the version sum over a pass's shaders.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float4x4.h"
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

// The viewport rectangle as fractions of the target's size.
void NormalisedViewport(core::f32 (&out)[4], u32 width, u32 height, core::i32 x, core::i32 y, u32 viewportWidth,
                        u32 viewportHeight) noexcept;

// What the shaders need of a projection to project view-space points: floats
// 8 and 9 as the offset when float 15 is exactly 0 (perspective), else the
// negated floats 12 and 13; floats 0 and 5 as the scale.
void ProjectionTerms(core::Float4x4 const& projection, core::f32 (&offset)[2], core::f32& scaleX,
                     core::f32& scaleY) noexcept;

// The sum of the shader system's versions over `names`.
u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept;

} // namespace foundation::render
