/*
 * Keeps a node's geometry, visibility, cursor and touch settings, and finds which node lies under
 * a point. A position or size written while the parent lays out its children is just applied; one
 * written by code also goes into the layout style, so the next layout agrees with it. World
 * transforms come from climbing the parents, with each scroll offset rounded to the pixel grid.
 * Hit testing goes back down through the children, last painted first, and uses those transforms
 * to bring the point into each node's own space.
 */
#include "Foundation/Gui/Nodes/Node.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// A length with a percent part never matches, even when its point value is equal, so SetSize
// treats such a style as changed.
bool SamePoints(LayoutLength const& length, float value)
{
    return length.unit == LayoutUnit::Points && length.value == value && length.percent == 0.0f;
}

core::StringView ViewOf(char const* text)
{
    // The view borrows the text and its length is counted up to the terminating null, so the text
    // must be terminated and outlive the view.
    return core::StringView(reinterpret_cast<char8_t const*>(text), std::char_traits<char>::length(text));
}

bool SameText(core::StringView a, char const* b)
{
    core::StringView const other = ViewOf(b);
    // The sizes must agree first, because the loop reads both views up to a.Size().
    if (a.Size() != other.Size())
        return false;
    for (core::usize i = 0; i < a.Size(); ++i)
    {
        if (a[i] != other[i])
            return false;
    }
    return true;
}

} // namespace

// ---- Position and size ----

bool Node::IsBeingPlaced() const
{
    // The setters use this to tell a write made by layout from one made by code. Without it,
    // layout results would be pinned as if code had chosen them.
    return m_beingPlaced || (m_parent != nullptr && m_parent->m_inLayout);
}

void Node::SetPosition(core::Float2 p)
{
    if (!IsBeingPlaced())
    {
        // Placed by code: the node becomes absolutely positioned, so the
        // parent's layout keeps it where code put it.
        PinStyle(StyleSlotSet::Of({15, 16, 17, 18, 27}));
        // The old mode is read before it is overwritten: the siblings need a new layout only when
        // this node leaves the flow, not when an already absolute node moves.
        Position const old = m_layoutStyle.position;
        m_layoutStyle.position = Position::Absolute;
        m_placedByCode = true;
        m_layoutStyle.left = LayoutLength::Points(p.x);
        m_layoutStyle.top = LayoutLength::Points(p.y);
        // Earlier right and bottom insets are reset so that they do not compete with the left and
        // top just written.
        m_layoutStyle.right = LayoutLength{};
        m_layoutStyle.bottom = LayoutLength{};
        if (m_parent != nullptr && old != Position::Absolute)
            m_parent->RequestLayout();
    }
    // The comparison comes after the style writes, so a node already at p still becomes absolutely
    // positioned, but sends no event.
    if (p.x == m_position.x && p.y == m_position.y)
        return;
    Transformable::SetPosition(p);
    HandlePositionChange();
}

void Node::SetRotation(float radians)
{
    if (radians == m_rotation)
        return;
    Transformable::SetRotation(radians);
    Invalidate();
}

void Node::SetScale(core::Float2 scale)
{
    if (scale.x == m_scale.x && scale.y == m_scale.y)
        return;
    Transformable::SetScale(scale);
    Invalidate();
}

void Node::HandlePositionChange()
{
    OnPositionChange();
    Invalidate();
    // The event reaches only this node's own listeners.
    if (m_listeners.Size() != 0)
        SendEvent(Event(EventType::PositionChange, this));
}

void Node::SetSize(core::Float2 size)
{
    bool const fromCode = !IsBeingPlaced();
    bool styleChanged = false;
    if (fromCode)
    {
        PinStyle(StyleSlotSet::Of({9, 10}));
        // This must be read before the style is overwritten. With a width of 50% that came out as
        // 200, SetSize with 200 leaves m_size alone but still changes the style, and so still asks
        // for layout.
        styleChanged = !SamePoints(m_layoutStyle.width, size.x) || !SamePoints(m_layoutStyle.height, size.y);
        m_layoutStyle.width = LayoutLength::Points(size.x);
        m_layoutStyle.height = LayoutLength::Points(size.y);
    }
    bool const sizeChanged = size.x != m_size.x || size.y != m_size.y;
    if (sizeChanged)
    {
        m_size = size;
        ++SceneChangeCount();
        if (ReadRare().styleTransforms.Size() != 0 || m_mirrored)
            UpdateStyleTransform();
        OnSizeChange();
        Invalidate();
        SendEvent(Event(EventType::SizeChange, this));
    }
    // A size coming from layout must not request layout again, or each pass would cause the next.
    if (fromCode && (sizeChanged || styleChanged))
    {
        RequestLayout();
        if (m_parent != nullptr)
            m_parent->RequestLayout();
    }
}

