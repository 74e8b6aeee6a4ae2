// Behaviours, messages, events, faults, contacts and level scripts run
// through the engine's script systems, one suite for every back end: each
// back end adds its driver to the instantiation at the end.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Support/AngelScriptBehaviorScriptDriver.h"
#include "Support/LogCapture.h"
#include "Support/Probe.h"
#include "Support/LuauBehaviorScriptDriver.h"
#include "Support/Script/BehaviorScriptDriver.h"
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
using fscript::ScriptPropertyType;
using fscript::testing::BehaviorBackend;
using foundation::scene::EntityHandle;
using foundation::testing::Text;
using foundation::testing::View;

// Gives a braced list its type, so that it can stand as an argument of EXPECT_EQ, which could not
// deduce one.
std::vector<std::string> Lines(std::vector<std::string> lines)
{
    return lines;
}

// Each test runs once per back end. SetUp registers the back end and opens a world with one scene,
// not yet started, so a test can still set overrides and intervals before calling Start.
class Behaviors : public ::testing::TestWithParam<BehaviorBackend>
{
protected:
    void SetUp() override
    {
        m_driver = GetParam().make();
        fscript::ScriptBackendDesc backend = m_driver->Backend();
        // Language and extension are copied out here because the description is moved into the
        // registry below. A back end that lists no extension uses its language name instead.
        m_language = Text(backend.language.View());
        m_extension = backend.extensions.IsEmpty() ? m_language : Text(backend.extensions[0].View());
        fscript::ScriptBackendRegistry::Get().Register(std::move(backend));
        m_world = std::make_unique<ScriptWorld>();
        // The probe's entries are shared by the whole process, so those of the test before have to
        // go.
        Probe::Entries().clear();
        m_scene = &m_world->CreateScene(u8"Main");
    }
    void TearDown() override
    {
        // The reverse of SetUp: the world and its script objects go while the driver still exists.
        m_world.reset();
        m_driver.reset();
    }

    // The suite's class in the back end's language.
    fscript::ScriptClassSource Record(char const* name)
    {
        struct Shape
        {
            char const* name;
            std::vector<char const*> handlers;
            std::vector<fscript::ScriptPropertyDesc> properties;
        };
        // The handlers and declared properties of each class the suite uses. The names must match
        // what the driver's source for that class defines. Target lists onHit and onhit, which
        // differ only in case, to tell a message from an event. The name passed in has to be one
        // from this table.
        std::vector<Shape> const shapes = {
            {"Mover",
             {"onEnable", "onStart", "onUpdate", "onDisable", "onDestroy"},
             {Declared("speed", ScriptPropertyType::Number, NumberValue(1.0)),
              Declared("failStart", ScriptPropertyType::Boolean, BoolValue(false))}},
            {"Target", {"onHit", "onhit", "onScore"}, {}},
            {"Sender", {"onStart", "onPing"}, {}},
            {"Toucher", {"onContactBegin", "onTriggerEnter"}, {}},
            {"Adder", {"onStart"}, {Declared("added", ScriptPropertyType::Asset)}},
            {"Waiter", {"onStart", "onDestroy"}, {}},
            {"Level",
             {"onStart", "onUpdate", "onFixedUpdate", "onStop", "onGameOver"},
             {Declared("failStart", ScriptPropertyType::Boolean, BoolValue(false))}},
        };
        auto const shape =
            std::find_if(shapes.begin(), shapes.end(), [&](Shape const& s) { return std::string(s.name) == name; });
        EXPECT_NE(shape, shapes.end()) << name;
        fscript::ScriptClassSource record =
            ClassRecord(m_language.c_str(), name, shape->handlers, shape->properties, m_driver->Source(name));
        // Mover, for example, becomes "Mover." followed by the extension found in SetUp.
        record.sourceName = core::String(View(std::string(name) + "." + m_extension));
        // The flag is part of the record, not worked out from the source, so another class that
        // waits would have to be named here too.
        record.usesCoroutines = std::string(name) == "Waiter";
        return record;
    }
    core::RefPtr<fscript::ScriptClass> Class(char const* name) { return MakeClass(Record(name)); }

    // Creates an entity with a single behaviour. The class is built from a new record on each
    // call, so two Movers do not share a record.
    EntityHandle Spawn(char8_t const* entity, char const* className)
    {
        return m_world->Spawn(*m_scene, entity, {Class(className)});
    }
    ScriptBehavior& Behavior(EntityHandle entity) { return ScriptWorld::Behavior(*m_scene, entity); }
    void Frames(int count, float dt)
    {
        for (int i = 0; i < count; ++i)
            m_world->Frame(dt);
    }
    std::vector<std::string> Errors() const { return m_log.Messages(core::LogLevel::Error, "Script"); }
    std::size_t ErrorCount(std::string const& line) const
    {
        // Kept in a local because Errors returns a new vector each time, and both ends of the
        // count must come from the same one.
        std::vector<std::string> const errors = Errors();
        return static_cast<std::size_t>(std::count(errors.begin(), errors.end(), line));
    }

