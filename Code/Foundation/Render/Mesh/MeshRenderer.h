#pragma once
// The renderer of meshes: it turns the mesh records of extracted scenes into
// resolved draws of the forward, transparent, depth-prepass, shadow and pick
// passes. Every forward draw binds a per-view group (view constants, lights,
// shadow maps, image-based lighting, probes, bone palettes), a per-object or
// per-instance group, its material's group and a clustered-light group.
// Per-frame data goes through rings reserved in PrepareFrame; GPU objects
// that a frame in flight may read are retired, never destroyed at once.
// Everything runs on the thread that prepares and records the frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Result.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Materials/Pipeline.h"
#include "Foundation/Render/Frame/MaterialPropertyOverride.h"
#include "Foundation/Render/Frame/RenderData.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Render/Mesh/GpuMeshCache.h"
#include "Foundation/Render/Mesh/MeshGpuRecords.h"
#include "Foundation/Render/Mesh/MeshLod.h"

#include <cstddef>
#include <cstring>
#include <emmintrin.h>

namespace foundation::materials
{
class Material;
class MaterialInstance;
class MaterialSystem;
class PipelineStateCache;
} // namespace foundation::materials

namespace foundation::shaders
{
class ShaderSystem;
}

namespace foundation::rhi
{
class BindGroupLayout;
class PipelineLayout;
class Sampler;
class Texture;
} // namespace foundation::rhi

namespace foundation::render
{

using core::i32;
using materials::PipelineConfig;
using materials::ShaderFlags;

class MeshRenderer final : public Renderer
{
public:
    static constexpr u32 kBonePoolInitialSlots = 4096;
    static constexpr u32 kBonePoolMaxSlots = 1048576;
    static constexpr u32 kMaxViewLights = 256;
    static constexpr u32 kMaxLocalShadows = 64;
    static constexpr u32 kClusterSlots = 64;
    static constexpr u32 kMultiMeshEvictTicks = 120;
    static constexpr u32 kMaxSetSlots = 4;
    static constexpr u32 kInstanceWarningLimit = 8;

    struct RetiredBG
    {
        rhi::BindGroup* group = nullptr;
        u32 framesLeft = 0;
    };
    struct RetiredBuffer
    {
        rhi::Buffer* buffer = nullptr;
        u32 framesLeft = 0;
    };
    struct ViewBGSlot
    {
        rhi::BindGroup* group = nullptr;
        u32 viewRingGeneration = 0;
        u32 lightRingGeneration = 0;
        u32 localShadowRingGeneration = 0;
        u32 boneGeneration = 0;
        rhi::TextureView* shadowMap = nullptr;
        u64 shadowMapVersion = 0;
        rhi::TextureView* atlas = nullptr;
        u64 atlasVersion = 0;
        u64 iblVersion = 0;
        rhi::TextureView* environment = nullptr;
        rhi::TextureView* probeCubes = nullptr;
        rhi::Buffer* probeBuffer = nullptr;
    };
    struct ClusterSlot
    {
        rhi::BindGroup* group = nullptr;
        rhi::Buffer* ranges = nullptr;
        u32 value = 0;
    };
    struct LightUpload
    {
        u32 firstSlot = 0;
        u32 count = 0;
    };
    struct InstShare
    {
        u32 offsetsByteOffset = 0;
        u32 instanceCount = 0;
        // The forward batch that starts at the same item, found by the
        // prepass's walk so that the forward pass need not walk it again:
        // the item it starts at, its length, and whether it may run on past
        // the end of the prepass's items (which then says nothing about them).
        DrawItem const* forwardFirst = nullptr;
        u32 forwardCount = 0;
        bool forwardOpen = false;
    };
    struct BoneSlot
    {
        u32 first = 0;
        u32 previousFirst = 0;
    };
    struct SkinnedRef
    {
        Float4x4 const* palette = nullptr;
        Float4x4 const* previousPalette = nullptr;
        u32 matrixCount = 0;
        bool hasPrevious = true;
    };
    struct MultiMeshSet
    {
        rhi::Buffer* instances = nullptr;
        rhi::BindGroup* groups[kMaxSetSlots] = {};
        rhi::BindGroup* current = nullptr;
        rhi::Buffer* instanceSet = nullptr;
        // A multiple of 16; 0 while nothing is allocated.
        u32 capacity = 0;
        u32 instanceCount = 0;
        u32 uploadedRevision[kMaxSetSlots] = {};
        u32 uploadedCount[kMaxSetSlots] = {};
        u32 lastUsedTick = 0;
        rhi::Buffer* offsets = nullptr;
        rhi::Buffer* pickOffsets = nullptr;
        u32 offsetsCapacity = 0;
        bool skinned = false;
        u32 offsetsByteOffset = 0;
    };
    struct OverrideInstance
    {
        u64 entity = 0;
        u32 slot = 0;
        u64 materialUid = 0;
        u32 appliedRevision = 0;
        bool applied = false;
        u64 lastUsedFrame = 0;
        core::UniquePtr<materials::MaterialInstance> instance;
    };
    // A sub-mesh range of a depth-like draw.
    struct DepthLikeRange
    {
        materials::Material* material = nullptr;
        u32 firstIndex = 0;
        u32 indexCount = 0;
        bool wholeMesh = false;
    };
    // A depth-like pipeline configuration and whether it binds the material.
    struct DepthLikeConfig
    {
        PipelineConfig config;
        bool needsMaterial = false;
    };

