// Two-finger gestures (scale, rotation and translation from the fingers'
// spread, angle and centre) and the host's pinch.
#include <cmath>

#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Gui/Nodes/Node.h"

namespace foundation::gui
{

namespace
{
// Both finger ids take this value during a host pinch. As long as no touch carries it,
// GestureFocus finds neither finger and reports the stored start centre instead.
constexpr u64 kPinchFinger = ~u64(0);
// A target whose effective touch actions have this bit set refuses the gesture, in BeginGesture
// and InjectPinch alike.
constexpr u8 kPinchZoom = 4;

f32 GestureSpread(core::Float2 a, core::Float2 b)
{
    f32 const dx = b.x - a.x;
    f32 const dy = b.y - a.y;
    // The floor of 1 keeps the start distance and the scale above zero, since MoveGesture divides
    // by both. A spread of (3, 4) gives 5, and two fingers on one point give 1.
    return core::Max(1.0f, std::sqrt(dx * dx + dy * dy));
}
} // namespace

bool EventDispatcher::IsGestureFinger(u64 finger) const
{
    // EndGesture leaves the ids and the pointer type in place, so a finger of a finished gesture
    // still matches until the next gesture overwrites them.
    return m_gesturePointer == PointerType::Touch && (finger == m_gestureFingerA || finger == m_gestureFingerB);
}

core::Float2 EventDispatcher::GestureFocus() const
{
    int const a = FindFinger(m_gestureFingerA);
    int const b = FindFinger(m_gestureFingerB);
    if (a < 0 || b < 0)
        return m_gestureStartCentre;
    core::Float2 const p = m_fingers[static_cast<usize>(a)].current;
    core::Float2 const q = m_fingers[static_cast<usize>(b)].current;
    return core::Float2((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
}

void EventDispatcher::RouteGesture(EventType type, float scaleStep, float rotationStep, core::Float2 translationStep)
{
    // Unlike pointer events, gestures do not wait for an enabled node: the
    // gesture has already taken both fingers, so its target hears all of it.
    core::RefPtr<Node> const target = m_gestureTarget;
    if (!target)
        return;
    GestureEvent event(type, target.Get());
    event.m_position = GestureFocus();
    event.m_scale = m_gestureScale;
    event.m_rotation = m_gestureRotation;
    event.m_translation = m_gestureTranslation;
    event.m_scaleDelta = scaleStep;
    event.m_rotationDelta = rotationStep;
    event.m_delta = translationStep;
    event.m_pointerType = m_gesturePointer;
    // The local reference keeps the node alive if a handler ends the gesture and so clears
    // m_gestureTarget.
    target->RouteEvent(event);
}

bool EventDispatcher::BeginGesture()
{
    if (m_gesturing || m_fingers.Size() != 2)
        return false;
    core::Float2 const p = m_fingers[0].current;
    core::Float2 const q = m_fingers[1].current;
    Node* const first = HitTest(p);
    Node* const second = HitTest(q);
    if (first == nullptr || second == nullptr)
        return false;
    // Climbs from the first finger's node to the nearest one that also contains the second.
    // Fingers on two sibling buttons thus pick their shared parent.
    Node* target = first;
    while (target != nullptr && !target->IsAncestorOrSelf(*second))
        target = target->GetParent();
    if (target == nullptr || (target->EffectiveTouchActions() & kPinchZoom) != 0)
        return false;
    // A press that the first finger already began is cancelled, with its tap, drag and pan state,
    // so that the same finger does not also click or scroll.
    if (m_touchActive)
    {
        CancelPointer();
        m_tapPending = false;
        m_touchDragArmed = false;
        m_panning = false;
        m_panScroller = nullptr;
        m_touchActive = false;
        UpdateHoverPath(nullptr, p);
    }
    m_gestureFingerA = m_fingers[0].id;
    m_gestureFingerB = m_fingers[1].id;
    m_gestureStartDistance = GestureSpread(p, q);
    m_gestureLastAngle = std::atan2(q.y - p.y, q.x - p.x);
    m_gestureStartCentre = core::Float2((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f);
    m_gestureScale = 1.0f;
    m_gestureRotation = 0.0f;
    m_gestureTranslation = core::Float2(0.0f, 0.0f);
    m_gesturePointer = PointerType::Touch;
    m_gestureTarget = target->PinWhileLive();
    m_gesturing = true;
    // The event goes out last because RouteGesture reads the state set above, and a handler that
    // cancels needs a complete gesture to end.
    RouteGesture(EventType::GestureStart, 1.0f, 0.0f, core::Float2(0.0f, 0.0f));
    return true;
}

void EventDispatcher::MoveGesture()
{
    int const a = FindFinger(m_gestureFingerA);
    int const b = FindFinger(m_gestureFingerB);
    if (a < 0 || b < 0)
        return;
    // A target that has left the tree ends the gesture silently: no GestureCancel is sent.
    if (!m_gestureTarget || m_gestureTarget->GetRootNode() != m_root)
    {
        m_gesturing = false;
        m_gestureTarget = nullptr;
        return;
    }
    core::Float2 const p = m_fingers[static_cast<usize>(a)].current;
    core::Float2 const q = m_fingers[static_cast<usize>(b)].current;
    // The scale is measured from the start, the step from the last event. With a start distance of
    // 100, a last spread of 150 and a spread of 180 now, the scale is 1.8 and the step 1.8 / 1.5 =
    // 1.2.
    f32 const scale = GestureSpread(p, q) / m_gestureStartDistance;
    f32 const scaleStep = scale / m_gestureScale;
    f32 const angle = std::atan2(q.y - p.y, q.x - p.x);
    f32 rotationStep = angle - m_gestureLastAngle;
    constexpr f32 kPi = 3.14159265358979f;
    // atan2 jumps at half a turn, so the step is wrapped to the short way round: from 3.1 to -3.1
    // is -6.2, which becomes about 0.08. The summed rotation can therefore pass a full turn.
    if (rotationStep > kPi)
        rotationStep -= 2.0f * kPi;
    else if (rotationStep < -kPi)
        rotationStep += 2.0f * kPi;
    m_gestureLastAngle = angle;
    core::Float2 const centre = RootPoint(core::Float2((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f));
    core::Float2 const start = RootPoint(m_gestureStartCentre);
    core::Float2 const translation(centre.x - start.x, centre.y - start.y);
    core::Float2 const translationStep(translation.x - m_gestureTranslation.x, translation.y - m_gestureTranslation.y);
    // The totals are replaced only after the steps have been taken from their old values, and
    // before RouteGesture copies them into the event.
    m_gestureScale = scale;
    m_gestureRotation += rotationStep;
    m_gestureTranslation = translation;
    RouteGesture(EventType::GestureChange, scaleStep, rotationStep, translationStep);
}

void EventDispatcher::EndGesture(EventType type)
{
    // Cleared before the event, so a CancelGesture from a handler does nothing. The target is
    // cleared after it, because RouteGesture still needs it.
    m_gesturing = false;
    core::RefPtr<Node> const target = m_gestureTarget;
    if (target && target->GetRootNode() == m_root)
        RouteGesture(type, 1.0f, 0.0f, core::Float2(0.0f, 0.0f));
    m_gestureTarget = nullptr;
}

void EventDispatcher::CancelGesture()
{
    if (m_gesturing)
        EndGesture(EventType::GestureCancel);
}

// The scale is a step factor and is read only for GestureChange; the pinch is aimed at the node
// under the mouse.
bool EventDispatcher::InjectPinch(EventType type, float scale)
{
    if (type == EventType::GestureStart)
    {
        if (m_gesturing)
            return false;
        Node* const hit = HitTest(m_mousePosition);
        if (hit == nullptr || (hit->EffectiveTouchActions() & kPinchZoom) != 0)
            return false;
        m_gestureFingerA = kPinchFinger;
        m_gestureFingerB = kPinchFinger;
        m_gestureStartCentre = m_mousePosition;
        m_gestureScale = 1.0f;
        m_gestureRotation = 0.0f;
        m_gestureTranslation = core::Float2(0.0f, 0.0f);
        m_gesturePointer = PointerType::Mouse;
        m_gestureTarget = hit->PinWhileLive();
        m_gesturing = true;
        RouteGesture(EventType::GestureStart, 1.0f, 0.0f, core::Float2(0.0f, 0.0f));
        return true;
    }
    // A pinch without a start is refused, and so is one that arrives during a two-finger touch
    // gesture, which it must not alter.
    if (!m_gesturing || m_gesturePointer != PointerType::Mouse)
        return false;
    if (type == EventType::GestureChange)
    {
        if (m_gestureTarget && m_gestureTarget->GetRootNode() == m_root)
        {
            // Steps multiply: two changes of 1.1 make a total of 1.21.
            m_gestureScale *= scale;
            RouteGesture(EventType::GestureChange, scale, 0.0f, core::Float2(0.0f, 0.0f));
        }
        else
        {
            EndGesture(EventType::GestureCancel);
        }
        return true;
    }
    // Whatever type is left other than GestureCancel ends the pinch as GestureEnd.
    EndGesture(type == EventType::GestureCancel ? EventType::GestureCancel : EventType::GestureEnd);
    return true;
}

} // namespace foundation::gui
