/*
 * Ties GUI roots to shell windows: a window gets its renderer, targets and vector context once,
 * and its panes then share them, each pane showing one root in a region of the window.
 * AttachWindow hands the GuiWindowData to the window, which owns it, while m_windows keeps a plain
 * pointer beside the window's. Pane input goes through m_paneRouter and hosted content through
 * m_contentRouter. While m_updating is set, changes to the window and pane lists go to the
 * context's mutation queue, because a walk over them may be under way. Screen lookups turn desktop
 * units into window pixels and then into pane pixels.
 */
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Gui/Hosting/GuiHost.h"
#include "Foundation/Gui/Hosting/HostedContent.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/Surface.h"
#include "Foundation/Shell/WindowManager.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Renderer/PassTargets.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// A zero, negative or NaN width or height fails the test, and AreaOf then uses the whole window.
bool HasArea(core::Rectangle const& r)
{
    return r.width > 0.0f && r.height > 0.0f;
}

// NaN counts as a change.
bool SameRegion(core::Rectangle const& a, core::Rectangle const& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

GuiWindowData::Pane::Pane() = default;
GuiWindowData::Pane::~Pane() = default;

GuiWindowData::GuiWindowData(core::IAllocator& allocator)
    : panes(allocator), renderer(allocator), retired(allocator)
{
}

GuiWindowData::~GuiWindowData()
{
    // The panes' surfaces and bridges left the host when the window was
    // forgotten; only GPU objects remain.
    panes.Clear();
    // The renderer goes last, after the retired objects and the targets. It may not be initialized
    // if AttachWindow gave up halfway, hence the check.
    retired.Clear();
    targets.Reset();
    if (renderer.IsInitialized())
        renderer.Dispose();
}

EventDispatcher* GuiHost::Places::DispatcherAt(core::Float2 screenPoint, core::Float2& localPoint)
{
    // RootAt writes localPoint only on a hit, so it keeps its old value when null is returned.
    SceneRoot* root = m_host.RootAt(screenPoint, &localPoint);
    return root != nullptr ? root->GetEventDispatcher() : nullptr;
}

// A dispatcher does not lead back to its root here, so the panes are searched for the root that
// has it. False means the dispatcher's root is shown in no pane, or the shell does not report
// window positions; screenPoint is then left alone.
bool GuiHost::Places::ToScreen(EventDispatcher const& dispatcher, core::Float2 point, core::Float2& screenPoint)
{
    for (Attached const& attached : m_host.m_windows)
        for (core::UniquePtr<GuiWindowData::Pane> const& pane : attached.data->panes)
            if (pane->root->GetEventDispatcher() == &dispatcher)
                return m_host.ToScreen(*pane->root, point, screenPoint);
    return false;
}

GuiHost::GuiHost(core::IAllocator& allocator, graphics::GraphicsDevice& graphics, shell::IShell& shell,
                 fonts::IFontService* fonts, VgShaderSet const& shaders)
    : m_allocator(allocator), m_graphics(graphics), m_shell(shell), m_fonts(fonts), m_shaders(shaders),
      m_context(core::MakeRef<GUIContext>(allocator)), m_windows(allocator), m_contents(allocator),
      m_listeners(allocator), m_places(*this), m_windowOrder(allocator)
{
    m_context->SetFontService(fonts);
    m_context->SetRootPlaces(&m_places);
    // Dispatchers of roots the context already holds are given the places one by one.
    for (usize i = 0; i < m_context->RootCount(); ++i)
        m_context->GetRootAt(i)->GetEventDispatcher()->SetRootPlaces(&m_places);
    m_styles.SetFontService(fonts);
    m_clipboard = core::MakeUnique<ShellClipboard>(allocator, &shell);
    m_paneRouter = core::MakeUnique<shell::InputRouter>(allocator, shell.Input());
    m_contentRouter = core::MakeUnique<shell::InputRouter>(allocator, shell.Input());
    // Without a device or usable shaders there is no baker at all, so m_baker must be tested
    // before use.
    if (graphics.Raw() != nullptr && shaders.IsUsable())
    {
        // Only created here. AttachWindow or EnsureBaker initializes it later, when a real target
        // format is known, and overwrites the format and blend space set below.
        m_baker = core::MakeUnique<GpuPictureBaker>(allocator, allocator, *graphics.Raw(), fonts);
        m_bakerSetup.vertex = shaders.vertex;
        m_bakerSetup.pixel = shaders.pixel;
        m_bakerSetup.gradRadial = shaders.gradRadial;
        m_bakerSetup.gradConic = shaders.gradConic;
        m_bakerSetup.distanceField = shaders.distanceField;
        m_bakerSetup.format = rhi::TextureFormat::RGBA8UnormSrgb;
        m_bakerSetup.blendSpace = vg::renderer::VGBlendSpace::Linear;
        m_bakerSetup.framesInFlight = graphics.FramesInFlight();
    }
}

GuiHost::~GuiHost()
{
    // Dispatchers can outlive the host, and m_places dies with it. One that has since been given
    // other places keeps them.
    for (usize i = 0; i < m_context->RootCount(); ++i)
    {
        EventDispatcher* dispatcher = m_context->GetRootAt(i)->GetEventDispatcher();
        if (dispatcher->GetRootPlaces() == &m_places)
            dispatcher->SetRootPlaces(nullptr);
    }
    m_context->SetRootPlaces(nullptr);
    // Content is unbound while the routers, the windows and their renderers still exist; Forget
    // then finds nothing left to unbind.
    for (Hosted& hosted : m_contents)
        Unbind(hosted);
    for (Attached const& attached : m_windows)
        Forget(attached);
    m_windows.Clear();
    // By now Forget has taken the window renderers out of the baker. The context must drop its
    // pointer before the baker is disposed, unless it already uses another one.
    if (m_baker)
    {
        if (m_context->GetPictureBaker() == m_baker.Get())
            m_context->SetPictureBaker(nullptr);
        m_baker->Dispose();
    }
}

// Clamps to 0.5 to 3, so 0.25 becomes 0.5 and 4 becomes 3. The value is only stored here; AddPane
// multiplies it into the display scale of a root as it joins.
void GuiHost::SetUiScale(float scale)
{
    // NaN lands on the lower bound.
    m_uiScale = scale >= 0.5f ? (scale <= 3.0f ? scale : 3.0f) : 0.5f;
}

void GuiHost::SetPointerFilter(core::Function<bool(SceneRoot&, shell::InputSurface&)> filter)
{
    m_pointerFilter = std::move(filter);
}

void GuiHost::SetOverlay(core::Function<void(graphics::RenderWindow&, DrawContext&)> overlay)
{
    m_overlay = std::move(overlay);
}

void GuiHost::SetDropObserver(core::Function<void(shell::DroppedFile const&)> observer)
{
    m_dropObserver = std::move(observer);
}

// Both callbacks are replaced together. CanOpenWindows wants both, since OpenWindow may have to
// close what it has just opened.
void GuiHost::SetWindowOpener(WindowOpener opener)
{
    m_opener.open = std::move(opener.open);
    m_opener.close = std::move(opener.close);
}

// A window 800 units wide with 1600 pixels gives 2. The axes are worked out separately, and an
// axis of zero units falls back to 1 instead of dividing by zero.
core::Float2 GuiHost::PixelsPerUnit(shell::IWindow const& window)
{
    float const x = window.Width() > 0 ? float(window.PixelWidth()) / float(window.Width()) : 1.0f;
    float const y = window.Height() > 0 ? float(window.PixelHeight()) / float(window.Height()) : 1.0f;
    return {x, y};
}

// An empty region stands for the whole window in pixels and is worked out again at each call, so
// such a pane follows the window's size. This is how the pane added by AttachWindow fills its
// window.
core::Rectangle GuiHost::AreaOf(graphics::RenderWindow& window, core::Rectangle region)
{
    if (HasArea(region))
        return region;
    return core::Rectangle(0.0f, 0.0f, float(window.Window().PixelWidth()), float(window.Window().PixelHeight()));
}

// With 2 pixels per unit, the pixels (200, 100, 800, 600) become the units (100, 50, 400, 300).
core::Rectangle GuiHost::InWindowUnits(graphics::RenderWindow& window, core::Rectangle pixels)
{
    core::Float2 const ppu = PixelsPerUnit(window.Window());
    return core::Rectangle(pixels.x / ppu.x, pixels.y / ppu.y, pixels.width / ppu.x, pixels.height / ppu.y);
}

shell::IMouse* GuiHost::ShellMouse() const
{
    shell::IInputManager* input = m_shell.Input();
    return input != nullptr ? input->Mouse() : nullptr;
}

bool GuiHost::CanAttach() const
{
    return m_graphics.Raw() != nullptr && m_shaders.IsUsable();
}

// Drawing features are switched on only when the shaders they need are present. Stencil fills
// depend on what the renderer reports, so AttachWindow calls this after the renderer is
// initialized.
void GuiHost::ConfigureContext(GuiWindowData& data) const
{
    vg::VGContext& vg = *data.context;
    vg.SetPerPixelGradients(m_shaders.gradRadial != nullptr && m_shaders.gradConic != nullptr);
    vg.SetAnalyticBoxes(m_shaders.boxVertex != nullptr && m_shaders.boxPixel != nullptr);
    vg.SetLayers(m_shaders.layer != nullptr);
    vg.SetStencilFills(data.renderer.StencilFillsSupported());
}

// Does nothing for a null root or without a device and usable shaders, and reports no failure:
// callers check with Find, as OpenWindow does.
void GuiHost::AttachWindow(graphics::RenderWindow& window, core::RefPtr<SceneRoot> root)
{
    if (!root || !CanAttach())
        return;
    // Attaching again means detaching first. During an update DetachWindow would only be queued,
    // so the whole attach is queued instead, to keep the two steps in order.
    if (Find(&window) != nullptr)
    {
        if (m_updating)
        {
            graphics::RenderWindow* target = &window;
            m_context->GetMutationQueue().Enqueue([this, target, root] { AttachWindow(*target, root); });
            return;
        }
        DetachWindow(window);
    }
    rhi::Device& device = *m_graphics.Raw();
    core::UniquePtr<GuiWindowData> data = core::MakeUnique<GuiWindowData>(m_allocator, m_allocator);
    data->context = core::MakeUnique<vg::VGContext>(m_allocator, m_fonts);
    rhi::SwapChain* swap = window.Swap();
    rhi::TextureFormat const alternate = swap != nullptr ? swap->AlternateViewFormat() : rhi::TextureFormat::Undefined;
    // The alternate view is used only if encoded blending is wanted and the swap chain offers such
    // a format. Otherwise the window falls back to the swap chain's own format and linear
    // blending, whatever m_blendSpace says.
    data->alternateView = m_blendSpace == vg::renderer::VGBlendSpace::Encoded && alternate != rhi::TextureFormat::Undefined;
    data->format = data->alternateView ? alternate : swap != nullptr ? swap->Format() : rhi::TextureFormat::RGBA8UnormSrgb;
    vg::renderer::VGBlendSpace const space =
        data->alternateView ? vg::renderer::VGBlendSpace::Encoded : vg::renderer::VGBlendSpace::Linear;

    data->targets = core::MakeUnique<vg::renderer::VGPassTargets>(m_allocator);
    data->targets->Configure(device, kTargetSamples);
    // Multisampled targets are optional. If they can't be made, the window is still attached and
    // the renderer is set up with a plain config.
    if (!data->targets->IsValid() ||
        !data->targets->Create(data->format, window.Window().PixelWidth(), window.Window().PixelHeight()))
        data->targets.Reset();
    data->hasTargets = static_cast<bool>(data->targets);
    vg::renderer::VGTargetConfig config;
    if (data->targets)
        config = data->targets->ConfigFor(space);
    config.blendSpace = space;
    VgShaderSet const& s = m_shaders;
    // Nonzero means failure. Nothing has been handed to the window or to m_windows yet, so
    // returning just destroys data and leaves the window unattached.
    if (data->renderer.Initialize(device, *s.vertex, *s.pixel, data->format,
                                  static_cast<int>(m_graphics.FramesInFlight()), s.distanceField, s.gradRadial,
                                  s.gradConic, config, s.shadow, s.boxVertex, s.boxPixel, s.layer, s.blurVertex,
                                  s.blurPixel) != 0)
        return;
    ConfigureContext(*data);

    // The first renderer to get this far fixes the baker's format and blend space; later ones just
    // join as targets. If initialization fails, m_bakerReady stays false and the next attach tries
    // again.
    if (m_bakerReady)
        m_baker->AddTarget(data->renderer);
    else if (m_baker)
    {
        m_bakerSetup.format = data->format;
        m_bakerSetup.blendSpace = space;
        if (m_baker->Initialize(m_bakerSetup) == 0)
        {
            m_bakerReady = true;
            m_context->SetPictureBaker(m_baker.Get());
            m_baker->AddTarget(data->renderer);
        }
    }

    // DetachWindow leaves the old data in the window, so a window attached before may still hold
    // GPU objects that frames in flight use. They must be finished before SetData replaces them.
    if (window.Data() != nullptr)
        device.WaitIdle();
    // Taken before the move below, which leaves data empty. The window is the owner from then on.
    GuiWindowData* const kept = data.Get();
    window.SetData(core::UniquePtr<graphics::IRenderWindowData>(std::move(data)));
    m_windows.PushBack(Attached{&window, kept});
    // The empty region makes this pane cover the window. In an update AddPane queues itself, so
    // the window is attached at once but gets its pane later.
    AddPane(window, std::move(root), core::Rectangle(), nullptr);
}

// Cuts a window's ties to the host but leaves its GuiWindowData, with the GPU objects, in the
// window. Both routers and the baker hold plain pointers, so each must let go before the object it
// points to is destroyed.
void GuiHost::Forget(Attached const& attached)
{
    GuiWindowData& data = *attached.data;
    for (core::UniquePtr<GuiWindowData::Pane>& pane : data.panes)
    {
        // The surface leaves the router before panes.Clear() destroys it.
        m_paneRouter->RemoveSurface(pane->surface.Get());
        pane->bridge->SetTextInputTarget(nullptr);
    }
    data.panes.Clear();
    // Content bound to this window uses its renderer, so it is unbound here. It stays in
    // m_contents.
    for (Hosted& hosted : m_contents)
        if (hosted.boundWindow == attached.window)
            Unbind(hosted);
    if (m_baker)
        m_baker->RemoveTarget(data.renderer);
}

void GuiHost::DetachWindow(graphics::RenderWindow& window)
{
    if (m_updating)
    {
        graphics::RenderWindow* target = &window;
        m_context->GetMutationQueue().Enqueue([this, target] { DetachWindow(*target); });
        return;
    }
    for (usize i = 0; i < m_windows.Size(); ++i)
    {
        if (m_windows[i].window != &window)
            continue;
        // A copy, because RemoveAt below takes the array entry away.
        Attached const attached = m_windows[i];
        Forget(attached);
        m_windows.RemoveAt(i);
        u32 const id = window.Window().Id();
        // The window must not stay the capture target once it is gone; 0 matches no window, as in
        // FindById.
        if (m_captureWindow == id)
            m_captureWindow = 0;
        for (usize k = 0; k < m_windowOrder.Size(); ++k)
            if (m_windowOrder[k] == id)
            {
                m_windowOrder.RemoveAt(k);
                break;
            }
        return;
    }
}

GuiWindowData* GuiHost::Find(graphics::RenderWindow const* window) const
{
    for (Attached const& attached : m_windows)
        if (attached.window == window)
            return attached.data;
    return nullptr;
}

// Id 0 stands for no window and is refused before the search.
GuiHost::Attached* GuiHost::FindById(u32 id)
{
    if (id == 0)
        return nullptr;
    for (Attached& attached : m_windows)
        if (attached.window->Window().Id() == id)
            return &attached;
    return nullptr;
}

// Finds the window and pane index that show a root. The index is written only on a hit, and pane
// may be null if the caller doesn't need it. The result points into m_windows, so don't keep it
// across an attach or detach.
GuiHost::Attached const* GuiHost::AttachedOf(SceneRoot const& root, usize* pane) const
{
    for (Attached const& attached : m_windows)
        for (usize i = 0; i < attached.data->panes.Size(); ++i)
            if (attached.data->panes[i]->root.Get() == &root)
            {
                if (pane != nullptr)
                    *pane = i;
                return &attached;
            }
    return nullptr;
}

graphics::RenderWindow* GuiHost::WindowFor(SceneRoot const* root) const
{
    Attached const* attached = root != nullptr ? AttachedOf(*root, nullptr) : nullptr;
    return attached != nullptr ? attached->window : nullptr;
}

// Turns the window manager's capabilities into flag bits. With no window manager the result is 0,
// which switches off both opening windows and screen lookups.
u32 GuiHost::Capabilities() const
{
    shell::IWindowManager* manager = m_shell.WindowManager();
    if (manager == nullptr)
        return 0;
    shell::WindowCapabilities const caps = manager->Capabilities();
    return (caps.multipleWindows ? kCanOpenWindows : 0u) | (caps.windowPositions ? kPlacesWindows : 0u);
}

bool GuiHost::CanOpenWindows() const
{
    return m_opener.open && m_opener.close && (Capabilities() & kCanOpenWindows) != 0;
}

core::Span<shell::Screen const> GuiHost::Screens() const
{
    shell::IWindowManager* manager = m_shell.WindowManager();
    return manager != nullptr ? manager->Screens() : core::Span<shell::Screen const>();
}

// Returns null if the root is null, windows can't be opened, the opener fails or the window can't
// be attached.
graphics::RenderWindow* GuiHost::OpenWindow(core::RefPtr<SceneRoot> root, shell::WindowSettings const& settings)
{
    if (!root || !CanOpenWindows())
        return nullptr;
    graphics::RenderWindow* window = m_opener.open(settings);
    if (window == nullptr)
        return nullptr;
    AttachWindow(*window, std::move(root));
    // AttachWindow returns nothing, so Find tells whether it worked. If not, the window just
    // opened is closed again and does not stay behind empty.
    if (Find(window) != nullptr)
        return window;
    m_opener.close(window);
    return nullptr;
}

// Without a close callback nothing happens, not even the detach.
void GuiHost::CloseWindow(SceneRoot const& root)
{
    graphics::RenderWindow* window = WindowFor(&root);
    if (window == nullptr || !m_opener.close)
        return;
    if (m_updating)
    {
        m_context->GetMutationQueue().Enqueue(
            [this, window]
            {
                // The window may have been detached, or the opener replaced, between queuing and
                // running, so both are checked again.
                if (Find(window) == nullptr)
                    return;
                DetachWindow(*window);
                if (m_opener.close)
                    m_opener.close(window);
            });
        return;
    }
    // Detaching comes first because it still reads the window's id and data, which may be gone
    // after the close callback.
    DetachWindow(*window);
    m_opener.close(window);
}

// Appends a pane, and later panes lie on top of earlier ones: TryWindow searches from the end. The
// window must already be attached, otherwise the call is ignored. A queued call goes through the
// same checks again when it runs.
void GuiHost::AddPane(graphics::RenderWindow& window, core::RefPtr<SceneRoot> root, core::Rectangle region,
                      StyleManager* styles)
{
    GuiWindowData* data = Find(&window);
    if (data == nullptr || !root)
        return;
    // A listener pumped by RouteInput may add panes: they join once the walk is over.
    if (m_updating)
    {
        graphics::RenderWindow* target = &window;
        m_context->GetMutationQueue().Enqueue([this, target, root, region, styles]
                                              { AddPane(*target, root, region, styles); });
        return;
    }
    core::UniquePtr<GuiWindowData::Pane> pane = core::MakeUnique<GuiWindowData::Pane>(m_allocator);
    pane->root = root;
    pane->region = region;
    pane->styles = styles;
    // The fit maps window units to pane pixels. At 2 pixels per unit, the region (200, 100, 800,
    // 600) gets origin (100, 50), target size 400 by 300 and content size 800 by 600, so a pointer
    // at unit (150, 100) lands on pane pixel (100, 100).
    core::Rectangle const area = AreaOf(window, region);
    core::Rectangle const units = InWindowUnits(window, area);
    core::ContentFit fit;
    fit.origin = {units.x, units.y};
    fit.targetSize = {units.width, units.height};
    fit.contentSize = {area.width, area.height};
    pane->surface = core::MakeUnique<shell::InputSurface>(m_allocator, m_shell.Input(), window.Window().Id(), fit);
    m_paneRouter->AddSurface(pane->surface.Get());
    pane->bridge = core::MakeUnique<GuiInputBridge>(m_allocator, root->GetEventDispatcher());
    pane->bridge->SetTextInputTarget(&window.Window());
    pane->bridge->SetCursorTarget(ShellMouse());
    pane->bridge->SetInputKindTracker(&m_inputKinds);
    root->GetEventDispatcher()->SetClipboard(m_clipboard.Get());
    // A content scale of 2 and a UI scale of 1.5 give a display scale of 3. The viewport below is
    // in pixels, not window units.
    root->SetDisplayScale(window.Window().ContentScale() * m_uiScale);
    root->SetViewportSize({area.width, area.height});
    data->panes.PushBack(std::move(pane));
    data->dirty = true;
}

// Only records the region and marks the window dirty; the surface's fit and the root's viewport
// are not touched here. It changes no list, so it need not be queued during an update.
void GuiHost::SetPaneRegion(SceneRoot const& root, core::Rectangle region)
{
    usize index = 0;
    Attached const* attached = AttachedOf(root, &index);
    if (attached == nullptr)
        return;
    GuiWindowData::Pane& pane = *attached->data->panes[index];
    if (SameRegion(pane.region, region))
        return;
    pane.region = region;
    attached->data->dirty = true;
}

void GuiHost::RemovePane(SceneRoot const& root)
{
    if (m_updating)
    {
        // Held so the root outlives the wait.
        core::RefPtr<SceneRoot> const held(const_cast<SceneRoot*>(&root));
        m_context->GetMutationQueue().Enqueue([this, held] { RemovePane(*held); });
        return;
    }
    for (Attached const& attached : m_windows)
    {
        core::Array<core::UniquePtr<GuiWindowData::Pane>>& panes = attached.data->panes;
        // Starts at 1: the window's first pane is the root it was attached with, which leaves only
        // through DetachWindow.
        for (usize i = 1; i < panes.Size(); ++i)
        {
            if (panes[i]->root.Get() != &root)
                continue;
            // The router and the text input are released before RemoveAt destroys the surface and
            // the bridge.
            m_paneRouter->RemoveSurface(panes[i]->surface.Get());
            panes[i]->bridge->SetTextInputTarget(nullptr);
            panes.RemoveAt(i);
            attached.data->dirty = true;
            return;
        }
    }
}

GuiWindowData::Pane* GuiHost::FindPane(SceneRoot const& root) const
{
    usize index = 0;
    Attached const* attached = AttachedOf(root, &index);
    return attached != nullptr ? attached->data->panes[index].Get() : nullptr;
}

GuiWindowData* GuiHost::FindData(SceneRoot const& root) const
{
    Attached const* attached = AttachedOf(root, nullptr);
    return attached != nullptr ? attached->data : nullptr;
}

// In window pixels. A root shown in no window gives an empty rectangle.
core::Rectangle GuiHost::PaneArea(SceneRoot const& root) const
{
    usize index = 0;
    Attached const* attached = AttachedOf(root, &index);
    if (attached == nullptr)
        return {};
    return AreaOf(*attached->window, attached->data->panes[index]->region);
}

u32 GuiHost::AddWindowEventListener(core::Function<void(SceneRoot&, shell::WindowEvent const&)> callback)
{
    u32 const id = m_nextListenerId++;
    // Allocated one by one, so a callback stays at its address if the list grows while it is
    // running.
    core::UniquePtr<WindowListener> listener = core::MakeUnique<WindowListener>(m_allocator);
    listener->id = id;
    listener->callback = std::move(callback);
    m_listeners.PushBack(std::move(listener));
    return id;
}

void GuiHost::RemoveWindowEventListener(u32 id)
{
    for (usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i]->id != id)
            continue;
        // Erasing now would shift the list under the delivery loop and could destroy the callback
        // that is making this call.
        if (m_delivering > 0)
            m_listeners[i]->id = 0; // erased once delivery is over; the running callback stays alive
        else
            m_listeners.RemoveAt(i);
        return;
    }
}

