#pragma once
// Turns an input map into per-frame action states: reads every binding from
// an input source, shapes the value, decides whether the action is down under
// set enabling, the exclusive-set stack and the GUI's consumption of input,
// applies the interaction and records press and release frames. Also queues
// gamepad rumble, sent at the end of each update.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Input/InputMap.h"
#include "Foundation/Shell/KeyCode.h"

namespace foundation::shell
{
class IKeyboard;
}

namespace foundation::input
{

class IInputSourceProvider;

namespace detail
{
// The devices of one update, asked of the source once.
struct ActionDevices;

// A distinct (key, modifiers) pair of the map's key bindings.
struct KeySlot
{
    core::u32 code;
    core::u32 modifiers;
};

struct PlannedBinding
{
    // The key slot of a key binding.
    core::u32 slot;
    // What a held key gives: (invert ? -1 : 1) * scale.
    core::f32 value;
};

enum class ActionPath : core::u8
{
    // Through the action's record.
    Full,
    // Only key bindings, no response curve, no smoothing and a press: the
    // update needs nothing of the record.
    Keys,
    // Keys with one or two bindings that give the same value, not 0 nor NaN,
    // while held: the action's value is that value while a key is held.
    KeyPair,
};

struct ActionPlan
{
    core::u32 firstBinding;
    core::u32 bindingCount;
    // KeyPair: the held value and both key slots (twice the one of a single binding).
    core::f32 value;
    core::u16 slots[2];
    ActionPath path;
    bool timeScale;
};
} // namespace detail

// A resolved action name. Meaningless after the next SetMap.
struct ActionRef
{
    static constexpr u32 kInvalidIndex = 0xFFFFFFFFu;

    u32 index = kInvalidIndex;

    constexpr bool IsValid() const { return index != kInvalidIndex; }
};

// The device families the GUI took this frame; their bindings are skipped.
struct ConsumptionMask
{
    bool pointer = false;
    bool keyboard = false;
};

struct RumbleRequest
{
    i32 gamepad = 0;
    f32 low = 0.0f;
    f32 high = 0.0f;
    u32 milliseconds = 0;
};

struct ActionState
{
    // This frame's value (x for one-dimensional use).
    core::Float2 value;
    // Before time scale and suppression.
    core::Float2 smoothed;
    bool down = false;
    // Held off until its inputs are released.
    bool blocked = false;
    // The raw "on" of the previous update.
    bool wasOn = false;
    // The flags sit together so that the double timers take no more room
    // than the float ones did.
    bool holdFired = false;
    bool touchActive = false;
    u64 pressFrame = 0;
    u64 releaseFrame = 0;
    // The timers sum float frame steps in double, where the sums stay exact:
    // in float their rounding put a hold due at its time a frame late.
    // Seconds on (hold and tap).
    core::f64 holdTimer = 0.0;
    // Seconds since the last press (double tap).
    core::f64 tapTimer = 1.0e9;
    u64 touchFinger = 0;
    // Normalised window units.
    core::Float2 touchOrigin;
    core::Float2 touchCurrent;
};

struct BindingValue
{
    core::Float2 value;
    bool active = false;
};

class ActionRuntime
{
public:
    ActionRuntime() = default;

    // Starts over: fresh states, every set enabled, the exclusive stack and
    // the resolved names dropped.
    void SetMap(InputMap const& map);
    InputMap const& Map() const { return m_map; }
    // Changes with the map, set enabling and the exclusive stack.
    u64 BindingsVersion() const { return m_version; }

    void EnableSet(core::StringView name, bool enabled);
    void DisableSet(core::StringView name) { EnableSet(name, false); }
    // The first set of that name; false when there is none.
    bool IsSetEnabled(core::StringView name) const;

