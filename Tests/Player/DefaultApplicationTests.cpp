// The default application driven in-process by the desktop frame loop over a
// scripted shell and the null device: configuration and its data root,
// start-up and the order of shutdown, game instances and their load facade,
// screenshots and the debug keys.
#include "Engine/Gui/GuiSubsystem.h"
#include "Engine/Animation/AnimationSubsystem.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Input/FittedInputSource.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Navigation/NavigationSubsystem.h"
#include "Engine/Network/NetworkSubsystem.h"
#include "Engine/Particles/ParticleSubsystem.h"
#include "Engine/Terrain/TerrainComponentManager.h"
#include "Engine/Terrain/TerrainSubsystem.h"
#include "Engine/Vegetation/VegetationSubsystem.h"
#include "Engine/Physics/PhysicsSubsystem.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Engine/Script/ScriptSubsystem.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Content/ContentDatabase.h"
#include "Foundation/Profiler/Capture/CaptureRecorder.h"
#include "Foundation/Profiler/Profiler.h"
#include "Foundation/Resource/ResourceManager.h"
#include "Foundation/Scene/Resource/PrefabSpawn.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Messaging/EventBus.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/Plugins/PluginHost.h"
#include "Foundation/Runtime/Plugins/PluginTestSupport.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Settings/SaveValues.h"
#include "Foundation/Scene/SceneManager.h"
#include "Player/DefaultApplication.h"
#include "Foundation/Profiler/Gui/ProfilerOverlay.h"
#include "Player/Support/PlayerTestSupport.h"

#include <gtest/gtest.h>

namespace engine::runtime
{
namespace
{

using engine::player::testing::ApplicationRunTest;
using engine::player::testing::Arguments;
using foundation::core::LogLevel;
using foundation::shell::KeyCode;
using foundation::testing::Text;
using foundation::testing::View;

// A default application that lets a test act at each of its hooks.
class HookedApplication : public DefaultApplication
{
public:
    // The base class runs first in these overrides, so a hook sees the state the application has
    // just reached. Calling the hook earlier would hand the tests a host without its subsystems.
    void Configure(fruntime::IApplicationHost& host) override
    {
        DefaultApplication::Configure(host);
        // Calling an empty std::function throws, so the check lets a test set just the hooks it
        // needs.
        if (afterConfigure)
            afterConfigure(host);
    }
    void OnStartup(fruntime::IApplicationHost& host) override
    {
        DefaultApplication::OnStartup(host);
        if (afterStartup)
            afterStartup(host);
    }
    void OnUpdate(fruntime::IApplicationHost& host, float dt) override
    {
        DefaultApplication::OnUpdate(host, dt);
        if (afterUpdate)
            afterUpdate(host);
    }

    using DefaultApplication::NoteSafeAreaInset;

    // The lambdas stored here capture locals of a test body by reference, while the application is
    // a fixture member and outlives them. They may therefore run only inside Run, which the test
    // body calls itself.
    std::function<void(fruntime::IApplicationHost&)> afterConfigure;
    std::function<void(fruntime::IApplicationHost&)> afterStartup;
    std::function<void(fruntime::IApplicationHost&)> afterUpdate;
};

// GoogleTest builds a new fixture for each test, so each one starts with an application that was
// never configured. A test that needs another root or mount replaces it before calling Run.
class DefaultApplicationTest : public ApplicationRunTest
{
protected:
    void SetUp() override
    {
        ApplicationRunTest::SetUp();
        app.SetDataRoot(View(DataRoot()));
    }

