/*
 * Keeps one cascade array and one tile atlas per frame in flight and remakes a slot's texture only
 * when the slot is next prepared and no longer fits. A frame first calls PrepareFrame or
 * PrepareAtlas, which may go through Release and Create, and then imports the same slot into the
 * render graph. Import passes on the state recorded in the slot, so that record has to follow what
 * the graph does to the texture. The pipeline that clears a tile is built apart from this, on
 * request, and follows its shader's version.
 */
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/RenderGraph/RenderGraph.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Shaders/System/ShaderSystem.h"

namespace foundation::render
{

namespace
{

constexpr StringView kTileClearShader = u8"shadow_tile_clear";

u32 Clamp(u32 value, u32 low, u32 high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

// The count is at least 1 because each slot look-up takes the frame index modulo it. With 3
// frames, frame 7 uses slot 1.
ShadowSystem::ShadowSystem(rhi::Device& device, u32 framesInFlight)
    : m_device(&device), m_framesInFlight(framesInFlight > 0 ? framesInFlight : 1)
{
}

ShadowSystem::~ShadowSystem()
{
    Shutdown();
}

void ShadowSystem::SetResolutions(u32 cascade, u32 tile) noexcept
{
    // Only the wanted sizes change here, so slots may differ in size until each has been prepared
    // again. A request of (8192, 100) becomes (4096, 128); values within the range are kept as
    // given, without rounding to a power of two.
    m_cascadeResolution = Clamp(cascade, 256, 4096);
    m_tileResolution = Clamp(tile, 128, 1024);
}

// `side` is the texture's width and height, while `resolution` is what the Prepare methods compare
// later. They are equal for cascades but not for the atlas: 512 texel tiles give a side of 2048
// and a resolution of 512.
bool ShadowSystem::Create(DepthArray& array, u32 side, u32 layers, u32 resolution, StringView label)
{
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::Depth32Float;
    desc.width = side;
    desc.height = side;
    desc.arrayLayers = layers;
    desc.usage = rhi::TextureUsage::DepthStencil | rhi::TextureUsage::Sampled;
    desc.label = label;
    rhi::TextureViewDesc view;
    view.format = rhi::TextureFormat::Depth32Float;
    view.dimension = rhi::TextureViewDimension::D2Array;
    view.arrayLayerCount = layers;
    view.aspect = rhi::TextureAspect::DepthOnly;
    view.label = label;
    if (m_device->CreateTexture(desc, array.texture) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(array.texture, view, array.attachment) != core::ErrorCode::Ok ||
        m_device->CreateTextureView(array.texture, view, array.sample) != core::ErrorCode::Ok)
    {
        // Whatever was made before the failing call is destroyed and the slot is left empty, so
        // the next prepare tries again.
        Destroy(array);
        return false;
    }
    array.layers = layers;
    array.resolution = resolution;
    // A new texture has no contents yet, and its first import must tell the graph so.
    array.state = rhi::ResourceState::Undefined;
    ++m_generation;
    return true;
}

void ShadowSystem::Destroy(DepthArray& array)
{
    // The views go before the texture they refer to.
    m_device->DestroyTextureView(array.sample);
    m_device->DestroyTextureView(array.attachment);
    m_device->DestroyTexture(array.texture);
    array = DepthArray{};
}

void ShadowSystem::Release(DepthArray& array)
{
    // An empty slot returns early, which spares the first preparation of each slot a wait for the
    // device.
    if (array.texture == nullptr && array.attachment == nullptr && array.sample == nullptr)
        return;
    if (m_retireQueue != nullptr)
    {
        m_retireQueue->Retire(array.sample);
        m_retireQueue->Retire(array.attachment);
        m_retireQueue->Retire(array.texture);
        array = DepthArray{};
        return;
    }
    // Without a retire queue nothing defers the destruction, so the device must be idle before
    // textures that submitted frames may still use are destroyed.
    m_device->WaitIdle();
    Destroy(array);
}

rhi::TextureView* ShadowSystem::PrepareFrame(u32 frameIndex, u32 viewCount)
{
    DepthArray& array = m_cascades[frameIndex % m_framesInFlight];
    // Zero views count as one and more than four as four: 2 views need 8 layers, 6 views get 16.
    u32 const views = viewCount == 0 ? 1 : (viewCount < 4 ? viewCount : 4);
    u32 const layers = kCascades * views;
    // A larger array is kept when fewer views are asked for, so a changing view count does not
    // remake it each time. After 2 views (8 layers), a request for 1 view (4 layers) returns the
    // same array.
    if (array.texture != nullptr && array.layers >= layers && array.resolution == m_cascadeResolution)
        return array.sample;
    Release(array);
    if (!Create(array, m_cascadeResolution, layers, m_cascadeResolution, u8"shadow.cascades"))
        return nullptr;
    return array.sample;
}

rhi::TextureView* ShadowSystem::SampleView(u32 frameIndex) const noexcept
{
    return m_cascades[frameIndex % m_framesInFlight].sample;
}

rhi::TextureView* ShadowSystem::PrepareAtlas(u32 frameIndex)
{
    DepthArray& array = m_atlases[frameIndex % m_framesInFlight];
    if (array.texture != nullptr && array.resolution == m_tileResolution)
        return array.sample;
    Release(array);
    if (!Create(array, AtlasResolution(), kAtlasLayers, m_tileResolution, u8"shadow.atlas"))
        return nullptr;
    ++m_atlasGeneration;
    return array.sample;
}

RGHandle ShadowSystem::Import(rendergraph::RenderGraph& graph, DepthArray& array, StringView name)
{
    if (array.texture == nullptr)
        return RGHandle{};
    // The recorded state goes in as the texture's current one: Undefined on the first import after
    // Create, DepthRead on later ones.
    RGHandle const handle = graph.ImportTarget(name, array.texture, array.attachment, array.sample,
                                               rhi::ResourceState::DepthRead, array.state);
    // The graph leaves it depth-readable at the end of the frame.
    array.state = rhi::ResourceState::DepthRead;
    return handle;
}

RGHandle ShadowSystem::ImportTarget(rendergraph::RenderGraph& graph, u32 frameIndex)
{
    return Import(graph, m_cascades[frameIndex % m_framesInFlight], u8"shadow.map");
}

RGHandle ShadowSystem::ImportAtlas(rendergraph::RenderGraph& graph, u32 frameIndex)
{
    return Import(graph, m_atlases[frameIndex % m_framesInFlight], u8"shadow.atlas");
}

rhi::RenderPipeline* ShadowSystem::TileClearPipeline()
{
    if (m_shaders == nullptr)
        return nullptr;
    // The stored version starts at the largest u64, so a shader at version 0 still gets its first
    // build.
    u64 const version = m_shaders->Version(kTileClearShader);
    if (version == m_tileClearVersion)
        return m_tileClear;
    m_device->DestroyRenderPipeline(m_tileClear);
    // Stored first: a failed build waits for the next version.
    m_tileClearVersion = version;
    // The layout does not depend on the shader, so it is made once and reused by later rebuilds.
    if (m_tileClearLayout == nullptr)
    {
        rhi::PipelineLayoutDesc layout;
        layout.label = u8"shadow.tile-clear";
        if (m_device->CreatePipelineLayout(layout, m_tileClearLayout) != core::ErrorCode::Ok)
        {
            m_tileClearLayout = nullptr;
            return nullptr;
        }
    }
    rhi::ShaderModule* vertex = m_shaders->GetVariant(kTileClearShader, shaders::ShaderStage::Vertex, 0);
    if (vertex == nullptr)
        return nullptr;
    rhi::RenderPipelineDesc desc;
    desc.layout = m_tileClearLayout;
    desc.vertexModule = vertex;
    desc.primitive.topology = rhi::PrimitiveTopology::TriangleList;
    desc.primitive.cullMode = rhi::CullMode::None;
    desc.primitive.depthClip = true;
    rhi::DepthStencilState depth;
    depth.format = rhi::TextureFormat::Depth32Float;
    // The test stays enabled although it always passes, since graphics APIs write no depth with
    // the test off. With Always, the triangle's depth replaces the stored one whether it is nearer
    // or farther.
    depth.depthTestEnabled = true;
    depth.depthWriteEnabled = true;
    depth.depthCompare = rhi::CompareFunction::Always;
    depth.stencilEnabled = false;
    desc.depthStencil = depth;
    desc.sampleCount = 1;
    desc.sampleMask = 0xFFFFFFFFu;
    desc.label = u8"shadow.tile-clear";
    if (m_device->CreateRenderPipeline(desc, m_tileClear) != core::ErrorCode::Ok)
        m_tileClear = nullptr;
    return m_tileClear;
}

// Destroys at once, without the retire queue or a wait, so the GPU must have finished with the
// textures and the pipeline.
void ShadowSystem::Shutdown()
{
    if (m_device == nullptr)
        return;
    m_device->DestroyRenderPipeline(m_tileClear);
    m_device->DestroyPipelineLayout(m_tileClearLayout);
    // Goes over all 8 slots whatever the number of frames in flight; slots that were never
    // prepared hold only null pointers.
    for (u32 i = 0; i < kSlots; ++i)
    {
        Destroy(m_cascades[i]);
        Destroy(m_atlases[i]);
    }
}

} // namespace foundation::render
