// Where and how loud voices come out of the headless mix: the level of a
// sine tone, measured per channel with a one-bin DFT, against the distance
// and cone formulas the audio library documents, its stereo panning, the
// response of second-order Butterworth filters, the product of the volumes
// down the bus tree and their sums, fades and mute swings; the pitch of a
// tone, counted by its zero crossings, against the Doppler formula and
// across sample rates; and, sample by sample, delays, reverbs and loops.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::Headless;
using testing::MemoryClip;
using testing::NullPlaybackDevice;
using testing::Params;
using testing::Pump;

constexpr u32 kRate = 48000;
constexpr float kAmplitude = 0.5f;
constexpr double kPi = 3.14159265358979323846;

// A 16-bit WAV file of a sine, the same on every channel.
std::vector<std::byte> SineWav(double hz, double seconds, u32 channels = 1, u32 rate = kRate)
{
    u32 const frames = static_cast<u32>(seconds * rate);
    u32 const frameBytes = 2 * channels;
    std::vector<std::byte> bytes(44 + frames * frameBytes);
    auto put = [&](usize at, u32 value, usize size)
    {
        for (usize i = 0; i < size; ++i)
            bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    put(4, 36 + frames * frameBytes, 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * frameBytes, 4);
    put(32, frameBytes, 2);
    put(34, 16, 2);
    std::memcpy(bytes.data() + 36, "data", 4);
    put(40, frames * frameBytes, 4);
    for (u32 i = 0; i < frames; ++i)
    {
        double const value = kAmplitude * std::sin(2.0 * kPi * hz * i / rate);
        for (u32 channel = 0; channel < channels; ++channel)
            put(44 + i * frameBytes + channel * 2,
                static_cast<u32>(static_cast<std::int16_t>(std::lround(value * 32767.0))) & 0xFFFF, 2);
    }
    return bytes;
}

struct Levels
{
    double left;
    double right;
};

// Reads the mix straight from the library (the engine clock stays), skips
// the gain smoothing, and answers each channel's amplitude at `hz`.
std::vector<float> Capture(AudioEngine& engine, u32 frames)
{
    std::vector<float> mix(frames * 2);
    ma_uint64 read = 0;
    ma_engine_read_pcm_frames(&engine.Implementation()->engine, mix.data(), frames, &read);
    EXPECT_EQ(read, frames);
    return mix;
}

Levels Measure(AudioEngine& engine, double hz)
{
    constexpr u32 kSettle = 2048;
    constexpr u32 kFrames = 4800; // whole periods of 440, 1000, 2000 and 4000 Hz
    std::vector<float> const mix = Capture(engine, kSettle + kFrames);
    double amplitude[2] = {};
    for (u32 channel = 0; channel < 2; ++channel)
    {
        double re = 0.0;
        double im = 0.0;
        for (u32 i = 0; i < kFrames; ++i)
        {
            double const x = mix[(kSettle + i) * 2 + channel];
            re += x * std::cos(2.0 * kPi * hz * i / kRate);
            im -= x * std::sin(2.0 * kPi * hz * i / kRate);
        }
        amplitude[channel] = 2.0 * std::sqrt(re * re + im * im) / kFrames;
    }
    return {amplitude[0], amplitude[1]};
}

// The library's stereo panning as its header documents it: each speaker's
// direction (a stereo listener's speakers face straight down -x and +x)
// dotted with the direction of the source from the listener, mapped from
// [-1, 1] to [0, 1], never below 0.2.
double PanGain(double dot)
{
    double const gain = (dot + 1.0) * 0.5;
    return gain > 0.2 ? gain : 0.2;
}

constexpr double kHalfSqrt2 = 0.70710678;

Levels Panned(core::Float3 relative)
{
    double const length = std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
    double const x = relative.x / length;
    return {PanGain(-x), PanGain(x)};
}

class AudioPlacement : public ::testing::Test
{
protected:
    core::RefPtr<AudioClip> Tone(double hz) { return MemoryClip(SineWav(hz, 1.0), 1, kRate); }

    static AudioPlayParams Placed(core::Float3 position)
    {
        AudioPlayParams params = Params();
        params.spatial = true;
        params.loop = true;
        params.dedupe = false;
        params.distanceLowpassHz = 0.0f;
        params.position = position;
        return params;
    }
};

// The clamped distance models: inverse min / (min + rolloff (d - min)),
// linear 1 - rolloff (d - min) / (max - min), exponential (d / min)^-rolloff,
// d clamped to [min, max].
TEST_F(AudioPlacement, DistanceModelsFollowTheClampedFormulas)
{
    struct Row
    {
        AudioAttenuationModel model;
        float minDistance;
        float maxDistance;
        float rolloff;
        float distance;
        double gain;
    };
    Row const rows[] = {
        {AudioAttenuationModel::Inverse, 1.0f, 100.0f, 1.0f, 4.0f, 0.25},
        {AudioAttenuationModel::Inverse, 2.0f, 10.0f, 2.0f, 40.0f, 2.0 / 18.0},
        {AudioAttenuationModel::Inverse, 2.0f, 10.0f, 1.0f, 0.5f, 1.0},
        {AudioAttenuationModel::Linear, 1.0f, 11.0f, 1.0f, 6.0f, 0.5},
        {AudioAttenuationModel::Linear, 1.0f, 11.0f, 0.5f, 30.0f, 0.5},
        {AudioAttenuationModel::Exponential, 1.0f, 100.0f, 2.0f, 4.0f, 1.0 / 16.0},
        {AudioAttenuationModel::Exponential, 2.0f, 8.0f, 1.0f, 50.0f, 0.25},
        {AudioAttenuationModel(9), 1.0f, 100.0f, 1.0f, 5.0f, 0.2},
    };
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Placed({0.0f, 0.0f, -row.distance});
        params.attenuationModel = row.model;
        params.minDistance = row.minDistance;
        params.maxDistance = row.maxDistance;
        params.rolloff = row.rolloff;
        ASSERT_TRUE(engine.Play(clip, params).IsValid());
        Levels const levels = Measure(engine, 440.0);
        double const front = kAmplitude * PanGain(0.0);
        EXPECT_NEAR(levels.left, front * row.gain, 2e-3) << "model " << int(row.model) << " at " << row.distance;
        EXPECT_NEAR(levels.right, front * row.gain, 2e-3) << "model " << int(row.model) << " at " << row.distance;
    }

    // Without a model nothing is attenuated or panned.
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Placed({30.0f, 0.0f, 0.0f});
    params.attenuationModel = AudioAttenuationModel::None;
    ASSERT_TRUE(engine.Play(clip, params).IsValid());
    Levels const levels = Measure(engine, 440.0);
    EXPECT_NEAR(levels.left, kAmplitude, 2e-3);
    EXPECT_NEAR(levels.right, kAmplitude, 2e-3);
}