    HookedApplication app;
};

// Fixes the full list of subsystems and their order. The hook only collects names; they are
// compared after Run, once the exit code is known to be good.
TEST_F(DefaultApplicationTest, ConfigureFindsTheDataRootAndAddsTheSubsystemsThatExistInOrder)
{
    std::vector<std::string> subsystems;
    app.afterConfigure = [&](fruntime::IApplicationHost& host)
    {
        fruntime::SubsystemManager& manager = host.Subsystems();
        // A subsystem is named by comparing its address with what the manager returns for a type.
        // One that matches no type becomes "other" and fails the comparison below, so adding a
        // subsystem means extending both this chain and the expected list.
        for (fruntime::Subsystem* subsystem : manager.Subsystems())
            subsystems.push_back(subsystem == manager.GetSubsystem<engine::gui::GuiSubsystem>()        ? "gui"
                                 : subsystem == manager.GetSubsystem<engine::scene::SceneSubsystem>() ? "scene"
                                 : subsystem == manager.GetSubsystem<engine::audio::AudioSubsystem>()   ? "audio"
                                 : subsystem == manager.GetSubsystem<engine::input::InputSubsystem>()   ? "input"
                                 : subsystem == manager.GetSubsystem<engine::script::ScriptSubsystem>() ? "script"
                                 : subsystem == manager.GetSubsystem<engine::render::RenderSubsystem>() ? "render"
                                 : subsystem == manager.GetSubsystem<engine::animation::AnimationSubsystem>()
                                     ? "animation"
                                 : subsystem == manager.GetSubsystem<engine::physics::PhysicsSubsystem>()
                                     ? "physics"
                                 : subsystem == manager.GetSubsystem<engine::navigation::NavigationSubsystem>()
                                     ? "navigation"
                                 : subsystem == manager.GetSubsystem<engine::net::NetworkSubsystem>() ? "network"
                                 : subsystem == manager.GetSubsystem<engine::particles::ParticleSubsystem>()
                                     ? "particles"
                                 : subsystem == manager.GetSubsystem<engine::terrain::TerrainSubsystem>()
                                     ? "terrain"
                                 : subsystem == manager.GetSubsystem<engine::vegetation::VegetationSubsystem>()
                                     ? "vegetation"
                                     : "other");
        // The application's accessors must give the very objects the manager holds, not second
        // copies.
        EXPECT_EQ(app.Scripts(), manager.GetSubsystem<engine::script::ScriptSubsystem>());
        EXPECT_EQ(app.GUI(), manager.GetSubsystem<engine::gui::GuiSubsystem>());
        EXPECT_EQ(app.Input(), manager.GetSubsystem<engine::input::InputSubsystem>());
        EXPECT_EQ(app.Render(), manager.GetSubsystem<engine::render::RenderSubsystem>());
        EXPECT_EQ(app.Physics(), manager.GetSubsystem<engine::physics::PhysicsSubsystem>());
        EXPECT_EQ(app.Audio(), manager.GetSubsystem<engine::audio::AudioSubsystem>());
        EXPECT_EQ(manager.RunManager(), app.Runs());
    };
    EXPECT_EQ(Run(app, 2), 0);
    // The whole list is compared, so a second "App" info line would fail as well as a wrong path.
    EXPECT_EQ(log.Messages(LogLevel::Info, "App"), std::vector<std::string>{"data root: " + DataRoot()});
    EXPECT_EQ(Text(app.DataRoot()), DataRoot());
    ASSERT_NE(app.DataFileSystem(), nullptr);
    // In update order: the GUI (-640) and physics (-600) first, then the scene (-500) and audio
    // (-100) subsystems, the render subsystem last; animation exists because
    // there is a device, and so do particles, terrain and vegetation.
    EXPECT_EQ(subsystems, (std::vector<std::string>{"gui", "physics", "scene", "audio", "animation", "particles", "terrain",
                                                    "vegetation", "navigation", "network", "input", "script", "render"}));
    foundation::script::ScriptBackendRegistry const& backends = foundation::script::ScriptBackendRegistry::Get();
    EXPECT_NE(backends.FindByLanguage(u8"angelscript"), nullptr);
    EXPECT_NE(backends.FindByLanguage(u8"luau"), nullptr);
    ASSERT_NE(app.Runs(), nullptr);
    EXPECT_EQ(app.Runs()->Count(), 1u) << "the primary instance";
}

TEST_F(DefaultApplicationTest, TheTerrainSubsystemConnectsEachSceneUntilItIsDestroyed)
{
    // A failed ASSERT inside the lambda leaves only the lambda. The flag is set as its last step,
    // so it shows that the hook was called and got to its end.
    bool checked = false;
    app.afterStartup = [&](fruntime::IApplicationHost& host)
    {
        auto* const terrain = host.Subsystems().GetSubsystem<engine::terrain::TerrainSubsystem>();
        ASSERT_NE(terrain, nullptr);
        ASSERT_NE(terrain->Renderer(), nullptr) << "made at ready with the render subsystem's device";
        EXPECT_NE(terrain->RendererId(), 0) << "0 is the mesh renderer's";
        foundation::scene::Scene* scene = app.PrimaryScenes().CreateScene(u8"Ground", true);
        ASSERT_NE(scene, nullptr);
        auto* const manager = scene->GetSystem<engine::terrain::TerrainComponentManager>();
        ASSERT_NE(manager, nullptr) << "the terrain domain's manager";
        // Counted after the scene was made, so the number already includes it. With one
        // connection, before is 1 and the new manager must stand at index 0; new connections go to
        // the end.
        core::usize const before = terrain->Connected().Size();
        ASSERT_GE(before, 1u);
        EXPECT_EQ(terrain->Connected()[before - 1], manager) << "connected while it holds no terrain";
        app.PrimaryScenes().DestroyScene(scene);
        // Checked straight after the call, without a frame in between: the entry has to go while
        // the scene is being destroyed, or the subsystem would keep a pointer to a dead manager.
        EXPECT_EQ(terrain->Connected().Size(), before - 1);
        checked = true;
    };
    EXPECT_EQ(Run(app, 2), 0);
    EXPECT_TRUE(checked);
}

TEST_F(DefaultApplicationTest, TheAudioEngineStartsWithTheApplicationsSettings)
{
    foundation::audio::AudioEngineSettings settings;
    settings.listenerCount = 3;
    // Has to come before Run, because the engine is started during it.
    app.SetAudioEngineSettings(settings);
    bool headless = false;
    core::u32 listeners = 0;
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        ASSERT_NE(app.Audio(), nullptr);
        ASSERT_NE(app.Audio()->Engine(), nullptr);
        // Copied out while the engine is up, since Run returns only after the shutdown.
        headless = app.Audio()->Engine()->IsHeadless();
        listeners = app.Audio()->Engine()->ListenerCount();
    };
    EXPECT_EQ(Run(app, 2), 0);
    EXPECT_EQ(listeners, 3u);
    EXPECT_TRUE(log.Messages(LogLevel::Error, "Audio").empty());
    // Whether the machine has a playback device is not up to the test, so the warning is demanded
    // only when the engine itself reports that it runs headless.
    if (headless)
    {
        EXPECT_EQ(log.Messages(LogLevel::Warning, "Audio"),
                  std::vector<std::string>{"no playback device available - running headless (Null mode: voices "
                                           "advance silently, handles stay valid)"});
    }
}

TEST_F(DefaultApplicationTest, ADataRootArgumentWithoutTheMarkerIsNotRescuedBySearching)
{
    // The folder exists but holds no marker, so the refusal below comes from the missing marker
    // and not from a missing path.
    std::filesystem::create_directories(m_folder + "/Empty");
    app.SetDataRoot(View(m_folder + "/Empty"));
    // Five frames are asked for and none is run; the failed start shows as exit code 1.
    EXPECT_EQ(Run(app, 5), 1);
    EXPECT_EQ(shell.pumps, 0) << "the run stops before the first frame";
    EXPECT_EQ(log.Messages(LogLevel::Error, "VFS"),
              std::vector<std::string>{"--data-root '" + m_folder + "/Empty' is not a data root (no .dataroot marker "
                                                                   "inside it)"});
    EXPECT_EQ(log.Messages(LogLevel::Error, "App"),
              std::vector<std::string>{"no data root - cannot start (expected Data/.dataroot beside the executable or "
                                       "up the tree, or --data-root <dir>)"});
    EXPECT_NE(app.DataFileSystem(), nullptr) << "configuration goes on over the fallback folder";
}

TEST_F(DefaultApplicationTest, AMountGivenByTheHostIsTheDataRoot)
{
    // The root set in SetUp is still in place, so this also shows that a given mount wins over a
    // root path. The application takes ownership of the mount.
    app.SetDataFileSystem(core::MakeUnique<foundation::vfs::NativeFileSystem>(
        core::DefaultAllocator(), View(m_folder), core::DefaultAllocator()));
    EXPECT_EQ(Run(app, 1), 0);
    EXPECT_EQ(log.Messages(LogLevel::Info, "App"), std::vector<std::string>{"data root: the mount the host gave"});
}

TEST_F(DefaultApplicationTest, TheCommandLineGivesScreenshotsAndTheOverlayAtStart)
{
    // The shot is asked for at frame 2 and the run lasts 4, which leaves frames for the file to be
    // written before shutdown.
    Arguments arguments({"--screenshot", "shot.png", "--profile-overlay", "--screenshot-frame", "2"});
    app.OnCommandLine(arguments.Count(), arguments.Vector());
    EXPECT_TRUE(app.ProfilerOverlayAtStart());
    EXPECT_EQ(Run(app, 4), 0);
    // An exact match on the one name: the given file name is used as it stands, without a number
    // or a time added, and a single file is written.
    EXPECT_EQ(FilesStartingWith("shot"), std::vector<std::string>{"shot.png"});
}

// A linked plugin whose unload records what still stands at that moment.
std::vector<std::string>* g_record = nullptr;
// A plugin part takes plain function pointers, which cannot capture, so the unload callback
// reaches the test through these globals. They point to objects of one running test and must be
// set before its plugin is unloaded.
DefaultApplication* g_app = nullptr;
fruntime::IApplicationHost* g_host = nullptr;

// Runs in the middle of the shutdown and writes down what is still alive at that moment. All three
// globals are read without a null check.
void RecordUnload(fruntime::PluginContext&)
{
    g_record->push_back(std::string("plugin unloaded; run manager ") +
                        (g_host->Subsystems().RunManager() != nullptr ? "set" : "cleared") + ", scenes " +
                        std::to_string(g_app->PrimaryScenes().Scenes().Size()) + ", resources " +
                        (g_app->Resources() != nullptr ? "kept" : "gone"));
}

// Loading does nothing here; the part exists for its unload callback.
fruntime::PluginPart const kRecordingPart{"recorder", fruntime::PluginPartKind::Engine, [](fruntime::PluginContext&) {},
                                          &RecordUnload};

// The entry function hands out an address, so the part has to outlive the plugin host. That is why
// it is a constant at namespace scope and not a local of the test.
fruntime::PluginPart const* RecordingPart()
{
    return &kRecordingPart;
}

// Told when a scene is destroyed.
class DestroyWatcher final : public foundation::scene::ISceneObserver
{
public:
    // The counterpart of RecordUnload for scenes. Both append to the same vector, so the order of
    // its entries is the order of the shutdown steps.
    void OnDestroying(foundation::scene::Scene&) override
    {
        record->push_back(std::string("scene destroyed; run manager ") +
                          (host->Subsystems().RunManager() != nullptr ? "set" : "cleared") + ", resources " +
                          (app->Resources() != nullptr ? "kept" : "gone"));
    }

