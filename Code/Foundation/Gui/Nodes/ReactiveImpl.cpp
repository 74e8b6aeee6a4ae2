// Dependency tracking, effects and their scheduler, the mutation queue.
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <utility>

namespace foundation::gui
{

namespace
{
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
    // Every tracked read asks for it: initial-exec reaches it without the
    // resolver call a shared library's thread-local costs otherwise.
    constinit thread_local Observer* current [[gnu::tls_model("initial-exec")]] = nullptr;
    return current;
}

// ---- Observable ----

Observable::~Observable()
{
    for (Observer* observer : m_observers)
    {
        if (observer == nullptr)
            continue;
        if (observer->m_firstSource == this)
            observer->m_firstSource = nullptr;
        else
            RemoveFirst<Observable const*>(observer->m_sources, this);
    }
}

void Observable::Track() const
{
    Observer* observer = CurrentObserverSlot();
    if (observer == nullptr || observer->HasSource(this))
        return;
    if (observer->m_firstSource == nullptr)
        observer->m_firstSource = this;
    else
        observer->m_sources.PushBack(this);
    m_observers.PushBack(observer);
}

void Observable::Unsubscribe(Observer* observer) const
{
    // Entries are cleared in place and compacted later, keeping the order:
    // effects re-running in list order leave the front one by one, and
    // shifting the whole list for each of them made a drain quadratic.
    for (usize i = m_firstLive; i < m_observers.Size(); ++i)
    {
        if (m_observers[i] != observer)
            continue;
        m_observers[i] = nullptr;
        ++m_cleared;
        ++m_removals;
        while (m_firstLive < m_observers.Size() && m_observers[m_firstLive] == nullptr)
            ++m_firstLive;
        if (m_cleared * 2 > m_observers.Size())
            Compact();
        return;
    }
}

void Observable::Compact() const
{
    usize kept = 0;
    for (usize i = 0; i < m_observers.Size(); ++i)
    {
        if (m_observers[i] != nullptr)
            m_observers[kept++] = m_observers[i];
    }
    m_observers.Resize(kept);
    m_cleared = 0;
    m_firstLive = 0;
}

void Observable::Notify() const
{
    usize const count = ObserverCount();
    if (count == 0)
        return;
    core::Array<Observer*> snapshot(m_observers.GetAllocator());
    snapshot.Reserve(count);
    for (Observer* observer : m_observers)
    {
        if (observer != nullptr)
            snapshot.PushBack(observer);
    }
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

bool Observer::HasSource(Observable const* source) const
{
    return m_firstSource == source || ContainsValue<Observable const*>(m_sources, source);
}

void Observer::ClearSources()
{
    if (Observable const* first = std::exchange(m_firstSource, nullptr))
        first->Unsubscribe(this);
    for (Observable const* source : m_sources)
        source->Unsubscribe(this);
    m_sources.Clear();
}

void Observer::Evaluate(core::Function<void()>& fn)
{
    ClearSources();
    Scope scope(this);
    fn();
}

// ---- Effect ----

Effect::Effect(core::Function<void()> body, core::Function<EffectScheduler*()> scheduler)
    : m_body(std::move(body)), m_scheduler(std::move(scheduler))
{
    Run();
}

Effect::~Effect()
{
    if (m_queuedIn != nullptr)
    {
        RemoveFirst<Effect*>(m_queuedIn->m_pending, this);
        for (Effect*& entry : m_queuedIn->m_running)
        {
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
        // The emptied buffer of the last pass takes the next invalidations:
        // a fresh one grew anew by doubling on every drain.
        m_running.Clear();
        std::swap(m_running, m_pending);
        for (usize i = 0; i < m_running.Size(); ++i)
        {
            Effect* effect = m_running[i];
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
    core::Array<core::Function<void()>> running = std::move(m_pending);
    m_pending = core::Array<core::Function<void()>>();
    for (usize i = 0; i < running.Size(); ++i)
        running[i]();
}

} // namespace foundation::gui
