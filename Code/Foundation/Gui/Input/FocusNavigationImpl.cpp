// Keyboard focus of a root: the re-entrancy-safe change with its events,
// focus granted after styling, the focus scope, tab order with indexes,
// focus groups and contain scopes, and directional navigation with its
// scopes, overrides, scoring and held-direction repeat.
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Gui/Widgets/UIWidget.h"

namespace foundation::gui
{

// ---- Free functions ----

bool IsNavigableNode(Node const& node)
{
    // Checks the ancestors' states too, which suits a single node; the collecting walks below
    // carry those states down instead.
    return node.IsTabFocusable() && node.IsTreeEnabled() && node.IsTreeVisible() && !node.IsTreeInert();
}

namespace detail
{

namespace
{

// The ancestors' enabled and inert states are carried down rather than
// climbed for every node.
void CollectNavigableBelow(Node& node, core::Array<Node*>& out, bool enabled, bool clear)
{
    // A hidden node cuts off its whole subtree. The two flags can only turn from true to false on
    // the way down, so nothing below a disabled or inert node is added either.
    if (!node.IsVisible() || !node.IsDisplayed())
        return;
    enabled = enabled && node.IsEnabled();
    clear = clear && !node.IsInert() && !node.IsLeaving();
    // A node is added before its children, which gives document order; FocusNavigationFirst takes
    // entry 0 on that basis.
    if (node.IsTabFocusable() && enabled && clear)
        out.PushBack(&node);
    for (u64 i = 0; i < node.ChildCount(); ++i)
        CollectNavigableBelow(*node.GetChildAt(i), out, enabled, clear);
}

// Inlined into the walk; the exported function may be interposed, so
// calls to it stay calls.
inline float ScoreOf(Rect const& from, Rect const& to, NavDirection direction)
{
    // Works along the axis of movement first and across it second. A lower score is better, and -1
    // means the target does not lie in that direction.
    bool const vertical = direction == NavDirection::Up || direction == NavDirection::Down;
    float const fromStart = vertical ? from.y : from.x;
    float const fromExtent = vertical ? from.height : from.width;
    float const toStart = vertical ? to.y : to.x;
    float const toExtent = vertical ? to.height : to.width;
    float const fromCentre = fromStart + fromExtent * 0.5f;
    float const toCentre = toStart + toExtent * 0.5f;
    bool const forward = direction == NavDirection::Down || direction == NavDirection::Right;
    // The negated comparisons also reject equal centres and NaN coordinates.
    if (forward ? !(toCentre > fromCentre) : !(toCentre < fromCentre))
        return -1.0f;
    // Lets rectangles that overlap slightly still count as neighbours. Going Down from y 0 with
    // height 40 to a target of height 20, the slack is 5, so a target starting at 35 passes and
    // one starting at 34 is rejected.
    float const slack = 0.25f * core::Min(fromExtent, toExtent);
    float distance = 0.0f;
    if (forward)
    {
        if (toStart < fromStart + fromExtent - slack)
            return -1.0f;
        distance = toStart - (fromStart + fromExtent);
    }
    else
    {
        if (toStart + toExtent > fromStart + slack)
            return -1.0f;
        distance = fromStart - (toStart + toExtent);
    }
    // An overlap within the slack would give a negative distance, which a caller would read as a
    // rejection.
    distance = core::Max(distance, 0.0f);
    float const fromCross = vertical ? from.x : from.y;
    float const fromCrossExtent = vertical ? from.width : from.height;
    float const toCross = vertical ? to.x : to.y;
    float const toCrossExtent = vertical ? to.width : to.height;
    // Targets sharing a row or column with the origin beat those that don't. One straight ahead at
    // 500 scores about 500, while one 10 ahead but 20 to the side scores 10 + 1000000 + 40. Edges
    // that merely touch give an overlap of 0 and fall into the second group.
    float const overlap = core::Min(fromCross + fromCrossExtent, toCross + toCrossExtent) - core::Max(fromCross, toCross);
    if (overlap > 0.0f)
        return distance +
               0.01f * std::fabs((fromCross + fromCrossExtent * 0.5f) - (toCross + toCrossExtent * 0.5f));
    return distance + 1000000.0f + 2.0f * -overlap;
}

} // namespace

void CollectNavigable(Node& node, core::Array<Node*>& out)
{
    // The walk starts at node and looks no higher, so the states of the ancestors are settled once
    // here.
    Node const* const parent = node.GetParent();
    if (parent != nullptr && !parent->IsTreeVisible())
        return;
    CollectNavigableBelow(node, out, parent == nullptr || parent->IsTreeEnabled(),
                          parent == nullptr || !parent->IsTreeInert());
}

float Score(Rect const& from, Rect const& to, NavDirection direction)
{
    return ScoreOf(from, to, direction);
}

} // namespace detail

namespace
{

Node* FocusNavigationFirst(Node& scope)
{
    core::Array<Node*> navigable;
    detail::CollectNavigable(scope, navigable);
    return navigable.IsEmpty() ? nullptr : navigable[0];
}

bool FocusNavigationInside(Node const* node, Node const& scope)
{
    return node != nullptr && scope.IsAncestorOrSelf(*node);
}

// The nearest ancestor with a navigation scope, null when none.
Node* FocusNavigationScopeAbove(Node const& node)
{
    for (Node* n = node.GetParent(); n != nullptr; n = n->GetParent())
        if (n->GetNavScope() != NavScope::None)
            return n;
    return nullptr;
}

Node::NavOverride FocusNavigationOverrideOf(NavDirection direction)
{
    switch (direction)
    {
    case NavDirection::Up:
        return Node::NavOverride::Up;
    case NavDirection::Down:
        return Node::NavOverride::Down;
    case NavDirection::Left:
        return Node::NavOverride::Left;
    default:
        return Node::NavOverride::Right;
    }
}

} // namespace

// Chooses where focus lands on entering a scope: the remembered node, then the default id, then a
// focus group's current item, then the fallback. The first three must still be navigable; the
// fallback is returned unchecked and may be null.
Node* EntryInto(Node& scope, Node* fallback)
{
    Node* const remembered = scope.GetRememberedFocus();
    // The remembered node may since have been moved elsewhere, hidden or disabled.
    if (FocusNavigationInside(remembered, scope) && IsNavigableNode(*remembered))
        return remembered;
    if (!scope.GetDefaultFocusId().IsEmpty())
        if (Node* named = gui::FindWidgetById(scope, scope.GetDefaultFocusId()))
            if (IsNavigableNode(*named))
                return named;
    if (scope.IsFocusGroup())
    {
        core::Array<Node*> navigable;
        detail::CollectNavigable(scope, navigable);
        for (Node* n : navigable)
            if (n->IsCurrentInGroup())
                return n;
    }
    return fallback;
}

Node* FocusTargetOf(Node& node)
{
    // A container that cannot take focus itself passes it to an entry inside; null when nothing in
    // there is navigable.
    return IsNavigableNode(node) ? &node : EntryInto(node, FocusNavigationFirst(node));
}

namespace
{

bool FocusNavigationClipsOut(Node const& a)
{
    // A clipping node does not count when it, or its parent, scrolls descendants into view, so
    // items scrolled out of sight there remain candidates.
    return a.ClipsChildren() && !a.ScrollsDescendantsIntoView() &&
           !(a.GetParent() != nullptr && a.GetParent()->ScrollsDescendantsIntoView());
}

// One walk of the scope in document order: each node's world transform is
// its parent's times its own, and the clipping ancestors' screen bounds are
// kept on a stack, instead of climbing to the root for every candidate.
struct FocusNavigationCollect
{
    Transform2D rootTransform;
    core::Array<Rect> clips;
    detail::NavCandidates* out = nullptr;
    bool named = false;

