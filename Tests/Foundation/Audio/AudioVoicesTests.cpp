// Voices: slots found or taken by priority and distance, taken voices fading
// out as dying voices, deduplication, stop and pause, the distance low-pass,
// routing to unknown custom buses and plays with non-finite numbers.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace foundation::audio
{
namespace
{

using foundation::testing::LogCapture;
using testing::Headless;
using testing::kInfinity;
using testing::kNaN;
using testing::MemoryClip;
using testing::Params;
using testing::Pump;
using testing::ToneBytes;


// Each test builds its own engine, so slot numbers, generations and the dying list start fresh.
// The fixture shares only the tone and the clip made from it.
class AudioVoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tone = ToneBytes({"wav", 1.0, 48000, 1});
        AUDIO_REQUIRE_TONE(m_tone);
        m_clip = MemoryClip(m_tone, 1, 48000);
    }

    // A 3-D play at distance x from listener 0, or 2-D when x is negative.
    VoiceHandle PlayAt(AudioEngine& engine, u8 priority, float x, bool paused = false)
    {
        // Deduplication is off because the tests play one clip many times in a row and need a
        // voice of its own for each call.
        AudioPlayParams params = Params();
        params.priority = priority;
        params.dedupe = false;
        params.startPaused = paused;
        // The sign of x chooses the kind of voice: 0 is a 3-D voice right at the listener, while
        // -1 gives a 2-D voice whose position is set to the origin.
        params.spatial = x >= 0.0f;
        params.distanceLowpassHz = 0.0f;
        params.position = core::Float3(x < 0.0f ? 0.0f : x, 0.0f, 0.0f);
        return engine.Play(m_clip, params);
    }

    std::vector<std::byte> m_tone;
    core::RefPtr<AudioClip> m_clip;
};

TEST_F(AudioVoices, StealingTakesTheLowestPriorityThenTheFarthest)
{
    struct Voice
    {
        u8 priority;
        float x;
    };
    struct Row
    {
        char const* name;
        Voice voices[4];
        u8 requested;
        int taken; // -1: none
    };
    // In the first row the request of 200 may take any of the voices at 100. Their distances are
    // 3, 7 and 7, so slot 2 goes, although slot 0 is farther away at 9 with its higher priority of
    // 128. In the last row slots 0 and 3 share the lowest priority, and distance 1 beats 0.
    Row const rows[] = {
        {"lower priorities, farthest of them, lowest index on a tie", {{128, 9}, {100, 3}, {100, 7}, {100, 7}}, 200, 2},
        {"only higher priorities", {{200, 1}, {200, 2}, {200, 3}, {200, 4}}, 100, -1},
        {"equal priorities, farthest", {{100, 1}, {100, 4}, {100, 4}, {100, 2}}, 100, 1},
        {"equal priorities all 2-D", {{100, -1}, {100, -1}, {100, -1}, {100, -1}}, 100, 0},
        {"the lowest priority wins over distance", {{50, 1}, {60, 9}, {200, 9}, {50, 0}}, 100, 0},
    };
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless(4, 1));
        VoiceHandle before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = PlayAt(engine, row.voices[i].priority, row.voices[i].x);
        // The rows name voices by index, so this has to hold first: a fresh engine hands out its
        // slots in ascending order.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(before[i].slot, static_cast<u32>(i)) << row.name;
        VoiceHandle const taken = PlayAt(engine, row.requested, 0.0f);
        // A refused play must leave no trace: the handle is invalid, all four voices go on playing
        // and nothing has been moved to the dying list.
        if (row.taken < 0)
        {
            EXPECT_FALSE(taken.IsValid()) << row.name;
            for (VoiceHandle const& handle : before)
                EXPECT_TRUE(engine.IsPlaying(handle)) << row.name;
            EXPECT_EQ(engine.DyingVoiceCount(), 0u) << row.name;
            continue;
        }
        EXPECT_EQ(taken.slot, static_cast<u32>(row.taken)) << row.name;
        // Reusing a slot raises its generation by one. That is what makes the old handle stale
        // even though its slot number is in use again.
        EXPECT_EQ(taken.generation, before[row.taken].generation + 1) << row.name;
        EXPECT_FALSE(engine.IsValidHandle(before[row.taken])) << row.name;
        // The sound of the taken voice leaves the slot but goes on fading in the dying list.
        EXPECT_EQ(engine.DyingVoiceCount(), 1u) << row.name;
    }
}

