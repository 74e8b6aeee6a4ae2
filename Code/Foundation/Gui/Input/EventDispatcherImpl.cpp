/*
 * Decides where input goes within one root: which node lies under a point, which cursor shows, and
 * which node receives a key. IsLive filters both hit tests and key targets, so inert nodes and
 * nodes beneath a modal popup are passed over. HitTest also settles layout and popup placement,
 * and RouteKey calls it for that effect alone. The dispatcher holds raw node pointers, so
 * NotifySubtreeRemoved has to run when a subtree leaves, and ForgetRoot does the same job when
 * another dispatcher involved in a drag goes away. Tick drives what depends on time, including the
 * repeat of a held direction.
 */
#include "Foundation/Gui/Input/DragLayer.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

EventDispatcher::EventDispatcher(Node* root) : m_root(root) {}

EventDispatcher::~EventDispatcher()
{
    // A drag of this root may hold its layer open in another root's stack
    // and be over that root; neither may outlive this dispatcher.
    if (m_dragLayer && m_dragLayerHost != nullptr && m_dragLayerHost != this)
        m_dragLayerHost->ClosePopup(*m_dragLayer, PopupCloseReason::Explicit);
    SetDragLayerHost(nullptr);
    m_dragging = false;
    SetDragOver(nullptr);
    // Moved into a local because ForgetRoot, called on a visitor, also removes entries from this
    // dispatcher's m_dragVisitors; looping over the member would change it underfoot.
    Array<EventDispatcher*> const visitors = std::move(m_dragVisitors);
    m_dragVisitors = {};
    for (EventDispatcher* visitor : visitors)
        visitor->ForgetRoot(*this);
}

void EventDispatcher::SetOnInput(core::Function<void()> onInput)
{
    m_onInput = std::move(onInput);
}

void EventDispatcher::NoteInput()
{
    if (m_onInput)
        m_onInput();
}

void EventDispatcher::SetModalInterceptor(core::Function<bool(Node&)> interceptor)
{
    m_modalInterceptor = std::move(interceptor);
}

core::Function<bool(Node&)> EventDispatcher::TakeModalInterceptor()
{
    core::Function<bool(Node&)> taken = std::move(m_modalInterceptor);
    // Emptied explicitly, so AllowsModal lets modals through again until a new interceptor is set.
    m_modalInterceptor = {};
    return taken;
}

bool EventDispatcher::AllowsModal(Node& node)
{
    return !m_modalInterceptor || m_modalInterceptor(node);
}

// ---- Input kind ----

InputKind EventDispatcher::ObserveInputKind() const
{
    m_inputKindObservable.Track();
    return m_inputKind;
}

void EventDispatcher::ApplyInputKind(InputKind kind)
{
    if (kind == m_inputKind)
        return;
    m_inputKind = kind;
    // A change to Pad leaves the keyboard cue as it was.
    if (kind == InputKind::Pointer)
        m_keyboardCue = false;
    if (m_focusNode != nullptr)
        m_focusNode->SetFocusVisible(kind != InputKind::Pointer);
    m_inputKindObservable.Notify();
    if (m_root != nullptr)
    {
        m_root->Invalidate();
        m_root->SendEvent(Event(EventType::InputKind, m_root));
    }
}

void EventDispatcher::UseKeyboard()
{
    // Pad input stays Pad here; StepDirection relies on that when it calls this after
    // PressDirection has set the kind.
    if (m_inputKind == InputKind::Pointer)
        ApplyInputKind(InputKind::Keyboard);
    m_keyboardCue = true;
    if (m_focusNode != nullptr)
        m_focusNode->SetFocusVisible(true);
}

// ---- Queries ----

Node* EventDispatcher::HitTest(core::Float2 point)
{
    if (m_root == nullptr)
        return nullptr;
    // Arranging can dirty the layout again, so it repeats, but at most 8 times so that a layout
    // which never settles cannot hang the query.
    for (int pass = 0; pass < 8 && (m_root->IsLayoutDirty() || m_root->HasLayoutDirtyDescendant()); ++pass)
        m_root->ArrangeAgain();
    PlacePopups();
    // Popups are searched before the tree, so a popup wins over whatever it covers.
    Node* found = FindInPopups(point);
    if (found == nullptr)
        found = m_root->OverFind(point);
    return IsLive(found) ? found : nullptr;
}

