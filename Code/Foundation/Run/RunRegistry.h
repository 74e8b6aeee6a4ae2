#pragma once
// Knows every run, fans their life-cycle notices out to listeners and keeps
// the focused run. Runs and listeners are not owned.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Run/RunListener.h"
#include "Foundation/Run/RunManager.h"

namespace foundation::run
{

using core::usize;

class RunBase;

class RunRegistry final : public IRunManager, public IRunListener
{
public:
    explicit RunRegistry(core::IAllocator& allocator);
    // Runs still registered forget the registry.
    ~RunRegistry() override;
    RunRegistry(RunRegistry const&) = delete;
    RunRegistry& operator=(RunRegistry const&) = delete;

    // A run already added is ignored.
    void Add(RunBase& run);
    usize Count() const noexcept { return m_runs.Size(); }

    void ForEachRun(core::Function<void(IRun&)> const& function) override;
    IRun* Find(u64 id) override;
    IRun* Focused() override { return m_focused; }
    void SetFocused(IRun* run) override;
    void Subscribe(IRunListener& listener) override;
    void Unsubscribe(IRunListener& listener) override;

    // Called by the runs.
    void OnRunStarted(IRun& run) override;
    void OnRunPaused(IRun& run, bool paused) override;
    void OnRunStopping(IRun& run) override;
    void OnRunDestroyed(IRun& run) override;

private:
    // Listeners may subscribe, unsubscribe, add or destroy runs from inside a
    // callback, so every notification walks a copy. It ends before the next
    // listener once `ended` holds: what it tells has been overtaken.
    template <class Ended, class Fn>
    void Notify(Ended const& ended, Fn const& notify);
    // A notice about a run, which ends once the run is destroyed.
    template <class Fn>
    void NotifyAbout(IRun& run, Fn const& notify);
    bool IsRegistered(IRun const* run) const noexcept;
    bool IsSubscribed(IRunListener const* listener) const noexcept;

    core::IAllocator& m_allocator;
    core::Array<RunBase*> m_runs;
    core::Array<IRunListener*> m_listeners;
    IRun* m_focused = nullptr;
};

} // namespace foundation::run
