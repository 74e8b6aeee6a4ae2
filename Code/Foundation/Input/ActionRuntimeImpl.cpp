/*
 * Evaluates an input map of sets, actions and bindings against the devices once per update and
 * answers queries from the stored results. SetMap flattens the actions in set order into plans,
 * and that flat index also addresses the states and the matches Resolve records. Update samples
 * the distinct keys first, then sends each action down one of three paths: two short ones for
 * key-only actions and a full one for the rest. Queries pick a state by exclusive set, enabled
 * flag and priority. Rumble is queued and reaches the pads at the end of Update.
 */
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Text/Format.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputSource.h"
#include "Foundation/Shell/Input.h"

#include <bit>

namespace foundation::input
{

namespace
{

using core::Float2;
using shell::KeyModifiers;

// A value must exceed this, in either component, to make an action live by itself. Bindings that
// report themselves active bypass it, so a held key scaled to 0.3 still counts.
constexpr float kPressThreshold = 0.5f;
// Used when a binding gives a radius of 0 or less; same units as the touch point coordinates, and
// it keeps the division by the radius defined.
constexpr float kDefaultStickRadius = 0.15f;

// The left and right forms of one modifier share a group, so that a binding naming both is met by
// either.
constexpr u32 kModifierGroups[] = {
    u32(KeyModifiers::LeftShift | KeyModifiers::RightShift),
    u32(KeyModifiers::LeftCtrl | KeyModifiers::RightCtrl),
    u32(KeyModifiers::LeftAlt | KeyModifiers::RightAlt),
    u32(KeyModifiers::LeftGui | KeyModifiers::RightGui),
};
// Locks have no left and right form: every lock a binding names must be on.
constexpr u32 kLockModifiers = u32(KeyModifiers::NumLock | KeyModifiers::CapsLock | KeyModifiers::ScrollLock);

// A match packs the flat action index in the high half and the set index in the low half: action 7
// in set 2 is 0x0000000700000002.
u32 SetOf(u64 match)
{
    return static_cast<u32>(match & 0xFFFFFFFFu);
}

u32 FlatOf(u64 match)
{
    return static_cast<u32>(match >> 32);
}

float LengthSquared(Float2 v)
{
    return v.x * v.x + v.y * v.y;
}

// Zero counts as positive; both callers have already returned for a value of 0.
float Sign(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

// All four edges are inclusive, so a point on a border shared by two regions lies in both.
bool InRegion(Binding const& binding, float x, float y)
{
    return x >= binding.regionX && x <= binding.regionX + binding.regionW && y >= binding.regionY &&
           y <= binding.regionY + binding.regionH;
}

// A negative device accepts every connected pad. The null test comes first, so callers may use the
// pad freely once this returns true.
bool UsesPad(Binding const& binding, shell::IGamepad const* pad, i32 index)
{
    return pad != nullptr && pad->Connected() && (binding.device < 0 || binding.device == index);
}

// Moves last update's smoothed value towards what the bindings ask for now. With sensitivity 4 and
// 0.1 s updates the step is 0.4, so 0 goes to 0.4, 0.8 and then exactly 1.
float SmoothComponent(Action const& action, float target, float current, float deltaSeconds)
{
    // Snap drops the old direction on a reversal: from -0.8 towards 1 with a step of 0.3 the
    // result is 0.3 instead of -0.5.
    if (action.snap && target != 0.0f && current != 0.0f && (target < 0.0f) != (current < 0.0f))
        current = 0.0f;
    // Gravity applies only on the way back to 0; without a positive gravity the return runs at the
    // sensitivity rate.
    float const rate = (target == 0.0f && action.gravity > 0.0f) ? action.gravity : action.sensitivity;
    return ActionRuntime::MoveToward(current, target, rate * deltaSeconds);
}

// Each group the binding names needs at least one of its named sides held. Naming both Ctrl keys
// passes with the right one alone; naming only the left one does not. Held modifiers the binding
// does not name are ignored.
bool ModifiersHeld(u32 modifiers, u32 held)
{
    for (u32 group : kModifierGroups)
    {
        u32 const named = modifiers & group;
        if (named != 0 && (held & named) == 0)
            return false;
    }
    u32 const locks = modifiers & kLockModifiers;
    return (held & locks) == locks;
}

// Modifiers are asked for only when the key is down and the binding names some. A binding without
// modifiers accepts any that are held, so plain S also fires during Ctrl+S.
bool KeyHeld(shell::IKeyboard* keyboard, u32 key, u32 modifiers)
{
    if (keyboard == nullptr || !keyboard->IsKeyDown(static_cast<shell::KeyCode>(key)))
        return false;
    return modifiers == 0 || ModifiersHeld(modifiers, static_cast<u32>(keyboard->Modifiers()));
}

// Values past DoubleTap count as a press, in agreement with the default label of the switch in
// EvaluateActionState. BuildPlan relies on that agreement when it gives an action a key-only path.
bool ActsAsPress(u8 interaction)
{
    return interaction == u8(ActionInteraction::Press) || interaction > u8(ActionInteraction::DoubleTap);
}

bool IsTouchSource(BindingSource source)
{
    return source == BindingSource::TouchRegion || source == BindingSource::TouchStick;
}

// Sets of sources, bit s for source s; sources past the known ones belong to no family.
constexpr u32 SourceBit(BindingSource source)
{
    return u32(1) << u32(source);
}

// Gamepad sources are in neither family, so consuming pointer and keyboard together still leaves
// pad bindings working.
constexpr u32 kPointerSources = SourceBit(BindingSource::MouseButton) | SourceBit(BindingSource::MouseAxis) |
                                SourceBit(BindingSource::MouseDelta) | SourceBit(BindingSource::TouchRegion) |
                                SourceBit(BindingSource::TouchStick);
constexpr u32 kKeyboardSources = SourceBit(BindingSource::Key) | SourceBit(BindingSource::Keys4);

bool IsIn(u32 sources, BindingSource source)
{
    // The range test must come first: shifting a 32-bit value by 32 or more is undefined.
    return u32(source) < 32 && ((sources >> u32(source)) & 1) != 0;
}

// The sources whose bindings are skipped under `mask`.
u32 ConsumedSources(ConsumptionMask mask)
{
    return (mask.pointer ? kPointerSources : 0) | (mask.keyboard ? kKeyboardSources : 0);
}

bool Consumed(ConsumptionMask mask, BindingSource source)
{
    return IsIn(ConsumedSources(mask), source);
}

// Round half up to whole milliseconds, within what a u32 holds; a NaN is 0.
u32 RumbleMilliseconds(float seconds)
{
    // Written so that a NaN fails the comparison and becomes 0, like a negative duration.
    float const clamped = seconds > 0.0f ? seconds : 0.0f;
    // For example 0.0125 s gives 12.5 + 0.5 = 13 ms.
    float const scaled = clamped * 1000.0f + 0.5f;
    // The literal rounds to 2^32 as a float, so whatever passes below it fits a u32. Infinity is
    // caught here too; converting it would be undefined.
    if (scaled >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(scaled);
}

} // namespace

// Keyboard and mouse are fetched once and shared by all bindings of an update. Either may be null,
// which the readers treat as nothing held and no movement.
struct detail::ActionDevices
{
    IInputSourceProvider& source;
    shell::IKeyboard* keyboard;
    shell::IMouse* mouse;
};

namespace
{

// Written through the caller's record: returned by value, the struct of a
// bool and two floats took a store-forwarding stall on every binding.
void EvaluateDevice(Binding const& binding, detail::ActionDevices const& devices, BindingValue& result);

// Keys, the most common binding, are read inline; the other sources behind a call.
inline void Evaluate(Binding const& binding, detail::ActionDevices const& devices, BindingValue& result)
{
    if (binding.source != BindingSource::Key)
    {
        EvaluateDevice(binding, devices, result);
        return;
    }
    // The caller's record is reset first, so a key that is up leaves zeros and inactive rather
    // than an earlier binding's result.
    result = BindingValue();
    if (KeyHeld(devices.keyboard, binding.code, binding.modifiers))
        result = {Float2{(binding.invert ? -1.0f : 1.0f) * binding.scale, 0.0f}, true};
}

} // namespace

// Map and sets ------------------------------------------------------------------------------

void ActionRuntime::SetMap(InputMap const& map)
{
    // Passing the runtime's own map skips the copy but still rebuilds and resets everything below.
    if (&map != &m_map)
        m_map.sets = map.sets;
    // Must precede the resizing of the states, which takes its count from the new plan.
    BuildPlan();
    m_states.Clear();
    m_states.Resize(m_plan.Size());
    m_enabled.Clear();
    // Every set starts enabled and no set is exclusive, whatever was in force under the previous
    // map.
    m_enabled.Resize(m_map.sets.Size(), true);
    m_exclusiveStack.Clear();
    m_exclusiveIndex = -1;
    // Entries hold flat indices into the old map, so callers have to resolve their names again
    // after this.
    m_refs.Clear();
    ++m_version;
}

// Decides once per map what each action needs per update. Plans are pushed by set, then by action,
// and Resolve and Update count in that same order; changing it in one place would pair actions
// with foreign states.
void ActionRuntime::BuildPlan()
{
    m_plan.Clear();
    m_plannedBindings.Clear();
    m_keySlots.Clear();
    core::HashMap<u64, u32> slots;
    for (ActionSet const& set : m_map.sets)
    {
        for (Action const& action : set.actions)
        {
            // Starts on the key path and is demoted to Full as soon as something needs it. An
            // action without bindings stays here and combines to 0.
            detail::ActionPlan plan{static_cast<u32>(m_plannedBindings.Size()),
                                    static_cast<u32>(action.bindings.Size()),
                                    0.0f,
                                    {0, 0},
                                    detail::ActionPath::Keys,
                                    action.timeScale};
            for (Binding const& binding : action.bindings)
            {
                // Every binding gets a record, also those without a key, so that planned[index]
                // lines up with action.bindings[index]. Slot 0 is only a filler for them, as the
                // full path reads the slot for Key sources alone.
                detail::PlannedBinding planned{0, (binding.invert ? -1.0f : 1.0f) * binding.scale};
                if (binding.source == BindingSource::Key)
                {
                    // Bindings with the same key and the same modifiers share one slot, so the key
                    // is asked once per update. The same key with other modifiers gets its own
                    // slot: modifiers 0x40 and code 4 form 0x0000004000000004.
                    u64 const pair = (u64(binding.modifiers) << 32) | binding.code;
                    if (u32 const* slot = slots.Find(pair))
                    {
                        planned.slot = *slot;
                    }
                    else
                    {
                        planned.slot = static_cast<u32>(m_keySlots.Size());
                        slots.InsertOrAssign(pair, planned.slot);
                        m_keySlots.PushBack(detail::KeySlot{binding.code, binding.modifiers});
                    }
                }
                else
                {
                    plan.path = detail::ActionPath::Full;
                }
                m_plannedBindings.PushBack(planned);
            }
            // Response curves, smoothing and timed interactions need work that the key paths leave
            // out. Sensitivity alone does not force the full path: with kind 0 it is never
            // applied.
            if (action.responseExponent != 1.0f || (action.sensitivity > 0.0f && action.kind != 0) ||
                !ActsAsPress(action.interaction))
                plan.path = detail::ActionPath::Full;
            // One or two keys with the same value reduce to a single question, whether either is
            // held. Two keys of value 1 qualify; a 1 and -1 pair stays on the Keys path because
            // the result depends on which key is down.
            if (plan.path == detail::ActionPath::Keys && (plan.bindingCount == 1 || plan.bindingCount == 2))
            {
                detail::PlannedBinding const* const bindings = m_plannedBindings.Data() + plan.firstBinding;
                detail::PlannedBinding const& last = bindings[plan.bindingCount - 1];
                float const value = bindings[0].value;
                // A value of 0 or NaN never replaces the 0 the combination
                // starts from, so such an action is not one value while held.
                if (core::Abs(value) > 0.0f && std::bit_cast<u32>(last.value) == std::bit_cast<u32>(value) &&
                    bindings[0].slot <= 0xFFFFu && last.slot <= 0xFFFFu)
                {
                    plan.path = detail::ActionPath::KeyPair;
                    plan.value = value;
                    // The bounds check above makes these narrowing casts lossless. With a single
                    // binding both entries name the same slot, so the pair update needs no special
                    // case.
                    plan.slots[0] = static_cast<core::u16>(bindings[0].slot);
                    plan.slots[1] = static_cast<core::u16>(last.slot);
                }
            }
            m_plan.PushBack(plan);
        }
    }
    // One byte per distinct key, all up until the next ReadKeys.
    m_keyDown.Clear();
    m_keyDown.Resize(m_keySlots.Size(), u8(0));
}

// A consumed keyboard skips every key binding: its keys read as up.
void ActionRuntime::ReadKeys(shell::IKeyboard* keyboard)
{
    usize const count = m_keySlots.Size();
    u8* const down = m_keyDown.Data();
    if (keyboard == nullptr || m_consumption.keyboard)
    {
        // Written out rather than skipped: bytes left from the previous update would keep those
        // keys held.
        for (usize slot = 0; slot < count; ++slot)
            down[slot] = 0;
        return;
    }
    detail::KeySlot const* const slots = m_keySlots.Data();
    // The modifier state is asked at most once, and only if a held key's binding names modifiers.
    bool modifiersRead = false;
    u32 held = 0;
    for (usize slot = 0; slot < count; ++slot)
    {
        bool on = keyboard->IsKeyDown(static_cast<shell::KeyCode>(slots[slot].code));
        if (on && slots[slot].modifiers != 0)
        {
            if (!modifiersRead)
            {
                held = static_cast<u32>(keyboard->Modifiers());
                modifiersRead = true;
            }
            on = ModifiersHeld(slots[slot].modifiers, held);
        }
        // Exactly 0 or 1, since the key paths turn this byte into a bit mask.
        down[slot] = on ? 1 : 0;
    }
}

// Applies to every set of that name and bumps the version only on a real change. Queries skip a
// disabled set at once, while its states are brought to rest by the next Update.
void ActionRuntime::EnableSet(core::StringView name, bool enabled)
{
    for (usize index = 0; index < m_map.sets.Size(); ++index)
    {
        if (m_map.sets[index].name == name && m_enabled[index] != enabled)
        {
            m_enabled[index] = enabled;
            ++m_version;
        }
    }
}

// An unknown name reads as disabled. If several sets share the name, the first one answers.
bool ActionRuntime::IsSetEnabled(core::StringView name) const
{
    i32 const index = FindSet(name);
    return index >= 0 && m_enabled[static_cast<usize>(index)];
}

i32 ActionRuntime::FindSet(core::StringView name) const
{
    for (usize index = 0; index < m_map.sets.Size(); ++index)
    {
        if (m_map.sets[index].name == name)
            return static_cast<i32>(index);
    }
    return -1;
}

// The name is stored rather than the index, so the set can be looked up again later. A name that
// no set has gives -1, and then nothing is exclusive while it is on top.
void ActionRuntime::PushExclusiveSet(core::StringView name)
{
    m_exclusiveStack.PushBack(core::String(name));
    m_exclusiveIndex = FindSet(name);
    // Makes the next Update hold back whatever is live at that moment until it is let go.
    m_exclusiveChanged = true;
    ++m_version;
}

void ActionRuntime::PopExclusiveSet()
{
    // An unmatched pop changes nothing, neither the version nor the held-back actions.
    if (m_exclusiveStack.IsEmpty())
        return;
    m_exclusiveStack.PopBack();
    m_exclusiveIndex = ExclusiveTopSet();
    m_exclusiveChanged = true;
    ++m_version;
}

// Only the top entry counts. An empty stack and an unknown name both give -1, which callers read
// as no exclusivity.
i32 ActionRuntime::ExclusiveTopSet() const
{
    return m_exclusiveStack.IsEmpty() ? -1 : FindSet(m_exclusiveStack.Back());
}

// Resolving and querying ---------------------------------------------------------------------

ActionRef ActionRuntime::Resolve(core::StringView name)
{
    // A name resolved before returns its existing entry, so repeated calls neither add entries nor
    // change the index.
    for (usize index = 0; index < m_refs.Size(); ++index)
    {
        if (m_refs[index].name == name)
            return ActionRef{static_cast<u32>(index)};
    }
    RefEntry entry;
    entry.name = core::String(name);
    // Counts actions across all sets just as BuildPlan pushes plans, so it indexes m_states
    // directly.
    u64 flat = 0;
    for (usize set = 0; set < m_map.sets.Size(); ++set)
    {
        for (Action const& action : m_map.sets[set].actions)
        {
            if (action.name == name)
                entry.matches.PushBack((flat << 32) | set);
            ++flat;
        }
    }
    auto const& sets = m_map.sets;
    // Highest priority first, which lets StateFor stop at the first enabled match.
    entry.matches.InsertionSort(0, entry.matches.Size(),
                                [&sets](u64 a, u64 b) { return sets[SetOf(a)].priority > sets[SetOf(b)].priority; });
    // A name without any action is stored as well, with no matches; its queries then give 0 and
    // false.
    m_refs.PushBack(static_cast<RefEntry&&>(entry));
    return ActionRef{static_cast<u32>(m_refs.Size() - 1)};
}

// Null means an invalid ref or no enabled set with this action. The pointer goes into m_states, so
// it must not be kept across SetMap.
ActionState const* ActionRuntime::StateFor(ActionRef ref) const
{
    if (!ref.IsValid() || ref.index >= m_refs.Size())
        return nullptr;
    core::Array<u64> const& matches = m_refs[ref.index].matches;
    // The exclusive set wins over priority, but only while it is enabled.
    if (m_exclusiveIndex >= 0 && m_enabled[static_cast<usize>(m_exclusiveIndex)])
    {
        for (u64 match : matches)
        {
            if (SetOf(match) == static_cast<u32>(m_exclusiveIndex))
                return &m_states[FlatOf(match)];
        }
    }
    // Outside the exclusive set such a state was suppressed: 0 and not down.
    for (u64 match : matches)
    {
        // The first enabled match is taken even if it is idle; a lower-priority set is not
        // consulted for a livelier value.
        if (m_enabled[SetOf(match)])
            return &m_states[FlatOf(match)];
    }
    return nullptr;
}

bool ActionRuntime::IsDown(ActionRef ref) const
{
    ActionState const* state = StateFor(ref);
    return state != nullptr && state->down;
}

// Holds from the Update that stamped the press until the next one. Before the first Update the
// frame is 0, and the extra test keeps a zero stamp from reading as a press.
bool ActionRuntime::WasPressed(ActionRef ref) const
{
    ActionState const* state = StateFor(ref);
    return state != nullptr && state->pressFrame == m_frame && m_frame != 0;
}

// An action that is down when its set becomes suppressed gets a release stamp in that Update as
// well.
bool ActionRuntime::WasReleased(ActionRef ref) const
{
    ActionState const* state = StateFor(ref);
    return state != nullptr && state->releaseFrame == m_frame && m_frame != 0;
}

float ActionRuntime::Value(ActionRef ref) const
{
    ActionState const* state = StateFor(ref);
    return state != nullptr ? state->value.x : 0.0f;
}

Float2 ActionRuntime::Value2D(ActionRef ref) const
{
    ActionState const* state = StateFor(ref);
    return state != nullptr ? state->value : Float2();
}

// Equal values on both sides cancel to 0. The result is not limited to the range -1 to 1.
float ActionRuntime::Axis(ActionRef negative, ActionRef positive) const
{
    return Value(positive) - Value(negative);
}

// Limits the length to 1 and keeps the direction: (1, 1) becomes about (0.707, 0.707), while (0.3,
// 0.4) passes unchanged so partial travel survives.
Float2 ActionRuntime::Vector2(ActionRef negX, ActionRef posX, ActionRef negY, ActionRef posY) const
{
    Float2 const v{Value(posX) - Value(negX), Value(posY) - Value(negY)};
    float const lengthSquared = LengthSquared(v);
    return lengthSquared > 1.0f ? v / core::Sqrt(lengthSquared) : v;
}

// Compares key codes only; the modifiers of a binding and the consumption mask play no part.
bool ActionRuntime::IsKeyBound(shell::KeyCode key) const
{
    u32 const code = static_cast<u32>(key);
    for (usize set = 0; set < m_map.sets.Size(); ++set)
    {
        // The same condition by which Update suppresses a set. If the exclusive set is itself
        // disabled, no key counts as bound.
        if (!m_enabled[set] || (m_exclusiveIndex >= 0 && set != static_cast<usize>(m_exclusiveIndex)))
            continue;
        for (Action const& action : m_map.sets[set].actions)
        {
            for (Binding const& binding : action.bindings)
            {
                if (binding.source == BindingSource::Key && binding.code == code)
                    return true;
                if (binding.source == BindingSource::Keys4 &&
                    (binding.negX == code || binding.posX == code || binding.negY == code || binding.posY == code))
                    return true;
            }
        }
    }
    return false;
}

void ActionRuntime::AppendStateSummary(core::String& out) const
{
    usize flat = 0;
    for (ActionSet const& set : m_map.sets)
    {
        for (Action const& action : set.actions)
        {
            ActionState const& state = m_states[flat++];
            // Separates entries, and also the first one from text the caller already had in the
            // string.
            if (!out.IsEmpty())
                out.PushBack(u8' ');
            out.Append(action.name);
            core::FormatToV(out, u8"=({},{}){}", state.value.x, state.value.y, state.down ? u8" down" : u8"");
        }
    }
}

// Update and settings ------------------------------------------------------------------------

namespace
{

// Stamps the frame at which down changes. The comparisons need the previous value, so down is
// written last.
void Edges(ActionState& state, bool newDown, u64 frame)
{
    if (newDown && !state.down)
        state.pressFrame = frame;
    if (state.down && !newDown)
        state.releaseFrame = frame;
    state.down = newDown;
}

// What every key-only action does once its keys are combined, as
// EvaluateActionState would do it: a key gives a value only while held, so
// such an action is live exactly when one of its keys is held, and its y
// stays 0. `holdsOff` is suppressed or the exclusive stack changed. Edges
// are rare, so they are the only branches.
inline void SettleKeyAction(detail::ActionPlan const& plan, float x, u32 active, ActionState& state, f32 timeScale,
                            u64 frame, bool suppressed, bool holdsOff)
{
    state.smoothed = Float2{x, 0.0f};
    // Once held back, an action stays so while any of its keys is down. If the stack changes with
    // the key held it is blocked, it stays blocked in later updates, and the first update with all
    // keys up clears it.
    bool const blocked = (active != 0) & (state.blocked | holdsOff);
    state.blocked = blocked;
    // Times 1 leaves x as it is and y at 0.
    float const scale = plan.timeScale ? timeScale : 1.0f;
    state.value = (suppressed | blocked) ? Float2{0.0f, 0.0f} : Float2{x * scale, 0.0f * scale};
    bool const on = (active != 0) & !blocked;
    state.wasOn = on;
    if (on != state.down)
    {
        if (on)
            state.pressFrame = frame;
        else
            state.releaseFrame = frame;
        state.down = on;
    }
}

// Without branches on the keys: which keys are held follows no pattern a
// predictor could learn.
inline void UpdateKeyAction(detail::ActionPlan const& plan, detail::PlannedBinding const* bindings, u8 const* keyDown,
                            ActionState& state, f32 timeScale, u64 frame, bool suppressed, bool holdsOff)
{
    float x = 0.0f;
    u32 active = 0;
    for (u32 index = 0; index < plan.bindingCount; ++index)
    {
        detail::PlannedBinding const binding = bindings[index];
        // Must be 0 or 1: 0u - 1 is all ones and keeps the value's bits, 0u - 0 is zero and clears
        // them.
        u32 const down = keyDown[binding.slot];
        // The binding's value while held, else 0.
        float const value = std::bit_cast<float>(std::bit_cast<u32>(binding.value) & (0u - down));
        // The larger magnitude wins and a tie keeps the earlier binding, so 1 and -1 held together
        // give 1.
        x = core::Abs(value) > core::Abs(x) ? value : x;
        active |= down;
    }
    SettleKeyAction(plan, x, active, state, timeScale, frame, suppressed, holdsOff);
}

inline void UpdateKeyPairAction(detail::ActionPlan const& plan, u8 const* keyDown, ActionState& state, f32 timeScale,
                                u64 frame, bool suppressed, bool holdsOff)
{
    // The OR of two 0 or 1 bytes is again 0 or 1, as the mask below needs. Both keys held give the
    // value once, not twice.
    u32 const active = u32(keyDown[plan.slots[0]]) | u32(keyDown[plan.slots[1]]);
    float const x = std::bit_cast<float>(std::bit_cast<u32>(plan.value) & (0u - active));
    SettleKeyAction(plan, x, active, state, timeScale, frame, suppressed, holdsOff);
}

// One action's update, with what it reads of the runtime passed in: a free
// function, so that the update's walk over every action can inline it. Key
// bindings are read from the keys asked this update.
void EvaluateActionState(Action const& action, detail::PlannedBinding const* planned, u8 const* keyDown,
                         ActionState& state, detail::ActionDevices const& devices, u32 consumed, f32 timeScale,
                         u64 frame, float deltaSeconds, bool suppressed, bool exclusiveChanged)
{
    // The components are combined separately, the larger magnitude winning in each: (0.9, 0.1) and
    // (0, -0.7) give (0.9, -0.7).
    float x = 0.0f;
    float y = 0.0f;
    bool active = false;
    Binding const* const bindings = action.bindings.Data();
    for (usize index = 0; index < action.bindings.Size(); ++index)
    {
        Binding const& binding = bindings[index];
        if (IsIn(consumed, binding.source))
            continue;
        if (binding.source == BindingSource::Key)
        {
            // A key gives (±scale, 0) while held and zeros otherwise; zeros
            // never replace anything, nor does a y of 0.
            if (keyDown[planned[index].slot] != 0)
            {
                float const value = planned[index].value;
                if (core::Abs(value) > core::Abs(x))
                    x = value;
                active = true;
            }
            continue;
        }
        BindingValue result;
        // Touch goes its own way because a stick must remember its finger and origin in the
        // action's state between updates.
        if (IsTouchSource(binding.source))
            result = ActionRuntime::EvaluateTouchBinding(binding, devices.source, state);
        else
            Evaluate(binding, devices, result);
        if (core::Abs(result.value.x) > core::Abs(x))
            x = result.value.x;
        if (core::Abs(result.value.y) > core::Abs(y))
            y = result.value.y;
        active = active || result.active;
    }

    // Applied before smoothing, so that the smoothed value travels towards the curved target.
    if (action.responseExponent != 1.0f)
    {
        x = ActionRuntime::ApplyResponse(x, action.responseExponent);
        y = ActionRuntime::ApplyResponse(y, action.responseExponent);
    }

    if (action.sensitivity > 0.0f && action.kind != 0)
    {
        x = SmoothComponent(action, x, state.smoothed.x, deltaSeconds);
        y = SmoothComponent(action, y, state.smoothed.y, deltaSeconds);
    }
    // Kept before time scale and suppression are applied. Smoothing thus continues from the true
    // position even when the reported value is 0.
    state.smoothed = Float2{x, y};

    // Tested on the unscaled value, so a time scale of 0 does not release an action. A smoothed
    // action can outlive its key: falling 1, 0.8, 0.6, 0.4, it stays live until 0.4.
    bool const live = core::Max(core::Abs(x), core::Abs(y)) > kPressThreshold || active;
    // Input held across a switch of sets must be let go before it counts again; otherwise the key
    // that opened a set would also press an action inside it.
    if (live && (exclusiveChanged || suppressed))
        state.blocked = true;
    if (!live)
        state.blocked = false;

    if (action.timeScale)
    {
        x *= timeScale;
        y *= timeScale;
    }
    bool const on = live && !suppressed && !state.blocked;
    if (suppressed || state.blocked)
    {
        x = 0.0f;
        y = 0.0f;
    }
    state.value = Float2{x, y};

    bool newDown = false;
    switch (static_cast<ActionInteraction>(action.interaction))
    {
    // Goes down once the hold time is reached and stays down until release. With 0.5 s required
    // and updates of 0.25 s, that is the second update.
    case ActionInteraction::Hold:
        if (on)
        {
            state.holdTimer += core::f64(deltaSeconds);
            newDown = state.holdTimer >= core::f64(action.interactionSeconds) || state.holdFired;
            state.holdFired = newDown;
        }
        else
        {
            state.holdTimer = 0.0;
            state.holdFired = false;
        }
        break;
    // Fires on release, for a single update, if the hold was short enough. With a limit of 0.25 s,
    // two held updates of 0.125 s fire and three do not; the releasing update adds no time.
    case ActionInteraction::Tap:
        if (on)
        {
            state.holdTimer += core::f64(deltaSeconds);
        }
        else
        {
            newDown = state.wasOn && state.holdTimer <= core::f64(action.interactionSeconds);
            state.holdTimer = 0.0;
        }
        break;
    case ActionInteraction::DoubleTap:
        // Runs whether or not the input is held, so it measures from one press to the next. Down
        // lasts only for the update of the second press.
        state.tapTimer += core::f64(deltaSeconds);
        if (on && !state.wasOn)
        {
            if (state.tapTimer <= core::f64(action.interactionSeconds))
            {
                newDown = true;
                // A third press starts afresh.
                state.tapTimer = 1.0e9;
            }
            else
            {
                state.tapTimer = 0.0;
            }
        }
        break;
    case ActionInteraction::Press:
    default:
        newDown = on;
        break;
    }
    // Set after the switch, because Tap and DoubleTap compare against the previous update.
    state.wasOn = on;
    Edges(state, newDown, frame);
}

} // namespace

void ActionRuntime::Update(IInputSourceProvider& source, float deltaSeconds)
{
    // Advanced before any state is touched: edges are stamped with this number and the queries
    // compare against it.
    ++m_frame;
    m_exclusiveIndex = ExclusiveTopSet();
    detail::ActionDevices const devices{source, source.Keyboard(), source.Mouse()};
    // Has to run before the walk, since all three paths take their keys from m_keyDown.
    ReadKeys(devices.keyboard);
    u32 const consumed = ConsumedSources(m_consumption);
    detail::ActionPlan const* const plans = m_plan.Data();
    detail::PlannedBinding const* const planned = m_plannedBindings.Data();
    u8 const* const keyDown = m_keyDown.Data();
    ActionState* const states = m_states.Data();
    // Copied out: the state writes could otherwise alias them.
    bool const exclusiveChanged = m_exclusiveChanged;
    f32 const timeScale = m_timeScale;
    u64 const frame = m_frame;
    i32 const exclusiveIndex = m_exclusiveIndex;
    usize flat = 0;
    for (usize set = 0; set < m_map.sets.Size(); ++set)
    {
        // Suppressed sets are still walked, so that their actions record releases, notice when
        // held keys go up, and keep the flat index in step.
        bool const suppressed = (exclusiveIndex >= 0 && set != static_cast<usize>(exclusiveIndex)) || !m_enabled[set];
        bool const holdsOff = suppressed || exclusiveChanged;
        core::Array<Action> const& actions = m_map.sets[set].actions;
        usize const count = actions.Size();
        for (usize index = 0; index < count; ++index, ++flat)
        {
            detail::ActionPlan const& plan = plans[flat];
            switch (plan.path)
            {
            case detail::ActionPath::KeyPair:
                UpdateKeyPairAction(plan, keyDown, states[flat], timeScale, frame, suppressed, holdsOff);
                break;
            case detail::ActionPath::Keys:
                UpdateKeyAction(plan, planned + plan.firstBinding, keyDown, states[flat], timeScale, frame, suppressed,
                                holdsOff);
                break;
            case detail::ActionPath::Full:
                EvaluateActionState(actions[index], planned + plan.firstBinding, keyDown, states[flat], devices,
                                    consumed, timeScale, frame, deltaSeconds, suppressed, exclusiveChanged);
                break;
            }
        }
    }
    // Cleared only after the walk, so every set sees the change exactly once.
    m_exclusiveChanged = false;

    // Stops go out before the requests, so a Rumble queued after StopRumble in the same frame
    // still plays.
    if (m_stopRumble)
    {
        i32 const count = source.GamepadCount();
        for (i32 index = 0; index < count; ++index)
        {
            if (shell::IGamepad* pad = source.Gamepad(index))
                pad->SetRumble(0.0f, 0.0f, 0);
        }
        m_stopRumble = false;
    }
    for (RumbleRequest const& request : m_rumbleRequests)
    {
        // Pads are looked up at this point, not when the request was made; a request for a pad
        // that is gone is dropped with the queue.
        if (shell::IGamepad* pad = source.Gamepad(request.gamepad))
            pad->SetRumble(request.low, request.high, request.milliseconds);
    }
    m_rumbleRequests.Clear();
}

void ActionRuntime::SetTimeScale(float scale)
{
    // Negative scales become 0, so time scaling can silence a value but never reverse it.
    m_timeScale = scale < 0.0f ? 0.0f : scale;
}

void ActionRuntime::Rumble(i32 gamepad, float low, float high, float seconds)
{
    // Unlike a binding's device, a negative index does not mean every pad here.
    if (gamepad < 0)
        return;
    RumbleRequest const request{gamepad, core::Clamp(low, 0.0f, 1.0f), core::Clamp(high, 0.0f, 1.0f),
                                RumbleMilliseconds(seconds)};
    // One request per pad: a later call before the next Update replaces the earlier one instead of
    // adding to it.
    for (RumbleRequest& queued : m_rumbleRequests)
    {
        if (queued.gamepad == gamepad)
        {
            queued = request;
            return;
        }
    }
    m_rumbleRequests.PushBack(request);
}

// Only drops what is queued and sets a flag; the motors are reached in the next Update.
void ActionRuntime::StopRumble()
{
    m_rumbleRequests.Clear();
    m_stopRumble = true;
}

// Helpers -----------------------------------------------------------------------------------

bool ActionRuntime::IsPointerSource(BindingSource source)
{
    return IsIn(kPointerSources, source);
}

bool ActionRuntime::IsKeyboardSource(BindingSource source)
{
    return IsIn(kKeyboardSources, source);
}

bool ActionRuntime::IsConsumed(BindingSource source) const
{
    return Consumed(m_consumption, source);
}

float ActionRuntime::ApplyDeadZone(float value, float deadZone)
{
    // A dead zone of 1 or more covers the whole travel; past it the division
    // would turn the value around or make it infinite.
    if (deadZone >= 1.0f)
        return 0.0f;
    // Below 0 the rescale would lift the rest position off 0 and jump across
    // it; a zone narrower than nothing is none.
    if (deadZone < 0.0f)
        deadZone = 0.0f;
    float const magnitude = core::Abs(value);
    if (magnitude <= deadZone)
        return 0.0f;
    // Rescales the remaining travel so the output starts at 0 at the zone's edge and reaches 1 at
    // full travel: 0.6 with a zone of 0.2 gives 0.4 / 0.8 = 0.5.
    return Sign(value) * (magnitude - deadZone) / (1.0f - deadZone);
}

// Works on the length rather than on each axis, which keeps the direction. (0.36, 0.48) has length
// 0.6; with a zone of 0.2 it becomes (0.3, 0.4), of length 0.5.
Float2 ActionRuntime::ApplyCircularDeadZone(Float2 value, float deadZone)
{
    if (deadZone >= 1.0f)
        return Float2();
    // Below 0 a stick at rest would divide by its zero length.
    if (deadZone < 0.0f)
        deadZone = 0.0f;
    float const length = core::Sqrt(LengthSquared(value));
    // With a zone of 0 this also catches a centred stick, before the division by its length.
    if (length <= deadZone)
        return Float2();
    // Capped because a stick pushed into a corner can be longer than 1.
    float const factor = core::Min(1.0f, (length - deadZone) / (1.0f - deadZone));
    return value * (factor / length);
}

float ActionRuntime::ApplyResponse(float value, float exponent)
{
    if (value == 0.0f || exponent == 1.0f)
        return value;
    // The sign is taken off first, since a negative base with a fractional exponent has no real
    // power. -0.5 with exponent 2 gives -0.25.
    return Sign(value) * core::Pow(core::Abs(value), exponent);
}

float ActionRuntime::MoveToward(float current, float target, float maxStep)
{
    // Lands exactly on the target instead of overshooting and swinging around it: 0.9 towards 1
    // with a step of 0.4 gives 1.
    if (core::Abs(target - current) <= maxStep)
        return target;
    return target > current ? current + maxStep : current - maxStep;
}

bool ActionRuntime::KeyDown(shell::IKeyboard* keyboard, u32 key, u32 modifiers)
{
    return KeyHeld(keyboard, key, modifiers);
}

namespace
{

void EvaluateDevice(Binding const& binding, detail::ActionDevices const& devices, BindingValue& result)
{
    float const sign = binding.invert ? -1.0f : 1.0f;
    float const scale = binding.scale;
    // Sources without a case here, the touch ones among them, keep this zero, inactive result.
    result = BindingValue();
    switch (binding.source)
    {
    case BindingSource::MouseButton:
        if (shell::IMouse* mouse = devices.mouse;
            mouse != nullptr && mouse->IsButtonDown(static_cast<shell::MouseButton>(binding.code)))
            result = {Float2{sign * scale, 0.0f}, true};
        break;
    case BindingSource::MouseAxis:
        if (shell::IMouse* mouse = devices.mouse)
        {
            float const amount = binding.code == 0   ? mouse->DeltaX()
                                 : binding.code == 1 ? mouse->DeltaY()
                                 : binding.code == 2 ? mouse->ScrollY()
                                                     : 0.0f;
            // Movement leaves the active flag unset, so such an action becomes live only through
            // the press threshold.
            result.value = Float2{sign * scale * amount, 0.0f};
        }
        break;
    case BindingSource::MouseDelta:
        // Invert flips y alone for the two-dimensional sources; x keeps the sign of the scale.
        if (shell::IMouse* mouse = devices.mouse)
            result.value = Float2{scale * mouse->DeltaX(), sign * scale * mouse->DeltaY()};
        break;
    case BindingSource::GamepadButton:
    case BindingSource::GamepadAxis:
    case BindingSource::GamepadStick:
    {
        IInputSourceProvider& source = devices.source;
        i32 const count = source.GamepadCount();
        for (i32 index = 0; index < count; ++index)
        {
            shell::IGamepad* pad = source.Gamepad(index);
            if (!UsesPad(binding, pad, index))
                continue;
            if (binding.source == BindingSource::GamepadButton)
            {
                if (pad->IsButtonDown(static_cast<shell::GamepadButton>(binding.code)))
                    result = {Float2{sign * scale, 0.0f}, true};
            }
            else if (binding.source == BindingSource::GamepadAxis)
            {
                // The dead zone is taken from the raw axis, so its meaning does not change with
                // the binding's scale.
                float const v = ActionRuntime::ApplyDeadZone(pad->Axis(static_cast<shell::GamepadAxis>(binding.code)),
                                                             binding.deadZone) *
                                scale * sign;
                if (core::Abs(v) > core::Abs(result.value.x))
                    result.value = Float2{v, 0.0f};
            }
            else
            {
                bool const left = binding.code == 0;
                Float2 const stick{pad->Axis(left ? shell::GamepadAxis::LeftX : shell::GamepadAxis::RightX),
                                   pad->Axis(left ? shell::GamepadAxis::LeftY : shell::GamepadAxis::RightY)};
                Float2 const shaped = ActionRuntime::ApplyCircularDeadZone(stick, binding.deadZone);
                Float2 const v{scale * shaped.x, sign * scale * shaped.y};
                // Pads compete with their whole vector, so x from one stick is never joined with y
                // from another.
                if (LengthSquared(v) > LengthSquared(result.value))
                    result.value = v;
            }
        }
        break;
    }
    case BindingSource::Keys4:
    {
        shell::IKeyboard* keyboard = devices.keyboard;
        // Asked without modifiers, so holding Shift does not interrupt movement.
        auto down = [keyboard](u32 key) { return KeyHeld(keyboard, key, 0) ? 1.0f : 0.0f; };
        float const x = down(binding.posX) - down(binding.negX);
        float const y = down(binding.posY) - down(binding.negY);
        Float2 v{scale * x, sign * scale * y};
        float const lengthSquared = LengthSquared(v);
        // Only shortens: at scale 1 a diagonal (1, 1) is cut to length 1, and a single key stays
        // (1, 0).
        if (binding.normalize && lengthSquared > 1.0f)
            v = v / core::Sqrt(lengthSquared);
        // Judged by the keys and not the scaled vector: opposite keys cancel and leave it
        // inactive.
        result = {v, x != 0.0f || y != 0.0f};
        break;
    }
    default:
        break;
    }
}

} // namespace

// Reads the devices directly, regardless of the consumption mask. Touch bindings give zeros here,
// because they need an action's state.
BindingValue ActionRuntime::EvaluateBinding(Binding const& binding, IInputSourceProvider& source)
{
    BindingValue result;
    Evaluate(binding, detail::ActionDevices{source, source.Keyboard(), source.Mouse()}, result);
    return result;
}

BindingValue ActionRuntime::EvaluateTouchBinding(Binding const& binding, IInputSourceProvider& source,
                                                 ActionState& state)
{
    shell::ITouch* touch = source.Touch();
    if (touch == nullptr)
    {
        // Without a touch device a running stick ends, so it cannot resume from an old origin.
        state.touchActive = false;
        return {};
    }
    i32 const count = touch->TouchCount();
    if (binding.source == BindingSource::TouchRegion)
    {
        for (i32 index = 0; index < count; ++index)
        {
            shell::TouchPoint point;
            if (touch->GetTouchPoint(index, point) && InRegion(binding, point.x, point.y))
                return {Float2{binding.scale, 0.0f}, true};
        }
        return {};
    }
    if (binding.source != BindingSource::TouchStick)
        return {};

    if (state.touchActive)
    {
        for (i32 index = 0; index < count; ++index)
        {
            shell::TouchPoint point;
            // The finger is followed by its id, because its index may change as other fingers come
            // and go.
            if (!touch->GetTouchPoint(index, point) || point.id != state.touchFinger)
                continue;
            state.touchCurrent = Float2{point.x, point.y};
            float const radius = binding.stickRadius > 0.0f ? binding.stickRadius : kDefaultStickRadius;
            // Offset from the origin in units of the radius: 0.06 at a radius of 0.15 is 0.4,
            // which a dead zone of 0.2 then turns into 0.25.
            Float2 r = (state.touchCurrent - state.touchOrigin) / radius;
            float const length = core::Sqrt(LengthSquared(r));
            // Beyond the radius the stick stays at full deflection in the finger's direction.
            if (length > 1.0f)
                r = r / length;
            Float2 const shaped = ApplyCircularDeadZone(r, binding.deadZone);
            float const sign = binding.invert ? -1.0f : 1.0f;
            return {Float2{binding.scale * shaped.x, sign * binding.scale * shaped.y}, length > binding.deadZone};
        }
        // The finger was not found among the points. The search below may then start a new stick
        // in the same update.
        state.touchActive = false;
    }
    // A finger that goes down in the region starts the stick; it may leave
    // the region afterwards.
    for (i32 index = 0; index < count; ++index)
    {
        shell::TouchPoint point;
        if (touch->GetTouchPoint(index, point) && InRegion(binding, point.x, point.y))
        {
            state.touchActive = true;
            state.touchFinger = point.id;
            // The centre is wherever the finger was found, so this update still reports zero and
            // deflection begins with the next.
            state.touchOrigin = Float2{point.x, point.y};
            state.touchCurrent = state.touchOrigin;
            break;
        }
    }
    return {};
}

} // namespace foundation::input
