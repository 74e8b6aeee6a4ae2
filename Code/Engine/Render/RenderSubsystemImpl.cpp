// Set-up and shutdown of the render subsystem, its registries, the render
// domain and the debug lists.
#include "Engine/Render/RenderComponents.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Geometry/Resource/MeshFactory.h"
#include "Foundation/Image/Resource/ImageResource.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Materials/Resource/MaterialFactory.h"
#include "Foundation/Materials/System.h"
#include "Foundation/Model/Resource/ModelFactory.h"
#include "Foundation/Render/ExtractedScene.h"
#include "Foundation/Render/MeshRenderer.h"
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

engine::DomainModule const& RenderDomain()
{
    // The reflection and script-facade hooks join with the render script
    // facade; until then the domain contributes managers and resources.
    static engine::DomainModule const domain{
        .name = core::BasicStringView<char8_t>(u8"render", 6),
        .dependsOn = {},
        .addSceneManagers = &AddRenderManagers,
        .registerComponentReflection = nullptr,
        .registerScriptFacades = nullptr,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(
            kRenderResources, sizeof kRenderResources / sizeof kRenderResources[0]),
    };
    return domain;
}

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

RenderSubsystem::~RenderSubsystem()
{
    ReleaseOverlayDepth();
    DestroyGpuObjects();
}

void RenderSubsystem::OnRegister(foundation::runtime::SubsystemManager* manager)
{
    Subsystem::OnRegister(manager);
    m_scriptBinding.subsystem = this;
    if (manager != nullptr)
        manager->RegisterService<RenderScriptBinding>(m_scriptBinding);
}

void RenderSubsystem::OnUnregister()
{
    if (Manager() != nullptr)
        Manager()->UnregisterService<RenderScriptBinding>();
    Subsystem::OnUnregister();
}

void RenderSubsystem::OnInit()
{
    if (!m_shaderHost.Initialize(m_device, m_dataFiles, foundation::shaders::ShaderPackPolicy::Auto))
        return;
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
        if (m_device.PreferredShaderFormat() == rhi::ShaderFormat::Wgsl)
            rhi::LogErrorf("RenderSubsystem: the device wants WGSL but there is no cooked shader pack - the runtime "
                           "compiler cannot produce WGSL, so NOTHING will render. Cook a WGSL Shaders/shaders.dpak "
                           "into the data root and set OPTION_USE_SHADER_PACK=1.");
    }

    m_pipelineCache = core::MakeUnique<materials::PipelineStateCache>(m_allocator, *m_shaders, m_device, m_framesInFlight);
    m_materials = core::MakeUnique<materials::MaterialSystem>(m_allocator, m_allocator);
    if (m_materials->Initialize(m_device) != 0)
    {
        m_materials.Reset();
        return;
    }
    auto renderer = core::MakeUnique<frender::MeshRenderer>(m_allocator, m_allocator, m_device, *m_shaders,
                                                            *m_pipelineCache, *m_materials, m_framesInFlight);
    if (renderer->Initialize() != 0)
        return;
    m_renderers.Register(renderer.Get());
    m_retireQueue.Initialize(&m_device, static_cast<core::i32>(m_framesInFlight));
    renderer->SetRetireQueue(&m_retireQueue);

    // The lighting, post-processing and debug passes join here as they land;
    // without the MSAA resolve pass scenes draw single-sampled.
    m_msaaCeiling = 1;
    core::Logf(core::LogLevel::Info, u8"Render", u8"scene-pass MSAA: resolve-pass={} device-ceiling={}x",
               core::StringView(u8"FAILED"), m_msaaCeiling);

    m_meshRenderer = static_cast<core::UniquePtr<frender::MeshRenderer>&&>(renderer);
}

void RenderSubsystem::OnReady()
{
    if (Manager() == nullptr)
        return;
    if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
        scenes->RegisterObserver(this, foundation::scene::SceneLifecycleStage{2});
}

void RenderSubsystem::OnShutdown()
{
    if (Manager() != nullptr)
        if (auto* scenes = Manager()->GetSubsystem<engine::scene::SceneSubsystem>())
            scenes->UnregisterObserver(this);
    m_device.WaitIdle();
    m_retireQueue.Flush();
    ReleaseOverlayDepth();
    DestroyGpuObjects();
}

void RenderSubsystem::DestroyGpuObjects()
{
    m_meshRenderer.Reset();
    m_materials.Reset();
    m_pipelineCache.Reset();
    m_shaders = nullptr;
    m_shaderHost.Shutdown();
}

void RenderSubsystem::ReleaseOverlayDepth()
{
    if (m_overlayDepthView != nullptr)
        m_device.DestroyTextureView(m_overlayDepthView);
    if (m_overlayDepth != nullptr)
        m_device.DestroyTexture(m_overlayDepth);
    m_overlayDepthView = nullptr;
    m_overlayDepth = nullptr;
}

void RenderSubsystem::OnDestroying(Scene& scene)
{
    for (core::usize i = m_providers.Size(); i > 0; --i)
        if (m_providers[i - 1].scene == &scene)
            m_providers.RemoveAt(i - 1);
    m_sceneDebug.Remove(&scene);
}

core::u16 RenderSubsystem::MeshRendererId() const noexcept
{
    return m_meshRenderer ? m_meshRenderer->RendererId() : 0;
}

core::u16 RenderSubsystem::RegisterRenderer(frender::Renderer& renderer)
{
    m_renderers.Register(&renderer);
    return renderer.RendererId();
}

void RenderSubsystem::RegisterProvider(Scene& scene, frender::IRenderDataProvider& provider)
{
    m_providers.PushBack(SceneProvider{&scene, &provider});
}

frender::debug::DebugDraw& RenderSubsystem::DebugScene(Scene& scene)
{
    if (auto* list = m_sceneDebug.Find(&scene))
        return **list;
    return *m_sceneDebug.InsertOrAssign(&scene, core::MakeUnique<frender::debug::DebugDraw>(m_allocator, m_allocator));
}

frender::debug::DebugDraw& RenderSubsystem::DebugView(void const* viewKey)
{
    if (auto* list = m_viewDebug.Find(viewKey))
        return **list;
    return *m_viewDebug.InsertOrAssign(viewKey,
                                       core::MakeUnique<frender::debug::DebugDraw>(m_allocator, m_allocator));
}

void RenderSubsystem::ClearDebugLists()
{
    m_debugGlobal.Clear();
    m_debugScreen.Clear();
    for (auto& entry : m_sceneDebug)
        entry.value->Clear();
    for (auto& entry : m_viewDebug)
        entry.value->Clear();
}

void RenderSubsystem::EndFrame()
{
    ClearDebugLists();
}

void RenderSubsystem::GetDebugResources(core::Array<frender::DebugResourceInfo>& out)
{
    out.Clear();
    for (frender::DebugResourceInfo const& info : m_debugResources)
        out.PushBack(info);
}

void RenderSubsystem::ViewCullStats(core::u32& culled, core::u32& total) const
{
    // The frame composer's sums over its views; none without it.
    culled = 0;
    total = 0;
}

} // namespace engine::render
