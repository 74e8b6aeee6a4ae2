// Scrolling of any node whose overflow scrolls: the range and its clamping
// (from the right in right-to-left text), sticking to the end, smooth
// scrolls and flings as tick actions, overlay bars that fade, the built-in
// scroll bars, and the default handling of pointer, wheel and key events.
#include <cmath>

#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Actions.h"
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{

// An axis with an overflow value other than these two gets a zero range in GetScrollRange, so its
// offset clamps to 0.
bool NodeScrollAxisScrolls(Overflow overflow)
{
    return overflow == Overflow::Scroll || overflow == Overflow::Auto;
}

// A thickness of 0 removes the bars altogether, because ScrollBarTrack then returns an empty rect.
// Scrolling itself does not depend on it.
float NodeScrollThickness(ScrollbarWidth width)
{
    switch (width)
    {
    case ScrollbarWidth::Thin:
        return 5.0f;
    case ScrollbarWidth::None:
        return 0.0f;
    default:
        return 8.0f;
    }
}

// The count is in nanoseconds. It is divided as a double and narrowed afterwards, so the integer
// is not rounded to float precision first: 16000000 becomes 0.016.
float NodeScrollSeconds(core::Duration elapsed)
{
    return static_cast<float>(static_cast<double>(elapsed) / 1e9);
}

// The comparison is exact, without tolerance. The smooth scroll can still end on it because its
// last step assigns the target itself instead of only getting near it.
bool NodeScrollSame(core::Float2 a, core::Float2 b)
{
    return a.x == b.x && a.y == b.y;
}

// Axis 0 is x and everything else reads y, so the value 2, which means "no axis" in
// m_scrollDragAxis, has to be ruled out before calling this.
float NodeScrollAxis(core::Float2 v, unsigned axis)
{
    return axis == 0 ? v.x : v.y;
}

// All four edges count as inside. The size test comes first so that the empty rect returned for an
// absent bar does not match a pointer at exactly its corner.
bool NodeScrollWithin(Rect const& r, core::Float2 p)
{
    return r.width > 0.0f && r.height > 0.0f && r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y &&
           p.y <= r.y + r.height;
}

} // namespace

// ---- Range ----

core::Float2 Node::GetScrollRange() const
{
    Rect const view = GetContentBounds();
    float const x = NodeScrollAxisScrolls(m_layoutStyle.overflowX)
                        ? core::Max(m_contentExtent.x - core::Max(view.width, 0.0f), 0.0f)
                        : 0.0f;
    float const y = NodeScrollAxisScrolls(m_layoutStyle.overflowY)
                        ? core::Max(m_contentExtent.y - core::Max(view.height, 0.0f), 0.0f)
                        : 0.0f;
    return {x, y};
}

// When scrolling starts from the right, x runs from -range to 0 with 0 as the right-hand start. A
// range of 600 gives -600 to 0 instead of 0 to 600. The y minimum is 0 in both cases.
core::Float2 Node::GetScrollMin() const
{
    return ScrollsFromRight() ? core::Float2(-GetScrollRange().x, 0.0f) : core::Float2(0.0f, 0.0f);
}

core::Float2 Node::GetScrollMax() const
{
    core::Float2 const range = GetScrollRange();
    return ScrollsFromRight() ? core::Float2(0.0f, range.y) : range;
}

core::Float2 Node::ClampScroll(core::Float2 v) const
{
    // With layout pending, the extent and bounds may be out of date, so the value passes through
    // unclamped and an offset beyond the range can be stored for now. It gets clamped when it next
    // comes through here after layout, as when SetScrollExtent reapplies it.
    if (m_layoutDirty || m_layoutDirtyDescendant)
        return v;
    core::Float2 const low = GetScrollMin();
    core::Float2 const high = GetScrollMax();
    float const x = v.x < low.x ? low.x : core::Min(v.x, high.x);
    float const y = v.y < 0.0f ? 0.0f : core::Min(v.y, high.y);
    return {x, y};
}

