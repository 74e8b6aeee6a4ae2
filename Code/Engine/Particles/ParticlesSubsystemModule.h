#pragma once
// The particle feature's entry into the engine: its domain record, the
// reflected records of the component and of the script facade, and their
// registration with the type registry and the script layer.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::particles
{

inline constexpr char const* kReflectionNamespace = "rtti::engine::particles";

// Held by reference, seven properties, "of", "addTo" and "removeFrom".
// Once per process.
void RttiRegisterValue_ParticleEffectComponent();
// Six const methods and a default constructor. Once per process.
void RttiRegisterValue_SceneParticles();
// The component's record only; the type registry is the facade's business.
void RegisterParticleComponentReflection();
// Both records into the type registry and the script layer, then the
// script scene's read-only "particles". Every step is idempotent.
void RegisterParticleScriptFacade();
void AddParticleSceneManagers(foundation::scene::Scene& scene);
// "particles", built once.
DomainModule const& ParticleDomain();

} // namespace engine::particles