    MeshRenderer(core::IAllocator& allocator, rhi::Device& device, shaders::ShaderSystem& shaders,
                 materials::PipelineStateCache& pipelines, materials::MaterialSystem& materials, u32 framesInFlight);
    ~MeshRenderer() override;
    MeshRenderer(MeshRenderer const&) = delete;
    MeshRenderer& operator=(MeshRenderer const&) = delete;

    // 0 on success; non-zero at the first failed creation (Shutdown releases
    // what was made).
    int Initialize();
    // Assumes the device no longer uses anything of this renderer; a second
    // call releases nothing twice.
    void Shutdown();
    void SetRetireQueue(GpuRetireQueue* queue) noexcept;

    // Renderer.
    Span<u16 const> SupportedCategories() const override;
    void PrepareFrame(u32 drawCount, u32 frameIndex) override;
    void Resolve(RenderRecordContext const& ctx, Span<DrawItem const> items, core::Array<ResolvedDraw>& out) override;
    void ResolveDepthOnly(RenderRecordContext const& ctx, Span<DrawItem const> items,
                          core::Array<ResolvedDraw>& out) override;
    void ResolvePickIds(RenderRecordContext const& ctx, Span<DrawItem const> items,
                        core::Array<ResolvedDraw>& out) override;
    void SetShadowMap(rhi::TextureView* view, u64 version) override;
    void SetShadowAtlas(rhi::TextureView* view, u64 version, u32 tileCount) override;
    void SetCaptureFacePasses(u32 passes) override { m_captureFacePasses = passes; }
    void SetPickPasses(u32 passes) override { m_pickPasses = passes; }
    void SetSceneLights(u32 lights) override { m_sceneLights = lights; }
    void SetShadowCasterDraws(u32 draws) override { m_shadowCasterDraws = draws; }
    void SetProbes(rhi::TextureView* cubes, rhi::Buffer* probes, u32 count) override;
    void UploadLocalShadows(Span<GpuLocalShadow const> shadows, u32 frameIndex) override;
    void UploadSkinning(Span<ExtractedScene const* const> scenes, rhi::CommandEncoder& encoder) override;
    void FinishFrame() override;

    // max(drawCount, shadowCasterDraws) x (depthPasses + extraPasses + 2).
    static u32 InstanceSlotsPerFrame(u32 drawCount, u32 shadowCasterDraws, u32 depthPasses, u32 extraPasses) noexcept;

    // Queries.
    bool FrameReady() const noexcept { return m_frameReady; }
    u64 FrameCounter() const noexcept { return m_frameCounter; }
    u32 BonePoolSlotsPerFrame() const noexcept { return m_boneStagingRing.SlotsPerFrame(); }
    u32 LightSlotsPerFrame() const noexcept { return m_lightRing.SlotsPerFrame(); }
    u32 LightSlotsUsed() const noexcept { return m_lightRing.FrameAllocatedSlots(); }
    u64 MultiMeshSetCount() const noexcept { return m_multiMeshSets.Size(); }
    bool IsSkinUploaded(Float4x4 const* palette) const noexcept { return m_boneSlots.Find(palette) != nullptr; }
    BoneSlot const* BoneSlotOf(Float4x4 const* palette) const noexcept { return m_boneSlots.Find(palette); }
    u32 BoneDeviceGeneration() const noexcept { return m_boneGeneration; }
    u64 BoneDeviceBytes() const noexcept { return m_boneDeviceBytes; }
    rhi::Buffer* BoneDeviceBuffer() const noexcept { return m_boneDevice; }
    u32 LocalShadowFirstSlot() const noexcept { return m_localShadowFirst; }
    MultiMeshSet const* FindMultiMeshSet(u64 setKey) const noexcept { return m_multiMeshSets.Find(setKey); }
    InstShare const* FindInstShare(void const* view, void const* record) const noexcept
    {
        return m_instShares.Find(InstShareKey(view, record));
    }
    u64 SharedInstanceCount() const noexcept { return m_sharedInstances.Size(); }
    u64 OverrideInstanceCount() const noexcept { return m_overrideInstances.Size(); }
    u64 RetiredBindGroupCount() const noexcept { return m_retiredGroups.Size(); }
    u64 RetiredBufferCount() const noexcept { return m_retiredBuffers.Size(); }
    materials::Material* DefaultMaterial() const noexcept { return m_defaultMaterial.Get(); }
    GpuMeshCache& MeshCache() noexcept { return m_meshCache; }
    rhi::BindGroupLayout* ViewLayout() const noexcept { return m_viewLayout; }
    rhi::BindGroupLayout* ObjectLayout() const noexcept { return m_objectLayout; }
    rhi::BindGroupLayout* InstanceLayout() const noexcept { return m_instanceLayout; }
    rhi::BindGroupLayout* ShadowViewLayout() const noexcept { return m_shadowViewLayout; }
    rhi::BindGroupLayout* ClusterLayout() const noexcept { return m_clusterLayout; }
    rhi::BindGroup* CurrentViewBindGroup() const noexcept { return m_currentViewGroup; }
    rhi::BindGroup* PlaceholderClusterBindGroup() const noexcept { return m_placeholderClusterGroup; }
    rhi::TextureView* ShadowMapInUse() const noexcept { return m_shadowMapView; }
    rhi::TextureView* AtlasInUse() const noexcept { return m_atlasView; }
    u32 AtlasTiles() const noexcept { return m_atlasTiles; }
    rhi::TextureView* ProbeCubesInUse() const noexcept { return m_probeCubesView; }
    rhi::Buffer* ProbeBufferInUse() const noexcept { return m_probeBuffer; }
    DynamicUniformRing const& ViewRing() const noexcept { return m_viewRing; }
    DynamicUniformRing const& ShadowViewRing() const noexcept { return m_shadowViewRing; }
    DynamicUniformRing const& ObjectRing() const noexcept { return m_objectRing; }
    DynamicUniformRing const& InstanceRing() const noexcept { return m_instanceRing; }
    DynamicUniformRing const& OffsetsRing() const noexcept { return m_offsetsRing; }
    DynamicUniformRing const& LightRing() const noexcept { return m_lightRing; }
    DynamicUniformRing const& LocalShadowRing() const noexcept { return m_localShadowRing; }
    DynamicUniformRing const& BoneStagingRing() const noexcept { return m_boneStagingRing; }

