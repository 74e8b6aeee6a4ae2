/*
 * Exercises runs, which go through created, running, paused, stopping and disposed while holding a
 * table of services, and the registry that passes their notices on to listeners. In most tests
 * services and listeners append lines to a journal that is compared as a whole, so a missing,
 * extra or misplaced notice fails. The recurring order is services first, last inserted to first
 * inserted, and then the run's listener. The later parts are about re-entry: a random comparison
 * with a plain model, then tables of cases in which a notice changes the registry, the focus or
 * the life of the run that sent it.
 */
#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::run
{
namespace
{

using Journal = std::vector<std::string>;

std::string NameOf(IRun* run)
{
    // A focus notice carries null when no run is focused, which gives the journal line "focus
    // null".
    if (run == nullptr)
        return "null";
    // The size is passed along with the pointer, so the copy does not depend on a terminating
    // zero; the cast only turns the name's characters into plain char.
    return std::string(reinterpret_cast<char const*>(run->Name().Data()), run->Name().Size());
}

class RecordingListener : public IRunListener
{
public:
    RecordingListener(std::string tag, Journal& journal) : m_tag(std::move(tag)), m_journal(journal) {}

    void OnRunCreated(IRun& run) override { Log("created " + NameOf(&run)); }
    void OnRunStarted(IRun& run) override { Log("started " + NameOf(&run)); }
    void OnRunPaused(IRun& run, bool paused) override { Log((paused ? "paused " : "resumed ") + NameOf(&run)); }
    void OnRunStopping(IRun& run) override { Log("stopping " + NameOf(&run)); }
    void OnRunDestroyed(IRun& run) override { Log("destroyed " + NameOf(&run)); }
    void OnFocusChanged(IRun* run) override { Log("focus " + NameOf(run)); }

private:
    // With tag "1" and a run called game, a start is logged as "1: started game"; with an empty
    // tag it is just "started game". Tests with several listeners need the tag to show who was
    // told first.
    void Log(std::string const& line) { m_journal.push_back(m_tag.empty() ? line : m_tag + ": " + line); }

    std::string m_tag;
    // Held by reference, so the journal has to outlive the last notice this listener receives.
    Journal& m_journal;
};

// A service that notes its notifications and its own destruction.
template <int N>
class NotingService : public IRunService
{
public:
    // The number makes each instantiation a type of its own. Services 1 and 2 therefore get
    // separate entries in a run's table, while two services numbered 1 compete for the same entry.
    explicit NotingService(Journal* journal) : m_journal(journal) {}
    // Writes to the journal as the object dies, which may be as late as the run's destructor, so
    // the journal must be declared before the run.
    ~NotingService() override { m_journal->push_back("released " + std::to_string(N)); }
    void OnRunPaused(IRun&, bool paused) override
    {
        m_journal->push_back("service " + std::to_string(N) + (paused ? " paused" : " resumed"));
    }
    void OnRunStopping(IRun&) override { m_journal->push_back("service " + std::to_string(N) + " stopping"); }

private:
    Journal* m_journal;
};

// An owned entry whose service side hears the run's notices.
template <int N>
NotingService<N>& AddService(RunBase& run, Journal& journal, bool releaseOnStop)
{
    // Made with the run's allocator because the release function is handed an allocator to delete
    // with, and the two must match.
    auto* service = run.Allocator().New<NotingService<N>>(&journal);
    // The table keeps only a void pointer, so this function restores the concrete type. The cast
    // is valid because the pointer stored in the entry started out as exactly that type.
    RunBase::Release release = [](core::IAllocator& allocator, void* object)
    { allocator.Delete(static_cast<NotingService<N>*>(object)); };
    // The same pointer goes in twice: once as the object that lookups return and once as the
    // service side that receives notices.
    run.Insert(RunBase::Entry{core::TypeOf<NotingService<N>>().id, service, service, release, releaseOnStop});
    return *service;
}

// Something a run can hold without owning it and without sending it notices. Tests compare its
// address only.
struct PlainObject
{
    int value = 0;
};

TEST(RunBaseTest, IdsOfRunsCreatedOneAfterTheOtherAreConsecutive)
{
    RunBase first(core::DefaultAllocator(), u8"first");
    RunBase second(core::DefaultAllocator(), u8"second");
    EXPECT_GE(first.Id(), 1u);
    // Only the lower bound and the difference are fixed, not the absolute id, since other tests in
    // the process may have created runs before.
    EXPECT_EQ(second.Id(), first.Id() + 1);
    EXPECT_EQ(NameOf(&second), "second");
}

TEST(RunBaseTest, StateMachineNotifiesOnlyOnRealChanges)
{
    Journal journal;
    RecordingListener listener("", journal);
    RunBase run(core::DefaultAllocator(), u8"game");
    run.SetLifecycleListener(&listener);
    AddService<1>(run, journal, false);
    AddService<2>(run, journal, false);

    run.Stop(); // created: nothing
    run.SetPaused(false);
    EXPECT_TRUE(journal.empty());

    run.Start();
    // The second start, like the second pause below, must change nothing: the expected journal has
    // one set of lines for each real change.
    run.Start();
    run.SetPaused(true);
    run.SetPaused(true);
    EXPECT_EQ(run.State(), RunState::Paused);
    run.SetPaused(false);
    EXPECT_EQ(run.State(), RunState::Running);
    // Service 2 was inserted last and is told first; the listener hears of the change only after
    // both services have.
    EXPECT_EQ(journal, (Journal{"started game", "service 2 paused", "service 1 paused", "paused game",
                                "service 2 resumed", "service 1 resumed", "resumed game"}));
    journal.clear();
    run.Stop();
    // A stop leads back to the created state, not to an end state, which is what allows a later
    // restart.
    EXPECT_EQ(run.State(), RunState::Created);
    EXPECT_EQ(journal, (Journal{"service 2 stopping", "service 1 stopping", "stopping game"}));
    journal.clear();
    run.SetLifecycleListener(nullptr);
}

TEST(RunBaseTest, StopReleasesOnlyReleaseOnStopEntriesAndTheRunStartsAgain)
{
    Journal journal;
    PlainObject borrowed;
    RunBase run(core::DefaultAllocator(), u8"game");
    run.Register(borrowed);
    AddService<1>(run, journal, true);
    AddService<2>(run, journal, false);
    AddService<3>(run, journal, true);
    run.Start();
    run.Stop();
    // All three stopping notices go out before anything is released, so no service is told to stop
    // after another has already been destroyed. The releases then follow the same reverse order:
    // 3, then 1, with 2 kept because its flag is false.
    EXPECT_EQ(journal,
              (Journal{"service 3 stopping", "service 2 stopping", "service 1 stopping", "released 3", "released 1"}));
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), &borrowed);
    EXPECT_NE(run.FindService(core::TypeOf<NotingService<2>>().id), nullptr);
    EXPECT_EQ(run.FindService(core::TypeOf<NotingService<1>>().id), nullptr);

    journal.clear();
    run.Start();
    EXPECT_EQ(run.State(), RunState::Running);
    EXPECT_NE(run.FindService(core::TypeOf<NotingService<2>>().id), nullptr);
    run.Dispose();
    EXPECT_EQ(run.State(), RunState::Disposed);
    // Only service 2 is left to hear this stop, since a restart does not bring back entries
    // released earlier. The borrowed object leaves no line; it merely stops being found.
    EXPECT_EQ(journal, (Journal{"service 2 stopping", "released 2"}));
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), nullptr);
}

