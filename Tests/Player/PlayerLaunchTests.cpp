// The player's launch and boot in-process over the sample: the input map,
// the save file, the asynchronous boot of the startup scene, a load that
// completes without a scene, the policy for scenes a script loads, a quality
// level a script picks, the camera a scene without one gets, and what OnExit
// stops.
#include "Engine/Audio/AudioUserSettings.h"
#include "Engine/Input/InputSubsystem.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Render/RenderProfiles.h"
#include "Engine/Render/RenderQuality.h"
#include "Engine/Render/RenderSubsystem.h"
#include "Foundation/Core/IO/Stream.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Serialization/SerializableRegistry.h"
#include "Foundation/Run/Run.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Scene/SceneManager.h"
#include "Foundation/Script/BackendRegistry.h"
#include "Foundation/Settings/Settings.h"
#include "Foundation/Xml/Serialization/XmlSerializer.h"
#include "Player/PlayerApplication.h"
#include "Player/QualityUserSettings.h"
#include "Player/Support/CookedQualityLevels.h"
#include "Player/Support/PlayerTestSupport.h"
#include "Support/Script/TestScriptBackend.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace engine::player
{
namespace
{

namespace fscript = foundation::script;
using foundation::core::LogLevel;
using foundation::testing::Text;
using foundation::testing::View;
using testing::ApplicationRunTest;
using testing::SourceDir;

// A player application that lets a test act around its launch and exit.
class HookedPlayer : public PlayerApplication
{
public:
    // Options is static, so it can run here, while the base is being built and no member of this
    // class exists yet.
    explicit HookedPlayer(std::string const& directory) : PlayerApplication(Options(directory)) {}

    // The hook runs after the base launch, so it sees what that launch set up: the boot load in
    // progress, the instance and the input. It still runs before the first update, which lets a
    // test swap the load handle or start a script in time.
    void OnLaunch(foundation::runtime::IApplicationHost& host) override
    {
        PlayerApplication::OnLaunch(host);
        if (afterLaunch)
            afterLaunch();
    }
    // The base exit sits between the two hooks, so one test can compare the same state before and
    // after it. Moving either hook across the base call would make both look at the same side of
    // the teardown.
    void OnExit(foundation::runtime::IApplicationHost& host) override
    {
        if (beforeExit)
            beforeExit();
        PlayerApplication::OnExit(host);
        if (afterExit)
            afterExit();
    }

    // An empty hook is skipped, so a test sets just the ones it needs, before Run. The hooks
    // capture test locals by reference, and those locals must live until the run is over.
    std::function<void()> afterLaunch;
    std::function<void()> beforeExit;
    std::function<void()> afterExit;

private:
    // Sets the project folder and leaves the other options at their defaults.
    static PlayerOptions Options(std::string const& directory)
    {
        PlayerOptions options;
        options.projectDir = core::String(View(directory));
        return options;
    }
};

// Fixture for tests that run the sample as it stands. Tests that need a changed project use
// ApplicationRunTest directly and build their own HookedPlayer on a copy.
class PlayerLaunchTest : public ApplicationRunTest
{
protected:
    void SetUp() override
    {
        ApplicationRunTest::SetUp();
        // The player is a member, built before SetUp is called, so its data root is given here,
        // after the base fixture is ready and before any test calls Run.
        app.SetDataRoot(View(DataRoot()));
    }

    HookedPlayer app{SourceDir() + "/Samples/Starter"};
};

TEST_F(PlayerLaunchTest, TheStartSceneBootsOverTheFirstFramesAndRuns)
{
    // Sampled inside the launch hook, because the boot is over by the time Run returns and
    // Booting() is then false.
    bool bootingAfterLaunch = false;
    app.afterLaunch = [&] { bootingAfterLaunch = app.Booting(); };
    foundation::scene::Scene* running = nullptr;
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int)
                  {
                      // The callback is called while the scene is still loading too; those calls
                      // have nothing to check.
                      if (app.RunningScene() == nullptr)
                          return;
                      // Kept to show after the run that a scene did appear. If none came within
                      // the pumps, the checks in this callback would not have run at all, and the
                      // null check below is what fails.
                      running = app.RunningScene();
                      EXPECT_EQ(app.PrimaryScene(), running);
                      // Checked here and not after Run, because the exit stops the scene.
                      EXPECT_TRUE(running->IsStarted());
                      EXPECT_TRUE(running->SimulationEnabled());
                      EXPECT_EQ(Text(running->Name()), "Start");
                      EXPECT_EQ(app.Instance().InputSource(), &app.Input()->ShellSource());
                      shell.RequestExit();
                  }),
              0);
    EXPECT_TRUE(bootingAfterLaunch) << "the scene loads over the frames after launch";
    EXPECT_NE(running, nullptr);
    EXPECT_FALSE(app.Booting());
    EXPECT_EQ(Text(app.StartupScenePath()), "Scenes/Start");
    // The whole list is compared, so an extra, missing or reordered info line of the player fails
    // the test as well.
    std::vector<std::string> const info = log.Messages(LogLevel::Info, "Player");
    // The sample's one quality level is its startup level.
    EXPECT_EQ(info, (std::vector<std::string>{"input map bound (1 set(s))", "quality level 'High' (4x MSAA)",
                                              "audio bus layout applied", "running scene 'Scenes/Start'"}));
    EXPECT_EQ(app.Instance().InputRuntime().Map().sets.Size(), 1u);
    EXPECT_EQ(Text(app.Instance().Saves().Path()), UserFolder() + "/Starter.save.xml");
    // An exact match again: the missing UI font is the one warning this run may give.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"), std::vector<std::string>{testing::kNoUiFontWarning});
}

