// Pointer input into routed events: hover with enter and leave, presses
// with click counting and focus, moves and releases to the capture first,
// clicks on the deepest common ancestor, the secondary button's context
// menu, the wheel, light-dismiss popups closed by a press outside, and the
// moves that start, steer and drop a drag.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{

bool PointerRoutingRoute(Node& target, MouseEvent& event)
{
    // RouteEvent holds the top of the path, not the target as such; this keeps the target until
    // the call is over.
    core::RefPtr<Node> const hold = target.PinWhileLive();
    return target.RouteEvent(event);
}

} // namespace

f32 EventDispatcher::PixelScale() const
{
    return m_root != nullptr ? m_root->GetPixelScale() : 1.0f;
}

// The root is left out, so input over bare background is reported as not taken even if the root
// itself would take it.
bool EventDispatcher::IsPointerTaken(Node* node) const
{
    for (Node* n = node; n != nullptr && n != m_root; n = n->GetParent())
        if (n->TakesPointer())
            return true;
    return false;
}

// A capture outranks the pressed node, which outranks what lies under the pointer. A drag on a
// slider thus keeps reaching it after the pointer has left it.
Node* EventDispatcher::PointerTarget(Node* hit) const
{
    return m_pointerCapture != nullptr ? m_pointerCapture : m_pressNode != nullptr ? m_pressNode : hit;
}

// Climbs from the first node to the nearest one that also contains the second. Nodes in separate
// trees have none, which gives null.
Node* EventDispatcher::CommonAncestor(Node* a, Node* b)
{
    for (Node* n = a; n != nullptr; n = n->GetParent())
        if (n->IsAncestorOrSelf(*b))
            return n;
    return nullptr;
}

bool EventDispatcher::InjectMouseMove(core::Float2 position, u32 modifiers)
{
    return PointerMove(position, PointerType::Mouse, 0, modifiers);
}

bool EventDispatcher::InjectMouseDown(core::Float2 position, MouseButton button, u32 modifiers)
{
    return PointerDown(position, button, modifiers, PointerType::Mouse, 0);
}

bool EventDispatcher::InjectMouseUp(core::Float2 position, MouseButton button, u32 modifiers)
{
    return PointerUp(position, button, modifiers, PointerType::Mouse, 0);
}

bool EventDispatcher::PointerMove(core::Float2 position, PointerType type, u64 pointerId, u32 modifiers)
{
    m_mousePosition = position;
    // The sum of both axes, not the straight distance: 3 across and 4 down make 7.
    f32 const travel = core::Abs(position.x - m_pressPosition.x) + core::Abs(position.y - m_pressPosition.y);
    // A finger that wanders off is no longer a tap or a long press.
    if (type == PointerType::Touch && m_tapPending && travel > 24.0f * PixelScale())
        m_tapPending = false;
    // During a drag the pointer only steers the drop: hover stays as it was and no move event is
    // sent.
    if (m_dragging)
    {
        m_dragModifiers = modifiers;
        QueryDrop(position);
        return true;
    }
    // A drag needs a press not yet offered as one, an armed touch if it is a finger, and enough
    // travel. With a threshold of 4 and a pixel scale of 2, it takes more than 8. If TryDrag
    // declines, the move goes on as an ordinary one.
    if (m_pressNode != nullptr && !m_dragOffered && (type == PointerType::Mouse || m_touchDragArmed) &&
        travel > m_dragThreshold * PixelScale() && TryDrag(position, modifiers, type))
        return true;
    Node* const hit = HitTest(position);
    UpdateHoverPath(hit, position);
    Node* const target = PointerTarget(hit);
    if (target != nullptr && target->IsTreeEnabled())
    {
        MouseEvent event(EventType::MouseMove, target, position, MouseButton::Left, modifiers);
        event.m_pointerType = type;
        event.m_pointerId = pointerId;
        if (PointerRoutingRoute(*target, event))
            return true;
    }
    return IsPointerTaken(hit);
}

