#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Runtime/Support/RecordingApplication.h"

#include <gtest/gtest.h>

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
