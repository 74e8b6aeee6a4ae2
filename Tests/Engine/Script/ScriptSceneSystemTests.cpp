// What the behaviour system does around the calls themselves: handlers that
// change the component store under it, class reloads, inactive entities,
// coroutines, profiler scopes and the drops it makes without a word. Driven
// through the tests' back end, whose classes are C++ tables.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Support/LogCapture.h"
#include "Support/Script/TestScriptBackend.h"
#include "Support/ScriptWorld.h"
#include "Support/StdText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace engine::script::testing
{
namespace
{

namespace core = foundation::core;
namespace fscript = foundation::script;
using foundation::scene::EntityHandle;
using fscript::testing::TestScriptCall;
using Answer = core::Result<core::Variant, core::ErrorCode>;

// Holds a world with one scene named Main and a list of the handler calls seen. Tests make classes
// with Recording, spawn entities that use them, start the scene and run frames, then compare the
// calls, the manager's journal and the log.
class BehaviorSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The back end has to announce coroutines here, since several tests start them or count
        // their cancelling. It is registered before the world is made.
        fscript::testing::TestScriptOptions const options{&m_catalog,
                                                          fscript::kScriptCapCoroutines | fscript::kScriptCapDebugger};
        fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc(options));
        m_world = std::make_unique<ScriptWorld>();
        m_scene = &m_world->CreateScene(u8"Main");
    }
    // Destroying the world may still run handlers, and these write to the fixture's call list, so
    // the world goes while all other members exist.
    void TearDown() override { m_world.reset(); }

    // A class of the catalogue whose handlers append "Name.handler" to the
    // calls seen, and whose record lists exactly those handlers.
    core::RefPtr<fscript::ScriptClass> Recording(char const* name, std::vector<char const*> handlers,
                                                 bool usesCoroutines = false)
    {
        // An existing table is reused, so a handler a test put in beforehand is kept by the count
        // check below, while one assigned after Recording replaces the recording handler.
        fscript::testing::TestScriptClass& table = m_catalog.classes[name];
        for (char const* handler : handlers)
        {
            // Built once and captured by value, because the handler runs long after the argument
            // list has gone.
            std::string const seen = std::string(name) + "." + handler;
            if (table.handlers.count(handler) == 0)
                table.handlers[handler] = [this, seen](TestScriptCall&, core::Span<core::Variant>)
                {
                    m_calls.push_back(seen);
                    return Answer(core::Variant());
                };
        }
        fscript::ScriptClassSource record = ClassRecord("test", name, handlers);
        record.usesCoroutines = usesCoroutines;
        return MakeClass(record);
    }
    // Compares whole strings, so "Mover.onStart" does not count other handlers or classes.
    std::size_t Calls(std::string const& seen) const
    {
        return static_cast<std::size_t>(std::count(m_calls.begin(), m_calls.end(), seen));
    }
    // Needs a script context to have been made in this world, as the host has no manager before
    // that.
    fscript::IScriptManager& Manager() { return *m_world->scripts->RunHost().Manager(); }
    std::size_t Journaled(std::string const& entry)
    {
        std::vector<std::string> const& journal = fscript::testing::TestScriptJournal(Manager());
        return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
    }

    fscript::testing::TestScriptCatalog m_catalog;
    foundation::testing::LogCapture m_log;
    std::unique_ptr<ScriptWorld> m_world;
    foundation::scene::Scene* m_scene = nullptr;
    std::vector<std::string> m_calls;
};