// Announces a size that is already stored. Unlike SetSize, it does not itself count a scene change
// or request layout, and it builds no event when nobody listens.
void Node::HandleSizeChange()
{
    if (ReadRare().styleTransforms.Size() != 0 || m_mirrored)
        UpdateStyleTransform();
    OnSizeChange();
    Invalidate();
    if (m_listeners.Size() != 0)
        SendEvent(Event(EventType::SizeChange, this));
}

void Node::RequestBoxLayout()
{
    RequestLayout();
    if (m_parent != nullptr)
        m_parent->RequestLayout();
}

// ---- Transforms ----

core::Float2 Node::ScrollShift() const
{
    // Rounds to steps of 1/s so that scrolled content stays on the pixel grid: an offset of 10.3
    // at scale 2 becomes 20.6, rounds to 21 and gives 10.5. The scale must not be zero.
    float const s = m_pixelScale;
    return {std::round(m_scrollOffset.x * s) / s, std::round(m_scrollOffset.y * s) / s};
}

Transform2D Node::GetWorldTransform() const
{
    // A top-layer node is placed against the root directly, so the transforms and scroll offsets
    // of the nodes between do not move it.
    if (m_inTopLayer && m_parent != nullptr)
    {
        Node const* root = this;
        while (root->m_parent != nullptr)
            root = root->m_parent;
        return root->GetTransform() * GetTransform();
    }
    if (m_parent == nullptr)
        return GetTransform();
    // The parent's scroll goes between the two transforms, since it moves the children and not the
    // parent. With plain translations and scale 1, a parent at (100, 50) scrolled down by 20 puts
    // a child at (10, 40) at (110, 70).
    Transform2D p = m_parent->GetWorldTransform();
    if (m_parent->m_scrollOffset.x != 0.0f || m_parent->m_scrollOffset.y != 0.0f)
    {
        core::Float2 const shift = m_parent->ScrollShift();
        p = p * Transform2D::Translation(-shift.x, -shift.y);
    }
    return p * GetTransform();
}

Transform2D Node::GetChildrenTransform() const
{
    // Adds this node's own scroll, which GetWorldTransform leaves out because it moves only what
    // is inside.
    Transform2D m = GetWorldTransform();
    if (m_scrollOffset.x != 0.0f || m_scrollOffset.y != 0.0f)
    {
        core::Float2 const shift = ScrollShift();
        m = m * Transform2D::Translation(-shift.x, -shift.y);
    }
    return m;
}

core::Float2 Node::ConvertToRootSpace(core::Float2 p) const
{
    Node const* root = this;
    while (root->m_parent != nullptr)
        root = root->m_parent;
    // Goes through world space and then undoes the root's own transform, so the result does not
    // depend on where the root itself is placed.
    return root->GetWorldTransform().GetInverse().Apply(ConvertToWorldSpace(p));
}

core::Float2 Node::GetScreenPosition() const
{
    Transform2D const m = GetWorldTransform();
    // The translation part is where the local origin lands. Under rotation this can differ from
    // the top left corner of GetScreenBounds.
    return {m.e, m.f};
}

Rect Node::GetScreenBounds() const
{
    return MapBounds(GetWorldTransform(), GetLocalBounds());
}

Rect Node::ChildBox(Node const& child) const
{
    // The box is in this node's content space, before scrolling, so a point must have the scroll
    // shift added before it is compared with it.
    return MapBounds(child.GetTransform(), child.GetSubtreeInk());
}

// ---- Visibility, display, enabled ----

void Node::SetVisible(bool visible)
{
    // Pinned before the early return, so code that sets the value already in place still claims
    // the slot.
    PinStyle(StyleSlotSet::Of({52}));
    if (visible == m_visible)
        return;
    m_visible = visible;
    ++SceneChangeCount();
    HandleVisibilityChange();
}

void Node::HandleVisibilityChange()
{
    OnVisibilityChange();
    Invalidate();
    // Invalidate does not climb past a hidden node, but the ancestors must
    // redraw without it.
    if (!m_visible)
        MarkAncestorsForRedraw();
    SendEvent(Event(EventType::VisibilityChange, this));
}

bool Node::IsTreeVisible() const
{
    // One hidden or undisplayed ancestor is enough to hide the node. Being in a scene is not
    // checked, so a detached tree can also answer true.
    for (Node const* n = this; n != nullptr; n = n->m_parent)
    {
        if (!n->m_visible || !n->IsDisplayed())
            return false;
    }
    return true;
}

