#pragma once
// The shadow work of a frame: per scene the sorted list of shadow casters with
// the spheres of casters that moved; the assignment of local lights (point and
// spot) to tiles of the shadow atlas with the GpuLocalShadow records the
// renderers upload and the cache that redraws a static light's tiles only when
// something moved near it; the recording of caster draws into a tile or a
// cascade; and the four stabilised cascades of the directional light.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Math/Plane.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Frame/Renderer.h"

namespace foundation::rhi
{
class RenderPassEncoder;
}

namespace foundation::render
{

class ExtractedScene;
class RenderView;
class RendererRegistry;

// One atlas tile as a view: the first 96 bytes of an AtlasDraw.
struct AtlasView
{
    Float4x4 viewProjection;
    // Pixels in the atlas.
    u32 tileX = 0;
    u32 tileY = 0;
    u32 tileWidth = 0;
    u32 tileHeight = 0;
    Float3 lightPosition;
    // At least 0.1.
    f32 lightRange = 0.1f;
};

static_assert(sizeof(AtlasView) == 96);

struct SceneShadowCtx;

struct AtlasDraw
{
    AtlasView view;
    SceneShadowCtx* context = nullptr;
};

// A scene's shadow state; claimed by one scene per frame.
struct SceneShadowCtx
{
    explicit SceneShadowCtx(core::IAllocator& allocator) noexcept;

    // Empties the frame's lists and keeps last frame's moving spheres.
    void Claim(ExtractedScene const* claimed);

    ExtractedScene const* scene = nullptr;
    core::Array<DrawItem> casters;
    // The last sort's casters in walk order: its buffer and the list's trade
    // places at each sort, which gathers the sorted list from it.
    core::Array<DrawItem> walkedCasters;
    // Centre and radius per caster, in sorted order.
    core::Array<Float4> casterSpheres;
    // Their buffer between a claim and the sort.
    core::Array<Float4> spareSpheres;
    // The last sort's keys in walk order, and the walk place of each caster
    // it put in order: the same keys in the same order sort the same way.
    core::Array<u64> sortedKeys;
    core::Array<u32> sortedPlaces;
    // Where each walk place lands in that order (the inverse of the places):
    // a walk that meets the same keys writes each caster there at once.
    core::Array<u32> sortedRanks;
    core::Array<Float4> movingSpheres;
    core::Array<Float4> previousMovingSpheres;
    u64 movingCasterCount = 0;
    // Item spheres by record identity, this frame's and last frame's in turn.
    core::HashMap<u64, Float4> itemSpheres[2];
    u32 filledMap = 0;
    core::Array<AtlasView> staticViews;
    core::Array<AtlasView> redrawViews;
    core::Array<u32> redrawCounters;
    // The static cache key.
    u64 cacheSignature = 0;
    ExtractedScene const* cacheScene = nullptr;
    u32 cacheFirstStaticTile = 0;
    u64 cacheAtlasGeneration = 0;
    bool cacheKeyed = false;
    u32 firstLocalShadow = 0;
    void const* iblContext = nullptr;
};

// The shadow system's atlas layout for the local-light assignment.
struct AtlasLayout
{
    u32 atlasResolution = 0;
    u32 tileResolution = 0;
    u32 tileCapacity = 16;
    u32 framesInFlight = 2;
    u64 atlasGeneration = 0;
    bool hasTileClearPipeline = true;
};

// The shadow block of a view: four stabilised cascades of the directional light.
ShadowBlock ComputeCascades(ViewCamera const& camera, Float3 lightDirection, f32 range, u32 resolution,
                            f32 splitBlend);
// Face f (+X, -X, +Y, -Y, +Z, -Z) of a point light's cube.
Float4x4 BuildPointShadowFace(Float3 position, f32 range, u32 face);
Float4x4 BuildSpotShadow(Float3 position, Float3 direction, f32 range, f32 coneAngle);

class ShadowCasters
{
public:
    static constexpr u32 kMaxLocalShadows = 64;
    // 2 tan(1.745 / 2): a point face's view width at unit distance.
    static constexpr f32 kPointFaceSpan = 2.3827105f;