TEST_F(BehaviorSystem, HandlersThatGrowTheComponentStoreLeaveThePassSound)
{
    // Each update makes 40 entities with script components, which moves the
    // store's components, and then fails: the fault lands on the right
    // behaviour although its memory moved meanwhile.
    core::RefPtr<fscript::ScriptClass> plain = Recording("Plain", {"onUpdate"});
    core::RefPtr<fscript::ScriptClass> spawner = Recording("Spawner", {"onUpdate"});
    // Replaces the recording handler, so it has to note its own call. The class still lists
    // onUpdate from Recording above.
    m_catalog.classes["Spawner"].handlers["onUpdate"] = [&](TestScriptCall& call, core::Span<core::Variant>)
    {
        m_calls.push_back("Spawner.onUpdate");
        for (int i = 0; i < 40; ++i)
            m_world->Spawn(*m_scene, u8"spawned", {plain});
        return Answer(call.Fail("spawned and failed"));
    };
    // The spawner sits in the middle: behaviour 0 runs before the store moves, and behaviour 2 has
    // to be found again after it.
    EntityHandle const first = m_world->Spawn(*m_scene, u8"First", {plain, spawner, plain});
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_TRUE(ScriptWorld::Behavior(*m_scene, first, 1).faulted);
    EXPECT_FALSE(ScriptWorld::Behavior(*m_scene, first, 2).faulted);
    // The behaviours after the spawner ran; those spawned wait for the next pass.
    EXPECT_EQ(Calls("Plain.onUpdate"), 2u);
    m_world->Frame(0.1f);
    // Two calls from the first frame, two more from the first entity, and one from each of the 40
    // spawned, which makes 44. The faulted spawner is not called again, so it spawns no more.
    EXPECT_EQ(Calls("Plain.onUpdate"), 2u + 2u + 40u);
    EXPECT_EQ(Calls("Spawner.onUpdate"), 1u);
    m_scene->Stop();
    EXPECT_EQ(ScriptWorld::Behaviors(*m_scene).InstanceCount(), 0u);
}

TEST_F(BehaviorSystem, AHandlerThatDestroysItsOwnEntityAndFailsLeavesNothingBehind)
{
    // Outside the scene's update the destruction happens at once, inside
    // the handler: its component and behaviour are gone when the call
    // returns with its failure.
    core::RefPtr<fscript::ScriptClass> quitter = Recording("Quitter", {"onGameOver", "onDestroy"});
    // Declared before the handler, which captures it by reference: the handle is known only once
    // Spawn returns, and Spawn needs the class first.
    EntityHandle entity{};
    m_catalog.classes["Quitter"].handlers["onGameOver"] = [&](TestScriptCall& call, core::Span<core::Variant>)
    {
        m_scene->DestroyEntity(entity);
        return Answer(call.Fail("quit and failed"));
    };
    entity = m_world->Spawn(*m_scene, u8"Quitter", {quitter});
    EntityHandle const other = m_world->Spawn(*m_scene, u8"Other", {quitter});
    m_scene->Start();
    m_world->Frame(0.1f);
    // Sent directly and not during a frame, so the handlers run inside this call and its effects
    // can be checked right after it.
    ScriptWorld::Behaviors(*m_scene).BroadcastEvent(u8"GameOver", core::Variant());
    EXPECT_FALSE(m_scene->IsValid(entity));
    // The destruction inside the handler ran onDestroy once. The second entity's attempt on the
    // same handle, by then invalid, adds no call.
    EXPECT_EQ(Calls("Quitter.onDestroy"), 1u);
    // The second error names the behaviour and its handler although both are gone by the time the
    // failure is reported.
    EXPECT_NE(m_log.Messages(core::LogLevel::Error, "Script")[1].find("behavior 'Quitter' faulted in onGameOver"),
              std::string::npos);
    // The other one destroyed the entity already gone and failed too.
    EXPECT_TRUE(ScriptWorld::Behavior(*m_scene, other).faulted);
}

TEST_F(BehaviorSystem, AStopThatSpawnsWhileItWalksTheStoreStopsEveryBehaviour)
{
    core::RefPtr<fscript::ScriptClass> plain = Recording("Plain", {"onDestroy"});
    core::RefPtr<fscript::ScriptClass> spawner = Recording("Spawner", {"onDestroy"});
    m_catalog.classes["Spawner"].handlers["onDestroy"] = [&](TestScriptCall&, core::Span<core::Variant>)
    {
        m_calls.push_back("Spawner.onDestroy");
        // Each of the three spawners adds 40 entities while the stop is still walking the store,
        // which can move the components it has yet to reach.
        for (int i = 0; i < 40; ++i)
            m_world->Spawn(*m_scene, u8"late", {plain});
        return Answer(core::Variant());
    };
    for (int i = 0; i < 3; ++i)
        m_world->Spawn(*m_scene, u8"e", {spawner, plain});
    m_scene->Start();
    m_world->Frame(0.1f);
    m_scene->Stop();
    EXPECT_EQ(Calls("Spawner.onDestroy"), 3u);
    // Only the three that had been started get onDestroy. The 120 spawned during the stop never
    // got an instance, so they have nothing to end, and the count of instances is zero.
    EXPECT_EQ(Calls("Plain.onDestroy"), 3u);
    EXPECT_EQ(ScriptWorld::Behaviors(*m_scene).InstanceCount(), 0u);
}

