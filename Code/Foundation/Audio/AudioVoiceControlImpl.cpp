/*
 * Changes voices that are already playing, moves the listeners and manages one music voice per run
 * plus one outside the runs. Voice setters resolve the handle first, so a stale handle has no
 * effect. Volume and pitch either change at once or start a ramp that UpdateVoice advances. The
 * setters also write the slot, because voice stealing, the distance lowpass and status queries
 * read from there.
 */
#include "Foundation/Audio/Detail/AudioEngineState.h"

#include <cmath>

namespace foundation::audio
{

namespace
{

bool Finite(core::Float3 const& value) noexcept
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

// The slot's volume leaves out the clip's own gain, which is multiplied in whenever the sound is
// set. Volume 0.5 with a clip gain of 0.8 reaches the sound as 0.4.
float GainOf(VoiceSlot const& slot) noexcept
{
    return slot.clip ? slot.clip->gain : 1.0f;
}

} // namespace

// Non-finite values change nothing: one would reach the mix and silence it.
void AudioEngine::SetVoiceVolume(VoiceHandle handle, float volume, float fadeSeconds)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr || !std::isfinite(volume))
        return;
    volume = volume > 0.0f ? volume : 0.0f;
    // A zero, negative, NaN or infinite fade time applies the volume at once.
    if (fadeSeconds > 0.0f && std::isfinite(fadeSeconds))
    {
        // The ramp starts from the slot's current volume, which UpdateVoice keeps up to date. A
        // new fade in the middle of an old one goes on from the level heard.
        slot->volumeRamp.Start(slot->volume, volume, fadeSeconds);
        return;
    }
    // A ramp still running would overwrite the new volume at the next update.
    slot->volumeRamp.active = false;
    slot->volume = volume;
    ma_sound_set_volume(slot->sound, volume * GainOf(*slot));
}

void AudioEngine::SetVoicePitch(VoiceHandle handle, float pitch, float fadeSeconds)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr || !std::isfinite(pitch))
        return;
    // Pitch is a rate factor and has to stay above zero; 0 or -2 becomes 0.01.
    pitch = pitch > 0.01f ? pitch : 0.01f;
    if (fadeSeconds > 0.0f && std::isfinite(fadeSeconds))
    {
        slot->pitchRamp.Start(slot->pitch, pitch, fadeSeconds);
        return;
    }
    slot->pitchRamp.active = false;
    slot->pitch = pitch;
    ma_sound_set_pitch(slot->sound, pitch);
}

void AudioEngine::SetVoicePan(VoiceHandle handle, float pan)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot != nullptr && std::isfinite(pan))
        ma_sound_set_pan(slot->sound, pan);
}

void AudioEngine::SetVoiceLooping(VoiceHandle handle, bool loop)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr)
        return;
    // UpdateVoice uses this flag to decide whether reaching the end releases the voice, so it has
    // to agree with the sound's own setting.
    slot->looping = loop;
    ma_sound_set_looping(slot->sound, loop ? MA_TRUE : MA_FALSE);
}

void AudioEngine::SetVoicePosition(VoiceHandle handle, core::Float3 position, core::Float3 velocity)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    // One bad component rejects position and velocity together, so the two stay a matching pair.
    if (slot == nullptr || !Finite(position) || !Finite(velocity))
        return;
    // The copy feeds the steal distance and the distance lowpass.
    slot->position = position;
    ma_sound_set_position(slot->sound, position.x, position.y, position.z);
    ma_sound_set_velocity(slot->sound, velocity.x, velocity.y, velocity.z);
}

// Works only on voices that were played with a send level above 0 into a scene, since Play builds
// the splitter just for those. Such a voice may go down to 0 and come back later.
void AudioEngine::SetVoiceReverbSend(VoiceHandle handle, float level)
{
    VoiceSlot* const slot = m_impl->Resolve(handle);
    if (slot == nullptr || slot->sendSplitter == nullptr || !std::isfinite(level))
        return;
    level = level < 0.0f ? 0.0f : (level > 1.0f ? 1.0f : level);
    slot->reverbSend = level;
    // Output 1 feeds the reverb; output 0, the dry path, keeps its volume.
    ma_node_set_output_bus_volume(slot->sendSplitter, 1, level);
}

