// Clips becoming names the library plays: every format from memory (decoded
// once or kept compressed) and streamed through the file bridge, the
// registry's names and forms, the bridge's callbacks, and registrations that
// go once nothing holds their clip.
#include "Foundation/Audio/AudioTestClips.h"
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "Support/LogCapture.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace foundation::audio
{
namespace
{

using foundation::testing::LogCapture;
using testing::FileBytes;
using testing::Headless;
using testing::MemoryClip;
using testing::Params;
using testing::Pump;
using testing::StreamedClip;
using testing::ToneBytes;
using testing::ToneFolder;

// Builds the name the registry should give a clip: the prefix, then the object's address as
// hexadecimal digits padded to 16. A clip at address 0x1234 with the prefix "dclip:" becomes
// "dclip:0000000000001234". An address is unique only while its object lives, so a name must not
// outlive its clip.
std::string ExpectedName(char const* prefix, AudioClip const* clip)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%s%016llx", prefix, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(clip)));
    return name;
}

// The first two are in-memory clips told apart by keepCompressed, while the third is a different
// kind of clip that is read from its file as it plays.
enum class Holding
{
    Decoded,
    Compressed,
    Streamed,
};

TEST(ClipRegistration, EveryFormatPlaysForItsLengthDecodedCompressedAndStreamed)
{
    struct Row
    {
        char const* extension;
        // Encoders pad the end: MP3 by up to about two frames.
        double padding;
    };
    for (Row const row : {Row{"wav", 0.0}, Row{"flac", 0.0}, Row{"mp3", 0.08}, Row{"ogg", 0.0}})
        for (Holding holding : {Holding::Decoded, Holding::Compressed, Holding::Streamed})
        {
            testing::ToneShape const shape{row.extension, 0.5, 44100, 2};
            std::vector<std::byte> const tone = ToneBytes(shape);
            AUDIO_REQUIRE_TONE(tone);
            LogCapture log;
            AudioEngine engine(core::DefaultAllocator(), Headless());
            core::RefPtr<AudioClip> clip;
            if (holding == Holding::Streamed)
                clip = StreamedClip(ToneFolder::Get().Path(shape), 2);
            else
                clip = MemoryClip(tone, 2, 44100);
            // This has to be set before the first Play, because that is when the clip is
            // registered in one form or the other.
            clip->keepCompressed = holding == Holding::Compressed;
            VoiceHandle const voice = engine.Play(clip, Params());
            std::string const what = std::string(row.extension) + " " + std::to_string(static_cast<int>(holding));
            ASSERT_TRUE(engine.IsPlaying(voice)) << what;
            Pump(engine, 0.45);
            EXPECT_TRUE(engine.IsPlaying(voice)) << what << ": ended early";
            // The total is 0.55 s for a 0.5 s tone, and 0.63 s for MP3, whose padding is played as
            // well.
            Pump(engine, 0.1 + row.padding);
            EXPECT_FALSE(engine.IsValidHandle(voice)) << what << ": not released after its length";
            // Reading front() here is fine when the log is empty, because GoogleTest evaluates the
            // streamed message only after the check has failed.
            EXPECT_TRUE(log.lines.empty()) << what << ": " << log.lines.front().message;
        }
}

TEST(ClipRegistration, DecodedSamplesKeepTheDecodersRateWhateverTheRecordSays)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 1.0, 44100, 1});
    AUDIO_REQUIRE_TONE(tone);
    // The tone really has 44100 frames per second. Played at a recorded 48000 it would last only
    // about 0.92 s and fail the first check, and at 22050 it would last 2 s and fail the second.
    for (u32 recorded : {48000u, 0u, 22050u})
    {
        AudioEngine engine(core::DefaultAllocator(), Headless());
        VoiceHandle const voice = engine.Play(MemoryClip(tone, 1, recorded), Params());
        Pump(engine, 0.97);
        EXPECT_TRUE(engine.IsValidHandle(voice)) << recorded << ": a 1 s clip ended early";
        Pump(engine, 0.1);
        EXPECT_FALSE(engine.IsValidHandle(voice)) << recorded << ": a 1 s clip still plays";
    }
}

