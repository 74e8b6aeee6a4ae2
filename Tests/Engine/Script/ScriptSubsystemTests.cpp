// The script subsystem: which host a scene's scripts use, when hosts are torn
// down, the services it gives them, and contacts and events for entities.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Script.Facades/CoreFacades.h"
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

// Pairs a test script back end with a captured log, so that a test can check in what order script
// handlers and the host's teardown ran. Each test builds its own world through World or
// RunningScene, and the class Mover is ready to be attached to entities.
class ScriptSubsystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The back end gets the address of the fixture's catalog, so classes and handlers added to
        // the catalog later, as one test does with Watcher, are still seen when scripts run.
        fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&m_catalog, 0}));
        // Every handler logs itself, so that its place among the host's own
        // lines shows.
        fscript::testing::TestScriptClass& mover = m_catalog.classes["Mover"];
        for (char const* handler : {"onStart", "onDestroy", "onStop"})
        {
            std::string const line = std::string("Mover.") + handler;
            // The line is captured by value because the loop's string is gone long before a
            // handler runs. For onDestroy the handler logs "Mover.onDestroy" through the scripts'
            // own Log class.
            mover.handlers[handler] = [line](TestScriptCall& call, core::Span<core::Variant>)
            {
                return call.CallStatic("Log", "info",
                                       {core::Variant::From<core::String>(core::String(foundation::testing::View(line)))});
            };
        }
        m_mover = MakeClass(ClassRecord("test", "Mover", {"onStart", "onDestroy", "onStop"}));
        m_previousLevel = core::GlobalLogger().MinLevel();
        // The level is process-wide, so the old one is kept for TearDown to restore. Debug lets
        // the host's quieter lines reach the capture.
        core::GlobalLogger().SetMinLevel(core::LogLevel::Debug);
    }
    void TearDown() override
    {
        // The world goes first: its destruction still logs at Debug level, and the catalog that
        // the back end points to is still alive.
        m_world.reset();
        core::GlobalLogger().SetMinLevel(m_previousLevel);
    }

    ScriptWorld& World(bool withRun = true)
    {
        m_world = std::make_unique<ScriptWorld>(withRun);
        return *m_world;
    }
    // The lines of the category in order, Info and Debug alike.
    std::vector<std::string> ScriptLines() const
    {
        std::vector<std::string> lines;
        for (foundation::testing::LoggedLine const& line : m_log.lines)
            if (line.category == "Script")
                lines.push_back(line.message);
        return lines;
    }
    // Both lines were logged, the first before the second.
    bool LoggedBefore(std::string const& first, std::string const& second) const
    {
        std::vector<std::string> const lines = ScriptLines();
        auto const a = std::find(lines.begin(), lines.end(), first);
        auto const b = std::find(lines.begin(), lines.end(), second);
        // Compares the first occurrence of each line; a missing line gives false. Without the end
        // checks, a missing second line would compare as later than a first line that was found.
        return a != lines.end() && b != lines.end() && a < b;
    }
    // A world with one scene "Main" that has run a frame with a Mover.
    foundation::scene::Scene& RunningScene()
    {
        ScriptWorld& world = World();
        foundation::scene::Scene& scene = world.CreateScene(u8"Main");
        world.Spawn(scene, u8"Player", {m_mover});
        scene.Start();
        world.Frame(0.1f);
        return scene;
    }
    bool Logged(std::string const& line) const
    {
        std::vector<std::string> const lines = ScriptLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fscript::testing::TestScriptCatalog m_catalog;
    core::RefPtr<fscript::ScriptClass> m_mover;
    foundation::testing::LogCapture m_log;
    std::unique_ptr<ScriptWorld> m_world;
    core::LogLevel m_previousLevel = core::LogLevel::Info;
};

// Destroys the only scene and expects one teardown, after the behaviour's own onDestroy. The order
// matters because the handler runs inside the context that is being torn down.
TEST_F(ScriptSubsystemTest, DestroyingTheFallbackHostsLastSceneTearsItDown)
{
    foundation::scene::Scene& scene = RunningScene();
    ScriptWorld& world = *m_world;
    ScriptRunHost& host = world.scripts->RunHost();
    ASSERT_TRUE(host.IsActive());
    EXPECT_EQ(ScriptWorld::Behaviors(scene).Host(), &host);

    world.DestroyScene(scene);
    EXPECT_FALSE(host.IsActive());
    EXPECT_TRUE(LoggedBefore("Mover.onDestroy", "run script context torn down"));
    std::vector<std::string> const lines = ScriptLines();
    // Counted, since LoggedBefore would also pass if the teardown ran twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "run script context torn down"), 1);
    EXPECT_TRUE(world.scripts->Scenes().IsEmpty());
}

