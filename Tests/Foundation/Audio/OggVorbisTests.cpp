// Ogg Vorbis against sox (libvorbis): files of 1 to 8 channels, each channel
// its own tone, decode to sox's samples whole, through the clip tools and
// streamed through the engine; damaged headers with their page checksums
// mended fail with a warning and an invalid voice.
#include "Foundation/Audio/AudioClipTools.h"
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Support/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::audio
{
namespace
{

using testing::FileBytes;

// Owns a temporary folder for one test. Each test declares it first, so it is destroyed last,
// after whatever reads its files.
class OggFolder
{
public:
    OggFolder() : m_path(foundation::testing::MakeTemporaryFolder("audio-ogg")) {}
    ~OggFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string File(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs the command through the shell with its output silenced; true only for exit status 0, so a
// missing sox reads as a plain failure and the tests skip.
bool RunOggSox(std::string const& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An Ogg Vorbis file of `channels` channels, channel k a sine of 220 + 110 k
// Hz at half scale; empty when sox cannot make it.
std::string MakeOgg(OggFolder const& folder, u32 channels)
{
    std::string const path = folder.File("tone" + std::to_string(channels) + ".ogg");
    std::string command = "sox -q -n -r 48000 -c " + std::to_string(channels) + " '" + path + "' synth 0.5";
    // One sine per channel, each of its own pitch, so swapped channels cannot pass as equal:
    // channel 7 of 8 gets 220 + 770 = 990 Hz.
    for (u32 channel = 0; channel < channels; ++channel)
        command += " sine " + std::to_string(220 + 110 * channel);
    command += " vol 0.5";
    return RunOggSox(command) ? path : std::string();
}

// sox's decode of a file as interleaved 32-bit floats.
std::vector<float> SoxFloats(OggFolder const& folder, std::string const& path)
{
    // Each call overwrites the same raw file, which is fine because its bytes are read into memory
    // before returning.
    std::string const raw = folder.File("decoded.f32");
    if (!RunOggSox("sox '" + path + "' -t raw -e floating-point -b 32 -L '" + raw + "'"))
        return {};
    std::vector<std::byte> const bytes = FileBytes(raw);
    // Whole floats only; the division drops an incomplete one at the end. The bytes are then
    // copied, not cast, which keeps clear of alignment and aliasing rules.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// A view, not a copy: the vector must outlive the span and must not be resized while it is in use.
core::Span<std::byte const> OggSpan(std::vector<std::byte> const& bytes)
{
    return core::Span<std::byte const>(bytes.data(), bytes.size());
}

TEST(OggVorbis, DecodesToSoxsSamplesForOneToEightChannels)
{
    OggFolder folder;
    for (u32 const channels : {1u, 2u, 4u, 6u, 8u})
    {
        std::string const path = MakeOgg(folder, channels);
        if (path.empty())
            GTEST_SKIP() << "sox could not write Ogg Vorbis";
        std::vector<float> const reference = SoxFloats(folder, path);
        // Half a second at 48000 Hz is 24000 frames, so six channels give 144000 samples. Checking
        // sox's own output first keeps a bad reference from being blamed on the decoder.
        ASSERT_EQ(reference.size(), 24000u * channels) << channels;
        std::vector<std::byte> const bytes = FileBytes(path);

        core::Array<float> samples;
        u32 decodedChannels = 0;
        u64 frames = 0;
        ASSERT_TRUE(AudioEngine::Impl::DecodeToF32(OggSpan(bytes), 0, samples, decodedChannels, frames)) << channels;
        ASSERT_EQ(decodedChannels, channels);
        ASSERT_EQ(samples.Size(), reference.size()) << channels;
        float worst = 0.0f;
        for (usize i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::fabs(samples[i] - reference[i]));
        // 1e-4 is about three steps of 16-bit audio, room for rounding but not for a shifted or
        // swapped channel.
        EXPECT_LT(worst, 1e-4f) << channels << " channels, whole decode";

        core::Array<short> pcm;
        AudioClipMetadata metadata;
        ASSERT_TRUE(DecodeAudioClipToPcm16(OggSpan(bytes), 0, pcm, metadata)) << channels;
        ASSERT_EQ(metadata.channels, channels);
        ASSERT_EQ(pcm.Size(), reference.size()) << channels;
        int worstPcm = 0;
        // The reference is scaled by 32768, so 0.5 is expected as 16384; the two-step tolerance
        // below covers differences in rounding.
        for (usize i = 0; i < reference.size(); ++i)
            worstPcm = std::max(worstPcm, std::abs(pcm[i] - static_cast<int>(std::lround(reference[i] * 32768.0f))));
        EXPECT_LE(worstPcm, 2) << channels << " channels, 16-bit decode";
    }
}

// The engine's stereo mix of one voice, headless, for `seconds`.
std::vector<float> HeadlessMixOf(core::RefPtr<AudioClip> const& clip, double seconds, bool playable = true)
{
    AudioEngine engine(core::DefaultAllocator(), testing::Headless());
    VoiceHandle const voice = engine.Play(clip, testing::Params());
    // Callers whose clip may rightly be refused pass false; the mix is then still read, but the
    // voice is not checked.
    if (playable)
    {
        EXPECT_TRUE(voice.IsValid());
    }
    auto const frames = static_cast<ma_uint64>(seconds * 48000.0);
    // Two floats per frame, as the mix is stereo: 0.25 seconds are 12000 frames and 24000 floats.
    std::vector<float> mix(frames * 2);
    ma_uint64 read = 0;
    // The test pulls the mix itself, on its own thread, so the result does not depend on timing.
    // The full frame count is expected even when no voice plays.
    ma_engine_read_pcm_frames(&engine.Implementation()->engine, mix.data(), frames, &read);
    EXPECT_EQ(read, frames);
    return mix;
}

// A chained file of a stereo and a mono link (two files one after the
// other): libvorbisfile announces the first link's two channels but may hand
// the mono link's samples (here it does, as it does to sox); those are never
// read as two channels, which read past libvorbis's channel list.
TEST(OggVorbis, ALinkOfAnotherChannelCountIsNotReadAsTheAnnouncedOne)
{
    OggFolder folder;
    std::string const stereo = MakeOgg(folder, 2);
    std::string const mono = MakeOgg(folder, 1);
    if (stereo.empty() || mono.empty())
        GTEST_SKIP() << "sox could not write Ogg Vorbis";
    std::vector<std::byte> bytes = FileBytes(stereo);
    std::vector<std::byte> const second = FileBytes(mono);
    // Ogg allows links to follow each other directly, so joining the bytes of two files makes a
    // valid chain.
    bytes.insert(bytes.end(), second.begin(), second.end());

    core::Array<float> samples;
    u32 channels = 0;
    u64 frames = 0;
    // Decoding and refusing are both accepted. What must hold is that a successful decode keeps to
    // the first link's two channels and that its size matches its frame count.
    if (AudioEngine::Impl::DecodeToF32(OggSpan(bytes), 0, samples, channels, frames))
    {
        EXPECT_EQ(channels, 2u);
        EXPECT_EQ(samples.Size(), frames * 2);
        for (float const sample : samples)
            ASSERT_LE(std::fabs(sample), 1.0f);
    }
    core::Array<short> pcm;
    AudioClipMetadata metadata;
    if (DecodeAudioClipToPcm16(OggSpan(bytes), 0, pcm, metadata))
    {
        EXPECT_EQ(pcm.Size(), metadata.frameCount * 2);
    }
    // The same bytes through the engine, which may refuse the clip, hence the false. The bound of
    // 1.0 is twice the tones' level, so stray memory read as samples is likely to break it.
    std::vector<float> const mix = HeadlessMixOf(testing::MemoryClip(bytes, 2, 48000), 0.1, false);
    for (float const sample : mix)
        ASSERT_LE(std::fabs(sample), 1.0f);
}

// The same file is played once from memory and once streamed from disk, and the two mixes are
// compared sample by sample.
TEST(OggVorbis, SixChannelsStreamedMixLikeTheirWholeDecode)
{
    OggFolder folder;
    std::string const path = MakeOgg(folder, 6);
    if (path.empty())
        GTEST_SKIP() << "sox could not write Ogg Vorbis";
    std::vector<float> const whole = HeadlessMixOf(testing::MemoryClip(FileBytes(path), 6, 48000), 0.25);
    std::vector<float> const streamed = HeadlessMixOf(testing::StreamedClip(path, 6), 0.25);
    // The peak keeps the comparison honest: two silent mixes would agree perfectly.
    float peak = 0.0f;
    float worst = 0.0f;
    for (usize i = 0; i < whole.size(); ++i)
    {
        peak = std::max(peak, std::fabs(whole[i]));
        worst = std::max(worst, std::fabs(whole[i] - streamed[i]));
    }
    // Six half-scale tones folded into two channels.
    EXPECT_GT(peak, 0.2f);
    // For scale, three tones of 0.5 on one side at full weight would reach 1.5 at most, just under
    // this bound.
    EXPECT_LT(peak, 1.6f);
    EXPECT_LT(worst, 1e-4f);
}

// The Ogg page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected,
// over the page with its checksum field zeroed.
void MendPageChecksum(std::vector<std::byte>& bytes, usize page)
{
    ASSERT_LE(page + 27, bytes.size());
    // A page header is 27 bytes, the last of which counts the segments; a table with one length
    // byte per segment follows, then the data. Two segments of 255 and 10 bytes make a page of 27
    // + 2 + 265 = 294 bytes.
    usize const segments = static_cast<usize>(bytes[page + 26]);
    usize length = 27 + segments;
    for (usize i = 0; i < segments; ++i)
        length += static_cast<usize>(bytes[page + 27 + i]);
    ASSERT_LE(page + length, bytes.size());
    std::memset(&bytes[page + 22], 0, 4);
    u32 crc = 0;
    for (usize i = 0; i < length; ++i)
    {
        // Most significant bit first: each byte enters at the top of the register and is shifted
        // out to the left. A reflected CRC-32 routine would give another value.
        crc ^= static_cast<u32>(bytes[page + i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    // The checksum is stored little-endian in bytes 22 to 25 of the page.
    for (int i = 0; i < 4; ++i)
        bytes[page + 22 + i] = static_cast<std::byte>((crc >> (8 * i)) & 0xFF);
}

// Writes the lowest byte first, so 0x7FFFFFFF becomes FF FF FF 7F. The caller must have four bytes
// at `at`.
void PutLittleU32(std::vector<std::byte>& bytes, usize at, u32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

TEST(OggVorbis, DamagedCommentHeadersWarnAndPlayNothing)
{
    OggFolder folder;
    std::string const path = MakeOgg(folder, 2);
    if (path.empty())
        GTEST_SKIP() << "sox could not write Ogg Vorbis";
    std::vector<std::byte> const good = FileBytes(path);
    // Packet type 3 followed by "vorbis" starts the comment header. The search takes 7 bytes,
    // leaving out the literal's closing null.
    char const marker[] = "\x03vorbis";
    auto const found = std::search(good.begin(), good.end(), reinterpret_cast<std::byte const*>(marker),
                                   reinterpret_cast<std::byte const*>(marker) + 7);
    ASSERT_NE(found, good.end());
    usize const header = static_cast<usize>(found - good.begin());
    // Walks back to the "OggS" that opens the page holding the header, since that page's checksum
    // has to be renewed after the damage.
    usize page = header;
    while (page > 0 && std::memcmp(&good[page], "OggS", 4) != 0)
        --page;
    // The vendor string's length is a little-endian 32-bit value right after the 7 marker bytes.
    u32 vendor = 0;
    for (int i = 0; i < 4; ++i)
        vendor |= static_cast<u32>(good[header + 7 + i]) << (8 * i);
    // The comment count follows the vendor text: 7 marker bytes, 4 length bytes, then the text. A
    // 20-byte vendor string puts it at header + 31.
    usize const count = header + 11 + vendor;

    struct Damage
    {
        char const* name;
        u32 comments;
        u32 firstLength; // 0: left as sox wrote it
    };
    for (Damage const damage :
         {Damage{"2^31 - 1 comments", 0x7FFFFFFFu, 0}, Damage{"a first comment of 2^32 - 2 bytes", 3, 0xFFFFFFFEu}})
    {
        // Each case starts from the good bytes, so the damages do not add up.
        std::vector<std::byte> bytes = good;
        PutLittleU32(bytes, count, damage.comments);
        // The first comment's length sits directly after the 4-byte count.
        if (damage.firstLength != 0)
            PutLittleU32(bytes, count + 4, damage.firstLength);
        // Without a fresh checksum the page would be dropped as corrupt, and the false counts
        // would never reach the header parser.
        MendPageChecksum(bytes, page);

        core::Array<float> samples;
        u32 channels = 0;
        u64 frames = 0;
        EXPECT_FALSE(AudioEngine::Impl::DecodeToF32(OggSpan(bytes), 0, samples, channels, frames)) << damage.name;
        AudioClipMetadata metadata;
        EXPECT_FALSE(ProbeAudioClipMetadata(OggSpan(bytes), metadata)) << damage.name;

        // Capture starts after the direct decode and the probe, so only what the engine logs is
        // compared, and it must be exactly one warning.
        foundation::testing::LogCapture log;
        AudioEngine engine(core::DefaultAllocator(), testing::Headless());
        EXPECT_FALSE(engine.Play(testing::MemoryClip(bytes, 2, 48000), testing::Params()).IsValid()) << damage.name;
        EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
                  std::vector<std::string>{"clip failed to decode/register - not playable"})
            << damage.name;
    }
}

} // namespace
} // namespace foundation::audio
