/*
 * Checks how scenes take slots in the process-wide table, and how a manager creates, activates,
 * updates and destroys them. Most of the manager tests have recording systems, hooks or observers
 * append lines to a journal and then compare it, so the order of calls counts as much as the calls
 * themselves. Building a scene can write to the same journal, so several tests clear it just
 * before the step they examine. The last test repeats creation, destruction and clearing while an
 * observer destroys scenes from inside a notice.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneComposition.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Scene/SceneTable.h"
#include "Support/RecordingSystems.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace foundation::scene
{
namespace
{

using testing::Journal;
using testing::RecordingSystem;

// A slot value holds the table index in its low 32 bits and the generation in its high 32 bits.
// The second scene lands on the same index one generation later, so a weak reference to the first
// scene still gives null instead of reaching the newcomer.
TEST(SceneTable, SlotsCarryGenerationsAndWeakReferencesNeverReachANewScene)
{
    SceneTable& table = SceneTable::Get();
    auto first = std::make_unique<Scene>(core::DefaultAllocator(), u8"first");
    SceneTable::Slot const slot = first->TableSlot();
    u32 const index = static_cast<u32>(slot & 0xFFFFFFFFu);
    u32 const generation = static_cast<u32>(slot >> 32);
    // Scenes of earlier tests in this process may have used the index before, so only a lower
    // bound holds here; the later check compares with this value plus one.
    EXPECT_GE(generation, 1u);
    EXPECT_EQ(table.Find(slot), first.get());
    WeakSceneRef const weak(first.get());
    EXPECT_EQ(weak.Get(), first.get());
    EXPECT_EQ(&*weak, first.get());
    first.reset();
    EXPECT_EQ(weak.Get(), nullptr);

    auto second = std::make_unique<Scene>(core::DefaultAllocator(), u8"second");
    EXPECT_EQ(static_cast<u32>(second->TableSlot() & 0xFFFFFFFFu), index) << "the freed slot is taken again";
    EXPECT_EQ(static_cast<u32>(second->TableSlot() >> 32), generation + 1);
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(WeakSceneRef(nullptr).Get(), nullptr);
    EXPECT_EQ(WeakSceneRef().Get(), nullptr);
    // Generations start at 1, so the value 0 names no scene although index 0 is a real slot. The
    // next value has a plausible generation, but its index is kCapacity, one past the last, and
    // must also give null.
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find((SceneTable::Slot(1) << 32) | SceneTable::kCapacity), nullptr);

    u32 const live = table.LiveCount();
    // Freeing the same value twice may lower the count by one only; a repeat that took effect
    // would make the count drift from the scenes really alive.
    table.Free(second->TableSlot());
    table.Free(second->TableSlot());
    EXPECT_EQ(table.LiveCount(), live - 1) << "a second free does nothing";
}

TEST(SceneTable, FirstSceneOfAProcessTakesSlotZeroGenerationOne)
{
    // A process of its own, started afresh, so that no other test's scenes
    // came first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child answers through its exit code. 0x100000000 is generation 1 in the high half and
    // index 0 in the low half. std::exit does not unwind the stack, so the scene is still alive
    // when the process ends.
    EXPECT_EXIT(
        {
            Scene scene(core::DefaultAllocator(), u8"first");
            std::exit(scene.TableSlot() == 0x100000000ull && scene.Serial() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SceneTable, MoreLiveScenesThanTheTableHoldsIsAnAssertion)
{
    // The loop runs on the live count, not on a fixed number of turns, so it fills the table
    // exactly even if scenes were alive before it. The next scene must then abort with this text.
    // All of it happens in a child process, so the parent's table is not filled.
    EXPECT_DEATH(
        {
            std::vector<std::unique_ptr<Scene>> scenes;
            while (SceneTable::Get().LiveCount() < SceneTable::kCapacity)
                scenes.push_back(std::make_unique<Scene>(core::DefaultAllocator(), u8"many"));
            Scene extra(core::DefaultAllocator(), u8"extra");
        },
        "false && \"more scenes alive at once than SceneTable::kCapacity\"");
}

// Each test gets its own manager, run and journal. The run plays no part until a test hands it to
// SetSceneRun.
class SceneManagerTest : public ::testing::Test
{
protected:
    // Outlives the manager, which cancels its queued work there.
    run::RunBase game{core::DefaultAllocator(), u8"game"};
    SceneManager manager{core::DefaultAllocator()};
    Journal journal;
};

TEST_F(SceneManagerTest, FirstActivatedSceneIsCurrentUntilDeactivated)
{
    Scene* a = manager.CreateScene(u8"a", true);
    Scene* b = manager.CreateScene(u8"b", true);
    EXPECT_EQ(manager.CurrentScene(), a);
    // Giving up the current scene promotes no other: b is still active, yet there is no current
    // scene.
    manager.DeactivateScene(a);
    EXPECT_EQ(manager.CurrentScene(), nullptr);
    EXPECT_TRUE(manager.IsActive(b));
    EXPECT_EQ(manager.GetScene(u8"a"), nullptr) << "inactive scenes are not searched";
    EXPECT_EQ(manager.GetScene(u8"b"), b);
    manager.ActivateScene(a);
    // The second activation changes nothing: a and b make 2 active scenes, not 3.
    manager.ActivateScene(a);
    EXPECT_EQ(manager.ActiveScenes().Size(), 2u);
    // This scene was not created by the manager, so activating it is ignored and neither count
    // grows.
    Scene foreign(core::DefaultAllocator(), u8"foreign");
    manager.ActivateScene(&foreign);
    EXPECT_EQ(manager.ActiveScenes().Size(), 2u);
    EXPECT_EQ(manager.SceneCount(), 2u);
}

TEST_F(SceneManagerTest, InstallerComposesAndScenesJoinTheRun)
{
    manager.SetSceneRun(&game);
    // The installer runs inside CreateScene, so it must be set first; the system it adds is
    // already there when the call returns. Passing false leaves the scene inactive but does not
    // skip the installer.
    manager.SetSceneInstaller([&](Scene& scene) { scene.AddSystem<RecordingSystem>(journal, "installed"); });
    Scene* scene = manager.CreateScene(u8"composed", false);
    EXPECT_EQ(scene->Run(), &game);
    EXPECT_EQ(journal, (Journal{"installed.create"}));
    EXPECT_FALSE(manager.IsActive(scene));
}

struct ScaleCase
{
    float managerScale;
    float sceneScale;
    float expected;
};

TEST_F(SceneManagerTest, PassesScaleTheContextDelta)
{
    // First row: 0.02 * 0.5 * 2.0 = 0.02. In the other two one scale is negative, and the systems
    // must see 0, not time running backwards.
    ScaleCase const cases[] = {{0.5f, 2.0f, 0.02f}, {-1.0f, 2.0f, 0.0f}, {1.0f, -3.0f, 0.0f}};
    for (ScaleCase const& c : cases)
    {
        SceneManager scaled(core::DefaultAllocator());
        Scene* scene = scaled.CreateScene(u8"s", true);
        // Starts at -1, a value no row expects, so a pass that reaches no system fails the test.
        float seen = -1.0f;
        RecordingSystem* system = scene->AddSystem<RecordingSystem>(journal, "s");
        // The recorder writes 0 in each phase and the probe then stores the real delta over it, so
        // the first row passes only if the probe, added later, writes last.
        system->onUpdate = [&](ScenePhase) { seen = 0.0f; };
        struct DtProbe final : SceneSystem
        {
            float* seen;
            explicit DtProbe(float* target) : seen(target) {}
            void OnUpdate(ScenePhase, float dt) override { *seen = dt; }
        };
        scene->AddSystem<DtProbe>(&seen);
        scaled.SetTimeScale(c.managerScale);
        scene->SetTimeScale(c.sceneScale);
        journal.clear();
        scaled.BeginFrame(FrameTime(0.02f, 1, 1, 1, 0));
        scaled.Update(FrameTime(0.02f, 1, 1, 1, 0));
        EXPECT_FLOAT_EQ(seen, c.expected);
        // The recorder notes fixed steps as "s.fixed". 0.02 s passes 1/60 s, about 0.0167, once; a
        // delta held at 0 adds nothing and cuts no step.
        bool const stepped = std::find(journal.begin(), journal.end(), "s.fixed") != journal.end();
        EXPECT_EQ(stepped, c.expected > 0.0f) << "0.02 s holds one step of 1/60";
    }
}

TEST_F(SceneManagerTest, FrameFixedStepSetsTheScenesTimingAndZeroLeavesIt)
{
    Scene* scene = manager.CreateScene(u8"s", true);
    // Both values differ from what the second frame sets, so keeping them and replacing them can
    // be told apart.
    scene->SetFixedTiming(0.01f, 7);
    manager.BeginFrame(FrameTime(0.0f, 1, 1, 1, 0.0f));
    EXPECT_EQ(scene->FixedTimeStep(), 0.01f);
    EXPECT_EQ(scene->FixedMaxSteps(), 7u);
    // A step above 0 in the frame replaces the scene's own step and also its cap, which goes from
    // 7 to 4.
    manager.BeginFrame(FrameTime(0.0f, 1, 1, 1, 1.0f / 30.0f));
    EXPECT_EQ(scene->FixedTimeStep(), 1.0f / 30.0f);
    EXPECT_EQ(scene->FixedMaxSteps(), 4u);
}

TEST_F(SceneManagerTest, DestroyFromASystemWaitsForTheEndOfThePass)
{
    Scene* a = manager.CreateScene(u8"a", true);
    Scene* b = manager.CreateScene(u8"b", true);
    RecordingSystem* killer = a->AddSystem<RecordingSystem>(journal, "a");
    b->AddSystem<RecordingSystem>(journal, "b");
    bool once = true;
    // Both requests are made in a's first phase. a still finishes its phases and b runs a whole
    // update before either is uninstalled, so the systems being called are not freed under the
    // pass.
    killer->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) == 1 && once)
        {
            once = false;
            manager.DestroyScene(a);
            manager.DestroyScene(b);
        }
    };
    manager.SetSceneUninstaller([&](Scene& scene)
                                { journal.push_back("uninstall " + foundation::testing::Text(scene.Name())); });
    journal.clear();
    manager.Update(FrameTime(0.01f, 1, 1, 1, 0));
    // There is no line for phase 5: an update calls systems in phases 1 to 4 and 6.
    Journal const expected = {"a.phase1", "a.phase2", "a.phase3", "a.phase4", "a.phase6",    "b.phase1",
                              "b.phase2", "b.phase3", "b.phase4", "b.phase6", "uninstall a", "uninstall b"};
    Journal seen;
    // Other lines a recorder writes are dropped so that the exact comparison holds. rfind with
    // position 0 tests for a prefix.
    for (std::string const& line : journal)
        if (line.find("phase") != std::string::npos || line.rfind("uninstall", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(manager.SceneCount(), 0u);
}

TEST_F(SceneManagerTest, DestroyWhileTheRunDefersWaitsForItsFlush)
{
    manager.SetSceneRun(&game);
    Scene* scene = manager.CreateScene(u8"s", true);
    {
        // While the scope lives the run defers changes, so the destroy is only queued and the
        // scene still counts until Flush.
        run::RunMutations::Scope scope(game.Mutations());
        manager.DestroyScene(scene);
        EXPECT_EQ(manager.SceneCount(), 1u);
    }
    game.Mutations().Flush();
    EXPECT_EQ(manager.SceneCount(), 0u);
}

TEST_F(SceneManagerTest, SceneActivatedDuringAPassWaitsForTheNext)
{
    Scene* a = manager.CreateScene(u8"a", true);
    Scene* b = manager.CreateScene(u8"b", false);
    RecordingSystem* system = a->AddSystem<RecordingSystem>(journal, "a");
    b->AddSystem<RecordingSystem>(journal, "b");
    // Asks again in each phase of a, which does no harm since an active scene is not added twice.
    // b must stay silent for the whole first pass, not just for the current phase.
    system->onUpdate = [&](ScenePhase) { manager.ActivateScene(b); };
    journal.clear();
    manager.Update(FrameTime(0.0f, 1, 1, 1, 0));
    for (std::string const& line : journal)
        EXPECT_EQ(line.rfind("b.", 0), std::string::npos) << line;
    manager.Update(FrameTime(0.0f, 1, 1, 1, 0));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "b.phase1"), journal.end());
}

TEST_F(SceneManagerTest, DestroyImmediateStopsUninstallsAndFrees)
{
    Scene* scene = manager.CreateScene(u8"s", true);
    scene->AddSystem<RecordingSystem>(journal, "s");
    // Only a started scene has a stop to report. Stopping comes before the uninstaller, which
    // therefore meets a scene that is stopped but still alive.
    scene->Start();
    WeakSceneRef const weak(scene);
    manager.SetSceneUninstaller([&](Scene&) { journal.push_back("uninstall"); });
    journal.clear();
    manager.DestroyImmediate(scene);
    EXPECT_EQ(journal, (Journal{"s.stopped", "uninstall"}));
    // The raw pointer dangles from here on, so the weak reference is what can still be asked. The
    // destroyed scene was also the current one, and the manager must let go of it.
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(manager.CurrentScene(), nullptr);
}

// Teardown runs in reverse order of creation and takes inactive scenes such as "two" as well.
TEST_F(SceneManagerTest, ClearUninstallsTheLastCreatedFirst)
{
    manager.CreateScene(u8"one", true);
    manager.CreateScene(u8"two", false);
    manager.SetSceneUninstaller([&](Scene& scene) { journal.push_back(foundation::testing::Text(scene.Name())); });
    manager.Clear();
    EXPECT_EQ(journal, (Journal{"two", "one"}));
    EXPECT_EQ(manager.SceneCount(), 0u);
    EXPECT_TRUE(manager.ActiveScenes().IsEmpty());
}

TEST(FrameTimeTest, ScalesMultiply)
{
    // The context delta is 0.1 * 2.0 = 0.2; the scene delta is the product with all three scales,
    // 0.1 * 2.0 * 0.5 * 3.0 = 0.3.
    FrameTime const time(0.1f, 2.0f, 0.5f, 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(time.ContextDt(), 0.2f);
    EXPECT_FLOAT_EQ(time.SceneDt(), 0.3f);
}

} // namespace
} // namespace foundation::scene

namespace foundation::scene
{
namespace
{

using foundation::testing::Text;

// Records what it is told; observer "2" also destroys scenes, named in
// advance, from inside the first notice of its stage about its trigger scene.
class DestroyingObserver : public ISceneObserver
{
public:
    DestroyingObserver(std::string tag, Journal& journal) : m_tag(std::move(tag)), m_journal(journal) {}

    // The numbers handed on are the stage values under which the observers are registered below.
    void OnComposing(Scene& scene) override { Hear(0, "composing", scene); }
    void OnSystemsReady(Scene& scene) override { Hear(1, "ready", scene); }
    void OnDestroying(Scene& scene) override { Hear(2, "destroying", scene); }

    SceneManager* manager = nullptr;
    // No notice carries -1, so an observer left at the default only records.
    int stage = -1;
    std::string trigger;
    std::vector<std::string> victims;

private:
    // Writes its line before acting, so the notice stands in the journal ahead of the notices its
    // own destroys set off.
    void Hear(int heard, char const* what, Scene& scene)
    {
        std::string const name = Text(scene.Name());
        m_journal.push_back(m_tag + " " + what + " " + name);
        if (heard != stage || name != trigger)
            return;
        // Disarmed before the first destroy, because DestroyScene can send notices back into this
        // function and the same trigger would start the loop again.
        stage = -1;
        for (std::string const& victim : victims)
            for (core::UniquePtr<Scene> const& owned : manager->Scenes())
                if (Text(owned->Name()) == victim)
                {
                    // DestroyScene may change the list being walked, so the loop is left at once
                    // and the next victim is looked up afresh. A victim already gone is skipped.
                    manager->DestroyScene(owned.Get());
                    break;
                }
    }

    std::string m_tag;
    Journal& m_journal;
};

// Observers "1", "2" and "3", installed the way the scene subsystem installs
// them, with "2" destroying scenes from inside a notice. Every scene hears
// each stage once per observer, in observer order, and is freed only once
// nobody is being told about it any more; a scene destroyed while it was
// being created is not handed out.
TEST(SceneManagerReentryTest, ScenesDestroyedByAnObserverAreToldOnceAndFreedAfterTheirNotices)
{
    struct Case
    {
        char const* name;
        // 0: create a; 1: destroy a (of a, b, c); 2: clear a, b and c.
        int operation;
        // The stage at which observer "2" acts, or -1 for not at all.
        int stage;
        char const* trigger;
        std::vector<std::string> victims;
        Journal expected;
        // Whether CreateScene handed out a scene; stays true where creation is not what is tested.
        bool created;
        usize scenesLeft;
    };
    Journal const composeA{"1 composing a", "2 composing a", "3 composing a", "1 ready a", "2 ready a", "3 ready a"};
    Journal const destroyA{"1 destroying a", "2 destroying a", "3 destroying a"};
    // Takes the first journal by value, so the shared constants are not changed by the append.
    auto concat = [](Journal a, Journal const& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A scene destroyed during its own creation still hears the rest of its composing and ready
    // notices, then the destroying ones, and CreateScene gives null. In a clear, a victim is torn
    // down inside the notice about c: observers 1 and 2 hear of c, all three hear of a, and only
    // then does 3 hear of c. The clear does not tell a again when it gets that far. A scene
    // destroyed from its own destroying notice adds no lines.
    Case const cases[] = {
        {"create, nobody destroys", 0, -1, "", {}, composeA, true, 1},
        {"destroyed while composing", 0, 0, "a", {"a"}, concat(composeA, destroyA), false, 0},
        {"destroyed while ready", 0, 1, "a", {"a"}, concat(composeA, destroyA), false, 0},
        {"destroy, nobody destroys", 1, -1, "", {}, destroyA, true, 2},
        {"destroyed again while destroying", 1, 2, "a", {"a"}, destroyA, true, 2},
        {"clear, nobody destroys", 2, -1, "", {}, concat({"1 destroying c", "2 destroying c", "3 destroying c",
                                                          "1 destroying b", "2 destroying b", "3 destroying b"},
                                                         destroyA),
         true, 0},
        {"clear, an earlier scene destroyed while told", 2, 2, "c", {"a"},
         concat(concat({"1 destroying c", "2 destroying c"}, destroyA),
                {"3 destroying c", "1 destroying b", "2 destroying b", "3 destroying b"}),
         true, 0},
        {"clear, two earlier scenes destroyed while told", 2, 2, "c", {"a", "b"},
         concat(concat({"1 destroying c", "2 destroying c"}, destroyA),
                {"1 destroying b", "2 destroying b", "3 destroying b", "3 destroying c"}),
         true, 0},
        {"clear, the scene destroyed while told", 2, 2, "b", {"b"},
         concat({"1 destroying c", "2 destroying c", "3 destroying c", "1 destroying b", "2 destroying b",
                 "3 destroying b"},
                destroyA),
         true, 0},
    };
    for (Case const& c : cases)
    {
        Journal journal;
        SceneManager manager(core::DefaultAllocator());
        SceneRegistry registry;
        DestroyingObserver one("1", journal);
        DestroyingObserver two("2", journal);
        DestroyingObserver three("3", journal);
        // The order of registration here is the observer order in the expected journals.
        for (DestroyingObserver* observer : {&one, &two, &three})
            for (u8 stage = 0; stage < 3; ++stage)
                registry.AddObserver(observer, SceneLifecycleStage{stage});
        manager.SetSceneInstaller(
            [&](Scene& scene)
            {
                registry.Notify(SceneLifecycleStage{0}, scene);
                registry.Notify(SceneLifecycleStage{1}, scene);
            });
        manager.SetSceneUninstaller([&](Scene& scene) { registry.Notify(SceneLifecycleStage{2}, scene); });
        // Armed before any scene exists, since creation is itself under test. The destroy and
        // clear rows use stage 2 or -1, so building a, b and c sets nothing off.
        two.manager = &manager;
        two.stage = c.stage;
        two.trigger = c.trigger;
        two.victims = c.victims;
        bool created = true;
        if (c.operation == 0)
        {
            created = manager.CreateScene(u8"a", true) != nullptr;
        }
        else
        {
            Scene* a = manager.CreateScene(u8"a", true);
            manager.CreateScene(u8"b", true);
            manager.CreateScene(u8"c", false);
            // Drops the 18 creation lines, six for each of three scenes.
            journal.clear();
            if (c.operation == 1)
                manager.DestroyScene(a);
            else
                manager.Clear();
        }
        EXPECT_EQ(journal, c.expected) << c.name;
        EXPECT_EQ(created, c.created) << c.name;
        EXPECT_EQ(manager.SceneCount(), c.scenesLeft) << c.name;
        // Destroying a leaves b and c, of which only b is active. In the other rows the active
        // scenes are exactly the ones left.
        EXPECT_EQ(manager.ActiveScenes().Size(), c.operation == 1 ? 1u : c.scenesLeft) << c.name;
    }
}

} // namespace
} // namespace foundation::scene