    // Borrowed pointers that the test fills in. The host is known only from Configure on, so it is
    // set in that hook, before any scene of the test exists.
    std::vector<std::string>* record = nullptr;
    DefaultApplication* app = nullptr;
    fruntime::IApplicationHost* host = nullptr;
};

// Follows the shutdown through two witnesses, a plugin and a scene observer, that note the state
// as they are called. What happens after the last of them is checked once Run has returned.
TEST_F(DefaultApplicationTest, ShutdownUnloadsPluginsThenClearsRunsThenScenesThenResources)
{
    std::vector<std::string> record;
    g_record = &record;
    g_app = &app;
    // Registered by address, so it must stay alive until the shutdown inside Run has destroyed the
    // scenes.
    DestroyWatcher watcher;
    watcher.record = &record;
    watcher.app = &app;

    // The primary scene database is this folder: a manager is made over it.
    foundation::vfs::NativeFileSystem mount(View(m_folder), core::DefaultAllocator());
    // The application gets a plain pointer to this database, and the database works on the mount.
    // Both are locals declared before Run, and the mount comes first so that it is destroyed last.
    foundation::content::ContentDatabase database(core::DefaultAllocator(), mount,
                                                  foundation::xml::XmlSerializerFactory(), u8".xasset");
    app.SetContentDatabase(&database);
    app.afterConfigure = [&](fruntime::IApplicationHost& host)
    {
        g_host = &host;
        watcher.host = &host;
        // Registered during Configure, ahead of the start-up hook that makes the scene.
        host.Subsystems().GetSubsystem<engine::scene::SceneSubsystem>()->RegisterObserver(
            &watcher, foundation::scene::SceneLifecycleStage{2});
    };
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        fruntime::PluginHost* plugins = app.CreatePluginHost(fruntime::HostRole::Player);
        ASSERT_NE(plugins, nullptr);
        // The linked plugin refers to this text by pointer and to the parts by span, so both must
        // be named locals that are still alive when AddLinked reads them.
        std::string const text = fruntime::testing::ManifestXml({.id = "recorder"});
        fruntime::PluginPartEntry const parts[] = {&RecordingPart};
        fruntime::LinkedPlugin const plugin{text.c_str(), core::Span<fruntime::PluginPartEntry const>(parts, 1)};
        ASSERT_EQ(plugins->AddLinked(core::Span<fruntime::LinkedPlugin const>(&plugin, 1)), core::ErrorCode::Ok);
        fruntime::EnabledPlugin entry;
        // The same id as in the manifest above; an enabled entry finds its plugin by it. A loaded
        // size of 1 proves that the match was made, otherwise no unload would ever be recorded.
        entry.id = fruntime::testing::S("recorder");
        ASSERT_EQ(plugins->Load(core::Span<fruntime::EnabledPlugin const>(&entry, 1)).loaded.Size(), 1u);
        // This is the one scene counted as "scenes 1" by the plugin's unload.
        foundation::scene::Scene* scene = app.PrimaryScenes().CreateScene(u8"World", true);
        ASSERT_NE(scene, nullptr);
        EXPECT_NE(scene->GetSystem<foundation::scene::PrefabSpawnSystem>(), nullptr) << "the composition's managers";
        EXPECT_NE(app.Resources(), nullptr);
    };
    EXPECT_EQ(Run(app, 2), 0);

