#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Runtime/Support/RecordingApplication.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace foundation::runtime
{
namespace
{

using foundation::testing::Journal;

using foundation::testing::Numbered;

// Outlives the subsystems spawned into it, which log until they are destroyed.
Journal g_spawnSink;

struct ScriptBindings
{
    int value = 0;
};

class SubsystemManagerTest : public ::testing::Test
{
protected:
    // Orders 10, -5, 10 in that sequence.
    void AddThree()
    {
        manager.AddSubsystem<Numbered<1>>(journal, "a", 10);
        manager.AddSubsystem<Numbered<2>>(journal, "b", -5);
        manager.AddSubsystem<Numbered<3>>(journal, "c", 10);
        journal.clear();
    }

    Journal journal;
    SubsystemManager manager{core::DefaultAllocator()};
};

TEST_F(SubsystemManagerTest, EqualOrdersKeepRegistrationOrderInEveryPhase)
{
    AddThree();
    manager.Startup();
    manager.BeginFrame(0.1f);
    manager.Update(0.2f);
    manager.PostUpdate(0.3f);
    manager.EndFrame();
    manager.EnterBackground();
    manager.EnterForeground();
    manager.Shutdown();
    EXPECT_EQ(journal, (Journal{"b init",         "a init",         "c init",        "b ready",       "a ready",
                                "c ready",        "b begin 0.100",  "a begin 0.100", "c begin 0.100", "b update 0.200",
                                "a update 0.200", "c update 0.200", "b post 0.300",  "a post 0.300",  "c post 0.300",
                                "b end",          "a end",          "c end",         "c background",  "a background",
                                "b background",   "b foreground",   "a foreground",  "c foreground",  "c prepare",
                                "a prepare",      "b prepare",      "c shutdown",    "a shutdown",    "b shutdown"}));
    EXPECT_FALSE(manager.IsRunning());
}

TEST_F(SubsystemManagerTest, LateSubsystemCatchesUpAtOnce)
{
    manager.AddSubsystem<Numbered<1>>(journal, "early", 0);
    EXPECT_EQ(journal, Journal{"early register"});
    manager.Startup();
    EXPECT_TRUE(manager.IsRunning());
    journal.clear();
    auto* late = manager.AddSubsystem<Numbered<2>>(journal, "late", -1);
    EXPECT_EQ(journal, (Journal{"late register", "late init", "late ready"}));
    EXPECT_TRUE(late->IsInitialized());
    EXPECT_EQ(late->Manager(), &manager);
    EXPECT_EQ(manager.GetSubsystem<Numbered<2>>(), late);
    ASSERT_EQ(manager.Subsystems().Size(), 2u);
    EXPECT_EQ(manager.Subsystems()[0], late);
}

TEST_F(SubsystemManagerTest, ShutdownSkipsOnShutdownOfAnUninitializedSubsystemButStillPrepares)
{
    class NoInit : public Numbered<9>
    {
    public:
        using Numbered<9>::Numbered;
    };
    // Registered as itself but never started.
    NoInit outsider(journal, "outsider", 0);
    manager.RegisterInternal(&core::TypeOf<NoInit>(), &outsider);
    manager.Shutdown();
    EXPECT_EQ(journal, (Journal{"outsider register", "outsider prepare"}));
    EXPECT_FALSE(outsider.IsInitialized());
    manager.RemoveByType(&core::TypeOf<NoInit>());
    EXPECT_EQ(manager.GetSubsystem<NoInit>(), nullptr);
    EXPECT_EQ(outsider.Manager(), nullptr);
}

TEST_F(SubsystemManagerTest, RemovingARunningSubsystemShutsItDownAndDestroysItIfOwned)
{
    AddThree();
    manager.Startup();
    journal.clear();
    manager.RemoveByType(&core::TypeOf<Numbered<1>>());
    EXPECT_EQ(journal, (Journal{"a prepare", "a shutdown", "a unregister", "a destroyed"}));
    EXPECT_EQ(manager.GetSubsystem<Numbered<1>>(), nullptr);
    ASSERT_EQ(manager.Subsystems().Size(), 2u);
    journal.clear();
    manager.RemoveByType(&core::TypeOf<Numbered<1>>());
    manager.RemoveByType(nullptr);
    EXPECT_TRUE(journal.empty());
    manager.Update(0.0f);
    EXPECT_EQ(journal, (Journal{"b update 0.000", "c update 0.000"}));
}

TEST_F(SubsystemManagerTest, DisposeUnregistersInReverseAndDestroysInCreationOrderOnce)
{
    AddThree();
    manager.Startup();
    journal.clear();
    manager.Dispose();
    EXPECT_EQ(journal,
              (Journal{"c prepare", "a prepare", "b prepare", "c shutdown", "a shutdown", "b shutdown", "c unregister",
                       "a unregister", "b unregister", "a destroyed", "b destroyed", "c destroyed"}));
    EXPECT_EQ(manager.GetSubsystem<Numbered<1>>(), nullptr);
    journal.clear();
    manager.Dispose();
    EXPECT_TRUE(journal.empty());
}

TEST_F(SubsystemManagerTest, SubsystemAddedFromAnUpdateDoesNotBreakThePhase)
{
    class Spawner : public Numbered<7>
    {
    public:
        using Numbered<7>::Numbered;
        void Update(float dt) override
        {
            Numbered<7>::Update(dt);
            if (!m_spawned)
            {
                m_spawned = true;
                for (int i = 0; i < 20; ++i)
                    Manager()->AddSubsystem<Numbered<8>>(g_spawnSink, "x", 100);
            }
        }

    private:
        bool m_spawned = false;
    };
    manager.AddSubsystem<Spawner>(journal, "spawner", 0);
    manager.Startup();
    journal.clear();
    manager.Update(0.0f);
    EXPECT_EQ(journal, Journal{"spawner update 0.000"});
    EXPECT_EQ(manager.Subsystems().Size(), 21u);
}

TEST_F(SubsystemManagerTest, ServicesAndRunWideValues)
{
    ScriptBindings bindings;
    manager.RegisterService(bindings);
    EXPECT_EQ(manager.FindService(core::TypeOf<ScriptBindings>().id), &bindings);
    manager.UnregisterService<ScriptBindings>();
    manager.UnregisterService<ScriptBindings>();
    EXPECT_EQ(manager.FindService(core::TypeOf<ScriptBindings>().id), nullptr);

    EXPECT_FLOAT_EQ(manager.TimeScale(), 1.0f);
    manager.SetTimeScale(-2.0f);
    EXPECT_EQ(manager.TimeScale(), 0.0f);
    EXPECT_FLOAT_EQ(manager.FixedTimeStep(), 1.0f / 60.0f);
    EXPECT_EQ(manager.RunManager(), nullptr);
}

} // namespace
} // namespace foundation::runtime