// A load that is done before the first update still leaves the first frame
// to the loading screen; the scene runs from the update after it.
TEST_F(PlayerLaunchTest, ALoadDoneAtLaunchLeavesTheFirstFrameToTheLoadingScreen)
{
    // A handle without a manager is complete from the start.
    app.afterLaunch = [&] { app.BootLoad().manager = nullptr; };
    // One entry for each callback, so the index tells which frame an answer belongs to.
    std::vector<bool> booting;
    bool started = false;
    EXPECT_EQ(Run(app, 30,
                  [&](int)
                  {
                      // Recorded before the early return, so that frames without a scene and the
                      // first frame with one all get an entry.
                      booting.push_back(app.Booting());
                      if (app.RunningScene() == nullptr)
                          return;
                      started = app.RunningScene()->IsStarted();
                      shell.RequestExit();
                  }),
              0);
    // Guards the indexing below. Should the scene already start one update earlier, the exit would
    // be requested at index 1 and the third entry could be missing.
    ASSERT_GE(booting.size(), 3u);
    EXPECT_TRUE(booting[1]) << "the first update leaves its frame to the loading screen";
    EXPECT_FALSE(booting[2]) << "the next update starts the scene";
    EXPECT_TRUE(started);
}

TEST_F(PlayerLaunchTest, ALoadThatCompletesWithoutASceneFailsToActivate)
{
    // The whole handle is replaced, not just its manager as in the test above. The load therefore
    // counts as complete but has no scene to give, and activation has to fail.
    app.afterLaunch = [&] { app.BootLoad() = engine::runtime::SceneLoadHandle{}; };
    // No callback asks for an exit here; the exit code 1 goes with the error logged below.
    EXPECT_EQ(Run(app, 30), 1);
    EXPECT_EQ(log.Messages(LogLevel::Error, "Player"),
              std::vector<std::string>{"scene 'Scenes/Start' failed to activate"});
    EXPECT_EQ(app.RunningScene(), nullptr);
    EXPECT_FALSE(app.Booting());
}

TEST_F(PlayerLaunchTest, AScriptsLoadedSceneGetsTheSameActivation)
{
    // Together with `adopted` this steps the test through its phases: 0 means no load has been
    // requested, any other value is the load being polled, and a non-null `adopted` means the
    // result has been taken.
    int loadId = 0;
    foundation::scene::Scene* adopted = nullptr;
    EXPECT_EQ(Run(app, kBootPumps,
                  [&](int)
                  {
                      engine::runtime::RunScriptBinding& run = app.Instance().RunBinding();
                      if (app.RunningScene() != nullptr && loadId == 0)
                          loadId = run.loadSceneAsync(app.Project().defaultSceneId);
                      else if (loadId != 0 && run.loadComplete(loadId) && adopted == nullptr)
                      {
                          // Read once the load reports complete; before that the current scene
                          // could still be the one from the boot.
                          adopted = run.currentScene();
                          shell.RequestExit();
                      }
                  }),
              0);
    ASSERT_NE(adopted, nullptr);
    EXPECT_EQ(app.RunningScene(), adopted) << "the scene the script loaded is the running one";
}

// A copy of the sample whose project starts no game script, for tests that
// start their own in another language: a run holds scripts of one language.
std::string SampleWithoutGameScript(std::string const& folder)
{
    // The copy goes to a fixed name and does not overwrite, so a second call with the same folder
    // throws.
    std::string const game = folder + "/Game";
    std::filesystem::copy(SourceDir() + "/Samples/Starter", game, std::filesystem::copy_options::recursive);
    testing::ChangeProject(game, [](engine::project::ProjectSettings& settings) { settings.startupScriptId = {}; });
    return game;
}

