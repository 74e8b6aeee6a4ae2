#pragma once
// The contract between the frame composer and the per-category renderers: the
// per-pass recording state (with the shadow, cluster and image-based-lighting
// bindings of a view), the renderer interface with its once-per-frame hooks,
// and the registry that hands out renderer ids.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/RenderGraph/Types.h"
#include "Foundation/Rhi/Descriptors.h"

#include <cstddef>

namespace foundation::rhi
{
class CommandEncoder;
class Device;
} // namespace foundation::rhi

namespace foundation::render
{

using core::Float2;
using core::Span;
using rendergraph::RGHandle;

class ExtractedScene;
class RenderView;

// The view's shadow uniform block as the mesh renderer uploads it: its first
// kByteSize bytes (the struct itself is padded to a multiple of 4).
struct ShadowBlock
{
    static constexpr u32 kByteSize = 305;

    Float4x4 cascadeViewProjections[4] = {Float4x4::Identity(), Float4x4::Identity(), Float4x4::Identity(),
                                          Float4x4::Identity()};
    // The far distance of each cascade, then the world size of one shadow
    // texel per cascade.
    Float4 cascadeSplits;
    Float4 cascadeTexelSizes;
    f32 parameters[4] = {40.0f, 0.02f, 0.0009f, 1.0f};
    u8 enabled = 0;
};

static_assert(offsetof(ShadowBlock, cascadeSplits) == 256 && offsetof(ShadowBlock, parameters) == 288 &&
              offsetof(ShadowBlock, enabled) == 304);

// A view's shadow resources, gathered by the frame composer.
struct ShadowBinding
{
    // Null when there is no cascade shadow map.
    rhi::TextureView* shadowMap = nullptr;
    RGHandle shadowMapHandle;
    ShadowBlock block;
    u32 cascadeBase = 0;
    bool valid = false;
    RGHandle atlasHandle;
    bool atlasBound = false;
    u32 localShadowBase = 0;

    bool Valid() const noexcept { return shadowMap != nullptr && valid; }
    bool MapBound() const noexcept { return shadowMap != nullptr; }
};

// A view's clustered light lists; empty until the cluster system fills it.
struct ClusterBinding
{
    // The per-cluster light ranges and the light index list.
    rhi::Buffer* offsets = nullptr;
    rhi::Buffer* indices = nullptr;
    // Passed along when the buffers are bound; changes when they are re-created.
    u32 generation = 0;
    RGHandle offsetsHandle;
    RGHandle indicesHandle;
    // The six grid parameters.
    u32 tilesX = 0;
    u32 tilesY = 0;
    u32 slices = 0;
    u32 tileSize = 0;
    i32 viewportX = 0;
    i32 viewportY = 0;
    // The 16-byte parameter block.
    f32 nearZ = 0.0f;
    f32 farZ = 0.0f;
    f32 sliceScale = 0.0f;
    f32 sliceBias = 0.0f;

    bool Valid() const noexcept { return offsets != nullptr && indices != nullptr; }
};

// A view's image-based lighting; empty until the IBL system fills it.
struct IblBinding
{
    // Bound as kShBufferBindSize bytes.
    static constexpr u64 kShBufferBindSize = 144;

    rhi::Buffer* shBuffer = nullptr;
    rhi::TextureView* prefilterView = nullptr;
    rhi::TextureView* brdfView = nullptr;
    // The prefilter mip count.
    f32 maxLod = 0.0f;
    // Changes whenever the resources are rebuilt.
    u64 generation = 0;
    RGHandle prefilterHandle;
    RGHandle brdfHandle;
    RGHandle shHandle;
    bool valid = false;

