// Tweens: configuration, cycle timing and springs.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Tween.h"
#include "Foundation/Script/ScriptDelegate.h"

#include <atomic>
#include <cmath>

namespace foundation::gui
{

// Turns elapsed time into a progress value from 0 to 1, either over timed cycles or by simulating
// a damped spring. The chained setters only store configuration, and the script variants forward
// to them and return a counted reference to the same tween. Start() clears the run state, then
// each Update() adds a frame's time, waits out the delay and writes the progress. A run that
// reaches its end passes through Finish(), which notifies; Cancel() stops it without that.
u64 NextTweenOwner()
{
    static std::atomic<u64> next{1};
    // Relaxed order is enough: the numbers only have to differ, and no other memory is published
    // through them.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Tween::Tween(String property, String target, f32 duration, Easing easing)
    : m_property(std::move(property)), m_target(std::move(target)), m_duration(duration > 0.0f ? duration : 0.0f),
      m_easing(easing), m_owner(NextTweenOwner())
{
}

Tween::~Tween() = default;

core::TypeInfo const& Tween::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<Tween> builder("Tween", "rtti::gui", &Action::StaticType());
        // Scripts bind to these strings, and some differ from the C++ names ("repeats", "isDone").
        // The chained calls register the variants that return a RefPtr.
        builder.Method<&Tween::FromScript>("from")
            .Method<&Tween::DelayScript>("delay")
            .Method<&Tween::RepeatScript>("repeats")
            .Method<&Tween::PingPongScript>("pingPong")
            .Method<&Tween::EaseScript>("ease")
            .Method<&Tween::WholeScript>("whole")
            .Method<&Tween::SpringScript>("spring")
            .Method<&Tween::OnFinishedScript>("onFinished")
            .Method<&Tween::Retarget>("retarget")
            .Method<&Tween::Cancel>("cancel")
            .Method<&Tween::IsFinished>("isDone");
        return builder.Build();
    }();
    return data.info;
}

Tween& Tween::From(StringView text)
{
    m_fromText = String(text);
    m_hasFrom = true;
    return *this;
}

Tween& Tween::Delay(f32 seconds)
{
    m_delay = seconds > 0.0f ? seconds : 0.0f;
    return *this;
}

Tween& Tween::Repeat(i32 count)
{
    // Stored unchecked: 0 and 1 both play once, and a negative count makes a timed tween with a
    // positive duration repeat without end.
    m_repeat = count;
    return *this;
}

Tween& Tween::PingPong(bool on)
{
    m_pingPong = on;
    return *this;
}

Tween& Tween::Ease(Easing const& easing)
{
    m_easing = easing;
    return *this;
}

Tween& Tween::Whole(bool on)
{
    m_whole = on;
    return *this;
}

Tween& Tween::Spring(f32 stiffness, f32 damping, f32 mass)
{
    m_spring = true;
    // Written so that NaN lands on the floor too.
    m_stiffness = stiffness > 0.0f ? stiffness : 0.0f;
    m_damping = damping > 0.0f ? damping : 0.0f;
    // The mass divides in StepSpring(), so it must stay above zero.
    m_mass = mass > 0.0001f ? mass : 0.0001f;
    return *this;
}

Tween& Tween::OnFinished(core::Function<void()> callback)
{
    m_onFinished = std::move(callback);
    return *this;
}

core::RefPtr<Tween> Tween::FromScript(StringView text)
{
    return core::RefPtr<Tween>(&From(text));
}

core::RefPtr<Tween> Tween::DelayScript(f32 seconds)
{
    return core::RefPtr<Tween>(&Delay(seconds));
}

core::RefPtr<Tween> Tween::RepeatScript(i32 count)
{
    return core::RefPtr<Tween>(&Repeat(count));
}

core::RefPtr<Tween> Tween::PingPongScript(bool on)
{
    return core::RefPtr<Tween>(&PingPong(on));
}

core::RefPtr<Tween> Tween::EaseScript(StringView name)
{
    // An unknown name yields a default Easing, which also replaces one set earlier.
    Optional<Easing> const parsed = ParseEasing(name);
    return core::RefPtr<Tween>(&Ease(parsed ? *parsed : Easing()));
}

core::RefPtr<Tween> Tween::WholeScript(bool on)
{
    return core::RefPtr<Tween>(&Whole(on));
}