// The vertical axis decides whenever it has a range, and the horizontal one only if y has none.
// Half a unit of slack absorbs rounding: with a range of 300, an offset of 299.6 counts as the
// end. With no range at all, an offset of 0 is at the end, so a short list starts out latched and
// follows its content once it grows.
bool Node::IsAtScrollEnd() const
{
    core::Float2 const range = GetScrollRange();
    if (range.y > 0.0f)
        return m_scrollOffset.y >= range.y - 0.5f;
    if (range.x == 0.0f)
        return m_scrollOffset.y >= -0.5f;
    if (ScrollsFromRight())
        return m_scrollOffset.x <= -range.x + 0.5f;
    return m_scrollOffset.x >= range.x - 0.5f;
}

// This picks the axis by the same rule as IsAtScrollEnd, and the two must stay in step or a
// latched node would be moved along one axis and tested on the other. The other coordinate is kept
// from the argument.
core::Float2 Node::ScrollEnd(core::Float2 from) const
{
    core::Float2 const range = GetScrollRange();
    if (range.y > 0.0f || range.x == 0.0f)
        return {from.x, range.y};
    return {ScrollsFromRight() ? GetScrollMin().x : range.x, from.y};
}

void Node::SetStickToEnd(bool stick)
{
    m_stickToEnd = stick;
    // Turning sticking on does not move the offset. A node that is scrolled away from its end
    // stays unlatched until a scroll brings it there.
    m_latchedToEnd = stick && IsAtScrollEnd();
}

void Node::SetScrollExtent(core::Float2 extent)
{
    // The offset then clamps to where it is and nothing else is told.
    if (ExtentOnlyStores(extent))
    {
        m_contentExtent = extent;
        return;
    }
    // The latch has to be read before the extent changes, since growing content moves the end away
    // from the current offset. With a view of 100 and an extent going from 300 to 350, the offset
    // 200 was the end but the new end is 250.
    bool const wasLatched = IsLatchedToEnd();
    core::Float2 const old = m_contentExtent;
    m_contentExtent = extent;
    // Reapplying the same offset clamps it to the new range, so an extent that shrinks pulls the
    // offset back and reports the scroll like any other.
    ApplyScrollOffset(m_scrollOffset);
    // A smooth scroll or fling in progress keeps control of the offset, so following the end waits
    // for an extent change that comes when neither is active.
    if (wasLatched && !m_smoothScrolling && !m_flinging)
    {
        ApplyScrollOffset(ScrollEnd(m_scrollOffset));
        m_latchedToEnd = true;
    }
    // The destination is clamped again too, so that the running animation heads for a position the
    // new range can reach.
    if (m_smoothScrolling)
        WriteRare().scrollTarget = ClampScroll(WriteRare().scrollTarget);
    if (NodeScrollSame(old, extent))
        return;
    // New content may have pushed the focused descendant out of view, so it is brought back.
    // Instant goes through SetScrollOffset, which also ends a smooth scroll or fling in progress.
    EventDispatcher* const dispatcher = GetEventDispatcher();
    Node* const focused = dispatcher != nullptr ? dispatcher->GetFocusNode() : nullptr;
    Rect area;
    if (focused != nullptr && focused != this && IsAncestorOrSelf(*focused) && focused->GetFocusArea(area))
        ScrollIntoView(*focused, area, ScrollAlign::Nearest, ScrollBehavior::Instant);
}

// ---- Moving the offset ----

void Node::SetScrollOffset(core::Float2 offset)
{
    // Clearing the flags is what cancels the animations: each tick action sees its flag down on
    // its next tick and removes itself. They are cleared before the offset is applied so that
    // handlers of the scroll event already find the node at rest.
    m_smoothScrolling = false;
    m_flinging = false;
    ApplyScrollOffset(offset);
}

// Every change of the offset in this code ends up here. It leaves the animation flags alone, which
// lets the tick actions call it without cancelling themselves.
void Node::ApplyScrollOffset(core::Float2 offset)
{
    core::Float2 const clamped = ClampScroll(offset);
    // Nothing is redrawn or reported when the clamped offset stays put. The tick actions rely on
    // this too: an unchanged offset tells them that they have run into the end of the range.
    if (NodeScrollSame(clamped, m_scrollOffset))
        return;
    m_scrollOffset = clamped;
    ++SceneChangeCount();
    Invalidate();
    // The latch is refreshed before OnScrollChange and the event, so both see the new state.
    // Scrolling away from the end releases it and scrolling back sets it again.
    if (m_stickToEnd)
        m_latchedToEnd = IsAtScrollEnd();
    if (m_layoutStyle.scrollbarVisibility == ScrollbarVisibility::Overlay)
        ShowOverlayScrollbars();
    OnScrollChange();
    SendEvent(Event(EventType::Scroll, this));
}

