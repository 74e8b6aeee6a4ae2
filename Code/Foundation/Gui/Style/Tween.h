#pragma once
// A timed change of one named value towards a target given as text, over
// a duration with an easing curve or as a damped spring; configured by
// chained setters, natively or from scripts.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/TypedCall.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Gui/Nodes/Action.h"
#include "Foundation/Gui/Style/Easing.h"

namespace foundation::core
{
struct PropertyInfo;
}

namespace foundation::script
{
class IScriptDelegate;
}

namespace foundation::gui
{

class DataModel;
class ResolvedStyle;
class UINode;
struct StyleInterpolationContext;
struct StyleValue;

class Tween : public Action
{
public:
    Tween(String property, String target, f32 duration, Easing easing);
    ~Tween() override;

    // "Tween" in "rtti::gui", base Action; scripts get tweens from nodes.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    Tween& From(StringView text);
    Tween& Delay(f32 seconds);
    // Negative repeats forever; 0 runs once.
    Tween& Repeat(i32 count);
    Tween& PingPong(bool on);
    Tween& Ease(Easing const& easing);
    // Numbers written to data are rounded, halves away from zero.
    Tween& Whole(bool on);
    // Stiffness and damping at least 0, mass at least 0.0001.
    Tween& Spring(f32 stiffness, f32 damping, f32 mass);
    Tween& OnFinished(core::Function<void()> callback);
    // Moves the model's field named by the property instead of a node's value.
    Tween& TargetData(core::RefPtr<DataModel> model);
    static core::RefPtr<Tween> Self(Tween& tween) { return core::RefPtr<Tween>(&tween); }

    core::RefPtr<Tween> FromScript(StringView text);
    core::RefPtr<Tween> DelayScript(f32 seconds);
    core::RefPtr<Tween> RepeatScript(i32 count);
    core::RefPtr<Tween> PingPongScript(bool on);
    // A name that does not parse gives the default curve.
    core::RefPtr<Tween> EaseScript(StringView name);
    core::RefPtr<Tween> WholeScript(bool on);
    core::RefPtr<Tween> SpringScript(f32 stiffness, f32 damping, f32 mass);
    // A null delegate leaves the callback as it was.
    core::RefPtr<Tween> OnFinishedScript(core::RefPtr<script::IScriptDelegate> handler);

    // A running tween goes on from where it is towards the new target.
    void Retarget(StringView text);
    // Ends silently and takes back what it animated: the field's claim or the
    // node's motion value of the property.
    void Cancel();
    // Another tween of the same node and property started: ends silently.
    void Replace() { m_done = true; }
    bool IsFinished() { return IsDone(); }

    void Start() override;
    void Stop() override { m_done = true; }
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_done; }
    float GetCurrentProgress() override { return m_progress; }
    // A forever-repeating tween reports one cycle.
    core::Duration GetTotalTime() override;
    // Paint-only motion lets the manager keep off-screen invalidation quiet.
    bool CanMoveTarget() const override;
    core::Duration GetOverrun() const override;
    void OnTargetChange() override;

    bool MovesData() const { return static_cast<bool>(m_dataModel); }
    bool MovesStyle() const { return m_binding == 1; }
    u8 GetBinding() const { return m_binding; }

    StringView GetProperty() const { return m_property; }
    StringView GetTargetText() const { return m_target; }
    StringView GetFromText() const { return m_fromText; }
    bool HasFrom() const { return m_hasFrom; }
    f32 GetDelay() const { return m_delay; }
    i32 GetRepeat() const { return m_repeat; }
    bool IsPingPong() const { return m_pingPong; }
    Easing const& GetEasing() const { return m_easing; }
    bool IsWhole() const { return m_whole; }
    bool IsSpring() const { return m_spring; }
    f32 GetStiffness() const { return m_stiffness; }
    f32 GetDamping() const { return m_damping; }
    f32 GetMass() const { return m_mass; }
    u64 GetOwner() const { return m_owner; }

