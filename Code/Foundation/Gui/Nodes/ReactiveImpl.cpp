// Dependency tracking, effects and their scheduler, the mutation queue.
#include "Foundation/Gui/Nodes/MutationQueue.h"
#include "Foundation/Gui/Nodes/Reactive.h"

#include <cstdint>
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

// An entry that left while a notification walked its list: observers are
// aligned, so the low bit never belongs to one, and no search can match it.
constexpr std::uintptr_t kLeftBit = 1;

Observer* MarkedLeft(Observer* observer)
{
    return reinterpret_cast<Observer*>(reinterpret_cast<std::uintptr_t>(observer) | kLeftBit);
}

bool LeftDuringWalk(Observer* entry)
{
    return (reinterpret_cast<std::uintptr_t>(entry) & kLeftBit) != 0;
}

Observer* Unmarked(Observer* entry)
{
    return reinterpret_cast<Observer*>(reinterpret_cast<std::uintptr_t>(entry) & ~kLeftBit);
}

bool IsLive(Observer* entry)
{
    return entry != nullptr && !LeftDuringWalk(entry);
}

// Observers destroyed on this thread while a notification walks a list. An
// observer made meanwhile may take a destroyed one's address, which a walk
// must not mistake for the observer that left its list before its turn.
constinit thread_local u32 t_walkDepth [[gnu::tls_model("initial-exec")]] = 0;
constinit thread_local core::Array<Observer const*>* t_destroyedInWalks [[gnu::tls_model("initial-exec")]] = nullptr;

// Every notification enters before it calls observers and leaves after;
// entering answers the mark that DestroyedSince takes.
usize EnterWalk() noexcept
{
    ++t_walkDepth;
    return t_destroyedInWalks != nullptr ? t_destroyedInWalks->Size() : 0;
}

void LeaveWalk() noexcept
{
    if (--t_walkDepth == 0 && t_destroyedInWalks != nullptr) [[unlikely]]
    {
        core::DefaultAllocator().Delete(t_destroyedInWalks);
        t_destroyedInWalks = nullptr;
    }
}

// True when the observer at this address was destroyed since the walk that
// entered at `mark` began: whatever lives there now is another observer.
[[gnu::noinline]] bool DestroyedSince(Observer const* observer, usize mark) noexcept
{
    core::Array<Observer const*> const* const destroyed = t_destroyedInWalks;
    if (destroyed == nullptr)
        return false;
    for (usize i = mark; i < destroyed->Size(); ++i)
    {
        if ((*destroyed)[i] == observer)
            return true;
    }
    return false;
}

void NoteDestroyedInWalk(Observer const* observer)
{
    if (t_walkDepth == 0) [[likely]]
        return;
    if (t_destroyedInWalks == nullptr)
        t_destroyedInWalks = core::DefaultAllocator().New<core::Array<Observer const*>>(core::DefaultAllocator());
    // Without memory the address goes unrecorded, as it did before.
    if (t_destroyedInWalks != nullptr)
        t_destroyedInWalks->PushBack(observer);
}
} // namespace

namespace detail
{
constinit thread_local Observer* t_currentObserver [[gnu::tls_model("initial-exec")]] = nullptr;
} // namespace detail

// ---- Observable ----

Observable::~Observable()
{
    for (usize i = m_firstLive; i < m_observers.Size(); ++i)
    {
        if (Observer* observer = m_observers[i]; IsLive(observer))
            observer->RemoveSource(this);
    }
}

bool Observable::Lists(Observer* observer) const
{
    Observer* const* const observers = m_observers.Data();
    for (usize i = m_firstLive; i < m_observers.Size(); ++i)
    {
        if (observers[i] == observer)
            return true;
    }
    return false;
}

void Observable::TrackBy(Observer* observer) const
{
    if (observer->HasSource(this))
        return;
    observer->AddSource(this);
    // A full list takes back the room of the observers that left from its
    // front before it grows, once they are at least half of it.
    if (m_observers.Size() == m_observers.Capacity() && m_walking == 0 && Removals() * 2 > m_observers.Size())
        Compact();
    m_observers.PushBack(observer);
}