// Left, right, front and behind as the listener stands and turns.
TEST_F(AudioPlacement, PanningFollowsTheListenersPlaceAndOrientation)
{
    struct Row
    {
        char const* name;
        core::Float3 listener;
        core::Float3 forward;
        core::Float3 up;
        core::Float3 source;
        core::Float3 relative; // where the source is for the listener: x right, z behind
    };
    Row const rows[] = {
        {"left", {}, {0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, {-1, 0, 0}},
        {"right", {}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},
        {"front", {}, {0, 0, -1}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}},
        {"behind", {}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}},
        {"front right", {}, {0, 0, -1}, {0, 1, 0}, {0.6f, 0, -0.8f}, {0.6f, 0, -0.8f}},
        {"listener facing +x", {}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        {"listener facing +z", {}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}},
        {"listener moved", {10, 0, 5}, {0, 0, -1}, {0, 1, 0}, {9, 0, 5}, {-1, 0, 0}},
        {"listener upside down", {}, {0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}},
        {"above", {}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
        {"above left", {}, {0, 0, -1}, {0, 1, 0}, {-0.6f, 0.8f, 0}, {-0.6f, 0.8f, 0}},
        {"below behind right", {}, {0, 0, -1}, {0, 1, 0}, {0.48f, -0.6f, 0.64f}, {0.48f, -0.6f, 0.64f}},
    };
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        engine.SetListenerTransform(row.listener, row.forward, row.up, {});
        ASSERT_TRUE(engine.Play(clip, Placed(row.source)).IsValid());
        Levels const levels = Measure(engine, 440.0);
        Levels const expected = Panned(row.relative);
        EXPECT_NEAR(levels.left, kAmplitude * expected.left, 2e-3) << row.name;
        EXPECT_NEAR(levels.right, kAmplitude * expected.right, 2e-3) << row.name;
    }
}

// Each voice is heard from the closest enabled listener.
TEST_F(AudioPlacement, SeveralListenersHearFromTheClosestEnabledOne)
{
    AudioEngineSettings settings = Headless();
    settings.listenerCount = 2;
    AudioEngine engine(core::DefaultAllocator(), settings);
    ASSERT_EQ(engine.ListenerCount(), 2u);
    engine.SetListenerTransformIndexed(1, {100, 0, 0}, {0, 0, -1}, {0, 1, 0}, {});
    ASSERT_TRUE(engine.Play(Tone(440.0), Placed({100, 0, -4})).IsValid());
    Levels const near = Measure(engine, 440.0);
    double const front = kAmplitude * PanGain(0.0) * 0.25;
    EXPECT_NEAR(near.left, front, 2e-3);
    EXPECT_NEAR(near.right, front, 2e-3);

    engine.SetListenerEnabled(1, false);
    Levels const far = Measure(engine, 440.0);
    double const distance = std::sqrt(100.0 * 100.0 + 16.0);
    Levels const side = Panned({100, 0, -4});
    EXPECT_NEAR(far.left, kAmplitude * side.left / distance, 2e-4);
    EXPECT_NEAR(far.right, kAmplitude * side.right / distance, 2e-4);
}

// The source faces -z: the library's cone is full inside the inner half
// angle, the outer gain outside the outer one, and linear in the cosine
// between.
TEST_F(AudioPlacement, ConeAttenuatesByTheAngleToTheListener)
{
    struct Row
    {
        core::Float3 source;
        double gain;
    };
    // Between the half angles the gain runs from 1 at cos 45 to the outer
    // gain at cos 90 = 0.
    double const c60 = 0.5;
    double const c45 = kHalfSqrt2;
    Row const rows[] = {
        {{0, 0, 2}, 1.0},                               // listener straight ahead of the source
        {{0, 0, -2}, 0.25},                             // listener straight behind it
        {{2, 0, 0}, 0.25},                              // at 90 degrees: the outer edge
        {{-1.7320508f, 0, 1}, 0.25 + 0.75 * c60 / c45}, // at 60 degrees
    };
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Placed(row.source);
        params.minDistance = 10.0f;
        params.coneInnerAngleDegrees = 90.0f;
        params.coneOuterAngleDegrees = 180.0f;
        params.coneOuterGain = 0.25f;
        ASSERT_TRUE(engine.Play(clip, params).IsValid());
        Levels const levels = Measure(engine, 440.0);
        Levels const pan = Panned(row.source);
        EXPECT_NEAR(levels.left, kAmplitude * pan.left * row.gain, 2e-3) << row.source.x << "," << row.source.z;
        EXPECT_NEAR(levels.right, kAmplitude * pan.right * row.gain, 2e-3) << row.source.x << "," << row.source.z;
    }
}

// The distance low-pass: cutoff = open + (far - open) t with t the clamped
// place of the distance between min and max, and a second-order Butterworth
// response |H|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^4).
TEST_F(AudioPlacement, DistanceLowPassHasTheButterworthResponseAtTheStatedCutoff)
{
    struct Row
    {
        float distance;
        double hz;
    };
    Row const rows[] = {{11.0f, 1000.0}, {30.0f, 2000.0}, {6.0f, 4000.0}, {8.5f, 2000.0}, {0.2f, 4000.0}};
    double const open = 20000.0; // min(0.45 fs, 20 kHz)
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Placed({0, 0, -row.distance});
        params.attenuationModel = AudioAttenuationModel::None;
        params.distanceLowpassHz = 1000.0f;
        params.minDistance = 1.0f;
        params.maxDistance = 11.0f;
        VoiceHandle const voice = engine.Play(Tone(row.hz), params);
        ASSERT_TRUE(voice.IsValid());
        engine.Update(0.01f);
        double t = (row.distance - 1.0) / 10.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        double const cutoff = open + (1000.0 - open) * t;
        VoiceStatus status;
        ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
        EXPECT_NEAR(status.lowpassCutoffHz, cutoff, cutoff * 1e-4) << row.distance;
        double const ratio = std::tan(kPi * row.hz / kRate) / std::tan(kPi * cutoff / kRate);
        double const response = 1.0 / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
        Levels const levels = Measure(engine, row.hz);
        EXPECT_NEAR(levels.left, kAmplitude * response, 2e-3) << row.distance << " m, " << row.hz << " Hz";
        EXPECT_NEAR(levels.right, kAmplitude * response, 2e-3) << row.distance << " m, " << row.hz << " Hz";
    }
}

// On a device the mix runs on the device's thread while the main thread
// moves the voice; every frame's cutoff is still the stated one. Only the
// mix itself may change the filter it runs: coefficients rewritten from the
// main thread in the middle of a block mix two filters' halves.
TEST_F(AudioPlacement, DistanceLowPassFollowsAVoiceMovedWhileADeviceMixes)
{
    NullPlaybackDevice const device;
    AudioEngineSettings settings;
    settings.voiceCount = 4;
    settings.streamingVoiceCount = 1;
    AudioEngine engine(core::DefaultAllocator(), settings);
    ASSERT_FALSE(engine.IsHeadless()) << "the null output did not open";
    double const rate = engine.Implementation()->SampleRate();
    double const open = 0.45 * rate < 20000.0 ? 0.45 * rate : 20000.0;

    AudioPlayParams params = Placed({0, 0, -1});
    params.distanceLowpassHz = 1000.0f;
    params.minDistance = 1.0f;
    params.maxDistance = 11.0f;
    VoiceHandle const voice = engine.Play(Tone(440.0), params);
    ASSERT_TRUE(voice.IsValid());
    constexpr int kFrames = 60;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Out from the near end to past the far one, and back in.
        float const distance = frame < 40 ? 1.0f + 12.0f * frame / 39.0f : 13.0f - 12.0f * (frame - 39) / 20.0f;
        engine.SetVoicePosition(voice, {0, 0, -distance}, {});
        engine.Update(1.0f / 60.0f);
        // The device's thread mixes between the frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        double t = (distance - 1.0) / 10.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        double const cutoff = open + (1000.0 - open) * t;
        VoiceStatus status;
        ASSERT_TRUE(engine.GetVoiceStatus(voice, status));
        EXPECT_NEAR(status.lowpassCutoffHz, cutoff, cutoff * 0.011) << "frame " << frame << ", " << distance << " m";
    }
}

AudioNamedBus NamedBus(char const* name, char const* parent, float volume)
{
    AudioNamedBus bus;
    bus.name = core::String(reinterpret_cast<char8_t const*>(name));
    bus.parent = core::String(reinterpret_cast<char8_t const*>(parent));
    bus.settings.volume = volume;
    return bus;
}

