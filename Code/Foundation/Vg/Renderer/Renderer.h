#pragma once
// Draws recorded vector batches on the GPU interface: pipelines and their
// stencil variants, per-frame vertex, index and uniform buffers, the texture
// cache with its retired list, and the offscreen layers with their blur.
// Per frame: BeginFrame, Prepare per batch, RenderLayers outside any pass,
// then Render inside the pass that draws the target.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Vg/Batch.h"

#include <cstddef>

namespace foundation::rhi
{
class BindGroup;
class BindGroupLayout;
class Buffer;
class CommandEncoder;
class Device;
class Fence;
class PipelineLayout;
class Queue;
class RenderPassEncoder;
class RenderPipeline;
class Sampler;
class ShaderModule;
class Texture;
class TextureView;
class TransferBatch;
} // namespace foundation::rhi

namespace foundation::vg::renderer
{

using core::Float2;
using core::i32;
using core::IAllocator;
using core::u32;
using core::u64;

// 0: shaders write linear colour into an sRGB target; 1: they write the
// authored (encoded) values into a UNORM view of it.
enum class VGBlendSpace : u32
{
    Linear = 0,
    Encoded = 1,
};

struct VGTargetConfig
{
    u32 samples = 1;
    rhi::TextureFormat stencilFormat = rhi::TextureFormat::Undefined;
    VGBlendSpace blendSpace = VGBlendSpace::Linear;
};

// The GPU form of VGVertex, field for field.
struct VGRenderVertex
{
    f32 position[2];
    f32 uv[2];
    f32 color[4];
    f32 coverage;
    f32 params[2];
};
static_assert(sizeof(VGRenderVertex) == 44 && sizeof(VGVertex) == 44);
static_assert(offsetof(VGVertex, uv) == offsetof(VGRenderVertex, uv) &&
              offsetof(VGVertex, color) == offsetof(VGRenderVertex, color) &&
              offsetof(VGVertex, coverage) == offsetof(VGRenderVertex, coverage) &&
              offsetof(VGVertex, params) == offsetof(VGRenderVertex, params));
static_assert(sizeof(VGBoxVertex) == 136);

struct VGRenderSlice
{
    u32 vertexOffset = 0;
    u32 boxVertexOffset = 0;
    u32 indexOffset = 0;
    u32 uniformOffset = 0;
    i32 firstCommand = 0;
    i32 commandCount = 0;
    i32 firstLayer = 0;
    i32 layerCount = 0;
    bool valid = false;
};

struct RenderStats
{
    u32 draws = 0;
    u32 skipped = 0;
    u32 layers = 0;
};

enum class StencilRole : u32
{
    Color = 0,
    WindingNonZero = 1,
    WindingEvenOdd = 2,
    Cover = 3,
    ClipWrite = 4,
    ClipReset = 5,
};

enum class PipelineKind : u32
{
    Plain = 0,
    DistanceField = 1,
    RadialGradient = 2,
    ConicGradient = 3,
    CoverPlain = 4,
    CoverRadial = 5,
    CoverConic = 6,
    Shadow = 7,
    Box = 8,
    LayerComposite = 9,
};

inline constexpr u32 kPipelineKindCount = 10;
// Blend modes 1 to 3 unclipped, then 0 to 3 clipped.
inline constexpr u32 kVariantRows = 7;

struct CachedTexture
{
    image::ImageData const* image = nullptr;
    u64 instanceId = 0;
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    // Frame slot x 3 + gradient spread.
    Array<rhi::BindGroup*> bindGroups;
    bool external = false;
    // The last frame a prepared batch named the image (owned entries idle out).
    u64 lastUsedFrame = 0;
};

struct RetiredTexture
{
    core::UniquePtr<CachedTexture> entry;
    i32 framesLeft = 0;
};

struct PreparedLayer
{
    i32 parent = -1;
    Float2 origin;
    Float2 size;
    u32 pixelWidth = 0;
    u32 pixelHeight = 0;
    u32 targetWidth = 0;
    u32 targetHeight = 0;
    u32 uniformOffset = 0;
    // (blur, backdropBlur)
    Float2 blur;
    u32 blurUniformOffset = 0;
    i32 depth = 0;
    i32 target = -1;
    i32 blurredTarget = -1;
    bool valid = false;
};

struct LayerTarget
{
    rhi::Texture* texture = nullptr;
    rhi::TextureView* view = nullptr;
    rhi::Texture* msaaTexture = nullptr;
    rhi::TextureView* msaaView = nullptr;
    rhi::Texture* stencilTexture = nullptr;
    rhi::TextureView* stencilView = nullptr;
    rhi::BindGroup* bindGroup = nullptr;
    u32 width = 0;
    u32 height = 0;
    i32 frameSlot = 0;
    i32 idleFrames = 0;
    bool inUse = false;
    bool scratch = false;
};

// Column-major projection from target pixels (y down) to clip space.
void OrthoOffCenter(u32 width, u32 height, f32 out[16]);
void OrthoOffCenter(f32 originX, f32 originY, u32 width, u32 height, f32 out[16]);

class VGRenderer
{
public:
    static constexpr u32 kInitialVertexCapacity = 131072;
    static constexpr u32 kVertexCapacityCeiling = 2097152;
    static constexpr u32 kUniformSlotSize = 256;
    static constexpr u32 kUniformSlots = 256;
    static constexpr u32 kUniformBlockSize = 80;
    static constexpr u32 kBlurBlockSize = 32;
    static constexpr i32 kLayerTargetIdleFrames = 120;
    // Owned textures no prepared batch named for this many frames are retired.
    static constexpr u64 kTextureIdleFrames = 120;

