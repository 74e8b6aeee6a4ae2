#pragma once
// The renderer of sprites: textured billboards drawn as instances of one
// six-vertex quad whose corners the "sprite" shader derives from the vertex
// index. Per-sprite data goes into an instance ring; consecutive sprites with
// the same texture and blend mode are one instanced draw; alpha and additive
// sprites have a pipeline each per colour format. Sprites cast no shadow, take
// no part in the depth prepass and cannot be picked.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Render/Sprites/SpriteRenderData.h"

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::rhi
{
class BindGroupLayout;
class PipelineLayout;
class RenderPipeline;
class Sampler;
} // namespace foundation::rhi

namespace foundation::render
{

using core::i64;

// One sprite as the vertex stage reads it: six float4 instance attributes.
struct SpriteInstance
{
    Float4 positionSizeX;
    // Size y, the orientation's bits, 0, 0.
    Float4 sizeYOrientation;
    Float4 tint;
    Float4 uvRect;
    Float4 axisX;
    Float4 axisY;
};

static_assert(sizeof(SpriteInstance) == 96);

// The view block: view-projection, then the world-to-view matrix.
struct SpriteViewBlock
{
    Float4x4 viewProjection;
    Float4x4 view;
};

static_assert(sizeof(SpriteViewBlock) == 128);

SpriteInstance MakeSpriteInstance(SpriteRenderData const& sprite) noexcept;

class SpriteRenderer final : public Renderer
{
public:
    struct PipelineEntry
    {
        rhi::RenderPipeline* pipeline = nullptr;
        rhi::TextureFormat format = rhi::TextureFormat::Undefined;
        bool additive = false;
        u64 shaderVersion = 0;
    };
    struct TextureGroup
    {
        rhi::BindGroup* bindGroup = nullptr;
        u64 viewId = 0;
    };

    SpriteRenderer(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight,
                   core::IAllocator& allocator = core::DefaultAllocator());
    ~SpriteRenderer() override;
    SpriteRenderer(SpriteRenderer const&) = delete;
    SpriteRenderer& operator=(SpriteRenderer const&) = delete;

    // 0 on success, 1 at the first failure.
    int Initialize();
    void Shutdown();
    void SetRetireQueue(GpuRetireQueue* queue) noexcept;

    Span<u16 const> SupportedCategories() const override;
    void PrepareFrame(u32 totalDrawItems, u32 frameIndex) override;
    void Resolve(RenderRecordContext const& ctx, Span<DrawItem const> items, core::Array<ResolvedDraw>& out) override;
    void FinishFrame() override;

    u32 ViewSlotsPerFrame() const noexcept { return m_viewRing.SlotsPerFrame(); }
    u32 ViewSlotsUsed() const noexcept { return m_viewRing.FrameSlots(); }
    u64 PipelineCount() const noexcept { return m_pipelines.Size(); }
    u64 TextureGroupCount() const noexcept { return m_textureGroups.Size(); }
    DynamicUniformRing const& InstanceRing() const noexcept { return m_instanceRing; }

    rhi::BindGroup* EnsureViewBindGroup();
    // Null when the "sprite" shader or the pipeline cannot be had.
    rhi::RenderPipeline* EnsurePipeline(rhi::TextureFormat format, bool additive);
    rhi::BindGroup* EnsureTextureBindGroup(rhi::TextureView* view);

private:
    rhi::Device& m_device;
    shaders::ShaderSystem& m_shaders;
    DynamicUniformRing m_instanceRing;
    ViewUniformRing m_viewRing;
    GpuRetireQueue* m_retireQueue = nullptr;
    rhi::BindGroupLayout* m_viewLayout = nullptr;
    rhi::BindGroupLayout* m_textureLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::Sampler* m_sampler = nullptr;
    rhi::Buffer* m_indexBuffer = nullptr;
    rhi::BindGroup* m_viewBindGroup = nullptr;
    i64 m_viewBindGroupGeneration = -1;
    core::Array<PipelineEntry> m_pipelines;
    rhi::TextureFormat m_depthFormat = rhi::TextureFormat::Depth32Float;
    core::HashMap<rhi::TextureView*, TextureGroup> m_textureGroups;
};

} // namespace foundation::render
