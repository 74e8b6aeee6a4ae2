#pragma once
// The common run: life cycle, an event bus, a mutation queue and a table of
// objects by type id, some owned and released with the run.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RTTI/TypeInfo.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Run/RunMutations.h"

#include <atomic>
#include <utility>

namespace foundation::run
{

class IRunListener;

class RunBase : public IRun
{
public:
    using Release = void (*)(core::IAllocator& allocator, void* object);

    struct Entry
    {
        u64 typeId = 0;
        void* object = nullptr;
        IRunService* service = nullptr;
        Release release = nullptr;
        bool releaseOnStop = false;
    };

    // Ids come from one process-wide counter: the first run is 1, none is reused.
    RunBase(core::IAllocator& allocator, core::BasicStringView<char8_t> name);
    ~RunBase() override;
    RunBase(RunBase const&) = delete;
    RunBase& operator=(RunBase const&) = delete;

    u64 Id() const override { return m_id; }
    core::BasicStringView<char8_t> Name() const override { return m_name.View(); }
    RunState State() const override { return m_state; }
    messaging::EventBus& Events() override { return m_events; }
    RunMutations& Mutations() override { return m_mutations; }
    void* FindService(u64 typeId) const override;
    // Changes whenever the table of services of any run changes, and when
    // ServicesChanged is called by an owner lending services of its own.
    static std::atomic<u64> const& ServicesStamp() noexcept;
    static void ServicesChanged() noexcept;

    void SetName(core::BasicStringView<char8_t> name);
    // Not owned; a registry sets itself here.
    void SetLifecycleListener(IRunListener* listener) noexcept { m_listener = listener; }
    IRunListener* LifecycleListener() const noexcept { return m_listener; }
    core::IAllocator& Allocator() const noexcept { return m_allocator; }

    // Each acts only from the states where it applies and is silent otherwise.
    void Start();
    void SetPaused(bool paused);
    // Back to created: a stopped run can start again with its remaining entries.
    void Stop();
    void Dispose();
    // Handlers' structural changes are applied after the whole drain, in request order.
    void DrainEvents();

    // Not owned by the run. Entries that want the run's pause and stop
    // notices are inserted with their service set.
    template <class T>
    T& Register(T& object)
    {
        Insert(Entry{core::TypeOf<T>().id, &object, nullptr, nullptr, false});
        return object;
    }

    template <class T, class... Args>
    T& AddOwned(bool releaseOnStop, Args&&... args)
    {
        T* object = m_allocator.New<T>(std::forward<Args>(args)...);
        FOUNDATION_ASSERT_MSG(object != nullptr, "run service allocation failed");
        Release release = [](core::IAllocator& allocator, void* pointer)
        { allocator.Delete(static_cast<T*>(pointer)); };
        Insert(Entry{core::TypeOf<T>().id, object, nullptr, release, releaseOnStop});
        return *object;
    }

    // One entry per type: an earlier entry of the same type is released first.
    void Insert(Entry entry);
    void RemoveType(u64 typeId);
    void Destroy(Entry& entry);
    core::Span<Entry const> Entries() const noexcept { return {m_entries.Data(), m_entries.Size()}; }

private:
    // Lives on the stack of a method that calls out; the destructor marks
    // every open one, so a run deleted by the code it called is not touched.
    struct Liveness
    {
        explicit Liveness(RunBase& run) noexcept : run(run), outer(run.m_liveness) { run.m_liveness = this; }
        ~Liveness()
        {
            if (!destroyed)
                run.m_liveness = outer;
        }
        Liveness(Liveness const&) = delete;
        Liveness& operator=(Liveness const&) = delete;

        RunBase& run;
        Liveness* outer;
        bool destroyed = false;
    };

    core::IAllocator& m_allocator;
    u64 m_id = 0;
    core::BasicString<char8_t> m_name;
    RunState m_state = RunState::Created;
    messaging::EventBus m_events;
    RunMutations m_mutations;
    core::Array<Entry> m_entries;
    IRunListener* m_listener = nullptr;
    Liveness* m_liveness = nullptr;
};

} // namespace foundation::run