TEST(ClipRegistration, AClipIsDecodedOncePerFormUnderItsNames)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 0.25, 48000, 2});
    AUDIO_REQUIRE_TONE(tone);
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    AudioEngine::Impl& impl = *engine.Implementation();
    core::RefPtr<AudioClip> const clip = MemoryClip(tone, 2, 48000);

    ResolvedClip first;
    ASSERT_TRUE(impl.ResolveClip(clip, false, first));
    ResolvedClip second;
    // The second call must find the registration made by the first, so it returns the same name
    // and the decode count stays at 1.
    ASSERT_TRUE(impl.ResolveClip(clip, false, second));
    EXPECT_EQ(std::string(first.name), ExpectedName("dclip:", clip.Get()));
    EXPECT_EQ(std::string(second.name), first.name);
    EXPECT_FALSE(first.streamed);
    EXPECT_EQ(impl.decodeCount, 1u);
    RegisteredClip const* const entry = impl.clipRegistry.Find(clip.Get());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->channels, 2u);
    // Frames are counted per channel: 0.25 s x 48000 = 12000, although the stereo data holds 24000
    // samples.
    EXPECT_EQ(entry->frameCount, 12000u);
    EXPECT_FALSE(entry->monoRegistered);

    // 3-D plays of a stereo clip: the mono form, decoded once, and one warning.
    AudioPlayParams params = Params();
    params.spatial = true;
    // With deduplication on, the second play would return the first voice and never ask for the
    // mono form again.
    params.dedupe = false;
    EXPECT_TRUE(engine.Play(clip, params).IsValid());
    EXPECT_TRUE(engine.Play(clip, params).IsValid());
    // One stereo decode and one mono decode make two. The second 3-D play reuses the mono form.
    EXPECT_EQ(impl.decodeCount, 2u);
    EXPECT_TRUE(impl.clipRegistry.Find(clip.Get())->monoRegistered);
    EXPECT_EQ(impl.clipRegistry.Find(clip.Get())->monoFrameCount, 12000u);
    ResolvedClip mono;
    ASSERT_TRUE(impl.ResolveClip(clip, true, mono));
    EXPECT_EQ(std::string(mono.name), ExpectedName("dclipm:", clip.Get()));
    ResolvedClip flat;
    // The mono form is added beside the stereo one and does not replace it, so a flat play still
    // gets the original name at no further decode.
    ASSERT_TRUE(impl.ResolveClip(clip, false, flat));
    EXPECT_EQ(std::string(flat.name), first.name);
    EXPECT_EQ(impl.decodeCount, 2u);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              std::vector<std::string>{"spatializing a multi-channel clip - downmixing to mono at play; reimport with "
                                       "force-mono to avoid the runtime cost (warned once)"});
}

TEST(ClipRegistration, SpatialStreamedStereoWarnsOnceAndStreams)
{
    testing::ToneShape const shape{"ogg", 0.5, 48000, 2};
    AUDIO_REQUIRE_TONE(ToneBytes(shape));
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    core::RefPtr<AudioClip> const clip = StreamedClip(ToneFolder::Get().Path(shape), 2);
    AudioPlayParams params = Params();
    params.spatial = true;
    params.dedupe = false;
    EXPECT_TRUE(engine.Play(clip, params).IsValid());
    EXPECT_TRUE(engine.Play(clip, params).IsValid());
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              std::vector<std::string>{"spatializing a STREAMED multi-channel clip - reimport with force-mono for "
                                       "correct 3D imaging (warned once)"});
    ResolvedClip resolved;
    // The mono form is asked for, but a streamed clip has only its one registration, so the name
    // keeps the "dstream:" prefix and the channels stay as they are in the file.
    ASSERT_TRUE(engine.Implementation()->ResolveClip(clip, true, resolved));
    EXPECT_TRUE(resolved.streamed);
    EXPECT_EQ(std::string(resolved.name), ExpectedName("dstream:", clip.Get()));
}

