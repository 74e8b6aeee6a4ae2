// The audio subsystem with a run registry and headless engines: which
// scenes' listeners are heard, the camera fallback, focus and hear-all
// mutes, run groups that fade and go, paused runs, background, the service
// record, the profiler scope and a clean shutdown under tracked scenes.
#include "Engine/Audio/AudioSubsystem.h"
#include "Engine/Render/CameraComponent.h"
#include "Engine/Scene/SceneSubsystem.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Run/RunBase.h"
#include "Foundation/Run/RunRegistry.h"
#include "Foundation/Runtime/SubsystemManager.h"
#include "Support/AudioScene.h"

#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

using faudio::AudioEngine;

class AudioSubsystemTest : public ::testing::Test
{
protected:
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
        scene.SetRun(run);
        if (listener != nullptr)
        {
            EntityHandle const entity = scene.CreateEntity(u8"listener");
            ManagerOf<AudioListenerComponentManager>(scene).Add(entity);
            scene.SetLocalPosition(entity, *listener);
        }
        audio->OnSystemsReady(scene);
        scene.Start();
        return scene;
    }

    static EntityHandle LoopingSpeaker(Scene& scene)
    {
        EntityHandle const speaker = scene.CreateEntity(u8"speaker");
        AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(scene).Add(speaker);
        source.clip.SetDirect(ToneClip(1.0f));
        source.loop = true;
        return speaker;
    }

    // Scene updates, then the subsystem's.
    void Frame(float dt)
    {
        for (auto& scene : owned)
            if (scene->IsStarted())
                scene->Update(dt);
        audio->Update(dt);
    }

    AudioEngine::Impl& Impl() { return *audio->Engine()->Implementation(); }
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
    audio->OnDestroying(scene);
    EXPECT_EQ(audio->Systems().Size(), 0u);

    manager.Shutdown();
    EXPECT_EQ(audio->Engine(), nullptr);
    EXPECT_TRUE(scenes->Registry().Observers().Size() == 0 ||
                scenes->Registry().Observers()[0].observer != audio);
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
    EntityHandle const extra = two.CreateEntity(u8"extra");
    ManagerOf<AudioListenerComponentManager>(two).Add(extra);
    two.SetLocalPosition(extra, c);
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 1.0f);
    EXPECT_EQ(HeardAt(1).x, 2.0f) << "the count of 2 is used up by the second scene's first";
    EXPECT_TRUE(Enabled(1));

    ManagerOf<AudioListenerComponentManager>(two).Get(two.FindEntityByName(u8"listener"))->isActive = false;
    ManagerOf<AudioListenerComponentManager>(two).Get(extra)->isActive = false;
    Frame(0.02f);
    EXPECT_TRUE(Enabled(0));
    EXPECT_FALSE(Enabled(1)) << "indices past the poses are disabled";
}

TEST_F(AudioSubsystemTest, WithoutListenersTheFirstCameraIsHeardAndWithoutOneTheLastPoseStays)
{
    Start();
    Scene& scene = TrackedScene(nullptr, nullptr, true);
    EntityHandle const camera = scene.CreateEntity(u8"camera");
    ManagerOf<engine::render::CameraComponentManager>(scene).Add(camera);
    scene.SetLocalPosition(camera, {0, 0, 0});
    Frame(0.02f);
    scene.SetLocalPosition(camera, {5, 1, 0});
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 5.0f);
    EXPECT_EQ(HeardAt(0).y, 1.0f);
    EXPECT_EQ(HeardVelocity(0).x, 0.0f) << "a camera is heard still";
    EXPECT_TRUE(Enabled(0));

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

    audio->SetHearAllRuns(true);
    EXPECT_FALSE(audio->Engine()->IsRunGroupMuted(groupB));
    Frame(0.02f);
    EXPECT_EQ(HeardAt(0).x, 2.0f) << "every run heard: the first tracked scene";
    audio->SetHearAllRuns(false);
    EXPECT_TRUE(audio->Engine()->IsRunGroupMuted(groupB));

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

    audio->EndRunGroup(first.Id(), 0.1f);
    EXPECT_EQ(audio->FindRunGroup(&first), 0u);
    EXPECT_FALSE(audio->IsPlaying(voice)) << "fading";
    audio->Update(0.0f);
    EXPECT_TRUE(GroupExists(group)) << "no time passed";
    audio->Update(0.05f);
    audio->Update(0.05f);
    EXPECT_TRUE(GroupExists(group));
    EXPECT_FALSE(audio->Engine()->IsValidHandle(voice)) << "faded out over 0.1 s";
    audio->Update(0.05f);
    EXPECT_FALSE(GroupExists(group)) << "0.15 s after the stop";

    core::u64 const again = audio->RunGroupFor(&first);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, group) << "a later play makes a new group";
}

TEST_F(AudioSubsystemTest, RunListenerCallsEndPauseAndStartPausedGroups)
{
    Start();
    first.Start();
    second.Start();
    second.SetPaused(true);
    core::u64 const paused = audio->RunGroupFor(&second);
    EXPECT_TRUE(audio->Engine()->IsRunGroupPaused(paused)) << "made for a paused run";
    second.SetPaused(false);
    EXPECT_FALSE(audio->Engine()->IsRunGroupPaused(paused));

    core::u64 const group = audio->RunGroupFor(&first);
    first.Stop();
    EXPECT_EQ(audio->FindRunGroup(&first), 0u);
    for (int i = 0; i < 3; ++i)
        audio->Update(0.06f);
    EXPECT_FALSE(GroupExists(group));
    first.Dispose();
    EXPECT_EQ(audio->FindRunGroup(&first), 0u) << "the second notice finds nothing";
}

TEST_F(AudioSubsystemTest, BackgroundSuspendsAndTheEngineUpdateIsProfiled)
{
    Start();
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
    manager.Shutdown();
    EXPECT_EQ(system.Engine(), nullptr);
    // Under ASan this reaches freed memory unless the system was detached.
    scene.DestroyEntity(speaker);
    scene.Stop();
    EXPECT_EQ(system.SceneGroup(), 0u);
    scene.Start();
    EXPECT_EQ(system.SceneGroup(), 0u) << "no engine, and no resolver back into the subsystem";
}

TEST(AudioSubsystemWithoutEngine, AnswersAsWithoutAnEngine)
{
    AudioSubsystem audio(HeadlessAudio());
    foundation::run::RunBase run(core::DefaultAllocator(), u8"r");
    EXPECT_EQ(audio.Engine(), nullptr);
    EXPECT_EQ(audio.RunGroupFor(&run), 0u);
    EXPECT_EQ(audio.BusVolume(AudioBus::Music), 0.0f);
    EXPECT_FALSE(audio.IsPlaying(VoiceHandle{0, 1}));
    EXPECT_FALSE(audio.PlayMusic(ToneClip(0.1f), 0.0f, 1.0f, 0).IsValid());
    audio.SetHearAllRuns(true);
    EXPECT_TRUE(audio.HearAllRuns());
    audio.Update(0.02f);
}

} // namespace
} // namespace engine::audio::testing