TEST(RunBaseTest, InsertOfASecondEntryOfATypeReleasesTheFirstAndGoesLast)
{
    Journal journal;
    PlainObject plain;
    RunBase run(core::DefaultAllocator(), u8"game");
    AddService<1>(run, journal, false);
    run.Register(plain);
    // Has the same type as the first entry, so the old object is destroyed and the new one is
    // appended rather than put in its place: the table goes from service, plain to plain, service.
    NotingService<1>& second = AddService<1>(run, journal, false);
    EXPECT_EQ(journal, Journal{"released 1"});
    // An ASSERT, so that the indexing below is not reached with a shorter table.
    ASSERT_EQ(run.Entries().Size(), 2u);
    EXPECT_EQ(run.Entries()[0].object, &plain);
    EXPECT_EQ(run.Entries()[1].object, &second);

    // A borrowed object is never released, only forgotten.
    PlainObject other;
    run.Register(other);
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), &other);
    run.RemoveType(core::TypeOf<PlainObject>().id);
    // The second removal finds nothing under that type and must have no effect.
    run.RemoveType(core::TypeOf<PlainObject>().id);
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), nullptr);
}

TEST(RunBaseTest, OwnedObjectsAreMadeAndFreedThroughTheRunsAllocator)
{
    core::testing::CountingAllocator allocator;
    Journal journal;
    {
        RunBase run(allocator, u8"game");
        // Taken after the run exists, so that anything its construction allocated is left out of
        // the comparison.
        int const before = allocator.live;
        NotingService<5>& owned = run.AddOwned<NotingService<5>>(true, &journal);
        int const afterAdd = allocator.live;
        EXPECT_GT(afterAdd, before);
        EXPECT_EQ(run.FindService(core::TypeOf<NotingService<5>>().id), &owned);
        run.Start();
        run.SetPaused(true);
        run.Stop();
        // Added without a service side: it hears no notices, and is released on stop.
        EXPECT_EQ(journal, Journal{"released 5"});
        // Stopping frees exactly one allocation, the service. It also had to be freed through this
        // allocator, or the count would not have moved.
        EXPECT_EQ(allocator.live, afterAdd - 1);
        // Not released on stop, so this one lives until the run's destructor. That accounts for
        // the second "released 5" and for the live count returning to zero.
        run.AddOwned<NotingService<5>>(false, &journal);
    }
    EXPECT_EQ(journal, (Journal{"released 5", "released 5"}));
    EXPECT_EQ(allocator.live, 0);
}

TEST(RunBaseTest, DrainEventsAppliesHandlersStructuralChangesAfterTheWholeDrain)
{
    RunBase run(core::DefaultAllocator(), u8"game");
    Journal journal;
    int owner = 0;
    core::StringHash const kHit("hit");
    run.Events().Subscribe(kHit,
                           [&](core::Variant const&)
                           {
                               EXPECT_TRUE(run.Mutations().IsDeferring());
                               journal.push_back("handler");
                               run.Mutations().Enqueue(&owner, [&] { journal.push_back("change"); });
                           });
    run.Events().Publish(kHit, core::Variant());
    run.Events().Publish(kHit, core::Variant());
    run.DrainEvents();
    EXPECT_FALSE(run.Mutations().IsDeferring());
    // If changes were applied after each event, the journal would read handler, change, handler,
    // change. The grouped order shows that the drain keeps deferring until both events have been
    // handled, so no handler sees a half-changed run.
    EXPECT_EQ(journal, (Journal{"handler", "handler", "change", "change"}));
}

// Members are destroyed in reverse order, so the registry goes first, while the listeners it
// refers to and the journal they write to still exist. Keep the registry last.
class RunRegistryTest : public ::testing::Test
{
protected:
    Journal journal;
    RecordingListener first{"1", journal};
    RecordingListener second{"2", journal};
    RunRegistry registry{core::DefaultAllocator()};
};