// A centred 2-D voice comes out at its amplitude times every linear gain on
// its way down: voice, run, custom buses and their run gains, the fixed bus
// and Master; any mute on the way silences it, and unmuting brings back the
// same level.
TEST_F(AudioPlacement, VolumesMultiplyDownTheBusTreeAndMutesSilence)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioBusLayout layout;
    layout.customBuses.PushBack(NamedBus("Parent", "Music", 0.5f));
    layout.customBuses.PushBack(NamedBus("Child", "Parent", 0.8f));
    engine.ApplyBusLayout(layout);
    u64 const run = engine.CreateRunGroup();
    engine.SetMasterVolume(0.9f);
    engine.SetBusVolume(AudioBus::Master, 0.5f);
    engine.SetBusVolume(AudioBus::Music, 0.5f);
    engine.SetRunGroupVolume(run, 0.8f);
    engine.SetRunBusVolume(run, AudioBus::Master, 0.75f);
    engine.SetRunBusVolume(run, AudioBus::Music, 0.5f);
    engine.SetRunNamedBusVolume(run, u8"Parent", 0.5f);
    engine.SetRunNamedBusVolume(run, u8"Child", 0.9f);
    AudioPlayParams params = Params(AudioBus::Music);
    params.busName = core::String(u8"Child");
    params.runGroup = run;
    params.volume = 0.5f;
    params.loop = true;
    ASSERT_TRUE(engine.Play(Tone(440.0), params).IsValid());
    double const full = kAmplitude * 0.5 * 0.9 * 0.5 * 0.8 * 0.5 * 0.5 * 0.5 * 0.5 * 0.8 * 0.75 * 0.9;
    Levels const levels = Measure(engine, 440.0);
    EXPECT_NEAR(levels.left, full, 1e-4);
    EXPECT_NEAR(levels.right, full, 1e-4);

    struct Mute
    {
        char const* name;
        void (*set)(AudioEngine&, u64, bool);
    };
    Mute const mutes[] = {
        {"Master", [](AudioEngine& e, u64, bool m) { e.SetBusMuted(AudioBus::Master, m); }},
        {"Music", [](AudioEngine& e, u64, bool m) { e.SetBusMuted(AudioBus::Music, m); }},
        {"Parent", [](AudioEngine& e, u64, bool m) { e.SetNamedBusMuted(u8"Parent", m); }},
        {"Child", [](AudioEngine& e, u64, bool m) { e.SetNamedBusMuted(u8"Child", m); }},
        {"run Master", [](AudioEngine& e, u64 r, bool m) { e.SetRunBusMuted(r, AudioBus::Master, m); }},
        {"run Music", [](AudioEngine& e, u64 r, bool m) { e.SetRunBusMuted(r, AudioBus::Music, m); }},
        {"run Parent", [](AudioEngine& e, u64 r, bool m) { e.SetRunNamedBusMuted(r, u8"Parent", m); }},
    };
    for (Mute const& mute : mutes)
    {
        mute.set(engine, run, true);
        Levels const muted = Measure(engine, 440.0);
        EXPECT_LT(muted.left + muted.right, 1e-5) << mute.name;
        mute.set(engine, run, false);
        Levels const back = Measure(engine, 440.0);
        EXPECT_NEAR(back.left, full, 1e-4) << mute.name;
    }
}

// A volume ramp, a run's mute swing, a music fade-in and a stop fade have
// reached their level when their time is up.
TEST_F(AudioPlacement, FadesReachTheirLevelAtTheirEndTime)
{
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioPlayParams params = Params();
    params.loop = true;
    params.dedupe = false;
    VoiceHandle const voice = engine.Play(clip, params);
    engine.SetVoiceVolume(voice, 0.2f, 0.5f);
    Pump(engine, 0.25);
    EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * 0.6, 1e-3) << "half way: smoothstep 0.5";
    Pump(engine, 0.25);
    EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * 0.2, 1e-3);

    u64 const run = engine.CreateRunGroup();
    params.runGroup = run;
    engine.Stop(voice);
    VoiceHandle const inRun = engine.Play(clip, params);
    Pump(engine, 0.05);
    engine.SetRunGroupMuted(run, true);
    engine.Update(0.05f);
    EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * 0.5, 2e-3);
    engine.Update(0.05f);
    EXPECT_LT(Measure(engine, 440.0).left, 1e-5);
    engine.SetRunGroupMuted(run, false);
    engine.Update(0.1f);
    EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude, 1e-3);
    engine.Stop(inRun, 0.2f);
    Pump(engine, 0.2);
    EXPECT_LT(Measure(engine, 440.0).left, 1e-5);
    engine.Update(0.01f);
    EXPECT_FALSE(engine.IsValidHandle(inRun));

    VoiceHandle const music = engine.PlayMusic(clip, 0.2f, 0.5f, 0);
    Pump(engine, 0.2);
    EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * 0.5, 1e-3);
    engine.StopMusic(0.3f, 0);
    Pump(engine, 0.3);
    EXPECT_LT(Measure(engine, 440.0).left, 1e-5);
    engine.Update(0.01f);
    EXPECT_FALSE(engine.IsValidHandle(music));
}

// Pausing holds the play cursor within the pause fade, for a voice and for
// a paused scene, and resuming goes on from there at full level.
TEST_F(AudioPlacement, PauseAndResumeKeepThePlayPosition)
{
    AudioEngine engine(core::DefaultAllocator(), Headless());
    u64 const scene = engine.CreateSceneGroup(0);
    AudioPlayParams params = Params();
    params.loop = true;
    params.dedupe = false;
    VoiceHandle const voice = engine.Play(MemoryClip(SineWav(440.0, 2.0), 1, kRate), params);
    params.sceneGroup = scene;
    VoiceHandle const inScene = engine.Play(MemoryClip(SineWav(440.0, 2.0), 1, kRate), params);
    auto cursor = [&](VoiceHandle handle)
    {
        VoiceStatus status;
        EXPECT_TRUE(engine.GetVoiceStatus(handle, status));
        return status.cursorSeconds;
    };
    Pump(engine, 0.3);
    engine.SetPaused(voice, true);
    engine.SetSceneGroupPaused(scene, true);
    Pump(engine, 0.5);
    EXPECT_NEAR(cursor(voice), 0.305, 0.006);
    EXPECT_NEAR(cursor(inScene), 0.305, 0.006);
    engine.SetPaused(voice, false);
    engine.SetSceneGroupPaused(scene, false);
    Pump(engine, 0.2);
    EXPECT_NEAR(cursor(voice), 0.505, 0.006);
    EXPECT_NEAR(cursor(inScene), 0.505, 0.006);
    EXPECT_NEAR(Measure(engine, 440.0).left, 2.0 * kAmplitude, 0.05) << "two voices in step";
}

// The mix as a device pulls it: `readFrames` at a time, with a frame's
// update (which pumps nothing) after each read; answered as the RMS of each
// 1 ms window of the left channel.
std::vector<double> WindowLevels(AudioEngine& engine, u32 readFrames, u32 windows)
{
    constexpr u32 kWindow = kRate / 1000;
    std::vector<float> mix;
    while (mix.size() < usize(windows) * kWindow * 2)
    {
        std::vector<float> const read = Capture(engine, readFrames);
        mix.insert(mix.end(), read.begin(), read.end());
        engine.Update(0.0f);
    }
    std::vector<double> levels(windows);
    for (u32 window = 0; window < windows; ++window)
    {
        double energy = 0.0;
        for (u32 i = window * kWindow; i < (window + 1) * kWindow; ++i)
            energy += double(mix[i * 2]) * mix[i * 2];
        levels[window] = std::sqrt(energy / kWindow);
    }
    return levels;
}