    // At the first entry nothing has been taken down yet. By the second the run manager is cleared
    // but the resource manager still stands. An entry too many, such as a scene destroyed twice,
    // fails too.
    EXPECT_EQ(record, (std::vector<std::string>{
                          "plugin unloaded; run manager set, scenes 1, resources kept",
                          "scene destroyed; run manager cleared, resources kept",
                      }));
    EXPECT_EQ(app.Plugins(), nullptr);
    // No witness is left to record this last step, so it is read from the application after Run.
    EXPECT_EQ(app.Resources(), nullptr);
    EXPECT_TRUE(app.PrimaryScenes().Scenes().IsEmpty());
}

TEST_F(DefaultApplicationTest, ExtraInstancesAreNumberedFromTwoAndThePrimaryOneStays)
{
    EXPECT_EQ(app.CreateInstance(false), nullptr) << "before Configure";
    std::vector<std::string> names;
    bool headlessUpdated = false;
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        GameInstance* second = app.CreateInstance(false);
        ASSERT_NE(second, nullptr);
        // The primary instance counts as the first, so the first extra one is "Game 2".
        names.push_back(Text(second->Name()));
        app.ReleaseInstance(second);
        // Neither the primary instance nor null may be released: both calls must change nothing.
        // The count of 2 below would be off if the primary one had gone.
        app.ReleaseInstance(&app.Instance());
        app.ReleaseInstance(nullptr);
        GameInstance* third = app.CreateInstance(true);
        ASSERT_NE(third, nullptr);
        // The second instance is already released, yet this one is "Game 3": a number is not given
        // out again.
        names.push_back(Text(third->Name()));
        EXPECT_TRUE(third->IsHeadless());
        // The primary instance and the third one; the released second no longer counts.
        EXPECT_EQ(app.Runs()->Count(), 2u);
        // The event is delivered when the instance drains its events in the frame.
        third->Events().Subscribe(foundation::core::StringHash(0x5eedull),
                                  [&](foundation::core::Variant const&) { headlessUpdated = true; });
        // Publishing only queues the event. The flag can turn true only if the frame loop updates
        // the headless instance as well, which is what the test is after.
        third->Events().Publish(foundation::core::StringHash(0x5eedull), foundation::core::Variant());
        foundation::scene::Scene* scene = third->Scenes().CreateScene(u8"Headless", true);
        EXPECT_NE(scene->GetSystem<foundation::scene::PrefabSpawnSystem>(), nullptr);
    };
    EXPECT_EQ(Run(app, 2), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Game 2", "Game 3"}));
    EXPECT_TRUE(headlessUpdated);
    // Instances() lists the extra ones alone, so it holds the third instance here. That instance
    // survives the shutdown, but without its scenes.
    ASSERT_EQ(app.Instances().Size(), 1u);
    EXPECT_TRUE(app.Instances()[0]->Scenes().Scenes().IsEmpty()) << "shutdown empties every instance";
}

