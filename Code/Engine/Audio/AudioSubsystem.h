#pragma once
// The game layer's audio runtime subsystem: owns the process's one audio
// engine, wires every scene's audio system to it, gives each run its own
// run group, mutes the runs that are not heard, and once per frame pushes
// the listener poses of the audible scenes and advances the engine.
#include "Engine/Audio/AudioSceneSystem.h"
#include "Foundation/Audio/AudioEngine.h"
#include "Foundation/Audio/Resource/SoundCue.h"
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/HashMap.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Run/RunListener.h"
#include "Foundation/Run/RunManager.h"
#include "Foundation/Runtime/Subsystem.h"
#include "Foundation/Scene/SceneComposition.h"

namespace foundation::resource
{
class ResourceManager;
}

namespace engine::audio
{

class AudioSubsystem;

// The service scripts find the subsystem by.
struct AudioScriptBinding
{
    AudioSubsystem* subsystem = nullptr;
};

// The pose of the scene's first camera whose entity is not leaving; false
// when the scene has no camera.
bool CameraListenerPose(foundation::scene::Scene& scene, ListenerPose& pose);

class AudioSubsystem final : public foundation::runtime::Subsystem,
                             public foundation::scene::ISceneObserver,
                             public foundation::run::IRunListener
{
public:
    struct SceneEntry
    {
        foundation::scene::Scene* scene = nullptr;
        AudioSceneSystem* system = nullptr;
    };
    struct RunEntry
    {
        core::u64 runId = 0;
        core::u64 runGroup = 0;
    };
    struct EndingRun
    {
        core::u64 runGroup = 0;
        float secondsLeft = 0.0f;
    };
    // Steers the variant choice of one cue object's one-shots.
    struct CueOneShotState
    {
        core::i32 last = -1;
        core::u32 sequence = 0;
    };
    // At most one of the two is set.
    struct ResolvedAudio
    {
        core::RefPtr<foundation::audio::AudioClip> clip;
        core::RefPtr<foundation::audio::SoundCue> cue;
    };

    explicit AudioSubsystem(foundation::audio::AudioEngineSettings const& settings);
    ~AudioSubsystem() override;

    int UpdateOrder() const override { return -100; }
    void OnRegister(foundation::runtime::SubsystemManager* manager) override;
    void OnUnregister() override;
    void Update(float dt) override;
    void OnEnterBackground() override;
    void OnEnterForeground() override;
    void OnInit() override;
    void OnReady() override;
    void OnShutdown() override;

    void OnSystemsReady(foundation::scene::Scene& scene) override;
    void OnDestroying(foundation::scene::Scene& scene) override;
    void OnRunPaused(foundation::run::IRun& run, bool paused) override;
    void OnRunStopping(foundation::run::IRun& run) override;
    void OnRunDestroyed(foundation::run::IRun& run) override;
    void OnFocusChanged(foundation::run::IRun* run) override;

    foundation::audio::AudioEngine* Engine() const noexcept { return m_engine.Get(); }
    core::Span<SceneEntry const> Systems() const noexcept { return {m_scenes.Data(), m_scenes.Size()}; }

    // Made on first use; 0 for a null run or without an engine.
    core::u64 RunGroupFor(foundation::run::IRun* run);
    core::u64 FindRunGroup(foundation::run::IRun const* run) const;
    core::u64 FindRunGroup(core::u64 runId) const;
    bool IsRunAudible(foundation::run::IRun const* run) const;
    bool IsRunAudible(core::u64 runId) const;
    void SetHearAllRuns(bool hearAll);
    bool HearAllRuns() const noexcept { return m_hearAllRuns; }
    void ApplyRunAudibility();
    // Fades the run's voices out and frees its group `fadeSeconds` + 0.05 s
    // later; the run's next use makes a new group.
    void EndRunGroup(core::u64 runId, float fadeSeconds);
    void ReapEndedRuns(float dt);

    void Stop(VoiceHandle voice);
    bool IsPlaying(VoiceHandle voice) const;
    void SetBusVolume(AudioBus bus, float volume);
    float BusVolume(AudioBus bus) const;
    VoiceHandle PlayMusic(core::RefPtr<foundation::audio::AudioClip> const& clip, float fadeSeconds, float volume,
                          core::u64 runGroup);
    void StopMusic(float fadeSeconds, core::u64 runGroup);

    // One-shots outside the scenes' sources. Nothing started gives the
    // invalid handle; cue plays are never merged by the engine's dedupe.
    VoiceHandle PlayOneShot(core::RefPtr<foundation::audio::AudioClip> const& clip, AudioBus bus, float volume,
                            float pitch, core::u64 runGroup);
    VoiceHandle PlayOneShot3D(core::RefPtr<foundation::audio::AudioClip> const& clip, core::Float3 position,
                              foundation::audio::AudioPlayParams const& params);
    VoiceHandle PlayCueOneShot(core::RefPtr<foundation::audio::SoundCue> const& cue, AudioBus bus, core::u64 runGroup);
    VoiceHandle PlayCueResolved(core::RefPtr<foundation::audio::SoundCue> const& cue,
                                foundation::audio::AudioPlayParams params);
    VoiceHandle PlayCueOneShot3D(core::RefPtr<foundation::audio::SoundCue> const& cue, core::Float3 position,
                                 foundation::audio::AudioPlayParams const& params);
    // A clip or a cue at a content path; warns once per path when neither.
    ResolvedAudio ResolveContentPath(foundation::resource::ResourceManager& resources,
                                     core::BasicStringView<char8_t> path);
    VoiceHandle PlayOneShotByPath(foundation::resource::ResourceManager& resources, core::BasicStringView<char8_t> path,
                                  AudioBus bus, core::u64 runGroup);
    VoiceHandle PlayOneShot3DByPath(foundation::resource::ResourceManager& resources,
                                    core::BasicStringView<char8_t> path, core::Float3 position, core::u64 runGroup);
    VoiceHandle PlayCueByPath(foundation::resource::ResourceManager& resources, core::BasicStringView<char8_t> path,
                              AudioBus bus, core::u64 runGroup);
    // A cue gives one variant's clip, played as music at volume 1 without
    // the cue's ranges.
    VoiceHandle PlayMusicByPath(foundation::resource::ResourceManager& resources, core::BasicStringView<char8_t> path,
                                float fadeSeconds, core::u64 runGroup);
    // The all-zero id is false without a warning.
    bool IsAudioOfType(foundation::resource::ResourceManager& resources, core::Guid const& id,
                       core::BasicStringView<char8_t> typeName);
    core::RefPtr<foundation::audio::AudioClip> ClipById(foundation::resource::ResourceManager& resources,
                                                        core::Guid const& id);
    core::RefPtr<foundation::audio::SoundCue> CueById(foundation::resource::ResourceManager& resources,
                                                      core::Guid const& id);
    // "script audio play '{path}': {reason} - call ignored (warned once per
    // path)", once per path whatever the reason.
    void WarnPathOnce(core::BasicStringView<char8_t> path, core::BasicStringView<char8_t> reason);

private:
    VoiceHandle PlayResolvedClip(ResolvedAudio const& resolved, foundation::audio::AudioPlayParams const& params);
    CueOneShotState& CueStateOf(foundation::audio::SoundCue const* cue);

    bool MutedRun(core::u64 runId) const;
    // Tracked scene systems lose the engine and the resolver back to this
    // subsystem together, before the engine goes.
    void DetachSystems();

    foundation::audio::AudioEngineSettings m_settings;
    core::UniquePtr<foundation::audio::AudioEngine> m_engine;
    core::Array<SceneEntry> m_scenes;
    core::Random m_random{0x853c49e6748fea9bull, 0xda3e39cb94b95bdbull};
    core::HashMap<foundation::audio::SoundCue const*, CueOneShotState> m_cueStates;
    AudioScriptBinding m_binding;
    core::Array<RunEntry> m_runs;
    core::Array<EndingRun> m_endingRuns;
    core::u64 m_focusedRun = 0;
    foundation::run::IRunManager* m_runManager = nullptr;
    bool m_hearAllRuns = false;
    core::HashMap<core::BasicString<char8_t>, bool> m_warnedPaths;
    bool m_observing = false;
};

} // namespace engine::audio