TEST_F(AudioVoices, ATakenVoiceFadesOutThenIsReaped)
{
    // With a single slot, the second play has no choice but to take the first voice.
    AudioEngine engine(core::DefaultAllocator(), Headless(1, 1));
    PlayAt(engine, 100, -1.0f);
    PlayAt(engine, 100, -1.0f);
    ASSERT_EQ(engine.DyingVoiceCount(), 1u);
    // The fade ends between the two updates: 20 ms is still inside its 30 ms, and 40 ms is past
    // them.
    engine.Update(0.02f);
    EXPECT_EQ(engine.DyingVoiceCount(), 1u) << "reaped before its 30 ms fade ended";
    engine.Update(0.02f);
    EXPECT_EQ(engine.DyingVoiceCount(), 0u);
}

TEST_F(AudioVoices, TheOldestDyingVoiceIsCutWhenEightAreDying)
{
    AudioEngine engine(core::DefaultAllocator(), Headless(1, 1));
    AudioEngine::Impl& impl = *engine.Implementation();
    PlayAt(engine, 100, -1.0f);
    // The voice from the play above fills the only slot, and each of these eight plays pushes the
    // current sound into the dying list. No Update runs in between, so no fade can end and shrink
    // the list.
    for (int i = 0; i < 8; ++i)
        PlayAt(engine, 100, -1.0f);
    ASSERT_EQ(engine.DyingVoiceCount(), 8u);
    // The pointers are saved before the ninth steal, because the list shifts then: entry 0 is cut,
    // entry 1 moves to the front and the sound playing now is appended as entry 7.
    ma_sound* const second = impl.dyingVoices[1].sound;
    ma_sound* const playing = impl.slots[0].sound;
    PlayAt(engine, 100, -1.0f);
    EXPECT_EQ(engine.DyingVoiceCount(), 8u);
    EXPECT_EQ(impl.dyingVoices[0].sound, second);
    EXPECT_EQ(impl.dyingVoices[7].sound, playing);
    // Slots, dying voices and free sounds account for the whole pool.
    EXPECT_EQ(impl.freeSounds.Size() + impl.dyingVoices.Size() + engine.ActiveVoiceCount(), impl.soundPool.Size());
}

TEST_F(AudioVoices, ATakenPausedVoiceIsReleasedWithoutDying)
{
    AudioEngine engine(core::DefaultAllocator(), Headless(2, 1));
    // A paused voice is silent, so cutting it cannot click and it needs no fade. Both slots hold
    // equal 2-D voices, so the lower index is taken.
    VoiceHandle const paused = PlayAt(engine, 100, -1.0f, true);
    PlayAt(engine, 100, -1.0f, true);
    VoiceHandle const fresh = PlayAt(engine, 100, -1.0f);
    EXPECT_EQ(fresh.slot, paused.slot);
    EXPECT_EQ(engine.DyingVoiceCount(), 0u);
    EXPECT_TRUE(engine.IsPlaying(fresh));
}