void Observable::Unsubscribe(Observer* observer) const
{
    // Entries are cleared in place and compacted later, keeping the order:
    // effects re-running in list order leave the front one by one, and
    // shifting the whole list for each of them made a drain quadratic. One
    // leaving from the front only moves the start past it, unless a walk
    // reads its entry; the start may stop short of later cleared entries,
    // which the scans skip.
    Observer** const observers = m_observers.Data();
    usize const size = m_observers.Size();
    usize const front = m_firstLive;
    // Tested first: an effect re-run in list order leaves from the front,
    // mostly outside a walk. The room it leaves is taken back when the list
    // is full: a walk starts past it, so nothing reads it meanwhile.
    if (front < size && observers[front] == observer && m_walking == 0) [[likely]]
    {
        m_firstLive = front + 1;
        return;
    }
    for (usize i = front; i < size; ++i)
    {
        if (observers[i] != observer)
            continue;
        if (i == m_firstLive)
        {
            if (m_walking != 0)
                observers[i] = MarkedLeft(observer);
            m_firstLive = i + 1;
        }
        else
        {
            observers[i] = m_walking != 0 ? MarkedLeft(observer) : nullptr;
            ++m_cleared;
        }
        if (Removals() * 2 > size && m_walking == 0)
            Compact();
        return;
    }
}

void Observable::Compact() const
{
    Observer** const observers = m_observers.Data();
    usize const size = m_observers.Size();
    usize kept = 0;
    if (m_cleared == 0)
    {
        // Only the front was cleared: the live part moves down whole.
        kept = size - m_firstLive;
        std::memmove(observers, observers + m_firstLive, kept * sizeof(Observer*));
    }
    else
    {
        for (usize i = m_firstLive; i < size; ++i)
        {
            if (IsLive(observers[i]))
                observers[kept++] = observers[i];
        }
    }
    m_observers.Resize(kept);
    m_cleared = 0;
    m_firstLive = 0;
}

// The list is walked in place up to its length at the start: entries are
// only appended or marked meanwhile, so each index keeps the observer it had.
// A live entry is still subscribed; a marked one left during the walk and is
// invalidated only if it subscribed again; a null one was gone before.
void Observable::Notify() const
{
    if (ObserverCount() == 0)
        return;
    if (m_walking != 0)
    {
        NotifyFromCopy();
        return;
    }
    usize const from = m_firstLive;
    usize const end = m_observers.Size();
    // Nothing is compacted during a walk: a change in the count of removals
    // is a removal.
    usize const removals = Removals();
    struct Walk
    {
        Observable const& self;
        usize from;
        usize removals;
        usize destroyedMark;
        ~Walk()
        {
            self.m_walking = 0;
            if (self.Removals() != removals)
                self.EndWalk(from);
            LeaveWalk();
        }
    } const walk{*this, from, removals, EnterWalk()};
    m_walking = 1;
    for (usize i = from; i < end; ++i)
    {
        Observer* observer = m_observers.Data()[i];
        if (observer == nullptr)
            continue;
        if (LeftDuringWalk(observer)) [[unlikely]]
        {
            observer = Unmarked(observer);
            if (!Lists(observer) || DestroyedSince(observer, walk.destroyedMark))
                continue;
        }
        if (observer->m_isEffect)
            static_cast<Effect*>(observer)->InvalidateInline();
        else
            observer->Invalidate();
    }
}

// The marks become plain removals; the compaction the walk held back is done.
void Observable::EndWalk(usize from) const
{
    Observer** const observers = m_observers.Data();
    for (usize i = from; i < m_observers.Size(); ++i)
    {
        if (LeftDuringWalk(observers[i]))
            observers[i] = nullptr;
    }
    if (Removals() * 2 > m_observers.Size())
        Compact();
}

// A notification inside a walk of the same list: the inner one works from a
// copy, as the marks of the outer walk say nothing about its own start.
void Observable::NotifyFromCopy() const
{
    core::Array<Observer*> snapshot(m_observers.GetAllocator());
    snapshot.Reserve(ObserverCount());
    for (usize i = m_firstLive; i < m_observers.Size(); ++i)
    {
        if (Observer* observer = m_observers[i]; IsLive(observer))
            snapshot.PushBack(observer);
    }
    // Inside a walk nothing is compacted, so the count of removals grows
    // with every one.
    usize const removals = Removals();
    usize const destroyedMark = EnterWalk();
    for (Observer* observer : snapshot)
    {
        // A body run earlier in this loop may have destroyed a later observer;
        // only a removal since the snapshot makes the search necessary.
        if (Removals() == removals || (Lists(observer) && !DestroyedSince(observer, destroyedMark)))
            observer->Invalidate();
    }
    LeaveWalk();
}

