/*
 * Starts, advances and tears down the mixer, and controls its master and fixed-bus volumes.
 * Construction tries a real device first and a deviceless engine second; only after one of them
 * starts is `ready` set and are the buses, voice slots and sound pool built. Update then moves
 * time forward and, when headless, pulls the mix itself before it reaps dying voices and updates
 * live ones. Volume and mute settings are kept in Impl apart from the library's gains, so they can
 * be read back and reapplied. Teardown goes from voices through groups and buses down to the
 * library engine and its context.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Core/Debug.h"
#include "Foundation/Core/Logging/Logger.h"

#include <cmath>
#include <cstring>

namespace foundation::audio
{

namespace
{


// The library's allocations go through the engine's allocator. A size header
// in front of each block serves reallocation.
constexpr usize kAllocationHeader = 16;

// The size goes at the start of the block and the library gets the address 16 bytes later. A
// header of 16 keeps that address on the 16-byte boundary the block was requested with.
void* LibraryMalloc(usize size, void* user)
{
    auto* const impl = static_cast<AudioEngine::Impl*>(user);
    auto* const block = static_cast<unsigned char*>(impl->allocator.Allocate(size + kAllocationHeader, 16));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof(size));
    return block + kAllocationHeader;
}

void LibraryFree(void* pointer, void* user)
{
    if (pointer == nullptr)
        return;
    auto* const impl = static_cast<AudioEngine::Impl*>(user);
    // The allocator must get back the address it handed out, which is the header's and not the one
    // the library holds.
    impl->allocator.Free(static_cast<unsigned char*>(pointer) - kAllocationHeader);
}

// Always moves the block: allocate, copy the smaller of the two sizes, free the old one. Shrinking
// 100 bytes to 60 copies 60. If the allocation fails, the old block stays valid and still belongs
// to the library.
void* LibraryRealloc(void* pointer, usize size, void* user)
{
    if (pointer == nullptr)
        return LibraryMalloc(size, user);
    usize old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(pointer) - kAllocationHeader, sizeof(old));
    void* const moved = LibraryMalloc(size, user);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, old < size ? old : size);
    LibraryFree(pointer, user);
    return moved;
}

} // namespace

// Rounds to the nearest millisecond: 0.0126 s becomes 13.1 after the half is added, then 13. Zero,
// negative and NaN durations give 0, because the negated comparison also catches NaN.
u64 MillisecondsOf(float seconds) noexcept
{
    if (!(seconds > 0.0f))
        return 0;
    double const milliseconds = static_cast<double>(seconds) * 1000.0 + 0.5;
    // Tested in double before the cast, since converting a value too large for u64 is undefined.
    // Infinity ends here too.
    if (!(milliseconds < static_cast<double>(kMaxLibraryMilliseconds)))
        return kMaxLibraryMilliseconds;
    return static_cast<u64>(milliseconds);
}

// Only records the ramp; the first value comes out of the next Advance. Starting again replaces a
// ramp still under way.
void VoiceRamp::Start(float rampFrom, float rampTo, float rampDuration) noexcept
{
    from = rampFrom;
    to = rampTo;
    elapsed = 0.0f;
    duration = rampDuration;
    active = true;
}

// Eases in and out with the curve t * t * (3 - 2t): from 0 to 1, a quarter of the way through
// gives 0.156 and halfway gives 0.5. The last step returns `to` exactly and clears `active`. A
// duration of 0 ends on the first call, before the division could be reached.
float VoiceRamp::Advance(float dt) noexcept
{
    elapsed += dt;
    if (elapsed >= duration)
    {
        active = false;
        return to;
    }
    float const t = elapsed / duration;
    return from + (to - from) * t * t * (3.0f - 2.0f * t);
}

AudioEngine::Impl::Impl(core::IAllocator& engineAllocator, AudioEngineSettings const& engineSettings)
    : allocator(engineAllocator), settings(engineSettings)
{
    std::memset(&context, 0, sizeof(context));
    std::memset(&engine, 0, sizeof(engine));
        for (FixedBusGroup& bus : buses)
        std::memset(&bus.group, 0, sizeof(bus.group));
    // These must be filled in before StartLibraryEngine copies them into its configurations. They
    // carry `this`, so the object has to stay at its address while the library is in use.
    allocationCallbacks.pUserData = this;
    allocationCallbacks.onMalloc = &LibraryMalloc;
    allocationCallbacks.onRealloc = &LibraryRealloc;
    allocationCallbacks.onFree = &LibraryFree;
    headless = settings.headless;

    bool started = false;
    if (!headless)
    {
        started = StartLibraryEngine(true);
        if (!started)
        {
            core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                       u8"no playback device available - running headless (Null mode: voices advance silently, "
                       "handles stay valid)");
            headless = true;
        }
    }
    // Reached both when headless was asked for and when the device start failed.
    if (!started)
        started = StartLibraryEngine(false);
    // Returning here leaves `ready` false and the slots and pool empty; the destructor then skips
    // the library teardown.
    if (!started)
    {
        core::Logf(core::LogLevel::Error, kAudioLogCategory, u8"audio engine failed to initialize - audio disabled");
        return;
    }
    ready = true;
    if (masterVolume != 1.0f)
        ma_engine_set_volume(&engine, masterVolume);

    CreateBusGroups();

    // The pool has more sounds than there are slots, so that dying voices can keep theirs while
    // the slots are in use again. The defaults give 64 + 8 = 72 slots and 72 + 8 = 80 sounds.
    u32 const slotCount = settings.voiceCount + settings.streamingVoiceCount;
    slots.Resize(slotCount);
    u32 const poolCount = slotCount + settings.maxDyingVoices;
    soundPool.Resize(poolCount);
    freeSounds.Reserve(poolCount);
    // Taken from the end, so index 0 goes first.
    for (u32 index = poolCount; index > 0; --index)
        freeSounds.PushBack(index - 1);
}

// Makes one attempt and undoes it on failure, so the constructor can call it again without a
// device. The bridge is set up first because the engine configuration points at its callbacks.
bool AudioEngine::Impl::StartLibraryEngine(bool withDevice)
{
    InitFileBridge(bridge, *this);
    ma_engine_config config = ma_engine_config_init();
    u32 listeners = settings.listenerCount == 0 ? 1 : settings.listenerCount;
    config.listenerCount = listeners > 4 ? 4 : listeners;
    config.pResourceManagerVFS = &bridge.callbacks;
    config.allocationCallbacks = allocationCallbacks;
    if (withDevice)
    {
        // The library's own back-end list ends with a null device that always
        // opens; only real outputs count as a device here.
        ma_backend const backends[] = {ma_backend_pulseaudio, ma_backend_alsa, ma_backend_jack};
        ma_context_config contextConfig = ma_context_config_init();
        contextConfig.allocationCallbacks = allocationCallbacks;
        if (ma_context_init(backends, 3, &contextConfig, &context) != MA_SUCCESS)
            return false;
        // Tells the failure path below and the destructor that there is a context to uninit; a
        // deviceless engine has none.
        contextReady = true;
        config.pContext = &context;
    }
    else
    {
        config.noDevice = MA_TRUE;
        config.channels = 2;
        config.sampleRate = settings.sampleRate == 0 ? 48000 : settings.sampleRate;
    }
    if (ma_engine_init(&config, &engine) == MA_SUCCESS)
    {
        // An engine without the added decoders counts as failed. It is uninitialised before the
        // context below, which it may be running on.
        if (AddDecodingBackends(*ma_engine_get_resource_manager(&engine)))
            return true;
        ma_engine_uninit(&engine);
    }
    if (contextReady)
    {
        ma_context_uninit(&context);
        contextReady = false;
    }
    return false;
}

// Goes upward from index 0, because Master must exist before the other groups can name it as
// parent. If Master could not be created, the others attach straight to the endpoint.
void AudioEngine::Impl::CreateBusGroups()
{
    for (u32 bus = 0; bus < kFixedBusCount; ++bus)
    {
        // Master feeds the endpoint; the others feed Master.
        ma_sound_group* const parent =
            bus == 0 ? nullptr : (buses[0].created ? &buses[0].group : nullptr);
        // A bus never changes pitch; without the flag the library runs every
        // bus's mix through a resampler, which cost as much as 64 voices.
        constexpr ma_uint32 kBusGroupFlags = MA_SOUND_FLAG_NO_PITCH;
        buses[bus].created =
            ma_sound_group_init(&engine, kBusGroupFlags, parent, &buses[bus].group) == MA_SUCCESS;
    }
}

// Mute overrides the gain without touching the stored volume, so a bus set to 0.5, muted and
// unmuted returns to 0.5.
void AudioEngine::Impl::ApplyBusGain(usize bus)
{
    if (!buses[bus].created)
        return;
    ma_sound_group_set_volume(&buses[bus].group, buses[bus].muted ? 0.0f : buses[bus].volume);
}

u32 AudioEngine::Impl::SampleRate() const
{
    return ma_engine_get_sample_rate(&engine);
}

u32 AudioEngine::Impl::Channels() const
{
    return ma_engine_get_channels(&engine);
}

AudioEngine::Impl::~Impl()
{
    if (ready)
    {
        // Relies on ReapDyingVoice taking the entry out of the array; otherwise the loop would not
        // end.
        while (!dyingVoices.IsEmpty())
            ReapDyingVoice(dyingVoices.Size() - 1);
        // A slot marked Free may still hold a sound, so both conditions are checked.
        for (VoiceSlot& slot : slots)
            if (slot.state != VoiceState::Free || slot.sound != nullptr)
                ReleaseSlot(slot);
        // The ids are collected first so that no group is destroyed while its map is being walked;
        // runs are handled the same way below.
        core::Array<u64> ids;
        for (auto const& scene : sceneGroups)
            ids.PushBack(scene.key);
        for (u64 id : ids)
            DestroySceneGroupData(id);
        ids.Clear();
        for (auto const& run : runGroups)
            ids.PushBack(run.key);
        for (u64 id : ids)
            DestroyRunGroupData(id);
        for (usize index = customBuses.Size(); index > 0; --index)
            DestroyCustomBus(customBuses[index - 1]);
        customBuses.Clear();
        for (u32 bus = 0; bus < kFixedBusCount; ++bus)
            ClearBusEffects(bus);
        // Downward, so that Master, the parent of the others, goes last.
        for (u32 bus = kFixedBusCount; bus > 0; --bus)
            if (buses[bus - 1].created)
                ma_sound_group_uninit(&buses[bus - 1].group);
        // The engine goes before the context its device was opened on.
        ma_engine_uninit(&engine);
        if (contextReady)
            ma_context_uninit(&context);
    }
    // The registered samples outlive the library engine that read them.
    customBuses.Destroy();
    sceneGroups.Destroy();
    runGroups.Destroy();
    dedupe.Destroy();
    streamedClips.Destroy();
    clipRegistry.Destroy();
    dyingVoices.Destroy();
    freeSounds.Destroy();
    soundPool.Destroy();
    slots.Destroy();
}

// Impl comes from the given allocator and the destructor returns it there, so the allocator must
// outlive this object.
AudioEngine::AudioEngine(core::IAllocator& allocator, AudioEngineSettings const& settings)
    : m_impl(allocator.New<Impl>(allocator, settings)), m_allocator(allocator)
{
    FOUNDATION_ASSERT(m_impl != nullptr);
}

AudioEngine::~AudioEngine()
{
    m_allocator.Delete(m_impl);
}

bool AudioEngine::IsHeadless() const
{
    return m_impl->headless;
}

bool AudioEngine::IsSuspended() const
{
    return m_impl->suspended;
}

void AudioEngine::Suspend()
{
    if (m_impl->suspended)
        return;
    m_impl->suspended = true;
    // Stops the device pulling audio; a headless mix is pulled by Update only.
    if (m_impl->ready && !m_impl->headless)
        ma_engine_stop(&m_impl->engine);
}

void AudioEngine::Resume()
{
    if (!m_impl->suspended)
        return;
    m_impl->suspended = false;
    if (m_impl->ready && !m_impl->headless)
        ma_engine_start(&m_impl->engine);
}

// Order matters here: run gains are set before the headless mix reads them, faded sounds are
// halted before dying voices are checked for having stopped, and unused clips are dropped last,
// after voices have been reaped and updated.
void AudioEngine::Update(float seconds)
{
    Impl& impl = *m_impl;
    if (!impl.ready)
        return;
    // Negative and NaN times become 0, as the comparison is false for both.
    float dt = seconds > 0.0f ? seconds : 0.0f;
    if (dt > 0.25f)
        dt = 0.25f;
    impl.clock += dt;

    // A full mute swing of a run takes 0.1 s.
    float const step = dt / 0.1f;
    for (auto const& entry : impl.runGroups)
    {
        RunGroupData& run = *entry.value;
        float const target = run.muted ? 0.0f : 1.0f;
        // Exact comparison works because the step below stops on the target itself and never
        // passes it. At dt 0.016 the step is 0.16, so a full swing takes seven updates.
        if (run.muteGain == target)
            continue;
        run.muteGain = run.muteGain < target ? (run.muteGain + step < target ? run.muteGain + step : target)
                                             : (run.muteGain - step > target ? run.muteGain - step : target);
        impl.ApplyRunGains(entry.key, run);
    }

    if (dt > 0.0f && impl.headless)
    {
        u32 const channels = impl.Channels();
        constexpr u64 kChunk = 1024;
        if (impl.scratch.Size() < channels * kChunk)
            impl.scratch.Resize(channels * kChunk);
        // Time turned into frames, with the fraction dropped: 0.016 s at 48000 Hz is 768. A longer
        // stretch is read in pieces, 2000 frames as 1024 and 976 if no fade ends in between.
        u64 remaining = static_cast<u64>(static_cast<double>(dt) * impl.SampleRate());
        while (remaining > 0)
        {
            // Halts what has already faded before the next stretch is measured. The subtraction
            // below is unsigned, so nextFadeEnd must not lie behind the engine's current frame.
            impl.HaltFadedSounds();
            u64 want = remaining < kChunk ? remaining : kChunk;
            // A read ends where a fade does, so that the sound halts on its
            // last faded frame and a paused one keeps its place.
            u64 const untilFadeEnd = impl.nextFadeEnd - impl.EngineFrame();
            want = untilFadeEnd < want ? untilFadeEnd : want;
            // A failed or empty read ends the mix for this update; without the check for 0 the
            // loop could spin with `remaining` unchanged.
            ma_uint64 read = 0;
            if (ma_engine_read_pcm_frames(&impl.engine, impl.scratch.Data(), want, &read) != MA_SUCCESS || read == 0)
                break;
            remaining -= read;
        }
    }
    // Needed in both modes: with a device the loop above does not run, and when headless a fade
    // may end with the last read.
    impl.HaltFadedSounds();

    // Backwards, so that removing an entry does not disturb the indexes still to be visited.
    for (usize index = impl.dyingVoices.Size(); index > 0; --index)
        if (!ma_sound_is_playing(impl.dyingVoices[index - 1].sound))
            impl.ReapDyingVoice(index - 1);

    for (VoiceSlot& slot : impl.slots)
        if (slot.state != VoiceState::Free)
            impl.UpdateVoice(slot, dt);

    impl.ForgetUnusedClips();
}

// NaN and infinity are ignored and negative volumes become 0. The value is stored even when the
// engine did not start, so MasterVolume still reports it.
void AudioEngine::SetMasterVolume(float volume)
{
    if (!std::isfinite(volume))
        return;
    m_impl->masterVolume = volume > 0.0f ? volume : 0.0f;
    if (m_impl->ready)
        ma_engine_set_volume(&m_impl->engine, m_impl->masterVolume);
}

float AudioEngine::MasterVolume() const
{
    return m_impl->masterVolume;
}

void AudioEngine::SetBusVolume(AudioBus bus, float volume)
{
    auto const index = static_cast<usize>(bus);
    if (index >= kFixedBusCount || !std::isfinite(volume))
        return;
    FixedBusGroup& group = m_impl->buses[index];
    group.volume = volume > 0.0f ? volume : 0.0f;
    // While muted, the new volume is only stored; SetBusMuted applies it when the mute is lifted.
    if (!group.muted)
        m_impl->ApplyBusGain(index);
}

// Reports the stored volume even while the bus is muted, and 0 for a value outside the fixed
// buses.
float AudioEngine::BusVolume(AudioBus bus) const
{
    auto const index = static_cast<usize>(bus);
    return index < kFixedBusCount ? m_impl->buses[index].volume : 0.0f;
}

void AudioEngine::SetBusMuted(AudioBus bus, bool muted)
{
    auto const index = static_cast<usize>(bus);
    if (index >= kFixedBusCount)
        return;
    m_impl->buses[index].muted = muted;
    m_impl->ApplyBusGain(index);
}

bool AudioEngine::BusMuted(AudioBus bus) const
{
    auto const index = static_cast<usize>(bus);
    return index < kFixedBusCount && m_impl->buses[index].muted;
}

u32 AudioEngine::ListenerCount() const
{
    return m_impl->ready ? ma_engine_get_listener_count(&m_impl->engine) : 0;
}


} // namespace foundation::audio
