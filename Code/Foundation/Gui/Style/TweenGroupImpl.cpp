// Tween timelines: waits, calls, sequences and parallels.
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Gui/Style/TweenGroup.h"
#include "Foundation/Script/ScriptDelegate.h"

namespace foundation::gui
{

namespace
{

// Runs waits, calls and nested actions as timelines that pass unused frame time along.
// TweenGroup::Update turns the frame's nanoseconds into seconds and hands them to Advance, which
// updates the steps and reports what is left once a pass ends. The group then either finishes or
// starts the next pass with that remainder. Start must come before the first Update, since it
// resets the counters and starts the steps. Callbacks may change or release the group while it
// runs, so the loops hold references and read m_done again afterwards.
core::Function<void()> DelegateCall(core::RefPtr<script::IScriptDelegate> handler)
{
    return [handler = std::move(handler)]
    {
        if (handler)
            (void)handler->Invoke(core::Span<core::Variant>());
    };
}
} // namespace

// ---- Waits and calls ----

core::TypeInfo const& TweenWait::StaticType()
{
    // Built on the first call and kept for the life of the program. Asking for the base's type
    // inside the initialiser makes sure the base is built first.
    static core::TypeData const data = []
    {
        core::TypeBuilder<TweenWait> builder("TweenWait", "rtti::gui", &Action::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void TweenWait::Start()
{
    // Cleared on each start, so a wait inside a repeating group waits its full time again.
    m_elapsed = 0.0f;
    m_done = false;
}

void TweenWait::Update(core::Duration elapsed)
{
    if (m_done)
        return;
    // The sum may run past the duration, and GetOverrun reports the excess. A wait of 0.5 fed 0.3
    // and then 0.4 ends at 0.7 with 0.2 left over. A duration of 0 ends on the first update.
    m_elapsed += detail::ActionSeconds(elapsed);
    m_done = m_elapsed >= m_duration;
}

float TweenWait::GetCurrentProgress()
{
    // Answers before the division, which a zero duration would break.
    if (m_duration <= 0.0f)
        return 1.0f;
    f32 const progress = m_elapsed / m_duration;
    return progress < 1.0f ? progress : 1.0f;
}

core::Duration TweenWait::GetTotalTime()
{
    return detail::ActionDuration(m_duration);
}

core::Duration TweenWait::GetOverrun() const
{
    return detail::ActionDuration(m_elapsed > m_duration ? m_elapsed - m_duration : 0.0f);
}

core::TypeInfo const& TweenCall::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TweenCall> builder("TweenCall", "rtti::gui", &Action::StaticType());
        return builder.Build();
    }();
    return data.info;
}

void TweenCall::Start()
{
    m_done = false;
    m_overrun = 0.0f;
}

void TweenCall::Update(core::Duration elapsed)
{
    if (m_done)
        return;
    // The state is complete before the callback runs, so a nested Update returns at once and
    // GetOverrun already has its value.
    m_done = true;
    m_overrun = detail::ActionSeconds(elapsed);
    if (m_call)
        m_call();
}

core::Duration TweenCall::GetOverrun() const
{
    return detail::ActionDuration(m_overrun);
}

// ---- Groups ----

TweenGroup::~TweenGroup() = default;

core::TypeInfo const& TweenGroup::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TweenGroup> builder("TweenGroup", "rtti::gui", &Action::StaticType());
        builder.Method<&TweenGroup::AddScript>("add")
            .Method<&TweenGroup::AddGroupScript>("addGroup")
            .Method<&TweenGroup::WaitScript>("wait")
            .Method<&TweenGroup::CallScript>("call")
            .Method<&TweenGroup::RepeatScript>("repeats")
            .Method<&TweenGroup::OnFinishedScript>("onFinished")
            .Method<&TweenGroup::IsFinished>("isDone");
        return builder.Build();
    }();
    return data.info;
}