TEST_F(RunRegistryTest, AddingARunningRunSendsCreatedThenStartedToEveryListenerInOrder)
{
    registry.Subscribe(first);
    registry.Subscribe(second);
    // Subscribing again must not add a second entry, otherwise each line of listener 1 would
    // appear twice.
    registry.Subscribe(first);
    RunBase run(core::DefaultAllocator(), u8"game");
    run.Start();
    registry.Add(run);
    // Adding a run that is already listed must neither count it twice nor repeat its notices.
    registry.Add(run);
    EXPECT_EQ(registry.Count(), 1u);
    // The run was started before it was added, so the registry makes up for the missed notices.
    // Each notice goes to both listeners before the next one begins.
    EXPECT_EQ(journal, (Journal{"1: created game", "2: created game", "1: started game", "2: started game"}));
    EXPECT_EQ(registry.Find(run.Id()), &run);
    EXPECT_EQ(registry.Find(run.Id() + 1000), nullptr);
}

TEST_F(RunRegistryTest, PausedRunGetsNoPausedNoticeWhenAdded)
{
    registry.Subscribe(first);
    RunBase run(core::DefaultAllocator(), u8"game");
    run.Start();
    run.SetPaused(true);
    registry.Add(run);
    // A listener is not told that a newly added run is paused; it has to ask the run for its
    // state.
    EXPECT_EQ(journal, (Journal{"1: created game", "1: started game"}));
}

TEST_F(RunRegistryTest, RunNoticesAreForwardedAndDestroyingTheFocusedRunClearsFocusFirst)
{
    registry.Subscribe(first);
    // Kept on the heap so that the test chooses the moment of destruction.
    auto run = std::make_unique<RunBase>(core::DefaultAllocator(), u8"game");
    registry.Add(*run);
    run->Start();
    run->SetPaused(true);
    registry.SetFocused(run.get());
    registry.SetFocused(run.get());
    EXPECT_EQ(registry.Focused(), run.get());
    journal.clear();
    run.reset();
    // Stopping comes first because the run was still paused, not stopped. Focus is cleared before
    // the destroyed notice, so no listener is told of the destruction while the registry still
    // names that run as focused.
    EXPECT_EQ(journal, (Journal{"1: stopping game", "1: focus null", "1: destroyed game"}));
    EXPECT_EQ(registry.Count(), 0u);
    EXPECT_EQ(registry.Focused(), nullptr);
}

TEST_F(RunRegistryTest, ListenerSubscribedDuringANotificationIsCalledFromTheNextOne)
{
    class Subscriber : public IRunListener
    {
    public:
        Subscriber(RunRegistry& registry, IRunListener& late) : m_registry(registry), m_late(late) {}
        void OnRunCreated(IRun&) override { m_registry.Subscribe(m_late); }

    private:
        RunRegistry& m_registry;
        IRunListener& m_late;
    } subscriber(registry, second);
    registry.Subscribe(subscriber);
    // Declared after the subscriber, so the run is destroyed first and its last notices reach a
    // listener that still exists.
    RunBase run(core::DefaultAllocator(), u8"game");
    registry.Add(run);
    // The late listener joined while the created notice was being sent, so that notice must pass
    // it by; the started notice below is its first.
    EXPECT_TRUE(journal.empty());
    run.Start();
    EXPECT_EQ(journal, Journal{"2: started game"});
}

TEST_F(RunRegistryTest, ListenerUnsubscribedByAnEarlierListenerIsNotCalled)
{
    // The second listener may be gone once unsubscribed; calling it from the
    // copy would touch freed memory.
    auto doomed = std::make_unique<RecordingListener>("doomed", journal);
    class Remover : public IRunListener
    {
    public:
        Remover(RunRegistry& registry, std::unique_ptr<RecordingListener>& doomed)
            : m_registry(registry), m_doomed(doomed)
        {
        }
        void OnRunStarted(IRun&) override
        {
            // Unsubscribing has to come before the reset, because it needs a reference to a live
            // listener. This works for one started notice only, as the pointer is empty
            // afterwards.
            m_registry.Unsubscribe(*m_doomed);
            m_doomed.reset();
        }

    private:
        RunRegistry& m_registry;
        std::unique_ptr<RecordingListener>& m_doomed;
    } remover(registry, doomed);
    registry.Subscribe(remover);
    registry.Subscribe(*doomed);
    RunBase run(core::DefaultAllocator(), u8"game");
    registry.Add(run);
    run.Start();
    // The doomed listener heard the created notice from Add, but not the started notice during
    // which it was removed and freed.
    EXPECT_EQ(journal, Journal{"doomed: created game"});
}

TEST_F(RunRegistryTest, ForEachRunSkipsARunDestroyedByAnEarlierCall)
{
    auto a = std::make_unique<RunBase>(core::DefaultAllocator(), u8"a");
    auto b = std::make_unique<RunBase>(core::DefaultAllocator(), u8"b");
    registry.Add(*a);
    registry.Add(*b);
    std::vector<std::string> visited;
    registry.ForEachRun(
        [&](IRun& run)
        {
            visited.push_back(NameOf(&run));
            // Destroys the second run while the first is being visited. The iteration must notice
            // that the run has left the registry instead of following a stale pointer to it.
            b.reset();
        });
    EXPECT_EQ(visited, std::vector<std::string>{"a"});
    EXPECT_EQ(registry.Count(), 1u);
}

TEST_F(RunRegistryTest, UnsubscribedListenerHearsNothingAndRegistryDeathUnhooksRuns)
{
    RunBase run(core::DefaultAllocator(), u8"game");
    {
        RunRegistry local(core::DefaultAllocator());
        local.Subscribe(first);
        local.Unsubscribe(first);
        local.Unsubscribe(first);
        local.Add(run);
        // The registry receives a run's notices by installing itself as the run's lifecycle
        // listener.
        EXPECT_EQ(run.LifecycleListener(), &local);
    }
    // The registry died before the run, so its destructor must have cleared this pointer;
    // otherwise the start below would call into a destroyed object.
    EXPECT_EQ(run.LifecycleListener(), nullptr);
    run.Start();
    EXPECT_TRUE(journal.empty());
}

} // namespace
} // namespace foundation::run

