#pragma once
// Full-screen pipelines of the screen-space passes: one shader's vertex and
// pixel stages drawing three vertices into one or more colour targets (and a
// depth target where a pass writes depth), over one bind-group layout.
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

struct ScreenPipelineDesc
{
    StringView shader;
    rhi::PipelineLayout* layout = nullptr;
    core::Span<rhi::TextureFormat const> targets;
    core::Optional<rhi::DepthStencilState> depthStencil;
};

// Blending off, all channels written, no culling, label = the shader name;
// null when either stage is missing or creation fails.
rhi::RenderPipeline* CreateScreenPipeline(rhi::Device& device, shaders::ShaderSystem& shaders,
                                          ScreenPipelineDesc const& desc);

// A pipeline layout over `group` with `pushBytes` of fragment-stage push
// constants (none for 0); null on failure.
rhi::PipelineLayout* CreateScreenPipelineLayout(rhi::Device& device, rhi::BindGroupLayout* group, u32 pushBytes,
                                                StringView label);

// Fragment-stage textures (each 2D) then samplers, numbered from 0 in each class.
struct ScreenTextureBinding
{
    bool unfilterable = false;
    bool multisampled = false;
};

rhi::BindGroupLayout* CreateScreenGroupLayout(rhi::Device& device, core::Span<ScreenTextureBinding const> textures,
                                              core::Span<bool const> samplerNonFiltering, StringView label,
                                              bool storageBuffer = false, u32 bufferStride = 0);

// Binds the pipeline and group 0, pushes the fragment constants (none for 0
// bytes) and draws the triangle.
void DrawScreen(rhi::RenderPassEncoder& encoder, rhi::RenderPipeline* pipeline, rhi::BindGroup* group,
                void const* push, u32 pushBytes);

// The sum of the shader system's versions over `names`.
u64 ShaderVersionSum(shaders::ShaderSystem& shaders, core::Span<StringView const> names) noexcept;

} // namespace foundation::render
