// The clip tools against sox: probes and decodes of files sox makes match
// soxi and sox's own 16-bit decode, WAV files we write read back in sox
// sample for sample, and waveform peaks stay within their range and buckets.
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/AudioTestClips.h"
#include "Support/CommandOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::FileBytes;

// Owns a temporary folder for the length of a test and deletes it with everything inside. Pass it
// by reference, as SoxPcm16 does: a copy would delete the folder when it goes out of scope.
class SoxFolder
{
public:
    SoxFolder() : m_path(foundation::testing::MakeTemporaryFolder("audio-tools")) {}
    ~SoxFolder()
    {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string File(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs the command through the shell with its output hidden, and gives true only for exit status
// 0. A machine without sox therefore yields false. Callers put paths in single quotes themselves.
bool RunSox(std::string const& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// soxi's answer for one of its flags, as a number; -1 when it gives none.
double Soxi(char const* flag, std::string const& path)
{
    std::string const command = std::string("soxi ") + flag + " '" + path + "' 2>/dev/null";
    ::foundation::testing::CommandOutput const run = ::foundation::testing::RunCommand(command);
    double value = -1;
    if (std::sscanf(run.text.c_str(), "%lf", &value) != 1)
        value = -1;
    return value;
}

// sox's own decode of a file to interleaved 16-bit little-endian samples.
std::vector<short> SoxPcm16(SoxFolder const& folder, std::string const& path)
{
    // The name is fixed, so each call overwrites the last decode. That does no harm, as the
    // samples are returned in a vector of their own.
    std::string const raw = folder.File("decoded.raw");
    // A failed run gives an empty vector, which callers notice when they compare sizes or contents
    // with their own samples.
    if (!RunSox("sox '" + path + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"))
        return {};
    std::vector<std::byte> const bytes = FileBytes(raw);
    std::vector<short> samples(bytes.size() / 2);
    // Joins the bytes low one first, whatever the host's byte order. The bytes 00 80 give 0x8000,
    // which as a short is -32768.
    for (usize i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(static_cast<core::u16>(bytes[2 * i]) |
                                        static_cast<core::u16>(static_cast<core::u16>(bytes[2 * i + 1]) << 8));
    return samples;
}

// The span does not own the bytes, so the vector must outlive it. A temporary vector works only
// within the one expression that makes it, as in SpanOf(ToVector(wav)).
core::Span<std::byte const> SpanOf(std::vector<std::byte> const& bytes)
{
    return core::Span<std::byte const>(bytes.data(), bytes.size());
}

// Reads four bytes, low one first, so at + 4 must not pass the end. The bytes 44 AC 00 00 give
// 44100.
core::u32 U32At(core::Array<std::byte> const& wav, usize at)
{
    core::u32 value = 0;
    for (usize i = 0; i < 4; ++i)
        value |= static_cast<core::u32>(wav[at + i]) << (8 * i);
    return value;
}

// Returns the value unsigned, which suits header fields. A caller reading a sample casts it to
// short to get its sign back.
core::u32 U16At(core::Array<std::byte> const& wav, usize at)
{
    return static_cast<core::u32>(wav[at]) | static_cast<core::u32>(wav[at + 1]) << 8;
}

std::vector<std::byte> ToVector(core::Array<std::byte> const& bytes)
{
    return std::vector<std::byte>(bytes.Data(), bytes.Data() + bytes.Size());
}

TEST(AudioClipTools, ProbeAndDecodeMatchSox)
{
    struct Row
    {
        char const* extension;
        char const* encoding; // extra sox output options
        core::u32 rate;
        core::u32 channels;
        // Frames the decoders' padding may add or drop; 0: exact, and the
        // samples equal sox's 16-bit decode.
        core::u64 slack;
        // The Vorbis decoder reads pushed data and cannot tell a length.
        bool lengthKnown;
    };
    Row const rows[] = {
        {"wav", "-b 16", 44100, 2, 0, true},
        {"flac", "-b 16", 48000, 1, 0, true},
        {"mp3", "", 44100, 2, 2400, true},
        {"ogg", "", 22050, 1, 2400, false},
    };
    SoxFolder folder;
    for (Row const& row : rows)
    {
        std::string const path = folder.File(std::string("tone.") + row.extension);
        // Sox picks the format from the file's extension, so the extension also selects the
        // decoder under test. Half a second gives 22050 frames at 44100 Hz.
        ASSERT_TRUE(RunSox("sox -q -n -r " + std::to_string(row.rate) + " -c " + std::to_string(row.channels) + " " +
                        row.encoding + " '" + path + "' synth 0.5 sine 440 vol 0.5"))
            << row.extension;
        std::vector<std::byte> const bytes = FileBytes(path);
        auto const soxFrames = static_cast<core::u64>(Soxi("-s", path));
        ASSERT_EQ(Soxi("-c", path), row.channels) << row.extension;
        ASSERT_EQ(Soxi("-r", path), row.rate) << row.extension;

        AudioClipMetadata probed;
        ASSERT_TRUE(ProbeAudioClipMetadata(SpanOf(bytes), probed)) << row.extension;
        EXPECT_EQ(probed.channels, row.channels) << row.extension;
        EXPECT_EQ(probed.sampleRate, row.rate) << row.extension;
        if (row.lengthKnown)
        {
            // The slack is added on one side or the other and never subtracted, so the unsigned
            // counts cannot wrap below zero. For the mp3 with 22050 frames, 19650 to 24450 pass.
            EXPECT_LE(probed.frameCount, soxFrames + row.slack) << row.extension;
            EXPECT_GE(probed.frameCount + row.slack, soxFrames) << row.extension;
            // Compared with the probe's own frame count and not with sox's, so that padding does
            // not disturb the check.
            EXPECT_FLOAT_EQ(probed.durationSeconds,
                            static_cast<float>(static_cast<double>(probed.frameCount) / row.rate));
        }
        else
        {
            EXPECT_EQ(probed.frameCount, 0u) << row.extension;
            EXPECT_EQ(probed.durationSeconds, 0.0f) << row.extension;
        }

        core::Array<short> samples;
        AudioClipMetadata decoded;
        // A channel count of 0 keeps the channels of the file.
        ASSERT_TRUE(DecodeAudioClipToPcm16(SpanOf(bytes), 0, samples, decoded)) << row.extension;
        EXPECT_EQ(decoded.channels, row.channels);
        EXPECT_EQ(decoded.sampleRate, row.rate);
        // Samples are interleaved and frames count each moment once, so the stereo WAV of 22050
        // frames gives 44100 samples.
        EXPECT_EQ(samples.Size(), decoded.frameCount * row.channels) << row.extension;
        // Holds for the ogg file too: decoding finds the length that the probe had to leave at
        // zero.
        EXPECT_LE(decoded.frameCount, soxFrames + row.slack) << row.extension;
        EXPECT_GE(decoded.frameCount + row.slack, soxFrames) << row.extension;
        if (row.slack == 0)
        {
            std::vector<short> const expected = SoxPcm16(folder, path);
            ASSERT_EQ(samples.Size(), expected.size()) << row.extension;
            EXPECT_EQ(std::memcmp(samples.Data(), expected.data(), expected.size() * sizeof(short)), 0)
                << row.extension;
        }

        // Asking for one channel gives one sample per frame.
        core::Array<short> mono;
        AudioClipMetadata monoMeta;
        ASSERT_TRUE(DecodeAudioClipToPcm16(SpanOf(bytes), 1, mono, monoMeta)) << row.extension;
        EXPECT_EQ(monoMeta.channels, 1u);
        EXPECT_EQ(mono.Size(), monoMeta.frameCount) << row.extension;
        EXPECT_EQ(monoMeta.frameCount, decoded.frameCount) << row.extension;
    }
}

TEST(AudioClipTools, BytesOfNoFormatGiveNothing)
{
    // A fixed pattern starting 11, 48, 85, so each run tests the same bytes.
    std::vector<std::byte> garbage(512);
    for (usize i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<std::byte>((i * 37 + 11) & 0xFF);
    for (std::vector<std::byte> const& bytes : {std::vector<std::byte>(), garbage})
    {
        // Every output starts with non-zero contents, here and below, so the zeros checked
        // afterwards prove that a failing call clears what it was given.
        AudioClipMetadata probed{2, 44100, 10, 1.0f};
        EXPECT_FALSE(ProbeAudioClipMetadata(SpanOf(bytes), probed));
        EXPECT_EQ(probed.channels + probed.sampleRate + probed.frameCount, 0u);
        EXPECT_EQ(probed.durationSeconds, 0.0f);
        core::Array<short> samples;
        samples.PushBack(7);
        AudioClipMetadata decoded{2, 44100, 10, 1.0f};
        EXPECT_FALSE(DecodeAudioClipToPcm16(SpanOf(bytes), 0, samples, decoded));
        EXPECT_EQ(samples.Size(), 0u);
        EXPECT_EQ(decoded.channels + decoded.sampleRate + decoded.frameCount, 0u);
        core::Array<float> peaks;
        peaks.PushBack(0.5f);
        EXPECT_FALSE(BuildWaveformPeaks(SpanOf(bytes), 16, peaks));
        EXPECT_EQ(peaks.Size(), 0u);
    }
}

// A float WAV holding NaN samples (a damaged file) narrows to 16 bits as
// sox narrows the undamaged one, with silence where the NaNs are.
TEST(AudioClipTools, NaNSamplesOfAFloatWavBecomeSilence)
{
    SoxFolder folder;
    std::string const path = folder.File("float.wav");
    ASSERT_TRUE(RunSox("sox -q -n -r 48000 -c 1 -e floating-point -b 32 '" + path + "' synth 0.1 sine 440 vol 0.5"));
    // Taken from the undamaged file. The NaNs are written only into the copy in memory, so the
    // file on disk stays as sox made it.
    std::vector<short> const reference = SoxPcm16(folder, path);
    std::vector<std::byte> bytes = FileBytes(path);
    char const tag[] = "data";
    // The tag is searched for because a float WAV may carry further chunks before its samples, so
    // they need not start at byte 44. The + 4 leaves out the literal's closing zero.
    auto const data = std::search(bytes.begin(), bytes.end(), reinterpret_cast<std::byte const*>(tag),
                                  reinterpret_cast<std::byte const*>(tag) + 4);
    ASSERT_NE(data, bytes.end());
    // Skips the chunk's four tag bytes and its four size bytes.
    usize const first = static_cast<usize>(data - bytes.begin()) + 8;
    // Shows that the rest of the file is nothing but 4-byte samples, one for each reference
    // sample. The writes and the comparisons below depend on it.
    ASSERT_EQ((bytes.size() - first) / 4, reference.size());
    core::u32 const quietNaN = 0x7FC00000u;
    // Damages samples 0, 10, 20 and so on. The ones between stay intact and show that a NaN does
    // not spoil its neighbours.
    for (usize sample = 0; sample < reference.size(); sample += 10)
        std::memcpy(&bytes[first + 4 * sample], &quietNaN, 4);

    core::Array<short> samples;
    AudioClipMetadata decoded;
    ASSERT_TRUE(DecodeAudioClipToPcm16(SpanOf(bytes), 0, samples, decoded));
    ASSERT_EQ(samples.Size(), reference.size());
    int worst = 0;
    for (usize sample = 0; sample < reference.size(); ++sample)
        if (sample % 10 == 0)
            EXPECT_EQ(samples[sample], 0) << sample;
        else
            worst = std::max(worst, std::abs(samples[sample] - reference[sample]));
    // The two conversions to 16 bits may differ by one step on intact samples.
    EXPECT_LE(worst, 1);
}

TEST(AudioClipTools, WavHeadersFollowTheirFormat)
{
    struct Row
    {
        char const* name;
        std::vector<short> samples;
        unsigned channels;
        unsigned rate;
        bool written;
        core::u32 byteRate;
        core::u32 blockAlign;
    };
    // The first three rows are refused: three samples do not fill whole stereo frames, and neither
    // channels nor rate may be zero. An empty list is valid and gives a bare header. The byte rate
    // is rate times block align, so stereo at 48000 Hz gives 48000 * 4 = 192000.
    Row const rows[] = {
        {"ThreeAsStereo", {1, 2, 3}, 2, 44100, false, 0, 0},
        {"NoChannels", {1, 2}, 0, 44100, false, 0, 0},
        {"NoRate", {1, 2}, 1, 0, false, 0, 0},
        {"Empty", {}, 1, 48000, true, 96000, 2},
        {"Mono", {1, -2, 300}, 1, 44100, true, 88200, 2},
        {"Stereo", {1, -2, 300, -32768}, 2, 48000, true, 192000, 4},
    };
    for (Row const& row : rows)
    {
        core::Array<std::byte> wav;
        // A marker byte: a refused call must leave it alone, and a successful one must replace it.
        // If the encoder appended instead, the size would be 45 plus the data.
        wav.PushBack(std::byte{0x5A});
        bool const written = EncodeWavFromPcm16(core::Span<short const>(row.samples.data(), row.samples.size()),
                                                row.channels, row.rate, wav);
        ASSERT_EQ(written, row.written) << row.name;
        if (!written)
        {
            ASSERT_EQ(wav.Size(), 1u) << row.name;
            EXPECT_EQ(wav[0], std::byte{0x5A});
            continue;
        }
        core::u32 const data = static_cast<core::u32>(row.samples.size() * 2);
        ASSERT_EQ(wav.Size(), 44u + data) << row.name;
        EXPECT_EQ(std::memcmp(wav.Data(), "RIFF", 4), 0);
        // The RIFF size leaves out the 8 bytes of its own tag and size field, so the 44-byte
        // header adds 36. Four stereo samples give 8 + 36 = 44.
        EXPECT_EQ(U32At(wav, 4), data + 36) << row.name;
        EXPECT_EQ(std::memcmp(wav.Data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(U32At(wav, 16), 16u);
        // Format 1 is integer PCM.
        EXPECT_EQ(U16At(wav, 20), 1u);
        EXPECT_EQ(U16At(wav, 22), row.channels) << row.name;
        EXPECT_EQ(U32At(wav, 24), row.rate) << row.name;
        EXPECT_EQ(U32At(wav, 28), row.byteRate) << row.name;
        EXPECT_EQ(U16At(wav, 32), row.blockAlign) << row.name;
        EXPECT_EQ(U16At(wav, 34), 16u);
        EXPECT_EQ(std::memcmp(wav.Data() + 36, "data", 4), 0);
        EXPECT_EQ(U32At(wav, 40), data) << row.name;
        for (usize i = 0; i < row.samples.size(); ++i)
            EXPECT_EQ(static_cast<short>(U16At(wav, 44 + 2 * i)), row.samples[i]) << row.name << i;
    }
}

TEST(AudioClipTools, SoxReadsOurWavBackSampleForSample)
{
    SoxFolder folder;
    std::vector<short> samples;
    for (int frame = 0; frame < 3000; ++frame)
    {
        // The first channel jumps across nearly the whole 16-bit range, starting at -32768, and
        // the second falls steadily to -8997. As they differ, swapped channels would show.
        samples.push_back(static_cast<short>((frame * 977) % 65536 - 32768));
        samples.push_back(static_cast<short>(-frame * 3));
    }
    core::Array<std::byte> wav;
    ASSERT_TRUE(EncodeWavFromPcm16(core::Span<short const>(samples.data(), samples.size()), 2, 32000, wav));
    std::string const path = folder.File("ours.wav");
    {
        // The inner scope closes the file, so all bytes are written out before sox opens it.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<char const*>(wav.Data()), static_cast<std::streamsize>(wav.Size()));
    }
    EXPECT_EQ(Soxi("-c", path), 2);
    EXPECT_EQ(Soxi("-r", path), 32000);
    EXPECT_EQ(Soxi("-s", path), 3000);
    EXPECT_EQ(SoxPcm16(folder, path), samples);

    // And our decode of it gives the same samples.
    core::Array<short> decoded;
    AudioClipMetadata meta;
    ASSERT_TRUE(DecodeAudioClipToPcm16(SpanOf(ToVector(wav)), 0, decoded, meta));
    ASSERT_EQ(decoded.Size(), samples.size());
    EXPECT_EQ(std::memcmp(decoded.Data(), samples.data(), samples.size() * sizeof(short)), 0);
    EXPECT_EQ(meta.frameCount, 3000u);
    EXPECT_FLOAT_EQ(meta.durationSeconds, 3000.0f / 32000.0f);
}

// A 32-bit float WAV of the given mono samples.
std::vector<std::byte> FloatWav(std::vector<float> const& samples, core::u32 rate)
{
    // Encodes no samples to get a plain 44-byte mono header, then patches the fields that differ
    // for 32-bit floats. The float data is appended last.
    core::Array<std::byte> header;
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function must
    // return a vector.
    EXPECT_TRUE(EncodeWavFromPcm16(core::Span<short const>(), 1, rate, header));
    std::vector<std::byte> wav = ToVector(header);
    auto put32 = [&](usize at, core::u32 value)
    {
        for (usize i = 0; i < 4; ++i)
            wav[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    };
    core::u32 const data = static_cast<core::u32>(samples.size() * 4);
    // Four samples make 16 data bytes, so the RIFF size becomes 52 and the data size at byte 40
    // becomes 16.
    put32(4, data + 36);
    wav[20] = std::byte{3}; // IEEE float
    put32(28, rate * 4);
    // Block align goes from 2 to 4, and the bits per sample below from 16 to 32. Both fields are
    // two bytes wide, but their high bytes are already zero, so writing the low ones is enough.
    wav[32] = std::byte{4};
    wav[34] = std::byte{32};
    put32(40, data);
    for (float const sample : samples)
    {
        core::u32 bits = 0;
        std::memcpy(&bits, &sample, 4);
        for (usize i = 0; i < 4; ++i)
            wav.push_back(static_cast<std::byte>((bits >> (8 * i)) & 0xFF));
    }
    return wav;
}

TEST(AudioClipTools, PeaksStayInRangeAndInTheirBuckets)
{
    struct Row
    {
        char const* name;
        std::vector<float> samples;
        unsigned buckets;
        std::vector<float> expected;
    };
    // In Loud, six frames over three buckets make pairs: 1.5 and -3.0 are both clamped to 1.0, and
    // the last pair gives 0.75. Peaks are absolute values, so -0.6 counts as 0.6.
    Row const rows[] = {
        // Fewer frames than buckets: frame i goes to bucket i * 8 / 4.
        {"Short", {0.5f, -0.25f, 0.125f, -1.0f}, 8, {0.5f, 0, 0.25f, 0, 0.125f, 0, 1.0f, 0}},
        // Over full scale is clamped; each bucket keeps its largest.
        {"Loud", {1.5f, -0.5f, 0.25f, -3.0f, 0.0f, 0.75f}, 3, {1.0f, 1.0f, 0.75f}},
        {"OneBucket", {0.1f, -0.6f, 0.3f}, 1, {0.6f}},
    };
    for (Row const& row : rows)
    {
        std::vector<std::byte> const wav = FloatWav(row.samples, 8000);
        core::Array<float> peaks;
        ASSERT_TRUE(BuildWaveformPeaks(SpanOf(wav), row.buckets, peaks)) << row.name;
        ASSERT_EQ(peaks.Size(), row.expected.size()) << row.name;
        for (usize i = 0; i < row.expected.size(); ++i)
            EXPECT_FLOAT_EQ(peaks[i], row.expected[i]) << row.name << " bucket " << i;
        // Zero buckets are refused. The array still holds the peaks of the call above, so the size
        // check shows that the refusal empties it.
        EXPECT_FALSE(BuildWaveformPeaks(SpanOf(wav), 0, peaks)) << row.name;
        EXPECT_EQ(peaks.Size(), 0u);
    }

    // Sox tones, of known length (FLAC) and of a length found only by
    // decoding (Vorbis): every bucket holds the tone's level.
    SoxFolder folder;
    for (char const* extension : {"flac", "ogg"})
    {
        std::string const path = folder.File(std::string("tone.") + extension);
        // A quarter second is 12000 frames, so each of the 50 buckets covers 240. One cycle of 440
        // Hz takes about 109 frames, so every bucket sees at least two full cycles and reaches the
        // tone's level of 0.5.
        ASSERT_TRUE(RunSox("sox -q -n -r 48000 -c 2 '" + path + "' synth 0.25 sine 440 vol 0.5"));
        std::vector<std::byte> const bytes = FileBytes(path);
        core::Array<float> peaks;
        ASSERT_TRUE(BuildWaveformPeaks(SpanOf(bytes), 50, peaks)) << extension;
        ASSERT_EQ(peaks.Size(), 50u);
        for (float const peak : peaks)
        {
            EXPECT_GE(peak, 0.0f);
            EXPECT_LE(peak, 1.0f);
            EXPECT_NEAR(peak, 0.5f, 0.05f) << extension;
        }
    }
}

} // namespace
} // namespace foundation::audio
