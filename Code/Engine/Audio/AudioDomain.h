#pragma once
// The audio feature's domain record: its scene systems, its reflection and
// the audio resource module.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::audio
{

class AudioSceneSystem;

// The source, listener and reverb-zone managers, then the scene system that
// reads them; returns the scene system.
AudioSceneSystem* AddAudioSceneManagers(foundation::scene::Scene& scene);
// "audio", built once.
DomainModule const& AudioDomain();

} // namespace engine::audio