    explicit VGRenderer(IAllocator& allocator = core::DefaultAllocator());
    ~VGRenderer();
    VGRenderer(VGRenderer const&) = delete;
    VGRenderer& operator=(VGRenderer const&) = delete;

    // Lets Initialize make its pipelines side by side on the process's job
    // system. Only a host whose device may be called from several threads at
    // once turns it on; off, they are made one after another.
    static void SetParallelPipelineCreation(bool parallel) noexcept;

    int Initialize(rhi::Device& device, rhi::ShaderModule& vertex, rhi::ShaderModule& fragment,
                   rhi::TextureFormat colorFormat, int framesInFlight, rhi::ShaderModule* distanceField,
                   rhi::ShaderModule* radial, rhi::ShaderModule* conic, VGTargetConfig config,
                   rhi::ShaderModule* shadow, rhi::ShaderModule* boxVertex, rhi::ShaderModule* boxFragment,
                   rhi::ShaderModule* layer, rhi::ShaderModule* blurVertex, rhi::ShaderModule* blurFragment);
    void Dispose();
    bool IsInitialized() const noexcept { return m_initialized; }
    bool StencilFillsSupported() const noexcept { return m_coverPipeline != nullptr; }
    VGTargetConfig const& TargetConfig() const noexcept { return m_config; }
    RenderStats LastRenderStats() const noexcept { return m_renderStats; }
    RenderStats LastLayerStats() const noexcept { return m_layerStats; }

    void BeginFrame(int frame);
    VGRenderSlice Prepare(VGBatch& batch, int frame, u32 width, u32 height);
    void Render(rhi::RenderPassEncoder& pass, u32 width, u32 height, int frame, VGRenderSlice const& slice);
    void Render(rhi::RenderPassEncoder& pass, int x, int y, u32 width, u32 height, int frame,
                VGRenderSlice const& slice);
    void DrawCommands(rhi::RenderPassEncoder& pass, int frame, VGRenderSlice const& slice, int layer, int x, int y,
                      u32 width, u32 height, u32 uniformOffset, f32 originX, f32 originY, RenderStats& stats);

    // Layers.
    void RenderLayers(rhi::CommandEncoder& encoder, int frame, VGRenderSlice const& slice);
    int AcquireLayerTarget(int frame, u32 width, u32 height, bool scratch);
    bool BlurLayer(rhi::CommandEncoder& encoder, int frame, PreparedLayer const& layer, int source, int destination);
    void ReleaseLayerTargets(int frame);
    void DisposeLayerTarget(LayerTarget& target);
    int CreateBlurPipeline(rhi::ShaderModule& vertex, rhi::ShaderModule& fragment);

