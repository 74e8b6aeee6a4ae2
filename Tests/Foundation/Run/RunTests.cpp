#include "Foundation/Core/Support/CountingAllocator.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"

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
    if (run == nullptr)
        return "null";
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
    void Log(std::string const& line) { m_journal.push_back(m_tag.empty() ? line : m_tag + ": " + line); }

    std::string m_tag;
    Journal& m_journal;
};

// A service that notes its notifications and its own destruction.
template <int N>
class NotingService : public IRunService
{
public:
    explicit NotingService(Journal* journal) : m_journal(journal) {}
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
    auto* service = run.Allocator().New<NotingService<N>>(&journal);
    RunBase::Release release = [](core::IAllocator& allocator, void* object)
    { allocator.Delete(static_cast<NotingService<N>*>(object)); };
    run.Insert(RunBase::Entry{core::TypeOf<NotingService<N>>().id, service, service, release, releaseOnStop});
    return *service;
}

struct PlainObject
{
    int value = 0;
};

TEST(RunBaseTest, IdsOfRunsCreatedOneAfterTheOtherAreConsecutive)
{
    RunBase first(core::DefaultAllocator(), u8"first");
    RunBase second(core::DefaultAllocator(), u8"second");
    EXPECT_GE(first.Id(), 1u);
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
    run.Start();
    run.SetPaused(true);
    run.SetPaused(true);
    EXPECT_EQ(run.State(), RunState::Paused);
    run.SetPaused(false);
    EXPECT_EQ(run.State(), RunState::Running);
    EXPECT_EQ(journal, (Journal{"started game", "service 2 paused", "service 1 paused", "paused game",
                                "service 2 resumed", "service 1 resumed", "resumed game"}));
    journal.clear();
    run.Stop();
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
    NotingService<1>& second = AddService<1>(run, journal, false);
    EXPECT_EQ(journal, Journal{"released 1"});
    ASSERT_EQ(run.Entries().Size(), 2u);
    EXPECT_EQ(run.Entries()[0].object, &plain);
    EXPECT_EQ(run.Entries()[1].object, &second);

    // A borrowed object is never released, only forgotten.
    PlainObject other;
    run.Register(other);
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), &other);
    run.RemoveType(core::TypeOf<PlainObject>().id);
    run.RemoveType(core::TypeOf<PlainObject>().id);
    EXPECT_EQ(run.FindService(core::TypeOf<PlainObject>().id), nullptr);
}

TEST(RunBaseTest, OwnedObjectsAreMadeAndFreedThroughTheRunsAllocator)
{
    core::testing::CountingAllocator allocator;
    Journal journal;
    {
        RunBase run(allocator, u8"game");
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
        EXPECT_EQ(allocator.live, afterAdd - 1);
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
    EXPECT_EQ(journal, (Journal{"handler", "handler", "change", "change"}));
}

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
    registry.Subscribe(first);
    RunBase run(core::DefaultAllocator(), u8"game");
    run.Start();
    registry.Add(run);
    registry.Add(run);
    EXPECT_EQ(registry.Count(), 1u);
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
    EXPECT_EQ(journal, (Journal{"1: created game", "1: started game"}));
}

TEST_F(RunRegistryTest, RunNoticesAreForwardedAndDestroyingTheFocusedRunClearsFocusFirst)
{
    registry.Subscribe(first);
    auto run = std::make_unique<RunBase>(core::DefaultAllocator(), u8"game");
    registry.Add(*run);
    run->Start();
    run->SetPaused(true);
    registry.SetFocused(run.get());
    registry.SetFocused(run.get());
    EXPECT_EQ(registry.Focused(), run.get());
    journal.clear();
    run.reset();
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
    RunBase run(core::DefaultAllocator(), u8"game");
    registry.Add(run);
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
        EXPECT_EQ(run.LifecycleListener(), &local);
    }
    EXPECT_EQ(run.LifecycleListener(), nullptr);
    run.Start();
    EXPECT_TRUE(journal.empty());
}

} // namespace
} // namespace foundation::run
