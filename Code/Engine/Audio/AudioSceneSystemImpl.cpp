/*
 * Drives an engine scene group from the components of one scene. Starting the scene creates the
 * group and plays the autoPlay sources; each audio-phase update then restarts, drops or moves
 * voices, and after that refreshes the listener poses and the reverb. Everything that starts a
 * sound ends in PlayComponent, which stores the voice handle in the component, and that handle is
 * what the update and the per-entity calls act on later. The engine has to be set before the scene
 * starts, because the group is created only at that point. A group id of 0 stands for no group.
 */
#include "Engine/Audio/AudioSceneSystem.h"

#include "Foundation/Audio/Resource/SoundCueChoice.h"
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Profiler/ScopedProfile.h"
#include "Foundation/Scene/Scene.h"

namespace engine::audio
{

namespace fscene = foundation::scene;
using foundation::audio::AudioEngine;

namespace
{

// OnUpdate ignores every other phase. An earlier one could read world matrices that still change
// in the same frame.
constexpr core::u8 kAudioPhase = 6;

// Elements 12 to 14 are the fourth row, in the same row layout from which PoseFromWorldMatrix
// takes its axes.
core::Float3 TranslationOf(core::Float4x4 const& world)
{
    return {world.m[12], world.m[13], world.m[14]};
}

// Every component of the manager whose entity is not leaving, in dense
// order. Playing never adds or removes sources, so the store stays put.
template <class T, class F>
void ForEachPresent(fscene::ComponentManager<T>& manager, F&& visit)
{
    // Owner i belongs to component i, so the index and the handle are passed to GetAt together; a
    // null result skips that entry.
    core::Span<fscene::EntityHandle const> const owners = manager.OwnerHandles();
    for (core::u32 i = 0; i < owners.Size(); ++i)
        if (T* component = manager.GetAt(i, owners[i]))
            visit(*component, owners[i]);
}

} // namespace

// The identity matrix gives forward (0, 0, -1) and up (0, 1, 0), the defaults of ListenerPose.
// Normalizing removes the entity's scale from both axes. The velocity keeps its default, since one
// matrix holds no motion; UpdateListenerPose fills it in.
ListenerPose PoseFromWorldMatrix(core::Float4x4 const& world)
{
    ListenerPose pose;
    pose.position = TranslationOf(world);
    pose.forward = core::Normalized(core::Float3{-world.m[8], -world.m[9], -world.m[10]});
    pose.up = core::Normalized(core::Float3{world.m[4], world.m[5], world.m[6]});
    return pose;
}

AudioSceneSystem::AudioSceneSystem() = default;
AudioSceneSystem::~AudioSceneSystem() = default;

void AudioSceneSystem::OnSceneCreate(fscene::Scene& scene)
{
    m_scene = &scene;
}

// Looked up on each call and null without a scene or manager, so a non-null result also proves
// that m_scene is set.
AudioSourceComponentManager* AudioSceneSystem::Sources() const
{
    return m_scene != nullptr ? m_scene->GetSystem<AudioSourceComponentManager>() : nullptr;
}

// The releaser is installed even without an engine, but the group and the automatic plays need
// one. m_simulating is reset to true to match a new group, on which no pause has been set, so the
// first update that finds the scene not simulating sees a change and pauses it.
void AudioSceneSystem::OnSceneStarted()
{
    m_started = true;
    AudioSourceComponentManager* sources = Sources();
    if (sources != nullptr)
        sources->SetReleaser(this);
    m_simulating = true;
    if (m_engine == nullptr)
        return;
    // Stays 0 when there is no resolver or the scene belongs to no run, and the scene group is
    // then created under 0.
    core::u64 runGroup = 0;
    if (m_runGroupResolver && m_scene != nullptr && m_scene->Run() != nullptr)
        runGroup = m_runGroupResolver(m_scene->Run());
    m_sceneGroup = m_engine->CreateSceneGroup(runGroup);
    if (sources == nullptr)
        return;
    ForEachPresent(*sources,
                   [&](AudioSourceComponent& source, fscene::EntityHandle entity)
                   {
                       if (!source.autoPlay)
                           return;
                       // PlayComponent refuses inactive entities, so their start is remembered
                       // here and made by OnUpdate once the entity becomes active.
                       if (m_scene->IsEffectivelyActive(entity))
                           PlayComponent(source, entity);
                       else
                           source.pendingAutoPlay = true;
                   });
}

// Handles are cleared before the group is destroyed, so no component keeps one to a voice that has
// ended. The loop goes over Components() and not ForEachPresent, which would pass over sources
// whose entities are leaving. Zeroing the group id keeps a second stop from destroying it again.
void AudioSceneSystem::OnSceneStopped()
{
    m_started = false;
    if (AudioSourceComponentManager* sources = Sources())
    {
        sources->SetReleaser(nullptr);
        // The scene group ends them all below, without one stop each.
        for (AudioSourceComponent& source : sources->Components())
        {
            source.voice = {};
            source.lastPositionValid = false;
            source.pendingAutoPlay = false;
        }
    }
    if (m_engine != nullptr && m_sceneGroup != 0)
        m_engine->DestroySceneGroup(m_sceneGroup);
    m_sceneGroup = 0;
    m_listenerValid = false;
}

core::Float3 AudioSceneSystem::EntityPosition(fscene::EntityHandle entity) const
{
    return m_scene != nullptr ? TranslationOf(m_scene->GetWorldMatrix(entity)) : core::Float3{};
}

// The clip is resolved before the old voice is touched: a play refused for a missing engine, an
// inactive entity or a missing clip returns the invalid handle and leaves the previous voice
// running. Only the missing clip is logged.
VoiceHandle AudioSceneSystem::PlayComponent(AudioSourceComponent& component, fscene::EntityHandle entity)
{
    if (m_engine == nullptr)
        return {};
    if (m_scene != nullptr && !m_scene->IsEffectivelyActive(entity))
        return {};

    core::RefPtr<foundation::audio::AudioClip> clip;
    float volumeScale = 1.0f;
    float pitchScale = 1.0f;
    if (component.sourceType == AudioSourceType::Cue)
    {
        if (foundation::audio::SoundCue const* cue = component.cue.Get())
        {
            foundation::audio::SoundCueChoice const choice =
                foundation::audio::ResolveSoundCue(*cue, m_random, component.lastCueVariant, component.cueSequence);
            // A negative variant means that the cue offered nothing; the clip then stays null and
            // ends in the warning below. The chosen index is stored so that the next resolve knows
            // what was played last.
            if (choice.variant >= 0)
            {
                component.lastCueVariant = choice.variant;
                clip = cue->variants[static_cast<core::usize>(choice.variant)].clip;
                volumeScale = choice.volume;
                pitchScale = choice.pitch;
            }
        }
    }
    else
    {
        clip = core::RefPtr<foundation::audio::AudioClip>(component.clip.Get());
    }
    if (clip == nullptr)
    {
        core::Logf(core::LogLevel::Warning, u8"Audio", u8"'{}': audio source has no clip or cue",
                   m_scene != nullptr ? m_scene->GetEntityName(entity) : core::BasicStringView<char8_t>());
        return {};
    }

    if (m_engine->IsValidHandle(component.voice))
        m_engine->Stop(component.voice);

    foundation::audio::AudioPlayParams params;
    params.bus = component.bus;
    params.busName = component.busName;
    // A cue's choice scales the component's own value: volume 0.5 with a choice of 0.8 plays at
    // 0.4. A plain clip keeps the scale of 1.
    params.volume = component.volume * volumeScale;
    params.pitch = component.pitch * pitchScale;
    params.loop = component.loop;
    params.priority = component.priority;
    params.sceneGroup = m_sceneGroup;
    // Each source needs a voice of its own, because the component later moves, pauses and stops it
    // through the stored handle.
    params.dedupe = false;
    params.reverbSend = component.reverbSend;
    params.spatial = component.spatial;
    if (component.spatial)
    {
        params.distanceLowpassHz = component.distanceLowpassHz;
        params.position = EntityPosition(entity);
        params.minDistance = component.minDistance;
        params.maxDistance = component.maxDistance;
        params.attenuationModel = component.attenuationModel;
        params.rolloff = component.rolloff;
        params.dopplerFactor = component.dopplerFactor;
        params.coneInnerAngleDegrees = component.coneInnerAngleDegrees;
        params.coneOuterAngleDegrees = component.coneOuterAngleDegrees;
        params.coneOuterGain = component.coneOuterGain;
    }
    component.voice = m_engine->Play(clip, params);
    // For a spatial source this is the start position, from which the next update measures
    // velocity. For others the flag stays false and the stored position is not used.
    component.lastPosition = params.position;
    component.lastPositionValid = component.spatial;
    return component.voice;
}

void AudioSceneSystem::OnUpdate(fscene::ScenePhase phase, float dt)
{
    if (static_cast<core::u8>(phase) != kAudioPhase || m_engine == nullptr || m_scene == nullptr || !m_started)
        return;
    foundation::profiler::ScopedProfile const scope("Audio.Sources");
    // A zero dt counts as not simulating, which also protects the divisions by dt below. While
    // inactive, the method returns early, so sources, listener poses and reverb stay as the last
    // active update left them.
    bool const active = dt > 0.0f && m_scene->SimulationEnabled();
    // The engine is called only when the state changes, not on every frame.
    if (active != m_simulating && m_sceneGroup != 0)
        m_engine->SetSceneGroupPaused(m_sceneGroup, !active);
    m_simulating = active;
    if (!active)
        return;

    if (AudioSourceComponentManager* sources = Sources())
        ForEachPresent(*sources,
                       [&](AudioSourceComponent& source, fscene::EntityHandle entity)
                       {
                           // Nothing to start, stop or move: the entity's state does not matter.
                           if (!source.voice.IsValid() && !source.pendingAutoPlay)
                               return;
                           if (!m_scene->IsEffectivelyActive(entity))
                           {
                               if (source.voice.IsValid())
                               {
                                   m_engine->Stop(source.voice);
                                   source.voice = {};
                                   source.lastPositionValid = false;
                                   // Set for each voice cut off by deactivation, whether or not
                                   // the source is autoPlay; the check on reactivation decides
                                   // which ones start again, from a new play.
                                   source.pendingAutoPlay = true;
                               }
                               return;
                           }
                           if (source.pendingAutoPlay)
                           {
                               // Cleared before the play, so a source with no clip is tried once
                               // and does not log a warning every frame.
                               source.pendingAutoPlay = false;
                               if (source.autoPlay)
                                   PlayComponent(source, entity);
                           }
                           if (!source.voice.IsValid())
                               return;
                           // The voice ended by itself. Dropping the handle lets later updates
                           // leave at the first check.
                           if (!m_engine->IsValidHandle(source.voice))
                           {
                               source.voice = {};
                               source.lastPositionValid = false;
                               return;
                           }
                           if (!source.spatial)
                               return;
                           core::Float3 const position = EntityPosition(entity);
                           // Moving from x = 1.0 to x = 1.5 in a dt of 0.02 gives 25 units per
                           // second. A source started earlier in this same visit has not moved yet
                           // and gets zero.
                           core::Float3 const velocity =
                               source.lastPositionValid ? (position - source.lastPosition) / dt : core::Float3{};
                           m_engine->SetVoicePosition(source.voice, position, velocity);
                           source.lastPosition = position;
                           source.lastPositionValid = true;
                       });
    // Must come before the reverb zones, which measure their distance from the listener chosen
    // here.
    UpdateListenerPose(dt);
    UpdateReverbZones();
}

// Rebuilds the list from nothing, so a scene without an active listener ends up with no poses and
// ListenerValid false. All active listeners are listed, but only the first in dense order becomes
// m_listener. A listener seen for the first time has no previous position and so gets no velocity.
void AudioSceneSystem::UpdateListenerPose(float dt)
{
    m_listenerValid = false;
    m_listenerPoses.Clear();
    AudioListenerComponentManager* listeners =
        m_scene != nullptr ? m_scene->GetSystem<AudioListenerComponentManager>() : nullptr;
    if (listeners == nullptr)
        return;
    ForEachPresent(*listeners,
                   [&](AudioListenerComponent& listener, fscene::EntityHandle entity)
                   {
                       if (!listener.isActive)
                           return;
                       ListenerPose pose = PoseFromWorldMatrix(m_scene->GetWorldMatrix(entity));
                       if (listener.lastPositionValid && dt > 0.0f)
                           pose.velocity = (pose.position - listener.lastPosition) / dt;
                       listener.lastPosition = pose.position;
                       listener.lastPositionValid = true;
                       if (!m_listenerValid)
                       {
                           m_listener = pose;
                           m_listenerValid = true;
                       }
                       m_listenerPoses.PushBack(pose);
                   });
}

// The zones are not mixed: the one with the greatest weight supplies all three values, and on a
// tie the earlier one stays. The result is sent even when no zone applies or no listener is valid,
// so leaving a zone brings the default parameters back.
void AudioSceneSystem::UpdateReverbZones()
{
    if (m_engine == nullptr || m_sceneGroup == 0)
        return;
    foundation::audio::AudioReverbParams params{0.6f, 0.4f, 0.0f, -1.0f};
    AudioReverbZoneComponentManager* zones =
        m_scene != nullptr ? m_scene->GetSystem<AudioReverbZoneComponentManager>() : nullptr;
    if (zones != nullptr && m_listenerValid)
        ForEachPresent(*zones,
                       [&](AudioReverbZoneComponent& zone, fscene::EntityHandle entity)
                       {
                           // Written as negated comparisons so that a NaN radius or wet level is
                           // rejected too.
                           if (!zone.enabled || !(zone.radius > 0.0f) || !(zone.wetLevel > 0.0f))
                               return;
                           float const distance = core::Distance(m_listener.position, EntityPosition(entity));
                           if (!(distance < zone.radius))
                               return;
                           // The fade band lies inside the radius. With radius 10, edgeFade 0.2
                           // and distance 9 the band is 2 wide, the fraction is (10 - 9) / 2 =
                           // 0.5, and a wetLevel of 0.8 gives the weight 0.4. The lower bound of
                           // 0.001 avoids a division by zero when edgeFade is 0.
                           float const fadeWidth = zone.edgeFade * zone.radius > 0.001f ? zone.edgeFade * zone.radius
                                                                                         : 0.001f;
                           float fraction = (zone.radius - distance) / fadeWidth;
                           fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
                           float const weight = fraction * zone.wetLevel;
                           if (weight > params.wetLevel)
                           {
                               params.wetLevel = weight;
                               params.roomSize = zone.roomSize;
                               params.damping = zone.damping;
                           }
                       });
    m_engine->SetSceneReverb(m_sceneGroup, params);
}

// Reached through the releaser that OnSceneStarted hands to the source manager. A handle whose
// voice has already ended is ignored.
void AudioSceneSystem::ReleaseVoice(VoiceHandle voice)
{
    if (m_engine != nullptr && m_engine->IsValidHandle(voice))
        m_engine->Stop(voice);
}

VoiceHandle AudioSceneSystem::Play(fscene::EntityHandle entity)
{
    AudioSourceComponent* component = Component(entity);
    return component != nullptr ? PlayComponent(*component, entity) : VoiceHandle{};
}

// Without a voice the source is not marked pending when its entity is deactivated, so a stopped
// autoPlay source does not start again just because the entity is switched off and on.
void AudioSceneSystem::Stop(fscene::EntityHandle entity)
{
    AudioSourceComponent* component = Component(entity);
    if (component == nullptr)
        return;
    if (m_engine != nullptr)
        m_engine->Stop(component->voice);
    component->voice = {};
    component->lastPositionValid = false;
}

void AudioSceneSystem::SetPaused(fscene::EntityHandle entity, bool paused)
{
    AudioSourceComponent* component = Component(entity);
    if (component != nullptr && m_engine != nullptr)
        m_engine->SetPaused(component->voice, paused);
}

// The component takes the new value at once; fadeSeconds shapes only the change on a voice that is
// live now.
void AudioSceneSystem::SetVolume(fscene::EntityHandle entity, float volume, float fadeSeconds)
{
    AudioSourceComponent* component = Component(entity);
    if (component == nullptr)
        return;
    component->volume = volume;
    if (m_engine != nullptr && m_engine->IsValidHandle(component->voice))
        m_engine->SetVoiceVolume(component->voice, volume, fadeSeconds);
}

void AudioSceneSystem::SetPitch(fscene::EntityHandle entity, float pitch, float fadeSeconds)
{
    AudioSourceComponent* component = Component(entity);
    if (component == nullptr)
        return;
    component->pitch = pitch;
    if (m_engine != nullptr && m_engine->IsValidHandle(component->voice))
        m_engine->SetVoicePitch(component->voice, pitch, fadeSeconds);
}

// Asks the engine, since a stored handle can outlive its voice until the next update clears it.
bool AudioSceneSystem::IsPlaying(fscene::EntityHandle entity) const
{
    AudioSourceComponent* component = Component(entity);
    return component != nullptr && m_engine != nullptr && m_engine->IsPlaying(component->voice);
}

// Null when there is no scene, no source manager or no source on the entity; the per-entity calls
// rely on this one check.
AudioSourceComponent* AudioSceneSystem::Component(fscene::EntityHandle entity) const
{
    AudioSourceComponentManager* sources = Sources();
    return sources != nullptr ? sources->Get(entity) : nullptr;
}

} // namespace engine::audio
