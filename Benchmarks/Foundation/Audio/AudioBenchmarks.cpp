// The headless mix and one-shot plays, beside bare miniaudio doing the same
// work: a library engine without a device playing the same 64 looping sounds
// from the same decoded samples (the spatial half through the same low-pass
// nodes), and the same 10,000 sounds made, started, stopped and freed.
#include "Foundation/Audio/AudioEngine.h"
#include "PeerRatio.h"

#include <cmath>
#include <cstring>
#include <miniaudio.h>
#include <string>
#include <vector>

namespace
{

using namespace foundation;

// Serves as the engine's voice limit and as the number of looping sounds, so the mix fills the
// limit exactly. Odd voices are the spatial ones, 32 in all.
constexpr int kVoices = 64;
// Clips and both engines share this rate, so no sound needs resampling, and it is also the number
// of frames in one second of mixing.
constexpr core::u32 kRate = 48000;
constexpr int kOneShots = 10000;
// The peer's buses are made as the engine makes its own.
constexpr ma_uint32 kGroupFlags = MA_SOUND_FLAG_NO_PITCH;

// A mono 16-bit WAV of a sine, `seconds` long.
std::vector<std::byte> SineWav(double seconds, double frequency)
{
    // For 1.5 seconds this is 72000 frames, or 144000 data bytes at two bytes each, behind a
    // 44-byte header.
    auto const frames = static_cast<core::u32>(seconds * kRate);
    core::u32 const dataBytes = frames * 2;
    std::vector<std::byte> bytes(44 + dataBytes);
    // The offsets are written by hand and the values copied in the host's byte order, which is
    // what WAV expects on a little-endian machine.
    auto put32 = [&](core::usize at, core::u32 value) { std::memcpy(bytes.data() + at, &value, 4); };
    auto put16 = [&](core::usize at, core::u16 value) { std::memcpy(bytes.data() + at, &value, 2); };
    std::memcpy(bytes.data(), "RIFF", 4);
    // The RIFF size leaves out the eight bytes of its own tag and size field, hence 44 - 8 = 36
    // plus the data.
    put32(4, 36 + dataBytes);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    // A 16-byte format chunk follows: PCM, one channel, the rate, bytes per second, two bytes per
    // frame and 16 bits per sample.
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(bytes.data() + 36, "data", 4);
    put32(40, dataBytes);
    for (core::u32 frame = 0; frame < frames; ++frame)
    {
        // The peak of 12000 stays well inside the 16-bit range. The clips hold whole cycles, for
        // example 220 Hz * 1.5 s = 330, so a looping sound wraps without a jump.
        auto const sample =
            static_cast<core::i16>(std::sin(2.0 * 3.14159265358979 * frequency * frame / kRate) * 12000.0);
        std::memcpy(bytes.data() + 44 + frame * 2, &sample, 2);
    }
    return bytes;
}

core::RefPtr<audio::AudioClip> ClipOf(std::vector<std::byte> const& bytes)
{
    // The clip keeps the whole encoded WAV, header included. Channels and rate are set by hand
    // here and must agree with what SineWav writes.
    core::RefPtr<audio::AudioClip> clip = core::MakeRef<audio::AudioClip>(core::DefaultAllocator());
    clip->channels = 1;
    clip->sampleRate = kRate;
    clip->encodedBytes.Resize(bytes.size());
    std::memcpy(clip->encodedBytes.Data(), bytes.data(), bytes.size());
    return clip;
}

audio::AudioEngineSettings HeadlessSettings()
{
    audio::AudioEngineSettings settings;
    settings.headless = true;
    settings.voiceCount = kVoices;
    settings.sampleRate = kRate;
    return settings;
}

// The position of voice i: the spatial half spread from 2 to 65 units away.
core::Float3 PositionOf(int voice)
{
    return core::Float3(static_cast<float>(voice), 2.0f, 0.0f);
}

void Mix_Quoravel(benchmark::State& state)
{
    audio::AudioEngine engine(core::DefaultAllocator(), HeadlessSettings());
    std::vector<core::RefPtr<audio::AudioClip>> clips;
    for (int voice = 0; voice < kVoices; ++voice)
    {
        // Each voice has its own clip, from 220 Hz up to 850 Hz, so no two voices share samples.
        clips.push_back(ClipOf(SineWav(1.5, 220.0 + voice * 10.0)));
        audio::AudioPlayParams params;
        params.loop = true;
        params.dedupe = false;
        params.volume = 0.2f;
        params.spatial = voice % 2 == 1;
        params.distanceLowpassHz = 3000.0f;
        params.position = PositionOf(voice);
        if (!engine.Play(clips.back(), params).IsValid())
            state.SkipWithError("a voice did not start");
    }
    // Four updates of a quarter second make one second of audio per iteration, which is the kRate
    // frames counted as items below.
    for (auto _ : state)
        for (int quarter = 0; quarter < 4; ++quarter)
            engine.Update(0.25f);
    // Checked once the timing is over: if looping voices had dropped out, the measured time would
    // cover less work than 64 voices.
    if (engine.ActiveVoiceCount() != static_cast<core::usize>(kVoices))
        state.SkipWithError("voices ended");
    state.SetItemsProcessed(state.iterations() * kRate);
}
BENCHMARK(Mix_Quoravel)->Name("HeadlessMix64Voices1s/Quoravel")->Unit(benchmark::kMillisecond);

// The decoded samples of a WAV, as the engine registers them.
std::vector<float> Decoded(std::vector<std::byte> const& bytes)
{
    // Zero channels and zero rate ask miniaudio to keep those of the data, so only the sample
    // format is converted, to 32-bit float.
    ma_decoder_config const config = ma_decoder_config_init(ma_format_f32, 0, 0);
    ma_decoder decoder;
    std::vector<float> samples;
    // A failed start returns an empty vector, and the decoder is not taken down because it was
    // never set up.
    if (ma_decoder_init_memory(bytes.data(), bytes.size(), &config, &decoder) != MA_SUCCESS)
        return samples;
    float buffer[4096];
    ma_uint64 read = 0;
    // Reads are counted in frames but the buffer in floats, hence the division by the channel
    // count. The loop ends at the first read that fails or yields nothing.
    while (ma_decoder_read_pcm_frames(&decoder, buffer, 4096 / decoder.outputChannels, &read) == MA_SUCCESS &&
           read > 0)
        samples.insert(samples.end(), buffer, buffer + read * decoder.outputChannels);
    ma_decoder_uninit(&decoder);
    return samples;
}

struct BareEngine
{
    BareEngine()
    {
        ma_engine_config config = ma_engine_config_init();
        // Without a device there is nothing to take a format from, so channels and rate have to be
        // given explicitly.
        config.noDevice = MA_TRUE;
        config.channels = 2;
        config.sampleRate = kRate;
        ready = ma_engine_init(&config, &engine) == MA_SUCCESS;
    }
    ~BareEngine()
    {
        // Only an engine that started may be taken down, so callers test ready and return early,
        // and the destructor still does the right thing.
        if (ready)
            ma_engine_uninit(&engine);
    }
    ma_engine engine;
    bool ready = false;
};

void Mix_Miniaudio(benchmark::State& state)
{
    BareEngine bare;
    if (!bare.ready)
    {
        state.SkipWithError("no engine");
        return;
    }
    ma_engine& engine = bare.engine;
    std::vector<std::vector<float>> samples(kVoices);
    // Sized in full up front, because miniaudio links its nodes by address: a sound, filter or
    // group must not move once initialised.
    std::vector<ma_sound> sounds(kVoices);
    std::vector<ma_lpf_node> filters(kVoices);
    std::vector<ma_sound_group> buses(2);
    ma_sound_group_init(&engine, kGroupFlags, nullptr, &buses[0]);
    // The second bus feeds the first, which feeds the engine's output. All voices enter through
    // the second, so each passes both.
    ma_sound_group_init(&engine, kGroupFlags, &buses[0], &buses[1]);
    for (int voice = 0; voice < kVoices; ++voice)
    {
        samples[voice] = Decoded(SineWav(1.5, 220.0 + voice * 10.0));
        std::string const name = "bench:" + std::to_string(voice);
        // Registering does not copy, so the samples must stay in place while the sounds play. The
        // vector's size serves as the frame count only because the clips are mono.
        ma_resource_manager_register_decoded_data(ma_engine_get_resource_manager(&engine), name.c_str(),
                                                  samples[voice].data(), samples[voice].size(), ma_format_f32, 1,
                                                  kRate);
        ma_sound_init_from_file(&engine, name.c_str(), 0, &buses[1], nullptr, &sounds[voice]);
        ma_sound_set_looping(&sounds[voice], MA_TRUE);
        ma_sound_set_volume(&sounds[voice], 0.2f);
        bool const spatial = voice % 2 == 1;
        ma_sound_set_spatialization_enabled(&sounds[voice], spatial ? MA_TRUE : MA_FALSE);
        if (spatial)
        {
            core::Float3 const at = PositionOf(voice);
            ma_sound_set_position(&sounds[voice], at.x, at.y, at.z);
            // The engine's distance low-pass at this voice's distance.
            float const distance = std::sqrt(at.x * at.x + at.y * at.y);
            // Maps distances 1 to 100 onto 0 to 1, and the cutoff from 20000 Hz down to 3000 Hz.
            // Voice 63 is about 63.03 units away, so t is about 0.627 and the cutoff about 9350
            // Hz.
            float t = (distance - 1.0f) / 99.0f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            ma_lpf_node_config const config = ma_lpf_node_config_init(2, kRate, 20000.0f + (3000.0f - 20000.0f) * t, 2);
            ma_lpf_node_init(ma_engine_get_node_graph(&engine), &config, nullptr, &filters[voice]);
            ma_node_attach_output_bus(&filters[voice], 0, &buses[1], 0);
            // Attaching moves the sound's output away from the bus it was given at creation, so a
            // spatial voice reaches the bus only through its filter and is not mixed twice.
            ma_node_attach_output_bus(&sounds[voice], 0, &filters[voice], 0);
        }
        ma_sound_start(&sounds[voice]);
    }
    std::vector<float> scratch(2 * 1024);
    for (auto _ : state)
    {
        // One second in blocks of at most 1024 frames: 46 full blocks and a last one of 896.
        // Stopping on an empty read prevents an endless loop.
        ma_uint64 remaining = kRate;
        while (remaining > 0)
        {
            ma_uint64 read = 0;
            ma_engine_read_pcm_frames(&engine, scratch.data(), remaining < 1024 ? remaining : 1024, &read);
            if (read == 0)
                break;
            remaining -= read;
        }
        benchmark::DoNotOptimize(scratch.data());
    }
    state.SetItemsProcessed(state.iterations() * kRate);
    // Teardown runs from the sources towards the output: sounds, filters, inner bus, outer bus,
    // and last the engine through its destructor. The odd-voice test must match the one that
    // created the filters.
    for (int voice = 0; voice < kVoices; ++voice)
    {
        ma_sound_uninit(&sounds[voice]);
        if (voice % 2 == 1)
            ma_lpf_node_uninit(&filters[voice], nullptr);
    }
    ma_sound_group_uninit(&buses[1]);
    ma_sound_group_uninit(&buses[0]);
}
BENCHMARK(Mix_Miniaudio)->Name("HeadlessMix64Voices1s/Miniaudio")->Unit(benchmark::kMillisecond);

// Every 32 plays a frame of 1/60 s is mixed, in which the stopped voices end.
constexpr int kPlaysPerFrame = 32;
// 48000 / 60 = 800 frames per mixed step.
constexpr core::u32 kFrameSamples = kRate / 60;

void PlayStop_Quoravel(benchmark::State& state)
{
    audio::AudioEngine engine(core::DefaultAllocator(), HeadlessSettings());
    core::RefPtr<audio::AudioClip> const clip = ClipOf(SineWav(0.5, 440.0));
    audio::AudioPlayParams params;
    params.dedupe = false;
    for (auto _ : state)
        for (int play = 0; play < kOneShots; ++play)
        {
            engine.Stop(engine.Play(clip, params));
            // 10000 plays hold 312 full groups of 32. The remaining 16 stopped voices wait for the
            // first update of the next iteration, and 16 + 32 still fits in the 64 voices.
            if (play % kPlaysPerFrame == kPlaysPerFrame - 1)
                engine.Update(1.0f / 60.0f);
        }
    state.SetItemsProcessed(state.iterations() * kOneShots);
}
BENCHMARK(PlayStop_Quoravel)->Name("OneShotPlayStop10000/Quoravel")->Unit(benchmark::kMillisecond);

void PlayStop_Miniaudio(benchmark::State& state)
{
    BareEngine bare;
    if (!bare.ready)
    {
        state.SkipWithError("no engine");
        return;
    }
    ma_engine& engine = bare.engine;
    std::vector<float> samples = Decoded(SineWav(0.5, 440.0));
    ma_resource_manager_register_decoded_data(ma_engine_get_resource_manager(&engine), "bench:oneshot",
                                              samples.data(), samples.size(), ma_format_f32, 1, kRate);
    ma_sound_group bus;
    ma_sound_group_init(&engine, kGroupFlags, nullptr, &bus);
    // One slot for each play between two mixes. The slots are reused, so every sound must be
    // uninitialised before its slot is filled again.
    std::vector<ma_sound> sounds(kPlaysPerFrame);
    std::vector<float> scratch(2 * kFrameSamples);
    for (auto _ : state)
    {
        int made = 0;
        for (int play = 0; play < kOneShots; ++play)
        {
            ma_sound& sound = sounds[made++];
            ma_sound_init_from_file(&engine, "bench:oneshot", 0, &bus, nullptr, &sound);
            ma_sound_set_volume(&sound, 1.0f);
            ma_sound_set_spatialization_enabled(&sound, MA_FALSE);
            ma_sound_start(&sound);
            // The library's own stop with fade drops the read that holds the
            // stop time, so it would skip the fade the engine mixes; the fader
            // does the same work, and the sound ends when it is taken down.
            ma_sound_set_fade_in_milliseconds(&sound, -1.0f, 0.0f, 10);
            // The second condition flushes the last, partly filled group of 16, so no sound stays
            // alive past an iteration or outlives the bus.
            if (made == kPlaysPerFrame || play == kOneShots - 1)
            {
                ma_uint64 read = 0;
                ma_engine_read_pcm_frames(&engine, scratch.data(), kFrameSamples, &read);
                for (int index = 0; index < made; ++index)
                    ma_sound_uninit(&sounds[index]);
                made = 0;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kOneShots);
    ma_sound_group_uninit(&bus);
}
BENCHMARK(PlayStop_Miniaudio)->Name("OneShotPlayStop10000/Miniaudio")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    quoravel::bench::PeerRatioOptions options;
    options.repetitions = 5;
    options.threadCpuTime = true;
    return quoravel::bench::RunWithPeerRatios(argc, argv, options);
}