TweenGroup& TweenGroup::Add(core::RefPtr<Action> step)
{
    // Dropping null here lets the loops over m_steps call each step without a check.
    if (step)
        m_steps.PushBack(std::move(step));
    return *this;
}

TweenGroup& TweenGroup::Wait(f32 seconds)
{
    m_steps.PushBack(core::RefPtr<Action>(core::MakeRef<TweenWait>(MemoryAllocator(), seconds)));
    return *this;
}

TweenGroup& TweenGroup::Call(core::Function<void()> call)
{
    m_steps.PushBack(core::RefPtr<Action>(core::MakeRef<TweenCall>(MemoryAllocator(), std::move(call))));
    return *this;
}

TweenGroup& TweenGroup::OnFinished(core::Function<void()> callback)
{
    m_onFinished = std::move(callback);
    return *this;
}

core::RefPtr<TweenGroup> TweenGroup::AddScript(core::RefPtr<Tween> tween)
{
    // A null tween becomes a null action, which Add ignores. The returned reference is to this
    // same group, so script calls can be chained.
    return core::RefPtr<TweenGroup>(&Add(core::RefPtr<Action>(tween.Get())));
}

core::RefPtr<TweenGroup> TweenGroup::AddGroupScript(core::RefPtr<TweenGroup> group)
{
    return core::RefPtr<TweenGroup>(&Add(core::RefPtr<Action>(group.Get())));
}

core::RefPtr<TweenGroup> TweenGroup::WaitScript(f32 seconds)
{
    return core::RefPtr<TweenGroup>(&Wait(seconds));
}

core::RefPtr<TweenGroup> TweenGroup::CallScript(core::RefPtr<script::IScriptDelegate> handler)
{
    return core::RefPtr<TweenGroup>(&Call(DelegateCall(std::move(handler))));
}

core::RefPtr<TweenGroup> TweenGroup::RepeatScript(i32 count)
{
    return core::RefPtr<TweenGroup>(&Repeat(count));
}

core::RefPtr<TweenGroup> TweenGroup::OnFinishedScript(core::RefPtr<script::IScriptDelegate> handler)
{
    // The check is needed here because DelegateCall wraps even a null handler in a callable, which
    // would replace the callback set earlier.
    if (handler)
        OnFinished(DelegateCall(std::move(handler)));
    return core::RefPtr<TweenGroup>(this);
}

void TweenGroup::Start()
{
    m_done = false;
    m_passes = 0;
    m_overrun = 0.0f;
    StartRun();
}

// Ends the group without running the finished callback or FireDone. The size is read again on each
// round and the step is held, so a step that alters the list while stopping does not break the
// loop.
void TweenGroup::Stop()
{
    for (usize i = 0; i < m_steps.Size(); ++i)
    {
        core::RefPtr<Action> const step = m_steps[i];
        step->Stop();
    }
    m_done = true;
}

void TweenGroup::Update(core::Duration elapsed)
{
    if (m_done)
        return;
    // Held: a call step or the finished callback may drop the group.
    core::RefPtr<TweenGroup> const self(this);
    f32 t = detail::ActionSeconds(elapsed);
    // Time left after this many passes in one frame is dropped.
    for (int pass = 0; pass < 64; ++pass)
    {
        f32 left = 0.0f;
        // A step may have stopped the group: nothing more, no callback.
        if (!Advance(t, left) || m_done)
            return;
        ++m_passes;
        // Counts of 0 and 1 both end after one pass, 3 ends after three, and a negative count
        // never ends here.
        if (m_repeat >= 0 && m_passes >= static_cast<u32>(m_repeat > 1 ? m_repeat : 1))
        {
            // Done and overrun are set before the callbacks, which may therefore query the group
            // as finished.
            m_done = true;
            m_overrun = left;
            if (m_onFinished)
                m_onFinished();
            FireDone();
            return;
        }
        // The next pass starts even when no time is left, so its steps are ready for the following
        // frame. With a pass of 0.4 and a frame of 1.0, two passes finish and the third begins
        // with about 0.2.
        StartRun();
        if (left <= 0.0f || m_done)
            return;
        t = left;
    }
}