    void Add(Node& c, Rect const& bounds, u32 depth)
    {
        // Missing a single clip is enough to hide the candidate, and touching edges count as a
        // miss. Starting from the nearest clip, the loop stops at the first miss.
        bool hidden = false;
        for (usize i = clips.Size(); i-- > 0 && !hidden;)
        {
            Rect const& clip = clips[i];
            bool const overlaps = bounds.x < clip.x + clip.width && clip.x < bounds.x + bounds.width &&
                                  bounds.y < clip.y + clip.height && clip.y < bounds.y + bounds.height;
            hidden = !overlaps;
        }
        // Hidden candidates are recorded too, so that a trace can report them; they are ruled out
        // when scored.
        out->entries.PushBack({&c, bounds, depth, hidden});
        // Kept parallel to entries, since the pick looks up both by the same index.
        if (named)
            out->names.PushBack(c.DebugName());
    }

    void Walk(Node& node, Transform2D const& world, bool enabled, bool clear, u32 depth)
    {
        if (!node.IsVisible() || !node.IsDisplayed())
            return;
        enabled = enabled && node.IsEnabled();
        clear = clear && !node.IsInert() && !node.IsLeaving();
        u64 const count = node.ChildCount();
        bool const focusable = node.IsTabFocusable() && enabled && clear;
        bool const clips = count != 0 && FocusNavigationClipsOut(node);
        if (focusable || clips)
        {
            // Bounds are mapped only for nodes that need them as a candidate or as a clip.
            Rect const bounds = MapBounds(world, node.GetLocalBounds());
            if (focusable)
                Add(node, bounds, depth);
            // Pushed after the node itself was added, so a node is not tested against its own
            // clip. The local flag hides the member of the same name, hence this->, and the pop at
            // the end has to mirror this push.
            if (clips)
                this->clips.PushBack(bounds);
        }
        if (count != 0)
        {
            Transform2D base = world;
            // The scroll moves the children but not the node, so it goes into their base transform
            // after the node's own bounds were taken.
            core::Float2 const offset = node.GetScrollOffset();
            if (offset.x != 0.0f || offset.y != 0.0f)
            {
                core::Float2 const shift = node.ScrollShift();
                base = base * Transform2D::Translation(-shift.x, -shift.y);
            }
            for (u64 i = 0; i < count; ++i)
            {
                Node& child = *node.GetChildAt(i);
                // A top-layer child is placed from the root, so the position and scroll of its
                // parents do not move it.
                Transform2D const childWorld =
                    child.IsInTopLayer() ? rootTransform * child.GetTransform() : base * child.GetTransform();
                Walk(child, childWorld, enabled, clear, depth + 1);
            }
        }
        if (clips)
            this->clips.PopBack();
    }
};

void FocusNavigationFill(Node& scope, detail::NavCandidates& out, bool named)
{
    out.entries.Clear();
    out.names.Clear();
    out.named = named;
    Node const* const parent = scope.GetParent();
    // Under a hidden ancestor nothing can be reached. The flag is stored with the emptied list, so
    // a cached slot answers this case without another walk.
    out.unreachable = parent != nullptr && !parent->IsTreeVisible();
    if (out.unreachable)
        return;
    FocusNavigationCollect collect;
    collect.out = &out;
    collect.named = named;
    Node const* root = &scope;
    // Depth counts from the root of the tree rather than from the scope, because
    // FocusNavigationPickAmong matches it against the chain of ancestors of the starting node.
    u32 depth = 0;
    while (root->GetParent() != nullptr)
    {
        root = root->GetParent();
        ++depth;
    }
    collect.rootTransform = root->GetTransform();
    // Nearest clipping ancestor last, as the walk pushes them.
    for (Node const* a = parent; a != nullptr; a = a->GetParent())
        if (FocusNavigationClipsOut(*a))
            collect.clips.PushBack(a->GetScreenBounds());
    // The loop above gathered the nearest clip first, so the order is reversed here.
    for (usize i = 0, j = collect.clips.Size(); i + 1 < j; ++i, --j)
        std::swap(collect.clips[i], collect.clips[j - 1]);
    collect.Walk(scope, scope.GetWorldTransform(), parent == nullptr || parent->IsTreeEnabled(),
                 parent == nullptr || !parent->IsTreeInert(), depth);
}

// Lets aggregate initialisation build the name in the trace entry.
struct FocusNavigationCopyOf
{
    core::String const& name;
    // Returning by value lets the string be constructed directly in the member it initialises,
    // with no move afterwards.
    operator core::String() const { return name; }
};

Node* FocusNavigationPickAmong(detail::NavCandidates const& candidates, Node const* from, Rect const& fromRect,
                               NavDirection direction, NavTrace* trace, core::Array<Node const*>& chain)
{
    // Cleared for each pick, so when navigation climbs through several scopes the trace ends up
    // with the candidates of the last one searched.
    if (trace != nullptr)
        trace->candidates.Clear();
    if (candidates.unreachable)
        return nullptr;
    // From and its ancestors are skipped; an entry can only be the one of
    // them at its own depth.
    chain.Clear();
    for (Node const* n = from; n != nullptr; n = n->GetParent())
        chain.PushBack(n);
    // With no starting node this wraps round to the largest value, which is why the loop tests for
    // an empty chain before using it.
    usize const fromDepth = chain.Size() - 1;
    Node const* const* const up = chain.Data();
    usize const count = candidates.entries.Size();
    detail::NavCandidates::Entry const* const entries = candidates.entries.Data();
    if (trace != nullptr)
        trace->candidates.Reserve(count);
    Node* best = nullptr;
    float bestScore = 0.0f;
    usize bestEntry = 0;
    for (usize i = 0; i < count; ++i)
    {
        detail::NavCandidates::Entry const& e = entries[i];
        // One comparison replaces a climb. With from at depth 4, an entry at depth 2 can only
        // match chain slot 2, the grandparent.
        if (!chain.IsEmpty() && e.depth <= fromDepth && up[fromDepth - e.depth] == e.node)
            continue;
        float const score = e.hidden ? -1.0f : detail::ScoreOf(fromRect, e.bounds, direction);
        if (trace != nullptr)
        {
            // Built in the slot itself: a moved entry copies the name's
            // inline bytes just written, which stalls on store forwarding
            // once per candidate.
            NavCandidate& entry = trace->candidates.EmplaceBack();
            // EmplaceBack has already constructed a default entry, so it is destroyed before
            // another is built in the same storage.
            std::destroy_at(&entry);
            ::new (static_cast<void*>(&entry)) NavCandidate{e.bounds, FocusNavigationCopyOf{candidates.names[i]}, score,
                                                            static_cast<u8>(e.hidden ? 3 : score < 0.0f ? 2 : 1)};
        }
        // Rejected candidates still have their trace entry: verdict 3 is clipped away, 2 is the
        // wrong direction, 1 is scored but not chosen, and the winner is set to 0 after the loop.
        if (score < 0.0f)
            continue;
        // The strict comparison keeps the earlier node in document order when scores tie.
        if (best == nullptr || score < bestScore)
        {
            best = e.node;
            bestScore = score;
            // The trace has no entry for from and its ancestors, so the loop index would not fit;
            // the position of the newest entry is used.
            bestEntry = trace != nullptr ? trace->candidates.Size() - 1 : 0;
        }
    }
    if (trace != nullptr && best != nullptr)
        trace->candidates[bestEntry].verdict = 0;
    return best;
}

detail::NavCandidates const& FocusNavigationCandidatesOf(detail::NavCandidateCache& cache, Node& scope, bool named)
{
    // Both counts are read before the fill, so a change during the fill leaves an old stamp behind
    // and the next lookup collects again.
    u64 const scene = Transformable::SceneChangeCount();
    u64 const moves = Node::TreeMoveCount();
    u64 const use = ++cache.uses;
    detail::NavCandidates* slot = &cache.scopes[0];
    for (detail::NavCandidates& c : cache.scopes)
    {
        // The serial tells a scope from a later node at the same address. A set with names also
        // serves a request without them, but not the reverse, because the trace reads the names.
        if (c.scope == &scope && c.scopeSerial == scope.Serial() && c.sceneChanges == scene && c.treeMoves == moves &&
            (c.named || !named))
        {
            c.lastUse = use;
            return c;
        }
        // The same pass finds the least recently used slot, which is overwritten when no slot
        // matches.
        if (c.lastUse < slot->lastUse)
            slot = &c;
    }
    FocusNavigationFill(scope, *slot, named);
    slot->scope = &scope;
    slot->scopeSerial = scope.Serial();
    slot->sceneChanges = scene;
    slot->treeMoves = moves;
    slot->lastUse = use;
    return *slot;
}

Node* FocusNavigationPickIn(Node& scope, Node const* from, Rect const& fromRect, NavDirection direction,
                            NavTrace* trace, detail::NavCandidateCache* cache)
{
    // Names are collected just when a trace wants them. With a cache, the chain array is reused
    // between calls as well; the returned candidates belong to the cache and last until their slot
    // is refilled.
    if (cache != nullptr)
        return FocusNavigationPickAmong(FocusNavigationCandidatesOf(*cache, scope, trace != nullptr), from, fromRect,
                                        direction, trace, cache->fromChain);
    detail::NavCandidates candidates;
    core::Array<Node const*> chain;
    FocusNavigationFill(scope, candidates, trace != nullptr);
    return FocusNavigationPickAmong(candidates, from, fromRect, direction, trace, chain);
}

// Looks for a target from the innermost navigation scope outwards. An override on the starting
// node comes first, then geometry within each scope, then wrapping where the scope asks for it.
// Null means that focus should stay where it is.
Node* FocusNavigationNavigate(Node& scopeRoot, Node* from, NavDirection direction, NavTrace* trace,
                              detail::NavCandidateCache* cache)
{
    // Reset up front, so the early returns below do not leave results of an earlier navigation in
    // the trace.
    if (trace != nullptr)
    {
        trace->direction = direction;
        trace->from = Rect();
        trace->candidates.Clear();
        trace->usedOverride = false;
        trace->wrapped = false;
        trace->valid = true;
    }
    Rect const origin = from != nullptr ? from->GetScreenBounds() : Rect();
    if (trace != nullptr)
        trace->from = origin;
    // Without a usable start there is nothing to measure from, so the direction is ignored and the
    // scope is entered as if from outside.
    if (from == nullptr || !FocusNavigationInside(from, scopeRoot) || !IsNavigableNode(*from))
        return EntryInto(scopeRoot, FocusNavigationFirst(scopeRoot));
    // "none" blocks the direction, while an empty value or "auto" leaves it to geometry. An id
    // that is not found, or names a node that cannot take focus, falls through to geometry as
    // well.
    core::StringView const override = from->GetNavOverride(FocusNavigationOverrideOf(direction));
    if (override == core::StringView(u8"none"))
        return nullptr;
    if (!override.IsEmpty() && override != core::StringView(u8"auto"))
        if (Node* named = gui::FindWidgetById(scopeRoot, override))
            if (IsNavigableNode(*named))
            {
                if (trace != nullptr)
                    trace->usedOverride = true;
                return named;
            }
    Node* current = FocusNavigationScopeAbove(*from);
    for (;;)
    {
        // A null scope, or one outside scopeRoot, becomes scopeRoot, which bounds the climb.
        Node& search = FocusNavigationInside(current, scopeRoot) ? *current : scopeRoot;
        if (Node* found = FocusNavigationPickIn(search, from, origin, direction, trace, cache))
        {
            // Going upwards, the last match is the outermost scope that from is not in. If found
            // sits in a list inside a panel and both are scopes, the panel is entered, and its
            // remembered or default node may replace found.
            Node* entered = nullptr;
            for (Node* n = found->GetParent(); n != nullptr && n != &search; n = n->GetParent())
                if (n->GetNavScope() != NavScope::None && !n->IsAncestorOrSelf(*from))
                    entered = n;
            return entered != nullptr ? EntryInto(*entered, found) : found;
        }
        NavScope const scope = search.GetNavScope();
        if (scope == NavScope::Wrap)
        {
            Rect const bounds = search.GetScreenBounds();
            // The origin is placed one unit beyond the opposite edge, and the same direction is
            // searched again. Going Down in a scope that starts at y 0, an origin of height 20
            // moves to y -21, so an item at y 0 is 1 away.
            Rect wrap = origin;
            switch (direction)
            {
            case NavDirection::Up:
                wrap.y = bounds.y + bounds.height + 1.0f;
                break;
            case NavDirection::Down:
                wrap.y = bounds.y - origin.height - 1.0f;
                break;
            case NavDirection::Left:
                wrap.x = bounds.x + bounds.width + 1.0f;
                break;
            case NavDirection::Right:
                wrap.x = bounds.x - origin.width - 1.0f;
                break;
            }
            if (trace != nullptr)
                trace->wrapped = true;
            // No starting node is passed, so from is a candidate again; in a scope with one item
            // it can find itself, which MoveFocus treats as no move. The result is final even when
            // null, so a wrapping scope is not left.
            return FocusNavigationPickIn(search, nullptr, wrap, direction, trace, cache);
        }
        if (&search == &scopeRoot || scope == NavScope::Contain)
            return nullptr;
        // Current cannot be null here: a null one makes search the scope root, and the line above
        // has then returned.
        current = FocusNavigationScopeAbove(*current);
    }
}

} // namespace

Node* PickInDirection(Node& scope, Node const* from, Rect const& fromRect, NavDirection direction, NavTrace* trace)
{
    return FocusNavigationPickIn(scope, from, fromRect, direction, trace, nullptr);
}

Node* NavigateFrom(Node& scopeRoot, Node* from, NavDirection direction, NavTrace* trace)
{
    return FocusNavigationNavigate(scopeRoot, from, direction, trace, nullptr);
}

Node* detail::NavigateFromCached(Node& scopeRoot, Node* from, NavDirection direction, NavTrace* trace,
                                 NavCandidateCache& cache)
{
    return FocusNavigationNavigate(scopeRoot, from, direction, trace, &cache);
}

// ---- Changing focus ----

void EventDispatcher::SetFocusNode(Node* node)
{
    // A real target overrides a focus still waiting to be granted; clearing the focus leaves that
    // wait in place.
    if (node != nullptr)
        m_pendingFocus = nullptr;
    // Reached when a focus handler asks for focus. The request is noted for the outer call, so one
    // change finishes its events before the next begins.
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
        m_focusRequested = false;
        // Moved out of the member first, because a handler may store a new request there while
        // this node is still in use.
        core::RefPtr<Node> const hold = std::move(m_requestedFocus);
        ApplyFocus(m_requestedNode);
    }
    m_focusRequested = false;
    m_requestedFocus.Reset();
    m_requestedNode = nullptr;
    m_applyingFocus = false;
    // A handler may have taken the focused node out of this tree.
    if (m_focusNode != nullptr && (m_root == nullptr || !m_root->IsAncestorOrSelf(*m_focusNode)))
        m_focusNode = nullptr;
    // The keeper was needed only while handlers ran. From here m_focusNode does not own its node,
    // and NotifySubtreeRemoved clears it when the node leaves.
    m_focusKeeper.Reset();
}

