#pragma once
// The mixer: one library engine with four fixed buses, a fixed pool of voice
// slots addressed by generation handles, and the registry that turns clips
// into names the library plays. Called from the main thread only; the mix
// runs on the device's thread, or inside Update when headless.
#include "Foundation/Audio/AudioBusLayout.h"
#include "Foundation/Audio/AudioClip.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::vfs
{
class IFileSystem;
}

namespace foundation::audio
{

// Routing reads 4 and more as Effects; the fixed-bus volume and mute
// operations ignore them.
enum class AudioBus : u8
{
    Master = 0,
    Effects = 1,
    Music = 2,
    UI = 3,
};

// 4 and more mean Inverse.
enum class AudioAttenuationModel : u8
{
    None = 0,
    Inverse = 1,
    Linear = 2,
    Exponential = 3,
};

struct VoiceHandle
{
    static constexpr u32 kInvalidSlot = 0xFFFFFFFFu;

    u32 slot = kInvalidSlot;
    u32 generation = 0;

    // Says nothing about whether the voice still lives.
    constexpr bool IsValid() const noexcept { return slot != kInvalidSlot; }
    constexpr bool operator==(VoiceHandle const& other) const noexcept = default;
};

struct AudioEngineSettings
{
    bool headless = false;
    // Slots for clips played from memory.
    u32 voiceCount = 64;
    u32 streamingVoiceCount = 8;
    // Mixing rate without a device; 0 means 48000.
    u32 sampleRate = 48000;
    // 0 means 1, above 4 means 4.
    u32 listenerCount = 1;
    float fadeSeconds = 0.01f;
    float stealFadeSeconds = 0.03f;
    u32 maxDyingVoices = 8;
    float dedupeWindowSeconds = 1.0f / 30.0f;
    // Opens the names other than streamed clips that the library asks for;
    // not owned, may be null.
    vfs::IFileSystem* fileSystem = nullptr;
};

struct AudioPlayParams
{
    AudioBus bus = AudioBus::Effects;
    // A custom bus to route to instead of `bus`, when not empty.
    core::String busName;
    float volume = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
    // True forces looping; false keeps the clip's own flag.
    bool loop = false;
    u8 priority = 128;
    u64 sceneGroup = 0;
    // Used only when sceneGroup is 0.
    u64 runGroup = 0;
    bool startPaused = false;
    bool dedupe = true;
    float reverbSend = 0.0f;
    bool spatial = false;
    // Cutoff reached at maxDistance; 0 or less: no distance low-pass.
    float distanceLowpassHz = 4000.0f;
    core::Float3 position;
    core::Float3 velocity;
    float minDistance = 1.0f;
    float maxDistance = 100.0f;
    AudioAttenuationModel attenuationModel = AudioAttenuationModel::Inverse;
    float rolloff = 1.0f;
    float dopplerFactor = 1.0f;
    float coneInnerAngleDegrees = 360.0f;
    float coneOuterAngleDegrees = 360.0f;
    float coneOuterGain = 0.0f;
};

struct VoiceStatus
{
    bool valid = false;
    bool playing = false;
    bool paused = false;
    bool stopping = false;
    bool spatial = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    AudioBus bus = AudioBus::Effects;
    core::String busName;
    u8 priority = 0;
    core::Float3 position;
    float lowpassCutoffHz = 0.0f;
    float cursorSeconds = 0.0f;
    float reverbSend = 0.0f;
};

class AudioEngine
{
public:
    // Defined inside the module only.
    struct Impl;

    // Starts the engine. Never fails: without a device it runs headless, and
    // a failed start leaves an engine on which every operation is a no-op.
    AudioEngine(core::IAllocator& allocator, AudioEngineSettings const& settings);
    ~AudioEngine();

    AudioEngine(AudioEngine const&) = delete;
    AudioEngine& operator=(AudioEngine const&) = delete;

    bool IsHeadless() const;
    bool IsSuspended() const;
    void Suspend();
    void Resume();

    // Once per frame with the frame's elapsed time, clamped to [0, 0.25].
    void Update(float seconds);

    void SetMasterVolume(float volume);
    float MasterVolume() const;
    void SetBusVolume(AudioBus bus, float volume);
    float BusVolume(AudioBus bus) const;
    void SetBusMuted(AudioBus bus, bool muted);
    bool BusMuted(AudioBus bus) const;