TEST(ClipRegistration, ClipsThatCannotPlayAnswerInvalid)
{
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    core::RefPtr<AudioClip> const noise = MemoryClip(std::vector<std::byte>(300, std::byte{0x5A}), 1, 48000);
    EXPECT_FALSE(engine.Play(noise, Params()).IsValid());
    // A failed decode must not leave a registration behind that a second play would take for a
    // good one. The warning comes with each attempt, not once.
    EXPECT_FALSE(engine.Play(noise, Params()).IsValid());
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              (std::vector<std::string>{"clip failed to decode/register - not playable",
                                        "clip failed to decode/register - not playable"}));
    // Kept compressed, the data takes another path into the library, and that path has to refuse
    // it as well.
    noise->keepCompressed = true;
    EXPECT_FALSE(engine.Play(noise, Params()).IsValid());

    // A clip from an asset is named on a line of its own after the warning.
    log.lines.clear();
    core::RefPtr<AudioClip> const named = MemoryClip(std::vector<std::byte>(300, std::byte{0x5A}), 1, 48000);
    named->name = core::String(u8"'Audio/Hiss' (x, file 'Audio/Hiss.rasset')");
    EXPECT_FALSE(engine.Play(named, Params()).IsValid());
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"),
              (std::vector<std::string>{"clip failed to decode/register - not playable",
                                        "audio clip 'Audio/Hiss' (x, file 'Audio/Hiss.rasset'): the warning above is "
                                        "about it"}));

    // Nothing to play at all: no warning.
    log.lines.clear();
    core::RefPtr<AudioClip> const empty = MemoryClip({}, 1, 48000);
    EXPECT_FALSE(engine.Play(empty, Params()).IsValid());
    core::RefPtr<AudioClip> const sourceless = MemoryClip({}, 1, 48000);
    // Marked as streamed but given no source to stream from, this clip counts as nothing to play,
    // just like the empty one and the null reference below.
    sourceless->stream = true;
    EXPECT_FALSE(engine.Play(sourceless, Params()).IsValid());
    EXPECT_FALSE(engine.Play(core::RefPtr<AudioClip>(), Params()).IsValid());
    EXPECT_TRUE(log.lines.empty());

    // A streamed clip whose data does not open.
    core::RefPtr<AudioClip> const missing = StreamedClip("/nonexistent/clip.ogg", 1);
    VoiceHandle const voice = engine.Play(missing, Params());
    EXPECT_FALSE(voice.IsValid());
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio"), std::vector<std::string>{"voice init failed for clip"});
    EXPECT_EQ(engine.ActiveVoiceCount(), 0u);
    // The failure comes after a sound was needed for the voice, so the pool must be whole again
    // afterwards. Otherwise each missing file would cost one sound for good.
    EXPECT_EQ(engine.Implementation()->freeSounds.Size(), engine.Implementation()->soundPool.Size());
}

