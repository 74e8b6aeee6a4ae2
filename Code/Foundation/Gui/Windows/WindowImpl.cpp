// In-GUI windows: the title bar drag, the grip resize, the height fit, the
// part styles, and opening and closing in place or as a modal popup.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Commands.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Widgets/Label.h"
#include "Foundation/Gui/Windows/Window.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Path.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// Shared by the close cross and the grip lines so both get round ends and joins; the caller picks
// only the width.
vg::StrokeStyle WindowRoundStroke(f32 width)
{
    vg::StrokeStyle style;
    style.width = width;
    style.cap = vg::VGLineCap::Round;
    style.join = vg::VGLineJoin::Round;
    style.miterLimit = 4.0f;
    return style;
}

} // namespace

// ---- Type records ----

core::TypeInfo const& DragHandle::StaticType()
{
    // The record is built once, on the first call, and stays valid as a function static. Asking
    // for the base's StaticType() inside the lambda makes sure the base record exists first.
    static core::TypeData const data = []
    {
        core::TypeBuilder<DragHandle> builder("DragHandle", "rtti::gui", &UIWidget::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& WindowCloseButton::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<WindowCloseButton> builder("WindowCloseButton", "rtti::gui", &ButtonBase::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& WindowGrip::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<WindowGrip> builder("WindowGrip", "rtti::gui", &DragHandle::StaticType());
        return builder.Build();
    }();
    return data.info;
}

core::TypeInfo const& Window::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Window> builder("Window", "rtti::gui", &UIWidget::StaticType());
        builder.Attribute("accessRole", core::String(u8"window"));
        // Window is the one type here given a creator; its parts are made directly by the
        // constructor.
        builder.creator = core::TypeBuilder<Window>::Creator();
        builder.AccessorProperty<&Window::GetTitle, &Window::SetTitle>("title")
            .PropAttribute("access", core::String(u8"name"))
            .PropAttribute("css", core::String(u8"title"));
        builder.AccessorProperty<&Window::IsClosable, &Window::SetClosable>("closable")
            .PropAttribute("css", core::String(u8"closable"));
        builder.AccessorProperty<&Window::IsResizable, &Window::SetResizable>("resizable")
            .PropAttribute("css", core::String(u8"resizable"));
        builder.Method<&Window::OpenInPlace>("open");
        builder.Method<&Window::OpenModalOver>("openModal");
        builder.Method<&Window::Close>("close");
        builder.Method<&Window::IsOpen>("isOpen");
        builder.Method<&ElementCast<Window>, Window, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// ---- DragHandle ----

DragHandle::~DragHandle() = default;

// A press of any button is stopped here and reported to m_onPress, but only the left one starts a
// drag, and only while m_dragsItself is set.
void DragHandle::OnMouseDown(MouseEvent const& event)
{
    event.m_stopped = true;
    // The press callback runs outside code that may drop the last reference to this handle, and
    // members are still read and written after it returns.
    core::RefPtr<Node> const hold = PinWhileLive();
    if (m_onPress)
        m_onPress();
    if (event.m_button == MouseButton::Left && m_dragsItself)
    {
        m_pressed = true;
        m_moved = false;
        m_lastPointer = event.m_position;
    }
}

// Each delta is measured from the previous event, not from the press, so receivers must add them
// up: pointer x at 100, 104, 103 reports +4, then -1.
void DragHandle::OnMouseMove(MouseEvent const& event)
{
    if (!m_pressed)
        return;
    core::Float2 const delta(event.m_position.x - m_lastPointer.x, event.m_position.y - m_lastPointer.y);
    // Stored before the callback runs, so the same movement is not counted again if the callback
    // leads to another move event.
    m_lastPointer = event.m_position;
    if (delta.x != 0.0f || delta.y != 0.0f)
        m_moved = true;
    if (m_onDrag)
        m_onDrag(delta);
}

void DragHandle::LetGo()
{
    // Read before the flags are cleared. A press without movement ends silently, so a plain click
    // on the title bar does not count as arranging the window. Clearing first also means the
    // callback already finds the drag ended.
    bool const released = m_pressed && m_moved;
    m_pressed = false;
    m_moved = false;
    if (released && m_onRelease)
        m_onRelease();
}

void DragHandle::OnMouseUp(MouseEvent const&)
{
    LetGo();
}

void DragHandle::OnPointerCancel(MouseEvent const&)
{
    LetGo();
}

// ---- WindowCloseButton ----

WindowCloseButton::WindowCloseButton()
{
    SetTag(u8"close");
    SetTabFocusable(false);
}

WindowCloseButton::~WindowCloseButton() = default;

// The button sits inside the title bar, so a left press is stopped here to keep it from starting a
// window drag as well.
void WindowCloseButton::OnMouseDown(MouseEvent const& event)
{
    if (event.m_button == MouseButton::Left)
        event.m_stopped = true;
}

// The cross fills the largest square centred inside border and padding: a free area of 20 by 12
// gives r = 6 and a cross 12 wide and 12 high. If the padding is larger than the button, the sizes
// are held at 0 and the cross shrinks to a point.
void WindowCloseButton::OnDraw(DrawContext& ctx, Rect const& rect)
{
    ButtonBase::OnDraw(ctx, rect);
    Thickness const padding = GetPadding();
    Thickness const border = GetBorderThickness();
    f32 const x = rect.x + padding.left + border.left;
    f32 const y = rect.y + padding.top + border.top;
    f32 const w = core::Max(rect.width - padding.left - padding.right - border.left - border.right, 0.0f);
    f32 const h = core::Max(rect.height - padding.top - padding.bottom - border.top - border.bottom, 0.0f);
    f32 const r = core::Min(w, h) * 0.5f;
    f32 const cx = x + w * 0.5f;
    f32 const cy = y + h * 0.5f;
    vg::PathBuilder path;
    path.MoveTo(cx - r, cy - r);
    path.LineTo(cx + r, cy + r);
    path.MoveTo(cx + r, cy - r);
    path.LineTo(cx - r, cy + r);
    ctx.VG().StrokePath(path.ToPath(), GetTextColor(), WindowRoundStroke(1.5f), core::Span<float const>(), true);
}

// ---- WindowGrip ----

WindowGrip::WindowGrip()
{
    SetTag(u8"grip");
}

WindowGrip::~WindowGrip() = default;

void WindowGrip::SetLineColor(core::Color color)
{
    m_lineColor = color;
    Invalidate();
}

// Three parallel diagonals cut across the corner, 4 units apart. For d = 7 the line runs from (r -
// 3, b - 7) to (r - 7, b - 3). The distances are fixed and do not grow with the grip; in
// right-to-left layout the lines are mirrored into the left corner.
void WindowGrip::OnDraw(DrawContext& ctx, Rect const& rect)
{
    DragHandle::OnDraw(ctx, rect);
    f32 const r = rect.x + rect.width;
    f32 const b = rect.y + rect.height;
    bool const rtl = IsRightToLeft();
    vg::PathBuilder path;
    for (f32 const d : {7.0f, 11.0f, 15.0f})
    {
        if (rtl)
        {
            path.MoveTo(rect.x + 3.0f, b - d);
            path.LineTo(rect.x + d, b - 3.0f);
        }
        else
        {
            path.MoveTo(r - 3.0f, b - d);
            path.LineTo(r - d, b - 3.0f);
        }
    }
    ctx.VG().StrokePath(path.ToPath(), m_lineColor, WindowRoundStroke(1.2f), core::Span<float const>(), true);
}

// ---- Window ----

Window::Window()
{
    SetTag(u8"window");
    SetClipChildren(true);
    NodeBox body;
    body.background = m_bodyColor;
    SetBox(body, false);
    core::IAllocator& allocator = core::DefaultAllocator();

    m_titleBar = core::MakeRef<DragHandle>(allocator);
    m_titleBar->SetTag(u8"titlebar");
    {
        StyleWriteScope const scope(*m_titleBar);
        LayoutStyle layout = m_titleBar->GetLayoutStyle();
        layout.flexDirection = Direction::Row;
        layout.alignItems = Align::Center;
        layout.columnGap = 6.0f;
        m_titleBar->SetLayoutStyle(layout);
        m_titleBar->SetPadding(Thickness{8.0f, 0.0f, 8.0f, 0.0f});
    }
    m_titleBar->SetOnDrag([this](core::Float2 delta)
                          { SetPosition(core::Float2(GetPosition().x + delta.x, GetPosition().y + delta.y)); });
    // Raising happens on every press, even without a drag, while m_onRelease below fires only
    // after real movement.
    m_titleBar->SetOnPress([this] { ToFront(); });
    m_titleBar->SetOnRelease([this] { UserArranged(); });
    AddChild(m_titleBar.Get());

    m_title = core::MakeRef<Label>(allocator);
    {
        StyleWriteScope const scope(*m_title);
        m_title->SetTextAlignment(TextHAlign::Start, TextVAlign::Middle);
        // Presses on the title text must reach the title bar beneath it, or the window could not
        // be dragged by its title.
        m_title->SetHitTestVisible(false);
        LayoutStyle layout = m_title->GetLayoutStyle();
        // The title takes all spare width in the row, which pushes the close button to the far
        // end.
        layout.flexGrow = 1.0f;
        m_title->SetLayoutStyle(layout);
    }
    m_titleBar->AddChild(m_title.Get());

    m_closeButton = core::MakeRef<WindowCloseButton>(allocator);
    // The click goes through RequestClose(), as the back command does, instead of calling Close()
    // directly.
    m_closeButton->SetOnClick([this] { RequestClose(); });
    m_titleBar->AddChild(m_closeButton.Get());

    m_content = core::MakeRef<UIWidget>(allocator);
    m_content->SetClipChildren(true);
    AddChild(m_content.Get());

    m_grip = core::MakeRef<WindowGrip>(allocator);
    m_grip->SetOnDrag([this](core::Float2 delta) { ResizeBy(delta); });
    m_grip->SetOnPress([this] { ToFront(); });
    m_grip->SetOnRelease([this] { UserArranged(); });
    m_grip->SetCursor(Cursor::NwseResize);
    // Added after the content so that it lies on top of it; Relayout() restores this order when
    // later children are added.
    AddChild(m_grip.Get());

    // Must come last: it writes to both the title bar and the grip, so they have to exist already.
    RefreshPartNodes();
}

Window::~Window() = default;

void Window::SetTitle(core::StringView title)
{
    m_title->SetText(title);
}

core::StringView Window::GetTitle() const
{
    return m_title->GetText();
}

// The fit itself happens in OnLayout(), hence the request. Switching it off leaves the window at
// its last fitted height.
void Window::SetFitsHeightToContent(bool fits)
{
    m_fitsHeight = fits;
    RequestLayout();
}

void Window::SetClosable(bool closable)
{
    m_closable = closable;
    m_closeButton->SetDisplayed(closable);
}

void Window::SetResizable(bool resizable)
{
    m_resizable = resizable;
    m_grip->SetDisplayed(resizable);
}

void Window::SetTitleBarHeight(f32 height)
{
    m_titleBarHeight = core::Max(height, 1.0f);
    Relayout();
}

// While a style supplies the box, the colour is only remembered, so the style's background is not
// overwritten.
void Window::SetBodyColor(core::Color color)
{
    m_bodyColor = color;
    if (IsBoxFromStyle())
        return;
    NodeBox body;
    body.background = color;
    SetBox(body, false);
}

void Window::SetTitleColor(core::Color color)
{
    m_titleColor = color;
    RefreshPartNodes();
}

// Places the parts by hand from the window's size. At 300 by 200 with a 30 high bar and a grip of
// 16, the content gets (0, 30, 300, 170) and the grip (284, 184, 16, 16), or x = 0 in
// right-to-left layout. A window lower than its bar gives the content height 0.
void Window::Relayout()
{
    f32 const w = GetWidth();
    f32 const h = GetHeight();
    f32 const t = m_titleBarHeight;
    f32 const g = m_gripSize;
    bool const rtl = IsRightToLeft();
    m_titleBar->Arrange(Rect(0.0f, 0.0f, w, t));
    m_content->Arrange(Rect(0.0f, t, w, core::Max(h - t, 0.0f)));
    m_grip->Arrange(Rect(rtl ? 0.0f : w - g, h - g, g, g));
    m_grip->SetCursor(rtl ? Cursor::NeswResize : Cursor::NwseResize);
    if (GetChildAt(ChildCount() - 1) != m_grip.Get())
        m_grip->ToFront();
}

void Window::OnLayout()
{
    // The fit goes first because Relayout() reads the size that it sets.
    if (m_fitsHeight)
        FitHeight();
    Relayout();
}

// Measures the content at the current width with practically no height limit, then grows or
// shrinks the window around its vertical centre. With h = 200, content 250 and bar 30, needed is
// 280 and y moves by (200 - 280) / 2 = -40.
void Window::FitHeight()
{
    f32 const w = GetWidth();
    f32 const h = GetHeight();
    LayoutConstraints constraints;
    constraints.min = core::Float2(w, 0.0f);
    constraints.max = core::Float2(w, 1e30f);
    constraints.fixedWidth = true;
    core::Float2 const measured = m_content->Measure(constraints);
    f32 const needed = measured.y + m_titleBarHeight;
    // Differences up to half a unit are ignored, so rounding does not resize the window again on
    // each layout.
    if (std::fabs(needed - h) <= 0.5f)
        return;
    SetPosition(core::Float2(GetPosition().x, GetPosition().y + (h - needed) * 0.5f));
    SetSize(core::Float2(w, needed));
}

// Only the node's size is used, so the position is relative to its top left corner. It turns
// negative when the window is larger than the node.
void Window::CenterIn(Node const& node)
{
    SetPosition(core::Float2((node.GetWidth() - GetWidth()) * 0.5f, (node.GetHeight() - GetHeight()) * 0.5f));
}

void Window::ResizeBy(core::Float2 delta)
{
    f32 const w = GetWidth();
    f32 const h = GetHeight();
    f32 width = 0.0f;
    if (IsRightToLeft())
    {
        // The grip is on the left here, so dragging left widens the window and the right edge must
        // stay put. From w = 300, delta.x = -10 gives 310 and x moves by -10. The shift uses the
        // clamped width, so the window stops moving once the minimum is reached.
        width = core::Max(w - delta.x, m_minSize.x);
        if (width != w)
            SetPosition(core::Float2(GetPosition().x + w - width, GetPosition().y));
    }
    else
        width = core::Max(w + delta.x, m_minSize.x);
    f32 const height = core::Max(h + delta.y, m_minSize.y);
    SetSize(core::Float2(width, height));
}

void Window::UserArranged()
{
    if (m_onUserArranged)
        m_onUserArranged();
}

void Window::CollectStyleParts(core::Array<core::String>& parts) const
{
    parts.PushBack(core::String(u8"title"));
    parts.PushBack(core::String(u8"grip"));
}

void Window::OnPartStyleChange(core::StringView part)
{
    if (part == core::StringView(u8"title") || part == core::StringView(u8"grip"))
        RefreshPartNodes();
}

// Builds both parts anew from the window's own colours with the part styles on top, so a style
// that goes away falls back to m_titleColor or m_gripColor.
void Window::RefreshPartNodes()
{
    PartStyle const& title = GetPartStyle(u8"title");
    PartStyle const& grip = GetPartStyle(u8"grip");
    NodeBox base;
    base.background = m_titleColor;
    m_titleBar->SetBox(title.Over(base), false);
    m_grip->SetLineColor(grip.colorSet ? grip.color : m_gripColor);
    {
        StyleWriteScope const scope(*m_titleBar);
        m_titleBar->SetAlpha(title.opacity);
    }
    StyleWriteScope const scope(*m_grip);
    m_grip->SetAlpha(grip.opacity);
}

void Window::OnTextStyleChange()
{
    ShareTextStyle(*m_title, false);
}

// ---- Opening and closing ----

bool Window::Refuses(Node& host) const
{
    // Opening over itself or over one of its own descendants would make the tree loop. A window
    // that is already open refuses too, so it is not centred or registered a second time.
    return &host == this || IsAncestorOrSelf(host) || m_open;
}

void Window::OpenInternal(Node& host, bool modal)
{
    if (Refuses(host))
        return;
    core::RefPtr<Node> const hold = PinWhileLive();
    // A modal request whose host has no dispatcher falls back to opening in place, with m_modal
    // false.
    EventDispatcher* const dispatcher = modal ? host.GetEventDispatcher() : nullptr;
    if (dispatcher == nullptr)
    {
        m_modal = false;
        if (GetParent() != &host)
            host.AddChild(this);
        CenterIn(host);
        ToFront();
        m_open = true;
        return;
    }
    // Asked before any state changes, so a refused window stays closed and needs no undoing.
    if (!dispatcher->AllowsModal(*this))
    {
        OnModalRefused();
        return;
    }
    // Both flags are set before OpenPopup(), so code run while opening sees the window as open,
    // and a close during that time is not overwritten afterwards.
    m_open = true;
    m_modal = true;
    Node* root = host.GetRootNode();
    if (root == nullptr)
        root = &host;
    CenterIn(*root);
    // The handler id is kept so that Closed() can remove it; 0 means none is registered.
    if (AnswersBack())
        m_backHandler = OnCommand(
            u8"back", [this](CommandEvent&) { RequestClose(); }, CommandPhase::Bubble);
    PopupOptions options;
    options.kind = PopupKind::Manual;
    options.modal = true;
    options.takeFocus = true;
    options.animateLeave = true;
    // Actions hold nodes weakly; a popup's callbacks run while it is held.
    options.onClose = [this](PopupCloseReason) { Closed(); };
    // Closing has two halves, handed over as separate callbacks. Close() runs the same two back to
    // back when no popup is involved.
    options.onLeft = [this] { OnWindowGone(); };
    dispatcher->OpenPopup(host, *this, std::move(options));
}

bool Window::OpenInPlace()
{
    Node* const parent = GetParent();
    if (parent == nullptr)
        return false;
    SetDisplayed(true);
    // The result is true even when the window was already open; this call then does nothing.
    OpenInternal(*parent, false);
    return true;
}

bool Window::OpenModalOver()
{
    if (GetParent() == nullptr)
        return false;
    Node* const root = GetRootNode();
    if (root == nullptr || Refuses(*root))
        return false;
    // True means that the request was passed on. The dispatcher may still refuse it, which is
    // reported through OnModalRefused().
    OpenInternal(*root, true);
    return true;
}

void Window::Close()
{
    // Makes a repeated Close() harmless: once closed and out of the tree, no second close is
    // reported.
    if (!m_open && GetParent() == nullptr)
        return;
    if (m_modal)
        if (EventDispatcher* const dispatcher = GetEventDispatcher();
            dispatcher != nullptr && dispatcher->IsPopupOpen(*this))
        {
            // The dispatcher now drives the close and calls Closed() and OnWindowGone() through
            // the popup's callbacks. Going on below would report the close twice.
            dispatcher->ClosePopup(*this, PopupCloseReason::Explicit);
            return;
        }
    // Leaving the parent may drop the last reference, and two more member calls follow.
    core::RefPtr<Node> const hold = PinWhileLive();
    RemoveFromParent();
    Closed();
    OnWindowGone();
}

void Window::Closed()
{
    core::RefPtr<Node> const hold = PinWhileLive();
    // State and back handler are cleared before anyone is told, so a close callback may open the
    // window again: Refuses() no longer sees it as open, and the newly added handler is not
    // removed.
    m_open = false;
    m_modal = false;
    if (m_backHandler != 0)
    {
        RemoveCommandHandler(m_backHandler);
        m_backHandler = 0;
    }
    OnWindowClosed();
    if (m_onClose)
        m_onClose();
    SendEvent(Event(EventType::Close, this));
}

// Whoever waits for the window to close is told even though it never opened. OnWindowClosed() is
// not called, as there is no open state to end.
void Window::OnModalRefused()
{
    core::RefPtr<Node> const hold = PinWhileLive();
    if (m_onClose)
        m_onClose();
    SendEvent(Event(EventType::Close, this));
}

} // namespace foundation::gui