void Node::SetDisplayed(bool displayed)
{
    PinStyle(StyleSlotSet::Of({26}));
    if (displayed == IsDisplayed())
        return;
    ++SceneChangeCount();
    if (!displayed)
    {
        // The mode is saved so that showing the node again brings it back. A second hide returns
        // above and cannot overwrite it.
        m_savedDisplay = m_layoutStyle.display;
        m_layoutStyle.display = Display::None;
    }
    else
    {
        m_layoutStyle.display = m_savedDisplay;
    }
    RequestLayout();
    if (m_parent != nullptr)
        m_parent->RequestLayout();
    Invalidate();
}

void Node::SetEnabled(bool enabled)
{
    PinStyle(StyleSlotSet::Of({51}));
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    ++SceneChangeCount();
    HandleEnabledChange();
}

void Node::HandleEnabledChange()
{
    OnEnabledChange();
    // Both states are marked because a flip ends one and begins the other.
    MarkStyleStateDirty(StyleState::Disabled | StyleState::Enabled);
    Invalidate();
    SendEvent(Event(EventType::EnabledChange, this));
}

bool Node::IsTreeEnabled() const
{
    for (Node const* n = this; n != nullptr; n = n->m_parent)
    {
        if (!n->m_enabled)
            return false;
    }
    return true;
}

// ---- Pointer attributes ----

core::String Node::GetPointerEvents() const
{
    return core::String(m_hitTestVisible ? u8"auto" : u8"none");
}

void Node::SetPointerEvents(core::String const& value)
{
    // Only the exact lower-case text "none" turns hit testing off; anything else, even empty text,
    // turns it on.
    m_hitTestVisible = !SameText(value.View(), "none");
}

core::String Node::GetCursorName() const
{
    u8 const index = static_cast<u8>(m_cursor);
    return core::String(reinterpret_cast<char8_t const*>(detail::kCursorNames[index < 20 ? index : 0]));
}

void Node::SetCursorName(core::String const& name)
{
    // Set before the search, so an unknown name falls back to Auto instead of keeping the old
    // cursor.
    m_cursor = Cursor::Auto;
    for (u8 i = 0; i < 20; ++i)
    {
        if (SameText(name.View(), detail::kCursorNames[i]))
        {
            m_cursor = static_cast<Cursor>(i);
            return;
        }
    }
}

u8 Node::EffectiveTouchActions() const
{
    // Starts with all three bits and lets each ancestor only take some away: a node with 3 under a
    // parent with 6 is left with 2, which is pan-y.
    u8 bits = 7;
    for (Node const* n = this; n != nullptr; n = n->m_parent)
        bits = static_cast<u8>(bits & n->m_touchActions);
    return bits;
}

void Node::SetTouchActionName(core::String const& text)
{
    core::Optional<u8> const parsed = TouchActionsNamed(text.View());
    m_touchActions = parsed.HasValue() ? parsed.Value() : u8(7);
}

core::String TouchActionsName(u8 bits)
{
    // Bits above the three known ones are dropped, so they cannot hide the "none" and "auto"
    // cases. A value of 5 gives "pan-x pinch-zoom".
    bits = static_cast<u8>(bits & 7);
    if (bits == 0)
        return core::String(u8"none");
    if (bits == 7)
        return core::String(u8"auto");
    static constexpr char const* kNames[3] = {"pan-x", "pan-y", "pinch-zoom"};
    core::String out;
    for (u32 i = 0; i < 3; ++i)
    {
        if ((bits & (1u << i)) == 0)
            continue;
        if (out.Size() != 0)
            out.PushBack(u8' ');
        core::StringView const name = ViewOf(kNames[i]);
        out.Append(name.Data(), name.Size());
    }
    return out;
}

core::Optional<u8> TouchActionsNamed(core::StringView text)
{
    text = core::Trim(text);
    if (text.Size() == 0)
        return {};
    // These words count only when they stand alone; "auto pan-x" reaches the loop below and is
    // rejected.
    if (SameText(text, "auto") || SameText(text, "manipulation"))
        return u8(7);
    if (SameText(text, "none"))
        return u8(0);
    u8 bits = 0;
    core::usize i = 0;
    while (i < text.Size())
    {
        if (text[i] == u8' ')
        {
            ++i;
            continue;
        }
        core::usize end = i;
        while (end < text.Size() && text[end] != u8' ')
            ++end;
        // Words may come in any order and may repeat, since their bits are merged: "pinch-zoom
        // pan-y" gives 4 | 2 = 6. One unknown word rejects the whole text.
        core::StringView const word = text.SubStr(i, end - i);
        if (SameText(word, "pan-x"))
            bits |= 1;
        else if (SameText(word, "pan-y"))
            bits |= 2;
        else if (SameText(word, "pinch-zoom"))
            bits |= 4;
        else
            return {};
        i = end;
    }
    if (bits == 0)
        return {};
    return bits;
}