TEST_F(ScriptSubsystemTest, ASceneDestroyedWhileStartedReleasesItsScriptObjectsBeforeItsHostGoes)
{
    // Clearing a scene manager destroys its scenes without stopping them.
    ScriptWorld& world = World();
    foundation::scene::Scene& scene = world.CreateScene(u8"Main");
    world.Spawn(scene, u8"Player", {m_mover});
    // The scene gets a level script besides the entity's behaviour, so both kinds of script object
    // have to be released.
    ScriptWorld::Level(scene).Settings().script.SetDirect(
        MakeClass(ClassRecord("test", "Mover", {"onStart", "onDestroy", "onStop"})));
    scene.Start();
    world.Frame(0.1f);
    // Guards the test's premise: without a running level script, the checks after Clear would show
    // nothing about releasing one.
    ASSERT_TRUE(ScriptWorld::Level(scene).LevelActive());
    world.sceneManager.Clear();
    EXPECT_TRUE(LoggedBefore("Mover.onDestroy", "run script context torn down"));
    EXPECT_FALSE(world.scripts->RunHost().IsActive());
}

TEST_F(ScriptSubsystemTest, DestroyingOneOfTwoSimulatingScenesKeepsTheHostAndCollectsItsGarbage)
{
    ScriptWorld& world = World();
    foundation::scene::Scene& first = world.CreateScene(u8"First");
    foundation::scene::Scene& second = world.CreateScene(u8"Second");
    world.Spawn(first, u8"a", {m_mover});
    world.Spawn(second, u8"b", {m_mover});
    first.Start();
    second.Start();
    world.Frame(0.1f);
    ScriptRunHost& host = world.scripts->RunHost();
    // Empties the journal so that a collection during the start or the frame cannot satisfy the
    // check made after the destroy.
    fscript::testing::ClearTestScriptJournal(*host.Manager());

    world.DestroyScene(first);
    EXPECT_TRUE(host.IsActive());
    std::vector<std::string> const& journal = fscript::testing::TestScriptJournal(*host.Manager());
    // The host lives on, so the first scene's leftovers are not freed by a teardown and a
    // collection is expected instead.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "CollectGarbage"), journal.end());
    EXPECT_FALSE(Logged("run script context torn down"));

    // Stopping the other one leaves nothing that needs the host.
    second.Stop();
    EXPECT_FALSE(host.IsActive());
}

TEST_F(ScriptSubsystemTest, TheGameScriptsHoldKeepsAHostWithoutScenes)
{
    foundation::scene::Scene& scene = RunningScene();
    ScriptWorld& world = *m_world;
    ScriptRunHost& host = world.scripts->RunHost();
    host.SetGameScriptHold(true);
    EXPECT_TRUE(world.scripts->RunHostPinned(host));
    scene.Stop();
    EXPECT_TRUE(host.IsActive());
    host.SetGameScriptHold(false);
    // With the hold gone and no scene simulating, this explicit request finds nothing that keeps
    // the host.
    world.scripts->MaybeTeardownRunHost(host);
    EXPECT_FALSE(host.IsActive());
}

TEST_F(ScriptSubsystemTest, AScenesRunThatOffersAHostGetsItOtherwiseTheFallback)
{
    ScriptWorld& world = World();
    ScriptRunHost own(core::DefaultAllocator());
    world.scripts->ConfigureRunHost(own);
    foundation::scene::Scene& fallback = world.CreateScene(u8"Plain");
    // The registration falls between the two CreateScene calls: "Plain" was created before the
    // offer and keeps the fallback host, while "Offered" is created after it and gets own.
    world.run.Register<ScriptRunHost>(own);
    foundation::scene::Scene& offered = world.CreateScene(u8"Offered");
    EXPECT_EQ(ScriptWorld::Behaviors(fallback).Host(), &world.scripts->RunHost());
    EXPECT_EQ(ScriptWorld::Behaviors(offered).Host(), &own);
    EXPECT_EQ(ScriptWorld::Level(offered).Host(), &own);
    EXPECT_EQ(world.scripts->RunHostFor(offered), &own);

    // A scene outside any run uses the fallback host too.
    foundation::scene::SceneManager loose(core::DefaultAllocator());
    // The loose manager is not given a run, yet its scene still has to receive a host once the
    // manager is registered with the scene subsystem.
    world.scenes->RegisterManager(&loose);
    foundation::scene::Scene* alone = loose.CreateScene(u8"Alone", true);
    EXPECT_EQ(ScriptWorld::Behaviors(*alone).Host(), &world.scripts->RunHost());
    loose.Clear();
    world.scenes->UnregisterManager(&loose);
    // Both scenes go now because own is a local that dies at the end of the test, while the world
    // lives until TearDown.
    world.sceneManager.Clear();
}