// The RMS of a full-scale sine of whole periods per window under a linear
// ramp over `fadeFrames` from the window's start: down from 1 to 0, or up.
double RampLevel(u32 window, u32 fadeFrames, bool down)
{
    constexpr u32 kWindow = kRate / 1000;
    double sum = 0.0;
    for (u32 i = window * kWindow; i < (window + 1) * kWindow; ++i)
    {
        double const t = i < fadeFrames ? double(i) / fadeFrames : 1.0;
        double const gain = down ? 1.0 - t : t;
        sum += gain * gain;
    }
    return kAmplitude / std::sqrt(2.0) * std::sqrt(sum / kWindow);
}

// The largest distance of the levels from the ramp, with both envelopes
// spelt out when it is over the tolerance.
::testing::AssertionResult FollowsRamp(std::vector<double> const& levels, u32 fadeFrames, bool down)
{
    double worst = 0.0;
    std::string measured;
    std::string expected;
    for (u32 window = 0; window < levels.size(); ++window)
    {
        double const ramp = RampLevel(window, fadeFrames, down);
        worst = std::fmax(worst, std::fabs(levels[window] - ramp));
        measured += " " + std::to_string(levels[window]).substr(0, 5);
        expected += " " + std::to_string(ramp).substr(0, 5);
    }
    if (worst < 5e-3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "off the ramp by " << worst << "\n  measured:" << measured
                                         << "\n  expected:" << expected;
}

// Stops, pauses, paused scenes and runs and a taken voice fade linearly to silence
// over their fade, and resumes fade back in, however many frames a device
// pulls at a time: the read that holds the end of a fade is heard too.
TEST_F(AudioPlacement, FadesAreHeardWholeWhateverTheReadSize)
{
    enum class Event
    {
        Stop,
        LongerStop,
        Pause,
        ScenePause,
        RunPause,
        Taken,
    };
    struct Row
    {
        char const* name;
        Event event;
        u32 fadeFrames;
    };
    Row const rows[] = {
        {"stop", Event::Stop, 480},
        {"stop over 25 ms", Event::LongerStop, 1200},
        {"pause", Event::Pause, 480},
        {"scene paused", Event::ScenePause, 480},
        {"run paused", Event::RunPause, 480},
        {"taken by a new voice", Event::Taken, 1440},
    };
    constexpr u32 kWindows = 40;
    core::RefPtr<AudioClip> const clip = Tone(1000.0); // one period per window
    for (u32 const readFrames : {256u, 480u, 1024u, 4096u})
    {
        for (Row const& row : rows)
        {
            AudioEngine engine(core::DefaultAllocator(), Headless(1, 1));
            u64 const run = engine.CreateRunGroup();
            u64 const scene = engine.CreateSceneGroup(run);
            AudioPlayParams params = Params();
            params.loop = true;
            params.dedupe = false;
            params.sceneGroup = scene;
            VoiceHandle const voice = engine.Play(clip, params);
            ASSERT_TRUE(voice.IsValid());
            Pump(engine, 0.1);
            switch (row.event)
            {
            case Event::Stop:
                engine.Stop(voice);
                break;
            case Event::LongerStop:
                engine.Stop(voice, 0.025f);
                break;
            case Event::Pause:
                engine.SetPaused(voice, true);
                break;
            case Event::ScenePause:
                engine.SetSceneGroupPaused(scene, true);
                break;
            case Event::RunPause:
                engine.SetRunGroupPaused(run, true);
                break;
            case Event::Taken:
                params.volume = 0.0f;
                ASSERT_TRUE(engine.Play(clip, params).IsValid());
                break;
            }
            EXPECT_TRUE(FollowsRamp(WindowLevels(engine, readFrames, kWindows), row.fadeFrames, true))
                << row.name << ", reads of " << readFrames;
            switch (row.event)
            {
            case Event::Stop:
            case Event::LongerStop:
                EXPECT_FALSE(engine.IsValidHandle(voice)) << row.name << ", reads of " << readFrames;
                continue;
            case Event::Taken:
                EXPECT_EQ(engine.DyingVoiceCount(), 0u) << row.name << ", reads of " << readFrames;
                continue;
            case Event::Pause:
                engine.SetPaused(voice, false);
                break;
            case Event::ScenePause:
                engine.SetSceneGroupPaused(scene, false);
                break;
            case Event::RunPause:
                engine.SetRunGroupPaused(run, false);
                break;
            }
            EXPECT_TRUE(FollowsRamp(WindowLevels(engine, readFrames, kWindows), row.fadeFrames, false))
                << row.name << " resumed, reads of " << readFrames;
        }
    }
}

// A 2-D voice's pan is a balance: the far side is turned down by the pan,
// the near side kept, and pans beyond the ends are the ends.
TEST_F(AudioPlacement, FlatPanIsABalance)
{
    struct Row
    {
        float pan;
        double left;
        double right;
    };
    Row const rows[] = {{-1.0f, 1.0, 0.0}, {-0.5f, 1.0, 0.5}, {0.0f, 1.0, 1.0}, {0.75f, 0.25, 1.0}, {3.0f, 0.0, 1.0}};
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.loop = true;
        params.pan = row.pan;
        VoiceHandle const voice = engine.Play(clip, params);
        Levels const played = Measure(engine, 440.0);
        EXPECT_NEAR(played.left, kAmplitude * row.left, 1e-3) << row.pan;
        EXPECT_NEAR(played.right, kAmplitude * row.right, 1e-3) << row.pan;
        engine.SetVoicePan(voice, -row.pan);
        Levels const mirrored = Measure(engine, 440.0);
        EXPECT_NEAR(mirrored.left, kAmplitude * row.right, 1e-3) << -row.pan;
        EXPECT_NEAR(mirrored.right, kAmplitude * row.left, 1e-3) << -row.pan;
    }
}

// A stereo clip placed in 3-D plays its mono average from the place: as
// loud as the mono clip of the same tone, panned the same.
TEST_F(AudioPlacement, StereoClipPlacedIn3DSoundsAsItsMonoAverage)
{
    for (core::Float3 const place : {core::Float3{0, 0, -3}, core::Float3{-2, 0, 0}})
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        ASSERT_TRUE(engine.Play(MemoryClip(SineWav(440.0, 1.0, 2), 2, kRate), Placed(place)).IsValid());
        Levels const levels = Measure(engine, 440.0);
        double const distance = std::sqrt(place.x * place.x + place.z * place.z);
        Levels const pan = Panned(place);
        EXPECT_NEAR(levels.left, kAmplitude * pan.left / distance, 2e-3) << place.x;
        EXPECT_NEAR(levels.right, kAmplitude * pan.right / distance, 2e-3) << place.x;
    }
}

// The send level scales what reaches the scene's send reverb: the wet part
// of the mix (the mix less the same voice played dry) at send 0.5 is half
// the wet part at send 1, sample by sample.
TEST_F(AudioPlacement, ReverbSendLevelScalesTheWetSignal)
{
    core::RefPtr<AudioClip> const clip = Tone(440.0);
    auto mixAt = [&](float send)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.sceneGroup = engine.CreateSceneGroup(0);
        params.reverbSend = send;
        params.loop = true;
        EXPECT_TRUE(engine.Play(clip, params).IsValid());
        return Capture(engine, 24000);
    };
    std::vector<float> const dry = mixAt(0.0f);
    std::vector<float> const full = mixAt(1.0f);
    std::vector<float> const half = mixAt(0.5f);
    double wetEnergy = 0.0;
    double error = 0.0;
    for (usize i = 0; i < dry.size(); ++i)
    {
        double const wet = full[i] - dry[i];
        wetEnergy += wet * wet;
        double const off = (half[i] - dry[i]) - 0.5 * wet;
        error += off * off;
    }
    EXPECT_GT(wetEnergy, 1.0) << "the send must reach the reverb";
    EXPECT_LT(error, wetEnergy * 1e-8);
}

