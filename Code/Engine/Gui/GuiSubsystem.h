#pragma once
// The game's GUI: the shared GUI context, the style manager, the GUI's
// resources, fonts and sheets, the screen roots (a default tier and one per
// run when asked) with the overlays layer, and the drawing of it all as the
// frame's screen and scene overlays.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Guid.h"
#include "Foundation/Gui/Markup/Markup.h"
#include "Foundation/Gui/Gamekit/Prompt.h"
#include "Foundation/Gui/Hosting/PassRenderer.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Render/Api/Renderers.h"
#include "Foundation/Run/RunListener.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/Entity.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Vg/Renderer/PassTargets.h"

namespace foundation::fonts
{
class Font;
class IFontService;
class ResourceFontService;
class TrueTypeFontService;
} // namespace foundation::fonts

namespace foundation::input
{
class ActionRuntime;
class InputKindTracker;
} // namespace foundation::input

namespace foundation::render
{
struct ViewCamera;
}

namespace foundation::resource
{
class ResourceManager;
}

namespace foundation::rhi
{
class CommandPool;
}

namespace foundation::run
{
class IRun;
class IRunManager;
} // namespace foundation::run

namespace foundation::shell
{
class IWindow;
}

namespace foundation::vfs
{
class IFileSystem;
}

namespace foundation::gui
{
class GuiDocument;
class GuiInputBridge;
class ScreenStack;
class UIWidget;
} // namespace foundation::gui

namespace engine::input
{
class InputSubsystem;
}

namespace engine::scene
{
class SceneSubsystem;
}

