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

ma_result ReadVorbis(ma_data_source* source, void* frames, ma_uint64 count, ma_uint64* read)
{
    return ma_libvorbis_read_pcm_frames(static_cast<ma_libvorbis*>(source), frames, count, read);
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