TEST_F(BehaviorSystem, AReloadedClassReplacesTheInstancesOfEveryBehaviourUsingIt)
{
    // Two behaviours share the class; once the asset resolves to a newer
    // object the host lets the older go, while the second behaviour still
    // holds an instance made from it.
    core::RefPtr<fscript::ScriptClass> older = Recording("Mover", {"onStart", "onDestroy"}, true);
    EntityHandle const a = m_world->Spawn(*m_scene, u8"A", {older});
    EntityHandle const b = m_world->Spawn(*m_scene, u8"B", {older});
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_EQ(Calls("Mover.onStart"), 2u);

    // A second object for the same name and the same catalogue table. Only the object's identity
    // tells the system that the class was reloaded.
    core::RefPtr<fscript::ScriptClass> newer = Recording("Mover", {"onStart", "onDestroy"}, true);
    ScriptWorld::Behavior(*m_scene, a).script.SetDirect(newer);
    ScriptWorld::Behavior(*m_scene, b).script.SetDirect(newer);
    // Gives up the test's own reference, so that the older object lives only as long as the host
    // or a behaviour holds it.
    older.Reset();
    m_world->Frame(0.1f);
    // Two starts from the first frame and two from the new instances, so a reload starts both
    // behaviours afresh.
    EXPECT_EQ(Calls("Mover.onStart"), 4u);
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, a).instanceClass.Get(), newer.Get());
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, b).instanceClass.Get(), newer.Get());
    // The old instances were dropped without onDestroy, their coroutines cancelled.
    EXPECT_EQ(Calls("Mover.onDestroy"), 0u);
    // One cancel for each of the two dropped instances, not one for the class.
    EXPECT_EQ(Journaled("CancelCoroutinesFor Mover"), 2u);
}

TEST_F(BehaviorSystem, AnInactiveEntityGetsNoCallsAndHasItsCoroutinesCancelledOnce)
{
    core::RefPtr<fscript::ScriptClass> mover = Recording("Mover", {"onEnable", "onUpdate", "onDisable"}, true);
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {mover});
    m_scene->Start();
    m_world->Frame(0.1f);
    m_scene->SetActive(entity, false);
    // Run twice so that a cancel repeated on each inactive frame would show in the count below.
    m_world->Frame(0.1f);
    m_world->Frame(0.1f);
    // The message "update" maps to the handler onUpdate, so if it were delivered it would show as
    // a second call.
    ScriptWorld::Behaviors(*m_scene).EnqueueMessage(entity, u8"update", {});
    m_world->Frame(0.1f);
    EXPECT_EQ(Calls("Mover.onUpdate"), 1u);
    EXPECT_EQ(Calls("Mover.onDisable"), 0u);
    // Three frames passed while the entity was inactive, but the cancel happened just once, when
    // it was first seen so.
    EXPECT_EQ(Journaled("CancelCoroutinesFor Mover"), 1u);

    m_scene->SetActive(entity, true);
    m_world->Frame(0.1f);
    // One update from before and one from this frame. The message sent meanwhile was dropped, not
    // kept for later, as it would have made three.
    EXPECT_EQ(Calls("Mover.onUpdate"), 2u);
    // Counted over the whole test: start and reactivation together give a single call.
    EXPECT_EQ(Calls("Mover.onEnable"), 1u);
}

