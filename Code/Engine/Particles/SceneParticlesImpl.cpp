/*
 * Gives scripts control of an entity's particle effect through a small facade bound to one scene.
 * Each call looks up the scene, its particle manager, the component and, for playback, the
 * component's instance again, so nothing found is kept between calls. If any link is missing,
 * commands do nothing and isPlaying answers false.
 */
#include "Engine/Particles/ParticleComponents.h"

#include "Foundation/Scene/Scene.h"
#include "Foundation/Script.Facades/ScriptRuntimeBinding.h"
#include "Foundation/Script/ScriptCallScope.h"

namespace engine::particles
{

namespace fscript = foundation::script;
namespace fparticles = foundation::particles;

SceneParticles SceneParticles::ForScene(fscript::Scene const& scene)
{
    return SceneParticles(scene.SceneRef());
}

ParticleEffectComponent* SceneParticles::Component(fscript::Entity entity) const
{
    // The scene reference can come back null, so a facade a script still holds is tested on every
    // call.
    foundation::scene::Scene* const scene = m_scene.Get();
    if (scene == nullptr)
        return nullptr;
    ParticleEffectComponentManager* const manager = scene->GetSystem<ParticleEffectComponentManager>();
    return manager != nullptr ? manager->Get(entity.Handle()) : nullptr;
}

fparticles::ParticleEffectInstance* SceneParticles::Instance(fscript::Entity entity) const
{
    ParticleEffectComponent* const component = Component(entity);
    return component != nullptr ? component->m_instance.Get() : nullptr;
}

void SceneParticles::play(fscript::Entity entity) const
{
    if (fparticles::ParticleEffectInstance* instance = Instance(entity))
        instance->Play();
}

void SceneParticles::stop(fscript::Entity entity) const
{
    if (fparticles::ParticleEffectInstance* instance = Instance(entity))
        instance->Stop();
}

void SceneParticles::restart(fscript::Entity entity) const
{
    if (fparticles::ParticleEffectInstance* instance = Instance(entity))
    {
        // Reset comes first so that Play starts from the reset state.
        instance->Reset();
        instance->Play();
    }
}

void SceneParticles::pause(fscript::Entity entity, bool paused) const
{
    // Writes the flag directly without a Reset, so resuming does not start the effect over.
    if (fparticles::ParticleEffectInstance* instance = Instance(entity))
        instance->m_playing = !paused;
}

bool SceneParticles::isPlaying(fscript::Entity entity) const
{
    fparticles::ParticleEffectInstance const* const instance = Instance(entity);
    return instance != nullptr && !instance->IsFinished();
}

// Needs the component but no instance. The new id is stored in either case; it is bound here only
// while a script resource manager is current.
void SceneParticles::setEffect(fscript::Entity entity, foundation::core::Guid resourceId) const
{
    ParticleEffectComponent* const component = Component(entity);
    if (component == nullptr)
        return;
    component->effectAsset.SetGuid(resourceId);
    if (foundation::resource::ResourceManager* const manager = fscript::CurrentScriptResources())
        component->effectAsset.Bind(*manager);
}

} // namespace engine::particles
