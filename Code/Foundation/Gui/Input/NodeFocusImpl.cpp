// The node's side of keyboard focus: the focused and focus-within states
// the style sheets read, the tab attributes the dispatcher orders stops by,
// remembered focus and inertness; the drag-and-drop states and the
// language that style sheets read too.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"

namespace foundation::gui
{

void Node::RequestFocus()
{
    if (EventDispatcher* dispatcher = GetEventDispatcher())
        dispatcher->SetFocusNode(this);
}

// Gives focus up only if this very node has it; a focused descendant keeps it.
void Node::ReleaseFocus()
{
    EventDispatcher* dispatcher = GetEventDispatcher();
    if (dispatcher != nullptr && dispatcher->GetFocusNode() == this)
        dispatcher->SetFocusNode(nullptr);
}

void Node::SetFocusVisible(bool visible)
{
    if (m_focusVisible == visible)
        return;
    m_focusVisible = visible;
    // Without focus the flag has no visible effect yet, and HandleFocusGained marks the same state
    // when focus arrives.
    if (m_focused)
        MarkStyleStateDirty(StyleState::FocusVisible);
}

void Node::HandleFocusGained()
{
    m_focused = true;
    MarkStyleStateDirty(StyleState::Focus | StyleState::FocusVisible | StyleState::FocusWithin);
    for (Node* n = m_parent; n != nullptr; n = n->m_parent)
    {
        // Each ancestor counts focus below it, while the node itself relies on m_focused. The
        // counts and styles are brought up to date before the hook and the listeners run, so those
        // see the new state.
        ++n->m_focusWithinCount;
        n->MarkStyleStateDirty(StyleState::FocusWithin);
    }
    OnFocusGained();
    SendEvent(Event(EventType::Focus, this));
}

void Node::HandleFocusLost()
{
    m_focused = false;
    MarkStyleStateDirty(StyleState::Focus | StyleState::FocusVisible | StyleState::FocusWithin);
    for (Node* n = m_parent; n != nullptr; n = n->m_parent)
    {
        // The chain of parents may differ from the one counted when focus came, so a count already
        // at zero is left there.
        if (n->m_focusWithinCount != 0)
            --n->m_focusWithinCount;
        n->MarkStyleStateDirty(StyleState::FocusWithin);
    }
    OnFocusLost();
    SendEvent(Event(EventType::Blur, this));
}

void Node::RememberFocus(Node& node)
{
    Rare& rare = WriteRare();
    // Keeps a slot and a generation instead of a reference, so remembering a node does not keep it
    // alive. The table is held, so that the plain pointer in the reference stays valid for
    // GetRememberedFocus.
    rare.rememberedFocus = node.TakeElementRef();
    rare.rememberedTable = core::RefPtr<ElementTable>(rare.rememberedFocus.table);
}

Node* Node::GetRememberedFocus() const
{
    ElementRef const& ref = ReadRare().rememberedFocus;
    return ref.table != nullptr ? ref.table->Resolve(ref.slot, ref.generation) : nullptr;
}

core::StringView Node::GetNavScopeName() const
{
    switch (m_navScope)
    {
    case NavScope::Pass:
        return u8"pass";
    case NavScope::Wrap:
        return u8"wrap";
    case NavScope::Contain:
        return u8"contain";
    default:
        return u8"none";
    }
}

// Any other name, an empty one included, sets None, which GetNavScopeName reports as "none".
void Node::SetNavScopeName(core::StringView name)
{
    if (name == core::StringView(u8"pass"))
        m_navScope = NavScope::Pass;
    else if (name == core::StringView(u8"wrap"))
        m_navScope = NavScope::Wrap;
    else if (name == core::StringView(u8"contain"))
        m_navScope = NavScope::Contain;
    else
        m_navScope = NavScope::None;
}

bool Node::TakesPointer() const
{
    // A fully transparent background does not count as something to press. Of the listeners, only
    // press, release, click and wheel count; one for moves leaves the node open to what lies
    // behind.
    if (m_box.background.a > 0.0f || m_box.layers.Size() != 0 || m_tabFocusable)
        return true;
    return HasListener(EventType::MouseDown) || HasListener(EventType::MouseUp) || HasListener(EventType::Click) ||
           HasListener(EventType::Wheel);
}

bool Node::AreMnemonicsShown()
{
    SceneRoot* const root = GetSceneRoot();
    EventDispatcher* const dispatcher = root != nullptr ? root->GetEventDispatcher() : nullptr;
    return dispatcher != nullptr && dispatcher->AreMnemonicsShown();
}

void Node::SetInert(bool inert)
{
    if (m_inert == inert)
        return;
    m_inert = inert;
    ++SceneChangeCount();
    // The nodes stay in the tree, but the dispatcher is told as if they had left it. Turning
    // inertness off needs no such notice.
    if (inert)
        if (EventDispatcher* dispatcher = GetEventDispatcher())
            dispatcher->NotifySubtreeRemoved(*this);
}

// A node is inert through any ancestor, and a node on its way out counts as inert too.
bool Node::IsTreeInert() const
{
    for (Node const* n = this; n != nullptr; n = n->m_parent)
        if (n->m_inert || n->m_leaving)
            return true;
    return false;
}

void Node::SetDropTargetState(bool on)
{
    if (m_dropTarget == on)
        return;
    m_dropTarget = on;
    MarkStyleStateDirty(StyleState::DropTarget);
    Invalidate();
}

void Node::SetDragSourceState(bool on)
{
    if (m_dragSourceActive == on)
        return;
    m_dragSourceActive = on;
    MarkStyleStateDirty(StyleState::DragSource);
    Invalidate();
}

void Node::SetLang(core::String const& tag)
{
    if (ReadRare().lang == tag)
        return;
    WriteRare().lang = tag;
    // Language selectors may match differently below.
    MarkStyleDirty(true);
}

// The nearest language set on the node or above it wins: with "de" on a panel and "fr" on the
// root, a label in the panel gets "de". If none is set, the topmost node asks its context.
core::String Node::Language() const
{
    Node const* node = this;
    for (;;)
    {
        if (!node->ReadRare().lang.IsEmpty())
            return node->ReadRare().lang;
        if (node->m_parent == nullptr)
            return node->ContextLanguage();
        node = node->m_parent;
    }
}

} // namespace foundation::gui
