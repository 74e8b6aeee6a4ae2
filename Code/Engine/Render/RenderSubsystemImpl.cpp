// Set-up and shutdown of the render subsystem, its registries, the render
// domain and the debug lists.
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderScriptFacade.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Render/Debug/DebugBlitPass.h"
#include "Foundation/Render/Debug/DebugDrawPass.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Lighting/ClusterSystem.h"
#include "Foundation/Render/Lighting/IBLSystem.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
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
#include "Foundation/Render/Sprites/SpriteRenderer.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Shaders/Resource/ShaderResource.h"
#include "Foundation/Texture/Resource/TextureFactory.h"

namespace engine::render
{

namespace materials = foundation::materials;

namespace
{

// Resource modules offered through RenderDomain, which passes a span over this array. Static
// storage keeps the span valid, and its length comes from sizeof, so a new entry is counted
// without further change.
foundation::resource::ResourceModule const* const kRenderResources[] = {
    &foundation::geometry::kGeometryResourceModule, &foundation::model::kModelResourceModule,
    &materials::kMaterialsResourceModule,           &foundation::texture::kTextureResourceModule,
    &foundation::image::kImageResourceModule,       &foundation::shaders::kShadersResourceModule,
    &kRenderProfileResourceModule,
};

void AddRenderManagers(Scene& scene)
{
    AddRenderSceneManagers(scene);
}

// Used for log text only. Any value other than 1 or 2 is reported as SPIR-V.
char const* ShaderFormatName(rhi::ShaderFormat format) noexcept
{
    switch (static_cast<core::u32>(format))
    {
    case 1:
        return "DXIL";
    case 2:
        return "WGSL";
    default:
        return "SPIR-V";
    }
}

} // namespace

// Built on the first call and kept for the rest of the program; callers share the one object, so
// references to it may be stored.
engine::DomainModule const& RenderDomain()
{
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"render", 6),
        .dependsOn = {},
        .addSceneManagers = &AddRenderManagers,
        .registerComponentReflection = &RegisterRenderComponentReflection,
        .registerScriptFacades = &RegisterRenderScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(
            kRenderResources, sizeof kRenderResources / sizeof kRenderResources[0]),
    };
    return domain;
}

// Stores references and gives each container the tagged allocator, but makes no GPU objects; that
// is left to OnInit. Zero frames in flight becomes one. The device must outlive the subsystem,
// since the destructor still uses it.
RenderSubsystem::RenderSubsystem(core::IAllocator& allocator, rhi::Device& device, core::u32 framesInFlight,
                                 foundation::vfs::IFileSystem& dataFiles)
    : m_allocator(allocator, core::RegisterMemoryTag("Render")), m_device(device), m_dataFiles(dataFiles),
      m_framesInFlight(framesInFlight == 0 ? 1 : framesInFlight), m_shaderHost(m_allocator),
      m_debugResources(m_allocator), m_debugGlobal(m_allocator), m_debugScreen(m_allocator),
      m_sceneDebug(m_allocator), m_viewDebug(m_allocator), m_viewportQuality(m_allocator), m_renderers(m_allocator),
      m_providers(m_allocator), m_sceneOverlays(m_allocator), m_screenOverlays(m_allocator),
      m_scenePool(m_allocator), m_poolScenes(m_allocator), m_targetCameraScenes(m_allocator),
      m_targetCameraViews(m_allocator), m_frameViews(m_allocator), m_renderContext(m_allocator)
{
}

// Repeats the release steps of OnShutdown, for a subsystem destroyed without it. After a shutdown
// the pointers are already null.
RenderSubsystem::~RenderSubsystem()
{
    ReleaseOverlayDepth();
    DestroyGpuObjects();
}

void RenderSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    // Filled in before it is registered, so whoever looks up the service finds a binding that
    // already points here.
    m_scriptBinding.subsystem = this;
    if (manager != nullptr)
        manager->RegisterService<RenderScriptBinding>(m_scriptBinding);
}

