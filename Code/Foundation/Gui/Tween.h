#pragma once
// A timed change of one named value towards a target given as text, over
// a duration with an easing curve or as a damped spring; configured by
// chained setters, natively or from scripts.
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Action.h"
#include "Foundation/Gui/Easing.h"

namespace foundation::script
{
class IScriptDelegate;
}

namespace foundation::gui
{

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
    // Stops where it is, silently.
    void Cancel();
    bool IsFinished() { return IsDone(); }

    void Start() override;
    void Stop() override { m_done = true; }
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_done; }
    float GetCurrentProgress() override { return m_progress; }
    core::Duration GetTotalTime() override;
    core::Duration GetOverrun() const override;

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

private:
    void Finish();
    void StepSpring(f32 seconds);

    String m_property;
    String m_target;
    String m_fromText;
    bool m_hasFrom = false;
    f32 m_duration = 0.0f;
    f32 m_delay = 0.0f;
    i32 m_repeat = 1;
    bool m_pingPong = false;
    Easing m_easing;
    core::Function<void()> m_onFinished;
    bool m_spring = false;
    f32 m_stiffness = 170.0f;
    f32 m_damping = 26.0f;
    f32 m_mass = 1.0f;
    f32 m_springPos = 0.0f;
    f32 m_springVel = 0.0f;
    bool m_whole = false;
    u64 m_owner = 0;
    f32 m_elapsed = 0.0f;
    f32 m_overrun = 0.0f;
    f32 m_progress = 0.0f;
    bool m_done = false;
};

// The identity of the next tween: a process-wide count from 1.
u64 NextTweenOwner();

namespace detail
{
// Timelines count in single-precision seconds; actions take nanoseconds.
inline f32 ActionSeconds(core::Duration elapsed)
{
    return static_cast<f32>(static_cast<f64>(elapsed) / 1e9);
}
inline core::Duration ActionDuration(f32 seconds)
{
    return static_cast<core::Duration>(static_cast<f64>(seconds) * 1e9);
}
} // namespace detail

} // namespace foundation::gui