// Adding the same content twice has no effect. It starts unbound and unrouted, and the host keeps
// only a pointer, so call RemoveContent before destroying it.
void GuiHost::AddContent(IHostedContent& content)
{
    for (Hosted const& hosted : m_contents)
        if (hosted.content == &content)
            return;
    m_contents.PushBack(Hosted{&content, nullptr, false});
}

void GuiHost::Unbind(Hosted& hosted)
{
    if (hosted.boundWindow == nullptr)
        return;
    // The surface leaves the router before the content is told to let go of its window. Null and 0
    // in the next call are the unbind signal of IHostedContent.
    Route(hosted, false);
    hosted.content->Attach(m_graphics.Raw(), nullptr, m_shell.Input(), 0);
    hosted.boundWindow = nullptr;
}

void GuiHost::RemoveContent(IHostedContent& content)
{
    for (usize i = 0; i < m_contents.Size(); ++i)
    {
        if (m_contents[i].content != &content)
            continue;
        Unbind(m_contents[i]);
        m_contents.RemoveAt(i);
        return;
    }
}

bool GuiHost::Routes(IHostedContent const& content) const
{
    for (Hosted const& hosted : m_contents)
        if (hosted.content == &content)
            return hosted.routed;
    return false;
}

// Content without a surface is never routed. The flag keeps a surface from being added or removed
// twice, so callers may repeat a call with the same value.
void GuiHost::Route(Hosted& hosted, bool routed)
{
    shell::InputSurface* surface = hosted.content->Surface();
    if (surface == nullptr || hosted.routed == routed)
        return;
    if (routed)
        m_contentRouter->AddSurface(surface);
    else
        m_contentRouter->RemoveSurface(surface);
    hosted.routed = routed;
}

