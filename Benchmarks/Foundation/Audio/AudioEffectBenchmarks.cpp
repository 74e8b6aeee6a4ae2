// The reverb and the clip decode beside outside peers: ten seconds of 48 kHz
// stereo through the Freeverb state and through libsox's "reverb" effect
// (reverberance 50 %, damping 50 %, room 100 %; driven through its effect
// handler, no files, on the same buffer converted to sox's 32-bit samples
// beforehand), and thirty seconds of FLAC and of Ogg
// Vorbis made by sox decoded to 16-bit PCM by the clip tools and by
// libsndfile's sf_readf_short from the same bytes in memory.
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/FreeverbState.h"
#include "PeerRatio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <sox.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace foundation;

// The signal has 480,000 frames (48000 × 10), or 960,000 interleaved samples. Both reverb cases
// count frames, not samples, as items.
constexpr core::u32 kReverbRate = 48000;
constexpr core::u32 kReverbFrames = kReverbRate * 10;

// Ten seconds of a stereo signal with some noise in it, as a reverb meets.
std::vector<float> const& ReverbInput()
{
    // Built on the first call and shared by both reverb cases. They call this before their timed
    // loops, so making the signal costs no measured time.
    static std::vector<float> const input = []
    {
        std::vector<float> samples(static_cast<std::size_t>(kReverbFrames) * 2);
        core::u32 noise = 12345;
        for (core::u32 frame = 0; frame < kReverbFrames; ++frame)
        {
            // Unsigned arithmetic wraps modulo 2^32, and the start value is fixed, so each run
            // hears the same noise.
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 and
            // subtracting 0.5 gives a value from -0.5 up to, but not including, 0.5.
            float const hiss = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
            float const tone = std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(frame) / kReverbRate);
            // The hiss enters the two channels with opposite signs, so left and right differ. The
            // peak is about 0.4 + 0.1 × 0.5 = 0.45, well inside full scale.
            samples[2 * frame] = 0.4f * tone + 0.1f * hiss;
            samples[2 * frame + 1] = 0.4f * tone - 0.1f * hiss;
        }
        return samples;
    }();
    return input;
}

void Reverb_Quoravel(benchmark::State& state)
{
    std::vector<float> const& input = ReverbInput();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        // A new state per iteration keeps the reverb tail of one pass out of the next. Setting it
        // up is left out of the time.
        state.PauseTiming();
        audio::FreeverbState reverb;
        reverb.Initialize(kReverbRate);
        reverb.SetParams(audio::AudioReverbParams{});
        state.ResumeTiming();
        reverb.ProcessStereo(input.data(), output.data(), kReverbFrames);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * kReverbFrames);
}
BENCHMARK(Reverb_Quoravel)->Name("Reverb10sStereo48k/Quoravel")->Unit(benchmark::kMillisecond);

// sox's library, started once and closed at exit.
struct SoxLibrary
{
    SoxLibrary() : started(sox_init() == SOX_SUCCESS) {}
    ~SoxLibrary()
    {
        // Pairs the shutdown with a start that succeeded; after a failed sox_init there is nothing
        // to close.
        if (started)
            sox_quit();
    }
    bool started;
};

void Reverb_Sox(benchmark::State& state)
{
    // Google Benchmark may call this function several times while it settles on an iteration
    // count. The static makes sox_init run once for all of them.
    static SoxLibrary const library;
    if (!library.started)
    {
        state.SkipWithError("sox_init failed");
        return;
    }
    std::vector<float> const& input = ReverbInput();
    std::vector<sox_sample_t> in(input.size());
    // Converted in double because a float cannot hold 2147483647 and would round it up to 2^31.
    // With a peak near 0.45 the result stays well inside the 32-bit range.
    for (std::size_t i = 0; i < input.size(); ++i)
        in[i] = static_cast<sox_sample_t>(std::lrint(static_cast<double>(input[i]) * 2147483647.0));
    std::vector<sox_sample_t> out(in.size());
    sox_signalinfo_t signal{};
    signal.rate = kReverbRate;
    signal.channels = 2;
    signal.precision = 32;
    signal.length = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        sox_effect_t* const effect = sox_create_effect(sox_find_effect("reverb"));
        char* options[] = {const_cast<char*>("50"), const_cast<char*>("50"), const_cast<char*>("100")};
        // The options are only parsed when an effect exists, and a failure here skips the start
        // below. The order is reverberance, damping, room scale.
        bool ok = effect != nullptr && sox_effect_options(effect, 3, options) == SOX_SUCCESS;
        if (ok)
        {
            // The handler's start reads rate and channel count from these signals, so they are set
            // before it runs.
            effect->in_signal = signal;
            effect->out_signal = signal;
            ok = effect->handler.start(effect) == SOX_SUCCESS;
        }
        state.ResumeTiming();
        std::size_t consumed = 0;
        std::size_t produced = 0;
        while (ok && consumed < in.size())
        {
            // Offers at most 8192 samples, or 4096 stereo frames, per call. If sox takes all it is
            // offered, 960,000 samples need 118 calls, the last with 1536.
            std::size_t takes = in.size() - consumed < 8192 ? in.size() - consumed : 8192;
            // On entry this is the room left in the output, which keeps sox from writing past its
            // end. On return, flow has replaced both counts with what it really consumed and
            // produced.
            std::size_t gives = out.size() - produced;
            if (effect->handler.flow(effect, in.data() + consumed, out.data() + produced, &takes, &gives) !=
                    SOX_SUCCESS ||
                (takes == 0 && gives == 0))
                ok = false;
            consumed += takes;
            produced += gives;
        }
        benchmark::DoNotOptimize(out.data());
        // Stopping and deleting the effect is kept out of the time, as its creation was.
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the sox reverb did not run");
        if (effect != nullptr)
        {
            // An effect outside a chain has no flows for sox to stop.
            effect->handler.stop(effect);
            sox_delete_effect(effect);
        }
        state.ResumeTiming();
        if (!ok)
            break;
    }
    state.SetItemsProcessed(state.iterations() * kReverbFrames);
}
BENCHMARK(Reverb_Sox)->Name("Reverb10sStereo48k/Sox")->Unit(benchmark::kMillisecond);