void EventDispatcher::UpdateHoverPath(Node* node, core::Float2 position)
{
    Array<core::RefPtr<Node>> held;
    Array<Node*> path;
    for (Node* n = node; n != nullptr; n = n->GetParent())
        path.PushBack(n);
    // Turned to run from the root down, so that the old and new paths share a prefix. Going from
    // root, A, B to root, A, C shares two nodes: B is left and C is entered.
    for (usize i = 0, j = path.Size(); i + 1 < j; ++i, --j)
        std::swap(path[i], path[j - 1]);
    usize common = 0;
    while (common < path.Size() && common < m_hoverPath.Size() && path[common] == m_hoverPath[common])
        ++common;
    if (common == path.Size() && common == m_hoverPath.Size())
        return;
    Array<Node*> leaving;
    for (usize i = m_hoverPath.Size(); i-- > common;)
        leaving.PushBack(m_hoverPath[i]);
    // Everything that will be told is held before the first listener runs, since that listener may
    // remove any of the others.
    for (Node* n : leaving)
        held.PushBack(n->PinWhileLive());
    for (usize i = common; i < path.Size(); ++i)
        held.PushBack(path[i]->PinWhileLive());
    Array<Node*> entering;
    for (usize i = common; i < path.Size(); ++i)
        entering.PushBack(path[i]);
    // The new path is stored before any event goes out, so a listener that asks or moves the
    // pointer again meets the current state.
    m_hoverPath = std::move(path);
    m_overNode = node;
    for (Node* n : leaving)
    {
        n->SetHovered(false);
        MouseEvent event(EventType::MouseLeave, n, position, MouseButton::Left, 0);
        // Enter and leave go to each node by itself; routing them would tell the ancestors once
        // more for each child.
        n->DeliverRouted(event, true);
    }
    for (Node* n : entering)
    {
        n->SetHovered(true);
        MouseEvent event(EventType::MouseEnter, n, position, MouseButton::Left, 0);
        n->DeliverRouted(event, true);
    }
}

u32 EventDispatcher::CountClick(core::Float2 position, MouseButton button, PointerType type)
{
    float const radius = (type == PointerType::Touch ? 24.0f : 6.0f) * PixelScale();
    float const dx = position.x - m_lastPressPosition.x;
    float const dy = position.y - m_lastPressPosition.y;
    // Compared with the press just before, not with the first of the series. At a pixel scale of 2
    // the mouse radius is 12, so a press 8 across and 8 down still counts: 128 is within 144.
    // Another button or a longer pause starts again at 1.
    bool const continues = button == m_lastPressButton && dx * dx + dy * dy <= radius * radius &&
                           m_time - m_lastPressTime <= 0.45f;
    m_clickCount = continues ? m_clickCount + 1 : 1;
    m_lastPressTime = m_time;
    m_lastPressPosition = position;
    m_lastPressButton = button;
    return m_clickCount;
}

void EventDispatcher::ClearPressPath()
{
    for (Node* n : m_pressPath)
        n->SetPressed(false);
    m_pressPath.Clear();
}

void EventDispatcher::SetPressPath(Node* node)
{
    ClearPressPath();
    // The old path is cleared even so, but a press on a disabled node shows no pressed state.
    if (node == nullptr || !node->IsTreeEnabled())
        return;
    for (Node* n = node; n != nullptr; n = n->GetParent())
    {
        n->SetPressed(true);
        m_pressPath.PushBack(n);
    }
}

bool EventDispatcher::DismissOutside(Node* pressed)
{
    // Finds the topmost popup that contains the press. Those above it are candidates for closing,
    // and -1 makes all of them candidates.
    i32 inside = -1;
    if (pressed != nullptr)
        for (usize i = m_popups.Size(); i-- > 0;)
            if (m_popups[i].popup->IsAncestorOrSelf(*pressed))
            {
                inside = static_cast<i32>(i);
                break;
            }
    bool closed = false;
    for (;;)
    {
        bool restarted = false;
        for (i32 i = static_cast<i32>(m_popups.Size()) - 1; i > inside; --i)
        {
            PopupOptions const& options = m_popups[static_cast<usize>(i)].options;
            if (options.kind == PopupKind::Auto)
            {
                ClosePopupAt(static_cast<u64>(i), PopupCloseReason::Outside);
                closed = true;
                restarted = true;
                // Closing may change the list by more than one entry, so the scan starts over
                // instead of trusting its index.
                break;
            }
            // A modal popup that does not close by itself shields the ones beneath it.
            if (options.modal)
                return inside < 0 && closed;
        }
        if (!restarted)
            break;
        // Closing may have moved the popup the press is in.
        if (inside >= static_cast<i32>(m_popups.Size()))
            inside = static_cast<i32>(m_popups.Size()) - 1;
    }
    // The press is used up only when it lay outside all popups and closed one. Pressing in a menu
    // closes its open submenu and still reaches the menu.
    return inside < 0 && closed;
}