    std::unique_ptr<fscript::testing::IBehaviorScriptDriver> m_driver;
    std::string m_language;
    std::string m_extension;
    // A plain member, so it captures from before SetUp until after the world is gone.
    foundation::testing::LogCapture m_log;
    std::unique_ptr<ScriptWorld> m_world;
    foundation::scene::Scene* m_scene = nullptr;
};

TEST_P(Behaviors, TheFirstTickEnablesStartsAndUpdatesWithTheDeclaredPropertiesSet)
{
    EntityHandle const player = Spawn(u8"Player", "Mover");
    // Set before the start, so the script must already see 4 in onStart instead of the declared
    // default of 1.
    Behavior(player).SetOverride(PropertyHash("speed"), NumberValue(4.0));
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Whats(), Lines({"Mover.onEnable", "Mover.onStart", "Mover.onUpdate"}));
    EXPECT_EQ(Probe::Numbers("Mover.onStart"), (std::vector<double>{4.0}));
    ASSERT_EQ(Probe::Numbers("Mover.onUpdate").size(), 1u);
    // The step is a float, and 0.1f widened to double is not exactly 0.1, hence the tolerance.
    EXPECT_NEAR(Probe::Numbers("Mover.onUpdate")[0], 0.1, 1e-6);

    m_world->Frame(0.2f);
    EXPECT_EQ(Probe::Count("Mover.onUpdate"), 2u);
    // The second frame adds an update but no second start.
    EXPECT_EQ(Probe::Count("Mover.onStart"), 1u);
    m_scene->Stop();
    EXPECT_EQ(Probe::Whats().back(), "Mover.onDestroy");
    // Stopping the scene also releases the script object, after its onDestroy.
    EXPECT_FALSE(Behavior(player).instance);
    EXPECT_TRUE(Errors().empty());
}

TEST_P(Behaviors, AnIntervalOfAQuarterSecondFiresOnTheThirdTenthWithTheTimeGathered)
{
    EntityHandle const player = Spawn(u8"Player", "Mover");
    Behavior(player).updateInterval = 0.25f;
    m_scene->Start();
    Frames(2, 0.1f);
    // Two frames gather 0.2 s, short of the 0.25 s interval. The third brings 0.3 s, and the call
    // receives all of that, not 0.25.
    EXPECT_EQ(Probe::Count("Mover.onUpdate"), 0u);
    m_world->Frame(0.1f);
    ASSERT_EQ(Probe::Numbers("Mover.onUpdate").size(), 1u);
    EXPECT_NEAR(Probe::Numbers("Mover.onUpdate")[0], 0.3, 1e-5);
    // The gathering starts again.
    Frames(2, 0.1f);
    // The 0.05 s beyond the interval is not carried over. If it were, these two frames would
    // already bring the gathered time to about 0.25 s.
    EXPECT_EQ(Probe::Count("Mover.onUpdate"), 1u);
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Count("Mover.onUpdate"), 2u);
}

// Against exact arithmetic: the frame steps summed in long double since the
// last call; an interval fires on the frame whose gathered time reaches it
// (within the stated millionth), not a frame later, at any frame rate.
TEST_P(Behaviors, AnIntervalFiresOnTheFrameThatReachesItAtEveryFrameRate)
{
    struct Case
    {
        float interval;
        int hz;
    };
    // Most of these steps have no exact float, so a plain sum can end a hair short of the
    // interval. At 90 Hz a quarter second falls between frames: 22 frames give 0.244 s and 23 give
    // 0.256 s, so the call comes on every 23rd frame.
    Case const cases[] = {{1.0f, 30}, {1.0f, 60}, {1.0f, 144}, {1.0f, 240}, {0.5f, 144}, {2.0f, 240}, {0.25f, 90}};
    for (Case const& c : cases)
    {
        // A new world for each case, so no gathered time carries over. The old world ends only in
        // this assignment, which is why the probe is cleared after it and the scene fetched again.
        m_world = std::make_unique<ScriptWorld>();
        Probe::Entries().clear();
        m_scene = &m_world->CreateScene(u8"Main");
        EntityHandle const player = Spawn(u8"Player", "Mover");
        Behavior(player).updateInterval = c.interval;
        m_scene->Start();
        float const dt = 1.0f / float(c.hz);
        long double gathered = 0;
        std::vector<double> expected;
        // Three seconds of frames, enough for one call at the 2 s interval and several at the
        // shorter ones.
        for (int frame = 1; frame <= 3 * c.hz; ++frame)
        {
            m_world->Frame(dt);
            gathered += dt;
            // The allowance of a millionth accepts a sum that rounding left just below the
            // interval.
            if (gathered + 0.000001L >= c.interval)
            {
                expected.push_back(double(gathered));
                gathered = 0;
            }
            std::vector<double> const got = Probe::Numbers("Mover.onUpdate");
            // Compared after every frame, so a call one frame early or late fails at that very
            // frame and not just in the total.
            ASSERT_EQ(got.size(), expected.size()) << c.interval << " s at " << c.hz << " Hz, frame " << frame;
            if (!got.empty())
            {
                ASSERT_NEAR(got.back(), expected.back(), 1e-6) << c.interval << " s at " << c.hz << " Hz";
            }
        }
    }
}

