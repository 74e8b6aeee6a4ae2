/*
 * Connects game scenes to the foundation renderer. Between BeginRendering and EndRendering, each
 * RenderScene call turns a scene into prepared views that are gathered in m_frameViews for the
 * frame composer, with extracted scenes taken from a pool that is kept between frames. Settings
 * live in separate stores: the quality level, levels per viewport, and frame settings that can be
 * forced on every view. Views are told apart by an opaque address, the view key, which also
 * selects debug lists and picks. Scenes, overlays and providers are held as plain pointers, so
 * they must be withdrawn before they are destroyed.
 */
#pragma once
// The game layer's render subsystem: owns the renderer's GPU-side objects,
// extracts each rendered scene once per frame, builds every view's settings
// from the scene's post-processing and the quality level, keeps the debug
// lists and draws the screen overlays. The player creates it only when a
// graphics device exists.
#include "Engine/Domain/DomainModule.h"
#include "Engine/Render/Extract.h"
#include "Engine/Render/RenderQuality.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Api/Renderers.h"
#include "Foundation/Render/Debug/DebugDraw.h"
#include "Foundation/Render/Frame/RenderContext.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Shaders/System/Host.h"

namespace foundation::materials
{
class MaterialSystem;
class PipelineStateCache;
} // namespace foundation::materials

namespace foundation::render
{
// Declared only, since this header uses them through pointers and references. SsrPass is included
// instead, because its nested Params struct is held by value below.
class AoPass;
class BloomPass;
class ClusterSystem;
class DecalPass;
class DebugBlitPass;
class DebugDrawPass;
class ExposurePass;
class FxaaPass;
class IBLSystem;
class IRenderDataProvider;
class MeshRenderer;
class MsaaResolvePass;
class PickSystem;
class ReflectionProbeSystem;
class RenderFrame;
class ShadowSystem;
class SkyPass;
class SpriteRenderer;
class SsgiPass;
class TaaPass;
class TonemapPass;
struct PickResult;
} // namespace foundation::render

namespace foundation::vfs
{
class IFileSystem;
}

