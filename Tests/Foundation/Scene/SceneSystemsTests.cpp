/*
 * Exercises a single scene from the inside: the order in which systems are called, what happens
 * when systems, components or entities come and go during a call, fixed time steps, and references
 * to components. Systems write what they hear to a journal that the tests compare or search.
 * Removals and destroys are deferred in two ways: during an update they complete after the last
 * phase, and under a run's mutation scope they wait for the run's flush. The closing test crosses
 * five kinds of notice with five changes to the list of systems.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Reflection/Instance.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunMutations.h"
#include "Foundation/Scene/ComponentManager.h"
#include "Foundation/Scene/Scene.h"
#include "Support/RecordingSystems.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace foundation::scene
{
namespace
{

using testing::Health;
using testing::HealthManager;
using testing::Journal;
using testing::RecordingSystem;
using testing::SecondRecordingSystem;

// The scene is held by pointer so that a test can destroy it halfway with reset(). It is declared
// after the journal and so destroyed before it, while the journal its systems were given still
// exists.
class SceneSystems : public ::testing::Test
{
protected:
    Journal journal;
    std::unique_ptr<Scene> scene = std::make_unique<Scene>(core::DefaultAllocator(), u8"systems");

    // Keeps only the phase lines, for tests that compare phases exactly and would trip over other
    // notices.
    Journal Phases() const
    {
        Journal phases;
        for (std::string const& line : journal)
            if (line.find(".phase") != std::string::npos)
                phases.push_back(line);
        return phases;
    }
};

TEST_F(SceneSystems, EqualOrdersKeepTheOrderOfAddition)
{
    // Sorted, the orders are -1, 0, 5, 5. The two fives tie, and "five" was added before "five2".
    // All four systems share one type, so a type may be added more than once.
    int const orders[] = {5, -1, 5, 0};
    char const* const names[] = {"five", "minus", "five2", "zero"};
    for (int i = 0; i < 4; ++i)
        scene->AddSystem<RecordingSystem>(journal, names[i], orders[i]);
    journal.clear();
    scene->RunPhase(ScenePhase{2}, 0.0f);
    EXPECT_EQ(journal, (Journal{"minus.phase2", "zero.phase2", "five.phase2", "five2.phase2"}));
}

TEST_F(SceneSystems, UpdateRunsPhasesAroundTheTransformPass)
{
    RecordingSystem* system = scene->AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const e = scene->CreateEntity(u8"e");
    // Both flags start at the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool updatedBeforePhase6 = false;
    bool updatedInPhase4 = true;
    system->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) == 4)
            updatedInPhase4 = scene->IsTransformUpdatedThisFrame(e);
        if (static_cast<int>(phase) == 6)
            updatedBeforePhase6 = scene->IsTransformUpdatedThisFrame(e);
    };
    // Gives the transform pass something to do: the entity counts as updated only once that pass
    // has run, between phases 4 and 6.
    scene->SetLocalPosition(e, {1, 0, 0});
    journal.clear();
    scene->Update(0.1f);
    EXPECT_EQ(Phases(), (Journal{"s.phase1", "s.phase2", "s.phase3", "s.phase4", "s.phase6"}));
    EXPECT_FALSE(updatedInPhase4);
    EXPECT_TRUE(updatedBeforePhase6);
}

TEST_F(SceneSystems, SystemAddedInAPhaseJoinsFromTheNextPhase)
{
    RecordingSystem* system = scene->AddSystem<RecordingSystem>(journal, "first");
    // "late" has order -10, ahead of "first". Phase 2 is already under way when it is added, so it
    // is left out there and leads from phase 3 on.
    system->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) == 2 && scene->GetSystem<SecondRecordingSystem>() == nullptr)
            scene->AddSystem<SecondRecordingSystem>(journal, "late", -10);
    };
    journal.clear();
    scene->Update(0.0f);
    EXPECT_EQ(Phases(), (Journal{"first.phase1", "first.phase2", "late.phase3", "first.phase3", "late.phase4",
                                 "first.phase4", "late.phase6", "first.phase6"}));
}

TEST_F(SceneSystems, SystemRemovedInAPhaseIsNotCalledAgain)
{
    RecordingSystem* first = scene->AddSystem<RecordingSystem>(journal, "first");
    scene->AddSystem<SecondRecordingSystem>(journal, "second");
    // Runs in each phase. The first call removes "second" before it had its turn in phase 1, so it
    // must not appear at all; the later calls find nothing to remove.
    first->onUpdate = [&](ScenePhase) { scene->RemoveSystem(core::TypeOf<SecondRecordingSystem>().id); };
    journal.clear();
    scene->Update(0.0f);
    for (std::string const& line : journal)
        EXPECT_EQ(line.rfind("second", 0), std::string::npos) << line;
    // A type that is no longer present and an id that never was both give false and leave the list
    // alone.
    EXPECT_FALSE(scene->RemoveSystem(core::TypeOf<SecondRecordingSystem>().id));
    EXPECT_FALSE(scene->RemoveSystem(12345));
    EXPECT_EQ(scene->OrderedSystems().Size(), 1u);
}

TEST_F(SceneSystems, ComponentsInitializeAtTheNextUpdateBeforePhaseOne)
{
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    RecordingSystem* system = scene->AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const kept = scene->CreateEntity(u8"kept");
    EntityHandle const gone = scene->CreateEntity(u8"gone");
    health->Add(kept);
    health->Add(gone);
    // This component goes before any update has initialized it, so it gets no "initialized" line
    // and the first phase line follows directly after the one for kept.
    scene->RemoveComponent(*health, gone);
    (void)system;
    journal.clear();
    scene->Update(0.0f);
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "initialized " + std::to_string(kept.index));
    EXPECT_EQ(journal[1], "s.phase1");
    scene->Update(0.0f);
    // Starts after the one expected line: a second update must not initialize the same component
    // again.
    for (std::size_t i = 1; i < journal.size(); ++i)
        EXPECT_EQ(journal[i].rfind("initialized", 0), std::string::npos);
}

TEST_F(SceneSystems, RemovalDuringAnUpdateHidesAtOnceAndDestroysAfterThePass)
{
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    RecordingSystem* system = scene->AddSystem<RecordingSystem>(journal, "s");
    EntityHandle const e = scene->CreateEntity(u8"e");
    EntityHandle const revived = scene->CreateEntity(u8"r");
    health->Add(e).value = 7;
    health->Add(revived).value = 9;
    bool removed = false;
    bool hidden = false;
    // Two removals in the middle of a pass. The component of e is hidden at once but keeps its
    // data until the pass is over. For revived, adding it again before then cancels the removal
    // and gives back the same component, still 9 and not a default value.
    system->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) != 2)
            return;
        removed = scene->RemoveComponent(*health, e);
        hidden = !health->HasComponent(e);
        scene->RemoveComponent(*health, revived);
        Health& back = health->Add(revived);
        EXPECT_EQ(back.value, 9) << "revived unchanged";
    };
    journal.clear();
    scene->Update(0.0f);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(hidden);
    // The last line of the journal, after phase 6, and it still carries the 7: the value lived on
    // until the real destruction.
    EXPECT_EQ(journal.back(), "destroyed " + std::to_string(e.index) + " 7");
    EXPECT_TRUE(health->HasComponent(revived));
    EXPECT_EQ(health->ComponentCount(), 1u);
    // With the component really gone, a further removal reports false.
    EXPECT_FALSE(scene->RemoveComponent(*health, e));
}

// Work queued while the pass completes deferred work waits for the next turn
// of the completion loop, and each turn takes the component removals before
// the entity destroys, each in the order they were asked for.
TEST_F(SceneSystems, DeferredWorkCompletesRemovalsFirstThenDestroysTurnByTurn)
{
    // A recorder with a hook on entity destruction. The base call comes first, so the "destroyed"
    // line is written before the hook queues more work.
    struct Cascade final : RecordingSystem
    {
        using RecordingSystem::RecordingSystem;
        void OnEntityDestroyed(EntityHandle entity) override
        {
            RecordingSystem::OnEntityDestroyed(entity);
            if (onDestroyed)
                onDestroyed(entity);
        }
        std::function<void(EntityHandle)> onDestroyed;
    };
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    Cascade* system = scene->AddSystem<Cascade>(journal, "s");
    EntityHandle const x = scene->CreateEntity(u8"x");
    EntityHandle const y = scene->CreateEntity(u8"y");
    EntityHandle const z = scene->CreateEntity(u8"z");
    EntityHandle const v = scene->CreateEntity(u8"v");
    EntityHandle const w = scene->CreateEntity(u8"w");
    EntityHandle const y1 = scene->CreateEntity(u8"y1");
    // Destroying y must take y1 along, child before parent.
    scene->SetParent(y1, y);
    // Ten times the index as value lets the expected "destroyed" lines be computed from the handle
    // alone.
    for (EntityHandle const e : {x, y, z, v, w, y1})
        health->Add(e).value = static_cast<int>(e.index) * 10;
    system->onUpdate = [&](ScenePhase phase)
    {
        if (static_cast<int>(phase) != 2)
            return;
        // z is asked for before y, and the removal for x comes after both, so the result shows
        // that removals go first while destroys keep their own order. The repeated request for z
        // must not produce a second line.
        scene->DestroyEntity(z);
        scene->DestroyEntity(y);
        scene->RemoveComponent(*health, x);
        scene->DestroyEntity(z);
    };
    system->onDestroyed = [&](EntityHandle entity)
    {
        // Queues more work only while y is being destroyed, which is in the middle of the first
        // completion turn.
        if (entity != y)
            return;
        scene->DestroyEntity(w);
        scene->RemoveComponent(*health, v);
        EXPECT_TRUE(scene->IsValid(w)) << "w waits for the next turn";
        EXPECT_FALSE(health->HasComponent(v)) << "v's component hides at once";
    };
    scene->Update(0.0f);
    system->onUpdate = nullptr;
    auto const at = std::find(journal.begin(), journal.end(), "s.phase6");
    ASSERT_NE(at, journal.end());
    // "s" is the only system that records phases, so what follows its phase 6 line is the
    // completion of deferred work.
    Journal const completed(at + 1, journal.end());
    auto destroyed = [](EntityHandle e) { return "destroyed " + std::to_string(e.index) + " " + std::to_string(e.index * 10); };
    // First turn: the component of x, then z, then y with y1 ahead of it. Second turn: the
    // component of v, then w. For each entity the component goes before the system is told of the
    // entity's end.
    EXPECT_EQ(completed, (Journal{destroyed(x),  destroyed(z),  "s.destroyed z", destroyed(y1), "s.destroyed y1",
                                  destroyed(y),  "s.destroyed y", destroyed(v),  destroyed(w),   "s.destroyed w"}));
    for (EntityHandle const e : {y, z, w, y1})
        EXPECT_FALSE(scene->IsValid(e));
    // x and v lost only their components and stay valid.
    EXPECT_TRUE(scene->IsValid(x) && scene->IsValid(v));
    EXPECT_EQ(health->ComponentCount(), 0u);
}

TEST_F(SceneSystems, DestroyedEntitiesLoseTheirComponents)
{
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    EntityHandle const a = scene->CreateEntity(u8"a");
    EntityHandle const b = scene->CreateEntity(u8"b");
    health->Add(a).value = 1;
    health->Add(b).value = 2;
    // No update is running, so the destroy takes effect at once. Components are packed: removing
    // the first of two moves the last into its place, and the owner list has to move with it or b
    // would no longer find its value.
    scene->DestroyEntity(a);
    EXPECT_EQ(health->ComponentCount(), 1u);
    ASSERT_NE(health->Get(b), nullptr);
    EXPECT_EQ(health->Get(b)->value, 2) << "the last component moved into the hole";
    EXPECT_EQ(health->OwnerHandles()[0], b);
    EXPECT_EQ(scene->FindManagerByComponentType(core::TypeOf<Health>()), health);
}

// A handle is found by its index and generation both: a stale handle of a
// slot whose new entity owns the newest component finds nothing, and every
// live one finds its own after components moved.
TEST_F(SceneSystems, StaleHandlesFindNoComponentOfTheSlotsNewEntity)
{
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    EntityHandle const gone = scene->CreateEntity(u8"gone");
    health->Add(gone).value = 1;
    scene->DestroyEntity(gone);
    EntityHandle const reused = scene->CreateEntity(u8"reused");
    // The rest means nothing unless the slot is reused: both handles then share an index and
    // differ in generation alone.
    ASSERT_EQ(reused.index, gone.index);
    health->Add(reused).value = 2;
    EXPECT_EQ(health->Get(gone), nullptr);
    EXPECT_FALSE(health->HasComponent(gone));
    // An entity holds one component of a type, so adding a default is refused and the value 2
    // stays.
    EXPECT_FALSE(health->AddDefaultComponent(reused));
    ASSERT_NE(health->Get(reused), nullptr);
    EXPECT_EQ(health->Get(reused)->value, 2);

    EntityHandle const other = scene->CreateEntity(u8"other");
    health->Add(other).value = 3;
    // Asks the manager directly instead of going through the scene. The component of other moves
    // into the freed place and must still be found by its handle.
    health->RemoveComponent(reused);
    EXPECT_EQ(health->Get(reused), nullptr);
    ASSERT_NE(health->Get(other), nullptr);
    EXPECT_EQ(health->Get(other)->value, 3) << "the newest component moved into the hole";
}

// One delta, the steps it should cut, and inclusive bounds for the fraction of a step left over.
struct StepCase
{
    float dt;
    core::u32 steps;
    float alphaLow;
    float alphaHigh;
};

TEST_F(SceneSystems, AdvanceTimeCutsFixedSteps)
{
    // Alphas at the upper end stay below 1: only a fraction of a step is left.
    // The float 0.1 is a hair short of six float steps of 1/60, so the cap runs
    // and almost a whole step is left.
    float const belowOne = std::nextafter(1.0f, 0.0f);
    // 0.034 s is 2.04 steps of 1/60: two run and 0.04 remains. 0.05 as a float falls just short of
    // three float steps, so two run and almost one remains. 1.0 s hits the cap of 4; it lies so
    // near a whole number of steps that rounding may leave almost nothing or almost a step, hence
    // the wide bounds. Negative and NaN deltas cut no steps.
    StepCase const cases[] = {
        {0.034f, 2, 0.035f, 0.045f}, {0.1f, 4, 0.99f, belowOne},
        {1.0f, 4, 0.0f, belowOne},   {0.05f, 2, 0.99f, belowOne},
        {-0.5f, 0, 0.0f, 0.0f},      {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 0.0f},
    };
    for (StepCase const& c : cases)
    {
        // A fresh scene per row, because the time left over would otherwise carry into the next
        // one.
        Scene fresh(core::DefaultAllocator(), u8"steps");
        EXPECT_EQ(fresh.FixedTimeStep(), 1.0f / 60.0f);
        EXPECT_EQ(fresh.AdvanceTime(c.dt), c.steps) << c.dt;
        EXPECT_GE(fresh.FixedAlpha(), c.alphaLow) << c.dt;
        EXPECT_LE(fresh.FixedAlpha(), c.alphaHigh) << c.dt;
    }
    // A bad dt keeps what was accumulated.
    Scene kept(core::DefaultAllocator(), u8"kept");
    // Less than a step, so nothing runs and about 0.6 of a step stays for the bad delta to spoil.
    // The later comparison is exact since the value must not be touched.
    kept.AdvanceTime(0.01f);
    float const alpha = kept.FixedAlpha();
    kept.AdvanceTime(-1.0f);
    EXPECT_EQ(kept.FixedAlpha(), alpha);
}

TEST_F(SceneSystems, SimulationOnlySystemsRestWhileSimulationIsOff)
{
    // The last argument marks this system as simulation only; the other one keeps running while
    // simulation is off.
    scene->AddSystem<RecordingSystem>(journal, "sim", 0, true);
    scene->AddSystem<SecondRecordingSystem>(journal, "always");
    scene->SetSimulationEnabled(false);
    journal.clear();
    scene->Update(0.0f);
    // Long enough for one fixed step of 1/60 s, so silence from "sim" means it was passed over,
    // not that no step came.
    scene->AdvanceTime(0.02f);
    for (std::string const& line : journal)
        EXPECT_EQ(line.rfind("sim", 0), std::string::npos) << line;
    EXPECT_NE(std::find(journal.begin(), journal.end(), "always.fixed"), journal.end());
    // Starting the scene switches simulation back on, with no separate call to enable it.
    scene->Start();
    EXPECT_TRUE(scene->SimulationEnabled());
    journal.clear();
    scene->FixedUpdate(0.01f);
    EXPECT_EQ(journal, (Journal{"sim.fixed", "always.fixed"}));
}

TEST_F(SceneSystems, StartAndStopBracketTheSystemsAndTimeScaleIsNeverNegative)
{
    scene->AddSystem<RecordingSystem>(journal, "s");
    journal.clear();
    scene->Start();
    // Repeating Start or Stop in the same state sends no second notice.
    scene->Start();
    scene->Stop();
    scene->Stop();
    EXPECT_EQ(journal, (Journal{"s.started", "s.stopped"}));
    // A negative scale is held at 0, which pauses the scene instead of running it backwards.
    scene->SetTimeScale(-2.0f);
    EXPECT_EQ(scene->TimeScale(), 0.0f);
}

TEST_F(SceneSystems, ComponentReferenceResolvesWhileTheSceneLives)
{
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    EntityHandle const e = scene->CreateEntity(u8"e");
    health->Add(e).value = 42;
    // The reference does not hold on to the component: each Resolve looks again, so the one
    // variant can give a pointer now and null later.
    core::Variant reference = scene->MakeComponentRef(e, core::TypeOf<Health>());
    ASSERT_TRUE(reference.IsResolving());
    ASSERT_NE(reference.Resolve(), nullptr);
    EXPECT_EQ(static_cast<Health*>(reference.Resolve())->value, 42);
    // No system manages int as a component, so there is nothing to refer to and the variant comes
    // back empty.
    EXPECT_TRUE(scene->MakeComponentRef(e, core::TypeOf<int>()).IsEmpty());

    scene->RemoveComponent(*health, e);
    EXPECT_EQ(reference.Resolve(), nullptr);
    // A component is there again when its manager is removed, so the null that follows is about
    // the manager being gone.
    health->Add(e);
    scene->RemoveSystem(core::TypeOf<HealthManager>().id);
    EXPECT_EQ(reference.Resolve(), nullptr) << "its manager is gone";

    HealthManager* again = scene->AddSystem<HealthManager>(journal);
    again->Add(e);
    core::Variant kept = scene->MakeComponentRef(e, core::TypeOf<Health>());
    ASSERT_NE(kept.Resolve(), nullptr);
    // The variant outlives the scene and must give null, not reach into freed memory.
    scene.reset();
    EXPECT_EQ(kept.Resolve(), nullptr);
}

TEST_F(SceneSystems, RunDeferralQueuesDestroysAndRemovalsUntilTheFlush)
{
    run::RunBase game(core::DefaultAllocator(), u8"game");
    scene->SetRun(&game);
    // Joining a run makes the scene use the run's events.
    EXPECT_EQ(scene->Events(), &game.Events());
    HealthManager* health = scene->AddSystem<HealthManager>(journal);
    EntityHandle const e = scene->CreateEntity(u8"e");
    EntityHandle const f = scene->CreateEntity(u8"f");
    health->Add(f);
    {
        run::RunMutations::Scope scope(game.Mutations());
        // Both changes wait, but not in the same way: the entity stays valid, while the component
        // is hidden at once. The run sees a single pending entry for the scene, not one per
        // change.
        scene->DestroyEntity(e);
        scene->RemoveComponent(*health, f);
        EXPECT_TRUE(scene->IsValid(e));
        EXPECT_FALSE(health->HasComponent(f));
        EXPECT_EQ(game.Mutations().PendingCount(), 1u) << "one flush for both";
    }
    // Leaving the scope does not flush. The hidden component is still stored and counted until
    // Flush runs.
    EXPECT_EQ(health->ComponentCount(), 1u);
    game.Mutations().Flush();
    EXPECT_FALSE(scene->IsValid(e));
    EXPECT_EQ(health->ComponentCount(), 0u);

    // What a dying scene queued never runs.
    {
        // The scene dies with a destroy still queued, and the flush must not call into it. The
        // reset also ends the scene before the run, which as a local would otherwise go before the
        // fixture's member.
        run::RunMutations::Scope scope(game.Mutations());
        scene->DestroyEntity(f);
        scene.reset();
    }
    game.Mutations().Flush();
    EXPECT_EQ(game.Mutations().PendingCount(), 0u);
}

} // namespace
} // namespace foundation::scene

namespace foundation::scene
{
namespace
{

// Runs its action once, from the first notice it hears, and notes that it
// came back from it (which touches the system: it must still be alive).
class MutatingSystem : public SceneSystem
{
public:
    MutatingSystem(Journal& journal, std::string name, int order)
        : m_journal(journal), m_name(std::move(name)), m_order(order)
    {
    }

    void OnSceneStarted() override { Hear("started"); }
    void OnSceneStopped() override { Hear("stopped"); }
    void OnEntityDestroyed(EntityHandle) override { Hear("destroyed"); }
    void OnEntityActiveChanged(EntityHandle, bool) override { Hear("active"); }
    // Reports phase 1 alone, so an update gives one notice to compare, like the other hooks.
    void OnUpdate(ScenePhase phase, float) override
    {
        if (static_cast<int>(phase) == 1)
            Hear("phase1");
    }
    int UpdateOrder() const override { return m_order; }

    // Left empty, the system only records.
    std::function<void()> action;

private:
    // The action is moved into a local and the member cleared before the call. So it runs once
    // even if it causes another notice to this system, and the callable being run is not a member
    // of an object that its own action may remove. The explicit null is needed because a
    // moved-from std::function need not be empty.
    void Hear(char const* what)
    {
        m_journal.push_back(m_name + "." + what);
        if (!action)
            return;
        std::function<void()> const now = std::move(action);
        action = nullptr;
        now();
        m_journal.push_back(m_name + ".back");
    }

    Journal& m_journal;
    std::string m_name;
    int m_order;
};

// N only makes the types distinct, so that RemoveSystem, which goes by type id, can pick out one
// of the systems.
template <int N>
class NumberedSystem final : public MutatingSystem
{
public:
    using MutatingSystem::MutatingSystem;
};

// Systems "1", "2" and "3" in update order; "2" adds or removes systems from
// inside each kind of notice. Whatever it does, it is not freed while its
// hook runs, the systems still there after it hear the notice once, a removed
// one is not called after its removal, and one added now is not called in
// this notice.
TEST(SceneSystemsReentryTest, SystemsAddedOrRemovedFromANoticeFollowTheStatedOrder)
{
    enum class Mutation
    {
        None,
        RemoveSelf,
        RemoveNext,
        RemoveEarlier,
        AddAhead,
    };
    struct MutationCase
    {
        char const* name;
        Mutation mutation;
        // Which of "1", "2", "3" hear the notice, in order.
        std::vector<int> heard;
        usize systemsAfter;
    };
    // "remove next" silences 3, whose turn had not come. "remove earlier" still lists 1, which was
    // called before it was removed. "remove self" keeps 2 in the list since it was being called at
    // the time. "add ahead" ends with four systems, yet 4 is not heard.
    MutationCase const mutations[] = {
        {"none", Mutation::None, {1, 2, 3}, 3},
        {"remove self", Mutation::RemoveSelf, {1, 2, 3}, 2},
        {"remove next", Mutation::RemoveNext, {1, 2}, 2},
        {"remove earlier", Mutation::RemoveEarlier, {1, 2, 3}, 2},
        {"add ahead", Mutation::AddAhead, {1, 2, 3}, 4},
    };
    char const* const notices[] = {"started", "stopped", "destroyed", "active", "phase1"};
    // Each notice meets each change in a new scene, 25 combinations, so no system is carried over
    // from one to the next.
    for (char const* notice : notices)
    {
        for (MutationCase const& c : mutations)
        {
            Journal journal;
            Scene scene(core::DefaultAllocator(), u8"reentry");
            scene.AddSystem<NumberedSystem<1>>(journal, "1", -1);
            auto* two = scene.AddSystem<NumberedSystem<2>>(journal, "2", 0);
            scene.AddSystem<NumberedSystem<3>>(journal, "3", 1);
            EntityHandle const entity = scene.CreateEntity(u8"e");
            // A scene that was not started has no stop to announce. This happens before the action
            // is set, or the "started" notice would use it up.
            if (std::string(notice) == "stopped")
                scene.Start();
            switch (c.mutation)
            {
            case Mutation::None:
                // Does nothing but is not empty, so 2 still writes its "back" line and the
                // expected journal is built the same way in all cases.
                two->action = [] {};
                break;
            case Mutation::RemoveSelf:
                two->action = [&] { scene.RemoveSystem(core::TypeOf<NumberedSystem<2>>().id); };
                break;
            case Mutation::RemoveNext:
                two->action = [&] { scene.RemoveSystem(core::TypeOf<NumberedSystem<3>>().id); };
                break;
            case Mutation::RemoveEarlier:
                two->action = [&] { scene.RemoveSystem(core::TypeOf<NumberedSystem<1>>().id); };
                break;
            case Mutation::AddAhead:
                // Order -10 puts 4 ahead of all the others, where shifting the list could make a
                // system be called twice or skipped.
                two->action = [&] { scene.AddSystem<NumberedSystem<4>>(journal, "4", -10); };
                break;
            }
            journal.clear();
            std::string const what(notice);
            if (what == "started")
                scene.Start();
            else if (what == "stopped")
                scene.Stop();
            else if (what == "destroyed")
                scene.DestroyEntity(entity);
            else if (what == "active")
                scene.SetActive(entity, false);
            else
                scene.Update(0.0f);
            // The "back" line follows 2's notice directly, since the action runs inside it. It is
            // expected even when 2 removes itself, which shows that the system outlived its own
            // hook.
            Journal expected;
            for (int heard : c.heard)
            {
                expected.push_back(std::to_string(heard) + "." + what);
                if (heard == 2)
                    expected.push_back("2.back");
            }
            EXPECT_EQ(journal, expected) << notice << ", " << c.name;
            EXPECT_EQ(scene.OrderedSystems().Size(), c.systemsAfter) << notice << ", " << c.name;
        }
    }
}

} // namespace
} // namespace foundation::scene
