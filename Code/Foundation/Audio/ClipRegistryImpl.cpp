/*
 * Turns audio clips into names that the miniaudio resource manager can play, and answers the
 * library when it opens such a name. Resolving a clip either registers its bytes or decoded
 * samples under a name built from its address, or records it as streamed and leaves the opening
 * for later. A streamed name comes back through the file bridge callbacks, which parse the address
 * and look it up among the recorded clips; other names go to the file system. A second callback
 * set reads clip bytes from memory for probing and decoding. The registries hold clip references,
 * so a periodic sweep must drop entries nobody else uses.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Vfs/IFileSystem.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace foundation::audio
{

namespace
{

// The prefix keeps the names of one clip apart, so its normal and mono registrations can exist
// side by side under the same address.
constexpr char kClipPrefix[] = "dclip:";
constexpr char kMonoClipPrefix[] = "dclipm:";
constexpr char kStreamPrefix[] = "dstream:";
// sizeof counts the terminating zero, so one is taken off: "dstream:" gives 9 - 1 = 8.
constexpr usize kStreamPrefixLength = sizeof(kStreamPrefix) - 1;

// An open file of the bridge: the stream with the allocator that deletes it,
// and the allocator that frees this holder.
struct BridgedFile
{
    core::UniquePtr<core::IStream> stream;
    core::IAllocator* allocator = nullptr;
};

// Recovers the engine state from the pointer the library passes to each callback. This works only
// when that pointer is the address of a FileBridge set up by InitFileBridge.
AudioEngine::Impl& ImplOf(ma_vfs* vfs)
{
    return *reinterpret_cast<FileBridge*>(vfs)->impl;
}

ma_result VfsOpen(ma_vfs* vfs, char const* path, ma_uint32 openMode, ma_vfs_file* file)
{
    if (file == nullptr || path == nullptr)
        return MA_INVALID_ARGS;
    *file = nullptr;
    // The bridge is read-only; a mode that combines read and write is refused too.
    if ((openMode & MA_OPEN_MODE_WRITE) != 0)
        return MA_NOT_IMPLEMENTED;
    AudioEngine::Impl& impl = ImplOf(vfs);
    core::UniquePtr<core::IStream> stream = impl.OpenBridgedStream(path);
    if (!stream)
        return MA_DOES_NOT_EXIST;
    // If this allocation fails, the local UniquePtr still owns the stream and closes it on return.
    auto* const holder = impl.allocator.New<BridgedFile>();
    if (holder == nullptr)
        return MA_OUT_OF_MEMORY;
    // The cast to an rvalue moves ownership into the holder, which keeps the stream open until
    // VfsClose.
    holder->stream = static_cast<core::UniquePtr<core::IStream>&&>(stream);
    holder->allocator = &impl.allocator;
    *file = holder;
    return MA_SUCCESS;
}

ma_result VfsClose(ma_vfs*, ma_vfs_file file)
{
    auto* const holder = static_cast<BridgedFile*>(file);
    if (holder == nullptr)
        return MA_INVALID_ARGS;
    // Deleting the holder also destroys its stream. The allocator comes from the holder itself, so
    // closing needs nothing from the bridge.
    holder->allocator->Delete(holder);
    return MA_SUCCESS;
}

ma_result VfsRead(ma_vfs*, ma_vfs_file file, void* destination, size_t size, size_t* bytesRead)
{
    auto* const holder = static_cast<BridgedFile*>(file);
    if (holder == nullptr)
        return MA_INVALID_ARGS;
    usize const read = holder->stream->Read(destination, size);
    if (bytesRead != nullptr)
        *bytesRead = read;
    // A short read is still a success; the end is reported only when bytes were asked for and none
    // came. A request for 0 bytes is therefore never the end.
    return size > 0 && read == 0 ? MA_AT_END : MA_SUCCESS;
}

ma_result VfsSeek(ma_vfs*, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin)
{
    auto* const holder = static_cast<BridgedFile*>(file);
    if (holder == nullptr)
        return MA_INVALID_ARGS;
    core::IStream& stream = *holder->stream;
    core::sys::SeekOrigin from = core::sys::SeekOrigin::Begin;
    core::i64 base = 0;
    if (origin == ma_seek_origin_current)
    {
        from = core::sys::SeekOrigin::Current;
        base = stream.Tell();
    }
    else if (origin == ma_seek_origin_end)
    {
        from = core::sys::SeekOrigin::End;
        base = stream.Size();
    }
    // A position past the end is refused, as the decoders' memory reader
    // does: a chunk size in the file could otherwise walk it forward for
    // billions of steps.
    core::i64 const size = stream.Size();
    // Testing offset alone first keeps a huge offset from reaching the addition. With size 1000
    // and the cursor at 900, an offset of 200 gives 1100 and is refused, while 100 lands exactly
    // on the end and is allowed. A negative size or base means the stream cannot tell, and the
    // decision is left to Seek.
    if (size >= 0 && base >= 0 && (offset > size || base + offset > size))
        return MA_BAD_SEEK;
    // Targets before the start are not tested above; they depend on Seek returning a negative
    // value.
    return stream.Seek(offset, from) < 0 ? MA_ERROR : MA_SUCCESS;
}

ma_result VfsTell(ma_vfs*, ma_vfs_file file, ma_int64* cursor)
{
    auto* const holder = static_cast<BridgedFile*>(file);
    if (holder == nullptr || cursor == nullptr)
        return MA_INVALID_ARGS;
    core::i64 const position = holder->stream->Tell();
    if (position < 0)
        return MA_ERROR;
    *cursor = position;
    return MA_SUCCESS;
}

ma_result VfsInfo(ma_vfs*, ma_vfs_file file, ma_file_info* info)
{
    auto* const holder = static_cast<BridgedFile*>(file);
    if (holder == nullptr || info == nullptr)
        return MA_INVALID_ARGS;
    core::i64 const size = holder->stream->Size();
    if (size < 0)
        return MA_ERROR;
    info->sizeInBytes = static_cast<ma_uint64>(size);
    return MA_SUCCESS;
}

// Steps back from the embedded vfs member to the MemoryReader around it. The pointer must be the
// address of that member, as OpenMemoryDecoder passes it.
MemoryReader& ReaderOf(ma_vfs* vfs)
{
    return *reinterpret_cast<MemoryReader*>(reinterpret_cast<char*>(vfs) - offsetof(MemoryReader, vfs));
}

ma_result MemoryOpen(ma_vfs* vfs, char const*, ma_uint32 openMode, ma_vfs_file* file)
{
    if (file == nullptr || (openMode & MA_OPEN_MODE_WRITE) != 0)
        return MA_INVALID_ARGS;
    MemoryReader& reader = ReaderOf(vfs);
    // The reader doubles as the file handle and has a single cursor, so it serves one open file at
    // a time; opening it again rewinds it.
    reader.cursor = 0;
    *file = &reader;
    return MA_SUCCESS;
}

ma_result MemoryClose(ma_vfs*, ma_vfs_file)
{
    // Nothing to free: the caller owns both the reader and the bytes.
    return MA_SUCCESS;
}

ma_result MemoryRead(ma_vfs* vfs, ma_vfs_file, void* destination, size_t count, size_t* bytesRead)
{
    MemoryReader& reader = ReaderOf(vfs);
    // The cursor never exceeds size, which MemorySeek enforces, so this subtraction cannot wrap.
    // With size 10 and cursor 8, a request for 4 bytes takes 2, and the next one takes 0 and
    // reports the end.
    usize const left = reader.size - reader.cursor;
    usize const taken = count < left ? count : left;
    if (taken > 0)
        std::memcpy(destination, reader.data + reader.cursor, taken);
    reader.cursor += taken;
    if (bytesRead != nullptr)
        *bytesRead = taken;
    return count > 0 && taken == 0 ? MA_AT_END : MA_SUCCESS;
}

ma_result MemorySeek(ma_vfs* vfs, ma_vfs_file, ma_int64 offset, ma_seek_origin origin)
{
    MemoryReader& reader = ReaderOf(vfs);
    ma_int64 base = 0;
    if (origin == ma_seek_origin_current)
        base = static_cast<ma_int64>(reader.cursor);
    else if (origin == ma_seek_origin_end)
        base = static_cast<ma_int64>(reader.size);
    // The first test must come before the sums, since it rules out signed overflow. A negative
    // offset cannot overflow because base is not negative. Seeking to exactly size is allowed.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 ||
        static_cast<u64>(base + offset) > reader.size)
        return MA_BAD_SEEK;
    reader.cursor = static_cast<usize>(base + offset);
    return MA_SUCCESS;
}

ma_result MemoryTell(ma_vfs* vfs, ma_vfs_file, ma_int64* cursor)
{
    if (cursor == nullptr)
        return MA_INVALID_ARGS;
    *cursor = static_cast<ma_int64>(ReaderOf(vfs).cursor);
    return MA_SUCCESS;
}

ma_result MemoryInfo(ma_vfs* vfs, ma_vfs_file, ma_file_info* info)
{
    if (info == nullptr)
        return MA_INVALID_ARGS;
    info->sizeInBytes = ReaderOf(vfs).size;
    return MA_SUCCESS;
}

} // namespace

// On success the decoder keeps a pointer to reader.vfs, so the reader must stay at its address,
// and its bytes alive, until the caller has called ma_decoder_uninit. On failure there is nothing
// to uninitialise.
bool OpenMemoryDecoder(MemoryReader& reader, ma_decoder_config const& config, ma_decoder& decoder)
{
    if (reader.size == 0)
        return false;
    reader.vfs = ma_vfs_callbacks{};
    reader.vfs.onOpen = &MemoryOpen;
    reader.vfs.onClose = &MemoryClose;
    reader.vfs.onRead = &MemoryRead;
    reader.vfs.onSeek = &MemorySeek;
    reader.vfs.onTell = &MemoryTell;
    reader.vfs.onInfo = &MemoryInfo;
    // No extension: every decoder is tried on the bytes themselves.
    return ma_decoder_init_vfs(&reader.vfs, "memory", &config, &decoder) == MA_SUCCESS;
}

void InitFileBridge(FileBridge& bridge, AudioEngine::Impl& impl)
{
    // Callbacks not assigned below stay null, which the library treats as not implemented.
    std::memset(&bridge.callbacks, 0, sizeof(bridge.callbacks));
    bridge.callbacks.onOpen = &VfsOpen;
    bridge.callbacks.onClose = &VfsClose;
    bridge.callbacks.onRead = &VfsRead;
    bridge.callbacks.onSeek = &VfsSeek;
    bridge.callbacks.onTell = &VfsTell;
    bridge.callbacks.onInfo = &VfsInfo;
    bridge.impl = &impl;
}

void ClipName(char (&name)[64], char const* prefix, AudioClip const* clip)
{
    // "%s%016llx", written by hand: it runs at every play.
    usize length = std::strlen(prefix);
    // Leaves room for 16 digits and the terminating zero: 64 - 17 = 47 prefix characters at most.
    if (length > sizeof(name) - 17)
        length = sizeof(name) - 17;
    std::memcpy(name, prefix, length);
    auto address = static_cast<u64>(reinterpret_cast<std::uintptr_t>(clip));
    // Fills the digits from the last to the first, taking the low four bits each time. Address
    // 0x1a2b with "dclip:" becomes "dclip:0000000000001a2b"; the fixed width gives each address
    // exactly one spelling.
    for (usize digit = 16; digit > 0; --digit)
    {
        name[length + digit - 1] = "0123456789abcdef"[address & 15];
        address >>= 4;
    }
    name[length + 16] = 0;
}

// Decodes the whole clip into interleaved floats. If the decoder cannot be opened, the outputs are
// left untouched; a clip that yields no frames also returns false.
bool AudioEngine::Impl::DecodeToF32(core::Span<std::byte const> bytes, u32 channels, core::Array<float>& samples,
                                    u32& outChannels, u64& frameCount, u32* outSampleRate)
{
    ma_decoder_config const config = DecoderConfig(ma_format_f32, channels, 0);
    MemoryReader reader{bytes.Data(), bytes.Size(), 0};
    ma_decoder decoder;
    if (!OpenMemoryDecoder(reader, config, decoder))
        return false;
    outChannels = decoder.outputChannels;
    if (outSampleRate != nullptr)
        *outSampleRate = decoder.outputSampleRate;
    samples.Clear();
    frameCount = 0;
    constexpr u32 kBufferSamples = 4096;
    float buffer[kBufferSamples];
    // Whole frames per pass: 2 channels give 2048 frames, 6 channels give 682 frames or 4092
    // floats. A channel count that is zero or too large gives 0, which skips the loop but still
    // reaches the uninit below.
    u32 const chunk = outChannels == 0 || outChannels > kBufferSamples ? 0 : kBufferSamples / outChannels;
    while (chunk > 0)
    {
        ma_uint64 read = 0;
        ma_result const result = ma_decoder_read_pcm_frames(&decoder, buffer, chunk, &read);
        usize const values = static_cast<usize>(read) * outChannels;
        usize const at = samples.Size();
        samples.Resize(at + values);
        if (values > 0)
            std::memcpy(samples.Data() + at, buffer, values * sizeof(float));
        frameCount += read;
        // Checked after the append, so a final short chunk is kept. Frames decoded before an error
        // are kept as well and count as success.
        if (result != MA_SUCCESS || read < chunk)
            break;
    }
    ma_decoder_uninit(&decoder);
    return frameCount > 0;
}

// Makes the clip playable and writes the name to play it by. The clip must not be null. Work is
// done once per registration, and the flags in the entry let later calls skip it.
bool AudioEngine::Impl::ResolveClip(core::RefPtr<AudioClip> const& clip, bool mono, ResolvedClip& out)
{
    AudioClip const* const key = clip.Get();
    ma_resource_manager* const manager = ma_engine_get_resource_manager(&engine);
    if (clip->stream)
    {
        // Must be recorded before the name is used: OpenBridgedStream accepts only addresses found
        // in this map. The stored reference also keeps the clip alive until the sweep.
        streamedClips.InsertOrAssign(key, clip);
        ClipName(out.name, kStreamPrefix, key);
        out.streamed = true;
        return true;
    }
    out.streamed = false;
    RegisteredClip* entry = clipRegistry.Find(key);
    if (entry == nullptr)
    {
        RegisteredClip fresh;
        fresh.clip = clip;
        entry = &clipRegistry.InsertOrAssign(key, static_cast<RegisteredClip&&>(fresh));
    }
    if (!entry->registered)
    {
        ClipName(out.name, kClipPrefix, key);
        core::Span<std::byte const> const bytes = clip->EncodedBytes();
        if (clip->keepCompressed)
        {
            // The library opens the bytes with its own memory reader at every
            // play; bytes that our bounded reader cannot open are not handed
            // to it.
            MemoryReader reader{bytes.Data(), bytes.Size(), 0};
            ma_decoder_config const config = DecoderConfig(ma_format_f32, 0, 0);
            ma_decoder probe;
            if (OpenMemoryDecoder(reader, config, probe))
            {
                ma_decoder_uninit(&probe);
                // The library keeps the pointer without copying, so the clip must hold these bytes
                // until the name is unregistered; the reference in the entry keeps the clip itself
                // alive.
                entry->registered = ma_resource_manager_register_encoded_data(manager, out.name, bytes.Data(),
                                                                              bytes.Size()) == MA_SUCCESS;
            }
        }
        else
        {
            // Counts attempts, including those that fail. The compressed path above only probes
            // and is not counted.
            ++decodeCount;
            // Registered at the rate the decoder produced: the record's
            // stored rate may differ, or be 0.
            if (DecodeToF32(bytes, 0, entry->samples, entry->channels, entry->frameCount, &entry->sampleRate))
                entry->registered = ma_resource_manager_register_decoded_data(
                                        manager, out.name, entry->samples.Data(), entry->frameCount, ma_format_f32,
                                        entry->channels, entry->sampleRate) == MA_SUCCESS;
        }
        if (!entry->registered)
        {
            core::Logf(core::LogLevel::Warning, kAudioLogCategory, u8"clip failed to decode/register - not playable");
            if (!clip->name.IsEmpty())
                core::Logf(core::LogLevel::Warning, kAudioLogCategory, u8"audio clip {}: the warning above is about it",
                           clip->name);
            // The entry stays in the registry with registered false, so the next call tries again.
            return false;
        }
    }
    // Mono samples are made on the first request that needs them, even for a clip kept compressed.
    if (mono && !entry->monoRegistered)
    {
        u32 monoChannels = 0;
        u32 monoRate = 0;
        ++decodeCount;
        if (DecodeToF32(clip->EncodedBytes(), 1, entry->monoSamples, monoChannels, entry->monoFrameCount, &monoRate))
        {
            char name[64];
            ClipName(name, kMonoClipPrefix, key);
            entry->monoRegistered = ma_resource_manager_register_decoded_data(manager, name, entry->monoSamples.Data(),
                                                                             entry->monoFrameCount, ma_format_f32, 1,
                                                                             monoRate) == MA_SUCCESS;
        }
    }
    // Written again because a clip registered earlier skipped the naming above. If the mono
    // version could not be made, the normal name is used and the call still succeeds.
    ClipName(out.name, mono && entry->monoRegistered ? kMonoClipPrefix : kClipPrefix, key);
    return true;
}

core::UniquePtr<core::IStream> AudioEngine::Impl::OpenBridgedStream(char const* name)
{
    if (std::strncmp(name, kStreamPrefix, kStreamPrefixLength) == 0)
    {
        char const* const digits = name + kStreamPrefixLength;
        usize const length = std::strlen(digits);
        // Sixteen hex digits fill a u64 exactly; a longer text would shift leading digits out and
        // could match a wrong clip.
        if (length == 0 || length > 16)
            return {};
        u64 address = 0;
        for (usize i = 0; i < length; ++i)
        {
            char const c = digits[i];
            u64 digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<u64>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<u64>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<u64>(c - 'A' + 10);
            else
                return {};
            // The shift binds tighter than the or: "1a" gives 1, then 16 | 10 = 26.
            address = address << 4 | digit;
        }
        // Compared as a key only: an address that is no registered clip is
        // never dereferenced.
        core::RefPtr<AudioClip> const* const found =
            streamedClips.Find(reinterpret_cast<AudioClip const*>(static_cast<std::uintptr_t>(address)));
        // A name with the stream prefix never falls through to the file system, even when its
        // lookup fails.
        if (found == nullptr || !*found || !(*found)->streamSource)
            return {};
        return (*found)->streamSource->OpenStream();
    }
    if (settings.fileSystem == nullptr)
        return {};
    return settings.fileSystem->Open(core::StringView(reinterpret_cast<char8_t const*>(name)), core::sys::FileMode::Read);
}

void AudioEngine::Impl::ForgetUnusedClips()
{
    // A clip that only a registry still holds is played by no slot and no
    // dying voice (both hold references); its registration and samples go,
    // and a later play registers it again.
    ma_resource_manager* const manager = ma_engine_get_resource_manager(&engine);
    // Keys are gathered first and removed in a second loop, so no map is changed while it is being
    // iterated. The same scratch array serves all three passes and is cleared before each.
    forgottenClips.Clear();
    for (auto const& entry : clipRegistry)
        if (entry.value.clip->RefCount() == 1)
            forgottenClips.PushBack(entry.key);
    for (AudioClip const* key : forgottenClips)
    {
        RegisteredClip const& entry = *clipRegistry.Find(key);
        char name[64];
        // Unregistering has to come before Remove, which frees the samples the library still
        // points to. Each name is rebuilt from the key exactly as ResolveClip built it.
        if (entry.registered)
        {
            ClipName(name, kClipPrefix, key);
            ma_resource_manager_unregister_data(manager, name);
        }
        if (entry.monoRegistered)
        {
            ClipName(name, kMonoClipPrefix, key);
            ma_resource_manager_unregister_data(manager, name);
        }
        // This may release the last reference and destroy the clip; entry is dangling afterwards,
        // and key is no more than an address.
        clipRegistry.Remove(key);
    }

    // Streamed clips were never registered with the resource manager, so dropping the map entry is
    // enough.
    forgottenClips.Clear();
    for (auto const& entry : streamedClips)
        if (entry.value->RefCount() == 1)
            forgottenClips.PushBack(entry.key);
    for (AudioClip const* key : forgottenClips)
        streamedClips.Remove(key);

    // An entry is forgotten once its age reaches the window: with a window of 0.5, an age of 0.25
    // stays and 0.5 goes.
    forgottenClips.Clear();
    for (auto const& entry : dedupe)
        if (!(clock - entry.value.time < settings.dedupeWindowSeconds))
            forgottenClips.PushBack(entry.key);
    for (AudioClip const* key : forgottenClips)
        dedupe.Remove(key);
}

} // namespace foundation::audio