    // Texture cache.
    CachedTexture* GetOrCreateCachedTexture(image::ImageData const* image);
    void EvictCachedTexture(image::ImageData const* image);
    void UpdateTextureBindGroup(int slot, int frame, VGGradientSpread spread);
    rhi::BindGroup* GetBindGroupForTexture(int slot, int frame, VGGradientSpread spread);
    void RegisterExternalTexture(image::ImageData const* image, rhi::TextureView* view);
    void UnregisterExternalTexture(image::ImageData const* image);
    bool IsExternalTextureRegistered(image::ImageData const* image) const;
    void ClearTextureCache();
    // Uploads of new textures that the queue may still be running.
    u64 PendingUploadCount() const noexcept { return m_pendingUploads.Size(); }
    // Frees the staging of finished uploads; with `wait`, waits for all first.
    void ReleaseUploads(bool wait);
    u64 CachedTextureCount() const noexcept { return m_textureCache.Size(); }
    u64 RetiredTextureCount() const noexcept { return m_retiredTextures.Size(); }
    void DisposeCachedTexture(CachedTexture& entry);

    // Pipelines and resources.
    int CreatePipelineVariant(rhi::ShaderModule* vertex, rhi::ShaderModule* fragment, StencilRole role,
                              rhi::RenderPipeline*& out, VGBlendMode mode, bool clipped, bool boxLayout);
    int CreatePipelineInto(rhi::ShaderModule* vertex, rhi::ShaderModule* fragment, rhi::RenderPipeline*& out);
    // Every pipeline made at Initialize; 1 at the first failure in order.
    int CreateInitialPipelines();
    rhi::RenderPipeline* Variant(PipelineKind kind, VGBlendMode mode, bool clipped);
    rhi::RenderPipeline* PipelineFor(VGCommand const& command);
    rhi::RenderPipeline* ClippedWrite(StencilRole role, rhi::RenderPipeline*& slot);
    int CreateSampler(rhi::AddressMode mode, rhi::Sampler*& out);
    int CreateLayouts();
    int CreatePerFrameResources();
    void GrowFrameBuffers(int frame);
    void DestroyBuffers(Array<rhi::Buffer*>& buffers);
    static void WriteBuffer(rhi::Buffer* buffer, u64 offset, void const* data, u64 size);
    static core::Rectangle ComputeScissor(core::Rectangle const& clip, int x, int y, u32 width, u32 height);
    static u32 RoundUpToBucket(u32 value) noexcept { return (value + 63u) / 64u * 64u; }
    void LogUniformSlotsExhausted();

    // What tests and hosts read back.
    u32 VertexCapacity() const noexcept { return m_vertexCapacity; }
    u32 FrameCapacity(int frame) const { return m_frameCapacity[usize(frame)]; }
    u32 UniformSlotsUsed(int frame) const { return m_uniformCursor[usize(frame)]; }
    Array<PreparedLayer> const& PreparedLayers() const noexcept { return m_preparedLayers; }
    Array<LayerTarget> const& LayerTargets() const noexcept { return m_layerTargets; }
    rhi::Buffer* UniformBuffer(int frame) const { return m_uniformBuffers[usize(frame)]; }
    rhi::Buffer* VertexBuffer(int frame) const { return m_vertexBuffers[usize(frame)]; }

private:
    rhi::Sampler* SamplerForSpread(VGGradientSpread spread) const;
    // The entry's group for (frame, spread), made on first need; null when it cannot be made.
    rhi::BindGroup* EnsureBindGroup(CachedTexture& entry, int frame, VGGradientSpread spread);
    i32 FindCachedTexture(image::ImageData const* image) const;
    void RetireEntry(usize index);
    void RetireIdleTextures();
    // Composite texture coordinates go into `uploaded` (the frame's mapped vertices), when there.
    u32 PrepareLayers(VGBatch& batch, int frame, u32 width, u32 height, u32 cursor, VGRenderVertex* uploaded);
    void WriteLayerBlocks(VGBatch const& batch, int frame, usize base);
    void WriteUniformBlock(int frame, u32 slot, f32 originX, f32 originY, u32 width, u32 height,
                           VGBatch const& batch);
    bool RunBlurPass(rhi::CommandEncoder& encoder, LayerTarget const& source, LayerTarget const& destination,
                     PreparedLayer const& layer, u32 blockOffset);

    // Starts the upload of a new texture's texels.
    void UploadTexels(rhi::Texture* texture, core::Span<u8 const> texels, u32 rowBytes, u32 width, u32 height);