namespace foundation::runtime
{
namespace
{

using Events = std::vector<std::string>;

struct ProbeTag
{
};

// A subsystem that logs its hooks by name and can act from inside OnInit.
class Probe : public Subsystem
{
public:
    Probe(Events& events, int name, int order) : m_events(events), m_name(name), m_order(order) {}

    int UpdateOrder() const override { return m_order; }
    void Update(float) override
    {
        Log("update");
        if (onUpdate)
            onUpdate();
    }
    void OnInit() override
    {
        Log("init");
        if (onInit)
            onInit();
    }
    void OnReady() override
    {
        Log("ready");
        if (onReady)
            std::exchange(onReady, nullptr)();
    }
    void OnPrepareShutdown() override { Log("prepare"); }
    void OnShutdown() override { Log("shutdown"); }

    std::function<void()> onInit;
    std::function<void()> onReady;
    std::function<void()> onUpdate;

protected:
    void Log(char const* what) { m_events.push_back(std::string(what) + " " + std::to_string(m_name)); }

private:
    Events& m_events;
    int m_name;
    int m_order;
};

// Random orders, ties and extreme values, some subsystems registered after
// Startup: every phase follows a stable sort of the registrations computed
// here, late ones catch up at once, and shutdown runs the sort backwards.
TEST(SubsystemManagerOrderTest, RandomRegistrationsFollowAStableSortOfTheirOrders)
{
    int const orders[] = {INT_MIN, -3, -1, 0, 0, 1, 2, 7, INT_MAX};
    for (unsigned seed = 1; seed <= 200; ++seed)
    {
        Events events;
        std::vector<std::unique_ptr<Probe>> probes;
        SubsystemManager manager(core::DefaultAllocator());
        std::vector<std::pair<int, int>> registered; // order, name
        unsigned state = seed;
        auto next = [&](unsigned bound)
        {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % bound;
        };
        auto const total = static_cast<int>(2 + next(12));
        int const early = static_cast<int>(next(static_cast<unsigned>(total) + 1));
        Events expected;
        auto sorted = [&]
        {
            std::vector<std::pair<int, int>> s = registered;
            std::stable_sort(s.begin(), s.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
            return s;
        };
        for (int name = 0; name < total; ++name)
        {
            if (name == early)
            {
                manager.Startup();
                for (auto const& [order, who] : sorted())
                    expected.push_back("init " + std::to_string(who));
                for (auto const& [order, who] : sorted())
                    expected.push_back("ready " + std::to_string(who));
            }
            int const order = orders[next(9)];
            probes.push_back(std::make_unique<Probe>(events, name, order));
            manager.RegisterInternal(&core::TypeOf<ProbeTag>(), probes.back().get());
            registered.emplace_back(order, name);
            if (name >= early)
            {
                expected.push_back("init " + std::to_string(name));
                expected.push_back("ready " + std::to_string(name));
            }
        }
        if (early == total)
        {
            manager.Startup();
            for (auto const& [order, who] : sorted())
                expected.push_back("init " + std::to_string(who));
            for (auto const& [order, who] : sorted())
                expected.push_back("ready " + std::to_string(who));
        }
        manager.Update(0.0f);
        for (auto const& [order, who] : sorted())
            expected.push_back("update " + std::to_string(who));
        manager.Shutdown();
        auto const backwards = [&]
        {
            auto s = sorted();
            std::reverse(s.begin(), s.end());
            return s;
        }();
        for (auto const& [order, who] : backwards)
            expected.push_back("prepare " + std::to_string(who));
        for (auto const& [order, who] : backwards)
            expected.push_back("shutdown " + std::to_string(who));
        ASSERT_EQ(events, expected) << "seed " << seed;
        manager.Dispose();
    }
}

// A subsystem that registers another from inside its OnInit, ahead of itself
// in the order: the newcomer is initialized within the same Startup before
// any OnReady, as every other subsystem is, and shut down at the end.
TEST(SubsystemManagerOrderTest, SubsystemRegisteredFromAnInitIsInitializedBeforeAnyReady)
{
    Events events;
    Probe first(events, 1, 0);
    Probe second(events, 2, 10);
    Probe newcomer(events, 3, 5);
    SubsystemManager manager(core::DefaultAllocator());
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &first);
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &second);
    second.onInit = [&] { manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &newcomer); };
    manager.Startup();
    manager.Shutdown();
    manager.Dispose();
    EXPECT_EQ(events, (Events{"init 1", "init 2", "init 3", "ready 1", "ready 3", "ready 2", "prepare 2", "prepare 3",
                              "prepare 1", "shutdown 2", "shutdown 3", "shutdown 1"}));
}