// A WAV whose chunk sizes walk a decoder forward past its end in billions of
// clamped steps when seeks beyond the end are allowed.
std::vector<std::byte> ForwardSeekingWav()
{
    static unsigned char const kBytes[] = {
        0x52, 0x49, 0x46, 0x46, 0xc0, 0x22, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
        0x28, 0x00, 0x00, 0x00, 0xfe, 0xff, 0x02, 0x00, 0x22, 0x56, 0x00, 0x00, 0x10, 0xb1, 0x02, 0x00,
        0x08, 0x00, 0x20, 0x00, 0x16, 0x00, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71, 0x66, 0x61, 0x63, 0x74,
        0x00, 0x00, 0x00, 0x00, 0x4f, 0x04, 0x00, 0x00, 0x64, 0x61, 0x74, 0x61, 0x78, 0x22, 0x00, 0x00,
        0x13, 0xf8, 0x04, 0x01, 0x13, 0xf8, 0x04, 0x01, 0x61, 0xb5, 0x18, 0x0b, 0x61, 0xb5, 0x18, 0x0b,
        0x3c, 0xa6, 0x7f, 0x16, 0x3c, 0xa6, 0x7f, 0x16, 0x2d, 0xd5, 0x10, 0x21, 0x2d, 0xd5, 0x10, 0x21,
        0x7f, 0x56, 0x74, 0x2b, 0x7f, 0x56, 0x74, 0x2b, 0xbc, 0x81, 0xdf, 0x34, 0xbc, 0x81, 0xdf, 0x34,
        0xba, 0x79, 0xb8, 0x3d, 0xba, 0x79, 0xb8, 0x3d, 0x55, 0x63, 0x5c, 0x45, 0x55, 0x63, 0x5c, 0x45,
        0x8e, 0x0d, 0x22, 0x4c, 0x8e, 0x0d, 0x22, 0x4c, 0x6b, 0x65, 0x81, 0x51, 0x6b, 0x65, 0x81, 0x51,
    };
    std::vector<std::byte> bytes(sizeof(kBytes));
    std::memcpy(bytes.data(), kBytes, sizeof(kBytes));
    return bytes;
}

TEST(ClipRegistration, ChunkSizesPastTheEndFailFast)
{
    std::vector<std::byte> const bytes = ForwardSeekingWav();
    // Guards the table itself: with a row lost, decoding could fail for an unrelated reason and
    // the test would still pass.
    ASSERT_EQ(bytes.size(), 160u);
    core::Array<float> samples;
    u32 channels = 0;
    u64 frames = 0;
    // The decoder is called directly first, without an engine. There is no time limit in the test,
    // so a decoder that walks through all those steps shows up as a test that hardly ends.
    EXPECT_FALSE(AudioEngine::Impl::DecodeToF32(core::Span<std::byte const>(bytes.data(), bytes.size()), 0, samples,
                                                channels, frames));
    LogCapture log;
    AudioEngine engine(core::DefaultAllocator(), Headless());
    for (bool compressed : {false, true})
    {
        core::RefPtr<AudioClip> const clip = MemoryClip(bytes, 2, 22050);
        clip->keepCompressed = compressed;
        EXPECT_FALSE(engine.Play(clip, Params()).IsValid()) << compressed;
    }
    // One warning for the decoded form and one for the compressed form.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Audio").size(), 2u);
}

// Gives the bridge test a temporary folder of its own, in m_folder, to serve as the root of the
// mounted file system.
class FileBridgeTest : public foundation::testing::TempFolderTest
{
protected:
    FileBridgeTest() : TempFolderTest("audio-bridge") {}
};