// Tests one window and finds the topmost pane under a screen point. local and out are written only
// on a hit. A point inside the window but outside its panes is a miss, and RootAt goes on to the
// next window.
bool GuiHost::TryWindow(Attached const& attached, core::Float2 screen, core::Float2* local, SceneRoot*& out) const
{
    shell::IWindow const& window = attached.window->Window();
    if (window.IsMinimized())
        return false;
    core::Float2 const ppu = PixelsPerUnit(window);
    // For a window at (100, 50) with 2 pixels per unit, the screen point (300, 150) becomes window
    // pixel (400, 200).
    core::Float2 const point{(screen.x - float(window.X())) * ppu.x, (screen.y - float(window.Y())) * ppu.y};
    // The lower bounds are written as negations so that NaN is rejected too.
    if (!(point.x >= 0.0f) || !(point.y >= 0.0f) || point.x >= float(window.PixelWidth()) ||
        point.y >= float(window.PixelHeight()))
        return false;
    core::Array<core::UniquePtr<GuiWindowData::Pane>> const& panes = attached.data->panes;
    // Runs backwards so the pane added last wins. The decrement sits in the condition because an
    // unsigned index can't go below zero.
    for (usize i = panes.Size(); i-- > 0;)
    {
        core::Rectangle const area = AreaOf(*attached.window, panes[i]->region);
        // Right and bottom edges are exclusive, so panes that share an edge don't both claim a
        // point on it.
        if (point.x >= area.x && point.y >= area.y && point.x < area.x + area.width &&
            point.y < area.y + area.height)
        {
            if (local != nullptr)
                *local = {point.x - area.x, point.y - area.y};
            out = panes[i]->root.Get();
            return true;
        }
    }
    return false;
}

