#include "Foundation/Runtime/SubsystemManager.h"

namespace foundation::runtime
{

SubsystemManager::SubsystemManager(core::IAllocator& allocator)
    : m_allocator(allocator), m_byType(allocator), m_ordered(allocator), m_owned(allocator), m_retired(allocator),
      m_services(allocator)
{
}

SubsystemManager::~SubsystemManager()
{
    Dispose();
}

SubsystemManager::Dispatch::~Dispatch()
{
    if (--m_manager.m_dispatchDepth != 0 || m_manager.m_retired.IsEmpty())
        return;
    // Moved out first: a subsystem's destructor may reach the manager again.
    core::Array<core::UniquePtr<Subsystem>> retired(std::move(m_manager.m_retired));
    retired.Clear();
}

// Hooks may register or remove subsystems, so the list is indexed afresh
// after every call instead of being walked by iterator.
template <class Fn>
void SubsystemManager::ForEachForward(Fn const& fn)
{
    Dispatch const dispatch(*this);
    for (usize i = 0; i < m_ordered.Size();)
    {
        Subsystem* const called = m_ordered[i];
        fn(*called);
        // Go on after the subsystem just called, wherever a registration
        // moved it; when it was removed, the next one has taken its place.
        if (i < m_ordered.Size() && m_ordered[i] == called)
        {
            ++i;
            continue;
        }
        for (usize j = 0; j < m_ordered.Size(); ++j)
        {
            if (m_ordered[j] == called)
            {
                i = j + 1;
                break;
            }
        }
    }
}

template <class Fn>
void SubsystemManager::ForEachBackward(Fn const& fn)
{
    Dispatch const dispatch(*this);
    for (usize i = m_ordered.Size(); i-- > 0;)
    {
        if (i >= m_ordered.Size())
            continue;
        fn(*m_ordered[i]);
    }
}

void SubsystemManager::RegisterInternal(core::TypeInfo const* type, Subsystem* subsystem)
{
    if (type == nullptr || subsystem == nullptr)
        return;
    Dispatch const dispatch(*this);
    m_byType.InsertOrAssign(type->id, subsystem);
    m_ordered.PushBack(subsystem);
    for (usize i = m_ordered.Size() - 1; i > 0 && m_ordered[i - 1]->UpdateOrder() > m_ordered[i]->UpdateOrder(); --i)
        std::swap(m_ordered[i - 1], m_ordered[i]);
    subsystem->OnRegister(this);
    if (m_running)
    {
        subsystem->Init();
        subsystem->Ready();
    }
}

void SubsystemManager::RemoveByType(core::TypeInfo const* type)
{
    if (type == nullptr)
        return;
    Subsystem* const* found = m_byType.Find(type->id);
    if (found == nullptr)
        return;
    Subsystem* subsystem = *found;
    if (m_running)
        subsystem->PrepareShutdown();
    subsystem->Shutdown();
    subsystem->OnUnregister();
    for (usize i = 0; i < m_ordered.Size(); ++i)
    {
        if (m_ordered[i] == subsystem)
        {
            m_ordered.RemoveAt(i);
            break;
        }
    }
    m_byType.Remove(type->id);
    for (usize i = 0; i < m_owned.Size(); ++i)
    {
        if (m_owned[i].Get() == subsystem)
        {
            if (m_dispatchDepth > 0)
                m_retired.PushBack(std::move(m_owned[i]));
            m_owned.RemoveAt(i);
            break;
        }
    }
}

void* SubsystemManager::FindService(u64 typeId) const
{
    void* const* found = m_services.Find(typeId);
    return found != nullptr ? *found : nullptr;
}

void SubsystemManager::Startup()
{
    // Passes until one initializes nothing: a subsystem registered from
    // inside a hook, ahead of the one being called, is passed over by the
    // pass that meets it.
    auto catchUp = [this](bool ready)
    {
        for (bool missed = true; missed;)
        {
            missed = false;
            ForEachForward(
                [&missed, ready](Subsystem& subsystem)
                {
                    if (subsystem.IsInitialized())
                        return;
                    missed = true;
                    subsystem.Init();
                    if (ready)
                        subsystem.Ready();
                });
        }
    };
    // Every subsystem is initialized before any OnReady.
    catchUp(false);
    // One registered from an OnReady is initialized before its own OnReady,
    // here when it was placed after the subsystem being readied, in the
    // catch-up below when ahead of it.
    ForEachForward(
        [](Subsystem& subsystem)
        {
            subsystem.Init();
            subsystem.Ready();
        });
    catchUp(true);
    m_running = true;
}

void SubsystemManager::Shutdown()
{
    m_running = false;
    ForEachBackward([](Subsystem& subsystem) { subsystem.PrepareShutdown(); });
    ForEachBackward([](Subsystem& subsystem) { subsystem.Shutdown(); });
}

void SubsystemManager::Dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_running)
        Shutdown();
    ForEachBackward([](Subsystem& subsystem) { subsystem.OnUnregister(); });
    m_ordered.Clear();
    m_byType.Clear();
    // First created, first destroyed.
    for (core::UniquePtr<Subsystem>& owned : m_owned)
        owned.Reset();
    m_owned.Clear();
    if (m_dispatchDepth == 0)
        m_retired.Clear();
}

void SubsystemManager::BeginFrame(float dt)
{
    ForEachForward([dt](Subsystem& subsystem) { subsystem.BeginFrame(dt); });
}

void SubsystemManager::Update(float dt)
{
    ForEachForward([dt](Subsystem& subsystem) { subsystem.Update(dt); });
}

void SubsystemManager::PostUpdate(float dt)
{
    ForEachForward([dt](Subsystem& subsystem) { subsystem.PostUpdate(dt); });
}

void SubsystemManager::EndFrame()
{
    ForEachForward([](Subsystem& subsystem) { subsystem.EndFrame(); });
}

void SubsystemManager::EnterBackground()
{
    ForEachBackward([](Subsystem& subsystem) { subsystem.OnEnterBackground(); });
}

void SubsystemManager::EnterForeground()
{
    ForEachForward([](Subsystem& subsystem) { subsystem.OnEnterForeground(); });
}

} // namespace foundation::runtime
