#pragma once
// The renderer of terrain records: every chunk of every terrain is one draw of
// a shared 65 x 65 grid (one index list per level of detail, or the chunk's
// own list when it is partly holed) displaced by the terrain's height texture.
// Per-terrain data travels in 768-byte view slots, per-chunk data in 256-byte
// chunk slots; the colour, depth and pick passes each have their pipelines.
#include "Engine/Terrain/TerrainRenderData.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/UniformRings.h"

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
class Texture;
} // namespace foundation::rhi

namespace engine::terrain
{

namespace frender = foundation::render;

inline constexpr foundation::core::u32 kTerrainViewSlotSize = 768;
inline constexpr foundation::core::u32 kTerrainChunkSlotSize = 256;
inline constexpr foundation::core::u32 kTerrainMinViewSlots = 48;
inline constexpr foundation::core::u32 kTerrainChunkSlotStep = 4096;
// Bind groups of views no draw used for this many frames are let go.
inline constexpr foundation::core::u32 kTerrainBindGroupIdleFrames = 120;
// Culled chunk lists kept for terrains seen again unchanged (one per pass
// and terrain a frame draws, up to this many).
inline constexpr foundation::core::u32 kTerrainCulledLists = 8;

// What a chunk slot holds (the first 56 bytes of it).
struct TerrainChunkBlock
{
    float originX = 0.0f;
    float originZ = 0.0f;
    float sizeX = 0.0f;
    float sizeZ = 0.0f;
    float sampleX = 0.0f;
    float sampleZ = 0.0f;
    float quadsX = 64.0f;
    float quadsZ = 64.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    float samplesX = 0.0f;
    float samplesZ = 0.0f;
    float skirtDepth = 1.0f;
    foundation::core::u32 reserved = 0;
};

static_assert(sizeof(TerrainChunkBlock) == 56);

// The sun when the view has no directional light: normalised (0.35, 0.82, 0.45).
inline constexpr foundation::core::Float3 kTerrainDefaultSun{0.35045588f, 0.82106811f, 0.45058614f};

// The 768 bytes of a colour pass's view slot, of a depth pass's (matrices,
// zeros after) and of a pick pass's (matrices, entity index + 1, generation).
void WriteTerrainViewBlock(TerrainRenderData const& data, frender::RenderRecordContext const& context,
                           bool clipSpaceYFlip, foundation::core::u8* slot);
void WriteTerrainDepthViewBlock(TerrainRenderData const& data, frender::RenderRecordContext const& context,
                                bool pick, foundation::core::u8* slot);
// The negated first directional light of the context, else the default sun.
foundation::core::Float3 TerrainSunDirection(frender::RenderRecordContext const& context);

class TerrainRenderer final : public frender::Renderer
{
public:
    struct LodMesh
    {
        foundation::rhi::Buffer* indexBuffer = nullptr;
        // Surface and skirts.
        foundation::core::u32 indexCount = 0;
        // Surface only.
        foundation::core::u32 bodyIndexCount = 0;
    };
    struct PipelineSlot
    {
        foundation::rhi::RenderPipeline* pipeline = nullptr;
        foundation::rhi::TextureFormat colour = foundation::rhi::TextureFormat::Undefined;
        foundation::rhi::TextureFormat depth = foundation::rhi::TextureFormat::Undefined;
        foundation::core::u8 samples = 0;
        foundation::core::u64 shaderVersion = 0;
    };
    struct ViewGroup
    {
        foundation::rhi::BindGroup* group = nullptr;
        foundation::core::u32 generation = 0;
        foundation::rhi::TextureView* shadowView = nullptr;
        foundation::core::u64 stamp = 0;
    };
    // A cached texture group: valid while every view id (and the palette
    // generation) it was made with still matches.
    struct TextureGroup
    {
        foundation::rhi::BindGroup* group = nullptr;
        foundation::core::u64 ids[11] = {};
        foundation::core::u64 generation = 0;
        foundation::core::u64 lastFrame = 0;
    };

    TerrainRenderer(foundation::rhi::Device& device, foundation::shaders::ShaderSystem& shaders,
                    foundation::core::u32 framesInFlight,
                    foundation::core::IAllocator& allocator = foundation::core::DefaultAllocator());
    ~TerrainRenderer() override;
    TerrainRenderer(TerrainRenderer const&) = delete;
    TerrainRenderer& operator=(TerrainRenderer const&) = delete;

