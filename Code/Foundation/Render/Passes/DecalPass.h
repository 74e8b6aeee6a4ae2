#pragma once
// Textured decals projected onto the opaque scene: one full-screen triangle
// per decal over the view's HDR colour, the view's depth bound as a texture
// and one uniform slot per decal with its box, the inverse view-projection,
// its colour and the cosines of its two fade angles.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Gpu/UniformRings.h"

namespace foundation::rhi
{
class BindGroupLayout;
class PipelineLayout;
class RenderPipeline;
class Sampler;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::render
{

class PipelineBatch;

using core::Float4x4;
using rendergraph::RGHandle;

// A format shared with "decal": one 256-byte ring slot per decal.
struct DecalUniformBlock
{
    f32 transform[16] = {};
    f32 inverseTransform[16] = {};
    f32 inverseViewProjection[16] = {};
    f32 color[4] = {};
    f32 texelSize[2] = {};
    f32 cosFadeStart = 1.0f;
    f32 cosFadeEnd = 1.0f;
    f32 clipYSign = 1.0f;
    f32 pad[3] = {};
};

static_assert(sizeof(DecalUniformBlock) == 240);

class DecalPass
{
public:
    static constexpr u32 kSlotsPerFrame = 256;
    static constexpr u64 kSlotBytes = 256;

    DecalPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~DecalPass();
    DecalPass(DecalPass const&) = delete;
    DecalPass& operator=(DecalPass const&) = delete;

    int Initialize();
    // Initialize in its two steps (InitializeInOneBatch).
    int BeginInitialize(PipelineBatch& batch);
    int FinishInitialize();
    void Shutdown();
    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_ring.SetRetireQueue(queue); }

    // `agingFrame`: see FrameAge.h.
    void BeginFrame(u32 frameIndex, u32 agingFrame);
    void DeclareDecals(rendergraph::RenderGraph& graph, RGHandle color, RGHandle depth,
                       core::Span<DecalInstance const> decals, Float4x4 const& viewProjection, u32 width, u32 height,
                       int viewportX, int viewportY, u32 viewportWidth, u32 viewportHeight, u32 sampleCount);
    void EndFrame();

    static DecalUniformBlock MakeUniformBlock(DecalInstance const& decal, Float4x4 const& inverseViewProjection,
                                              u32 width, u32 height, bool clipSpaceYFlip);

    // Decals the last declaration drew (ring slots taken).
    u32 LastDrawn() const noexcept { return m_lastDrawn; }
    rhi::RenderPipeline* Pipeline() const noexcept { return m_pipeline; }
    u32 PipelineSampleCount() const noexcept { return m_sampleCount; }
    usize RetiredCount() const noexcept { return m_retired.Size(); }
    usize TextureGroups() const noexcept { return m_textureGroups.Size(); }

private:
    struct TexBindGroup
    {
        rhi::BindGroup* group = nullptr;
        u64 uniqueId = 0;
        u32 lastUse = 0;
    };

    struct Draw
    {
        u32 offset = 0;
        rhi::TextureView* texture = nullptr;
    };

    void Tick(u32 frame);
    void QueuePipeline(PipelineBatch& batch, u32 sampleCount);
    bool EnsureUniformGroup();
    rhi::BindGroup* EnsureDepthGroup(rhi::TextureView* view, u64 generation);
    rhi::BindGroup* EnsureTextureGroup(rhi::TextureView* view);

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    DynamicUniformRing m_ring;
    rhi::BindGroupLayout* m_depthLayout = nullptr;
    rhi::BindGroupLayout* m_uniformLayout = nullptr;
    rhi::BindGroupLayout* m_textureLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_pipeline = nullptr;
    u32 m_sampleCount = 1;
    u64 m_version = 0;
    rhi::Sampler* m_point = nullptr;
    rhi::Sampler* m_linear = nullptr;
    rhi::BindGroup* m_uniformGroup = nullptr;
    u32 m_uniformGeneration = 0xFFFFFFFFu;
    rhi::BindGroup* m_depthGroup = nullptr;
    rhi::TextureView* m_depthView = nullptr;
    u64 m_depthGeneration = 0;
    bool m_reserved = false;
    RetiredBindGroups m_retired;
    core::HashMap<rhi::TextureView*, TexBindGroup> m_textureGroups;
    u32 m_lastDrawn = 0;
};

} // namespace foundation::render