void RenderSubsystem::OnUnregister()
{
    // The service is withdrawn before the base class is told, while Manager() can still be asked.
    if (Manager() != nullptr)
        Manager()->UnregisterService<RenderScriptBinding>();
    Subsystem::OnUnregister();
}

namespace
{

// A pass that does not initialise is left out; the frame runs without it.
template <class Pass, class... Args>
core::UniquePtr<Pass> MakePass(core::IAllocator& allocator, Args&&... args)
{
    core::UniquePtr<Pass> pass = core::MakeUnique<Pass>(allocator, static_cast<Args&&>(args)...);
    // Initialize reports success as zero. On failure the caller gets a null pointer, which it must
    // test before using the pass.
    if (pass->Initialize() != 0)
        pass.Reset();
    return pass;
}

// Passes whose pipelines are made in one batch: each begins in turn, asking
// the shader system on this thread, and all finish once the batch has made
// their pipelines side by side. A pass that fails either step is dropped, as
// one whose Initialize fails.
class PassStarts
{
public:
    explicit PassStarts(core::IAllocator& allocator) : m_batch(allocator), m_started(allocator) {}

    // Creates the pass in the caller's slot and begins it. The slot stays filled until FinishAll
    // even if beginning fails, so the caller may go on setting up the pass straight after this
    // call.
    template <class Pass, class... Args>
    void Begin(core::UniquePtr<Pass>& pass, core::IAllocator& allocator, Args&&... args)
    {
        pass = core::MakeUnique<Pass>(allocator, static_cast<Args&&>(args)...);
        Begin(pass);
    }

    // A pass already made and set up.
    template <class Pass>
    void Begin(core::UniquePtr<Pass>& pass)
    {
        // Keeps the address of the caller's unique pointer, not of the pass, so that a failed pass
        // can be reset in place. The pointer must therefore stay where it is until FinishAll. The
        // outcome of beginning is only noted here.
        m_started.PushBack(Started{&pass, pass->BeginInitialize(m_batch) == 0, &Finish<Pass>});
    }

    // Must run before anyone copies raw pointers out of the slots, because it may empty some of
    // them.
    void FinishAll()
    {
        // The pipelines have to be made first, since finishing a pass depends on them.
        m_batch.Run();
        for (Started const& started : m_started)
            started.finish(started.pass, started.begun);
        m_started.Clear();
    }

private:
    // One begun pass with its type erased: the slot is a void pointer, and the function pointer is
    // the Finish instance that knows which type to cast it back to.
    struct Started
    {
        void* pass;
        bool begun;
        void (*finish)(void* pass, bool begun);
    };

    template <class Pass>
    static void Finish(void* slot, bool begun)
    {
        core::UniquePtr<Pass>& pass = *static_cast<core::UniquePtr<Pass>*>(slot);
        // A pass that did not begin is dropped without FinishInitialize being called on it.
        if (!begun || pass->FinishInitialize() != 0)
            pass.Reset();
    }

    frender::PipelineBatch m_batch;
    core::Array<Started> m_started;
};

// What the passes made below ask for first, in their order: a first start
// compiles every one, and their compiles then run at once while the passes
// are made.
void PrepareStartupShaders(foundation::shaders::ShaderSystem& shaders)
{
    using foundation::shaders::ShaderStage;
    using Request = foundation::shaders::ShaderSystem::VariantRequest;
    constexpr ShaderStage V = ShaderStage::Vertex;
    constexpr ShaderStage F = ShaderStage::Fragment;
    constexpr ShaderStage C = ShaderStage::Compute;
    // One entry per shader name and stage, so a shader with both a vertex and a fragment stage is
    // listed twice. When a pass changes what it asks for first, its entries here should change
    // too, or that compile no longer runs ahead.
    Request const requests[] = {
        {u8"cluster_build", C},  {u8"ibl_fs", V},         {u8"ibl_procenv", F},        {u8"ibl_analytic", F},
        {u8"ibl_downsample", F}, {u8"ibl_prefilter", F},  {u8"ibl_brdf", F},           {u8"ibl_sh", C},
        {u8"probe_blit_vs", V},  {u8"probe_blit_ps", F},  {u8"probe_prefilter_ps", F}, {u8"bloom_ds", V},
        {u8"bloom_ds", F},       {u8"bloom_us", V},       {u8"bloom_us", F},           {u8"taa", V},
        {u8"taa", F},            {u8"ao_gtao", V},        {u8"ao_gtao", F},            {u8"ao_ssao", V},
        {u8"ao_ssao", F},        {u8"ao_blur", V},        {u8"ao_blur", F},            {u8"ao_apply", V},
        {u8"ao_apply", F},       {u8"ssr", V},            {u8"ssr", F},                {u8"ssr_resolve", V},
        {u8"ssr_resolve", F},    {u8"ssgi", V},           {u8"ssgi", F},               {u8"ssgi_down", V},
        {u8"ssgi_down", F},      {u8"ssgi_blur", V},      {u8"ssgi_blur", F},          {u8"ssgi_resolve", V},
        {u8"ssgi_resolve", F},   {u8"decal", V},          {u8"decal", F},
    };
    shaders.PrepareVariants(core::Span<Request const>(requests, sizeof(requests) / sizeof(requests[0])));
}

} // namespace