TEST_F(AudioVoices, DeduplicationAnswersTheRecentVoice)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params();
    VoiceHandle const first = engine.Play(m_clip, params);
    // No time has passed since the first play, so the same clip answers with the existing handle
    // and no slot is used.
    EXPECT_EQ(engine.Play(m_clip, params), first);
    EXPECT_EQ(engine.ActiveVoiceCount(), 1u);

    params.dedupe = false;
    VoiceHandle const second = engine.Play(m_clip, params);
    EXPECT_NE(second, first);

    params.dedupe = true;
    engine.Update(0.02f);
    // The answer is the first voice and not the second: a play with deduplication off does not
    // become the one that later plays are matched to.
    EXPECT_EQ(engine.Play(m_clip, params), first) << "within the window";
    // This brings the time since the first play to 0.06 s, outside the window, so the next play
    // starts a third voice.
    engine.Update(0.04f);
    VoiceHandle const later = engine.Play(m_clip, params);
    EXPECT_TRUE(engine.IsValidHandle(later));
    EXPECT_NE(later, first);
    EXPECT_EQ(engine.ActiveVoiceCount(), 3u);
    // Entries older than the window are dropped.
    engine.Update(0.05f);
    EXPECT_EQ(engine.Implementation()->dedupe.Size(), 0u);
}

TEST_F(AudioVoices, StopReleasesPausedVoicesAtOnceAndFadesPlayingOnes)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    VoiceHandle const paused = PlayAt(engine, 128, -1.0f, true);
    // No Update follows, so the paused voice has to be released inside Stop itself.
    engine.Stop(paused);
    EXPECT_FALSE(engine.IsValidHandle(paused));

    VoiceHandle const playing = PlayAt(engine, 128, -1.0f);
    engine.Stop(playing);
    // While it fades out, a stopped voice has a valid handle but no longer counts as playing, so
    // the two questions cannot stand in for each other.
    EXPECT_TRUE(engine.IsValidHandle(playing));
    EXPECT_FALSE(engine.IsPlaying(playing));
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(playing, status));
    EXPECT_TRUE(status.stopping);
    engine.Update(0.02f);
    EXPECT_FALSE(engine.IsValidHandle(playing));
}

TEST_F(AudioVoices, StopFadesOverAtLeastTheDefaultFade)
{
    struct Row
    {
        float fade;
        double stillValidAfter;
        double goneAfter;
    };
    // A fade of 0 and a NaN fade both end up as the short default, which is over somewhere between
    // 5 and 20 ms. The longer fade is kept as asked: the voice still exists at 1.9 s and is gone
    // at 2.1 s.
    for (Row const row : {Row{0.0f, 0.005, 0.02}, Row{2.0f, 1.9, 2.1}, Row{kNaN, 0.005, 0.02}})
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        // Without looping the one-second clip would end by itself before the two-second fade does.
        params.loop = true;
        VoiceHandle const voice = engine.Play(m_clip, params);
        engine.Stop(voice, row.fade);
        Pump(engine, row.stillValidAfter);
        EXPECT_TRUE(engine.IsValidHandle(voice)) << row.fade;
        // Pumped time adds up, so only the difference is pumped to arrive at goneAfter.
        Pump(engine, row.goneAfter - row.stillValidAfter);
        EXPECT_FALSE(engine.IsValidHandle(voice)) << row.fade;
    }
}

TEST_F(AudioVoices, PauseHoldsTheCursorAndResumeGoesOn)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    VoiceHandle const voice = PlayAt(engine, 128, -1.0f);
    Pump(engine, 0.2);
    engine.SetPaused(voice, true);
    Pump(engine, 0.1);
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_TRUE(status.paused);
    // The cursor is read a little after the pause, so the test demands that it stands still from
    // here on, not that it froze at an exact sample.
    float const held = status.cursorSeconds;
    // Two seconds is twice the clip's length, so a cursor that moved at all would have reached the
    // end and released the voice.
    Pump(engine, 2.0);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status)) << "a paused voice never ends";
    EXPECT_EQ(status.cursorSeconds, held);
    engine.SetPaused(voice, false);
    Pump(engine, 0.1);
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    EXPECT_TRUE(status.playing);
    EXPECT_NEAR(status.cursorSeconds, held + 0.1f, 0.002f);
    // Wherever the cursor was held, another full second takes it past the end of the one-second
    // clip.
    Pump(engine, 1.0);
    EXPECT_FALSE(engine.IsValidHandle(voice));
}