    // a + (b - a)·t for numbers (int32 rounded and saturated), per channel for
    // colours and pairs; other pairs switch at 0.5.
    static core::Variant Mix(core::Variant const& a, core::Variant const& b, f32 t);
    static f32 Distance(core::Variant const& a, core::Variant const& b);
    static f32 Distance(StyleValue const& a, StyleValue const& b);
    // The reflected property matched by its first "css" name, else its own
    // name; the node's type first, then its bases.
    static core::PropertyInfo const* FindReflected(Node const& node, StringView name);
    // Code set the style slot of that name on the node.
    static bool PinnedByCode(Node const& node, StringView name);

private:
    void Finish();
    void StepSpring(f32 seconds);
    bool Bind(Node& node);
    bool BindData();
    void Write(Node* node, f32 eased);
    // Write's path for float ends and a typed setter (m_floatWrite).
    inline void WriteFloat(Node& node, f32 eased);
    void CarrySpeed(f32 oldDistance, f32 newDistance);
    // Called whenever the ends change.
    void NoteEnds();
    // The easing at x; a Bézier solve starts from the last frame's parameter.
    f32 Eased(f32 x);
    // The tween aims at a node (it may be gone since).
    bool HasNodeTarget() const { return Action::m_target != nullptr || m_weakTarget.resolve != nullptr; }

    // What every step reads comes first; text and callbacks last.
    bool m_done = false;
    // 0 unbound, 1 style motion, 2 reflected property, 3 data field.
    u8 m_binding = 0;
    bool m_spring = false;
    bool m_pingPong = false;
    bool m_hasFrom = false;
    bool m_whole = false;
    bool m_movesTarget = true;
    // Mirrors m_dataModel, which lies lines away.
    bool m_movesData = false;
    i32 m_repeat = 1;
    f32 m_duration = 0.0f;
    f32 m_delay = 0.0f;
    // Nanoseconds, summed as the frames hand them over: summed as float
    // seconds, the rounding ended a tween due on a frame one frame later.
    core::Duration m_elapsed = 0;
    f32 m_overrun = 0.0f;
    f32 m_progress = 0.0f;
    // The Bézier parameter of the last eased step; negative before any.
    f32 m_solvedT = -1.0f;
    // The ends when both are single floats (m_floatEnds), read without the
    // variants, which span three lines of their own.
    f32 m_fromFloat = 0.0f;
    f32 m_toFloat = 0.0f;
    bool m_floatEnds = false;
    Easing m_easing;
    core::PropertyInfo const* m_reflected = nullptr;
    // The reflected setter's typed form when it takes exactly an f32 and may
    // be written: float ends then go to it without a Variant.
    core::PropertyWriteFunction m_floatWrite = nullptr;
    core::Variant m_fromValue;
    core::Variant m_toValue;
    core::RefPtr<DataModel> m_dataModel;
    core::TypeInfo const* m_dataType = nullptr;
    f32 m_stiffness = 170.0f;
    f32 m_damping = 26.0f;
    f32 m_mass = 1.0f;
    f32 m_springPos = 0.0f;
    f32 m_springVel = 0.0f;
    u64 m_owner = 0;
    // The node last counted as this tween's target; compared, never used.
    Node const* m_aimedAt = nullptr;
    String m_property;
    String m_target;
    String m_fromText;
    core::Function<void()> m_onFinished;
};

// The identity of the next tween: a process-wide count from 1.
u64 NextTweenOwner();

// Every other running tween of the same target node and property, inside
// running groups too, is replaced; nothing without a target node.
void ReplaceOthersOf(Tween& tween);

// Lays the node's motion values over its computed style, recording on each
// what was shown.
void OverlayMotion(UINode& node, ResolvedStyle& style, StyleInterpolationContext const* context);

namespace detail
{
// Timelines count in single-precision seconds; actions take nanoseconds.
inline f32 ActionSeconds(core::Duration elapsed)
{
    return static_cast<f32>(static_cast<f64>(elapsed) / 1e9);
}
// A clock's whole sum in seconds, rounded once.
inline f64 ActionClockSeconds(core::Duration clock)
{
    return static_cast<f64>(clock) / 1e9;
}
// Clocks sum frame times in nanoseconds, exactly; saturates.
inline core::Duration AddActionTime(core::Duration clock, core::Duration elapsed)
{
    core::Duration sum = 0;
    if (__builtin_add_overflow(clock, elapsed, &sum))
        return elapsed > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}
// Saturates: overshooting springs and huge or infinite sums stay in range,
// NaN is 0.
inline core::Duration ActionDuration(f32 seconds)
{
    f64 const ns = static_cast<f64>(seconds) * 1e9;
    if (!(ns == ns))
        return 0;
    if (ns >= 9.2e18)
        return static_cast<core::Duration>(9200000000000000000LL);
    if (ns <= -9.2e18)
        return static_cast<core::Duration>(-9200000000000000000LL);
    return static_cast<core::Duration>(ns);
}
// The running tweens inside an action: groups are entered through the steps
// they report running; done actions are skipped whole.
void VisitRunningTweens(Action& action, core::Function<void(Tween&)> const& visit);
} // namespace detail

} // namespace foundation::gui
