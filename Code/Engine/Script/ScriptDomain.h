#pragma once
// How the script feature plugs into the engine: its domain record, the
// systems it adds to every composed scene, and the reflection of its three
// types (the script component, the level-script settings and the scene's
// "scripts" extension) with the names editors, scene files and scripts see.
#include "Engine/Domain/DomainModule.h"

namespace foundation::scene
{
class Scene;
}

namespace engine::script
{

// "script": no dependencies, the scene systems below, the reflection, the
// "scripts" extension and the resource module of script classes.
DomainModule const& ScriptDomain();

// The script component manager, the behaviour system (given to the manager)
// and the level script system, in that order.
void AddScriptSceneManagers(foundation::scene::Scene& scene);

// ScriptComponent (data version 1) and SceneScriptSettings (data version 2);
// once per process.
void RegisterScriptComponentReflection();
// SceneScripts as an extra root type and facade name, and the read-only
// property "scripts" on the Scene facade; once per process.
void RegisterScriptSceneFacade();

void RttiRegisterValue_ScriptComponent();
void RttiRegisterValue_SceneScriptSettings();
void RttiRegisterValue_SceneScripts();

} // namespace engine::script