bool EventDispatcher::IsPointerOver(core::Float2 point)
{
    return IsPointerTaken(HitTest(point));
}

core::Float2 EventDispatcher::RootPoint(core::Float2 point) const
{
    return m_root != nullptr ? m_root->ConvertToNodeSpace(point) : point;
}

bool EventDispatcher::IsLive(Node const* node) const
{
    if (node != nullptr && node->IsTreeInert())
        return false;
    // Null counts as live. With four popups and the topmost modal at index 2, nodes inside popups
    // 2 and 3 are live and the rest are not.
    i32 const modal = TopModal();
    if (modal < 0 || node == nullptr)
        return true;
    for (usize i = static_cast<usize>(modal); i < m_popups.Size(); ++i)
        if (m_popups[i].popup->IsAncestorOrSelf(*node))
            return true;
    return false;
}

Cursor EventDispatcher::GetCursor() const
{
    if (m_dragging)
    {
        switch (m_dropEffect)
        {
        case DropEffect::Copy:
            return Cursor::Copy;
        case DropEffect::Link:
            return Cursor::Alias;
        case DropEffect::Move:
            return Cursor::Move;
        default:
            return Cursor::NoDrop;
        }
    }
    if (m_inputKind == InputKind::Pad)
        return Cursor::None;
    // Capture outranks the pressed node, which outranks the hovered one, so the cursor holds
    // steady while a press wanders off its node. Auto defers to the parent.
    Node const* start = m_pointerCapture != nullptr ? m_pointerCapture
                        : m_pressNode != nullptr    ? m_pressNode
                                                    : m_overNode;
    for (Node const* n = start; n != nullptr; n = n->GetParent())
    {
        Cursor const cursor = n->GetCursorNow();
        if (cursor != Cursor::Auto)
            return cursor;
    }
    return Cursor::Default;
}

// ---- Keys ----

Node* EventDispatcher::KeyTarget() const
{
    // Without focus, keys go to the root. A target blocked by a modal is replaced by the focus
    // scope's root; a disabled one yields null and the key is not routed.
    Node* target = m_focusNode != nullptr ? m_focusNode : m_root;
    if (target != nullptr && !IsLive(target))
        target = FocusScopeRoot();
    return target != nullptr && target->IsTreeEnabled() ? target : nullptr;
}

bool EventDispatcher::RouteKey(EventType type, u32 key, u32 modifiers)
{
    HitTest(core::Float2(0.0f, 0.0f));
    Node* const target = KeyTarget();
    if (target == nullptr)
        return false;
    // A key handler may remove the target from the tree; the pin keeps it alive until routing
    // returns.
    core::RefPtr<Node> const hold = target->PinWhileLive();
    KeyEvent event(type, target, key, modifiers);
    return target->RouteEvent(event);
}

// ---- Life of the tree ----

bool EventDispatcher::IsInSubtree(Node const* node, Node const* root)
{
    return node != nullptr && root != nullptr && root->IsAncestorOrSelf(*node);
}

void EventDispatcher::PrunePath(Array<Node*>& path, Node& node, bool hovered)
{
    for (usize i = 0; i < path.Size(); ++i)
    {
        // Paths run from ancestor to descendant, so the first entry inside the removed subtree
        // marks the cut. For root, panel, button with panel removed, panel and button lose their
        // state and root remains.
        if (!IsInSubtree(path[i], &node))
            continue;
        for (usize j = i; j < path.Size(); ++j)
        {
            if (hovered)
                path[j]->SetHovered(false);
            else
                path[j]->SetPressed(false);
        }
        path.Resize(i);
        return;
    }
}

