// The audio subsystem with a run registry and headless engines: which
// scenes' listeners are heard, the camera fallback, focus and hear-all
// mutes, run groups that fade and go, paused runs, background, the service
// record, the profiler scope, a clean shutdown under tracked scenes, and the
// engine's mix of a sox tone while runs and scenes are paused, muted and
// turned down, dry and through the reverbs.
#include "../../Foundation/Audio/AudioTestClips.h"
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Support/AudioScene.h"

#include <array>
#include <gtest/gtest.h>

#include <functional>

namespace engine::audio::testing
{
namespace
{

using faudio::AudioEngine;

class AudioSubsystemTest : public ::testing::Test
{
protected:
    // Called by the tests and not from SetUp, so that a test can choose the engine's listener
    // count. The run registry and both subsystems have to be in place before Startup, which
    // creates the engine.
    void Start(core::u32 listeners = 1)
    {
        manager.SetRunManager(&runs);
        scenes = manager.AddSubsystem<engine::scene::SceneSubsystem>();
        audio = manager.AddSubsystem<AudioSubsystem>(HeadlessAudio(listeners));
        runs.Add(first);
        runs.Add(second);
        manager.Startup();
        ASSERT_NE(audio->Engine(), nullptr);
    }

    // Stops the scenes while the engine still exists, then shuts the manager down, and frees the
    // scenes last. The checks are needed because some tests have already stopped a scene or shut
    // the manager down themselves.
    void TearDown() override
    {
        for (auto& scene : owned)
            if (scene->IsStarted())
                scene->Stop();
        if (manager.IsRunning())
            manager.Shutdown();
        owned.clear();
    }

    // A started scene of the run, tracked by the subsystem, with a listener
    // at `listener` unless it is null.
    Scene& TrackedScene(foundation::run::IRun* run, core::Float3 const* listener, bool camera = false)
    {
        owned.push_back(MakeAudioScene());
        Scene& scene = *owned.back();
        if (camera)
            scene.AddSystem<engine::render::CameraComponentManager>();
        // The run is set before the scene is announced and started, so its audio goes into that
        // run's group from the first play on.
        scene.SetRun(run);
        if (listener != nullptr)
        {
            EntityHandle const entity = scene.CreateEntity(u8"listener");
            ManagerOf<AudioListenerComponentManager>(scene).Add(entity);
            scene.SetLocalPosition(entity, *listener);
        }
        // These scenes do not come from the scene subsystem's registry, so the notice that hands
        // them the engine is given by hand. It must come before Start, when the scene's system
        // takes its group.
        audio->OnSystemsReady(scene);
        scene.Start();
        return scene;
    }

    // Only sets the source up; the caller plays it. The loop keeps the one-second clip from ending
    // during the longer tests.
    static EntityHandle LoopingSpeaker(Scene& scene)
    {
        EntityHandle const speaker = scene.CreateEntity(u8"speaker");
        AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(scene).Add(speaker);
        source.clip.SetDirect(ToneClip(1.0f));
        source.loop = true;
        return speaker;
    }

    // Scene updates at their own time scale, as the scene manager runs
    // them, then the subsystem's.
    void Frame(float dt)
    {
        // A time scale of 0 reaches the scene as a step of 0, which pauses its group. The scenes
        // go first because their updates collect the listener poses that the subsystem then hands
        // to the engine; it takes the unscaled time.
        for (auto& scene : owned)
            if (scene->IsStarted())
                scene->Update(dt * scene->TimeScale());
        audio->Update(dt);
    }

