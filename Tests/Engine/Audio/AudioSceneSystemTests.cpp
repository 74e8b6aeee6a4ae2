// The scene's audio system over a headless engine: pausing with the scene,
// voices following their entities, activation, listeners, reverb zones,
// scene stop, cue sources, the missing-clip warning and its profiler scope.
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Support/AudioScene.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace engine::audio::testing
{
namespace
{

using faudio::AudioEngine;

// Wires a real engine without a sound device to a scene, and keeps pointers to the two managers
// the tests use most. The tests call Start themselves, so that they can first set up entities,
// activation and auto-play.
class AudioSceneSystemTest : public ::testing::Test
{
protected:
    AudioSceneSystemTest() : engine(core::DefaultAllocator(), HeadlessAudio()), scene(MakeAudioScene())
    {
        system = &ManagerOf<AudioSceneSystem>(*scene);
        // The engine is set before any test starts the scene, because starting is when the system
        // takes its scene group; without an engine the group stays 0.
        system->SetEngine(&engine);
        sources = &ManagerOf<AudioSourceComponentManager>(*scene);
    }

    // Loops unless told otherwise, so the half-second clip cannot run out during a test, and a
    // voice that no longer plays was really stopped.
    AudioSourceComponent& AddSource(EntityHandle entity, bool spatial = true, bool loop = true)
    {
        AudioSourceComponent& source = sources->Add(entity);
        source.clip.SetDirect(ToneClip(0.5f));
        source.spatial = spatial;
        source.loop = loop;
        return source;
    }

    // Expects a voice the engine still knows. For an unknown one the status keeps what it was
    // constructed with, so the tests check that the voice plays first.
    core::Float3 VoicePosition(VoiceHandle voice)
    {
        faudio::VoiceStatus status;
        engine.GetVoiceStatus(voice, status);
        return status.position;
    }

    // Reads the velocity from the miniaudio sound itself, as the voice status is not used for it
    // here. A voice that does not resolve gives -1 on each axis, which matches neither rest nor
    // the speeds the tests expect.
    core::Float3 VoiceVelocity(VoiceHandle voice)
    {
        faudio::VoiceSlot* slot = engine.Implementation()->Resolve(voice);
        if (slot == nullptr || slot->sound == nullptr)
            return {-1.0f, -1.0f, -1.0f};
        ma_vec3f const velocity = ma_sound_get_velocity(slot->sound);
        return {velocity.x, velocity.y, velocity.z};
    }

    // Declared before the scene and so destroyed after it. The scene's system holds a plain
    // pointer to this engine and may still use it while the scene is torn down.
    AudioEngine engine;
    std::unique_ptr<Scene> scene;
    AudioSceneSystem* system = nullptr;
    AudioSourceComponentManager* sources = nullptr;
};

TEST_F(AudioSceneSystemTest, AStillSceneOrNoTimePausesTheGroupAndTimeResumesIt)
{
    EntityHandle const speaker = scene->CreateEntity(u8"Speaker");
    AddSource(speaker).autoPlay = true;
    scene->Start();
    ASSERT_NE(system->SceneGroup(), 0u);
    VoiceHandle const voice = sources->Get(speaker)->voice;
    ASSERT_TRUE(engine.IsPlaying(voice));

    // Moves the entity just before an update without time. The voice must stay at 0, and the next
    // update with time must bring it straight to 4.
    scene->SetLocalPosition(speaker, {4.0f, 0.0f, 0.0f});
    scene->Update(0.0f);
    EXPECT_TRUE(engine.IsSceneGroupPaused(system->SceneGroup())) << "a time scale of 0";
    EXPECT_EQ(VoicePosition(voice).x, 0.0f) << "not repositioned while paused";
    scene->Update(0.02f);
    EXPECT_FALSE(engine.IsSceneGroupPaused(system->SceneGroup()));
    EXPECT_EQ(VoicePosition(voice).x, 4.0f);

    // Passes a real time step with simulation off, to show that this pauses the group by itself
    // and not only through a step of 0.
    scene->SetSimulationEnabled(false);
    scene->Update(0.02f);
    EXPECT_TRUE(engine.IsSceneGroupPaused(system->SceneGroup())) << "simulation off";
    scene->SetSimulationEnabled(true);
    scene->Update(0.02f);
    EXPECT_FALSE(engine.IsSceneGroupPaused(system->SceneGroup()));
}

TEST_F(AudioSceneSystemTest, SpatialVoicesFollowTheirEntityWithItsVelocityAndFlatOnesStay)
{
    EntityHandle const mover = scene->CreateEntity(u8"mover");
    EntityHandle const flat = scene->CreateEntity(u8"flat");
    scene->SetLocalPosition(mover, {2.0f, 0.0f, 0.0f});
    scene->SetLocalPosition(flat, {5.0f, 5.0f, 5.0f});
    AddSource(mover);
    AddSource(flat, false);
    scene->Start();
    // Play takes the entity's world position, which is up to date only after this call; without it
    // the voice could start away from x = 2.
    scene->UpdateTransforms();
    VoiceHandle const moving = system->Play(mover);
    VoiceHandle const still = system->Play(flat);
    ASSERT_TRUE(engine.IsPlaying(moving));
    EXPECT_EQ(VoicePosition(moving).x, 2.0f) << "played at the entity";
    for (int frame = 1; frame <= 4; ++frame)
    {
        scene->SetLocalPosition(mover, {2.0f + static_cast<float>(frame), 0.0f, 0.0f});
        scene->Update(0.02f);
        EXPECT_EQ(VoicePosition(moving).x, 2.0f + static_cast<float>(frame));
        // The entity moves one unit per 0.02 s step, so the velocity is 1 / 0.02 = 50. The first
        // frame gives 50 as well, because Play has already recorded the position the step is
        // measured from.
        EXPECT_NEAR(VoiceVelocity(moving).x, 50.0f, 1e-3f) << "frame " << frame << ", the first from the play position";
    }
    // A flat voice stays at the origin although its entity is at (5, 5, 5), and no last position
    // is kept for it.
    EXPECT_EQ(VoicePosition(still).x, 0.0f);
    EXPECT_EQ(sources->Get(flat)->lastPosition.x, 0.0f);
    EXPECT_FALSE(sources->Get(flat)->lastPositionValid);
}

TEST_F(AudioSceneSystemTest, ActivationStartsPendingAutoPlaysAndDeactivationStopsForGood)
{
    EntityHandle const waiting = scene->CreateEntity(u8"waiting");
    EntityHandle const once = scene->CreateEntity(u8"once");
    AddSource(waiting).autoPlay = true;
    AddSource(once);
    // Made inactive before the start, so the auto-play cannot run then. It has to stay pending
    // through inactive updates and fire in the first active one.
    scene->SetActive(waiting, false);
    scene->Start();
    EXPECT_FALSE(sources->Get(waiting)->voice.IsValid()) << "inactive at start";
    EXPECT_TRUE(sources->Get(waiting)->pendingAutoPlay);
    scene->Update(0.02f);
    EXPECT_FALSE(sources->Get(waiting)->voice.IsValid());
    scene->SetActive(waiting, true);
    scene->Update(0.02f);
    EXPECT_TRUE(engine.IsPlaying(sources->Get(waiting)->voice)) << "the first active update";

    // Played by hand, without auto-play. Deactivation ends the voice and clears the handle, and
    // nothing is left pending that could bring it back on activation.
    VoiceHandle const voice = system->Play(once);
    ASSERT_TRUE(engine.IsPlaying(voice));
    scene->SetActive(once, false);
    scene->Update(0.02f);
    EXPECT_FALSE(engine.IsPlaying(voice));
    EXPECT_FALSE(sources->Get(once)->voice.IsValid());
    scene->SetActive(once, true);
    scene->Update(0.02f);
    // A second update, so that a restart coming one frame late would be caught too.
    scene->Update(0.02f);
    EXPECT_FALSE(sources->Get(once)->voice.IsValid()) << "not auto-play: stays stopped";
}

TEST_F(AudioSceneSystemTest, ActiveListenersAreCollectedInOrderWithTheirVelocity)
{
    auto& listeners = ManagerOf<AudioListenerComponentManager>(*scene);
    EntityHandle const first = scene->CreateEntity(u8"first");
    // The inactive listener sits between two active ones, so the test shows both that it is
    // skipped and that the others keep their order. The first active one is what the
    // single-listener getters report.
    EntityHandle const off = scene->CreateEntity(u8"off");
    EntityHandle const second = scene->CreateEntity(u8"second");
    listeners.Add(first);
    listeners.Add(off).isActive = false;
    listeners.Add(second);
    scene->SetLocalPosition(first, {1.0f, 0.0f, 0.0f});
    scene->SetLocalPosition(second, {0.0f, 0.0f, 7.0f});
    scene->Start();
    scene->Update(0.02f);
    ASSERT_EQ(system->ListenerPoses().Size(), 2u);
    EXPECT_TRUE(system->ListenerValid());
    EXPECT_EQ(system->ListenerPosition().x, 1.0f);
    EXPECT_EQ(system->ListenerPoses()[1].position.z, 7.0f);
    // The entity is not rotated, so the third row of its matrix is (0, 0, 1) and forward is -z.
    EXPECT_EQ(system->ListenerForward().z, -1.0f) << "the negated third row";
    EXPECT_EQ(system->ListenerUp().y, 1.0f);
    EXPECT_EQ(system->ListenerVelocity().x, 0.0f) << "no earlier position";

    scene->SetLocalPosition(first, {1.5f, 0.0f, 0.0f});
    scene->Update(0.05f);
    // From 1.0 to 1.5 in 0.05 s is 0.5 / 0.05 = 10. The update before had no earlier position to
    // measure from and so gave 0.
    EXPECT_NEAR(system->ListenerVelocity().x, 10.0f, 1e-4f);

    listeners.Get(first)->isActive = false;
    listeners.Get(second)->isActive = false;
    scene->Update(0.02f);
    EXPECT_FALSE(system->ListenerValid());
    EXPECT_EQ(system->ListenerPoses().Size(), 0u);
}

TEST_F(AudioSceneSystemTest, TheStrongestZoneAroundTheListenerSetsTheSceneReverb)
{
    auto& zones = ManagerOf<AudioReverbZoneComponentManager>(*scene);
    EntityHandle const listener = scene->CreateEntity(u8"listener");
    ManagerOf<AudioListenerComponentManager>(*scene).Add(listener);
    EntityHandle const zoneEntity = scene->CreateEntity(u8"zone");
    // The fade band is a quarter of the radius, the outer 2.5 units. At distance 9 the listener is
    // 1 unit in, so the zone counts 1 / 2.5 = 0.4 of its wet level, 0.4 * 0.5 = 0.2. At distance
    // 10 it counts nothing.
    AudioReverbZoneComponent& zone = zones.Add(zoneEntity);
    zone.radius = 10.0f;
    zone.edgeFade = 0.25f;
    zone.wetLevel = 0.5f;
    EntityHandle const weak = scene->CreateEntity(u8"weak");
    // Large enough to hold the listener in every row, so its 0.1 is what remains whenever the
    // first zone drops out. The strongest zone wins and the levels are not added: deep inside
    // both, the result is 0.5 and not 0.6.
    zones.Add(weak).radius = 100.0f;
    zones.Get(weak)->wetLevel = 0.1f;
    scene->Start();
    struct Case
    {
        char const* what;
        float distance;
        std::function<void(AudioReverbZoneComponent&)> edit;
        float wet;
    } const cases[] = {
        {"one unit inside the edge", 9.0f, {}, 0.2f},
        {"deep inside", 0.0f, {}, 0.5f},
        {"on the surface: the weaker zone only", 10.0f, {}, 0.1f},
        {"disabled", 5.0f, [](AudioReverbZoneComponent& z) { z.enabled = false; }, 0.1f},
        {"radius 0", 0.0f, [](AudioReverbZoneComponent& z) { z.radius = 0.0f; }, 0.1f},
        {"wet level 0", 0.0f, [](AudioReverbZoneComponent& z) { z.wetLevel = 0.0f; }, 0.1f},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        // Keeps a copy that is written back at the end of the row, so that a row's edit does not
        // reach the next one.
        AudioReverbZoneComponent saved = *zones.Get(zoneEntity);
        // Rows without an edit hold an empty function, which must not be called.
        if (item.edit)
            item.edit(*zones.Get(zoneEntity));
        scene->SetLocalPosition(listener, {item.distance, 0.0f, 0.0f});
        scene->Update(0.02f);
        EXPECT_NEAR(engine.SceneReverbWet(system->SceneGroup()), item.wet, 1e-6f);
        *zones.Get(zoneEntity) = saved;
    }

    ManagerOf<AudioListenerComponentManager>(*scene).Get(listener)->isActive = false;
    scene->SetLocalPosition(listener, {0.0f, 0.0f, 0.0f});
    scene->Update(0.02f);
    EXPECT_EQ(engine.SceneReverbWet(system->SceneGroup()), 0.0f) << "no listener: reset every update";
}

TEST_F(AudioSceneSystemTest, StoppingTheSceneEndsItsVoicesAtOnce)
{
    EntityHandle const a = scene->CreateEntity(u8"a");
    EntityHandle const b = scene->CreateEntity(u8"b");
    AddSource(a).autoPlay = true;
    AddSource(b, false).autoPlay = true;
    scene->Start();
    // Copies the handles before the stop, because stopping clears them in the components.
    VoiceHandle const voices[] = {sources->Get(a)->voice, sources->Get(b)->voice};
    ASSERT_TRUE(engine.IsPlaying(voices[0]));
    ASSERT_TRUE(engine.IsPlaying(voices[1]));
    scene->Stop();
    // Asks for validity and not for playing: a voice that is fading out no longer counts as
    // playing but still has a valid handle. An invalid handle shows that the stop leaves no fade
    // behind.
    EXPECT_FALSE(engine.IsValidHandle(voices[0]));
    EXPECT_FALSE(engine.IsValidHandle(voices[1]));
    EXPECT_FALSE(sources->Get(a)->voice.IsValid());
    EXPECT_EQ(system->SceneGroup(), 0u);
    EXPECT_EQ(engine.ActiveVoiceCount(), 0u);
}

TEST_F(AudioSceneSystemTest, DestroyedSourcesStopTheirVoiceOnlyWhileTheSceneRuns)
{
    EntityHandle const running = scene->CreateEntity(u8"running");
    EntityHandle const afterwards = scene->CreateEntity(u8"afterwards");
    AddSource(running);
    AddSource(afterwards);
    scene->Start();
    VoiceHandle const voice = system->Play(running);
    ASSERT_TRUE(engine.IsPlaying(voice));
    scene->DestroyEntity(running);
    EXPECT_FALSE(engine.IsPlaying(voice));

    scene->Stop();
    // A voice of the engine's own, outside the scene, that the stale
    // component happens to name.
    faudio::AudioPlayParams params;
    VoiceHandle const outside = engine.Play(ToneClip(0.5f), params);
    // Had the component's removal still reached the engine after the stop, it would now stop this
    // voice, which the scene does not own.
    sources->Get(afterwards)->voice = outside;
    scene->DestroyEntity(afterwards);
    EXPECT_TRUE(engine.IsPlaying(outside)) << "after the scene stopped the engine is left alone";
}

TEST_F(AudioSceneSystemTest, ACueSourcePlayedAgainStopsItsVoiceAndAvoidsItsVariant)
{
    core::RefPtr<faudio::SoundCue> cue = core::MakeRef<faudio::SoundCue>(core::DefaultAllocator());
    cue->mode = 0;
    for (int i = 0; i < 2; ++i)
        cue->variants.PushBack(faudio::SoundCueVariant{ToneClip(0.5f), 1.0f});
    // Equal limits leave no room for chance in the cue's volume, so the voice must play at 0.8 *
    // 0.5 = 0.4.
    cue->volumeMin = 0.5f;
    cue->volumeMax = 0.5f;
    EntityHandle const speaker = scene->CreateEntity(u8"cue");
    AudioSourceComponent& source = sources->Add(speaker);
    source.sourceType = AudioSourceType::Cue;
    source.cue.SetDirect(cue);
    source.volume = 0.8f;
    scene->Start();
    std::vector<core::i32> variants;
    VoiceHandle previous;
    for (int i = 0; i < 6; ++i)
    {
        VoiceHandle const voice = system->Play(speaker);
        ASSERT_TRUE(engine.IsPlaying(voice));
        // The first pass has no earlier voice to check.
        if (previous.IsValid())
        {
            EXPECT_FALSE(engine.IsPlaying(previous)) << "the earlier voice stops";
        }
        faudio::VoiceStatus status;
        engine.GetVoiceStatus(voice, status);
        EXPECT_NEAR(status.volume, 0.4f, 1e-6f) << "the component's volume times the cue's";
        variants.push_back(sources->Get(speaker)->lastCueVariant);
        previous = voice;
    }
    // With two variants, never repeating means strict alternation. Free random picks would pass
    // these five comparisons only once in 32 runs, so a missing rule is very likely to be noticed.
    for (std::size_t i = 1; i < variants.size(); ++i)
        EXPECT_NE(variants[i], variants[i - 1]);
}

TEST_F(AudioSceneSystemTest, EveryPlayWithoutClipOrCueWarnsAndTheUpdateIsProfiled)
{
    EntityHandle const speaker = scene->CreateEntity(u8"Speaker");
    sources->Add(speaker);
    EntityHandle const cueless = scene->CreateEntity(u8"Cueless");
    sources->Add(cueless).sourceType = AudioSourceType::Cue;
    // Gives the cue source a valid clip, to show that the source type alone decides what is played
    // and that the clip is no fallback.
    sources->Get(cueless)->clip.SetDirect(ToneClip(0.5f));
    scene->Start();
    // Created after the start, so it collects just the messages of the plays below. The repeated
    // play of one speaker shows that the warning is not limited to once per source.
    foundation::testing::LogCapture log;
    EXPECT_FALSE(system->Play(speaker).IsValid());
    EXPECT_FALSE(system->Play(speaker).IsValid());
    EXPECT_FALSE(system->Play(cueless).IsValid()) << "a cue source plays no clip";
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              (std::vector<std::string>{"'Speaker': audio source has no clip or cue",
                                        "'Speaker': audio source has no clip or cue",
                                        "'Cueless': audio source has no clip or cue"}));

    std::vector<std::string> const scopes = ProfiledScopeNames([&] { scene->Update(0.02f); });
    EXPECT_NE(std::find(scopes.begin(), scopes.end(), "Audio.Sources"), scopes.end());
}

TEST(AudioSceneSystemWithoutEngine, PlaysNothingButKeepsVolumeAndPitch)
{
    std::unique_ptr<Scene> scene = MakeAudioScene();
    AudioSceneSystem& system = ManagerOf<AudioSceneSystem>(*scene);
    EntityHandle const entity = scene->CreateEntity(u8"e");
    AudioSourceComponent& source = ManagerOf<AudioSourceComponentManager>(*scene).Add(entity);
    source.clip.SetDirect(ToneClip(0.5f));
    source.autoPlay = true;
    scene->Start();
    EXPECT_EQ(system.SceneGroup(), 0u);
    EXPECT_FALSE(system.Play(entity).IsValid());
    // Without an engine there is no voice to change, but the values must still reach the
    // component, where a later play can find them.
    system.SetVolume(entity, 0.3f, 0.0f);
    system.SetPitch(entity, 1.5f, 0.0f);
    EXPECT_EQ(source.volume, 0.3f);
    EXPECT_EQ(source.pitch, 1.5f);
    EXPECT_FALSE(system.IsPlaying(entity));
    // An entity without a source gets an invalid handle as well.
    EXPECT_FALSE(system.Play(scene->CreateEntity(u8"bare")).IsValid());
    // Nothing is checked after these two calls; they must simply run through without an engine.
    scene->Update(0.02f);
    scene->Stop();
}

} // namespace
} // namespace engine::audio::testing
