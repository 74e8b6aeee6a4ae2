// The popup stack of a root: opening with replacement and focus hand-over,
// closing nested popups first, leave transitions that keep a popup drawn,
// focus restore, placement against anchors, drawing and hit testing.
#include <cmath>

#include "Foundation/Core/Debug.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{

// Keeps the open popups of a root in m_popups, bottom to top, and those still playing their leave
// transition in m_leavingPopups. OpenPopup closes what the new popup replaces, hangs it under its
// owner, pushes an entry, places it and may move focus into it. ClosePopupAt undoes this, nested
// popups first, and either detaches the node at once or hands it to SettleLeavingPopups. Handlers
// run in the middle of these steps and may change the stack, so indices are checked or looked up
// again after each close. Nodes that may have died meanwhile are held as element references and
// resolved on use.
Node* PopupsResolve(Node::ElementRef const& ref)
{
    return ref.table != nullptr ? ref.table->Resolve(ref.slot, ref.generation) : nullptr;
}

// A modal popup takes focus even without takeFocus; a tooltip does not take it whatever its
// options say.
bool PopupsTakesFocus(PopupOptions const& options)
{
    return (options.takeFocus || options.modal) && options.kind != PopupKind::Tooltip;
}

void PopupsRouteToggle(Node& popup, bool open, PopupCloseReason reason)
{
    ToggleEvent event(&popup, open, reason);
    popup.RouteEvent(event);
}

} // namespace

// ---- Placement ----

PlacedPopup PlacePopup(Rect const& anchor, core::Float2 size, Rect const& bounds, PopupPlacement const& placement,
                       bool rightToLeft)
{
    // Physical directions, as opposed to the reading-order sides of PopupSide: End becomes Left in
    // right-to-left text, while Below and Above are unaffected.
    enum Direction
    {
        Down,
        Up,
        Right,
        Left
    };
    auto directionOf = [rightToLeft](PopupSide side)
    {
        switch (side)
        {
        case PopupSide::Below:
            return Down;
        case PopupSide::Above:
            return Up;
        case PopupSide::End:
            return rightToLeft ? Left : Right;
        default:
            return rightToLeft ? Right : Left;
        }
    };
    auto space = [&](Direction d)
    {
        switch (d)
        {
        case Down:
            return bounds.y + bounds.height - (anchor.y + anchor.height);
        case Up:
            return anchor.y - bounds.y;
        case Right:
            return bounds.x + bounds.width - (anchor.x + anchor.width);
        default:
            return anchor.x - bounds.x;
        }
    };
    auto opposite = [](PopupSide side)
    {
        switch (side)
        {
        case PopupSide::Below:
            return PopupSide::Above;
        case PopupSide::Above:
            return PopupSide::Below;
        case PopupSide::End:
            return PopupSide::Start;
        default:
            return PopupSide::End;
        }
    };
    bool const vertical = placement.side == PopupSide::Below || placement.side == PopupSide::Above;
    float const extent = vertical ? size.y : size.x;
    PopupSide side = placement.side;
    // With bounds 600 high, an anchor at y 500 of height 20, a gap of 4 and a popup 200 high,
    // Below has 600 - 520 - 4 = 76 and Above has 500 - 4 = 496, so the popup flips and lands at y
    // 500 - 4 - 200 = 296. If neither side is large enough, the roomier one wins and a tie keeps
    // the requested side.
    float const room = space(directionOf(side)) - placement.gap;
    if (extent > room && space(directionOf(opposite(side))) - placement.gap > room)
        side = opposite(side);
    Direction const direction = directionOf(side);
    // Shrinking comes before positioning because Up, Left, Center and End all subtract the final
    // size. The main axis is limited to the room beside the anchor, the other axis to the whole
    // bounds. Max keeps the size from going negative when the gap exceeds the space or the anchor
    // lies outside the bounds.
    if (placement.fitToSpace)
    {
        float const available = core::Max(0.0f, space(direction) - placement.gap);
        if (vertical)
            size = core::Float2(core::Min(size.x, bounds.width), core::Min(size.y, available));
        else
            size = core::Float2(core::Min(size.x, available), core::Min(size.y, bounds.height));
    }
    core::Float2 position{0.0f, 0.0f};
    switch (direction)
    {
    case Down:
        position.y = anchor.y + anchor.height + placement.gap;
        break;
    case Up:
        position.y = anchor.y - placement.gap - size.y;
        break;
    case Right:
        position.x = anchor.x + anchor.width + placement.gap;
        break;
    case Left:
        position.x = anchor.x - placement.gap - size.x;
        break;
    }
    if (vertical)
    {
        // Right-to-left text mirrors both the alignment and the sign of the offset. For an anchor
        // at x 100 of width 80, a popup 50 wide with Start alignment and offset 5 goes to 100 + 80
        // - 50 - 5 = 125.
        PopupAlign align = placement.align;
        if (rightToLeft && align != PopupAlign::Center)
            align = align == PopupAlign::Start ? PopupAlign::End : PopupAlign::Start;
        position.x = align == PopupAlign::Start    ? anchor.x
                     : align == PopupAlign::Center ? anchor.x + (anchor.width - size.x) * 0.5f
                                                   : anchor.x + anchor.width - size.x;
        position.x += rightToLeft ? -placement.offset : placement.offset;
    }
    else
    {
        position.y = placement.align == PopupAlign::Start    ? anchor.y
                     : placement.align == PopupAlign::Center ? anchor.y + (anchor.height - size.y) * 0.5f
                                                             : anchor.y + anchor.height - size.y;
        position.y += placement.offset;
    }
    // The near edge is applied last so that it wins for an oversized popup: in bounds 0 to 100,
    // size 150 at 10 first moves to -50, then to 0.
    auto clamp = [](float p, float s, float nearEdge, float extentOfBounds)
    {
        if (p + s > nearEdge + extentOfBounds)
            p = nearEdge + extentOfBounds - s;
        return core::Max(p, nearEdge);
    };
    position.x = clamp(position.x, size.x, bounds.x, bounds.width);
    position.y = clamp(position.y, size.y, bounds.y, bounds.height);
    return {position, size, side};
}