    IAllocator& m_allocator;
    rhi::Device* m_device = nullptr;
    rhi::Queue* m_queue = nullptr;
    // A new texture's upload goes to the queue without a wait: the queue runs
    // it before every later submission, among them the frames that sample the
    // texture. Its batch (and staging) lives until the fence passes its value.
    struct PendingUpload
    {
        rhi::TransferBatch* batch = nullptr;
        rhi::Texture* texture = nullptr;
        u64 value = 0;
    };
    Array<PendingUpload> m_pendingUploads;
    rhi::Fence* m_uploadFence = nullptr;
    u64 m_uploadValue = 0;
    i32 m_framesInFlight = 0;
    rhi::TextureFormat m_colorFormat = rhi::TextureFormat::BGRA8UnormSrgb;
    rhi::BindGroupLayout* m_bindGroupLayout = nullptr;
    rhi::PipelineLayout* m_pipelineLayout = nullptr;
    rhi::RenderPipeline* m_plainPipeline = nullptr;
    rhi::RenderPipeline* m_distanceFieldPipeline = nullptr;
    VGTargetConfig m_config;
    rhi::RenderPipeline* m_windingNonZero = nullptr;
    rhi::RenderPipeline* m_windingEvenOdd = nullptr;
    rhi::RenderPipeline* m_coverPipeline = nullptr;
    rhi::RenderPipeline* m_coverRadialPipeline = nullptr;
    rhi::RenderPipeline* m_coverConicPipeline = nullptr;
    rhi::RenderPipeline* m_radialPipeline = nullptr;
    rhi::RenderPipeline* m_conicPipeline = nullptr;
    rhi::RenderPipeline* m_shadowPipeline = nullptr;
    rhi::ShaderModule* m_vertexShader = nullptr;
    rhi::ShaderModule* m_fragmentShader = nullptr;
    rhi::ShaderModule* m_distanceFieldShader = nullptr;
    rhi::ShaderModule* m_radialShader = nullptr;
    rhi::ShaderModule* m_conicShader = nullptr;
    rhi::ShaderModule* m_shadowShader = nullptr;
    rhi::ShaderModule* m_boxVertexShader = nullptr;
    rhi::ShaderModule* m_boxFragmentShader = nullptr;
    rhi::ShaderModule* m_layerShader = nullptr;
    rhi::ShaderModule* m_blurVertexShader = nullptr;
    rhi::ShaderModule* m_blurFragmentShader = nullptr;
    rhi::RenderPipeline* m_boxPipeline = nullptr;
    rhi::RenderPipeline* m_layerPipeline = nullptr;
    rhi::RenderPipeline* m_blurPipeline = nullptr;
    rhi::RenderPipeline* m_variants[kVariantRows][kPipelineKindCount] = {};
    rhi::RenderPipeline* m_clippedWindingNonZero = nullptr;
    rhi::RenderPipeline* m_clippedWindingEvenOdd = nullptr;
    rhi::RenderPipeline* m_clipWritePipeline = nullptr;
    rhi::RenderPipeline* m_clipResetPipeline = nullptr;
    rhi::Sampler* m_clampSampler = nullptr;
    rhi::Sampler* m_repeatSampler = nullptr;
    rhi::Sampler* m_mirrorSampler = nullptr;
    Array<rhi::Buffer*> m_vertexBuffers;
    Array<rhi::Buffer*> m_indexBuffers;
    Array<rhi::Buffer*> m_uniformBuffers;
    u32 m_vertexCapacity = kInitialVertexCapacity;
    Array<u32> m_frameCapacity;
    bool m_warnedCapacity = false;
    bool m_warnedUniformSlots = false;
    Array<core::UniquePtr<CachedTexture>> m_textureCache;
    Array<RetiredTexture> m_retiredTextures;
    Array<image::ImageData const*> m_frameTextures;
    Array<VGCommand> m_frameCommands;
    Array<PreparedLayer> m_preparedLayers;
    Array<LayerTarget> m_layerTargets;
    Array<u32> m_vertexCursor;
    Array<u32> m_indexCursor;
    Array<u32> m_uniformCursor;
    bool m_initialized = false;
    RenderStats m_renderStats;
    RenderStats m_layerStats;
    // Counts BeginFrame calls, for the idle rule of owned textures.
    u64 m_frameNumber = 0;
};

} // namespace foundation::vg::renderer
