// The frame composer's construction, settings, views and history slots.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/RenderGraph/Resource.h"
#include "Foundation/Rhi/Descriptors.h"
#include "Foundation/Rhi/Device.h"

#include <cmath>

namespace foundation::render
{

RenderFrame::RenderFrame(core::IAllocator& allocator, rhi::Device& device, RendererRegistry& registry,
                         u32 framesInFlight, ClusterSystem* clusters, TonemapPass* tonemap, ShadowSystem* shadows,
                         IBLSystem* ibl, SkyPass* sky, BloomPass* bloom, TaaPass* taa, AoPass* ao, FxaaPass* fxaa,
                         ExposurePass* exposure, DebugBlitPass* debugBlit)
    : m_allocator(allocator), m_device(device), m_registry(registry), m_clusters(clusters), m_tonemap(tonemap),
      m_shadowSystem(shadows), m_ibl(ibl), m_sky(sky), m_bloom(bloom), m_taa(taa), m_ao(ao), m_fxaa(fxaa),
      m_exposurePass(exposure), m_debugBlit(debugBlit), m_forward(device, framesInFlight, allocator),
      m_graph(allocator, &device, rendergraph::RenderGraphConfig{2}), m_views(allocator), m_shadows(allocator),
      m_drawScratch(allocator), m_prepassDraws(allocator), m_shadowDraws(allocator), m_pickDraws(allocator),
      m_viewScenes(allocator), m_frameScenes(allocator), m_shadowDebug(allocator), m_shadowBindings(allocator),
      m_viewSamples(allocator), m_prevViewProjection(allocator), m_viewProjection(allocator), m_prevJitter(allocator),
      m_jitter(allocator), m_prevSkyViewProjection(allocator), m_skyViewProjection(allocator), m_history(allocator)
{
    // Starts with kHistorySlots entries; HistorySlotFor may add more, up to kMaxHistorySlots, when
    // one frame has more views than slots.
    m_history.Resize(kHistorySlots);
}

RenderFrame::~RenderFrame() = default;

// Opens a frame and must run before AddView and HistorySlotFor: it restarts the view pool and
// advances the counter by which history slots are aged.
void RenderFrame::Begin(rhi::CommandEncoder& encoder, u32 frameIndex)
{
    m_encoder = &encoder;
    m_frameIndex = frameIndex;
    // Advanced before any slot is looked up, so a slot touched in this frame has age 0 and one
    // from the last frame has age 1.
    ++m_frameCounter;
    m_views.Begin();
    // Motion is needed by temporal antialiasing, or by screen-space reflections when they are
    // present, enabled and have resolveFlag set.
    m_forward.SetMotionNeeded(m_taaEnabled || (m_ssr != nullptr && m_ssrEnabled && m_ssrParams.resolveFlag));
    m_forward.SetTime(m_timeSeconds, m_prevTimeSeconds);
    if (m_pick != nullptr)
        m_pick->BeginFrame(frameIndex);
    m_graph.BeginFrame(int(frameIndex));
}

// Shrinks a size to fit a side limit and a pixel limit, using one scale for both sides to keep the
// aspect ratio; a limit of 0 is not applied. With limits of 4096 a side and 2000000 pixels, 8000 x
// 2000 first gets scale 0.512 (4096 x 1024, still too many pixels), then about 0.3536, giving 2828
// x 707.
SceneSize LimitRenderSize(SceneSize size, u32 maxDimension, u64 maxPixels) noexcept
{
    if (!size.IsSet())
        return size;
    double const w = double(size.width);
    double const h = double(size.height);
    double scale = 1.0;
    double const longest = w > h ? w : h;
    if (maxDimension != 0 && longest > double(maxDimension))
        scale = double(maxDimension) / longest;
    // The pixel test uses the size after the side limit. The new scale is worked out from the full
    // size and replaces the old one; it is smaller, so the side limit still holds.
    if (maxPixels != 0 && w * h * scale * scale > double(maxPixels))
        scale = std::sqrt(double(maxPixels) / (w * h));
    // Sizes are only ever reduced; one within both limits comes back unchanged.
    if (scale >= 1.0)
        return size;
    auto const side = [&](double v, u32 limit)
    {
        u32 const scaled = u32(v * scale);
        // Fractions are cut off, so a thin side can reach 0 and is raised to 1: 10000 x 1 with a
        // side limit of 4096 gives 4096 x 1.
        u32 const bounded = maxDimension != 0 && scaled > limit ? limit : scaled;
        return bounded > 0 ? bounded : 1u;
    };
    size.width = side(w, maxDimension);
    size.height = side(h, maxDimension);
    return size;
}

// Takes a view from the pool, binds it and builds its draw list. Only the scene size in the
// settings is limited; the target's width and height are passed on as given.
RenderView* RenderFrame::AddView(ExtractedScene const& scene, ViewCamera const& camera, ViewSettings const& settings,
                                 rhi::TextureView* target, rhi::TextureFormat format, u32 width, u32 height,
                                 void const* debugScene, void const* sceneKey, void const* debugView)
{
    RenderView& view = m_views.Acquire();
    // Every target of the view is made at its render size: one the device
    // cannot make (or that would not fit in memory) is never asked for.
    u32 const maxDimension = m_device.EnabledFeatures().maxTextureDimension2D;
    SceneSize const limited = LimitRenderSize(settings.sceneSize, maxDimension, kMaxRenderPixels);
    if (limited.width != settings.sceneSize.width || limited.height != settings.sceneSize.height)
    {
        // Compared with the last size that was cut down, so a repeat of that size in later frames
        // is not logged again.
        if (m_clampedWidth != settings.sceneSize.width || m_clampedHeight != settings.sceneSize.height)
            core::Logf(core::LogLevel::Warning, u8"Render",
                       u8"render size {} x {} is more than the device takes (at most {} a side and {} pixels): "
                       u8"rendering at {} x {}",
                       settings.sceneSize.width, settings.sceneSize.height, maxDimension, kMaxRenderPixels,
                       limited.width, limited.height);
        m_clampedWidth = settings.sceneSize.width;
        m_clampedHeight = settings.sceneSize.height;
        ViewSettings bounded = settings;
        bounded.sceneSize = limited;
        view.Bind(scene, camera, bounded, target, format, width, height);
    }
    else
        view.Bind(scene, camera, settings, target, format, width, height);
    view.SetDebugScene(debugScene);
    view.SetDebugView(debugView);
    view.SetSceneKey(sceneKey);
    // Comes after Bind, which supplies the scene and camera. Culling needs both the view's own
    // setting and the frame-wide switch.
    view.BuildDrawList(m_drawScratch, settings.cull && m_viewCulling);
    return &view;
}

// Sums over the active views, so a scene shown in two views is counted twice. The cast is there to
// call At on the pool from a const method.
void RenderFrame::CullStats(u32& culled, u32& total) const noexcept
{
    culled = 0;
    total = 0;
    for (u64 i = 0; i < m_views.ActiveCount(); ++i)
    {
        RenderView const& view = const_cast<RenderViewPool&>(m_views).At(i);
        culled += view.CulledCount();
        total += view.SceneItemCount();
    }
}

// Refills the list with the graph's transient textures that have a size. Names are unique in the
// result: the first resource with a name wins, even if a later one differs in size or format.
void RenderFrame::CollectDebugResources(core::Array<DebugResourceInfo>& list) const
{
    list.Clear();
    for (rendergraph::RenderGraphResource const* resource : m_graph.Resources())
    {
        if (resource == nullptr || resource->type != rendergraph::RGResourceType::Texture ||
            resource->lifetime != rendergraph::RGResourceLifetime::Transient)
            continue;
        rendergraph::RGTextureDesc const& desc = resource->textureDesc;
        if (desc.width == 0 || desc.height == 0)
            continue;
        bool seen = false;
        for (DebugResourceInfo const& entry : list)
            seen = seen || entry.name.View() == resource->name.View();
        if (seen)
            continue;
        DebugResourceInfo info;
        info.name = core::BasicString<char8_t>(resource->name.View(), list.GetAllocator());
        info.width = desc.width;
        info.height = desc.height;
        info.sampleCount = u8(desc.sampleCount);
        info.isDepth = rhi::HasDepthAspect(desc.format);
        list.PushBack(static_cast<DebugResourceInfo&&>(info));
    }
}

// Finds the slot that carries a view's history between frames: a slot with the same key, else an
// unused one, else the one idle longest, else a new one. An index of 2 without a key becomes
// 0xFFFFFFFF00000002. When newHistory is set, the caller must not read earlier contents as this
// view's past.
u32 RenderFrame::HistorySlotFor(u64 viewKey, u32 viewIndex, bool& newHistory) noexcept
{
    // Views without a key are told apart by their index.
    u64 const key = viewKey != 0 ? viewKey : (0xFFFFFFFF00000000ull | viewIndex);
    newHistory = false;
    u32 const count = u32(m_history.Size());
    for (u32 i = 0; i < count; ++i)
    {
        if (m_history[i].inUse && m_history[i].key == key)
        {
            // Marks the slot as taken for this frame, which keeps a later view from evicting it.
            m_history[i].lastUse = m_frameCounter;
            return i;
        }
    }
    // A victim equal to count means that none has been found yet.
    u32 victim = count;
    for (u32 i = 0; i < count && victim == count; ++i)
        if (!m_history[i].inUse)
            victim = i;
    if (victim == count)
    {
        u32 oldest = 0;
        for (u32 i = 0; i < count; ++i)
        {
            u32 const age = m_frameCounter - m_history[i].lastUse;
            // Age 0 belongs to a view of this frame and is passed over. In frame 10, slots last
            // used in 10, 7 and 7 have ages 0, 3 and 3; the last of the equals, index 2, is taken.
            if (age != 0 && age >= oldest)
            {
                oldest = age;
                victim = i;
            }
        }
    }
    if (victim == count)
    {
        // Every slot is taken by a view of this frame: the view gets one of
        // its own, never another view's history.
        if (count >= kMaxHistorySlots)
        {
            if (!m_historyWarned)
                core::Logf(core::LogLevel::Warning, u8"Render",
                           u8"more than {} views with history in one frame: view {} and later ones get no "
                           u8"temporal history",
                           kMaxHistorySlots, viewIndex);
            m_historyWarned = true;
            // Set here too, although there is no slot: callers have to test for kNoHistorySlot
            // before using the result as an index.
            newHistory = true;
            return kNoHistorySlot;
        }
        // The new entry lands at index count, which is what victim already holds, so the
        // assignment below fills it.
        m_history.PushBack(HistorySlot{});
    }
    m_history[victim] = HistorySlot{key, m_frameCounter, true};
    newHistory = true;
    return victim;
}

} // namespace foundation::render