TEST_F(BehaviorSystem, CoroutinesOfARunStepOncePerFrameHoweverManyScenesItHas)
{
    int steps = 0;
    // Set before Recording, which leaves an existing handler alone. These starts are therefore not
    // in the list of calls.
    m_catalog.classes["Walker"].handlers["onStart"] = [&](TestScriptCall& call, core::Span<core::Variant>)
    {
        // The comma counts the step and then returns false, which keeps the coroutine going: one
        // that ended after its first step could not reach the total expected below.
        call.StartCoroutine([&](TestScriptCall&, core::f64) { return ++steps, false; });
        return Answer(core::Variant());
    };
    core::RefPtr<fscript::ScriptClass> walker = Recording("Walker", {"onStart"}, true);
    foundation::scene::Scene& second = m_world->CreateScene(u8"Second");
    m_world->Spawn(*m_scene, u8"a", {walker});
    m_world->Spawn(second, u8"b", {walker});
    m_scene->Start();
    second.Start();
    for (int i = 0; i < 3; ++i)
        m_world->Frame(0.1f);
    // Three frames and two scenes give three advances, not six. Stepping per scene would make
    // every coroutine run at double speed.
    EXPECT_EQ(Journaled("AdvanceCoroutines"), 3u);
    // The second scene's coroutine starts after the first frame's step.
    EXPECT_EQ(steps, 1 + 2 + 2);
}

TEST_F(BehaviorSystem, TheUpdateTheCoroutinesTheLevelAndEachClassAreProfiled)
{
    foundation::profiler::Profiler& profiler = foundation::profiler::Profiler::Get();
    ScriptWorld::Level(*m_scene).Settings().script.SetDirect(Recording("Level", {"onUpdate"}));
    m_world->Spawn(*m_scene, u8"Player", {Recording("Mover", {"onUpdate"})});
    m_scene->Start();
    // Recording is on for exactly one frame, between BeginFrame and EndFrame. The profiler is
    // shared by the whole process, so it is disarmed again before the checks.
    profiler.Arm();
    profiler.BeginFrame();
    m_world->Frame(0.1f);
    profiler.EndFrame();
    profiler.Disarm();

    std::vector<std::string> names;
    foundation::profiler::FrameRecord const* frame = profiler.LatestFrame();
    ASSERT_NE(frame, nullptr);
    // Scopes are kept per thread and name only an id, so all threads are gathered and each id is
    // turned into text before the search.
    for (foundation::profiler::ThreadFrame const& thread : frame->threads)
        for (foundation::profiler::ScopeEvent const& event : thread.events)
            names.push_back(foundation::testing::Text(profiler.NameOf(event.nameId)));
    // The dot and the space matter: "Script.Level" is the scope of the level's step, "Script
    // Level" that of the class which happens to be named Level.
    for (char const* expected : {"Script.Update", "Script.Coroutines", "Script.Level", "Script Mover", "Script Level"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST_F(BehaviorSystem, ARemovedComponentStopsItsBehavioursWithOnDestroy)
{
    core::RefPtr<fscript::ScriptClass> mover = Recording("Mover", {"onStart", "onDestroy"});
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {mover, mover});
    m_scene->Start();
    m_world->Frame(0.1f);
    // No frame follows, so both behaviours must get their onDestroy within this call. They share a
    // class but have an instance each, hence two calls.
    ScriptWorld::Components(*m_scene).RemoveComponent(entity);
    EXPECT_EQ(Calls("Mover.onDestroy"), 2u);
    EXPECT_EQ(ScriptWorld::Behaviors(*m_scene).InstanceCount(), 0u);
}

TEST_F(BehaviorSystem, CallsThatHaveNoTargetAreDroppedWithoutAWord)
{
    // Handlers the class does not list, a module without a class, messages
    // to entities without behaviours or with empty names.
    core::RefPtr<fscript::ScriptClass> mover = Recording("Mover", {"onUpdate"});
    // The class name is empty, so the source is a module of helpers that there is nothing to
    // instantiate from.
    core::RefPtr<fscript::ScriptClass> module = MakeClass(ClassRecord("test", "", {}, {}, "-- helpers only"));
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {mover, module});
    EntityHandle const bare = m_scene->CreateEntity(u8"Bare");
    ScriptSceneSystem& behaviors = ScriptWorld::Behaviors(*m_scene);
    m_scene->Start();
    m_world->Frame(0.1f);
    // Four ways to miss: a handler the class does not list, an entity without behaviours, an empty
    // message, which would become the handler "on", and an empty handler name given directly.
    behaviors.EnqueueMessage(entity, u8"jump", {});
    behaviors.EnqueueMessage(bare, u8"jump", {});
    behaviors.EnqueueMessage(entity, u8"", {});
    behaviors.EnqueueHandler(entity, u8"", {});
    m_world->Frame(0.1f);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"Mover.onUpdate", "Mover.onUpdate"}));
    // The module counts as set up, since its class is noted on the behaviour, but there is no
    // instance. Code that uses a behaviour has to test the instance and not only the class.
    EXPECT_EQ(ScriptWorld::Behavior(*m_scene, entity, 1).instanceClass.Get(), module.Get());
    EXPECT_FALSE(ScriptWorld::Behavior(*m_scene, entity, 1).instance);
    EXPECT_TRUE(m_log.Messages(core::LogLevel::Error, "Script").empty());
    EXPECT_TRUE(m_log.Messages(core::LogLevel::Warning, "Script").empty());
}

