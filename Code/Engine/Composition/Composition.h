#pragma once
// The process-wide engine composition: the built-in domains in their fixed
// order followed by the domains plugins add at run time, merged once and
// rebuilt after every plugin change. Main thread only.
#include "Engine/Domain/EngineComposition.h"

namespace engine
{

// The built-in domains, in composition order.
foundation::core::Span<DomainModule const* const> AllDomains();
// "prefabs": the prefab spawn system in every scene and the "scene" resource module.
DomainModule const* PrefabsDomain();

EngineComposition const* FullComposition();
foundation::scene::SceneComposition const& FullSceneComposition();
// Every scene module's scene managers on `scene`, in dependency order.
void AddAllSceneManagers(foundation::scene::Scene& scene);
void RegisterAllSceneComponentReflection();
void RegisterAllResourceTypes();
void RegisterAllScriptFacades();

// Its id (from 1, never reused), or 0 when refused: a plugin adds scene
// managers through EnginePluginServices::AddSceneManager instead. The
// domain's reflection, facades and resource types are registered at once.
foundation::core::u64 AddPluginDomain(DomainModule const& module);
// Registrations stay; an unknown id does nothing.
void RemovePluginDomain(foundation::core::u64 id);

} // namespace engine
