#pragma once
// The renderer of particle billboards and trails in the transparent pass.
// Runs of adjacent billboard records with one texture and blend mode become
// one instanced draw of a six-index quad; each trail is one indexed triangle
// list. Instances, trail vertices and the view block stream through
// per-frame rings; pipelines are built per colour format and blend mode;
// the scene depth is bound for the soft fade; records without a texture use
// the built-in "particle.softdot".
#include "Engine/Particles/ParticleRenderData.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::shaders
{
class ShaderSystem;
}

namespace engine::particles
{

namespace frender = foundation::render;
namespace rhi = foundation::rhi;
using foundation::core::u32;
using foundation::core::u64;
using foundation::core::u8;
using foundation::core::u16;

// Both particle shaders read it at bind group 0.
struct ParticleViewUniforms
{
    foundation::core::Float4x4 viewProjection;
    foundation::core::Float4x4 view;
    // Projection elements 10, 14 and 11: view depth to device depth.
    float projection10 = 1.0f;
    float projection14 = 0.0f;
    float projection11 = 0.0f;
    u32 pad = 0;
};

static_assert(sizeof(ParticleViewUniforms) == 144);

// 64 x 64 RGBA8 rows of 256 bytes: white with alpha (1 - r)^2 over the
// distance r from the centre in half-widths.
void FillSoftDotPixels(u8* pixels);
// The view block of a context: 1, 0, 0 as projection terms without a view.
ParticleViewUniforms MakeParticleViewUniforms(frender::RenderRecordContext const& ctx);

class ParticleRenderer final : public frender::Renderer
{
public:
    static constexpr u32 kTrailMaxIndices = 262144;
    // A texture view not drawn for this many frames gives up its group.
    static constexpr u32 kTextureGroupIdleFrames = 120;

    struct PendingBg
    {
        rhi::BindGroup* group = nullptr;
        u32 frame = 0;
    };
    struct TexBindGroup
    {
        rhi::BindGroup* group = nullptr;
        u64 viewId = 0;
        u32 lastUsed = 0;
    };
    struct CachedPipeline
    {
        rhi::RenderPipeline* pipeline = nullptr;
        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
        u64 shaderVersion = 0;
    };

    ParticleRenderer(rhi::Device& device, foundation::shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~ParticleRenderer() override;
    ParticleRenderer(ParticleRenderer const&) = delete;
    ParticleRenderer& operator=(ParticleRenderer const&) = delete;

    // 0 on success, 1 at the first failure (a mapping without memory too).
    int Initialize();
    void Shutdown();
    void SetRetireQueue(frender::GpuRetireQueue* queue) noexcept;

    frender::Span<u16 const> SupportedCategories() const override;
    void PrepareFrame(u32 drawItemCount, u32 frameIndex) override;
    void Resolve(frender::RenderRecordContext const& ctx, frender::Span<frender::DrawItem const> items,
                 foundation::core::Array<frender::ResolvedDraw>& out) override;
    void FinishFrame() override;

    u32 ViewSlotsPerFrame() const noexcept { return m_viewRing.SlotsPerFrame(); }
    u32 ViewSlotsUsed() const noexcept { return m_viewRing.FrameSlots(); }
    u32 FrameCounter() const noexcept { return m_frameCounter; }
    u64 PendingBindGroupCount() const noexcept { return m_pendingBindGroups.Size(); }
    u64 TextureBindGroupCount() const noexcept { return m_textureBindGroups.Size(); }
    rhi::TextureView* SoftDotView() const noexcept { return m_softDotView; }
    frender::DynamicUniformRing const& InstanceRing() const noexcept { return m_instanceRing; }

    struct Blend
    {
        rhi::BlendFactor colorSource;
        rhi::BlendFactor colorDestination;
        rhi::BlendOperation colorOperation;
        rhi::BlendFactor alphaSource;
        rhi::BlendFactor alphaDestination;
        rhi::BlendOperation alphaOperation;
    };
    // A value outside the four modes is Alpha.
    static Blend BlendFor(foundation::particles::ParticleBlendMode mode);
    static char const* BlendLabel(foundation::particles::ParticleBlendMode mode);

    rhi::BindGroup* EnsureViewBindGroup();
    rhi::BindGroup* AcquireDepthBindGroup(rhi::TextureView* view);
    rhi::BindGroup* EnsureTextureBindGroup(rhi::TextureView* view);
    rhi::RenderPipeline* EnsurePipeline(rhi::TextureFormat format, foundation::particles::ParticleBlendMode mode);
    rhi::RenderPipeline* EnsureTrailPipeline(rhi::TextureFormat format, foundation::particles::ParticleBlendMode mode);
    void EmitTrailDraw(frender::RenderRecordContext const& ctx, ParticleTrailRenderData const* record,
                       rhi::BindGroup* viewGroup, u32 viewOffset, foundation::core::Array<frender::ResolvedDraw>& out);

private:
    rhi::RenderPipeline* BuildPipeline(CachedPipeline* slots, bool trail, rhi::TextureFormat format,
                                       foundation::particles::ParticleBlendMode mode);
    rhi::BindGroup* MakeDepthGroup(rhi::TextureView* view);
    void RetirePipeline(rhi::RenderPipeline* pipeline);
    void RetireGroup(rhi::BindGroup* group);
    void ForgetIdleTextureGroups();

    rhi::Device* m_device;
    foundation::shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    u32 m_frameCounter = 0;
    frender::DynamicUniformRing m_instanceRing;
    frender::DynamicUniformRing m_trailVertexRing;
    frender::ViewUniformRing m_viewRing;
    frender::GpuRetireQueue* m_retireQueue = nullptr;
    rhi::BindGroupLayout* m_viewLayout = nullptr;
    rhi::BindGroupLayout* m_textureLayout = nullptr;
    rhi::BindGroupLayout* m_depthLayout = nullptr;
    foundation::core::Array<PendingBg> m_pendingBindGroups;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::Sampler* m_sampler = nullptr;
    rhi::Buffer* m_indexBuffer = nullptr;
    rhi::Texture* m_softDotTexture = nullptr;
    rhi::TextureView* m_softDotView = nullptr;
    bool m_trailErrorLogged = false;
    bool m_shaderErrorLogged = false;
    rhi::BindGroup* m_viewBindGroup = nullptr;
    u32 m_viewBindGroupGeneration = 0;
    foundation::core::HashMap<rhi::TextureView*, TexBindGroup> m_textureBindGroups;
    CachedPipeline m_pipelines[4];
    rhi::Buffer* m_trailIndexBuffer = nullptr;
    rhi::PipelineLayout* m_trailPipelineLayout = nullptr;
    CachedPipeline m_trailPipelines[4];
    rhi::TextureFormat m_depthFormat = rhi::TextureFormat::Depth32Float;
    u32 m_peakInstances = 0;
    u32 m_instancesThisFrame = 0;
    u32 m_trailVerticesThisFrame = 0;
    u32 m_peakTrailVertices = 0;
};

} // namespace engine::particles
