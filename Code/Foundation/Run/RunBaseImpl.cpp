#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunListener.h"

#include <atomic>

namespace foundation::run
{

namespace
{
std::atomic<u64> g_lastRunId{0};
}

RunBase::RunBase(core::IAllocator& allocator, core::BasicStringView<char8_t> name)
    : m_allocator(allocator), m_id(g_lastRunId.fetch_add(1) + 1), m_name(name, allocator), m_entries(allocator)
{
}

RunBase::~RunBase()
{
    Dispose();
    for (Liveness* open = m_liveness; open != nullptr; open = open->outer)
        open->destroyed = true;
}

namespace
{

std::atomic<u64> g_servicesStamp{1};

} // namespace

std::atomic<u64> const& RunBase::ServicesStamp() noexcept
{
    return g_servicesStamp;
}

void RunBase::ServicesChanged() noexcept
{
    g_servicesStamp.fetch_add(1, std::memory_order_acq_rel);
}

void* RunBase::FindService(u64 typeId) const
{
    for (Entry const& entry : m_entries)
        if (entry.typeId == typeId)
            return entry.object;
    return nullptr;
}

void RunBase::SetName(core::BasicStringView<char8_t> name)
{
    m_name = core::BasicString<char8_t>(name, m_allocator);
}

void RunBase::Start()
{
    if (m_state != RunState::Created)
        return;
    m_state = RunState::Running;
    if (m_listener != nullptr)
        m_listener->OnRunStarted(*this);
}

void RunBase::SetPaused(bool paused)
{
    if (paused && m_state == RunState::Running)
        m_state = RunState::Paused;
    else if (!paused && m_state == RunState::Paused)
        m_state = RunState::Running;
    else
        return;
    Liveness liveness(*this);
    // A service may remove entries, or dispose the run, from inside its
    // notice: the index is checked against the current size every time.
    for (usize i = m_entries.Size(); i-- > 0;)
    {
        if (i < m_entries.Size() && m_entries[i].service != nullptr)
            m_entries[i].service->OnRunPaused(*this, paused);
        if (liveness.destroyed)
            return;
    }
    if (m_listener != nullptr)
        m_listener->OnRunPaused(*this, paused);
}

void RunBase::Stop()
{
    if (m_state != RunState::Running && m_state != RunState::Paused)
        return;
    m_state = RunState::Stopping;
    Liveness liveness(*this);
    for (usize i = m_entries.Size(); i-- > 0;)
    {
        if (i < m_entries.Size() && m_entries[i].service != nullptr)
            m_entries[i].service->OnRunStopping(*this);
        if (liveness.destroyed)
            return;
    }
    if (m_listener != nullptr)
        m_listener->OnRunStopping(*this);
    if (liveness.destroyed)
        return;
    // Disposed from inside a stopping notice: disposal is final, the run must
    // not come back as created.
    if (m_state != RunState::Stopping)
        return;
    for (usize i = m_entries.Size(); i-- > 0;)
    {
        if (i >= m_entries.Size() || !m_entries[i].releaseOnStop)
            continue;
        ServicesChanged();
        u64 const typeId = m_entries[i].typeId;
        Destroy(m_entries[i]);
        if (liveness.destroyed)
            return;
        // The release may have changed the entries itself.
        if (i < m_entries.Size() && m_entries[i].typeId == typeId)
            m_entries.RemoveAt(i);
    }
    if (m_state == RunState::Stopping)
        m_state = RunState::Created;
}

void RunBase::Dispose()
{
    if (m_state == RunState::Disposed)
        return;
    {
        Liveness liveness(*this);
        Stop();
        if (liveness.destroyed)
            return;
    }
    ServicesChanged();
    for (usize i = m_entries.Size(); i-- > 0;)
        if (i < m_entries.Size())
            Destroy(m_entries[i]);
    m_entries.Clear();
    ServicesChanged();
    m_state = RunState::Disposed;
    if (m_listener != nullptr)
    {
        // Cleared first: the listener may drop its last word about this run.
        IRunListener* listener = m_listener;
        m_listener = nullptr;
        listener->OnRunDestroyed(*this);
    }
}

void RunBase::DrainEvents()
{
    {
        RunMutations::Scope scope(m_mutations);
        m_events.Drain();
    }
    m_mutations.Flush();
}

void RunBase::Insert(Entry entry)
{
    RemoveType(entry.typeId);
    m_entries.PushBack(entry);
    ServicesChanged();
}

void RunBase::RemoveType(u64 typeId)
{
    for (usize i = 0; i < m_entries.Size(); ++i)
    {
        if (m_entries[i].typeId != typeId)
            continue;
        ServicesChanged();
        Destroy(m_entries[i]);
        // The release may have changed the entries itself.
        if (i < m_entries.Size() && m_entries[i].typeId == typeId)
            m_entries.RemoveAt(i);
        return;
    }
}

void RunBase::Destroy(Entry& entry)
{
    // Cleared before the release runs: a release that reaches the run again
    // (removing entries, disposing it) must not free the object twice.
    void* object = entry.object;
    entry.object = nullptr;
    if (entry.release != nullptr && object != nullptr)
        entry.release(m_allocator, object);
}

} // namespace foundation::run