namespace foundation::run
{
namespace
{

using core::u32;

// The stated life cycle as a plain table: disposed is final, and while a stop
// notifies (stopping) only Dispose applies.
struct RunModel
{
    RunState state = RunState::Created;
    // Slot i mirrors the entry filed under the type id of SlotTag<i>: present says whether a
    // lookup should find it, releaseOnStop whether a stop should take it away.
    struct Slot
    {
        bool present = false;
        bool releaseOnStop = false;
    };
    Slot slots[4];
};

// Services that, from inside the run's notices, ask the run for more changes:
// pause, resume, stop, dispose, removing an entry. The model is told each
// request as it is made and applies the stated rule there and then.
class RunFuzz;

// The method bodies come after RunFuzz because they call into it, and here it is only declared.
class MutatingService : public IRunService
{
public:
    MutatingService(RunFuzz* fuzz, int slot) : m_fuzz(fuzz), m_slot(slot) {}
    ~MutatingService() override;
    void OnRunPaused(IRun&, bool) override;
    void OnRunStopping(IRun&) override;

private:
    RunFuzz* m_fuzz;
    int m_slot;
};

// Empty types that exist for their ids alone. They let objects of one service class fill four
// different entries.
template <int N>
struct SlotTag
{
};

// Drives a run and its model in step. Each operation updates the model before calling the run,
// because the run calls back during the operation and those notices already compare the two
// states. The same object serves as the listener, as the source of random numbers and as the place
// where services report their destruction, so it must outlive the run.
class RunFuzz : public IRunListener
{
public:
    explicit RunFuzz(u64 seed) : m_seed(seed) {}

    u32 Next(u32 bound)
    {
        // The unsigned arithmetic wraps modulo 2^64, which is intended: the wrapped value is the
        // next state.
        m_seed = m_seed * 6364136223846793005ull + 1442695040888963407ull;
        // Uses the high bits, since the low bits of this kind of generator repeat with short
        // periods. The shift leaves 31 bits, and bound must not be zero.
        return static_cast<u32>(m_seed >> 33) % bound;
    }

    static u64 TypeOfSlot(int slot)
    {
        switch (slot)
        {
        case 0:
            return core::TypeOf<SlotTag<0>>().id;
        case 1:
            return core::TypeOf<SlotTag<1>>().id;
        case 2:
            return core::TypeOf<SlotTag<2>>().id;
        default:
            return core::TypeOf<SlotTag<3>>().id;
        }
    }

    void Insert(int slot, bool releaseOnStop)
    {
        // Inserting into an occupied slot makes the run release the old service, so one more
        // release is expected.
        if (model.slots[slot].present)
            ++expectedReleases[slot];
        auto* service = run->Allocator().New<MutatingService>(this, slot);
        RunBase::Release release = [](core::IAllocator& allocator, void* object)
        { allocator.Delete(static_cast<MutatingService*>(object)); };
        run->Insert(RunBase::Entry{TypeOfSlot(slot), service, service, release, releaseOnStop});
        model.slots[slot] = {true, releaseOnStop};
    }

    void Released(int slot) { ++releases[slot]; }

    // One operation, at the top or from inside a notice.
    void Do(u32 op)
    {
        // Records each operation with its nesting depth. For example " 3@0 1@1" is a stop asked
        // for at the top and a pause asked for from inside one of its notices.
        trace += " " + std::to_string(op) + "@" + std::to_string(m_depth);
        RunModel& m = model;
        // Operations 0 to 4 are start, pause, resume, stop and dispose; 5 to 8 remove slots 0 to
        // 3, so 7 removes slot 2.
        switch (op)
        {
        case 0:
            // Starting applies to a created run only. The model moves first because run->Start()
            // reaches OnRunStarted, where the states are compared, before it returns.
            if (m.state == RunState::Created)
                m.state = RunState::Running;
            run->Start();
            break;
        case 1:
        case 2:
        {
            bool const paused = op == 1;
            if (paused && m.state == RunState::Running)
                m.state = RunState::Paused;
            else if (!paused && m.state == RunState::Paused)
                m.state = RunState::Running;
            run->SetPaused(paused);
            break;
        }
        case 3:
            Stop();
            break;
        case 4:
            Dispose();
            break;
        default:
        {
            int const slot = static_cast<int>(op - 5);
            // Removing an absent entry releases nothing, so only a present one raises the expected
            // count.
            if (m.slots[slot].present)
            {
                ++expectedReleases[slot];
                m.slots[slot].present = false;
            }
            run->RemoveType(TypeOfSlot(slot));
            break;
        }
        }
    }

    void Stop()
    {
        // Decided before the call, because notices may change the state meanwhile. A stop asked
        // for from inside a stopping notice finds the model stopping, so it does not act and
        // leaves the finishing to the outer stop.
        bool const acts = model.state == RunState::Running || model.state == RunState::Paused;
        if (acts)
            model.state = RunState::Stopping;
        run->Stop();
        if (acts)
            FinishStop();
    }

    void FinishStop()
    {
        // A notice may have disposed of the run during the stop. Disposal is final, so the model
        // must not go back to created then.
        if (model.state != RunState::Stopping)
            return;
        // With slots 0 and 2 present and only slot 2 marked for release on stop, slot 2 gains one
        // expected release and slot 0 stays for the next start.
        for (int i = 0; i < 4; ++i)
        {
            if (model.slots[i].present && model.slots[i].releaseOnStop)
            {
                ++expectedReleases[i];
                model.slots[i].present = false;
            }
        }
        model.state = RunState::Created;
    }