// An extra instance that had made a scene current is released, and the
// primary one's current scene goes at shutdown: each with its scene manager
// cleared by the application, then destroyed.
TEST_F(DefaultApplicationTest, InstancesWithACurrentSceneAreReleasedAndShutDownCleanly)
{
    // Takes the two ways a current scene can end: by releasing its instance, and by the shutdown
    // with the instance still there.
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        GameInstance* second = app.CreateInstance(false);
        ASSERT_NE(second, nullptr);
        // Creating a scene is not enough for SceneReady; adopting it makes it the current one.
        second->AdoptLoadedScene(second->CreateScene(u8"Level", true));
        ASSERT_TRUE(second->SceneReady());
        app.ReleaseInstance(second);
        app.Instance().AdoptLoadedScene(app.Instance().CreateScene(u8"Main", true));
        ASSERT_TRUE(app.Instance().SceneReady());
    };
    EXPECT_EQ(Run(app, 2), 0);
    EXPECT_TRUE(app.Instances().IsEmpty()) << "the extra instance was released";
    EXPECT_FALSE(app.Instance().SceneReady()) << "its scene went with the shutdown";
    // The instance must have forgotten its scene, not merely report it as not ready: a pointer
    // left here would lead to a destroyed scene.
    EXPECT_EQ(app.Instance().GetScene(), nullptr);
}

