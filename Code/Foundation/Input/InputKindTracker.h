#pragma once
// Remembers which kind of input the player used last and tells listeners
// when it changes; prompts and the GUI follow it.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Input/InputMap.h"

namespace foundation::input
{

class IInputSourceProvider;

enum class InputKind : u8
{
    // Mouse buttons, motion, scrolling and touch.
    Pointer = 0,
    Keyboard = 1,
    Gamepad = 2,
};

class InputKindTracker
{
public:
    using Listener = core::Function<void(InputKind)>;

    InputKindTracker() = default;
    InputKindTracker(InputKindTracker const&) = delete;
    InputKindTracker& operator=(InputKindTracker const&) = delete;

    // Once per frame, after the shell pumped its events.
    void Update(IInputSourceProvider& source);
    // The kind this frame's input shows, if any.
    core::Optional<InputKind> Observe(IInputSourceProvider& source);
    void SetKind(InputKind kind);
    InputKind Kind() const { return m_kind; }

    // Ids start at 1. A listener may remove itself or others while it is
    // being called.
    u32 AddListener(Listener callback);
    bool RemoveListener(u32 id);

    // Clamped to 0..1.
    void SetStickThreshold(float threshold);
    float GetStickThreshold() const { return m_stickThreshold; }
    // Window units of motion in one frame; not above 0 becomes 0.
    void SetPointerThreshold(float threshold);
    float GetPointerThreshold() const { return m_pointerThreshold; }

private:
    struct Entry
    {
        Listener callback;
        u32 id = 0;
        bool removed = false;
    };

    InputKind m_kind = InputKind::Pointer;
    // Per pad index, which sticks and triggers were past the threshold.
    core::Array<u32> m_padMasks;
    i32 m_lastTouchCount = 0;
    core::Array<Entry> m_listeners;
    u32 m_nextId = 0;
    // Counts the changes, so a walk sees that a listener made another.
    u32 m_change = 0;
    bool m_notifying = false;
    f32 m_stickThreshold = 0.5f;
    f32 m_pointerThreshold = 3.0f;
};

} // namespace foundation::input