    void Dispose()
    {
        if (model.state == RunState::Disposed)
        {
            // Called even though the model expects no effect, to check that a second disposal
            // changes nothing.
            run->Dispose();
            return;
        }
        bool const stops = model.state == RunState::Running || model.state == RunState::Paused;
        if (stops)
            model.state = RunState::Stopping;
        // The model's own disposal happens when the run reports it destroyed,
        // or here for a run that was disposed from inside its stop.
        run->Dispose();
        if (model.state != RunState::Disposed)
            Finish();
    }

    // Clears each slot as it counts it, so an entry is not counted twice, whether this is reached
    // from the destroyed notice or after the Dispose call returns.
    void Finish()
    {
        for (int i = 0; i < 4; ++i)
        {
            if (model.slots[i].present)
            {
                ++expectedReleases[i];
                model.slots[i].present = false;
            }
        }
        model.state = RunState::Disposed;
    }

    void Nested()
    {
        // Goes one level deeper in about one notice out of three. The limit of two levels keeps
        // operations that trigger one another, such as pause and resume, from recursing without
        // end.
        if (m_depth >= 2 || Next(3) != 0)
            return;
        ++m_depth;
        Do(Next(9));
        --m_depth;
    }

    void OnRunStarted(IRun& r) override
    {
        // The check comes before the nested operation, which may itself change the state.
        Check(r);
        Nested();
    }
    void OnRunPaused(IRun& r, bool) override
    {
        Check(r);
        Nested();
    }
    void OnRunStopping(IRun& r) override
    {
        Check(r);
        Nested();
    }
    void OnRunDestroyed(IRun& r) override
    {
        // The Dispose call that leads here updates the model only once it returns, so the model
        // has to catch up before the states are compared. No further operation is started from
        // this notice.
        if (model.state != RunState::Disposed)
            Finish();
        Check(r);
    }

    // Compared as integers so that a failure prints readable values, with the operations so far
    // attached to reproduce it.
    void Check(IRun& r) { EXPECT_EQ(static_cast<int>(r.State()), static_cast<int>(model.state)) << trace; }

    RunBase* run = nullptr;
    std::string trace;
    RunModel model;
    // Actual releases are counted by the services' destructors, expected ones by the model. A
    // leaked entry shows up as too few, a double release as too many.
    int releases[4] = {};
    int expectedReleases[4] = {};

private:
    u64 m_seed;
    int m_depth = 0;
};

MutatingService::~MutatingService()
{
    m_fuzz->Released(m_slot);
}

void MutatingService::OnRunPaused(IRun& run, bool)
{
    m_fuzz->Check(run);
    m_fuzz->Nested();
}

void MutatingService::OnRunStopping(IRun& run)
{
    m_fuzz->Check(run);
    m_fuzz->Nested();
}

// Random operations, many of them asked for from inside the run's own
// notices, against the stated life cycle: the run's state and its table of
// entries follow the plain model, and every owned entry is released once.
TEST(RunBaseTest, RandomOperationsFromInsideNoticesFollowTheStatedLifeCycle)
{
    // The seeds are fixed so that a failing one can be tried again. Each gives 40 operations at
    // the top, 16000 in all, besides those that notices ask for.
    for (u64 seed = 1; seed <= 400; ++seed)
    {
        // Declared outside the block that holds the run, since services destroyed along with the
        // run still report to it.
        RunFuzz fuzz(seed);
        {
            RunBase run(core::DefaultAllocator(), u8"fuzz");
            fuzz.run = &run;
            RunRegistry registry(core::DefaultAllocator());
            registry.Subscribe(fuzz);
            registry.Add(run);
            for (int step = 0; step < 40; ++step)
            {
                // A disposed run releases nothing more, so nothing owned goes in.
                if (fuzz.Next(4) == 0 && run.State() != RunState::Disposed)
                    fuzz.Insert(static_cast<int>(fuzz.Next(4)), fuzz.Next(2) == 0);
                else
                    fuzz.Do(fuzz.Next(9));
                ASSERT_EQ(static_cast<int>(run.State()), static_cast<int>(fuzz.model.state))
                    << "seed " << seed << " step " << step;
                // Checked after each step, so a difference is reported at the operation that
                // caused it and not at the end.
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(run.FindService(RunFuzz::TypeOfSlot(i)) != nullptr, fuzz.model.slots[i].present)
                        << "seed " << seed << " step " << step << " slot " << i;
            }
            // Operation 4 is dispose. Whatever state the random steps left, the run ends disposed
            // and its remaining entries are released; if it was disposed already, this changes
            // nothing.
            fuzz.Do(4);
            ASSERT_EQ(static_cast<int>(run.State()), static_cast<int>(RunState::Disposed)) << "seed " << seed;
        }
        // Compared only after the block has closed, so that a release repeated by the run's
        // destructor would be caught too.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fuzz.releases[i], fuzz.expectedReleases[i]) << "seed " << seed << " slot " << i;
    }
}

} // namespace
} // namespace foundation::run

namespace foundation::run
{
namespace
{

class DisposingListener : public IRunListener
{
public:
    // Disposes of the run while its Stop is still sending this notice. A disposal that sent the
    // stopping notice again would come back here endlessly, so the run must remember that it is
    // already stopping.
    void OnRunStopping(IRun&) override { run->Dispose(); }
    void OnRunDestroyed(IRun&) override { ++destroyed; }