TEST_P(Behaviors, DisablingAndEnablingAgainGivesDisableThenEnableWithoutASecondStart)
{
    EntityHandle const player = Spawn(u8"Player", "Mover");
    m_scene->Start();
    m_world->Frame(0.1f);
    Behavior(player).enabled = false;
    // The first of these frames delivers onDisable; the second must add nothing.
    Frames(2, 0.1f);
    Behavior(player).enabled = true;
    m_world->Frame(0.1f);
    // The script object is kept while disabled, so enabling it again leads straight from onEnable
    // to onUpdate.
    EXPECT_EQ(Probe::Whats(), Lines({"Mover.onEnable", "Mover.onStart", "Mover.onUpdate", "Mover.onDisable",
                                     "Mover.onEnable", "Mover.onUpdate"}));
}

TEST_P(Behaviors, AMessageReachesItsCapitalisedHandlerAndAnEventTheNameAsPublished)
{
    EntityHandle const target = Spawn(u8"Target", "Target");
    m_scene->Start();
    // Target has no handler for enabling, starting or updating, so this frame leaves the probe
    // empty.
    m_world->Frame(0.1f);

    // A message waits in the queue until the next frame and has its first letter capitalised:
    // "hit" calls onHit.
    ScriptWorld::Behaviors(*m_scene).EnqueueMessage(target, u8"hit", {});
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Whats(), Lines({"Target.onHit"}));

    // A broadcast event arrives at once, without a frame, and keeps its spelling: "hit" calls
    // onhit.
    ScriptWorld::Behaviors(*m_scene).BroadcastEvent(u8"hit", core::Variant());
    EXPECT_EQ(Probe::Whats().back(), "Target.onhit");

    // Published on the run's bus, delivered when the bus drains, payload as
    // the one argument.
    m_world->run.Events().Publish(core::StringHash("Score"), core::Variant::From<core::f64>(7.0));
    // Publishing alone must not call the handler; the event waits for the drain.
    EXPECT_EQ(Probe::Count("Target.onScore"), 0u);
    m_world->run.Events().Drain();
    EXPECT_EQ(Probe::Numbers("Target.onScore"), (std::vector<double>{7.0}));
}

TEST_P(Behaviors, ASendLoopStopsAtTheDrainCapWithOneWarning)
{
    Spawn(u8"Looper", "Sender");
    m_scene->Start();
    m_world->Frame(0.1f);
    // All the calls fall within one frame's drain, up to exactly the cap. The warning text below
    // spells the number out, while the counts use the constant.
    EXPECT_EQ(Probe::Count("Sender.onPing"), ScriptSceneSystem::kMaxMessagesPerDrain);
    EXPECT_EQ(m_log.Messages(core::LogLevel::Warning, "Script"),
              Lines({"message drain hit the 4096 cap - dropping the rest (send loop?)"}));
    // Nothing was left queued for the next frame.
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Count("Sender.onPing"), ScriptSceneSystem::kMaxMessagesPerDrain);
}