void Node::ScrollTo(core::Float2 target, ScrollBehavior behavior)
{
    // Auto takes the behavior from the style, and if that is anything but Smooth the offset jumps.
    if (behavior == ScrollBehavior::Auto)
        behavior = m_layoutStyle.scrollBehavior;
    if (behavior != ScrollBehavior::Smooth)
    {
        SetScrollOffset(target);
        return;
    }
    WriteRare().scrollTarget = ClampScroll(target);
    // The target is already reached, so no action is started, and one still running stops on its
    // next tick.
    if (NodeScrollSame(WriteRare().scrollTarget, m_scrollOffset))
    {
        m_smoothScrolling = false;
        return;
    }
    m_smoothScrolling = true;
    StartSmoothScroll();
}

void Node::ScrollBy(core::Float2 delta, ScrollBehavior behavior)
{
    // The delta is added to the scroll's destination and not to the offset of the moment, so
    // several wheel steps during one smooth scroll add up instead of being partly lost.
    core::Float2 const from = GetScrollTarget();
    ScrollTo(core::Float2(from.x + delta.x, from.y + delta.y), behavior);
}

void Node::ScrollToEnd(ScrollBehavior behavior)
{
    ScrollTo(ScrollEnd(GetScrollTarget()), behavior);
}

void Node::StartSmoothScroll()
{
    // One action at most runs per node. A new target during a scroll needs no second one, since
    // the tick reads scrollTarget afresh each time.
    if (WriteRare().smoothScrollRunning)
        return;
    // Without an action manager nothing would tick, so the offset goes straight to the target.
    if (GetActionManager() == nullptr)
    {
        m_smoothScrolling = false;
        ApplyScrollOffset(WriteRare().scrollTarget);
        return;
    }
    WriteRare().smoothScrollRunning = true;
    // The lambda holds a plain pointer to this node, so the action must not tick after the node is
    // gone.
    RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                        [this](core::Duration elapsed)
                                        {
                                            if (!m_smoothScrolling)
                                            {
                                                WriteRare().smoothScrollRunning = false;
                                                return false;
                                            }
                                            // The remaining distance shrinks by the factor k,
                                            // which depends on elapsed time and so gives the same
                                            // motion at any frame rate. After 16 ms k is about
                                            // 0.77, so a scroll from 0 to 100 is at about 23 after
                                            // its first tick.
                                            float const k = std::exp(-NodeScrollSeconds(elapsed) / 0.06f);
                                            core::Float2 next(WriteRare().scrollTarget.x - k * (WriteRare().scrollTarget.x - m_scrollOffset.x),
                                                              WriteRare().scrollTarget.y - k * (WriteRare().scrollTarget.y - m_scrollOffset.y));
                                            // Exponential decay only approaches its target, so the
                                            // last half unit is closed in one step. Both axes must
                                            // be that near.
                                            if (std::fabs(WriteRare().scrollTarget.x - next.x) < 0.5f &&
                                                std::fabs(WriteRare().scrollTarget.y - next.y) < 0.5f)
                                                next = WriteRare().scrollTarget;
                                            core::Float2 const before = m_scrollOffset;
                                            ApplyScrollOffset(next);
                                            // An offset that did not move means the clamp is
                                            // holding it short of the target. Without this second
                                            // test the action would tick on without end.
                                            if (NodeScrollSame(m_scrollOffset, WriteRare().scrollTarget) ||
                                                NodeScrollSame(m_scrollOffset, before))
                                            {
                                                m_smoothScrolling = false;
                                                WriteRare().smoothScrollRunning = false;
                                                return false;
                                            }
                                            return true;
                                        }));
}

