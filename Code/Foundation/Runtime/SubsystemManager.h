#pragma once
// Owns the runtime subsystems, keeps them in update order, drives their life
// cycle and frame phases, finds them by type, and keeps the table of services
// and the run-wide values (time scale, fixed step, run manager).
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Runtime/Subsystem.h"

#include <utility>

namespace foundation::run
{
class IRunManager;
}

namespace foundation::runtime
{

using core::u64;
using core::usize;

class SubsystemManager
{
public:
    explicit SubsystemManager(core::IAllocator& allocator);
    ~SubsystemManager();
    SubsystemManager(SubsystemManager const&) = delete;
    SubsystemManager& operator=(SubsystemManager const&) = delete;

    core::IAllocator& Allocator() const noexcept { return m_allocator; }

    template <class T, class... Args>
    T* AddSubsystem(Args&&... args)
    {
        T* subsystem = m_allocator.New<T>(std::forward<Args>(args)...);
        FOUNDATION_ASSERT_MSG(subsystem != nullptr, "subsystem allocation failed");
        m_owned.PushBack(core::UniquePtr<Subsystem>(subsystem, &m_allocator));
        RegisterInternal(&core::TypeOf<T>(), subsystem);
        return subsystem;
    }

    template <class T>
    T* GetSubsystem() const
    {
        Subsystem* const* found = m_byType.Find(core::TypeOf<T>().id);
        return found != nullptr ? static_cast<T*>(*found) : nullptr;
    }

    // A later registration under the same type takes over the lookup; the
    // earlier subsystem keeps running. Not owned.
    void RegisterInternal(core::TypeInfo const* type, Subsystem* subsystem);
    void RemoveByType(core::TypeInfo const* type);

    template <class T>
    void RegisterService(T& service)
    {
        m_services.InsertOrAssign(core::TypeOf<T>().id, static_cast<void*>(&service));
    }
    template <class T>
    void UnregisterService()
    {
        m_services.Remove(core::TypeOf<T>().id);
    }
    void* FindService(u64 typeId) const;

    void Startup();
    void Shutdown();
    // Once; the destructor calls it.
    void Dispose();
    bool IsRunning() const noexcept { return m_running; }

    void BeginFrame(float dt);
    void Update(float dt);
    void PostUpdate(float dt);
    void EndFrame();
    // In reverse update order.
    void EnterBackground();
    void EnterForeground();

    // Negative values are stored as 0.
    void SetTimeScale(float scale) noexcept { m_timeScale = scale < 0.0f ? 0.0f : scale; }
    float TimeScale() const noexcept { return m_timeScale; }
    void SetFixedTimeStep(float step) noexcept { m_fixedTimeStep = step; }
    float FixedTimeStep() const noexcept { return m_fixedTimeStep; }
    void SetRunManager(run::IRunManager* runs) noexcept { m_runManager = runs; }
    run::IRunManager* RunManager() const noexcept { return m_runManager; }

    // In update order.
    core::Span<Subsystem* const> Subsystems() const noexcept { return {m_ordered.Data(), m_ordered.Size()}; }

private:
    // Hooks run inside a dispatch. A subsystem removed during one, most often
    // from its own hook, is destroyed when the outermost dispatch returns:
    // the hook that removed it is still running on it.
    class Dispatch
    {
    public:
        explicit Dispatch(SubsystemManager& manager) noexcept : m_manager(manager) { ++m_manager.m_dispatchDepth; }
        ~Dispatch();
        Dispatch(Dispatch const&) = delete;
        Dispatch& operator=(Dispatch const&) = delete;

    private:
        SubsystemManager& m_manager;
    };

    template <class Fn>
    void ForEachForward(Fn const& fn);
    template <class Fn>
    void ForEachBackward(Fn const& fn);

    core::IAllocator& m_allocator;
    core::HashMap<u64, Subsystem*> m_byType;
    core::Array<Subsystem*> m_ordered;
    core::Array<core::UniquePtr<Subsystem>> m_owned;
    // Removed while a hook ran; destroyed when the dispatch ends.
    core::Array<core::UniquePtr<Subsystem>> m_retired;
    usize m_dispatchDepth = 0;
    bool m_running = false;
    run::IRunManager* m_runManager = nullptr;
    core::HashMap<u64, void*> m_services;
    float m_fixedTimeStep = 1.0f / 60.0f;
    float m_timeScale = 1.0f;
    bool m_disposed = false;
};

} // namespace foundation::runtime