// Windows in m_windowOrder are tried first, and an earlier entry wins where windows overlap. Ids
// that are no longer attached are skipped.
SceneRoot* GuiHost::RootAt(core::Float2 screen, core::Float2* local)
{
    if (!PlacesWindows())
        return nullptr;
    SceneRoot* found = nullptr;
    for (u32 id : m_windowOrder)
        if (Attached* attached = FindById(id); attached != nullptr && TryWindow(*attached, screen, local, found))
            return found;
    // Covers attached windows that m_windowOrder does not list.
    for (Attached const& attached : m_windows)
        if (TryWindow(attached, screen, local, found))
            return found;
    return nullptr;
}

// The reverse of TryWindow. With the window at (100, 50), 2 pixels per unit and a pane at (200,
// 100), the local point (200, 100) gives (400, 200) in window pixels and (300, 150) on screen.
bool GuiHost::ToScreen(SceneRoot const& root, core::Float2 local, core::Float2& screen) const
{
    if (!PlacesWindows())
        return false;
    usize index = 0;
    Attached const* attached = AttachedOf(root, &index);
    if (attached == nullptr)
        return false;
    shell::IWindow const& window = attached->window->Window();
    core::Rectangle const area = AreaOf(*attached->window, attached->data->panes[index]->region);
    core::Float2 const ppu = PixelsPerUnit(window);
    screen = {(local.x + area.x) / ppu.x + float(window.X()), (local.y + area.y) / ppu.y + float(window.Y())};
    return true;
}

