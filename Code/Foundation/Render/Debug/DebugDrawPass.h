#pragma once
// Draws the debug lists into a view's final colour target: "debug.geom" for
// world-space lines, triangles and the grid plane (depth-tested against the
// view's depth or as overlay), "debug.screen" for screen text, rectangles,
// lines and world-anchored text in the built-in font. Vertex buffers are
// kept per (view, frame in flight), so a buffer is rewritten only after the
// frame that last read it completed.
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Render/Gpu/PassPipelines.h"
#include "Foundation/RenderGraph/Types.h"

namespace foundation::rhi
{
class Buffer;
class Texture;
} // namespace foundation::rhi

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using core::Float2;
using core::Float3;
using core::Float4x4;
using rendergraph::RGHandle;

// The GPU vertex format of "debug_screen".
struct DebugTextVertex
{
    Float3 position;
    Float2 uv;
    // RGBA8, red in the lowest byte.
    u32 color = 0;
};

static_assert(sizeof(DebugTextVertex) == 24);

// Six vertices per glyph, rectangle and line of `draw`, appended to `out`
// (y down, viewport pixels); world text is anchored through `viewProjection`.
void BuildScreenQuads(debug::DebugDraw const& draw, Float4x4 const& viewProjection, u32 viewportWidth,
                      u32 viewportHeight, core::Array<DebugTextVertex>& out);

// The four vertex groups of up to three lists in one array, in draw order:
// depth-tested lines, overlay lines, depth-tested triangles, overlay
// triangles (each from a, b, c); where each group starts and how many it has.
struct DebugGeometryGroups
{
    u32 first[4] = {};
    u32 count[4] = {};
};

DebugGeometryGroups GatherDebugGeometry(debug::DebugDraw const* const (&lists)[3],
                                        core::Array<debug::DebugVertex>& out);

class DebugDrawPass
{
public:
    static constexpr u32 kPipelineSets = 4;
    static constexpr u32 kBufferSlots = 64;
    static constexpr u64 kFirstBufferBytes = 4096;

    struct PipelineSet
    {
        rhi::TextureFormat colorFormat = rhi::TextureFormat::Undefined;
        rhi::TextureFormat depthFormat = rhi::TextureFormat::Undefined;
        rhi::RenderPipeline* lines = nullptr;
        rhi::RenderPipeline* overlayLines = nullptr;
        rhi::RenderPipeline* triangles = nullptr;
        rhi::RenderPipeline* overlayTriangles = nullptr;
        rhi::RenderPipeline* grid = nullptr;
        u64 version = 0;
    };

    struct VertexBuffer
    {
        rhi::Buffer* buffer = nullptr;
        u64 capacity = 0;
    };

    DebugDrawPass(rhi::Device& device, shaders::ShaderSystem& shaders, u32 framesInFlight);
    ~DebugDrawPass();
    DebugDrawPass(DebugDrawPass const&) = delete;
    DebugDrawPass& operator=(DebugDrawPass const&) = delete;

    int Initialize();
    void DeclareGeometry(rendergraph::RenderGraph& graph, RGHandle color, RGHandle depth,
                         Float4x4 const& viewProjection, debug::DebugDraw const* a, debug::DebugDraw const* b,
                         debug::DebugDraw const* c, rhi::TextureFormat colorFormat, rhi::TextureFormat depthFormat,
                         core::i32 viewportX, core::i32 viewportY, u32 viewportWidth, u32 viewportHeight,
                         u32 frameIndex, u32 viewSlot);
    void DeclareScreen(rendergraph::RenderGraph& graph, RGHandle color, Float4x4 const& viewProjection,
                       debug::DebugDraw const* a, debug::DebugDraw const* b, debug::DebugDraw const* c,
                       rhi::TextureFormat colorFormat, core::i32 viewportX, core::i32 viewportY, u32 viewportWidth,
                       u32 viewportHeight, u32 frameIndex, u32 viewSlot);
    void Shutdown();

    u32 FramesInFlight() const noexcept { return m_framesInFlight; }
    PipelineSet const& Set(u32 index) const noexcept { return m_sets[index]; }
    // Replaced pipelines waiting for the frames that may still draw with them.
    usize RetiredCount() const noexcept { return m_retired.Size(); }
    // The buffer a (view, frame) pair uploads into; view slots of 8 and more have buffers of their own.
    VertexBuffer const* GeometryBuffer(u32 viewSlot, u32 frameIndex) const noexcept;
    VertexBuffer const* ScreenBuffer(u32 viewSlot, u32 frameIndex) const noexcept;

private:
    using BufferMap = core::HashMap<u64, VertexBuffer>;

    VertexBuffer* BufferFor(VertexBuffer (&fixed)[kBufferSlots], BufferMap& extra, u32 viewSlot, u32 frameIndex);
    VertexBuffer const* FindBuffer(VertexBuffer const (&fixed)[kBufferSlots], BufferMap const& extra, u32 viewSlot,
                                   u32 frameIndex) const noexcept;
    bool Upload(VertexBuffer& slot, void const* data, u64 bytes);
    PipelineSet* EnsurePipelines(rhi::TextureFormat colorFormat, rhi::TextureFormat depthFormat, u32 frameIndex);
    void ReleaseSet(PipelineSet& set, bool retire);
    rhi::RenderPipeline* EnsureScreenPipeline(rhi::TextureFormat colorFormat, u32 frameIndex);
    bool CreateFont();

    rhi::Device* m_device;
    shaders::ShaderSystem* m_shaders;
    u32 m_framesInFlight;
    rhi::PipelineLayout* m_geometryLayout = nullptr;
    rhi::PipelineLayout* m_gridLayout = nullptr;
    rhi::PipelineLayout* m_screenLayout = nullptr;
    rhi::BindGroupLayout* m_fontLayout = nullptr;
    rhi::Sampler* m_fontSampler = nullptr;
    rhi::Texture* m_fontTexture = nullptr;
    rhi::TextureView* m_fontView = nullptr;
    rhi::BindGroup* m_fontGroup = nullptr;
    PipelineSet m_sets[kPipelineSets];
    rhi::RenderPipeline* m_screenPipeline = nullptr;
    rhi::TextureFormat m_screenFormat = rhi::TextureFormat::Undefined;
    u64 m_screenVersion = 0;
    VertexBuffer m_geometryBuffers[kBufferSlots];
    VertexBuffer m_screenBuffers[kBufferSlots];
    BufferMap m_extraGeometryBuffers;
    BufferMap m_extraScreenBuffers;
    RetiredPipelines m_retired;
    core::Array<debug::DebugVertex> m_vertices;
    core::Array<DebugTextVertex> m_textVertices;
};

} // namespace foundation::render
