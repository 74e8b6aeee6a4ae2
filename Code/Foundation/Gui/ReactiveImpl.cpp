// Dependency tracking, effects and their scheduler, the mutation queue.
#include "Foundation/Gui/MutationQueue.h"
#include "Foundation/Gui/Reactive.h"

namespace foundation::gui
{

namespace
{
// Takes out one match at most, which is enough because Track never enters a pair twice.
template <class T>
bool RemoveFirst(core::Array<T>& array, T value)
{
    for (usize i = 0; i < array.Size(); ++i)
    {
        if (array[i] == value)
        {
            array.RemoveAt(i);
            return true;
        }
    }
    return false;
}

template <class T>
bool ContainsValue(core::Array<T> const& array, T value)
{
    for (usize i = 0; i < array.Size(); ++i)
    {
        if (array[i] == value)
            return true;
    }
    return false;
}
} // namespace

Observer*& CurrentObserverSlot()
{
    thread_local Observer* current = nullptr;
    return current;
}

// ---- Observable ----

Observable::~Observable()
{
    // The observers live on, so they must forget this address before ClearSources next walks their
    // sources.
    for (Observer* observer : m_observers)
        RemoveFirst<Observable const*>(observer->m_sources, this);
}

void Observable::Track() const
{
    Observer* observer = CurrentObserverSlot();
    // A read outside any evaluation records nothing, and a repeated read within one is recorded
    // once.
    if (observer == nullptr || ContainsValue<Observable const*>(observer->m_sources, this))
        return;
    observer->m_sources.PushBack(this);
    m_observers.PushBack(observer);
}

void Observable::Notify() const
{
    usize const count = m_observers.Size();
    if (count == 0)
        return;
    // Invalidate can run a body at once, and its ClearSources and Track calls change m_observers,
    // so the loop walks a copy.
    core::Array<Observer*> snapshot(m_observers.GetAllocator());
    snapshot.Reserve(count);
    for (Observer* observer : m_observers)
        snapshot.PushBack(observer);
    u32 const removals = m_removals;
    for (Observer* observer : snapshot)
    {
        // A body run earlier in this loop may have destroyed a later observer;
        // only a removal since the snapshot makes the search necessary.
        if (m_removals == removals || ContainsValue(m_observers, observer))
            observer->Invalidate();
    }
}

// ---- Observer ----

Observer::~Observer()
{
    ClearSources();
}

void Observer::ClearSources()
{
    for (Observable const* source : m_sources)
    {
        RemoveFirst(source->m_observers, this);
        // Tells a Notify in progress on this source that its snapshot may hold a dead observer. An
        // ordinary re-run counts too.
        ++source->m_removals;
    }
    m_sources.Clear();
}

void Observer::Evaluate(core::Function<void()>& fn)
{
    // Sources are collected afresh on each evaluation, so a value read only in a branch no longer
    // taken stops triggering this observer.
    ClearSources();
    Scope scope(this);
    fn();
}

// ---- Effect ----

Effect::Effect(core::Function<void()> body, core::Function<EffectScheduler*()> scheduler)
    : m_body(std::move(body)), m_scheduler(std::move(scheduler))
{
    // The first run is immediate, without the scheduler, and records the first sources.
    Run();
}

Effect::~Effect()
{
    if (m_queuedIn != nullptr)
    {
        RemoveFirst<Effect*>(m_queuedIn->m_pending, this);
        for (Effect*& entry : m_queuedIn->m_running)
        {
            // Drain is walking m_running by index, so the entry is blanked rather than removed.
            if (entry == this)
                entry = nullptr;
        }
    }
    m_scheduler = nullptr;
    m_body = nullptr;
    ClearSources();
}

void Effect::Invalidate()
{
    if (m_running)
    {
        m_rerun = true;
        return;
    }
    // Several changes before the next Drain lead to one queued run.
    if (m_queuedIn != nullptr)
        return;
    EffectScheduler* scheduler = m_scheduler ? m_scheduler() : nullptr;
    if (scheduler != nullptr)
    {
        m_queuedIn = scheduler;
        scheduler->m_pending.PushBack(this);
        return;
    }
    Run();
}

void Effect::Run()
{
    // Cleared before the body, so that a change after this run can queue the effect again.
    m_queuedIn = nullptr;
    if (m_running)
    {
        m_rerun = true;
        return;
    }
    m_running = true;
    m_rerun = false;
    ++m_runCount;
    Evaluate(m_body);
    // A body that keeps changing what it reads stops after 16 evaluations in all: the one above
    // and up to 15 here.
    for (u32 evaluations = 1; m_rerun && evaluations < 16; ++evaluations)
    {
        m_rerun = false;
        ++m_runCount;
        Evaluate(m_body);
    }
    m_running = false;
}

// ---- Scheduler ----

EffectScheduler::~EffectScheduler()
{
    // Effects that outlive the scheduler must not point back into it.
    for (Effect* effect : m_pending)
        effect->m_queuedIn = nullptr;
}

u32 EffectScheduler::Drain()
{
    u32 runs = 0;
    for (u32 pass = 0; pass < kMaxPasses && m_pending.Size() != 0; ++pass)
    {
        m_running.Destroy();
        m_running = std::move(m_pending);
        // Effects invalidated during this pass collect here and run in the next one; what is left
        // after kMaxPasses waits for the next Drain.
        m_pending = core::Array<Effect*>(m_running.GetAllocator());
        for (usize i = 0; i < m_running.Size(); ++i)
        {
            Effect* effect = m_running[i];
            // Null means destroyed during the pass; another m_queuedIn means it has already run or
            // was queued elsewhere.
            if (effect == nullptr || effect->m_queuedIn != this)
                continue;
            effect->Run();
            ++runs;
        }
        m_running.Clear();
    }
    return runs;
}

// ---- Mutation queue ----

void MutationQueue::Drain()
{
    // Functions queued while these run go into the new m_pending and wait for the next Drain.
    core::Array<core::Function<void()>> running = std::move(m_pending);
    m_pending = core::Array<core::Function<void()>>();
    for (usize i = 0; i < running.Size(); ++i)
        running[i]();
}

} // namespace foundation::gui
