// Drag and drop in a root's dispatcher: drags started by the pointer past
// the threshold, by a long press or from the keyboard, the drop query walk
// with enter, over and leave, the layer with preview and hint that follows
// the pointer across roots, edge auto-scroll and hover-open, drops, ends and
// the one-shot drag of files dropped on the window.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Gui/Input/DragLayer.h"
#include "Foundation/Gui/Input/EventDispatcher.h"

namespace foundation::gui
{

namespace
{

PopupOptions DragLayerOptions()
{
    // Never placed, never hit-tested, never closed by light dismissal.
    PopupOptions options;
    options.kind = PopupKind::Manual;
    options.passThrough = true;
    return options;
}

// A counted root lends its own allocator to the drag layer; for one that is not counted the
// default allocator serves.
core::IAllocator& DragDropAllocatorOf(Node const& node)
{
    return node.IsCounted() ? node.MemoryAllocator() : core::DefaultAllocator();
}

// Keeps a node alive across a handler that may remove it. Null gives an empty reference, so
// callers need not test first.
core::RefPtr<Node> DragDropPin(Node* node)
{
    return node != nullptr ? node->PinWhileLive() : core::RefPtr<Node>();
}

void DragDropFill(DragEvent& event, DropEffect effect, core::Float2 point, u32 modifiers, i32 place)
{
    event.m_effect = effect;
    event.m_position = point;
    event.m_modifiers = modifiers;
    event.m_place = place;
}

} // namespace

// ---- The layer ----

DragLayer::~DragLayer() = default;

// The type data is a function-local static: built on the first call, then shared, so the returned
// reference stays valid for later callers.
core::TypeInfo const& DragLayer::StaticType()
{
    static core::TypeData const data = []
    {
        // No creator: only the dispatcher makes drag layers.
        core::TypeBuilder<DragLayer> builder("DragLayer", "rtti::gui", &Node::StaticType());
        return builder.Build();
    }();
    return data.info;
}

// Compares addresses only and never reads through `node`, so it can be asked about a remembered
// pointer whose node has already left the layer.
bool DragLayer::HoldsChild(Node const* node) const
{
    for (u64 i = 0; i < ChildCount(); ++i)
        if (GetChildAt(i) == node)
            return true;
    return false;
}

// Records where a node should sit, with one entry per node: a second call overwrites the position.
// Nothing moves here; OnLayout applies the entry in the layout pass requested below.
void DragLayer::Place(Node& node, core::Float2 position)
{
    bool found = false;
    for (Placed& placed : m_placed)
        if (placed.node == &node)
        {
            placed.position = position;
            found = true;
        }
    if (!found)
        m_placed.PushBack(Placed{&node, position});
    RequestLayout();
}

void DragLayer::OnLayout()
{
    LayoutConstraints const unbounded;
    for (Placed const& placed : m_placed)
    {
        // An entry may name a node that is no longer a child, or not one yet; it is skipped before
        // its pointer is used.
        if (!HoldsChild(placed.node))
            continue;
        core::Float2 const size = placed.node->Measure(unbounded);
        placed.node->Arrange(Rect(placed.position.x, placed.position.y, size.x, size.y));
    }
}

// Drops the entries of removed children so that no raw pointer lingers. Walking from the back
// keeps the indices still to be visited valid after RemoveAt.
void DragLayer::OnChildrenChanged()
{
    for (usize i = m_placed.Size(); i-- > 0;)
        if (!HoldsChild(m_placed[i].node))
            m_placed.RemoveAt(i);
}

// ---- Settings and queries ----

void EventDispatcher::SetOnFileDrop(core::Function<bool(Array<core::String> const&, core::Float2)> onFileDrop)
{
    m_onFileDrop = std::move(onFileDrop);
}

// Both values are held at 1 or more. TickDrag divides by the band, so a band of 0 becomes 1
// instead of a division by zero.
void EventDispatcher::SetDragScrollBand(float band, float speed)
{
    m_dragScrollBand = band > 1.0f ? band : 1.0f;
    m_dragScrollSpeed = speed > 1.0f ? speed : 1.0f;
}

Node* EventDispatcher::GetDragPreview() const
{
    return m_dragPreview.Get();
}

Node* EventDispatcher::GetDropHint() const
{
    return m_dropHint.Get();
}

DragLayer* EventDispatcher::GetDragLayer() const
{
    return m_dragLayer.Get();
}

// The drag position in root coordinates of the dispatcher it is over. Over its own root, or
// outside, the last pointer position in this root is used instead.
core::Float2 EventDispatcher::DragRootPoint() const
{
    if (m_dragOver != nullptr && m_dragOver != this && !m_dragOutside)
        return m_dragOver->RootPoint(m_dragOverPoint);
    return RootPoint(m_mousePosition);
}

// Stands in for the pointer in keyboard drags: the centre of the focused node, so a node of 80 by
// 20 gives its local point (40, 10) in world space. Without focus the last pointer position is
// kept.
core::Float2 EventDispatcher::FocusPoint() const
{
    if (m_focusNode == nullptr)
        return m_mousePosition;
    core::Float2 const size = m_focusNode->GetSize();
    return m_focusNode->ConvertToWorldSpace(core::Float2(size.x * 0.5f, size.y * 0.5f));
}

// Modifiers ask for an effect, and the source's allowed set decides. A request that is not allowed
// falls through to the order Move, Copy, Link: Ctrl with only Move allowed gives Move, and
// Shift+Ctrl without Link gives Move if allowed, else Copy.
DropEffect EventDispatcher::PreferredEffectFor(u32 modifiers, u8 allowedEffects)
{
    bool const shift = (modifiers & KeyModifier::Shift) != 0;
    bool const ctrl = (modifiers & KeyModifier::Ctrl) != 0;
    if (shift && ctrl && (allowedEffects & kDragAllowLink) != 0)
        return DropEffect::Link;
    if (ctrl && !shift && (allowedEffects & kDragAllowCopy) != 0)
        return DropEffect::Copy;
    if (shift && !ctrl && (allowedEffects & kDragAllowMove) != 0)
        return DropEffect::Move;
    if ((allowedEffects & kDragAllowMove) != 0)
        return DropEffect::Move;
    if ((allowedEffects & kDragAllowCopy) != 0)
        return DropEffect::Copy;
    if ((allowedEffects & kDragAllowLink) != 0)
        return DropEffect::Link;
    return DropEffect::None;
}

DropEffect EventDispatcher::PreferredEffect() const
{
    return PreferredEffectFor(m_dragModifiers, m_dragPayload.allowedEffects);
}

// ---- Starting ----

bool EventDispatcher::TryDrag(core::Float2 point, u32 modifiers, PointerType type)
{
    // Set before the walk, so the press counts as offered even when no node takes it.
    m_dragOffered = true;
    // Asks the pressed node first, then its ancestors. A disabled node, or one that owns drags
    // from this spot itself, ends the whole walk, so an ancestor cannot start a drag over it.
    for (Node* n = m_pressNode; n != nullptr; n = n->GetParent())
    {
        if (!n->IsTreeEnabled())
            return false;
        core::RefPtr<Node> const hold = n->PinWhileLive();
        core::Float2 const local = n->ConvertToNodeSpace(m_pressPosition);
        if (n->OwnsPressDrag(local))
            return false;
        DragRequest request;
        // Measured from where the press began, not from the current pointer, which has moved
        // since; the preview then hangs from the spot that was gripped.
        request.grabPoint = local;
        request.modifiers = modifiers;
        request.pointerType = type;
        if (n->HandleDragRequested(request))
        {
            m_dragModifiers = modifiers;
            BeginDrag(*n, std::move(request), point);
            return true;
        }
    }
    return false;
}

// Finds out whether a touch press could start a drag by really asking the nodes and discarding the
// filled request. HandleDragRequested can therefore run without a drag following, and its handlers
// must not count on one.
bool EventDispatcher::HasDragSource(Node* node)
{
    for (Node* n = node; n != nullptr; n = n->GetParent())
    {
        core::RefPtr<Node> const hold = n->PinWhileLive();
        core::Float2 const local = n->ConvertToNodeSpace(m_pressPosition);
        if (n->OwnsPressDrag(local))
            return false;
        DragRequest request;
        request.grabPoint = local;
        request.pointerType = PointerType::Touch;
        if (n->HandleDragRequested(request))
            return true;
    }
    return false;
}

// Starts a drag from the focused node or its nearest willing ancestor, gripped at its centre. A
// drag already running is cancelled first, even if no node then offers a new one.
bool EventDispatcher::PickDrag()
{
    if (m_dragging)
        FinishDrag(DropEffect::None, nullptr, true);
    for (Node* n = m_focusNode; n != nullptr && n->IsTreeEnabled(); n = n->GetParent())
    {
        core::RefPtr<Node> const hold = n->PinWhileLive();
        core::Float2 const size = n->GetSize();
        DragRequest request;
        request.grabPoint = core::Float2(size.x * 0.5f, size.y * 0.5f);
        request.keyboard = true;
        if (n->HandleDragRequested(request))
        {
            UseKeyboard();
            m_dragModifiers = 0;
            BeginDrag(*n, std::move(request), FocusPoint());
            return true;
        }
    }
    return false;
}

void EventDispatcher::StartDrag(Node& source, DragRequest request)
{
    BeginDrag(source, std::move(request), m_mousePosition);
}

// Common path of pointer, keyboard and direct starts. A running drag is finished before any state
// is overwritten, so its source still gets DragEnd with the old payload. The new state and layer
// are in place before DragStart goes out, since its handler may already query or cancel the drag.
void EventDispatcher::BeginDrag(Node& source, DragRequest request, core::Float2 point)
{
    core::RefPtr<Node> const hold = source.PinWhileLive();
    if (m_dragging)
        FinishDrag(DropEffect::None, nullptr, true);
    CancelPointer();
    if (m_tooltipContent && IsPopupOpen(*m_tooltipContent))
        ClosePopup(*m_tooltipContent, PopupCloseReason::Explicit);

    m_dragging = true;
    m_dragSource = &source;
    m_keyboardDrag = request.keyboard;
    m_dragPayload = std::move(request.payload);
    if (m_dragPayload.label.IsEmpty())
        m_dragPayload.label = m_dragPayload.type;
    source.SetDragSourceState(true);

    m_dragPreview = std::move(request.preview);
    // The offset is subtracted from the pointer, so the negative default puts the preview below
    // and to the right: pointer (100, 100) gives (114, 112). It is chosen before CreateDragPreview
    // runs, so a preview made there uses that default, while one supplied in the request hangs
    // from its grab point.
    if (request.hasPreviewOffset)
        m_previewOffset = request.previewOffset;
    else if (m_dragPreview)
        m_previewOffset = request.grabPoint;
    else
        m_previewOffset = core::Float2(-14.0f, -12.0f);
    // A source that follows the drag through onMove shows it in its own way, so no default preview
    // is made for it.
    m_onDragMove = std::move(request.onMove);
    if (!m_onDragMove && !m_dragPreview)
        m_dragPreview = source.CreateDragPreview(m_dragPayload);

    if (m_root != nullptr)
    {
        m_dragLayer = core::MakeRef<DragLayer>(DragDropAllocatorOf(*m_root));
        m_dragLayer->SetPosition(core::Float2(0.0f, 0.0f));
        m_dragLayer->SetSize(m_root->GetSize());
        // The layer spans the whole root; if it could be hit, it would hide the drop targets
        // beneath it from HitTest.
        m_dragLayer->SetHitTestVisible(false);
        if (m_dragPreview)
        {
            m_dragPreview->SetHitTestVisible(false);
            m_dragLayer->AddChild(m_dragPreview.Get());
        }
        SetDragLayerHost(this);
        OpenPopup(*m_root, *m_dragLayer, DragLayerOptions());
    }
    SetDragOver(this);
    m_dragOutside = false;

    DragEvent start(EventType::DragStart, &source, m_dragPayload);
    DragDropFill(start, DropEffect::None, RootPoint(point), m_dragModifiers, 0);
    source.SendEvent(start);
    // The DragStart handler may have ended this drag or begun one from another node; the first
    // query runs only if this one is still current.
    if (m_dragging && m_dragSource == &source)
        QueryDrop(point);
}

// ---- Queries ----

void EventDispatcher::VisitFor(EventDispatcher* other)
{
    if (other == nullptr || other == this)
        return;
    // Keeps this dispatcher listed once in the other's visitors while its drag is over that root
    // or its layer is hosted there. The answer is read from the fields, so SetDragOver and
    // SetDragLayerHost assign first and then call this for the old and the new dispatcher. Leaving
    // by one reason keeps the entry while the other still holds.
    bool const visits = m_dragOver == other || m_dragLayerHost == other;
    for (usize i = other->m_dragVisitors.Size(); i-- > 0;)
        if (other->m_dragVisitors[i] == this)
        {
            if (visits)
                return;
            other->m_dragVisitors.RemoveAt(i);
        }
    if (visits)
        other->m_dragVisitors.PushBack(this);
}

void EventDispatcher::SetDragOver(EventDispatcher* over)
{
    if (m_dragOver == over)
        return;
    EventDispatcher* const old = m_dragOver;
    m_dragOver = over;
    VisitFor(old);
    VisitFor(over);
}

void EventDispatcher::SetDragLayerHost(EventDispatcher* host)
{
    if (m_dragLayerHost == host)
        return;
    EventDispatcher* const old = m_dragLayerHost;
    m_dragLayerHost = host;
    VisitFor(old);
    VisitFor(host);
}

// The hover-open clock belongs to one node: moving within it lets the time run on, while reaching
// another node, or none, starts from zero and allows a new opening.
void EventDispatcher::NoteDragRest(Node* node)
{
    if (node == m_dragRestNode)
        return;
    m_dragRestNode = node;
    m_dragRestTime = 0.0f;
    m_dragHoverOpened = false;
}

// Decides which root the drag is over and where in it. Keyboard drags stay in this dispatcher. If
// the point maps to the screen, the root under that screen point is taken, and finding none means
// outside; without a mapping only this root's bounds are tested.
void EventDispatcher::LocateDrag(core::Float2 point)
{
    SetDragOver(this);
    m_dragOverPoint = point;
    m_dragOutside = false;
    m_dragHasScreenPoint = false;
    if (m_keyboardDrag)
        return;
    core::Float2 screen(0.0f, 0.0f);
    if (m_rootPlaces != nullptr && m_rootPlaces->ToScreen(*this, point, screen))
    {
        m_dragHasScreenPoint = true;
        m_dragScreenPoint = screen;
        core::Float2 local(0.0f, 0.0f);
        if (EventDispatcher* const under = m_rootPlaces->DispatcherAt(screen, local))
        {
            SetDragOver(under);
            m_dragOverPoint = local;
        }
        else
            m_dragOutside = true;
        return;
    }
    if (m_root == nullptr)
        return;
    core::Float2 const inRoot = RootPoint(point);
    // The far edges are exclusive: in a root 800 wide, x = 799.5 is inside and x = 800 is outside.
    m_dragOutside = !(inRoot.x >= 0.0f && inRoot.x < m_root->GetWidth() && inRoot.y >= 0.0f &&
                      inRoot.y < m_root->GetHeight());
}

// Carries the layer to the root under the pointer, closing it in the old host before opening it in
// the new one, because a node has one parent at a time. It is resized to the new root on the way.
void EventDispatcher::MoveDragLayerTo(EventDispatcher& to)
{
    if (!m_dragLayer || m_dragLayerHost == &to || to.m_root == nullptr)
        return;
    core::RefPtr<DragLayer> const layer = m_dragLayer;
    if (m_dragLayerHost != nullptr)
        m_dragLayerHost->ClosePopup(*layer, PopupCloseReason::Explicit);
    else
        layer->RemoveFromParent();
    // Closing can run handlers that end the drag or start another. The layer held here is then no
    // longer the current one and must not be opened again.
    if (m_dragLayer != layer)
        return;
    layer->SetSize(to.m_root->GetSize());
    SetDragLayerHost(&to);
    to.OpenPopup(*to.m_root, *layer, DragLayerOptions());
}

// Climbs from `start` until a node answers. The first one to set an effect is the target; a
// refusal or a disabled node ends the walk with none, so an ancestor cannot accept on its behalf.
// Position and effect are reset for each node, the position being in that node's own space.
Node* EventDispatcher::WalkDropQuery(Node* start, DropQuery& query, core::Float2 point)
{
    for (Node* n = start; n != nullptr; n = n->GetParent())
    {
        if (!n->IsTreeEnabled())
            return nullptr;
        core::RefPtr<Node> const hold = n->PinWhileLive();
        query.m_position = n->ConvertToNodeSpace(point);
        query.m_effect = DropEffect::None;
        n->HandleDragQuery(query);
        if (!m_dragging)
            return nullptr;
        if (query.m_effect != DropEffect::None)
            return n;
        if (query.m_refused)
            return nullptr;
    }
    return nullptr;
}

// One full step of a pointer drag: locate the root, move the layer there, hit-test, walk the
// query, then update the target. Several of these steps call out to handlers that may end the
// drag, hence the repeated tests of m_dragging.
void EventDispatcher::QueryDrop(core::Float2 point)
{
    m_mousePosition = point;
    if (m_onDragMove)
        m_onDragMove(RootPoint(point));
    if (!m_dragging)
        return;
    LocateDrag(point);
    if (!m_dragOutside)
        MoveDragLayerTo(*m_dragOver);
    if (!m_dragging)
        return;
    // The hit test is skipped only when the screen lookup found no root. Outside without a screen
    // point, this dispatcher is still asked.
    Node* const candidate =
        m_dragOutside && m_dragHasScreenPoint ? nullptr : m_dragOver->HitTest(m_dragOverPoint);
    NoteDragRest(candidate);
    DropQuery query;
    query.m_payload = &m_dragPayload;
    query.m_modifiers = m_dragModifiers;
    query.m_proposed = PreferredEffect();
    query.m_keyboard = false;
    Node* const target = WalkDropQuery(candidate, query, m_dragOverPoint);
    if (m_dragging)
        SetDropTarget(target, query);
}

// The keyboard counterpart of QueryDrop: the walk starts at the focused node instead of a hit
// test. The focus centre is stored as the mouse position, so the preview and hint are placed there
// too.
void EventDispatcher::QueryAtFocus()
{
    if (!m_dragging)
        return;
    m_mousePosition = FocusPoint();
    DropQuery query;
    query.m_payload = &m_dragPayload;
    query.m_modifiers = 0;
    query.m_proposed = PreferredEffect();
    query.m_keyboard = true;
    Node* const target = WalkDropQuery(m_focusNode, query, m_mousePosition);
    if (m_dragging)
        SetDropTarget(target, query);
}

void EventDispatcher::RequeryDrag()
{
    if (!m_dragging)
        return;
    if (m_keyboardDrag)
        QueryAtFocus();
    else
        QueryDrop(m_mousePosition);
}

// Events go out in a fixed order: DragLeave to the old target, DragEnter to the new one, then
// DragOver on every call, even when the target is unchanged. Both nodes are pinned, as a handler
// may remove them.
void EventDispatcher::SetDropTarget(Node* target, DropQuery const& query)
{
    core::Float2 const p = DragRootPoint();
    core::RefPtr<Node> const holdTarget = DragDropPin(target);
    if (target != m_dropTarget)
    {
        if (Node* const old = m_dropTarget)
        {
            core::RefPtr<Node> const hold = DragDropPin(old);
            m_dropTarget = nullptr;
            old->SetDropTargetState(false);
            DragEvent leave(EventType::DragLeave, old, m_dragPayload);
            DragDropFill(leave, query.m_effect, p, m_dragModifiers, query.m_place);
            old->HandleDragEvent(leave);
            if (!m_dragging)
                return;
        }
        // The leave handler may have caused a nested query that already set a target; that one is
        // kept and `target` gets no DragEnter.
        if (target != nullptr && m_dropTarget == nullptr)
        {
            m_dropTarget = target;
            target->SetDropTargetState(true);
            DragEvent enter(EventType::DragEnter, target, m_dragPayload);
            DragDropFill(enter, query.m_effect, p, m_dragModifiers, query.m_place);
            target->HandleDragEvent(enter);
            if (!m_dragging)
                return;
        }
    }
    // Read again rather than taken from `target`, since the enter handler may have changed or
    // cleared the field.
    if (Node* const current = m_dropTarget)
    {
        core::RefPtr<Node> const hold = DragDropPin(current);
        DragEvent over(EventType::DragOver, current, m_dragPayload);
        DragDropFill(over, query.m_effect, p, m_dragModifiers, query.m_place);
        current->HandleDragEvent(over);
        if (!m_dragging)
            return;
    }
    // Without a target the effect is forced to None, which Drop takes as nothing to deliver.
    m_dropEffect = m_dropTarget != nullptr ? query.m_effect : DropEffect::None;
    m_dropPlace = static_cast<u32>(query.m_place);
    ShowDropState(query.m_hint, query.m_refused, p);
}

// Moves the preview and hint to `point` and tells the preview the current effect. With no layer,
// as in a file drop, there is nothing to show.
void EventDispatcher::ShowDropState(core::StringView reason, bool refused, core::Float2 point)
{
    if (!m_dragLayer)
        return;
    core::RefPtr<DragLayer> const layer = m_dragLayer;
    if (m_dragPreview)
    {
        m_dragPreview->OnDragPreviewEffect(m_dropEffect);
        layer->Place(*m_dragPreview,
                     core::Float2(point.x - m_previewOffset.x, point.y - m_previewOffset.y));
    }
    // The hint node is reused while its text and refusal state stay the same; any change discards
    // it and asks the source for a new one.
    bool const keep = !reason.IsEmpty() && m_dropHint && reason == m_dropReason.View() && refused == m_dropRefused;
    if (!keep)
    {
        if (m_dropHint)
        {
            core::RefPtr<Node> const old = std::move(m_dropHint);
            m_dropHint = {};
            // The old hint may have left the layer already, so it is removed only if the layer is
            // still its parent.
            if (old->GetParent() == layer.Get())
                layer->RemoveChild(old.Get());
        }
        if (!reason.IsEmpty() && m_dragSource != nullptr)
        {
            core::RefPtr<Node> hint = m_dragSource->CreateDropHint(reason, refused);
            if (hint)
            {
                hint->SetHitTestVisible(false);
                layer->AddChild(hint.Get());
                m_dropHint = std::move(hint);
            }
        }
    }
    m_dropReason = core::String(reason);
    m_dropRefused = refused;
    if (!m_dropHint)
        return;
    core::Float2 at(point.x + 16.0f, point.y + 22.0f);
    if (m_dragPreview)
    {
        f32 const height = m_dragPreview->Measure(LayoutConstraints()).y;
        // Puts the hint 4 units under the preview: with the pointer at (200, 150), an offset of
        // (10, 5) and a preview 30 high, it lands at (190, 179).
        at = core::Float2(point.x - m_previewOffset.x, point.y - m_previewOffset.y + height + 4.0f);
    }
    layer->Place(*m_dropHint, at);
}

// ---- Ending ----

void EventDispatcher::Drop()
{
    if (!m_dragging)
        return;
    Node* const target = m_dropTarget;
    // A release over nothing that accepts ends the drag but is not a cancellation: the source gets
    // effect None with `cancelled` false.
    if (target == nullptr || m_dropEffect == DropEffect::None)
    {
        FinishDrag(DropEffect::None, nullptr, false);
        return;
    }
    core::RefPtr<Node> const hold = DragDropPin(target);
    core::RefPtr<Node> const holdSource = DragDropPin(m_dragSource);
    DropEffect const effect = m_dropEffect;
    DragEvent drop(EventType::Drop, target, m_dragPayload);
    DragDropFill(drop, effect, DragRootPoint(), m_dragModifiers, static_cast<i32>(m_dropPlace));
    m_dropping = true;
    target->HandleDragEvent(drop);
    m_dropping = false;
    // A drop handler that removed its own node leaves no target to report.
    FinishDrag(effect, m_dropTarget == target || hold ? target : nullptr, false);
}

// The single way out of a drag; a second call returns at once. A non-null `target` means the drop
// was delivered, so DragLeave is left out; null sends it to the last target. The source hears
// DragEnd last, after the layer has been closed.
void EventDispatcher::FinishDrag(DropEffect effect, Node* target, bool cancelled)
{
    if (!m_dragging)
        return;
    // Everything is taken out first, so handlers of the events below may
    // start the next drag.
    m_dragging = false;
    Node* const source = m_dragSource;
    core::RefPtr<Node> const holdSource = DragDropPin(source);
    DragPayload const payload = std::move(m_dragPayload);
    m_dragPayload = DragPayload();
    Node* const oldTarget = m_dropTarget;
    core::RefPtr<Node> const holdTarget = DragDropPin(oldTarget);
    // Taken before the fields are reset, because DragRootPoint reads m_dragOver and m_dragOutside,
    // both cleared below.
    core::Float2 const overPoint = DragRootPoint();
    m_dropTarget = nullptr;
    core::RefPtr<DragLayer> const layer = std::move(m_dragLayer);
    m_dragLayer = {};
    EventDispatcher* const host = m_dragLayerHost;
    SetDragLayerHost(nullptr);
    bool const outside = m_dragOutside;
    bool const hasScreenPoint = m_dragHasScreenPoint;
    core::Float2 const screenPoint = m_dragScreenPoint;
    SetDragOver(nullptr);
    m_dragOutside = false;
    m_dragHasScreenPoint = false;
    m_dragPreview = {};
    m_onDragMove = {};
    m_dropHint = {};
    m_dragSource = nullptr;
    m_dropEffect = DropEffect::None;
    m_dropReason = core::String();
    m_dropRefused = false;
    m_keyboardDrag = false;
    m_dragRestNode = nullptr;
    m_dragRestTime = 0.0f;
    m_dragHoverOpened = false;

    if (oldTarget != nullptr)
    {
        oldTarget->SetDropTargetState(false);
        if (target == nullptr)
        {
            DragEvent leave(EventType::DragLeave, oldTarget, payload);
            DragDropFill(leave, DropEffect::None, overPoint, m_dragModifiers, static_cast<i32>(m_dropPlace));
            oldTarget->HandleDragEvent(leave);
        }
    }
    if (layer && host != nullptr)
        host->ClosePopup(*layer, PopupCloseReason::Explicit);
    // Covers a layer that is still attached although no host has it open. If the host still
    // reports it open, removal is left to the host.
    if (layer && layer->GetParent() != nullptr && (host == nullptr || !host->IsPopupOpen(*layer)))
        layer->RemoveFromParent();
    // Drags of files from the window have no source node, so nobody is told of the end.
    if (source == nullptr)
        return;
    source->SetDragSourceState(false);
    DragResult result;
    result.effect = effect;
    result.target = target;
    result.cancelled = cancelled;
    // True only for a release outside that reached no target: cancelling at the same place reports
    // false.
    result.outside = target == nullptr && !cancelled && outside;
    result.hasScreenPoint = hasScreenPoint;
    result.screenPoint = screenPoint;
    DragEvent end(EventType::DragEnd, source, payload);
    DragDropFill(end, effect, RootPoint(m_mousePosition), m_dragModifiers, static_cast<i32>(m_dropPlace));
    source->HandleDragEnd(result, end);
}

void EventDispatcher::CancelDrag()
{
    if (m_dragging)
        FinishDrag(DropEffect::None, nullptr, true);
}

// Clears the raw pointers into a subtree that is going away. No DragLeave is sent, and the next
// query finds a new target.
void EventDispatcher::ForgetDragNodes(Node& node)
{
    if (IsInSubtree(m_dropTarget, &node))
        m_dropTarget = nullptr;
    if (IsInSubtree(m_dragRestNode, &node))
        m_dragRestNode = nullptr;
}

// ---- Per frame ----

void EventDispatcher::TickDrag(float dt)
{
    // Scrolling and hover-open work only while the drag is over this dispatcher's own root.
    if (!m_dragging || m_dragOver != this || m_dragOutside)
        return;
    Node* const hit = HitTest(m_mousePosition);
    bool scrolled = false;
    if (m_dropTarget != nullptr)
        for (Node* n = hit; n != nullptr && !scrolled; n = n->GetParent())
        {
            // Only containers around the current drop target scroll, innermost first. One with no
            // velocity, for instance already at its end, passes the turn to the next one out.
            if (!n->IsScrollContainer() || !n->IsAncestorOrSelf(*m_dropTarget))
                continue;
            core::Float2 const p = n->ConvertToNodeSpace(m_mousePosition);
            core::Float2 const size = n->GetSize();
            core::Float2 const range = n->GetScrollRange();
            core::Float2 const offset = n->GetScrollOffset();
            core::Float2 const low = n->GetScrollMin();
            core::Float2 const high = n->GetScrollMax();
            f32 const band = m_dragScrollBand;
            f32 const speed = m_dragScrollSpeed;
            // Speed grows linearly from 0 at the band's inner border to full at the edge. With a
            // band of 40 and a speed of 600, a point 10 from the start gives -(1 - 10/40) * 600 =
            // -450, and one past the edge is clamped to -600. An axis at its limit gives 0 in that
            // direction.
            auto along = [&](f32 at, f32 extent, f32 rangeOf, f32 offsetOf, f32 lowOf, f32 highOf)
            {
                if (rangeOf <= 0.0f)
                    return 0.0f;
                if (offsetOf > lowOf && at < band)
                    return -(1.0f - core::Max(at, 0.0f) / band) * speed;
                if (offsetOf < highOf && at > extent - band)
                    return (1.0f - core::Max(extent - at, 0.0f) / band) * speed;
                return 0.0f;
            };
            core::Float2 const velocity(along(p.x, size.x, range.x, offset.x, low.x, high.x),
                                        along(p.y, size.y, range.y, offset.y, low.y, high.y));
            if (velocity.x == 0.0f && velocity.y == 0.0f)
                continue;
            n->ScrollBy(core::Float2(velocity.x * dt, velocity.y * dt), ScrollBehavior::Instant);
            scrolled = true;
        }
    NoteDragRest(hit);
    bool answered = false;
    // The rest time stands still while scrolling. The flag is set before the nodes are asked, so
    // they are asked once per rest, even if none answers.
    if (!scrolled && !m_dragHoverOpened)
    {
        m_dragRestTime += dt;
        if (m_dragRestTime >= m_dragHoverOpenDelay)
        {
            m_dragHoverOpened = true;
            for (Node* n = hit; n != nullptr && !answered; n = n->GetParent())
            {
                core::RefPtr<Node> const hold = n->PinWhileLive();
                answered = n->HandleDragHoverOpen(n->ConvertToNodeSpace(m_mousePosition));
            }
        }
    }
    // The content under a still pointer has moved or opened, so the target is looked up again
    // without waiting for a pointer move.
    if ((scrolled || answered) && m_dragging)
        QueryDrop(m_mousePosition);
}

// ---- Files from the window ----

bool EventDispatcher::InjectFileDrop(core::Float2 point, Array<core::String> const& paths)
{
    // Runs a whole drag in one call: state is set, queried and dropped at the same point.
    // BeginDrag is bypassed, so there is no layer, no preview and no DragStart, but targets still
    // get their enter, over and drop events.
    if (paths.IsEmpty())
        return false;
    CancelDrag();
    NoteInput();
    DragPayload payload;
    payload.type = core::String(u8"files");
    Array<core::Variant> values;
    for (core::String const& path : paths)
        values.PushBack(core::Variant::From(path));
    payload.value = core::Variant::From<Array<core::Variant>>(std::move(values));
    // One path is shown as it is; three paths give "3 files".
    payload.label = paths.Size() == 1 ? paths[0] : core::Format(u8"{} files", paths.Size());
    payload.allowedEffects = kDragAllowCopy;
    m_dragPayload = std::move(payload);
    m_dragging = true;
    m_dragSource = nullptr;
    m_keyboardDrag = false;
    m_dragModifiers = 0;
    QueryDrop(point);
    // Must be read before Drop, which ends in FinishDrag and clears both the target and the
    // effect.
    bool const taken = m_dragging && m_dropTarget != nullptr && m_dropEffect != DropEffect::None;
    Drop();
    if (taken)
        return true;
    // The window-wide callback gets the files only when no node accepted them; without a callback
    // the drop is reported as not handled.
    return m_onFileDrop ? m_onFileDrop(paths, RootPoint(point)) : false;
}

} // namespace foundation::gui