// Asks all steps, including finished ones and ones not yet started, so the answer covers the whole
// timeline.
bool TweenGroup::CanMoveTarget() const
{
    for (core::RefPtr<Action> const& step : m_steps)
        if (step->CanMoveTarget())
            return true;
    return false;
}

core::Duration TweenGroup::GetOverrun() const
{
    return detail::ActionDuration(m_overrun);
}

// ---- Sequences and parallels ----

core::TypeInfo const& TweenSequence::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TweenSequence> builder("TweenSequence", "rtti::gui", &TweenGroup::StaticType());
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

void TweenSequence::StartRun()
{
    // Starts the first step alone; Advance starts each later one when its turn comes.
    m_index = 0;
    if (!m_steps.IsEmpty())
        m_steps[0]->Start();
}

// Feeds the slice to the current step and passes its overrun to the next. With waits of 0.5 and
// 0.2, a frame of 0.6 ends the first and gives the second 0.1, so the pass goes on. An empty
// sequence finishes at once and returns the whole slice.
bool TweenSequence::Advance(f32 seconds, f32& left)
{
    f32 t = seconds;
    // By index with the step held: a call step may add steps or stop the group.
    while (m_index < m_steps.Size())
    {
        core::RefPtr<Action> const step = m_steps[m_index];
        step->Update(detail::ActionDuration(t));
        if (!step->IsDone() || IsStopped())
            return false;
        t = detail::ActionSeconds(step->GetOverrun());
        ++m_index;
        // The size is read again, so a step appended by a call still runs in this pass.
        if (m_index < m_steps.Size())
            m_steps[m_index]->Start();
    }
    left = t;
    return true;
}

bool TweenSequence::IsRunning(Action const& step) const
{
    return m_index < m_steps.Size() && m_steps[m_index].Get() == &step;
}

core::TypeInfo const& TweenParallel::StaticType()
{
    static core::TypeData const data = []
    {
        core::TypeBuilder<TweenParallel> builder("TweenParallel", "rtti::gui", &TweenGroup::StaticType());
        builder.Constructor<>();
        return builder.Build();
    }();
    return data.info;
}

void TweenParallel::StartRun()
{
    for (usize i = 0; i < m_steps.Size(); ++i)
    {
        core::RefPtr<Action> const step = m_steps[i];
        step->Start();
    }
}

bool TweenParallel::Advance(f32 seconds, f32& left)
{
    // The pass ends with its longest step, so the smallest overrun is what remains. Waits of 0.3
    // and 0.8 in a frame of 1.0 leave 0.7 and 0.2, and 0.2 is passed on.
    f32 smallest = seconds;
    bool all = true;
    // The steps the pass began with; ones added meanwhile start next pass.
    usize const count = m_steps.Size();
    for (usize i = 0; i < count && !IsStopped(); ++i)
    {
        core::RefPtr<Action> const step = m_steps[i];
        // Steps that ended in an earlier frame are not updated again and do not affect the
        // remainder.
        if (step->IsDone())
            continue;
        step->Update(detail::ActionDuration(seconds));
        if (!step->IsDone())
        {
            all = false;
            continue;
        }
        f32 const overrun = detail::ActionSeconds(step->GetOverrun());
        if (overrun < smallest)
            smallest = overrun;
    }
    left = smallest;
    // This can be true after a stop cut the loop short; Update tests m_done as well, so that does
    // not count as a finished pass.
    return all;
}

bool TweenParallel::IsRunning(Action const& step) const
{
    // Matches by address among the direct steps; an action that is not one of them is reported as
    // not running.
    for (core::RefPtr<Action> const& held : m_steps)
        if (held.Get() == &step)
            return !held->IsDone();
    return false;
}

} // namespace foundation::gui