    AudioEngine::Impl& Impl() { return *audio->Engine()->Implementation(); }
    // Asks miniaudio for the listener it really uses, so the tests check what is heard and not
    // what the subsystem believes it has set.
    core::Float3 HeardAt(core::u32 index)
    {
        ma_vec3f const p = ma_engine_listener_get_position(&Impl().engine, index);
        return {p.x, p.y, p.z};
    }
    core::Float3 HeardVelocity(core::u32 index)
    {
        ma_vec3f const v = ma_engine_listener_get_velocity(&Impl().engine, index);
        return {v.x, v.y, v.z};
    }
    bool Enabled(core::u32 index) { return ma_engine_listener_is_enabled(&Impl().engine, index) != 0; }
    // The energy of each side over the last 3072 of the next 4096 mixed
    // frames, past the voices' start ramps.
    std::array<double, 2> SideEnergies()
    {
        std::vector<float> mix(4096 * 2);
        ma_uint64 read = 0;
        ma_engine_read_pcm_frames(&Impl().engine, mix.data(), 4096, &read);
        EXPECT_EQ(read, 4096u);
        std::array<double, 2> energy{};
        // The mix is interleaved, left at i * 2 and right at i * 2 + 1. The sums are of squares,
        // so a caller takes the square root of their ratio to compare levels.
        for (core::usize i = 1024; i < 4096; ++i)
            for (core::usize channel = 0; channel < 2; ++channel)
                energy[channel] += mix[i * 2 + channel] * mix[i * 2 + channel];
        return energy;
    }
    // Looks into the engine's own table. The subsystem forgets an ended group at once, while the
    // engine keeps it until its voices have faded.
    bool GroupExists(core::u64 group) { return Impl().runGroups.Find(group) != nullptr; }

    foundation::runtime::SubsystemManager manager{core::DefaultAllocator()};
    foundation::run::RunRegistry runs{core::DefaultAllocator()};
    foundation::run::RunBase first{core::DefaultAllocator(), u8"first"};
    foundation::run::RunBase second{core::DefaultAllocator(), u8"second"};
    engine::scene::SceneSubsystem* scenes = nullptr;
    AudioSubsystem* audio = nullptr;
    std::vector<std::unique_ptr<Scene>> owned;
};

TEST_F(AudioSubsystemTest, RegistersItsServiceAndObservesScenesAtStagesOneAndTwo)
{
    Start();
    // Services are found by type id and come back untyped, hence the cast. The binding has to name
    // this very subsystem, as scripts reach it that way.
    auto* binding = static_cast<AudioScriptBinding*>(manager.FindService(core::TypeOf<AudioScriptBinding>().id));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->subsystem, audio);
    std::vector<int> stages;
    for (auto const& entry : scenes->Registry().Observers())
        if (entry.observer == audio)
            stages.push_back(static_cast<int>(entry.stage));
    EXPECT_EQ(stages, (std::vector<int>{1, 2}));
    EXPECT_EQ(audio->UpdateOrder(), -100);

    core::Float3 const at{1, 2, 3};
    Scene& scene = TrackedScene(nullptr, &at);
    ASSERT_EQ(audio->Systems().Size(), 1u);
    EXPECT_EQ(audio->Systems()[0].system->Engine(), audio->Engine());
    // The host stops a scene before destroying it.
    scene.Stop();
    // Also called by hand, as the counterpart of OnSystemsReady. The subsystem must drop its
    // record here, or it would go on updating a destroyed scene.
    audio->OnDestroying(scene);
    EXPECT_EQ(audio->Systems().Size(), 0u);

    manager.Shutdown();
    EXPECT_EQ(audio->Engine(), nullptr);
    // The list may be empty or hold other observers after the shutdown. The size is tested first
    // so that entry 0 is read only if it exists.
    EXPECT_TRUE(scenes->Registry().Observers().Size() == 0 ||
                scenes->Registry().Observers()[0].observer != audio);
    // The service record is checked after Dispose, the last step of the manager's life, and not
    // between Shutdown and Dispose.
    manager.Dispose();
    EXPECT_EQ(manager.FindService(core::TypeOf<AudioScriptBinding>().id), nullptr) << "unregistered";
}

TEST_F(AudioSubsystemTest, TheFirstAudibleScenesListenersAreHeardAndTheRestDisabled)
{
    Start(2);
    core::Float3 const a{1, 0, 0};
    core::Float3 const b{2, 0, 0};
    core::Float3 const c{3, 0, 0};
    TrackedScene(nullptr, &a);
    Scene& two = TrackedScene(nullptr, &b);
    // A third listener for an engine with two. The first scene takes index 0, the second scene's
    // first listener takes index 1, and this one at x = 3 is left out.
    EntityHandle const extra = two.CreateEntity(u8"extra");
    ManagerOf<AudioListenerComponentManager>(two).Add(extra);
    two.SetLocalPosition(extra, c);
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 1.0f);
    EXPECT_EQ(HeardAt(1).x, 2.0f) << "the count of 2 is used up by the second scene's first";
    EXPECT_TRUE(Enabled(1));