bool EventDispatcher::PointerDown(core::Float2 position, MouseButton button, u32 modifiers, PointerType type,
                                  u64 pointerId)
{
    NoteInput();
    ApplyInputKind(InputKind::Pointer);
    m_keyboardCue = false;
    m_mousePosition = position;
    if (m_dragging)
    {
        // A press during a drag cancels it, and the release that belongs to this press is
        // swallowed as well.
        FinishDrag(DropEffect::None, nullptr, true);
        m_swallowPointerUp = true;
        return true;
    }
    // Marking other buttons as already offered keeps them from starting a drag, leaving that to
    // the left button.
    m_dragOffered = button != MouseButton::Left;
    m_touchDragArmed = false;
    Node* const hit = HitTest(position);
    UpdateHoverPath(hit, position);
    ClosePopupsOfKind(PopupKind::Tooltip, PopupCloseReason::Outside);
    if (DismissOutside(hit))
    {
        m_swallowPointerUp = true;
        // Without a press node, this gesture can produce neither a drag nor a click.
        m_pressNode = nullptr;
        return true;
    }
    // Closing popups may have removed what the press hit.
    Node* const pressed = m_overNode;
    CountClick(position, button, type);
    m_tapPending = type == PointerType::Touch && pressed != nullptr;
    m_holdTime = 0.0;
    m_pressPosition = position;
    m_pressNode = pressed;
    m_clickSuppressed = false;
    SetPressPath(pressed);

    Node* focus = nullptr;
    bool keep = false;
    // The nearest ancestor decides: an enabled tab stop takes the focus, a node that keeps focus
    // leaves it where it is. If the climb meets neither, the focus is cleared.
    for (Node* n = pressed; n != nullptr; n = n->GetParent())
    {
        if (n->IsTabFocusable() && n->IsTreeEnabled())
        {
            focus = n;
            break;
        }
        if (n->GetKeepsFocus())
        {
            keep = true;
            break;
        }
    }
    if (!keep)
        SetFocusNode(focus);

    // Moving the focus runs hooks and listeners, which may have ended this press or started
    // another.
    if (pressed == nullptr || m_pressNode != pressed)
        return false;
    if (pressed->IsTreeEnabled())
    {
        MouseEvent event(EventType::MouseDown, pressed, position, button, modifiers);
        event.m_clickCount = static_cast<i32>(m_clickCount);
        event.m_pointerType = type;
        event.m_pointerId = pointerId;
        if (PointerRoutingRoute(*pressed, event))
            return true;
    }
    return pressed != m_root && IsPointerTaken(pressed);
}

bool EventDispatcher::PointerUp(core::Float2 position, MouseButton button, u32 modifiers, PointerType type,
                                u64 pointerId)
{
    m_mousePosition = position;
    m_tapPending = false;
    if (m_swallowPointerUp)
    {
        m_swallowPointerUp = false;
        return true;
    }
    if (m_dragging)
    {
        m_dragModifiers = modifiers;
        // Asks once more at the point of release, so that the drop does not rest on an older
        // position.
        QueryDrop(position);
        Drop();
        return true;
    }
    Node* const hit = HitTest(position);
    // The listeners for the release may remove this node, and it is still needed for the context
    // menu and the click.
    core::RefPtr<Node> const holdHit = hit != nullptr ? hit->PinWhileLive() : core::RefPtr<Node>();
    bool handled = false;
    Node* const target = PointerTarget(hit);
    if (target != nullptr && target->IsTreeEnabled())
    {
        MouseEvent event(EventType::MouseUp, target, position, button, modifiers);
        event.m_clickCount = static_cast<i32>(m_clickCount);
        event.m_pointerType = type;
        event.m_pointerId = pointerId;
        handled = PointerRoutingRoute(*target, event);
    }
    // The menu goes to what lies under the pointer, even if another node has the capture, and only
    // if the release left it in the tree.
    if (button == MouseButton::Right && hit != nullptr && hit->IsTreeEnabled() && IsInSubtree(hit, m_root))
    {
        MouseEvent event(EventType::ContextMenu, hit, position, MouseButton::Right, modifiers);
        event.m_pointerType = type;
        // The route stands first in the expression, so the event is sent even when the release was
        // already handled.
        handled = PointerRoutingRoute(*hit, event) || handled;
    }
    // The press node is read again here, because listeners of the release may have cancelled the
    // press.
    if (button == MouseButton::Left && hit != nullptr && m_pressNode != nullptr && !m_clickSuppressed)
    {
        // A press on a button's icon released on its label clicks the button, the closest node
        // that holds both.
        Node* const clicked = CommonAncestor(m_pressNode, hit);
        if (clicked != nullptr && clicked->IsTreeEnabled())
        {
            MouseEvent event(EventType::Click, clicked, position, MouseButton::Left, modifiers);
            event.m_clickCount = static_cast<i32>(m_clickCount);
            event.m_pointerType = type;
            event.m_pointerId = pointerId;
            handled = PointerRoutingRoute(*clicked, event) || handled;
        }
    }
    m_pressNode = nullptr;
    ClearPressPath();
    if (m_pointerCapture != nullptr)
    {
        Node* const capturing = m_pointerCapture;
        // Cleared before the node is told, so that its handler finds no capture and may take a new
        // one.
        m_pointerCapture = nullptr;
        SendCaptureLost(*capturing);
    }
    return handled || IsPointerTaken(hit);
}

