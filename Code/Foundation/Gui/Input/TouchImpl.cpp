// Touch input: the first finger drives the pointer, a move along a
// scrollable axis turns the press into a pan that flings on release, a
// held finger asks for the context menu, and the pad's scroll stick.
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{
// The pan start is a distance per axis, tested against the offset from the press. The fling speed
// is compared with the sum of both velocity components, and the window and minimum span are
// differences of m_time.
constexpr f32 kPanStart = 8.0f;
constexpr f32 kFlingSpeed = 60.0f;
constexpr f32 kPanWindow = 0.1f;
constexpr f32 kPanMinSpan = 0.004f;
constexpr f32 kStickDeadZone = 0.2f;
constexpr f32 kStickSpeed = 1400.0f;

// Maps a deflection to -1..1 with a squared curve, so small pushes scroll finely. The range is
// rescaled to start at the dead zone's edge, which avoids a jump there: 0.2 gives 0, 0.6 gives t =
// 0.5 and so 0.25, and -0.6 gives -0.25.
f32 TouchStickResponse(f32 v)
{
    f32 const a = core::Abs(v);
    if (a <= kStickDeadZone)
        return 0.0f;
    f32 const t = core::Min(1.0f, (a - kStickDeadZone) / (1.0f - kStickDeadZone));
    return v < 0.0f ? -t * t : t * t;
}

// A scroll container with no range on the wanted axis is passed over, so a vertical list inside a
// horizontal strip lets sideways movement reach the strip.
Node* TouchScrollerAlong(Node* start, bool horizontal)
{
    for (Node* n = start; n != nullptr; n = n->GetParent())
    {
        if (!n->IsScrollContainer())
            continue;
        core::Float2 const range = n->GetScrollRange();
        if ((horizontal ? range.x : range.y) > 0.0f)
            return n;
    }
    return nullptr;
}
} // namespace

int EventDispatcher::FindFinger(u64 finger) const
{
    for (usize i = 0; i < m_fingers.Size(); ++i)
        if (m_fingers[i].id == finger)
            return static_cast<int>(i);
    return -1;
}

// The samples form a ring of eight. The count keeps growing and is reduced only when indexing, so
// it also tells PanVelocity how many slots are filled.
void EventDispatcher::AddPanSample(core::Float2 position)
{
    m_panSamples[m_panSampleCount % 8] = PanSample{m_time, position};
    ++m_panSampleCount;
}

core::Float2 EventDispatcher::PanVelocity() const
{
    if (m_panSampleCount < 2)
        return core::Float2(0.0f, 0.0f);
    PanSample const& newest = m_panSamples[(m_panSampleCount - 1) % 8];
    u64 const older = m_panSampleCount - 1 < 7 ? m_panSampleCount - 1 : 7;
    PanSample const* reference = &newest;
    for (u64 back = 1; back <= older; ++back)
    {
        PanSample const& sample = m_panSamples[(m_panSampleCount - 1 - back) % 8];
        if (newest.time - sample.time > kPanWindow)
            break;
        reference = &sample;
    }
    f32 const span = static_cast<f32>(newest.time - reference->time);
    // This also covers the case where no older sample was recent enough: the reference is then the
    // newest sample itself and the span is zero, which must not become a divisor.
    if (span <= kPanMinSpan)
        return core::Float2(0.0f, 0.0f);
    return core::Float2((newest.position.x - reference->position.x) / span,
                        (newest.position.y - reference->position.y) / span);
}

// Both ends of the movement are converted and then subtracted, so the node's offset cancels while
// its scale remains. In a node drawn at twice its size, a delta of 10 becomes 5.
core::Float2 EventDispatcher::InNodeUnits(Node const& node, core::Float2 point, core::Float2 delta)
{
    core::Float2 const a = node.ConvertToNodeSpace(point);
    core::Float2 const b = node.ConvertToNodeSpace(core::Float2(point.x + delta.x, point.y + delta.y));
    return core::Float2(b.x - a.x, b.y - a.y);
}