// Builds shaders, pipeline cache, materials and mesh renderer, then the passes, and the composer
// last. A failure among the first four returns early and leaves m_frame null; a failed pass merely
// stays out. Objects made before an early return are kept until DestroyGpuObjects.
void RenderSubsystem::OnInit()
{
    RegisterRenderComponentReflection();
    // Set before Initialize, so the host knows its cache folder when it starts up.
    m_shaderHost.SetCompileCacheFolder(m_shaderCacheFolder.View());
    if (!m_shaderHost.Initialize(m_device, m_dataFiles, foundation::shaders::ShaderPackPolicy::Auto))
        return;
    // Borrowed from the host, which owns it; DestroyGpuObjects clears this pointer before shutting
    // the host down.
    m_shaders = m_shaderHost.System();
    char const* const format = ShaderFormatName(m_device.PreferredShaderFormat());
    if (m_shaderHost.UsingPack())
    {
        rhi::LogInfof("RenderSubsystem: using cooked shader pack (%u variants, %s) - no runtime compiler",
                      static_cast<unsigned>(m_shaderHost.PackVariantCount()), format);
    }
    else
    {
        rhi::LogInfof("RenderSubsystem: using runtime shader compiler (%s)", format);
        // Needed only with the runtime compiler, because a cooked pack already holds its variants.
        PrepareStartupShaders(*m_shaders);
        // Reported but not treated as a failure: the rest of the set-up still runs.
        if (m_device.PreferredShaderFormat() == rhi::ShaderFormat::Wgsl)
            rhi::LogErrorf("RenderSubsystem: the device wants WGSL but there is no cooked shader pack - the runtime "
                           "compiler cannot produce WGSL, so NOTHING will render. Cook a WGSL Shaders/shaders.dpak "
                           "into the data root and set OPTION_USE_SHADER_PACK=1.");
    }

    m_pipelineCache = core::MakeUnique<materials::PipelineStateCache>(m_allocator, *m_shaders, m_device, m_framesInFlight);
    m_materials = core::MakeUnique<materials::MaterialSystem>(m_allocator, m_allocator);
    // The mesh renderer below is built on the material system, so set-up cannot go on without it.
    if (m_materials->Initialize(m_device) != 0)
    {
        m_materials.Reset();
        return;
    }
    // Held in a local until its own Initialize has succeeded; if that fails, the return destroys
    // it before anything has stored its address.
    auto renderer = core::MakeUnique<frender::MeshRenderer>(m_allocator, m_allocator, m_device, *m_shaders,
                                                            *m_pipelineCache, *m_materials, m_framesInFlight);
    if (renderer->Initialize() != 0)
        return;
    // Registers the bare address while the local still owns the renderer. The move into
    // m_meshRenderer further down hands over ownership without changing that address, and no
    // return lies between.
    m_renderers.Register(renderer.Get());
    // Set up before the renderers and passes below receive its address.
    m_retireQueue.Initialize(&m_device, static_cast<core::i32>(m_framesInFlight));
    renderer->SetRetireQueue(&m_retireQueue);

    m_spriteRenderer = MakePass<frender::SpriteRenderer>(m_allocator, m_device, *m_shaders, m_framesInFlight,
                                                         m_allocator);
    // Sprites are optional: without this renderer, RenderScene also skips extracting them.
    if (m_spriteRenderer)
    {
        m_renderers.Register(m_spriteRenderer.Get());
        m_spriteRenderer->SetRetireQueue(&m_retireQueue);
    }
    // From here two kinds of set-up are mixed. MakePass initialises a pass completely and may
    // return null, while Begin leaves the costly half to FinishAll and its slot filled. That is
    // why m_clusters is used below without a test but m_shadows is not.
    PassStarts starts(m_allocator);
    starts.Begin(m_clusters, m_allocator, m_device, *m_shaders, m_framesInFlight);
    m_clusters->SetRetireQueue(&m_retireQueue);
    m_tonemap = MakePass<frender::TonemapPass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    m_shadows = MakePass<frender::ShadowSystem>(m_allocator, m_device, m_framesInFlight);
    if (m_shadows)
    {
        m_shadows->SetRetireQueue(&m_retireQueue);
        m_shadows->SetShaderSystem(m_shaders);
    }
    starts.Begin(m_ibl, m_allocator, m_device, *m_shaders);
    m_ibl->SetRetireQueue(&m_retireQueue);
    // The shadow maps, prefiltered sky and probes take the quality's
    // resolutions; the probe system before it initialises.
    m_probes = core::MakeUnique<frender::ReflectionProbeSystem>(m_allocator, m_device, *m_shaders);
    m_probes->SetRetireQueue(&m_retireQueue);
    // Placed after the shadow, sky-lighting and probe systems have been created and before the
    // probes begin, so that their textures are made at the chosen resolutions.
    ApplyQualityResolutions();
    // Takes the overload for an existing pass; the other one would replace the system that was
    // just configured.
    starts.Begin(m_probes);
    m_sky = MakePass<frender::SkyPass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    starts.Begin(m_bloom, m_allocator, m_device, *m_shaders);
    starts.Begin(m_taa, m_allocator, m_device, *m_shaders);
    m_taa->SetRetireQueue(&m_retireQueue);
    starts.Begin(m_ao, m_allocator, m_device, *m_shaders);
    starts.Begin(m_ssr, m_allocator, m_device, *m_shaders);
    starts.Begin(m_ssgi, m_allocator, m_device, *m_shaders);
    m_msaaResolve = MakePass<frender::MsaaResolvePass>(m_allocator, m_device, *m_shaders);
    if (m_msaaResolve)
        m_msaaResolve->SetRetireQueue(&m_retireQueue);
    // Without the resolve pass scenes draw single-sampled.
    m_msaaCeiling = m_msaaResolve ? m_device.MaxColorDepthSampleCount() : 1;
    core::Logf(core::LogLevel::Info, u8"Render", u8"scene-pass MSAA: resolve-pass={} device-ceiling={}x",
               core::StringView(m_msaaResolve ? u8"ok" : u8"FAILED"), m_msaaCeiling);
    m_fxaa = MakePass<frender::FxaaPass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    m_debugBlit = MakePass<frender::DebugBlitPass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    starts.Begin(m_decals, m_allocator, m_device, *m_shaders, m_framesInFlight);
    m_decals->SetRetireQueue(&m_retireQueue);
    m_debugDrawPass = MakePass<frender::DebugDrawPass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    m_exposurePass = MakePass<frender::ExposurePass>(m_allocator, m_device, *m_shaders, m_framesInFlight);
    // Has to come before the composer is built. A pass dropped here then reaches it as null, where
    // a pointer taken earlier would dangle.
    starts.FinishAll();

    m_meshRenderer = static_cast<core::UniquePtr<frender::MeshRenderer>&&>(renderer);
    // These pass pointers are given to the composer once, at construction. Decals, SSR, SSGI, the
    // resolve pass, probes and debug drawing are handed over by BeginRendering each frame instead.
    m_frame = core::MakeUnique<frender::RenderFrame>(m_allocator, m_allocator, m_device, m_renderers, m_framesInFlight,
                                                     m_clusters.Get(), m_tonemap.Get(), m_shadows.Get(), m_ibl.Get(),
                                                     m_sky.Get(),
                                                     m_bloom.Get(), m_taa.Get(), m_ao.Get(), m_fxaa.Get(),
                                                     m_exposurePass.Get(), m_debugBlit.Get());
}