// A bus chain's low-pass and high-pass are second-order Butterworth filters
// at their cutoff, |H|^2 = 1 / (1 + r^4) and r^4 / (1 + r^4) with
// r = tan(pi f / fs) / tan(pi fc / fs), and the filters of a chain multiply.
TEST_F(AudioPlacement, BusEffectChainsHaveTheButterworthResponseOfTheirFilters)
{
    struct Filter
    {
        AudioBusEffectKind kind;
        float cutoff;
    };
    struct Row
    {
        char const* where; // "Effects", "Master" or a custom bus under Music
        std::vector<Filter> filters;
        double hz;
    };
    Row const rows[] = {
        {"Effects", {{AudioBusEffectKind::LowPass, 1000.0f}}, 1000.0},
        {"Effects", {{AudioBusEffectKind::LowPass, 1000.0f}}, 2000.0},
        {"Effects", {{AudioBusEffectKind::HighPass, 1000.0f}}, 440.0},
        {"Effects", {{AudioBusEffectKind::HighPass, 1000.0f}}, 4000.0},
        {"Master", {{AudioBusEffectKind::LowPass, 2000.0f}}, 4000.0},
        {"Master", {{AudioBusEffectKind::HighPass, 440.0f}}, 440.0},
        {"Custom", {{AudioBusEffectKind::LowPass, 4000.0f}, {AudioBusEffectKind::HighPass, 1000.0f}}, 2000.0},
        {"Custom", {{AudioBusEffectKind::HighPass, 2000.0f}}, 1000.0},
        {"Custom", {{AudioBusEffectKind::LowPass, 0.0f}}, 440.0},
    };
    for (Row const& row : rows)
    {
        std::string const where = row.where;
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioBusLayout layout;
        AudioBusSettings* settings = where == "Master" ? &layout.buses[0] : &layout.buses[1];
        if (where == "Custom")
        {
            layout.customBuses.PushBack(NamedBus("Filtered", "Music", 1.0f));
            settings = &layout.customBuses[0].settings;
        }
        double response = 1.0;
        for (Filter const& filter : row.filters)
        {
            AudioBusEffectDesc effect;
            effect.kind = static_cast<u8>(filter.kind);
            effect.frequencyHz = filter.cutoff;
            settings->effects.PushBack(effect);
            double const cutoff = filter.cutoff < 10.0f ? 10.0 : filter.cutoff;
            double const ratio = std::tan(kPi * row.hz / kRate) / std::tan(kPi * cutoff / kRate);
            double const r4 = ratio * ratio * ratio * ratio;
            response *= std::sqrt((filter.kind == AudioBusEffectKind::LowPass ? 1.0 : r4) / (1.0 + r4));
        }
        engine.ApplyBusLayout(layout);
        AudioPlayParams params = Params(AudioBus::Effects);
        if (where == "Custom")
            params.busName = core::String(u8"Filtered");
        params.loop = true;
        ASSERT_TRUE(engine.Play(Tone(row.hz), params).IsValid());
        double const expected = kAmplitude * response;
        Levels const levels = Measure(engine, row.hz);
        EXPECT_NEAR(levels.left, expected, 1e-3 + expected * 0.01) << where << ", " << row.hz << " Hz";
        EXPECT_NEAR(levels.right, expected, 1e-3 + expected * 0.01) << where << ", " << row.hz << " Hz";
    }
}

// Voices into one bus add up: two tones are each heard at their own level
// times the bus's, and two of the same tone started together at -6 dB each
// (0.501) add to almost the full level.
TEST_F(AudioPlacement, VoicesOnOneBusAddUp)
{
    double const minus6dB = std::pow(10.0, -6.0 / 20.0);
    for (bool const custom : {false, true})
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioBusLayout layout;
        layout.customBuses.PushBack(NamedBus("Sum", "Effects", 0.5f));
        engine.ApplyBusLayout(layout);
        engine.SetBusVolume(AudioBus::Effects, custom ? 1.0f : 0.5f);
        AudioPlayParams params = Params(AudioBus::Effects);
        if (custom)
            params.busName = core::String(u8"Sum");
        params.loop = true;
        params.dedupe = false;
        params.volume = static_cast<float>(minus6dB);
        core::RefPtr<AudioClip> const low = Tone(440.0);
        ASSERT_TRUE(engine.Play(low, params).IsValid());
        ASSERT_TRUE(engine.Play(low, params).IsValid());
        params.volume = 0.25f;
        ASSERT_TRUE(engine.Play(Tone(1000.0), params).IsValid());
        Levels const at440 = Measure(engine, 440.0);
        EXPECT_NEAR(at440.left, kAmplitude * 2.0 * minus6dB * 0.5, 1e-3) << (custom ? "custom bus" : "fixed bus");
        EXPECT_NEAR(at440.right, kAmplitude * 2.0 * minus6dB * 0.5, 1e-3) << (custom ? "custom bus" : "fixed bus");
        Levels const at1000 = Measure(engine, 1000.0);
        EXPECT_NEAR(at1000.left, kAmplitude * 0.25 * 0.5, 1e-3) << (custom ? "custom bus" : "fixed bus");
    }
}

// The frequency of the left channel from its rising zero crossings,
// interpolated between samples.
double CountedHz(std::vector<float> const& mix, u32 from, u32 to)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (u32 i = from + 1; i < to; ++i)
    {
        double const a = mix[(i - 1) * 2];
        double const b = mix[i * 2];
        if (a < 0.0 && b >= 0.0)
        {
            double const at = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * static_cast<double>(kRate) / (last - first);
}

// The Doppler shift of the audio library's listener model:
// (c - f v_listener) / (c - f v_source), each velocity taken along the line
// from the source to the listener, with c = 343.3 units per second.
TEST_F(AudioPlacement, DopplerShiftsThePitchByTheVelocitiesAlongTheLine)
{
    struct Row
    {
        char const* name;
        core::Float3 source;
        core::Float3 listener;
        float factor;
        bool setLater; // velocity given by SetVoicePosition after the play
    };
    Row const rows[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, 1.0f, false},
        {"source closing", {0, 0, 20}, {0, 0, 0}, 1.0f, false},
        {"source leaving", {0, 0, -20}, {0, 0, 0}, 1.0f, false},
        {"listener closing", {0, 0, 0}, {0, 0, -10}, 1.0f, false},
        {"both closing, factor 2", {0, 0, 20}, {0, 0, -10}, 2.0f, false},
        {"source passing by", {20, 0, 0}, {0, 0, 0}, 1.0f, false},
        {"factor 0", {0, 0, 20}, {0, 0, -10}, 0.0f, false},
        {"closing, set while playing", {0, 0, 20}, {0, 0, 0}, 1.0f, true},
    };
    double const c = 343.3;
    core::Float3 const place{0, 0, -10};
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        engine.SetListenerTransform({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, row.listener);
        AudioPlayParams params = Placed(place);
        params.minDistance = 20.0f; // full level; with no distance model the library places nothing
        params.dopplerFactor = row.factor;
        params.velocity = row.setLater ? core::Float3{0, 0, 0} : row.source;
        VoiceHandle const voice = engine.Play(Tone(440.0), params);
        ASSERT_TRUE(voice.IsValid());
        if (row.setLater)
            engine.SetVoicePosition(voice, place, row.source);
        // Unit vector from the source to the listener.
        double const toListener[3] = {0.0, 0.0, 1.0};
        double const vListener = toListener[0] * row.listener.x + toListener[1] * row.listener.y + toListener[2] * row.listener.z;
        double const vSource = toListener[0] * row.source.x + toListener[1] * row.source.y + toListener[2] * row.source.z;
        double const expected = 440.0 * (c - row.factor * vListener) / (c - row.factor * vSource);
        std::vector<float> const mix = Capture(engine, 2048 + 9600);
        EXPECT_NEAR(CountedHz(mix, 2048, 2048 + 9600), expected, expected * 1e-3) << row.name;
    }
}