namespace engine::render
{

struct PostProcessSettings;
// Declared ahead because RenderScriptBinding points to the class before it is defined.
class RenderSubsystem;

namespace frender = foundation::render;
namespace rhi = foundation::rhi;

// The service through which script facades find the render subsystem.
struct RenderScriptBinding
{
    // Not owned. It is null by default, so a script facade has to test it before use.
    RenderSubsystem* subsystem = nullptr;
};

// One view as the frame composer takes it: what RenderScene prepared.
struct PreparedView
{
    // Borrowed, like the other pointers in this struct: copying a view copies no scene, target or
    // debug list, and the view is usable only while those live.
    ExtractedScene const* scene = nullptr;
    frender::ViewCamera camera;
    frender::ViewSettings settings;
    rhi::TextureView* target = nullptr;
    // Undefined and the zero sizes below mark a view that has not been filled in.
    rhi::TextureFormat format = rhi::TextureFormat::Undefined;
    core::u32 width = 0;
    core::u32 height = 0;
    frender::debug::DebugDraw const* sceneDebug = nullptr;
    void const* sceneKey = nullptr;
    frender::debug::DebugDraw const* viewDebug = nullptr;
    bool nested = false;
};

// A scene's post-processing block (the post fields of ViewSettings) from its
// effective settings.
frender::ViewSettings ResolveScenePost(PostProcessSettings const& settings);

// 64-bit FNV-1a over the view key, the nested target's address, the scene's
// serial and the packed viewport origin; never 0.
core::u64 ViewHistoryKey(void const* viewKey, void const* nestedTarget, core::u64 sceneSerial, core::i32 viewportX,
                         core::i32 viewportY) noexcept;

// The first digit of the AO debug variable's value, or 0.
core::i32 AoDebugModeFromText(char const* value) noexcept;

// The "render" domain: the render scene managers, reflection, script facade
// and the seven GPU asset resource modules.
engine::DomainModule const& RenderDomain();

// One object serves as subsystem, scene renderer, screen renderer and scene observer, so these
// roles share the same passes, overlays and frame state. It is registered under its address by
// more than one party and is therefore neither copied nor moved.
class RenderSubsystem final : public foundation::runtime::Subsystem,
                              public frender::ISceneRenderer,
                              public frender::IScreenRenderer,
                              public foundation::scene::ISceneObserver
{
public:
    // Ties a provider to the one scene it supplies. Both pointers are borrowed, so an entry must
    // not outlast either of them; OnDestroying is the notice that a scene is about to go.
    struct SceneProvider
    {
        Scene* scene = nullptr;
        frender::IRenderDataProvider* provider = nullptr;
    };

    // The device and the file system are kept as references, so both must outlive the subsystem.
    RenderSubsystem(core::IAllocator& allocator, rhi::Device& device, core::u32 framesInFlight,
                    foundation::vfs::IFileSystem& dataFiles);
    // Defined out of line, since destroying the UniquePtr members needs the full types that this
    // header only declares.
    ~RenderSubsystem() override;
    RenderSubsystem(RenderSubsystem const&) = delete;
    RenderSubsystem& operator=(RenderSubsystem const&) = delete;

    // Subsystem.
    int UpdateOrder() const override { return 1000; }
    void OnRegister(foundation::runtime::SubsystemManager* manager) override;
    void OnUnregister() override;
    void Update(float deltaSeconds) override;
    void EndFrame() override;
    // The pass accessors return null until this has run, so code that needs a pass should wait for
    // it and still test the result.
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;

    // ISceneObserver.
    void OnDestroying(Scene& scene) override;

    // ISceneRenderer.
    void BeginRendering(rhi::CommandEncoder& encoder, core::u32 frameIndex) override;
    // The encoder is not a parameter: it comes from BeginRendering, so that call has to precede
    // this one. The view key is used as an identity; passing the same one each frame is what lets
    // a view find its history, its debug list and its own quality again.
    void RenderScene(Scene& scene, rhi::TextureView* target, rhi::TextureFormat format, core::u32 width,
                     core::u32 height, frender::ViewportRect viewport, frender::CameraOverride const* camera,
                     frender::TargetState const& targetState, frender::ViewPostOverride const* post,
                     void const* viewKey, frender::ViewDebugView const* debugView,
                     frender::SceneSize const& sceneSize) override;
    void EndRendering() override;
    void GetDebugResources(core::Array<frender::DebugResourceInfo>& out) override;
    // The pointer is kept, not the object, so an overlay has to be unregistered before it is
    // destroyed.
    void RegisterOverlay(frender::ISceneOverlay* overlay) override;
    void UnregisterOverlay(frender::ISceneOverlay* overlay) override;

    // IScreenRenderer.
    void RegisterOverlay(frender::IScreenOverlay* overlay) override;
    // Overloaded with the scene overlay version on the pointer type alone. An object that
    // implements both interfaces must be cast to the one meant, or the call is ambiguous.
    void UnregisterOverlay(frender::IScreenOverlay* overlay) override;
    void RenderOverlays(rhi::CommandEncoder& encoder, rhi::TextureView* target, rhi::TextureFormat format,
                        core::u32 width, core::u32 height, core::u32 frameIndex, rhi::TextureView* twinView,
                        core::Rectangle safeArea, core::ContentRotation rotation) override;
    // As RenderOverlays, for a target whose contents are not kept (a swap
    // chain image nothing has drawn yet): the pass clears it to zero instead
    // of loading memory that holds no frame.
    void RenderOverlaysOnBlank(rhi::CommandEncoder& encoder, rhi::TextureView* target, rhi::TextureFormat format,
                               core::u32 width, core::u32 height, core::u32 frameIndex, rhi::TextureView* twinView,
                               core::Rectangle safeArea, core::ContentRotation rotation);

    // Registries other features plug into.
    core::u16 RegisterRenderer(frender::Renderer& renderer);
    void RegisterProvider(Scene& scene, frender::IRenderDataProvider& provider);
    // The pool holds its scenes through UniquePtr, so a scene already handed out stays at its
    // address when the pool grows.
    ExtractedScene* AcquireScene();
    void RenderTargetCameras(Scene& scene);

    // Accessors.
    rhi::Device& Device() const noexcept { return m_device; }
    // Not owned by the caller and null until the shader system has been set up.
    foundation::shaders::ShaderSystem* Shaders() const noexcept { return m_shaders; }
    core::u32 FramesInFlight() const noexcept { return m_framesInFlight; }
    // Starts at 1, the sample count that means MSAA is off.
    core::u32 MsaaCeiling() const noexcept { return m_msaaCeiling; }
    // The frame composer stands (and with it shaders, materials and the mesh renderer).
    bool IsReady() const noexcept { return m_frame.Get() != nullptr; }
    frender::GpuRetireQueue& RetireQueue() noexcept { return m_retireQueue; }
    // The id has the type RegisterRenderer returns, the number by which a registered renderer is
    // named.
    core::u16 MeshRendererId() const noexcept;
    // Null when it failed or before OnInit.
    frender::SpriteRenderer* Sprites() const noexcept { return m_spriteRenderer.Get(); }
    frender::ClusterSystem* Clusters() const noexcept { return m_clusters.Get(); }
    frender::TonemapPass* Tonemap() const noexcept { return m_tonemap.Get(); }
    frender::ShadowSystem* Shadows() const noexcept { return m_shadows.Get(); }
    frender::IBLSystem* Ibl() const noexcept { return m_ibl.Get(); }
    frender::SkyPass* Sky() const noexcept { return m_sky.Get(); }
    frender::BloomPass* Bloom() const noexcept { return m_bloom.Get(); }
    frender::ReflectionProbeSystem* Probes() const noexcept { return m_probes.Get(); }
    frender::ExposurePass* AutoExposure() const noexcept { return m_exposurePass.Get(); }
    frender::FxaaPass* Fxaa() const noexcept { return m_fxaa.Get(); }
    frender::DebugBlitPass* DebugBlit() const noexcept { return m_debugBlit.Get(); }
    frender::DebugDrawPass* DebugDrawing() const noexcept { return m_debugDrawPass.Get(); }
    frender::TaaPass* Taa() const noexcept { return m_taa.Get(); }
    frender::AoPass* Ao() const noexcept { return m_ao.Get(); }
    frender::SsrPass* Ssr() const noexcept { return m_ssr.Get(); }
    frender::SsgiPass* Ssgi() const noexcept { return m_ssgi.Get(); }
    frender::MsaaResolvePass* MsaaResolve() const noexcept { return m_msaaResolve.Get(); }
    frender::DecalPass* Decals() const noexcept { return m_decals.Get(); }
    // Null exactly while IsReady() is false, so either test will do.
    frender::RenderFrame* Frame() const noexcept { return m_frame.Get(); }
    frender::RendererRegistry const& Renderers() const noexcept { return m_renderers; }
    // A view onto the array itself: registering or removing a provider can move or shorten the
    // storage, so take the span anew rather than keeping it. The same holds for the overlay spans
    // and FrameViews().
    core::Span<SceneProvider const> Providers() const noexcept { return core::Span<SceneProvider const>(m_providers); }
    core::Span<frender::ISceneOverlay* const> SceneOverlays() const noexcept
    {
        return core::Span<frender::ISceneOverlay* const>(m_sceneOverlays);
    }
    core::Span<frender::IScreenOverlay* const> ScreenOverlays() const noexcept
    {
        return core::Span<frender::IScreenOverlay* const>(m_screenOverlays);
    }
    // Pool entries made so far; only the first ExtractedThisFrame() hold this frame's scenes.
    core::usize ScenePoolSize() const noexcept { return m_scenePool.Size(); }
    // With a pool of 3 and 1 scene used, entries 1 and 2 are left over from earlier frames and
    // must not be read as current.
    core::usize ExtractedThisFrame() const noexcept { return m_scenesUsed; }
    // The views handed to the frame composer since BeginRendering, in order.
    core::Span<PreparedView const> FrameViews() const noexcept { return core::Span<PreparedView const>(m_frameViews); }
    // Null while no overlay depth exists. The texture can be released and replaced, so fetch it
    // when needed instead of keeping it.
    rhi::Texture* OverlayDepthTexture() const noexcept { return m_overlayDepth; }

    // Where compiled shaders are kept between runs; set before start-up.
    void SetShaderCacheFolder(core::StringView folder) { m_shaderCacheFolder = core::String(folder); }

    // Frame settings. Setters marked "forces" make every view take them.
    void SetExposure(float exposure);                  // forces
    float Exposure() const noexcept { return m_exposure; }
    // Written straight to its field without touching the forced flag; the other inline setters
    // below work the same way.
    void SetTime(float seconds) noexcept { m_time = seconds; }
    float TimeSeconds() const noexcept { return m_time; }
    void SetBloomEnabled(bool enabled);                // forces
    bool BloomEnabled() const noexcept { return m_bloomEnabled; }
    void SetAoMode(frender::AoMode mode);              // forces
    frender::AoMode GetAoMode() const noexcept { return m_aoMode; }
    void SetAoDebug(int mode) noexcept { m_aoDebug = mode; }
    int AoDebug() const noexcept { return m_aoDebug; }
    void SetAoStrength(float value);                   // forces
    float AoStrength() const noexcept { return m_aoStrength; }
    void SetAoRadius(float value);                     // forces
    float AoRadius() const noexcept { return m_aoRadius; }
    void SetAoIntensity(float value);                  // forces
    float AoIntensity() const noexcept { return m_aoIntensity; }
    void SetSsrEnabled(bool enabled);                  // forces
    bool SsrEnabled() const noexcept { return m_ssrEnabled; }
    // Hands out the stored parameters for direct change. Writing through the reference does not
    // mark the settings as forced, unlike SetSsrEnabled.
    frender::SsrPass::Params& SsrParams() noexcept { return m_ssrParams; }
    void SetInstanceSharing(bool enabled) noexcept { m_instanceSharing = enabled; }
    bool InstanceSharing() const noexcept { return m_instanceSharing; }
    void SetViewCulling(bool enabled) noexcept { m_viewCulling = enabled; }
    bool ViewCulling() const noexcept { return m_viewCulling; }
    void SetFxaaEnabled(bool enabled);                 // forces
    bool FxaaEnabled() const noexcept { return m_fxaaEnabled; }
    void SetFxaaSubpixel(float value);                 // forces
    float FxaaSubpixel() const noexcept { return m_fxaaSubpixel; }
    void SetTaaEnabled(bool enabled);                  // forces
    bool TaaEnabled() const noexcept { return m_taaEnabled; }
    void SetTaaBlend(float value);                     // forces
    float TaaBlend() const noexcept { return m_taaBlend; }
    void SetTaaGamma(float value);                     // forces
    float TaaGamma() const noexcept { return m_taaGamma; }
    void SetTaaMotionScale(float value) noexcept { m_taaMotionScale = value; }
    float TaaMotionScale() const noexcept { return m_taaMotionScale; }
    void SetBloomIntensity(float value);               // forces
    float BloomIntensity() const noexcept { return m_bloomIntensity; }
    void SetBloomThreshold(float value);               // forces
    float BloomThreshold() const noexcept { return m_bloomThreshold; }
    // One flag stands for all the forcing setters, so it tells that one of them was called but not
    // which.
    bool SettingsForced() const noexcept { return m_override; }

    // Quality.
    void SetQuality(RenderQualitySettings const& quality);
    RenderQualitySettings const& Quality() const noexcept { return m_quality; }
    // Keyed by the viewport's address, with a copy of the settings kept. Call ClearViewportQuality
    // before a viewport is destroyed, or a new one at the same address would inherit its level.
    void SetViewportQuality(void const* viewport, RenderQualitySettings const& quality);
    void ClearViewportQuality(void const* viewport);
    // Returns a reference, so copy the settings if they must outlast a later change of quality.
    RenderQualitySettings const& QualityFor(void const* viewport) const;
    bool SupportsMsaaSamples(core::u32 samples) const;
    // Raw sky images for the image-based lighting; nothing without it.
    void SetSkyEquirect(core::u32 width, core::u32 height, core::Span<float const> rgba);
    // Takes bytes where SetSkyEquirect takes floats, so the two inputs differ in range as well as
    // in layout.
    void SetSkyCubemap(core::u32 size, core::Span<core::u8 const> rgba);

    // The view's post-processing block (the post fields of ViewSettings).
    frender::ViewSettings ViewPost(Scene& scene, void const* viewKey) const;

    // Debug lists.
    frender::debug::DebugDraw& DebugGlobal() noexcept { return m_debugGlobal; }
    frender::debug::DebugDraw& DebugScreen() noexcept { return m_debugScreen; }
    // The lists are held through UniquePtr, so the reference stays good while lists for other
    // scenes are added, and ends when this scene's list is removed.
    frender::debug::DebugDraw& DebugScene(Scene& scene);
    frender::debug::DebugDraw& DebugView(void const* viewKey);
    void ClearDebugLists();
    // Both arguments are outputs.
    void ViewCullStats(core::u32& culled, core::u32& total) const;

    // Picking: requests are queued by viewport and served by later frames.
    frender::PickSystem* EnsurePickSystem();
    frender::PickSystem* Picking() const noexcept { return m_picking.Get(); }
    // 0 for a null view key.
    core::u32 RequestPick(void const* viewKey, core::i32 x, core::i32 y, core::u32 width, core::u32 height);
    // The request is a number RequestPick returned. As 0 is what it gives for a null view key, 0
    // never names a real request. Results arrive in a later frame, so poll this instead of
    // expecting one at once.
    bool TryTakePickResult(core::u32 request, frender::PickResult& out);
    bool IsPickPending(core::u32 request) const;
    // Meant for a view that goes away with requests still queued, whose key could otherwise be
    // reused by another view.
    void CancelPicks(void const* viewKey);

private:
    // Takes the arguments of the two public overlay calls plus the load operation, which is where
    // they differ: RenderOverlays keeps what the target holds, RenderOverlaysOnBlank clears it.
    void DrawScreenOverlays(rhi::CommandEncoder& encoder, rhi::TextureView* target, rhi::TextureFormat format,
                            core::u32 width, core::u32 height, core::u32 frameIndex, rhi::TextureView* twinView,
                            core::Rectangle safeArea, core::ContentRotation rotation, rhi::LoadOp load);
    // The overlay depth is held by plain pointers, so nothing frees it unless this is called.
    void ReleaseOverlayDepth();
    void DestroyGpuObjects();
    void ApplyQualityResolutions();
    // Only ever sets the flag, so repeated calls are harmless.
    void MarkForced() noexcept { m_override = true; }

    // Declared first and so destroyed last, after every member below that may hold memory from it.
    core::TaggedAllocator m_allocator;
    rhi::Device& m_device;
    foundation::vfs::IFileSystem& m_dataFiles;
    core::u32 m_framesInFlight = 1;
    core::u32 m_msaaCeiling = 1;
    // Stands above the passes, so it is still alive while they are destroyed.
    foundation::shaders::ShaderSystemHost m_shaderHost;
    core::String m_shaderCacheFolder;
    foundation::shaders::ShaderSystem* m_shaders = nullptr;
    // Members are destroyed in reverse order of declaration. From here on that order matters: the
    // mesh renderer goes first, then the material system, then this cache. Keep a new member below
    // whatever it uses.
    core::UniquePtr<foundation::materials::PipelineStateCache> m_pipelineCache;
    core::UniquePtr<foundation::materials::MaterialSystem> m_materials;
    core::UniquePtr<frender::MeshRenderer> m_meshRenderer;
    core::UniquePtr<frender::SpriteRenderer> m_spriteRenderer;
    core::UniquePtr<frender::ClusterSystem> m_clusters;
    core::UniquePtr<frender::TonemapPass> m_tonemap;
    core::UniquePtr<frender::ShadowSystem> m_shadows;
    // Members declared below are destroyed while this queue still stands, and those above only
    // after it is gone.
    frender::GpuRetireQueue m_retireQueue;
    core::UniquePtr<frender::IBLSystem> m_ibl;
    core::UniquePtr<frender::ReflectionProbeSystem> m_probes;
    core::UniquePtr<frender::SkyPass> m_sky;
    core::UniquePtr<frender::BloomPass> m_bloom;
    core::UniquePtr<frender::TaaPass> m_taa;
    core::UniquePtr<frender::AoPass> m_ao;
    core::UniquePtr<frender::SsrPass> m_ssr;
    core::UniquePtr<frender::SsgiPass> m_ssgi;
    core::UniquePtr<frender::MsaaResolvePass> m_msaaResolve;
    // Starts null, and Picking() returns it as it is, so use EnsurePickSystem where a pick system
    // is required.
    core::UniquePtr<frender::PickSystem> m_picking;
    core::UniquePtr<frender::FxaaPass> m_fxaa;
    core::UniquePtr<frender::DebugBlitPass> m_debugBlit;
    core::Array<frender::DebugResourceInfo> m_debugResources;
    core::UniquePtr<frender::ExposurePass> m_exposurePass;
    core::UniquePtr<frender::DecalPass> m_decals;
    core::UniquePtr<frender::DebugDrawPass> m_debugDrawPass;
    // Declared after the passes it is handed: it must go before them.
    core::UniquePtr<frender::RenderFrame> m_frame;
    frender::debug::DebugDraw m_debugGlobal;
    frender::debug::DebugDraw m_debugScreen;
    // Keyed by address, so an entry has to go when its scene does; otherwise a new scene at the
    // same address would find the old list.
    core::HashMap<Scene*, core::UniquePtr<frender::debug::DebugDraw>> m_sceneDebug;
    // Keyed by view key, which is compared as an address and never read through.
    core::HashMap<void const*, core::UniquePtr<frender::debug::DebugDraw>> m_viewDebug;
    RenderScriptBinding m_scriptBinding;

    // Frame settings.
    bool m_override = false;
    float m_exposure = 1.0f;
    float m_time = 0.0f;
    bool m_bloomEnabled = true;
    // Separate from the quality level: this starts at Off while ambientOcclusion in m_quality
    // starts at High. Which of them a view follows depends on whether settings are forced.
    frender::AoMode m_aoMode = frender::AoMode::Off;
    int m_aoDebug = 0;
    float m_aoStrength = 0.6f;
    float m_aoRadius = 0.5f;
    float m_aoIntensity = 1.0f;
    bool m_ssrEnabled = false;
    // Until SetQuality is called this holds the struct's defaults: the label High, 4 MSAA samples
    // and no cap on shadow distance.
    RenderQualitySettings m_quality;
    core::HashMap<void const*, RenderQualitySettings> m_viewportQuality;
    frender::SsrPass::Params m_ssrParams;
    bool m_instanceSharing = true;
    bool m_viewCulling = true;
    bool m_fxaaEnabled = false;
    float m_fxaaSubpixel = 0.75f;
    bool m_taaEnabled = false;
    float m_taaBlend = 0.97f;
    float m_taaGamma = 1.25f;
    // 1/32 is 0.03125, a power of two and therefore exact in a float.
    float m_taaMotionScale = 1.0f / 32.0f;
    float m_bloomIntensity = 0.05f;
    float m_bloomThreshold = 1.0f;
    float m_bloomKnee = 0.6f;

    frender::RendererRegistry m_renderers;
    core::Array<SceneProvider> m_providers;
    core::Array<frender::ISceneOverlay*> m_sceneOverlays;
    core::Array<frender::IScreenOverlay*> m_screenOverlays;

    // Plain pointers, so the texture and its view have to be released by hand, and together: a
    // view is of no use once its texture is gone.
    rhi::Texture* m_overlayDepth = nullptr;
    rhi::TextureView* m_overlayDepthView = nullptr;
    // The size belongs to the texture held. A target of another size, say 1920 by 1080 after 1280
    // by 720, does not match it.
    core::u32 m_overlayDepthWidth = 0;
    core::u32 m_overlayDepthHeight = 0;
    rhi::TextureFormat m_stencilFormat = rhi::TextureFormat::Undefined;
    // Needed beside the format, because Undefined alone cannot tell a format not yet looked up
    // from a lookup that found none.
    bool m_stencilFormatKnown = false;

    core::Array<core::UniquePtr<ExtractedScene>> m_scenePool;
    // The number of pool entries in use this frame. Starting a frame needs only this count set
    // back, as the entries themselves can be kept and refilled.
    core::usize m_scenesUsed = 0;
    core::Array<Scene*> m_poolScenes;
    core::u64 m_frameCounter = 0;
    core::Array<Scene*> m_targetCameraScenes;
    bool m_nested = false;
    // The address that goes into ViewHistoryKey. Through it a nested view gets another history
    // than a main view with the same view key.
    rhi::TextureView* m_nestedTarget = nullptr;
    core::Array<TargetCameraView> m_targetCameraViews;
    // The entries point at pooled scenes and debug lists, so they have to be used up before the
    // pool is refilled for the next frame.
    core::Array<PreparedView> m_frameViews;
    // Borrowed from the caller of BeginRendering and valid only until EndRendering. It is kept
    // because RenderScene gets no encoder of its own.
    rhi::CommandEncoder* m_encoder = nullptr;
    // The index passed to BeginRendering, kept for the same reason as the encoder.
    core::u32 m_frameIndex = 0;
    frender::RenderContext m_renderContext;
};

} // namespace engine::render