// Scripts call these functions without knowing whether a game is loaded, so each must have a plain
// answer instead of a failure.
TEST_F(DefaultApplicationTest, TheLoadFacadeAnswersNeutrallyWithoutAGameToLoad)
{
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        RunScriptBinding& run = app.Instance().RunBinding();
        core::Guid const unknown(0x1234ull, 0x5678ull);
        // Zero is the answer for a load that was not started.
        EXPECT_EQ(run.loadSceneAsync(unknown), 0);
        EXPECT_FALSE(run.loadScene(unknown));
        EXPECT_EQ(run.loadProgress(1), 1.0) << "no load was tracked";
        // An unknown load counts as complete and not failed, with progress 1.0, so a script that
        // waits for it gets out of its loop.
        EXPECT_TRUE(run.loadComplete(1));
        EXPECT_FALSE(run.loadFailed(1));
        EXPECT_FALSE(run.sceneReady());
        EXPECT_EQ(run.currentScene(), nullptr);
        // A negative scale is clamped: -1 becomes 0, which stops time rather than running it
        // backwards. The scene manager must show the same value, since it is the one that scales
        // the scenes.
        run.setTimeScale(-1.0f);
        EXPECT_EQ(run.timeScale(), 0.0f);
        EXPECT_EQ(app.PrimaryScenes().TimeScale(), 0.0f);
        // Above 1 nothing is cut off, so 2.5 comes back unchanged.
        run.setTimeScale(2.5f);
        EXPECT_EQ(run.timeScale(), 2.5f);
        // Nothing to hide yet; then shown on the game GUI and hidden again.
        run.setProfilerOverlay(false);
        EXPECT_TRUE(run.profilerAvailable());
        run.setProfilerOverlay(true);
        EXPECT_TRUE(app.ProfilerOverlay().Shown());
        ASSERT_NE(app.ProfilerOverlay().Overlay(), nullptr);
        // Having a parent means the overlay is really hung into the GUI tree and not just created.
        EXPECT_NE(app.ProfilerOverlay().Overlay()->GetParent(), nullptr);
        run.setProfilerOverlay(false);
        EXPECT_FALSE(app.ProfilerOverlay().Shown());
        // Asked for during start-up, so the run ends before its first frame although five were
        // allowed. The 7 becomes the exit code.
        run.requestExit(7);
    };
    EXPECT_EQ(Run(app, 5), 7);
    EXPECT_EQ(shell.pumps, 0);
}

TEST_F(DefaultApplicationTest, F11TwiceWritesTwoScreenshotsWithDifferentNames)
{
    EXPECT_EQ(Run(app, 6,
                  [&](int frame)
                  {
                      // The key is let go on the frame between the presses. A key that stays down
                      // is one press, so without the release there would be a single shot.
                      if (frame == 1 || frame == 3)
                          input.keyboard.Press(KeyCode::F11);
                      else
                          input.keyboard.Release(KeyCode::F11);
                  }),
              0);
    std::vector<std::string> const shots = FilesStartingWith("screenshot_");
    ASSERT_EQ(shots.size(), 2u);
    // The shots are taken two frames apart, so a name built from the time in seconds alone would
    // let the second overwrite the first.
    EXPECT_NE(shots[0], shots[1]);
    // The names begin with "screenshot_", so they are longer than four characters and the
    // subtraction cannot wrap.
    for (std::string const& shot : shots)
        EXPECT_EQ(shot.substr(shot.size() - 4), ".png") << shot;
    EXPECT_EQ(log.Messages(LogLevel::Info, "Screenshot").size(), 2u);
}

TEST_F(DefaultApplicationTest, PArmsTheProfilerAndThenPrintsAReportAtEveryPress)
{
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Run(app, 8,
                  [&](int frame)
                  {
                      // Three presses: the first arms the profiler, the second and third print a
                      // report each. The frames between them release the key.
                      if (frame == 1 || frame == 3 || frame == 5)
                          input.keyboard.Press(KeyCode::P);
                      else
                          input.keyboard.Release(KeyCode::P);
                  }),
              0);
    std::string const printed = ::testing::internal::GetCapturedStdout();
    // The line break belongs to the text, so what follows the match starts exactly at the first
    // report.
    std::string const armed = "Profiler armed; press P again for a frame.\n";
    // The render subsystem's set-up lines come before.
    std::size_t const armedAt = printed.find(armed);
    ASSERT_NE(armedAt, std::string::npos) << printed;
    // The search from the start and the search from the arming line must find the same place. A
    // report printed earlier would make the first result smaller.
    EXPECT_EQ(printed.find("Profile: frame "), printed.find("Profile: frame ", armedAt)) << "no report before arming";
    std::string const rest = printed.substr(armedAt + armed.size());
    std::size_t const first = rest.find("=== Profile: frame ");
    // Position 0 means nothing else is printed between the arming line and the report.
    ASSERT_EQ(first, 0u) << rest;
    EXPECT_NE(rest.find("=== Profile: frame ", first + 1), std::string::npos) << rest;
    EXPECT_NE(rest.find("Update.App"), std::string::npos) << "the host's scopes are reported";
    // The profiler is shared by the whole process, so it is disarmed here to keep later tests from
    // starting with it armed.
    foundation::profiler::Profiler::Get().Disarm();
}