    // Invalid on failure.
    VoiceHandle Play(core::RefPtr<AudioClip> const& clip, AudioPlayParams const& params);
    void Stop(VoiceHandle handle);
    // Fades over at least the default fade.
    void Stop(VoiceHandle handle, float fadeSeconds);
    void StopAll();
    void SetPaused(VoiceHandle handle, bool paused);

    // Playing, not paused or stopping.
    bool IsPlaying(VoiceHandle handle) const;
    // Live in any state.
    bool IsValidHandle(VoiceHandle handle) const;
    // Resets `status` and answers false for a handle that is not live.
    bool GetVoiceStatus(VoiceHandle handle, VoiceStatus& status) const;
    usize ActiveVoiceCount() const;
    usize DyingVoiceCount() const;
    // Voice control; each does nothing for a handle that is not live.
    void SetVoiceVolume(VoiceHandle handle, float volume, float fadeSeconds);
    void SetVoicePitch(VoiceHandle handle, float pitch, float fadeSeconds);
    void SetVoicePan(VoiceHandle handle, float pan);
    void SetVoiceLooping(VoiceHandle handle, bool loop);
    void SetVoicePosition(VoiceHandle handle, core::Float3 position, core::Float3 velocity);
    // Only on a voice played with a send.
    void SetVoiceReverbSend(VoiceHandle handle, float level);

    // Listener 0.
    void SetListenerTransform(core::Float3 position, core::Float3 direction, core::Float3 worldUp,
                              core::Float3 velocity);
    void SetListenerTransformIndexed(u32 index, core::Float3 position, core::Float3 direction, core::Float3 worldUp,
                                     core::Float3 velocity);
    void SetListenerEnabled(u32 index, bool enabled);
    // 0 when the engine did not start.
    u32 ListenerCount() const;

    // One looping music voice per run group (the global one for a run group
    // that does not exist), replaced with a crossfade.
    VoiceHandle PlayMusic(core::RefPtr<AudioClip> const& clip, float fadeSeconds, float volume, u64 runGroup);
    void StopMusic(float fadeSeconds, u64 runGroup);
    VoiceHandle MusicVoice(u64 runGroup) const;

    // Fixed-bus settings and the custom bus tree; ignored when the engine did
    // not start.
    void ApplyBusLayout(AudioBusLayout const& layout);
    // Names are compared exactly; an empty name finds nothing.
    bool HasNamedBus(core::StringView name) const;
    u32 NamedBusCount() const;
    void SetNamedBusVolume(core::StringView name, float volume);
    float NamedBusVolume(core::StringView name) const;
    void SetNamedBusMuted(core::StringView name, bool muted);
    bool NamedBusMuted(core::StringView name) const;
    u32 NamedBusEffectCount(core::StringView name) const;
    u32 BusEffectCount(AudioBus bus) const;

    // Run groups: 0 when the engine did not start. Unknown ids are ignored
    // by setters; getters answer volumes 1.0 and flags false.
    u64 CreateRunGroup();
    void DestroyRunGroup(u64 id);
    void StopRunGroup(u64 id, float fadeSeconds);
    void SetRunGroupPaused(u64 id, bool paused);
    bool IsRunGroupPaused(u64 id) const;
    void SetRunGroupMuted(u64 id, bool muted);
    bool IsRunGroupMuted(u64 id) const;
    void SetRunGroupVolume(u64 id, float volume);
    void SetRunBusVolume(u64 id, AudioBus bus, float volume);
    float RunBusVolume(u64 id, AudioBus bus) const;
    void SetRunBusMuted(u64 id, AudioBus bus, bool muted);
    bool RunBusMuted(u64 id, AudioBus bus) const;
    void SetRunNamedBusVolume(u64 id, core::StringView name, float volume);
    float RunNamedBusVolume(u64 id, core::StringView name) const;
    void SetRunNamedBusMuted(u64 id, core::StringView name, bool muted);
    bool RunNamedBusMuted(u64 id, core::StringView name) const;

    // Scene groups, under the run given when it exists.
    u64 CreateSceneGroup(u64 runGroup);
    void DestroySceneGroup(u64 id);
    void StopSceneGroup(u64 id);
    void SetSceneGroupPaused(u64 id, bool paused);
    bool IsSceneGroupPaused(u64 id) const;
    void SetSceneReverb(u64 id, AudioReverbParams const& params);
    float SceneReverbWet(u64 id) const;

    // The engine's state, for this module's code and its tests.
    Impl* Implementation() noexcept { return m_impl; }

private:
    Impl* m_impl;
    core::IAllocator& m_allocator;
};

} // namespace foundation::audio