TEST_P(Behaviors, AFailingStartDisablesTheBehaviourWithOneErrorAndNoFurtherCalls)
{
    EntityHandle const player = Spawn(u8"Player", "Mover");
    EntityHandle const other = Spawn(u8"Other", "Mover");
    // Only one of the two Movers is made to fail, so the other shows that a fault stays with its
    // own behaviour.
    Behavior(player).SetOverride(PropertyHash("failStart"), BoolValue(true));
    m_scene->Start();
    Frames(3, 0.1f);
    m_scene->Stop();

    // Reported once, although three frames and the stop follow the fault.
    EXPECT_EQ(ErrorCount("'Player': behavior 'Mover' faulted in onStart - behavior disabled"), 1u);
    EXPECT_TRUE(Behavior(player).faulted);
    EXPECT_FALSE(Behavior(other).faulted);
    // The other behaviour went on: one start, three updates and its destroy.
    EXPECT_EQ(Probe::Count("Mover.onEnable"), 2u);
    // Enabling comes before the start, so both Movers were enabled, but the failing start leaves
    // no entry of its own.
    EXPECT_EQ(Probe::Count("Mover.onStart"), 1u);
    EXPECT_EQ(Probe::Count("Mover.onUpdate"), 3u);
    // A faulted behaviour gets no onDestroy either, so the single entry belongs to the other one.
    EXPECT_EQ(Probe::Count("Mover.onDestroy"), 1u);
}

TEST_P(Behaviors, TheLevelScriptRunsBeforeTheBehavioursAndHearsTheRunsEvents)
{
    ScriptWorld::Level(*m_scene).Settings().script.SetDirect(Class("Level"));
    Spawn(u8"Player", "Mover");
    m_scene->Start();
    // The level script starts inside Start itself, before any frame has run. The Mover has no
    // entry yet because behaviours are enabled in the first frame.
    EXPECT_EQ(Probe::Whats(), Lines({"Level.scene Main", "Level.onStart"}));
    EXPECT_TRUE(ScriptWorld::Level(*m_scene).LevelActive());

    Probe::Entries().clear();
    m_world->Frame(0.1f);
    // Kept in a local, since the two iterators compared below must point into the same vector.
    std::vector<std::string> const whats = Probe::Whats();
    auto const level = std::find(whats.begin(), whats.end(), "Level.onUpdate");
    auto const mover = std::find(whats.begin(), whats.end(), "Mover.onUpdate");
    ASSERT_NE(level, whats.end());
    ASSERT_NE(mover, whats.end());
    EXPECT_LT(level, mover);
    EXPECT_NEAR(Probe::Numbers("Level.onUpdate")[0], 0.1, 1e-6);
    // 0.1 s holds six steps of 1/60 s, four of which run.
    EXPECT_EQ(Probe::Count("Level.onFixedUpdate"), 4u);

    // The level script hears the run's bus under the same naming as behaviours: "GameOver" calls
    // onGameOver.
    m_world->run.Events().Publish(core::StringHash("GameOver"), core::Variant());
    m_world->run.Events().Drain();
    EXPECT_EQ(Probe::Count("Level.onGameOver"), 1u);
    m_scene->Stop();
    EXPECT_EQ(Probe::Count("Level.onStop"), 1u);
    EXPECT_FALSE(ScriptWorld::Level(*m_scene).LevelActive());
}

TEST_P(Behaviors, AFailingLevelStartDisablesTheLevelUntilTheSceneStartsAgain)
{
    SceneScriptSystem& level = ScriptWorld::Level(*m_scene);
    level.Settings().script.SetDirect(Class("Level"));
    level.Settings().SetOverride(PropertyHash("failStart"), BoolValue(true));
    m_scene->Start();
    m_world->Frame(0.1f);
    m_scene->Stop();
    EXPECT_EQ(ErrorCount("scene 'Main': level script 'Level' faulted in onStart - level disabled"), 1u);
    EXPECT_EQ(Probe::Count("Level.onUpdate"), 0u);
    // A level whose start failed is not told of the stop.
    EXPECT_EQ(Probe::Count("Level.onStop"), 0u);

    level.Settings().SetOverride(PropertyHash("failStart"), BoolValue(false));
    m_scene->Start();
    // Start itself clears the fault, before any frame runs. The override was changed beforehand,
    // so this start can succeed.
    EXPECT_FALSE(level.LevelFaulted());
    m_world->Frame(0.1f);
    // The failed start left no entry, so the one counted here is from the second run.
    EXPECT_EQ(Probe::Count("Level.onStart"), 1u);
    EXPECT_EQ(Probe::Count("Level.onUpdate"), 1u);
}

