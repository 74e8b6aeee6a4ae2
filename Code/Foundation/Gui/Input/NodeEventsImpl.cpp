// Event routing, listener bookkeeping, script listeners, hover and press,
// activation.
#include "Foundation/Gui/Markup/GuiEvent.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <optional>

namespace foundation::gui
{

namespace detail
{
// Names that On accepts for built-in events. A type without a row, such as PointerCaptureLost,
// cannot be reached by name: its spelling would be taken for a custom event's name.
EventTypeName const kEventTypeNames[kEventTypeNameCount] = {
    {u8"close", EventType::Close},
    {u8"mousedown", EventType::MouseDown},
    {u8"mouseup", EventType::MouseUp},
    {u8"mousemove", EventType::MouseMove},
    {u8"mouseenter", EventType::MouseEnter},
    {u8"mouseleave", EventType::MouseLeave},
    {u8"click", EventType::Click},
    {u8"wheel", EventType::Wheel},
    {u8"keydown", EventType::KeyDown},
    {u8"keyup", EventType::KeyUp},
    {u8"textinput", EventType::TextInput},
    {u8"focus", EventType::Focus},
    {u8"blur", EventType::Blur},
    {u8"dragenter", EventType::DragEnter},
    {u8"dragover", EventType::DragOver},
    {u8"dragleave", EventType::DragLeave},
    {u8"drop", EventType::Drop},
    {u8"dragstart", EventType::DragStart},
    {u8"dragend", EventType::DragEnd},
    {u8"dragquery", EventType::DragQuery},
    {u8"change", EventType::Change},
    {u8"input", EventType::Input},
    {u8"submit", EventType::Submit},
    {u8"pointercancel", EventType::PointerCancel},
    {u8"link", EventType::Link},
    {u8"composition", EventType::Composition},
    {u8"toggle", EventType::Toggle},
    {u8"contextmenu", EventType::ContextMenu},
    {u8"scroll", EventType::Scroll},
    {u8"tabclose", EventType::TabClose},
    {u8"activate", EventType::Activate},
    {u8"gesturestart", EventType::GestureStart},
    {u8"gesturechange", EventType::GestureChange},
    {u8"gestureend", EventType::GestureEnd},
    {u8"gesturecancel", EventType::GestureCancel},
    {u8"transitionend", EventType::TransitionEnd},
    {u8"animationend", EventType::AnimationEnd},
    {u8"inputkind", EventType::InputKind},
    {u8"entered", EventType::Entered},
};

EventType EventTypeNamed(core::StringView text)
{
    for (EventTypeName const& entry : kEventTypeNames)
    {
        if (text == core::StringView(entry.text))
            return entry.value;
    }
    // Text that matches no row is no error: it becomes a custom event, which On then filters by
    // name.
    return EventType::Named;
}
} // namespace detail

namespace
{
// None and any other effect give no bit, so they fail the mask test in Accept.
u8 AllowBitOf(DropEffect effect)
{
    switch (effect)
    {
    case DropEffect::Copy:
        return kDragAllowCopy;
    case DropEffect::Move:
        return kDragAllowMove;
    case DropEffect::Link:
        return kDragAllowLink;
    default:
        return 0;
    }
}

} // namespace

// None stands for "whatever is proposed". An effect the payload does not allow falls back to the
// proposal too: with Copy proposed and only Copy allowed, Accept(Move) ends as Copy. Without a
// payload nothing is allowed, so the proposal is taken.
void DropQuery::Accept(DropEffect effect)
{
    if (effect == DropEffect::None)
        effect = m_proposed;
    u8 const allowed = m_payload != nullptr ? m_payload->allowedEffects : 0;
    m_effect = (AllowBitOf(effect) & allowed) != 0 ? effect : m_proposed;
}

// The flag is needed beside the effect: None alone would read as "not answered yet" in
// HandleDragQuery, and later sources would still be asked.
void DropQuery::Refuse(core::StringView reason)
{
    m_effect = DropEffect::None;
    m_refused = true;
    m_hint = core::String(reason);
}

// Gives a reference for the length of a call, or an empty one where counting must stay out of it.
// On a count of zero, a passing reference would bring the count back to zero on release and free a
// node that nobody owned through it.
core::RefPtr<Node> Node::PinWhileLive()
{
    if (!IsCounted() || RefCount() == 0)
        return {};
    return core::RefPtr<Node>(this);
}

// Flattened: per node, the listener loop and the handler switch are a few
// instructions each, and calls around them cost as much again.
[[gnu::flatten]] bool Node::RouteEvent(Event& event)
{
    // Paths are short: the stack holds them, the heap only deep ones. The
    // walk up is one chain of dependent loads, so it is made once.
    constexpr usize kInlinePath = 32;
    Node* inlinePath[kInlinePath];
    std::optional<core::Array<Node*>> heapPath;
    usize length = 0;
    Node* next = this;
    while (next != nullptr && length < kInlinePath)
    {
        Node* const n = next;
        inlinePath[length++] = n;
        // A count and not a flag, because a listener may start another route through the same
        // nodes. While it is above zero, DeliverRouted knows that a route already keeps the node
        // alive.
        ++n->m_routing;
        // A route stop is itself part of the path; only the nodes above it are left out.
        next = n->IsRouteStop() ? nullptr : n->m_parent;
    }
    Node** path = inlinePath;
    // A node left over means the path is longer than the inline array. For 40 nodes, the 32
    // already marked are copied over and the loop below adds and marks the other 8, so that each
    // is marked once.
    if (next != nullptr)
    {
        heapPath.emplace(IsCounted() ? MemoryAllocator() : core::DefaultAllocator());
        for (usize i = 0; i < length; ++i)
            heapPath->PushBack(inlinePath[i]);
        for (Node* n = next; n != nullptr; n = n->IsRouteStop() ? nullptr : n->m_parent)
        {
            heapPath->PushBack(n);
            ++n->m_routing;
        }
        path = heapPath->Data();
        length = heapPath->Size();
    }
    // Each node below the top lives through its parent's reference, and one
    // that leaves its parent while routed takes a hold of its own (see
    // RemoveChild), so only the top needs a reference here.
    core::RefPtr<Node> const top = path[length - 1]->PinWhileLive();
    // The root as the route starts; the walk up goes on from the path's top.
    Node* const topNode = path[length - 1];
    // The path may end at a route stop below the real root, so the root has to be looked up from
    // there unless the top has no parent.
    Node const* const root = topNode->m_parent == nullptr ? topNode : topNode->GetRootNode();
    // Listeners may move nodes: a move flags this route (see NoteTreeMove).
    struct RouteFrame
    {
        ActiveRoute route;
        ActiveRoute*& innermost = ActiveRoutes();
        Node** path;
        usize length;
        explicit RouteFrame(Node** p, usize n) : path(p), length(n)
        {
            // Routes nest when a listener sends another event, so they form a stack linked through
            // outer. The destructor puts the outer one back, also on the early return from the
            // capture phase.
            route.outer = innermost;
            innermost = &route;
        }
        RouteFrame(RouteFrame const&) = delete;
        RouteFrame& operator=(RouteFrame const&) = delete;
        ~RouteFrame()
        {
            innermost = route.outer;
            // A hold is taken only as a routed node leaves its parent, which
            // flags the route, and the route that set it going is the one
            // whose marks come down last: with no move meanwhile this route
            // has no hold to let go, and the holds' line goes unread.
            if (!route.moved)
            {
                for (usize i = 0; i < length; ++i)
                    --path[i]->m_routing;
                return;
            }
            // Holds are let go only after every mark is down: freeing one
            // node may free the path nodes below it.
            bool held = false;
            for (usize i = 0; i < length; ++i)
            {
                Node* const node = path[i];
                // The decrement is the left operand, so it runs for each node whatever held
                // already is. A node that an outer route still marks keeps its hold for that route
                // to let go.
                held |= --node->m_routing == 0 && node->m_routeHold;
            }
            if (!held)
                return;
            // The references are gathered first and dropped when this array goes out of scope,
            // after the loop has read its last path node.
            core::Array<core::RefPtr<Node>> released;
            for (usize i = 0; i < length; ++i)
            {
                Node* const node = path[i];
                if (node->m_routing == 0 && node->m_routeHold)
                    released.PushBack(std::move(node->m_routeHold));
            }
        }
    } frame(path, length);
    // A reference, not a copy: the flag may be raised by any listener along the way, and inRoot
    // has to see that at once.
    bool const& moved = frame.route.moved;
    // Until something moves, the check costs one flag. After a move, a node that now belongs to
    // another tree is passed over, while the rest of the path still gets the event.
    auto inRoot = [&](Node* node) { return !moved || node->GetRootNode() == root; };
    // A listener cannot change the event's type: the bit holds for the route.
    u64 const typeBit = ListenerTypeBit(event.m_type);
    // A run key packs the type, the phase and whether the listener may be called into one number,
    // so the delivery loop needs a single comparison per listener.
    u32 const captureKey = RunKeyOf(event.m_type, true);
    u32 const bubbleKey = RunKeyOf(event.m_type, false);
    // The phases' keys are made once per route.
    auto runHeld = [&event](Node* node, u32 key) { node->RunListenersKeyed(event, key); };
    event.m_target = this;
    event.m_phase = EventPhase::Capture;
    event.m_stopped = false;

    // Runs from the top down and ends before the target, which has index 0 and gets its own phase
    // below.
    for (Node** at = path + length - 1; at != path; --at)
    {
        Node* node = *at;
        if (!inRoot(node))
            continue;
        // DeliverRoutedTyped's capture branch, with the phase known.
        event.m_current = node;
        if (node->MayHaveListenersOf(typeBit, true))
            runHeld(node, captureKey);
        if (event.m_stopped)
            return true;
    }

    event.m_phase = EventPhase::Target;
    // The target runs its capture listeners, its hook and its other listeners in one go. Stopping
    // the event among them does not cut this step short, but it keeps the bubble phase from
    // starting.
    if (inRoot(this))
        DeliverRoutedTyped(event, true, typeBit);

    event.m_phase = EventPhase::Bubble;
    if (length > 1 && !event.m_stopped)
    {
        // The handler is picked once per route, not per node: a type whose
        // handler has no scroll default action (see ScrollDefaultAction)
        // calls its virtual alone, one with no handler calls nothing.
        auto bubble = [&](auto handler)
        {
            // Once the path has passed a node in the top layer, the nodes above it get no hook
            // call, though their listeners still run. For a button in a top-layer popup in a
            // panel, the popup's hook runs and the panel's does not.
            bool aboveTopLayer = IsInTopLayer();
            Node** const pathEnd = path + length;
            for (Node** at = path + 1; at != pathEnd; ++at)
            {
                Node* node = *at;
                if (inRoot(node))
                {
                    // DeliverRoutedTyped's bubble branch, with the phase known.
                    event.m_current = node;
                    if (!aboveTopLayer)
                        handler(*node);
                    if (node->MayHaveListenersOf(typeBit, false))
                        runHeld(node, bubbleKey);
                }
                // Raised only after the node has been served, so a top-layer node still gets its
                // own hook.
                aboveTopLayer |= node->IsInTopLayer();
                // Tested once per node: the other listeners of the node that stopped the event
                // have run by now.
                if (event.m_stopped)
                    break;
            }
        };
        switch (event.m_type)
        {
        case EventType::Click:
            bubble([&event](Node& node) { node.OnMouseClick(static_cast<MouseEvent const&>(event)); });
            break;
        case EventType::KeyUp:
            bubble([&event](Node& node) { node.OnKeyUp(static_cast<KeyEvent const&>(event)); });
            break;
        case EventType::TextInput:
            bubble([&event](Node& node) { node.OnTextInput(static_cast<TextInputEvent const&>(event)); });
            break;
        case EventType::Composition:
            bubble([&event](Node& node) { node.OnComposition(static_cast<CompositionEvent const&>(event)); });
            break;
        case EventType::ContextMenu:
            bubble([&event](Node& node) { node.OnContextMenu(static_cast<MouseEvent const&>(event)); });
            break;
        case EventType::MouseDown:
        case EventType::MouseUp:
        case EventType::MouseMove:
        case EventType::MouseEnter:
        case EventType::MouseLeave:
        case EventType::Wheel:
        case EventType::KeyDown:
        case EventType::PointerCaptureLost:
        case EventType::PointerCancel:
            bubble([&event](Node& node) { node.InvokeInputHandler(event); });
            break;
        default:
            // Types without a hook still bubble, for the listeners alone.
            bubble([](Node&) {});
            break;
        }
    }
    return event.m_stopped;
}

// Delivers to this one node, without a path, in whatever phase the event carries. A node that is
// being routed is held already, so the reference is taken only outside a route.
void Node::DeliverRouted(Event& event, bool invokeHandler)
{
    // Routing holds every node of its path already.
    core::RefPtr<Node> const pin = m_routing != 0 ? core::RefPtr<Node>() : PinWhileLive();
    DeliverRoutedTyped(event, invokeHandler, ListenerTypeBit(event.m_type));
}

// Only for nodes a route holds.
void Node::DeliverRoutedTyped(Event& event, bool invokeHandler, u64 typeBit)
{
    event.m_current = this;
    // Capture runs the capture listeners and leaves, Bubble skips them, and the target phase falls
    // through both parts. The hook therefore sits between the two kinds of listener.
    if (event.m_phase != EventPhase::Bubble)
    {
        if (MayHaveListenersOf(typeBit, true))
            RunListenersHeld(event, true);
        if (event.m_phase == EventPhase::Capture)
            return;
    }
    if (invokeHandler)
        InvokeInputHandler(event);
    if (MayHaveListenersOf(typeBit, false))
        RunListenersHeld(event, false);
}

// The type mask is tested before the pin, so that a node without a matching listener costs no
// reference counting. RunListenersHeld leaves out both and relies on its caller for them.
void Node::RunListeners(Event const& event, bool capture)
{
    if (!MayHaveListeners(event.m_type, capture))
        return;
    core::RefPtr<Node> const pin = PinWhileLive();
    RunListenersHeld(event, capture);
}

void Node::RunListenersHeld(Event const& event, bool capture)
{
    RunListenersKeyed(event, RunKeyOf(event.m_type, capture));
}

void Node::RunListenersKeyed(Event const& event, u32 key)
{
    DispatchScope const scope(*this);
    // Listeners added meanwhile wait in the pending list and removed ones
    // are only marked, so the array stays put until the delivery settles it
    // and its end holds across the calls.
    Listener const* listener = m_listeners.Data();
    Listener const* const end = listener + m_listeners.Size();
    for (; listener != end; ++listener)
    {
        // Removal during a delivery and an empty callback both clear the key's lowest bit, so
        // neither can match and no separate test is needed. The key is read afresh on each step,
        // so a listener removed by an earlier one in this pass is skipped.
        if (listener->runKey == key)
            listener->callback(event);
    }
}

// Calls this node's listeners of both phases in the order they are stored. There is no path and no
// hook, so callers that want the hook call it themselves, as HandleDragEvent does.
void Node::SendEvent(Event const& event)
{
    if (!MayHaveListeners(event.m_type, true) && !MayHaveListeners(event.m_type, false))
        return;
    core::RefPtr<Node> const pin = PinWhileLive();
    DispatchScope scope(*this);
    Listener* const listeners = m_listeners.Data();
    usize const count = m_listeners.Size();
    // Either phase.
    u32 const key = RunKeyOf(event.m_type, false);
    for (usize i = 0; i < count; ++i)
    {
        // Bit 1 of the key tells the phases apart; masking it off lets both match. Bit 0 stays in
        // the comparison, so removed and empty listeners are still left out.
        if ((listeners[i].runKey & ~2u) == key)
            listeners[i].callback(event);
    }
}

// The masks are built anew because one bit may stand for several listeners: removing one click
// listener must not clear the bit while another remains. Index 1 is for capture, 0 for the rest.
void Node::RecountListenerTypes()
{
    u64 types[2] = {0, 0};
    for (Listener const& listener : m_listeners)
    {
        if (!listener.removed)
            types[listener.capture ? 1 : 0] |= ListenerTypeBit(listener.type);
    }
    m_listenerTypes[0] = types[0];
    m_listenerTypes[1] = types[1];
}

// The casts trust the type: an event sent as MouseDown has to be a MouseEvent, one sent as KeyDown
// a KeyEvent, and so on. A new type with a hook needs a case here and, to bubble to that hook, one
// in RouteEvent.
void Node::InvokeInputHandler(Event const& event)
{
    switch (event.m_type)
    {
    case EventType::MouseDown:
        OnMouseDown(static_cast<MouseEvent const&>(event));
        break;
    case EventType::MouseUp:
        OnMouseUp(static_cast<MouseEvent const&>(event));
        break;
    case EventType::MouseMove:
        OnMouseMove(static_cast<MouseEvent const&>(event));
        break;
    case EventType::MouseEnter:
        OnMouseEnter(static_cast<MouseEvent const&>(event));
        break;
    case EventType::MouseLeave:
        OnMouseLeave(static_cast<MouseEvent const&>(event));
        break;
    case EventType::Click:
        OnMouseClick(static_cast<MouseEvent const&>(event));
        break;
    case EventType::Wheel:
        OnMouseWheel(static_cast<WheelEvent const&>(event));
        break;
    case EventType::KeyDown:
        OnKeyDown(static_cast<KeyEvent const&>(event));
        break;
    case EventType::KeyUp:
        OnKeyUp(static_cast<KeyEvent const&>(event));
        break;
    case EventType::TextInput:
        OnTextInput(static_cast<TextInputEvent const&>(event));
        break;
    case EventType::PointerCaptureLost:
        OnPointerCaptureLost();
        break;
    case EventType::PointerCancel:
        OnPointerCancel(static_cast<MouseEvent const&>(event));
        break;
    case EventType::Composition:
        OnComposition(static_cast<CompositionEvent const&>(event));
        break;
    case EventType::ContextMenu:
        OnContextMenu(static_cast<MouseEvent const&>(event));
        break;
    default:
        break;
    }
    // Scrolling comes after the hook, so a hook that stops the event also prevents it.
    if (!event.m_stopped && IsScrollContainer())
        ScrollDefaultAction(event);
}

u32 Node::AddEventListener(EventType type, core::Function<void(Event const&)> callback, bool capture)
{
    u32 const id = ++m_nextHandlerId;
    Listener listener;
    listener.id = id;
    listener.type = type;
    listener.callback = std::move(callback);
    listener.capture = capture;
    // A listener without a callback keeps its id and can be removed as usual, but with the low bit
    // clear it is never called.
    listener.runKey = listener.callback ? RunKeyOf(type, capture) : RunKeyOf(type, capture) & ~1u;
    if (m_dispatchDepth > 0)
    {
        // Appending to the main array could move it under a running delivery. The new listener
        // waits until SettleHandlers, so it misses the delivery in progress, and its type enters
        // the masks only then.
        WriteRare().pendingListeners.PushBack(std::move(listener));
        m_handlersUnsettled = true;
    }
    else
    {
        m_listenerTypes[capture ? 1 : 0] |= ListenerTypeBit(type);
        m_listeners.PushBack(std::move(listener));
    }
    return id;
}

bool Node::RemoveEventListener(u32 id)
{
    for (usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i].id != id || m_listeners[i].removed)
            continue;
        if (m_dispatchDepth > 0)
        {
            // The entry may be the one running right now, so its callback has to outlive the call.
            // Clearing the low key bit silences it, and SettleHandlers drops it later. A second
            // removal of the same id finds it marked and returns false.
            m_listeners[i].removed = true;
            m_listeners[i].runKey &= ~1u;
            m_listenersMarked = true;
            m_handlersUnsettled = true;
        }
        else
        {
            m_listeners.RemoveAt(i);
            RecountListenerTypes();
        }
        return true;
    }
    for (usize i = 0; i < ReadRare().pendingListeners.Size(); ++i)
    {
        if (m_rare->pendingListeners[i].id == id)
        {
            // A waiting listener is in no delivery loop, so it can be erased at once, even during
            // a dispatch.
            m_rare->pendingListeners.RemoveAt(i);
            return true;
        }
    }
    return false;
}