    // Only the first scene's listener remains, so index 1 has to be switched off. Left on, it
    // would go on hearing from the old place at x = 2.
    ManagerOf<AudioListenerComponentManager>(two).Get(two.FindEntityByName(u8"listener"))->isActive = false;
    ManagerOf<AudioListenerComponentManager>(two).Get(extra)->isActive = false;
    Frame(0.02f);
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1)) << "indices past the poses are disabled";
}

// A turned listener entity hears a source where the right-hand rule puts it:
// a quarter turn about +Y faces it down -x, so a source on -z is on its
// right. Each speaker's level follows the library's documented panning,
// (1 + side) / 2 and never below 0.2, with the side +1 right and -1 left.
TEST_F(AudioSubsystemTest, ATurnedListenerEntityHearsSourcesOnItsSides)
{
    Start();
    first.Start();
    struct Row
    {
        float yawDegrees;
        double side;
    };
    for (Row const row : {Row{0.0f, 0.0}, Row{90.0f, 1.0}, Row{-90.0f, -1.0}, Row{180.0f, 0.0}})
    {
        core::Float3 const origin{};
        Scene& scene = TrackedScene(&first, &origin);
        EntityHandle const listener = scene.FindEntityByName(u8"listener");
        // Replaces the whole transform: the place stays at the origin, the scale stays 1, and the
        // yaw is turned from degrees to radians.
        scene.SetLocalTransform(listener, core::Transform(origin,
                                                          core::Quaternion::FromAxisAngle({0.0f, 1.0f, 0.0f},
                                                                                          row.yawDegrees * 3.14159265f / 180.0f),
                                                          core::Float3::One));
        EntityHandle const speaker = LoopingSpeaker(scene);
        // Dry: the send reverb spreads what it hears over both sides.
        ManagerOf<AudioSourceComponentManager>(scene).Get(speaker)->reverbSend = 0.0f;
        scene.SetLocalPosition(speaker, {0.0f, 0.0f, -4.0f});
        ASSERT_TRUE(ManagerOf<AudioSceneSystem>(scene).Play(speaker).IsValid());
        // Brings the listener's pose and the voice's position to the engine before anything is
        // mixed.
        for (int i = 0; i < 3; ++i)
            Frame(0.02f);
        std::array<double, 2> const energy = SideEnergies();
        // Facing the source, both sides get 0.5 and the ratio is 1. After a quarter turn to the
        // left the source is on the right: the left side would get 0 but is held at 0.2, the right
        // side gets 1, and left over right is 0.2. The opposite turn gives 5.
        auto pan = [](double side) { return (1.0 + side) * 0.5 > 0.2 ? (1.0 + side) * 0.5 : 0.2; };
        // Guards the division below; a silent right side would make the ratio meaningless.
        ASSERT_GT(energy[1], 0.0) << row.yawDegrees;
        EXPECT_NEAR(std::sqrt(energy[0] / energy[1]), pan(-row.side) / pan(row.side), 1e-3) << row.yawDegrees;
        // Ends the row's voice and lets updates run, so the next row measures its own speaker
        // alone. The stopped scene stays in the list, but Frame passes over it.
        scene.Stop();
        for (int i = 0; i < 10; ++i)
            Frame(0.02f);
        ASSERT_EQ(audio->Engine()->ActiveVoiceCount(), 0u);
    }
}