// F3 shows the profiler overlay on the game GUI, armed, and F3 again hides it.
TEST_F(DefaultApplicationTest, F3ShowsAndHidesTheProfilerOverlay)
{
    // The starting values are the opposite of what is expected, so a callback that never gets to
    // frames 3 and 5 fails the test.
    bool shownAfterFirst = false;
    bool shownAfterSecond = true;
    bool armedWhileShown = false;
    EXPECT_EQ(Run(app, 6,
                  [&](int frame)
                  {
                      // Read before the key is pressed again further down in the same callback, so
                      // it shows the effect of the press at frame 1 and not of the one at frame 3.
                      if (frame == 3)
                      {
                          shownAfterFirst = app.ProfilerOverlay().Shown();
                          armedWhileShown = foundation::profiler::Profiler::Get().Armed();
                      }
                      if (frame == 5)
                          shownAfterSecond = app.ProfilerOverlay().Shown();
                      if (frame == 1 || frame == 3)
                          input.keyboard.Press(KeyCode::F3);
                      else
                          input.keyboard.Release(KeyCode::F3);
                  }),
              0);
    EXPECT_TRUE(shownAfterFirst);
    EXPECT_TRUE(armedWhileShown);
    EXPECT_FALSE(shownAfterSecond);
    // Hiding the overlay also has to undo the arming that came with showing it.
    EXPECT_FALSE(foundation::profiler::Profiler::Get().Armed());
}

TEST_F(DefaultApplicationTest, F9StartsOneFiveSecondCaptureAndSaysWhere)
{
    // Pressed again while the capture runs: no second capture, no second line.
    EXPECT_EQ(Run(app, 4,
                  [&](int frame)
                  {
                      // The key goes up at frame 2, so frame 3 is a real second press and not the
                      // first one still held.
                      frame == 1 || frame == 3 ? input.keyboard.Press(KeyCode::F9)
                                               : input.keyboard.Release(KeyCode::F9);
                  }),
              0);
    std::vector<std::string> const lines = log.Messages(LogLevel::Info, "Profiler");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "capturing five seconds to " + UserDataHome() + "/quoravelengine/profiles");
    // Still capturing after Run has returned: four frames are over long before the five seconds,
    // and the shutdown does not end the capture.
    EXPECT_TRUE(foundation::profiler::CaptureRecorder::Get().Capturing());
    EXPECT_TRUE(foundation::profiler::Profiler::Get().Armed());
}

TEST_F(DefaultApplicationTest, GoingToTheBackgroundFlushesEverySaveFile)
{
    std::string const primary = m_folder + "/primary.save.xml";
    std::string const extra = m_folder + "/extra.save.xml";
    app.afterStartup = [&](fruntime::IApplicationHost& host)
    {
        app.Instance().SetSaveFile(View(primary));
        app.Instance().Saves().Values().SetInt(u8"coins", 3);
        app.Instance().Saves().MarkChanged();
        // A headless extra instance with a file of its own, so a flush that served the primary
        // instance alone would be noticed.
        GameInstance* other = app.CreateInstance(true);
        ASSERT_NE(other, nullptr);
        other->SetSaveFile(View(extra));
        other->Saves().Values().SetInt(u8"coins", 4);
        other->Saves().MarkChanged();
        // Called directly and checked on the next lines, still inside the hook. After Run the
        // files could just as well have come from a save at shutdown.
        app.OnEnterBackground(host);
        EXPECT_TRUE(std::filesystem::exists(primary));
        EXPECT_TRUE(std::filesystem::exists(extra));
        // The flush must clear the change mark too, or the same values would be written again.
        EXPECT_FALSE(app.Instance().Saves().HasChanges());
        EXPECT_FALSE(other->Saves().HasChanges());
    };
    EXPECT_EQ(Run(app, 1), 0);
}

TEST_F(DefaultApplicationTest, WithoutAKeyboardTheDebugKeysDoNothing)
{
    input.hasKeyboard = false;
    // The key is pressed in the scripted keyboard all the same, but the input source reports that
    // there is none. The application has to ask for the device before it reads a key.
    EXPECT_EQ(Run(app, 4, [&](int) { input.keyboard.Press(KeyCode::F11); }), 0);
    EXPECT_TRUE(FilesStartingWith("screenshot_").empty());
}

TEST_F(DefaultApplicationTest, APluginHostNeedsConfigureAndASecondOneReplacesTheFirst)
{
    // Before Configure there is no host to build on, so the answer is null.
    EXPECT_EQ(app.CreatePluginHost(fruntime::HostRole::Player), nullptr);
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        fruntime::PluginHost* first = app.CreatePluginHost(fruntime::HostRole::Player);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Role(), fruntime::HostRole::Player);
        // The application keeps a single plugin host, so the pointer in first must not be used
        // from here on. Two different roles are used to tell the hosts apart.
        fruntime::PluginHost* second = app.CreatePluginHost(fruntime::HostRole::Editor);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(app.Plugins(), second);
        EXPECT_EQ(second->Role(), fruntime::HostRole::Editor);
    };
    EXPECT_EQ(Run(app, 1), 0);
}