void EventDispatcher::ApplyFocus(Node* node)
{
    if (node == m_focusNode)
        return;
    // A refused node leaves the present focus untouched rather than clearing it.
    if (node != nullptr && (node->IsTreeInert() || m_root == nullptr || !m_root->IsAncestorOrSelf(*node)))
        return;
    Node* const old = m_focusNode;
    // Both nodes are pinned, since either handler could remove one of them.
    core::RefPtr<Node> const holdOld = old != nullptr ? old->PinWhileLive() : core::RefPtr<Node>();
    // Set before the events go out, so the handler of the node losing focus already sees the new
    // one.
    m_focusNode = node;
    m_focusKeeper = node != nullptr ? node->PinWhileLive() : core::RefPtr<Node>();
    m_focusObservable.Notify();
    if (old != nullptr)
        old->HandleFocusLost();
    if (node != nullptr)
    {
        // Every scope above remembers the node, not just the nearest, so EntryInto can return to
        // it from any level.
        for (Node* n = node->GetParent(); n != nullptr; n = n->GetParent())
            if (n->GetNavScope() != NavScope::None)
                n->RememberFocus(*node);
        node->SetFocusVisible(m_inputKind != InputKind::Pointer);
        node->HandleFocusGained();
        // Ancestors learn of the new focus up to the first top-layer node. That node is placed
        // from the root, so those above it are not told.
        for (Node* walked = node; walked != nullptr && !walked->IsInTopLayer(); walked = walked->GetParent())
            if (Node* parent = walked->GetParent())
                parent->OnDescendantFocused(*node);
    }
    // A keyboard drag follows the focus.
    if (m_dragging && m_keyboardDrag)
        QueryAtFocus();
}

