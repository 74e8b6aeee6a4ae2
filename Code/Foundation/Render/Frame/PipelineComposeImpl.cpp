// The frame composer's End: per-frame renderer hooks, every view's passes
// declared into the one render graph in a fixed order, and its execution.
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Api/Renderers.h"
#include "Foundation/Render/Debug/DebugBlitPass.h"
#include "Foundation/Render/Debug/DebugDrawPass.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Lighting/SkyEnvironment.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Passes/BloomPass.h"
#include "Foundation/Render/Passes/DecalPass.h"
#include "Foundation/Render/Passes/ExposurePass.h"
#include "Foundation/Render/Passes/FxaaPass.h"
#include "Foundation/Render/Passes/MsaaResolvePass.h"
#include "Foundation/Render/Passes/SsgiPass.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Render/Passes/TaaPass.h"
#include "Foundation/Render/Passes/TonemapPass.h"
#include "Foundation/RenderGraph/PassBuilder.h"
#include "Foundation/RenderGraph/Resource.h"
#include "Foundation/Rhi/Commands.h"

#include <algorithm>

namespace foundation::render
{

using rendergraph::PassBuilder;
using rendergraph::RGPassType;
using rendergraph::RGTextureDesc;

namespace
{

// Mirrors the digits of `n` in `base` around the radix point, which gives a value from 0 up to but
// not including 1. For n = 6 in base 2 the digits come out as 0, 1, 1 with weights 0.5, 0.25,
// 0.125, so the result is 0.375. Zero gives 0. `base` has to be at least 2: with 1 the division
// would never bring `n` down and the loop would not end.
f32 RadicalInverse(u32 n, u32 base) noexcept
{
    f32 result = 0.0f;
    f32 fraction = 1.0f / f32(base);
    while (n > 0)
    {
        result += f32(n % base) * fraction;
        n /= base;
        fraction /= f32(base);
    }
    return result;
}

rhi::ClearColor ClearOf(Float4 const& c) noexcept
{
    return rhi::ClearColor{c.x, c.y, c.z, c.w};
}

// The sky of a view behind what its forward pass drew; orthographic views
// get the perspective stand-in and no jitter.
SkyDeclaration SkyOf(RenderView const& view, IBLSystem::Context const& context, Float4x4 const& skyViewProjection,
                     Float4x4 const& previous, Float2 jitter, Float2 prevJitter) noexcept
{
    bool const orthographic = view.Camera().IsOrthographic();
    SkyDeclaration sky;
    SetSkyEnvironment(sky, context);
    // The matrix inverted here is the one taken before the projection jitter; the jitter travels
    // next to it in its own field. `previous` is already chosen by the caller to suit the
    // projection kind, so this function does not look at the kind again for the motion matrix.
    sky.inverseViewProjection = core::Inverse(skyViewProjection);
    sky.motionMatrix = previous;
    sky.jitter = orthographic ? Float2{0.0f, 0.0f} : jitter;
    sky.previousJitter = orthographic ? Float2{0.0f, 0.0f} : prevJitter;
    sky.cameraPosition = view.Camera().position;
    sky.viewportX = i32(view.ViewportX());
    sky.viewportY = i32(view.ViewportY());
    sky.viewportWidth = view.ViewportWidth();
    sky.viewportHeight = view.ViewportHeight();
    return sky;
}

} // namespace

// Hands back what slot `slot` held last frame and records `value` for the next one. Reading goes
// to `previous` and writing to `current`, two arrays that Execute brings together only after every
// view is declared, so a view never gets back the value it has just stored. A view without a
// history slot gets its own value and leaves both arrays alone.
template <class T>
T RenderFrame::Previous(core::Array<T>& previous, core::Array<T>& current, u32 slot, bool newHistory, T const& value)
{
    if (slot == kNoHistorySlot)
        return value;
    // With a new history, or a slot that last frame's array does not reach yet, the current value
    // doubles as the previous one. Motion computed from the pair is then zero instead of a jump
    // from some other view's camera.
    T const result = newHistory || slot >= previous.Size() ? value : previous[slot];
    while (current.Size() <= slot)
        current.PushBack(value);
    // The loop above has grown the array far enough for this index. Slot 3 on an empty array
    // pushes four copies; slots 0 to 2 hold this view's value until views with those slots write
    // their own.
    current[slot] = value;
    return result;
}

// Groups the views by scene so that views of one scene share its shadow context and caster list.
// Views showing A, nothing, B and A again give m_frameScenes {A, B} and m_viewScenes {0, -1, 1,
// 0}. The later steps of End rely on both lists, on the caster lists and on the assigned tiles, so
// this runs before them.
void RenderFrame::PrepareShadows()
{
    u32 const viewCount = ViewCount();
    m_shadows.BeginFrame();
    m_viewScenes.Resize(viewCount);
    m_frameScenes.Clear();
    for (u32 i = 0; i < viewCount; ++i)
    {
        ExtractedScene const* scene = m_views.At(i).Scene();
        if (scene == nullptr)
        {
            // -1 marks a view without a scene. It keeps its place in the list so that m_viewScenes
            // stays indexed by view; End tests the sign before it indexes m_frameScenes.
            m_viewScenes[i] = -1;
            continue;
        }
        i32 index = -1;
        for (u64 s = 0; s < m_frameScenes.Size() && index < 0; ++s)
            if (m_frameScenes[s] == scene)
                index = i32(s);
        if (index < 0)
        {
            // Claimed once per distinct scene, at its first view, and before the ContextOf lookups
            // below and in the later steps. Those still test for null, since a scene may end up
            // without a context.
            m_shadows.Claim(scene);
            index = i32(m_frameScenes.Size());
            m_frameScenes.PushBack(scene);
        }
        m_viewScenes[i] = index;
    }
    bool anyDirectional = false;
    bool anyLocal = false;
    for (ExtractedScene const* scene : m_frameScenes)
    {
        anyDirectional = anyDirectional || scene->DirectionalShadowData().enabled;
        anyLocal = anyLocal || !scene->LocalShadowCasters().IsEmpty();
    }
    // Null unless some scene has an enabled directional shadow and there is a shadow system. A
    // non-null m_shadowMap therefore implies a non-null m_shadowSystem, and End counts on this
    // when it imports the target without testing the system again.
    m_shadowMap =
        anyDirectional && m_shadowSystem != nullptr ? m_shadowSystem->PrepareFrame(m_frameIndex, viewCount) : nullptr;
    m_shadowGeneration = m_shadowSystem != nullptr ? m_shadowSystem->Generation() : 0;
    // The caster lists also size the renderers' caster draws.
    for (ExtractedScene const* scene : m_frameScenes)
    {
        if (scene->DirectionalShadowData().enabled || !scene->LocalShadowCasters().IsEmpty())
        {
            // One list per scene serves both the cascades and the atlas tiles, so it is built when
            // either kind of shadow is present. It has to exist before CallPrepareHooks asks for
            // the caster counts.
            SceneShadowCtx* context = m_shadows.ContextOf(scene);
            if (context != nullptr)
                m_shadows.BuildShadowCasterList(*scene, *context);
        }
    }
    // The same implication holds as for the shadow map: a non-null atlas means that the shadow
    // system exists, so the code that draws into the atlas uses the system directly. Without an
    // atlas no tiles are assigned.
    m_atlas = anyLocal && m_shadowSystem != nullptr ? m_shadowSystem->PrepareAtlas(m_frameIndex) : nullptr;
    if (m_atlas != nullptr)
    {
        AtlasLayout layout;
        layout.atlasResolution = m_shadowSystem->AtlasResolution();
        layout.tileResolution = m_shadowSystem->AtlasTileResolution();
        layout.tileCapacity = m_shadowSystem->AtlasTileCapacity();
        layout.framesInFlight = m_shadowSystem->FramesInFlight();
        layout.atlasGeneration = m_shadowSystem->AtlasGeneration();
        // The assignment has to know this because a layer can keep some tiles and redraw others
        // only when a single tile can be cleared. Without the pipeline DeclareAtlasPass clears the
        // whole layer, and whatever is not drawn again is gone.
        layout.hasTileClearPipeline = m_shadowSystem->TileClearPipeline() != nullptr;
        m_shadows.AssignLocalShadows(layout);
    }
}

// Declares one render pass for one atlas layer and draws its tiles one after another. `draws` is a
// view of a list and is captured as such: the tile lists of m_shadows must stay unchanged until
// the graph has executed, because the lambda walks them only then.
void RenderFrame::DeclareAtlasPass(u32 layer, Span<AtlasDraw const> draws, bool clearWhole)
{
    // No pass also means no clear: a layer without draws keeps its old content, even when
    // `clearWhole` is set.
    if (draws.IsEmpty())
        return;
    u32 const side = m_shadowSystem->AtlasResolution();
    // Null here means that the load operation clears the layer as a whole, either because the
    // caller asked for it or because there is no pipeline to clear a single tile. Otherwise the
    // layer is loaded and each listed tile is cleared by a draw, so the tiles that are not listed
    // keep their depth.
    rhi::RenderPipeline* const tileClear = clearWhole ? nullptr : m_shadowSystem->TileClearPipeline();
    rendergraph::RGSubresourceRange range;
    range.baseLayer = layer;
    range.layerCount = 1;
    range.mipCount = 1;
    PassBuilder(*m_graph.AddPass(u8"shadow.atlas", RGPassType::Render))
        .SetDepthTarget(m_atlasHandle, tileClear != nullptr ? rhi::LoadOp::Load : rhi::LoadOp::Clear,
                        rhi::StoreOp::Store, 0.0f, range, rhi::LoadOp::DontCare, rhi::StoreOp::Discard, 0)
        .SetViewport(0, 0, side, side)
        .NeverCull()
        .SetExecute(
            [this, draws, tileClear](rhi::RenderPassEncoder& encoder)
            {
                for (AtlasDraw const& draw : draws)
                {
                    AtlasView const& tile = draw.view;
                    // Viewport and scissor are both set to the tile's rectangle, so neither the
                    // clearing triangle nor the casters can write into a neighbouring tile of the
                    // shared layer.
                    encoder.SetViewport(f32(tile.tileX), f32(tile.tileY), f32(tile.tileWidth), f32(tile.tileHeight),
                                        0.0f, 1.0f);
                    encoder.SetScissor(i32(tile.tileX), i32(tile.tileY), tile.tileWidth, tile.tileHeight);
                    if (tileClear != nullptr)
                    {
                        // The three vertices come from no vertex buffer bound here. This draw has
                        // to precede the casters of the same tile, or it would wipe them.
                        encoder.SetPipeline(tileClear);
                        encoder.Draw(3, 1, 0, 0);
                    }
                    // A tile without a context is left cleared, with no caster in it. The light
                    // position and range come from the tile, while the casters come from its
                    // scene, so several tiles of one scene read the same list.
                    if (draw.context != nullptr)
                        m_shadows.RecordShadowCasters(encoder, Span<DrawItem const>(draw.context->casters), m_registry,
                                                      tile.viewProjection, tile.lightPosition, tile.lightRange, false,
                                                      {}, nullptr, draw.context->scene, m_frameIndex, m_timeSeconds,
                                                      m_prevTimeSeconds);
                }
            });
}

// Readies the sky lighting of each distinct scene and leaves the result in the scene's shadow
// context, where DeclareView picks it up as `iblContext`. It needs the scene list and the claimed
// contexts of PrepareShadows, and it has to come before the views are declared. Two views of one
// scene cost a single Prepare.
void RenderFrame::PrepareSkies()
{
    if (m_ibl == nullptr || !m_ibl->Ready())
        return;
    m_ibl->BeginFrame(m_graph);
    if (!m_frameScenes.IsEmpty())
        m_ibl->DeclareLookup(m_graph);
    for (ExtractedScene const* scene : m_frameScenes)
    {
        SceneShadowCtx* context = m_shadows.ContextOf(scene);
        if (context == nullptr)
            continue;
        DirectionalShadow const& sun = scene->DirectionalShadowData();
        // A scene whose directional shadow is disabled still needs some direction for its sky, so
        // straight down is used instead of whatever the disabled record holds.
        Float3 const direction = sun.enabled ? sun.direction : Float3{0.0f, -1.0f, 0.0f};
        context->iblContext = m_ibl->Prepare(scene, scene->Sky(), direction, m_graph);
    }
}

// Gives every renderer the frame's shadow resources and work counts, then lets it prepare, then
// uploads data. All the Set calls come before PrepareFrame, so a renderer knows the whole load of
// the frame when it prepares. A new count belongs among the Set calls, not after them.
void RenderFrame::CallPrepareHooks(u32 totalDrawItems)
{
    Span<Renderer* const> const renderers = m_registry.Unique();
    // Lights are counted once per scene, but caster draws below once per view, since each view
    // records cascades of its own. A scene with 10 lights and 200 casters shown by two views gives
    // 10 lights and 400 caster draws.
    u32 lights = 0;
    for (ExtractedScene const* scene : m_frameScenes)
        lights += u32(scene->Lights().Size());
    u32 casterDraws = 0;
    for (u32 i = 0; i < ViewCount(); ++i)
        if (m_views.At(i).Scene() != nullptr)
            casterDraws += u32(m_shadows.ShadowCasterCount(m_views.At(i).Scene()));
    u32 const pending = m_pick != nullptr ? m_pick->PendingTotal() : 0;
    for (Renderer* r : renderers)
        r->SetShadowMap(m_shadowMap, m_shadowGeneration);
    // Counts the tiles of both atlas layers, because DeclareAtlasPass records the caster list anew
    // for each tile.
    u32 const tileDraws = u32(m_shadows.DynamicTiles().Size() + m_shadows.RedrawTiles().Size());
    for (Renderer* r : renderers)
        r->SetShadowAtlas(m_atlas, m_shadowGeneration, tileDraws);
    // One pass per cube face as soon as any capture is waiting, and the number stays 6 however
    // many captures are listed.
    u32 const facePasses = m_probes != nullptr && !m_probes->Captures().IsEmpty() ? 6 : 0;
    for (Renderer* r : renderers)
        r->SetCaptureFacePasses(facePasses);
    for (Renderer* r : renderers)
        r->SetPickPasses(pending);
    for (Renderer* r : renderers)
        r->SetSceneLights(lights);
    for (Renderer* r : renderers)
        r->SetShadowCasterDraws(casterDraws);
    if (m_probes != nullptr && m_probes->ActiveCount() != 0)
    {
        // The probe data is uploaded before the renderers receive the view and buffer that expose
        // it. The other branch passes nulls on purpose: a renderer would otherwise go on holding
        // the probes of an earlier frame after the last one became inactive.
        m_probes->Upload();
        for (Renderer* r : renderers)
            r->SetProbes(m_probes->PrefilterArrayView(), m_probes->ProbeBuffer(), m_probes->ActiveCount());
    }
    else
    {
        for (Renderer* r : renderers)
            r->SetProbes(nullptr, nullptr, 0);
    }
    // This upload and the skinning upload below record into the frame's encoder. The graph records
    // into the same encoder later, in Execute, so their commands stand ahead of the passes.
    if (m_ibl != nullptr && m_ibl->Ready())
        m_ibl->Upload(*m_encoder);
    // `totalDrawItems` is the sum over all views, not over scenes: an object visible in two views
    // counts twice, since it is drawn in both.
    for (Renderer* r : renderers)
        r->PrepareFrame(totalDrawItems, m_frameIndex);
    for (Renderer* r : renderers)
        r->UploadLocalShadows(m_shadows.LocalShadowEntries(), m_frameIndex);
    Span<ExtractedScene const* const> const scenes(m_frameScenes);
    for (Renderer* r : renderers)
        r->UploadSkinning(scenes, *m_encoder);
    if (m_clusters != nullptr)
        m_clusters->PrepareFrame(m_frameIndex);
    m_forward.BeginFrame(m_frameIndex);
}

// Closes the frame in four steps: shadows are grouped and assigned, renderers are prepared, passes
// are declared and the graph is executed. Declaring only stores lambdas, many of them with
// pointers into the views, the shadow contexts and this frame, so none of these may move or be
// cleared between the declaration and Execute.
void RenderFrame::End()
{
    // Execute sets the encoder back to null, so calling End again without a new encoder does
    // nothing.
    if (m_encoder == nullptr)
        return;
    u32 const viewCount = ViewCount();
    u32 totalDrawItems = 0;
    for (u32 i = 0; i < viewCount; ++i)
        totalDrawItems += u32(m_views.At(i).DrawList().Size());
    PrepareShadows();
    {
        profiler::ScopedProfile const scope("Compose.Prepare");
        CallPrepareHooks(totalDrawItems);
    }
    {
        profiler::ScopedProfile const scope("Compose.Declare");
        // The graph has one output size, and the first view supplies it. Views of other sizes pass
        // their own width and height to their passes.
        if (viewCount > 0)
            m_graph.SetOutputSize(m_views.At(0).Width(), m_views.At(0).Height());
        // These three arrays are indexed by view below and in DeclareView. m_viewSamples is read
        // even later, while the depth prepass records, so it must keep its content until Execute
        // is done.
        m_shadowBindings.Resize(viewCount);
        m_shadowDebug.Resize(viewCount);
        m_viewSamples.Resize(viewCount);
        // The fallbacks 4 and 1024 reach no pass: both numbers are used only where m_shadowMap is
        // set, which requires the shadow system.
        u32 const cascades = m_shadowSystem != nullptr ? m_shadowSystem->CascadeCount() : 4;
        u32 const resolution = m_shadowSystem != nullptr ? m_shadowSystem->Resolution() : 1024;
        PrepareSkies();
        // Reset every frame, because the bindings below derive `atlasBound` from this handle.
        // Without the reset a frame that draws no tile would carry the handle of an earlier graph
        // frame.
        m_atlasHandle = RGHandle{};
        if (m_atlas != nullptr && (!m_shadows.DynamicTiles().IsEmpty() || !m_shadows.RedrawTiles().IsEmpty()))
        {
            m_atlasHandle = m_shadowSystem->ImportAtlas(m_graph, m_frameIndex);
            // Layer 0 takes the dynamic tiles and is cleared whole, so nothing in it outlives a
            // pass that draws it. Layer 1 takes only the tiles that need a redraw and asks for no
            // whole clear, so that its other tiles can be kept.
            DeclareAtlasPass(0, m_shadows.DynamicTiles(), true);
            DeclareAtlasPass(1, m_shadows.RedrawTiles(), false);
        }
        // Imported once and shared by the cascade passes of every view, each of which addresses
        // its own layer of the target.
        RGHandle const shadowMapHandle =
            m_shadowMap != nullptr ? m_shadowSystem->ImportTarget(m_graph, m_frameIndex) : RGHandle{};
        for (u32 i = 0; i < viewCount; ++i)
        {
            ShadowBinding binding;
            binding.atlasHandle = m_atlasHandle;
            binding.atlasBound = m_atlasHandle.IsValid();
            i32 const sceneIndex = m_viewScenes[i];
            ExtractedScene const* scene = sceneIndex >= 0 ? m_frameScenes[u64(sceneIndex)] : nullptr;
            SceneShadowCtx* context = scene != nullptr ? m_shadows.ContextOf(scene) : nullptr;
            binding.localShadowBase = context != nullptr && m_atlas != nullptr ? context->firstLocalShadow : 0;
            ViewShadowDebug debug{false, false, binding.localShadowBase};
            if (m_shadowMap != nullptr)
            {
                binding.shadowMap = m_shadowMap;
                binding.shadowMapHandle = shadowMapHandle;
                debug.shadowMapBound = true;
                // A view past kMaxCascadeViews gets the map bound but no cascades of its own, as
                // does a view whose scene has no enabled sun. The debug record tells the two
                // states apart: `shadowMapBound` is true and `cascadesComputed` stays false.
                if (i < kMaxCascadeViews && scene != nullptr && scene->DirectionalShadowData().enabled)
                {
                    RenderView const& view = m_views.At(i);
                    ViewCamera const& camera = view.Camera();
                    SceneShadowSettings const& shadowSettings = scene->ShadowSettings();
                    DirectionalShadow const& light = scene->DirectionalShadowData();
                    // The distance is raised to at least 1, the camera's offset is added, and the
                    // sum is capped at the far plane. Distance 100 with offset 20 and far 80 gives
                    // 80, so no cascade texels go to what the camera cannot see. Distance 0.5 with
                    // no offset and far 500 gives 1.
                    f32 const range =
                        std::min(std::max(1.0f, shadowSettings.shadowDistance) + camera.shadowDistanceOffset,
                                 camera.farDistance);
                    f32 const blend = std::clamp(shadowSettings.shadowCascadeSplit, 0.0f, 1.0f);
                    ShadowBlock block = ComputeCascades(camera, light.direction, range, resolution, blend);
                    block.parameters[0] = shadowSettings.shadowFadeDistance;
                    block.parameters[1] = light.normalBias;
                    block.parameters[2] = light.depthBias;
                    block.parameters[3] = light.strength;
                    for (u32 c = 0; c < cascades; ++c)
                    {
                        rendergraph::RGSubresourceRange layer;
                        // Layers are laid out view by view. With 4 cascades, view 0 takes layers 0
                        // to 3 and view 2 takes 8 to 11. `cascadeBase` below must follow the same
                        // formula, or the view would sample another view's layers.
                        layer.baseLayer = i * cascades + c;
                        layer.layerCount = 1;
                        layer.mipCount = 1;
                        // Copied out of `block`, which no longer exists when the lambda runs. The
                        // mask keeps the index within four matrices, so a fifth cascade would take
                        // matrix 0 again.
                        Float4x4 const cascadeViewProjection = block.cascadeViewProjections[c & 3];
                        RenderView const* const viewPointer = &view;
                        PassBuilder(*m_graph.AddPass(u8"shadow.cascade", RGPassType::Render))
                            .SetDepthTarget(shadowMapHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f, layer,
                                            rhi::LoadOp::DontCare, rhi::StoreOp::Discard, 0)
                            .SetViewport(0, 0, resolution, resolution)
                            .NeverCull()
                            .SetExecute(
                                [this, context, viewPointer, scene,
                                 cascadeViewProjection](rhi::RenderPassEncoder& encoder)
                                {
                                    // Unlike the atlas tiles, a cascade passes the casters'
                                    // bounding spheres and the view, and leaves light position and
                                    // range at zero, because a directional light has neither.
                                    m_shadows.RecordShadowCasters(encoder, Span<DrawItem const>(context->casters),
                                                                  m_registry, cascadeViewProjection, Float3{}, 0.0f,
                                                                  true, Span<Float4 const>(context->casterSpheres),
                                                                  viewPointer, scene, m_frameIndex, m_timeSeconds,
                                                                  m_prevTimeSeconds);
                                });
                    }
                    binding.block = block;
                    binding.cascadeBase = i * cascades;
                    binding.valid = true;
                    debug.cascadesComputed = true;
                }
            }
            m_shadowBindings[i] = binding;
            m_shadowDebug[i] = debug;
        }
        DeclareProbeCapture();
        if (m_decal != nullptr)
            m_decal->BeginFrame(m_frameIndex, AgingFrame(m_graph));
        // Remembers how many resources exist before the first view adds its own. The named debug
        // view in DeclareView searches below this mark for textures that belong to the whole
        // frame, and so never picks one of another view.
        m_frameResources = u32(m_graph.Resources().Size());
        // Collects each distinct output target once while the views are declared. Two views that
        // share a target add a single entry, so the screen-space debug list below is drawn once on
        // it rather than once per view.
        core::Array<TargetEntry> targets(m_allocator);
        for (u32 i = 0; i < viewCount; ++i)
            DeclareView(i, targets);
        if (m_debugDraw != nullptr && m_debugScreen != nullptr)
        {
            // The numbering goes on after the views' own indices, since DeclareView uses 0 to
            // viewCount - 1 for the same debug pass. Three views and two targets give 3 and 4
            // here. These draws come after all views, so no view's image can cover them.
            u32 n = viewCount;
            for (TargetEntry const& target : targets)
                m_debugDraw->DeclareScreen(m_graph, target.handle, Float4x4::Identity(), m_debugScreen, nullptr,
                                           nullptr, target.format, 0, 0, target.width, target.height, m_frameIndex,
                                           n++);
        }
    }
    if (m_decal != nullptr)
        m_decal->EndFrame();
    {
        profiler::ScopedProfile const scope("Compose.Execute");
        Execute();
    }
}

// Declares all passes of one view. The image travels as a handle: most effects return a new handle
// that the next one reads, while some draw into the one they are given. Moving a block therefore
// changes what it reads, not only when it runs. Everything up to Execute only describes work, and
// no pixel is drawn here.
void RenderFrame::DeclareView(u32 i, core::Array<TargetEntry>& targets)
{
    RenderView& view = m_views.At(i);
    ViewSettings const& settings = view.Settings();
    u32 const w = view.Width();
    u32 const h = view.Height();

    // 1-2. The target, imported once per frame, and the view's render target.
    RGHandle imported;
    bool importedHere = false;
    if (view.Target() != nullptr)
    {
        // Views may share a target. The second one reuses the handle of the first, so that the
        // graph sees one resource and can order the passes that write to it.
        for (TargetEntry const& entry : targets)
            if (entry.view == view.Target())
                imported = entry.handle;
        if (!imported.IsValid())
        {
            imported = m_graph.ImportTarget(u8"forward.color", settings.targetTexture, view.Target(),
                                            settings.finalState, settings.initialState);
            targets.PushBack(
                TargetEntry{view.Target(), imported, view.OutputWidth(), view.OutputHeight(), view.TargetFormat()});
            importedHere = true;
        }
    }
    // Taken after the import, so the resources from here on are those this view creates.
    u32 const firstResource = u32(m_graph.Resources().Size());
    // The upscale at the end is drawn with the tonemap pass. Without that pass a view is treated
    // as unscaled and draws straight into its target.
    bool const scaled = m_tonemap != nullptr && view.IsScaled();
    RGHandle renderTarget = imported;
    if (scaled)
        renderTarget = m_graph.CreateTransient(u8"view.scene", RGTextureDesc(view.TargetFormat(), w, h));
    // An intermediate image is new and always needs a clear. A shared target is cleared only by
    // the view that imported it: with two half-screen views the first clears and the second loads,
    // or the second would erase the first.
    bool const clearTarget = scaled || importedHere;
    // A view without a target gets no final output.
    bool const hasOutput = renderTarget.IsValid();

    // 3. History.
    bool newHistory = false;
    u32 const slot = HistorySlotFor(settings.historyKey, i, newHistory);
    // A slot newly given to this view may still hold images from its former user. Each pass that
    // blends with an earlier frame is told to drop that slot, and the matrices below restart
    // through the same flag. A new pass with history has to be added to this list.
    if (newHistory)
    {
        if (m_taa != nullptr)
            m_taa->InvalidateHistory(slot);
        if (m_ssr != nullptr)
            m_ssr->InvalidateHistory(slot);
        if (m_ssgi != nullptr)
            m_ssgi->InvalidateHistory(slot);
        if (m_exposurePass != nullptr)
            m_exposurePass->InvalidateHistory(slot);
    }

    ClusterBinding const clusters =
        m_clusters != nullptr ? m_clusters->DeclareBuild(m_graph, view, m_frameIndex, i) : ClusterBinding{};
    ShadowBinding const shadow = m_shadowBindings[i];
    // The sky context is stored as an untyped pointer in the scene's shadow context, and
    // PrepareSkies put it there. It is null when the view has no scene or the sky was not
    // prepared; the image-based lighting then stays an empty binding and no sky is declared.
    SceneShadowCtx const* const sceneContext = view.Scene() != nullptr ? m_shadows.ContextOf(view.Scene()) : nullptr;
    auto const* const skyContext =
        sceneContext != nullptr ? static_cast<IBLSystem::Context const*>(sceneContext->iblContext) : nullptr;
    IblBinding const ibl = skyContext != nullptr && m_ibl != nullptr ? IblBindingOf(*m_ibl, *skyContext) : IblBinding{};
    ReflectionProbeSystem::Range probeRange;
    if (m_probesImported)
        probeRange = m_probes->RangeFor(view.Scene());

    // 8. Scene targets.
    u8 const samples =
        m_msaaResolve != nullptr && m_tonemap != nullptr && settings.msaaSamples >= 2 ? settings.msaaSamples : 1;
    // Multisampling needs both the resolve pass and the tonemapper, so the path without a
    // tonemapper always runs at one sample. Settings of 0 and 1 both give 1. The count is also
    // kept in m_viewSamples, because the depth prepass pipelines must match the attachment they
    // are recorded into.
    view.SetSampleCount(samples);
    m_viewSamples[i] = samples;
    auto sceneTarget = [&](char8_t const* name, rhi::TextureFormat format)
    {
        // All scene targets go through this lambda, since the attachments of one render pass must
        // agree in size and sample count.
        RGTextureDesc desc(format, w, h);
        desc.sampleCount = samples;
        return m_graph.CreateTransient(name, desc);
    };
    RGHandle depth = sceneTarget(u8"forward.depth", m_forward.DepthFormat());
    RGHandle normal = sceneTarget(u8"forward.normal", rhi::TextureFormat::RG16Float);
    RGHandle velocity = sceneTarget(u8"forward.velocity", rhi::TextureFormat::RG16Float);
    RGHandle material = sceneTarget(u8"forward.material", rhi::TextureFormat::RG8Unorm);
    RGHandle albedo = sceneTarget(u8"forward.albedo", rhi::TextureFormat::RGBA8Unorm);

    // 9. Picking.
    if (m_pick != nullptr && settings.pickKey != nullptr && m_pick->PendingCount(settings.pickKey) > 0)
        m_pick->DeclarePasses(m_graph, settings.pickKey, view.Camera().view, view.Camera().projection,
                              view.ViewportWidth(), view.ViewportHeight(), m_forward.DepthFormat(), m_frameIndex,
                              &RecordPickIdsThunk, this, &view);

    // 10-12. Matrices, jitter and their history.
    Float4x4 const viewProjection = view.Camera().ViewProjection();
    Float4x4 skyViewProjection = viewProjection;
    if (view.Camera().IsOrthographic())
    {
        // The sky needs view rays that spread, which an orthographic projection lacks, so a
        // perspective matrix with the same view and aspect is built. The scales are 2/width and
        // 2/height: a volume of 20 by 10 gives 0.1 and 0.2, hence an aspect of 2. A zero scale
        // falls back to 1.
        Float4x4 const& p = view.Camera().projection;
        f32 const aspect = p(0, 0) != 0.0f ? p(1, 1) / p(0, 0) : 1.0f;
        f32 const farZ = std::max(1.0f, view.Camera().FarZ());
        // Since the far plane is at least 1, half of it is at least 0.5, and the near plane comes
        // out as 0.1, always in front of the far one.
        f32 const nearZ = std::min(0.5f * farZ, 0.1f);
        skyViewProjection = view.Camera().view * Float4x4::PerspectiveFovRH(1.0471976f, aspect, nearZ, farZ);
    }
    Float2 jitter{0.0f, 0.0f};
    if (settings.taaEnabled && m_taa != nullptr)
    {
        // The index runs from 0 to 7, so `n` runs from 1 to 8. Starting at 1 skips the point 0, 0,
        // which would be the corner of the pixel. Bases 2 and 3 form a Halton sequence, whose
        // points cover the pixel evenly even over a short cycle.
        u32 const n = m_jitterIndex + 1;
        f32 const hx = RadicalInverse(n, 2);
        f32 const hy = RadicalInverse(n, 3);
        // Moves the point to -0.5..0.5 of a pixel and scales it to clip space, which is 2 units
        // wide. For n = 1 the inverses are 0.5 and 1/3, so at 1920 by 1080 the offset is 0 and
        // about -0.00031. The maximum with 1 avoids dividing by an empty size.
        jitter = Float2{2.0f * (hx - 0.5f) / f32(std::max(w, 1u)), 2.0f * (hy - 0.5f) / f32(std::max(h, 1u))};
        view.ApplyProjectionJitter(jitter.x, jitter.y);
        // Only a flag: the views of a frame share one jitter index, and Execute advances it once
        // afterwards, however many of them used it.
        m_jitterApplied = true;
    }
    // Read again after the jitter was applied, so it differs from `viewProjection` when TAA is on.
    // Passes that work on jittered depth need this one; what is drawn after the temporal resolve
    // takes the steady `viewProjection`.
    Float4x4 const jittered = view.Camera().ViewProjection();
    Float4x4 const prevViewProjection = Previous(m_prevViewProjection, m_viewProjection, slot, newHistory, jittered);
    Float2 const prevJitter = Previous(m_prevJitter, m_jitter, slot, newHistory, jitter);
    Float4x4 const prevSkyViewProjection =
        Previous(m_prevSkyViewProjection, m_skyViewProjection, slot, newHistory, skyViewProjection);
    // An orthographic sky was drawn with the substitute perspective, so its motion has to be
    // measured against last frame's substitute, not against the camera's own matrix.
    Float4x4 const skyMotion = view.Camera().IsOrthographic() ? prevSkyViewProjection : prevViewProjection;
    auto const declareSky = [&](RGHandle color, RGHandle motion, RGHandle sceneDepth, rhi::TextureFormat format,
                                u32 sampleCount)
    {
        // An empty view has nothing to cover. Without a sky context there is no environment to
        // show, and the background stays as the forward pass left it.
        if (m_sky == nullptr || skyContext == nullptr || w == 0 || h == 0)
            return;
        SkyDeclaration sky = SkyOf(view, *skyContext, skyViewProjection, skyMotion, jitter, prevJitter);
        sky.color = color;
        sky.motion = motion;
        sky.depth = sceneDepth;
        sky.colorFormat = format;
        sky.depthFormat = m_forward.DepthFormat();
        sky.frameIndex = m_frameIndex;
        sky.viewIndex = i;
        sky.sampleCount = sampleCount;
        m_sky->DeclareSky(m_graph, sky);
    };

    // 13. Depth prepass.
    if (w != 0 && h != 0)
    {
        // The lambda keeps a pointer to the view and reads the camera when it records, so the
        // prepass uses the jittered projection set above, in line with the depth the later passes
        // expect.
        RenderView const* const viewPointer = &view;
        PassBuilder(*m_graph.AddPass(u8"depth.prepass", RGPassType::Render))
            .SetDepthTarget(depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f, {}, rhi::LoadOp::DontCare,
                            rhi::StoreOp::Discard, 0)
            .SetViewport(int(view.ViewportX()), int(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight())
            .NeverCull()
            .SetExecute([this, viewPointer, i](rhi::RenderPassEncoder& encoder)
                        { RecordDepthPrepass(encoder, *viewPointer, m_registry, i); });
    }

    // Stays invalid on the path without a tonemapper, and the unnamed debug blit further down then
    // draws nothing.
    RGHandle sceneColor;
    if (m_tonemap != nullptr)
    {
        // 14. The HDR path.
        rhi::TextureFormat const hdrFormat = TonemapPass::HdrFormat();
        RGHandle const hdr = sceneTarget(u8"forward.hdr", hdrFormat);
        m_forward.DeclarePass(view, m_registry, m_graph, m_frameIndex, i, hdr, depth, true, hdrFormat, normal, velocity,
                              material, albedo, prevViewProjection, jitter, prevJitter, clusters, shadow, ibl,
                              rhi::LoadOp::Load, {}, m_probeTexture, m_probesImported, probeRange.first,
                              probeRange.count);
        declareSky(hdr, velocity, depth, hdrFormat, samples);
        // Remembered for the debug blit as the scene before the screen-space effects that return a
        // new image. Decals, which draw into the handle they are given, still show in it.
        sceneColor = hdr;
        if (samples >= 2)
        {
            sceneColor = m_graph.CreateTransient(u8"forward.hdr.resolved", RGTextureDesc(hdrFormat, w, h));
            // The pass draws nothing: the render pass itself resolves the multisampled colour into
            // the second target when it ends, which is why the lambda is empty.
            PassBuilder(*m_graph.AddPass(u8"msaa.colorResolve", RGPassType::Render))
                .SetColorTarget(0, hdr, rhi::LoadOp::Load, rhi::StoreOp::Store, rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f})
                .SetResolveTarget(0, sceneColor)
                .NeverCull()
                .SetExecute([](rhi::RenderPassEncoder&) {});
            MsaaResolveTargets const resolved = m_msaaResolve->DeclareResolve(
                m_graph, depth, normal, velocity, material, albedo, m_forward.DepthFormat(), w, h);
            // From here on the names stand for the single-sampled textures. The passes declared
            // above already hold the multisampled handles; the passes below sample these as
            // ordinary textures, so none of the five assignments can be left out.
            depth = resolved.depth;
            normal = resolved.normal;
            velocity = resolved.velocity;
            material = resolved.material;
            albedo = resolved.albedo;
        }
        RGHandle color = sceneColor;
        i32 const vx = i32(view.ViewportX());
        i32 const vy = i32(view.ViewportY());
        u32 const vw = view.ViewportWidth();
        u32 const vh = view.ViewportHeight();
        // At any scale: a wide orthographic view is far from singular.
        Float4x4 const inverseProjection = core::InverseAtAnyScale(view.Camera().projection);
        // Decals find their surfaces through the depth buffer, which was drawn with the jitter,
        // hence the jittered matrix. They come before the screen-space lighting so that
        // reflections and bounced light include them.
        if (m_decal != nullptr && view.Scene() != nullptr)
            m_decal->DeclareDecals(m_graph, color, depth, view.Scene()->Decals(), jittered, w, h, vx, vy, vw, vh, 1);
        if (m_ssgi != nullptr && settings.ssgiEnabled)
        {
            SsgiPass::Sky sky;
            if (view.Scene() != nullptr)
            {
                sky.ambient = view.Scene()->Ambient();
                sky.intensity = view.Scene()->Sky().skyIntensity;
            }
            // The ambient colour is always passed, the sky's light buffer only when the binding is
            // valid. Handle and generation go with the buffer and must come from the same binding.
            if (ibl.Valid() && ibl.shBuffer != nullptr)
            {
                sky.shBuffer = ibl.shBuffer;
                sky.shBufferHandle = ibl.shHandle;
                sky.shGeneration = ibl.generation;
            }
            sky.inverseView = core::Inverse(view.Camera().view);
            SsgiPass::Params params;
            params.intensity = settings.ssgiIntensity;
            params.traceParam1 = 4.0f;
            params.traceParam2 = 3.0f;
            params.traceParam3 = 0.6f;
            // The settings are brought into a working range: at least 1 step, and 1 to 4 rays. A
            // setting of 0 rays becomes 1, and 16 become 4.
            params.steps = std::max(1, i32(settings.ssgiSteps));
            params.rays = std::clamp(i32(settings.ssgiRays), 1, 4);
            params.denoise = true;
            params.resolveParam1 = 0.95f;
            params.resolveParam2 = 0.25f;
            params.blurParam = 0.05f;
            params.resolveParam3 = 24.0f;
            params.debugMode = 0;
            params.denoiseIterations = 4;
            color = m_ssgi->DeclareSsgi(m_graph, color, depth, normal, velocity, albedo, sky, w, h, vx, vy, vw, vh,
                                        inverseProjection, view.Camera().projection, params, slot, m_frameCounter);
        }
        if (m_ssr != nullptr && settings.ssrEnabled)
        {
            // A copy, so that one view's settings do not carry over to the next.
            SsrPass::Params params = m_ssrParams;
            params.intensity = settings.ssrIntensity;
            // A view may lower the step count but not raise it above the shared limit: with a
            // limit of 64, a setting of 128 gives 64, 20 gives 20 and 0 gives 1.
            params.maxSteps = std::min(params.maxSteps, std::max(1, i32(settings.ssrSteps)));
            color = m_ssr->DeclareSsr(m_graph, color, depth, normal, material, albedo, velocity, w, h, vx, vy, vw, vh,
                                      inverseProjection, view.Camera().projection, params, slot);
        }
        RGHandle aoHandle;
        if (m_ao != nullptr && (settings.aoMode != AoMode::Off || m_aoDebugChannel != 0))
        {
            // A debug channel makes the pass run even where the view has occlusion switched off,
            // and a mode must then be chosen for it. In that case the result is only shown, not
            // multiplied into the image, as the condition below makes sure.
            AoMode const mode = settings.aoMode != AoMode::Off ? settings.aoMode : AoMode::Gtao;
            // The noise rotation walks every frame; the in-flight slot only alternates.
            aoHandle =
                m_ao->DeclareAo(m_graph, depth, normal, w, h, inverseProjection, view.Camera().projection,
                                settings.aoRadius, settings.aoIntensity, m_frameCounter, mode,
                                AoBudget{settings.aoSamples, settings.aoSlices, settings.aoSteps}, m_aoDebugChannel);
            if (m_aoDebugChannel == 0 && aoHandle.IsValid() && settings.aoMode != AoMode::Off)
                color = m_ao->DeclareApply(m_graph, color, aoHandle, w, h, settings.aoStrength);
        }
        bool const aoDebug = m_aoDebugChannel != 0 && aoHandle.IsValid();
        // The temporal resolve follows everything that was drawn or computed with the jittered
        // camera and precedes whatever must not be smeared by it.
        if (settings.taaEnabled && m_taa != nullptr)
            color = m_taa->DeclareTaa(m_graph, color, velocity, depth, slot, w, h, settings.taaBlend,
                                      settings.taaVarianceGamma, m_taaMotionScale, view.Camera().NearZ(),
                                      view.Camera().FarZ(), view.Camera().IsOrthographic());
        // Transparent surfaces come after the temporal resolve and so use the matrix without
        // jitter; with the jittered one they would tremble, as nothing averages them any more.
        // They draw into `color` itself, so bloom and exposure see them.
        m_forward.DeclareTransparent(view, m_registry, m_graph, m_frameIndex, i, color, depth, hdrFormat,
                                     viewProjection, prevViewProjection, jitter, prevJitter, clusters, shadow, ibl,
                                     probeRange.first, probeRange.count);
        // Without bloom the scene image takes its place at intensity 0. The tonemap pass thus
        // always has a texture to bind, and the term adds nothing.
        RGHandle bloomInput = color;
        f32 bloomIntensity = 0.0f;
        if (m_bloom != nullptr && settings.bloomEnabled && settings.bloomIntensity > 0.0f)
        {
            RGHandle const bloom = m_bloom->DeclareBloom(m_graph, color, w, h, settings.bloomThreshold,
                                                         settings.bloomKnee, settings.bloomMips);
            if (bloom.IsValid())
            {
                bloomInput = bloom;
                bloomIntensity = settings.bloomIntensity;
            }
        }
        if (hasOutput)
        {
            // FXAA works on the tonemapped image and cannot read the target it writes, so the
            // tonemapper then draws into an intermediate one. With TAA enabled in the settings it
            // is left out, as edges are already smoothed there.
            bool const ldrPath = m_fxaa != nullptr && settings.fxaaEnabled && !settings.taaEnabled;
            RGHandle const output =
                ldrPath ? m_graph.CreateTransient(u8"post.ldr", RGTextureDesc(view.TargetFormat(), w, h))
                        : renderTarget;
            f32 const fw = f32(std::max(w, 1u));
            f32 const fh = f32(std::max(h, 1u));
            // Scale and offset map 0..1 across the viewport to its part of the texture. A 960 by
            // 540 viewport at x = 960 of a 1920 by 1080 image gives scale 0.5, 0.5 and offset 0.5,
            // 0.
            Float2 const uvScale{f32(view.ViewportWidth()) / fw, f32(view.ViewportHeight()) / fh};
            Float2 const uvOffset{f32(view.ViewportX()) / fw, f32(view.ViewportY()) / fh};
            TonemapAutoExposure autoExposure;
            if (settings.autoExposure && m_exposurePass != nullptr)
            {
                // Measures the image as it goes into the tonemapper, transparent surfaces
                // included. The adapted value lives in the view's history slot; the scene's serial
                // goes along, with 0 for a view without a scene.
                ExposureResult const result = m_exposurePass->DeclareExposure(
                    m_graph, color, slot, m_frameIndex, uvScale, uvOffset, m_deltaSeconds, settings.adaptationSpeed,
                    view.Scene() != nullptr ? view.Scene()->SceneSerial() : 0);
                // An invalid handle turns automatic exposure off for this frame instead of binding
                // nothing.
                autoExposure.enabled = result.handle.IsValid();
                autoExposure.handle = result.handle;
                autoExposure.view = result.view;
                autoExposure.generation = result.generation;
                autoExposure.key = settings.exposureKey;
                autoExposure.minimum = settings.minExposure;
                autoExposure.maximum = settings.maxExposure;
            }
            TonemapGrading grading;
            grading.lut = settings.gradingLut;
            grading.generation = settings.gradingLutUid;
            grading.size = f32(settings.gradingLutSize);
            grading.intensity = settings.gradingIntensity;
            bool const clear = clearTarget || ldrPath;
            // When there is no occlusion texture the scene image fills its slot, so that the
            // binding is never empty. Whether the slot is shown is decided by `aoDebug`, which
            // requires a valid occlusion handle.
            m_tonemap->DeclareTonemap(m_graph, color, bloomInput, aoHandle.IsValid() ? aoHandle : color, output, clear,
                                      ClearOf(settings.clearColor), view.TargetFormat(), i32(view.ViewportX()),
                                      i32(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight(), m_frameIndex,
                                      i, settings.exposure, bloomIntensity, uvScale, uvOffset, 0.0f, aoDebug,
                                      settings.tonemapOperator, false, autoExposure, grading, false,
                                      core::ContentRotation{});
            // This UI is drawn after tonemapping, so exposure, bloom and grading do not change its
            // colours. It goes into `output`, which under FXAA is the intermediate image, and so
            // it has to be declared before FXAA reads that image.
            m_forward.DeclarePostTonemapUI(view, m_registry, m_graph, m_frameIndex, i, output, depth,
                                           view.TargetFormat(), viewProjection, prevViewProjection);
            if (ldrPath)
                m_fxaa->DeclareFxaa(m_graph, output, renderTarget, clear, ClearOf(settings.clearColor),
                                    view.TargetFormat(), i32(view.ViewportX()), i32(view.ViewportY()),
                                    view.ViewportWidth(), view.ViewportHeight(), m_frameIndex, i,
                                    Float2{1.0f / fw, 1.0f / fh}, uvScale, uvOffset, settings.fxaaSubpixel);
        }
    }
    else if (hasOutput)
    {
        // 15. The LDR-only path: straight into the target.
        m_forward.DeclarePass(view, m_registry, m_graph, m_frameIndex, i, renderTarget, depth, clearTarget,
                              view.TargetFormat(), normal, velocity, material, albedo, prevViewProjection, jitter,
                              prevJitter, clusters, shadow, ibl, rhi::LoadOp::Load, {}, m_probeTexture,
                              m_probesImported, probeRange.first, probeRange.count);
        // The sample count is 1 because multisampling is refused without a tonemapper.
        declareSky(renderTarget, velocity, depth, view.TargetFormat(), 1);
        m_forward.DeclareTransparent(view, m_registry, m_graph, m_frameIndex, i, renderTarget, depth,
                                     view.TargetFormat(), viewProjection, prevViewProjection, jitter, prevJitter,
                                     clusters, shadow, ibl, probeRange.first, probeRange.count);
        m_forward.DeclarePostTonemapUI(view, m_registry, m_graph, m_frameIndex, i, renderTarget, depth,
                                       view.TargetFormat(), viewProjection, prevViewProjection);
    }
    // What follows draws on top of the finished image and needs a render target.
    if (!hasOutput)
        return;

    // 16. Debug blit.
    if (m_debugBlit != nullptr)
    {
        ViewDebugView const& debugView = settings.debugView;
        // Two ways to ask for a debug image: a mode without a name shows the scene colour, and a
        // name shows the transient texture of that name. With neither, nothing is drawn.
        if (debugView.name.IsEmpty() && debugView.mode != 0 && sceneColor.IsValid())
            m_debugBlit->DeclareDebugBlit(m_graph, sceneColor, renderTarget, view.TargetFormat(), i32(view.ViewportX()),
                                          i32(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight(),
                                          m_frameIndex, i, f32(w), f32(h), false, ViewDebugView{});
        else if (!debugView.name.IsEmpty())
        {
            core::Array<rendergraph::RenderGraphResource*> const& resources = m_graph.Resources();
            auto matches = [&](u64 index)
            {
                // Only transient textures with a real size qualify, so an imported target,
                // possibly the very one drawn into, cannot be chosen.
                rendergraph::RenderGraphResource const* r = resources[index];
                return r != nullptr && r->type == rendergraph::RGResourceType::Texture &&
                       r->lifetime == rendergraph::RGResourceLifetime::Transient && r->textureDesc.width != 0 &&
                       r->textureDesc.height != 0 && r->name.View() == debugView.name.View();
            };
            u64 found = resources.Size();
            // The view's own resources are searched first, then those declared before any view. If
            // the frame has 10 shared resources and this view starts at 40, the search covers 40
            // onward and then 0 to 9. Indices 10 to 39 belong to earlier views, which use the same
            // names, and are passed over. `found` equal to the size means no match so far.
            for (u64 k = firstResource; k < resources.Size() && found == resources.Size(); ++k)
                if (matches(k))
                    found = k;
            for (u64 k = 0; k < m_frameResources && k < resources.Size() && found == resources.Size(); ++k)
                if (matches(k))
                    found = k;
            // Array textures are skipped, as the blit shows a single image.
            if (found != resources.Size() && resources[found]->textureDesc.arrayLayers == 1)
            {
                rendergraph::RenderGraphResource const* r = resources[found];
                // The handle is rebuilt from the resource's place and its current generation,
                // because the search yields only an index.
                RGHandle handle;
                handle.index = u32(found);
                handle.generation = r->generation;
                m_debugBlit->DeclareDebugBlit(m_graph, handle, renderTarget, view.TargetFormat(), i32(view.ViewportX()),
                                              i32(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight(),
                                              m_frameIndex, i, f32(r->textureDesc.width), f32(r->textureDesc.height),
                                              rhi::HasDepthAspect(r->textureDesc.format), debugView);
            }
        }
    }

    // 17. Scene overlays.
    if (m_overlays != nullptr && !m_overlays->IsEmpty() && settings.sceneOverlays)
    {
        // The format is asked of the device once and kept. The separate flag is needed because
        // Undefined is a possible answer and could not tell "not asked yet" from "none available".
        if (!m_pickStencilResolved)
        {
            m_pickStencilFormat = PickStencilFormat(m_device);
            m_pickStencilResolved = true;
        }
        RGHandle stencil;
        // Without a usable format the pass has no depth-stencil attachment, and the overlays learn
        // this from the Undefined format in their view record.
        if (m_pickStencilFormat != rhi::TextureFormat::Undefined)
            stencil = m_graph.CreateTransient(u8"scene.overlay.ds", RGTextureDesc(m_pickStencilFormat, w, h));
        SceneOverlayView overlayView;
        // The view's scene key is the scene it shows.
        overlayView.scene = static_cast<scene::Scene*>(const_cast<void*>(view.SceneKey()));
        // The matrix without jitter, since overlays are drawn on the finished image and would
        // shake otherwise.
        overlayView.viewProjection = viewProjection;
        overlayView.cameraPosition = view.Camera().position;
        overlayView.viewportX = i32(view.ViewportX());
        overlayView.viewportY = i32(view.ViewportY());
        overlayView.viewportWidth = view.ViewportWidth();
        overlayView.viewportHeight = view.ViewportHeight();
        overlayView.width = w;
        overlayView.height = h;
        overlayView.colorFormat = view.TargetFormat();
        overlayView.depthStencilFormat = m_pickStencilFormat;
        overlayView.frameIndex = m_frameIndex;
        PassBuilder builder(*m_graph.AddPass(u8"scene.overlay", RGPassType::Render));
        builder.SetColorTarget(0, renderTarget, rhi::LoadOp::Load, rhi::StoreOp::Store);
        // Cleared at the start and discarded at the end: the attachment serves this one pass, and
        // its depth is not the scene's depth.
        if (stencil.IsValid())
            builder.SetDepthTarget(stencil, rhi::LoadOp::Clear, rhi::StoreOp::Discard, 0.0f, {}, rhi::LoadOp::Clear,
                                   rhi::StoreOp::Discard, 0);
        // The lambda copies the view record but keeps only a pointer to the list, so the list and
        // its overlays must last until the graph has executed. They draw in list order, later ones
        // over earlier ones.
        core::Array<ISceneOverlay*> const* overlays = m_overlays;
        builder.NeverCull().SetExecute(
            [overlays, overlayView](rhi::RenderPassEncoder& encoder)
            {
                for (ISceneOverlay* overlay : *overlays)
                    overlay->Render(encoder, overlayView);
            });
    }

    // 18. Debug drawing.
    auto const* debugScene = static_cast<debug::DebugDraw const*>(view.DebugScene());
    auto const* debugViewList = static_cast<debug::DebugDraw const*>(view.DebugViewList());
    // Any one of the three sources is enough; the others are passed on as null. The world list is
    // shared by all views, while the other two belong to this view.
    if (m_debugDraw != nullptr && (debugViewList != nullptr || debugScene != nullptr || m_debugWorld != nullptr))
    {
        m_debugDraw->DeclareGeometry(m_graph, renderTarget, depth, viewProjection, m_debugWorld, debugScene,
                                     debugViewList, view.TargetFormat(), m_forward.DepthFormat(), i32(view.ViewportX()),
                                     i32(view.ViewportY()), view.ViewportWidth(), view.ViewportHeight(), m_frameIndex,
                                     i);
        // Declared after the geometry so that screen-space drawing lies on top of it. It takes no
        // depth buffer.
        m_debugDraw->DeclareScreen(m_graph, renderTarget, viewProjection, m_debugWorld, debugScene, debugViewList,
                                   view.TargetFormat(), i32(view.ViewportX()), i32(view.ViewportY()),
                                   view.ViewportWidth(), view.ViewportHeight(), m_frameIndex, i);
    }

    // 19. Upscale the scene image into the target.
    if (scaled && imported.IsValid())
    {
        // Uses the tonemap pass as a plain resampler: exposure 1, no bloom, no automatic exposure
        // and no grading, because the image was tonemapped once already. The crop rectangle serves
        // as UV scale and offset. The black clear happens only in the view that imported the
        // target, so what lies outside its output rectangle turns black and later views keep what
        // is there.
        SceneSize const& size = settings.sceneSize;
        m_tonemap->DeclareTonemap(m_graph, renderTarget, renderTarget, renderTarget, imported, importedHere,
                                  rhi::ClearColor{0.0f, 0.0f, 0.0f, 1.0f}, view.TargetFormat(),
                                  i32(view.OutputViewportX()), i32(view.OutputViewportY()), view.OutputViewportWidth(),
                                  view.OutputViewportHeight(), m_frameIndex, i, 1.0f, 0.0f,
                                  Float2{size.crop.width, size.crop.height}, Float2{size.crop.x, size.crop.y}, 0.0f,
                                  false, false, false, TonemapAutoExposure{}, TonemapGrading{}, true, size.rotation);
    }
}

// Runs the declared passes and then moves the frame's state on. The lambdas run inside the first
// call, so everything they point to must still be in place at that moment, and the renderers are
// told that the frame is finished only afterwards.
void RenderFrame::Execute()
{
    m_graph.Execute(m_encoder);
    m_graph.EndFrame();
    for (Renderer* r : m_registry.Unique())
        r->FinishFrame();
    // The three copies make this frame's values the previous ones. They must wait until every view
    // has been declared, since DeclareView reads the old arrays through Previous; an earlier copy
    // would make all motion zero.
    m_prevViewProjection = m_viewProjection;
    m_prevJitter = m_jitter;
    m_prevSkyViewProjection = m_skyViewProjection;
    // Steps through 0 to 7 and back to 0, once per frame and only if some view used the jitter.
    // Frames without TAA leave the cycle where it was.
    if (m_jitterApplied)
        m_jitterIndex = (m_jitterIndex + 1) & 7;
    m_jitterApplied = false;
    // Marks the frame as closed, and End returns at once while this is null.
    m_encoder = nullptr;
}

namespace
{

// Runs of consecutive items with the same category and renderer; when every
// item has the renderer `shared` (RenderView::DrawListRenderer), the runs are
// the categories' and no record is read.
template <class Resolve>
void ForEachRun(Span<DrawItem const> items, u32 shared, Resolve&& resolve)
{
    u64 begin = 0;
    while (begin < items.Size())
    {
        // The top 16 bits of the sort key hold the category. The list is sorted by key, so the
        // items of one category lie together.
        u64 const key = items[begin].sortKey >> 48;
        if (shared != RenderView::kMixedRenderers)
        {
            // The shared renderer makes the category the only boundary, and the end can be found
            // from the keys alone.
            u64 const end = CategoryRunEnd(items, begin);
            resolve(u16(key), u16(shared), Span<DrawItem const>(items.Data() + begin, end - begin));
            begin = end;
            continue;
        }
        u16 const renderer = items[begin].data->rendererId;
        u64 end = begin + 1;
        // The bound is tested first, so the last item is never overrun. Items with category and
        // renderer (0, 2), (0, 2), (0, 3), (1, 3) give runs of 2, 1 and 1. `end` starts one past
        // `begin`, so each run has at least one item and the walk moves forward.
        while (end < items.Size() && items[end].sortKey >> 48 == key && items[end].data->rendererId == renderer)
            ++end;
        resolve(u16(key), renderer, Span<DrawItem const>(items.Data() + begin, end - begin));
        begin = end;
    }
}

} // namespace

// Works in two steps: the renderers first turn their runs into resolved draws, and then the draws
// are sent to the encoder in the same order. It runs while the graph executes, after every view
// has been declared.
void RenderFrame::RecordDepthPrepass(rhi::RenderPassEncoder& encoder, RenderView const& view,
                                     RendererRegistry const& registry, u32 viewSlot)
{
    RenderRecordContext context = CameraRecordContext(view, m_timeSeconds, m_prevTimeSeconds);
    context.viewProjection = view.Camera().ViewProjection();
    context.depthFormat = m_forward.DepthFormat();
    // Must equal the sample count of the depth target that DeclareView created, which is why it
    // comes from the list filled there.
    context.sampleCount = viewSlot < m_viewSamples.Size() ? m_viewSamples[viewSlot] : 1;
    context.frameIndex = m_frameIndex;
    context.viewSlot = viewSlot;
    context.instanceSharing = m_instanceSharing;
    context.gbufferOutputs = view.Settings().gbufferOutputs;
    context.depthPrepass = true;
    // The array is reused by all views to save allocations. Without the clear, the draws of the
    // view before would be sent again.
    m_prepassDraws.Clear();
    // Only opaque runs are drawn, and opaque is the lowest category, so the
    // walk visits the sorted list's opaque head alone.
    static_assert(kCategoryOpaque == 0);
    Span<DrawItem const> const items = view.DrawList();
    // The length of the opaque head: categories 0, 0, 0, 1, 3 give 3. If the list is empty or
    // starts with another category there is no opaque item at all, and the length is 0.
    u64 const opaque = !items.IsEmpty() && items[0].sortKey >> 48 == kCategoryOpaque ? CategoryRunEnd(items, 0) : 0;
    ForEachRun(Span<DrawItem const>(items.Data(), opaque), view.DrawListRenderer(),
               [&](u16, u16 rendererId, Span<DrawItem const> run)
               {
                   // A renderer id the registry does not know drops that run instead of ending the
                   // pass.
                   if (Renderer* renderer = registry.ById(rendererId))
                       renderer->ResolveDepthOnly(context, run, m_prepassDraws);
               });
    for (ResolvedDraw const& draw : m_prepassDraws)
        EmitDraw(encoder, draw);
}

// The pick system calls back through a plain function pointer, so the frame and the view arrive as
// untyped pointers and are cast back to the types DeclareView passed in.
void RenderFrame::RecordPickIdsThunk(void* frame, rhi::RenderPassEncoder& encoder, Float4x4 const& viewProjection,
                                     PickRect const& rect, void const* view)
{
    (void)rect;
    if (frame == nullptr || view == nullptr)
        return;
    auto* self = static_cast<RenderFrame*>(frame);
    // The view is recognised by its address in m_views, so the views must not have moved since the
    // declaration. Slot 0 is used if no address matches.
    u32 slot = 0;
    for (u32 i = 0; i < self->ViewCount(); ++i)
        if (&self->m_views.At(i) == view)
            slot = i;
    self->RecordPickIds(encoder, *static_cast<RenderView const*>(view), self->m_registry, slot, viewProjection);
}

// Draws ids rather than colours, with the same resolve-then-emit scheme as the depth prepass, but
// over the whole draw list, since transparent items can be picked too. The matrix comes from the
// caller, not from the view's camera.
void RenderFrame::RecordPickIds(rhi::RenderPassEncoder& encoder, RenderView const& view,
                                RendererRegistry const& registry, u32 viewSlot, Float4x4 const& viewProjection)
{
    RenderRecordContext context = CameraRecordContext(view, m_timeSeconds, m_prevTimeSeconds);
    context.viewProjection = viewProjection;
    context.colorFormat = rhi::TextureFormat::RG32Uint;
    context.depthFormat = m_forward.DepthFormat();
    // Ids must not be averaged, so the pass is single-sampled whatever the view itself uses, and
    // the extra outputs are off because only the id target is written.
    context.sampleCount = 1;
    context.frameIndex = m_frameIndex;
    context.viewSlot = viewSlot;
    context.depthPrepass = false;
    context.auxEnabled = false;
    context.gbufferOutputs = false;
    context.instanceSharing = false;
    m_pickDraws.Clear();
    ForEachRun(view.DrawList(), view.DrawListRenderer(),
               [&](u16, u16 rendererId, Span<DrawItem const> run)
               {
                   if (Renderer* renderer = registry.ById(rendererId))
                       renderer->ResolvePickIds(context, run, m_pickDraws);
               });
    for (ResolvedDraw const& draw : m_pickDraws)
        EmitDraw(encoder, draw);
}

} // namespace foundation::render
