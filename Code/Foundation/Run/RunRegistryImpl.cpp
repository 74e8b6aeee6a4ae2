#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"

namespace foundation::run
{

RunRegistry::RunRegistry(core::IAllocator& allocator)
    : m_allocator(allocator), m_runs(allocator), m_listeners(allocator)
{
}

RunRegistry::~RunRegistry()
{
    for (RunBase* run : m_runs)
        if (run->LifecycleListener() == this)
            run->SetLifecycleListener(nullptr);
}

template <class Ended, class Fn>
void RunRegistry::Notify(Ended const& ended, Fn const& notify)
{
    core::Array<IRunListener*> listeners(m_listeners);
    for (IRunListener* listener : listeners)
    {
        if (ended())
            return;
        // One unsubscribed by an earlier callback may already be gone.
        if (IsSubscribed(listener))
            notify(*listener);
    }
}

template <class Fn>
void RunRegistry::NotifyAbout(IRun& run, Fn const& notify)
{
    // Destroyed by an earlier listener: everyone has been told so, and the
    // run may be gone; the rest must not hear of it again.
    bool const registered = IsRegistered(&run);
    Notify([&] { return registered && !IsRegistered(&run); }, notify);
}

bool RunRegistry::IsRegistered(IRun const* run) const noexcept
{
    for (RunBase* known : m_runs)
        if (static_cast<IRun const*>(known) == run)
            return true;
    return false;
}

bool RunRegistry::IsSubscribed(IRunListener const* listener) const noexcept
{
    for (IRunListener* known : m_listeners)
        if (known == listener)
            return true;
    return false;
}

void RunRegistry::Add(RunBase& run)
{
    if (IsRegistered(&run))
        return;
    m_runs.PushBack(&run);
    run.SetLifecycleListener(this);
    NotifyAbout(run, [&](IRunListener& listener) { listener.OnRunCreated(run); });
    if (!IsRegistered(&run))
        return;
    if (run.State() == RunState::Running || run.State() == RunState::Paused)
        NotifyAbout(run, [&](IRunListener& listener) { listener.OnRunStarted(run); });
}

void RunRegistry::ForEachRun(core::Function<void(IRun&)> const& function)
{
    core::Array<RunBase*> runs(m_runs);
    for (RunBase* run : runs)
        // One destroyed by an earlier call has left the list and its memory.
        if (IsRegistered(run))
            function(*run);
}

IRun* RunRegistry::Find(u64 id)
{
    for (RunBase* run : m_runs)
        if (run->Id() == id)
            return run;
    return nullptr;
}

void RunRegistry::SetFocused(IRun* run)
{
    if (run == m_focused)
        return;
    m_focused = run;
    // Focus moved on from inside this notice: the listeners not reached yet
    // have heard of the newer focus already, this one is stale.
    Notify([&] { return m_focused != run; }, [&](IRunListener& listener) { listener.OnFocusChanged(run); });
}

void RunRegistry::Subscribe(IRunListener& listener)
{
    if (IsSubscribed(&listener))
        return;
    m_listeners.PushBack(&listener);
}

void RunRegistry::Unsubscribe(IRunListener& listener)
{
    for (usize i = 0; i < m_listeners.Size(); ++i)
    {
        if (m_listeners[i] == &listener)
        {
            m_listeners.RemoveAt(i);
            return;
        }
    }
}

void RunRegistry::OnRunStarted(IRun& run)
{
    NotifyAbout(run, [&](IRunListener& listener) { listener.OnRunStarted(run); });
}

void RunRegistry::OnRunPaused(IRun& run, bool paused)
{
    NotifyAbout(run, [&](IRunListener& listener) { listener.OnRunPaused(run, paused); });
}

void RunRegistry::OnRunStopping(IRun& run)
{
    NotifyAbout(run, [&](IRunListener& listener) { listener.OnRunStopping(run); });
}

void RunRegistry::OnRunDestroyed(IRun& run)
{
    if (m_focused == &run)
        SetFocused(nullptr);
    Notify([] { return false; }, [&](IRunListener& listener) { listener.OnRunDestroyed(run); });
    for (usize i = 0; i < m_runs.Size(); ++i)
    {
        if (m_runs[i] == &run)
        {
            m_runs.RemoveAt(i);
            break;
        }
    }
    // A listener gave it focus again while it was being destroyed.
    if (m_focused == &run)
        SetFocused(nullptr);
}

} // namespace foundation::run