Node* EventDispatcher::ObserveFocus() const
{
    m_focusObservable.Track();
    return m_focusNode;
}

void EventDispatcher::DropHiddenFocus()
{
    if (m_focusNode != nullptr && !m_focusNode->IsTreeVisible())
        SetFocusNode(nullptr);
}

void EventDispatcher::GrantPendingFocus()
{
    // Cleared before focus is set, so a wait begun by a focus handler is not wiped out afterwards.
    Node* const pending = m_pendingFocus;
    m_pendingFocus = nullptr;
    if (pending == nullptr)
        return;
    if (Node* target = FocusTargetOf(*pending))
        SetFocusNode(target);
}

Node* EventDispatcher::FocusScopeRoot() const
{
    // The topmost popup that takes focus or is modal confines focus. Tooltips, and popups that are
    // neither, are passed over.
    for (usize i = m_popups.Size(); i-- > 0;)
    {
        PopupOptions const& options = m_popups[i].options;
        if ((options.takeFocus || options.modal) && options.kind != PopupKind::Tooltip)
            return m_popups[i].popup.Get();
    }
    return m_root;
}

// ---- Tab order ----

namespace
{

void FocusNavigationCollectStops(Node* node, Array<Node*>& out)
{
    // Ancestors' inertness is not looked at here; CollectTabStops has checked it for the starting
    // node.
    if (node == nullptr || !node->IsVisible() || !node->IsDisplayed() || node->IsInert() || node->IsLeaving())
        return;
    if (node->IsTabFocusable() && node->IsTreeEnabled())
        out.PushBack(node);
    for (u64 i = 0; i < node->ChildCount(); ++i)
        FocusNavigationCollectStops(node->GetChildAt(i), out);
}

} // namespace