// A clip of another sample rate plays at its own pitch and for its own
// length, and a pitch factor scales both.
TEST_F(AudioPlacement, ClipsOfOtherRatesKeepTheirPitchAndLength)
{
    struct Row
    {
        u32 rate;
        float pitch;
        char const* streamed; // the extension of a file that sox makes, or null for a clip in memory
    };
    Row const rows[] = {{44100, 1.0f, nullptr}, {22050, 1.0f, nullptr}, {96000, 1.0f, nullptr},
                        {48000, 2.0f, nullptr}, {44100, 0.5f, nullptr}, {44100, 1.0f, "wav"},
                        {22050, 1.5f, "ogg"}, {32000, 1.0f, "flac"}};
    double const seconds = 0.5;
    for (Row const& row : rows)
    {
        std::string const label = std::to_string(row.rate) + " Hz at pitch " + std::to_string(row.pitch) +
                                  (row.streamed != nullptr ? std::string(", streamed ") + row.streamed : "");
        core::RefPtr<AudioClip> clip;
        if (row.streamed == nullptr)
            clip = MemoryClip(SineWav(440.0, seconds, 1, row.rate), 1, row.rate);
        else
        {
            std::string const& path = testing::ToneFolder::Get().Path({row.streamed, seconds, row.rate, 1});
            if (path.empty())
                GTEST_SKIP() << "sox could not make the " << row.streamed << " tone";
            clip = testing::StreamedClip(path, 1);
        }
        double const heard = seconds / row.pitch;
        double const hz = 440.0 * row.pitch;

        AudioEngine listened(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.pitch = row.pitch;
        ASSERT_TRUE(listened.Play(clip, params).IsValid()) << label;
        u32 const frames = static_cast<u32>((heard + 0.1) * kRate);
        std::vector<float> const mix = Capture(listened, frames);
        EXPECT_NEAR(CountedHz(mix, 1024, static_cast<u32>(heard * kRate) - 1024), hz, hz * 1e-3) << label;
        u32 end = 0;
        for (u32 i = 0; i < frames; ++i)
            if (std::fabs(mix[i * 2]) > 1e-3f)
                end = i + 1;
        EXPECT_NEAR(end / static_cast<double>(kRate), heard, 0.5 / hz + 1e-3) << label;

        // The engine ends the voice when the clip has played out, not before.
        AudioEngine timed(core::DefaultAllocator(), Headless());
        VoiceHandle const voice = timed.Play(clip, params);
        Pump(timed, heard - 0.02);
        EXPECT_TRUE(timed.IsValidHandle(voice)) << label;
        Pump(timed, 0.05);
        EXPECT_FALSE(timed.IsValidHandle(voice)) << label;
    }
}

// A delay effect is a feedback comb, y[n] = x[n] + decay y[n - D], and with
// no decay a plain delay, y[n] = x[n - D]: D = truncate(seconds x rate)
// frames, at least 0.001 s. Checked sample by sample against the same voice
// played without the chain.
TEST_F(AudioPlacement, DelayEffectEchoesAfterItsLength)
{
    struct Row
    {
        bool custom;
        float seconds;
        float decay;
        u32 frames;
    };
    Row const rows[] = {{false, 0.01f, 0.5f, 480}, {true, 0.0025f, 0.9f, 120}, {false, 0.01f, 0.0f, 480},
                        {true, 0.0f, 0.3f, 48}};
    core::RefPtr<AudioClip> const clip = MemoryClip(SineWav(440.0, 0.05), 1, kRate);
    auto mixOf = [&](AudioBusEffectDesc const* effect, bool custom)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioBusLayout layout;
        layout.customBuses.PushBack(NamedBus("Echo", "UI", 1.0f));
        if (effect != nullptr)
            (custom ? layout.customBuses[0].settings : layout.buses[1]).effects.PushBack(*effect);
        engine.ApplyBusLayout(layout);
        AudioPlayParams params = Params(AudioBus::Effects);
        if (custom)
            params.busName = core::String(u8"Echo");
        EXPECT_TRUE(engine.Play(clip, params).IsValid());
        return Capture(engine, 4800);
    };
    for (Row const& row : rows)
    {
        std::string const label = std::to_string(row.seconds) + " s, decay " + std::to_string(row.decay);
        std::vector<float> const dry = mixOf(nullptr, row.custom);
        AudioBusEffectDesc effect;
        effect.kind = static_cast<u8>(AudioBusEffectKind::Delay);
        effect.delaySeconds = row.seconds;
        effect.delayDecay = row.decay;
        std::vector<float> const wet = mixOf(&effect, row.custom);
        std::vector<double> expected(dry.size());
        for (usize i = 0; i < dry.size(); ++i)
        {
            usize const back = row.frames * 2;
            if (row.decay == 0.0f)
                expected[i] = i >= back ? dry[i - back] : 0.0;
            else
                expected[i] = dry[i] + (i >= back ? row.decay * expected[i - back] : 0.0);
        }
        double worst = 0.0;
        usize worstAt = 0;
        for (usize i = 0; i < dry.size(); ++i)
            if (std::fabs(wet[i] - expected[i]) > worst)
            {
                worst = std::fabs(wet[i] - expected[i]);
                worstAt = i / 2;
            }
        EXPECT_LT(worst, 1e-4) << label << ": frame " << worstAt;
    }
}

// The Freeverb design as published, written out here on its own: per
// channel eight damped feedback combs in parallel, then four all-passes in
// series, fed (L + R) 0.015 and mixed back as in x dry + wet x 3 wet, the
// right channel's lines 23 samples longer.
class ReferenceFreeverb
{
public:
    ReferenceFreeverb(u32 rate, float room, float damping, float wet)
        : m_feedback(room * 0.28f + 0.7f), m_damp(damping * 0.4f), m_wet(wet), m_dry(1.0f - wet)
    {
        static constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static constexpr int kAllpasses[4] = {556, 441, 341, 225};
        float const scale = static_cast<float>(rate) / 44100.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            int const spread = channel * 23;
            for (int k = 0; k < 8; ++k)
                m_combs[channel][k].line.assign(static_cast<usize>(static_cast<float>(kCombs[k] + spread) * scale), 0.0f);
            for (int k = 0; k < 4; ++k)
                m_allpasses[channel][k].line.assign(static_cast<usize>(static_cast<float>(kAllpasses[k] + spread) * scale),
                                                    0.0f);
        }
    }

    void Process(float const* input, float* output, usize frames)
    {
        for (usize i = 0; i < frames; ++i)
        {
            float const x = (input[i * 2] + input[i * 2 + 1]) * 0.015f;
            for (int channel = 0; channel < 2; ++channel)
            {
                float sum = 0.0f;
                for (Line& comb : m_combs[channel])
                {
                    float const y = comb.line[comb.at];
                    comb.store = y * (1.0f - m_damp) + comb.store * m_damp;
                    comb.line[comb.at] = x + comb.store * m_feedback;
                    comb.at = (comb.at + 1) % comb.line.size();
                    sum += y;
                }
                for (Line& allpass : m_allpasses[channel])
                {
                    float const b = allpass.line[allpass.at];
                    allpass.line[allpass.at] = sum + b * 0.5f;
                    allpass.at = (allpass.at + 1) % allpass.line.size();
                    sum = b - sum;
                }
                output[i * 2 + channel] = input[i * 2 + channel] * m_dry + sum * m_wet * 3.0f;
            }
        }
    }

