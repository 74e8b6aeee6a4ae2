#pragma once
// The hosting layer for applications that show GUI roots straight in OS
// windows: one root fills each window, more roots sit in rectangular panes
// over it, further windows open and close for roots, shell input is routed
// to the right pane and each window is drawn into its swap chain only when
// something changed. Hosted contents are bound to the window their node is
// shown in. Window and pane changes asked for while input is routed wait for
// the context's mutation queue.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Graphics/RenderWindow.h"
#include "Foundation/Gui/Hosting/PictureBaker.h"
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/StyleManager.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Shell/Window.h"

namespace foundation::shell
{
class IMouse;
class IShell;
class InputRouter;
class InputSurface;
struct DroppedFile;
} // namespace foundation::shell

namespace foundation::vg
{
class VGContext;
}

namespace foundation::vg::renderer
{
class VGPassTargets;
}

namespace foundation::gui
{

class DrawContext;
class GuiInputBridge;
class IHostedContent;
class ShellClipboard;

class GuiWindowData final : public graphics::IRenderWindowData
{
public:
    struct Pane
    {
        core::RefPtr<SceneRoot> root;
        // Window pixels; a side of 0 or less means the whole window.
        core::Rectangle region;
        // Null: the host's.
        StyleManager* styles = nullptr;
        core::UniquePtr<shell::InputSurface> surface;
        core::UniquePtr<GuiInputBridge> bridge;

        Pane();
        ~Pane();
    };

    struct RetiredTargets
    {
        core::UniquePtr<vg::renderer::VGPassTargets> targets;
        u32 framesLeft = 0;
    };

    explicit GuiWindowData(core::IAllocator& allocator);
    ~GuiWindowData() override;

    SceneRoot* Root() const { return panes.IsEmpty() ? nullptr : panes[0]->root.Get(); }

    // Pane 0 is the window's own root.
    core::Array<core::UniquePtr<Pane>> panes;
    core::UniquePtr<vg::VGContext> context;
    vg::renderer::VGRenderer renderer;
    core::UniquePtr<vg::renderer::VGPassTargets> targets;
    // The renderer was made for multisampled targets.
    bool hasTargets = false;
    core::Array<RetiredTargets> retired;
    // Drawn through the swap chain's alternate view.
    bool alternateView = false;
    rhi::TextureFormat format = rhi::TextureFormat::RGBA8UnormSrgb;
    // The batch must be drawn again.
    bool dirty = true;
    u32 loggedWidth = 0;
    u32 loggedHeight = 0;
};

class GuiHost
{
public:
    struct Attached
    {
        graphics::RenderWindow* window = nullptr;
        // Owned by the render window.
        GuiWindowData* data = nullptr;
    };

    struct Hosted
    {
        IHostedContent* content = nullptr;
        graphics::RenderWindow* boundWindow = nullptr;
        // Its surface is in the content router.
        bool routed = false;
    };

    struct WindowOpener
    {
        core::Function<graphics::RenderWindow*(shell::WindowSettings const&)> open;
        core::Function<void(graphics::RenderWindow*)> close;
    };

    struct WindowListener
    {
        u32 id = 0;
        core::Function<void(SceneRoot&, shell::WindowEvent const&)> callback;
    };

    // Roots under screen points for drags that cross roots and windows.
    class Places final : public IRootPlaces
    {
    public:
        explicit Places(GuiHost& host) : m_host(host) {}
        EventDispatcher* DispatcherAt(core::Float2 screenPoint, core::Float2& localPoint) override;
        bool ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screenPoint) override;

    private:
        GuiHost& m_host;
    };

    // Capability bits: further windows can be opened; windows have screen positions.
    static constexpr u32 kCanOpenWindows = 1u << 0;
    static constexpr u32 kPlacesWindows = 1u << 8;
    static constexpr u32 kTargetSamples = 4;

    GuiHost(core::IAllocator& allocator, graphics::GraphicsDevice& graphics, shell::IShell& shell,
            fonts::IFontService* fonts, VgShaderSet const& shaders);
    // Only while no frame that used its windows is in flight.
    ~GuiHost();
    GuiHost(GuiHost const&) = delete;
    GuiHost& operator=(GuiHost const&) = delete;

    GUIContext& Context() { return *m_context; }
    core::RefPtr<GUIContext> ContextRef() const { return m_context; }
    StyleManager& Styles() { return m_styles; }
    GpuPictureBaker* Baker() const { return m_baker.Get(); }
    input::InputKindTracker& GetInputKindTracker() { return m_inputKinds; }
    graphics::GraphicsDevice& Graphics() { return m_graphics; }
    fonts::IFontService* FontService() const { return m_fonts; }
    VgShaderSet const& Shaders() const { return m_shaders; }
    core::usize WindowCount() const { return m_windows.Size(); }
    u64 FramesDrawn() const { return m_framesDrawn; }
    u64 FramesReused() const { return m_framesReused; }

    // Kept within [0.5, 3.0]; panes take it in the next update.
    void SetUiScale(float scale);
    float GetUiScale() const { return m_uiScale; }
    // For windows attached later.
    void SetBlendSpace(vg::renderer::VGBlendSpace space) { m_blendSpace = space; }
    vg::renderer::VGBlendSpace GetBlendSpace() const { return m_blendSpace; }
    void SetClearColor(core::Color color) { m_clearColor = color; }
    core::Color GetClearColor() const { return m_clearColor; }
    // True takes a pane's pointer input from its bridge.
    void SetPointerFilter(core::Function<bool(SceneRoot&, shell::InputSurface&)> filter);
    // Draws over all panes of a window.
    void SetOverlay(core::Function<void(graphics::RenderWindow&, DrawContext&)> overlay);
    void SetDropObserver(core::Function<void(shell::DroppedFile const&)> observer);
    void SetWindowOpener(WindowOpener opener);