TEST_F(DefaultApplicationTest, AttachingNoResourceManagerKeepsTheOwnOne)
{
    foundation::vfs::NativeFileSystem mount(View(m_folder), core::DefaultAllocator());
    foundation::content::ContentDatabase database(core::DefaultAllocator(), mount,
                                                  foundation::xml::XmlSerializerFactory(), u8".xasset");
    app.SetContentDatabase(&database);
    app.afterStartup = [&](fruntime::IApplicationHost& host)
    {
        foundation::resource::ResourceManager* own = app.Resources();
        ASSERT_NE(own, nullptr);
        // Remembered to compare after the call: attaching null must neither drop the standard
        // factories nor register them a second time.
        core::usize const factories = own->FactoryCount();
        EXPECT_GT(factories, 0u) << "the standard factories are registered";
        app.AttachResourceManager(nullptr, host);
        EXPECT_EQ(app.Resources(), own);
        EXPECT_EQ(own->FactoryCount(), factories);
    };
    EXPECT_EQ(Run(app, 1), 0);
}

// Works on the setters alone; no run is needed for them.
TEST_F(DefaultApplicationTest, ARenderResolutionNeedsBothSides)
{
    app.SetRenderResolution(640, 360, core::FitMode::Crop);
    EXPECT_TRUE(app.HasRenderResolution());
    EXPECT_EQ(app.RenderFit(), core::FitMode::Crop);
    // One side of zero switches the whole resolution off. The width then reads 0 and not the 640
    // just passed, so no half-set size can be picked up.
    app.SetRenderResolution(640, 0, core::FitMode::Letterbox);
    EXPECT_FALSE(app.HasRenderResolution());
    EXPECT_EQ(app.RenderWidth(), 0u);
    EXPECT_EQ(app.RenderHeight(), 0u);
}

// Each of the three reasons alone keeps the fitted source; only without all
// three does every instance read the shell again.
TEST_F(DefaultApplicationTest, TheFittedInputSourceLivesExactlyWhileAFitIsInForce)
{
    app.afterStartup = [&](fruntime::IApplicationHost&)
    {
        // Hides the fixture's scripted input of the same name for the rest of the lambda.
        engine::input::InputSubsystem& input = *app.Input();
        // Taken before anything is set, as the source to which everything must come back later.
        foundation::input::IInputSourceProvider* const shellSource = &input.ShellSource();
        GameInstance* const extra = app.CreateInstance(false);
        ASSERT_NE(extra, nullptr);
        // The source is held in several places: the application, the subsystem, the primary
        // instance and the extra one. They have to switch together, so both helpers look at all of
        // them.
        auto const expectShell = [&](char const* when)
        {
            EXPECT_EQ(app.FittedInput(), nullptr) << when;
            EXPECT_EQ(&input.ActiveSource(), shellSource) << when;
            EXPECT_EQ(app.Instance().InputSource(), shellSource) << when;
            EXPECT_EQ(extra->InputSource(), shellSource) << when;
        };
        auto const expectFitted = [&](char const* when)
        {
            engine::input::FittedInputSource* const fitted = app.FittedInput();
            // Stops the helper at a null source; otherwise the comparisons below could pass with
            // null on both sides.
            ASSERT_NE(fitted, nullptr) << when;
            EXPECT_EQ(&input.ActiveSource(), fitted) << when;
            EXPECT_EQ(app.Instance().InputSource(), fitted) << when;
            EXPECT_EQ(extra->InputSource(), fitted) << when;
        };
        expectShell("at start");

        app.SetRenderResolution(640, 360, core::FitMode::Crop);
        expectFitted("render resolution");
        engine::input::FittedInputSource* const first = app.FittedInput();
        EXPECT_EQ(first->Fit().contentSize.x, 640.0f);
        EXPECT_EQ(first->Fit().mode, core::FitMode::Crop);
        // A second reason joins while the first still holds, and the source must stay the same
        // object, since the instances already point to it.
        app.SetOrientation(core::ScreenOrientation::Landscape);
        EXPECT_EQ(app.FittedInput(), first) << "made once, kept while a reason remains";
        // Now the first reason goes and the orientation has to carry the source alone.
        app.SetRenderResolution(0, 0, core::FitMode::Letterbox);
        expectFitted("orientation alone");
        app.SetOrientation(core::ScreenOrientation::Any);
        expectShell("nothing in force");

        // The base class does not offer this call publicly; the using declaration in
        // HookedApplication opens it for the test.
        app.NoteSafeAreaInset(true);
        expectFitted("safe-area inset");
        GameInstance* const later = app.CreateInstance(false);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->InputSource(), app.FittedInput()) << "an instance made meanwhile reads the fitted source";
        app.NoteSafeAreaInset(false);
        expectShell("inset gone");
        // The late instance has to be switched back as well, or it would go on reading a source
        // the application no longer holds.
        EXPECT_EQ(later->InputSource(), shellSource);
    };
    EXPECT_EQ(Run(app, 1), 0);
}

} // namespace
} // namespace engine::runtime