TEST_F(FileBridgeTest, OpensStreamedClipsAndFilesOfItsFileSystemOnly)
{
    testing::ToneShape const shape{"wav", 0.1, 48000, 1};
    std::vector<std::byte> const tone = ToneBytes(shape);
    AUDIO_REQUIRE_TONE(tone);
    {
        std::FILE* file = std::fopen((m_folder + "/file.wav").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(tone.data(), 1, tone.size(), file);
        // The file has to be closed before the mount reads it, because bytes may still sit in the
        // stdio buffer until then.
        std::fclose(file);
    }
    vfs::NativeFileSystem mount(core::StringView(reinterpret_cast<char8_t const*>(m_folder.c_str())),
                                core::DefaultAllocator());
    // Two engines that differ only in their file system: the plain one shows that an ordinary file
    // name opens nothing without a mount.
    AudioEngine plain(core::DefaultAllocator(), Headless());
    AudioEngineSettings settings = Headless();
    settings.fileSystem = &mount;
    AudioEngine mounted(core::DefaultAllocator(), settings);

    core::RefPtr<AudioClip> const clip = StreamedClip(ToneFolder::Get().Path(shape), 1);
    // Playing the clip is what registers its name, so this must come before the bridge is asked to
    // open that name.
    ASSERT_TRUE(mounted.Play(clip, Params()).IsValid());
    AudioEngine::Impl& impl = *mounted.Implementation();
    std::string const name = ExpectedName("dstream:", clip.Get());
    EXPECT_TRUE(impl.OpenBridgedStream(name.c_str()));
    // A well-formed address that was never registered must be refused by lookup. Treating the
    // digits as a pointer would read arbitrary memory. The next three names are malformed: no
    // digits, characters that are not hexadecimal, and more than 16 digits.
    EXPECT_FALSE(impl.OpenBridgedStream("dstream:00000000deadbeef"));
    EXPECT_FALSE(impl.OpenBridgedStream("dstream:"));
    EXPECT_FALSE(impl.OpenBridgedStream("dstream:12zz"));
    EXPECT_FALSE(impl.OpenBridgedStream("dstream:000000000000000000001"));
    // A name without the stream prefix is looked up as a path in the mounted file system.
    EXPECT_TRUE(impl.OpenBridgedStream("file.wav"));
    EXPECT_FALSE(impl.OpenBridgedStream("other.wav"));
    EXPECT_FALSE(plain.Implementation()->OpenBridgedStream("file.wav"));

    // miniaudio passes the vfs pointer back as the first argument of each callback and expects the
    // callback table at that address, so the calls below are made just as the library makes them.
    ma_vfs* const vfs = &impl.bridge.callbacks;
    ma_vfs_callbacks const& calls = impl.bridge.callbacks;
    // miniaudio reports a callback left null as not implemented, so wide-character opening and
    // writing are switched off by leaving them out.
    EXPECT_EQ(calls.onOpenW, nullptr);
    EXPECT_EQ(calls.onWrite, nullptr);
    ma_vfs_file file = nullptr;
    EXPECT_EQ(calls.onOpen(vfs, "file.wav", MA_OPEN_MODE_WRITE, &file), MA_NOT_IMPLEMENTED);
    EXPECT_EQ(calls.onOpen(vfs, "other.wav", MA_OPEN_MODE_READ, &file), MA_DOES_NOT_EXIST);
    ASSERT_EQ(calls.onOpen(vfs, "file.wav", MA_OPEN_MODE_READ, &file), MA_SUCCESS);
    ma_file_info info{};
    ASSERT_EQ(calls.onInfo(vfs, file, &info), MA_SUCCESS);
    EXPECT_EQ(info.sizeInBytes, tone.size());
    char header[4];
    size_t read = 0;
    ASSERT_EQ(calls.onRead(vfs, file, header, 4, &read), MA_SUCCESS);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
    ma_int64 cursor = -1;
    EXPECT_EQ(calls.onTell(vfs, file, &cursor), MA_SUCCESS);
    EXPECT_EQ(cursor, 4);
    // Two bytes before the end, a request for four returns the two that are left and still
    // succeeds. Only the following read, which gets nothing, reports the end.
    EXPECT_EQ(calls.onSeek(vfs, file, -2, ma_seek_origin_end), MA_SUCCESS);
    EXPECT_EQ(calls.onTell(vfs, file, &cursor), MA_SUCCESS);
    EXPECT_EQ(cursor, static_cast<ma_int64>(tone.size()) - 2);
    EXPECT_EQ(calls.onRead(vfs, file, header, 4, &read), MA_SUCCESS);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(calls.onRead(vfs, file, header, 4, &read), MA_AT_END);
    EXPECT_EQ(read, 0u);
    // Asking for zero bytes succeeds even at the end, because nothing that was asked for is
    // lacking.
    EXPECT_EQ(calls.onRead(vfs, file, header, 0, &read), MA_SUCCESS);
    // Past the end is refused, from every origin.
    EXPECT_EQ(calls.onSeek(vfs, file, 1, ma_seek_origin_end), MA_BAD_SEEK);
    EXPECT_EQ(calls.onSeek(vfs, file, static_cast<ma_int64>(tone.size()) + 1, ma_seek_origin_start), MA_BAD_SEEK);
    // The cursor stands at the end of the file here, so adding INT64_MAX to it would overflow. The
    // range must be checked without forming that sum.
    EXPECT_EQ(calls.onSeek(vfs, file, INT64_MAX, ma_seek_origin_current), MA_BAD_SEEK);
    // The refused seeks must leave the file usable: 3 from the start and then 1 from the current
    // position gives 4.
    EXPECT_EQ(calls.onSeek(vfs, file, 3, ma_seek_origin_start), MA_SUCCESS);
    EXPECT_EQ(calls.onSeek(vfs, file, 1, ma_seek_origin_current), MA_SUCCESS);
    EXPECT_EQ(calls.onTell(vfs, file, &cursor), MA_SUCCESS);
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(calls.onClose(vfs, file), MA_SUCCESS);
}

TEST(ClipRegistration, RegistrationsGoOnceOnlyTheRegistryHoldsTheirClip)
{
    std::vector<std::byte> const tone = ToneBytes({"wav", 0.005, 48000, 1});
    AUDIO_REQUIRE_TONE(tone);
    testing::ToneShape const streamedSpec{"wav", 0.01, 48000, 1};
    AUDIO_REQUIRE_TONE(ToneBytes(streamedSpec));
    // The 64 slots hold a whole batch of 50 along with the two kept clips, so no play has to steal
    // a voice.
    AudioEngine engine(core::DefaultAllocator(), Headless(64, 2));
    AudioEngine::Impl& impl = *engine.Implementation();
    core::RefPtr<AudioClip> const kept = MemoryClip(tone, 1, 48000);
    core::RefPtr<AudioClip> const keptStreamed = StreamedClip(ToneFolder::Get().Path(streamedSpec), 1);
    // The test keeps its own references to these two clips, so their registrations must survive
    // everything that follows.
    ASSERT_TRUE(engine.Play(kept, Params()).IsValid());
    ASSERT_TRUE(engine.Play(keptStreamed, Params()).IsValid());

    constexpr int kClips = 10000;
    constexpr int kBatch = 50;
    // This runs 200 batches of 50 clips. A registry that never let go would end up with thousands
    // of entries.
    for (int played = 0; played < kClips; played += kBatch)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            // The local reference ends with each pass, which leaves only the engine holding the
            // clip. Later clips may be allocated at the same address, so a leftover registration
            // could answer for the wrong clip.
            core::RefPtr<AudioClip> clip = MemoryClip(tone, 1, 48000);
            // Every other clip is kept compressed, so both in-memory forms have to be cleaned up.
            clip->keepCompressed = i % 2 == 0;
            ASSERT_TRUE(engine.Play(clip, Params()).IsValid()) << played + i;
        }
        // An update of 20 ms outlasts the 5 ms tones and the 10 ms streamed one, so each batch
        // ends before the next begins.
        engine.Update(0.02f);
        ASSERT_EQ(engine.ActiveVoiceCount(), 0u);
    }
    // One more update lets the last deduplication entries pass their window and finishes the
    // cleanup after the final batch.
    engine.Update(0.05f);
    // Only the kept in-memory clip is left. The kept streamed clip is counted in its own table
    // below.
    EXPECT_EQ(impl.clipRegistry.Size(), 1u);
    EXPECT_NE(impl.clipRegistry.Find(kept.Get()), nullptr);
    EXPECT_EQ(impl.streamedClips.Size(), 1u);
    EXPECT_EQ(impl.dedupe.Size(), 0u);
    // A kept clip plays again without a new decode.
    u64 const decodes = impl.decodeCount;
    EXPECT_TRUE(engine.Play(kept, Params()).IsValid());
    EXPECT_EQ(impl.decodeCount, decodes);
}

} // namespace
} // namespace foundation::audio