void Node::Fling(core::Float2 velocity)
{
    // The limit of 8000 units per second also bounds the distance, since a fling travels at most
    // 0.35 times its velocity, here 2800 units.
    WriteRare().flingVelocity = core::Float2(core::Clamp(velocity.x, -8000.0f, 8000.0f), core::Clamp(velocity.y, -8000.0f, 8000.0f));
    m_smoothScrolling = false;
    // Start, time and velocity are reset on every call, so an action that is already running
    // carries on with the new fling.
    WriteRare().flingStart = m_scrollOffset;
    WriteRare().flingTime = 0.0f;
    m_flinging = true;
    if (WriteRare().flingRunning || GetActionManager() == nullptr)
        return;
    WriteRare().flingRunning = true;
    RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                        [this](core::Duration elapsed)
                                        {
                                            if (!m_flinging)
                                            {
                                                WriteRare().flingRunning = false;
                                                return false;
                                            }
                                            // The position is worked out from the start and the
                                            // total time instead of being summed step by step, so
                                            // tick lengths do not affect the path. A velocity of
                                            // 1000 approaches a travel of 350 units.
                                            WriteRare().flingTime += NodeScrollSeconds(elapsed);
                                            float const k = std::exp(-WriteRare().flingTime / 0.35f);
                                            core::Float2 const before = m_scrollOffset;
                                            ApplyScrollOffset(core::Float2(WriteRare().flingStart.x + WriteRare().flingVelocity.x * 0.35f * (1.0f - k),
                                                                           WriteRare().flingStart.y + WriteRare().flingVelocity.y * 0.35f * (1.0f - k)));
                                            // The velocity times k is the current speed. A fling
                                            // of 1000 falls below 12 after about 1.5 seconds. It
                                            // also ends early if neither axis moved, while an axis
                                            // stuck at its limit does not stop the other.
                                            bool const fast = std::fabs(WriteRare().flingVelocity.x) * k >= 12.0f ||
                                                              std::fabs(WriteRare().flingVelocity.y) * k >= 12.0f;
                                            if (fast && !NodeScrollSame(before, m_scrollOffset))
                                                return true;
                                            m_flinging = false;
                                            WriteRare().flingRunning = false;
                                            return false;
                                        }));
}

void Node::ScrollIntoView(Node& target, Rect const& area, ScrollAlign align, ScrollBehavior behavior)
{
    if (&target == this || !IsScrollContainer())
        return;
    Transform2D const world = target.GetWorldTransform();
    // All four corners are transformed, because under a rotation any of them can become the
    // outermost one. Their bounding box is then converted into this node's space.
    core::Float2 const corners[4] = {world.Apply({area.x, area.y}), world.Apply({area.x + area.width, area.y}),
                                     world.Apply({area.x, area.y + area.height}),
                                     world.Apply({area.x + area.width, area.y + area.height})};
    core::Float2 low = corners[0];
    core::Float2 high = corners[0];
    for (core::Float2 const& c : corners)
    {
        low = core::Float2(core::Min(low.x, c.x), core::Min(low.y, c.y));
        high = core::Float2(core::Max(high.x, c.x), core::Max(high.y, c.y));
    }
    core::Float2 const a = ConvertToNodeSpace(low);
    core::Float2 const c = ConvertToNodeSpace(high);
    core::Float2 const t = GetScrollTarget();
    // This is the distance a running scroll still has to cover. Subtracting it places the area
    // where it will be on arrival: with the offset at 0, a target of 100 and an item now at 250,
    // the item is measured at 150. Without it that distance would be counted twice.
    core::Float2 const d(t.x - m_scrollOffset.x, t.y - m_scrollOffset.y);
    float const ax[2] = {a.x - d.x, a.y - d.y};
    float const cx[2] = {c.x - d.x, c.y - d.y};
    Rect const view = GetContentBounds();
    float const p[2] = {view.x, view.y};
    float const s[2] = {view.width, view.height};
    float const from[2] = {t.x, t.y};
    float next[2] = {t.x, t.y};
    for (int i = 0; i < 2; ++i)
    {
        switch (align)
        {
        case ScrollAlign::Start:
            next[i] = from[i] + (ax[i] - p[i]);
            break;
        case ScrollAlign::Center:
            next[i] = from[i] + ((ax[i] + cx[i]) * 0.5f - (p[i] + s[i] * 0.5f));
            break;
        case ScrollAlign::End:
            next[i] = from[i] + (cx[i] - (p[i] + s[i]));
            break;
        default:
            // Nearest moves only as far as needed, and not at all for an area inside the view.
            // With a view from 0 to 100, an area from 80 to 130 scrolls by 30. One from 50 to 250
            // would need 150 to show its end, but the minimum limits this to 50, so an area larger
            // than the view shows its start.
            if (ax[i] < p[i])
                next[i] = from[i] - (p[i] - ax[i]);
            else if (cx[i] > p[i] + s[i])
                next[i] = from[i] + core::Min(cx[i] - (p[i] + s[i]), ax[i] - p[i]);
            break;
        }
    }
    if (behavior == ScrollBehavior::Auto)
        behavior = m_layoutStyle.scrollBehavior;
    if (behavior != ScrollBehavior::Smooth)
    {
        SetScrollOffset(core::Float2(next[0], next[1]));
        return;
    }
    // The computed position can lie outside the range, for instance when centering the first item,
    // so it is clamped before being compared with the offset.
    WriteRare().scrollTarget = ClampScroll(core::Float2(next[0], next[1]));
    m_smoothScrolling = !NodeScrollSame(WriteRare().scrollTarget, m_scrollOffset);
    if (m_smoothScrolling)
        StartSmoothScroll();
}