    // ---- Windows ----
    void AttachWindow(graphics::RenderWindow& window, core::RefPtr<SceneRoot> root);
    void DetachWindow(graphics::RenderWindow& window);
    GuiWindowData* Find(graphics::RenderWindow const* window) const;
    // Null for id 0.
    Attached* FindById(u32 id);
    graphics::RenderWindow* WindowFor(SceneRoot const* root) const;
    bool CanOpenWindows() const;
    u32 Capabilities() const;
    bool PlacesWindows() const { return (Capabilities() & kPlacesWindows) != 0; }
    core::Span<shell::Screen const> Screens() const;
    graphics::RenderWindow* OpenWindow(core::RefPtr<SceneRoot> root, shell::WindowSettings const& settings);
    void CloseWindow(SceneRoot const& root);

    // ---- Panes ----
    void AddPane(graphics::RenderWindow& window, core::RefPtr<SceneRoot> root, core::Rectangle region,
                 StyleManager* styles);
    void SetPaneRegion(SceneRoot const& root, core::Rectangle region);
    // Pane 0 goes only with its window.
    void RemovePane(SceneRoot const& root);
    GuiWindowData::Pane* FindPane(SceneRoot const& root) const;
    // The data of the window showing the root in some pane.
    GuiWindowData* FindData(SceneRoot const& root) const;
    core::Rectangle PaneArea(SceneRoot const& root) const;
    static core::Rectangle AreaOf(graphics::RenderWindow& window, core::Rectangle region);
    static core::Rectangle InWindowUnits(graphics::RenderWindow& window, core::Rectangle pixels);
    static core::Float2 PixelsPerUnit(shell::IWindow const& window);

    // ---- Listeners ----
    u32 AddWindowEventListener(core::Function<void(SceneRoot&, shell::WindowEvent const&)> callback);
    void RemoveWindowEventListener(u32 id);

    // ---- Hosted contents ----
    void AddContent(IHostedContent& content);
    void RemoveContent(IHostedContent& content);
    bool Routes(IHostedContent const& content) const;

    // ---- Placement ----
    SceneRoot* RootAt(core::Float2 screen, core::Float2* local);
    bool ToScreen(SceneRoot const& root, core::Float2 local, core::Float2& screen) const;

    bool EnsureBaker(rhi::TextureFormat format, vg::renderer::VGBlendSpace blendSpace);
    void StyleAndLayOut(SceneRoot& root, StyleManager* styles);
    void ResetCursors();

    // ---- Frame ----
    // Once per frame before rendering.
    void Update(float seconds);
    void RouteInput();
    void ReportWindowEvents();
    void PlaceContents();
    void SizePanes();
    bool SizePanes(GuiWindowData& data, graphics::RenderWindow& window, float displayScale);
    // Once per acquired window frame, between acquiring and presenting it.
    void RenderWindow(graphics::FrameContext& frame);

    core::Color ClearFor(bool alternateView) const;
    void RetireTargets(GuiWindowData& data);
    vg::renderer::VGPassTargets* PassTargetsFor(graphics::RenderWindow const* window) const;
    core::usize RetiredTargetsFor(graphics::RenderWindow const* window) const;
    vg::renderer::VGRenderer* RendererFor(graphics::RenderWindow const* window) const;
    void Route(Hosted& hosted, bool routed);

private:
    bool CanAttach() const;
    void Forget(Attached const& attached);
    void Unbind(Hosted& hosted);
    Attached const* AttachedOf(SceneRoot const& root, core::usize* pane) const;
    bool TryWindow(Attached const& attached, core::Float2 screen, core::Float2* local, SceneRoot*& out) const;
    void ConfigureContext(GuiWindowData& data) const;
    shell::IMouse* ShellMouse() const;

    core::IAllocator& m_allocator;
    graphics::GraphicsDevice& m_graphics;
    shell::IShell& m_shell;
    fonts::IFontService* m_fonts;
    VgShaderSet m_shaders;
    core::RefPtr<GUIContext> m_context;
    StyleManager m_styles;
    core::UniquePtr<ShellClipboard> m_clipboard;
    core::UniquePtr<shell::InputRouter> m_paneRouter;
    input::InputKindTracker m_inputKinds;
    core::UniquePtr<shell::InputRouter> m_contentRouter;
    core::UniquePtr<GpuPictureBaker> m_baker;
    PictureBakerSetup m_bakerSetup;
    bool m_updating = false;
    bool m_bakerReady = false;
    bool m_bakedThisFrame = false;
    core::Array<Attached> m_windows;
    core::Array<Hosted> m_contents;
    core::Function<bool(SceneRoot&, shell::InputSurface&)> m_pointerFilter;
    core::Function<void(graphics::RenderWindow&, DrawContext&)> m_overlay;
    core::Function<void(shell::DroppedFile const&)> m_dropObserver;
    u32 m_captureWindow = 0;
    WindowOpener m_opener;
    // Boxed: a callback that adds listeners must not move the one running.
    core::Array<core::UniquePtr<WindowListener>> m_listeners;
    u32 m_nextListenerId = 1;
    // Nested deliveries of window events in progress.
    u32 m_delivering = 0;
    Places m_places;
    core::Array<u32> m_windowOrder;
    float m_uiScale = 1.0f;
    vg::renderer::VGBlendSpace m_blendSpace = vg::renderer::VGBlendSpace::Encoded;
    core::Color m_clearColor{0.07f, 0.07f, 0.09f, 1.0f};
    u64 m_framesDrawn = 0;
    u64 m_framesReused = 0;
};

} // namespace foundation::gui
