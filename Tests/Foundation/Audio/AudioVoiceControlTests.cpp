// Voice control after Play: volume and pitch with their ramps, the status
// of stale handles, listeners, and music replaced with a crossfade.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::Headless;
using testing::kNaN;
using testing::MemoryClip;
using testing::Params;
using testing::Pump;
using testing::ToneBytes;

// Both clips are built from the same one-second mono tone but are separate objects, so the music
// test can replace one clip with another. The other tests need only m_clip.
class AudioVoiceControl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<std::byte> const tone = ToneBytes({"wav", 1.0, 48000, 1});
        AUDIO_REQUIRE_TONE(tone);
        m_clip = MemoryClip(tone, 1, 48000);
        m_other = MemoryClip(tone, 1, 48000);
    }

    core::RefPtr<AudioClip> m_clip;
    core::RefPtr<AudioClip> m_other;
};

TEST_F(AudioVoiceControl, VolumeAndPitchAreBoundedAndNonFiniteIgnored)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    VoiceHandle const voice = engine.Play(m_clip, Params());
    // The raw miniaudio sound is looked up so the test can compare the status the engine reports
    // with the values that reached the library.
    ma_sound* const sound = engine.Implementation()->slots[voice.slot].sound;
    VoiceStatus status;
    // A ramp of zero seconds applies at once, so no Update is needed before the status is read.
    // Pitch 0 is raised to 0.01 and volume -1 to 0.
    engine.SetVoicePitch(voice, 0.0f, 0.0f);
    engine.SetVoiceVolume(voice, -1.0f, 0.0f);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_FLOAT_EQ(status.pitch, 0.01f);
    EXPECT_EQ(status.volume, 0.0f);
    EXPECT_FLOAT_EQ(ma_sound_get_pitch(sound), 0.01f);
    // These values differ from the default of 1, so a NaN that is stored, and also one that resets
    // the field, would fail the checks below.
    engine.SetVoicePitch(voice, 1.5f, 0.0f);
    engine.SetVoiceVolume(voice, 0.5f, 0.0f);
    engine.SetVoicePitch(voice, kNaN, 0.0f);
    engine.SetVoiceVolume(voice, kNaN, 0.0f);
    engine.SetVoicePan(voice, kNaN);
    engine.SetVoicePosition(voice, core::Float3(kNaN, 0.0f, 0.0f), core::Float3());
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_EQ(status.pitch, 1.5f);
    EXPECT_EQ(status.volume, 0.5f);
    EXPECT_EQ(ma_sound_get_volume(sound), 0.5f);
    EXPECT_EQ(status.position.x, 0.0f);
    engine.SetVoiceLooping(voice, true);
    EXPECT_TRUE(ma_sound_is_looping(sound));
}

TEST_F(AudioVoiceControl, ARampIsHalfwayAtHalfTimeAndHoldsWhilePaused)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params();
    params.volume = 0.0f;
    // Looping is needed because the cursor runs for 0.5 + 0.6 = 1.1 s in total, which is longer
    // than the one-second clip.
    params.loop = true;
    VoiceHandle const voice = engine.Play(m_clip, params);
    // The ramp goes from 0 to 1 in one second, so half a second of pumping must give 0.5.
    engine.SetVoiceVolume(voice, 1.0f, 1.0f);
    Pump(engine, 0.5);
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_NEAR(status.volume, 0.5f, 1e-4f);
    engine.SetPaused(voice, true);
    // If the ramp ran on during the pause, the volume would read 0.8 here.
    Pump(engine, 0.3);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_NEAR(status.volume, 0.5f, 1e-4f);
    engine.SetPaused(voice, false);
    // Only unpaused time counts: 0.5 + 0.6 s passes the end of the ramp, and the volume must stop
    // at exactly 1 rather than overshoot to 1.1.
    Pump(engine, 0.6);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_EQ(status.volume, 1.0f);
}

TEST_F(AudioVoiceControl, AStaleHandleReportsTheEmptyStatus)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params(AudioBus::UI);
    // Bus, priority and volume all differ from what an empty status holds, so values left over
    // from the live voice would show up later.
    params.priority = 90;
    params.volume = 0.3f;
    VoiceHandle const voice = engine.Play(m_clip, params);
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_EQ(status.bus, AudioBus::UI);
    EXPECT_EQ(status.priority, 90);
    engine.Stop(voice, 0.0f);
    Pump(engine, 0.05);
    // The same status object is passed again on purpose. A failed query must overwrite it with
    // defaults instead of leaving the earlier answer in place.
    EXPECT_FALSE(engine.GetVoiceStatus(voice, status));
    EXPECT_FALSE(status.valid || status.playing || status.paused || status.stopping || status.spatial);
    EXPECT_EQ(status.volume, 1.0f);
    EXPECT_EQ(status.pitch, 1.0f);
    EXPECT_EQ(status.bus, AudioBus::Effects);
    EXPECT_EQ(status.priority, 0);
    EXPECT_EQ(status.cursorSeconds, 0.0f);
    EXPECT_TRUE(status.busName.IsEmpty());
}