// With a listener per scene, a source is heard from the closest one: in
// front of the second scene's listener it sounds centred, where from the
// first scene's listener, 100 m to its left, it would sound hard right.
TEST_F(AudioSubsystemTest, ASourceIsHeardFromTheClosestOfSeveralListeners)
{
    Start(2);
    first.Start();
    core::Float3 const origin{};
    core::Float3 const far{100.0f, 0.0f, 0.0f};
    TrackedScene(&first, &origin);
    Scene& scene = TrackedScene(&first, &far);
    EntityHandle const speaker = LoopingSpeaker(scene);
    ManagerOf<AudioSourceComponentManager>(scene).Get(speaker)->reverbSend = 0.0f;
    // Four units in front of the second listener and about 100 to the right of the first.
    scene.SetLocalPosition(speaker, {100.0f, 0.0f, -4.0f});
    ASSERT_TRUE(ManagerOf<AudioSceneSystem>(scene).Play(speaker).IsValid());
    for (int i = 0; i < 3; ++i)
        Frame(0.02f);
    ASSERT_TRUE(Enabled(1));
    std::array<double, 2> const energy = SideEnergies();
    ASSERT_GT(energy[1], 0.0);
    // Equal sides mean the second listener is the one used. From the first the left side would
    // fall to the 0.2 floor, for a ratio near 0.2.
    EXPECT_NEAR(std::sqrt(energy[0] / energy[1]), 1.0, 1e-3);
}

TEST_F(AudioSubsystemTest, WithoutListenersTheFirstCameraIsHeardAndWithoutOneTheLastPoseStays)
{
    Start();
    Scene& scene = TrackedScene(nullptr, nullptr, true);
    EntityHandle const camera = scene.CreateEntity(u8"camera");
    ManagerOf<engine::render::CameraComponentManager>(scene).Add(camera);
    scene.SetLocalPosition(camera, {0, 0, 0});
    Frame(0.02f);
    // The camera jumps 5 units along x in one 0.02 s step. Taken as movement that would be 250
    // units per second and bend the pitch, so the velocity has to stay 0.
    scene.SetLocalPosition(camera, {5, 1, 0});
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 5.0f);
    EXPECT_EQ(HeardAt(0).y, 1.0f);
    EXPECT_EQ(HeardVelocity(0).x, 0.0f) << "a camera is heard still";
    EXPECT_TRUE(Enabled(0));

    // With neither a listener nor a camera the engine's listener is neither moved to the origin
    // nor disabled; it keeps the last pose.
    scene.DestroyEntity(camera);
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 5.0f) << "no camera either: the previous pose";
    EXPECT_TRUE(Enabled(0));

    core::Float3 const at{7, 0, 0};
    EntityHandle const listener = scene.CreateEntity(u8"listener");
    ManagerOf<AudioListenerComponentManager>(scene).Add(listener);
    scene.SetLocalPosition(listener, at);
    scene.UpdateTransforms();
    scene.Update(0.02f);
    // A step of 0 must not skip the listeners, or a paused game would hear from an outdated place.
    audio->Update(0.0f);
    EXPECT_EQ(HeardAt(0).x, 7.0f) << "Update(0) still pushes the listeners";
}

TEST_F(AudioSubsystemTest, FocusMutesTheOtherRunsAndHearAllUnmutesThem)
{
    Start();
    first.Start();
    second.Start();
    core::Float3 const a{1, 0, 0};
    core::Float3 const b{2, 0, 0};
    // The unfocused run's scene is tracked first on purpose. Were focus ignored, it would win by
    // order and x = 2 would be heard.
    TrackedScene(&second, &b);
    TrackedScene(&first, &a);
    runs.SetFocused(&first);
    core::u64 const groupA = audio->FindRunGroup(&first);
    core::u64 const groupB = audio->FindRunGroup(&second);
    ASSERT_NE(groupA, 0u);
    ASSERT_NE(groupB, 0u);
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 1.0f) << "the unfocused run's scene is skipped";
    EXPECT_TRUE(audio->Engine()->IsRunGroupMuted(groupB));
    EXPECT_FALSE(audio->Engine()->IsRunGroupMuted(groupA));
    EXPECT_FALSE(audio->IsRunAudible(&second));

    // The mutes change inside this call, before any frame. Which listener is heard changes with
    // the next frame, when the poses are chosen again.
    audio->SetHearAllRuns(true);
    EXPECT_FALSE(audio->Engine()->IsRunGroupMuted(groupB));
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 2.0f) << "every run heard: the first tracked scene";
    audio->SetHearAllRuns(false);
    EXPECT_TRUE(audio->Engine()->IsRunGroupMuted(groupB));

    // With no run in focus nothing is muted, and each run counts as audible.
    runs.SetFocused(nullptr);
    EXPECT_FALSE(audio->Engine()->IsRunGroupMuted(groupA));
    EXPECT_FALSE(audio->Engine()->IsRunGroupMuted(groupB));
    EXPECT_TRUE(audio->IsRunAudible(&second));
}