// The hit test uses the press position, so the content first touched decides what pans, wherever
// the finger is now.
Node* EventDispatcher::PanScrollerFor(core::Float2 delta)
{
    Node* const hit = HitTest(m_pressPosition);
    u8 const actions = hit != nullptr ? hit->EffectiveTouchActions() : u8(7);
    f32 const limit = kPanStart;
    if (core::Abs(delta.x) <= limit && core::Abs(delta.y) <= limit)
        return nullptr;
    // The larger component picks the axis and a tie counts as vertical. A delta of (5, -12) is
    // vertical and needs bit 2 of the touch actions, while a horizontal one needs bit 1.
    bool const horizontal = core::Abs(delta.x) > core::Abs(delta.y);
    if ((actions & (horizontal ? 1u : 2u)) == 0)
        return nullptr;
    return TouchScrollerAlong(hit, horizontal);
}

bool EventDispatcher::InjectTouchDown(u64 finger, core::Float2 position)
{
    if (FindFinger(finger) < 0)
        m_fingers.PushBack(Finger{finger, position, position});
    if (BeginGesture())
        return true;
    // One finger at a time drives the pointer. Others stay listed in m_fingers for gestures but
    // are reported as unhandled.
    if (m_touchActive)
        return false;
    m_touchActive = true;
    m_touchFinger = finger;
    m_panning = false;
    m_panScroller = nullptr;
    m_panSampleCount = 0;

    bool stopped = false;
    for (Node* n = HitTest(position); n != nullptr; n = n->GetParent())
    {
        if (n->IsFlinging())
        {
            n->StopFling();
            stopped = true;
        }
    }
    bool const result = PointerDown(position, MouseButton::Left, 0, PointerType::Touch, finger);
    AddPanSample(position);
    if (!stopped)
        return result;
    // A touch that stopped a fling must not also click what lies beneath, so the press just made
    // is withdrawn. m_touchActive stays set, and the same finger can go on to pan.
    CancelPointer();
    m_tapPending = false;
    return true;
}

bool EventDispatcher::InjectTouchMove(u64 finger, core::Float2 position)
{
    int const index = FindFinger(finger);
    if (index >= 0)
        m_fingers[static_cast<usize>(index)].current = position;
    // The finger's current position was stored above, before MoveGesture runs. Gesture fingers
    // never reach the pointer or pan code below.
    if (m_gesturing && IsGestureFinger(finger))
    {
        MoveGesture();
        return true;
    }
    if (!m_touchActive || finger != m_touchFinger)
        return false;
    AddPanSample(position);
    // A pan cannot start once a drag is running or LongPress has armed one; the movement then goes
    // on to PointerMove.
    if (!m_panning && !m_dragging && !m_touchDragArmed)
    {
        core::Float2 const delta(position.x - m_pressPosition.x, position.y - m_pressPosition.y);
        if (Node* const scroller = PanScrollerFor(delta))
        {
            m_panning = true;
            m_panScroller = scroller;
            // Starting from the press position makes the first scroll include the distance spent
            // reaching the threshold, so the content catches up with the finger.
            m_panLastPoint = m_pressPosition;
            CancelPointer();
            m_tapPending = false;
        }
    }
    if (!m_panning)
        return PointerMove(position, PointerType::Touch, finger, 0);
    if (m_panScroller != nullptr)
    {
        // Previous minus current, because content follows the finger: moving from y = 100 to y =
        // 90 scrolls by +10.
        core::Float2 const back(m_panLastPoint.x - position.x, m_panLastPoint.y - position.y);
        m_panScroller->ScrollBy(InNodeUnits(*m_panScroller, m_panLastPoint, back), ScrollBehavior::Instant);
    }
    m_panLastPoint = position;
    // PointerMove is skipped while panning, so the position it would have received is recorded
    // here.
    m_mousePosition = position;
    return true;
}

