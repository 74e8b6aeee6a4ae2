#pragma once
// Timelines of actions: steps run one after another (sequence) or together
// (parallel), with waits and calls, repeated as a whole. Each finishing
// step hands the time it ran past its end to the next in the same frame.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Gui/Style/Tween.h"

namespace foundation::gui
{

class TweenWait : public Action
{
public:
    // A non-finite duration counts as 0.
    explicit TweenWait(f32 seconds) : m_duration(seconds > 0.0f && seconds < 3.0e38f ? seconds : 0.0f) {}
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Start() override;
    void Stop() override { m_done = true; }
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_done; }
    float GetCurrentProgress() override;
    core::Duration GetTotalTime() override;
    bool CanMoveTarget() const override { return false; }
    core::Duration GetOverrun() const override;

private:
    f32 m_duration = 0.0f;
    f32 m_elapsed = 0.0f;
    bool m_done = false;
};

class TweenCall : public Action
{
public:
    explicit TweenCall(core::Function<void()> call) : m_call(std::move(call)) {}
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    void Start() override;
    void Stop() override { m_done = true; }
    // Takes no time: the whole slice passes on.
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_done; }
    float GetCurrentProgress() override { return m_done ? 1.0f : 0.0f; }
    core::Duration GetTotalTime() override { return 0; }
    bool CanMoveTarget() const override { return false; }
    core::Duration GetOverrun() const override;

private:
    core::Function<void()> m_call;
    f32 m_overrun = 0.0f;
    bool m_done = false;
};

class TweenGroup : public Action
{
public:
    ~TweenGroup() override;
    // "TweenGroup" in "rtti::gui", base Action.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }

    // Null is ignored.
    TweenGroup& Add(core::RefPtr<Action> step);
    TweenGroup& Wait(f32 seconds);
    TweenGroup& Call(core::Function<void()> call);
    // Negative repeats forever; 0 runs once.
    TweenGroup& Repeat(i32 count)
    {
        m_repeat = count;
        return *this;
    }
    TweenGroup& OnFinished(core::Function<void()> callback);
    usize StepCount() const { return m_steps.Size(); }
    u32 PassCount() const { return m_passes; }
    Action* StepAt(usize index) const { return index < m_steps.Size() ? m_steps[index].Get() : nullptr; }

    core::RefPtr<TweenGroup> AddScript(core::RefPtr<Tween> tween);
    core::RefPtr<TweenGroup> AddGroupScript(core::RefPtr<TweenGroup> group);
    core::RefPtr<TweenGroup> WaitScript(f32 seconds);
    // A null delegate still adds a step, which does nothing.
    core::RefPtr<TweenGroup> CallScript(core::RefPtr<script::IScriptDelegate> handler);
    core::RefPtr<TweenGroup> RepeatScript(i32 count);
    core::RefPtr<TweenGroup> OnFinishedScript(core::RefPtr<script::IScriptDelegate> handler);
    bool IsFinished() { return IsDone(); }

    void Start() override;
    void Stop() override;
    void Update(core::Duration elapsed) override;
    bool IsDone() override { return m_done; }
    float GetCurrentProgress() override { return 0.0f; }
    core::Duration GetTotalTime() override { return 0; }
    bool CanMoveTarget() const override;
    core::Duration GetOverrun() const override;

    virtual void StartRun() = 0;
    // True when the pass has finished; `left` gets the seconds left over.
    virtual bool Advance(f32 seconds, f32& left) = 0;
    virtual bool IsRunning(Action const& step) const = 0;

protected:
    // Stopped (or finished) while a step ran.
    bool IsStopped() const { return m_done; }

    core::Array<core::RefPtr<Action>> m_steps;

private:
    i32 m_repeat = 1;
    u32 m_passes = 0;
    f32 m_overrun = 0.0f;
    bool m_done = false;
    core::Function<void()> m_onFinished;
};

class TweenSequence : public TweenGroup
{
public:
    // "TweenSequence" in "rtti::gui", base TweenGroup; scripts construct it.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void StartRun() override;
    bool Advance(f32 seconds, f32& left) override;
    bool IsRunning(Action const& step) const override;

private:
    u64 m_index = 0;
};

class TweenParallel : public TweenGroup
{
public:
    // "TweenParallel" in "rtti::gui", base TweenGroup; scripts construct it.
    static core::TypeInfo const& StaticType();
    core::TypeInfo const& GetType() const override { return StaticType(); }
    void StartRun() override;
    bool Advance(f32 seconds, f32& left) override;
    bool IsRunning(Action const& step) const override;
};

} // namespace foundation::gui
