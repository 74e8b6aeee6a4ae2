// Dependency tracking, effects and their scheduler, the mutation queue.
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <cstring>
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

[[gnu::noinline]] void QueueGrowing(core::Array<Effect*>& pending, Effect* effect)
{
    pending.PushBack(effect);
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

namespace detail
{
constinit thread_local Observer* t_currentObserver [[gnu::tls_model("initial-exec")]] = nullptr;
} // namespace detail

// ---- Observable ----

Observable::~Observable()
{
    for (Observer* observer : m_observers)
    {
        if (observer != nullptr)
            observer->RemoveSource(this);
    }
}

void Observable::TrackBy(Observer* observer) const
{
    if (observer->HasSource(this))
        return;
    observer->AddSource(this);
    m_observers.PushBack(observer);
}

void Observable::Unsubscribe(Observer* observer) const
{
    // Entries are cleared in place and compacted later, keeping the order:
    // effects re-running in list order leave the front one by one, and
    // shifting the whole list for each of them made a drain quadratic.
    Observer** const observers = m_observers.Data();
    usize const size = m_observers.Size();
    for (usize i = m_firstLive; i < size; ++i)
    {
        if (observers[i] != observer)
            continue;
        observers[i] = nullptr;
        ++m_cleared;
        ++m_removals;
        // Everything before the first live entry is cleared; it may also
        // stop short of later cleared ones, which the scans skip.
        if (i == m_firstLive)
            m_firstLive = i + 1;
        if (m_cleared * 2 > size)
            Compact();
        return;
    }
}

void Observable::Compact() const
{
    Observer** const observers = m_observers.Data();
    usize const size = m_observers.Size();
    usize kept = 0;
    if (m_cleared == m_firstLive)
    {
        // Only the front was cleared: the live part moves down whole.
        kept = size - m_firstLive;
        std::memmove(observers, observers + m_firstLive, kept * sizeof(Observer*));
    }
    else
    {
        for (usize i = m_firstLive; i < size; ++i)
        {
            if (observers[i] != nullptr)
                observers[kept++] = observers[i];
        }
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
    for (usize i = m_firstLive; i < m_observers.Size(); ++i)
    {
        if (Observer* observer = m_observers[i])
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
    if (m_firstSource == source)
        return true;
    return m_moreSources.Size() != 0 && ContainsValue(m_moreSources, source);
}

void Observer::AddSource(Observable const* source)
{
    if (m_firstSource == nullptr)
        m_firstSource = source;
    else
        m_moreSources.PushBack(source);
}

void Observer::RemoveSource(Observable const* source)
{
    if (m_firstSource == source)
    {
        // The order of the sources is nobody's business: the last takes the slot.
        if (m_moreSources.Size() != 0)
        {
            m_firstSource = m_moreSources.Back();
            m_moreSources.PopBack();
        }
        else
        {
            m_firstSource = nullptr;
        }
        return;
    }
    RemoveFirst(m_moreSources, source);
}

void Observer::ClearSources()
{
    if (m_firstSource == nullptr)
        return;
    Observable const* first = m_firstSource;
    m_firstSource = nullptr;
    first->Unsubscribe(this);
    if (m_moreSources.Size() != 0)
    {
        for (Observable const* source : m_moreSources)
            source->Unsubscribe(this);
        m_moreSources.Clear();
    }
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
    if (scheduler == nullptr)
    {
        Run();
        return;
    }
    m_queuedIn = scheduler;
    // A notification queues every reader in turn: the growth stays out of
    // line so that the common push needs no saved registers.
    core::Array<Effect*>& pending = scheduler->m_pending;
    if (pending.Size() < pending.Capacity()) [[likely]]
        pending.PushBack(this);
    else
        QueueGrowing(pending, this);
}

// Flattened: a drain runs one effect after another, and the calls to clear
// and re-read their sources were a good part of each run.
[[gnu::flatten]] void Effect::Run()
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

// Flattened: each queued effect's run is inlined, as Run itself inlines the
// clearing and re-reading of its sources.
[[gnu::flatten]] u32 EffectScheduler::Drain()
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