void EventDispatcher::CollectTabStops(Node* node, Array<Node*>& out)
{
    // Focus refuses tree-inert nodes, so tab order leaves them out.
    if (node == nullptr || node->IsTreeInert())
        return;
    FocusNavigationCollectStops(node, out);
}

Node* EventDispatcher::OutermostFocusGroup(Node* node, Node* stop)
{
    Node* group = nullptr;
    // Nested groups collapse into the outermost one. The stop node is excluded, so a scope that is
    // itself a group still offers its items one by one.
    for (Node* n = node; n != nullptr && n != stop; n = n->GetParent())
        if (n->IsFocusGroup())
            group = n;
    return group;
}

Array<Node*> EventDispatcher::TabStops() const
{
    Array<Node*> stops;
    Node* scope = FocusScopeRoot();
    if (scope == nullptr)
        return stops;
    // Tab order stays inside the nearest "contain" scope of the focus.
    if (m_focusNode != nullptr)
        for (Node* n = m_focusNode->GetParent(); n != nullptr; n = n->GetParent())
            if (n->GetNavScope() == NavScope::Contain)
            {
                // A containing scope outside the current popup is ignored, and the search ends at
                // the nearest one either way.
                if (scope->IsAncestorOrSelf(*n))
                    scope = n;
                break;
            }
    Array<Node*> collected;
    CollectTabStops(scope, collected);
    Array<Node*> groups;
    Array<Node*> collapsed;
    for (Node* stop : collected)
    {
        Node* const group = OutermostFocusGroup(stop, scope);
        if (group == nullptr)
        {
            collapsed.PushBack(stop);
            continue;
        }
        bool seen = false;
        for (Node* g : groups)
            seen = seen || g == group;
        if (seen)
            continue;
        groups.PushBack(group);
        Node* representative = nullptr;
        // The focused node stands for its own group, so Tab moves on from it past the rest of the
        // group. Other groups are entered through EntryInto, with their first stop as the
        // fallback.
        if (IsInSubtree(m_focusNode, group) && m_focusNode->IsTabFocusable())
            representative = m_focusNode;
        else
            representative = EntryInto(*group, stop);
        if (representative != nullptr)
            collapsed.PushBack(representative);
    }
    // Positive indexes come first in rising order, then the zeros in document order, so 0, 2, 1, 0
    // is visited as 1, 2, 0, 0. Negative indexes land in neither pass.
    for (Node* stop : collapsed)
        if (stop->GetTabIndex() > 0)
            stops.PushBack(stop);
    // A stable insertion sort by tab index keeps document order among equals.
    for (usize i = 1; i < stops.Size(); ++i)
        for (usize j = i; j > 0 && stops[j - 1]->GetTabIndex() > stops[j]->GetTabIndex(); --j)
            std::swap(stops[j - 1], stops[j]);
    for (Node* stop : collapsed)
        if (stop->GetTabIndex() == 0)
            stops.PushBack(stop);
    return stops;
}