    RunBase* run = nullptr;
    int destroyed = 0;
};

// Disposal is final: a run disposed from inside its own stopping notice does
// not come back as created, and cannot be started again.
TEST(RunBaseTest, RunDisposedFromInsideItsStopNoticeStaysDisposed)
{
    // A stop can begin from running or from paused, and both paths must respect the disposal. For
    // false, SetPaused changes nothing and the run stays running.
    for (bool paused : {false, true})
    {
        RunBase run(core::DefaultAllocator(), u8"inner");
        DisposingListener listener;
        listener.run = &run;
        run.SetLifecycleListener(&listener);
        run.Start();
        run.SetPaused(paused);
        run.Stop();
        EXPECT_EQ(run.State(), RunState::Disposed) << paused;
        run.Start();
        EXPECT_EQ(run.State(), RunState::Disposed) << paused;
        // The destroyed notice comes from the disposal itself, so it is counted here although the
        // run object still exists.
        EXPECT_EQ(listener.destroyed, 1) << paused;
    }
}

} // namespace
} // namespace foundation::run

namespace foundation::run
{
namespace
{

// What listener "2" does from inside the notice under test.
enum class Mutation
{
    None,
    UnsubscribeSelf,
    UnsubscribeNext,
    // Listener "1" has already heard the current notice, so it misses only later ones.
    UnsubscribeEarlier,
    SubscribeLate,
    DisposeRun,
    // Unlike a disposal, this frees the run object while Add or Start is still sending its notice.
    DeleteRun,
};

struct ListenerMutationCase
{
    char const* name;
    // True: the notice is Add's created notice; false: Start's started notice.
    bool duringAdd;
    Mutation mutation;
    // The run's later pause, heard by whoever is still subscribed (only when
    // the run is still alive and running).
    Journal expected;
};

// Passes its notices to a recorder and, in the created or started notice, carries out one change.
// It records first, so its own line stands before the lines that the change produces.
class MutatingListener : public IRunListener
{
public:
    MutatingListener(std::string tag, Journal& journal) : m_recorder(tag, journal) {}

    void OnRunCreated(IRun& run) override
    {
        m_recorder.OnRunCreated(run);
        if (mutateOnCreated)
            Mutate();
    }
    void OnRunStarted(IRun& run) override
    {
        m_recorder.OnRunStarted(run);
        if (!mutateOnCreated)
            Mutate();
    }
    void OnRunPaused(IRun& run, bool paused) override { m_recorder.OnRunPaused(run, paused); }
    void OnRunStopping(IRun& run) override { m_recorder.OnRunStopping(run); }
    void OnRunDestroyed(IRun& run) override { m_recorder.OnRunDestroyed(run); }

    Mutation mutation = Mutation::None;
    bool mutateOnCreated = false;
    RunRegistry* registry = nullptr;
    IRunListener* next = nullptr;
    IRunListener* earlier = nullptr;
    IRunListener* late = nullptr;
    // Points to the test's own smart pointer, so that resetting it here also shows the test that
    // the run is gone.
    std::unique_ptr<RunBase>* run = nullptr;

private:
    void Mutate()
    {
        Mutation const now = mutation;
        // Cleared before acting, so the change happens once even if it brings about further
        // notices.
        mutation = Mutation::None;
        switch (now)
        {
        case Mutation::None:
            break;
        case Mutation::UnsubscribeSelf:
            registry->Unsubscribe(*this);
            break;
        case Mutation::UnsubscribeNext:
            registry->Unsubscribe(*next);
            break;
        case Mutation::UnsubscribeEarlier:
            registry->Unsubscribe(*earlier);
            break;
        case Mutation::SubscribeLate:
            registry->Subscribe(*late);
            break;
        case Mutation::DisposeRun:
            (*run)->Dispose();
            break;
        case Mutation::DeleteRun:
            run->reset();
            break;
        }
    }