    // 0 on success, 1 when the device refused a required object.
    int Initialize();
    // Waits for the device, then destroys everything; safe twice.
    void Shutdown();
    void SetRetireQueue(frender::GpuRetireQueue* queue) noexcept;

    foundation::core::Span<foundation::core::u16 const> SupportedCategories() const override;
    void PrepareFrame(foundation::core::u32 totalDrawItems, foundation::core::u32 frameIndex) override;
    void Resolve(frender::RenderRecordContext const& context, foundation::core::Span<frender::DrawItem const> items,
                 foundation::core::Array<frender::ResolvedDraw>& out) override;
    void ResolveDepthOnly(frender::RenderRecordContext const& context,
                          foundation::core::Span<frender::DrawItem const> items,
                          foundation::core::Array<frender::ResolvedDraw>& out) override;
    void ResolvePickIds(frender::RenderRecordContext const& context, foundation::core::Span<frender::DrawItem const> items,
                        foundation::core::Array<frender::ResolvedDraw>& out) override;
    void SetShadowMap(foundation::rhi::TextureView* view, foundation::core::u64 stamp) override;
    void UploadSkinning(foundation::core::Span<frender::ExtractedScene const* const> scenes,
                        foundation::rhi::CommandEncoder& encoder) override;
    void FinishFrame() override;

    void SetSkirtsEnabled(bool enabled) noexcept { m_skirtsEnabled = enabled; }
    foundation::core::u32 MaxChunksDrawn() const noexcept { return m_maxChunksDrawn; }
    foundation::core::u32 ViewSlotsPerFrame() const noexcept { return m_viewRing.SlotsPerFrame(); }
    foundation::core::u32 ChunkSlotsPerFrame() const noexcept { return m_chunkRing.SlotsPerFrame(); }
    frender::DynamicUniformRing const& ViewRing() const noexcept { return m_viewRing; }
    frender::DynamicUniformRing const& ChunkRing() const noexcept { return m_chunkRing; }
    foundation::core::usize CachedBindGroupCount() const noexcept
    {
        return m_heightGroups.Size() + m_heightHoleGroups.Size() + m_materialGroups.Size();
    }
    LodMesh const& GridLod(foundation::core::u32 level) const noexcept { return m_gridLods[level < 7 ? level : 6]; }

    // `samples` is the pass's sample count; null when a shader variant is
    // missing or the device refuses the pipeline.
    foundation::rhi::RenderPipeline* EnsurePipeline(foundation::rhi::TextureFormat colour, bool holes,
                                                    foundation::core::u8 samples = 1);
    foundation::rhi::RenderPipeline* EnsureDepthPipeline(foundation::rhi::TextureFormat depth, bool bias, bool holes,
                                                         foundation::core::u8 samples = 1);
    foundation::rhi::RenderPipeline* EnsurePickPipeline(foundation::rhi::TextureFormat colour,
                                                        foundation::rhi::TextureFormat depth, bool holes);

    foundation::rhi::BindGroup* EnsureViewBindGroup();
    foundation::rhi::BindGroup* EnsureDepthViewBindGroup();
    foundation::rhi::BindGroup* EnsureChunkBindGroup();
    foundation::rhi::BindGroup* EnsureHeightBindGroup(foundation::rhi::TextureView* height);
    foundation::rhi::BindGroup* EnsureHeightHoleBindGroup(foundation::rhi::TextureView* height,
                                                          foundation::rhi::TextureView* hole);
    foundation::rhi::BindGroup* EnsureMaterialBindGroup(TerrainRenderData const& data);

    // False for an all-holes chunk, or a holed chunk without indices at the
    // level; a chunk without holes takes the shared grid of the level.
    bool SelectChunkMesh(TerrainRenderData const& data, foundation::terrain::TerrainChunk const& chunk,
                         foundation::core::u32 chunkIndex, foundation::core::u32 level, LodMesh& out) const;
    TerrainChunkBlock MakeChunkUBO(TerrainRenderData const& data, foundation::terrain::TerrainChunk const& chunk) const;

private:
    enum Slot : foundation::core::u32
    {
        kColour,
        kColourHoles,
        kDepth,
        kDepthBiased,
        kDepthHoles,
        kDepthHolesBiased,
        kPick,
        kPickHoles,
        kSlotCount
    };