// ---- Observer ----

Observer::~Observer()
{
    NoteDestroyedInWalk(this);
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
    : m_scheduler(std::move(scheduler)), m_body(std::move(body))
{
    m_isEffect = true;
    Run();
}

Effect::~Effect()
{
    if (m_queuedIn != nullptr)
        LeaveQueue();
    m_scheduler = nullptr;
    m_body = nullptr;
    ClearSources();
}

void Effect::Invalidate()
{
    InvalidateInline();
}

// Inline in Invalidate and in a notification's walk: most invalidations queue
// an effect in a scheduler with room; running at once and growing the queue
// stay out of line.
[[gnu::always_inline]] inline void Effect::InvalidateInline()
{
    if (m_running)
    {
        m_rerun = true;
        return;
    }
    if (m_queuedIn != nullptr)
        return;
    EffectScheduler* scheduler = m_scheduler ? m_scheduler() : nullptr;
    // Without a scheduler the effect runs at once: its own call, so that no
    // register holds a null across the scheduler's call for a shared one.
    if (scheduler == nullptr) [[unlikely]]
    {
        RunUnscheduled();
        return;
    }
    core::Array<Effect*>& pending = scheduler->m_pending;
    if (pending.Size() < pending.Capacity()) [[likely]]
    {
        m_queuedIn = scheduler;
        pending.PushBack(this);
        return;
    }
    QueueOrRun(scheduler);
}

[[gnu::noinline]] void Effect::RunUnscheduled()
{
    QueueOrRun(nullptr);
}

[[gnu::noinline]] void Effect::QueueOrRun(EffectScheduler* scheduler)
{
    if (scheduler == nullptr)
    {
        Run();
        return;
    }
    m_queuedIn = scheduler;
    QueueGrowing(scheduler->m_pending, this);
}

// Inlined where it runs: between two effects of a drain nothing reads the
// thread's slot, so it is set for each body and restored once after them.
[[gnu::always_inline]] inline void Effect::RunQueued(Observer*& slot)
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
    ClearSources();
    slot = this;
    m_body();
    if (m_rerun) [[unlikely]]
        RunAgain();
    m_running = false;
}

[[gnu::noinline]] void Effect::LeaveQueue()
{
    RemoveFirst<Effect*>(m_queuedIn->m_pending, this);
    for (Effect*& entry : m_queuedIn->m_running)
    {
        if (entry == this)
            entry = nullptr;
    }
    m_queuedIn = nullptr;
}

// One run with the thread's slot restored after it. Flattened: the calls to
// clear and re-read the sources were a good part of each run.
[[gnu::flatten]] void Effect::Run()
{
    // Run from outside its drain, a queued effect leaves the queue: an entry
    // left behind would outlive the effect, and would hold a place in the
    // order it no longer has.
    if (m_queuedIn != nullptr) [[unlikely]]
        LeaveQueue();
    Observer*& slot = CurrentObserverSlot();
    Observer* const outer = slot;
    RunQueued(slot);
    slot = outer;
}

// Out of line: a run that invalidated itself is rare, and its loop kept
// registers busy in every drain's inlined run.
[[gnu::noinline]] void Effect::RunAgain()
{
    for (u32 evaluations = 1; m_rerun && evaluations < 16; ++evaluations)
    {
        m_rerun = false;
        ++m_runCount;
        Evaluate(m_body);
    }
}

// ---- Scheduler ----

EffectScheduler::~EffectScheduler()
{
    // Effects that outlive the scheduler must not point back into it.
    for (Effect* effect : m_pending)
        effect->m_queuedIn = nullptr;
}

// Flattened: each queued effect's run is inlined, with the clearing and
// re-reading of its sources.
[[gnu::flatten]] u32 EffectScheduler::Drain()
{
    u32 runs = 0;
    Observer*& slot = CurrentObserverSlot();
    Observer* const outer = slot;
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
            effect->RunQueued(slot);
            ++runs;
        }
        slot = outer;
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