void AudioEngine::SetListenerTransform(core::Float3 position, core::Float3 direction, core::Float3 worldUp,
                                       core::Float3 velocity)
{
    SetListenerTransformIndexed(0, position, direction, worldUp, velocity);
}

void AudioEngine::SetListenerTransformIndexed(u32 index, core::Float3 position, core::Float3 direction,
                                              core::Float3 worldUp, core::Float3 velocity)
{
    Impl& impl = *m_impl;
    if (!impl.ready || index >= ListenerCount())
        return;
    if (!Finite(position) || !Finite(direction) || !Finite(worldUp) || !Finite(velocity))
        return;
    // Steal distances and the distance lowpass are measured from listener 0 alone; the others
    // affect only the library's spatialization.
    if (index == 0)
        impl.listenerPosition = position;
    ma_engine_listener_set_position(&impl.engine, index, position.x, position.y, position.z);
    ma_engine_listener_set_direction(&impl.engine, index, direction.x, direction.y, direction.z);
    ma_engine_listener_set_world_up(&impl.engine, index, worldUp.x, worldUp.y, worldUp.z);
    ma_engine_listener_set_velocity(&impl.engine, index, velocity.x, velocity.y, velocity.z);
}

// Spatial voices follow the closest listener, and miniaudio leaves disabled ones out of that
// choice.
void AudioEngine::SetListenerEnabled(u32 index, bool enabled)
{
    if (m_impl->ready && index < ListenerCount())
        ma_engine_listener_set_enabled(&m_impl->engine, index, enabled ? MA_TRUE : MA_FALSE);
}

// The old music fades out while the new one fades in over the same time. An unknown run falls back
// to the music voice outside the runs and plays with run id 0.
VoiceHandle AudioEngine::PlayMusic(core::RefPtr<AudioClip> const& clip, float fadeSeconds, float volume,
                                   u64 runGroup)
{
    Impl& impl = *m_impl;
    RunGroupData* const run = impl.FindRun(runGroup);
    VoiceHandle& target = run != nullptr ? run->music : impl.musicVoice;
    u64 const fade = MillisecondsOf(fadeSeconds);
    // Music that is already stopping keeps the fade it has.
    if (VoiceSlot* const old = impl.Resolve(target); old != nullptr && old->state != VoiceState::Stopping)
        impl.StopVoice(*old, fade);
    // If the play below fails, no handle to the old, fading voice remains.
    target = VoiceHandle{};

    AudioPlayParams params;
    params.bus = AudioBus::Music;
    params.volume = volume;
    params.pitch = 1.0f;
    params.loop = true;
    params.runGroup = run != nullptr ? runGroup : 0;
    // With dedupe on, starting the same clip again within the window could return the handle of
    // the voice that was just told to stop.
    params.dedupe = false;
    VoiceHandle const handle = Play(clip, params);
    // Play has already started the sound, so the fade-in is set straight after it. The handle is
    // resolved again because the play may have failed.
    if (VoiceSlot* const slot = impl.Resolve(handle); slot != nullptr && fade != 0)
        ma_sound_set_fade_in_milliseconds(slot->sound, 0.0f, 1.0f, fade);
    // Run records are held by pointer, so the reference stays good.
    target = handle;
    return handle;
}

void AudioEngine::StopMusic(float fadeSeconds, u64 runGroup)
{
    Impl& impl = *m_impl;
    RunGroupData* const run = impl.FindRun(runGroup);
    VoiceHandle& target = run != nullptr ? run->music : impl.musicVoice;
    if (VoiceSlot* const slot = impl.Resolve(target); slot != nullptr && slot->state != VoiceState::Stopping)
        impl.StopVoice(*slot, MillisecondsOf(fadeSeconds));
    // The music is forgotten at once, even though its voice may still be fading out.
    target = VoiceHandle{};
}

// The handle may be stale, since music that was stopped or stolen elsewhere does not clear it.
VoiceHandle AudioEngine::MusicVoice(u64 runGroup) const
{
    RunGroupData const* const run = m_impl->FindRun(runGroup);
    return run != nullptr ? run->music : m_impl->musicVoice;
}

} // namespace foundation::audio