TEST_F(AudioSubsystemTest, AStoppingRunFadesAndItsGroupGoesAfterAFurtherMoment)
{
    Start();
    first.Start();
    Scene& scene = TrackedScene(&first, nullptr);
    EntityHandle const speaker = LoopingSpeaker(scene);
    VoiceHandle const voice = ManagerOf<AudioSceneSystem>(scene).Play(speaker);
    core::u64 const group = audio->FindRunGroup(&first);
    ASSERT_NE(group, 0u);
    ASSERT_TRUE(audio->IsPlaying(voice));

    // The subsystem lets go of the group at once, so a new play cannot land in one that is fading.
    // The engine keeps the group until the fade is over, which is why the raw id is held for the
    // checks below.
    audio->EndRunGroup(first.Id(), 0.1f);
    EXPECT_EQ(audio->FindRunGroup(&first), 0u);
    EXPECT_FALSE(audio->IsPlaying(voice)) << "fading";
    // An update without time must not bring the removal closer.
    audio->Update(0.0f);
    EXPECT_TRUE(GroupExists(group)) << "no time passed";
    audio->Update(0.05f);
    audio->Update(0.05f);
    // After 0.1 s the voice is gone, but its group must remain a little longer, so that it is not
    // removed in the very step in which the fade ends.
    EXPECT_TRUE(GroupExists(group));
    EXPECT_FALSE(audio->Engine()->IsValidHandle(voice)) << "faded out over 0.1 s";
    audio->Update(0.05f);
    EXPECT_FALSE(GroupExists(group)) << "0.15 s after the stop";

    // The run gets a fresh id, so a handle or id kept from the ended group cannot reach the new
    // one.
    core::u64 const again = audio->RunGroupFor(&first);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, group) << "a later play makes a new group";
}

TEST_F(AudioSubsystemTest, RunListenerCallsEndPauseAndStartPausedGroups)
{
    Start();
    first.Start();
    second.Start();
    // Paused before its group exists, so no later notice would pause the group; it has to take the
    // run's state when it is made.
    second.SetPaused(true);
    core::u64 const paused = audio->RunGroupFor(&second);
    EXPECT_TRUE(audio->Engine()->IsRunGroupPaused(paused)) << "made for a paused run";
    second.SetPaused(false);
    EXPECT_FALSE(audio->Engine()->IsRunGroupPaused(paused));

    core::u64 const group = audio->RunGroupFor(&first);
    // Stopping the run ends its group without a call from the test. The three updates of 0.06 s
    // add up to 0.18 s, enough for the fade and the removal after it.
    first.Stop();
    EXPECT_EQ(audio->FindRunGroup(&first), 0u);
    for (int i = 0; i < 3; ++i)
        audio->Update(0.06f);
    EXPECT_FALSE(GroupExists(group));
    // Disposing of a stopped run announces its end a second time, which must do nothing when the
    // group is already gone.
    first.Dispose();
    EXPECT_EQ(audio->FindRunGroup(&first), 0u) << "the second notice finds nothing";
}

TEST_F(AudioSubsystemTest, BackgroundSuspendsAndTheEngineUpdateIsProfiled)
{
    Start();
    // The manager passes the change on to its subsystems, so the test goes through it and does not
    // call the audio subsystem directly.
    manager.EnterBackground();
    EXPECT_TRUE(audio->Engine()->IsSuspended());
    manager.EnterForeground();
    EXPECT_FALSE(audio->Engine()->IsSuspended());
    std::vector<std::string> const scopes = ProfiledScopeNames([&] { audio->Update(0.02f); });
    EXPECT_NE(std::find(scopes.begin(), scopes.end(), "Audio.Engine"), scopes.end());
}