TEST_F(BehaviorSystem, MessageHandlerNamesCapitaliseOnlyAnAsciiFirstLetter)
{
    // An accented first letter takes several bytes in UTF-8, none of them an ASCII letter, so it
    // stays as it is, like a digit. "hit" and "Hit" end at the same handler, and an empty message
    // gives just "on".
    struct Case
    {
        char8_t const* message;
        char const* handler;
    } const cases[] = {{u8"hit", "onHit"}, {u8"Hit", "onHit"}, {u8"", "on"}, {u8"9lives", "on9lives"},
                       {u8"\u00e9t\u00e9", "on\u00e9t\u00e9"}, {u8"x", "onX"}};
    for (Case const& c : cases)
        EXPECT_EQ(foundation::testing::Text(ScriptSceneSystem::BuildMessageHandlerName(c.message).View()), c.handler);
}

TEST_F(BehaviorSystem, AClassThatDoesNotInstantiateDisablesItsBehaviourWithTheEntitysName)
{
    // The source names no class and the catalogue has none called Missing, so the module loads and
    // the failure comes only at instantiation.
    core::RefPtr<fscript::ScriptClass> missing = MakeClass(ClassRecord("test", "Missing", {"onUpdate"}, {}, "-- empty"));
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {missing});
    m_scene->Start();
    m_world->Frame(0.1f);
    // The second frame would repeat both errors if a disabled behaviour were tried again.
    m_world->Frame(0.1f);
    std::vector<std::string> const errors = m_log.Messages(core::LogLevel::Error, "Script");
    // The run host reports the class first, without knowing whose it is. The behaviour system then
    // adds the entity's name, which tells a user where to look.
    EXPECT_EQ(errors, (std::vector<std::string>{"class 'Missing' failed to instantiate",
                                                "'Player': behavior 'Missing' failed to instantiate - behavior disabled"}));
    EXPECT_TRUE(ScriptWorld::Behavior(*m_scene, entity).faulted);
}

TEST_F(BehaviorSystem, ADeclaredPropertyWithoutASetterIsAWarningAndTheInstanceStays)
{
    // The catalogue's class has "speed" but no "colour", while the record below declares both.
    // That gap is what causes the warning.
    m_catalog.classes["Mover"].properties["speed"] = core::Variant::From<core::f64>(0.0);
    fscript::ScriptClassSource record = ClassRecord(
        "test", "Mover", {"onUpdate"},
        {Declared("speed", fscript::ScriptPropertyType::Number, NumberValue(2.0)),
         Declared("colour", fscript::ScriptPropertyType::Color)});
    // Called only to put the recording onUpdate into the class table. The class it returns is not
    // used, as the entity gets one made from the record with the properties.
    Recording("Mover", {"onUpdate"});
    EntityHandle const entity = m_world->Spawn(*m_scene, u8"Player", {MakeClass(record)});
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"),
              (std::vector<std::string>{"'Player': class 'Mover' has no setter 'colour=' for its declared property"}));
    core::Result<core::Variant, core::ErrorCode> speed =
        ScriptWorld::Behavior(*m_scene, entity).instance->GetProperty(u8"speed");
    ASSERT_TRUE(speed.HasValue());
    // The class itself starts with 0.0, so 2.0 shows that the declared value reached the instance
    // in spite of the property that could not be set.
    EXPECT_EQ(*static_cast<core::f64 const*>(speed.Value().Data()), 2.0);
    EXPECT_EQ(Calls("Mover.onUpdate"), 1u);
}

} // namespace
} // namespace engine::script::testing