    RecordingListener m_recorder;
};

// Listeners "1", "2" and "3" in that order; "2" changes the registry or the
// run from inside a notice. Removed listeners are not called after their
// removal, one added is first called at the next notice, and a run that was
// destroyed is reported destroyed and then never again (not even to the
// listeners the interrupted notice had not reached yet).
TEST(RunRegistryReentryTest, ListenersMutatingTheRegistryOrTheRunFromANoticeFollowTheStatedOrder)
{
    // The stopping notice reaches all three listeners before the destroyed notice reaches the
    // first.
    Journal const stopAndDestroy{"1: stopping game", "2: stopping game", "3: stopping game",
                                 "1: destroyed game", "2: destroyed game", "3: destroyed game"};
    auto concat = [](Journal a, Journal const& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Journal const created{"1: created game", "2: created game", "3: created game"};
    // In "unsubscribe next", listener 3 is removed before its turn and hears neither the start nor
    // the pause. In the dispose and delete cases the interrupted notice ends at listener 2, yet
    // listener 3 still hears stopping and destroyed, because those are new notices. The run is no
    // longer running afterwards, so no pause lines follow.
    ListenerMutationCase const cases[] = {
        {"none", false, Mutation::None,
         {"1: started game", "2: started game", "3: started game", "1: paused game", "2: paused game",
          "3: paused game"}},
        {"unsubscribe self", false, Mutation::UnsubscribeSelf,
         {"1: started game", "2: started game", "3: started game", "1: paused game", "3: paused game"}},
        {"unsubscribe next", false, Mutation::UnsubscribeNext,
         {"1: started game", "2: started game", "1: paused game", "2: paused game"}},
        {"unsubscribe earlier", false, Mutation::UnsubscribeEarlier,
         {"1: started game", "2: started game", "3: started game", "2: paused game", "3: paused game"}},
        {"subscribe late", false, Mutation::SubscribeLate,
         {"1: started game", "2: started game", "3: started game", "1: paused game", "2: paused game",
          "3: paused game", "4: paused game"}},
        {"dispose run while started", false, Mutation::DisposeRun,
         concat({"1: started game", "2: started game"}, stopAndDestroy)},
        {"delete run while started", false, Mutation::DeleteRun,
         concat({"1: started game", "2: started game"}, stopAndDestroy)},
        {"dispose run while created", true, Mutation::DisposeRun,
         concat({"1: created game", "2: created game"}, stopAndDestroy)},
        {"delete run while created", true, Mutation::DeleteRun,
         concat({"1: created game", "2: created game"}, stopAndDestroy)},
    };
    for (ListenerMutationCase const& c : cases)
    {
        Journal journal;
        RunRegistry registry(core::DefaultAllocator());
        RecordingListener one("1", journal);
        MutatingListener two("2", journal);
        RecordingListener three("3", journal);
        RecordingListener four("4", journal);
        // Declared last and so destroyed first, while the registry and the listeners can still
        // take its final notices.
        auto run = std::make_unique<RunBase>(core::DefaultAllocator(), u8"game");
        two.registry = &registry;
        two.earlier = &one;
        two.next = &three;
        two.late = &four;
        two.run = &run;
        two.mutation = c.mutation;
        two.mutateOnCreated = c.duringAdd;
        registry.Subscribe(one);
        registry.Subscribe(two);
        registry.Subscribe(three);
        // Started beforehand so that Add has both a created and a started notice to send. The
        // expected journals contain no started line, which shows that Add gives up the second
        // notice once the run is disposed.
        if (c.duringAdd)
            run->Start();
        registry.Add(*run);
        if (!c.duringAdd)
        {
            EXPECT_EQ(journal, created) << c.name;
            // Drops the created lines, so that these cases' expected journals begin with the
            // started notice.
            journal.clear();
            run->Start();
        }
        // The pointer is empty in the cases that delete the run, so it is tested before the state
        // is read.
        if (run && run->State() == RunState::Running)
            run->SetPaused(true);
        EXPECT_EQ(journal, c.expected) << c.name;
        // A disposed run leaves the registry at once, even if its object is still alive.
        EXPECT_EQ(registry.Count(), run && run->State() != RunState::Disposed ? 1u : 0u) << c.name;
    }
}

} // namespace
} // namespace foundation::run

namespace foundation::run
{
namespace
{

// Moves focus from inside a focus notice: on "focus a" to run b, or, when
// focus is lost, back to the first run the registry lists.
class FocusMover : public IRunListener
{
public:
    FocusMover(std::string tag, Journal& journal) : m_recorder(std::move(tag), journal) {}

    void OnFocusChanged(IRun* run) override
    {
        m_recorder.OnFocusChanged(run);
        // Focusing the other run comes back here with a different pointer, so the recursion stops
        // after one step. The null test keeps an unset "from" from matching a loss of focus.
        if (run != nullptr && run == from)
            registry->SetFocused(to);
        if (run == nullptr && keepFocus)
        {
            // Takes the first run the registry lists at this moment, which can be the very run
            // whose destruction took the focus away.
            IRun* first = nullptr;
            registry->ForEachRun(
                [&](IRun& listed)
                {
                    if (first == nullptr)
                        first = &listed;
                });
            registry->SetFocused(first);
        }
    }
    void OnRunDestroyed(IRun& run) override { m_recorder.OnRunDestroyed(run); }

    RunRegistry* registry = nullptr;
    IRun* from = nullptr;
    IRun* to = nullptr;
    bool keepFocus = false;

private:
    RecordingListener m_recorder;
};

// The last focus notice every listener hears names the focused run, and a
// destroyed run never stays focused, whatever listeners do with focus while
// they are told.
TEST(RunRegistryReentryTest, FocusMovedFromInsideAFocusNoticeEndsOnTheFocusedRunForEveryListener)
{
    struct Case
    {
        char const* name;
        // 0: focus a, and listener 1 moves focus on to b as it hears it.
        // 1: a is focused and destroyed; listener 1 keeps focus on the first listed run.
        int scenario;
        Journal expected;
        char const* focused;
    };
    Case const cases[] = {
        {"moved on", 0, {"1: focus a", "1: focus b", "2: focus b"}, "b"},
        {"kept on a destroyed run",
         1,
         {"1: focus null", "1: focus a", "2: focus a", "1: destroyed a", "2: destroyed a", "1: focus null",
          "1: focus b", "2: focus b"},
         "b"},
    };
    for (Case const& c : cases)
    {
        Journal journal;
        RunRegistry registry(core::DefaultAllocator());
        auto a = std::make_unique<RunBase>(core::DefaultAllocator(), u8"a");
        RunBase b(core::DefaultAllocator(), u8"b");
        registry.Add(*a);
        registry.Add(b);
        FocusMover one("1", journal);
        RecordingListener two("2", journal);
        one.registry = &registry;
        registry.Subscribe(one);
        registry.Subscribe(two);
        if (c.scenario == 0)
        {
            one.from = a.get();
            one.to = &b;
            // Listener 1 hears a and moves focus to b, so both listeners are told of b. The outer
            // notice about a must then end: if it went on, listener 2 would hear a last, although
            // b is focused.
            registry.SetFocused(a.get());
        }
        else
        {
            registry.SetFocused(a.get());
            // Removes the lines of the first focus change, so the journal starts with the
            // destruction.
            journal.clear();
            one.keepFocus = true;
            // Listener 1 hears null and refocuses a, which is still listed. After the destroyed
            // notices a has left the list, so focus is cleared a second time and listener 1 now
            // picks b. Listener 2 hears neither null, because a newer focus replaced each one
            // before its turn.
            a.reset();
        }
        EXPECT_EQ(journal, c.expected) << c.name;
        EXPECT_EQ(NameOf(registry.Focused()), c.focused) << c.name;
        one.keepFocus = false;
    }
}

} // namespace
} // namespace foundation::run

namespace foundation::run
{
namespace
{

using Action = std::function<void()>;

// Runs its action once, from inside the notice it is set for. The action may
// free this service (with the run): nothing of it is touched afterwards.
class ActingService : public IRunService
{
public:
    ActingService(std::string tag, Journal* journal) : m_tag(std::move(tag)), m_journal(journal) {}
    ~ActingService() override { m_journal->push_back("released " + m_tag); }
    void OnRunPaused(IRun&, bool paused) override
    {
        // Written before acting, since the service and its tag may be gone once the action has
        // run.
        m_journal->push_back(m_tag + (paused ? " paused" : " resumed"));
        Act(onPaused);
    }
    void OnRunStopping(IRun&) override
    {
        m_journal->push_back(m_tag + " stopping");
        Act(onStopping);
    }