// A subsystem that removes itself from inside one of its hooks and then goes
// on in that hook, as a subsystem that finds it cannot work would.
enum class Hook
{
    Init,
    Ready,
    Begin,
    Update,
    Post,
    End,
    Background,
    Foreground,
};

class Quitter : public Subsystem
{
public:
    Quitter(Events& events, Hook hook) : m_events(events), m_hook(hook) {}
    ~Quitter() override { m_events.push_back("quitter destroyed"); }

    int UpdateOrder() const override { return 0; }
    void OnInit() override { At(Hook::Init); }
    void OnReady() override { At(Hook::Ready); }
    void BeginFrame(float) override { At(Hook::Begin); }
    void Update(float) override { At(Hook::Update); }
    void PostUpdate(float) override { At(Hook::Post); }
    void EndFrame() override { At(Hook::End); }
    void OnEnterBackground() override { At(Hook::Background); }
    void OnEnterForeground() override { At(Hook::Foreground); }
    void OnShutdown() override { m_events.push_back("quitter shutdown"); }
    void OnUnregister() override
    {
        Subsystem::OnUnregister();
        m_events.push_back("quitter unregister");
    }

private:
    void At(Hook hook)
    {
        if (hook != m_hook || m_quit)
            return;
        m_quit = true;
        Manager()->RemoveByType(&core::TypeOf<Quitter>());
        // Still inside its own hook: its members must still be there.
        m_events.push_back("quitter goes on");
    }

    Events& m_events;
    Hook m_hook;
    bool m_quit = false;
};

// Neighbours on both sides in the order log the phases they get.
class Neighbour : public Probe
{
public:
    using Probe::Probe;
    void BeginFrame(float) override { Log("begin"); }
    void PostUpdate(float) override { Log("post"); }
    void EndFrame() override { Log("end"); }
    void OnEnterBackground() override { Log("background"); }
    void OnEnterForeground() override { Log("foreground"); }
};