    void ResolveDepthLike(frender::RenderRecordContext const& context,
                          foundation::core::Span<frender::DrawItem const> items,
                          foundation::core::Array<frender::ResolvedDraw>& out, bool pick);
    // The visible chunks of one terrain into m_visible; false when the view ring is full.
    bool BeginTerrain(TerrainRenderData const& data, frender::RenderRecordContext const& context, bool colour,
                      bool pick, foundation::core::u32& viewOffset);
    // A non-zero id per distinct source of chunk blocks (chunk serial,
    // heights and samples) among the recent ones; 0 for a record without serial.
    foundation::core::u32 ChunkBlockSource(TerrainRenderData const& data);
    // What each slot of the chunk ring's region holding `firstSlot` was
    // last written with, and the region's first slot; null when unknown.
    foundation::core::u64* ChunkRegionKeys(foundation::core::u32 firstSlot, foundation::core::u32& regionBase);
    // What every pass binds for one terrain's chunk draws; the holed pair is
    // used only when both are set, the material group only when set.
    struct ChunkPassBindings
    {
        foundation::rhi::RenderPipeline* plain = nullptr;
        foundation::rhi::RenderPipeline* holedPipeline = nullptr;
        foundation::rhi::BindGroup* view = nullptr;
        foundation::rhi::BindGroup* chunk = nullptr;
        foundation::rhi::BindGroup* height = nullptr;
        foundation::rhi::BindGroup* holedHeight = nullptr;
        foundation::rhi::BindGroup* material = nullptr;
        foundation::core::u32 viewOffset = 0;
        // Surface and skirts, else the surface alone.
        bool skirts = false;
    };
    // One draw per visible chunk in m_draws that has indices to draw.
    void AppendChunkDraws(TerrainRenderData const& data, ChunkPassBindings const& bindings,
                          foundation::core::Array<frender::ResolvedDraw>& out);
    void LogRingOverflow();
    foundation::rhi::RenderPipeline* BuildPipeline(Slot slot, foundation::rhi::TextureFormat colour,
                                                   foundation::rhi::TextureFormat depth, foundation::core::u8 samples);
    foundation::rhi::BindGroup* BuildViewBindGroup(foundation::rhi::TextureView* shadow, foundation::core::u64 stamp,
                                                   ViewGroup& cached);
    foundation::rhi::BindGroup* CachedGroup(foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup>& cache,
                                            foundation::rhi::TextureView* key, foundation::core::u64 const* ids,
                                            foundation::core::u32 idCount, foundation::core::u64 generation);
    void Insert(foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup>& cache,
                foundation::rhi::TextureView* key, foundation::rhi::BindGroup* group, foundation::core::u64 const* ids,
                foundation::core::u32 idCount, foundation::core::u64 generation);
    void RetireIdleGroups(foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup>& cache);
    void Release(foundation::rhi::BindGroup*& group);
    void Release(foundation::rhi::RenderPipeline*& pipeline);

    foundation::rhi::Device& m_device;
    foundation::shaders::ShaderSystem& m_shaders;
    frender::DynamicUniformRing m_viewRing;
    frender::DynamicUniformRing m_chunkRing;
    frender::GpuRetireQueue* m_retireQueue = nullptr;

    foundation::rhi::BindGroupLayout* m_viewLayout = nullptr;
    foundation::rhi::BindGroupLayout* m_chunkLayout = nullptr;
    foundation::rhi::BindGroupLayout* m_heightLayout = nullptr;
    foundation::rhi::BindGroupLayout* m_heightHoleLayout = nullptr;
    foundation::rhi::BindGroupLayout* m_materialLayout = nullptr;
    foundation::rhi::PipelineLayout* m_colourLayout = nullptr;
    foundation::rhi::PipelineLayout* m_depthLayout = nullptr;
    foundation::rhi::PipelineLayout* m_colourHolesLayout = nullptr;
    foundation::rhi::PipelineLayout* m_depthHolesLayout = nullptr;

    foundation::rhi::Buffer* m_gridVertices = nullptr;
    foundation::core::u32 m_gridVertexCount = 0;
    LodMesh m_gridLods[kTerrainLodLevels];