TEST_F(ApplicationRunTest, ExitStopsTheGameScriptTheInstanceAndTheScene)
{
    // Built on the copy and not taken from a fixture, since the sample's own script would already
    // have fixed the language of the run.
    HookedPlayer app(SampleWithoutGameScript(m_folder));
    app.SetDataRoot(View(DataRoot()));
    fscript::testing::TestScriptCatalog catalog;
    std::vector<std::string> calls;
    // `name` is captured by value because the loop variable changes, while `calls` is shared by
    // all three handlers.
    for (char const* name : {"launch", "update", "exit"})
        catalog.classes["Game"].handlers[name] = [&calls, name](fscript::testing::TestScriptCall&,
                                                                core::Span<core::Variant>)
        {
            // How often update is called depends on how many frames the boot takes, so it is left
            // out to keep the expected list exact.
            if (std::string(name) != "update")
                calls.push_back(name);
            return core::Result<core::Variant, core::ErrorCode>(core::Variant());
        };
    // The backend gets the catalog's address, not a copy of the handlers. It is registered before
    // Run because the launch hook already starts a script in it.
    fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&catalog, 0}));
    app.afterLaunch = [&] { EXPECT_TRUE(app.Instance().StartScript(u8"class Game", u8"game.test")); };
    foundation::scene::Scene* scene = nullptr;
    app.beforeExit = [&]
    {
        // Remembered for the exit hook, since PrimaryScene() is null by then.
        scene = app.RunningScene();
        // A failed ASSERT leaves just this lambda, not the test, so the exit hook has to check the
        // pointer again before using it.
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->IsStarted());
        EXPECT_TRUE(app.GameScriptRunning());
        EXPECT_EQ(app.Instance().State(), foundation::run::RunState::Running);
    };
    app.afterExit = [&]
    {
        EXPECT_FALSE(app.GameScriptRunning());
        EXPECT_NE(app.Instance().State(), foundation::run::RunState::Running);
        EXPECT_EQ(app.PrimaryScene(), nullptr);
        ASSERT_NE(scene, nullptr);
        // This relies on the scene object outliving OnExit: the exit stops it and takes it off the
        // player, yet it can still be asked for its state.
        EXPECT_FALSE(scene->IsStarted());
    };
    EXPECT_EQ(Run(app, kBootPumps, [&](int) { if (app.RunningScene() != nullptr) shell.RequestExit(); }), 0);
    // The script is started from the launch hook, so "launch" comes first; "exit" shows that the
    // script was told of the end and not just dropped.
    EXPECT_EQ(calls, (std::vector<std::string>{"launch", "exit"}));
}

// A copy of the sample that offers the levels "Low", "Medium" and "High",
// starting with "Low".
std::string SampleWithQualityLevels(std::string const& folder)
{
    std::string const game = folder + "/Game";
    std::filesystem::copy(SourceDir() + "/Samples/Starter", game, std::filesystem::copy_options::recursive);
    std::vector<engine::render::RenderQualitySettings> levels;
    for (char const* label : {"Low", "Medium", "High"})
    {
        engine::render::RenderQualitySettings& level = levels.emplace_back();
        level.label = core::String(View(label));
        // This is the value that appears as "(1x MSAA)" in the log line the quality test looks
        // for.
        level.msaaSamples = 1;
    }
    // The ids are in the order of the levels, so ids[0] is "Low" and becomes the default below.
    std::vector<core::Guid> const ids = testing::CookQualityLevels(game, levels);
    testing::ChangeProject(game,
                           [&ids](engine::project::ProjectSettings& settings)
                           {
                               settings.defaultQualityId = ids[0];
                               settings.startupScriptId = {};
                           });
    return game;
}