void EventDispatcher::NotifySubtreeRemoved(Node& node)
{
    // Walked from the top down, and the index is checked again because dropping one popup can
    // shrink the list further.
    for (usize i = m_popups.Size(); i-- > 0;)
        if (i < m_popups.Size() && IsInSubtree(m_popups[i].popup.Get(), &node))
            DropPopupAt(i, PopupCloseReason::Removed, &node);
    if (IsInSubtree(m_tooltipTarget, &node))
        m_tooltipTarget = nullptr;
    PrunePath(m_hoverPath, node, true);
    m_overNode = m_hoverPath.Size() != 0 ? m_hoverPath.Back() : nullptr;
    PrunePath(m_pressPath, node, false);
    if (IsInSubtree(m_pressNode, &node))
        m_pressNode = nullptr;
    if (IsInSubtree(m_panScroller, &node))
        m_panScroller = nullptr;
    if (IsInSubtree(m_pointerCapture, &node))
    {
        Node* const capturing = m_pointerCapture;
        // Cleared before the notification, so a handler already sees the capture gone.
        m_pointerCapture = nullptr;
        SendCaptureLost(*capturing);
    }
    if (IsInSubtree(m_focusNode, &node))
        SetFocusNode(nullptr);
    if (IsInSubtree(m_pendingFocus, &node))
        m_pendingFocus = nullptr;
    ForgetDragNodes(node);
    if (IsInSubtree(m_dragSource, &node) && !m_dropping)
    {
        m_dragSource = nullptr;
        FinishDrag(DropEffect::None, nullptr, true);
    }
    for (usize i = 0; i < m_dragVisitors.Size(); ++i)
        m_dragVisitors[i]->ForgetDragNodes(node);
}

void EventDispatcher::ForgetRoot(EventDispatcher const& other)
{
    if (&other == this)
        return;
    if (m_dragOver == &other)
    {
        // The drag falls back to its own root, marked as outside it, so m_dragOver does not point
        // at the departing dispatcher.
        m_dragOver = this;
        m_dragOutside = true;
        if (other.m_root != nullptr)
            ForgetDragNodes(*other.m_root);
    }
    if (m_dragLayerHost == &other)
        m_dragLayerHost = nullptr;
    for (usize i = m_dragVisitors.Size(); i-- > 0;)
        if (m_dragVisitors[i] == &other)
            m_dragVisitors.RemoveAt(i);
    // Nothing of this drag is there any more.
    Array<EventDispatcher*>& visited = const_cast<EventDispatcher&>(other).m_dragVisitors;
    // The visitor link is kept on both sides, so it has to be cut on both. Going backwards keeps
    // RemoveAt from shifting entries still to be checked.
    for (usize i = visited.Size(); i-- > 0;)
        if (visited[i] == this)
            visited.RemoveAt(i);
}

void EventDispatcher::Tick(float seconds)
{
    m_time += seconds;
    SettleLeavingPopups();
    DropHiddenFocus();
    if (m_dragging)
        TickDrag(seconds);
    UpdateTooltip(seconds);
    ScrollByStick(seconds);
    if (m_tapPending && m_touchActive)
    {
        m_holdTime += f64(seconds);
        if (m_holdTime >= 0.5)
            LongPress();
    }
    if (!m_holdingDirection)
        return;
    // A node that captures all keys ends the hold, matching PressDirection, which refuses to start
    // one there.
    if (m_focusNode != nullptr && m_focusNode->GetCapturesAllKeys())
    {
        m_holdingDirection = false;
        return;
    }
    m_heldTime += f64(seconds);
    // At most 8 steps run per tick, so a long frame cannot release an unbounded burst. The hold is
    // checked before each step since a key handler may have ended it.
    for (int step = 0; step < 8; ++step)
    {
        if (m_heldTime < m_nextStepTime || !m_holdingDirection)
            break;
        StepDirection(m_heldDirection);
        // The interval shrinks as the hold goes on: 0.16 s at 0.4 s held, 0.105 s at 1.0 s, and
        // 0.05 s from 1.6 s onwards.
        float const ramp = core::Min(1.0f, (static_cast<f32>(m_heldTime) - 0.4f) / 1.2f);
        m_nextStepTime += f64(0.16f - 0.11f * ramp);
    }
}

} // namespace foundation::gui