// Observes scene lifetimes, so that OnDestroying can drop what is stored under a scene's address.
// Without a manager or a scene subsystem, no observer is registered.
void RenderSubsystem::OnReady()
{
    if (Manager() == nullptr)
        return;
    if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{2});
}

// Stops the scene notifications first, then waits for the GPU, and only then frees things. The
// wait is what allows the steps after it to destroy objects directly.
void RenderSubsystem::OnShutdown()
{
    if (Manager() != nullptr)
        if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
            scenes->UnregisterObserver(this);
    m_device.WaitIdle();
    // Empties the queue while the device is idle and before the passes that fed it are destroyed.
    m_retireQueue.Flush();
    ReleaseOverlayDepth();
    DestroyGpuObjects();
}

// Tears down roughly in reverse of OnInit. Passes and renderers go before the materials, pipeline
// cache and shader host they were built with. Both OnShutdown and the destructor call this.
void RenderSubsystem::DestroyGpuObjects()
{
    // Before the passes: the composer's graph still holds views of theirs.
    m_frame.Reset();
    m_picking.Reset();
    m_clusters.Reset();
    m_tonemap.Reset();
    m_exposurePass.Reset();
    m_shadows.Reset();
    m_sky.Reset();
    m_bloom.Reset();
    m_taa.Reset();
    m_ao.Reset();
    m_ssr.Reset();
    m_ssgi.Reset();
    m_msaaResolve.Reset();
    m_fxaa.Reset();
    m_decals.Reset();
    m_debugDrawPass.Reset();
    m_debugBlit.Reset();
    m_probes.Reset();
    m_ibl.Reset();
    m_spriteRenderer.Reset();
    // Must precede the two resets after it, because the renderer was constructed with references
    // to the material system and the pipeline cache.
    m_meshRenderer.Reset();
    m_materials.Reset();
    m_pipelineCache.Reset();
    // Cleared so that it cannot point into the host once that has shut down.
    m_shaders = nullptr;
    m_shaderHost.Shutdown();
}

