/*
 * Runs the life of a voice, from choosing a slot and wiring its nodes to fading, stopping and
 * recycling it. Play takes a slot, stealing one if need be, plus a sound from a shared pool, and
 * builds the path sound, lowpass, splitter, group. Stops and pauses start a fade and note its end
 * frame; HaltFadedSounds stops the sound there, and UpdateVoice then releases stopping voices. A
 * stolen voice moves to dyingVoices and fades there, so its slot is free at once. Handles carry a
 * generation that goes up whenever a slot is cleared, which makes old handles fail to resolve.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"
#include "Foundation/Core/Logging/Logger.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace foundation::audio
{

namespace
{


float FiniteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

// One bad component replaces the whole vector, so no mixture of the given and the default position
// can arise.
core::Float3 FiniteOr(core::Float3 const& value, core::Float3 const& fallback) noexcept
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) ? value : fallback;
}

// Every non-finite number of a play becomes its field's default: one NaN
// would otherwise reach the mix and silence it for good.
AudioPlayParams Sanitized(AudioPlayParams const& params)
{
    AudioPlayParams const defaults;
    // Starts from a full copy, so ids, flags, priority and the bus name pass through unchanged.
    AudioPlayParams clean = params;
    clean.volume = FiniteOr(params.volume, defaults.volume);
    clean.pitch = FiniteOr(params.pitch, defaults.pitch);
    clean.pan = FiniteOr(params.pan, defaults.pan);
    clean.reverbSend = FiniteOr(params.reverbSend, defaults.reverbSend);
    clean.distanceLowpassHz = FiniteOr(params.distanceLowpassHz, defaults.distanceLowpassHz);
    clean.position = FiniteOr(params.position, defaults.position);
    clean.velocity = FiniteOr(params.velocity, defaults.velocity);
    clean.minDistance = FiniteOr(params.minDistance, defaults.minDistance);
    clean.maxDistance = FiniteOr(params.maxDistance, defaults.maxDistance);
    clean.rolloff = FiniteOr(params.rolloff, defaults.rolloff);
    clean.dopplerFactor = FiniteOr(params.dopplerFactor, defaults.dopplerFactor);
    clean.coneInnerAngleDegrees = FiniteOr(params.coneInnerAngleDegrees, defaults.coneInnerAngleDegrees);
    clean.coneOuterAngleDegrees = FiniteOr(params.coneOuterAngleDegrees, defaults.coneOuterAngleDegrees);
    clean.coneOuterGain = FiniteOr(params.coneOuterGain, defaults.coneOuterGain);
    return clean;
}

ma_attenuation_model LibraryAttenuation(AudioAttenuationModel model) noexcept
{
    switch (model)
    {
    case AudioAttenuationModel::None:
        return ma_attenuation_model_none;
    case AudioAttenuationModel::Linear:
        return ma_attenuation_model_linear;
    case AudioAttenuationModel::Exponential:
        return ma_attenuation_model_exponential;
    // Covers the inverse model and any value outside the enum.
    default:
        return ma_attenuation_model_inverse;
    }
}

float ClipGain(VoiceSlot const& slot) noexcept
{
    return slot.clip ? slot.clip->gain : 1.0f;
}

} // namespace

u64 AudioEngine::Impl::FadeMilliseconds() const
{
    return MillisecondsOf(settings.fadeSeconds);
}

u64 AudioEngine::Impl::StealFadeMilliseconds() const
{
    return MillisecondsOf(settings.stealFadeSeconds);
}

// A cutoff has to stay below half the sample rate, so 45 percent of it is the limit, capped at
// 20000 Hz. At 44100 Hz this gives 19845; at 48000 Hz it would be 21600 and becomes 20000.
float AudioEngine::Impl::OpenCutoffHz() const
{
    float const cutoff = static_cast<float>(SampleRate()) * 0.45f;
    return cutoff < 20000.0f ? cutoff : 20000.0f;
}

// Returns the squared distance, which is enough for comparing and saves the root. Voices that are
// not spatial count as distance 0, so among equal priorities they are stolen last.
float AudioEngine::Impl::DistanceToListener(VoiceSlot const& slot) const
{
    if (!slot.spatial)
        return 0.0f;
    float const dx = slot.position.x - listenerPosition.x;
    float const dy = slot.position.y - listenerPosition.y;
    float const dz = slot.position.z - listenerPosition.z;
    return dx * dx + dy * dy + dz * dz;
}

VoiceHandle AudioEngine::Impl::HandleFor(usize index) const
{
    return VoiceHandle{static_cast<u32>(index), slots[index].generation};
}

VoiceSlot* AudioEngine::Impl::Resolve(VoiceHandle handle)
{
    if (handle.slot >= slots.Size())
        return nullptr;
    VoiceSlot& slot = slots[handle.slot];
    // A slot is reused by later voices; the generation tells this voice's handle from those of
    // earlier ones.
    if (slot.state == VoiceState::Free || slot.generation != handle.generation)
        return nullptr;
    return &slot;
}

VoiceSlot const* AudioEngine::Impl::Resolve(VoiceHandle handle) const
{
    // Casting const away is sound here because the other overload only reads.
    return const_cast<Impl*>(this)->Resolve(handle);
}

// Gives the last node of the voice's own chain, the one to attach to whatever follows. The order
// of the tests mirrors the wiring: the sound feeds the lowpass, which feeds the splitter.
ma_node* AudioEngine::Impl::VoiceOutputNode(VoiceSlot& slot)
{
    if (slot.sendSplitter != nullptr)
        return slot.sendSplitter;
    if (slot.lowpass != nullptr)
        return &slot.lowpass->base;
    return slot.sound;
}

// Slots below voiceCount serve decoded clips and the rest serve streams, so neither kind can take
// the other's slots. The result is a free slot's index, or slots.Size() when every voice in the
// range has a higher priority. A victim is stolen before its index is returned.
usize AudioEngine::Impl::AcquireSlot(bool streamed, u8 priority)
{
    usize const first = streamed ? settings.voiceCount : 0;
    usize const last = streamed ? slots.Size() : settings.voiceCount;
    for (usize index = first; index < last; ++index)
        if (slots[index].state == VoiceState::Free)
            return index;

    // The first pass looks for the lowest priority below the requested one and, among equals, the
    // farthest voice. For a request of 5 and slots with priority 3 at distance 4, 2 at 1 and 2 at
    // 9, the third is taken.
    usize victim = slots.Size();
    u8 best = priority;
    float victimDistance = 0.0f;
    for (usize index = first; index < last; ++index)
    {
        VoiceSlot const& slot = slots[index];
        // Since best starts at the requested priority, the equality test below also needs a victim
        // already found; otherwise it would accept voices of equal priority in this pass.
        if (slot.priority < best)
        {
            victim = index;
            best = slot.priority;
            victimDistance = DistanceToListener(slot);
        }
        else if (victim != slots.Size() && slot.priority == best && DistanceToListener(slot) > victimDistance)
        {
            victim = index;
            victimDistance = DistanceToListener(slot);
        }
    }
    // Only when no lower priority exists does the farthest voice of the same priority give way. On
    // equal distance the lowest index wins.
    if (victim == slots.Size())
    {
        for (usize index = first; index < last; ++index)
        {
            VoiceSlot const& slot = slots[index];
            if (slot.priority != priority)
                continue;
            float const distance = DistanceToListener(slot);
            if (victim == slots.Size() || distance > victimDistance)
            {
                victim = index;
                victimDistance = distance;
            }
        }
    }
    if (victim == slots.Size())
        return slots.Size();
    StealSlot(slots[victim]);
    return victim;
}

// Only forgets; it frees no node. Callers must have destroyed the sound and nodes or handed them
// on before, or they are lost.
void AudioEngine::Impl::ClearSlot(VoiceSlot& slot)
{
    slot.sound = nullptr;
    slot.soundReady = false;
    slot.lowpass = nullptr;
    slot.sendSplitter = nullptr;
    slot.farCutoffHz = 0.0f;
    slot.cutoffHz = 0.0f;
    slot.reverbSend = 0.0f;
    slot.state = VoiceState::Free;
    slot.clip = core::RefPtr<AudioClip>();
    slot.sceneGroup = 0;
    slot.runGroup = 0;
    slot.busName.Clear();
    slot.volumeRamp.active = false;
    slot.pitchRamp.active = false;
    slot.fadeEnd = kNoFadeEnd;
    // From here on, every handle to the old voice fails to resolve.
    ++slot.generation;
}

// Cutting a voice off would click, so its sound and nodes move to dyingVoices for a short fade
// while the slot becomes free. The sound stays out of the pool until it is reaped.
void AudioEngine::Impl::StealSlot(VoiceSlot& slot)
{
    // A paused voice has nothing to fade and is released directly, as is every voice when no dying
    // voices are allowed.
    if (slot.soundReady && slot.state != VoiceState::Paused && settings.maxDyingVoices > 0)
    {
        // Entries are ended early, fade or not, until there is room within the limit.
        while (dyingVoices.Size() >= settings.maxDyingVoices)
            ReapDyingVoice(0);
        u64 const fadeEnd = FadeOut(slot.sound, StealFadeMilliseconds());
        // The nodes stay attached, so the fade is heard through the same path.
        dyingVoices.PushBack(DyingVoice{slot.sound, slot.lowpass, slot.sendSplitter, slot.clip, fadeEnd});
        ClearSlot(slot);
        return;
    }
    ReleaseSlot(slot);
}

// The sound goes first, then the lowpass, then the splitter, so each node disappears before the
// one it feeds.
void AudioEngine::Impl::ReleaseSlot(VoiceSlot& slot)
{
    if (slot.sound != nullptr)
    {
        // The pool index is returned in any case, but only a sound that was initialised may be
        // uninitialised.
        if (slot.soundReady)
            ma_sound_uninit(slot.sound);
        // The distance from the start of the pool is the sound's index: the sixth entry gives 5.
        freeSounds.PushBack(static_cast<u32>(slot.sound - soundPool.Data()));
    }
    DestroyDistanceLowpassNode(allocator, allocationCallbacks, slot.lowpass);
    if (slot.sendSplitter != nullptr)
    {
        ma_splitter_node_uninit(slot.sendSplitter, &allocationCallbacks);
        allocator.Free(slot.sendSplitter);
    }
    ClearSlot(slot);
}

void AudioEngine::Impl::ReapDyingVoice(usize index)
{
    DyingVoice& dying = dyingVoices[index];
    ma_sound_uninit(dying.sound);
    freeSounds.PushBack(static_cast<u32>(dying.sound - soundPool.Data()));
    DestroyDistanceLowpassNode(allocator, allocationCallbacks, dying.lowpass);
    if (dying.splitter != nullptr)
    {
        ma_splitter_node_uninit(dying.splitter, &allocationCallbacks);
        allocator.Free(dying.splitter);
    }
    // Comes last because dying is a reference into this array.
    dyingVoices.RemoveAt(index);
}

// Starts the end of a voice; UpdateVoice releases the slot once the sound has stopped. A second
// stop leaves the running fade alone, and a paused voice is released at once because there is
// nothing to fade.
void AudioEngine::Impl::StopVoice(VoiceSlot& slot, u64 fadeMilliseconds)
{
    if (slot.state == VoiceState::Stopping)
        return;
    if (slot.state == VoiceState::Paused)
    {
        ReleaseSlot(slot);
        return;
    }
    slot.fadeEnd = FadeOut(slot.sound, fadeMilliseconds);
    slot.state = VoiceState::Stopping;
}

// This clock advances with the frames the engine renders, not with wall time, so fade ends stay in
// step with the audio.
u64 AudioEngine::Impl::EngineFrame() const
{
    return ma_engine_get_time_in_pcm_frames(&engine);
}

// Starts a fade to silence and returns the frame at which the sound may be stopped; the stop
// itself is left to HaltFadedSounds. At 48000 Hz, 250 ms become 12000 frames.
u64 AudioEngine::Impl::FadeOut(ma_sound* sound, u64 fadeMilliseconds)
{
    u64 frames = fadeMilliseconds * SampleRate() / 1000;
    // Without frames to fade over, the sound stops right here and no end has to be watched.
    if (frames == 0)
    {
        ma_sound_stop(sound);
        return kNoFadeEnd;
    }
    // The library's fader holds 32 bits of frames.
    frames = frames < 0xFFFFFFFFull ? frames : 0xFFFFFFFFull;
    // A start volume of -1 tells the library to begin at the fader's current level, so a fade-out
    // during a fade-in does not jump.
    ma_sound_set_fade_in_pcm_frames(sound, -1.0f, 0.0f, frames);
    // Headless, every read happens between calls, so the fade starts with
    // the next one. A device may be inside a read that has passed this
    // sound already; then the fade starts with the read after it, one
    // processing period later.
    u64 const late = headless ? 0 : engine.nodeGraph.processingSizeInFrames;
    // At frame 96000, with 12000 frames of fade and a processing size of 480, the end is 108480.
    u64 const end = EngineFrame() + frames + late;
    // Holds the earliest end of all pending fades, so HaltFadedSounds can return early on most
    // calls.
    nextFadeEnd = end < nextFadeEnd ? end : nextFadeEnd;
    return end;
}

void AudioEngine::Impl::HaltFadedSounds()
{
    u64 const now = EngineFrame();
    // A cancelled fade can leave nextFadeEnd too early. That costs one needless scan, which then
    // sets the right value.
    if (nextFadeEnd > now)
        return;
    u64 next = kNoFadeEnd;
    // Tells whether an end has been reached and clears it so that it fires only once. Ends still
    // to come are gathered into next, the new earliest one.
    auto due = [&](u64& end)
    {
        if (end == kNoFadeEnd)
            return false;
        if (end <= now)
        {
            end = kNoFadeEnd;
            return true;
        }
        next = end < next ? end : next;
        return false;
    };
    // A free slot has no sound, but ClearSlot set its end to kNoFadeEnd, so it is never due. After
    // the stop, a stopping voice is released by UpdateVoice, while a paused one keeps its slot.
    for (VoiceSlot& slot : slots)
        if (due(slot.fadeEnd))
            ma_sound_stop(slot.sound);
    for (DyingVoice& dying : dyingVoices)
        if (due(dying.fadeEnd))
            ma_sound_stop(dying.sound);
    for (auto const& run : runGroups)
        if (due(run.value->pauseFadeEnd))
            HaltRunGroups(run.key, *run.value);
    for (auto const& scene : sceneGroups)
        if (due(scene.value->pauseFadeEnd))
            HaltSceneGroups(scene.key, *scene.value);
    nextFadeEnd = next;
}

// Lowers the cutoff in a straight line from fully open at lowpassStart to farCutoffHz at
// lowpassEnd. With 10 and 50 as limits, 20000 Hz open and 2000 Hz far, a distance of 30 gives t =
// 0.5 and 11000 Hz.
void AudioEngine::Impl::UpdateVoiceLowpass(VoiceSlot& slot)
{
    if (slot.lowpass == nullptr)
        return;
    float const dx = slot.position.x - listenerPosition.x;
    float const dy = slot.position.y - listenerPosition.y;
    float const dz = slot.position.z - listenerPosition.z;
    float const distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    float span = slot.lowpassEnd - slot.lowpassStart;
    // Keeps the division below defined when both distances are equal or reversed.
    if (span < 0.001f)
        span = 0.001f;
    float t = (distance - slot.lowpassStart) / span;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float const open = OpenCutoffHz();
    float const cutoff = open + (slot.farCutoffHz - open) * t;
    // Changes under one percent are not passed on; at 11000 Hz that is 110 Hz. A cutoffHz of 0
    // means that none was set yet, so the first value always goes through.
    if (slot.cutoffHz > 0.0f && std::fabs(cutoff - slot.cutoffHz) < slot.cutoffHz * 0.01f)
        return;
    // The value stands alone and orders no other data, so a relaxed store is enough.
    slot.lowpass->requestedCutoffHz.store(cutoff, std::memory_order_relaxed);
    slot.cutoffHz = cutoff;
}

void AudioEngine::Impl::UpdateVoice(VoiceSlot& slot, float dt)
{
    UpdateVoiceLowpass(slot);
    // Ramps stand still while a voice is paused and go on when it resumes.
    if (slot.state == VoiceState::Playing || slot.state == VoiceState::Stopping)
    {
        if (slot.volumeRamp.active)
        {
            slot.volume = slot.volumeRamp.Advance(dt);
            ma_sound_set_volume(slot.sound, slot.volume * ClipGain(slot));
        }
        if (slot.pitchRamp.active)
        {
            slot.pitch = slot.pitchRamp.Advance(dt);
            ma_sound_set_pitch(slot.sound, slot.pitch);
        }
    }
    // Comes last, since releasing clears slot.sound, which the ramps above use. A looping voice
    // ends only by being stopped, and a paused one is not released here.
    if (slot.state == VoiceState::Playing && !slot.looping && ma_sound_at_end(slot.sound))
        ReleaseSlot(slot);
    else if (slot.state == VoiceState::Stopping && !ma_sound_is_playing(slot.sound))
        ReleaseSlot(slot);
}

// Returns an invalid handle on any failure. The steps are ordered so that cheap refusals and
// loading the clip come before a slot is taken, and the sound starts only after all nodes and
// settings are in place.
VoiceHandle AudioEngine::Play(core::RefPtr<AudioClip> const& clip, AudioPlayParams const& requested)
{
    Impl& impl = *m_impl;
    if (!clip || !impl.ready)
        return VoiceHandle{};
    // A streamed clip needs its source and any other clip its encoded bytes.
    if (clip->stream ? !clip->streamSource : clip->encodedBytes.IsEmpty())
        return VoiceHandle{};
    AudioPlayParams const params = Sanitized(requested);

    AudioClip const* const key = clip.Get();
    if (params.dedupe)
    {
        // A repeat within the window returns the first voice's handle, and its own parameters are
        // ignored. The map is keyed by address, yet another clip at the same address can't match:
        // a voice that still resolves holds its clip alive.
        DedupeEntry const* const entry = impl.dedupe.Find(key);
        if (entry != nullptr && impl.clock - entry->time < impl.settings.dedupeWindowSeconds &&
            impl.Resolve(entry->handle) != nullptr)
            return entry->handle;
    }

    bool mono = false;
    if (params.spatial && clip->channels >= 2)
    {
        if (clip->stream)
        {
            if (!impl.warnedStreamedMultiChannel)
            {
                impl.warnedStreamedMultiChannel = true;
                core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                           u8"spatializing a STREAMED multi-channel clip - reimport with force-mono for correct 3D "
                           "imaging (warned once)");
            }
        }
        else
        {
            if (!impl.warnedMonoDownmix)
            {
                impl.warnedMonoDownmix = true;
                core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                           u8"spatializing a multi-channel clip - downmixing to mono at play; reimport with force-mono "
                           "to avoid the runtime cost (warned once)");
            }
            // Only decoded clips can be mixed down; a streamed one plays with all its channels.
            mono = true;
        }
    }

    // Resolved before a slot is taken, so a clip that can't be loaded does not cost another voice
    // its place.
    ResolvedClip resolved;
    if (!impl.ResolveClip(clip, mono, resolved))
        return VoiceHandle{};

    usize const index = impl.AcquireSlot(clip->stream, params.priority);
    if (index == impl.slots.Size())
        return VoiceHandle{};
    VoiceSlot& slot = impl.slots[index];
    // Dying voices keep their sounds, so the pool can run dry even though a slot was found.
    if (impl.freeSounds.IsEmpty())
    {
        slot.sound = nullptr;
        return VoiceHandle{};
    }
    ma_sound* const sound = &impl.soundPool[impl.freeSounds.Back()];
    // From here the sound is missing from the free list, so every later failure has to put it
    // back.
    impl.freeSounds.PopBack();

    // Within a scene the scene's own run counts, whatever the request says; an unknown scene gives
    // run 0.
    u64 run = params.runGroup;
    if (params.sceneGroup != 0)
    {
        SceneGroupData const* const scene = impl.FindScene(params.sceneGroup);
        run = scene != nullptr ? scene->runGroup : 0;
    }
    ma_sound_group* parent = impl.GroupFor(params.sceneGroup, run, params.bus);
    bool customRoute = false;
    if (!params.busName.IsEmpty())
    {
        core::i32 const custom = impl.FindCustomBus(params.busName.View());
        // A custom bus replaces the fixed route only if it exists and has a group. Otherwise the
        // fixed parent found above stays in use.
        if (custom >= 0 && impl.customBuses[static_cast<usize>(custom)]->groupCreated)
        {
            parent = impl.CustomGroupFor(params.sceneGroup, run, custom);
            customRoute = true;
        }
        else if (!impl.warnedUnknownCustomBus)
        {
            impl.warnedUnknownCustomBus = true;
            core::Logf(core::LogLevel::Warning, kAudioLogCategory,
                       u8"play addressed unknown custom bus '{}' - using the fixed bus (warned once)",
                       params.busName.View());
        }
    }

    ma_uint32 const flags = resolved.streamed ? MA_SOUND_FLAG_STREAM : 0;
    // A reused pool entry still holds bytes of an earlier sound. After zeroing, a data source
    // pointer found on failure can only come from this init.
    std::memset(sound, 0, sizeof(*sound));
    if (ma_sound_init_from_file(&impl.engine, resolved.name, flags, parent, nullptr, sound) != MA_SUCCESS)
    {
        // The library keeps its data source record when the name does not
        // open (a stream whose data is missing) and never frees it. A
        // stream's load job still touches the record after it reported the
        // failure, so the record goes once that job has finished.
        if (ma_resource_manager_data_source* const source = sound->pResourceManagerDataSource)
        {
            if (resolved.streamed)
            {
                ma_resource_manager_data_stream& stream = source->backend.stream;
                // The two counters are equal once the stream's jobs have all run. The acquire
                // loads make that job's last writes visible before the record is freed.
                while (__atomic_load_n(&stream.executionPointer, __ATOMIC_ACQUIRE) !=
                       __atomic_load_n(&stream.executionCounter, __ATOMIC_ACQUIRE))
                    std::this_thread::yield();
            }
            ma_free(source, &impl.allocationCallbacks);
        }
        // Removes the pointer to the record just freed before the sound returns to the pool.
        std::memset(sound, 0, sizeof(*sound));
        impl.freeSounds.PushBack(static_cast<u32>(sound - impl.soundPool.Data()));
        slot.sound = nullptr;
        ++slot.generation;
        core::Logf(core::LogLevel::Warning, kAudioLogCategory, u8"voice init failed for clip");
        return VoiceHandle{};
    }

    slot.sound = sound;
    slot.soundReady = true;
    slot.state = params.startPaused ? VoiceState::Paused : VoiceState::Playing;
    slot.priority = params.priority;
    slot.spatial = params.spatial;
    slot.position = params.position;
    slot.volume = params.volume;
    slot.pitch = params.pitch;
    slot.volumeRamp.active = false;
    slot.pitchRamp.active = false;
    slot.bus = static_cast<u8>(params.bus);
    // The name is kept only if that bus is really used, so the status does not report a bus that
    // was not found.
    if (customRoute)
        slot.busName = params.busName;
    slot.sceneGroup = params.sceneGroup;
    slot.runGroup = run;
    slot.clip = clip;
    slot.looping = params.loop || clip->loop;

    // Without a group the library connects the sound to the endpoint, so the same node serves here
    // as the target for rewiring.
    ma_node* const parentNode =
        parent != nullptr ? static_cast<ma_node*>(parent) : static_cast<ma_node*>(ma_engine_get_endpoint(&impl.engine));
    if (params.spatial && parent != nullptr && params.distanceLowpassHz > 0.0f)
    {
        DistanceLowpassNode* const node =
            CreateDistanceLowpassNode(impl.allocator, impl.engine, impl.allocationCallbacks, impl.OpenCutoffHz());
        if (node != nullptr)
        {
            // The filter's output is connected first, then the sound is moved onto it. If either
            // step fails, the sound goes back to its direct path and plays unfiltered.
            if (ma_node_attach_output_bus(&node->base, 0, parentNode, 0) != MA_SUCCESS ||
                ma_node_attach_output_bus(sound, 0, &node->base, 0) != MA_SUCCESS)
            {
                DestroyDistanceLowpassNode(impl.allocator, impl.allocationCallbacks, node);
                ma_node_attach_output_bus(sound, 0, parentNode, 0);
            }
            else
            {
                slot.lowpass = node;
                slot.farCutoffHz = params.distanceLowpassHz;
                slot.lowpassStart = params.minDistance;
                slot.lowpassEnd = params.maxDistance;
                // Zero makes the next UpdateVoiceLowpass pass its cutoff on, however small the
                // change. Until then the filter stays fully open.
                slot.cutoffHz = 0.0f;
            }
        }
    }

    // The splitter copies the voice: output 0 carries the dry signal to the group, output 1 feeds
    // the scene's send reverb. Failing to build any part leaves the voice playing dry.
    if (params.reverbSend > 0.0f && params.sceneGroup != 0 && parent != nullptr)
    {
        if (ma_node* const reverb = impl.EnsureSceneSendReverb(params.sceneGroup))
        {
            auto* const splitter = static_cast<ma_splitter_node*>(
                impl.allocator.Allocate(sizeof(ma_splitter_node), alignof(ma_splitter_node)));
            if (splitter != nullptr)
            {
                ma_splitter_node_config const config = ma_splitter_node_config_init(impl.Channels());
                if (ma_splitter_node_init(ma_engine_get_node_graph(&impl.engine), &config, &impl.allocationCallbacks, splitter) !=
                    MA_SUCCESS)
                {
                    impl.allocator.Free(splitter);
                }
                else if (ma_node_attach_output_bus(splitter, 0, parentNode, 0) != MA_SUCCESS ||
                         ma_node_attach_output_bus(splitter, 1, reverb, 0) != MA_SUCCESS ||
                         ma_node_attach_output_bus(impl.VoiceOutputNode(slot), 0, splitter, 0) != MA_SUCCESS)
                {
                    ma_splitter_node_uninit(splitter, &impl.allocationCallbacks);
                    impl.allocator.Free(splitter);
                    // VoiceOutputNode gives the lowpass or the sound here, because
                    // slot.sendSplitter is still unset. Setting it before the wiring succeeded
                    // would make this call return the splitter itself.
                    ma_node_attach_output_bus(impl.VoiceOutputNode(slot), 0, parentNode, 0);
                }
                else
                {
                    float const level = params.reverbSend > 1.0f ? 1.0f : params.reverbSend;
                    ma_node_set_output_bus_volume(splitter, 1, level);
                    slot.sendSplitter = splitter;
                    slot.reverbSend = level;
                }
            }
        }
    }

    ma_sound_set_volume(sound, params.volume * clip->gain);
    ma_sound_set_pitch(sound, params.pitch);
    ma_sound_set_looping(sound, slot.looping ? MA_TRUE : MA_FALSE);
    // An end of 0 stands for the end of the clip. Start 1000 and end 0 in a clip of 48000 frames
    // loop from 1000 to 48000; with both at 0 the whole clip loops.
    if (slot.looping && (clip->loopStartFrame != 0 || clip->loopEndFrame != 0))
        ma_data_source_set_loop_point_in_pcm_frames(ma_sound_get_data_source(sound), clip->loopStartFrame,
                                                    clip->loopEndFrame != 0 ? clip->loopEndFrame : clip->frameCount);
    if (params.spatial)
    {
        ma_sound_set_spatialization_enabled(sound, MA_TRUE);
        // The library's sound set-up pins every sound to listener 0, against
        // its own promise of the closest listener, and its setter refuses
        // the closest-listener value; the mixing thread reads the field
        // atomically.
        __atomic_store_n(&sound->engineNode.pinnedListenerIndex, ma_uint32(MA_LISTENER_INDEX_CLOSEST), __ATOMIC_RELEASE);
        ma_sound_set_positioning(sound, ma_positioning_absolute);
        ma_sound_set_position(sound, params.position.x, params.position.y, params.position.z);
        ma_sound_set_velocity(sound, params.velocity.x, params.velocity.y, params.velocity.z);
        ma_sound_set_attenuation_model(sound, LibraryAttenuation(params.attenuationModel));
        ma_sound_set_min_distance(sound, params.minDistance);
        ma_sound_set_max_distance(sound, params.maxDistance);
        ma_sound_set_rolloff(sound, params.rolloff);
        ma_sound_set_doppler_factor(sound, params.dopplerFactor);
        // Two full circles mean sound in all directions, so no cone is set. The library expects
        // radians: 90 degrees become about 1.57.
        if (params.coneInnerAngleDegrees < 360.0f || params.coneOuterAngleDegrees < 360.0f)
        {
            constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
            ma_sound_set_cone(sound, params.coneInnerAngleDegrees * kRadiansPerDegree,
                              params.coneOuterAngleDegrees * kRadiansPerDegree, params.coneOuterGain);
        }
    }
    else
    {
        // Panning by hand applies only here; a spatial voice gets its place between the speakers
        // from its position.
        ma_sound_set_spatialization_enabled(sound, MA_FALSE);
        ma_sound_set_pan(sound, params.pan);
    }
    // Started last, so the first frames heard already have the right volume, path and position.
    if (!params.startPaused)
        ma_sound_start(sound);

    VoiceHandle const handle = impl.HandleFor(index);
    if (params.dedupe)
        impl.dedupe.InsertOrAssign(key, DedupeEntry{impl.clock, handle});
    return handle;
}

void AudioEngine::Stop(VoiceHandle handle)
{
    if (VoiceSlot* const slot = m_impl->Resolve(handle))
        m_impl->StopVoice(*slot, m_impl->FadeMilliseconds());
}

// The default fade is the lower limit: with 20 ms as default, a request of 0 still fades for 20 ms
// and one of 500 ms gets its full length.
void AudioEngine::Stop(VoiceHandle handle, float fadeSeconds)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr)
        return;
    u64 const fallback = m_impl->FadeMilliseconds();
    u64 const requested = MillisecondsOf(fadeSeconds);
    m_impl->StopVoice(*slot, requested > fallback ? requested : fallback);
}

// Covers voices in slots, music included. Stolen voices are already fading out on their own.
void AudioEngine::StopAll()
{
    u64 const fade = m_impl->FadeMilliseconds();
    for (VoiceSlot& slot : m_impl->slots)
        if (slot.state != VoiceState::Free)
            m_impl->StopVoice(slot, fade);
}

void AudioEngine::SetPaused(VoiceHandle handle, bool paused)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr)
        return;
    u64 const fade = m_impl->FadeMilliseconds();
    // The state changes at once while the sound fades on; HaltFadedSounds stops it later. Voices
    // that are stopping can be neither paused nor resumed.
    if (paused && slot->state == VoiceState::Playing)
    {
        slot->fadeEnd = m_impl->FadeOut(slot->sound, fade);
        slot->state = VoiceState::Paused;
    }
    else if (!paused && slot->state == VoiceState::Paused)
    {
        // Cancels the halt of a pause fade still under way, which would otherwise stop the sound
        // just resumed.
        slot->fadeEnd = kNoFadeEnd;
        ma_sound_set_stop_time_in_pcm_frames(slot->sound, ~ma_uint64(0));
        // The pause took the fader to 0, so the sound has to be faded up again to be heard.
        ma_sound_set_fade_in_milliseconds(slot->sound, 0.0f, 1.0f, fade);
        ma_sound_start(slot->sound);
        slot->state = VoiceState::Playing;
    }
}

bool AudioEngine::IsPlaying(VoiceHandle handle) const
{
    VoiceSlot const* const slot = m_impl->Resolve(handle);
    return slot != nullptr && slot->state == VoiceState::Playing;
}

bool AudioEngine::IsValidHandle(VoiceHandle handle) const
{
    return m_impl->Resolve(handle) != nullptr;
}

bool AudioEngine::GetVoiceStatus(VoiceHandle handle, VoiceStatus& status) const
{
    // Reset first, so a stale handle leaves default values and not those of an earlier query.
    status = VoiceStatus{};
    VoiceSlot const* const slot = m_impl->Resolve(handle);
    if (slot == nullptr)
        return false;
    status.valid = true;
    status.playing = slot->state == VoiceState::Playing;
    status.paused = slot->state == VoiceState::Paused;
    status.stopping = slot->state == VoiceState::Stopping;
    status.spatial = slot->spatial;
    status.volume = slot->volume;
    status.pitch = slot->pitch;
    status.bus = static_cast<AudioBus>(slot->bus);
    status.busName = slot->busName;
    status.priority = slot->priority;
    status.position = slot->position;
    // Reads 0 for a voice without a distance lowpass and before the first update of one that has
    // it.
    status.lowpassCutoffHz = slot->cutoffHz;
    float cursor = 0.0f;
    if (ma_sound_get_cursor_in_seconds(slot->sound, &cursor) == MA_SUCCESS)
        status.cursorSeconds = cursor;
    status.reverbSend = slot->reverbSend;
    return true;
}

// Counts paused and stopping voices too, as they still hold a slot. Stolen voices are counted by
// DyingVoiceCount instead.
usize AudioEngine::ActiveVoiceCount() const
{
    usize count = 0;
    for (VoiceSlot const& slot : m_impl->slots)
        count += slot.state != VoiceState::Free ? 1 : 0;
    return count;
}

usize AudioEngine::DyingVoiceCount() const
{
    return m_impl->dyingVoices.Size();
}

} // namespace foundation::audio