    // Deferred destruction through the renderer's own lists (null ignored).
    void RetireBindGroup(rhi::BindGroup* group);
    void RetireBuffer(rhi::Buffer* buffer);
    void TickRetiredBindGroups();
    // To the retire queue, else the device is waited for and it is destroyed;
    // the pointer is cleared either way.
    void RetireOrDrainBuffer(rhi::Buffer*& buffer);

    // Layout helpers.
    bool MakeLayout(rhi::BindGroupLayoutEntry const& entry, rhi::BindGroupLayout*& out);
    bool MakePipelineLayout(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::PipelineLayout*& out);
    bool MakePipelineLayout3(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::BindGroupLayout* c,
                             rhi::PipelineLayout*& out);
    bool MakePipelineLayout(rhi::BindGroupLayout* a, rhi::BindGroupLayout* b, rhi::BindGroupLayout* c,
                            rhi::BindGroupLayout* d, rhi::PipelineLayout*& out);
    // Null when creation fails (nothing is cached then).
    rhi::PipelineLayout* GetOrCreatePipelineLayout(rhi::BindGroupLayout* materialLayout, bool instanced);
    rhi::PipelineLayout* GetOrCreateShadowMaskedLayout(rhi::BindGroupLayout* materialLayout, bool instanced);
    bool EnsureBindGroup(DynamicUniformRing& ring, rhi::BindGroupLayout* layout, u64 bindingSize,
                         rhi::BindGroup*& group, u32& generation, bool wholeRing, rhi::Buffer* second);
    bool EnsureShadowViewBindGroup();

    // Draw resolution.
    bool EnsureViewBindGroup(RenderRecordContext const& ctx);
    rhi::BindGroup* EnsureClusterBindGroup(u32 slot, rhi::Buffer* ranges, rhi::Buffer* indices, u32 value);
    PipelineConfig ConfigFor(MeshRenderData const& record, materials::Material const* material,
                             RenderRecordContext const& ctx, bool instanced) const;
    PipelineConfig ConfigFor(MeshRenderData const& record, RenderRecordContext const& ctx, bool instanced) const
    {
        return ConfigFor(record, record.material, ctx, instanced);
    }
    // The record's own configuration of a draw: its material's, and the
    // skinned layout when drawn skinned.
    PipelineConfig BaseConfigFor(MeshRenderData const& record, RenderRecordContext const& ctx, bool instanced,
                                 bool skinned) const;
    PipelineConfig SlotConfigFor(MeshRenderData const& record, PipelineConfig const& base,
                                 materials::Material const* slotMaterial, RenderRecordContext const& ctx,
                                 bool instanced, bool skinned) const;
    static ShaderFlags MaterialEffectFlags(materials::Material const* material) noexcept;
    static materials::DepthMode TransparentPassDepth(materials::DepthMode mode) noexcept;
    // 0 opaque, 1 masked, 2 transparent; a null material is 0 (1 when faded).
    static u16 MaterialCategory(materials::Material const* material, bool faded) noexcept;
    // World history by entity index: two slots per entity and a mark that
    // says which slot holds the latest world kept, the frame that kept it
    // (FinishFrame counts frames; 0 is never), whether the entity was kept
    // the frame before as well, and whether that frame's world is the same
    // bits in the same slot. An entity whose world did not change since
    // last frame only has its mark rewritten; one whose world changed takes
    // the other slot, so last frame's stays readable for the rest of this one.
    static constexpr u64 kWorldSlotBit = 1;
    static constexpr u64 kWorldSharedBit = 2;
    static constexpr u64 kWorldAdjacentBit = 4;
    static constexpr u32 kWorldFrameShift = 3;
    struct WorldTables
    {
        Float4x4* slots[2] = {};
        u64* marks = nullptr;
        u64 frame = 0;