core::RefPtr<Tween> Tween::SpringScript(f32 stiffness, f32 damping, f32 mass)
{
    return core::RefPtr<Tween>(&Spring(stiffness, damping, mass));
}

core::RefPtr<Tween> Tween::OnFinishedScript(core::RefPtr<script::IScriptDelegate> handler)
{
    // A null handler leaves an earlier callback in place.
    if (handler)
        OnFinished([handler = std::move(handler)] { (void)handler->Invoke(core::Span<core::Variant>()); });
    return core::RefPtr<Tween>(this);
}

void Tween::Retarget(StringView text)
{
    m_target = String(text);
}

void Tween::Cancel()
{
    m_done = true;
}

void Tween::Start()
{
    m_elapsed = 0.0f;
    m_overrun = 0.0f;
    m_done = false;
    m_springPos = 0.0f;
    m_springVel = 0.0f;
    m_progress = 0.0f;
}

void Tween::Finish()
{
    // Set before the callback, so that a Start() made inside it is not overwritten afterwards.
    m_done = true;
    if (m_onFinished)
        m_onFinished();
    FireDone();
}

// Semi-implicit Euler in steps of at most 1/240 s: the new velocity moves
// the position.
void Tween::StepSpring(f32 seconds)
{
    f32 left = seconds;
    while (left > 0.0f)
    {
        // The last step takes the remainder: 0.01 s runs as two steps of 1/240 s and one of about
        // 0.0017 s.
        f32 const d = left < 1.0f / 240.0f ? left : 1.0f / 240.0f;
        f32 const a = (-m_stiffness * (m_springPos - 1.0f) - m_damping * m_springVel) / m_mass;
        m_springVel += a * d;
        m_springPos += m_springVel * d;
        left -= d;
    }
}

void Tween::Update(core::Duration elapsed)
{
    if (m_done)
        return;
    f32 const s = detail::ActionSeconds(elapsed);
    m_elapsed += s;
    f32 const t = m_elapsed - m_delay;
    if (t < 0.0f)
        return;
    if (m_spring)
    {
        // In the frame where the delay ends, only the part after it moves the spring: with t =
        // 0.02 and s = 0.03 it steps 0.02 s.
        StepSpring(s < t ? s : t);
        // Both tests are needed, since an oscillating spring also passes 1 at speed.
        if (std::fabs(1.0f - m_springPos) < 0.001f && std::fabs(m_springVel) < 0.001f)
        {
            m_springPos = 1.0f;
            m_progress = 1.0f;
            Finish();
            return;
        }
        // Only the reported progress is clamped; m_springPos keeps its overshoot, which pulls the
        // spring back.
        m_progress = m_springPos < 0.0f ? 0.0f : (m_springPos > 1.0f ? 1.0f : m_springPos);
        return;
    }
    i32 const cycles = m_repeat > 1 ? m_repeat : 1;
    bool finished = false;
    f32 cycle = 0.0f;
    f32 p = 0.0f;
    if (m_duration <= 0.0f)
    {
        finished = true;
        cycle = static_cast<f32>(cycles - 1);
        p = 1.0f;
        m_overrun = t;
    }
    else
    {
        f32 const q = t / m_duration;
        // With duration 0.5, three cycles and t = 1.6, q is 3.2: the tween ends in cycle 2 at p =
        // 1 with 0.1 s overrun.
        if (m_repeat >= 0 && q >= static_cast<f32>(cycles))
        {
            finished = true;
            cycle = static_cast<f32>(cycles - 1);
            p = 1.0f;
            m_overrun = t - m_duration * static_cast<f32>(cycles);
        }
        else
        {
            cycle = std::floor(q);
            p = q - cycle;
        }
    }
    // Odd cycles run backwards, so a ping-pong of two cycles ends at progress 0.
    bool const backwards = m_pingPong && std::fmod(cycle, 2.0f) == 1.0f;
    m_progress = backwards ? 1.0f - p : p;
    if (finished)
        Finish();
}

core::Duration Tween::GetTotalTime()
{
    // An endless repeat counts as one cycle here.
    f32 const cycles = static_cast<f32>(m_repeat > 1 ? m_repeat : 1);
    return detail::ActionDuration(cycles * m_duration + m_delay);
}

core::Duration Tween::GetOverrun() const
{
    return detail::ActionDuration(m_overrun);
}

} // namespace foundation::gui