// Lets GuiOffscreen use the baker even if no window has been attached. Once the baker is ready the
// arguments are ignored: it keeps the format and blend space it was first initialized with.
bool GuiHost::EnsureBaker(rhi::TextureFormat format, vg::renderer::VGBlendSpace blendSpace)
{
    if (!m_baker)
        return false;
    if (m_bakerReady)
        return true;
    m_bakerSetup.format = format;
    m_bakerSetup.blendSpace = blendSpace;
    if (m_baker->Initialize(m_bakerSetup) != 0)
        return false;
    m_bakerReady = true;
    m_context->SetPictureBaker(m_baker.Get());
    return true;
}

// The order matters: the media context must be set before the styles are applied, and layout runs
// on the styled tree. A null manager means the host's own, which roots share, so the media context
// is set again for each root.
void GuiHost::StyleAndLayOut(SceneRoot& root, StyleManager* styles)
{
    StyleManager& manager = styles != nullptr ? *styles : m_styles;
    manager.SetMediaContext(root.GetMediaContext());
    manager.ApplyTree(root);
    root.UpdateLayout();
}

// Fetches the shell's mouse anew and gives it to each pane's bridge; it is null if the shell has
// no input manager.
void GuiHost::ResetCursors()
{
    shell::IMouse* mouse = ShellMouse();
    for (Attached const& attached : m_windows)
        for (core::UniquePtr<GuiWindowData::Pane>& pane : attached.data->panes)
            pane->bridge->SetCursorTarget(mouse);
}

} // namespace foundation::gui