TEST_F(AudioVoiceControl, ListenersBeyondTheCountAreIgnoredAndListenerZeroMovesStealing)
{
    AudioEngine engine(core::DefaultAllocator(), Headless(2, 1));
    AudioEngine::Impl& impl = *engine.Implementation();
    core::Float3 const forward(0.0f, 0.0f, -1.0f);
    core::Float3 const up(0.0f, 1.0f, 0.0f);
    // With index 3 out of range, the position used for stealing must stay at the origin.
    engine.SetListenerTransformIndexed(3, core::Float3(9.0f, 9.0f, 9.0f), forward, up, core::Float3());
    EXPECT_EQ(impl.listenerPosition.x, 0.0f);
    engine.SetListenerEnabled(3, false);
    AudioPlayParams params = Params();
    params.spatial = true;
    // All three plays use the same clip, so deduplication would return an existing voice instead
    // of filling the second slot and forcing a steal.
    params.dedupe = false;
    params.distanceLowpassHz = 0.0f;
    params.position = core::Float3(-5.0f, 0.0f, 0.0f);
    VoiceHandle const west = engine.Play(m_clip, params);
    params.position = core::Float3(4.0f, 0.0f, 0.0f);
    VoiceHandle const east = engine.Play(m_clip, params);
    // From the origin the west voice is farther; from x = -5 the east one.
    engine.SetListenerTransform(core::Float3(-5.0f, 0.0f, 0.0f), forward, up, core::Float3());
    EXPECT_EQ(impl.listenerPosition.x, -5.0f);
    // The engine's own copy of the position and miniaudio's listener must agree, or stealing and
    // the audible placement would work from different points.
    ma_vec3f const placed = ma_engine_listener_get_position(&impl.engine, 0);
    EXPECT_EQ(placed.x, -5.0f);
    // The priorities are equal, so distance decides. West is now 0 away and east 9, while from the
    // origin it would be 5 against 4 and west would be lost.
    VoiceHandle const taken = engine.Play(m_clip, params);
    EXPECT_EQ(taken.slot, east.slot);
    EXPECT_TRUE(engine.IsPlaying(west));
}

TEST_F(AudioVoiceControl, MusicCrossfadesAndStops)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    u64 const run = engine.CreateRunGroup();
    VoiceHandle const first = engine.PlayMusic(m_clip, 2.0f, 0.8f, run);
    ASSERT_TRUE(engine.IsPlaying(first));
    EXPECT_EQ(engine.MusicVoice(run), first);
    // Music is tracked per run group, so starting it in one run leaves the global group 0 without
    // a music voice.
    EXPECT_FALSE(engine.MusicVoice(0).IsValid());
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(first, status));
    EXPECT_EQ(status.bus, AudioBus::Music);
    EXPECT_EQ(engine.Implementation()->slots[first.slot].runGroup, run);
    EXPECT_TRUE(engine.Implementation()->slots[first.slot].looping);

    VoiceHandle const second = engine.PlayMusic(m_other, 2.0f, 0.8f, run);
    EXPECT_EQ(engine.MusicVoice(run), second);
    // The replaced voice stays valid while it fades, although MusicVoice already answers with the
    // new one.
    ASSERT_TRUE(engine.GetVoiceStatus(first, status));
    EXPECT_TRUE(status.stopping);
    Pump(engine, 1.9);
    EXPECT_TRUE(engine.IsValidHandle(first)) << "the old music fades for two seconds";
    EXPECT_TRUE(engine.IsPlaying(second));
    Pump(engine, 0.2);
    EXPECT_FALSE(engine.IsValidHandle(first));

    engine.StopMusic(0.0f, run);
    EXPECT_FALSE(engine.MusicVoice(run).IsValid());
    // Stopping a group that has no music left must change nothing.
    engine.StopMusic(1.0f, run);
    EXPECT_FALSE(engine.MusicVoice(run).IsValid());

    // Without the run the global music plays.
    VoiceHandle const global = engine.PlayMusic(m_clip, 0.0f, 1.0f, 12345);
    EXPECT_EQ(engine.MusicVoice(0), global);
    EXPECT_EQ(engine.Implementation()->slots[global.slot].runGroup, 0u);
}

} // namespace
} // namespace foundation::audio