// The game script picks a level with RenderQuality.set: the player renders
// with it, keeps it in the user settings and says so.
TEST_F(ApplicationRunTest, AScriptsQualityChoiceIsAppliedKeptAndLogged)
{
    std::string const game = SampleWithQualityLevels(m_folder);
    HookedPlayer app(game);
    app.SetDataRoot(View(DataRoot()));
    fscript::testing::TestScriptCatalog catalog;
    std::vector<std::string> answers;
    catalog.classes["Game"].handlers["update"] = [&](fscript::testing::TestScriptCall&, core::Span<core::Variant>)
    {
        // Limits the attempts to the first update. That one call fills all four answers, which is
        // also the signal for the frame callback to request the exit.
        if (answers.empty())
        {
            // A label has to match exactly: "medium" fails on its case and the empty label names
            // no level, so both give "false". "Medium" gives "true".
            for (char const* label : {"medium", "", "Medium"})
                answers.push_back(engine::render::RenderQuality::set(core::String(View(label))) ? "true" : "false");
            // Asked within the same update, so the choice must be visible to the script at once,
            // without waiting for another frame.
            answers.push_back(Text(engine::render::RenderQuality::current()));
        }
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&catalog, 0}));
    app.afterLaunch = [&] { EXPECT_TRUE(app.Instance().StartScript(u8"class Game", u8"game.test")); };
    std::string rendered;
    // Read before the base exit, while the renderer is still up. The fallback text turns a missing
    // renderer into a readable mismatch instead of a null access.
    app.beforeExit = [&] { rendered = app.Render() != nullptr ? Text(app.Render()->Quality().label) : "no renderer"; };
    EXPECT_EQ(Run(app, kBootPumps, [&](int) { if (!answers.empty()) shell.RequestExit(); }), 0);

    EXPECT_EQ(answers, (std::vector<std::string>{"false", "false", "true", "Medium"}));
    std::vector<std::string> const info = log.Messages(LogLevel::Info, "Player");
    EXPECT_NE(std::find(info.begin(), info.end(), "quality level 'Low' (1x MSAA)"), info.end());
    // Three attempts, one message: the two refused labels must not be logged as a choice.
    EXPECT_EQ(std::count(info.begin(), info.end(), "quality level 'Medium' chosen"), 1) << "once, for the one match";
    EXPECT_EQ(rendered, "Medium") << "the renderer took the level";
    // The id of the second level, "Medium". The settings keep the level's id and not its label.
    EXPECT_EQ(engine::runtime::SavedQualityLevel(app.UserSettings()), core::Guid(0x9a, 2));
    EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/" + Text(app.UserSettingsFileName())))
        << "the choice is saved for the next launch";
}

// A file that did not read is not replaced at exit, but a level the player
// chooses is saved, and from then on the file is the run's: the exit keeps
// the buses beside the level.
TEST_F(ApplicationRunTest, ALevelChosenAfterAnUnreadableFileIsSavedAndTheExitKeepsTheBusesWithIt)
{
    std::string const game = SampleWithQualityLevels(m_folder);
    std::filesystem::create_directories(UserFolder());
    // Spelled out because the broken file has to be in place before the player runs and reads it.
    std::string const file = UserFolder() + "/Starter.user.settings.xml";
    // The XML breaks off with both elements open, and the array announces nine entries but holds
    // none. The temporary stream closes at the end of this statement, so the bytes are on disk
    // before the player starts.
    std::ofstream(file) << "<root><array name=\"sections\" count=\"9\">";
    HookedPlayer app(game);
    app.SetDataRoot(View(DataRoot()));
    fscript::testing::TestScriptCatalog catalog;
    bool chosen = false;
    catalog.classes["Game"].handlers["update"] = [&](fscript::testing::TestScriptCall&, core::Span<core::Variant>)
    {
        // Tries again on each update until the level is accepted, then leaves the choice alone.
        if (!chosen)
            chosen = engine::render::RenderQuality::set(core::String(u8"Medium"));
        return core::Result<core::Variant, core::ErrorCode>(core::Variant());
    };
    fscript::ScriptBackendRegistry::Get().Register(fscript::testing::TestScriptBackendDesc({&catalog, 0}));
    app.afterLaunch = [&] { EXPECT_TRUE(app.Instance().StartScript(u8"class Game", u8"game.test")); };
    EXPECT_EQ(Run(app, kBootPumps, [&](int) { if (chosen) shell.RequestExit(); }), 0);
    ASSERT_TRUE(chosen);
    // The unreadable file gives one warning and does not stop the launch; the order of the two is
    // part of the check.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"),
              (std::vector<std::string>{"the user settings did not read; the game starts with its own",
                                        testing::kNoUiFontWarning}));

    // The file is read into a string first, so that the failure messages below can show what was
    // really saved.
    std::ifstream in(file, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    core::MemoryStream stream(core::DefaultAllocator());
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the stream at its end; without this seek, Load would find nothing to read.
    stream.Seek(0, core::sys::SeekOrigin::Begin);
    foundation::settings::Settings kept(core::DefaultAllocator());
    ASSERT_EQ(kept.Load(stream, foundation::xml::XmlSerializerFactory(), core::GlobalTypeRegistry(),
                        core::GlobalSerializableRegistry()),
              core::ErrorCode::Ok)
        << bytes;
    EXPECT_EQ(engine::runtime::SavedQualityLevel(kept), core::Guid(0x9a, 2)) << bytes;
    engine::audio::AudioUserSettings const* audio = kept.Find<engine::audio::AudioUserSettings>();
    // The script chose a level and did not touch the audio, so this section can only come from the
    // save at exit.
    ASSERT_NE(audio, nullptr) << "the exit kept the buses\n" << bytes;
    // The broken file supplied no volumes and the test changes none, so each bus is still at full
    // volume.
    for (float volume : audio->volumes)
        EXPECT_EQ(volume, 1.0f);
}

