#pragma once
// The depth textures shadows are rendered into and sampled from, one set per
// frame in flight: a cascade array (4 cascades per view, up to 4 views) for
// the directional light and an atlas of 4 x 4 square tiles (two layers:
// dynamic and static lights) for local lights, plus the pipeline that resets
// one atlas tile's depth. The frame composer renders into them.
#include "Foundation/RenderGraph/Types.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class Device;
class PipelineLayout;
class RenderPipeline;
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::rendergraph
{
class RenderGraph;
}

namespace foundation::render
{

using core::u32;
using core::u64;
using rendergraph::RGHandle;
using StringView = core::BasicStringView<char8_t>;

class GpuRetireQueue;

class ShadowSystem
{
public:
    static constexpr u32 kSlots = 8;
    static constexpr u32 kCascades = 4;
    static constexpr u32 kAtlasTilesPerSide = 4;
    static constexpr u32 kAtlasLayers = 2;

    struct DepthArray
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* attachment = nullptr;
        rhi::TextureView* sample = nullptr;
        rhi::ResourceState state = rhi::ResourceState::Undefined;
        u32 layers = 0;
        // Cascade side, or the atlas's tile side.
        u32 resolution = 0;
    };

    // framesInFlight 0 counts as 1; more than 8 is not supported.
    ShadowSystem(rhi::Device& device, u32 framesInFlight);
    ~ShadowSystem();
    ShadowSystem(ShadowSystem const&) = delete;
    ShadowSystem& operator=(ShadowSystem const&) = delete;

    void SetRetireQueue(GpuRetireQueue* queue) noexcept { m_retireQueue = queue; }
    void SetShaderSystem(shaders::ShaderSystem* shaders) noexcept { m_shaders = shaders; }
    int Initialize() { return 0; }
    // Cascade side 256..4096, tile side 128..1024; textures follow when next prepared.
    void SetResolutions(u32 cascade, u32 tile) noexcept;

    rhi::TextureFormat Format() const noexcept { return rhi::TextureFormat::Depth32Float; }
    u32 Resolution() const noexcept { return m_cascadeResolution; }
    u32 CascadeCount() const noexcept { return kCascades; }
    u32 AtlasResolution() const noexcept { return kAtlasTilesPerSide * m_tileResolution; }
    u32 AtlasTileResolution() const noexcept { return m_tileResolution; }
    u32 AtlasTileCapacity() const noexcept { return kAtlasTilesPerSide * kAtlasTilesPerSide; }
    u32 FramesInFlight() const noexcept { return m_framesInFlight; }
    // Raised by every cascade or atlas texture made; the atlas's alone.
    u64 Generation() const noexcept { return m_generation; }
    u64 AtlasGeneration() const noexcept { return m_atlasGeneration; }

    // The slot's cascade array for `viewCount` views (sample view), null on failure.
    rhi::TextureView* PrepareFrame(u32 frameIndex, u32 viewCount);
    rhi::TextureView* SampleView(u32 frameIndex) const noexcept;
    // Invalid handles when the slot has no texture.
    RGHandle ImportTarget(rendergraph::RenderGraph& graph, u32 frameIndex);
    rhi::TextureView* PrepareAtlas(u32 frameIndex);
    RGHandle ImportAtlas(rendergraph::RenderGraph& graph, u32 frameIndex);
    // Built or rebuilt after a reload; null without a shader system or shader.
    rhi::RenderPipeline* TileClearPipeline();
    void Shutdown();

    DepthArray const& Cascades(u32 frameIndex) const noexcept { return m_cascades[frameIndex % m_framesInFlight]; }
    DepthArray const& Atlas(u32 frameIndex) const noexcept { return m_atlases[frameIndex % m_framesInFlight]; }

private:
    bool Create(DepthArray& array, u32 side, u32 layers, u32 resolution, StringView label);
    void Release(DepthArray& array);
    void Destroy(DepthArray& array);
    RGHandle Import(rendergraph::RenderGraph& graph, DepthArray& array, StringView name);

    rhi::PipelineLayout* m_tileClearLayout = nullptr;
    rhi::RenderPipeline* m_tileClear = nullptr;
    u64 m_tileClearVersion = ~u64(0);
    u32 m_cascadeResolution = 1024;
    u32 m_tileResolution = 512;
    u64 m_atlasGeneration = 0;
    rhi::Device* m_device;
    u32 m_framesInFlight;
    GpuRetireQueue* m_retireQueue = nullptr;
    shaders::ShaderSystem* m_shaders = nullptr;
    u64 m_generation = 0;
    DepthArray m_cascades[kSlots];
    DepthArray m_atlases[kSlots];
};

} // namespace foundation::render