// Recomputes the geometry of each open popup from its anchor and natural size. It runs on opening,
// on size and anchor changes and before drawing, so popups follow anchors that move. Leaving
// popups are not in m_popups and keep their last place.
void EventDispatcher::PlacePopups() const
{
    if (m_root == nullptr)
        return;
    float const rootWidth = m_root->GetWidth();
    float const rootHeight = m_root->GetHeight();
    Rect const bounds(0.0f, 0.0f, rootWidth, rootHeight);
    LayoutConstraints const unbounded;
    for (PopupEntry const& constEntry : m_popups)
    {
        // The natural size is a cache of the placement, not of the stack.
        PopupEntry& entry = const_cast<PopupEntry&>(constEntry);
        Node& popup = *entry.popup;
        PopupOptions const& options = entry.options;
        PopupPlacement placement = options.placement;
        Rect anchor;
        bool rightToLeft = popup.IsRightToLeft();
        if (options.centerInRoot)
        {
            if (options.sizeToContent)
                entry.naturalSize = popup.Measure(unbounded);
            // A strip as wide as the root with no height serves as the anchor. For a root 600 high
            // and a popup 200 high it sits at y 200, and placing Below with Center alignment then
            // centres the popup on both axes. A popup taller than the root gets a strip at y 0.
            // The measuring above must come first, since the strip depends on the natural height.
            anchor = Rect(0.0f, core::Max(0.0f, (rootHeight - entry.naturalSize.y) * 0.5f), rootWidth, 0.0f);
            placement.side = PopupSide::Below;
            placement.align = PopupAlign::Center;
            placement.gap = 0.0f;
            placement.offset = 0.0f;
        }
        else
        {
            // An anchor node takes precedence over an anchor rectangle. With neither, the popup
            // keeps the position and size it already has.
            if (options.anchor != nullptr)
            {
                Node const& node = *options.anchor;
                core::Float2 const a = node.ConvertToRootSpace(core::Float2(0.0f, 0.0f));
                core::Float2 const b = node.ConvertToRootSpace(node.GetSize());
                // The two corners can swap order under a mirroring transform, so the rectangle is
                // rebuilt from their minimum and absolute difference.
                anchor = Rect(core::Min(a.x, b.x), core::Min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
                rightToLeft = node.IsRightToLeft();
            }
            else if (options.useAnchorRect)
                anchor = options.anchorRect;
            else
                continue;
            if (options.sizeToContent)
                entry.naturalSize = popup.Measure(unbounded);
        }
        if (placement.alignContent)
        {
            // Moves the popup back by its leading border and padding. With padding 8 and border 1
            // the offset drops by 9, which puts Start-aligned content on the anchor's edge.
            // PlacePopup negates the offset for right-to-left text, so the right-hand insets are
            // subtracted here in the same way.
            Thickness const padding = popup.GetPadding();
            Thickness const border = popup.GetBorderThickness();
            bool const vertical = placement.side == PopupSide::Below || placement.side == PopupSide::Above;
            float const lead = !vertical      ? padding.top + border.top
                               : rightToLeft ? padding.right + border.right
                                             : padding.left + border.left;
            placement.offset -= lead;
        }
        // Starts from the natural size, not the current one, so a popup that was shrunk to fit
        // grows back when there is more room.
        PlacedPopup const placed = PlacePopup(anchor, entry.naturalSize, bounds, placement, rightToLeft);
        // Edges snap outward to whole device pixels so the content is not cut. At scale 1.5, x
        // 10.2 is pixel 15.3, floored to 15, which is 10 again in layout units. The 0.001
        // tolerance stops rounding noise from adding a pixel, and the lower limit on the scale
        // avoids division by zero.
        float const s = core::Max(0.01f, popup.GetPixelScale());
        float const left = std::floor(placed.position.x * s + 0.001f) / s;
        float const top = std::floor(placed.position.y * s + 0.001f) / s;
        float const right = std::ceil((placed.position.x + placed.size.x) * s - 0.001f) / s;
        float const bottom = std::ceil((placed.position.y + placed.size.y) * s - 0.001f) / s;
        Rect const snapped(left, top, right - left, bottom - top);
        if (options.sizeToContent)
        {
            popup.Arrange(snapped);
            continue;
        }
        Node::StyleWriteScope const scope(popup);
        core::Float2 const position(snapped.x, snapped.y);
        // Since this runs for every draw, the setters are called only when a value really differs.
        if (popup.GetPosition().x != position.x || popup.GetPosition().y != position.y)
            popup.SetPosition(position);
        core::Float2 const size(snapped.width, snapped.height);
        if (popup.GetSize().x != size.x || popup.GetSize().y != size.y)
            popup.SetSize(size);
    }
}

// ---- Queries ----

i32 EventDispatcher::FindPopup(Node const& popup) const
{
    // Searches open popups only, so one that is playing its leave transition counts as not found.
    for (usize i = 0; i < m_popups.Size(); ++i)
        if (m_popups[i].popup.Get() == &popup)
            return static_cast<i32>(i);
    return -1;
}

// Looks through tooltips to the topmost other popup and accepts it only if it is Auto. The stack
// Manual, Auto, Tooltip gives 1, while Auto, Manual, Tooltip gives -1, because a Manual popup
// shields those under it.
i32 EventDispatcher::TopAutoPopup() const
{
    for (usize i = m_popups.Size(); i-- > 0;)
    {
        PopupKind const kind = m_popups[i].options.kind;
        if (kind == PopupKind::Tooltip)
            continue;
        return kind == PopupKind::Auto ? static_cast<i32>(i) : -1;
    }
    return -1;
}

i32 EventDispatcher::TopModal() const
{
    for (usize i = m_popups.Size(); i-- > 0;)
        if (m_popups[i].options.modal)
            return static_cast<i32>(i);
    return -1;
}

// Searches from the top down, the reverse of the drawing order, so the popup seen in front gets
// the hit. Leaving popups are not searched.
Node* EventDispatcher::FindInPopups(core::Float2 point) const
{
    for (usize i = m_popups.Size(); i-- > 0;)
    {
        PopupEntry const& entry = m_popups[i];
        if (entry.options.kind == PopupKind::Tooltip || entry.options.passThrough)
            continue;
        if (Node* found = entry.popup->OverFind(point))
            return found;
    }
    return nullptr;
}

// ---- Opening ----

void EventDispatcher::PutHome(Node& node, Node::ElementRef const& home, u64 homeIndex)
{
    // The index is clamped because siblings may have gone in the meantime. Without a recorded
    // home, or once that parent no longer resolves, the node stays detached.
    if (Node* parent = PopupsResolve(home))
        parent->AddChildAt(&node, core::Min(parent->ChildCount(), homeIndex));
}

void EventDispatcher::OpenPopup(Node& owner, Node& popup, PopupOptions options)
{
    // A popup that contains its owner would become its own descendant below.
    if (IsPopupOpen(popup) || popup.IsAncestorOrSelf(owner))
        return;
    // Keeps the popup alive while it is detached from one parent and added to another.
    core::RefPtr<Node> const hold = popup.PinWhileLive();
    // Closing the tooltips below may take an owner inside one of them away.
    core::RefPtr<Node> const holdOwner = owner.PinWhileLive();
    bool const ownerInRoot = m_root != nullptr && m_root->IsAncestorOrSelf(owner);
    // Reopening during the leave transition ends that transition first. The popup goes back to its
    // home so that the home recorded further down is the real parent and not the previous owner.
    for (usize i = m_leavingPopups.Size(); i-- > 0;)
    {
        if (m_leavingPopups[i].popup.Get() != &popup)
            continue;
        LeavingPopup leaving = std::move(m_leavingPopups[i]);
        m_leavingPopups.RemoveAt(i);
        popup.SetInTopLayer(false);
        popup.RemoveFromParent();
        PutHome(popup, leaving.home, leaving.homeIndex);
        break;
    }
    if (options.kind != PopupKind::Manual)
    {
        // Walks down from the top and stops at the first modal or Manual popup, which protects
        // everything below it. A new tooltip replaces only tooltips; an Auto popup replaces those
        // that do not contain its owner. Opening from an item of a menu therefore closes that
        // menu's submenu but keeps the menu itself.
        for (usize i = m_popups.Size(); i-- > 0;)
        {
            // One close can remove several entries, so the index may now lie past the end. For the
            // same reason the entry reference must not be used after ClosePopupAt.
            if (i >= m_popups.Size())
                continue;
            PopupEntry const& entry = m_popups[i];
            if (entry.options.modal || entry.options.kind == PopupKind::Manual)
                break;
            if (options.kind == PopupKind::Tooltip)
            {
                if (entry.options.kind == PopupKind::Tooltip)
                    ClosePopupAt(i, PopupCloseReason::Replaced);
                continue;
            }
            if (!entry.popup->IsAncestorOrSelf(owner))
                ClosePopupAt(i, PopupCloseReason::Replaced);
        }
    }
    // Closing the popups above may have taken the owner out of the tree. An owner that was outside
    // the root from the start is let through.
    if (ownerInRoot && !m_root->IsAncestorOrSelf(owner))
        return;
    PopupEntry entry;
    // Parent and index have to be read before the popup is moved under its owner.
    if (options.returnHome)
        if (Node* parent = popup.GetParent())
        {
            entry.home = parent->TakeElementRef();
            entry.homeIndex = parent->GetChildIndex(&popup);
        }
    // Being a descendant of the owner is what makes a popup nested: both replacement and closing
    // test it with IsAncestorOrSelf.
    if (popup.GetParent() != &owner)
    {
        popup.RemoveFromParent();
        owner.AddChild(&popup);
    }
    entry.naturalSize = popup.GetSize();
    bool const takesFocus = PopupsTakesFocus(options);
    if (takesFocus)
    {
        // Recorded before focus moves into the popup. The ancestors give RestoreFocus something to
        // fall back on if the focused node itself is gone by then.
        for (Node* n = m_focusNode; n != nullptr; n = n->GetParent())
            entry.focusPath.PushBack(n->TakeElementRef());
        entry.savedNavScope = popup.GetNavScope();
        // A scope the popup already has is respected; only None is replaced, and Demote puts the
        // saved value back.
        if (entry.savedNavScope == NavScope::None)
            popup.SetNavScope(NavScope::Contain);
    }
    // Copied first because options is moved from on the next line.
    bool const modal = options.modal;
    entry.options = std::move(options);
    entry.popup = core::RefPtr<Node>(&popup);
    popup.SetInTopLayer(true);
    popup.SetRouteStop(modal);
    m_popups.PushBack(std::move(entry));
    // The entry must be on the stack by now, as only stacked popups are placed. Placing before
    // Enter gives the popup its geometry before it enters.
    PlacePopups();
    popup.Enter();
    if (takesFocus)
    {
        // Focus goes to the first tab stop inside, else to the popup itself if it can take focus,
        // else nowhere, so it does not remain on a node behind the popup.
        Array<Node*> stops;
        CollectTabStops(&popup, stops);
        if (!stops.IsEmpty())
            SetFocusNode(stops[0]);
        else
            SetFocusNode(popup.IsTabFocusable() ? &popup : nullptr);
    }
    // Sent last, when stack, placement and focus are settled, so a handler may already close the
    // popup again.
    PopupsRouteToggle(popup, true, PopupCloseReason::Explicit);
}

// ---- Closing ----

bool EventDispatcher::ClosePopup(Node& popup, PopupCloseReason reason)
{
    i32 const index = FindPopup(popup);
    if (index < 0)
        return false;
    ClosePopupAt(static_cast<u64>(index), reason);
    return true;
}

void EventDispatcher::Demote(Node& node, PopupEntry const& entry)
{
    node.SetInTopLayer(false);
    node.SetRouteStop(false);
    // The scope is saved only for popups that take focus. Writing it back for others would replace
    // their own scope with the default None.
    if (!entry.focusPath.IsEmpty() || entry.options.takeFocus || entry.options.modal)
        node.SetNavScope(entry.savedNavScope);
}

// Closes the popup at the index together with the popups nested in it, passing them the same
// reason. The popup may be gone after any step that runs handlers.
void EventDispatcher::ClosePopupAt(u64 index, PopupCloseReason reason)
{
    FOUNDATION_ASSERT(index < m_popups.Size());
    core::RefPtr<Node> const popup = m_popups[index].popup;
    // Nested popups close from the top down while their parent is still open. The bound is tested
    // again because each close can shorten the stack.
    for (usize i = m_popups.Size(); i-- > index + 1;)
        if (i < m_popups.Size() && popup->IsAncestorOrSelf(*m_popups[i].popup))
            ClosePopupAt(i, reason);
    if (FindPopup(*popup) < 0)
        return;
    // Routed while the popup is still in the tree, so the event can reach its ancestors. A handler
    // may close the popup itself, hence the second lookup.
    PopupsRouteToggle(*popup, false, reason);
    i32 const found = FindPopup(*popup);
    if (found < 0)
        return;
    PopupEntry entry = std::move(m_popups[static_cast<usize>(found)]);
    m_popups.RemoveAt(static_cast<usize>(found));
    // Must be determined before the node is detached. Having no focus at all counts as inside, so
    // focus still returns to where it was.
    bool const focusInside = m_focusNode == nullptr || popup->IsAncestorOrSelf(*m_focusNode);
    Node* const root = popup->GetRootNode();
    bool const animated = entry.options.animateLeave && popup->GetParent() != nullptr && root != nullptr &&
                          root->HasStylePass();
    Demote(*popup, entry);
    if (animated)
    {
        // Demote has just cleared the top-layer flag, but a leaving popup needs it until
        // SettleLeavingPopups clears it for good.
        popup->SetInTopLayer(true);
        LeavingPopup leaving;
        leaving.popup = popup;
        leaving.home = entry.home;
        leaving.homeIndex = entry.homeIndex;
        leaving.modal = entry.options.modal;
        leaving.onLeft = std::move(entry.options.onLeft);
        m_leavingPopups.PushBack(std::move(leaving));
        popup->Leave();
    }
    else
    {
        popup->RemoveFromParent();
        PutHome(*popup, entry.home, entry.homeIndex);
    }
    // The path is empty if the popup took no focus or nothing was focused when it opened; focus is
    // then left alone.
    if (focusInside && !entry.focusPath.IsEmpty())
        RestoreFocus(entry, nullptr);
    // The callbacks come last, with the entry off the stack, so they may open the same popup
    // again. For an animated close, onLeft was moved to the leaving entry and is called when the
    // transition ends.
    if (entry.options.onClose)
        entry.options.onClose(reason);
    if (!animated && entry.options.onLeft)
        entry.options.onLeft();
}

// Takes an entry off the stack without routing a toggle event or touching the node's parent. Nodes
// inside the removed subtree are passed over when focus is restored.
void EventDispatcher::DropPopupAt(u64 index, PopupCloseReason reason, Node const* removed)
{
    FOUNDATION_ASSERT(index < m_popups.Size());
    PopupEntry entry = std::move(m_popups[index]);
    m_popups.RemoveAt(index);
    Node& popup = *entry.popup;
    bool const focusInside = m_focusNode == nullptr || popup.IsAncestorOrSelf(*m_focusNode);
    Demote(popup, entry);
    if (focusInside && !entry.focusPath.IsEmpty())
        RestoreFocus(entry, removed);
    if (entry.options.onClose)
        entry.options.onClose(reason);
}

void EventDispatcher::CloseAllPopups(PopupCloseReason reason)
{
    while (!m_popups.IsEmpty())
        ClosePopupAt(0, reason);
}

// Closes from the top until a Manual popup is met, which also spares the ones beneath it.
// ClosePopupsOfKind, by contrast, skips other kinds and carries on.
void EventDispatcher::CloseLightPopups(PopupCloseReason reason)
{
    for (usize i = m_popups.Size(); i-- > 0;)
    {
        if (i >= m_popups.Size())
            continue;
        if (m_popups[i].options.kind == PopupKind::Manual)
            return;
        ClosePopupAt(i, reason);
    }
}

bool EventDispatcher::CloseTopAutoPopup(PopupCloseReason reason)
{
    i32 const index = TopAutoPopup();
    if (index < 0)
        return false;
    ClosePopupAt(static_cast<u64>(index), reason);
    return true;
}

void EventDispatcher::ClosePopupsOfKind(PopupKind kind, PopupCloseReason reason)
{
    for (usize i = m_popups.Size(); i-- > 0;)
        if (i < m_popups.Size() && m_popups[i].options.kind == kind)
            ClosePopupAt(i, reason);
}

// Picks the nearest recorded node that still exists under the root, lies outside the excluded
// subtree and can take focus now. If none qualifies, focus is cleared.
void EventDispatcher::RestoreFocus(PopupEntry const& entry, Node const* excluded)
{
    for (Node::ElementRef const& ref : entry.focusPath)
    {
        Node* const node = PopupsResolve(ref);
        if (node == nullptr || !IsInSubtree(node, m_root) || IsInSubtree(node, excluded))
            continue;
        if (node->IsTabFocusable() && node->IsTreeEnabled() && node->IsTreeVisible() && IsLive(node))
        {
            SetFocusNode(node);
            return;
        }
    }
    SetFocusNode(nullptr);
}

// Finishes the popups whose leave transition has ended or whose node was taken out of the tree.
void EventDispatcher::SettleLeavingPopups()
{
    for (usize i = 0; i < m_leavingPopups.Size();)
    {
        LeavingPopup& leaving = m_leavingPopups[i];
        if (leaving.popup->GetParent() != nullptr && leaving.popup->IsLeaving())
        {
            ++i;
            continue;
        }
        // The entry is moved out and removed before onLeft runs, so the callback may change the
        // list. The index stays put because the next entry now occupies this slot.
        LeavingPopup done = std::move(leaving);
        m_leavingPopups.RemoveAt(i);
        done.popup->SetInTopLayer(false);
        // A node that still has a parent stays there; only a detached one is returned to its home.
        if (done.popup->GetParent() == nullptr)
            PutHome(*done.popup, done.home, done.homeIndex);
        if (done.onLeft)
            done.onLeft();
    }
}

// ---- Sizes and anchors ----

void EventDispatcher::SetPopupSize(Node& popup, core::Float2 size)
{
    i32 const index = FindPopup(popup);
    // The natural size is updated as well, otherwise the next placement would bring the old size
    // back.
    if (index >= 0)
        m_popups[static_cast<usize>(index)].naturalSize = size;
    popup.SetSize(size);
    if (index >= 0)
        PlacePopups();
}

bool EventDispatcher::SetPopupAnchorRect(Node const& popup, Rect const& rect)
{
    i32 const index = FindPopup(popup);
    if (index < 0)
        return false;
    PopupOptions& options = m_popups[static_cast<usize>(index)].options;
    // Cleared because PlacePopups prefers an anchor node to the rectangle.
    options.anchor = nullptr;
    options.anchorRect = rect;
    options.useAnchorRect = true;
    PlacePopups();
    return true;
}

// ---- Drawing ----

void EventDispatcher::DrawPopupNode(DrawContext& ctx, Node& node, bool modal)
{
    // The backdrop covers the whole root and is drawn first, so it lies behind the popup but over
    // what was drawn earlier.
    if (modal && m_root != nullptr)
        node.DrawBackdrop(ctx, Rect(0.0f, 0.0f, m_root->GetWidth(), m_root->GetHeight()));
    node.Draw(ctx);
}

void EventDispatcher::DrawPopups(DrawContext& ctx)
{
    PlacePopups();
    // Leaving popups are drawn beneath the open ones. The reference taken for each popup keeps it
    // alive while it draws.
    for (usize i = 0; i < m_leavingPopups.Size(); ++i)
    {
        core::RefPtr<Node> const popup = m_leavingPopups[i].popup;
        if (popup->GetParent() != nullptr)
            DrawPopupNode(ctx, *popup, m_leavingPopups[i].modal);
    }
    for (usize i = 0; i < m_popups.Size(); ++i)
    {
        core::RefPtr<Node> const popup = m_popups[i].popup;
        DrawPopupNode(ctx, *popup, m_popups[i].options.modal);
    }
}

} // namespace foundation::gui