        static bool SameBits(Float4x4 const& a, __m128i const (&rows)[4]) noexcept
        {
            auto const* const from = reinterpret_cast<char const*>(&a);
            __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(from)), rows[0]);
            for (int row = 1; row < 4; ++row)
                same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(
                                                              from + row * sizeof(Float4))),
                                                          rows[row]));
            return _mm_movemask_epi8(same) == 0xFFFF;
        }
        static void Store(Float4x4* to, __m128i const (&rows)[4]) noexcept
        {
            auto* const bytes = reinterpret_cast<char*>(to);
            for (int row = 0; row < 4; ++row)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + row * sizeof(Float4)), rows[row]);
        }
        // Keep's usual case, an entity kept last frame (its mark's frame bits
        // `lastFrame`) and not yet in this one, with `head` this frame's mark
        // bits for it: keeps the world and sets `previous` as Keep answers.
        // False, with nothing written, for any other entity.
        bool KeepFromLastFrame(u32 index, __m128i const (&rows)[4], u64 lastFrame, u64 head,
                               Float4x4 const*& previous) const noexcept
        {
            u64 const mark = marks[index];
            if ((mark >> kWorldFrameShift) != lastFrame)
                return false;
            u64 const at = mark & kWorldSlotBit;
            Float4x4* const latest = slots[at] + index;
            if (SameBits(*latest, rows)) [[likely]]
            {
                marks[index] = head | kWorldSharedBit | at;
                previous = nullptr;
                return true;
            }
            Store(slots[at ^ 1] + index, rows);
            marks[index] = head | (at ^ 1);
            previous = latest;
            return true;
        }
        // Keeps `world` (its bits in `rows`) as the entity's world this frame
        // and answers last frame's, or null when last frame kept none or kept
        // the same bits.
        Float4x4 const* Keep(u32 index, __m128i const (&rows)[4]) const noexcept
        {
            Float4x4 const* previous = nullptr;
            // Frames count from 1: in the first no mark was written the frame before.
            if (frame > 1 && KeepFromLastFrame(index, rows, frame - 1, (frame << kWorldFrameShift) | kWorldAdjacentBit,
                                               previous)) [[likely]]
                return previous;
            u64 const mark = marks[index];
            u64 const kept = mark >> kWorldFrameShift;
            u64 const at = mark & kWorldSlotBit;
            Float4x4* const latest = slots[at] + index;
            if (kept == frame)
            {
                // Kept again this frame: last frame's world stays where it is.
                if ((mark & kWorldSharedBit) != 0)
                {
                    Store(slots[at ^ 1] + index, rows);
                    marks[index] = (frame << kWorldFrameShift) | kWorldAdjacentBit | (at ^ 1);
                    return latest;
                }
                Store(latest, rows);
                return (mark & kWorldAdjacentBit) != 0 ? slots[at ^ 1] + index : nullptr;
            }
            Store(latest, rows);
            marks[index] = (frame << kWorldFrameShift) | at;
            return nullptr;
        }
    };
    static void LoadRows(Float4x4 const& world, __m128i (&rows)[4]) noexcept
    {
        auto const* const from = reinterpret_cast<char const*>(&world);
        for (int row = 0; row < 4; ++row)
            rows[row] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(from + row * sizeof(Float4)));
    }
    WorldTables Worlds() noexcept
    {
        return WorldTables{{m_worldSlots[0].Data(), m_worldSlots[1].Data()}, m_worldMarks.Data(), m_worldFrame};
    }
    bool HoldsWorld(u32 index) const noexcept
    {
        return index < m_worldSlots[0].Size() && index < m_worldSlots[1].Size() && index < m_worldMarks.Size();
    }
    // Keeps this frame's world of the entity and answers last frame's, or
    // `world` when last frame kept none. Inline: the resolve loops ask once
    // per instance, and the answer is read in place rather than copied out.
    Float4x4 const& PrevWorldFor(u64 entity, Float4x4 const& world)
    {
        u32 const index = u32(entity);
        if (!HoldsWorld(index)) [[unlikely]]
            GrowWorlds(index);
        // Without room (an allocation failed and its handler went on) nothing is kept.
        if (!HoldsWorld(index)) [[unlikely]]
            return world;
        __m128i rows[4];
        LoadRows(world, rows);
        Float4x4 const* const previous = Worlds().Keep(index, rows);
        return previous != nullptr ? *previous : world;
    }
    // Room in the world tables for the entity index.
    [[gnu::noinline]] void GrowWorlds(u32 index);
    // PrevWorldFor over the instances of one batch, with the tables read in
    // locals: the walk asks for room only at an instance past them.
    struct WorldRun
    {
        WorldTables tables;
        // Entities below this fit all three tables.
        u64 held = 0;
        // A mark whose frame bits (above kWorldFrameShift) equal this was
        // written last frame; a value no mark reaches in the first frame.
        u64 lastFrame = ~u64(0);
        // This frame's bits of the mark of an entity kept last frame as well.
        u64 head = 0;

        // The instance record of `item`, keeping its world, or false (nothing
        // written) when the entity is past the tables. The matrix is read once
        // for its copies and the comparison with last frame's; an entity drawn
        // last frame and not yet in this one is decided here, the others by Keep.
        bool Write(MeshInstanceData* slot, MeshRenderData const& item) const noexcept
        {
            u32 const index = u32(item.entity);
            if (index >= held) [[unlikely]]
                return false;
            __m128i rows[4];
            LoadRows(item.world, rows);
            Float4 const tint = item.color;
            auto* const bytes = reinterpret_cast<char*>(slot);
            auto* const world = reinterpret_cast<Float4x4*>(bytes + offsetof(MeshInstanceData, world));
            auto* const previousWorld = reinterpret_cast<Float4x4*>(bytes + offsetof(MeshInstanceData, previousWorld));
            WorldTables::Store(world, rows);
            Float4x4 const* previous;
            if (!tables.KeepFromLastFrame(index, rows, lastFrame, head, previous)) [[unlikely]]
                previous = KeepElse(tables, index, item.world);
            if (previous != nullptr)
                std::memcpy(previousWorld, previous, sizeof(Float4x4));
            else
                WorldTables::Store(previousWorld, rows);
            std::memcpy(bytes + offsetof(MeshInstanceData, tint), &tint, sizeof(tint));
            return true;
        }
    };
    // Keep, out of the walk's line (the matrix read again there, so that
    // the walk's copy stays in registers).
    [[gnu::noinline]] static Float4x4 const* KeepElse(WorldTables tables, u32 index, Float4x4 const& world) noexcept;
    // The tables as they are, for a walk.
    WorldRun WorldsForRun() noexcept;
    // Writes the instance of `item`, which Write found past the tables: they
    // grow, once per batch (`grown` says whether they did), as far as its
    // remaining instances (`rest`, `item` first) one by one would grow them,
    // and the item is kept as PrevWorldFor keeps it. Answers the tables for
    // the rest of the walk.
    [[gnu::noinline]] WorldRun WritePastTables(bool& grown, MeshInstanceData* slot, MeshRenderData const& item,
                                               DrawItem const* rest, u32 restCount);
    static u64 InstShareKey(void const* view, void const* record) noexcept;
    // Asks for bytes 0 to 79 of a record ahead of a walk, where a mesh record
    // keeps the header and the fields the batching walks compare (`multiMesh`
    // to `materials`); the record is not read, so any kind may be passed.
    // The two lines asked for are always the span's first two: of a record
    // 8 bytes short of a line's end the span takes three, and the third holds
    // only the slot list, which few records read (a second address at the
    // span's end would lose the middle line, with the mesh and material).
    static void PrefetchBatchFields(void const* record) noexcept
    {
        static_assert(sizeof(MeshRenderData) == 200, "the prefetched span follows the record layout");
        char const* const bytes = static_cast<char const*>(record);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
    }
    // Asks for what the per-frame collection of a record reads: its header
    // and, of a mesh record, `multiMesh` and `skinMatrices` beside it (the
    // palette count and the mesh only matter for the few records with a palette).
    static void PrefetchCollectedFields(void const* record) noexcept
    {
        static_assert(sizeof(MeshRenderData) == 200, "the prefetched bytes follow the record layout");
        char const* const bytes = static_cast<char const*>(record);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 39);
    }
    // Asks for the world matrix and colour of a record ahead of an instance
    // walk (bytes 88 to 167 of a mesh record): the span's first two lines, as
    // in PrefetchBatchFields, so that a span over three loses the colour's
    // tail and not the middle of the matrix.
    static void PrefetchInstanceFields(MeshRenderData const* record) noexcept
    {
        static_assert(sizeof(MeshRenderData) == 200, "the prefetched bytes follow the record layout");
        char const* const bytes = reinterpret_cast<char const*>(record);
        __builtin_prefetch(bytes + 88);
        __builtin_prefetch(bytes + 152);
    }
    // Asks for the first four lines of a mesh, where the GPU cache's look-up
    // reads its uid, content version and counts.
    static void PrefetchMesh(geometry::StaticMesh const* mesh) noexcept
    {
        char const* const bytes = reinterpret_cast<char const*>(mesh);
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        __builtin_prefetch(bytes + 128);
        __builtin_prefetch(bytes + 192);
    }
    // How many items ahead the batching and instance walks prefetch.
    static constexpr u64 kWalkPrefetch = 16;
    u32 SelectLod(RenderRecordContext const& ctx, MeshRenderData const& record)
    {
        return render::SelectLod(ctx, record, m_lodHistory);
    }
    // The instance-ring warning, limited process-wide; kind is "forward" or "depth/shadow".
    void WarnInstanceRingFull(char const* kind, u32 count, u32 slotsUsed);
    static u32 InstanceWarningsLogged() noexcept;
    static void ResetInstanceWarningsForTesting() noexcept;

    // Depth, shadow and pick draws.
    DepthLikeConfig DepthLikeFor(RenderRecordContext const& ctx, materials::Material const* material, bool instanced,
                                 bool pick) const;
    PipelineConfig ShadowConfigFor(RenderRecordContext const& ctx, bool instanced, bool masked,
                                   ShaderFlags flags) const;
    PipelineConfig PickConfigFor(RenderRecordContext const& ctx, bool instanced, bool masked, ShaderFlags flags) const;
    Span<geometry::SubMesh const> DepthLikeSubMeshes(RenderRecordContext const& ctx, MeshRenderData const& record,
                                                     bool lod);
    void DepthLikeRanges(RenderRecordContext const& ctx, materials::Material* material,
                         materials::Material* const* materials, u32 materialCount,
                         Span<geometry::SubMesh const> subMeshes, bool lodSelected, bool instanced, bool pick,
                         core::Array<DepthLikeRange>& out, MeshRenderData const* record) const;
    bool DepthLikeDraw(RenderRecordContext const& ctx, materials::Material* material, bool instanced, bool pick,
                       bool skinned, ResolvedDraw& draw);

    // Skinning and multi-mesh sets.
    bool EnsureBoneDevice();
    bool GrowBonePool(u32 slotsNeeded);
    // This renderer's multi-mesh records and its plain records with a
    // palette, in scene and item order, gathered in one walk per frame.
    void CollectFrameRecords(Span<ExtractedScene const* const> scenes);
    void UploadMultiMeshes();
    void EnsureMultiMeshSet(MultiMeshRenderData const& record);
    bool EnsureRamp(u32 count);
    void FillSkinnedMultiMeshOffsets();
    void EvictStaleMultiMeshSets();
    void ReleaseMultiMeshSet(MultiMeshSet& set);
    u32 RampCapacity() const noexcept { return m_rampCapacity; }
    bool ReadMultiMeshInstance(u64 setKey, u32 frameSlot, u32 index, Float4x4& out) const;
    bool ReadMultiMeshInstanceTint(u64 setKey, u32 frameSlot, u32 index, core::Color& out) const;
    bool ReadMultiMeshInstanceSet(u64 setKey, u32 frameSlot, GpuInstanceSet& out) const;
    // The skinned draw may use the palette: every joint the mesh weights is below `matrixCount`.
    static bool JointsFitPalette(geometry::StaticMesh const& mesh, u64 matrixCount) noexcept;

    // Material instances.
    materials::MaterialInstance* InstanceFor(materials::Material* material);
    materials::MaterialInstance* InstanceFor(MeshRenderData const& record, u32 slot, materials::Material* material);
    core::UniquePtr<materials::MaterialInstance> NewInstance(materials::Material* material);
    rhi::BindGroup* MaterialBindGroup(materials::Material* material);
    void ReleaseInstance(materials::MaterialInstance& instance);
    void RetireEffectBuffers(materials::MaterialInstance& instance);
    void PruneStaleMaterialInstances();
    void PruneOverrideInstances();
    static u64 OverrideKey(u64 entity, u32 slot) noexcept { return u64(slot) + entity * 0x9E3779B97F4A7C15ull; }