    explicit ShadowCasters(core::IAllocator& allocator = core::DefaultAllocator()) noexcept;

    // A context for the scene this frame: the first unclaimed one, else a new one.
    SceneShadowCtx& Claim(ExtractedScene const* scene);
    // Releases every context's claim; the contexts are kept.
    void BeginFrame();
    SceneShadowCtx* ContextOf(ExtractedScene const* scene) noexcept;
    core::Span<core::UniquePtr<SceneShadowCtx> const> Contexts() const noexcept
    {
        return core::Span<core::UniquePtr<SceneShadowCtx> const>(m_contexts);
    }

    void BuildShadowCasterList(ExtractedScene const& scene, SceneShadowCtx& ctx);
    u64 ShadowCasterCount(ExtractedScene const* scene) noexcept;
    u64 MovingShadowCasterCount(ExtractedScene const* scene) noexcept;
    static u64 StaticCasterSignature(ExtractedScene const* scene) noexcept;

    // The local-light atlas over the claimed contexts, in claim order.
    void AssignLocalShadows(AtlasLayout const& layout);
    Span<GpuLocalShadow const> LocalShadowEntries() const noexcept
    {
        return Span<GpuLocalShadow const>(m_localShadows);
    }
    Span<AtlasDraw const> DynamicTiles() const noexcept { return Span<AtlasDraw const>(m_dynamicTiles); }
    Span<AtlasDraw const> StaticTiles() const noexcept { return Span<AtlasDraw const>(m_staticTiles); }
    Span<AtlasDraw const> RedrawTiles() const noexcept { return Span<AtlasDraw const>(m_redrawTiles); }

    // The depth draws of one atlas tile (a local light) or one cascade.
    // Returns the number of casters drawn.
    u64 RecordShadowCasters(rhi::RenderPassEncoder& encoder, Span<DrawItem const> casters,
                            RendererRegistry const& registry, Float4x4 const& viewProjection, Float3 lightPosition,
                            f32 range, bool cascade, Span<Float4 const> casterSpheres, RenderView const* view,
                            ExtractedScene const* scene, u32 frameIndex, f32 timeSeconds, f32 prevTimeSeconds);
    // The casters the last RecordShadowCasters kept (when it culled).
    Span<DrawItem const> CulledCasters() const noexcept { return Span<DrawItem const>(m_culled); }

private:
    void AddDisabled(u32 faces);
    // The walked casters sorted by key and their spheres beside them.
    void SortCasters(SceneShadowCtx& ctx);
    // The walk places before `walked`, written in sorted order so far, back
    // into walk order in the list and m_walkSpheres, for the sort.
    void UnscatterCasters(SceneShadowCtx& ctx, usize walked);
    // The context's kept order made afresh; false without room for it.
    bool SortPlaces(SceneShadowCtx& ctx);
    // Appends to m_culled, in order, the casters whose spheres no plane puts outside.
    void CullBySpheres(core::Plane const (&planes)[6], Span<DrawItem const> casters, Span<Float4 const> spheres);

    core::IAllocator& m_allocator;
    core::Array<core::UniquePtr<SceneShadowCtx>> m_contexts;
    // Claimed this frame, in claim order.
    core::Array<SceneShadowCtx*> m_claimed;
    core::Array<DrawItem> m_scratch;
    // The caster list's sort: each caster's sphere in walk order, and the keys
    // with positions in their low bits, twice.
    core::Array<Float4> m_walkSpheres;
    core::Array<u64> m_sortKeys;
    core::Array<u64> m_sortSwap;
    core::Array<GpuLocalShadow> m_localShadows;
    core::Array<AtlasDraw> m_dynamicTiles;
    core::Array<AtlasDraw> m_staticTiles;
    core::Array<AtlasDraw> m_redrawTiles;
    core::Array<DrawItem> m_culled;
    core::Array<ResolvedDraw> m_resolved;
};

} // namespace foundation::render
