#pragma once
// Fine-grained reactivity: observables record the observers that read them
// and invalidate them on change; effects re-run through a scheduler in
// bounded passes.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::u32;
using core::usize;

class Observer;
class EffectScheduler;

namespace detail
{
// Every tracked read asks for it: initial-exec reaches it without the
// resolver call a shared library's thread-local costs otherwise, and
// constinit without the wrapper a dynamic initialiser would need.
extern constinit thread_local Observer* t_currentObserver [[gnu::tls_model("initial-exec")]];
} // namespace detail

// The observer whose evaluation runs on this thread; null when none.
inline Observer*& CurrentObserverSlot()
{
    return detail::t_currentObserver;
}

class Observable
{
public:
    Observable() = default;
    ~Observable();
    Observable(Observable const&) = delete;
    Observable& operator=(Observable const&) = delete;

    // Subscribes the current observer, if any.
    inline void Track() const;
    // Invalidates a snapshot of the observers; ones that left the live list
    // before their turn are skipped.
    void Notify() const;
    usize ObserverCount() const { return m_observers.Size() - m_firstLive - m_cleared; }

private:
    friend class Observer;
    void TrackBy(Observer* observer) const;
    void Unsubscribe(Observer* observer) const;
    void Compact() const;
    void NotifyFromCopy() const;
    void EndWalk(usize from) const;
    bool Lists(Observer* observer) const;
    // Grows with every removal while nothing is compacted, as in a walk.
    usize Removals() const { return m_firstLive + m_cleared; }

    // In subscription order from m_firstLive on; what lies before it is
    // never read, so an entry leaving from the front is left as it was.
    // Removed entries past it are null until compacted, and counted in
    // m_cleared. While a notification walks the list in place, an entry that
    // leaves keeps its observer with the low bit set, so the walk can tell a
    // reader that left during its run (and may have come back) from one gone
    // before it began; nothing is compacted meanwhile, so the indices hold.
    mutable core::Array<Observer*> m_observers;
    mutable usize m_cleared = 0;
    mutable usize m_firstLive = 0;
    mutable u32 m_walking = 0;
};

class Observer
{
public:
    // Installs an observer (null turns tracking off) until it closes.
    class Scope
    {
    public:
        // The slot is found once: each look-up of a thread-local is a call here.
        explicit Scope(Observer* observer) : m_slot(CurrentObserverSlot()), m_saved(m_slot) { m_slot = observer; }
        ~Scope() { m_slot = m_saved; }
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        Observer*& m_slot;
        Observer* m_saved;
    };

    Observer() = default;
    virtual ~Observer();
    Observer(Observer const&) = delete;
    Observer& operator=(Observer const&) = delete;

    virtual void Invalidate() = 0;

    // Rebuilds the sources from what fn reads.
    void Evaluate(core::Function<void()>& fn);
    void ClearSources();
    usize SourceCount() const { return m_firstSource != nullptr ? 1 + m_moreSources.Size() : 0; }

private:
    friend class Observable;
    bool HasSource(Observable const* source) const;
    void AddSource(Observable const* source);
    void RemoveSource(Observable const* source);

    // Most observers read one source: it is kept here, and the rest only
    // while the first is set.
    Observable const* m_firstSource = nullptr;
    core::Array<Observable const*> m_moreSources;

protected:
    // Set by Effect: a notification calls its Invalidate directly.
    bool m_isEffect = false;
};

// Inline for the common case, an observer re-reading its one source after
// its sources were cleared.
inline void Observable::Track() const
{
    Observer* const observer = CurrentObserverSlot();
    if (observer == nullptr || observer->m_firstSource == this)
        return;
    // Growing the list stays out of line: the inline part needs no saved registers.
    if (observer->m_firstSource == nullptr && m_observers.Size() < m_observers.Capacity()) [[likely]]
    {
        observer->m_firstSource = this;
        m_observers.PushBack(observer);
        return;
    }
    TrackBy(observer);
}

template <class T>
class Property
{
public:
    Property() = default;
    explicit Property(T value) : m_value(std::move(value)) {}

    T const& Get() const
    {
        m_observable.Track();
        return m_value;
    }
    T const& Peek() const { return m_value; }
    // False, notifying nobody, when the value is unchanged.
    bool Set(T value)
    {
        if (m_value == value)
            return false;
        m_value = std::move(value);
        m_observable.Notify();
        return true;
    }
    Observable const& GetObservable() const { return m_observable; }

private:
    T m_value{};
    Observable m_observable;
};

class Effect final : public Observer
{
public:
    // Runs the body once before returning.
    Effect(core::Function<void()> body, core::Function<EffectScheduler*()> scheduler);
    ~Effect() override;

    void Invalidate() override;
    void Run();
    u32 RunCount() const { return m_runCount; }
    bool IsQueued() const { return m_queuedIn != nullptr; }

private:
    friend class EffectScheduler;
    friend class Observable;
    void InvalidateInline();
    void QueueOrRun(EffectScheduler* scheduler);
    // Out of the queue it is in, as destruction takes it.
    void LeaveQueue();
    void RunUnscheduled();
    // The evaluations after the first of a run whose body invalidated it.
    void RunAgain();
    // Run, but the body's first evaluation leaves this effect in the thread's
    // slot, which the caller restores (a drain once for all its effects).
    void RunQueued(Observer*& slot);
    // The state a notification and a drain test sits beside the sources, the
    // scheduler next and the body last: what a notification reads is one
    // stretch, the state and the scheduler's call, and a drain reads the
    // sources, the state and the body.
    bool m_running = false;
    bool m_rerun = false;
    u32 m_runCount = 0;
    EffectScheduler* m_queuedIn = nullptr;
    core::Function<EffectScheduler*()> m_scheduler;
    core::Function<void()> m_body;
};

class EffectScheduler
{
public:
    static constexpr u32 kMaxPasses = 16;

    EffectScheduler() = default;
    ~EffectScheduler();
    EffectScheduler(EffectScheduler const&) = delete;
    EffectScheduler& operator=(EffectScheduler const&) = delete;

    bool HasPending() const { return m_pending.Size() != 0; }
    // Runs queued effects in at most 16 passes; answers the number of runs.
    u32 Drain();

private:
    friend class Effect;
    core::Array<Effect*> m_pending;
    core::Array<Effect*> m_running;
};

} // namespace foundation::gui