// Looks at the listeners themselves, waiting ones included and marked ones not. The type masks
// would not do here, as they are not updated while a dispatch is running.
bool Node::HasListener(EventType type) const
{
    for (Listener const& listener : m_listeners)
    {
        if (listener.type == type && !listener.removed)
            return true;
    }
    for (Listener const& listener : ReadRare().pendingListeners)
    {
        if (listener.type == type)
            return true;
    }
    return false;
}

u32 Node::AddNamedListener(core::StringView name, core::Function<void(Event const&)> callback)
{
    // The listener outlives the caller's view of the name, so it keeps a copy.
    core::String wanted(name);
    return AddEventListener(
        EventType::Named,
        [wanted = std::move(wanted), callback = std::move(callback)](Event const& event) {
            auto const& named = static_cast<NamedEvent const&>(event);
            // All custom events share one type, so each named listener wakes for each of them and
            // compares the name itself. The callback is tested here because the wrapper around it
            // is never empty.
            if (named.m_name == core::StringView(wanted) && callback)
                callback(event);
        },
        false);
}

i32 Node::On(core::StringView event, core::RefPtr<script::IScriptDelegate> handler)
{
    // Zero tells the script that nothing was added.
    if (!handler || event.Size() == 0)
        return 0;
    RttiRegisterValue_GuiEvent();
    EventType const type = detail::EventTypeNamed(event);
    bool const named = type == EventType::Named;
    core::String name(event);
    u32 const id = AddEventListener(
        type,
        [this, handler = std::move(handler), named, name = std::move(name)](Event const& e)
        {
            if (named && static_cast<NamedEvent const&>(e).m_name != name.View())
                return;
            core::Variant argument = core::Variant::From(ScriptEventOf(e, name.View(), *this));
            core::Result<core::Variant, core::ErrorCode> const result =
                handler->Invoke(core::Span<core::Variant>(&argument, 1));
            // A handler stops the event only by returning the boolean true. A failed call or a
            // result of another kind leaves it running.
            if (result && result.Value().Is<bool>() && *static_cast<bool const*>(result.Value().ValuePointer()))
                e.m_stopped = true;
        },
        false);
    return static_cast<i32>(id);
}