TEST(PlayerCameraTest, ASceneWithoutACameraGetsTheDefaultOneAndOnlyThen)
{
    using engine::render::CameraComponentManager;
    foundation::testing::LogCapture log;
    // This player is never launched; EnsureCameraOn is called directly on scenes the test makes
    // itself.
    PlayerApplication app{PlayerOptions()};
    foundation::scene::SceneManager scenes(core::DefaultAllocator());

    // This scene has no camera manager, which is different from having one without cameras: the
    // first is left alone, the second gets a camera in the loop below. A null scene must be
    // accepted too.
    foundation::scene::Scene& plain = *scenes.CreateScene(u8"Plain", true);
    app.EnsureCameraOn(&plain);
    app.EnsureCameraOn(nullptr);
    EXPECT_TRUE(plain.FindEntityByName(u8"PlayerCamera").IsNull()) << "a scene without camera components is left alone";

    foundation::scene::Scene& withCamera = *scenes.CreateScene(u8"WithCamera", true);
    CameraComponentManager& kept = *withCamera.AddSystem<CameraComponentManager>();
    kept.Add(withCamera.CreateEntity(u8"Eye"));
    app.EnsureCameraOn(&withCamera);
    EXPECT_TRUE(withCamera.FindEntityByName(u8"PlayerCamera").IsNull());
    EXPECT_TRUE(log.Messages(LogLevel::Warning, "Player").empty());

    // Two scenes that both count as having no camera: one whose manager is empty, and one whose
    // single camera is marked as leaving.
    for (bool leaving : {false, true})
    {
        foundation::scene::Scene& scene = *scenes.CreateScene(leaving ? u8"Leaving" : u8"Empty", true);
        CameraComponentManager& cameras = *scene.AddSystem<CameraComponentManager>();
        if (leaving)
        {
            foundation::scene::EntityHandle const old = scene.CreateEntity(u8"Old");
            cameras.Add(old);
            // The component is still in the manager after this, so a plain count would find a
            // camera. The player has to look past those that are on their way out.
            cameras.MarkLeaving(old);
        }
        app.EnsureCameraOn(&scene);
        foundation::scene::EntityHandle const camera = scene.FindEntityByName(u8"PlayerCamera");
        ASSERT_FALSE(camera.IsNull()) << leaving;
        EXPECT_TRUE(cameras.HasComponent(camera));
        core::Transform const placed = scene.GetLocalTransform(camera);
        EXPECT_EQ(placed.position.x, 8.0f);
        EXPECT_EQ(placed.position.y, 6.0f);
        EXPECT_EQ(placed.position.z, 10.0f);
        // The turn about Y is multiplied by the turn about X. For x this gives cos(0.3375) *
        // sin(-0.21), about -0.197; the Y turn alone would leave x at 0, which is what the check
        // against 0 below rules out.
        core::Quaternion const expected = core::Quaternion::FromAxisAngle(core::Float3(0.0f, 1.0f, 0.0f), 0.675f) *
                                          core::Quaternion::FromAxisAngle(core::Float3(1.0f, 0.0f, 0.0f), -0.42f);
        EXPECT_FLOAT_EQ(placed.rotation.x, expected.x);
        EXPECT_FLOAT_EQ(placed.rotation.y, expected.y);
        EXPECT_FLOAT_EQ(placed.rotation.w, expected.w);
        EXPECT_NE(placed.rotation.x, 0.0f) << "both turns are in";
        EXPECT_EQ(placed.scale.x, 1.0f);
        // A second call must find the camera the first one added. The count is then 1 in the empty
        // scene and 2 in the other, where the leaving camera is still counted beside the new one.
        app.EnsureCameraOn(&scene);
        EXPECT_EQ(cameras.ComponentCount(), leaving ? 2u : 1u) << "the added camera counts from then on";
    }
    // One warning for each of the two loop scenes, from the first call on it. The repeated calls
    // and the two scenes before the loop add none.
    EXPECT_EQ(log.Messages(LogLevel::Warning, "Player"),
              (std::vector<std::string>{"scene has no camera - adding a default one",
                                        "scene has no camera - adding a default one"}));
}

} // namespace
} // namespace engine::player
