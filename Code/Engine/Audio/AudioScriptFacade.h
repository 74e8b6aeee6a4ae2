#pragma once
// How game scripts reach the audio sources of one scene: the scene's "audio"
// property yields a SceneAudio, which plays, stops, pauses, ramps and re-clips
// an entity's AudioSourceComponent through the scene's AudioSceneSystem. It
// holds only a weak reference to its scene, so one kept past its scene does
// nothing and answers false.
#include "Foundation/Core/Guid.h"
#include "Foundation/Scene/SceneTable.h"
#include "Foundation/Script.Facades/Entity.h"
#include "Foundation/Script.Facades/SceneFacades.h"

namespace engine::audio
{

namespace core = foundation::core;

class AudioSceneSystem;

class SceneAudio
{
public:
    constexpr SceneAudio() = default;
    explicit SceneAudio(foundation::scene::WeakSceneRef scene) noexcept : m_scene(scene) {}

    // The getter of the scene property "audio".
    static SceneAudio ForScene(foundation::script::Scene const& scene);

    void play(foundation::script::Entity entity) const;
    void stop(foundation::script::Entity entity) const;
    void pause(foundation::script::Entity entity, bool paused) const;
    bool isPlaying(foundation::script::Entity entity) const;
    // Kept in the component even while nothing plays.
    void setVolume(foundation::script::Entity entity, float volume, float seconds) const;
    void setPitch(foundation::script::Entity entity, float pitch, float seconds) const;
    // Only the clip reference changes; it is bound when a run's resources are
    // reachable from the current script context.
    void setClip(foundation::script::Entity entity, core::Guid resourceId) const;

    // Native: null when the scene is gone or has no audio system.
    AudioSceneSystem* System() const;
    foundation::scene::WeakSceneRef SceneRef() const noexcept { return m_scene; }

private:
    foundation::scene::WeakSceneRef m_scene;
};

// "SceneAudio" in "rtti::engine::audio", once.
void RttiRegisterValue_SceneAudio();

// The script surface of audio: the Audio facade, the bus and voice types it
// trades in, AudioSourceComponent, SceneAudio and the scene property "audio";
// repeat calls do no harm.
void RegisterAudioScriptFacade();

} // namespace engine::audio