private:
    struct Line
    {
        std::vector<float> line;
        usize at = 0;
        float store = 0.0f;
    };
    float m_feedback;
    float m_damp;
    float m_wet;
    float m_dry;
    Line m_combs[2][8];
    Line m_allpasses[2][4];
};

// A reverb on Master's chain, on a custom bus's chain and as a scene's
// insert turns the dry mix into what the published design makes of it,
// sample by sample; a panned voice shows the channels kept apart.
TEST_F(AudioPlacement, ReverbsSoundAsTheFreeverbDesign)
{
    constexpr float kRoom = 0.7f;
    constexpr float kDamping = 0.3f;
    constexpr float kWet = 0.35f;
    constexpr u32 kFrames = 9600;
    core::RefPtr<AudioClip> const clip = MemoryClip(SineWav(440.0, 0.05), 1, kRate);
    enum class Where
    {
        Dry,
        Master,
        Custom,
        Scene
    };
    auto mixOf = [&](Where where)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioBusLayout layout;
        layout.customBuses.PushBack(NamedBus("Hall", "Effects", 1.0f));
        AudioBusEffectDesc reverb;
        reverb.kind = static_cast<u8>(AudioBusEffectKind::Reverb);
        reverb.roomSize = kRoom;
        reverb.damping = kDamping;
        reverb.wetLevel = kWet;
        if (where == Where::Master)
            layout.buses[0].effects.PushBack(reverb);
        if (where == Where::Custom)
            layout.customBuses[0].settings.effects.PushBack(reverb);
        engine.ApplyBusLayout(layout);
        AudioPlayParams params = Params(AudioBus::Effects);
        params.pan = -0.5f;
        if (where == Where::Custom)
            params.busName = core::String(u8"Hall");
        if (where == Where::Scene)
        {
            params.sceneGroup = engine.CreateSceneGroup(0);
            engine.SetSceneReverb(params.sceneGroup, {kRoom, kDamping, kWet, -1.0f});
        }
        EXPECT_TRUE(engine.Play(clip, params).IsValid());
        return Capture(engine, kFrames);
    };
    std::vector<float> const dry = mixOf(Where::Dry);
    std::vector<float> expected(dry.size());
    ReferenceFreeverb(kRate, kRoom, kDamping, kWet).Process(dry.data(), expected.data(), kFrames);
    for (Where const where : {Where::Master, Where::Custom, Where::Scene})
    {
        std::vector<float> const wet = mixOf(where);
        double worst = 0.0;
        usize worstAt = 0;
        double tail = 0.0;
        for (usize i = 0; i < wet.size(); ++i)
        {
            double const off = std::fabs(static_cast<double>(wet[i]) - expected[i]);
            if (off > worst)
            {
                worst = off;
                worstAt = i;
            }
            if (i >= 2400 * 2)
                tail += std::fabs(wet[i]);
        }
        EXPECT_GT(tail, 1.0) << static_cast<int>(where) << ": the tail rings after the clip";
        EXPECT_LT(worst, 1e-5) << static_cast<int>(where) << ": frame " << worstAt / 2 << ", channel " << worstAt % 2;
    }
}

// A looping clip plays from its start to its loop end, then its loop region
// over and over; a loop end of 0 is the clip's end. Each frame of the clip
// holds its own index (3 steps of 16 bits a frame), so the mix tells which
// frame was played when.
TEST_F(AudioPlacement, LoopsReplayTheirLoopRegion)
{
    constexpr u32 kClipFrames = 9600;
    std::vector<std::byte> bytes = SineWav(440.0, static_cast<double>(kClipFrames) / kRate);
    for (u32 i = 0; i < kClipFrames; ++i)
    {
        u32 const value = i * 3;
        bytes[44 + i * 2] = static_cast<std::byte>(value & 0xFF);
        bytes[44 + i * 2 + 1] = static_cast<std::byte>(value >> 8);
    }
    struct Row
    {
        u64 start;
        u64 end;
        bool clipLoops; // the clip's own flag, else the play's
        float gain;
    };
    Row const rows[] = {{2000, 6000, false, 1.0f}, {3000, 0, true, 0.5f}, {0, 4000, false, 1.0f}, {0, 0, true, 1.0f}};
    for (Row const& row : rows)
    {
        std::string const label = "[" + std::to_string(row.start) + ", " + std::to_string(row.end) + ")";
        core::RefPtr<AudioClip> const clip = MemoryClip(bytes, 1, kRate);
        clip->frameCount = kClipFrames;
        clip->loopStartFrame = row.start;
        clip->loopEndFrame = row.end;
        clip->loop = row.clipLoops;
        clip->gain = row.gain;
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.loop = !row.clipLoops;
        ASSERT_TRUE(engine.Play(clip, params).IsValid()) << label;
        constexpr u32 kFrames = kClipFrames * 3;
        std::vector<float> const mix = Capture(engine, kFrames);
        u64 const end = row.end != 0 ? row.end : kClipFrames;
        // The library's resampler hands the first frame out one frame late.
        u64 expected = 0;
        int wrong = 0;
        for (u32 i = 2; i < kFrames && wrong < 5; ++i)
        {
            expected = expected + 1 == end ? row.start : expected + 1;
            double const index = mix[i * 2] * 32768.0 / (3.0 * row.gain);
            if (std::fabs(index - static_cast<double>(expected)) > 0.4)
            {
                ++wrong;
                ADD_FAILURE() << label << ": mix frame " << i << " played clip frame " << index << ", not " << expected;
            }
        }
    }
}

// A stereo clip keeps its channels where they are: sox writes 440 Hz on the
// first channel and 1000 Hz on the second at half scale, and the left of
// the mix holds only the one, the right only the other, for clips in memory
// and streamed, at the mixing rate and another.
TEST_F(AudioPlacement, StereoClipsKeepTheirChannelsApart)
{
    std::string const folder = foundation::testing::MakeTemporaryFolder("stereo-tones");
    struct Row
    {
        char const* extension;
        u32 rate;
        bool streamed;
    };
    Row const rows[] = {{"wav", 48000, false}, {"ogg", 44100, false}, {"flac", 22050, true}, {"wav", 44100, true}};
    for (Row const& row : rows)
    {
        std::string const label = std::string(row.extension) + " at " + std::to_string(row.rate) +
                                  (row.streamed ? ", streamed" : ", in memory");
        std::string const path = folder + "/" + std::to_string(row.rate) + (row.streamed ? "s." : "m.") + row.extension;
        std::string const command = "sox -q -n -r " + std::to_string(row.rate) + " -c 2 '" + path +
                                    "' synth 1 sine 440 sine 1000 gain -6.0206 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            GTEST_SKIP() << "sox could not make " << path;
        core::RefPtr<AudioClip> const clip = row.streamed ? testing::StreamedClip(path, 2)
                                                          : MemoryClip(testing::FileBytes(path), 2, row.rate);
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.loop = true;
        ASSERT_TRUE(engine.Play(clip, params).IsValid()) << label;
        Levels const at440 = Measure(engine, 440.0);
        Levels const at1000 = Measure(engine, 1000.0);
        EXPECT_NEAR(at440.left, 0.5, 0.01) << label;
        EXPECT_LT(at440.right, 0.005) << label;
        EXPECT_NEAR(at1000.right, 0.5, 0.01) << label;
        EXPECT_LT(at1000.left, 0.005) << label;
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

// Volume and pitch fades follow a smoothstep in time, from + (to - from)
// t^2 (3 - 2 t), as the frames' updates go by, and hold their target after.
TEST_F(AudioPlacement, VolumeAndPitchFadesFollowASmoothstep)
{
    struct Row
    {
        bool pitch;
        float to;
        float fade;
    };
    Row const rows[] = {{false, 0.2f, 1.0f}, {false, 1.6f, 0.5f}, {true, 2.0f, 1.0f}, {true, 0.5f, 0.4f}};
    for (Row const& row : rows)
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioPlayParams params = Params();
        params.loop = true;
        VoiceHandle const voice = engine.Play(Tone(440.0), params);
        ASSERT_TRUE(voice.IsValid());
        if (row.pitch)
            engine.SetVoicePitch(voice, row.to, row.fade);
        else
            engine.SetVoiceVolume(voice, row.to, row.fade);
        double elapsed = 0.0;
        for (double const part : {0.25, 0.5, 0.75, 1.0, 1.5})
        {
            Pump(engine, part * row.fade - elapsed, 0.01f);
            elapsed = part * row.fade;
            double const t = part < 1.0 ? part : 1.0;
            double const level = 1.0 + (row.to - 1.0) * t * t * (3.0 - 2.0 * t);
            std::string const label = std::string(row.pitch ? "pitch" : "volume") + " to " + std::to_string(row.to) +
                                      " at " + std::to_string(part) + " of the fade";
            if (row.pitch)
            {
                std::vector<float> const mix = Capture(engine, 4800);
                EXPECT_NEAR(CountedHz(mix, 0, 4800), 440.0 * level, 440.0 * level * 2e-3) << label;
            }
            else
                EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * level, 2e-3) << label;
        }
    }
}

