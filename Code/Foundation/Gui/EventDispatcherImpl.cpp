/*
 * Keeps, for one tree of nodes, the state that input leaves behind: the focused node, the node
 * holding the pointer, the hovered and pressed paths and the input kind in use. Focus changes go
 * through SetFocusNode, which queues requests made by focus handlers and lets ApplyFocus carry out
 * one at a time. NotifySubtreeRemoved clears what points into a part of the tree that is leaving,
 * so the raw node pointers held here don't outlive their nodes. Code that reads the input kind or
 * the focus through the Observe methods is run again when they change.
 */
#include "Foundation/Gui/EventDispatcher.h"
#include "Foundation/Gui/Node.h"

namespace foundation::gui
{

namespace
{

bool IsInsideSubtree(Node const* node, Node const& subtree)
{
    // A null node counts as outside, so callers can pass fields that may be empty.
    return node != nullptr && subtree.IsAncestorOrSelf(*node);
}

} // namespace

EventDispatcher::EventDispatcher(Node* root) : m_root(root) {}

EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::SetOnInput(core::Function<void()> onInput)
{
    m_onInput = std::move(onInput);
}

void EventDispatcher::NoteInput()
{
    if (m_onInput)
        m_onInput();
}

InputKind EventDispatcher::ObserveInputKind() const
{
    m_inputKindObservable.Track();
    return m_inputKind;
}

void EventDispatcher::ApplyInputKind(InputKind kind)
{
    // Repeated input of one kind stops here, so observers and the root hear of real changes only.
    if (kind == m_inputKind)
        return;
    m_inputKind = kind;
    if (kind == InputKind::Pointer)
        m_keyboardCue = false;
    if (m_focusNode != nullptr)
        m_focusNode->SetFocusVisible(kind != InputKind::Pointer);
    // Observers are told only after the new kind is stored, so a re-run reads the new value.
    m_inputKindObservable.Notify();
    if (m_root != nullptr)
    {
        m_root->Invalidate();
        m_root->SendEvent(Event(EventType::InputKind, m_root));
    }
}

Node* EventDispatcher::HitTest(core::Float2 point)
{
    if (m_root == nullptr)
        return nullptr;
    // Arranging can make layout dirty again, so it is repeated, but at most 8 times, so a layout
    // that never settles can't hang the hit test.
    for (int pass = 0; pass < 8 && (m_root->IsLayoutDirty() || m_root->HasLayoutDirtyDescendant()); ++pass)
        m_root->ArrangeAgain();
    PlacePopups();
    Node* const found = m_root->OverFind(point);
    // An inert hit gives null; no search is made for a live node behind it.
    return IsLive(found) ? found : nullptr;
}

bool EventDispatcher::IsLive(Node const* node) const
{
    return node == nullptr || !node->IsTreeInert();
}

void EventDispatcher::CapturePointer(Node& node)
{
    if (m_pointerCapture == &node)
        return;
    // The new holder is stored before the old one hears of its loss, so a handler that looks at
    // the capture already sees the new state.
    Node* const previous = m_pointerCapture;
    m_pointerCapture = &node;
    if (previous != nullptr)
    {
        core::RefPtr<Node> const hold = previous->PinWhileLive();
        Event lost(EventType::PointerCaptureLost, previous);
        previous->RouteEvent(lost);
    }
}

// ---- Focus ----

void EventDispatcher::SetFocusNode(Node* node)
{
    // A real request overrides a focus still waiting to be granted; clearing the focus with null
    // leaves the waiting one in place.
    if (node != nullptr)
        m_pendingFocus = nullptr;
    // A call from inside a focus handler is only noted down here. If the handlers of A ask for B
    // and then C, B is overwritten and C is applied once A is done.
    if (m_applyingFocus)
    {
        // Held, so the request survives its node leaving meanwhile.
        m_requestedFocus = node != nullptr ? node->PinWhileLive() : core::RefPtr<Node>();
        m_requestedNode = node;
        m_focusRequested = true;
        return;
    }
    m_applyingFocus = true;
    ApplyFocus(node);
    // Focus handlers may ask for focus again; the latest request wins.
    for (int follow = 0; follow < 8 && m_focusRequested; ++follow)
    {
        // Cleared before applying, so a request made by the handlers of this round starts another
        // one.
        m_focusRequested = false;
        core::RefPtr<Node> const hold = std::move(m_requestedFocus);
        ApplyFocus(m_requestedNode);
    }
    // Handlers that keep passing focus around end after 8 follow-ups; a request still open then is
    // dropped.
    m_focusRequested = false;
    m_requestedFocus.Reset();
    m_requestedNode = nullptr;
    m_applyingFocus = false;
    // Handlers may have taken the focused node out of the tree, and the field must not go on
    // pointing to it.
    if (m_focusNode != nullptr && (m_root == nullptr || !m_root->IsAncestorOrSelf(*m_focusNode)))
        m_focusNode = nullptr;
    m_focusKeeper.Reset();
}

void EventDispatcher::ApplyFocus(Node* node)
{
    if (node == m_focusNode)
        return;
    // A node that is inert or outside this root is refused and the focus stays where it was; null
    // passes and clears it.
    if (node != nullptr && (node->IsTreeInert() || m_root == nullptr || !m_root->IsAncestorOrSelf(*node)))
        return;
    Node* const old = m_focusNode;
    core::RefPtr<Node> const holdOld = old != nullptr ? old->PinWhileLive() : core::RefPtr<Node>();
    // Changed before any handler runs, so those of the old node already see the new focus.
    m_focusNode = node;
    m_focusKeeper = node != nullptr ? node->PinWhileLive() : core::RefPtr<Node>();
    m_focusObservable.Notify();
    if (old != nullptr)
        old->HandleFocusLost();
    if (node == nullptr)
        return;
    // Starts at the parent, so a scope that takes focus itself is remembered by outer scopes but
    // not by itself.
    for (Node* n = node->GetParent(); n != nullptr; n = n->GetParent())
        if (n->GetNavScope() != NavScope::None)
            n->RememberFocus(*node);
    node->SetFocusVisible(m_inputKind != InputKind::Pointer);
    node->HandleFocusGained();
    // The walk ends at a top-layer node: for a button inside a top-layer popup the popup is told,
    // but the popup's own parent is not.
    for (Node* walked = node; walked != nullptr && !walked->IsInTopLayer(); walked = walked->GetParent())
        if (Node* parent = walked->GetParent())
            parent->OnDescendantFocused(*node);
}

Node* EventDispatcher::ObserveFocus() const
{
    m_focusObservable.Track();
    return m_focusNode;
}

void EventDispatcher::GrantPendingFocus()
{
    Node* const pending = m_pendingFocus;
    // A pending focus gets one chance: it is forgotten even when its node can't take focus now.
    m_pendingFocus = nullptr;
    if (pending != nullptr && IsNavigable(*pending))
        SetFocusNode(pending);
}

bool EventDispatcher::IsNavigable(Node const& node)
{
    return node.IsTabFocusable() && node.IsTreeEnabled() && node.IsTreeVisible() && !node.IsTreeInert();
}

void EventDispatcher::CollectTabStops(Node* node, Array<Node*>& out)
{
    // A hidden node cuts off its whole subtree, while one that just isn't focusable is skipped and
    // its children are still visited.
    if (node == nullptr || !node->IsVisible() || !node->IsDisplayed())
        return;
    if (node->IsTabFocusable() && node->IsTreeEnabled())
        out.PushBack(node);
    for (u64 i = 0; i < node->ChildCount(); ++i)
        CollectTabStops(node->GetChildAt(i), out);
}

// Positive tab indexes come first in rising order, then the zeros in tree order; negative ones are
// left out. Indexes 0, 2, 1, 0 in tree order come out as 1, 2, 0, 0.
Array<Node*> EventDispatcher::TabStops() const
{
    Array<Node*> stops;
    Node* scope = GetFocusScopeRoot();
    if (scope == nullptr)
        return stops;
    // Tab order stays inside the nearest "contain" scope of the focus.
    if (m_focusNode != nullptr)
        for (Node* n = m_focusNode->GetParent(); n != nullptr; n = n->GetParent())
            if (n->GetNavScope() == NavScope::Contain)
            {
                if (scope->IsAncestorOrSelf(*n))
                    scope = n;
                break;
            }
    Array<Node*> collected;
    CollectTabStops(scope, collected);
    for (Node* stop : collected)
        if (stop->GetTabIndex() > 0)
            stops.PushBack(stop);
    // A stable insertion sort by tab index keeps tree order among equals.
    for (usize i = 1; i < stops.Size(); ++i)
        for (usize j = i; j > 0 && stops[j - 1]->GetTabIndex() > stops[j]->GetTabIndex(); --j)
            std::swap(stops[j - 1], stops[j]);
    for (Node* stop : collected)
        if (stop->GetTabIndex() == 0)
            stops.PushBack(stop);
    return stops;
}

// ---- Life of the tree ----

void EventDispatcher::PrunePath(Array<Node*>& path, Node& node, bool hovered)
{
    // The path runs from outer to inner nodes, so everything after the first node inside the
    // subtree is inside too. With root, panel, button and the panel leaving, panel and button are
    // reset and only root stays.
    for (usize i = 0; i < path.Size(); ++i)
    {
        if (!IsInsideSubtree(path[i], node))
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
    PrunePath(m_hoverPath, node, true);
    m_overNode = m_hoverPath.Size() != 0 ? m_hoverPath[m_hoverPath.Size() - 1] : nullptr;
    PrunePath(m_pressPath, node, false);
    if (IsInsideSubtree(m_pressNode, node))
        m_pressNode = nullptr;
    if (IsInsideSubtree(m_pointerCapture, node))
    {
        Node* const capturing = m_pointerCapture;
        // Emptied before the event goes out, so handlers find no capture and may start a new one.
        m_pointerCapture = nullptr;
        core::RefPtr<Node> const hold = capturing->PinWhileLive();
        Event lost(EventType::PointerCaptureLost, capturing);
        capturing->DeliverRouted(lost, true);
    }
    if (IsInsideSubtree(m_focusNode, node))
        SetFocusNode(nullptr);
    // Needs its own check, as clearing the focus with null does not touch the pending node.
    if (IsInsideSubtree(m_pendingFocus, node))
        m_pendingFocus = nullptr;
}

void EventDispatcher::ForgetRoot(EventDispatcher const&)
{
    // Only a drag across roots refers to another root's dispatcher.
}

void EventDispatcher::Tick(float seconds)
{
    m_time += seconds;
    if (m_focusNode != nullptr && !m_focusNode->IsTreeVisible())
        SetFocusNode(nullptr);
}

} // namespace foundation::gui