TEST_F(AudioVoices, AShortClipIsReleasedOnceItsLengthIsPumped)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 0.5, 48000, 1});
    AUDIO_REQUIRE_TONE(tone);
    AudioEngine engine(core::DefaultAllocator(), Headless());
    VoiceHandle const voice = engine.Play(MemoryClip(tone, 1, 48000), Params());
    // The voice must last for 0.45 s of its 0.5 s and be gone by 0.55 s, which catches both an
    // early and a late release.
    Pump(engine, 0.45);
    EXPECT_TRUE(engine.IsValidHandle(voice));
    Pump(engine, 0.1);
    EXPECT_FALSE(engine.IsValidHandle(voice));
    EXPECT_EQ(engine.ActiveVoiceCount(), 0u);
    // A stale handle is ignored by every operation, also when its slot plays again.
    VoiceHandle const next = engine.Play(MemoryClip(tone, 1, 48000), Params());
    // The checks below mean something only if the slot is shared: the old handle then differs from
    // the new one by its generation alone.
    ASSERT_EQ(next.slot, voice.slot);
    engine.Stop(voice);
    engine.SetPaused(voice, true);
    engine.Stop(VoiceHandle{});
    EXPECT_TRUE(engine.IsPlaying(next));
    VoiceStatus status;
    // The slot is live and only the generation is one behind, so this passes only if the
    // generation is compared.
    EXPECT_FALSE(engine.GetVoiceStatus(VoiceHandle{next.slot, next.generation - 1}, status));
    // The slot number lies far outside the slot array, so it has to be checked against the size
    // before it is used as an index.
    EXPECT_FALSE(engine.IsValidHandle(VoiceHandle{0xFFFFFFFFu, 7}));
}

TEST_F(AudioVoices, TheDistanceLowPassHalfwayBetweenItsDistances)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params();
    params.spatial = true;
    params.distanceLowpassHz = 2000.0f;
    params.minDistance = 1.0f;
    params.maxDistance = 11.0f;
    // The voice is 6 away from the listener, and (6 - 1) / (11 - 1) = 0.5 puts it exactly halfway
    // between the two distances.
    params.position = core::Float3(0.0f, 6.0f, 0.0f);
    VoiceHandle const voice = engine.Play(m_clip, params);
    // An update of zero seconds brings the cutoff up to date without moving any voice forward in
    // time.
    engine.Update(0.0f);
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
    float const open = 20000.0f; // min(48000 x 0.45, 20000)
    // Worked out: 20000 + (2000 - 20000) x 0.5 = 11000 Hz.
    EXPECT_FLOAT_EQ(status.lowpassCutoffHz, open + (2000.0f - open) * 0.5f);

    // Closer than the minimum distance, the fraction must stop at 0. Unclamped it would be (0.5 -
    // 1) / 10 = -0.05, which gives a cutoff of 20900 Hz, above the open value.
    params.position = core::Float3(0.0f, 0.5f, 0.0f);
    params.dedupe = false;
    VoiceHandle const near = engine.Play(m_clip, params);
    params.spatial = false;
    VoiceHandle const flat = engine.Play(m_clip, params);
    engine.Update(0.0f);
    ASSERT_TRUE(engine.GetVoiceStatus(near, status));
    EXPECT_FLOAT_EQ(status.lowpassCutoffHz, open);
    ASSERT_TRUE(engine.GetVoiceStatus(flat, status));
    EXPECT_EQ(status.lowpassCutoffHz, 0.0f) << "2-D voices get no low-pass";
}