bool Node::ScrollIntoView(Node& target, ScrollAlign align, ScrollBehavior behavior)
{
    core::Float2 const before = GetScrollTarget();
    ScrollIntoView(target, target.GetLocalBounds(), align, behavior);
    // Targets are compared, not offsets, because a smooth scroll has not moved the offset yet when
    // this returns.
    return !NodeScrollSame(before, GetScrollTarget());
}

void Node::OnDescendantFocused(Node& focused)
{
    // Nearest leaves the view still when the focused node is already visible.
    ScrollIntoView(focused, focused.GetLocalBounds(), ScrollAlign::Nearest, ScrollBehavior::Auto);
}

// ---- Overlay bars and hover ----

void Node::ShowOverlayScrollbars()
{
    // Each call restores full opacity and restarts the idle time, so activity during a fade brings
    // the bars back at once, using the action that is already running.
    WriteRare().overlayOpacity = 1.0f;
    WriteRare().overlayIdle = 0.0f;
    Invalidate();
    if (WriteRare().overlayRunning || GetActionManager() == nullptr)
        return;
    WriteRare().overlayRunning = true;
    RunAction(core::MakeRef<TickAction>(core::DefaultAllocator(),
                                        [this](core::Duration elapsed)
                                        {
                                            // Hovering the node or dragging a thumb holds the idle
                                            // time at zero, so the full delay starts when that
                                            // ends.
                                            if (m_hovered || m_scrollDragAxis != 2)
                                            {
                                                WriteRare().overlayIdle = 0.0f;
                                                return true;
                                            }
                                            float const dt = NodeScrollSeconds(elapsed);
                                            WriteRare().overlayIdle += dt;
                                            // After 0.8 seconds of idling the opacity falls from 1
                                            // to 0 over 0.3 seconds: a tick of 0.03 seconds takes
                                            // off 0.1. The bars are gone about 1.1 seconds after
                                            // the last activity.
                                            if (WriteRare().overlayIdle > 0.8f)
                                            {
                                                WriteRare().overlayOpacity = core::Max(0.0f, WriteRare().overlayOpacity - dt / 0.3f);
                                                Invalidate();
                                            }
                                            if (WriteRare().overlayOpacity > 0.0f)
                                                return true;
                                            WriteRare().overlayRunning = false;
                                            return false;
                                        }));
}

float Node::GetScrollbarOpacity() const
{
    return m_layoutStyle.scrollbarVisibility == ScrollbarVisibility::Overlay ? ReadRare().overlayOpacity : 1.0f;
}

// The value is 0 for neither, 1 for a track and 2 for a thumb. It does not say which axis is
// meant.
void Node::SetScrollHover(u8 hover)
{
    if (m_scrollHover == hover)
        return;
    m_scrollHover = hover;
    MarkStyleStateDirty(StyleState::Hover);
    Invalidate();
}

// During a drag the scrollbar part stays hovered and the thumb active even if the pointer has left
// the bar.
u32 Node::GetPartStates(core::StringView part) const
{
    if (part == core::StringView(u8"scrollbar"))
        return m_scrollHover != 0 || m_scrollDragAxis != 2 ? StyleState::Hover : 0u;
    if (part == core::StringView(u8"scrollbar-thumb"))
        return (m_scrollHover == 2 ? StyleState::Hover : 0u) | (m_scrollDragAxis != 2 ? StyleState::Active : 0u);
    return 0;
}