TEST_F(AudioSubsystemTest, ScenesStoppedAfterShutdownLeaveTheFreedEngineAlone)
{
    Start();
    first.Start();
    Scene& scene = TrackedScene(&first, nullptr);
    EntityHandle const speaker = LoopingSpeaker(scene);
    AudioSceneSystem& system = ManagerOf<AudioSceneSystem>(scene);
    ASSERT_TRUE(system.Play(speaker).IsValid());
    // Shuts down with the scene still running and its voice playing, the order in which a scene's
    // system could be left with a pointer to a freed engine. The subsystem therefore has to clear
    // that pointer in the systems it tracks.
    manager.Shutdown();
    EXPECT_EQ(system.Engine(), nullptr);
    // Under ASan this reaches freed memory unless the system was detached.
    scene.DestroyEntity(speaker);
    scene.Stop();
    EXPECT_EQ(system.SceneGroup(), 0u);
    // A fresh start is the moment a system asks for groups again. It must find neither an engine
    // nor a way back into the subsystem that was shut down.
    scene.Start();
    EXPECT_EQ(system.SceneGroup(), 0u) << "no engine, and no resolver back into the subsystem";
}

// The engine's output as the device would take it: `blocks` of 1200 stereo
// frames, eleven whole periods of 440 Hz at 48 kHz each.
std::vector<float> ReadMix(AudioEngine& engine, int blocks)
{
    // 1200 frames are 25 ms, and 440 * 0.025 = 11. Measuring whole periods keeps the level of a
    // steady tone independent of where in the wave the reading starts.
    constexpr ma_uint64 kBlock = 1200;
    std::vector<float> mix(static_cast<std::size_t>(blocks) * kBlock * 2);
    for (int block = 0; block < blocks; ++block)
    {
        ma_uint64 read = 0;
        // Each read continues where the last one ended. The offset counts samples, two per frame,
        // so block 1 begins at 2400.
        ma_engine_read_pcm_frames(&engine.Implementation()->engine, mix.data() + block * kBlock * 2, kBlock, &read);
        EXPECT_EQ(read, kBlock);
    }
    return mix;
}