    Action onPaused;
    Action onStopping;

private:
    static void Act(Action& action)
    {
        // Moves the action into a local, so the function being run stays alive even if it destroys
        // the service that held it. For the same reason this helper is static and does not use the
        // member after the call.
        Action const now = std::move(action);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. The
        // action therefore cannot fire again during the notices it causes.
        action = nullptr;
        if (now)
            now();
    }

    std::string m_tag;
    Journal* m_journal;
};

class ActingListener : public IRunListener
{
public:
    explicit ActingListener(Journal& journal) : m_journal(journal) {}
    void OnRunPaused(IRun&, bool paused) override { m_journal.push_back(paused ? "listener paused" : "listener resumed"); }
    void OnRunStopping(IRun&) override
    {
        m_journal.push_back("listener stopping");
        // Taken and emptied before the call, so a further stopping notice would not delete the run
        // again. Here the listener itself outlives the run.
        Action const now = std::move(onStopping);
        onStopping = nullptr;
        if (now)
            now();
    }
    void OnRunDestroyed(IRun&) override { m_journal.push_back("listener destroyed"); }

    Action onStopping;

private:
    Journal& m_journal;
};

// A run deleted by its owner from inside one of its own notices is disposed
// once, in the stated order, and the notice it interrupted goes no further.
TEST(RunBaseTest, RunDeletedFromInsideItsOwnNoticeIsDisposedOnceAndTheNoticeEnds)
{
    enum class Where
    {
        None,
        ServicePaused,
        ServiceStopping,
        ListenerStopping,
    };
    struct Case
    {
        char const* name;
        Where where;
        // 0: SetPaused(true); 1: Stop(); 2: Dispose().
        int operation;
        Journal expected;
    };
    // The tail shared by the cases that delete the run: services are released from last to first,
    // and the listener hears of the destruction only after that.
    Journal const released{"released 2", "released 1", "listener destroyed"};
    auto concat = [](Journal a, Journal const& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // When service 2 deletes the run while being paused, the pause reaches neither service 1 nor
    // the listener, but the disposal sends a full round of stopping notices. When it deletes the
    // run while stopping, that round is already under way: it is neither repeated nor continued,
    // so service 1 and the listener hear no stopping and the releases follow directly.
    Case const cases[] = {
        {"pause, nobody deletes", Where::None, 0, {"2 paused", "1 paused", "listener paused"}},
        {"stop, nobody deletes", Where::None, 1, {"2 stopping", "1 stopping", "listener stopping"}},
        {"service deletes while paused", Where::ServicePaused, 0,
         concat({"2 paused", "2 stopping", "1 stopping", "listener stopping"}, released)},
        {"service deletes while stopping", Where::ServiceStopping, 1, concat({"2 stopping"}, released)},
        {"listener deletes while stopping", Where::ListenerStopping, 1,
         concat({"2 stopping", "1 stopping", "listener stopping"}, released)},
        {"listener deletes while disposing", Where::ListenerStopping, 2,
         concat({"2 stopping", "1 stopping", "listener stopping"}, released)},
    };
    for (Case const& c : cases)
    {
        Journal journal;
        ActingListener listener(journal);
        auto run = std::make_unique<RunBase>(core::DefaultAllocator(), u8"game");
        auto* one = run->Allocator().New<ActingService>("1", &journal);
        auto* two = run->Allocator().New<ActingService>("2", &journal);
        RunBase::Release release = [](core::IAllocator& allocator, void* object)
        { allocator.Delete(static_cast<ActingService*>(object)); };
        // Both objects have the same class, so the slot tags supply two different type ids; under
        // one id the second insert would replace the first.
        run->Insert(RunBase::Entry{core::TypeOf<SlotTag<0>>().id, one, one, release, false});
        run->Insert(RunBase::Entry{core::TypeOf<SlotTag<1>>().id, two, two, release, false});
        run->SetLifecycleListener(&listener);
        run->Start();
        // Captures the pointer by reference, so the test's own pointer becomes null when a notice
        // destroys the run. It is given to service 2 because that one was inserted last and is
        // told first, leaving others still untold.
        Action const kill = [&run] { run.reset(); };
        if (c.where == Where::ServicePaused)
            two->onPaused = kill;
        else if (c.where == Where::ServiceStopping)
            two->onStopping = kill;
        else if (c.where == Where::ListenerStopping)
            listener.onStopping = kill;
        if (c.operation == 0)
            run->SetPaused(true);
        else if (c.operation == 1)
            run->Stop();
        else
            run->Dispose();
        EXPECT_EQ(journal, c.expected) << c.name;
        // The pointer is null exactly in the cases where somebody deletes the run, which proves
        // that the action really ran.
        EXPECT_EQ(run == nullptr, c.where != Where::None) << c.name;
        if (run)
            run->SetLifecycleListener(nullptr);
    }
}

} // namespace
} // namespace foundation::run
