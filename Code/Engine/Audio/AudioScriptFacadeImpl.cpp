/*
 * Forwards script calls to the audio system of one scene and publishes that surface to the script
 * runtime. Each call resolves the weak scene reference again and quietly does nothing, or answers
 * false, when a link on the way to the component is missing. Registration builds the reflected
 * method table of SceneAudio, registers the types that scripts handle and finally attaches the
 * scene property that yields a SceneAudio.
 */
#include "Engine/Audio/AudioComponents.h"
#include "Engine/Audio/AudioFacade.h"
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSceneSystem.h"
#include "Engine/Audio/AudioScriptFacade.h"
#include "Foundation/Core/RTTI/TypeRegistry.h"
#include "Foundation/Core/Reflection/CoreReflection.h"
#include "Foundation/Core/Reflection/PropertyAccess.h"
#include "Foundation/Core/Reflection/TypeBuilder.h"
#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/FacadeRegistry.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::audio
{

namespace fscript = foundation::script;
using foundation::scene::Scene;

namespace
{

} // namespace

// Copies only the weak reference. Whether the scene still exists is checked by each later call.
SceneAudio SceneAudio::ForScene(fscript::Scene const& scene)
{
    return SceneAudio(scene.SceneRef());
}

// The pointer is meant for the current call only; storing it would bypass the check that the scene
// is still there.
AudioSceneSystem* SceneAudio::System() const
{
    Scene* scene = m_scene.Get();
    return scene != nullptr ? scene->GetSystem<AudioSceneSystem>() : nullptr;
}

// Playing again restarts the sound, as PlayComponent stops the previous voice. The voice handle is
// dropped here, so scripts control the sound through the entity.
void SceneAudio::play(fscript::Entity entity) const
{
    AudioSceneSystem* system = System();
    if (system == nullptr || system->ScenePtr() == nullptr)
        return;
    AudioSourceComponentManager* sources = system->ScenePtr()->GetSystem<AudioSourceComponentManager>();
    if (sources == nullptr)
        return;
    if (AudioSourceComponent* component = sources->Get(entity.Handle()))
        system->PlayComponent(*component, entity.Handle());
}

void SceneAudio::stop(fscript::Entity entity) const
{
    if (AudioSceneSystem* system = System())
        system->Stop(entity.Handle());
}

// Acts on this entity's voice alone, apart from the pause that the scene system puts on the whole
// group.
void SceneAudio::pause(fscript::Entity entity, bool paused) const
{
    if (AudioSceneSystem* system = System())
        system->SetPaused(entity.Handle(), paused);
}

bool SceneAudio::isPlaying(fscript::Entity entity) const
{
    AudioSceneSystem* system = System();
    return system != nullptr && system->IsPlaying(entity.Handle());
}

// The seconds are the fade of a voice that is playing; the stored volume changes at once.
void SceneAudio::setVolume(fscript::Entity entity, float volume, float seconds) const
{
    if (AudioSceneSystem* system = System())
        system->SetVolume(entity.Handle(), volume, seconds);
}

void SceneAudio::setPitch(fscript::Entity entity, float pitch, float seconds) const
{
    if (AudioSceneSystem* system = System())
        system->SetPitch(entity.Handle(), pitch, seconds);
}

// Works on the component directly, so it needs no AudioSceneSystem. A voice already playing keeps
// its old clip, and the new one is heard from the next play. A source of type Cue does not read
// this field when it plays.
void SceneAudio::setClip(fscript::Entity entity, core::Guid resourceId) const
{
    Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return;
    AudioSourceComponentManager* sources = scene->GetSystem<AudioSourceComponentManager>();
    AudioSourceComponent* component = sources != nullptr ? sources->Get(entity.Handle()) : nullptr;
    if (component == nullptr)
        return;
    // The id is set first so that Bind works on the new one. Without current script resources the
    // reference keeps the id and is not bound here.
    component->clip.SetGuid(resourceId);
    if (foundation::resource::ResourceManager* resources = fscript::CurrentScriptResources())
        component->clip.Bind(*resources);
}

void RttiRegisterValue_SceneAudio()
{
    // The initializer of a function-local static runs once, even with concurrent first calls, so
    // repeated calls cost only a check.
    static bool const once = []
    {
        using Self = SceneAudio;
        // The strings are the names scripts use, so changing one breaks the scripts that call it.
        // Parameter names follow the order of the C++ arguments. The data is static and so
        // outlives the lambda.
        static core::TypeData data = core::TypeBuilder<SceneAudio>("SceneAudio", kReflectionNamespace)
                                         .Method<&Self::play>("play", "entity")
                                         .Method<&Self::stop>("stop", "entity")
                                         .Method<&Self::pause>("pause", "entity", "paused")
                                         .Method<&Self::isPlaying>("isPlaying", "entity")
                                         .Method<&Self::setVolume>("setVolume", "entity", "volume", "seconds")
                                         .Method<&Self::setPitch>("setPitch", "entity", "pitch", "seconds")
                                         .Method<&Self::setClip>("setClip", "entity", "resourceId")
                                         .Constructor<>()
                                         .Build();
        core::FillInternedRecord<SceneAudio>(data.info);
        return true;
    }();
    (void)once;
}

// Each type's reflection is filled in before its TypeInfo goes to the registry, so the order
// within each block matters.
void RegisterAudioScriptFacade()
{
    core::TypeRegistry& registry = core::GlobalTypeRegistry();
    RegisterAudioComponentReflection();
    registry.Register(Audio::StaticType(), core::kRuntimeTypeDomain);
    fscript::RegisterExtraFacadeName(core::StringView(u8"Audio"));
    registry.Register(core::TypeOf<foundation::audio::AudioBus>(), core::kRuntimeTypeDomain);

    RttiRegisterValue_VoiceHandle();
    // Held by reference because its address is passed on below; a local copy would leave a
    // dangling pointer after the return.
    core::TypeInfo const& voice = core::TypeOf<foundation::audio::VoiceHandle>();
    registry.Register(voice, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&voice);

    core::TypeInfo const& source = core::TypeOf<AudioSourceComponent>();
    registry.Register(source, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&source);
    fscript::RegisterExtraFacadeName(core::StringView(u8"AudioSourceComponent"));

    // Has to run before SceneAudio is registered, as it fills the record that describes the type.
    RttiRegisterValue_SceneAudio();
    core::TypeInfo const& sceneAudio = core::TypeOf<SceneAudio>();
    registry.Register(sceneAudio, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&sceneAudio);
    fscript::RegisterExtraFacadeName(core::StringView(u8"SceneAudio"));
    fscript::RegisterScriptFacadeReflection();
    // Comes last because the property returns a SceneAudio, whose type is registered above.
    fscript::ExtendScene<&SceneAudio::ForScene>("audio");
}

} // namespace engine::audio