TEST_F(AudioVoices, AnUnknownCustomBusWarnsOnceAndPlaysOnTheFixedBus)
{
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params(AudioBus::UI);
    params.busName = core::String(u8"Foo");
    // The second play has to go through bus routing as well. If it were answered by deduplication,
    // a single warning would prove nothing.
    params.dedupe = false;
    VoiceHandle const first = engine.Play(m_clip, params);
    VoiceHandle const second = engine.Play(m_clip, params);
    EXPECT_TRUE(engine.IsPlaying(first));
    EXPECT_TRUE(engine.IsPlaying(second));
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              std::vector<std::string>{"play addressed unknown custom bus 'Foo' - using the fixed bus (warned once)"});
    VoiceStatus status;
    ASSERT_TRUE(engine.GetVoiceStatus(first, status));
    EXPECT_EQ(status.bus, AudioBus::UI);
    // The requested name is not kept in the status, so an empty name tells a caller that the voice
    // runs on a fixed bus.
    EXPECT_TRUE(status.busName.IsEmpty());
}

TEST_F(AudioVoices, NonFiniteNumbersOfAPlayTakeTheirDefaults)
{
    struct Row
    {
        char const* field;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*spoil)(AudioPlayParams&);
    };
    Row const rows[] = {
        {"volume", [](AudioPlayParams& p) { p.volume = kNaN; }},
        {"pitch", [](AudioPlayParams& p) { p.pitch = kInfinity; }},
        {"pan", [](AudioPlayParams& p) { p.pan = kNaN; }},
        {"position", [](AudioPlayParams& p) { p.position = core::Float3(kNaN, 0.0f, 0.0f); }},
        {"velocity", [](AudioPlayParams& p) { p.velocity = core::Float3(0.0f, -kInfinity, 0.0f); }},
        {"min distance", [](AudioPlayParams& p) { p.minDistance = kNaN; }},
        {"max distance", [](AudioPlayParams& p) { p.maxDistance = kNaN; }},
        {"low-pass cutoff", [](AudioPlayParams& p) { p.distanceLowpassHz = kNaN; }},
        {"rolloff and doppler", [](AudioPlayParams& p) { p.rolloff = p.dopplerFactor = kNaN; }},
        {"cone", [](AudioPlayParams& p) { p.coneInnerAngleDegrees = p.coneOuterGain = kNaN; }},
    };
    // Each field is spoiled for 2-D and 3-D plays alike, since distance, cone and doppler values
    // matter only to spatial voices but must do no harm to flat ones.
    for (bool spatial : {false, true})
        for (Row const& row : rows)
        {
            AudioEngine engine(core::DefaultAllocator(), Headless());
            AudioPlayParams params = Params();
            params.spatial = spatial;
            params.position = core::Float3(0.0f, 0.0f, 2.0f);
            row.spoil(params);
            VoiceHandle const voice = engine.Play(m_clip, params);
            ASSERT_TRUE(engine.IsPlaying(voice)) << row.field;
            // The update mixes a block, which leaves samples in the scratch buffer for the loop
            // below.
            engine.Update(0.05f);
            VoiceStatus status;
            ASSERT_TRUE(engine.GetVoiceStatus(voice, status)) << row.field;
            EXPECT_TRUE(std::isfinite(status.volume) && std::isfinite(status.pitch) &&
                        std::isfinite(status.position.x) && std::isfinite(status.lowpassCutoffHz))
                << row.field;
            float loudest = 0.0f;
            // A NaN anywhere in a voice's gain or filter spreads into the mix, so the samples
            // themselves are checked and not only the reported status.
            for (float sample : engine.Implementation()->scratch)
            {
                ASSERT_TRUE(std::isfinite(sample)) << row.field << (spatial ? " 3-D" : " 2-D");
                loudest = std::fabs(sample) > loudest ? std::fabs(sample) : loudest;
            }
            // Silence is finite too, so without this check a voice muted by its bad field would
            // pass.
            EXPECT_GT(loudest, 0.0f) << row.field << ": the tone must still be heard";
        }
}

} // namespace
} // namespace foundation::audio