bool EventDispatcher::MoveTabFocus(int step)
{
    Node* const scope = FocusScopeRoot();
    if (m_focusNode != nullptr && scope != nullptr)
    {
        // An explicit next or previous target replaces tab order, and "none" stops the move. An id
        // that cannot be used falls through to tab order.
        core::StringView const override =
            m_focusNode->GetNavOverride(step >= 1 ? Node::NavOverride::Next : Node::NavOverride::Previous);
        if (override == core::StringView(u8"none"))
            return false;
        if (!override.IsEmpty() && override != core::StringView(u8"auto"))
            if (Node* named = gui::FindWidgetById(*scope, override))
                if (IsNavigableNode(*named))
                {
                    SetFocusNode(named);
                    return true;
                }
    }
    Array<Node*> const stops = TabStops();
    usize const n = stops.Size();
    if (n == 0)
        return false;
    // Used when the focus is not among the stops: forwards starts at the first, backwards at the
    // last.
    usize next = step >= 1 ? 0 : n - 1;
    for (usize i = 0; i < n; ++i)
        if (stops[i] == m_focusNode)
        {
            // Wraps at both ends. With three stops, forwards from 2 gives 0 and backwards from 0
            // gives 2; adding n first keeps the unsigned value from dropping below zero.
            next = step >= 1 ? (i + 1) % n : (i + n - 1) % n;
            break;
        }
    SetFocusNode(stops[next]);
    return true;
}

