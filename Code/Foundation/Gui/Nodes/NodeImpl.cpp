/*
 * Manages a node's lifetime, its reflected script interface and its place in the tree. Every edit
 * of the child list moves to a new generation, which makes the cached child indices stale; adding
 * and removing also mark the event routes running on this thread. An edit first makes the links
 * consistent and then tells the child, the parent and the layout, so handlers see a finished tree.
 * Services are found by climbing the parents, and Close hands a removal to the scene's mutation
 * queue when there is one. The element table gives out numbered slots with generations, so a
 * reference to a destroyed node resolves to null.
 */
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawReplay.h"
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Nodes/SceneRoot.h"
#include "Foundation/Gui/Style/Tween.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <atomic>

namespace foundation::gui
{

namespace
{

// Shared by all threads, hence atomic. Counting starts at 1, so no node is given serial 0 unless
// the counter wraps.
std::atomic<u64> g_nextSerial{1};

} // namespace

u64 Node::NextSerial()
{
    return g_nextSerial.fetch_add(1);
}

core::TypeInfo const& Node::StaticType()
{
    // Built once, on the first call; the language makes concurrent first calls wait for it.
    // Scripts and markup use the quoted names, so changing one breaks them even if the C++ method
    // stays the same.
    static core::TypeData const data = []
    {
        core::TypeBuilder<Node> builder("Node", "rtti::gui", &core::Object::StaticType());
        // The css attribute carries the hyphenated spelling of a property whose reflected name is
        // in camel case.
        auto css = [](char8_t const* name) { return core::String(name); };
        builder.AccessorProperty<&Node::GetX, &Node::SetX>("x");
        builder.AccessorProperty<&Node::GetY, &Node::SetY>("y");
        builder.AccessorProperty<&Node::GetWidth, &Node::SetWidth>("width");
        builder.AccessorProperty<&Node::GetHeight, &Node::SetHeight>("height");
        builder.AccessorProperty<&Node::IsVisible, &Node::SetVisible>("visible");
        builder.AccessorProperty<&Node::GetDropTypes, &Node::SetDropTypes>("dropTypes")
            .PropAttribute("css", css(u8"drop-types"));
        builder.AccessorProperty<&Node::IsDisplayed, &Node::SetDisplayed>("displayed");
        builder.AccessorProperty<&Node::IsEnabled, &Node::SetEnabled>("enabled");
        builder.AccessorProperty<&Node::GetAlpha, &Node::SetAlpha>("opacity");
        builder.AccessorProperty<&Node::IsStickToEnd, &Node::SetStickToEnd>("stickToEnd")
            .PropAttribute("css", css(u8"stick-to-end"));
        builder.AccessorProperty<&Node::GetNavUp, &Node::SetNavUp>("navUp").PropAttribute("css", css(u8"nav-up"));
        builder.AccessorProperty<&Node::GetNavDown, &Node::SetNavDown>("navDown").PropAttribute("css", css(u8"nav-down"));
        builder.AccessorProperty<&Node::GetNavLeft, &Node::SetNavLeft>("navLeft").PropAttribute("css", css(u8"nav-left"));
        builder.AccessorProperty<&Node::GetNavRight, &Node::SetNavRight>("navRight")
            .PropAttribute("css", css(u8"nav-right"));
        builder.AccessorProperty<&Node::GetNavNext, &Node::SetNavNext>("navNext").PropAttribute("css", css(u8"nav-next"));
        builder.AccessorProperty<&Node::GetNavPrevious, &Node::SetNavPrevious>("navPrev")
            .PropAttribute("css", css(u8"nav-prev"));
        builder.AccessorProperty<&Node::GetNavScopeName, &Node::SetNavScopeName>("navScope")
            .PropAttribute("css", css(u8"nav-scope"));
        builder.AccessorProperty<&Node::GetDefaultFocusId, &Node::SetDefaultFocusId>("navDefault")
            .PropAttribute("css", css(u8"nav-default"));
        builder.AccessorProperty<&Node::GetTabIndex, &Node::SetTabIndex>("tabIndex")
            .PropAttribute("css", css(u8"tab-index"));
        builder.AccessorProperty<&Node::IsFocusGroup, &Node::SetFocusGroup>("focusGroup")
            .PropAttribute("css", css(u8"focus-group"));
        builder.AccessorProperty<&Node::GetTabCaptures, &Node::SetTabCaptures>("tabCaptures")
            .PropAttribute("css", css(u8"tab-captures"));
        builder.AccessorProperty<&Node::GetCommandView, &Node::SetCommand>("command").PropAttribute("css", css(u8"command"));
        builder.AccessorProperty<&Node::GetKeyContext, &Node::SetKeyContext>("keyContext")
            .PropAttribute("css", css(u8"key-context"));
        builder.AccessorProperty<&Node::GetPointerEvents, &Node::SetPointerEvents>("pointerEvents")
            .PropAttribute("css", css(u8"pointer-events"));
        builder.AccessorProperty<&Node::GetCursorName, &Node::SetCursorName>("cursor").PropAttribute("css", css(u8"cursor"));
        builder.AccessorProperty<&Node::GetTouchActionName, &Node::SetTouchActionName>("touchAction")
            .PropAttribute("css", css(u8"touch-action"));
        builder.AccessorProperty<&Node::GetAutoTranslateName, &Node::SetAutoTranslateName>("autoTranslate")
            .PropAttribute("css", css(u8"auto-translate"));
        builder.AccessorProperty<&Node::GetLang, &Node::SetLang>("lang").PropAttribute("css", css(u8"lang"));
        builder.AccessorProperty<&Node::GetDirectionName, &Node::SetDirectionName>("direction");
        builder.AccessorProperty<&Node::GetMirrorOnRtl, &Node::SetMirrorOnRtl>("mirrorOnRtl")
            .PropAttribute("css", css(u8"mirror-on-rtl"));

        // Some reflected names differ from the method behind them, such as "tween" for Animate and
        // "isEntering" for IsArriving.
        builder.Method<&Node::AddElement, Node>("add");
        builder.Method<&Node::FindElement, Node>("find");
        builder.Method<&Node::ParentElement, Node>("parent");
        builder.Method<&Node::ChildElement, Node>("childAt");
        builder.Method<&Node::ElementChildCount>("childCount");
        builder.Method<&Node::On>("on");
        builder.Method<&Node::Off>("off");
        builder.Method<&Node::OpenPopupScript, bool, Node>("popup");
        builder.Method<&Node::ClosePopupScript>("closePopup");
        builder.Method<&Node::BindScript>("bind");
        builder.Method<&Node::BindSceneData>("bindData");
        builder.Method<&Node::OnCommandScript>("onCommand");
        builder.Method<&Node::FocusElement>("focus");
        builder.Method<&Node::Destroy>("destroy");
        builder.Method<&Node::Leave>("leave");
        builder.Method<&Node::IsLeaving>("isLeaving");
        builder.Method<&Node::Enter>("enter");
        builder.Method<&Node::IsArriving>("isEntering");
        builder.Method<&Node::Animate>("tween");
        builder.Method<&Node::CreateTween>("createTween");
        builder.Method<&Node::SpringTo>("springTo");
        builder.Method<&Node::StopAnimation>("stopAnimation");
        builder.Method<&Node::Play>("play");
        builder.Method<&ElementCast<Node>, Node, Node>("of");
        return builder.Build();
    }();
    return data.info;
}

// Grows when a child is linked or unlinked, so a changed count tells that parent chains read
// earlier may be stale. Reordering siblings does not count, as their parents stay the same.
u64& Node::TreeMoveCount()
{
    static u64 moves = 0;
    return moves;
}

Node::ActiveRoute*& Node::ActiveRoutes()
{
    // Per thread: a node let go on another thread never reaches into the
    // frames of this one's routes.
    static thread_local ActiveRoute* innermost = nullptr;
    return innermost;
}

namespace
{
void NoteTreeMove()
{
    ++Node::TreeMoveCount();
    // Nested dispatches are chained through outer, and all of them are marked, since a change made
    // in an inner handler also affects the routes still waiting outside it.
    for (Node::ActiveRoute* route = Node::ActiveRoutes(); route != nullptr; route = route->outer)
        route->moved = true;
}
} // namespace

// The serial's atomic add is made before the members are written: after
// their many stores it would wait for all of them to drain.
Node::Node() : Node(SerialTaken{NextSerial()}) {}

Node::Node(SerialTaken taken) : m_serial(taken.serial) {}

Node::UnstyledValues* Node::NewUnstyled() const
{
    static_assert(alignof(UnstyledValues) <= 16);
    // One block holds the values and, from kUnstyledTailOffset on, the m_unstyledTail extra bytes
    // that UnstyledTail returns. Because it is allocated raw, it has to be destroyed and freed in
    // two steps, as the destructor does.
    void* const memory = core::DefaultAllocator().Allocate(kUnstyledTailOffset + m_unstyledTail, 16);
    FOUNDATION_ASSERT(memory != nullptr);
    return core::Construct<UnstyledValues>(memory);
}

void* Node::UnstyledTail()
{
    // The block is created on first use, so a node that never needs it pays only for a pointer.
    if (m_unstyled == nullptr)
        m_unstyled = NewUnstyled();
    return reinterpret_cast<std::byte*>(m_unstyled) + kUnstyledTailOffset;
}

Node::Rare* Node::NewRare()
{
    return core::DefaultAllocator().New<Rare>();
}

Node::Observed* Node::NewObserved()
{
    return core::DefaultAllocator().New<Observed>();
}

core::String const& Node::NoCommand()
{
    // One shared empty string lets a reference be returned where a node has no command of its own.
    static core::String const none;
    return none;
}

Node::Rare const& Node::RareDefaults()
{
    // Shared and read-only, so values can be read for a node without allocating a Rare block for
    // it.
    static Rare const defaults{};
    return defaults;
}

Node::~Node()
{
    // Bindings go first, while all the members they may refer to still exist.
    ClearBindings();
    for (core::RefPtr<Node>& child : m_children)
    {
        // A child may live on through other references, so its pointer to this dying node must be
        // cleared.
        child->m_parent = nullptr;
        // A child in the middle of event routing is made to own itself. Otherwise dropping the
        // child list could destroy it under the running route; the hold lasts until m_routeHold is
        // reset.
        if (child->m_routing != 0 && !child->m_routeHold)
            child->m_routeHold = child;
    }
    NoteTreeMove();
    // The slot is freed before the table reference is dropped, since that reference may be the
    // last one keeping the table alive.
    if (m_elementTable && m_elementSlot != 0)
        m_elementTable->Free(m_elementSlot);
    m_elementTable.Reset();
    // The index has to go back to the allocator it came from, which need not be the default one.
    if (m_childIndex != nullptr)
        m_childIndexAllocator->Delete(m_childIndex);
    DeleteDrawRecord(m_drawRecord);
    FreeFlexRun();
    if (m_rare != nullptr)
        core::DefaultAllocator().Delete(m_rare);
    // The block can be shared by several holders, and only the last one destroys it.
    if (m_unstyled != nullptr && --m_unstyled->holders == 0)
    {
        m_unstyled->~UnstyledValues();
        core::DefaultAllocator().Free(m_unstyled);
    }
    if (m_observed != nullptr)
        core::DefaultAllocator().Delete(m_observed);
}

core::String Node::DebugName() const
{
    char const* name = GetType().name;
    return core::String(reinterpret_cast<char8_t const*>(name != nullptr ? name : "Node"));
}

// ---- Services, found by climbing to the root ----

GUIContext* Node::GetGUIContext()
{
    // Each of these getters asks the parent in turn and gives null if nobody up to the root
    // answers, as in a detached tree. Callers must check the result.
    return m_parent != nullptr ? m_parent->GetGUIContext() : nullptr;
}

EffectScheduler* Node::GetEffectScheduler()
{
    return m_parent != nullptr ? m_parent->GetEffectScheduler() : nullptr;
}

ActionManager* Node::GetActionManager()
{
    return m_parent != nullptr ? m_parent->GetActionManager() : nullptr;
}

MutationQueue* Node::GetMutationQueue()
{
    return m_parent != nullptr ? m_parent->GetMutationQueue() : nullptr;
}

ElementSet* Node::GetElementSet() const
{
    return m_parent != nullptr ? m_parent->GetElementSet() : nullptr;
}

ElementTable* Node::GetElementTable()
{
    return m_parent != nullptr ? m_parent->GetElementTable() : nullptr;
}

EventDispatcher* Node::GetEventDispatcher()
{
    return m_parent != nullptr ? m_parent->GetEventDispatcher() : nullptr;
}

FrameStats* Node::GetFrameStats()
{
    return m_parent != nullptr ? m_parent->GetFrameStats() : nullptr;
}

fonts::IFontService* Node::GetFontService()
{
    return m_parent != nullptr ? m_parent->GetFontService() : nullptr;
}

IResourceProvider* Node::GetResourceProvider()
{
    return m_parent != nullptr ? m_parent->GetResourceProvider() : nullptr;
}

// ---- Child list ----

void Node::AdvanceGeneration()
{
    // The count wraps to 0 after 0xFFFFFFFE and so never reaches 0xFFFFFFFF, which is kept as the
    // stamp that matches no generation.
    m_childrenGeneration = m_childrenGeneration >= 0xFFFFFFFEu ? 0 : m_childrenGeneration + 1;
    ++SceneChangeCount();
}

void Node::RefreshChildStamps() const
{
    // One pass stamps all the children, so index lookups need no search until the list changes
    // again.
    for (core::usize i = 0; i < m_children.Size(); ++i)
    {
        m_children[i]->m_indexInParent = i;
        m_children[i]->m_indexStamp = m_childrenGeneration;
    }
}

u64 Node::GetChildIndex(Node const* child) const
{
    if (child == nullptr || child->m_parent != this)
        return u64(-1);
    // If an insertion moves the generation from 7 to 8, the first child asked about still carries
    // 7 and triggers the refresh; its siblings then answer straight from their stamps.
    if (child->m_indexStamp != m_childrenGeneration)
        RefreshChildStamps();
    u64 const index = child->m_indexInParent;
    // The cached index is trusted only if the slot really holds this child; otherwise the answer
    // is the same -1 as for a node that is not a child.
    if (child->m_indexStamp != m_childrenGeneration || index >= m_children.Size() || m_children[index].Get() != child)
        return u64(-1);
    return index;
}

Node* Node::GetNextSibling() const
{
    if (m_parent == nullptr)
        return nullptr;
    u64 const index = m_parent->GetChildIndex(this);
    return index == u64(-1) ? nullptr : m_parent->GetChildAt(index + 1);
}

Node* Node::GetPrevSibling() const
{
    if (m_parent == nullptr)
        return nullptr;
    u64 const index = m_parent->GetChildIndex(this);
    return index == u64(-1) || index == 0 ? nullptr : m_parent->GetChildAt(index - 1);
}

bool Node::IsAncestorOrSelf(Node const& other) const
{
    // The node itself counts, which lets AddChild refuse every loop with one call.
    for (Node const* n = &other; n != nullptr; n = n->m_parent)
    {
        if (n == this)
            return true;
    }
    return false;
}

Node* Node::GetRootNode()
{
    Node* n = this;
    while (n->m_parent != nullptr)
        n = n->m_parent;
    return n;
}

void Node::HandleParentChange()
{
    // Added and removed children both come through here.
    if (FollowsParentDirection())
        NotifyDirectionChange();
    OnParentChange();
    Invalidate();
    SendEvent(Event(EventType::ParentChange, this));
    NotifySceneRootChanged();
}

SceneRoot* Node::GetSceneRoot()
{
    Node* root = GetRootNode();
    // The cast is made only after the type check, because the top of a detached tree can be any
    // node.
    return core::IsSameOrDerivedFrom(&root->GetType(), SceneRoot::StaticType()) ? static_cast<SceneRoot*>(root)
                                                                                  : nullptr;
}

SceneRoot* Node::ObserveSceneRoot()
{
    // Tracking does not depend on the result, so an observer that got null is told when the node
    // later joins a scene.
    if (Observed const* const observed = TrackedObserved())
        observed->sceneRoot.Track();
    return GetSceneRoot();
}

void Node::NotifySceneRootChanged()
{
    if (m_observed != nullptr)
        m_observed->sceneRoot.Notify();
    // Notified observers may change the tree: read the count again each time.
    for (u64 i = 0; i < m_children.Size(); ++i)
    {
        // A leaf nobody observes has nothing to tell: it is not held (two
        // atomic adds) for a call that would do nothing.
        Node* const leaf = m_children[i].Get();
        if (leaf->m_observed == nullptr && leaf->m_children.IsEmpty())
            continue;
        // An observer may remove this child, so a reference keeps it alive until the call returns.
        core::RefPtr<Node> const child(leaf);
        child->NotifySceneRootChanged();
    }
}

void Node::NotifyRemovingChild(Node& child)
{
    // Runs while the child is still linked, so the dispatcher can forget it with its ancestors
    // still in reach.
    if (EventDispatcher* dispatcher = GetEventDispatcher())
        dispatcher->NotifySubtreeRemoved(child);
}

Node* Node::AddChild(Node* child)
{
    // Adding a node that is already a child here changes nothing; it is not moved to the end.
    if (child == nullptr || child == this || child->m_parent == this)
        return this;
    // A node cannot go inside itself.
    if (child->IsAncestorOrSelf(*this))
        return this;
    // Taken before the old parent lets go, as that parent may hold the last reference.
    core::RefPtr<Node> hold(child);
    if (child->m_parent != nullptr)
        child->m_parent->RemoveChild(child);
    child->m_parent = this;
    NoteTreeMove();
    m_children.PushBack(std::move(hold));
    AdvanceGeneration();
    // The stamp left from the old parent could happen to equal this list's generation and make a
    // wrong index look fresh.
    child->m_indexStamp = 0xFFFFFFFFu;
    child->m_styleDirty = true;
    child->m_styleSubtreeDirty = true;
    // Stops at the first ancestor already flagged, relying on the rule that a flagged node has
    // flagged ancestors all the way up.
    for (Node* n = this; n != nullptr && !n->m_styleDirtyDescendant; n = n->m_parent)
        n->m_styleDirtyDescendant = true;
    ChildrenStyleChanged();
    child->HandleParentChange();
    OnChildrenChanged();
    RequestLayout();
    Invalidate();
    return this;
}

Node* Node::AddChildAt(Node* child, u64 index)
{
    // The child is appended and then moved. For a node that is already a child the first call does
    // nothing, so this is a plain move; if the add is refused, the second call finds no child and
    // does nothing.
    AddChild(child);
    SetChildIndex(child, index);
    return this;
}

void Node::RemoveChild(Node* child)
{
    if (GetChildIndex(child) == u64(-1))
        return;
    // Forgetting hover, press, capture and focus may change the tree.
    NotifyRemovingChild(*child);
    // Looked up again because the first index may be out of date, or the child already gone, after
    // those handlers.
    u64 const index = GetChildIndex(child);
    if (index == u64(-1))
        return;
    // The list may own the last reference, and the child is still used after it leaves the list.
    core::RefPtr<Node> hold(child);
    if (child->m_routing != 0 && !child->m_routeHold)
        child->m_routeHold = hold;
    // Called while the parent link is still in place, since the old area can only be related to
    // the scene through it.
    child->NoteOldArea(nullptr);
    child->m_parent = nullptr;
    NoteTreeMove();
    // Pending leave and entrance states end here, so the node starts fresh if it is added again;
    // with m_leaving still set, OverFind would keep skipping it.
    child->m_leaving = false;
    child->m_removalQueued = false;
    child->m_entranceState = 0;
    m_children.RemoveAt(index);
    AdvanceGeneration();
    child->m_indexStamp = 0xFFFFFFFFu;
    ChildrenStyleChanged();
    child->HandleParentChange();
    OnChildrenChanged();
    RequestLayout();
    Invalidate();
}

void Node::SetChildIndex(Node* child, u64 index)
{
    u64 const current = GetChildIndex(child);
    if (current == u64(-1))
        return;
    // The list holds at least this child, so Size() - 1 cannot wrap. With 4 children, an index of
    // 9 becomes 3.
    u64 const target = index < m_children.Size() - 1 ? index : m_children.Size() - 1;
    if (target == current)
        return;
    // The index names the final place. Moving A to 2 in A, B, C, D first leaves B, C, D and then
    // gives B, C, A, D.
    core::RefPtr<Node> hold = std::move(m_children[current]);
    m_children.RemoveAt(current);
    m_children.Insert(target, std::move(hold));
    AdvanceGeneration();
    child->m_indexStamp = 0xFFFFFFFFu;
    ChildrenStyleChanged();
    RequestLayout();
    Invalidate();
}

void Node::RemoveAllChildren()
{
    // Removes from the end so that nothing shifts, and reads the size each time because handlers
    // may change the list.
    while (m_children.Size() != 0)
        RemoveChild(m_children[m_children.Size() - 1].Get());
}

void Node::RemoveFromParent()
{
    if (m_parent != nullptr)
        m_parent->RemoveChild(this);
}

void Node::ToFront()
{
    // The count is one past the last index; SetChildIndex clamps it to the last place.
    if (m_parent != nullptr)
        m_parent->SetChildIndex(this, m_parent->ChildCount());
}

void Node::ToBack()
{
    if (m_parent != nullptr)
        m_parent->SetChildIndex(this, 0);
}

void Node::ChildrenRearranged(Node& child)
{
    // For a caller that has reordered the list itself: cached indices become stale, but no layout
    // or redraw is requested here.
    AdvanceGeneration();
    child.m_indexStamp = 0xFFFFFFFFu;
}

void Node::Close()
{
    // Inside a scene the mutation queue defers the removal to its next drain,
    // so handlers never change the tree under their own feet.
    MutationQueue* queue = GetMutationQueue();
    if (queue == nullptr)
    {
        RemoveFromParent();
        return;
    }
    // If no reference can be taken there is nothing to keep the node alive in the queue, so it is
    // removed at once.
    core::RefPtr<Node> self = PinWhileLive();
    if (!self)
    {
        RemoveFromParent();
        return;
    }
    // The queued call owns a reference, so the node survives until the drain. The parent is
    // checked again because something else may have removed the node by then.
    queue->Enqueue([self = std::move(self)]() mutable {
        if (self->GetParent() != nullptr)
            self->RemoveFromParent();
    });
}

Node::ElementRef Node::TakeElementRef()
{
    // The first table found is kept, even if the node later leaves the scene, because the
    // destructor must free the slot in the table that gave it out.
    if (!m_elementTable)
    {
        ElementTable* table = GetElementTable();
        if (table == nullptr)
            return {};
        m_elementTable = core::RefPtr<ElementTable>(table);
    }
    // The slot is taken once, so all references to this node share it.
    if (m_elementSlot == 0)
        m_elementSlot = m_elementTable->Take(*this);
    return {m_elementTable.Get(), m_elementSlot, m_elementTable->Generation(m_elementSlot)};
}

// ---- Element table ----

u32 ElementTable::Take(Node& node)
{
    // Slots are numbered from 1, leaving 0 to mean none. A reused slot keeps the generation that
    // Free raised; a closed table reuses nothing.
    if (!m_closed && m_free.Size() != 0)
    {
        u32 const slot = m_free[m_free.Size() - 1];
        m_free.PopBack();
        m_slots[slot - 1].node = &node;
        return slot;
    }
    // Generations start at 1, while Generation answers 0 for an unknown slot, so the two do not
    // look alike.
    m_slots.PushBack(Slot{&node, 1});
    return static_cast<u32>(m_slots.Size());
}

void ElementTable::Free(u32 slot)
{
    if (slot == 0 || slot > m_slots.Size())
        return;
    m_slots[slot - 1].node = nullptr;
    // Raising the generation cuts off old references: if slot 3 was taken at generation 1 and
    // freed, its next node has generation 2, and a reference with (3, 1) resolves to null.
    ++m_slots[slot - 1].generation;
    if (!m_closed)
        m_free.PushBack(slot);
}

Node* ElementTable::Resolve(u32 slot, u32 generation) const
{
    // Once the table is closed, every reference resolves to null, whatever its slot holds.
    if (slot == 0 || m_closed || slot > m_slots.Size() || m_slots[slot - 1].generation != generation)
        return nullptr;
    return m_slots[slot - 1].node;
}

u32 ElementTable::Generation(u32 slot) const
{
    return slot == 0 || slot > m_slots.Size() ? 0 : m_slots[slot - 1].generation;
}

} // namespace foundation::gui
