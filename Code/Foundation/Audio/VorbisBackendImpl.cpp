#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <miniaudio_libvorbis.h>

namespace foundation::audio
{

namespace
{

// libvorbisfile looks through up to 64 KiB for a page before it gives up;
// anything that does not start with one is left to the other decoders.
bool StartsWithOggPage(ma_read_proc onRead, ma_seek_proc onSeek, void* source)
{
    char magic[4] = {};
    size_t read = 0;
    bool const page = onRead(source, magic, sizeof(magic), &read) == MA_SUCCESS && read == sizeof(magic) &&
                      magic[0] == 'O' && magic[1] == 'g' && magic[2] == 'g' && magic[3] == 'S';
    return onSeek(source, 0, ma_seek_origin_start) == MA_SUCCESS && page;
}

// As the library's reader, but a chained file's later link of another
// channel count ends the clip: libvorbisfile hands that link's own channels,
// which the library's reader interleaved as many as the first link had
// (reading past the channel list when the later link has fewer).
ma_result ReadVorbis(ma_data_source* source, void* frames, ma_uint64 count, ma_uint64* read)
{
    auto* const vorbis = static_cast<ma_libvorbis*>(source);
    if (read != nullptr)
        *read = 0;
    ma_format format = ma_format_unknown;
    ma_uint32 channels = 0;
    if (count == 0 || ma_libvorbis_get_data_format(vorbis, &format, &channels, nullptr, nullptr, 0) != MA_SUCCESS)
        return MA_INVALID_ARGS;
    ma_uint32 const frameBytes = ma_get_bytes_per_frame(format, channels);
    ma_uint64 total = 0;
    ma_result result = MA_SUCCESS;
    while (total < count)
    {
        int const want = count - total < 1024 ? static_cast<int>(count - total) : 1024;
        void* const at = ma_offset_pcm_frames_ptr(frames, total, format, channels);
        int link = 0;
        long got = 0;
        float** planes = nullptr;
        if (format == ma_format_f32)
            got = ov_read_float(&vorbis->vf, &planes, want, &link);
        else
            got = ov_read(&vorbis->vf, static_cast<char*>(at), want * static_cast<int>(frameBytes), 0, 2, 1, &link);
        if (got < 0)
        {
            result = MA_ERROR;
            break;
        }
        vorbis_info const* const info = ov_info(&vorbis->vf, link);
        if (got == 0 || info == nullptr || info->channels != static_cast<int>(channels))
        {
            result = MA_AT_END;
            break;
        }
        if (format == ma_format_f32)
        {
            ma_interleave_pcm_frames(format, channels, static_cast<ma_uint64>(got),
                                     const_cast<void const**>(reinterpret_cast<void**>(planes)), at);
            total += static_cast<ma_uint64>(got);
        }
        else
        {
            total += static_cast<ma_uint64>(got) / frameBytes;
        }
    }
    if (read != nullptr)
        *read = total;
    return result == MA_SUCCESS && total == 0 ? MA_AT_END : result;
}

ma_result SeekVorbis(ma_data_source* source, ma_uint64 frame)
{
    return ma_libvorbis_seek_to_pcm_frame(static_cast<ma_libvorbis*>(source), frame);
}

// The channels stay as libvorbis gives them, in the file's order, under the
// library's default layout of that count: clips decoded whole are registered
// without a layout, so the library would otherwise remix a streamed or kept
// compressed clip of more than two channels (4 and 6 channels came out
// mixed) and not the same clip decoded whole.
ma_result VorbisFormat(ma_data_source* source, ma_format* format, ma_uint32* channels, ma_uint32* sampleRate,
                       ma_channel* map, size_t mapCapacity)
{
    ma_uint32 count = 0;
    ma_result const result =
        ma_libvorbis_get_data_format(static_cast<ma_libvorbis*>(source), format, &count, sampleRate, nullptr, 0);
    if (channels != nullptr)
        *channels = count;
    if (map != nullptr)
        ma_channel_map_init_standard(ma_standard_channel_map_default, map, mapCapacity, count);
    return result;
}

ma_result VorbisCursor(ma_data_source* source, ma_uint64* cursor)
{
    return ma_libvorbis_get_cursor_in_pcm_frames(static_cast<ma_libvorbis*>(source), cursor);
}

ma_result VorbisLength(ma_data_source* source, ma_uint64* length)
{
    return ma_libvorbis_get_length_in_pcm_frames(static_cast<ma_libvorbis*>(source), length);
}

ma_data_source_vtable g_vorbisSource = {
    &ReadVorbis, &SeekVorbis, &VorbisFormat, &VorbisCursor, &VorbisLength, nullptr, 0};

ma_result InitVorbis(void*, ma_read_proc onRead, ma_seek_proc onSeek, ma_tell_proc onTell, void* source,
                     ma_decoding_backend_config const* config, ma_allocation_callbacks const* callbacks,
                     ma_data_source** backend)
{
    if (!StartsWithOggPage(onRead, onSeek, source))
        return MA_INVALID_FILE;
    auto* const vorbis = static_cast<ma_libvorbis*>(ma_malloc(sizeof(ma_libvorbis), callbacks));
    if (vorbis == nullptr)
        return MA_OUT_OF_MEMORY;
    ma_result const result = ma_libvorbis_init(onRead, onSeek, onTell, source, config, callbacks, vorbis);
    if (result != MA_SUCCESS)
    {
        ma_free(vorbis, callbacks);
        return result;
    }
    vorbis->ds.vtable = &g_vorbisSource;
    *backend = vorbis;
    return MA_SUCCESS;
}

void UninitVorbis(void*, ma_data_source* backend, ma_allocation_callbacks const* callbacks)
{
    auto* const vorbis = static_cast<ma_libvorbis*>(backend);
    ma_libvorbis_uninit(vorbis, callbacks);
    ma_free(vorbis, callbacks);
}

// Only through read and seek: files come through the engine's bridge.
ma_decoding_backend_vtable g_vorbisBackend = {&InitVorbis, nullptr, nullptr, nullptr, &UninitVorbis};
ma_decoding_backend_vtable* g_backends[] = {&g_vorbisBackend};

} // namespace

ma_decoding_backend_vtable** DecodingBackends() noexcept
{
    return g_backends;
}

u32 DecodingBackendCount() noexcept
{
    return static_cast<u32>(sizeof(g_backends) / sizeof(g_backends[0]));
}

ma_decoder_config DecoderConfig(ma_format format, u32 channels, u32 sampleRate) noexcept
{
    ma_decoder_config config = ma_decoder_config_init(format, channels, sampleRate);
    config.ppCustomBackendVTables = DecodingBackends();
    config.customBackendCount = DecodingBackendCount();
    return config;
}

bool AddDecodingBackends(ma_resource_manager& manager)
{
    // The engine makes its resource manager without a way to name decoders;
    // the list is set before anything is loaded, and the manager frees it.
    usize const size = sizeof(ma_decoding_backend_vtable*) * DecodingBackendCount();
    auto** const list = static_cast<ma_decoding_backend_vtable**>(ma_malloc(size, &manager.config.allocationCallbacks));
    if (list == nullptr)
        return false;
    for (u32 index = 0; index < DecodingBackendCount(); ++index)
        list[index] = DecodingBackends()[index];
    ma_free(manager.config.ppCustomDecodingBackendVTables, &manager.config.allocationCallbacks);
    manager.config.ppCustomDecodingBackendVTables = list;
    manager.config.customDecodingBackendCount = DecodingBackendCount();
    return true;
}

} // namespace foundation::audio