bool EventDispatcher::InjectMouseWheel(core::Float2 position, core::Float2 delta, u32 modifiers)
{
    Node* target = HitTest(position);
    // A disabled node passes the wheel on to its nearest enabled ancestor, so a list still scrolls
    // over a disabled row.
    while (target != nullptr && !target->IsTreeEnabled())
        target = target->GetParent();
    if (target == nullptr)
        return false;
    core::RefPtr<Node> const hold = target->PinWhileLive();
    WheelEvent event(target, position, delta, modifiers);
    if (target->RouteEvent(event))
        return true;
    return IsPointerTaken(target);
}

bool EventDispatcher::InjectContextMenu()
{
    Node* target = m_focusNode != nullptr ? m_focusNode : m_root;
    // A focused node that is no longer live is replaced by the root of the current focus scope.
    if (target != nullptr && !IsLive(target))
        target = FocusScopeRoot();
    if (target == nullptr || !target->IsTreeEnabled())
        return false;
    UseKeyboard();
    // With no pointer involved, the menu is placed at the node's left edge, at its full height.
    core::Float2 const corner = target->ConvertToWorldSpace(core::Float2(0.0f, target->GetHeight()));
    MouseEvent event(EventType::ContextMenu, target, corner, MouseButton::Left, 0);
    return PointerRoutingRoute(*target, event);
}

void EventDispatcher::CancelPointer()
{
    Node* const pressed = m_pressNode;
    core::RefPtr<Node> const hold = pressed != nullptr ? pressed->PinWhileLive() : core::RefPtr<Node>();
    // Ended before the event goes out, so a listener sees no press and a later release cannot turn
    // into a click.
    m_pressNode = nullptr;
    ClearPressPath();
    if (pressed != nullptr && pressed->IsTreeEnabled())
    {
        MouseEvent event(EventType::PointerCancel, pressed, m_mousePosition, MouseButton::Left, 0);
        event.m_pointerType = m_touchActive ? PointerType::Touch : PointerType::Mouse;
        event.m_pointerId = m_touchActive ? m_touchFinger : 0;
        PointerRoutingRoute(*pressed, event);
    }
    if (m_pointerCapture != nullptr)
    {
        Node* const capturing = m_pointerCapture;
        m_pointerCapture = nullptr;
        SendCaptureLost(*capturing);
    }
}

void EventDispatcher::CapturePointer(Node& node)
{
    if (m_pointerCapture == &node)
        return;
    Node* const previous = m_pointerCapture;
    // The new owner is in place before the old one hears of its loss, so a handler that releases
    // the pointer in reply does not take it from the new owner.
    m_pointerCapture = &node;
    if (previous != nullptr)
        SendCaptureLost(*previous);
}

void EventDispatcher::ReleasePointer(Node& node)
{
    // Only the current owner can let go; a late call from an earlier one changes nothing.
    if (m_pointerCapture != &node)
        return;
    m_pointerCapture = nullptr;
    SendCaptureLost(node);
}

void EventDispatcher::SendCaptureLost(Node& node)
{
    core::RefPtr<Node> const hold = node.PinWhileLive();
    Event lost(EventType::PointerCaptureLost, &node);
    // Reaches the node alone, hook and listeners, and no ancestor.
    node.DeliverRouted(lost, true);
}

} // namespace foundation::gui