// Takes both channels together as one list. An empty list gives 0 and avoids a division by zero.
double Rms(std::vector<float> const& samples)
{
    double sum = 0.0;
    for (float const sample : samples)
        sum += static_cast<double>(sample) * sample;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Adds an audible tone and two started runs to the subsystem fixture, so that tests can measure
// the engine's real output while runs and scenes change.
class AudioRunMixTest : public AudioSubsystemTest
{
protected:
    void SetUp() override
    {
        tone = foundation::audio::testing::ToneBytes({"wav", 1.0, 48000, 1});
        // Skipping leaves SetUp before anything is started. TearDown still runs then, which its
        // check for a running manager allows.
        if (tone.empty())
            GTEST_SKIP() << "sox could not make the 440 Hz tone";
        Start();
        first.Start();
        second.Start();
    }

    // A scene of the first run whose listener stands at a flat 1 s tone's
    // speaker, inside a reverb zone when `zone`; the tone is playing.
    VoiceHandle PlayScene(float send, bool zone)
    {
        core::Float3 const origin{};
        Scene& scene = TrackedScene(&first, &origin);
        // The zone keeps its defaults and stands at the origin like the listener, so it applies at
        // its full wet level.
        if (zone)
            ManagerOf<AudioReverbZoneComponentManager>(scene).Add(scene.CreateEntity(u8"room"));
        EntityHandle const speaker = scene.CreateEntity(u8"speaker");
        AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(scene).Add(speaker);
        source.clip.SetDirect(foundation::audio::testing::MemoryClip(tone, 1, 48000));
        // A flat source has no panning or distance loss, so the measured level depends on the
        // groups and reverbs alone.
        source.spatial = false;
        source.reverbSend = send;
        return ManagerOf<AudioSceneSystem>(scene).Play(speaker);
    }

    // Stops the scene and gives the run back its full, unpaused sound.
    void Restore()
    {
        // Undoes every silencer, whichever one was used. The two that act on the scene need no
        // undoing, because the next PlayScene makes a new scene. The frames afterwards let the
        // stopped scene's voices and the volume ramps settle.
        TheScene().Stop();
        first.SetPaused(false);
        runs.SetFocused(nullptr);
        AudioEngine& engine = *audio->Engine();
        engine.SetRunGroupMuted(RunGroup(), false);
        engine.SetRunBusVolume(RunGroup(), AudioBus::Effects, 1.0f);
        engine.SetRunBusVolume(RunGroup(), AudioBus::Master, 1.0f);
        engine.SetRunGroupVolume(RunGroup(), 1.0f);
        for (int i = 0; i < 10; ++i)
            Frame(0.02f);
    }

    // The scene made last, so PlayScene must have run before this is called.
    Scene& TheScene() { return *owned.back(); }
    core::u64 RunGroup() { return audio->FindRunGroup(&first); }

    std::vector<std::byte> tone;
};

TEST_F(AudioRunMixTest, PausedMutedAndSilencedRunsAndScenesSilenceTheirReverbsToo)
{
    struct Silencer
    {
        char const* name;
        // Runs only when the test calls it, so TheScene() and RunGroup() are looked up for the
        // combination being tested and not for the one that existed when the table was built.
        std::function<void()> apply;
        bool keepsPlace; // paused, not just inaudible
    };
    Silencer const silencers[] = {
        {"scene paused", [this] { TheScene().SetSimulationEnabled(false); }, true},
        {"scene time scale 0", [this] { TheScene().SetTimeScale(0.0f); }, true},
        {"run paused", [this] { first.SetPaused(true); }, true},
        {"run muted", [this] { audio->Engine()->SetRunGroupMuted(RunGroup(), true); }, false},
        {"run loses focus", [this] { runs.SetFocused(&second); }, false},
        {"run Effects volume 0", [this] { audio->Engine()->SetRunBusVolume(RunGroup(), AudioBus::Effects, 0.0f); },
         false},
        {"run Master volume 0", [this] { audio->Engine()->SetRunBusVolume(RunGroup(), AudioBus::Master, 0.0f); },
         false},
        {"run volume 0", [this] { audio->Engine()->SetRunGroupVolume(RunGroup(), 0.0f); }, false},
    };
    // Two sends, with and without a zone, against eight silencers make 32 combinations. A reverb
    // that sits behind the silenced group would go on sounding in some of them, even though the
    // dry tone is gone.
    for (float const send : {0.0f, 0.125f})
        for (bool const zone : {false, true})
            for (Silencer const& silencer : silencers)
            {
                std::string const label =
                    std::string(silencer.name) + ", send " + std::to_string(send) + (zone ? ", in a reverb zone" : "");
                VoiceHandle const voice = PlayScene(send, zone);
                for (int i = 0; i < 5; ++i)
                    Frame(0.02f);
                // Proves that the tone is audible first; without this a mix that was silent from
                // the beginning would pass the check below.
                EXPECT_GT(Rms(ReadMix(*audio->Engine(), 4)), 0.3) << label << ": heard before";

                silencer.apply();
                // Past the pause fade, the mute ramp and the reverbs' first echoes.
                for (int i = 0; i < 10; ++i)
                    Frame(0.02f);
                EXPECT_LT(Rms(ReadMix(*audio->Engine(), 4)), 1e-4) << label;

                if (silencer.keepsPlace)
                {
                    // A paused voice must stand still and not merely be silent. The six frames of
                    // 0.2 s add up to 1.2 s, longer than the tone, so a voice that kept running
                    // would have ended, and even a small advance would move the cursor.
                    faudio::VoiceStatus before;
                    EXPECT_TRUE(audio->Engine()->GetVoiceStatus(voice, before)) << label;
                    for (int i = 0; i < 6; ++i)
                        Frame(0.2f);
                    faudio::VoiceStatus after;
                    EXPECT_TRUE(audio->Engine()->GetVoiceStatus(voice, after))
                        << label << ": the 1 s tone outlives a 1.2 s pause";
                    EXPECT_EQ(after.cursorSeconds, before.cursorSeconds) << label;
                }
                Restore();
            }
}

// The reverbs sound as before when nothing is paused: the mix is the dry
// mix plus Freeverb over it (the send's reverb takes 1/8 of it, a zone's
// insert all of it at the zone's wet level).
TEST_F(AudioRunMixTest, UnpausedTheMixIsTheDryMixThroughFreeverb)
{
    // Records the plain tone, with neither send nor zone, as the reference from which both
    // expected results are computed.
    PlayScene(0.0f, false);
    // A step of exactly 0 would pause the scene. This one is just above it, so the listener and
    // zone take effect while next to no time passes before the recording.
    Frame(1e-6f);
    std::vector<float> const dry = ReadMix(*audio->Engine(), 8);
    ASSERT_GT(Rms(dry), 0.3);

    struct Row
    {
        char const* name;
        float send;
        bool zone;
        float inputScale;
        faudio::AudioReverbParams params;
        bool addDry;
    };
    // A default zone, the same as PlayScene adds, so the expected reverb uses its real settings
    // and follows them if the defaults change.
    AudioReverbZoneComponent const room;
    Row const rows[] = {
        {"send", 0.125f, false, 0.125f, {0.6f, 0.4f, 1.0f, 0.0f}, true},
        {"zone", 0.0f, true, 1.0f, {room.roomSize, room.damping, room.wetLevel, -1.0f}, false},
    };
    for (Row const& row : rows)
    {
        // Ends the scene before it, the dry one in the first pass, so that its tone and echoes are
        // not mixed into this recording. The new scene starts the tone from the beginning, which
        // the sample-by-sample comparison needs.
        Restore();
        PlayScene(row.send, row.zone);
        Frame(1e-6f);
        std::vector<float> const mix = ReadMix(*audio->Engine(), 8);
        std::vector<float> input(dry.size());
        for (std::size_t i = 0; i < dry.size(); ++i)
            input[i] = dry[i] * row.inputScale;
        // A new state for each row starts with empty delay lines, as the engine's reverb has to;
        // echoes left from another row would spoil the comparison.
        faudio::FreeverbState reverb;
        reverb.Initialize(48000);
        reverb.SetParams(row.params);
        std::vector<float> expected(dry.size());
        reverb.ProcessStereo(input.data(), expected.data(), static_cast<core::u32>(dry.size() / 2));
        // Finds the largest difference over all samples. For the send the dry tone is subtracted
        // first, because it reaches the mix beside the reverb; the zone's reverb carries the whole
        // sound, so nothing is subtracted.
        double worst = 0.0;
        for (std::size_t i = 0; i < dry.size(); ++i)
            worst =
                std::max(worst, std::fabs(static_cast<double>(mix[i]) - (row.addDry ? dry[i] : 0.0f) - expected[i]));
        EXPECT_LT(worst, 1e-5) << row.name;
        // Makes sure a sound of real strength was compared and not two near-silent signals.
        EXPECT_GT(Rms(mix), Rms(dry) * 0.5) << row.name;
    }
}

TEST(AudioSubsystemWithoutEngine, AnswersAsWithoutAnEngine)
{
    // Made outside a manager and never started, so it has no engine at any point in this test.
    AudioSubsystem audio(HeadlessAudio());
    foundation::run::RunBase run(core::DefaultAllocator(), u8"r");
    EXPECT_EQ(audio.Engine(), nullptr);
    EXPECT_EQ(audio.RunGroupFor(&run), 0u);
    EXPECT_EQ(audio.BusVolume(AudioBus::Music), 0.0f);
    // Generation 1 and slot 0 make this unlike the default handle, so the answer has to come from
    // the missing engine.
    EXPECT_FALSE(audio.IsPlaying(VoiceHandle{0, 1}));
    EXPECT_FALSE(audio.PlayMusic(ToneClip(0.1f), 0.0f, 1.0f, 0).IsValid());
    // The choice is kept without an engine to apply it to, and the following update must run
    // through as well.
    audio.SetHearAllRuns(true);
    EXPECT_TRUE(audio.HearAllRuns());
    audio.Update(0.02f);
}

} // namespace
} // namespace engine::audio::testing