namespace engine::gui
{

namespace core = foundation::core;
namespace fgui = foundation::gui;
namespace frender = foundation::render;

class GuiResourceProvider;
class GuiTouchGuide;
struct GuiCanvasComponent;
struct GuiBillboardComponent;
struct GuiWorldPanelComponent;

// Where a billboard's document goes in a view: its anchor in view pixels.
struct GuiBillboardPlacement
{
    bool visible = false;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
};

// Row-vector world and view-projection matrices; hidden behind the camera.
GuiBillboardPlacement PlaceBillboard(GuiBillboardComponent const& billboard, core::Float4x4 const& world,
                                     core::Float4x4 const& viewProjection, core::Float3 cameraPosition,
                                     core::Float2 viewportSize);

// A ray's hit on a centred panel: u from the left edge, v from the top.
struct GuiPanelHit
{
    bool hit = false;
    float distance = 0.0f;
    core::Float2 uv;
};

// The panel's GUI size in whole pixels, 16 to 2044 a side.
core::Float2 WorldPanelPixels(GuiWorldPanelComponent const& panel);
// The world ray under a pointer position in a viewport; a zero direction for
// a degenerate camera.
void GuiPointerRay(foundation::render::ViewCamera const& camera, core::Float2 pointer, core::Float2 viewport,
                   core::Float3& origin, core::Float3& direction);
// Both faces hit alike; the edges count as inside.
GuiPanelHit RayHitGuiPanel(core::Float3 origin, core::Float3 direction, core::Float4x4 const& world,
                           core::Float2 sizeMeters);

struct GuiScreenPlacement
{
    // False: the root covers the whole target at scale 1.
    bool placed = false;
    core::ContentRotation rotation = core::ContentRotation::Rotate0;
    core::Float2 origin;
    core::Float2 size;
    // The destination in the content's own orientation.
    core::Float2 layoutSize;
    // Target pixels per GUI unit.
    float scale = 1.0f;
    // Rows: u, v, (unused), translation.
    core::Float4x4 transform = core::Float4x4::Identity();
};

class GuiSubsystem : public foundation::runtime::Subsystem,
                     public foundation::scene::ISceneObserver,
                     public frender::ISceneOverlay,
                     public frender::IScreenOverlay,
                     public foundation::run::IRunListener
{
public:
    struct ScreenTier
    {
        ScreenTier();
        ~ScreenTier();
        ScreenTier(ScreenTier&&) noexcept;
        ScreenTier& operator=(ScreenTier&&) noexcept;

        core::u64 runId = 0;
        core::RefPtr<fgui::SceneRoot> root;
        core::RefPtr<fgui::ScreenStack> screens;
        core::UniquePtr<fgui::GuiInputBridge> bridge;
        core::Float2 resolution;
        core::FitMode fitMode = core::FitMode::Letterbox;
        core::ScreenOrientation orientation = core::ScreenOrientation::Any;
        core::Float2 targetSize;
        core::Float2 viewportOrigin;
        core::Float2 viewportSize;
        core::ContentRotation rotation = core::ContentRotation::Rotate0;

        bool HasResolution() const { return resolution.x > 0.0f && resolution.y > 0.0f; }
    };

    // The GUI root over one scene's view: its screen-overlay canvases and its
    // billboards.
    struct SceneTier
    {
        SceneTier();
        ~SceneTier();

        foundation::scene::Scene* scene = nullptr;
        core::RefPtr<fgui::SceneRoot> root;
        core::UniquePtr<fgui::GuiInputBridge> bridge;
        core::Array<core::RefPtr<fgui::UIWidget>> canvasHosts;
        core::RefPtr<fgui::UIWidget> billboards;
    };

    // The root of one component's document drawn into a texture.
    struct TextureRoot
    {
        TextureRoot();
        ~TextureRoot();

        foundation::scene::Scene* scene = nullptr;
        foundation::scene::EntityHandle entity;
        core::RefPtr<fgui::SceneRoot> root;
        core::UniquePtr<fgui::GuiInputBridge> bridge;
        bool claimed = false;
    };

    // The pass renderer, the screen records prepared for this frame and the
    // render targets of the texture roots.
    struct RenderState
    {
        // One texture root's render target, kept from frame to frame.
        struct Target
        {
            fgui::SceneRoot const* root = nullptr;
            foundation::scene::Scene* scene = nullptr;
            foundation::scene::EntityHandle entity;
            foundation::rhi::Texture* texture = nullptr;
            foundation::rhi::TextureView* view = nullptr;
            foundation::vg::renderer::VGPassTargets passTargets;
            bool multisampled = false;
            core::u32 width = 0;
            core::u32 height = 0;
            foundation::rhi::ResourceState state = foundation::rhi::ResourceState::Undefined;
            bool claimed = false;
        };

        explicit RenderState(core::IAllocator& allocator);
        ~RenderState();
        RenderState(RenderState const&) = delete;
        RenderState& operator=(RenderState const&) = delete;

        // Claims (or makes) the root's target at that size; a size change
        // waits for the device to go idle first. Null when the texture or its
        // view cannot be made.
        Target* EnsureTarget(fgui::SceneRoot const& root, foundation::scene::Scene& scene,
                             foundation::scene::EntityHandle entity, core::u32 width, core::u32 height,
                             core::IAllocator& allocator);
        // Destroys the GPU objects without waiting.
        void Release(Target& target);
        // Makes the target's texture, view and multisampled targets at that
        // size; false, with nothing left made, when the texture or view cannot be.
        bool MakeTextures(Target& target, core::u32 width, core::u32 height);
        // Submits one empty texture pass, resolved as a texture root's is. A
        // driver that builds its resolve shader on first use (lavapipe does,
        // and keeps no copy on disk) builds it now, while start-up goes on,
        // instead of inside the first frame that draws into a texture.
        void PrimeResolve();

        foundation::rhi::Device* device = nullptr;
        fgui::VgShaderLibrary shaders;
        core::UniquePtr<fgui::GuiPassRenderer> renderer;
        fgui::GuiPassRenderer::Prepared defaultPrepared;
        fgui::GuiPassRenderer::Prepared runPrepared;
        bool runPreparedValid = false;
        frender::ScreenOverlayView preparedView;
        bool preparedValid = false;
        core::Array<core::UniquePtr<Target>> targets;
        // The primed pass's target and pool, kept until the device is idle.
        Target primer;
        foundation::rhi::CommandPool* primerPool = nullptr;
    };

    GuiSubsystem(core::IAllocator& allocator, foundation::vfs::IFileSystem& dataFiles);
    ~GuiSubsystem() override;

    // ---- Subsystem ----
    int UpdateOrder() const override { return -640; }
    void OnRegister(foundation::runtime::SubsystemManager* manager) override;
    void OnUnregister() override;
    void BeginFrame(float dt) override;
    void EndFrame() override;
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;
    // A tier for every scene whose systems are ready; gone with the scene.
    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;

    // ---- Overlays (both orders 10) ----
    int OverlayOrder() const override { return 10; }
    void PrepareOverlay(foundation::rhi::CommandEncoder& encoder, frender::ScreenOverlayView const& view) override;
    void Render(foundation::rhi::RenderPassEncoder& pass, frender::ScreenOverlayView const& view) override;
    void Render(foundation::rhi::RenderPassEncoder& pass, frender::SceneOverlayView const& view) override;

    // ---- Runs ----
    void OnRunStopping(foundation::run::IRun& run) override;
    void OnRunDestroyed(foundation::run::IRun& run) override;

    // ---- Fonts, sheets, resources ----
    // Null entries of the fallbacks are skipped.
    void SetFonts(foundation::fonts::Font const* defaultFont,
                  core::Span<foundation::fonts::Font const* const> fallbacks);
    // All-zero ids are skipped.
    void SetStyleSheets(core::Span<core::Guid const> ids);
    void SetResourceManager(foundation::resource::ResourceManager* manager);
    void ApplyUserAgentSheet();
    void ApplySheets();
    void SyncPrompts();
    void SetPromptRuntime(foundation::input::ActionRuntime const* runtime) { m_promptRuntime = runtime; }
    // Where compiled GUI shaders are kept between runs; set before the first draw.
    void SetShaderCacheFolder(core::StringView folder) { m_shaderCacheFolder = core::String(folder); }
    // False when the path does not open, is empty or is not read whole.
    bool ReadDataFile(core::StringView path, core::Array<core::u8>& out) const;

    // ---- Documents and overlays ----
    // Empty for empty markup (silently) or markup that builds nothing; `id`,
    // when given, names the document's asset in the warning.
    core::RefPtr<fgui::Node> BuildDocument(fgui::GuiDocument const& document, core::Guid const& id = core::Guid());
    core::RefPtr<fgui::Node> PushOverlay(fgui::GuiDocument const& document, core::Guid const& id = core::Guid());
    // Nothing for a node that already has a parent, or without the layer.
    void PushOverlay(fgui::Node& node);
    // Nothing unless the node's parent is the overlays layer.
    void RemoveOverlay(fgui::Node& node);

    // ---- Screen tiers and placement ----
    void MakeScreenTier(ScreenTier& tier);
    fgui::SceneRoot* ScreenRootFor(foundation::run::IRun* run);
    fgui::ScreenStack* ScreensFor(foundation::run::IRun* run);
    ScreenTier* FindRunTier(core::u64 id);
    ScreenTier* FindRunTier(foundation::run::IRun const* run);
    void SetScreenResolution(core::u32 width, core::u32 height, core::FitMode fit);
    void SetScreenResolution(foundation::run::IRun* run, core::u32 width, core::u32 height, core::FitMode fit);
    static void ApplyResolution(ScreenTier& tier, core::u32 width, core::u32 height, core::FitMode fit);
    void SetScreenOrientation(core::ScreenOrientation orientation) { m_defaultTier.orientation = orientation; }
    void SetScreenOrientation(foundation::run::IRun* run, core::ScreenOrientation orientation);
    bool HasScreenResolution() const { return m_defaultTier.HasResolution(); }
    void SetRunScreens(bool on) { m_runScreens = on; }
    bool RunScreens() const { return m_runScreens; }
    void SetRenderRun(foundation::run::IRun* run);
    core::u64 RenderRun() const { return m_renderRun; }
    core::usize RunScreenCount() const { return m_runTiers.Size(); }
    void EndRunScreens(core::u64 id);
    static GuiScreenPlacement PlaceScreen(core::Float2 resolution, core::FitMode mode,
                                          core::ScreenOrientation orientation, core::Float2 targetSize,
                                          core::Rectangle viewport);
    static GuiScreenPlacement PlaceOnTarget(GuiScreenPlacement const& placement, core::Float2 targetSize,
                                            core::ContentRotation rotation);
    static core::Float2 ScreenPointerPoint(ScreenTier const& tier, core::Float2 point);

    // ---- Frame ----
    void StyleAndLayOut(fgui::SceneRoot& root, core::Float2 size);
    // The root that takes the shell's input this frame.
    struct InputPick
    {
        fgui::SceneRoot* root = nullptr;
        core::Float2 point;
        // The point is in the root's space; the bridge then sees it as the mouse.
        bool local = false;
        // From a world panel or a texture root.
        bool panel = false;
    };

    // Picks the input root, feeds its bridge and marks what the GUI took in
    // every action runtime for this frame.
    void PumpInput();
    InputPick PickInputRoot(bool pointer, core::Float2 point, bool relative);
    ScreenTier* InputTier();
    fgui::GuiInputBridge* BridgeOf(fgui::SceneRoot const* root);
    ScreenTier* TierOfRoot(fgui::SceneRoot const* root);
    core::UniquePtr<fgui::GuiInputBridge> MakeBridge(fgui::SceneRoot& root);
    bool WantsTextInput() const { return m_wantsTextInput; }
    bool PointerOverGui() const { return m_pointerOverGui; }
    // A back key no GUI root took and no action binds, this frame.
    bool BackUnhandled() const { return m_backUnhandled; }
    fgui::SceneRoot* ActiveInputRoot() const { return m_inputRoot; }
    void PointBridgesAtInputKinds();
    // ---- Scene GUI ----
    SceneTier* SceneTierFor(foundation::scene::Scene const& scene);
    core::usize SceneTierCount() const { return m_sceneTiers.Size(); }
    // Brings the tier in step with the scene's components; BeginFrame runs
    // the three in this order for every tier.
    void SyncBillboards(SceneTier& tier);
    void SyncCanvases(SceneTier& tier);
    void SyncPanels(SceneTier& tier);
    void PlaceBillboards(SceneTier& tier, frender::SceneOverlayView const& view);
    // A canvas host, or a billboard in the layer.
    static bool HasContent(SceneTier const& tier);
    bool InputReaches(SceneTier const& tier) const;
    // The nearest interactive panel under the pointer over all scene tiers;
    // `centre` aims at the middle of each tier's viewport.
    InputPick PanelUnderPointer(core::Float2 pointer, bool centre);
    // Claims (or makes) the entity's texture root and puts the document into it.
    core::RefPtr<fgui::SceneRoot> TextureRootFor(foundation::scene::Scene& scene, foundation::scene::EntityHandle entity,
                                                 fgui::Node& documentRoot);
    core::usize TextureRootCount() const { return m_textureRoots.Size(); }
    TextureRoot* TextureRootOf(fgui::SceneRoot const* root);
    // Draws every texture root into its target once per GUI frame, before
    // the scenes render, and hands the views to the entities' sprites and
    // decals.
    void RenderTextures(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex);
    void SetTextInputTarget(foundation::shell::IWindow* window);

    // ---- Rendering ----
    void EnsureRenderReady(foundation::rhi::Device& device, int framesInFlight);
    bool IsRenderReady() const;
    fgui::GuiPassRenderer* PassRenderer() const;
    // The render-texture targets; 0 without a render state.
    core::usize TextureCount() const;
    core::RefPtr<fgui::SceneRoot> CreatePreview(core::StringView markup, core::StringView css,
                                                core::Array<fgui::GuiDiagnostic>* diagnostics);
    void RenderPreview(fgui::SceneRoot& root, foundation::rhi::CommandEncoder& encoder,
                       foundation::rhi::TextureView* target, foundation::rhi::TextureFormat format, core::u32 width,
                       core::u32 height, core::u32 frameSlot);

    // ---- Accessors ----
    fgui::GUIContext& Context() const { return *m_context; }
    core::RefPtr<fgui::GUIContext> const& ContextRef() const { return m_context; }
    fgui::StyleManager& Styles() { return m_styles; }
    fgui::IResourceProvider& Resources() const;
    GuiResourceProvider& Provider() const { return *m_resources; }
    foundation::fonts::IFontService* Fonts() const;
    core::usize RetiredFontServices() const { return m_retiredFonts.Size(); }
    core::Span<core::Guid const> StyleSheets() const { return {m_sheetIds.Data(), m_sheetIds.Size()}; }
    core::u64 SheetGeneration() const { return m_sheetGeneration; }
    fgui::SceneRoot* ScreenRoot() const { return m_defaultTier.root.Get(); }
    fgui::ScreenStack* Screens() const { return m_defaultTier.screens.Get(); }
    ScreenTier& DefaultTier() { return m_defaultTier; }
    fgui::UIWidget* OverlayLayer() const { return m_overlays.Get(); }
    core::usize OverlayCount() const;
    GuiTouchGuide* TouchGuide() const { return m_touchGuide.Get(); }
    fgui::InputPrompts& Prompts() { return m_prompts; }
    foundation::input::ActionRuntime const* PromptRuntime() const;
    foundation::input::InputKindTracker const* InputKinds() const;
    fgui::SceneRoot* SceneRootFor(foundation::scene::Scene const& scene) const;
    core::IAllocator& Allocator() { return m_allocator; }
    core::u64 FrameCounter() const { return m_frameCounter; }

private:
    // With the context's elements and data, the provider and the fonts in effect.
    fgui::MarkupLoader MakeMarkupLoader();
    void RequestLayoutEverywhere();
    void PrepareTiers(foundation::rhi::CommandEncoder* encoder, frender::ScreenOverlayView const& view,
                      foundation::rhi::RenderPassEncoder* drawNow);
    // The document of the component built anew when it changed; true then.
    template <class T>
    bool RebuildIfChanged(T& component);
    template <class T>
    void ApplySheet(T& component, core::StringView name);
    void SyncSceneGui();
    // At their components' pixel sizes, so that panel picks hit their widgets.
    void LayOutTextureRoots();
    void DrawCanvasTexture(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex, foundation::scene::Scene& scene,
                           foundation::scene::EntityHandle entity, GuiCanvasComponent& canvas, core::u32 maxSide);
    void DrawPanelTexture(foundation::rhi::CommandEncoder& encoder, core::u32 frameIndex, foundation::scene::Scene& scene,
                          foundation::scene::EntityHandle entity, GuiWorldPanelComponent& panel, core::u32 maxSide);
    // Clears the sprite and decal overrides of the target's entity that still
    // show its view, when its scene still has a tier.
    void ClearTextureOverrides(RenderState::Target const& target);
    // Every target released, no sprite or decal left showing one.
    void ReleaseTextureTargets();
    void ForgetRoot(fgui::SceneRoot const* root);

    core::TaggedAllocator m_allocator;
    foundation::vfs::IFileSystem& m_dataFiles;
    fgui::StyleManager m_styles;
    core::RefPtr<fgui::GUIContext> m_context;
    core::UniquePtr<GuiResourceProvider> m_resources;
    fgui::GuiScriptBinding m_scriptBinding;
    core::UniquePtr<foundation::fonts::TrueTypeFontService> m_builtinFonts;
    core::UniquePtr<foundation::fonts::ResourceFontService> m_projectFonts;
    core::Array<core::UniquePtr<foundation::fonts::ResourceFontService>> m_retiredFonts;
    foundation::fonts::Font const* m_defaultFont = nullptr;
    core::Array<foundation::fonts::Font const*> m_fallbacks;
    core::Array<core::Guid> m_sheetIds;
    core::u64 m_sheetGeneration = 0;
    ScreenTier m_defaultTier;
    core::Array<core::UniquePtr<ScreenTier>> m_runTiers;
    core::Array<core::UniquePtr<SceneTier>> m_sceneTiers;
    core::Array<core::UniquePtr<TextureRoot>> m_textureRoots;
    bool m_runScreens = false;
    core::u64 m_renderRun = 0;
    core::RefPtr<fgui::UIWidget> m_overlays;
    core::RefPtr<GuiTouchGuide> m_touchGuide;
    fgui::InputPrompts m_prompts;
    foundation::input::ActionRuntime const* m_promptRuntime = nullptr;
    core::String m_shaderCacheFolder;
    foundation::input::ActionRuntime const* m_syncedRuntime = nullptr;
    core::u64 m_syncedVersion = 0;
    engine::input::InputSubsystem* m_input = nullptr;
    foundation::run::IRunManager* m_runManager = nullptr;
    engine::scene::SceneSubsystem* m_scenes = nullptr;
    frender::ISceneRenderer* m_sceneOverlays = nullptr;
    frender::IScreenRenderer* m_screenOverlays = nullptr;
    fgui::SceneRoot* m_inputRoot = nullptr;
    fgui::SceneRoot* m_pressRoot = nullptr;
    bool m_pressOverGui = false;
    core::Float2 m_lastPanelPoint;
    bool m_touchSeen = false;
    bool m_pointerOverGui = false;
    bool m_wantsTextInput = false;
    bool m_backUnhandled = false;
    foundation::shell::IWindow* m_textInputTarget = nullptr;
    core::UniquePtr<RenderState> m_render;
    core::u64 m_frameCounter = 0;
    core::u64 m_texturesFrame = ~core::u64(0);
};

// The theme with, for a family, the ":root" rule naming it.
core::String UserAgentSheetText(core::BasicStringView<char8_t> family);
// One "@import" line per id, in braces.
core::String GameSheetText(core::Span<core::Guid const> ids);

// Pass view from the overlay view, placement applied, then the restyle at
// the layout size and the renderer's Prepare.
fgui::GuiPassRenderer::Prepared PrepareScreenTier(fgui::GuiPassRenderer& renderer, fgui::SceneRoot& root,
                                                  GuiScreenPlacement const& placement, core::Float2 targetSize,
                                                  frender::ScreenOverlayView const& view,
                                                  foundation::rhi::CommandEncoder* encoder,
                                                  core::Function<void(fgui::SceneRoot&, core::Float2)> const& restyle);

} // namespace engine::gui
