#pragma once
// A scene's audio: plays its sources inside one engine scene group, keeps
// their voices on their entities, stops them with their entities or the
// scene, pauses the group while the scene does not simulate, collects the
// active listeners' poses and blends the reverb zones into the scene's
// reverb. Acts in scene phase 6, after transforms are final.
#include "Engine/Audio/AudioComponents.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Random.h"
#include "Foundation/Scene/SceneSystem.h"

namespace foundation::run
{
class IRun;
}

namespace engine::audio
{

struct ListenerPose
{
    core::Float3 position;
    core::Float3 forward{0.0f, 0.0f, -1.0f};
    core::Float3 up{0.0f, 1.0f, 0.0f};
    core::Float3 velocity;
};

// From a world matrix: translation, negated third row, second row.
ListenerPose PoseFromWorldMatrix(core::Float4x4 const& world);

class AudioSceneSystem final : public foundation::scene::SceneSystem, public IAudioReleaser
{
public:
    using RunGroupResolver = core::Function<core::u64(foundation::run::IRun*)>;

    AudioSceneSystem();
    ~AudioSceneSystem() override;

    void OnSceneCreate(foundation::scene::Scene& scene) override;
    void OnSceneStarted() override;
    void OnSceneStopped() override;
    void OnUpdate(foundation::scene::ScenePhase phase, float dt) override;
    void ReleaseVoice(VoiceHandle voice) override;

    void SetEngine(foundation::audio::AudioEngine* engine) noexcept { m_engine = engine; }
    foundation::audio::AudioEngine* Engine() const noexcept { return m_engine; }
    void SetRunGroupResolver(RunGroupResolver resolver) { m_runGroupResolver = static_cast<RunGroupResolver&&>(resolver); }
    core::u64 SceneGroup() const noexcept { return m_sceneGroup; }
    foundation::scene::Scene* ScenePtr() const noexcept { return m_scene; }
    bool Started() const noexcept { return m_started; }

    // Per entity; each does nothing for an entity without a source.
    VoiceHandle Play(foundation::scene::EntityHandle entity);
    void Stop(foundation::scene::EntityHandle entity);
    void SetPaused(foundation::scene::EntityHandle entity, bool paused);
    // The value is kept for the next play as well.
    void SetVolume(foundation::scene::EntityHandle entity, float volume, float fadeSeconds);
    void SetPitch(foundation::scene::EntityHandle entity, float pitch, float fadeSeconds);
    bool IsPlaying(foundation::scene::EntityHandle entity) const;
    AudioSourceComponent* Component(foundation::scene::EntityHandle entity) const;

    // Stops the component's previous voice and starts its clip, or the next
    // variant of its cue. Logs on every play that has nothing to play.
    VoiceHandle PlayComponent(AudioSourceComponent& component, foundation::scene::EntityHandle entity);
    core::Float3 EntityPosition(foundation::scene::EntityHandle entity) const;

    bool ListenerValid() const noexcept { return m_listenerValid; }
    core::Float3 ListenerPosition() const noexcept { return m_listener.position; }
    core::Float3 ListenerForward() const noexcept { return m_listener.forward; }
    core::Float3 ListenerUp() const noexcept { return m_listener.up; }
    core::Float3 ListenerVelocity() const noexcept { return m_listener.velocity; }
    core::Span<ListenerPose const> ListenerPoses() const noexcept
    {
        return {m_listenerPoses.Data(), m_listenerPoses.Size()};
    }
    void UpdateListenerPose(float dt);
    void UpdateReverbZones();

private:
    AudioSourceComponentManager* Sources() const;

    foundation::scene::Scene* m_scene = nullptr;
    foundation::audio::AudioEngine* m_engine = nullptr;
    core::u64 m_sceneGroup = 0;
    RunGroupResolver m_runGroupResolver;
    bool m_started = false;
    bool m_simulating = true;
    core::Random m_random{0x853c49e6748fea9bull, 0xda3e39cb94b95bdbull};
    bool m_listenerValid = false;
    ListenerPose m_listener;
    core::Array<ListenerPose> m_listenerPoses;
};

} // namespace engine::audio