void Node::SendNamedEvent(core::StringView name, core::StringView detail)
{
    // The event is a temporary that ends with this call, so listeners must not keep a reference to
    // it.
    SendEvent(NamedEvent(this, name, detail));
}

// Applies what was put off while listeners ran. It moves and destroys entries of the array, so it
// must not run while a delivery still walks it.
void Node::SettleHandlers()
{
    m_handlersUnsettled = false;
    if (m_commandHandlersMarked || ReadRare().pendingCommandHandlers.Size() != 0)
        SettleCommandHandlers();
    if (!m_listenersMarked && ReadRare().pendingListeners.Size() == 0)
        return;
    m_listenersMarked = false;
    // Closes the gaps in place and keeps the order. With three listeners and the middle one
    // marked, the first stays, the third moves to index 1 and the array shrinks to two.
    usize kept = 0;
    for (usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i].removed)
            continue;
        if (kept != i)
            m_listeners[kept] = std::move(m_listeners[i]);
        ++kept;
    }
    m_listeners.Resize(kept);
    if (m_rare != nullptr)
    {
        // Waiting listeners go behind the survivors, which keeps the order in which they were
        // added.
        for (Listener& listener : m_rare->pendingListeners)
            m_listeners.PushBack(std::move(listener));
        m_rare->pendingListeners.Clear();
    }
    // The masks still lack the types that waited; without this, MayHaveListeners would rule the
    // new listeners out.
    RecountListenerTypes();
}

void Node::SetHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    OnPointerStateChange();
}

void Node::SetPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    OnPointerStateChange();
}

void Node::OnPointerStateChange()
{
    // Serves both setters, so a change of either state marks both.
    MarkStyleStateDirty(StyleState::Hover | StyleState::Active);
    Invalidate();
}

bool Node::ActivateAsClick()
{
    // The click lands in the middle of the node, carried into world space: a node of 80 by 20 uses
    // the local point (40, 10).
    core::Float2 const centre = GetWorldTransform().Apply({m_size.x * 0.5f, m_size.y * 0.5f});
    MouseEvent click(EventType::Click, this, centre, MouseButton::Left, 0);
    RouteEvent(click);
    // True means that the click was sent, not that anything handled it.
    return true;
}

} // namespace foundation::gui