bool EventDispatcher::FocusNext()
{
    UseKeyboard();
    return MoveTabFocus(1);
}

bool EventDispatcher::FocusPrevious()
{
    UseKeyboard();
    return MoveTabFocus(-1);
}

// ---- Directional movement ----

bool EventDispatcher::MoveFocus(NavDirection direction)
{
    UseKeyboard();
    Node* const scope = FocusScopeRoot();
    if (scope == nullptr)
        return false;
    // Called to settle layout and popups, since the scoring below works on bounds; the hit itself
    // is unused.
    HitTest(core::Float2(0.0f, 0.0f));
    // The trace is requested on each move, so the cached candidate sets carry names.
    Node* const target = detail::NavigateFromCached(*scope, m_focusNode, direction, &m_lastNavigation, m_navCandidates);
    if (target == nullptr || target == m_focusNode)
        return false;
    SetFocusNode(target);
    return true;
}

void EventDispatcher::PressDirection(NavDirection direction)
{
    if (m_focusNode != nullptr && m_focusNode->GetCapturesAllKeys())
        return;
    NoteInput();
    ApplyInputKind(InputKind::Pad);
    // The hold is set up before the first step, which happens at once, so a key handler that
    // releases the direction during that step is not overruled. Tick takes over after 0.4 s.
    m_holdingDirection = true;
    m_heldDirection = direction;
    m_heldTime = 0.0;
    m_nextStepTime = f64(0.4f);
    StepDirection(direction);
}

void EventDispatcher::StepDirection(NavDirection direction)
{
    UseKeyboard();
    static constexpr u32 kArrowKeys[4] = {14, 15, 12, 13};
    // The focused node gets the direction as an arrow key first, and focus moves only if the key
    // goes unhandled. A slider can thus use left and right for itself.
    if (RouteKey(EventType::KeyDown, kArrowKeys[static_cast<u8>(direction) & 3], 0))
        return;
    MoveFocus(direction);
}

void EventDispatcher::ReleaseDirection(NavDirection direction)
{
    // Releasing another direction does not end the hold: press Left, then Right, then release
    // Left, and Right keeps repeating.
    if (m_holdingDirection && m_heldDirection == direction)
        m_holdingDirection = false;
}

} // namespace foundation::gui