// ---- Clipping, layers ----

bool Node::ClipsChildren() const
{
    // Overflow that is not visible on one axis makes the node clip on both, and OverFind then
    // ignores children outside the box.
    return m_clipChildren || m_layoutStyle.overflowX != Overflow::Visible ||
           m_layoutStyle.overflowY != Overflow::Visible;
}

void Node::SetClipChildren(bool clip)
{
    if (clip == m_clipChildren)
        return;
    m_clipChildren = clip;
    ++SceneChangeCount();
    Invalidate();
}

void Node::SetInTopLayer(bool inTopLayer)
{
    if (inTopLayer == m_inTopLayer)
        return;
    m_inTopLayer = inTopLayer;
    ++SceneChangeCount();
    // The switch changes which ancestors place the node, so the parent lays out its children
    // again.
    if (m_parent != nullptr)
        m_parent->RequestLayout();
    Invalidate();
}

// ---- Stacking and hit testing ----

bool Node::HasStackedChildren() const
{
    // The answer is kept until m_stackingKnown is cleared, so a change to the child list or to a
    // child's z-index has to clear it.
    if (!m_stackingKnown)
    {
        m_hasStackedChildren = false;
        for (core::RefPtr<Node> const& child : m_children)
        {
            if (child->m_layoutStyle.zIndex != 0)
            {
                m_hasStackedChildren = true;
                break;
            }
        }
        m_stackingKnown = true;
    }
    return m_hasStackedChildren;
}

void Node::ChildrenInPaintOrder(core::Array<Node*>& out) const
{
    out.Clear();
    for (core::RefPtr<Node> const& child : m_children)
    {
        // Stable insertion: equal z-indices keep their child order.
        Node* const node = child.Get();
        core::usize at = out.Size();
        // Children with z-indices 2, 0, 0, 1 come out as second, third, fourth, first. An already
        // sorted list costs one comparison for each child.
        while (at > 0 && out[at - 1]->m_layoutStyle.zIndex > node->m_layoutStyle.zIndex)
            --at;
        out.Insert(at, node);
    }
}

bool Node::WithinBox(core::Float2 p) const
{
    core::Float2 const local = GetWorldTransform().GetInverse().Apply(p);
    // All four edges count as inside, so a point on a shared edge lies in both neighbours and the
    // one painted later wins.
    return local.x >= 0.0f && local.x <= m_size.x && local.y >= 0.0f && local.y <= m_size.y;
}

bool Node::PointInside(core::Float2 p) const
{
    return m_hitTestVisible && WithinBox(p);
}

Node* Node::OverFind(core::Float2 p)
{
    // These states rule out the whole subtree. A node that is merely not hit-test visible is
    // different: its children can still be found.
    if (!m_visible || !IsDisplayed() || m_leaving || m_inert)
        return nullptr;
    if (m_hitTestVisible && IsScrollContainer())
    {
        // The scroll bars are tested before the children, so a bar wins over content that lies
        // beneath it.
        core::Float2 const local = ConvertToNodeSpace(p);
        for (unsigned axis = 0; axis < 2; ++axis)
        {
            Rect const track = ScrollBarTrack(axis);
            if (track.width > 0.0f && track.height > 0.0f && track.x <= local.x && local.x <= track.x + track.width &&
                track.y <= local.y && local.y <= track.y + track.height)
                return this;
        }
    }
    if (!ClipsChildren() || WithinBox(p))
    {
        core::Array<Node*> candidates;
        if (HasStackedChildren())
        {
            ChildrenInPaintOrder(candidates);
        }
        else if (m_children.Size() < 32)
        {
            candidates.Reserve(m_children.Size());
            for (core::RefPtr<Node> const& child : m_children)
                candidates.PushBack(child.Get());
        }
        else
        {
            // Long child lists are narrowed to those whose boxes reach the point. Boxes are in
            // content space, so the scroll is added: a local y of 30 with a scroll of 200 looks up
            // 230.
            core::Float2 local = GetWorldTransform().GetInverse().Apply(p);
            core::Float2 const shift = ScrollShift();
            local = {local.x + shift.x, local.y + shift.y};
            ChildrenReaching(Rect(local.x, local.y, 0.0f, 0.0f), candidates);
        }
        // Runs backwards because the last child painted is on top; the candidates must therefore
        // be in paint order.
        for (core::usize i = candidates.Size(); i-- > 0;)
        {
            Node* const child = candidates[i];
            if (child->m_inTopLayer)
                continue;
            if (Node* found = child->OverFind(p))
                return found;
        }
    }
    return PointInside(p) ? this : nullptr;
}

} // namespace foundation::gui
