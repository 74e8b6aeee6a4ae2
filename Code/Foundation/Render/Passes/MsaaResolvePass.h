#pragma once
// Single-sample copies of a multisampled view's depth, normal, velocity,
// material and albedo targets, made by one full-screen pass whose shader
// reads the samples itself, for the screen-space passes that follow.
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class BindGroupLayout;
class PipelineLayout;
class RenderPipeline;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

using rendergraph::RGHandle;

struct MsaaResolveTargets
{
    RGHandle depth;
    RGHandle normal;
    RGHandle velocity;
    RGHandle material;
    RGHandle albedo;
};

class MsaaResolvePass
{
public:
    MsaaResolvePass(rhi::Device& device, shaders::ShaderSystem& shaders);
    ~MsaaResolvePass();
    MsaaResolvePass(MsaaResolvePass const&) = delete;
    MsaaResolvePass& operator=(MsaaResolvePass const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retire = queue; }
    int Initialize();
    void Shutdown();

    // Invalid handles when the size is zero or no pipeline can be had.
    MsaaResolveTargets DeclareResolve(rendergraph::RenderGraph& graph, RGHandle depth, RGHandle normal,
                                      RGHandle velocity, RGHandle material, RGHandle albedo,
                                      rhi::TextureFormat depthFormat, u32 width, u32 height);

    rhi::RenderPipeline* MakePipeline(rhi::TextureFormat depthFormat);
    rhi::BindGroup* EnsureBindGroup(BindGroupInputs<5> const& inputs);

    rhi::RenderPipeline* Pipeline() const noexcept { return m_pipeline; }
    rhi::TextureFormat PipelineDepthFormat() const noexcept { return m_depthFormat; }
    usize CachedGroups() const noexcept { return m_groups.Size(); }

private:
    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    GpuRetireQueue* m_retire = nullptr;
    rhi::BindGroupLayout* m_groupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_pipeline = nullptr;
    rhi::TextureFormat m_depthFormat = rhi::TextureFormat::Undefined;
    u64 m_version = 0;
    BindGroupCache<5> m_groups;
};

} // namespace foundation::render