// Thirty seconds of 44.1 kHz stereo music-like sound in the given format,
// made by sox once; empty when sox is missing.
std::vector<char> const& ClipFile(char const* extension)
{
    static std::vector<char> flac;
    static std::vector<char> ogg;
    std::vector<char>& bytes = std::strcmp(extension, "flac") == 0 ? flac : ogg;
    // Bytes already loaded are returned at once. A failed attempt leaves the vector empty, so the
    // next call tries again.
    if (!bytes.empty())
        return bytes;
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/audio-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return bytes;
    std::string const path = std::string(folder) + "/clip." + extension;
    // The file extension in the path is what makes sox choose the output format.
    std::string const command = "sox -q -n -r 44100 -c 2 -b 16 '" + path +
                                "' synth 30 pluck 220 pluck 330 tremolo 3 40 vol 0.5 >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // rmdir only removes an empty folder, so the clip goes first. Both run after a failed sox
    // command too.
    std::remove(path.c_str());
    rmdir(folder);
    return bytes;
}

void Decode_Quoravel(benchmark::State& state, char const* extension)
{
    std::vector<char> const& bytes = ClipFile(extension);
    core::Span<std::byte const> const span(reinterpret_cast<std::byte const*>(bytes.data()), bytes.size());
    core::Array<short> samples;
    audio::AudioClipMetadata meta;
    for (auto _ : state)
    {
        if (!audio::DecodeAudioClipToPcm16(span, 0, samples, meta))
        {
            state.SkipWithError("no decode");
            return;
        }
        benchmark::DoNotOptimize(samples.Data());
    }
    // The frame count comes from the last decode. At 44.1 kHz, thirty seconds are 1,323,000 frames
    // per iteration.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * meta.frameCount));
}

// The user data behind the libsndfile callbacks below. It borrows the clip's bytes, and its
// position stays between 0 and their size.
struct MemoryFile
{
    std::vector<char> const* bytes = nullptr;
    sf_count_t at = 0;
};

sf_count_t FileLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}

sf_count_t FileSeek(sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    sf_count_t const size = static_cast<sf_count_t>(file.bytes->size());
    // Any whence other than SEEK_CUR and SEEK_END counts from the start. With 1000 bytes, SEEK_END
    // and an offset of -128 land on 872.
    sf_count_t const base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? size : 0;
    // The position just past the last byte is allowed. A refused seek leaves the old position
    // untouched.
    if (base + offset < 0 || base + offset > size)
        return -1;
    file.at = base + offset;
    return file.at;
}

sf_count_t FileRead(void* destination, sf_count_t count, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    sf_count_t const left = static_cast<sf_count_t>(file.bytes->size()) - file.at;
    // Clamped to what remains: at 990 of 1000 bytes, a request for 64 copies 10. At the end it
    // returns 0, which libsndfile takes as end of file.
    sf_count_t const taken = count < left ? count : left;
    std::memcpy(destination, file.bytes->data() + file.at, static_cast<std::size_t>(taken));
    file.at += taken;
    return taken;
}

// Fills the write slot of the callback table; the clip is opened with SFM_READ only.
sf_count_t FileWrite(void const*, sf_count_t, void*)
{
    return 0;
}

sf_count_t FileTell(void* user)
{
    return static_cast<MemoryFile*>(user)->at;
}

void Decode_Sndfile(benchmark::State& state, char const* extension)
{
    std::vector<char> const& bytes = ClipFile(extension);
    SF_VIRTUAL_IO io{&FileLength, &FileSeek, &FileRead, &FileWrite, &FileTell};
    std::vector<short> samples;
    sf_count_t frames = 0;
    for (auto _ : state)
    {
        // A new position and a zeroed SF_INFO per iteration, so each open starts at byte 0 and
        // fills in the format again.
        MemoryFile file{&bytes, 0};
        SF_INFO info{};
        SNDFILE* const sound = sf_open_virtual(&io, SFM_READ, &info, &file);
        if (sound == nullptr)
        {
            state.SkipWithError("sndfile did not open the clip");
            return;
        }
        // The same chunks and the same growing output as the clip tools.
        samples.clear();
        short chunk[4096];
        // For stereo this is 2048 frames, so a full read just fills the 4096 samples of the chunk.
        sf_count_t const frameChunk = 4096 / info.channels;
        frames = 0;
        for (;;)
        {
            sf_count_t const read = sf_readf_short(sound, chunk, frameChunk);
            // The read count is in frames, so it is multiplied by the channels to get samples.
            samples.insert(samples.end(), chunk, chunk + read * info.channels);
            frames += read;
            // A short read marks the end. For 1,323,000 stereo frames, 645 full reads are followed
            // by one of 2040.
            if (read < frameChunk)
                break;
        }
        sf_close(sound);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK_CAPTURE(Decode_Quoravel, flac, "flac")->Name("DecodeFlac30s/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode_Sndfile, flac, "flac")->Name("DecodeFlac30s/Sndfile")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode_Quoravel, ogg, "ogg")->Name("DecodeVorbis30s/Quoravel")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode_Sndfile, ogg, "ogg")->Name("DecodeVorbis30s/Sndfile")->Unit(benchmark::kMillisecond);

} // namespace
