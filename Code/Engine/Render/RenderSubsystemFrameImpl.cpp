// One frame of the render subsystem: the frame's start, each scene's view
// (extracted once per frame, render-texture cameras first), the frame's end
// and the screen overlays.
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Core/System/System.h"
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Materials/PipelineCache/PipelineStateCache.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Render/Debug/PickSystem.h"
#include "Foundation/Render/Frame/ExtractedScene.h"
#include "Foundation/Render/Frame/RenderFrame.h"
#include "Foundation/Render/Lighting/ReflectionProbeSystem.h"
#include "Foundation/Render/Mesh/MeshRenderer.h"
#include "Foundation/Render/Sprites/SpriteRenderer.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Rhi/Device.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Shaders/System/ShaderSystem.h"
#include "Foundation/Texture/Resource/Texture.h"

namespace engine::render
{

namespace
{

// Starting clear colour of a view drawn without a camera override. RenderScene hands a copy to
// ExtractPrimaryCamera, which may replace it; with an override, the override's own colour is used
// instead.
constexpr core::Color kDefaultClear{0.127f, 0.3f, 0.846f, 1.0f};

// Overlays in ascending order; equal orders keep registration order.
template <class Overlay>
void InsertByOrder(core::Array<Overlay*>& list, Overlay* overlay)
{
    // A null overlay is ignored, so the draw loops can call through the stored pointers without a
    // test.
    if (overlay == nullptr)
        return;
    // Registering the same overlay twice leaves one entry, which is why RemoveOverlay may stop at
    // its first match.
    for (Overlay* present : list)
        if (present == overlay)
            return;
    // The order is read at registration and the list is not sorted again: an overlay that later
    // reports another order keeps its place until it is removed and registered anew.
    int const order = overlay->OverlayOrder();
    // The strict comparison puts a newcomer behind its equals. With orders 0, 10, 10, 20 present,
    // a new 10 goes in at index 3, before the 20; a new 20 passes the loop and is appended.
    for (core::usize i = 0; i < list.Size(); ++i)
        if (list[i]->OverlayOrder() > order)
        {
            list.Insert(i, overlay);
            return;
        }
    list.PushBack(overlay);
}

// An overlay that was not registered is simply not found, and the list stays as it is.
template <class Overlay>
void RemoveOverlay(core::Array<Overlay*>& list, Overlay* overlay)
{
    for (core::usize i = 0; i < list.Size(); ++i)
        if (list[i] == overlay)
        {
            list.RemoveAt(i);
            return;
        }
}

// Formats whose views may also read or write the image in the other of the
// linear and sRGB encodings.
bool HasLinearSrgbTwin(rhi::TextureFormat format) noexcept
{
    return rhi::SrgbUnormTwin(format) != rhi::TextureFormat::Undefined;
}

// One FNV-1a style step, fed a whole 64-bit word instead of a byte. The product wraps modulo 2^64,
// which is defined for unsigned values, and the result depends on the order in which words are
// mixed.
core::u64 Mix(core::u64 hash, core::u64 word) noexcept
{
    return (hash ^ word) * 0x100000001b3ull;
}

} // namespace

// Identifies a view from frame to frame, so that its history can be found again. The viewport's
// origin takes part but its size does not, so a resize at the same origin keeps the key, while two
// viewports at different origins of one target get their own.
core::u64 ViewHistoryKey(void const* viewKey, void const* nestedTarget, core::u64 sceneSerial, core::i32 viewportX,
                         core::i32 viewportY) noexcept
{
    core::u64 hash = 0xcbf29ce484222325ull;
    hash = Mix(hash, reinterpret_cast<core::usize>(viewKey));
    hash = Mix(hash, reinterpret_cast<core::usize>(nestedTarget));
    hash = Mix(hash, sceneSerial);
    // Both coordinates pass through u32 first, so a negative one cannot sign-extend into the
    // other's half. For x = -1 and y = 2 the word is 0xFFFFFFFF00000002.
    hash = Mix(hash, (core::u64(core::u32(viewportX)) << 32) | core::u32(viewportY));
    // Zero is mapped to 1, so a returned key is never zero.
    return hash == 0 ? 1 : hash;
}

// The composer exists only once OnInit has run to its end; before that, and after shutdown, the
// time step is dropped.
void RenderSubsystem::Update(float deltaSeconds)
{
    if (m_frame)
        m_frame->SetDeltaSeconds(deltaSeconds);
}

// Opens the frame: recycles the per-frame pools, copies the subsystem's settings and passes into
// the composer, then begins it on the encoder. RenderScene calls belong between this and
// EndRendering. When the subsystem is not ready, it returns before m_encoder is set, and
// EndRendering then skips composing.
void RenderSubsystem::BeginRendering(rhi::CommandEncoder& encoder, core::u32 frameIndex)
{
    foundation::profiler::ScopedProfile scope("Render.Begin");
    if (!IsReady())
        return;
    // Reloaded shaders make the frame wait for the GPU to go idle before the retire queue and the
    // pipeline cache are ticked below.
    if (m_shaders != nullptr && m_shaders->PumpReloads() != 0)
        m_device.WaitIdle();

    // Hands back the pool's scenes without freeing them; AcquireScene resets each one as it is
    // taken again.
    m_scenesUsed = 0;
    // Runs parallel to m_scenePool: entry i names the scene extracted into pool slot i. Pointers
    // from the last frame may remain here, but lookups stop at m_scenesUsed, which has just gone
    // back to zero.
    m_poolScenes.Resize(m_scenePool.Size(), nullptr);
    m_targetCameraScenes.Clear();
    m_frameViews.Clear();
    ++m_frameCounter;

    core::JobSystem* jobs = core::GlobalJobs();
    // Without a job system, the context is set up for one slot, that of the calling thread.
    m_renderContext.BeginFrame(jobs != nullptr ? jobs->SlotCount() : 1);
    // Ticked once per rendered frame. The queue was initialised with the frames-in-flight count,
    // so objects handed to it outlast the frames that may still use them.
    m_retireQueue.Tick();
    if (m_pipelineCache)
        m_pipelineCache->TickRetired();

    // Read once per process: a forced ambient-occlusion debug mode.
    static bool s_aoDbgRead = false;
    // Shared by every instance for the life of the process; zero means that nothing is forced.
    static core::i32 s_aoDbg = 0;
    if (!s_aoDbgRead)
    {
        s_aoDbgRead = true;
        char value[1024];
        if (core::sys::GetEnvironmentVariable("ENV_AO_DEBUG", value, sizeof value))
            s_aoDbg = AoDebugModeFromText(value);
    }
    // Reapplied each frame, so while a mode is forced, any other value given to m_aoDebug lasts no
    // longer than the next BeginRendering.
    if (s_aoDbg != 0)
        m_aoDebug = s_aoDbg;

    // The composer has to know its settings before Begin. Optional passes are handed over as raw
    // pointers, null where the pass failed to initialise, and stay owned by the subsystem.
    frender::RenderFrame& frame = *m_frame;
    frame.SetDebug(m_debugDrawPass.Get(), &m_debugGlobal, &m_debugScreen);
    frame.SetSceneOverlays(&m_sceneOverlays);
    frame.SetDecal(m_decals.Get());
    frame.SetSsr(m_ssr.Get());
    frame.SetSsgi(m_ssgi.Get());
    frame.SetSsrParams(m_ssrEnabled, m_ssrParams);
    frame.SetMsaaResolve(m_msaaResolve.Get());
    frame.SetPick(EnsurePickSystem());
    frame.SetProbes(m_probes.Get());
    // Must precede the frame's first RenderScene, which assigns the extracted scene's probes to
    // this system.
    if (m_probes)
        m_probes->BeginFrame();
    frame.SetBloom(m_bloomIntensity, m_bloomThreshold, m_bloomKnee);
    frame.SetTaa(m_taaEnabled, m_taaBlend, m_taaGamma, m_taaMotionScale);
    frame.SetAo(m_aoMode, m_aoStrength, m_aoRadius, m_aoIntensity, m_aoDebug);
    frame.SetFxaa(m_fxaaEnabled, m_fxaaSubpixel);
    frame.SetExposure(m_exposure);
    frame.SetTime(m_time);
    frame.SetInstanceSharing(m_instanceSharing);
    frame.SetViewCulling(m_viewCulling);
    frame.Begin(encoder, frameIndex);
    // A non-null encoder marks the frame as open; EndRendering tests it and clears it again.
    m_encoder = &encoder;
    m_frameIndex = frameIndex;
}

// Takes the next free scene from the pool, growing the pool by one when all are in use: with two
// slots and two used, a third is made. The scenes sit behind unique pointers, so growing the array
// does not move those that earlier views of the frame point to.
ExtractedScene* RenderSubsystem::AcquireScene()
{
    if (m_scenesUsed == m_scenePool.Size())
        m_scenePool.PushBack(core::MakeUnique<ExtractedScene>(m_allocator, m_allocator));
    ExtractedScene* scene = m_scenePool[m_scenesUsed].Get();
    ++m_scenesUsed;
    scene->Reset();
    return scene;
}

// Adds one view of a scene to the open frame. The first call for a scene in a frame extracts it,
// and later calls share the result with their own camera, target and settings. It calls itself
// through RenderTargetCameras, with m_nested set, for cameras that draw into textures.
void RenderSubsystem::RenderScene(Scene& scene, rhi::TextureView* target, rhi::TextureFormat format,
                                  core::u32 width, core::u32 height, frender::ViewportRect viewport,
                                  frender::CameraOverride const* camera, frender::TargetState const& targetState,
                                  frender::ViewPostOverride const* post, void const* viewKey,
                                  frender::ViewDebugView const* debugView, frender::SceneSize const& sceneSize)
{
    if (target == nullptr || !IsReady())
        return;

    // Looks the scene up by address among the slots used this frame; a hit skips extraction
    // altogether.
    ExtractedScene* extracted = nullptr;
    for (core::usize i = 0; i < m_scenesUsed; ++i)
        if (m_poolScenes[i] == &scene)
        {
            extracted = m_scenePool[i].Get();
            break;
        }

    frender::ViewCamera viewCamera;
    core::Color clear = kDefaultClear;
    if (camera != nullptr)
    {
        viewCamera = camera->camera;
        clear = camera->clearColor;
    }
    else
    {
        float aspect = 0.0f;
        // The aspect follows the area the image is meant for: the scene size if set, then the
        // viewport, then the whole target. A 960x1080 viewport in a 1920x1080 target gives 0.89,
        // not 1.78. A zero height yields 0 instead of a division by zero.
        if (sceneSize.IsSet())
            aspect = sceneSize.height != 0 ? float(sceneSize.width) / float(sceneSize.height) : 0.0f;
        else if (viewport.width != 0 && viewport.height != 0)
            aspect = float(viewport.width) / float(viewport.height);
        else
            aspect = height != 0 ? float(width) / float(height) : 0.0f;
        // The camera is found before extraction, because its position is stored in the extracted
        // scene as the view origin. Further views of the scene this frame keep the origin of the
        // first.
        ExtractPrimaryCamera(scene, viewCamera, &clear, aspect);
    }

    if (extracted == nullptr)
    {
        extracted = AcquireScene();
        // The array was sized to the pool at the frame's start, so a pool that has grown since
        // needs one more entry here.
        if (m_poolScenes.Size() < m_scenesUsed)
            m_poolScenes.Resize(m_scenesUsed, nullptr);
        // Recorded before RenderTargetCameras runs below, so that its nested calls find this
        // extraction and do not make a second one.
        m_poolScenes[m_scenesUsed - 1] = &scene;
        {
            foundation::profiler::ScopedProfile extractScope("Render.Extract");
            ExtractSceneInto(scene, *extracted, m_renderContext);
            extracted->SetViewOrigin(viewCamera.position);
            extracted->SetSceneSerial(scene.Serial());
            ExtractInstancedMeshesInto(scene, *extracted);
            if (m_spriteRenderer)
                ExtractSpritesInto(scene, *extracted, m_spriteRenderer->RendererId());
            ExtractDecalsInto(scene, *extracted);
            ExtractLightsInto(scene, *extracted);
            ExtractReflectionProbesInto(scene, *extracted);
            ExtractEnvironmentInto(scene, *extracted);
        }
        // Quality is applied to the shared extraction, once per scene and frame, using the key of
        // the view that caused it.
        RenderQualitySettings const& quality = QualityFor(viewKey);
        if (quality.shadows == QualityTier::Off)
            extracted->DisableShadows();
        // The cap only lowers the distance, and zero means no cap. With a cap of 50, a scene
        // asking for 80 gets 50 and one asking for 30 keeps 30.
        if (quality.shadowDistanceMax > 0.0f &&
            extracted->ShadowSettings().shadowDistance > quality.shadowDistanceMax)
        {
            frender::SceneShadowSettings shadows = extracted->ShadowSettings();
            shadows.shadowDistance = quality.shadowDistanceMax;
            extracted->SetShadowSettings(shadows);
        }
        // Providers add to the scene after the built-in extraction and before the probes are
        // assigned; those registered for other scenes are passed over.
        for (SceneProvider const& provider : m_providers)
            if (provider.scene == &scene)
                provider.provider->ExtractRenderData(*extracted);
        if (m_probes)
            m_probes->Assign(extracted, extracted->ReflectionProbes());
    }

    // Adds the texture cameras' views ahead of this one, so that their textures are drawn before
    // this view samples them. m_nested is back at its earlier value on return, and the settings
    // below rely on it.
    RenderTargetCameras(scene);

    frender::ViewSettings settings = ViewPost(scene, viewKey);
    settings.clearColor = core::Float4(clear.r, clear.g, clear.b, clear.a);
    settings.viewportX = core::u32(viewport.x);
    settings.viewportY = core::u32(viewport.y);
    settings.viewportWidth = viewport.width;
    settings.viewportHeight = viewport.height;
    settings.sceneSize = sceneSize;
    settings.targetTexture = targetState.texture;
    settings.initialState = targetState.initialState;
    settings.finalState = targetState.finalState;

    // Apart from the sample count and culling, the override can only switch effects off; what
    // ViewPost left disabled stays disabled.
    if (post != nullptr)
    {
        bool const all = post->allPostOff;
        if (all || post->noBloom)
            settings.bloomEnabled = false;
        if (all || post->noAmbientOcclusion)
            settings.aoMode = frender::AoMode::Off;
        if (all || post->noScreenSpaceReflections)
            settings.ssrEnabled = false;
        if (all || post->noScreenSpaceGlobalIllumination)
            settings.ssgiEnabled = false;
        // Covers the two post-process methods. Multisampling is governed separately by msaaSamples
        // below.
        if (all || post->noAntiAliasing)
            settings.taaEnabled = settings.fxaaEnabled = false;
        if (all)
            settings.autoExposure = false;
        if (post->msaaSamples != 0)
            settings.msaaSamples = post->msaaSamples;
        // Assigned either way, so an override that leaves noCulling unset turns culling on.
        settings.cull = !post->noCulling;
    }
    if (debugView != nullptr)
        settings.debugView = *debugView;

    settings.viewKey = viewKey;
    settings.pickKey = viewKey;
    // Texture cameras share a null view key and a default viewport, so the target's address is
    // what tells their histories apart. For ordinary views it is left out: a swapchain hands out a
    // different image view from frame to frame, and the history would be lost each time.
    settings.historyKey =
        ViewHistoryKey(viewKey, m_nested ? static_cast<void const*>(target) : nullptr, scene.Serial(), viewport.x,
                       viewport.y);
    settings.sceneOverlays = !m_nested;
    // Worked out after the override, so a view whose effects were switched off does not ask for
    // the extra outputs.
    settings.gbufferOutputs =
        settings.taaEnabled || (settings.ssrEnabled && m_ssrParams.resolveFlag) || settings.ssgiEnabled;

    // Zero counts as one sample. The request is held to the device's ceiling, then halved until
    // the device supports it: 8 becomes 4 if 8 is unsupported, and at 1 the loop ends without
    // asking.
    core::u32 samples = settings.msaaSamples == 0 ? 1 : settings.msaaSamples;
    if (samples > m_msaaCeiling)
        samples = m_msaaCeiling;
    while (samples >= 2 && !m_device.SupportsSampleCount(samples))
        samples /= 2;
    settings.msaaSamples = static_cast<core::u8>(samples);

    foundation::profiler::ScopedProfile addScope("Render.AddView");
    PreparedView view;
    view.scene = extracted;
    view.camera = viewCamera;
    view.settings = static_cast<frender::ViewSettings&&>(settings);
    view.target = target;
    view.format = format;
    view.width = width;
    view.height = height;
    // Looks up without creating: a scene has a list only after DebugScene was called for it.
    // Texture cameras leave it out, so a scene's debug shapes do not show up in its render
    // textures.
    if (!m_nested)
        if (auto* list = m_sceneDebug.Find(&scene))
            view.sceneDebug = list->Get();
    if (viewKey != nullptr)
        if (auto* list = m_viewDebug.Find(viewKey))
            view.viewDebug = list->Get();
    view.sceneKey = &scene;
    view.nested = m_nested;
    m_frame->AddView(*view.scene, view.camera, view.settings, view.target, view.format, view.width, view.height,
                     view.sceneDebug, view.sceneKey, view.viewDebug);
    // The record is moved away only after AddView has read from it. It stays in the list until the
    // next BeginRendering.
    m_frameViews.PushBack(static_cast<PreparedView&&>(view));
}

// Draws the scene's cameras that render into textures, by calling back into RenderScene. It runs
// from every RenderScene call but does its work once per scene and frame.
void RenderSubsystem::RenderTargetCameras(Scene& scene)
{
    // Nested calls come back here from RenderScene; they must leave alone the scratch list that
    // the outer call is walking.
    if (m_nested)
        return;
    for (Scene* done : m_targetCameraScenes)
        if (done == &scene)
            return;
    // Noted before collecting, so a scene without such cameras is not searched again this frame.
    m_targetCameraScenes.PushBack(&scene);
    m_targetCameraViews.Clear();
    CollectTargetCameras(scene, m_frameCounter, m_targetCameraViews);
    if (m_targetCameraViews.IsEmpty())
        return;

    m_nested = true;
    // RenderScene may grow the scratch list's storage no further: it is
    // collected only here, once per scene and frame.
    for (core::usize i = 0; i < m_targetCameraViews.Size(); ++i)
    {
        TargetCameraView const view = m_targetCameraViews[i];
        foundation::texture::Texture& texture = *view.texture;
        // The texture enters and leaves the view in the shader-read state, ready for later views
        // to sample.
        frender::TargetState const state{texture.GpuTexture(), rhi::ResourceState::ShaderRead,
                                         rhi::ResourceState::ShaderRead};
        // These views run without post-processing, and their null view key leaves them without a
        // per-view debug list.
        frender::ViewPostOverride allOff;
        allOff.allPostOff = true;
        RenderScene(scene, texture.View(), texture.Format(), texture.Width(), texture.Height(),
                    frender::ViewportRect{}, &view.cameraOverride, state, &allOff, nullptr, nullptr,
                    frender::SceneSize{0, 0});
    }
    m_nested = false;
}

// Closes the frame. The composer finishes only if BeginRendering got as far as setting the
// encoder, but the debug lists are emptied either way, so they cannot pile up while nothing is
// drawn.
void RenderSubsystem::EndRendering()
{
    foundation::profiler::ScopedProfile scope("Render.Compose");
    if (IsReady() && m_encoder != nullptr)
    {
        m_frame->End();
        m_frame->CollectDebugResources(m_debugResources);
    }
    // Has to follow End, because the frame's views hold pointers to these lists.
    ClearDebugLists();
    m_encoder = nullptr;
}

// The list keeps a bare pointer, so the overlay must be unregistered before it is destroyed. Scene
// overlays go to the composer; the screen overlays below are drawn by DrawScreenOverlays.
void RenderSubsystem::RegisterOverlay(frender::ISceneOverlay* overlay)
{
    InsertByOrder(m_sceneOverlays, overlay);
}

void RenderSubsystem::UnregisterOverlay(frender::ISceneOverlay* overlay)
{
    RemoveOverlay(m_sceneOverlays, overlay);
}

void RenderSubsystem::RegisterOverlay(frender::IScreenOverlay* overlay)
{
    InsertByOrder(m_screenOverlays, overlay);
}

void RenderSubsystem::UnregisterOverlay(frender::IScreenOverlay* overlay)
{
    RemoveOverlay(m_screenOverlays, overlay);
}

// Draws over what the target already holds, where RenderOverlaysOnBlank clears it first.
void RenderSubsystem::RenderOverlays(rhi::CommandEncoder& encoder, rhi::TextureView* target,
                                     rhi::TextureFormat format, core::u32 width, core::u32 height,
                                     core::u32 frameIndex, rhi::TextureView* twinView, core::Rectangle safeArea,
                                     core::ContentRotation rotation)
{
    DrawScreenOverlays(encoder, target, format, width, height, frameIndex, twinView, safeArea, rotation,
                       rhi::LoadOp::Load);
}

void RenderSubsystem::RenderOverlaysOnBlank(rhi::CommandEncoder& encoder, rhi::TextureView* target,
                                            rhi::TextureFormat format, core::u32 width, core::u32 height,
                                            core::u32 frameIndex, rhi::TextureView* twinView,
                                            core::Rectangle safeArea, core::ContentRotation rotation)
{
    DrawScreenOverlays(encoder, target, format, width, height, frameIndex, twinView, safeArea, rotation,
                       rhi::LoadOp::Clear);
}

// Works in three steps: bring the shared depth-stencil texture to the target's size, let the
// overlays prepare on the bare encoder, then draw them in one render pass.
void RenderSubsystem::DrawScreenOverlays(rhi::CommandEncoder& encoder, rhi::TextureView* target,
                                         rhi::TextureFormat format, core::u32 width, core::u32 height,
                                         core::u32 frameIndex, rhi::TextureView* twinView, core::Rectangle safeArea,
                                         core::ContentRotation rotation, rhi::LoadOp load)
{
    if (target == nullptr || width == 0 || height == 0 || m_screenOverlays.IsEmpty())
        return;
    // The device is asked once. A separate flag is needed because Undefined is itself a possible
    // answer, meaning no depth-stencil at all.
    if (!m_stencilFormatKnown)
    {
        m_stencilFormat = frender::PickStencilFormat(m_device);
        m_stencilFormatKnown = true;
    }
    if (m_stencilFormat != rhi::TextureFormat::Undefined &&
        (m_overlayDepth == nullptr || m_overlayDepthWidth != width || m_overlayDepthHeight != height))
    {
        // Retired and not destroyed at once, since frames still in flight may be using the old
        // pair.
        m_retireQueue.Retire(m_overlayDepthView);
        m_retireQueue.Retire(m_overlayDepth);
        m_overlayDepthView = nullptr;
        m_overlayDepth = nullptr;
        rhi::TextureDesc desc;
        desc.format = m_stencilFormat;
        desc.width = width;
        desc.height = height;
        desc.usage = rhi::TextureUsage::DepthStencil;
        desc.label = u8"screen.overlay.ds";
        if (m_device.CreateTexture(desc, m_overlayDepth) == core::ErrorCode::Ok)
        {
            rhi::TextureViewDesc viewDesc;
            viewDesc.format = m_stencilFormat;
            if (m_device.CreateTextureView(m_overlayDepth, viewDesc, m_overlayDepthView) != core::ErrorCode::Ok)
            {
                // Texture and view are kept or dropped together, so a missing texture below is
                // enough to make the next call try again.
                m_overlayDepthView = nullptr;
                m_retireQueue.Retire(m_overlayDepth);
                m_overlayDepth = nullptr;
            }
            m_overlayDepthWidth = width;
            m_overlayDepthHeight = height;
        }
        else
        {
            // The overlays are still drawn, without depth-stencil, and the next call tries to
            // create the texture again.
            m_overlayDepth = nullptr;
        }
    }

    // The twin is used only if the caller supplied a view for it and the format has one. This flag
    // picks both the format told to the overlays and the view attached to the pass, which must
    // agree.
    bool const twin = twinView != nullptr && HasLinearSrgbTwin(format);
    frender::ScreenOverlayView view;
    view.targetWidth = width;
    view.targetHeight = height;
    view.colorFormat = twin ? rhi::SrgbUnormTwin(format) : format;
    view.depthStencilFormat = m_overlayDepthView != nullptr ? m_stencilFormat : rhi::TextureFormat::Undefined;
    view.frameIndex = frameIndex;
    view.twinView = twin;
    view.safeArea = safeArea;
    view.rotation = rotation;

    // Every overlay prepares before the pass opens, because copies and passes of their own cannot
    // be recorded inside it.
    for (frender::IScreenOverlay* overlay : m_screenOverlays)
        overlay->PrepareOverlay(encoder, view);

    rhi::RenderPassDesc pass;
    pass.colorAttachmentCount = 1;
    pass.colorAttachments[0].view = twin ? twinView : target;
    pass.colorAttachments[0].loadOp = load;
    // Every byte zero, as a new image's memory commonly holds: a screen that
    // leaves pixels uncovered shows there what it did when loading them.
    pass.colorAttachments[0].clearValue = rhi::ClearColor{0.0f, 0.0f, 0.0f, 0.0f};
    pass.colorAttachments[0].storeOp = rhi::StoreOp::Store;
    if (m_overlayDepthView != nullptr)
    {
        // Starting from Undefined lets the old contents go. Nothing is lost: the pass clears depth
        // and stencil on load and discards them at the end, so one texture can serve successive
        // frames.
        encoder.TransitionTexture(m_overlayDepth, rhi::ResourceState::Undefined, rhi::ResourceState::DepthWrite);
        rhi::RenderPassDepthStencilAttachment depth;
        depth.view = m_overlayDepthView;
        depth.depthLoadOp = rhi::LoadOp::Clear;
        depth.depthStoreOp = rhi::StoreOp::Discard;
        depth.depthClearValue = 1.0f;
        depth.stencilLoadOp = rhi::LoadOp::Clear;
        depth.stencilStoreOp = rhi::StoreOp::Discard;
        depth.stencilClearValue = 0;
        pass.depthStencilAttachment = depth;
    }
    pass.label = u8"screen.overlay";
    rhi::RenderPassEncoder* passEncoder = encoder.BeginRenderPass(pass);
    if (passEncoder == nullptr)
        return;
    // Follows the list's ascending order, so overlays of a higher order land on top.
    for (frender::IScreenOverlay* overlay : m_screenOverlays)
        overlay->Render(*passEncoder, view);
    passEncoder->End();
}

} // namespace engine::render