// Destroys the pair at once and does not use the retire queue, so the GPU must be done with it.
// The view goes before the texture it looks into. Nulling both makes a second call do nothing and
// lets DrawScreenOverlays create them afresh.
void RenderSubsystem::ReleaseOverlayDepth()
{
    if (m_overlayDepthView != nullptr)
        m_device.DestroyTextureView(m_overlayDepthView);
    if (m_overlayDepth != nullptr)
        m_device.DestroyTexture(m_overlayDepth);
    m_overlayDepthView = nullptr;
    m_overlayDepth = nullptr;
}

// Providers and debug lists are keyed by the scene's address. Left in place, they could be taken
// for those of a new scene allocated at the same address.
void RenderSubsystem::OnDestroying(Scene& scene)
{
    // Walks backwards so that a removal does not shift entries still to be visited. Counting from
    // Size() down to 1 and using i - 1 keeps the unsigned index from wrapping, also for an empty
    // list.
    for (core::usize i = m_providers.Size(); i > 0; --i)
        if (m_providers[i - 1].scene == &scene)
            m_providers.RemoveAt(i - 1);
    // This destroys the list, so a reference obtained from DebugScene for this scene must not be
    // used afterwards.
    m_sceneDebug.Remove(&scene);
}

// Returns 0 while there is no mesh renderer, as before OnInit or after shutdown.
core::u16 RenderSubsystem::MeshRendererId() const noexcept
{
    return m_meshRenderer ? m_meshRenderer->RendererId() : 0;
}

// The renderer stays the caller's property, and its address is kept in the registry. The id is
// read after registration.
core::u16 RenderSubsystem::RegisterRenderer(frender::Renderer& renderer)
{
    m_renderers.Register(&renderer);
    return renderer.RendererId();
}