// Muting a run swings its voices linearly to silence over 0.1 s of frames,
// wherever they play in it: on a fixed bus, a custom bus or inside one of
// its scenes; unmuting swings them back the same way.
TEST_F(AudioPlacement, RunMuteSwingsLinearlyOverATenthOfASecond)
{
    for (int const place : {0, 1, 2})
    {
        char const* const name = place == 0 ? "fixed bus" : place == 1 ? "custom bus" : "scene";
        AudioEngine engine(core::DefaultAllocator(), Headless());
        AudioBusLayout layout;
        layout.customBuses.PushBack(NamedBus("Voices", "Music", 1.0f));
        engine.ApplyBusLayout(layout);
        u64 const run = engine.CreateRunGroup();
        AudioPlayParams params = Params(AudioBus::Music);
        params.loop = true;
        params.runGroup = run;
        if (place == 1)
            params.busName = core::String(u8"Voices");
        if (place == 2)
            params.sceneGroup = engine.CreateSceneGroup(run);
        ASSERT_TRUE(engine.Play(Tone(440.0), params).IsValid()) << name;
        for (bool const muted : {true, false})
        {
            engine.SetRunGroupMuted(run, muted);
            for (int step = 1; step <= 5; ++step)
            {
                engine.Update(0.025f);
                double const swing = step * 0.25 < 1.0 ? step * 0.25 : 1.0;
                double const gain = muted ? 1.0 - swing : swing;
                EXPECT_NEAR(Measure(engine, 440.0).left, kAmplitude * gain, 2e-3)
                    << name << (muted ? ", muting" : ", unmuting") << " after " << step * 25 << " ms";
            }
        }
    }
}

// An engine mixing at another rate: a 48 kHz tone keeps its pitch, bus
// filters have their Butterworth response at that rate, a delay is its
// seconds in that rate's frames, the reverb's lines follow the rate, and the
// open distance low-pass is 0.45 of it.
TEST_F(AudioPlacement, AnotherMixingRateKeepsEveryEffectInTime)
{
    for (u32 const rate : {22050u, 44100u})
    {
        std::string const label = std::to_string(rate) + " Hz";
        AudioEngineSettings settings = Headless();
        settings.sampleRate = rate;
        AudioEngine engine(core::DefaultAllocator(), settings);
        AudioBusLayout layout;
        AudioBusEffectDesc lowPass;
        lowPass.kind = static_cast<u8>(AudioBusEffectKind::LowPass);
        lowPass.frequencyHz = 1000.0f;
        layout.buses[2].effects.PushBack(lowPass);
        AudioBusEffectDesc delay;
        delay.kind = static_cast<u8>(AudioBusEffectKind::Delay);
        delay.delaySeconds = 0.01f;
        delay.delayDecay = 0.0f;
        AudioBusEffectDesc reverb;
        reverb.kind = static_cast<u8>(AudioBusEffectKind::Reverb);
        layout.customBuses.PushBack(NamedBus("Late", "UI", 1.0f));
        layout.customBuses[0].settings.effects.PushBack(delay);
        layout.customBuses[0].settings.effects.PushBack(reverb);
        engine.ApplyBusLayout(layout);
        AudioEngine::Impl& impl = *engine.Implementation();
        auto const* const delayNode = static_cast<ma_delay_node const*>(impl.customBuses[0]->effects[0].node);
        EXPECT_EQ(delayNode->delay.config.delayInFrames, rate / 100) << label;
        auto const* const reverbNode = static_cast<ReverbNode const*>(impl.customBuses[0]->effects[1].node);
        float const scale = static_cast<float>(rate) / 44100.0f;
        EXPECT_EQ(reverbNode->state->combs[0][0].buffer.Size(), static_cast<usize>(1116.0f * scale)) << label;
        EXPECT_EQ(reverbNode->state->allpasses[1][3].buffer.Size(), static_cast<usize>(248.0f * scale)) << label;

        AudioPlayParams params = Params(AudioBus::Music);
        params.loop = true;
        ASSERT_TRUE(engine.Play(Tone(2000.0), params).IsValid()) << label;
        AudioPlayParams placed = Placed({0, 0, -6});
        placed.distanceLowpassHz = 1000.0f;
        placed.minDistance = 1.0f;
        placed.maxDistance = 11.0f;
        placed.attenuationModel = AudioAttenuationModel::None;
        placed.bus = AudioBus::UI;
        VoiceHandle const far = engine.Play(Tone(440.0), placed);
        ASSERT_TRUE(far.IsValid()) << label;
        engine.Update(0.01f);
        double const open = 0.45 * rate;
        VoiceStatus status;
        ASSERT_TRUE(engine.GetVoiceStatus(far, status));
        EXPECT_NEAR(status.lowpassCutoffHz, open + (1000.0 - open) * 0.5, 1.0) << label;

        // One read of whole periods of 2000 Hz at this rate, after a settle.
        u32 const settle = rate / 10;
        u32 const frames = rate / 20; // 100 periods of 2000 Hz
        std::vector<float> const mix = Capture(engine, settle + frames);
        auto amplitude = [&](double hz) {
            double re = 0.0;
            double im = 0.0;
            for (u32 i = 0; i < frames; ++i)
            {
                double const x = mix[(settle + i) * 2];
                re += x * std::cos(2.0 * kPi * hz * i / rate);
                im -= x * std::sin(2.0 * kPi * hz * i / rate);
            }
            return 2.0 * std::sqrt(re * re + im * im) / frames;
        };
        double const ratio = std::tan(kPi * 2000.0 / rate) / std::tan(kPi * 1000.0 / rate);
        double const filtered = kAmplitude / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
        EXPECT_NEAR(amplitude(2000.0), filtered, 1e-3 + filtered * 0.01) << label << ": the Music low-pass";
        EXPECT_LT(amplitude(2100.0), 2e-3) << label << ": a 48 kHz tone stays at its pitch";
    }
}

} // namespace
} // namespace foundation::audio