TEST_F(ScriptSubsystemTest, ConfiguredHostsFindTheSubsystemServicesAndTheResourceManager)
{
    ScriptWorld& world = World();
    int service = 7;
    world.subsystems.RegisterService<int>(service);
    ScriptRunHost own(core::DefaultAllocator());
    world.scripts->ConfigureRunHost(own);
    // The addresses are compared, so the host must hand out the registered object itself and not a
    // copy.
    EXPECT_EQ(own.FindService(core::TypeOf<int>().id), &service);
    EXPECT_EQ(own.FindService(core::TypeOf<float>().id), nullptr);

    EXPECT_EQ(own.Binding().resources(), nullptr);
    ScriptClassStore store;
    world.scripts->SetResourceManager([&] { return &store.Manager(); });
    // own was configured before the provider was set and must still see the manager without being
    // configured again.
    EXPECT_EQ(own.Binding().resources(), &store.Manager());
    // service is a local, so its registration is withdrawn before the test returns; the world
    // lives on until TearDown.
    world.subsystems.UnregisterService<int>();
}

// Mixes deliverable and undeliverable messages and then checks what reaches a watcher. Of three
// contacts and three events only two should arrive: the trigger exit for a, and the animation
// event that carries a clip.
TEST_F(ScriptSubsystemTest, ContactsAndEventsForUntrackedScenesOrInvalidEntitiesAreDropped)
{
    ScriptWorld& world = World();
    foundation::scene::Scene& scene = world.CreateScene(u8"Main");
    EntityHandle const a = scene.CreateEntity(u8"a");
    EntityHandle const invalid{};
    foundation::scene::Scene untracked(core::DefaultAllocator(), u8"Untracked");
    core::Float3 const point{1.0f, 2.0f, 3.0f};
    ScriptSubsystem& scripts = *world.scripts;
    // Only a's side of a contact with nothing, a kind past the table, and
    // scenes the subsystem does not know.
    scripts.DeliverContact(&scene, a, invalid, ScriptContactKind::TriggerExit, point, point, 0.0f);
    scripts.DeliverContact(&scene, a, a, static_cast<ScriptContactKind>(4), point, point, 0.0f);
    scripts.DeliverContact(&untracked, a, a, ScriptContactKind::ContactBegin, point, point, 1.0f);
    scripts.DeliverEvent(&scene, invalid, u8"onAnimationFinished", {});
    scripts.DeliverEvent(&untracked, a, u8"onAnimationFinished", {});
    core::Array<core::Variant> clip;
    clip.PushBack(core::Variant::From<core::Guid>(core::Guid(1, 2)));
    scripts.DeliverEvent(&scene, a, u8"onAnimationFinished", std::move(clip));

    // What was queued arrives as handler calls at the next drain.
    std::vector<std::string> seen;
    fscript::testing::TestScriptClass& watcher = m_catalog.classes["Watcher"];
    for (char const* handler : {"onTriggerExit", "onAnimationFinished", "onContactBegin"})
        watcher.handlers[handler] = [&seen, handler](TestScriptCall&, core::Span<core::Variant> args)
        {
            // Records the handler's name and argument count, for example "onAnimationFinished/1"
            // for the event that carries just the clip's Guid.
            seen.push_back(std::string(handler) + "/" + std::to_string(args.Size()));
            return Answer(core::Variant());
        };
    // The component is added after the deliveries, so the messages were queued for the entity and
    // not for a particular behaviour.
    ScriptComponent& component = ScriptWorld::Components(scene).Add(a);
    component.behaviors.EmplaceBack().script.SetDirect(
        MakeClass(ClassRecord("test", "Watcher", {"onTriggerExit", "onAnimationFinished", "onContactBegin"})));
    scene.Start();
    world.Frame(0.1f);
    // Messages queued before the first tick wait for the drain after it.
    EXPECT_EQ(seen, (std::vector<std::string>{"onTriggerExit/1", "onAnimationFinished/1"}));
}

TEST_F(ScriptSubsystemTest, ShutdownStopsEveryBehaviourAndTearsTheFallbackHostDown)
{
    foundation::scene::Scene& scene = RunningScene();
    ScriptWorld& world = *m_world;
    world.subsystems.Shutdown();
    EXPECT_TRUE(Logged("Mover.onDestroy"));
    EXPECT_FALSE(world.scripts->RunHost().IsActive());
    // After the shutdown the scene's system no longer points at a host, so stopping the scene
    // below has to cope with null.
    EXPECT_EQ(ScriptWorld::Behaviors(scene).Host(), nullptr);
    // The scene outlives the subsystem's part in it without harm.
    scene.Stop();
    world.sceneManager.Clear();
}

} // namespace
} // namespace engine::script::testing
