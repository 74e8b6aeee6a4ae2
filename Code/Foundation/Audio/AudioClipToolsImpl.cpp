/*
 * Decodes a clip file held in memory to learn its format, its 16-bit samples or its peaks, and
 * writes 16-bit samples out as WAV. The three decoding functions open their decoder through
 * OpenBytes, which points a MemoryReader at the caller's bytes; once it succeeds they must uninit
 * the decoder before returning. Samples are pulled in chunks through a stack buffer until a read
 * fails or comes up short. Encoding does not touch the library: the Put helpers lay out a fixed
 * header and the samples, low byte first.
 */
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace foundation::audio
{
namespace
{

constexpr u32 kToolChunkSamples = 4096;

// 22050 frames at 44100 Hz give 0.5. The division is done in double because a float cannot hold
// large frame counts exactly.
float DurationOf(u64 frames, u32 sampleRate)
{
    return sampleRate == 0 ? 0.0f : static_cast<float>(static_cast<double>(frames) / sampleRate);
}

// Writes the low byte first, as WAV requires on a host of either byte order; bits above the lowest
// 16 are dropped. 0x1234 becomes 34 12.
void PutU16(std::byte* at, u32 value)
{
    at[0] = static_cast<std::byte>(value & 0xFF);
    at[1] = static_cast<std::byte>((value >> 8) & 0xFF);
}

void PutU32(std::byte* at, u32 value)
{
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

void PutTag(std::byte* at, char const (&tag)[5])
{
    // The array type admits only four-character literals; the terminating zero is not copied.
    std::memcpy(at, tag, 4);
}

// The library widens 16-bit samples by 1/32768; this undoes that exactly,
// rounding half away from zero; NaN becomes silence.
short Pcm16Of(float value)
{
    float const scaled = value == value ? value * 32768.0f : 0.0f;
    // The cast below truncates toward zero, so adding a half with the value's own sign rounds to
    // nearest: 2.5 becomes 3.0 and -2.5 becomes -3.0.
    float const rounded = scaled + std::copysign(0.5f, scaled);
    // Clamping must precede the cast, since converting an out-of-range float to int is undefined.
    // Full scale 1.0 reaches 32768.5 here and ends as 32767, while -1.0 ends as -32768.
    float const clamped = std::min(std::max(rounded, -32768.0f), 32767.0f);
    return static_cast<short>(static_cast<int>(clamped));
}

// The bucket of item `index` of `total` (both counted in frames or peaks).
usize BucketOf(u64 index, u64 total, unsigned bucketCount)
{
    // Past 64 bits of product the quotient is taken in long double.
    u64 const bucket = index <= UINT64_MAX / bucketCount
                           ? index * bucketCount / total
                           : static_cast<u64>(static_cast<long double>(index) * bucketCount / total);
    // An index at or past total, as when a file decodes to more frames than its stated length,
    // lands in the last bucket instead of outside the array. Frame 5 of 10 with 4 buckets gives 20
    // / 10 = 2. Callers must pass a nonzero total and bucketCount.
    return static_cast<usize>(bucket < bucketCount ? bucket : bucketCount - 1);
}

// The caller supplies both the reader and the decoder, so both live in its frame for as long as it
// decodes. Passing channels 0 keeps the file's own count.
bool OpenBytes(core::Span<std::byte const> bytes, ma_format format, unsigned channels, MemoryReader& reader,
               ma_decoder& decoder)
{
    ma_decoder_config const config = DecoderConfig(format, channels, 0);
    reader = MemoryReader{bytes.Data(), bytes.Size(), 0};
    return OpenMemoryDecoder(reader, config, decoder);
}

} // namespace

bool ProbeAudioClipMetadata(core::Span<std::byte const> bytes, AudioClipMetadata& out)
{
    out = AudioClipMetadata{};
    MemoryReader reader;
    ma_decoder decoder;
    if (!OpenBytes(bytes, ma_format_s16, 0, reader, decoder))
        return false;
    out.channels = decoder.outputChannels;
    out.sampleRate = decoder.outputSampleRate;
    ma_uint64 length = 0;
    // An unknown length is not a failure: the two length fields stay 0 and the result depends on
    // channels and rate alone.
    if (ma_decoder_get_length_in_pcm_frames(&decoder, &length) == MA_SUCCESS && length > 0)
    {
        out.frameCount = length;
        out.durationSeconds = DurationOf(length, out.sampleRate);
    }
    ma_decoder_uninit(&decoder);
    return out.channels != 0 && out.sampleRate != 0;
}

bool DecodeAudioClipToPcm16(core::Span<std::byte const> bytes, unsigned channels, core::Array<short>& samples,
                            AudioClipMetadata& out)
{
    out = AudioClipMetadata{};
    samples.Clear();
    MemoryReader reader;
    ma_decoder decoder;
    // WAV is decoded as floats and narrowed here: the library's own
    // narrowing of a float WAV turns NaN samples into int, which is
    // undefined; here they become silence. The other decoders give 16 bits
    // themselves, faster.
    bool wav = false;
    // The containers the library's WAV decoder reads (AIFF included).
    for (char const* tag : {"RIFF", "RIFX", "riff", "RF64", "FORM"})
        wav = wav || (bytes.Size() >= 4 && std::memcmp(bytes.Data(), tag, 4) == 0);
    if (!OpenBytes(bytes, wav ? ma_format_f32 : ma_format_s16, channels, reader, decoder))
        return false;
    out.channels = decoder.outputChannels;
    out.sampleRate = decoder.outputSampleRate;
    // Either kToolChunkSamples floats or as many shorts.
    float buffer[kToolChunkSamples];
    // Counted in frames, so that one read fills at most the whole buffer: 2048 for stereo. Zero
    // channels, or more than 4096, give 0 and skip the loop.
    u32 const chunk = out.channels == 0 ? 0 : kToolChunkSamples / out.channels;
    while (chunk > 0)
    {
        ma_uint64 read = 0;
        ma_result const result = ma_decoder_read_pcm_frames(&decoder, buffer, chunk, &read);
        // The last read may deliver frames together with an end or error result, so what arrived
        // is stored before the result is looked at.
        usize const values = static_cast<usize>(read) * out.channels;
        usize const at = samples.Size();
        samples.Resize(at + values);
        short* const narrowed = samples.Data() + at;
        if (wav)
            for (usize i = 0; i < values; ++i)
                narrowed[i] = Pcm16Of(buffer[i]);
        else if (values > 0)
            std::memcpy(narrowed, buffer, values * sizeof(short));
        out.frameCount += read;
        // A file that breaks off midway keeps the frames decoded so far, and the function still
        // answers true.
        if (result != MA_SUCCESS || read < chunk)
            break;
    }
    ma_decoder_uninit(&decoder);
    out.durationSeconds = DurationOf(out.frameCount, out.sampleRate);
    return out.frameCount > 0;
}

bool EncodeWavFromPcm16(core::Span<short const> samples, unsigned channels, unsigned sampleRate,
                        core::Array<std::byte>& wav)
{
    usize const count = samples.Size();
    if (channels == 0 || sampleRate == 0 || count % channels != 0)
        return false;
    // A size the header cannot hold would write a file that lies about its
    // length.
    if (count > (0xFFFF'FFFFull - 36) / 2)
        return false;
    // Neither this nor the 36 added below can overflow: the largest count let through is
    // 2147483629, which gives 4294967258 bytes of data.
    auto const dataSize = static_cast<u32>(count * 2);
    wav.Clear();
    wav.Resize(44 + static_cast<usize>(dataSize));
    std::byte* const header = wav.Data();
    PutTag(header, "RIFF");
    // The RIFF size leaves out the tag and the size field itself: 44 - 8 = 36 header bytes plus
    // the data.
    PutU32(header + 4, dataSize + 36);
    PutTag(header + 8, "WAVE");
    PutTag(header + 12, "fmt ");
    // Size of the format chunk's body, the six fields up to the data tag; the 1 that follows marks
    // integer PCM.
    PutU32(header + 16, 16);
    PutU16(header + 20, 1);
    PutU16(header + 22, channels);
    PutU32(header + 24, sampleRate);
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
    PutU32(header + 28, channels * sampleRate * 2);
    PutU16(header + 32, channels * 2);
    PutU16(header + 34, 16);
    PutTag(header + 36, "data");
    PutU32(header + 40, dataSize);
    std::byte* data = header + 44;
    for (short const sample : samples)
    {
        // The cast keeps the two's complement bits, so -2 is stored as FE FF.
        PutU16(data, static_cast<core::u16>(sample));
        data += 2;
    }
    return true;
}

bool BuildWaveformPeaks(core::Span<std::byte const> bytes, unsigned bucketCount, core::Array<float>& peaks)
{
    peaks.Clear();
    if (bucketCount == 0 || bytes.Size() == 0)
        return false;
    MemoryReader reader;
    ma_decoder decoder;
    if (!OpenBytes(bytes, ma_format_f32, 0, reader, decoder))
        return false;
    // Zero stands for an unknown length from here on and selects the deferred placement below.
    ma_uint64 length = 0;
    if (ma_decoder_get_length_in_pcm_frames(&decoder, &length) != MA_SUCCESS)
        length = 0;
    peaks.Resize(bucketCount);
    for (float& peak : peaks)
        peak = 0.0f;
    // Without a length a frame's bucket cannot be known yet, so one peak per frame is kept here
    // until the end. Memory then grows with the clip; with a known length the array stays empty.
    core::Array<float> unplaced;
    u32 const channels = decoder.outputChannels;
    u32 const chunk = kToolChunkSamples / (channels > 0 ? channels : 1);
    float buffer[kToolChunkSamples];
    u64 frames = 0;
    while (chunk > 0 && channels > 0)
    {
        ma_uint64 read = 0;
        ma_result const result = ma_decoder_read_pcm_frames(&decoder, buffer, chunk, &read);
        for (ma_uint64 frame = 0; frame < read; ++frame)
        {
            float peak = 0.0f;
            for (u32 channel = 0; channel < channels; ++channel)
            {
                float const value = std::fabs(buffer[frame * channels + channel]);
                // NaN compares false and so never raises a peak.
                if (value > peak)
                    peak = value;
            }
            if (length > 0)
            {
                // `frames` counts the earlier chunks and `frame` the position in this one, so
                // their sum is the frame's place in the whole clip.
                float& bucket = peaks[BucketOf(frames + frame, length, bucketCount)];
                if (peak > bucket)
                    bucket = peak;
            }
            else
            {
                unplaced.PushBack(peak);
            }
        }
        frames += read;
        if (result != MA_SUCCESS || read < chunk)
            break;
    }
    ma_decoder_uninit(&decoder);
    if (frames == 0)
    {
        // The buckets were already sized and zeroed, so they are removed again to keep the promise
        // of empty peaks on failure.
        peaks.Clear();
        return false;
    }
    // The number of decoded frames now serves as the length. Six peaks over three buckets go in
    // pairs: 0 and 1, 2 and 3, 4 and 5.
    for (usize index = 0; index < unplaced.Size(); ++index)
    {
        float& bucket = peaks[BucketOf(index, unplaced.Size(), bucketCount)];
        if (unplaced[index] > bucket)
            bucket = unplaced[index];
    }
    // Float files may hold samples beyond full scale; the outline is limited to 1.
    for (float& peak : peaks)
        peak = peak > 1.0f ? 1.0f : peak;
    return true;
}

} // namespace foundation::audio