// ---- Bars ----

Rect Node::ScrollBarTrack(unsigned axis) const
{
    float const t = NodeScrollThickness(m_layoutStyle.scrollbarWidth);
    if (!IsScrollContainer() || t <= 0.0f)
        return Rect();
    core::Float2 const range = GetScrollRange();
    bool const horizontal = m_layoutStyle.overflowX == Overflow::Scroll ||
                            (m_layoutStyle.overflowX == Overflow::Auto && range.x > 0.0f);
    bool const vertical = m_layoutStyle.overflowY == Overflow::Scroll ||
                          (m_layoutStyle.overflowY == Overflow::Auto && range.y > 0.0f);
    Thickness const b = GetBorderThickness();
    float const innerWidth = core::Max(m_size.x - (b.left + b.right), 0.0f);
    float const innerHeight = core::Max(m_size.y - (b.top + b.bottom), 0.0f);
    bool const rtl = IsRightToLeft();
    if (axis == 1)
    {
        if (!vertical)
            return Rect();
        // When both bars show, each gives up one thickness so that they do not overlap in the
        // corner. A 200 by 100 node with borders of 1 and bars of 8, left to right, has its
        // vertical bar at (191, 1) sized 8 by 90 and its horizontal one at (1, 91) sized 190 by 8.
        float const height = horizontal ? core::Max(innerHeight - t, 0.0f) : innerHeight;
        return Rect(rtl ? b.left : m_size.x - b.right - t, b.top, t, height);
    }
    if (!horizontal)
        return Rect();
    float const width = vertical ? core::Max(innerWidth - t, 0.0f) : innerWidth;
    // In right-to-left layout the vertical bar sits on the left, so the horizontal one starts
    // after it.
    return Rect(b.left + (rtl && vertical ? t : 0.0f), m_size.y - b.bottom - t, width, t);
}

Rect Node::ScrollBarThumb(unsigned axis) const
{
    Rect const track = ScrollBarTrack(axis);
    float const length = axis == 0 ? track.width : track.height;
    float const thickness = axis == 0 ? track.height : track.width;
    if (!(length > 0.0f) || !(thickness > 0.0f))
        return Rect();
    Rect const view = GetContentBounds();
    float const viewLength = axis == 0 ? view.width : view.height;
    // The total is at least the view length, so the thumb fits its track, and at least 1, so the
    // division below cannot be by zero.
    float const total = core::Max(core::Max(NodeScrollAxis(m_contentExtent, axis), viewLength), 1.0f);
    // The thumb covers the visible share of the track but keeps at least 20 units to grab, unless
    // the track itself is shorter. A track and view of 200 with content of 800 give 50.
    float const thumb = core::Min(core::Max(viewLength * length / total, 20.0f), length);
    float const range = NodeScrollAxis(GetScrollRange(), axis);
    // Subtracting the minimum makes the position run from 0 to the range in either direction. With
    // a thumb of 50 on a track of 200, offset 300 of 600 puts it at 75. From the right, offset 0
    // puts it at 150, the right end.
    float const position = range == 0.0f ? 0.0f
                                         : (NodeScrollAxis(m_scrollOffset, axis) - NodeScrollAxis(GetScrollMin(), axis)) *
                                               (length - thumb) / range;
    if (axis == 0)
        return Rect(track.x + position, track.y, thumb, track.height);
    return Rect(track.x, track.y + position, track.width, thumb);
}