    bool Valid() const noexcept { return valid; }
};

// One local shadow (an atlas tile) as the renderers upload it: 96 bytes.
struct GpuLocalShadow
{
    Float4x4 viewProjection = Float4x4::Identity();
    // Tile resolution over atlas resolution, both components equal.
    Float2 atlasScale;
    Float2 atlasOffset;
    f32 depthBias = 0.0015f;
    // 1 for static lights, 0 for dynamic ones.
    f32 atlasLayer = 0.0f;
    f32 normalBias = 0.0f;
    u32 reserved = 0;
};

static_assert(sizeof(GpuLocalShadow) == 96);

// One pass's recording state for one view, made by CameraRecordContext and
// completed by the pass.
struct RenderRecordContext
{
    RenderView const* view = nullptr;
    Float4x4 viewProjection = Float4x4::Identity();
    Float4x4 prevViewProjection = Float4x4::Identity();
    Float2 jitter;
    Float2 prevJitter;
    Float4x4 viewMatrix = Float4x4::Identity();
    Float3 cameraPosition;
    Float3 ambient{0.03f, 0.03f, 0.03f};
    ShadowBlock shadowBlock;
    u32 cascadeBase = 0;
    u32 localShadowBase = 0;
    // The first reflection probe of the view's scene and their number.
    u32 auxParam0 = 0;
    u32 auxParam1 = 0;
    IblBinding iblBlock;
    Span<GpuLight const> lights;
    ClusterBinding clusterBlock;
    u32 frameIndex = 0;
    // The view's index in this frame, for per-view caches.
    u32 viewSlot = 0;
    rhi::TextureFormat colorFormat = rhi::TextureFormat::BGRA8Unorm;
    rhi::TextureFormat depthFormat = rhi::TextureFormat::Depth32Float;
    u8 sampleCount = 1;
    // The scene depth in the transparent pass, else null.
    rhi::TextureView* auxTexture = nullptr;
    bool depthPrepass = false;
    // The reflection probes are bound; auxParam1 counts only when set.
    bool auxEnabled = true;
    bool gbufferOutputs = true;
    // Instance data uploaded in the depth prepass is kept for the same view's forward pass.
    bool instanceSharing = false;
    u8 debugMode = 0;
    f32 timeSeconds = 0.0f;
    f32 prevTimeSeconds = 0.0f;
    f32 iblDiffuseIntensity = 1.0f;
    f32 iblSpecularIntensity = 1.0f;
};

// Defaults, then the view, its camera's world-to-view matrix and position and
// the two times; a scene that carries its own time replaces them.
RenderRecordContext CameraRecordContext(RenderView const& view, f32 timeSeconds, f32 prevTimeSeconds);

// Draws the records of its categories. The frame composer calls the hooks
// once per frame in declaration order (shadow map to skinning), the passes
// call the Resolve family per run of consecutive items of this renderer, and
// FinishFrame runs after the frame's graph executed.
class Renderer
{
public:
    virtual ~Renderer() = default;

    virtual Span<u16 const> SupportedCategories() const = 0;
    virtual void PrepareFrame(u32 totalDrawItems, u32 frameIndex) { (void)totalDrawItems, (void)frameIndex; }
    // Appends to `out`; a draw left without pipeline or index buffer is dropped.
    virtual void Resolve(RenderRecordContext const& context, Span<DrawItem const> items,
                         core::Array<ResolvedDraw>& out) = 0;
    virtual void ResolveDepthOnly(RenderRecordContext const& context, Span<DrawItem const> items,
                                  core::Array<ResolvedDraw>& out)
    {
        (void)context, (void)items, (void)out;
    }
    virtual void ResolvePickIds(RenderRecordContext const& context, Span<DrawItem const> items,
                                core::Array<ResolvedDraw>& out)
    {
        (void)context, (void)items, (void)out;
    }
    virtual void SetShadowMap(rhi::TextureView* view, u64 generation) { (void)view, (void)generation; }
    // `tileCount`: the atlas tile draws of this frame.
    virtual void SetShadowAtlas(rhi::TextureView* view, u64 generation, u32 tileCount)
    {
        (void)view, (void)generation, (void)tileCount;
    }
    virtual void SetCaptureFacePasses(u32 passes) { (void)passes; }
    virtual void SetPickPasses(u32 pendingPicks) { (void)pendingPicks; }
    virtual void SetSceneLights(u32 totalLights) { (void)totalLights; }
    virtual void SetShadowCasterDraws(u32 casterDraws) { (void)casterDraws; }
    virtual void SetProbes(rhi::TextureView* probeCubes, rhi::Buffer* probeData, u32 probeCount)
    {
        (void)probeCubes, (void)probeData, (void)probeCount;
    }
    virtual void UploadLocalShadows(Span<GpuLocalShadow const> shadows, u32 frameIndex)
    {
        (void)shadows, (void)frameIndex;
    }
    // Only when the frame has a command encoder.
    virtual void UploadSkinning(Span<ExtractedScene const* const> scenes, rhi::CommandEncoder& encoder)
    {
        (void)scenes, (void)encoder;
    }
    virtual void FinishFrame() {}

    u16 RendererId() const noexcept { return m_rendererId; }
    void SetRendererId(u16 id) noexcept { m_rendererId = id; }

private:
    u16 m_rendererId = 0;
};

// Renderers (not owned) in registration order; a renderer's id is its index.
class RendererRegistry
{
public:
    RendererRegistry() noexcept = default;
    explicit RendererRegistry(core::IAllocator& allocator) noexcept : m_renderers(allocator) {}

    // Null is ignored; the id is the number registered before (truncated to 16 bits).
    void Register(Renderer* renderer);
    // Null for an id not below the count.
    Renderer* ById(u16 id) const noexcept { return id < m_renderers.Size() ? m_renderers[id] : nullptr; }
    Span<Renderer* const> Unique() const noexcept { return Span<Renderer* const>(m_renderers); }

private:
    core::Array<Renderer*> m_renderers;
};

// The depth-stencil format of the pick pass: the first of Depth24PlusStencil8,
// Depth32FloatStencil8 and Stencil8 the device makes a 4 x 4 attachment of,
// else Undefined (0).
rhi::TextureFormat PickStencilFormat(rhi::Device& device);

} // namespace foundation::render