private:
    void ResolveSingle(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                       MeshRenderData const& record, GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out);
    void ResolveInstanced(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                          Span<DrawItem const> items, u64 first, u32 count, MeshRenderData const& record,
                          GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out);
    void ResolveMultiMesh(RenderRecordContext const& ctx, u32 viewOffset, rhi::BindGroup* cluster,
                          MultiMeshRenderData const& record, GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out);
    // Walks the record's sub-meshes (or the whole mesh) and emits one draw per range.
    void WalkSubMeshes(RenderRecordContext const& ctx, MeshRenderData const& record, GpuMesh const& gpuMesh,
                       ResolvedDraw const& draw, bool instanced, bool skinned, bool shared, bool categoryFilter,
                       core::Array<ResolvedDraw>& out);
    // Its walk over the ranges, out of the callers' line: most records draw the whole mesh.
    [[gnu::noinline]] void WalkSubMeshRanges(RenderRecordContext const& ctx, MeshRenderData const& record,
                                             GpuMesh const& gpuMesh, ResolvedDraw const& draw, bool instanced,
                                             bool skinned, bool shared, bool categoryFilter,
                                             core::Array<ResolvedDraw>& out);
    void EmitOne(RenderRecordContext const& ctx, MeshRenderData const& record, ResolvedDraw const& draw,
                 materials::Material* slotMaterial, u32 slot, bool instanced, bool skinned, bool shared,
                 u64 indexOffset, u32 indexCount, core::Array<ResolvedDraw>& out);
    // EmitOne past its memos, which missed (or do not apply: `memoable` false).
    [[gnu::noinline]] void EmitFresh(RenderRecordContext const& ctx, MeshRenderData const& record,
                                     ResolvedDraw const& draw, materials::Material* slotMaterial, u32 slot,
                                     bool instanced, bool skinned, bool shared, u64 indexOffset, u32 indexCount,
                                     bool memoable, materials::Material const* memoSlot, u32 kind,
                                     core::Array<ResolvedDraw>& out);
    void ResolveDepthLike(RenderRecordContext const& ctx, Span<DrawItem const> items, core::Array<ResolvedDraw>& out,
                          bool pick);
    void ResolveDepthSingle(RenderRecordContext const& ctx, u32 viewOffset, MeshRenderData const& record,
                            GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out, bool pick);
    // `written`: the batch's instance records and offsets are already in the
    // rings' next free slots (the walk that formed the batch put them there).
    void ResolveDepthInstanced(RenderRecordContext const& ctx, u32 viewOffset, Span<DrawItem const> items, u64 first,
                               u32 count, GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out, bool pick,
                               bool written = false);
    // Instance k of a depth-like batch whose instance slots start at `firstSlot`.
    void WriteDepthInstance(MeshInstanceData* data, MeshInstanceOffsets* words, u32 firstSlot, u32 k,
                            MeshRenderData const& item, bool skinned, bool pick, bool motion);
    // The same for an instance without a palette or pick words, into its
    // own record and offsets at instance slot `slot` (both 16-byte aligned).
    static void WritePlainDepthInstance(MeshInstanceData* data, MeshInstanceOffsets* words, u32 slot,
                                        MeshRenderData const& item);
    void ResolveMultiMeshDepth(RenderRecordContext const& ctx, u32 viewOffset, MultiMeshRenderData const& record,
                               GpuMesh const& gpuMesh, core::Array<ResolvedDraw>& out, bool pick);
    void EmitDepthLike(RenderRecordContext const& ctx, ResolvedDraw const& draw, GpuMesh const& gpuMesh,
                       Span<DepthLikeRange const> ranges, bool instanced, bool pick, bool skinned,
                       core::Array<ResolvedDraw>& out);
    // A draw over the whole mesh: group 0 with the view's offset, group 1 (with
    // `group1Offset` as dynamic offset when given), the mesh's vertices and
    // indices, and `instances` (the per-instance stream, may be empty) after
    // the skinning stream when skinned; group 3 when given.
    static ResolvedDraw MeshDraw(GpuMesh const& gpuMesh, rhi::BindGroup* view, u32 viewOffset, rhi::BindGroup* group1,
                                 core::Optional<u32> group1Offset, bool skinned,
                                 ResolvedDraw::VertexBinding instances, u32 instanceCount,
                                 rhi::BindGroup* group3 = nullptr) noexcept;
    // The draw's skinned form is allowed: mesh skinned, stream uploaded, palette large enough.
    bool DrawsSkinned(MeshRenderData const& record, GpuMesh const& gpuMesh) const noexcept;
    u32 BoneBaseOf(MeshRenderData const& record, bool skinned, u32* previous) const noexcept;
    bool CreatePlaceholders();
    bool CreateClusterPlaceholders();
    void ReleaseRamps();
    template <class T>
    void DestroyNow(T*& object);

    core::IAllocator& m_allocator;
    rhi::Device& m_device;
    shaders::ShaderSystem& m_shaders;
    materials::PipelineStateCache& m_pipelines;
    materials::MaterialSystem& m_materials;
    u32 m_framesInFlight;
    GpuRetireQueue* m_retireQueue = nullptr;

    u32 m_frameIndex = 0;
    u64 m_frameCounter = 0;
    bool m_frameReady = false;

    u32 m_captureFacePasses = 0;
    u32 m_pickPasses = 0;
    u32 m_sceneLights = 0;
    u32 m_shadowCasterDraws = 0;
    u32 m_atlasTiles = 0;
    rhi::TextureView* m_shadowMapView = nullptr;
    u64 m_shadowMapVersion = 0;
    rhi::TextureView* m_atlasView = nullptr;
    u64 m_atlasVersion = 0;
    rhi::TextureView* m_probeCubesView = nullptr;
    rhi::Buffer* m_probeBuffer = nullptr;

    GpuMeshCache m_meshCache;

    rhi::BindGroupLayout* m_viewLayout = nullptr;
    rhi::BindGroupLayout* m_objectLayout = nullptr;
    rhi::BindGroupLayout* m_instanceLayout = nullptr;
    rhi::BindGroupLayout* m_clusterLayout = nullptr;
    rhi::BindGroupLayout* m_shadowViewLayout = nullptr;
    rhi::PipelineLayout* m_shadowSingleLayout = nullptr;
    rhi::PipelineLayout* m_shadowInstancedLayout = nullptr;
    core::HashMap<u64, rhi::PipelineLayout*> m_forwardLayouts;
    core::HashMap<u64, rhi::PipelineLayout*> m_shadowMaskedLayouts;

    core::RefPtr<materials::Material> m_defaultMaterial;
    core::Array<core::UniquePtr<materials::MaterialInstance>> m_sharedInstances;
    core::HashMap<u64, materials::MaterialInstance*> m_sharedByUid;
    core::HashMap<u64, OverrideInstance> m_overrideInstances;

    DynamicUniformRing m_viewRing;
    DynamicUniformRing m_shadowViewRing;
    DynamicUniformRing m_objectRing;
    DynamicUniformRing m_instanceRing;
    DynamicUniformRing m_offsetsRing;
    DynamicUniformRing m_lightRing;
    DynamicUniformRing m_localShadowRing;
    DynamicUniformRing m_boneStagingRing;

    rhi::Buffer* m_boneDevice = nullptr;
    u64 m_boneDeviceBytes = 0;
    u32 m_boneGeneration = 0;
    u32 m_bonePoolSlots = kBonePoolInitialSlots;

    core::Array<RetiredBG> m_retiredGroups;
    core::Array<RetiredBuffer> m_retiredBuffers;

    core::Array<ViewBGSlot> m_viewSlots;
    rhi::BindGroup* m_currentViewGroup = nullptr;
    rhi::BindGroup* m_shadowViewGroup = nullptr;
    u32 m_shadowViewRingGeneration = 0;
    u32 m_shadowViewBoneGeneration = 0;
    rhi::BindGroup* m_objectGroup = nullptr;
    u32 m_objectGroupGeneration = 0;
    rhi::BindGroup* m_instanceGroup = nullptr;
    u32 m_instanceGroupGeneration = 0;

    rhi::Sampler* m_shadowSampler = nullptr;
    rhi::Texture* m_dummyShadow = nullptr;
    rhi::TextureView* m_dummyShadowView = nullptr;
    rhi::Texture* m_dummyAtlas = nullptr;
    rhi::TextureView* m_dummyAtlasView = nullptr;
    rhi::Sampler* m_envSampler = nullptr;
    rhi::Buffer* m_dummySH = nullptr;
    rhi::Texture* m_dummyCube = nullptr;
    rhi::TextureView* m_dummyCubeView = nullptr;
    rhi::Texture* m_dummyBrdf = nullptr;
    rhi::TextureView* m_dummyBrdfView = nullptr;
    rhi::Texture* m_dummyProbeCube = nullptr;
    rhi::TextureView* m_dummyProbeCubeView = nullptr;
    rhi::Buffer* m_dummyProbeBuffer = nullptr;
    rhi::Buffer* m_unfadedInstanceSet = nullptr;
    rhi::Buffer* m_clusterDummyOffsets = nullptr;
    rhi::Buffer* m_clusterDummyIndices = nullptr;
    rhi::BindGroup* m_placeholderClusterGroup = nullptr;
    bool m_placeholdersTransitioned = false;
    ClusterSlot m_clusterSlots[kClusterSlots];

    core::HashMap<GpuLight const*, LightUpload> m_lightUploads;
    core::HashMap<u64, InstShare> m_instShares;
    // What EmitOne made for a kind of draw in the current Resolve call: the
    // same record material, slot material and draw flags give the same
    // configuration, pipeline and shared material group while it runs.
    struct EmitMemo
    {
        materials::Material const* recordMaterial = nullptr;
        // Null where the slot draws with the record's configuration.
        materials::Material const* slotMaterial = nullptr;
        u32 kind = 0;
        rhi::RenderPipeline* pipeline = nullptr;
        rhi::BindGroup* group = nullptr;
    };
    static constexpr u32 kEmitMemos = 16;
    EmitMemo m_emitMemos[kEmitMemos];
    u32 m_emitMemoCount = 0;
    u32 m_emitMemoNext = 0;
    core::HashMap<Float4x4 const*, BoneSlot> m_boneSlots;
    core::Array<SkinnedRef> m_skinnedRefs;
    core::Array<MultiMeshRenderData const*> m_frameMultiMeshes;
    core::Array<MeshRenderData const*> m_frameSkinnedRecords;
    bool m_lightRingWarned = false;

    core::HashMap<u64, MultiMeshSet> m_multiMeshSets;
    rhi::Buffer* m_ramp = nullptr;
    rhi::Buffer* m_pickRamp = nullptr;
    u32 m_rampCapacity = 0;
    u32 m_multiMeshTick = 0;

    LodHistory m_lodHistory;
    // The world history (WorldTables): two slots and a mark per entity index.
    core::Array<Float4x4> m_worldSlots[2];
    core::Array<u64> m_worldMarks;
    u64 m_worldFrame = 1;

    u32 m_localShadowFirst = 0;
    core::Array<DepthLikeRange> m_depthRanges;
};

} // namespace foundation::render