void Node::DrawScrollBars(DrawContext& ctx) const
{
    float const opacity = GetScrollbarOpacity();
    if (!(opacity > 0.0f))
        return;
    // The push and the pop test the same local value, so they stay paired. An early return between
    // them would leave the opacity on the context.
    if (opacity < 1.0f)
        ctx.PushOpacity(opacity);
    PartStyle const* const track = FindPartStyle(u8"scrollbar");
    PartStyle const* thumb = FindPartStyle(u8"scrollbar-thumb");
    PartStyle const fallback;
    if (thumb == nullptr)
        thumb = &fallback;
    for (unsigned axis = 0; axis < 2; ++axis)
    {
        Rect const bar = ScrollBarTrack(axis);
        if (!(bar.width > 0.0f) || !(bar.height > 0.0f))
            continue;
        if (track != nullptr)
            track->Draw(ctx, bar, NodeBox());
        Rect const thumbRect = ScrollBarThumb(axis);
        // The thumb is painted 1.5 units smaller on each side than the rect used for hit testing.
        // A bar of 8 paints a thumb 5 thick with a radius of 2.5, and a thin one paints 2.
        Rect const inset(thumbRect.x + 1.5f, thumbRect.y + 1.5f, core::Max(thumbRect.width - 3.0f, 0.0f),
                         core::Max(thumbRect.height - 3.0f, 0.0f));
        NodeBox box;
        float const radius = core::Min(inset.width, inset.height) * 0.5f;
        box.radii = vg::CornerRadii{radius, radius, radius, radius};
        // A drag brightens only the thumb of its own axis, whereas hovering a thumb brightens
        // both, since the hover state holds no axis.
        float const alpha = m_scrollDragAxis == axis ? 0.85f : m_scrollHover == 2 ? 0.72f : 0.55f;
        box.background = core::Color(0.62f, 0.66f, 0.72f, alpha);
        thumb->Draw(ctx, inset, box);
    }
    if (opacity < 1.0f)
        ctx.PopOpacity();
}

// ---- Default handling ----

