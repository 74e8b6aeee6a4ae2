/*
 * Derives the kind of input in use from device state and passes changes on to listeners. Update
 * runs Observe, which compares the touch count and each pad's threshold bits with those kept from
 * the previous call, and hands any result to SetKind. SetKind stores the kind and walks the
 * listeners, who may call back into the tracker. Removal during that walk only marks an entry, and
 * the outermost SetKind erases the marked ones at the end.
 */
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Input/InputSource.h"

namespace foundation::input
{

namespace
{

using shell::GamepadAxis;

float Length(float x, float y)
{
    return core::Sqrt(x * x + y * y);
}

// One bit for each stick or trigger past the threshold: 1 left stick, 2 right stick, 4 left
// trigger, 8 right trigger. Sticks are measured by length, so 0.4 on both axes (about 0.57) passes
// a threshold of 0.5 though neither axis does alone.
u32 ThresholdMask(shell::IGamepad const& pad, float threshold)
{
    u32 mask = 0;
    if (Length(pad.Axis(GamepadAxis::LeftX), pad.Axis(GamepadAxis::LeftY)) > threshold)
        mask |= 1u;
    if (Length(pad.Axis(GamepadAxis::RightX), pad.Axis(GamepadAxis::RightY)) > threshold)
        mask |= 2u;
    if (pad.Axis(GamepadAxis::LeftTrigger) > threshold)
        mask |= 4u;
    if (pad.Axis(GamepadAxis::RightTrigger) > threshold)
        mask |= 8u;
    return mask;
}

bool AnyButtonDown(shell::IGamepad const& pad)
{
    for (u32 button = 0; button < shell::kGamepadButtonCount; ++button)
    {
        if (pad.IsButtonDown(static_cast<shell::GamepadButton>(button)))
            return true;
    }
    return false;
}

} // namespace

void InputKindTracker::Update(IInputSourceProvider& source)
{
    core::Optional<InputKind> const observed = Observe(source);
    if (observed.HasValue())
        SetKind(observed.Value());
}

// When several devices are active the order of the tests decides: pads, keyboard, mouse, then
// touch. The touch count and the pad masks are stored before the first return, so a frame won by
// another device does not leave them stale.
core::Optional<InputKind> InputKindTracker::Observe(IInputSourceProvider& source)
{
    bool fingerAdded = false;
    if (shell::ITouch* touch = source.Touch())
    {
        i32 const count = touch->TouchCount();
        fingerAdded = count > m_lastTouchCount;
        m_lastTouchCount = count;
    }

    // Every pad's mask is brought up to date, so a stick held past the
    // threshold counts once however the frames go.
    bool padActivity = false;
    i32 const padCount = source.GamepadCount();
    if (padCount > 0 && m_padMasks.Size() < static_cast<core::usize>(padCount))
        m_padMasks.Resize(static_cast<core::usize>(padCount));
    for (i32 index = 0; index < padCount; ++index)
    {
        shell::IGamepad* pad = source.Gamepad(index);
        u32 mask = 0;
        if (pad != nullptr && pad->Connected())
        {
            // A button counts in each frame it is held, unlike a stick or trigger.
            padActivity = padActivity || AnyButtonDown(*pad);
            mask = ThresholdMask(*pad, m_stickThreshold);
        }
        u32& previous = m_padMasks[static_cast<core::usize>(index)];
        // Only newly set bits count: with 1 before and 5 now, 5 & ~1 leaves 4, the left trigger. A
        // disconnected pad stores 0, so a stick already deflected when it reconnects counts again.
        padActivity = padActivity || (mask & ~previous) != 0;
        previous = mask;
    }
    if (padActivity)
        return InputKind::Gamepad;

    if (shell::IKeyboard* keyboard = source.Keyboard())
    {
        for (u32 key = 1; key < shell::kKeyCodeCount; ++key)
        {
            if (keyboard->IsKeyPressed(static_cast<shell::KeyCode>(key)))
                return InputKind::Keyboard;
        }
    }

    if (shell::IMouse* mouse = source.Mouse())
    {
        for (u32 button = 0; button < shell::kMouseButtonCount; ++button)
        {
            if (mouse->IsButtonPressed(static_cast<shell::MouseButton>(button)))
                return InputKind::Pointer;
        }
        float const dx = mouse->DeltaX();
        float const dy = mouse->DeltaY();
        // Compared as squares, which spares the root: at the default of 3, a motion of (2, 2)
        // gives 8 against 9 and is ignored, while (3, 1) gives 10 and counts.
        if (dx * dx + dy * dy > m_pointerThreshold * m_pointerThreshold || mouse->ScrollX() != 0.0f ||
            mouse->ScrollY() != 0.0f)
            return InputKind::Pointer;
    }
    if (fingerAdded)
        return InputKind::Pointer;
    return {};
}

void InputKindTracker::SetKind(InputKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    u32 const change = ++m_change;
    // A call made from inside a listener must neither clear the flag nor erase entries, as the
    // outer walk still relies on its index.
    bool const outermost = !m_notifying;
    m_notifying = true;
    // Entries only get marked or appended while notifying, so indices hold.
    // Each callback is called from a local: one that adds a listener may
    // move the array under it.
    for (core::usize index = 0; index < m_listeners.Size(); ++index)
    {
        if (m_listeners[index].removed || !m_listeners[index].callback)
            continue;
        Listener callback = static_cast<Listener&&>(m_listeners[index].callback);
        callback(kind);
        m_listeners[index].callback = static_cast<Listener&&>(callback);
        // A listener set another kind, and that change has told the rest:
        // going on would tell them this older one after it.
        if (m_change != change)
            break;
    }
    if (!outermost)
        return;
    m_notifying = false;
    // Going backwards, an erased entry shifts only those already checked.
    for (core::usize index = m_listeners.Size(); index > 0; --index)
    {
        if (m_listeners[index - 1].removed)
            m_listeners.RemoveAt(index - 1);
    }
}

u32 InputKindTracker::AddListener(Listener callback)
{
    Entry entry;
    entry.callback = static_cast<Listener&&>(callback);
    entry.id = ++m_nextId;
    m_listeners.PushBack(static_cast<Entry&&>(entry));
    return m_nextId;
}

bool InputKindTracker::RemoveListener(u32 id)
{
    for (core::usize index = 0; index < m_listeners.Size(); ++index)
    {
        Entry& entry = m_listeners[index];
        if (entry.id != id || entry.removed)
            continue;
        if (m_notifying)
            entry.removed = true;
        else
            m_listeners.RemoveAt(index);
        return true;
    }
    return false;
}

void InputKindTracker::SetStickThreshold(float threshold)
{
    m_stickThreshold = core::Clamp(threshold, 0.0f, 1.0f);
}

void InputKindTracker::SetPointerThreshold(float threshold)
{
    // A NaN fails the comparison and so becomes 0 too.
    m_pointerThreshold = threshold > 0.0f ? threshold : 0.0f;
}

} // namespace foundation::input
