#include "Engine/Audio/AudioScriptFacade.h"

#include "Engine/Audio/AudioComponents.h"
#include "Engine/Audio/AudioReflection.h"
#include "Engine/Audio/AudioSceneSystem.h"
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

// The run's resource manager through the current script context, or null.
foundation::resource::ResourceManager* ReachableResources()
{
    fscript::IScriptContext* context = fscript::detail::CurrentScriptContextSlot();
    if (context == nullptr)
        return nullptr;
    fscript::ScriptRuntimeBinding* binding = context->FindService<fscript::ScriptRuntimeBinding>();
    if (binding == nullptr || !binding->resources)
        return nullptr;
    return binding->resources();
}

} // namespace

SceneAudio SceneAudio::ForScene(fscript::Scene const& scene)
{
    return SceneAudio(scene.SceneRef());
}

AudioSceneSystem* SceneAudio::System() const
{
    Scene* scene = m_scene.Get();
    return scene != nullptr ? scene->GetSystem<AudioSceneSystem>() : nullptr;
}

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

void SceneAudio::setClip(fscript::Entity entity, core::Guid resourceId) const
{
    Scene* scene = m_scene.Get();
    if (scene == nullptr)
        return;
    AudioSourceComponentManager* sources = scene->GetSystem<AudioSourceComponentManager>();
    AudioSourceComponent* component = sources != nullptr ? sources->Get(entity.Handle()) : nullptr;
    if (component == nullptr)
        return;
    component->clip.SetGuid(resourceId);
    if (foundation::resource::ResourceManager* resources = ReachableResources())
        component->clip.Bind(*resources);
}

void RttiRegisterValue_SceneAudio()
{
    static bool const once = []
    {
        using Self = SceneAudio;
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

void RegisterAudioScriptFacade()
{
    RttiRegisterValue_SceneAudio();
    core::TypeInfo const& type = core::TypeOf<SceneAudio>();
    core::GlobalTypeRegistry().Register(type, core::kRuntimeTypeDomain);
    fscript::RegisterExtraScriptRootType(&type);
    fscript::RegisterExtraFacadeName(core::StringView(u8"SceneAudio"));
    fscript::RegisterScriptFacadeReflection();
    fscript::ExtendScene<&SceneAudio::ForScene>("audio");
}

} // namespace engine::audio