    // While a set is on top of the stack, the actions of every other set are
    // suppressed.
    void PushExclusiveSet(core::StringView name);
    void PopExclusiveSet();
    // -1 when the stack is empty or no set has the top's name.
    i32 ExclusiveTopSet() const;
    u32 ExclusiveDepth() const { return static_cast<u32>(m_exclusiveStack.Size()); }

    // A name no set defines still gets a valid ref that reads as zeros.
    ActionRef Resolve(core::StringView name);
    ActionState const* StateFor(ActionRef ref) const;
    bool IsDown(ActionRef ref) const;
    bool WasPressed(ActionRef ref) const;
    bool WasReleased(ActionRef ref) const;
    float Value(ActionRef ref) const;
    core::Float2 Value2D(ActionRef ref) const;
    float Axis(ActionRef negative, ActionRef positive) const;
    // Shortened to length 1 when longer.
    core::Float2 Vector2(ActionRef negX, ActionRef posX, ActionRef negY, ActionRef posY) const;
    u64 Frame() const { return m_frame; }
    // Whether an enabled set (only the exclusive one while it is in force)
    // binds the key directly or as one of a four-key binding.
    bool IsKeyBound(shell::KeyCode key) const;
    // "name=(x,y)" per action, " down" after a held one, separated by blanks.
    void AppendStateSummary(core::String& out) const;

    void Update(IInputSourceProvider& source, float deltaSeconds);

    // Negative values become 0.
    void SetTimeScale(float scale);
    float TimeScale() const { return m_timeScale; }
    void SetConsumptionMask(ConsumptionMask mask) { m_consumption = mask; }
    ConsumptionMask GetConsumptionMask() const { return m_consumption; }

    // Strengths clamped to 0..1, the duration rounded to whole milliseconds;
    // a later request for the same pad replaces the earlier one. A negative
    // gamepad index is ignored.
    void Rumble(i32 gamepad, float low, float high, float seconds);
    // The next update stops every pad.
    void StopRumble();

    static bool IsPointerSource(BindingSource source);
    static bool IsKeyboardSource(BindingSource source);
    bool IsConsumed(BindingSource source) const;
    static float ApplyDeadZone(float value, float deadZone);
    static core::Float2 ApplyCircularDeadZone(core::Float2 value, float deadZone);
    static float ApplyResponse(float value, float exponent);
    static float MoveToward(float current, float target, float maxStep);
    // Within each modifier group the binding names, one of its named keys must
    // be held; named lock bits must all be held.
    static bool KeyDown(shell::IKeyboard* keyboard, u32 key, u32 modifiers);
    static BindingValue EvaluateBinding(Binding const& binding, IInputSourceProvider& source);
    static BindingValue EvaluateTouchBinding(Binding const& binding, IInputSourceProvider& source, ActionState& state);

private:
    struct RefEntry
    {
        core::String name;
        // Set index in the low 32 bits, flat action index in the high 32,
        // highest set priority first.
        core::Array<u64> matches;
    };

    i32 FindSet(core::StringView name) const;
    void BuildPlan();
    void ReadKeys(shell::IKeyboard* keyboard);

    InputMap m_map;
    // Worked out by SetMap, so that Update reads neither the map's records
    // nor the keyboard per binding.
    core::Array<detail::ActionPlan> m_plan;
    core::Array<detail::PlannedBinding> m_plannedBindings;
    core::Array<detail::KeySlot> m_keySlots;
    // One per key slot, asked of the keyboard once per update.
    core::Array<u8> m_keyDown;
    core::Array<ActionState> m_states;
    core::Array<bool> m_enabled;
    core::Array<core::String> m_exclusiveStack;
    i32 m_exclusiveIndex = -1;
    core::Array<RefEntry> m_refs;
    u64 m_frame = 0;
    f32 m_timeScale = 1.0f;
    ConsumptionMask m_consumption;
    bool m_exclusiveChanged = false;
    u64 m_version = 0;
    core::Array<RumbleRequest> m_rumbleRequests;
    bool m_stopRumble = false;
};

} // namespace foundation::input