// Routing asks for this only for the types handled here (see RouteEvent's
// bubble): a new case needs its type added there too.
void Node::ScrollDefaultAction(Event const& event)
{
    switch (event.m_type)
    {
    case EventType::MouseDown:
    {
        auto const& mouse = static_cast<MouseEvent const&>(event);
        if (mouse.m_button != MouseButton::Left)
            return;
        core::Float2 const p = ConvertToNodeSpace(mouse.m_position);
        unsigned axis = 2;
        if (NodeScrollWithin(ScrollBarTrack(0), p))
            axis = 0;
        else if (NodeScrollWithin(ScrollBarTrack(1), p))
            axis = 1;
        if (axis == 2)
            return;
        Rect const thumb = ScrollBarThumb(axis);
        if (NodeScrollWithin(thumb, p))
        {
            m_scrollDragAxis = axis;
            MarkStyleStateDirty(StyleState::Hover | StyleState::Active);
            // The distance from the thumb's leading edge to the pointer is kept so that the thumb
            // does not jump under the pointer on the first move.
            WriteRare().scrollDragGrab = NodeScrollAxis(p, axis) - (axis == 0 ? thumb.x : thumb.y);
            if (EventDispatcher* dispatcher = GetEventDispatcher())
                dispatcher->CapturePointer(*this);
        }
        else
        {
            Rect const view = GetContentBounds();
            float const page = axis == 0 ? view.width : view.height;
            // A press on the track beside the thumb scrolls by one view length toward the pointer.
            float const sign = NodeScrollAxis(p, axis) < (axis == 0 ? thumb.x : thumb.y) ? -1.0f : 1.0f;
            ScrollBy(axis == 0 ? core::Float2(sign * page, 0.0f) : core::Float2(0.0f, sign * page),
                     ScrollBehavior::Instant);
        }
        event.m_stopped = true;
        Invalidate();
        return;
    }
    // Losing the capture or the pointer ends the drag just like a release, as no release may
    // follow. The event is not stopped.
    case EventType::MouseUp:
    case EventType::PointerCaptureLost:
    case EventType::PointerCancel:
        if (m_scrollDragAxis != 2)
        {
            m_scrollDragAxis = 2;
            MarkStyleStateDirty(StyleState::Hover | StyleState::Active);
            Invalidate();
        }
        return;
    case EventType::MouseMove:
    case EventType::MouseEnter:
    case EventType::MouseLeave:
    {
        auto const& mouse = static_cast<MouseEvent const&>(event);
        if (m_layoutStyle.scrollbarVisibility == ScrollbarVisibility::Overlay && event.m_type != EventType::MouseLeave)
            ShowOverlayScrollbars();
        core::Float2 const p = ConvertToNodeSpace(mouse.m_position);
        if (m_scrollDragAxis != 2 && event.m_type == EventType::MouseMove)
        {
            unsigned const axis = m_scrollDragAxis;
            Rect const track = ScrollBarTrack(axis);
            Rect const thumb = ScrollBarThumb(axis);
            float const travel = axis == 0 ? track.width - thumb.width : track.height - thumb.height;
            float const start = axis == 0 ? track.x : track.y;
            float const range = NodeScrollAxis(GetScrollRange(), axis);
            float const low = NodeScrollAxis(GetScrollMin(), axis);
            // This reverses the mapping in ScrollBarThumb. With a track of 200 starting at 0, a
            // thumb of 50 and a grab of 10, the pointer at 85 gives (85 - 10) / 150 = 0.5, which
            // is offset 300 of 600. A thumb that fills its track has no travel and stays at the
            // minimum.
            float const at = travel > 0.0f
                                 ? low + core::Clamp((NodeScrollAxis(p, axis) - start - WriteRare().scrollDragGrab) / travel, 0.0f, 1.0f) * range
                                 : low;
            SetScrollOffset(axis == 0 ? core::Float2(at, m_scrollOffset.y) : core::Float2(m_scrollOffset.x, at));
            event.m_stopped = true;
            return;
        }
        u8 hover = 0;
        if (event.m_type != EventType::MouseLeave)
        {
            for (unsigned axis = 0; axis < 2 && hover == 0; ++axis)
                if (NodeScrollWithin(ScrollBarTrack(axis), p))
                    hover = NodeScrollWithin(ScrollBarThumb(axis), p) ? 2 : 1;
        }
        SetScrollHover(hover);
        return;
    }
    case EventType::Wheel:
    {
        auto const& wheel = static_cast<WheelEvent const&>(event);
        float dx = wheel.m_delta.x;
        float dy = wheel.m_delta.y;
        // With the lowest modifier bit set, a purely vertical wheel turn scrolls sideways.
        if ((wheel.m_modifiers & 1u) != 0 && dx == 0.0f)
        {
            dx = dy;
            dy = 0.0f;
        }
        core::Float2 const range = GetScrollRange();
        // A node that scrolls only sideways takes the vertical wheel too. The sign flips when
        // scrolling from the right, so that the same turn still leads from the start toward the
        // end.
        if (dx == 0.0f && range.y == 0.0f && range.x > 0.0f)
        {
            dx = ScrollsFromRight() ? -dy : dy;
            dy = 0.0f;
        }
        core::Float2 const before = GetScrollTarget();
        ScrollBy(core::Float2(-dx * m_scrollStep, -dy * m_scrollStep));
        // If the target did not change, the event stays unstopped and an ancestor can scroll
        // instead. Contain stops it even at the end of the range. Comparing targets matters
        // because a smooth scroll has not moved the offset yet.
        if (!NodeScrollSame(before, GetScrollTarget()) ||
            m_layoutStyle.overscrollBehavior == OverscrollBehavior::Contain)
            event.m_stopped = true;
        return;
    }
    case EventType::KeyDown:
    {
        // Keys aimed at a descendant are left alone, so a focused child does not scroll its
        // container through this path.
        if (event.m_target != this || !m_scrollsByKeys)
            return;
        auto const& key = static_cast<KeyEvent const&>(event);
        core::Float2 const target = GetScrollTarget();
        float const page = GetContentBounds().height;
        switch (key.m_key)
        {
        case 8: // home
            ScrollTo(core::Float2(target.x, 0.0f));
            event.m_stopped = true;
            return;
        case 9: // end
            ScrollTo(core::Float2(target.x, GetScrollRange().y));
            event.m_stopped = true;
            return;
        case 10: // page up
            ScrollBy(core::Float2(0.0f, -page));
            event.m_stopped = true;
            return;
        case 11: // page down
            ScrollBy(core::Float2(0.0f, page));
            event.m_stopped = true;
            return;
        case 12:
        case 13:
        case 14:
        case 15:
        {
            // Keys 12 and 13 move along x, 14 and 15 along y, with the even one of each pair going
            // negative. Unlike the cases above, they stop the event only if the target changed.
            float const step = key.m_key == 12 || key.m_key == 14 ? -m_scrollStep : m_scrollStep;
            ScrollBy(key.m_key <= 13 ? core::Float2(step, 0.0f) : core::Float2(0.0f, step));
            if (!NodeScrollSame(target, GetScrollTarget()))
                event.m_stopped = true;
            return;
        }
        default:
            return;
        }
    }
    default:
        return;
    }
}

} // namespace foundation::gui
