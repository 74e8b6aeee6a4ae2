/*
 * Runs a GUI frame in two halves: Update takes in input, window events and layout, then
 * RenderWindow records one acquired window into its encoder. The halves meet in the dirty flag of
 * the window's data. Resizing, styling and redraw requests set it and drawing the panes clears it,
 * so a window left unmarked submits its previous batch again. Input is handled before the context
 * drains its queue, and panes are sized and contents placed only after that, so both see the
 * changes the queue made.
 */
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Graphics/GraphicsDevice.h"
#include "Foundation/Gui/Hosting/GuiHost.h"
#include "Foundation/Gui/Hosting/HostedContent.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Shell/InputBridge.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Rhi/Commands.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/Surface.h"
#include "Foundation/Shell/WindowManager.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Renderer/PassTargets.h"

namespace foundation::gui
{

void GuiHost::Update(float seconds)
{
    {
        profiler::ScopedProfile const input("GUI.Input");
        {
            profiler::ScopedProfile const scope("GUI.Input.Kind");
            input::ShellInputSource source(m_shell.Input());
            m_inputKinds.Update(source);
        }
        {
            profiler::ScopedProfile const scope("GUI.Input.Router");
            m_paneRouter->Update();
        }
        {
            profiler::ScopedProfile const scope("GUI.Input.WindowEvents");
            ReportWindowEvents();
        }
        {
            profiler::ScopedProfile const scope("GUI.Input.Route");
            // Set only around RouteInput, whose loops hold references to panes that an immediate
            // change to the pane list could invalidate.
            m_updating = true;
            RouteInput();
            m_updating = false;
        }
    }
    {
        // Window and pane changes deferred while routing run as the queue drains.
        profiler::ScopedProfile const scope("GUI.Context");
        // Seconds become whole nanoseconds, 0.5 giving 500000000; the product is taken in double
        // because a float would lose the low digits.
        m_context->Update(core::Duration(static_cast<core::i64>(static_cast<double>(seconds) * 1e9)));
    }
    {
        profiler::ScopedProfile const scope("GUI.Panes");
        SizePanes();
        PlaceContents();
        // Checked after sizing and placing, so redraws those steps cause count for this frame. One
        // pane is enough to mark the whole window, since its panes share one batch.
        for (Attached const& attached : m_windows)
            for (core::UniquePtr<GuiWindowData::Pane> const& pane : attached.data->panes)
                if (pane->root->NeedsRedraw())
                    attached.data->dirty = true;
    }
    m_bakedThisFrame = false;
}

void GuiHost::SizePanes()
{
    // Display scale is the window's content scale times the user's: 1.5 and 2.0 lay the panes out
    // at 3.0.
    for (Attached const& attached : m_windows)
        SizePanes(*attached.data, *attached.window, attached.window->Window().ContentScale() * m_uiScale);
}

// Gives all panes their scale and viewport first and styles them in a second pass, so handlers run
// by styling find no pane with an old size. The result reports viewport changes only; a pane that
// merely needs a frame marks the data dirty but still returns false.
bool GuiHost::SizePanes(GuiWindowData& data, graphics::RenderWindow& window, float displayScale)
{
    bool changed = false;
    for (core::UniquePtr<GuiWindowData::Pane>& pane : data.panes)
    {
        core::Rectangle const area = AreaOf(window, pane->region);
        core::Float2 const size{area.width, area.height};
        SceneRoot& root = *pane->root;
        if (root.GetDisplayScale() != displayScale)
            root.SetDisplayScale(displayScale);
        core::Float2 const viewport = root.GetViewportSize();
        if (viewport.x != size.x || viewport.y != size.y)
        {
            root.SetViewportSize(size);
            data.dirty = true;
            changed = true;
        }
    }
    // Goes by index and reads the size again each round, because a handler run by styling may
    // change the array.
    for (usize i = 0; i < data.panes.Size(); ++i)
    {
        // Held: styling may run handlers that drop the pane.
        core::RefPtr<SceneRoot> const root = data.panes[i]->root;
        StyleAndLayOut(*root, data.panes[i]->styles);
        if (root->NeedsFrame())
            data.dirty = true;
    }
    return changed;
}

// Sends pointer input to one window and key input to another, which may differ: the pointer
// follows capture or hover, keys follow focus. Without an input manager or windows it returns
// early and leaves dropped files undrained.
void GuiHost::RouteInput()
{
    shell::IInputManager* input = m_shell.Input();
    if (input == nullptr || m_windows.IsEmpty())
        return;
    shell::IMouse* mouse = input->Mouse();
    bool anyDown = false;
    if (mouse != nullptr)
    {
        anyDown = mouse->IsButtonDown(shell::MouseButton::Left) || mouse->IsButtonDown(shell::MouseButton::Right) ||
                  mouse->IsButtonDown(shell::MouseButton::Middle);
        // Called each frame with the current state, so the capture ends in the same frame the last
        // of the three buttons is seen up.
        mouse->SetGlobalCapture(anyDown);
    }

    // Copies: a handler may attach windows while panes are pumped.
    Attached pointerWindow;
    // The window where a press began comes first, so a drag keeps its target outside that window.
    // If its id is no longer found, the hovered window takes over; a sole window gets the pointer
    // even when no hovered window is found.
    if (Attached* captured = FindById(m_captureWindow))
        pointerWindow = *captured;
    else if (Attached* hovered = FindById(input->HoverWindow()))
        pointerWindow = *hovered;
    else if (m_windows.Size() == 1)
        pointerWindow = m_windows[0];
    if (pointerWindow.window != nullptr)
    {
        shell::IWindow& window = pointerWindow.window->Window();
        core::Float2 const ppu = PixelsPerUnit(window);
        core::Array<core::UniquePtr<GuiWindowData::Pane>>& panes = pointerWindow.data->panes;
        for (usize i = 0; i < panes.Size(); ++i)
        {
            GuiWindowData::Pane& pane = *panes[i];
            core::Rectangle const area = AreaOf(*pointerWindow.window, pane.region);
            // The region is in window units while the content size below stays in pixels. With 2
            // pixels per unit, an 800 by 600 pixel area becomes a 400 by 300 region.
            pane.surface->SetRegion(
                core::Rectangle(area.x / ppu.x, area.y / ppu.y, area.width / ppu.x, area.height / ppu.y));
            pane.surface->SetWindowSize({float(window.Width()), float(window.Height())});
            pane.surface->SetContentSize({area.width, area.height});
            if (m_pointerFilter && m_pointerFilter(*pane.root, *pane.surface))
                continue;
            pane.bridge->PumpFromSurface(*pane.surface);
        }
    }
    // Runs after the panes were pumped: in the frame of the release the captured window is still
    // the target and gets that release, and only then is the capture dropped. With a button held,
    // the first window found is kept until all are up.
    if (!anyDown)
        m_captureWindow = 0;
    else if (m_captureWindow == 0 && pointerWindow.window != nullptr)
        m_captureWindow = pointerWindow.window->Window().Id();

    Attached keyWindow;
    if (Attached* focused = FindById(input->FocusedWindow()))
        keyWindow = *focused;
    else if (!m_windows.IsEmpty())
        keyWindow = m_windows[0];
    if (keyWindow.data != nullptr && !keyWindow.data->panes.IsEmpty())
    {
        core::Array<core::UniquePtr<GuiWindowData::Pane>>& panes = keyWindow.data->panes;
        usize keyPane = 0;
        // Pane 0 takes the keys unless another pane's surface has focus; if several do, the last
        // one wins.
        for (usize i = 1; i < panes.Size(); ++i)
            if (panes[i]->surface->Focused())
                keyPane = i;
        GuiInputBridge& bridge = *panes[keyPane]->bridge;
        // Only keys, text and gamepad events are passed on here; pointer input has already reached
        // the bridges through the pane surfaces.
        for (shell::InputEvent const& event : input->Events())
        {
            switch (event.kind)
            {
            case shell::InputEventKind::KeyDown:
            case shell::InputEventKind::KeyUp:
            case shell::InputEventKind::TextInput:
            case shell::InputEventKind::GamepadButtonDown:
            case shell::InputEventKind::GamepadButtonUp:
            case shell::InputEventKind::GamepadAxisMotion:
                bridge.Dispatch(event);
                break;
            default:
                break;
            }
        }
    }

    core::Array<shell::DroppedFile> drops(m_allocator);
    m_shell.DrainDroppedFiles(drops);
    if (m_dropObserver)
        for (shell::DroppedFile const& drop : drops)
            m_dropObserver(drop);
    if (drops.IsEmpty())
        return;
    // Each window's own root is handed the full list together with its window id; other panes get
    // no drops. The entry is copied and the size read again because a drop handler may change the
    // window list.
    for (usize i = 0; i < m_windows.Size(); ++i)
    {
        Attached const attached = m_windows[i];
        if (!attached.data->panes.IsEmpty())
            attached.data->panes[0]->bridge->DispatchFileDrops(drops, attached.window->Window().Id());
    }
}

// Passes each event of an attached window to the listeners with the root of pane 0. Events for
// unknown windows, or for windows without panes, are skipped.
void GuiHost::ReportWindowEvents()
{
    shell::IWindowManager* manager = m_shell.WindowManager();
    if (manager == nullptr)
        return;
    for (shell::WindowEvent const& event : manager->Events())
    {
        if (event.window == 0)
            continue;
        Attached* attached = FindById(event.window);
        if (attached == nullptr || attached->data->panes.IsEmpty())
            continue;
        if (event.kind == shell::WindowEventKind::FocusGained)
        {
            // Keeps the most recently focused window first, without duplicates: with order 3, 5,
            // 7, focus on 5 gives 5, 3, 7.
            for (usize k = 0; k < m_windowOrder.Size(); ++k)
                if (m_windowOrder[k] == event.window)
                {
                    m_windowOrder.RemoveAt(k);
                    break;
                }
            m_windowOrder.Insert(0, event.window);
        }
        // Holding the root keeps it alive if a listener closes the window; the attached entry is
        // not read again after this.
        core::RefPtr<SceneRoot> const root = attached->data->panes[0]->root;
        ++m_delivering;
        // The size is read on each round, so a listener added by a callback also gets this event.
        // Id 0 marks an entry that is dead but still in the array.
        for (usize i = 0; i < m_listeners.Size(); ++i)
            if (WindowListener* const listener = m_listeners[i].Get(); listener->id != 0)
                listener->callback(*root, event);
        --m_delivering;
        // Dead entries go only when the outermost delivery ends; removing them in a nested one
        // would shift the indices of the loops still running. Walking backwards keeps the entries
        // yet to be visited in place.
        if (m_delivering == 0)
            for (usize i = m_listeners.Size(); i-- > 0;)
                if (m_listeners[i]->id == 0)
                    m_listeners.RemoveAt(i);
    }
}

// Follows each content's anchor to the window that shows it now. An anchor that is missing, or
// outside all attached panes, leaves the content unbound.
void GuiHost::PlaceContents()
{
    for (usize c = 0; c < m_contents.Size(); ++c)
    {
        Hosted& hosted = m_contents[c];
        Node* anchor = hosted.content->Anchor();
        SceneRoot* root = anchor != nullptr ? anchor->GetSceneRoot() : nullptr;
        usize paneIndex = 0;
        Attached const* attached = root != nullptr ? AttachedOf(*root, &paneIndex) : nullptr;
        graphics::RenderWindow* window = attached != nullptr ? attached->window : nullptr;
        if (hosted.boundWindow != window)
        {
            // The old binding is undone before the new one is made, so a content moving between
            // windows is never attached to both.
            Unbind(hosted);
            if (window != nullptr)
            {
                hosted.content->Attach(m_graphics.Raw(), &attached->data->renderer, m_shell.Input(),
                                       window->Window().Id());
                hosted.boundWindow = window;
            }
        }
        if (window == nullptr)
            continue;
        // The anchor cannot be null here, since a window is found only through its root. A hidden
        // content stays bound, and so needs no new attach when shown again, but it is neither
        // routed nor placed.
        bool const visible = anchor->IsTreeVisible();
        Route(hosted, visible);
        if (!visible)
            continue;
        // The pane's origin: its region's, or the window's for a whole-window pane.
        core::Rectangle const area = AreaOf(*window, attached->data->panes[paneIndex]->region);
        Rect const bounds = anchor->GetScreenBounds();
        // Anchor bounds are relative to the pane: bounds at 10, 20 in a pane at 100, 50 land at
        // 110, 70 in the window.
        core::Rectangle const pixels(area.x + bounds.x, area.y + bounds.y, bounds.width, bounds.height);
        shell::IWindow& os = window->Window();
        hosted.content->Place(pixels, InWindowUnits(*window, pixels), {float(os.Width()), float(os.Height())});
    }
    // Comes last so that the router works with the placements just made.
    m_contentRouter->Update();
}

core::Color GuiHost::ClearFor(bool alternateView) const
{
    if (alternateView)
        return m_clearColor;
    // An sRGB view encodes what is written to it, so it needs linear values; the alternate view
    // takes the colour as it was set.
    return core::SrgbToLinear(m_clearColor);
}

void GuiHost::RetireTargets(GuiWindowData& data)
{
    // Targets retired with a count of 2 drop to 1 in the window's next rendered frame and are
    // freed in the one after. Going backwards lets RemoveAt shift only entries already handled.
    for (usize i = data.retired.Size(); i-- > 0;)
    {
        if (data.retired[i].framesLeft <= 1)
            data.retired.RemoveAt(i);
        else
            --data.retired[i].framesLeft;
    }
}

vg::renderer::VGPassTargets* GuiHost::PassTargetsFor(graphics::RenderWindow const* window) const
{
    GuiWindowData* data = Find(window);
    // Null also while the targets could not be created, not only for unknown windows or those
    // drawn without them.
    return data != nullptr && data->hasTargets ? data->targets.Get() : nullptr;
}

usize GuiHost::RetiredTargetsFor(graphics::RenderWindow const* window) const
{
    GuiWindowData* data = Find(window);
    return data != nullptr ? data->retired.Size() : 0;
}

vg::renderer::VGRenderer* GuiHost::RendererFor(graphics::RenderWindow const* window) const
{
    GuiWindowData* data = Find(window);
    return data != nullptr ? &data->renderer : nullptr;
}

// Rebuilds the batch if needed, then records in a fixed order: bakes, hosted contents, layers and
// last the window's own pass. The earlier work must be recorded before that pass opens, as render
// passes do not nest.
void GuiHost::RenderWindow(graphics::FrameContext& frame)
{
    if (!frame.valid || frame.encoder == nullptr || frame.window == nullptr)
        return;
    GuiWindowData* found = Find(frame.window);
    if (found == nullptr)
        return;
    GuiWindowData& data = *found;
    graphics::RenderWindow& window = *frame.window;
    rhi::CommandEncoder& encoder = *frame.encoder;
    int const slot = static_cast<int>(frame.frameIndex);
    vg::VGContext& vg = *data.context;

    if (data.dirty)
    {
        vg.Clear();
        DrawContext overlay(vg, 1.0f);
        for (usize i = 0; i < data.panes.Size(); ++i)
        {
            // Held so that the root outlives its own drawing even if the pane is dropped
            // meanwhile.
            core::RefPtr<SceneRoot> const root = data.panes[i]->root;
            core::Rectangle const area = AreaOf(window, data.panes[i]->region);
            vg.PushState();
            vg.Translate(area.x, area.y);
            DrawContext draw(vg, 1.0f);
            root->DrawFrame(draw);
            vg.PopState();
        }
        if (m_overlay)
            m_overlay(window, overlay);
        data.dirty = false;
        ++m_framesDrawn;
    }
    else
        ++m_framesReused;

    // The first window rendered after an Update records the bakes for all windows; the flag stops
    // the others from repeating them.
    if (m_bakerReady && !m_bakedThisFrame)
    {
        m_baker->Record(encoder, slot);
        m_bakedThisFrame = true;
    }
    {
        profiler::ScopedProfile const scope("GUI.Hosted");
        for (usize c = 0; c < m_contents.Size(); ++c)
        {
            Hosted const hosted = m_contents[c];
            Node* anchor = hosted.content->Anchor();
            // The anchor is checked again because it may have been hidden or removed since the
            // contents were placed.
            if (hosted.boundWindow == &window && anchor != nullptr && anchor->IsTreeVisible())
                hosted.content->Record(encoder, frame.frameIndex);
        }
    }

    // The logged size starts at 0 by 0, so the first frame is logged, and after that only frames
    // whose size changed.
    if (frame.width != data.loggedWidth || frame.height != data.loggedHeight)
    {
        data.loggedWidth = frame.width;
        data.loggedHeight = frame.height;
        shell::IWindow& os = window.Window();
        rhi::SwapChain* swap = window.Swap();
        SceneRoot* root = data.Root();
        core::Float2 const viewport = root != nullptr ? root->GetViewportSize() : core::Float2{0.0f, 0.0f};
        core::Float2 const size = root != nullptr ? root->GetSize() : core::Float2{0.0f, 0.0f};
        float const scale = root != nullptr ? root->GetDisplayScale() : 0.0f;
        core::Logf(core::LogLevel::Info, u8"GUI",
                   u8"window {}: {}x{} units, {}x{} pixels, content scale {}; frame {}x{}; swapchain {}x{}; root "
                   u8"viewport {}x{}, size {}x{}, display scale {}",
                   os.Id(), os.Width(), os.Height(), os.PixelWidth(), os.PixelHeight(), os.ContentScale(),
                   frame.width, frame.height, swap != nullptr ? swap->Width() : 0u,
                   swap != nullptr ? swap->Height() : 0u, viewport.x, viewport.y, size.x, size.y, scale);
    }

    data.renderer.BeginFrame(slot);
    vg::renderer::VGRenderSlice slice;
    {
        profiler::ScopedProfile const scope("GUI.Prepare");
        // The slice describes this frame's prepared batch; the layers and the final pass must both
        // use it with the same slot.
        slice = data.renderer.Prepare(vg.GetBatch(), slot, frame.width, frame.height);
    }
    {
        profiler::ScopedProfile const scope("GUI.Layers");
        data.renderer.RenderLayers(encoder, slot, slice);
    }
    profiler::ScopedProfile const scope("GUI.Encode");
    rhi::TextureView* view = data.alternateView ? frame.backbufferAlternateView : frame.backbufferView;
    core::Color const c = ClearFor(data.alternateView);
    rhi::ClearColor const clear{c.r, c.g, c.b, c.a};
    // Counts down before new targets are retired below, so those keep their full count through
    // this frame.
    RetireTargets(data);
    if (data.hasTargets && (!data.targets || !data.targets->Matches(frame.width, frame.height)))
    {
        // Frames still in flight may be using the old targets, so they are kept for that many
        // frames instead of being freed on a resize.
        if (data.targets)
            data.retired.PushBack(GuiWindowData::RetiredTargets{std::move(data.targets), m_graphics.FramesInFlight()});
        data.targets = core::MakeUnique<vg::renderer::VGPassTargets>(m_allocator);
        data.targets->Configure(*m_graphics.Raw(), kTargetSamples);
        // On failure the pointer goes back to null, which makes the next frame try again.
        if (!data.targets->IsValid() || !data.targets->Create(data.format, frame.width, frame.height))
            data.targets.Reset();
    }
    if (data.targets && data.targets->Matches(frame.width, frame.height))
    {
        rhi::RenderPassDesc const desc = data.targets->BeginPass(encoder, view, clear, u8"GUI");
        if (rhi::RenderPassEncoder* pass = encoder.BeginRenderPass(desc))
        {
            data.renderer.Render(*pass, frame.width, frame.height, slot, slice);
            pass->End();
        }
        // The backbuffer pass was not opened on this path, so there is none to end.
        return;
    }
    if (rhi::RenderPassEncoder* pass = frame.BeginBackbufferPass(clear, view))
    {
        // A renderer made for multisampled targets cannot draw here: the
        // window only clears and is drawn again once targets exist.
        if (data.hasTargets)
            data.dirty = true;
        else
            data.renderer.Render(*pass, frame.width, frame.height, slot, slice);
    }
    frame.EndBackbufferPass();
}

} // namespace foundation::gui