// Whatever hook a subsystem leaves from, it is destroyed only after that hook
// has returned, and the subsystems around it still get the phase.
TEST(SubsystemManagerOrderTest, ASubsystemThatRemovesItselfInAHookOutlivesTheHookAndSkipsNoNeighbour)
{
    struct Case
    {
        Hook hook;
        char const* phase;
    };
    Case const cases[] = {{Hook::Init, "init"},
                          {Hook::Ready, "ready"},
                          {Hook::Begin, "begin"},
                          {Hook::Update, "update"},
                          {Hook::Post, "post"},
                          {Hook::End, "end"},
                          {Hook::Background, "background"},
                          {Hook::Foreground, "foreground"}};
    for (Case const& c : cases)
    {
        Events events;
        Neighbour before(events, 1, -1);
        Neighbour after(events, 2, 1);
        {
            SubsystemManager manager(core::DefaultAllocator());
            manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &before);
            manager.AddSubsystem<Quitter>(events, c.hook);
            manager.RegisterInternal(&core::TypeOf<Neighbour>(), &after);
            manager.Startup();
            manager.BeginFrame(0.0f);
            manager.Update(0.0f);
            manager.PostUpdate(0.0f);
            manager.EndFrame();
            manager.EnterBackground();
            manager.EnterForeground();
            EXPECT_EQ(manager.GetSubsystem<Quitter>(), nullptr) << c.phase;
            ASSERT_EQ(manager.Subsystems().Size(), 2u) << c.phase;
            manager.Shutdown();
            manager.Dispose();
        }
        auto at = [&](std::string const& what)
        { return std::find(events.begin(), events.end(), what) - events.begin(); };
        std::string const phase = c.phase;
        EXPECT_LT(at("quitter unregister"), at("quitter goes on")) << phase;
        EXPECT_LT(at("quitter goes on"), at("quitter destroyed")) << phase;
        EXPECT_EQ(std::count(events.begin(), events.end(), "quitter destroyed"), 1) << phase;
        // Only a subsystem that got through its OnInit is shut down.
        EXPECT_EQ(std::count(events.begin(), events.end(), "quitter shutdown"), c.hook == Hook::Init ? 0 : 1) << phase;
        for (int name : {1, 2})
            EXPECT_EQ(std::count(events.begin(), events.end(), phase + " " + std::to_string(name)), 1)
                << phase << " of subsystem " << name;
    }
}

// A subsystem that registers another ahead of itself from its Update gets that
// Update once; the newcomer caught up at registration and updates from the
// next frame on.
TEST(SubsystemManagerOrderTest, ARegistrationAheadOfTheSubsystemBeingUpdatedDoesNotUpdateItTwice)
{
    Events events;
    Probe first(events, 1, 0);
    Probe second(events, 2, 10);
    Probe newcomer(events, 3, 5);
    SubsystemManager manager(core::DefaultAllocator());
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &first);
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &second);
    manager.Startup();
    events.clear();
    bool registered = false;
    second.onUpdate = [&]
    {
        if (!std::exchange(registered, true))
            manager.RegisterInternal(&core::TypeOf<Neighbour>(), &newcomer);
    };
    manager.Update(0.0f);
    manager.Update(0.0f);
    EXPECT_EQ(events, (Events{"update 1", "update 2", "init 3", "ready 3", "update 1", "update 3", "update 2"}));
    manager.Dispose();
}

// Subsystems registered from an OnReady during Startup, one ahead of the
// subsystem being readied and one after it, each get OnInit and then OnReady
// once, within that Startup.
TEST(SubsystemManagerOrderTest, SubsystemsRegisteredFromAReadyAreInitializedAndReadiedInThatStartup)
{
    Events events;
    Probe first(events, 1, 0);
    Probe second(events, 2, 10);
    Probe ahead(events, 3, 5);
    Probe behind(events, 4, 20);
    SubsystemManager manager(core::DefaultAllocator());
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &first);
    manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &second);
    second.onReady = [&]
    {
        manager.RegisterInternal(&core::TypeOf<ProbeTag>(), &ahead);
        manager.RegisterInternal(&core::TypeOf<Neighbour>(), &behind);
    };
    manager.Startup();
    EXPECT_TRUE(ahead.IsInitialized());
    EXPECT_TRUE(behind.IsInitialized());
    for (std::string const name : {"3", "4"})
    {
        auto const init = std::find(events.begin(), events.end(), "init " + name) - events.begin();
        auto const ready = std::find(events.begin(), events.end(), "ready " + name) - events.begin();
        EXPECT_LT(init, ready) << name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "init " + name), 1) << name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "ready " + name), 1) << name;
    }
    manager.Dispose();
}

} // namespace
} // namespace foundation::runtime
