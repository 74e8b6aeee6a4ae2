/*
 * Adds the audio managers and their scene system to a scene, and describes the audio feature in
 * one module record whose scene hook calls the same function.
 */
#include "Engine/Audio/AudioDomain.h"

#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSceneSystem.h"
#include "Engine/Audio/AudioScriptFacade.h"
#include "Foundation/Audio/Resource/AudioClipFactory.h"
#include "Foundation/Scene/Scene.h"

namespace engine::audio
{

AudioSceneSystem* AddAudioSceneManagers(foundation::scene::Scene& scene)
{
    scene.AddSystem<AudioSourceComponentManager>();
    scene.AddSystem<AudioListenerComponentManager>();
    scene.AddSystem<AudioReverbZoneComponentManager>();
    // Comes last, so the three managers are already in the scene when the system is created.
    return scene.AddSystem<AudioSceneSystem>();
}

DomainModule const& AudioDomain()
{
    // Static because the module's span points into this array; the span's length of 1 must follow
    // its size.
    static foundation::resource::ResourceModule const* const kResources[] = {
        &foundation::audio::kAudioResourceModule};
    static DomainModule const kModule{
        .name = core::BasicStringView<char8_t>(u8"audio", 5),
        .dependsOn = {},
        .addSceneManagers = [](foundation::scene::Scene& scene) { AddAudioSceneManagers(scene); },
        .registerComponentReflection = &RegisterAudioComponentReflection,
        .registerScriptFacades = &RegisterAudioScriptFacade,
        .resources = core::Span<foundation::resource::ResourceModule const* const>(kResources, 1),
    };
    return kModule;
}

} // namespace engine::audio