bool EventDispatcher::InjectTouchUp(u64 finger, core::Float2 position)
{
    int const index = FindFinger(finger);
    if (index >= 0)
        m_fingers.RemoveAt(static_cast<usize>(index));
    if (m_gesturing && IsGestureFinger(finger))
    {
        EndGesture(EventType::GestureEnd);
        return true;
    }
    if (!m_touchActive || finger != m_touchFinger)
        return false;
    m_touchActive = false;
    bool result = true;
    if (m_panning)
    {
        // The release is sampled before the velocity is taken. If the finger rested longer than
        // kPanWindow without moving, the earlier samples are too old, the velocity is zero and no
        // fling starts.
        AddPanSample(position);
        m_panning = false;
        core::Float2 const velocity = PanVelocity();
        if (m_panScroller != nullptr && core::Abs(velocity.x) + core::Abs(velocity.y) > kFlingSpeed)
        {
            core::Float2 const back(-velocity.x, -velocity.y);
            m_panScroller->Fling(InNodeUnits(*m_panScroller, position, back));
        }
        m_panScroller = nullptr;
    }
    else
    {
        // The long press armed a drag that never began. The press is cancelled before PointerUp so
        // that the release does not count as a click.
        if (m_touchDragArmed && !m_dragging)
            CancelPointer();
        m_touchDragArmed = false;
        result = PointerUp(position, MouseButton::Left, 0, PointerType::Touch, finger);
    }
    // A lifted finger hovers over nothing, unlike a mouse, so the hover path is cleared.
    UpdateHoverPath(nullptr, position);
    return result;
}

bool EventDispatcher::InjectTouchCancel(u64 finger)
{
    int const index = FindFinger(finger);
    if (index >= 0)
        m_fingers.RemoveAt(static_cast<usize>(index));
    if (m_gesturing && IsGestureFinger(finger))
    {
        EndGesture(EventType::GestureCancel);
        return true;
    }
    if (!m_touchActive || finger != m_touchFinger)
        return false;
    // A pan already cancelled the press when it began, so only a touch that is not panning needs
    // it here.
    if (!m_panning)
        CancelPointer();
    m_touchActive = false;
    m_panning = false;
    m_panScroller = nullptr;
    m_tapPending = false;
    m_touchDragArmed = false;
    UpdateHoverPath(nullptr, m_mousePosition);
    return true;
}

// A held finger has three outcomes, tried in order: arm a drag over a drag source, send a context
// menu event, or show a tooltip if nobody handled that event.
void EventDispatcher::LongPress()
{
    m_tapPending = false;
    Node* const pressed = m_pressNode;
    if (pressed == nullptr || !pressed->IsTreeEnabled())
        return;
    // Handlers run by RouteEvent may remove the pressed node from the tree. This reference keeps
    // it alive for the provider search at the end.
    core::RefPtr<Node> const hold = pressed->PinWhileLive();
    // Over a drag source the finger drags instead of asking for a menu.
    if (HasDragSource(pressed))
    {
        m_touchDragArmed = true;
        return;
    }
    MouseEvent event(EventType::ContextMenu, pressed, m_pressPosition, MouseButton::Left, 0);
    event.m_pointerType = PointerType::Touch;
    event.m_pointerId = m_touchFinger;
    bool const handled = pressed->RouteEvent(event);
    // The press is cancelled whether or not the menu event was handled, so that lifting the finger
    // afterwards does not also click.
    CancelPointer();
    if (handled)
        return;
    if (Node* const provider = TooltipProvider(pressed))
        ShowTooltip(*provider, m_pressPosition, false);
}

// While the focused node captures all keys the stick is stored as centred, which makes
// ScrollByStick do nothing.
void EventDispatcher::SetScrollStick(core::Float2 value)
{
    bool const captured = m_focusNode != nullptr && m_focusNode->GetCapturesAllKeys();
    m_scrollStick = captured ? core::Float2(0.0f, 0.0f) : value;
}

// Each axis looks for its own scroller, so a diagonal push can move two containers at once. A
// deflection of 0.6 gives 0.25 * 1400 = 350 units per second, or 3.5 for a dt of 0.01.
void EventDispatcher::ScrollByStick(float dt)
{
    f32 const rx = TouchStickResponse(m_scrollStick.x);
    f32 const ry = TouchStickResponse(m_scrollStick.y);
    if (rx == 0.0f && ry == 0.0f)
        return;
    Node* const start = m_focusNode != nullptr ? m_focusNode : m_overNode;
    if (start == nullptr)
        return;
    if (rx != 0.0f)
        if (Node* const scroller = TouchScrollerAlong(start, true))
            scroller->ScrollBy(core::Float2(rx * kStickSpeed * dt, 0.0f), ScrollBehavior::Instant);
    if (ry != 0.0f)
        if (Node* const scroller = TouchScrollerAlong(start, false))
            scroller->ScrollBy(core::Float2(0.0f, ry * kStickSpeed * dt), ScrollBehavior::Instant);
}

} // namespace foundation::gui