TEST_P(Behaviors, AContactReachesBothSidesWithTheSamePointAndNormal)
{
    EntityHandle const a = Spawn(u8"A", "Toucher");
    EntityHandle const b = Spawn(u8"B", "Toucher");
    m_scene->Start();
    m_world->Frame(0.1f);
    core::Float3 const point{1.0f, 2.0f, 3.0f};
    core::Float3 const normal{0.0f, 1.0f, 0.0f};
    m_world->scripts->DeliverContact(m_scene, a, b, ScriptContactKind::ContactBegin, point, normal, 2.5f);
    m_world->scripts->DeliverContact(m_scene, a, b, ScriptContactKind::TriggerEnter, point, normal, 0.0f);
    // Contacts are held back on delivery and handed to the scripts in the next frame.
    EXPECT_TRUE(Probe::Entries().empty());
    m_world->Frame(0.1f);

    std::vector<ProbeEntry> const& entries = Probe::Entries();
    // A contact gives four entries for each side, eight in all, and a trigger one for each side,
    // which makes ten.
    ASSERT_EQ(entries.size(), 10u);
    for (int side = 0; side < 2; ++side)
    {
        // Side 0 begins at entry 0 and side 1 at entry 4.
        ProbeEntry const* at = &entries[side * 4];
        EXPECT_EQ(at[0].what, "Toucher.onContactBegin");
        // Each side is told of the other: A hears of B first, then B of A.
        EXPECT_EQ(at[0].text, side == 0 ? "B" : "A");
        EXPECT_EQ(at[1].what, "point");
        EXPECT_EQ(at[1].vector.y, 2.0f);
        EXPECT_EQ(at[2].what, "normal");
        // The normal is passed on as given to both sides and is not turned round for the second.
        EXPECT_EQ(at[2].vector.y, 1.0f);
        EXPECT_EQ(at[3].number, 2.5);
    }
    EXPECT_EQ(entries[8].what, "Toucher.onTriggerEnter");
    EXPECT_EQ(entries[8].text, "B");
    EXPECT_EQ(entries[9].text, "A");
}

TEST_P(Behaviors, ABehaviourAddedFromScriptRunsFromTheNextFrame)
{
    ScriptClassStore store;
    core::Guid const moverId(0x4d, 0x0e);
    fscript::ScriptClassSource mover = Record("Mover");
    ASSERT_TRUE(store.Store(moverId, mover));
    // The lambda refers to the local store, so the store must exist for as long as the scene may
    // ask for classes.
    m_world->scripts->SetResourceManager([&] { return &store.Manager(); });

    EntityHandle const adder = Spawn(u8"Adder", "Adder");
    // The script gets the id under which the class was stored, and adds its behaviour through
    // that.
    Behavior(adder).SetOverride(PropertyHash("added"), GuidValue(ScriptPropertyType::Asset, moverId));
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Whats(), Lines({"Adder.added"}));
    EXPECT_EQ(Probe::Numbers("Adder.added"), (std::vector<double>{1.0}));
    // The component already holds both behaviours at the end of this frame, though nothing of the
    // new one has run.
    EXPECT_EQ(ScriptWorld::Components(*m_scene).Get(adder)->behaviors.Size(), 2u);

    m_world->Frame(0.1f);
    // The added behaviour goes through its whole first tick in the second frame, while the Adder
    // does not start again.
    EXPECT_EQ(Probe::Whats(), Lines({"Adder.added", "Mover.onEnable", "Mover.onStart", "Mover.onUpdate"}));
    // Ends the run while the local store is still there.
    m_scene->Stop();
}

TEST_P(Behaviors, ACoroutineWaitsItsTimeAndEndsWhenItsBehaviourStops)
{
    Spawn(u8"Patient", "Waiter");
    EntityHandle const hasty = Spawn(u8"Hasty", "Waiter");
    m_scene->Start();
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Count("Waiter.first"), 2u) << "the first slices run in the frame of the start";
    // Disabled in the middle of its wait, which has to end its coroutine for good.
    Behavior(hasty).enabled = false;
    m_world->Frame(0.1f);
    // With 0.2 s run in all, the wait is not over; the next frame brings 0.3 s.
    EXPECT_EQ(Probe::Count("Waiter.later"), 0u);
    m_world->Frame(0.1f);
    EXPECT_EQ(Probe::Count("Waiter.later"), 1u) << "0.25 s after the first slice, for the one still enabled";
    Frames(2, 0.1f);
    // The disabled one does not come back later, and the finished one does not repeat.
    EXPECT_EQ(Probe::Count("Waiter.later"), 1u);
    m_scene->Stop();
    EXPECT_TRUE(Errors().empty());
}

// Every test above runs for each of these back ends, and the back end's name becomes part of the
// test's name. GoogleTest needs these names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, Behaviors,
                         ::testing::Values(fscript::testing::TestBehaviorBackend(), fscript::testing::LuauBehaviorBackend(),
                                           fscript::testing::AngelScriptBehaviorBackend()),
                         [](::testing::TestParamInfo<BehaviorBackend> const& info) { return info.param.name; });

} // namespace
} // namespace engine::script::testing