    foundation::rhi::Sampler* m_shadowSampler = nullptr;
    foundation::rhi::Sampler* m_holeSampler = nullptr;
    foundation::rhi::Sampler* m_albedoSampler = nullptr;
    foundation::rhi::Texture* m_dummyShadow = nullptr;
    foundation::rhi::TextureView* m_dummyShadowView = nullptr;
    foundation::rhi::TextureView* m_shadowView = nullptr;
    foundation::core::u64 m_shadowStamp = 0;
    // In the order of the material group's fallbacks (see the Impl).
    foundation::rhi::Texture* m_fallbacks[11] = {};
    foundation::rhi::TextureView* m_fallbackViews[11] = {};
    foundation::rhi::Buffer* m_fallbackTileScales = nullptr;

    PipelineSlot m_slots[kSlotCount];
    ViewGroup m_mainView;
    ViewGroup m_depthView;
    foundation::rhi::BindGroup* m_chunkGroup = nullptr;
    foundation::core::u32 m_chunkGroupGeneration = 0;
    foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup> m_heightGroups;
    foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup> m_heightHoleGroups;
    foundation::core::HashMap<foundation::rhi::TextureView*, TextureGroup> m_materialGroups;

    // A terrain's culled chunks with their levels, as the last BeginTerrain
    // found them: m_draws, or a kept list.
    foundation::core::Span<foundation::terrain::ChunkDraw const> m_visible;
    // Per entry of m_visible, the kind of its chunk (plain, holed, skipped)
    // when a kept list carries them; null otherwise.
    foundation::core::u8 const* m_visibleKinds = nullptr;
    foundation::core::Array<foundation::terrain::ChunkDraw> m_draws;
    struct CulledList
    {
        // 0 while unused; TerrainRenderData::chunkSerial otherwise.
        foundation::core::u64 serial = 0;
        foundation::core::u64 lastUsed = 0;
        foundation::core::u32 nodeCount = 0;
        foundation::core::u32 chunkCount = 0;
        foundation::core::u32 lodCount = 0;
        bool viewless = false;
        float lodBias = 0.0f;
        float thresholds[8] = {};
        foundation::core::Float4x4 world;
        foundation::core::Float4x4 view;
        foundation::core::Float4x4 viewProjection;
        foundation::core::Float4x4 projection;
        foundation::core::Array<foundation::terrain::ChunkDraw> draws;
        foundation::core::Array<foundation::core::u8> kinds;
    };
    CulledList m_culled[kTerrainCulledLists];
    foundation::core::u64 m_cullUses = 0;
    struct BlockSource
    {
        foundation::core::u32 id = 0;
        foundation::core::u64 serial = 0;
        float minY = 0.0f;
        float maxY = 0.0f;
        foundation::core::i32 heightfieldSize = 0;
        foundation::core::u64 lastUsed = 0;
    };
    BlockSource m_blockSources[kTerrainCulledLists];
    foundation::core::u64 m_blockSourceUses = 0;
    foundation::core::u32 m_nextBlockSource = 1;
    // Per region of the chunk ring (one per frame in flight): the ring
    // generation its keys hold for, and per slot the block source id (high
    // word) and chunk index last written there, 0 when unknown.
    struct ChunkRegion
    {
        foundation::core::u32 generation = 0;
        foundation::core::Array<foundation::core::u64> keys;
    };
    foundation::core::Array<ChunkRegion> m_chunkRegions;
    // Per chunk of the terrain being drawn: its entry in the record's holed
    // meshes, ~0 for none; filled only for terrains with holed chunks.
    foundation::core::Array<foundation::core::u32> m_holedMeshOf;
    foundation::core::u32 m_frameChunksDrawn = 0;
    foundation::core::u32 m_frameChunkSlots = 0;
    foundation::core::u32 m_frameViewSlots = 0;
    foundation::core::u32 m_maxChunksDrawn = 0;
    foundation::core::u32 m_maxChunkSlots = 0;
    foundation::core::u32 m_maxViewSlots = 0;
    foundation::core::u64 m_frameCounter = 0;
    bool m_skirtsEnabled = true;
    bool m_overflowLogged = false;
    bool m_dummyShadowTransitioned = false;
    foundation::rhi::TextureFormat m_depthFormat = foundation::rhi::TextureFormat::Depth32Float;
};

} // namespace engine::terrain