// Nothing checks for duplicates, so a pair registered twice is asked for its data twice per
// extraction. The provider is not owned and has to stay alive until the scene's OnDestroying
// removes the entry.
void RenderSubsystem::RegisterProvider(Scene& scene, frender::IRenderDataProvider& provider)
{
    m_providers.PushBack(SceneProvider{&scene, &provider});
}

// Finds the scene's list or makes one. The map holds unique pointers, so the returned reference
// stays good when the map grows, and ends with OnDestroying.
frender::debug::DebugDraw& RenderSubsystem::DebugScene(Scene& scene)
{
    if (auto* list = m_sceneDebug.Find(&scene))
        return **list;
    return *m_sceneDebug.InsertOrAssign(&scene, core::MakeUnique<frender::debug::DebugDraw>(m_allocator, m_allocator));
}

// Same scheme as DebugScene, keyed by view. RenderScene looks lists up only for a non-null key, so
// shapes drawn under a null key do not appear.
frender::debug::DebugDraw& RenderSubsystem::DebugView(void const* viewKey)
{
    if (auto* list = m_viewDebug.Find(viewKey))
        return **list;
    return *m_viewDebug.InsertOrAssign(viewKey,
                                       core::MakeUnique<frender::debug::DebugDraw>(m_allocator, m_allocator));
}

// Empties the lists but keeps the map entries, so references from DebugScene and DebugView can be
// drawn into again next frame.
void RenderSubsystem::ClearDebugLists()
{
    m_debugGlobal.Clear();
    m_debugScreen.Clear();
    for (auto& entry : m_sceneDebug)
        entry.value->Clear();
    for (auto& entry : m_viewDebug)
        entry.value->Clear();
}

// Creates the pick system on first need, which is the first BeginRendering or an earlier
// RequestPick. The const queries below do not create it and simply answer false without one.
frender::PickSystem* RenderSubsystem::EnsurePickSystem()
{
    if (!m_picking)
    {
        m_picking = core::MakeUnique<frender::PickSystem>(m_allocator, m_allocator, m_device, m_framesInFlight);
        m_picking->SetRetireQueue(&m_retireQueue);
    }
    return m_picking.Get();
}

// The key must be the one given to RenderScene, which passes it on as the view's pick key. A null
// key is refused with 0, because texture cameras are drawn under null and could not be told apart.
core::u32 RenderSubsystem::RequestPick(void const* viewKey, core::i32 x, core::i32 y, core::u32 width,
                                       core::u32 height)
{
    if (viewKey == nullptr)
        return 0;
    return EnsurePickSystem()->Request(viewKey, frender::PickRect{x, y, width, height});
}

// Returns false, leaving out untouched, when no pick system exists yet.
bool RenderSubsystem::TryTakePickResult(core::u32 request, frender::PickResult& out)
{
    return m_picking && m_picking->TryTakeResult(request, out);
}

bool RenderSubsystem::IsPickPending(core::u32 request) const
{
    return m_picking && m_picking->IsPending(request);
}

void RenderSubsystem::CancelPicks(void const* viewKey)
{
    if (m_picking)
        m_picking->Cancel(viewKey);
}

// Clears the debug lists also for a frame in which EndRendering was not called; lists already
// emptied there are not affected.
void RenderSubsystem::EndFrame()
{
    ClearDebugLists();
}

// Replaces the contents of out with a copy of what the last completed EndRendering collected, so
// the caller's array does not change with later frames.
void RenderSubsystem::GetDebugResources(core::Array<frender::DebugResourceInfo>& out)
{
    out.Clear();
    for (frender::DebugResourceInfo const& info : m_debugResources)
        out.PushBack(info);
}

// Both counts are zeroed first, so the caller reads 0 of 0 when there is no composer.
void RenderSubsystem::ViewCullStats(core::u32& culled, core::u32& total) const
{
    culled = 0;
    total = 0;
    if (m_frame)
        m_frame->CullStats(culled, total);
}

} // namespace engine::render
